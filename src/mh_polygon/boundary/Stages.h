#pragma once

// The stages of boundary simplification, which the driver runs piece by piece and cut by cut.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "mh_polygon/MhBoundarySimplification.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace mhns::boundary {

inline constexpr LogSource kLog("mh_polygon/boundary");

using Loop = MhSimplifyPolygonBoundary::LOOP;
using Segment = MhSimplifyPolygonBoundary::SEGMENT;
/// Three vertex indices.
using NewTriangle = std::array<long long, 3>;

/// The distance of a triangle from the line through two points. Pushes the kernel's failure under `function`.
std::optional<double> DistanceToLine(const char* function, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                                     int triangle, const Vec3& linePoint1, const Vec3& linePoint2);

/// Appends the plane sections through the chord of a piece along which the mesh is to be cut, each running from the
/// old border to the old border in the loop's direction, in their order along the piece. Writes the piece's mean
/// normal. The mesh is not changed.
/// @return 0, also without a section; 1 when neighbours cannot be collected; 2 when a distance fails; 4 when the
///         plane cannot be intersected with the mesh.
long SimplifySegment(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh, const Loop& loop,
                     Segment& segment, std::vector<MhwPolyline>& cuts);

/// Deletes the triangles between a cut along mesh edges and the old border, on the cut's right.
/// @return 0, also when there are none; 2 when a distance fails; 3, with nothing deleted, when they reach farther than
///         twice `eps` from the cut's chord; 99 for a cut point that is not a vertex.
long CutRightSide(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh, const MhwPolyline& cut);

/// Appends the triangles that close the notches between the border of a piece and its chord, and adds the vertices
/// that they need at once, moved onto the surface round them.
/// @param cuts the divided cuts of the piece.
/// @return 0; 1 or 2 when the first or the last point of the piece is no vertex; 3 when it is not followed by the
///         border; 10 when the border cannot be walked; 12 when a new vertex cannot be placed.
long FillGapSegments(const double* tolerances, tbx::TbmTriangleSet* mesh, const Loop& loop, double meanEdgeLength,
                     double eps, const Segment& segment, const std::vector<MhwPolyline>& cuts,
                     std::vector<NewTriangle>& triangles);

/// Moves a new vertex along the piece's normal onto a quadric fitted to the old vertices round the gap.
/// @param newVertices those of the gap, ascending; they take no part in the fit.
/// @return 0 when moved; -1 when the move would exceed `eps`; 10 with fewer than 13 old vertices round it, or when
///         the fit fails.
long RefineNewVertexPosition(tbx::TbmTriangleSet* mesh, double eps, const Segment& segment, const MhwPolyline& gap,
                             int vertex, const std::vector<int>& newVertices);

}  // namespace mhns::boundary
