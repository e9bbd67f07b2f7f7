// Break positions carried across four-sided faces, so that opposite sides break at the same segments.

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");

/// Totals of opposite sides that differ.
constexpr long kUnequalTotals = 101;

/// Records a position of the side, counted from its start, as an insert point of the edge that holds it.
long st_AddInsertPntOnSide(const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                           std::map<long, std::vector<long>>& insertPoints, long position, std::set<long>& changed) {
  long offset = 0;
  for (const ZarEdgeDir& directed : side) {
    const long edgeId = mhns::iga::EdgeIndex(directed.GetEdge());
    const long n = numSeg[edgeId];
    if (position < offset + n) {
      const long local = position - offset;
      std::vector<long>& points = insertPoints[edgeId];
      const long point = directed.m_dir == YX_DIR_FORWARD ? local : n - local;
      points.insert(std::ranges::upper_bound(points, point), point);
      changed.insert(edgeId);
      return 0;
    }
    offset += n;
  }
  return 0;
}

/// Gives each of two opposite sides the break positions of the other. The second side runs the other way round the
/// loop, so it is compared reversed.
long st_AdjustInsertPntOfOppositeSides(const ZarEdgeSequence& sideA, const ZarEdgeSequence& sideB,
                                       std::map<long, long>& numSeg, std::map<long, std::vector<long>>& insertPoints,
                                       std::set<long>& changed) {
  ZarEdgeSequence reversedB = sideB;
  reversedB.Reverse();
  long totalA = 0, totalB = 0;
  std::vector<long> positionsA, positionsB;
  mhns::iga::st_GetBoundaryInsertPositions(sideA, numSeg, insertPoints, &totalA, &positionsA);
  mhns::iga::st_GetBoundaryInsertPositions(reversedB, numSeg, insertPoints, &totalB, &positionsB);
  if (totalA != totalB) return kUnequalTotals;
  // Each side takes the positions that the other held before either took any. Where counts run away round a chain of
  // faces a side holds thousands, and this is asked again at every face that the breaks spread to: the positions of a
  // side come in order, so the two lists are walked side by side, where a search of one in the other for each
  // position cost a logarithm more.
  const auto missing = [](const std::vector<long>& from, const std::vector<long>& held) {
    std::vector<long> absent;
    if (std::ranges::is_sorted(from) && std::ranges::is_sorted(held)) {
      auto next = held.begin();
      for (const long position : from) {
        while (next != held.end() && *next < position) ++next;
        if (next == held.end() || *next != position) absent.push_back(position);
      }
    } else {
      std::vector<long> sorted = held;
      std::ranges::sort(sorted);
      for (const long position : from)
        if (!std::ranges::binary_search(sorted, position)) absent.push_back(position);
    }
    return absent;
  };
  const std::vector<long> toB = missing(positionsA, positionsB), toA = missing(positionsB, positionsA);
  for (const long position : toB) st_AddInsertPntOnSide(reversedB, numSeg, insertPoints, position, changed);
  for (const long position : toA) st_AddInsertPntOnSide(sideA, numSeg, insertPoints, position, changed);
  return 0;
}

}  // namespace

void mhns::iga::SpreadInsertPoints(const std::set<long>& faces, std::map<long, long>& numSeg,
                                   std::map<long, std::vector<long>>& insertPoints,
                                   IgaReplace4SidedFaceSurface::FaceSides* sides,
                                   const std::function<bool(const std::set<long>& touched)>& stop,
                                   const std::set<long>& passedOver) {
  for (std::set<long> queue = faces; !queue.empty();) {
    const long index = *queue.begin();
    queue.erase(queue.begin());
    _YX_FACE* face = nullptr;
    if (passedOver.contains(index) || yx_ckfcid(index, &face) != 0 || !face) continue;
    std::set<long> touched;
    if (IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(face, numSeg, insertPoints, touched, sides) != 0) continue;
    if (stop && stop(touched)) return;
    queue.insert(touched.begin(), touched.end());
  }
}

