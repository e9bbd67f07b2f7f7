// The sharp-edge search of the border extraction: creases between planar areas, chains grown from sharp dihedral
// angles, open ends led along planar-area outlines, and the joining and pruning of the records that result.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Editing.h"
#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhKdTree.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/features/BorderSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::border {
namespace {

constexpr mhns::LogSource kLog("reverse/RvExtractBorder");

using Type = MhwReverseDataDef::BorderEdgeType;

/// The planar areas that the search looks for: joining angle in degrees and least ratio of inner vertices.
constexpr double kPlanarAngle = 2.5;
constexpr double kPlanarRatio = 0.33;
/// The least mean dihedral angle of a crease between two planar areas, in degrees.
constexpr double kMinMeanAngleBetweenAreas = 12.0;
/// A chain grown from a sharp edge is kept when its mean angle reaches this share of the sharp-edge angle.
constexpr double kChainAcceptShare = 0.85;
/// A chain continues over edges sharper than this share of the sharp-edge angle ...
constexpr double kHalfAngleShare = 0.5;
/// ... and, past a flat fan, while the second sharpest edge stays below this share.
constexpr double kWidenedShare = 1.1;
/// Edges at most this sharp, in degrees, are flat for the fan test.
constexpr double kFlatEdgeDegrees = 1.0;
/// Records are joined where they turn by less than this share of the sharp-edge angle.
constexpr double kJoinShare = 0.625;
/// The kernel's colour components run to 100.
constexpr double kColourScale = 2.56;
/// Two loose ends that continue each other are bridged across a gap of at most this many mean edge lengths, by a path
/// of at most kBridgeMostEdges mesh edges whose mean angle exceeds that of a crease between planar areas
/// (`BridgeShortGaps`); on a noisy scan also across a gap of the wider reach, by a path of at most the larger count
/// whose mean angle passes half the sharp-edge angle.
constexpr double kBridgeGapEdges = 3.0;
constexpr std::size_t kBridgeMostEdges = 6;
constexpr double kNoisyBridgeGapEdges = 6.0;
constexpr std::size_t kNoisyBridgeMostEdges = 10;
/// The direction of a record at a loose end is taken over this many of its last edges, which steadies it on a noisy
/// scan.
constexpr std::size_t kEndDirectionEdges = 3;
/// The loose ends within the gap are looked up this much farther, so that rounding in the lookup loses none.
constexpr double kNearSearchShare = 1.001;

double st_Degrees(const mhns::MhEdgeAngleContainer& angles, long long edge) {
  double angle = 0.0;
  return angles.GetAngle(static_cast<int>(edge), &angle, nullptr) ? angle : 0.0;
}

/// The length-weighted mean dihedral angle of the edges; not a number for edges without length.
template <class Edges>
double st_MeanDegrees(tbx::TbmTriangleSet* mesh, const mhns::MhEdgeAngleContainer& angles, const Edges& edges) {
  double weighted = 0.0;
  double total = 0.0;
  for (const long edge : edges) {
    const double length = MhwEdgeP(mesh, edge).CalcLength();
    weighted += length * st_Degrees(angles, edge);
    total += length;
  }
  return weighted / total;
}

bool st_HasType(const Judge& judge, long long edge) {
  Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
  return judge.GetBorderEdgeType(edge, type);
}

bool st_OnBoundary(tbx::TbmTriangleSet* mesh, long long vertex) { return MhwVertexP(mesh, vertex).OnBoundary(); }

bool st_Point(tbx::TbmTriangleSet* mesh, long long vertex, Vec3& point) {
  float coordinates[3];
  if (!mesh->GetVertexPoint(vertex, coordinates)) return false;
  point = Vec3::From(coordinates);
  return true;
}

// ---- Creases between planar areas ----

/// The first edge at the vertex, other than `current`, that the set holds; -1 when there is none.
long st_GetNextEdgeInSet(long current, long vertex, tbx::TbmTriangleSet* mesh, const std::set<long>& edges,
                         long& nextVertex) {
  for (const int edge : mesh->EdgesOfVertex(vertex)) {
    if (edge != current && edges.contains(edge)) {
      nextVertex = mesh->OtherEnd(edge, vertex);
      return edge;
    }
  }
  return -1;
}

/// The chains of outline edges between each pair of planar areas, kept when their mean angle exceeds `minMeanAngle`.
long st_ExtractSharpEdgeBetweenPlanarArea(tbx::TbmTriangleSet* mesh, const mhns::MhEdgeAngleContainer& angles,
                                          const std::vector<PlanarArea>& areas, double minMeanAngle,
                                          std::vector<std::vector<long>>& chains) {
  return kLog.Guarded("st_ExtractSharpEdgeBetweenPlanarArea", 99L, [&] {
    std::vector<int> areaOf(static_cast<std::size_t>(mesh->TriangleIndexLimit()), -1);
    for (std::size_t area = 0; area < areas.size(); ++area) {
      for (const int triangle : areas[area].TriangleIDArray)
        areaOf.at(static_cast<std::size_t>(triangle)) = static_cast<int>(area);
    }
    std::set<int> outline;
    for (const PlanarArea& area : areas) outline.insert(area.OutlineEdgeIDArray.begin(), area.OutlineEdgeIDArray.end());

    std::map<std::pair<int, int>, std::set<long>> edgesBetween;
    for (const int edge : outline) {
      const auto triangles = mesh->TrianglesOfEdge(edge);
      if (triangles.size() != 2) continue;
      auto triangle = triangles.begin();
      const int first = areaOf[*triangle];
      const int second = areaOf[*++triangle];
      if (first < 0 || second < 0) continue;
      edgesBetween[{std::min(first, second), std::max(first, second)}].insert(edge);
    }

    for (auto& [key, edges] : edgesBetween) {
      while (!edges.empty()) {
        const long seed = *edges.begin();
        const auto [a, b] = mesh->Ends(seed);
        std::deque<long> chain;
        long current = seed;
        long vertex = a;
        while (current >= 0) {
          chain.push_front(current);
          edges.erase(current);
          long next = -1;
          current = st_GetNextEdgeInSet(current, vertex, mesh, edges, next);
          vertex = next;
        }
        current = st_GetNextEdgeInSet(seed, b, mesh, edges, vertex);
        while (current >= 0) {
          chain.push_back(current);
          edges.erase(current);
          long next = -1;
          current = st_GetNextEdgeInSet(current, vertex, mesh, edges, next);
          vertex = next;
        }

        if (st_MeanDegrees(mesh, angles, chain) > minMeanAngle) chains.emplace_back(chain.begin(), chain.end());
      }
    }
    return 0L;
  });
}

/// Files a chain of edges as a record, its vertices in chain order.
/// @return 0; 1 for an empty chain; 2 when its first two edges share no vertex; 99 after an exception.
long st_AddBorderEdgeBySharpEdgeArray(MhwReverseData& data, tbx::TbmTriangleSet* mesh, const std::vector<long>& chain) {
  return kLog.Guarded("st_AddBorderEdgeBySharpEdgeArray", 99L, [&] {
    if (chain.empty()) return 1L;
    auto [a, b] = mesh->Ends(chain.front());
    if (chain.size() >= 2) {
      long common = -1;
      if (mhns::g_GetCommonVertexOfEdges(MhwEdgeP(mesh, chain[0]), MhwEdgeP(mesh, chain[1]), &common) != 0 ||
          common < 0) {
        return 2L;
      }
      if (a == common) std::swap(a, b);
    }
    std::deque<long> vertices{a, b};
    double length = MhwEdgeP(mesh, chain.front()).CalcLength();
    for (std::size_t i = 1; i < chain.size(); ++i) {
      vertices.push_back(mesh->OtherEnd(chain[i], vertices[i]));
      length += MhwEdgeP(mesh, chain[i]).CalcLength();
    }
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    BorderEdge record;
    record.SetConnectedVertexID(0, vertices.front());
    record.SetConnectedVertexID(1, vertices.back());
    record.SetSharpEdge(true);
    record.SetPassedEdgeID(std::deque<long>(chain.begin(), chain.end()));
    record.SetPassedVertexID(vertices);
    record.SetLength(length);
    if (st_OnBoundary(mesh, vertices.front())) record.SetConnectType(0, BorderEdge::ConnectType_FreeEdge);
    if (st_OnBoundary(mesh, vertices.back())) record.SetConnectType(1, BorderEdge::ConnectType_FreeEdge);
    record.SetID(static_cast<long>(records.size()));
    records.push_back(std::move(record));
    return 0L;
  });
}

long st_CreateSharpEdgeBetweenPlanarArea(MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge,
                                         const mhns::MhEdgeAngleContainer& angles, const std::vector<PlanarArea>& areas,
                                         double minMeanAngle) {
  return kLog.Guarded("st_CreateSharpEdgeBetweenPlanarArea", 99L, [&] {
    std::vector<std::vector<long>> chains;
    if (const long code = st_ExtractSharpEdgeBetweenPlanarArea(mesh, angles, areas, minMeanAngle, chains)) {
      kLog.FailedWith(code, "st_ExtractSharpEdgeBetweenPlanarArea");
    }
    for (const std::vector<long>& chain : chains) {
      if (const long code = st_AddBorderEdgeBySharpEdgeArray(data, mesh, chain)) {
        kLog.FailedWith(code, "st_AddBorderEdgeBySharpEdgeArray");
      }
      for (const long edge : chain) judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
    }
    // The inside of a planar area is no border; an edge already marked as one (a user boundary) stays so.
    for (const PlanarArea& area : areas) {
      for (const int triangle : area.TriangleIDArray) {
        for (const int edge : mesh->SideEdges(triangle)) {
          if (std::binary_search(area.OutlineEdgeIDArray.begin(), area.OutlineEdgeIDArray.end(), edge)) continue;
          if (judge.IsEdgeBorder(edge)) continue;
          judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_NotBorder);
        }
      }
    }
    return 0L;
  });
}

