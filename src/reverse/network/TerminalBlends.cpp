#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "vector/hx.h"

// Small triangular vertex blends that close the front of a fillet where it opens onto nothing: bounded by the open
// run of front edges and two sides that meet at an apex beyond the fillet's end, each a new edge traced on the mesh or
// the free border that leads there.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using Pair = std::pair<long, bool>;
using Pairs = std::vector<Pair>;

/// A free-border search looks no farther than this many times the straight distance to its target.
constexpr double kSearchReach = 5.0;

Pairs st_Reversed(Pairs pairs) {
  std::ranges::reverse(pairs);
  for (Pair& pair : pairs) pair.second = !pair.second;
  return pairs;
}

const BoundaryEdge& st_Edge(const MhwReverseData& model, long id) {
  return model.GetBoundaryEdgeArray().at(static_cast<std::size_t>(id));
}

/// The vertex where a pair of a chain ends, walked in its direction.
long st_EndVertex(const MhwReverseData& model, const Pair& pair) {
  return st_Edge(model, pair.first).GetConnectedBoundaryVertexID(pair.second ? 1 : 0);
}
long st_StartVertex(const MhwReverseData& model, const Pair& pair) {
  return st_Edge(model, pair.first).GetConnectedBoundaryVertexID(pair.second ? 0 : 1);
}

/// The side of a front edge on which its fillet lies: at terminal 0 side 0 of an edge listed forward, at terminal 1
/// side 1.
long st_FilletSide(long terminal, bool forward) { return (terminal == 0) == forward ? 0 : 1; }

/// Takes out again, unless released, the boundary edges made by a construction that did not finish.
class st_AutoDeleteBoundaryEdgeContainer {
 public:
  explicit st_AutoDeleteBoundaryEdgeContainer(MhwReverseData* model) : m_pzModel(model) {}
  st_AutoDeleteBoundaryEdgeContainer(const st_AutoDeleteBoundaryEdgeContainer&) = delete;
  st_AutoDeleteBoundaryEdgeContainer& operator=(const st_AutoDeleteBoundaryEdgeContainer&) = delete;
  virtual ~st_AutoDeleteBoundaryEdgeContainer() {
    kLog.Guarded("st_AutoDeleteBoundaryEdgeContainer::~st_AutoDeleteBoundaryEdgeContainer", [&] {
      for (const long id : m_viBoundaryEdgeID) DeleteBE(id);
    });
  }

  void Register(long id) { m_viBoundaryEdgeID.push_back(id); }
  std::vector<long> Release() { return std::exchange(m_viBoundaryEdgeID, {}); }

  void DeleteBE(long id) {
    kLog.Guarded("st_AutoDeleteBoundaryEdgeContainer::DeleteBE", [&] {
      if (m_pzModel->GetBoundaryEdge(static_cast<int>(id)).IsInvalid()) return;
      m_pzModel->RemoveBoundaryEdge(static_cast<int>(id), false);
    });
  }

 private:
  MhwReverseData* m_pzModel;
  std::vector<long> m_viBoundaryEdgeID;
};

// ---- The apex and the free border ----

/// A Border edge on a free edge of the mesh: its border edge is set, kept and not sharp.
bool st_IsFreeBorder(const MhwReverseData& model, const BoundaryEdge& edge) {
  if (edge.IsInvalid() || edge.GetType() != BoundaryEdge::Border) return false;
  const long border = edge.GetBorderEdgeID();
  if (border < 0 || static_cast<std::size_t>(border) >= model.GetBorderEdgeArray().size()) return false;
  const MhwReverseData::BorderEdge& record = model.GetBorderEdgeArray()[static_cast<std::size_t>(border)];
  return !record.IsRemoved() && !record.IsSharpEdge();
}