double IgaReplace4SidedFaceSurface::PiecesAtMost(_YX_FACE* face, std::map<long, long>& numSeg,
                                                 const std::map<long, std::vector<long>>& insertPoints,
                                                 FaceSides& sides) {
  const std::vector<ZarEdgeSequence>* const split = sides.Of(face);
  if (!split || split->size() != 4) return 1;
  double pieces = 1;
  for (const ZarEdgeSequence* side : {&(*split)[0], &(*split)[1]}) {
    std::size_t breaks = 0;
    for (std::size_t k = 0; k < side->size(); ++k) {
      const long edge = mhns::iga::EdgeIndex((*side)[k].GetEdge());
      // The count is read as the pieces read it, which gives an edge without one a count of 0.
      numSeg[edge];
      if (const auto points = insertPoints.find(edge); points != insertPoints.end()) breaks += points->second.size();
      if (k + 1 < side->size()) ++breaks;
    }
    pieces *= static_cast<double>(breaks + 1);
  }
  return pieces;
}

double mhns::iga::PiecesAtSpreadBreaks(const std::set<long>& faces, const std::map<long, long>& numSeg,
                                       IgaReplace4SidedFaceSurface::FaceSides& sides,
                                       std::map<long, std::vector<long>>* insertPoints,
                                       const std::set<long>& passedOver, const std::function<bool()>& stopWanted) {
  if (stopWanted && stopWanted()) return -1;
  std::map<long, long> counts = numSeg;
  std::map<long, std::vector<long>> local;
  std::map<long, std::vector<long>>& spread = insertPoints ? *insertPoints : local;
  bool stopped = false;
  SpreadInsertPoints(
      faces, counts, spread, &sides,
      [&](const std::set<long>&) {
        stopped = stopWanted && stopWanted();
        return stopped;
      },
      passedOver);
  if (stopped) return -1;
  // The pieces of each face are whole numbers, and so is their sum in any order.
  double pieces = 0;
  for (const long index : faces) {
    _YX_FACE* face = nullptr;
    if (yx_ckfcid(index, &face) == 0 && face)
      pieces += IgaReplace4SidedFaceSurface::PiecesAtBreaks(face, counts, spread, sides);
  }
  return pieces;
}

double IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(const std::set<long>& faces,
                                                         const std::map<long, long>& numSeg, FaceSides& sides,
                                                         std::map<long, std::vector<long>>* insertPoints,
                                                         const std::set<long>& passedOver,
                                                         const std::function<bool()>& stopWanted) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks", -1.0, [&] {
    return mhns::iga::PiecesAtSpreadBreaks(faces, numSeg, sides, insertPoints, passedOver, stopWanted);
  });
}

double IgaReplace4SidedFaceSurface::PiecesAtBreaks(_YX_FACE* face, std::map<long, long>& numSeg,
                                                   const std::map<long, std::vector<long>>& insertPoints,
                                                   FaceSides& sides) {
  const std::vector<ZarEdgeSequence>* const split = sides.Of(face);
  if (!split || split->size() != 4) return 1;
  double pieces = 1;
  std::vector<long> breaks;
  for (const ZarEdgeSequence* side : {&(*split)[0], &(*split)[1]}) {
    breaks.clear();
    long offset = 0;
    for (std::size_t k = 0; k < side->size(); ++k) {
      const long edge = mhns::iga::EdgeIndex((*side)[k].GetEdge()), count = numSeg[edge];
      if (const auto points = insertPoints.find(edge); points != insertPoints.end()) {
        for (const long point : points->second)
          breaks.push_back(offset + ((*side)[k].m_dir == YX_DIR_FORWARD ? point : count - point));
      }
      if (k + 1 < side->size()) breaks.push_back(offset + count);
      offset += count;
    }
    // The distinct positions.
    std::ranges::sort(breaks);
    const auto repeated = std::ranges::unique(breaks);
    breaks.erase(repeated.begin(), repeated.end());
    pieces *= static_cast<double>(breaks.size() + 1);
  }
  return pieces;
}