// ---- Chains grown from sharp edges ----

/// Whether the chain may go on from vertex `current` and over which edge. A candidate must have the convexity of the
/// edge came from, be the sharpest such edge, have no border type yet, be sharper than half the sharp-edge angle and
/// leave the second sharpest edge well below it; past a fan of flat edges the second may come closer.
/// @return 0; 2, 11, 3, 4 or 5 when the edges, the fan, the candidate's ends, the points or the turn cannot be had.
long JudgeContinueTraceSharpEdge(tbx::TbmTriangleSet* mesh, const Judge& judge,
                                 const mhns::MhEdgeAngleContainer& angles, long long previousEdge, long long current,
                                 long long previousVertex, double zeroTolerance, double sharpDegrees, bool& found,
                                 long long& nextEdge, long long& nextVertex) {
  found = false;
  const double half = kHalfAngleShare * sharpDegrees;
  double limit = half;
  std::vector<tbx::TbmIndex> edges;
  if (!mesh->GetAllEdgeAndTriangleFromVertex(current, edges, nullptr)) {
    kLog.Failed("GetAllEdgeAndTriangleFromVertex");
    return 2;
  }
  double previousAngle = 0.0;
  bool previousConvex = false;
  if (!angles.GetAngle(static_cast<int>(previousEdge), &previousAngle, &previousConvex)) previousConvex = false;

  long long candidate = -1;
  double best = 0.0;
  double second = 0.0;
  for (const tbx::TbmIndex edge : edges) {
    if (edge == previousEdge) continue;
    double angle = 0.0;
    bool convex = false;
    if (!angles.GetAngle(static_cast<int>(edge), &angle, &convex) || convex != previousConvex) continue;
    if (angle > best) {
      second = best;
      best = angle;
      candidate = edge;
    } else if (angle > second) {
      second = angle;
    }
  }
  if (candidate < 0 || st_HasType(judge, candidate)) return 0;

  // A fan of flat edges between the edge came from and the candidate lets a close second pass.
  std::vector<MhwEdgeP> fan;
  MhwVertexP(mesh, current).GetEdgesInOrder(fan);
  const auto at = std::find_if(fan.begin(), fan.end(), [&](const MhwEdgeP& e) { return e.index() == previousEdge; });
  if (at == fan.end()) {
    kLog.Failed("edge not in its fan");
    return 11;
  }
  std::rotate(fan.begin(), at, fan.end());
  const auto isBridge = [&](auto first, auto last, std::ptrdiff_t leastPosition) {
    for (auto edge = first; edge != last; ++edge) {
      if (edge->index() == candidate) return edge - first >= leastPosition;
      double angle = 0.0;
      if (!angles.GetAngle(edge->index(), &angle, nullptr) || angle > kFlatEdgeDegrees) return false;
    }
    return false;
  };
  // Forward from the neighbour after the edge came from; backward from the one before it.
  const bool forward = isBridge(fan.begin() + 1, fan.end(), 1);
  const bool backward = isBridge(fan.rbegin(), fan.rend(), 1);
  if ((forward || backward) && second < half) limit = kWidenedShare * sharpDegrees;

  if (!(best > half && second < limit)) return 0;
  tbx::TbmIndex ends[2];
  if (!mesh->GetVertexFromEdge(candidate, ends, true)) {
    kLog.Failed("GetVertexFromEdge");
    return 3;
  }
  const long long far = ends[0] == current ? ends[1] : ends[0];
  Vec3 before;
  Vec3 here;
  Vec3 after;
  if (!st_Point(mesh, previousVertex, before) || !st_Point(mesh, current, here) || !st_Point(mesh, far, after)) {
    kLog.Failed("GetVertexPoint");
    return 4;
  }
  double turn = 0.0;
  if (hxVecRad(zeroTolerance, here - before, after - here, &turn) != 0) {
    kLog.Failed("hxVecRad");
    return 5;
  }
  if (turn * kDegreesPerRadian < limit) {
    found = true;
    nextEdge = candidate;
    nextVertex = far;
  }
  return 0;
}

