#include "MeshCollector.h"
#include "mh_io/MhSinglePrecision.h"

namespace mhns {
namespace {

thread_local long long st_sidesJoined = 0;

}  // namespace

long long g_SidesJoinedByRounding() { return st_sidesJoined; }

void MeshCollector::CountSidesJoinedByRounding(const tbx::TbmTriangleSet& mesh,
                                               const std::vector<tbx::TbmIndex>& pointMap) const {
  std::vector<std::uint32_t> byVertex(static_cast<std::size_t>(mesh.VertexIndexLimit()));
  for (std::size_t i = 0; i < pointMap.size() && i < m_fingerprints.size(); ++i) {
    if (pointMap[i] >= 0) byVertex[static_cast<std::size_t>(pointMap[i])] = m_fingerprints[i];
  }
  long long joined = 0;
  for (const int triangle : mesh.Triangles()) {
    const std::array<int, 3> corners = mesh.Corners(triangle);
    for (int k = 0; k < 3; ++k) {
      const int a = corners[k], b = corners[(k + 1) % 3];
      joined += mesh.Point(a) == mesh.Point(b) && byVertex[a] != byVertex[b];
    }
  }
  st_sidesJoined = joined;
}

}  // namespace mhns
