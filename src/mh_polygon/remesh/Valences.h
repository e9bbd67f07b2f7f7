#pragma once

// Making a mesh more regular: six edges at an inner vertex, four at one on the boundary.

#include <vector>

#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/quality/Region.h"

namespace mhns::quality {

/// The work of MhPDQ::EqualizeValences. The labels and the region may be null.
bool SwapTowardsIdealValences(MhPDQ& quality, double flatCosine, TriangleLabels* labels, Region* region);

/// Whether an edge of two triangles may be smoothed away: their normals have a dot product above `flatCosine`, or
/// neither is that flat with any other neighbour, as on a spike.
bool st_IsSmoothOrIsolatedEdge(const MhwEdgeP& edge, double flatCosine);

/// These replace the fan of an inner vertex by one or by two triangles, if the neighbours that lose an edge have one to
/// spare, no crease or label border is lost, and no deviation grows beyond the limit. The region, which follows the
/// edit, and the labels may be null. @return whether the vertex is gone; otherwise nothing has changed.
bool st_RemoveValence3Vertex(MhwMultiTriangle& mesh, const MhwVertexP& vertex, const std::vector<MhwTriangleP>& fan,
                             double flatCosine, double maxDeviation, MhPDQ* quality, Region* region,
                             TriangleLabels* labels);
bool st_RemoveValence4Vertex(MhwMultiTriangle& mesh, const MhwVertexP& vertex, const std::vector<MhwTriangleP>& fan,
                             double flatCosine, double maxDeviation, MhPDQ* quality, Region* region,
                             TriangleLabels* labels);

}  // namespace mhns::quality
