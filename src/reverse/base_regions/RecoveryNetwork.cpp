#include "reverse/base_regions/RecoveryNetwork.h"

#include <algorithm>
#include <map>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace mhns::recovery {
namespace {

constexpr LogSource kLog("reverse/RvRecoverBaseSurface");
using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
/// `gm_CalcDistBetweenTwoNbc2` mode: the largest deviation of either curve from the other.
constexpr int kLargestDeviation = 1;
/// The spacing of the curves through the edges that are compared as duplicates.
constexpr double kCurveSpacing = 1.0;
/// The colour of the kernel edges of new boundary edges.
constexpr long kNewEdgeColour = 11;

std::vector<std::set<int>> st_TrianglesOf(const Edges& edges, const char* level) {
  std::vector<std::set<int>> triangles(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (const long code = edges[i].polyline.CollectRelatedTriangle(triangles[i])) {
      if (level[0] == 'e') {
        kLog.Failed("CollectRelatedTriangle");
      } else {
        kLog.InfoWith(code, "CollectRelatedTriangle");
      }
    }
  }
  return triangles;
}

MhwPolygonPoint st_Reduced(double tolerance, const MhwPolygonPoint& point) {
  MhwPolygonPoint reduced = point;
  bool isReduced = false;
  if (point.ReduceDimension(tolerance, reduced, isReduced) != 0) kLog.Failed("MhwPolyline::ReduceDimension");
  return isReduced ? reduced : point;
}

/// A copy of the edge under a new id.
LC_Edge st_Renumbered(const LC_Edge& edge, const MhwPolyline& polyline, std::size_t id) {
  LC_Edge copy = edge;
  copy.polyline = polyline;
  copy.id = static_cast<std::int32_t>(id);
  return copy;
}

/// The positions of the points in the polyline, other than its ends.
template <class OnMissing>
bool st_BreakIndices(double tolerance, const MhwPolyline& polyline, const std::vector<MhwPolygonPoint>& points,
                     std::set<std::size_t>& breaks, OnMissing onMissing) {
  for (const MhwPolygonPoint& point : points) {
    bool found = false;
    std::size_t index = 0;
    if (polyline.Find(tolerance, point, found, index) != 0) return false;
    if (!found) {
      onMissing();
      continue;
    }
    if (index != 0 && index + 1 != polyline.size()) breaks.insert(index);
  }
  return true;
}

/// The curve through an edge's polyline for the comparison of duplicates; null when it cannot be made.
tbx::TbmAutoNwCurvPtr st_CurveOf(const double* tolerances, const MhwPolyline& polyline) {
  tbx::TbmAutoNwCurvPtr curve;
  if (polyline.CreateNbc(tolerances, curve.Out(), false, false, true, kCurveSpacing) != 0) {
    kLog.Failed("MhwPolyline::CreateNbc");
  }
  return curve;
}

/// Whether the two curves lie within the distance of each other, by the largest deviation of either from the other,
/// as duplicates are judged; false where the kernel fails.
bool st_CurvesWithin(const double* tolerances, double distance, const _nw_curv* curve, const _nw_curv* other) {
  double found = 0.0;
  if (gm_CalcDistBetweenTwoNbc2(tolerances, distance, curve, other, kLargestDeviation, &found, nullptr, nullptr,
                                nullptr) != 0) {
    kLog.Failed("gm_CalcDistBetweenTwoNbc2");
    return false;
  }
  return found <= distance;
}

bool st_FromBorder(const MhwReverseData& model, const LC_Edge& edge) {
  return !edge.sourceIds.empty() && model.GetBoundaryEdge(edge.sourceIds.front()).GetType() == BoundaryEdge::Border;
}

long st_IsLoopToBeFilled(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& model,
                         const std::vector<std::pair<std::int32_t, bool>>& loopEdges, bool& toBeFilled) {
  toBeFilled = false;
  for (const auto& [id, forward] : loopEdges) {
    const BoundaryEdge& edge = model.GetBoundaryEdge(id);
    const long side = forward ? 0 : 1;
    if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_BaseRegion && edge.GetRegionID(side) < 0) {
      toBeFilled = true;
    }
  }
  if (!toBeFilled) return 0;
  for (const auto& [id, forward] : loopEdges) {
    const BoundaryEdge& edge = model.GetBoundaryEdge(id);
    bool reject = edge.GetRegionType(forward ? 0 : 1) == MhwReverseDataDef::RegionType_NotDefined;
    bool onFreeEdge = false;
    bool positive = false;
    if (!reject && g_IsPositiveFreeEdge(tolerances, mesh, edge.GetPolyline(), onFreeEdge, positive) == 0 &&
        onFreeEdge) {
      reject = positive != forward;
    }
    if (reject) {
      toBeFilled = false;
      kLog.InfoWith(id, "Not To Be Filled");
      return 0;
    }
  }
  return 0;
}

}  // namespace

