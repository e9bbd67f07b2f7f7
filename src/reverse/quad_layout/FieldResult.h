#pragma once

// The reading of what the field program leaves in its work directory: the mesh it worked on, the field at its
// vertices and the triangles where the field is singular.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tbx {
class TbmTriangleSet;
}
class MhDirectedVertex;

namespace mhns::quadlayout {

/// Reads the program's files in `directory` ("F.txt", "V.txt", "N.txt", "field.txt" and "singularity.txt") into an
/// empty `pOutputMesh`, a directed vertex per point, the singular triangles and, with `boundary`, the concave
/// corners of the border. The containers are appended to.
/// @return 0; 2 when a file is missing, short or does not hold together, with the outputs untouched.
/// @throws MhException when a corner names a point that is not there, or the mesh cannot be made.
long ReadFieldResult(const std::string& directory, bool boundary, tbx::TbmTriangleSet* pOutputMesh,
                     std::vector<MhDirectedVertex>& vDV, std::map<int, long>& mapVtx2DV,
                     std::vector<std::pair<int, int>>& vEV, std::vector<int>& vConcaveVtx);

}  // namespace mhns::quadlayout
