#include "mh_polygon/offset/SelfIntersection.h"
#include "mh_polygon/quality/ChainTriangulation.h"
#include "mh_util/MhVector.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// One wall among all, by the indices that their triangles had before the cutting.
struct Wall {
  const SplitNodes& splitNodes;
  const std::set<int>& allSources;
  std::pair<int, int> sources;

  bool Contains(const MhwTriangleP& triangle) const {
    const int source = SourceIndexOf(splitNodes, triangle);
    return source == sources.first || source == sources.second;
  }
};

bool st_TouchesOtherWall(const Wall& wall, const MhwVertexP& vertex) {
  return std::ranges::any_of(vertex.triangles(), [&](const MhwTriangleP& triangle) {
    return wall.allSources.contains(SourceIndexOf(wall.splitNodes, triangle)) && !wall.Contains(triangle);
  });
}

/// Turns about one end of the wall's base, away from the triangle on it, for as long as there is only this wall.
/// Appends the triangles on the way, and returns the vertices that they add to the rim.
std::vector<MhwVertexP> st_WalkFan(const Wall& wall, const MhwVertexP& centre, const MhwVertexP& apex,
                                   std::vector<MhwTriangleP>& fans) {
  const MhwTriangleP onBase = fans.front();
  std::vector<MhwVertexP> rim;
  MhwTriangleP triangle = onBase;
  for (MhwEdgeP spoke = centre.EdgeTo(apex); spoke.IsInnerNormal(); spoke = centre.EdgeTo(rim.back())) {
    triangle = spoke.OtherTriangle(triangle);
    if (!wall.Contains(triangle)) break;
    const MhwVertexP next = triangle.GetOppositeVertex(spoke);
    if (st_TouchesOtherWall(wall, next)) break;
    fans.push_back(triangle);
    rim.push_back(next);
  }
  return rim;
}

/// Passes over a wall that no longer stands on its base as it did.
bool st_RetriangulateWall(MhwMultiTriangle& mesh, const Wall& wall, const MhwEdgeP& base) {
  if (!base.IsInnerNormal()) return true;
  MhwTriangleP onBase = base.triangles()[0];
  MhwTriangleP floor = base.triangles()[1];
  if (wall.Contains(onBase) == wall.Contains(floor)) return true;
  if (wall.Contains(floor)) std::swap(onBase, floor);
  float up[3];
  if (!floor.GetNormal(up, false)) return true;

  const int side = onBase.SideOf(base);
  const std::array<MhwVertexP, 3> corners = onBase.vertices();
  const MhwVertexP first = corners[(side + 1) % 3];
  const MhwVertexP apex = corners[(side + 2) % 3];
  const MhwVertexP last = corners[side];

  std::vector<MhwTriangleP> fans{onBase};
  std::deque<MhwVertexP> chain{apex};
  std::ranges::copy(st_WalkFan(wall, first, apex, fans), std::front_inserter(chain));
  std::ranges::copy(st_WalkFan(wall, last, apex, fans), std::back_inserter(chain));
  chain.push_front(first);
  chain.push_back(last);
  if (std::set(chain.begin(), chain.end()).size() < chain.size()) return true;

  std::vector<float> heights;
  for (const MhwVertexP& vertex : chain) {
    float offset[3];
    g_MhVecSub(mesh.container()->Point(vertex.index()), mesh.container()->Point(first.index()), offset);
    heights.push_back(g_MhVecSum(offset, up));
  }
  std::deque<TriangleSplitNode*> nodes;
  for (const MhwTriangleP& triangle : fans) {
    if (TriangleSplitNode* node = wall.splitNodes.Get(triangle)) nodes.push_back(node);
  }
  return kLog.Assert(quality::st_TriangulatePolygonRecursively(mesh, chain, heights, 0, chain.size() - 1,
                                                               wall.splitNodes.slot(), nodes)) &&
         kLog.Assert(mesh.DeleteTriangles(fans));
}

}  // namespace

bool st_RetriangulateSideWalls(MhwMultiTriangle& mesh, const MhPDQ::WallPairs& wallPairs, SplitNodes& splitNodes) {
  std::set<int> allSources;
  for (const auto& [base, sources] : wallPairs) allSources.insert({sources.first, sources.second});
  for (const auto& [base, sources] : wallPairs) {
    const MhwEdgeP edge = mesh.vertex(base.first).EdgeTo(mesh.vertex(base.second));
    if (!st_RetriangulateWall(mesh, {splitNodes, allSources, sources}, edge)) return false;
  }
  return true;
}

}  // namespace mhns::offset