long LC_Edge::Break(const MhwPolyline& working, const std::set<std::size_t>& breaks, std::int32_t firstId,
                    std::vector<LC_Edge>& pieces, std::set<std::int32_t>& broken) const {
  std::vector<LC_Edge> made;
  std::size_t from = 0;
  const auto piece = [&](std::size_t to, long failure) -> long {
    MhwPolyline part;
    working.Extract(from, to, part);
    if (part.size() < 2) {
      kLog.Error(("Length 0 or 1 BrokenPolyline : " + std::to_string(id)).c_str());
      return failure;
    }
    LC_Edge& cut = made.emplace_back();
    cut.polyline = std::move(part);
    cut.divided = true;
    cut.id = firstId + static_cast<std::int32_t>(made.size() - 1);
    cut.sourceIds = sourceIds;
    cut.borderEdgeIds = borderEdgeIds;
    from = to;
    return 0;
  };
  for (const std::size_t index : breaks) {
    if (const long code = piece(index, 1)) return code;
  }
  if (working.empty()) return 2;
  if (const long code = piece(working.size() - 1, 2)) return code;
  pieces.insert(pieces.end(), made.begin(), made.end());
  broken.insert(sourceIds.begin(), sourceIds.end());
  return 0;
}

void LC_Edge::MergeIds(const LC_Edge& other) {
  sourceIds.insert(sourceIds.end(), other.sourceIds.begin(), other.sourceIds.end());
  borderEdgeIds.insert(borderEdgeIds.end(), other.borderEdgeIds.begin(), other.borderEdgeIds.end());
}

long st_InitializeBrokenEdge(const double* tolerances, const MhwReverseData& model,
                             const std::set<std::int32_t>& errorSet, const DebugFileOpen& log, Edges& edges) {
  return kLog.Guarded("st_InitializeBrokenEdge", 99L, [&]() -> long {
    for (const std::int32_t id : errorSet) {
      const BoundaryEdge& source = model.GetBoundaryEdge(id);
      MhwPolyline polyline = source.GetPolyline();
      if (!polyline.empty()) {
        polyline.ReplaceAt(0, st_Reduced(tolerances[0], polyline.front()));
        polyline.ReplaceAt(polyline.size() - 1, st_Reduced(tolerances[0], polyline.back()));
      }
      if (polyline.size() < 2) log.Print("Length 0 or 1 Polyline : Input %ld\n", static_cast<long>(id));
      if (source.GetZarEdgeArray().size() != 1) log.Print("Edge Num is Not One!\n");
      LC_Edge& edge = edges.emplace_back();
      edge.polyline = std::move(polyline);
      edge.id = static_cast<std::int32_t>(edges.size() - 1);
      edge.sourceIds = {id};
      if (source.GetType() == BoundaryEdge::Border) {
        edge.borderEdgeIds = {static_cast<std::int32_t>(source.GetBorderEdgeID())};
      }
    }
    return 0L;
  });
}

