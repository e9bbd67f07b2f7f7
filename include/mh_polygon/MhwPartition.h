#pragma once

#include <array>
#include <string>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"
#include "mh_util/MhDebugFile.h"
#include "vector/Vec3.h"

/// Curvature of a mesh and its division into regions. It keeps no state but the wrapper, which must outlive it.
class MH_API MhwPartition {
 public:
  /// The principal curvatures and directions at a vertex, stored in single precision and never normalised. "Max" and
  /// "min" go by magnitude; convex is positive.
  class CurvatureInfo {
   public:
    CurvatureInfo() = default;
    CurvatureInfo(double maxCurvature, double minCurvature, const double* maxDirection, const double* minDirection) {
      SetMaxCurvature(maxCurvature);
      SetMinCurvature(minCurvature);
      SetMaxCurvatureDir(maxDirection);
      SetMinCurvatureDir(minDirection);
    }

    double GetMaxCurvature() const { return m_maxCurvature; }
    double GetMinCurvature() const { return m_minCurvature; }
    void SetMaxCurvature(double curvature) { m_maxCurvature = static_cast<float>(curvature); }
    void SetMinCurvature(double curvature) { m_minCurvature = static_cast<float>(curvature); }

    Vec3 maxDirection() const { return Vec3::From(m_maxDirection.data()); }
    Vec3 minDirection() const { return Vec3::From(m_minDirection.data()); }
    void GetMaxCurvatureDir(double* direction) const { maxDirection().CopyTo(direction); }
    void GetMinCurvatureDir(double* direction) const { minDirection().CopyTo(direction); }
    void SetMaxCurvatureDir(const double* direction) { Vec3::From(direction).CopyTo(m_maxDirection.data()); }
    void SetMinCurvatureDir(const double* direction) { Vec3::From(direction).CopyTo(m_minDirection.data()); }

   private:
    float m_maxCurvature = 0;
    float m_minCurvature = 0;
    std::array<float, 3> m_maxDirection{};
    std::array<float, 3> m_minDirection{};
  };

  explicit MhwPartition(MhwMultiTriangle& mesh) : m_mesh(mesh) {}

  MhwMultiTriangle& GetMultiTriangle() { return m_mesh; }
  const MhwMultiTriangle& GetMultiTriangle() const { return m_mesh; }

  /// The debug directory of the whole library.
  static void SetDebugLogDir(const std::string& directory) { mhns::DebugFileOpen::SetDebugLogDir(directory); }
  static const std::string& GetDebugLogDir() { return mhns::DebugFileOpen::GetDebugLogDir(); }

 private:
  MhwMultiTriangle& m_mesh;
};