bool st_CreateSharpEdgeFromAngle(MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge,
                                 const mhns::MhEdgeAngleContainer& angles, double zeroTolerance, double sharpDegrees) {
  return kLog.Guarded("st_CreateSharpEdgeFromAngle", false, [&] {
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    std::vector<char> onRecord(static_cast<std::size_t>(mesh->VertexIndexLimit()), 0);
    for (const BorderEdge& record : records) {
      for (const long vertex : record.GetPassedVertexID()) onRecord.at(static_cast<std::size_t>(vertex)) = 1;
    }
    for (const int seed : mesh->Edges()) {
      double seedAngle = 0.0;
      if (!angles.GetAngle(seed, &seedAngle, nullptr) || seedAngle < sharpDegrees || judge.IsEdgeAlreadyTraced(seed)) {
        continue;
      }
      judge.SetBorderEdgeType(seed, MhwReverseDataDef::BorderEdgeType_NotBorder);
      tbx::TbmIndex ends[2];
      if (!mesh->GetVertexFromEdge(seed, ends, true)) return kLog.Failed("GetVertexFromEdge");
      BorderEdge chain;
      chain.AddEdgeBack(seed);
      chain.AddVertexBack(static_cast<long>(ends[0]));
      chain.AddVertexBack(static_cast<long>(ends[1]));
      double total = MhwEdgeP(mesh, seed).CalcLength();
      double weighted = total * seedAngle;

      for (int side = 0; side < 2; ++side) {
        long long current = ends[side];
        long long previousVertex = ends[1 - side];
        long long previousEdge = seed;
        while (true) {
          if (st_OnBoundary(mesh, current)) {
            chain.SetConnectType(side, BorderEdge::ConnectType_FreeEdge);
            chain.SetConnectedVertexID(side, current);
            break;
          }
          if (onRecord[current] != 0) {
            chain.SetConnectType(side, BorderEdge::ConnectType_BorderEdge);
            chain.SetConnectedVertexID(side, current);
            break;
          }
          bool found = false;
          long long next = -30001;
          long long far = -1;
          const long code = JudgeContinueTraceSharpEdge(mesh, judge, angles, previousEdge, current, previousVertex,
                                                        zeroTolerance, sharpDegrees, found, next, far);
          if (code != 0) kLog.FailedWith(code, "JudgeContinueTraceSharpEdge");
          if (code != 0 || !found) {
            chain.SetConnectedVertexID(side, current);
            break;
          }
          const double length = MhwEdgeP(mesh, next).CalcLength();
          judge.SetBorderEdgeType(next, MhwReverseDataDef::BorderEdgeType_NotBorder);
          if (side == 0) {
            chain.AddEdgeFront(static_cast<long>(next));
            chain.AddVertexFront(static_cast<long>(far));
          } else {
            chain.AddEdgeBack(static_cast<long>(next));
            chain.AddVertexBack(static_cast<long>(far));
          }
          weighted += length * st_Degrees(angles, next);
          total += length;
          previousVertex = current;
          current = far;
          previousEdge = next;
        }
      }

      // A refused chain keeps its edges typed 0: they are neither seeds nor continuations again.
      if (!(total > zeroTolerance && weighted / total > kChainAcceptShare * sharpDegrees)) continue;
      for (const long edge : chain.GetPassedEdgeID())
        judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
      for (const long vertex : chain.GetPassedVertexID()) onRecord[vertex] = 1;
      chain.SetLength(total);
      records.push_back(std::move(chain));
    }
    return true;
  });
}