long st_BreakAtInterferedPnt(const double* tolerances, tbx::TbmTriangleSet* mesh, Edges& edges,
                             std::set<std::int32_t>& broken) {
  return kLog.Guarded("st_BreakAtInterferedPnt", 99L, [&]() -> long {
    const std::vector<std::set<int>> triangles = st_TrianglesOf(edges, "error");
    Edges result;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (Cancelled()) return kCancelled;
      MhwPolyline working = edges[i].polyline;
      std::vector<MhwPolygonPoint> breakPoints;
      for (std::size_t j = 0; j < edges.size(); ++j) {
        if (j == i || !SharesIndex(triangles[i], triangles[j])) continue;
        std::vector<MhwPolygonPoint> points;
        std::vector<unsigned long long> indices[2];
        std::vector<bool> isOnSegment[2];
        if (g_CheckPolylinesInterference(tolerances, mesh, working, edges[j].polyline, triangles[i], triangles[j],
                                         points, indices, isOnSegment) != 0) {
          kLog.Failed("g_CheckPolylinesInterference");
        }
        const std::size_t count = std::min({points.size(), indices[0].size(), isOnSegment[0].size()});
        // Of a run of points on consecutive segments only the two ends cut.
        std::vector<std::size_t> taken;
        for (std::size_t k = 0; k < count; ++k) {
          if (k == 0) {
            taken.push_back(k);
            continue;
          }
          const bool continues = indices[0][k] == indices[0][k - 1] + 1;
          if (!continues) {
            if (taken.back() != k - 1) taken.push_back(k - 1);
            taken.push_back(k);
          } else if (k + 1 == count) {
            taken.push_back(k);
          }
        }
        std::size_t inserted = 0;
        for (const std::size_t k : taken) {
          if (isOnSegment[0][k]) {
            ++inserted;
            working.InsertAt(static_cast<std::size_t>(indices[0][k]) + inserted, points[k]);
          }
          breakPoints.push_back(points[k]);
        }
      }
      MhwPolyline cleaned;
      for (const MhwPolygonPoint& point : working) cleaned.PushBack(st_Reduced(tolerances[0], point));
      cleaned.RemoveDuplicateElement(tolerances[0]);
      if (cleaned.size() != 1) working = std::move(cleaned);

      std::set<std::size_t> breaks;
      st_BreakIndices(tolerances[0], working, breakPoints, breaks, [] { kLog.Failed("MhwPolyline::Find"); });
      if (!breaks.empty()) {
        if (const long code =
                edges[i].Break(working, breaks, static_cast<std::int32_t>(result.size()), result, broken)) {
          kLog.InfoWith(code, "LC_Edge::Break");
        } else {
          continue;
        }
      }
      result.push_back(st_Renumbered(edges[i], working, result.size()));
    }
    edges = std::move(result);
    return 0L;
  });
}

long st_BreakAtTerminalInterferedPnt(const double* tolerances, Edges& edges, std::set<std::int32_t>& broken) {
  return kLog.Guarded("st_BreakAtTerminalInterferedPnt", 99L, [&]() -> long {
    std::vector<MhwPolygonPoint> terminals;
    for (const LC_Edge& edge : edges) {
      if (edge.polyline.empty()) continue;
      for (const MhwPolygonPoint* end : {&edge.polyline.front(), &edge.polyline.back()}) {
        const bool known = std::ranges::any_of(
            terminals, [&](const MhwPolygonPoint& other) { return other.IsStrictlyEqualTo(tolerances[0], *end); });
        if (!known) terminals.push_back(*end);
      }
    }
    std::vector<std::set<int>> terminalTriangles(terminals.size());
    for (std::size_t t = 0; t < terminals.size(); ++t) {
      if (const long code = terminals[t].CollectRelatedTriangle(terminalTriangles[t])) {
        kLog.InfoWith(code, "CollectRelatedTriangle");
      }
    }
    std::set<std::int32_t> brokenHere;
    Edges result;
    for (const LC_Edge& edge : edges) {
      if (Cancelled()) return kCancelled;
      MhwPolyline working = edge.polyline;
      std::set<int> triangles;
      working.CollectRelatedTriangle(triangles);
      std::vector<MhwPolygonPoint> breakPoints;
      for (std::size_t t = 0; t < terminals.size(); ++t) {
        if (!SharesIndex(triangles, terminalTriangles[t])) continue;
        bool isOn = false;
        std::size_t index = 0;
        bool insert = false;
        if (const long code = working.IsPolyPntOn(tolerances, terminals[t], isOn, index, insert)) {
          kLog.InfoWith(code, "MhwPolyline::IsPolyPntOn");
          return 1L;
        }
        if (!isOn) continue;
        if (!insert && (index == 0 || index + 1 == working.size())) continue;
        if (insert) working.InsertAt(index + 1, terminals[t]);
        breakPoints.push_back(terminals[t]);
      }
      std::set<std::size_t> breaks;
      if (!st_BreakIndices(tolerances[0], working, breakPoints, breaks, [] { kLog.InfoWith(0, "Logical Error!"); })) {
        kLog.InfoWith(1, "MhwPolyline::Find");
        return 1L;
      }
      if (breaks.empty()) {
        result.push_back(st_Renumbered(edge, working, result.size()));
      } else if (const long code =
                     edge.Break(working, breaks, static_cast<std::int32_t>(result.size()), result, brokenHere)) {
        kLog.InfoWith(code, "LC_Edge::Break");
        return 1L;
      }
    }
    edges = std::move(result);
    broken.insert(brokenHere.begin(), brokenHere.end());
    return 0L;
  });
}