long st_CalcBESequenceMidPointByLength(double zeroTolerance, const MhwReverseData& model, const Pairs& run,
                                       double* point) {
  return kLog.Guarded("st_CalcBESequenceMidPointByLength", mhns::kUnexpectedException, [&]() -> long {
    std::vector<double> cumulative;
    double sum = 0.0;
    for (const auto& [id, forward] : run) {
      double length = 0.0;
      if (st_Edge(model, id).GetPolyline().CalcLength(length) != 0) {
        kLog.Throw("CalcLength");
      }
      MH_VERIFY(-zeroTolerance < length);
      sum += length;
      cumulative.push_back(sum);
    }
    const double half = cumulative.back() * 0.5;
    std::size_t k = 0;
    while (k + 1 < cumulative.size() && cumulative[k] < half) ++k;
    const double previous = k == 0 ? 0.0 : cumulative[k - 1];
    double t = (half - previous) / (cumulative[k] - previous);
    if (!run[k].second) t = 1.0 - t;
    t = std::clamp(t, 0.0, 1.0);
    MhwPolygonPoint middle;
    if (mhns::g_GetPolylinePointByParam(zeroTolerance, st_Edge(model, run[k].first).GetPolyline(), t, &middle) != 0) {
      kLog.Throw("g_GetPolylinePointByParam");
    }
    if (point) middle.GetPoint(point);
    return 0L;
  });
}

/// The apex of the triangle: beyond the middle of the run, outwards along the terminal section's plane normal, by the
/// smaller of the section's radius and the run's length, plus whatever of the run reaches past the middle.
long st_CalcFilletFTermTriangleApexCoord(double zeroTolerance, const MhwReverseData& model, const MhwFillet& fillet,
                                         long traceId, long terminal, const Pairs& run, double length, double* apex) {
  static constexpr const char* kName = "st_CalcFilletFTermTriangleApexCoord";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(apex != nullptr);
    const MhwReverseData::Trace& trace = model.GetTraceArray().at(static_cast<std::size_t>(traceId));
    const long s = terminal == 0 ? fillet.GetSectionIDInTrace().front() : fillet.GetSectionIDInTrace().back();
    const long n = trace.GetSectionNum();
    const auto centre = [&](long index) {
      return trace.GetSectionArray().at(static_cast<std::size_t>(index)).centre();
    };
    const Vec3 c0 = centre(s);

    // The direction in which the trace runs out of the fillet here, from the nearest section that lies apart.
    Vec3 forward;
    bool found = false;
    for (long k = 1; k < n && !found; ++k) {
      if (s - k >= 0) {
        found = hxVecUnt(zeroTolerance, c0 - centre(s - k), forward) == 0;
      } else if (s + k < n) {
        found = hxVecUnt(zeroTolerance, centre(s + k) - c0, forward) == 0;
      } else {
        kLog.Throw("It seems that all sections are overlapped.");
      }
    }
    MH_VERIFY(found);

    const MhwReverseData::Section& section = trace.GetSectionArray().at(static_cast<std::size_t>(s));
    Vec3 normal;
    section.GetPlaneNormal(normal.data());
    if (Dot(normal, forward) < 0.0) normal = -normal;
    if (terminal == 0) normal = -normal;
    if (const long code = hxVecUnt(zeroTolerance, normal, normal)) {
      kLog.Push(kName, code, "hxVecUnt");
      return 10L;
    }

    Vec3 middle;
    if (const long code = st_CalcBESequenceMidPointByLength(zeroTolerance, model, run, middle.data())) {
      kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "st_CalcBESequenceMidPointByLength");
      middle = c0;
    }
    double overhang = -1.0;
    for (const auto& [id, forwardUse] : run) {
      for (const MhwPolygonPoint& point : st_Edge(model, id).GetPolyline()) {
        overhang = std::max(overhang, Dot(point.point() - middle, normal));
      }
    }
    overhang = std::max(overhang, 0.0);
    const Vec3 result = middle + (std::min(section.GetRadius(), length) + overhang) * normal;
    apex[0] = result.x;
    apex[1] = result.y;
    apex[2] = result.z;
    return 0L;
  });
}

