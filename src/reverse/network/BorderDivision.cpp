// Where a rim or a cross curve of a fillet meets a border edge, a boundary vertex has to stand: the border edges are
// divided there, and the curve is replaced by its pieces off the border and the border edges that it runs along.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using Segments = std::vector<std::pair<std::size_t, std::size_t>>;
using PointVertexList = std::vector<std::pair<MhwPolygonPoint, long>>;
/// Mesh edge to the Border edges whose polylines touch it; a pair may stand several times.
using BorderEdgeIndex = std::multimap<int, long>;
using EdgeIdDir = std::pair<long, bool>;

/// Free in the mesh, or a border by the model's judge.
bool st_IsBorderMeshEdge(const MhwReverseData& model, int edge) {
  const tbx::TbmTriangleSet* mesh = model.GetMultiTriangle()->container();
  return (mesh->IsValidEdge(edge) && mesh->IsEdgeFree(edge)) || model.GetJudgeEdgeBorder().IsEdgeBorder(edge);
}

std::set<int> st_BorderEdgesAt(const MhwReverseData& model, const MhwPolygonPoint& point) {
  std::set<int> related;
  point.CollectRelatedEdge(related);
  std::set<int> borders;
  for (const int edge : related) {
    if (st_IsBorderMeshEdge(model, edge)) borders.insert(edge);
  }
  return borders;
}

long st_CollectBorderEdgeWithBoundaryEdgeID(const MhwReverseData& model, BorderEdgeIndex& index) {
  for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    if (edge.GetType() != BoundaryEdge::Border) continue;
    for (const MhwPolygonPoint& point : edge.GetPolyline()) {
      for (const int meshEdge : st_BorderEdgesAt(model, point)) index.emplace(meshEdge, edge.GetID());
    }
  }
  return 0;
}

long st_CollectDividingPositionRoughly(const MhwReverseData& model, const BorderEdgeIndex& index,
                                       const std::vector<MhwPolygonPoint>& crossings,
                                       std::map<long, std::vector<MhwPolygonPoint>>& dividing) {
  for (const MhwPolygonPoint& point : crossings) {
    bool found = false;
    for (const int meshEdge : st_BorderEdgesAt(model, point)) {
      const auto [first, last] = index.equal_range(meshEdge);
      for (auto it = first; it != last; ++it) {
        dividing[it->second].push_back(point);
        found = true;
      }
    }
    if (!found) return kLog.Error("not found corresponding edge", 1);
  }
  return 0;
}

/// The vertex of the first pair whose point is the same point on the same element.
bool st_FindBoundaryVertexAtPoint(const double* tolerances, const PointVertexList& points, const MhwPolygonPoint& point,
                                  long& vertex) {
  for (const auto& [listed, id] : points) {
    if (!listed.IsStrictlyEqualTo(tolerances[0], point)) continue;
    vertex = id;
    return true;
  }
  return false;
}