// ---- Open ends led along planar-area outlines ----

/// Puts a walk that leaves the record at one side onto that side, with its edges typed as border and its length added;
/// `vertices` are the walk's vertices after the record's end, one for each edge.
void st_ExtendRecord(tbx::TbmTriangleSet* mesh, Judge& judge, const std::vector<long>& edges,
                     const std::vector<long>& vertices, int side, BorderEdge& record) {
  double added = 0.0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (side == 0) {
      record.AddEdgeFront(edges[i]);
      record.AddVertexFront(vertices[i]);
    } else {
      record.AddEdgeBack(edges[i]);
      record.AddVertexBack(vertices[i]);
    }
    judge.SetBorderEdgeType(edges[i], MhwReverseDataDef::BorderEdgeType_Border);
    added += MhwEdgeP(mesh, edges[i]).CalcLength();
  }
  record.SetLength(record.GetLength() + added);
}

bool st_CreateConnectingSharpEdgeByPlanarAreaBoundary(MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge,
                                                      const std::vector<PlanarArea>& areas) {
  return kLog.Guarded("st_CreateConnectingSharpEdgeByPlanarAreaBoundary", false, [&] {
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    std::vector<char> onRecordVertex(static_cast<std::size_t>(mesh->VertexIndexLimit()), 0);
    std::vector<char> onRecordEdge(static_cast<std::size_t>(mesh->EdgeIndexLimit()), 0);
    for (const BorderEdge& record : records) {
      for (const long vertex : record.GetPassedVertexID()) onRecordVertex.at(static_cast<std::size_t>(vertex)) = 1;
      for (const long edge : record.GetPassedEdgeID()) onRecordEdge.at(static_cast<std::size_t>(edge)) = 1;
    }
    std::map<long, std::vector<int>> areasOfEdge;
    for (std::size_t area = 0; area < areas.size(); ++area) {
      for (const int edge : areas[area].OutlineEdgeIDArray) areasOfEdge[edge].push_back(static_cast<int>(area));
    }
    // The ends met by no other end, by ascending vertex, fixed before anything changes.
    std::map<long long, std::vector<std::pair<std::size_t, int>>> endsAt;
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (int side = 0; side < 2; ++side) {
        if (!records[r].IsOnFreeEdge(side)) endsAt[records[r].GetConnectedVertexID(side)].emplace_back(r, side);
      }
    }
    std::vector<std::pair<std::size_t, int>> openEnds;
    for (const auto& [vertex, ends] : endsAt) {
      if (ends.size() == 1) openEnds.push_back(ends.front());
    }

    for (std::size_t k = 0; k < openEnds.size(); ++k) {
      const auto [r, side] = openEnds[k];
      BorderEdge& record = records[r];
      const long lastEdge = side == 0 ? record.GetPassedEdgeID().front() : record.GetPassedEdgeID().back();
      const long long start = record.GetConnectedVertexID(side);
      // A later end at a vertex where border edges meet already is left alone.
      if (k > 0) {
        int borderEdges = 0;
        for (const int edge : mesh->EdgesOfVertex(start)) borderEdges += onRecordEdge[edge];
        if (borderEdges >= 2) continue;
      }
      const auto areaList = areasOfEdge.find(lastEdge);
      if (areaList == areasOfEdge.end()) continue;

      for (const int area : areaList->second) {
        const long stepLimit = (record.GetEdgeNum() + 1) / 2;
        std::vector<long> walkedEdges;
        std::vector<long> walkedVertices;
        bool arrived = false;
        bool onFreeBoundary = false;
        long long current = start;
        long previous = lastEdge;
        for (long step = 0; step < stepLimit && !arrived; ++step) {
          long next = -1;
          for (const int edge : mesh->EdgesOfVertex(current)) {
            if (edge == previous) continue;
            const auto list = areasOfEdge.find(edge);
            if (list != areasOfEdge.end() &&
                std::find(list->second.begin(), list->second.end(), area) != list->second.end()) {
              next = edge;
              break;
            }
          }
          if (next < 0) break;
          const long long reached = mesh->OtherEnd(next, current);
          walkedEdges.push_back(next);
          walkedVertices.push_back(static_cast<long>(reached));
          if (st_OnBoundary(mesh, reached)) {
            arrived = onFreeBoundary = true;
          } else if (onRecordVertex[reached] != 0) {
            arrived = true;
          }
          current = reached;
          previous = next;
        }
        if (!arrived) continue;

        st_ExtendRecord(mesh, judge, walkedEdges, walkedVertices, side, record);
        for (std::size_t i = 0; i < walkedEdges.size(); ++i) {
          onRecordEdge[walkedEdges[i]] = 1;
          onRecordVertex[walkedVertices[i]] = 1;
        }
        record.SetConnectedVertexID(side, walkedVertices.back());
        record.SetConnectType(side,
                              onFreeBoundary ? BorderEdge::ConnectType_FreeEdge : BorderEdge::ConnectType_BorderEdge);
        break;
      }
    }
    return true;
  });
}

