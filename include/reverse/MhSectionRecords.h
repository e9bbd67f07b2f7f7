#pragma once

// The records that the lofted and the swept extractor share: section planes, the curves in which they cut a region,
// and points of the backbone along which the planes stand.

#include <limits>
#include <memory>
#include <vector>

#include "mh_polygon/MhwPolyline.h"
#include "nurbs/Surface.h"

/// A curve owned by value: copies are deep, and null stays null.
class MH_API MhOwnedCurve {
 public:
  MhOwnedCurve() = default;
  MhOwnedCurve(const MhOwnedCurve& other) : m_curve(other ? std::make_unique<_nw_curv>(*other) : nullptr) {}
  MhOwnedCurve(MhOwnedCurve&&) noexcept = default;
  MhOwnedCurve& operator=(const MhOwnedCurve& other) { return *this = MhOwnedCurve(other); }
  MhOwnedCurve& operator=(MhOwnedCurve&&) noexcept = default;
  ~MhOwnedCurve() = default;

  _nw_curv* get() const { return m_curve.get(); }
  _nw_curv& operator*() const { return *m_curve; }
  _nw_curv* operator->() const { return m_curve.get(); }
  explicit operator bool() const { return m_curve != nullptr; }
  /// Takes over a curve that the C-style calls handed out.
  void reset(_nw_curv* curve = nullptr) { m_curve.reset(curve); }

 private:
  std::unique_ptr<_nw_curv> m_curve;
};

/// A section plane with its frame and the box, in plane coordinates, of what lies in it.
struct MhSectionPlane {
  double m_adOrigin[3] = {0, 0, 0};
  double m_adXAxis[3] = {1, 0, 0};
  double m_adYAxis[3] = {0, 1, 0};
  double m_adNormal[3] = {0, 0, 1};
  double m_adBoxMin[2] = {kEmptyMin, kEmptyMin};
  double m_adBoxMax[2] = {-kEmptyMin, -kEmptyMin};

  static constexpr double kEmptyMin = std::numeric_limits<double>::infinity();

  void ClearBox() {
    m_adBoxMin[0] = m_adBoxMin[1] = kEmptyMin;
    m_adBoxMax[0] = m_adBoxMax[1] = -kEmptyMin;
  }
  void AddToBox(const _fw_vec2& point) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      if (point[axis] < m_adBoxMin[axis]) m_adBoxMin[axis] = point[axis];
      if (point[axis] > m_adBoxMax[axis]) m_adBoxMax[axis] = point[axis];
    }
  }
  Vec3 origin() const { return Vec3::From(m_adOrigin); }
  Vec3 xAxis() const { return Vec3::From(m_adXAxis); }
  Vec3 yAxis() const { return Vec3::From(m_adYAxis); }
  Vec3 normal() const { return Vec3::From(m_adNormal); }
  /// The plane coordinates of a point.
  _fw_vec2 ToPlane(const Vec3& point) const {
    const Vec3 offset = point - origin();
    return {Dot(offset, xAxis()), Dot(offset, yAxis())};
  }
  Vec3 ToSpace(const _fw_vec2& point) const { return origin() + point.x * xAxis() + point.y * yAxis(); }
};

/// One piece in which a plane cuts the region: the polyline, and for each of its points the rough (u, v) and the plane
/// coordinates.
struct MhSectionCurve {
  MhwPolyline m_zPolyline;
  std::vector<_fw_vec2> m_vzUV;
  std::vector<_fw_vec2> m_vzXY;
};

/// A point of the backbone with its rough (u, v).
struct MhUvPoint {
  MhwPolygonPoint m_zPoint;
  _fw_vec2 m_zUV{0, 0};
};

/// What a cut of the region holds in either extractor.
struct MhSectionBase {
  MhSectionBase() = default;
  MhSectionBase(const MhSectionBase&) = default;
  MhSectionBase(MhSectionBase&&) noexcept = default;
  MhSectionBase& operator=(const MhSectionBase&) = default;
  MhSectionBase& operator=(MhSectionBase&&) noexcept = default;
  virtual ~MhSectionBase() = default;

  /// Where along the backbone the section stands.
  double m_dParam = 0.0;
  MhSectionPlane m_zPlane;
  std::vector<MhSectionCurve> m_vzIntCurve;
  /// The plane cuts the region in one closed curve.
  bool m_bClosed = false;
  /// The length of all its curves.
  double m_dLength = 0.0;
  /// The rigid motion, on homogeneous plane coordinates, that takes this section onto the next.
  double m_adNextMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  /// The section's profile curve in plane coordinates.
  MhOwnedCurve m_pNbc;
  /// From the base section's plane coordinates to this section's.
  double m_adMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  /// The profile curve in space.
  MhOwnedCurve m_pNbc3D;
};
