#pragma once

// Small routines that the mesh model shares with the editing algorithms.

#include <vector>

#include "mh_polygon/MhwUtil.h"
#include "vector/Angle.h"

namespace mhns {

/// A vector no longer than this has no direction.
inline constexpr double kZeroLength = 1e-12;
/// The same limit where it is applied with single precision.
inline constexpr double kZeroLengthAsFloat = 1e-12f;
/// A side whose squared length is below this, about (3e-5)^2, counts as a point.
inline constexpr double kZeroSquaredSide = 1e-9f;

/// The angle in degrees between two unit normals: 0 when flat, 180 when folded back.
inline double DihedralAngle(const Vec3& normal, const Vec3& otherNormal) {
  const double cosine = Dot(normal, otherNormal);
  if (cosine >= 1.0) return 0.0;
  if (cosine <= -1.0) return 180.0;
  return ToDegrees(std::acos(cosine));
}

/// The stored or the freshly computed unit normal; false for a triangle that has none.
inline bool ReadNormal(const MhwTriangleP& triangle, bool useStoredNormals, Vec3& normal) {
  return useStoredNormals ? triangle.GetNormal(normal.data(), false) : triangle.CalcNormal(normal.data());
}

}  // namespace mhns

/// The edge between two vertices; empty when there is none, and after a soft assertion when `from` is null.
MhwEdgeP st_GetEdgeP(const MhwVertexP& from, const MhwVertexP& to);

/// The corner that faces the edge; empty when the edge is not a side of the triangle.
MhwVertexP st_GetOppositeVertex(const MhwTriangleP& triangle, const MhwEdgeP& edge);

/// Whether the listed triangles, by default those of the edge, differ in their labels.
inline bool st_HasDifferentTriangleWorkData(const MhwEdgeP& edge, const mhns::TriangleLabels& labels,
                                            const std::vector<MhwTriangleP>* triangles = nullptr) {
  return triangles ? mhns::HaveMixedLabels(&labels, *triangles) : mhns::IsLabelBorder(&labels, edge);
}

/// Projects a point on the segment from `start` to `start + direction`.
/// @return the distance to the foot; 0, with `inRange` false and the foot unwritten, when the foot lies beyond an end
/// or the segment has no length.
double st_CalcDistanceToSegment(const double* point, const double* start, const double* direction, double* foot,
                                double* parameter, bool* inRange);

/// Divides each entry by its diagonal entry, or copies it where that vanishes. A row-indexed sparse matrix begins with
/// its diagonal, so its values can be passed as they are. @return 0.
int st_ApplyJacobiPreconditioner(int order, const double* diagonal, const double* in, double* out);

/// The modes of st_CalcMatrixNorm.
enum MatrixNormMode : unsigned { kLargestEntryNorm = 0, kEntrySumNorm = 1, kFrobeniusNorm = 2 };

/// @return 0; 1 for a negative size or a null pointer; 2 for an unknown mode.
int st_CalcMatrixNorm(int rows, int columns, const double* matrix, unsigned mode, double* norm);