// ---- Short gaps between loose ends ----

/// A loose end of a record: no other record meets or passes its vertex, which is not on the free boundary.
struct LooseEnd {
  std::size_t record = 0;
  int side = 0;
  long long vertex = 0;
  Vec3 point;
  Vec3 outward;  ///< From a vertex a few edges back towards the end.
};

/// The loose ends of the records, in record order, side 0 first. `uses` counts each vertex's places in all records.
std::vector<LooseEnd> st_LooseEnds(tbx::TbmTriangleSet* mesh, const std::vector<BorderEdge>& records,
                                   const std::map<long long, int>& uses) {
  std::vector<LooseEnd> ends;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::deque<long>& vertices = records[r].GetPassedVertexID();
    if (vertices.size() < 2) continue;
    for (int side = 0; side < 2; ++side) {
      if (records[r].IsOnFreeEdge(side)) continue;
      const long long vertex = records[r].GetConnectedVertexID(side);
      const auto found = uses.find(vertex);
      if (found == uses.end() || found->second != 1) continue;
      const std::size_t back = std::min(kEndDirectionEdges, vertices.size() - 1);
      const long long behind = side == 0 ? vertices[back] : vertices[vertices.size() - 1 - back];
      LooseEnd end{r, side, vertex, {}, {}};
      Vec3 from;
      if (!st_Point(mesh, vertex, end.point) || !st_Point(mesh, behind, from)) continue;
      end.outward = end.point - from;
      ends.push_back(end);
    }
  }
  return ends;
}