/// The free-border edge nearest to the point within `maxDistance`, the smaller id on a tie, and its nearest point.
void st_FindNearestFreeBoundaryEdgeFromPoint(double zeroTolerance, double maxDistance, const MhwReverseData& model,
                                             const double* point, long* edgeId, MhwPolygonPoint* found) {
  *edgeId = -1;
  *found = MhwPolygonPoint();
  double best = maxDistance;
  for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    if (!st_IsFreeBorder(model, edge)) continue;
    double distance = 0.0;
    MhwPolygonPoint nearest;
    if (const long code =
            edge.GetPolyline().FindNearestPoint(zeroTolerance, point, nullptr, nullptr, nullptr, &distance, &nearest)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_FindNearestFreeBoundaryEdgeFromPoint", code, "FindNearestPoint");
      continue;
    }
    if (distance < best) {
      best = distance;
      *edgeId = edge.GetID();
      *found = nearest;
    }
  }
}

/// The cheapest chain of free-border edges from a boundary vertex to a given edge, which it ends with.
/// @return 0 with the chain; -1 when the search runs out.
long st_ConnectTwoPointAlongFreeBoundaryEdge(const double* tolerances, const MhwReverseData& model, long startVertex,
                                             const MhwPolygonPoint& target, long endEdge, Pairs* path) {
  static constexpr const char* kName = "st_ConnectTwoPointAlongFreeBoundaryEdge";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    if (path) path->clear();
    const RvBoundaryVertex& start = model.GetBoundaryVertexArray().at(static_cast<std::size_t>(startVertex));
    const double limit = kSearchReach * Distance(target.point(), start.GetPolyPnt().point());

    struct Node {
      long vertex;
      Pairs path;
      double cost;
    };
    // Ordered by cost; an equal cost goes after those already there.
    std::multimap<double, Node> open;
    std::set<long> met;
    const auto sideAt = [&](const BoundaryEdge& edge, long vertex) {
      return edge.GetConnectedBoundaryVertexID(0) == vertex   ? 0
             : edge.GetConnectedBoundaryVertexID(1) == vertex ? 1
                                                              : -1;
    };
    const auto lengthOf = [&](const BoundaryEdge& edge) {
      double length = 0.0;
      if (edge.GetPolyline().CalcLength(length) != 0) kLog.Throw("CalcLength");
      return length;
    };
    const auto finish = [&](Pairs found) {
      if (path) *path = std::move(found);
      return 0L;
    };

    for (const long id : start.GetAroundBoundaryEdgeIDList()) {
      const BoundaryEdge& edge = st_Edge(model, id);
      if (!st_IsFreeBorder(model, edge)) continue;
      const long side = sideAt(edge, startVertex);
      if (side < 0) continue;
      const long far = edge.GetConnectedBoundaryVertexID(1 - side);
      if (far < 0) continue;
      if (id == endEdge) return finish({{id, side == 0}});
      open.emplace(lengthOf(edge), Node{far, {{id, side == 0}}, lengthOf(edge)});
      met.insert(id);
    }

    long lastQuery = 0;
    while (!open.empty()) {
      const Node node = open.begin()->second;
      open.erase(open.begin());
      for (const long id :
           model.GetBoundaryVertexArray().at(static_cast<std::size_t>(node.vertex)).GetAroundBoundaryEdgeIDList()) {
        if (id == node.path.back().first) continue;
        const BoundaryEdge& edge = st_Edge(model, id);
        if (!st_IsFreeBorder(model, edge)) continue;
        if (!met.insert(id).second) {
          kLog.Clear(mhns::MH_LOG_WARNING, kName, lastQuery, "A loop is closed without finding iEndBE.");
          continue;
        }
        const long side = sideAt(edge, node.vertex);
        const long far = side < 0 ? -1 : edge.GetConnectedBoundaryVertexID(1 - side);
        if (id == endEdge) {
          MH_VERIFY(0 <= far);
          Pairs found = node.path;
          found.emplace_back(id, side == 0);
          return finish(std::move(found));
        }
        double distance = 0.0;
        lastQuery = edge.GetPolyline().FindNearestPoint(tolerances[1], target.point().data(), nullptr, nullptr, nullptr,
                                                        &distance, nullptr);
        if (lastQuery != 0) {
          kLog.Clear(mhns::MH_LOG_WARNING, kName, lastQuery, "FindNearestPoint");
          continue;
        }
        if (distance > limit || far < 0) continue;
        Pairs longer = node.path;
        longer.emplace_back(id, side == 0);
        const double cost = node.cost + lengthOf(edge);
        open.emplace(cost, Node{far, std::move(longer), cost});
      }
    }
    return -1L;
  });
}

