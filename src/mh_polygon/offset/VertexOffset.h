#pragma once

// The offset by vertex normals. `labels` may be null; otherwise every triangle that is replaced or copied must have
// one. Each step answers false when it fails or is cancelled, and leaves what it has done.

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"

namespace mhns::offset {

/// Adds a row of vertices on both sides of each concave crease, far enough from it not to cross when they move. The
/// normals of all vertices must be stored; the new ones get that of the surface they lie on.
bool RefineConcaveCreases(MhwMultiTriangle& mesh, float distance, TriangleLabels* labels);

/// Moves each vertex along its stored normal. The stored normals stay those of the surface before.
bool Displace(MhwMultiTriangle& mesh, float distance, const Progress& progress);

/// Adds a displaced, reversed copy of an open mesh, and walls between the two borders.
bool Thicken(MhwMultiTriangle& mesh, float distance, TriangleLabels* labels, const Progress& progress);

/// Adds a triangle with the label of `source`. Empty on failure.
MhwTriangleP AddInPlaceOf(MhwMultiTriangle& mesh, const MhwTriangleP& source, const std::array<MhwVertexP, 3>& corners,
                          TriangleLabels* labels);

}  // namespace mhns::offset