/// The mesh edges of the shortest path from one vertex to another that enters no vertex in `avoid`, and their
/// vertices after the first; empty when there is none of at most `mostEdges` edges over unmarked edges.
std::pair<std::vector<long>, std::vector<long>> st_BridgePath(tbx::TbmTriangleSet* mesh, const Judge& judge,
                                                              long long from, long long to,
                                                              const std::set<MhwVertexP>& avoid,
                                                              std::size_t mostEdges) {
  MhwPolyline path;
  if (mhns::g_GetShortestPathThroughVertex(mesh, MhwVertexP(mesh, static_cast<int>(from)),
                                           MhwVertexP(mesh, static_cast<int>(to)), avoid, path) != 0) {
    return {};
  }
  std::vector<long> edges;
  std::vector<long> vertices;
  long long previous = from;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const MhSimplex& simplex = path[i].simplex();
    if (!simplex.IsVertex()) return {};
    const long long vertex = simplex.index();
    const int edge = mesh->FindEdge(static_cast<int>(previous), static_cast<int>(vertex));
    if (edge < 0 || judge.IsEdgeBorder(edge)) return {};
    edges.push_back(edge);
    vertices.push_back(static_cast<long>(vertex));
    previous = vertex;
  }
  if (edges.empty() || edges.size() > mostEdges || previous != to) return {};
  return {edges, vertices};
}

}  // namespace