namespace {

/// The polyline of the edge run from the given end, the start when `fromStart`.
MhwPolyline st_RunFrom(const LC_Edge& edge, bool fromStart) {
  MhwPolyline polyline = edge.polyline;
  if (!fromStart) polyline.Reverse();
  return polyline;
}

/// Whether the curves through the two polylines lie within the distance of each other.
bool st_RunsAlong(const double* tolerances, double distance, const MhwPolyline& first, const MhwPolyline& second) {
  const tbx::TbmAutoNwCurvPtr curve = st_CurveOf(tolerances, first), other = st_CurveOf(tolerances, second);
  return curve.Get() && other.Get() && st_CurvesWithin(tolerances, distance, curve.Get(), other.Get());
}

/// An edge traced beside a free border, from a point of one piece of it past the vertex where that piece ends to a
/// point of the next, is cut where it touches the border, at those two points, but not at the vertex, which it passes
/// a little off: on a seam of the teapot, where two sheets meet unwelded, 0.007 mm off, with mesh edges of 3.9 mm. The
/// piece between has the ends of neither border piece, so it is merged with neither, and the strip between it and the
/// two is cut off as a region of its own, a sliver whose two sides run on top of each other and cross. Such a piece
/// within the duplicate distance of the two border pieces is cut in two at that vertex, each half along the border
/// piece beside it, so that the merge of duplicates takes each half into its piece. Only borders along free edges of
/// the mesh are taken: beside creases of a closed mesh the same cut left faces out of the body.
Edges st_CutAtBorderVertices(const double* tolerances, const MhwReverseData& model, double distance,
                             const Edges& edges) {
  const double tolerance = tolerances[0];
  const auto same = [&](const MhwPolygonPoint& a, const MhwPolygonPoint& b) {
    return a.IsStrictlyEqualTo(tolerance, b);
  };
  std::vector<std::size_t> borders;
  for (std::size_t j = 0; j < edges.size(); ++j) {
    const MhwPolyline& polyline = edges[j].polyline;
    if (polyline.size() >= 2 && st_FromBorder(model, edges[j]) && polyline.IsFreeEdge()) borders.push_back(j);
  }
  // The border pieces that end at the point, each with whether it starts there.
  const auto bordersAt = [&](const MhwPolygonPoint& point) {
    std::vector<std::pair<std::size_t, bool>> found;
    for (const std::size_t j : borders) {
      if (same(edges[j].polyline.front(), point)) found.emplace_back(j, true);
      if (same(edges[j].polyline.back(), point)) found.emplace_back(j, false);
    }
    return found;
  };
  Edges result;
  for (const LC_Edge& edge : edges) {
    const MhwPolyline& polyline = edge.polyline;
    const bool candidate =
        edge.divided && polyline.size() >= 2 && !st_FromBorder(model, edge) && !same(polyline.front(), polyline.back());
    bool cut = false;
    if (candidate) {
      const auto fromStart = bordersAt(polyline.front());
      const auto toEnd = bordersAt(polyline.back());
      const bool direct = std::ranges::any_of(fromStart, [&](const auto& piece) {
        const MhwPolyline& border = edges[piece.first].polyline;
        return same(piece.second ? border.back() : border.front(), polyline.back());
      });
      for (std::size_t a = 0; a < fromStart.size() && !direct && !cut; ++a) {
        const MhwPolyline first = st_RunFrom(edges[fromStart[a].first], fromStart[a].second);
        for (std::size_t b = 0; b < toEnd.size() && !cut; ++b) {
          if (toEnd[b].first == fromStart[a].first) continue;
          const MhwPolyline second = st_RunFrom(edges[toEnd[b].first], !toEnd[b].second);
          if (!same(first.back(), second.front())) continue;
          MhwPolyline both = first;
          both.Concatenate(second);
          if (!st_RunsAlong(tolerances, distance, polyline, both)) continue;
          for (const MhwPolyline* half : {&first, &second}) {
            LC_Edge& piece = result.emplace_back(edge);
            piece.polyline = *half;
          }
          cut = true;
        }
      }
    }
    if (!cut) result.push_back(edge);
  }
  for (std::size_t i = 0; i < result.size(); ++i) result[i].id = static_cast<std::int32_t>(i);
  return result;
}

}  // namespace