long st_AttachFilletTypeID2OneBorderEdge(const double* tolerances, MhwReverseData& model, long edgeId,
                                         const Segments& segments, const PointVertexList& points,
                                         const BorderEdgeIndex& index, std::vector<std::vector<EdgeIdDir>>& paths) {
  const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
  const MhwPolyline polyline = edge.GetPolyline();
  const RegionType types[2] = {edge.GetRegionType(0), edge.GetRegionType(1)};
  const long ids[2] = {edge.GetRegionID(0), edge.GetRegionID(1)};
  for (const auto& [first, last] : segments) {
    if (first == last) {
      paths.emplace_back();
      continue;
    }
    long ends[2] = {-1, -1};
    if (!st_FindBoundaryVertexAtPoint(tolerances, points, polyline[first], ends[0]) ||
        !st_FindBoundaryVertexAtPoint(tolerances, points, polyline[last], ends[1])) {
      return kLog.Error("No corresponding BV", 1);
    }
    std::set<long> candidates;
    for (std::size_t k = first; k <= last; ++k) {
      const MhwPolygonPoint& point = polyline[k];
      if (!point.OnBoundary() && !point.OnSharpEdge(model.GetJudgeEdgeBorder())) continue;
      bool any = false;
      for (const int meshEdge : st_BorderEdgesAt(model, point)) {
        const auto [from, to] = index.equal_range(meshEdge);
        for (auto it = from; it != to; ++it) {
          candidates.insert(it->second);
          any = true;
        }
      }
      if (!any) kLog.Failed("not found corresponding edge");
    }
    bool found = false;
    std::vector<long> path;
    std::vector<bool> forward;
    if (MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(
            model, ends, std::vector<long>(candidates.begin(), candidates.end()), found, path, forward) != 0) {
      kLog.Failed("MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex");
      paths.emplace_back();
      continue;
    }
    if (!found) {
      kLog.Failed("Not Found Connecting Border Edge Path!!!");
      paths.emplace_back();
      continue;
    }
    // The border edges take over the regions of the edge that they replace, unless a fillet or blend is there.
    std::vector<EdgeIdDir> pairs;
    for (std::size_t k = 0; k < path.size(); ++k) {
      BoundaryEdge& border = model.ModifyBoundaryEdge(static_cast<int>(path[k]));
      for (long side = 0; side < 2; ++side) {
        const long facing = forward[k] ? side : 1 - side;
        const RegionType there = border.GetRegionType(facing);
        if (there == MhwReverseDataDef::RegionType_Fillet || there == MhwReverseDataDef::RegionType_VertexBlend)
          continue;
        border.SetRegion(facing, types[side], ids[side]);
      }
      pairs.emplace_back(path[k], forward[k]);
    }
    paths.push_back(std::move(pairs));
  }
  return 0;
}

long st_AttachFilletTypeID2NewBorderEdge(const double* tolerances, MhwReverseData& model,
                                         const std::map<long, Segments>& segmentsByEdge, const PointVertexList& points,
                                         std::map<long, std::vector<std::vector<EdgeIdDir>>>& pathsByEdge) {
  BorderEdgeIndex index;
  if (st_CollectBorderEdgeWithBoundaryEdgeID(model, index) != 0) {
    return kLog.Error("st_CollectBorderEdgeWithBoundaryEdgeID", 1);
  }
  for (const auto& [edgeId, segments] : segmentsByEdge) {
    if (segments.empty()) continue;
    std::vector<std::vector<EdgeIdDir>> paths;
    if (st_AttachFilletTypeID2OneBorderEdge(tolerances, model, edgeId, segments, points, index, paths) != 0) {
      kLog.Failed("st_AttachFilletTypeID2OneBorderEdge");
      continue;
    }
    pathsByEdge[edgeId] = std::move(paths);
  }
  return 0;
}

/// A point of a curve this near to a border, as a share of the mean edge length of the mesh, lies on it. A choice: the
/// trace step is some 0.4 of the mean edge length and a curve is fitted to its points within a tenth of that step, so
/// a point moved this far stays well inside the curve's own deviation, and the pieces cut from the curve, fitted
/// afresh, follow it as closely as before.
constexpr double kOnBorderShare = 0.01;

/// Where a curve runs along a border, its points before and after the run may lie inside a triangle beside the border
/// by far less than an edge's length: the curve met the border there, not at the run's first point on the border,
/// which may lie a trace step on. Cut there, the curve's piece and the border's would run side by side up to the cut,
/// and the region between them would double back along itself. Such inner points are moved onto the border, so that
/// the run begins and ends where the curve truly meets it.
/// @return whether a point moved.
bool st_SettleOntoBorder(double tolerance, const MhwReverseData& model, MhwPolyline& polyline,
                         const Segments& segments) {
  const mhns::JudgeEdgeBorder& judge = model.GetJudgeEdgeBorder();
  const double reach = kOnBorderShare * model.GetAverageEdgeLength();
  const auto onBorder = [&](const MhwPolygonPoint& point) { return point.OnBoundary() || point.OnSharpEdge(judge); };
  // Moves a point inside a triangle onto the border when it lies that near, unless it would fall onto a neighbour.
  const auto settle = [&](std::size_t index) {
    if (!polyline[index].simplex().IsTriangle()) return false;
    MhwPolygonPoint snapped;
    bool reduced = false;
    if (polyline[index].ReduceDimension(reach, snapped, reduced) != 0 || !reduced || !onBorder(snapped)) return false;
    if (snapped.IsEqualTo(tolerance, polyline[index - 1]) || snapped.IsEqualTo(tolerance, polyline[index + 1])) {
      return false;
    }
    polyline.ReplaceAt(index, snapped);
    return true;
  };
  bool moved = false;
  const std::size_t last = polyline.size() - 1;
  for (const auto& [first, final] : segments) {
    if (first == final) continue;
    for (std::size_t k = first; k > 1 && settle(k - 1); --k) moved = true;
    for (std::size_t k = final; k + 2 <= last && settle(k + 1); ++k) moved = true;
  }
  return moved;
}