// ---- The triangle ----

long st_CheckPolylineInterferenceWithBoundaryEdge(const double* tolerances, const MhwReverseData& model,
                                                  const MhwPolyline& polyline, bool* interferes) {
  static constexpr const char* kName = "st_CheckPolylineInterferenceWithBoundaryEdge";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(interferes != nullptr);
    *interferes = false;
    std::set<int> triangles;
    if (const long code = polyline.CollectRelatedTriangle(triangles)) {
      kLog.Push(kName, code, "CollectRelatedTriangle");
      return 1L;
    }
    tbx::TbmTriangleSet* mesh = const_cast<MhwReverseData&>(model).ModifyMultiTriangle()->container();
    const std::map<long, std::set<int>>& edgeTriangles = model.GetBEIDTriMap();
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      const auto own = edgeTriangles.find(edge.GetID());
      MH_VERIFY(own != edgeTriangles.end());
      std::vector<MhwPolygonPoint> crossings;
      std::vector<unsigned long long> indices[2];
      std::vector<bool> isOnSegment[2];
      if (const long code =
              mhns::g_CheckPolylinesInterference(tolerances, mesh, polyline, edge.GetPolyline(), triangles, own->second,
                                                 crossings, indices, isOnSegment)) {
        kLog.Push(kName, code, "g_CheckPolylinesInterference");
        return 10L;
      }
      if (!crossings.empty()) {
        *interferes = true;
        break;
      }
    }
    return 0L;
  });
}

/// Where the chain of a run starts (end 0) or ends (end 1), as a point and a boundary vertex.
void st_ChainEnd(const MhwReverseData& model, const Pairs& run, int end, MhwPolygonPoint& point, long& vertex) {
  const Pair& pair = end == 0 ? run.front() : run.back();
  const MhwPolyline& polyline = st_Edge(model, pair.first).GetPolyline();
  MH_VERIFY(0 < polyline.GetSize());
  const bool atFirst = (end == 0) == pair.second;
  if (polyline.GetDataAt(atFirst ? 0 : polyline.GetSize() - 1, point) != 0) {
    kLog.Throw("zBEPolyline.GetDataAt");
  }
  vertex = end == 0 ? st_StartVertex(model, pair) : st_EndVertex(model, pair);
}