long st_DeleteDuplicateEdge(const double* tolerances, MhwReverseData& model, const DebugFileOpen& log, Edges& edges) {
  return kLog.Guarded("st_DeleteDuplicateEdge", 99L, [&]() -> long {
    (void)log;
    const double duplicateDistance = model.GetAverageEdgeLength();
    const Edges pieces = st_CutAtBorderVertices(tolerances, model, duplicateDistance, edges);
    std::vector<bool> removed(pieces.size(), false);
    Edges result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (Cancelled()) return kCancelled;
      if (removed[i]) continue;
      LC_Edge& kept = result.emplace_back(st_Renumbered(pieces[i], pieces[i].polyline, result.size()));
      if (pieces[i].polyline.empty()) continue;
      const bool isBorder = st_FromBorder(model, pieces[i]);
      bool onBorder = false;
      const MhwPolygonPoint& p0 = pieces[i].polyline.front();
      const MhwPolygonPoint& p1 = pieces[i].polyline.back();
      const tbx::TbmAutoNwCurvPtr curve = st_CurveOf(tolerances, pieces[i].polyline);
      for (std::size_t j = i + 1; j < pieces.size(); ++j) {
        if (removed[j] || pieces[j].polyline.empty()) continue;
        if (isBorder && st_FromBorder(model, pieces[j])) continue;
        const MhwPolygonPoint& q0 = pieces[j].polyline.front();
        const MhwPolygonPoint& q1 = pieces[j].polyline.back();
        const double tolerance = tolerances[0];
        const bool sameEnds = (q0.IsStrictlyEqualTo(tolerance, p0) && q1.IsStrictlyEqualTo(tolerance, p1)) ||
                              (q0.IsStrictlyEqualTo(tolerance, p1) && q1.IsStrictlyEqualTo(tolerance, p0));
        if (!sameEnds || !curve.Get()) continue;
        const tbx::TbmAutoNwCurvPtr other = st_CurveOf(tolerances, pieces[j].polyline);
        if (!other.Get()) continue;
        if (st_CurvesWithin(tolerances, duplicateDistance, curve.Get(), other.Get())) {
          removed[j] = true;
          kept.MergeIds(pieces[j]);
          // A piece that a new edge is made of becomes a border edge here, so it takes the border's course, which
          // follows the mesh's own free edges or creases. The other piece was traced beside it and may stray: on a
          // seam where two sheets meet unwelded it lies a little over the next sheet, and the strip between the two
          // would be cut off as a region of its own, a sliver bounded by two edges that cross.
          if (kept.divided && !isBorder && !onBorder && st_FromBorder(model, pieces[j])) {
            kept.polyline = pieces[j].polyline;
            if (!q0.IsStrictlyEqualTo(tolerance, p0)) kept.polyline.Reverse();
            onBorder = true;
          }
        }
      }
    }
    edges = std::move(result);
    for (const LC_Edge& edge : edges) {
      if (edge.sourceIds.size() < 2) continue;
      const std::vector<long> others(edge.sourceIds.begin() + 1, edge.sourceIds.end());
      if (const long code = MhwReverseUtil::MergeBoundaryEdges(model, edge.sourceIds.front(), others)) {
        kLog.Clear(MH_LOG_WARNING, "st_DeleteDuplicateEdge", code, "MhwReverseUtil::MergeBoundaryEdges");
      }
    }
    return 0L;
  });
}