/// Finds the edges of the type that meet a border somewhere other than at an end that already meets a Border edge.
long st_FindEdgesToDivide(const double* tolerances, MhwReverseData& model, BoundaryEdge::Type type,
                          std::map<long, Segments>& segmentsByEdge, std::vector<MhwPolygonPoint>& crossings) {
  for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    if (edge.GetType() != type) continue;
    MhwPolyline polyline = edge.GetPolyline();
    Segments segments;
    std::vector<MhwPolygonPoint> ends;
    if (polyline.GetIntSegArrayWithBorder(model.GetJudgeEdgeBorder(), segments, ends) != 0) {
      return kLog.Error("MhwPolyline::GetIntSegArrayWithBorder", 1);
    }
    if (segments.empty()) continue;
    if (st_SettleOntoBorder(tolerances[0], model, polyline, segments)) {
      // Only a point's place changes, so the array does not grow and the edge stays where it is.
      model.ModifyBoundaryEdge(static_cast<int>(edge.GetID())).SetPolyline(model, polyline);
      segments.clear();
      ends.clear();
      if (polyline.GetIntSegArrayWithBorder(model.GetJudgeEdgeBorder(), segments, ends) != 0) {
        return kLog.Error("MhwPolyline::GetIntSegArrayWithBorder", 1);
      }
    }
    bool metAtEnd[2] = {false, false};
    for (long end = 0; end < 2; ++end) {
      const long vertexId = edge.GetConnectedBoundaryVertexID(end);
      if (vertexId < 0) continue;
      for (const long around : model.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList()) {
        if (model.GetBoundaryEdge(static_cast<int>(around)).GetType() == BoundaryEdge::Border) metAtEnd[end] = true;
      }
    }
    const std::size_t last = polyline.size() - 1;
    const std::pair<std::size_t, std::size_t> atStart{0, 0};
    const std::pair<std::size_t, std::size_t> atEnd{last, last};
    const bool onlyAtEnds =
        (segments.size() == 1 && ((segments[0] == atStart && metAtEnd[0]) || (segments[0] == atEnd && metAtEnd[1]))) ||
        (segments.size() == 2 && segments[0] == atStart && metAtEnd[0] && segments[1] == atEnd && metAtEnd[1]);
    if (onlyAtEnds) continue;
    crossings.insert(crossings.end(), ends.begin(), ends.end());
    segmentsByEdge[edge.GetID()] = segments;
  }
  return 0;
}