bool BridgeShortGaps(MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge,
                     const mhns::MhEdgeAngleContainer& angles, double zeroTolerance, double joinDegrees,
                     double sharpDegrees) {
  return kLog.Guarded("BridgeShortGaps", false, [&] {
    const bool noisy = data.IsNoisyScan() && data.GetScanStraysScatter();
    const double shortGap = kBridgeGapEdges * data.GetAverageEdgeLength();
    const double gapLimit = noisy ? kNoisyBridgeGapEdges * data.GetAverageEdgeLength() : shortGap;
    const std::size_t mostEdges = noisy ? kNoisyBridgeMostEdges : kBridgeMostEdges;
    // A short bridge needs the mean angle of a crease between planar areas, a wide one that of a sharp edge's chain.
    const auto sharpEnough = [&](double distance, const std::vector<long>& edges) {
      const double least = distance <= shortGap && edges.size() <= kBridgeMostEdges ? kMinMeanAngleBetweenAreas
                                                                                    : kHalfAngleShare * sharpDegrees;
      return st_MeanDegrees(mesh, angles, edges) > least;
    };
    if (!(gapLimit > 0.0)) return true;
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    std::map<long long, int> uses;
    for (const BorderEdge& record : records) {
      for (const long vertex : record.GetPassedVertexID()) ++uses[vertex];
    }
    const std::vector<LooseEnd> ends = st_LooseEnds(mesh, records, uses);
    std::set<MhwVertexP> onRecords;
    for (const auto& [vertex, count] : uses) onRecords.emplace(mesh, static_cast<int>(vertex));

    const auto pointsAt = [&](const Vec3& direction, const Vec3& towards) {
      double turn = 0.0;
      return hxVecRad(zeroTolerance, direction, towards, &turn) == 0 && turn * kDegreesPerRadian < joinDegrees;
    };
    // The ends near each other are found through a tree, not by trying every pair: a noisy scan leaves tens of
    // thousands. It is asked a little farther than the gap, which the test below then holds to exactly.
    KdTree near;
    near.Reserve(ends.size());
    for (std::size_t e = 0; e < ends.size(); ++e) near.Add(ends[e].point, e);
    near.Build();
    std::vector<bool> bridged(ends.size(), false);
    for (std::size_t a = 0; a < ends.size(); ++a) {
      if (bridged[a]) continue;
      const LooseEnd& first = ends[a];
      // The partners, nearest first, and among equals in the order of the ends.
      std::vector<std::pair<double, std::size_t>> partners;
      for (const KdTree::Record& found : near.SearchInRadius(first.point, kNearSearchShare * gapLimit)) {
        const std::size_t b = found.index;
        if (b == a || bridged[b]) continue;
        const Vec3 gap = ends[b].point - first.point;
        const double distance = Length(gap);
        if (distance > gapLimit || !pointsAt(first.outward, gap) || !pointsAt(ends[b].outward, -1.0 * gap)) continue;
        partners.emplace_back(distance, b);
      }
      std::ranges::sort(partners);
      for (const auto& [distance, b] : partners) {
        const LooseEnd& second = ends[b];
        onRecords.erase(MhwVertexP(mesh, static_cast<int>(second.vertex)));
        const auto [edges, vertices] = st_BridgePath(mesh, judge, first.vertex, second.vertex, onRecords, mostEdges);
        onRecords.emplace(mesh, static_cast<int>(second.vertex));
        if (edges.empty()) continue;
        if (!sharpEnough(distance, edges)) continue;

        BorderEdge& record = records[first.record];
        st_ExtendRecord(mesh, judge, edges, vertices, first.side, record);
        for (const long vertex : vertices) onRecords.emplace(mesh, static_cast<int>(vertex));
        record.SetConnectedVertexID(first.side, second.vertex);
        record.SetConnectType(first.side, BorderEdge::ConnectType_BorderEdge);
        bridged[a] = bridged[b] = true;
        break;
      }
    }
    return true;
  });
}

