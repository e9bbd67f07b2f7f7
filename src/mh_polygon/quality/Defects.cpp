#include "mh_polygon/quality/Defects.h"

#include <algorithm>
#include <cmath>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"
#include "vector/Angle.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

bool st_ReadNormal(const MhwTriangleP& triangle, bool recompute, Vec3& normal) {
  return recompute ? triangle.CalcNormal(normal.data()) : triangle.GetNormal(normal.data(), false);
}

/// The free edges that touch the given ones without being among them.
std::set<MhwEdgeP> st_FreeEdgesNextTo(const std::set<MhwEdgeP>& edges) {
  std::set<MhwEdgeP> others;
  for (const MhwEdgeP& edge : edges) {
    for (const MhwVertexP end : edge.vertices()) {
      for (const MhwEdgeP other : end.edges()) {
        if (other.IsFree() && !edges.contains(other)) others.insert(other);
      }
    }
  }
  return others;
}

}  // namespace

double SliverCosine(double degrees) { return std::cos(ToRadians(degrees)); }
double SharpCosine(double enclosedDegrees) { return -std::cos(ToRadians(enclosedDegrees)); }
double OverhangLimit(double degrees) { return -std::sin(ToRadians(degrees)); }

bool st_IsSharpEdge(const MhwEdgeP& edge, double cosineLimit, bool recompute) {
  Vec3 first{}, second{};
  return edge.IsInnerNormal() && st_ReadNormal(edge.triangles()[0], recompute, first) &&
         st_ReadNormal(edge.triangles()[1], recompute, second) && Dot(first, second) <= cosineLimit;
}

bool st_IsLaminaEdge(const MhwEdgeP& edge, double squaredDistance) {
  if (!kLog.Assert(edge.IsInnerNormal())) return false;
  float apexes[2][3];
  for (int k = 0; k < 2; ++k) edge.triangles()[k].GetOppositeVertex(edge).GetPoint(apexes[k]);
  return g_MhVecDstSq(apexes[0], apexes[1]) <= squaredDistance;
}

bool st_IsDuplicatedTriangle(const MhwTriangleP& a, const MhwTriangleP& b, bool sameOrientation) {
  if (!kLog.Assert(a.IsValid() && b.IsValid())) return false;
  const auto [b0, b1, b2] = b.vertices();
  const int first = a.CornerOf(b0), second = a.CornerOf(b1);
  return first >= 0 && second >= 0 && a.Contains(b2) && (!sameOrientation || second == (first + 1) % 3);
}

std::vector<MhwTriangleP> DuplicatesLedBy(const MhwTriangleP& triangle, const std::set<MhwTriangleP>* among) {
  std::vector<MhwTriangleP> group;
  for (const MhwTriangleP other : triangle.edges()[0].triangles()) {
    if (other == triangle || !st_IsDuplicatedTriangle(other, triangle, true)) continue;
    if (among && !among->contains(other)) continue;
    if (other < triangle) return {};
    if (group.empty()) group.push_back(triangle);
    group.push_back(other);
  }
  return group;
}

bool LowPointTest::IsLocalMinimum(const Vec3& up) const {
  const std::array<MhwVertexP, 3> corners = m_triangle.vertices();
  const std::array<Vec3, 3> points = {corners[0].point(), corners[1].point(), corners[2].point()};
  double rise[3];
  for (int k = 0; k < 3; ++k) rise[k] = Dot(points[(k + 1) % 3] - points[k], up);
  for (int k = 0; k < 3; ++k) {
    const bool isLowest = rise[k] >= 0 && rise[(k + 2) % 3] <= 0;
    if (!isLowest) continue;
    for (const MhwVertexP neighbour : corners[k].neighbours()) {
      if (Dot(neighbour.point() - points[k], up) < 0) return false;
    }
  }
  return true;
}

bool st_IsOverhangTriangle(const MhwTriangleP& triangle, const double* up, double limit) {
  if (!triangle) return false;
  const Vec3 direction = up ? Vec3::From(up) : Vec3{};
  if (Vec3 normal{}; triangle.GetNormal(normal.data(), false)) {
    const double facing = Dot(normal, direction);
    if (facing >= 0) return false;
    if (facing < limit) return true;
  }
  return LowPointTest(triangle).IsLocalMinimum(direction);
}

std::vector<std::vector<MhwEdgeP>> st_GroupConnectedEdges(std::set<MhwEdgeP>& edges) {
  std::vector<std::vector<MhwEdgeP>> groups;
  while (!edges.empty()) {
    std::vector<MhwEdgeP>& group = groups.emplace_back();
    std::vector<MhwEdgeP> pending{edges.extract(edges.begin()).value()};
    while (!pending.empty()) {
      const MhwEdgeP edge = group.emplace_back(pending.back());
      pending.pop_back();
      for (const MhwVertexP end : edge.vertices()) {
        for (const MhwEdgeP next : end.edges()) {
          if (edges.erase(next)) pending.push_back(next);
        }
      }
    }
  }
  return groups;
}

void st_CollectFreeEdgeLoops(MhwMultiTriangle& mesh, std::set<MhwEdgeP>& edges, std::list<MhErrorFreeEdge*>& loops) {
  // A chain keeps to the edges that are still to be collected.
  std::set<MhwEdgeP> offLimits = st_FreeEdgesNextTo(edges);
  while (!edges.empty()) {
    const MhwEdgeP start = edges.extract(edges.begin()).value();
    if (!start.IsFree()) continue;
    MhErrorFreeEdge chain;
    chain.isLoop = mesh.FindLoop(start, chain.edges, true, &offLimits);
    offLimits.insert(start);
    for (const MhwEdgeP& edge : chain.edges) offLimits.insert(edges.extract(edge));
    AppendError(loops, std::move(chain));
  }
}

}  // namespace mhns::quality