void mhns::iga::st_GetBoundaryInsertPositions(const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                                              std::map<long, std::vector<long>>& insertPoints, long* total,
                                              std::vector<long>* positions) {
  long offset = 0;
  for (long k = 0; k < side.CountEdge(); ++k) {
    const long edgeId = EdgeIndex(side[k].GetEdge());
    const long n = numSeg[edgeId];
    const std::vector<long>& points = insertPoints[edgeId];
    if (side[k].m_dir == YX_DIR_FORWARD) {
      for (const long point : points) positions->push_back(offset + point);
    } else {
      for (auto point = points.rbegin(); point != points.rend(); ++point) positions->push_back(offset + n - *point);
    }
    if (k + 1 < side.CountEdge()) positions->push_back(offset + n);
    offset += n;
  }
  *total = offset;
}

long IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(_YX_FACE* face, std::map<long, long>& numSeg,
                                                        std::map<long, std::vector<long>>& insertPoints,
                                                        std::set<long>& touched, FaceSides* known) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::AdjustInsertPntInFace", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {};
    if (yx_GetTol(tolerances) != 0) return 1;
    double coincidence = 0.01;
    if (yx_GetTolByIndex(0, &coincidence) != 0) return 2;

    std::vector<ZarEdgeSequence> read;
    const std::vector<ZarEdgeSequence>* const split = mhns::iga::SidesOfFace(face, known, read);
    if (!split) return 3;
    const std::vector<ZarEdgeSequence>& sides = *split;
    if (sides.size() != 4) return 4;

    std::set<long> changed;
    if (st_AdjustInsertPntOfOppositeSides(sides[0], sides[2], numSeg, insertPoints, changed) != 0) return 5;
    if (st_AdjustInsertPntOfOppositeSides(sides[1], sides[3], numSeg, insertPoints, changed) != 0) return 6;

    // Every other face on a changed edge, four-sided or not: those that are not drop out when they are visited.
    touched.clear();
    long self = -1;
    yx_getidx(face, &self);
    for (const long edgeId : changed) {
      _YX_EDGE* edge = nullptr;
      if (yx_ckegid(edgeId, &edge) != 0 || !edge) return 10;
      KernelArray<_YX_FACE*> neighbours;
      if (yx_GetEdgeAllFace(edge, neighbours.countOut(), neighbours.out()) != 0) continue;
      for (_YX_FACE* neighbour : neighbours) {
        long index = -1;
        if (yx_getidx(neighbour, &index) == 0 && index != self) touched.insert(index);
      }
    }
    return 0L;
  });
}

void IgaReplace4SidedFaceSurface::DebugInsPnt(const char* path, std::map<long, long>& numSeg,
                                              std::map<long, std::vector<long>>& insertPoints) {
  kLog.Guarded("IgaReplace4SidedFaceSurface::DebugInsPnt", [&] {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (!path || !*path) return;
    std::FILE* file = std::fopen(path, "w");
    if (!file) return;
    for (const auto& [edgeId, points] : insertPoints) {
      const long count = numSeg[edgeId];
      _YX_EDGE* edge = nullptr;
      _nw_curv* curve = nullptr;
      // An edge without segments has no positions to speak of.
      if (count <= 0 || yx_ckegid(edgeId, &edge) != 0 || !edge || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve)
        continue;
      for (const long point : points) {
        Vec3 position{};
        if (yx_gtptvc(tolerances, 0, static_cast<double>(point) / static_cast<double>(count), curve, position) != 0)
          continue;
        std::fprintf(file, "%lf %lf %lf\n", position.x, position.y, position.z);
      }
    }
    std::fclose(file);
  });
}