/// Divides one Border edge at the points found near it. @return 0; 1 when the division fails.
long st_DivideOneBorderEdge(const double* tolerances, MhwReverseData& model, long borderId,
                            const std::vector<MhwPolygonPoint>& points, PointVertexList& pointVertices,
                            std::set<long>& touched) {
  MhwPolyline polyline = model.GetBoundaryEdge(static_cast<int>(borderId)).GetPolyline();
  const long startVertex = model.GetBoundaryEdge(static_cast<int>(borderId)).GetConnectedBoundaryVertexID(0);
  const long endVertex = model.GetBoundaryEdge(static_cast<int>(borderId)).GetConnectedBoundaryVertexID(1);
  const std::size_t last = polyline.size() - 1;
  std::map<std::size_t, std::vector<MhwPolygonPoint>> filed;
  for (const MhwPolygonPoint& point : points) {
    bool isOn = false;
    std::size_t index = 0;
    bool onSegment = false;
    if (polyline.IsBorderPolyPntOn(tolerances, point, isOn, index, onSegment) != 0) {
      kLog.Failed("MhwPolyline::IsBorderPolyPntOn");
      continue;
    }
    if (!isOn) continue;
    if (onSegment || (index != 0 && index != last)) {
      filed[index].push_back(point);
    } else if (index == 0) {
      pointVertices.emplace_back(polyline.front(), startVertex);
      touched.insert(startVertex);
    } else {
      pointVertices.emplace_back(polyline.back(), endVertex);
      touched.insert(endVertex);
    }
  }
  if (filed.empty()) return 0;

  std::set<std::size_t> dividing;
  std::size_t offset = 0;
  for (const auto& [index, near] : filed) {
    const MhwPolygonPoint base = polyline[index + offset];
    // By distance from the segment's first point; of two at one distance the first found stays.
    std::map<double, MhwPolygonPoint> ordered;
    for (const MhwPolygonPoint& point : near)
      ordered.emplace(mhns::g_CalcDistanceBetweenPolygonPoints(base, point), point);
    for (const auto& [distance, point] : ordered) {
      if (point.IsStrictlyEqualTo(tolerances[0], base)) {
        dividing.insert(index + offset);
        continue;
      }
      ++offset;
      polyline.InsertAt(index + offset, point);
      dividing.insert(index + offset);
    }
  }
  long edgeId = borderId;
  std::vector<long> newIds;
  std::vector<long> vertices;
  if (MhwReverseUtil::DivideBorderEdgeAtIntPnt(tolerances, model, edgeId, BoundaryEdge::Border, polyline, dividing,
                                               pointVertices, newIds, vertices) != 0) {
    return kLog.Error("MhwReverseUtil::DivideBorderEdgeAtIntPnt", 1);
  }
  touched.insert(vertices.begin(), vertices.end());
  return 0;
}

/// Replaces one recorded edge by the chain of its pieces off the border and the border paths. @return 0; 1 when a
/// piece cannot be made or a run lies in the middle without a vertex.
long st_ReplaceEdge(const double* tolerances, MhwReverseData& model, long edgeId, Segments segments,
                    const std::vector<std::vector<EdgeIdDir>>& paths, const PointVertexList& pointVertices,
                    std::set<long>& touched, std::vector<std::pair<long, long>>& merges) {
  const BoundaryEdge edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
  const MhwPolyline& polyline = edge.GetPolyline();
  const std::size_t last = polyline.size() - 1;
  const long ends[2] = {edge.GetConnectedBoundaryVertexID(0), edge.GetConnectedBoundaryVertexID(1)};
  const RvBoundaryVertex::Type endTypes[2] = {
      ends[0] >= 0 ? model.GetBoundaryVertex(static_cast<int>(ends[0])).GetType() : RvBoundaryVertex::Type_Divided,
      ends[1] >= 0 ? model.GetBoundaryVertex(static_cast<int>(ends[1])).GetType() : RvBoundaryVertex::Type_Divided};
  const RegionType types[2] = {edge.GetRegionType(0), edge.GetRegionType(1)};
  const long ids[2] = {edge.GetRegionID(0), edge.GetRegionID(1)};

  const std::size_t pathCount = paths.size();
  if (pathCount == 0) {
    kLog.Failed(mhns::Format("BEID = %ld : vvzBorderBEIDDir[BEID].empty()", edgeId).c_str());
    return 0;
  }
  segments.emplace_back(last, last);
  std::size_t previousEnd = 0;
  bool keep = false;
  std::vector<EdgeIdDir> chain;
  const auto appendPath = [&](std::size_t k) {
    if (k > pathCount) {
      kLog.Failed(mhns::Format("BEID = %ld : i(%ld) > nIntSize(%ld)", edgeId, static_cast<long>(k),
                               static_cast<long>(pathCount))
                      .c_str());
      return;
    }
    if (k + 1 == segments.size() || k >= pathCount) return;
    chain.insert(chain.end(), paths[k].begin(), paths[k].end());
  };
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto [first, final] = segments[k];
    if (previousEnd == first) {
      long found = -1;
      if (!st_FindBoundaryVertexAtPoint(tolerances, pointVertices, polyline[previousEnd], found)) {
        kLog.Failed("No corresponding BV");
        continue;
      }
      if (previousEnd == 0) {
        merges.emplace_back(ends[0], found);
      } else if (previousEnd == last) {
        merges.emplace_back(ends[1], found);
      } else {
        return kLog.Error("invalid int seg", 1);
      }
      appendPath(k);
      previousEnd = final;
      continue;
    }
    if (previousEnd == 0 && first == last) {
      touched.insert(ends[0]);
      touched.insert(ends[1]);
      keep = true;
      appendPath(k);
      previousEnd = final;
      continue;
    }
    MhwPolyline piece;
    polyline.Extract(previousEnd, first, piece);
    long pieceEnds[2] = {ends[0], ends[1]};
    if (previousEnd != 0 &&
        !st_FindBoundaryVertexAtPoint(tolerances, pointVertices, polyline[previousEnd], pieceEnds[0])) {
      kLog.Failed("No corresponding BV");
      pieceEnds[0] = -1;
    }
    if (first != last && !st_FindBoundaryVertexAtPoint(tolerances, pointVertices, polyline[first], pieceEnds[1])) {
      kLog.Failed("No corresponding BV");
      pieceEnds[1] = -1;
    }
    long newId = -1;
    long newVertices[2] = {-1, -1};
    if (model.CreateBoundaryEdgeFromPolyline(tolerances, piece, 1, edge.GetType(), edge.GetBorderEdgeID(), pieceEnds,
                                             endTypes, types, ids, newId, newVertices, true, true, false, false) != 0) {
      return kLog.Error("MhwReverseData::CreateBoundaryEdgeFromPolyline", 1);
    }
    touched.insert(newVertices[0]);
    touched.insert(newVertices[1]);
    chain.emplace_back(newId, true);
    appendPath(k);
    previousEnd = final;
  }
  if (keep || chain.empty()) return 0;
  std::vector<long> chainIds;
  std::vector<bool> chainForward;
  for (const auto& [id, forward] : chain) {
    chainIds.push_back(id);
    chainForward.push_back(forward);
  }
  MhwReverseUtil::MaintenanceBoundaryEdgeID(model, edgeId, chainIds, chainForward);
  model.RemoveBoundaryEdge(static_cast<int>(edgeId), false);
  return 0;
}

}  // namespace