void WriteBorderEdgeArray(const char* stage, tbx::TbmTriangleSet* mesh, const std::vector<BorderEdge>& records) {
  const mhns::DebugFileOpen edgeFile(mhns::Format("%s.txt", stage).c_str());
  if (edgeFile.GetFileP() == nullptr) return;
  for (const BorderEdge& record : records) {
    std::int32_t rgb[3] = {0, 0, 0};
    ConvertIdToRgb(ZarGeomUtil::GetRandomColor(), rgb);
    long colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = std::min(255L, static_cast<long>(rgb[c] * kColourScale));
    for (const long edge : record.GetPassedEdgeID()) {
      tbx::TbmIndex ends[2];
      if (!mesh->GetVertexFromEdge(edge, ends, true)) {
        kLog.Failed("GetVertexFromEdge");
        return;
      }
      Vec3 first;
      Vec3 second;
      if (!st_Point(mesh, ends[0], first) || !st_Point(mesh, ends[1], second)) {
        kLog.Failed("GetVertexPoint");
        return;
      }
      for (const double share : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Vec3 point = (1.0 - share) * first + share * second;
        edgeFile.Print("%f, %f, %f, %ld, %ld, %ld\n", point.x, point.y, point.z, colour[0], colour[1], colour[2]);
      }
    }
  }
  const mhns::DebugFileOpen terminalFile(mhns::Format("%s_Terminal.txt", stage).c_str());
  for (const BorderEdge& record : records) {
    for (int end = 0; end < 2; ++end) {
      Vec3 point;
      if (!st_Point(mesh, record.GetConnectedVertexID(end), point)) {
        kLog.Failed("GetVertexPoint");
        return;
      }
      terminalFile.Print("%f, %f, %f\n", point.x, point.y, point.z);
    }
  }
}

}  // namespace mhns::border

bool RvExtractBorder::ExtractSharpEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh,
                                       const std::vector<double>& tolerances) {
  using namespace mhns::border;
  if (tolerances.size() < 2) return kLog.Failed("tolerances");
  return kLog.Guarded("RvExtractBorder::ExtractSharpEdge", false, [&] {
    const double sharpDegrees = tolerances[0];
    const double minLength = tolerances[1];
    const double zeroTolerance = data.GetZeroTol();
    Judge& judge = data.ModifyJudgeEdgeBorder();
    MH_VERIFY(judge.IsAttached());

    mhns::MhEdgeAngleContainer angles(mesh);
    const bool seekSharpEdges = data.IsExtractSharpEdge();
    if (seekSharpEdges) angles.Calc();
    // The bridging of gaps asks whether the scan is noisy; the traces measure it again on the mesh as they find it.
    if (seekSharpEdges) data.CalcScanNoise();
    std::vector<PlanarArea> areas;
    if (seekSharpEdges) {
      if (const long code = ExtractPlanarArea(mesh, angles, kPlanarAngle, kPlanarRatio, areas)) {
        kLog.FailedWith(code, "ExtractPlanarArea");
      }
      if (const long code =
              st_CreateSharpEdgeBetweenPlanarArea(data, mesh, judge, angles, areas, kMinMeanAngleBetweenAreas)) {
        kLog.FailedWith(code, "st_CreateSharpEdgeBetweenPlanarArea");
      }
      WriteBorderEdgeArray("BorderEdge_0_Plane_Plane", mesh, data.GetBorderEdgeArray());

      if (!st_CreateSharpEdgeFromAngle(data, mesh, judge, angles, zeroTolerance, sharpDegrees)) {
        return kLog.Failed("st_CreateSharpEdgeFromAngle");
      }
      WriteBorderEdgeArray("BorderEdge_1_SharpEdge_Org", mesh, data.GetBorderEdgeArray());
      if (!areas.empty()) {
        if (!st_CreateConnectingSharpEdgeByPlanarAreaBoundary(data, mesh, judge, areas)) {
          return kLog.Failed("st_CreateConnectingSharpEdgeByPlanarAreaBoundary");
        }
        WriteBorderEdgeArray("BorderEdge_2_with_PABnd", mesh, data.GetBorderEdgeArray());
      }
      if (!BridgeShortGaps(data, mesh, judge, angles, zeroTolerance, kJoinShare * sharpDegrees, sharpDegrees)) {
        return kLog.Failed("BridgeShortGaps");
      }
    }
    if (!CompleteSharpEdgeTopology(zeroTolerance, sharpDegrees, kJoinShare * sharpDegrees, minLength, data, mesh,
                                   judge)) {
      return kLog.Failed("st_CompleteSharpEdgeTopology");
    }
    WriteBorderEdgeArray("BorderEdge_3_Sharp_connect", mesh, data.GetBorderEdgeArray());
    return true;
  });
}