long st_CalculateTriangularAreaFromFilletFTerm(const double* kernelTolerances, double halfEdge, MhwReverseData& model,
                                               long filletIndex, long terminal, const Pairs& run, Pairs& newPairs) {
  static constexpr const char* kName = "st_CalculateTriangularAreaFromFilletFTerm";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(!run.empty());
    const MhwFillet fillet = model.GetFilletArray().at(static_cast<std::size_t>(filletIndex));

    // The length of the run, and the region beyond it (at terminal 1 that is the fillet itself).
    double length = 0.0;
    RegionType recordedType = MhwReverseDataDef::RegionType_NotDefined;
    long recordedId = -1;
    bool recorded = false;
    for (const auto& [id, forward] : run) {
      double edgeLength = 0.0;
      if (st_Edge(model, id).GetPolyline().CalcLength(edgeLength) != 0) {
        kLog.Throw("CalcLength");
      }
      length += edgeLength;
      const long side = forward ? 1 : 0;
      if (!recorded && st_Edge(model, id).GetRegionType(side) != MhwReverseDataDef::RegionType_NotDefined) {
        recorded = true;
        recordedType = st_Edge(model, id).GetRegionType(side);
        recordedId = st_Edge(model, id).GetRegionID(side);
      }
    }

    Vec3 apexPoint;
    if (const long code = st_CalcFilletFTermTriangleApexCoord(kernelTolerances[1], model, fillet, fillet.GetTraceID(),
                                                              terminal, run, length, apexPoint.data())) {
      kLog.Push(kName, code, "st_CalcFilletFTermTriangleApexCoord");
      return 1L;
    }
    MhwPolygonPoint apex;
    if (!model.GetNearestPointFinder().FindNearestPoint(kernelTolerances[0], apexPoint, apex, nullptr)) {
      kLog.Push(kName, 0, "FindNearestPoint");
      return 10L;
    }

    long apexEdge = -1;
    MhwPolygonPoint onApexEdge;
    st_FindNearestFreeBoundaryEdgeFromPoint(kernelTolerances[1], halfEdge, model, apex.point().data(), &apexEdge,
                                            &onApexEdge);
    if (!onApexEdge.IsValid() || !onApexEdge.OnBoundary()) apexEdge = -1;

    MhwPolygonPoint endPoints[2];
    long endVertices[2] = {-1, -1};
    Pairs paths[2];
    bool hasPath[2] = {false, false};
    for (int end = 0; end < 2; ++end) {
      st_ChainEnd(model, run, end, endPoints[end], endVertices[end]);
      if (apexEdge < 0 || !endPoints[end].OnBoundary()) continue;
      const long code = st_ConnectTwoPointAlongFreeBoundaryEdge(kernelTolerances, model, endVertices[end], onApexEdge,
                                                                apexEdge, &paths[end]);
      if (code > 0) kLog.Throw("st_ConnectTwoPointAlongFreeBoundaryEdge");
      MH_VERIFY(!paths[end].empty());
      MH_VERIFY(paths[end].back().first == apexEdge);
      hasPath[end] = true;
    }
    if (hasPath[0] && hasPath[1]) {
      kLog.Warning("both pathes are boundaries. Not supported.");
      return -1L;
    }

    // A side along the free border ends at a vertex on the apex edge, made there where needed.
    for (int k = 0; k < 2; ++k) {
      if (!hasPath[k]) continue;
      apex = onApexEdge;
      long splitEdge = apexEdge;
      bool broken = false;
      long apexVertex = -1;
      long halves[2] = {-1, -1};
      const double distance = std::min(0.5 * length, model.GetAverageEdgeLength());
      if (const long code = MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint(
              kernelTolerances, distance, model, &splitEdge, onApexEdge, RvBoundaryVertex::Type_Reserved3, &broken,
              &apexVertex, halves)) {
        kLog.Push(kName, code, "MhwReverseUtil::BreakBoundaryEdgeByPolygonPoint");
        return 20L;
      }
      Pair& last = paths[k].back();
      if (broken) {
        last.first = last.second ? halves[0] : halves[1];
        continue;
      }
      if (st_StartVertex(model, last) == apexVertex) {
        paths[k].pop_back();
        if (paths[k].empty()) {
          kLog.Push(kName, apexVertex, "No valid side boundary edge.");
          return 21L;
        }
      } else if (st_EndVertex(model, last) != apexVertex) {
        kLog.Push(kName, apexVertex, "Unexpected boundary vertex");
        return 22L;
      }
      apex = model.GetBoundaryVertexArray().at(static_cast<std::size_t>(apexVertex)).GetPolyPnt();
    }

    // The two sides, from the run's start to the apex and from the apex to the run's end.
    st_AutoDeleteBoundaryEdgeContainer made(&model);
    Pairs sides;
    long from = endVertices[0];
    tbx::TbmTriangleSet* mesh = model.ModifyMultiTriangle()->container();
    for (int end = 0; end < 2; ++end) {
      if (hasPath[end]) {
        const Pairs path = end == 0 ? paths[0] : st_Reversed(paths[1]);
        sides.insert(sides.end(), path.begin(), path.end());
        from = st_EndVertex(model, sides.back());
        continue;
      }
      const MhwPolygonPoint ends[2] = {endPoints[end], apex};
      bool reached = false;
      MhwPolyline polyline;
      if (const long code =
              mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(kernelTolerances, mesh, ends, reached, polyline)) {
        kLog.Push(kName, code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
        return 30L;
      }
      if (!reached) {
        kLog.Push(kName, 0, "Failed to calculate connected path for vertex blend.");
        return 31L;
      }
      bool interferes = false;
      if (const long code =
              st_CheckPolylineInterferenceWithBoundaryEdge(kernelTolerances, model, polyline, &interferes)) {
        kLog.Push(kName, code, "st_CheckPolylineInterferenceWithBoundaryEdge");
        return 32L;
      }
      if (interferes) {
        kLog.Push(kName, 0, "A new polyline intersects with other boundary edge.");
        return 33L;
      }
      if (end == 1) polyline.Reverse();
      const long to = end == 0 ? (hasPath[1] ? st_EndVertex(model, paths[1].back()) : -1) : endVertices[1];
      const long vertices[2] = {from, to};
      const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
      const RegionType regionTypes[2] = {MhwReverseDataDef::RegionType_NotDefined, recordedType};
      const long regionIds[2] = {-1, recordedId};
      long id = -1;
      long created[2] = {-1, -1};
      if (const long code = model.CreateBoundaryEdgeFromPolyline(kernelTolerances, polyline, 0, BoundaryEdge::Spring,
                                                                 -1, vertices, types, regionTypes, regionIds, id,
                                                                 created, true, false, true, false)) {
        kLog.Push(kName, code, "CreateBoundaryEdgeFromPolyline");
        return 39L;
      }
      made.Register(id);
      MH_VERIFY(from < 0 || created[0] == from);
      sides.emplace_back(id, true);
      from = created[1];
    }
    MH_VERIFY(sides.size() == 2);
    made.Release();
    newPairs = std::move(sides);
    return 0L;
  });
}