long st_ValidateEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const DebugFileOpen& log, const Edges& edges,
                     bool& isValid) {
  return kLog.Guarded("st_ValidateEdge", 99L, [&]() -> long {
    isValid = true;
    const std::vector<std::set<int>> triangles = st_TrianglesOf(edges, "error");
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (Cancelled()) return kCancelled;
      if (edges[i].polyline.size() < 2) {
        isValid = false;
        log.Print("Length 0 or 1 Polyline\n");
        continue;
      }
      for (std::size_t j = 0; j < edges.size(); ++j) {
        if (j == i || edges[j].polyline.size() < 2 || !SharesIndex(triangles[i], triangles[j])) continue;
        std::vector<MhwPolygonPoint> points;
        std::vector<unsigned long long> indices[2];
        std::vector<bool> isOnSegment[2];
        if (g_CheckPolylinesInterference(tolerances, mesh, edges[i].polyline, edges[j].polyline, triangles[i],
                                         triangles[j], points, indices, isOnSegment) != 0) {
          kLog.Failed("g_CheckPolylinesInterference");
        }
        if (!points.empty()) {
          log.Print("Interfere Remained : %lu, %lu\n", static_cast<unsigned long>(i), static_cast<unsigned long>(j));
        }
      }
    }
    return 0L;
  });
}

