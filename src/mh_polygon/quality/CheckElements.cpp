// Checks of the elements that the caller chooses.

#include <algorithm>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

/// Empties the output, and makes sure of the elements before any record exists.
template <class Handle, class Record>
bool st_BeginCheck(const std::set<Handle>& elements, std::list<Record*>& found) {
  found.clear();
  return kLog.Assert(std::ranges::all_of(elements, &Handle::IsValid));
}

template <class Handle, class Record, class Test>
bool st_CheckEach(const std::set<Handle>& elements, std::list<Record*>& found, Test isDefective) {
  if (!st_BeginCheck(elements, found)) return false;
  for (const Handle& element : elements) {
    if (isDefective(element)) AppendError(found, Record{element});
  }
  return true;
}

template <class Test>
std::set<MhwEdgeP> st_EdgesWhere(const std::set<MhwEdgeP>& edges, Test test) {
  std::set<MhwEdgeP> chosen;
  std::ranges::copy_if(edges, std::inserter(chosen, chosen.end()), test);
  return chosen;
}

template <class Record, class Test>
bool st_CheckInGroups(const std::set<MhwEdgeP>& edges, std::list<Record*>& found, Test isDefective) {
  if (!st_BeginCheck(edges, found)) return false;
  std::set<MhwEdgeP> defective = st_EdgesWhere(edges, isDefective);
  for (std::vector<MhwEdgeP>& group : st_GroupConnectedEdges(defective)) AppendError(found, Record{std::move(group)});
  return true;
}

}  // namespace

bool MhPDQ::CheckSingularVertex(const std::set<MhwVertexP>& vertices, std::list<MhErrorSingularVertex*>& found) const {
  return st_CheckEach(vertices, found, [](const MhwVertexP& vertex) { return vertex.IsNonManifold(); });
}

bool MhPDQ::CheckSliverTriangle(const std::set<MhwTriangleP>& triangles, std::list<MhErrorSliverTriangle*>& found,
                                double degrees) const {
  const double cosine = SliverCosine(degrees);
  return st_CheckEach(triangles, found, [&](const MhwTriangleP& triangle) { return triangle.IsSliver(cosine); });
}

bool MhPDQ::CheckLongEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorLongEdge*>& found, double length) const {
  return st_CheckEach(edges, found, [&](const MhwEdgeP& edge) { return edge.length() > length; });
}

bool MhPDQ::CheckShortEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorShortEdge*>& found, double length) const {
  return st_CheckEach(edges, found, [&](const MhwEdgeP& edge) { return edge.length() < length; });
}

bool MhPDQ::CheckOverhang(const std::set<MhwTriangleP>& triangles, std::list<MhErrorOverhang*>& found, double degrees,
                          const double* up) const {
  const double limit = OverhangLimit(degrees);
  return st_CheckEach(triangles, found,
                      [&](const MhwTriangleP& triangle) { return st_IsOverhangTriangle(triangle, up, limit); });
}

bool MhPDQ::CheckDuplicatedTriangle(const std::set<MhwTriangleP>& triangles,
                                    std::list<MhErrorDuplicatedTriangle*>& found) const {
  if (!st_BeginCheck(triangles, found)) return false;
  for (const MhwTriangleP& triangle : triangles) {
    std::vector<MhwTriangleP> group = DuplicatesLedBy(triangle, &triangles);
    if (!group.empty()) AppendError(found, {std::move(group)});
  }
  return true;
}

bool MhPDQ::CheckFreeEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorFreeEdge*>& found) const {
  if (!st_BeginCheck(edges, found)) return false;
  std::set<MhwEdgeP> freeEdges = st_EdgesWhere(edges, &MhwEdgeP::IsFree);
  st_CollectFreeEdgeLoops(m_mesh, freeEdges, found);
  return true;
}

bool MhPDQ::CheckComplexEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorComplexEdge*>& found) const {
  return st_CheckInGroups(edges, found, &MhwEdgeP::IsComplex);
}

bool MhPDQ::CheckSharpEdge(const std::set<MhwEdgeP>& edges, std::list<MhErrorSharpEdge*>& found, double degrees) const {
  const double cosine = SharpCosine(degrees);
  return st_CheckInGroups(edges, found, [&](const MhwEdgeP& edge) { return st_IsSharpEdge(edge, cosine, true); });
}

bool MhPDQ::CheckInconsistentNormal(const std::set<MhwEdgeP>& edges,
                                    std::list<MhErrorInconsistentNormal*>& found) const {
  std::set<MhwEdgeP> flipped = st_EdgesWhere(edges, &MhwEdgeP::IsInconsistentNormalEdge);
  return GroupInconsistentNormalEdges(flipped, found);
}

bool MhPDQ::GroupInconsistentNormalEdges(std::set<MhwEdgeP>& edges,
                                         std::list<MhErrorInconsistentNormal*>& groups) const {
  groups.clear();
  // Unlike the other groups, these list an edge when it is discovered, not when it is visited.
  while (!edges.empty()) {
    std::vector<MhwEdgeP> group{edges.extract(edges.begin()).value()};
    for (std::vector<MhwEdgeP> pending = group; !pending.empty();) {
      const MhwEdgeP edge = pending.back();
      pending.pop_back();
      if (!kLog.Assert(edge.IsValid())) return false;
      for (const MhwVertexP end : edge.vertices()) {
        for (const MhwEdgeP next : end.edges()) {
          if (edges.erase(next)) pending.push_back(group.emplace_back(next));
        }
      }
    }
    AppendError(groups, {std::move(group)});
  }
  return true;
}