long st_CreateFilletFTermVertexBlend(const double* kernelTolerances, double halfEdge, MhwReverseData& model,
                                     long filletIndex, long terminal, const Pairs& run) {
  static constexpr const char* kName = "st_CreateFilletFTermVertexBlend";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    Pairs sides;
    const long code =
        st_CalculateTriangularAreaFromFilletFTerm(kernelTolerances, halfEdge, model, filletIndex, terminal, run, sides);
    if (code < 0) return -1L;
    if (code > 0) {
      kLog.Push(kName, code, "st_CalculateTriangularAreaFromFilletFTerm");
      return 10L;
    }

    const std::map<long, MhwVertexBlend>& blends = model.GetVertexBlendMap();
    long id = blends.empty() ? 1 : blends.rbegin()->first + 1;
    id = std::max(id, 2 * static_cast<long>(model.GetTraceArray().size()));
    MhwVertexBlend blend;
    blend.SetID(id);
    const long loop = blend.AddBoundaryEdgeLoop();
    Pairs edges = terminal == 0 ? st_Reversed(run) : run;
    const Pairs closing = terminal == 0 ? sides : st_Reversed(sides);
    edges.insert(edges.end(), closing.begin(), closing.end());
    blend.SetBoundaryEdgeIDArray(loop, edges);
    MhwFillet& fillet = model.ModifyFilletArray().at(static_cast<std::size_t>(filletIndex));
    blend.AddConnectedFilletID({fillet.GetID(), terminal == 0});
    model.InsertVertexBlend(id, blend);

    for (const auto& [edgeId, forward] : edges) {
      model.ModifyBoundaryEdge(static_cast<int>(edgeId))
          .SetRegion(forward ? 0 : 1, MhwReverseDataDef::RegionType_VertexBlend, id);
    }
    long connected[2] = {fillet.GetConnectedVertexBlendID(0), fillet.GetConnectedVertexBlendID(1)};
    connected[terminal] = id;
    fillet.SetConnectedVertexBlendID(connected);
    return 0L;
  });
}