long st_ConstructNetwork(const double* tolerances, MhwReverseData& model, Edges& edges, Vertices& vertices) {
  return kLog.Guarded("st_ConstructNetwork", 99L, [&]() -> long {
    for (LC_Edge& edge : edges) {
      if (edge.divided) continue;
      if (edge.sourceIds.empty()) return kLog.Error("No BEID!");
      edge.boundaryEdgeId = edge.sourceIds.front();
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const LC_Edge& edge = edges[i];
      if (edge.polyline.empty()) continue;
      for (std::int32_t end = 0; end < 2; ++end) {
        const MhwPolygonPoint& point = end == 0 ? edge.polyline.front() : edge.polyline.back();
        const std::int32_t boundaryVertex =
            edge.divided ? -1
                         : static_cast<std::int32_t>(
                               model.GetBoundaryEdge(edge.sourceIds.front()).GetConnectedBoundaryVertexID(end));
        const auto found = std::ranges::find_if(
            vertices, [&](const LC_Vertex& vertex) { return vertex.point.IsStrictlyEqualTo(tolerances[0], point); });
        if (found != vertices.end()) {
          found->edges.push_back(static_cast<std::int32_t>(i));
          found->ends.push_back(end);
          if (found->boundaryVertexId == -1 && boundaryVertex >= 0) found->boundaryVertexId = boundaryVertex;
        } else {
          LC_Vertex& vertex = vertices.emplace_back();
          vertex.id = static_cast<std::int32_t>(vertices.size() - 1);
          vertex.point = point;
          vertex.edges = {static_cast<std::int32_t>(i)};
          vertex.ends = {end};
          vertex.boundaryVertexId = boundaryVertex;
        }
      }
    }
    for (const LC_Vertex& vertex : vertices) {
      for (std::size_t k = 0; k < vertex.edges.size(); ++k) {
        LC_Edge& edge = edges[vertex.edges[k]];
        (vertex.ends[k] == 0 ? edge.startVertex : edge.endVertex) = vertex.id;
      }
    }
    for (LC_Edge& edge : edges) {
      if (!edge.divided) {
        edge.boundaryEdgeId = edge.sourceIds.front();
        continue;
      }
      const bool isBorder = !edge.borderEdgeIds.empty();
      const long boundaryVertices[2] = {edge.startVertex < 0 ? -1 : vertices[edge.startVertex].boundaryVertexId,
                                        edge.endVertex < 0 ? -1 : vertices[edge.endVertex].boundaryVertexId};
      const RvBoundaryVertex::Type vertexTypes[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
      const RegionType regionTypes[2] = {MhwReverseDataDef::RegionType_BaseRegion,
                                         MhwReverseDataDef::RegionType_BaseRegion};
      const long regionIds[2] = {-1, -1};
      long newEdge = -1;
      long newVertices[2] = {-1, -1};
      if (model.CreateBoundaryEdgeFromPolyline(
              tolerances, edge.polyline, kNewEdgeColour, isBorder ? BoundaryEdge::Border : BoundaryEdge::Spring,
              isBorder ? edge.borderEdgeIds.front() : -1, boundaryVertices, vertexTypes, regionTypes, regionIds,
              newEdge, newVertices, true, false, false, false) != 0) {
        kLog.FailedWith(edge.id, "MhwReverseData::CreateBoundaryEdgeFromPolyline");
        return 1L;
      }
      edge.boundaryEdgeId = static_cast<std::int32_t>(newEdge);
      if (edge.startVertex >= 0 && newVertices[0] >= 0) {
        vertices[edge.startVertex].boundaryVertexId = static_cast<std::int32_t>(newVertices[0]);
      }
      if (edge.endVertex >= 0 && newVertices[1] >= 0) {
        vertices[edge.endVertex].boundaryVertexId = static_cast<std::int32_t>(newVertices[1]);
      }
      const BoundaryEdge& source = model.GetBoundaryEdge(edge.sourceIds.front());
      for (long side = 0; side < 2; ++side) {
        const RegionType type = source.GetRegionType(side);
        if (type == MhwReverseDataDef::RegionType_Fillet || type == MhwReverseDataDef::RegionType_VertexBlend ||
            model.IsErrorRegionBESide(edge.sourceIds.front(), side)) {
          model.AddErrorRegionBESide(newEdge, side);
        }
      }
    }
    return 0L;
  });
}

long st_RemoveOrderOneVertex(Vertices& vertices, Edges& edges) {
  return kLog.Guarded("st_RemoveOrderOneVertex", 99L, [&]() -> long {
    std::vector<std::int32_t> dangling;
    for (const LC_Vertex& vertex : vertices) {
      if (vertex.edges.size() < 2) dangling.push_back(vertex.id);
    }
    for (const std::int32_t start : dangling) {
      std::int32_t current = start;
      for (std::size_t step = 0; step <= vertices.size(); ++step) {
        LC_Vertex& vertex = vertices[current];
        if (vertex.edges.size() >= 2) break;
        vertex.valid = false;
        if (vertex.edges.empty()) break;
        LC_Edge& edge = edges[vertex.edges.front()];
        edge.valid = false;
        const std::int32_t other = edge.startVertex != current ? edge.startVertex : edge.endVertex;
        if (other < 0 || other == current) return kLog.Error("invalid structure");
        LC_Vertex& next = vertices[other];
        for (std::size_t k = next.edges.size(); k-- > 0;) {
          if (next.edges[k] == edge.id) {
            next.edges.erase(next.edges.begin() + static_cast<std::ptrdiff_t>(k));
            next.ends.erase(next.ends.begin() + static_cast<std::ptrdiff_t>(k));
          }
        }
        current = other;
      }
    }
    return 0L;
  });
}

long st_ValidateNetwork(const DebugFileOpen& log, const Edges& edges, const Vertices& vertices, bool& isValid) {
  return kLog.Guarded("st_ValidateNetwork", 99L, [&]() -> long {
    const DebugFileOpen branches("BranchPointOfErrorLoop0.txt");
    for (const LC_Vertex& vertex : vertices) {
      if (!vertex.valid) continue;
      const Vec3& point = vertex.point.point();
      if (vertex.edges.size() > 2) branches.Print("%lf %lf %lf\n", point.x, point.y, point.z);
      if (vertex.edges.size() < 2) {
        isValid = false;
        log.Print("Isolated Terminal : %lf, %lf, %lf\n", point.x, point.y, point.z);
      }
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (!edges[i].valid) continue;
      for (long end = 0; end < 2; ++end) {
        if ((end == 0 ? edges[i].startVertex : edges[i].endVertex) >= 0) continue;
        isValid = false;
        log.Print("Invalid Edge Class : %lu, %ld\n", static_cast<unsigned long>(i), end);
      }
    }
    if (!isValid) kLog.Failed("invalid network constructed!");
    return 0L;
  });
}

long st_SortEdge(const double* tolerances, tbx::TbmTriangleSet* mesh, const DebugFileOpen& log, const Edges& edges,
                 Vertices& vertices) {
  return kLog.Guarded("st_SortEdge", 99L, [&]() -> long {
    bool failed = false;
    for (LC_Vertex& vertex : vertices) {
      if (!vertex.valid) continue;
      std::vector<MhwPolyline> polylines;
      for (const std::int32_t edge : vertex.edges) polylines.push_back(edges[edge].polyline);
      std::vector<std::uint64_t> order;
      if (MhwReverseUtil::SortPolylines(tolerances, mesh, polylines, vertex.ends, order) != 0) {
        failed = true;
        const Vec3& point = vertex.point.point();
        log.Print("SortError At %lf, %lf, %lf\n", point.x, point.y, point.z);
      }
      std::vector<std::int32_t> sortedEdges;
      std::vector<std::int32_t> sortedEnds;
      for (const std::uint64_t position : order) {
        sortedEdges.push_back(vertex.edges[position]);
        sortedEnds.push_back(vertex.ends[position]);
      }
      vertex.edges = std::move(sortedEdges);
      vertex.ends = std::move(sortedEnds);
    }
    if (failed) kLog.Failed("Sort NG!");
    return 0L;
  });
}

long st_CollectLoopFromNetwork(const Edges& edges, const Vertices& vertices, std::vector<NetworkLoop>& loops) {
  return kLog.Guarded("st_CollectLoopFromNetwork", 99L, [&]() -> long {
    const std::size_t halfEdges = 2 * edges.size();
    std::vector<bool> used(halfEdges, false);
    for (std::size_t h = 0; h < halfEdges; ++h) {
      if (used[h]) continue;
      const auto start = std::pair(static_cast<std::int32_t>(h / 2), static_cast<std::int32_t>(h % 2));
      auto [edge, backward] = start;
      NetworkLoop loop;
      bool closed = false;
      bool dropped = false;
      for (std::size_t step = 0; step <= halfEdges && !closed && !dropped; ++step) {
        loop.emplace_back(edge, backward == 0);
        used[2 * static_cast<std::size_t>(edge) + static_cast<std::size_t>(backward)] = true;
        const std::int32_t at = backward == 0 ? edges[edge].endVertex : edges[edge].startVertex;
        if (at < 0) {
          dropped = true;
          break;
        }
        const LC_Vertex& vertex = vertices[at];
        const auto position = std::ranges::find(vertex.edges, edge);
        if (position == vertex.edges.end()) {
          dropped = true;
          break;
        }
        const std::size_t size = vertex.edges.size();
        const std::size_t previous = (static_cast<std::size_t>(position - vertex.edges.begin()) + size - 1) % size;
        edge = vertex.edges[previous];
        backward = vertex.ends[previous];
        closed = std::pair(edge, backward) == start;
      }
      if (closed) {
        loops.push_back(std::move(loop));
      } else if (!dropped) {
        kLog.Failed("infinite loop!");
      }
    }
    return 0L;
  });
}

long st_ConstructLoopsToBeFilled(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& model,
                                 const std::vector<NetworkLoop>& loops, const Edges& edges,
                                 std::vector<LC_Loop>& fills) {
  return kLog.Guarded("st_ConstructLoopsToBeFilled", 99L, [&]() -> long {
    for (std::size_t n = 0; n < loops.size(); ++n) {
      std::vector<std::pair<std::int32_t, bool>> loopEdges;
      for (const auto& [edge, forward] : loops[n]) loopEdges.emplace_back(edges[edge].boundaryEdgeId, forward);
      bool toBeFilled = false;
      if (st_IsLoopToBeFilled(tolerances, mesh, model, loopEdges, toBeFilled) != 0) {
        return kLog.Error("st_IsLoopToBeFilled");
      }
      if (!toBeFilled) {
        kLog.Info(("Not Filled : " + std::to_string(n)).c_str());
        continue;
      }
      kLog.Info(("    Filled : " + std::to_string(n)).c_str());
      MhwPolyline joined;
      for (const auto& [edge, forward] : loops[n]) {
        MhwPolyline piece = edges[edge].polyline;
        if (!forward) piece.Reverse();
        if (joined.empty()) {
          joined = std::move(piece);
        } else {
          joined.Concatenate(piece);
        }
      }
      LC_Loop& fill = fills.emplace_back();
      fill.id = static_cast<std::int32_t>(fills.size() - 1);
      fill.edges = std::move(loopEdges);
      std::vector<int> inner;
      if (const long code = joined.CollectInnerVtx(mesh, {}, inner)) {
        kLog.Clear(MH_LOG_WARNING, "LC_Loop", code, "CollectInnerVtx");
      }
      fill.innerVertices.insert(inner.begin(), inner.end());
      fill.polyline = std::move(joined);
    }
    return 0L;
  });
}

}  // namespace mhns::recovery