long MhwReverseUtil::DivideIntersectingBoundaryEdgesWithBorder(const double* tolerances, MhwReverseData& model,
                                                               MhwReverseData::BoundaryEdge::Type type,
                                                               std::set<long>& filletIds,
                                                               std::set<long>& vertexBlendIds) {
  return kLog.Guarded("DivideIntersectingBoundaryEdgesWithBorder", mhns::kUnexpectedException, [&] {
    std::map<long, Segments> segmentsByEdge;
    std::vector<MhwPolygonPoint> crossings;
    if (st_FindEdgesToDivide(tolerances, model, type, segmentsByEdge, crossings) != 0) return 1L;
    if (segmentsByEdge.empty()) return 0L;

    BorderEdgeIndex index;
    if (st_CollectBorderEdgeWithBoundaryEdgeID(model, index) != 0) {
      return kLog.Error("st_CollectBorderEdgeWithBoundaryEdgeID", 1);
    }
    std::map<long, std::vector<MhwPolygonPoint>> dividing;
    if (st_CollectDividingPositionRoughly(model, index, crossings, dividing) != 0) {
      return kLog.Error("st_CollectDividingPositionRoughly", 1);
    }

    PointVertexList pointVertices;
    std::set<long> touched;
    for (const auto& [borderId, points] : dividing) {
      if (st_DivideOneBorderEdge(tolerances, model, borderId, points, pointVertices, touched) != 0) return 1L;
    }

    std::map<long, std::vector<std::vector<EdgeIdDir>>> pathsByEdge;
    if (st_AttachFilletTypeID2NewBorderEdge(tolerances, model, segmentsByEdge, pointVertices, pathsByEdge) != 0) {
      return kLog.Error("st_AttachFilletTypeID2NewBorderEdge", 1);
    }

    std::vector<std::pair<long, long>> merges;
    for (const auto& [edgeId, segments] : segmentsByEdge) {
      if (segments.empty()) continue;
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
      for (long side = 0; side < 2; ++side) {
        if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) filletIds.insert(edge.GetRegionID(side));
        if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_VertexBlend) {
          vertexBlendIds.insert(edge.GetRegionID(side));
        }
      }
      const auto paths = pathsByEdge.find(edgeId);
      const std::vector<std::vector<EdgeIdDir>> none;
      if (st_ReplaceEdge(tolerances, model, edgeId, segments, paths == pathsByEdge.end() ? none : paths->second,
                         pointVertices, touched, merges) != 0) {
        return 1L;
      }
    }

    for (const auto& [kept, absorbed] : merges) {
      touched.insert(kept);
      if (kept == absorbed) continue;
      if (model.ModifyBoundaryVertex(static_cast<int>(kept)).Merge(tolerances[0], model, absorbed) != 0) {
        return kLog.Error("BoundaryVertex::Merge", 1);
      }
    }

    tbx::TbmTriangleSet* mesh = model.ModifyMultiTriangle()->container();
    for (const long vertexId : touched) {
      if (vertexId < 0) continue;
      RvBoundaryVertex& vertex = model.ModifyBoundaryVertex(static_cast<int>(vertexId));
      if (vertex.IsInvalid()) continue;
      if (vertex.SortAroundBoundaryEdgeByUsingPolyline(tolerances, mesh, model) != 0) {
        kLog.Failed("BoundaryVertex::SortAroundBoundaryEdgeByUsingPolyline");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::DivideBorderEdgeAtIntPnt(const double* tolerances, MhwReverseData& model, long& edgeId,
                                              MhwReverseData::BoundaryEdge::Type type, MhwPolyline polyline,
                                              const std::set<std::size_t>& dividingIndices,
                                              std::vector<std::pair<MhwPolygonPoint, long>>& pointVertices,
                                              std::vector<long>& newIds, std::vector<long>& vertices) {
  return kLog.Guarded("DivideBorderEdgeAtIntPnt", mhns::kUnexpectedException, [&] {
    const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
    const RegionType types[2] = {edge.GetRegionType(0), edge.GetRegionType(1)};
    const long ids[2] = {edge.GetRegionID(0), edge.GetRegionID(1)};
    const long borderEdgeId = edge.GetBorderEdgeID();
    const long startVertex = edge.GetConnectedBoundaryVertexID(0);
    const long endVertex = edge.GetConnectedBoundaryVertexID(1);
    if (polyline.empty()) return kLog.Error("invalid input", 1);
    const std::size_t last = polyline.size() - 1;
    vertices.push_back(startVertex);

    std::vector<std::size_t> cuts(dividingIndices.begin(), dividingIndices.end());
    cuts.push_back(last);
    long current = startVertex;
    std::size_t previous = 0;
    const RvBoundaryVertex::Type dividedTypes[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
    for (const std::size_t cut : cuts) {
      const bool isDividing = dividingIndices.count(cut) != 0;
      if (cut == previous) {
        if (isDividing) pointVertices.emplace_back(polyline[cut], current);
        continue;
      }
      MhwPolyline piece;
      polyline.Extract(previous, cut, piece);
      const long pieceEnds[2] = {current, cut == last ? endVertex : -1};
      const bool free = piece.IsFreeEdge();
      long newId = -1;
      long newVertices[2] = {-1, -1};
      if (model.CreateBoundaryEdgeFromPolyline(tolerances, piece, 4, type, borderEdgeId, pieceEnds, dividedTypes, types,
                                               ids, newId, newVertices, true, free, free, free) != 0) {
        return kLog.Error("MhwReverseData::CreateBoundaryEdgeFromPolyline", 1);
      }
      newIds.push_back(newId);
      vertices.push_back(newVertices[1]);
      if (isDividing) pointVertices.emplace_back(polyline[cut], newVertices[1]);
      current = newVertices[1];
      previous = cut;
    }
    MaintenanceBoundaryEdgeID(model, edgeId, newIds, {});
    model.RemoveBoundaryEdge(static_cast<int>(edgeId), false);
    return 0L;
  });
}