/// Where the run of open entries that begins at `first` ends: the first entry that is a Border edge or has a
/// fillet, vertex blend or numbered base region beyond it. An entry whose fillet side is wrong is reported and ends
/// the run before it begins.
std::size_t st_FindFTermEndIteratorToAddVertexBlend(const MhwReverseData& model, const MhwFillet& fillet, long terminal,
                                                    const Pairs& entries, std::size_t first, std::size_t last) {
  std::size_t end = first;
  kLog.Guarded("st_FindFTermEndIteratorToAddVertexBlend", [&] {
    for (std::size_t at = first; at < last; ++at) {
      const BoundaryEdge& zBE = st_Edge(model, entries[at].first);
      const long eFilletSide = st_FilletSide(terminal, entries[at].second);
      const long eOtherSide = 1 - eFilletSide;
      MH_VERIFY(zBE.GetRegionType(eFilletSide) == MhwReverseDataDef::RegionType_Fillet);
      MH_VERIFY(zBE.GetRegionID(eFilletSide) == fillet.GetID());
      if (zBE.GetType() == BoundaryEdge::Border) {
        end = at;
        return;
      }
      switch (zBE.GetRegionType(eOtherSide)) {
        case MhwReverseDataDef::RegionType_NotDefined: continue;
        case MhwReverseDataDef::RegionType_Fillet:
        case MhwReverseDataDef::RegionType_VertexBlend: end = at; return;
        case MhwReverseDataDef::RegionType_BaseRegion: MH_VERIFY(zBE.GetRegionID(eOtherSide) < 0); continue;
        default: kLog.Throw("unexpected region type");
      }
    }
    end = last;
  });
  return end;
}

}  // namespace

long MhwReverseUtil::CreateVertexBlendAtFilletFTerm(tbx::TbmTriangleSet* /*mesh*/, MhwReverseData& model) {
  static constexpr const char* kName = "MhwReverseUtil::CreateVertexBlendAtFilletFTerm";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    double tolerances[3] = {0.0, 0.0, 0.0};
    yx_GetTol(tolerances);
    const double halfEdge = 0.5 * model.GetAverageEdgeLength();
    for (std::size_t index = 0; index < model.GetFilletArray().size(); ++index) {
      if (model.GetFilletArray()[index].IsDeleted()) continue;
      for (long terminal = 0; terminal < 2; ++terminal) {
        // A copy: the edges made on the way do not enter the walk.
        const Pairs entries = model.GetFilletArray()[index].GetFTerminalEdgeIDPairArray(terminal);
        for (std::size_t p = 0; p < entries.size();) {
          const std::size_t q = st_FindFTermEndIteratorToAddVertexBlend(model, model.GetFilletArray()[index], terminal,
                                                                        entries, p, entries.size());
          if (q == p) {
            ++p;
            continue;
          }
          const Pairs run(entries.begin() + static_cast<long>(p), entries.begin() + static_cast<long>(q));
          if (const long code =
                  st_CreateFilletFTermVertexBlend(tolerances, halfEdge, model, static_cast<long>(index), terminal, run);
              code > 0) {
            kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "st_CreateFilletFTermVertexBlend");
          }
          p = q;
        }
      }
    }
    return 0L;
  });
}
