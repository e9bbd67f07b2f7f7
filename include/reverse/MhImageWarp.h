#pragma once

#include <limits>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

/// A smooth deformation of the plane, given by control points and the points they must reach. Each node of a regular
/// grid over a box gets the rigid motion that carries the control points best onto their targets under weights that
/// fall with the distance from the node (rigid moving least squares); any point is mapped by bilinear interpolation in
/// its cell, and beyond the box by the border cells continued.
class MH_API MhImageWarp {
 public:
  MhImageWarp() = default;

  /// Builds the grid of `nx` by `ny` nodes over the box (minimum x, minimum y, maximum x, maximum y).
  /// Without a control pair the grid stays where it is, and with one it moves by that pair's translation.
  /// @return 0; 1 for fewer than two nodes in a direction; 2 for an unset box; 3 when the lists differ in length, each
  ///         with the warp unchanged; 10 when a node fails; 99 after an exception.
  long SetGridTransform(long nx, long ny, const double* box, const std::vector<_fw_vec2>& sources,
                        const std::vector<_fw_vec2>& targets);
  /// Computes the displacement of one node. @return 0, or 99 after an exception.
  long SetGridTransformOne(long i, long j);
  /// @return 0, or 99 after an exception.
  long Morph(const double* point, double* image) const;

  /// The undisplaced node.
  _fw_vec2 GetGridPoint(long i, long j) const;
  double GetDX(long i, long j) const;
  double GetDY(long i, long j) const;
  bool IsValid() const { return m_bValid; }

  /// The control pairs, for debugging.
  void WriteConstraints(const char* path) const;
  /// The displaced grid lines, for debugging.
  void WriteLattice(const char* path) const;

 private:
  bool HasNode(long i, long j) const;
  _fw_vec2 DisplacedNode(long i, long j) const;

  double m_dAlpha = 1.0;
  double m_dSnapRadius = 0.01;
  bool m_bValid = false;
  long m_nx = 0;
  long m_ny = 0;
  double m_dXMin = kInfinity, m_dYMin = kInfinity, m_dXMax = -kInfinity, m_dYMax = -kInfinity;
  long m_nControl = 0;
  std::vector<_fw_vec2> m_vzSource;
  std::vector<_fw_vec2> m_vzTarget;
  std::vector<double> m_vdDX;
  std::vector<double> m_vdDY;

  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
};
