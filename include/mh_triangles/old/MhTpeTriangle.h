#pragma once

#include <cstdint>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiTriangle.h"

/// Stands for "not set" in the records of the sweep.
inline constexpr double kMhTpeUnset = 1e100;

/// A triangle in the view frame of MhTopTriangleExtractor, where z points at the viewer.
class MH_API MhTpeTriangle {
 public:
  explicit MhTpeTriangle(MhMultiTriangle* mesh);

  void SetTriangleOfMultiTriangle(MhTriangle* t, const double* direction);
  MhTriangle* GetTriangleOfMultiTriangle() const { return m_triangle; }
  std::uint64_t GetId() const;

  /// False for a triangle that is seen edge-on.
  bool IsEnabled() const { return m_enabled; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  /// Whether it is in the active polygon table, that is, covers the span being looked at.
  bool IsInAPT() const { return m_inAPT; }
  void SetInAPT(bool inAPT) { m_inAPT = inAPT; }

  double GetMinX() const { return m_min.x; }
  double GetMaxX() const { return m_max.x; }
  double GetMinY() const { return m_min.y; }
  double GetMaxY() const { return m_max.y; }
  double GetMinZ() const { return m_min.z; }
  double GetMaxZ() const { return m_max.z; }
  double GetNormalX() const { return m_normal.x; }
  double GetNormalY() const { return m_normal.y; }
  double GetInverseNormalZ() const { return m_inverseNormalZ; }
  double GetDotProductOfNormalAndVertex() const { return m_planeOffset; }

  /// The z of the triangle at a point that it covers.
  double HeightAt(double x, double y) const;

 private:
  MhMultiTriangle* m_mesh;
  MhTriangle* m_triangle = nullptr;
  bool m_enabled = false;
  bool m_visible = false;
  bool m_inAPT = false;
  Vec3 m_min{kMhTpeUnset, kMhTpeUnset, kMhTpeUnset};
  Vec3 m_max = m_min;
  Vec3 m_normal = m_min;
  double m_inverseNormalZ = 0.0;
  double m_planeOffset = 0.0;
};
