// Segment counts of the edges of four-sided faces, balanced so that opposite sides of every face agree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");

/// Below this length per segment an edge is not divided further, unless the model says otherwise.
constexpr double kDefaultMinSegLength = 0.01;

/// Appends the kernel index of each edge of the side, in side order.
long st_GetEdgeIdsOfSequence(const ZarEdgeSequence& side, std::vector<long>& edgeIds) {
  for (_YX_EDGE* edge : side.EdgeHandles()) {
    long index = 0;
    if (!edge || yx_getidx(edge, &index) != 0) return 1;
    edgeIds.push_back(index);
  }
  return 0;
}

/// The length of one segment of the edge at its present count; an edge without segments counts as undivided.
double st_SegLength(long edgeId, std::map<long, double>& lengths, std::map<long, long>& numSeg) {
  const long count = numSeg[edgeId];
  return count > 0 ? lengths[edgeId] / static_cast<double>(count) : std::numeric_limits<double>::infinity();
}

/// The length that one segment of the edge would have with one segment more.
double st_SegLengthAfterIncrease(long edgeId, std::map<long, double>& lengths, std::map<long, long>& numSeg) {
  return lengths[edgeId] / static_cast<double>(numSeg[edgeId] + 1);
}

/// One more segment on the edge of the side whose segments are longest, or, in proportion, on the edge whose segments
/// would be longest with one more: the counts of the side's edges then keep to their lengths, and so do the joints.
long st_IncreaseNumSegOnSide(const std::vector<long>& edgeIds, std::map<long, double>& lengths,
                             std::map<long, long>& numSeg, double dMinSegLength, bool inProportion,
                             std::set<long>& changed) {
  if (edgeIds.empty()) return 1;
  const auto key = [&](long edgeId) {
    return inProportion ? st_SegLengthAfterIncrease(edgeId, lengths, numSeg) : st_SegLength(edgeId, lengths, numSeg);
  };
  long chosen = edgeIds.front();
  double best = key(chosen);
  for (std::size_t k = 1; k < edgeIds.size(); ++k) {
    const double length = key(edgeIds[k]);
    if (length > best) {
      best = length;
      chosen = edgeIds[k];
    }
  }
  if (st_SegLength(chosen, lengths, numSeg) < dMinSegLength) return 1;
  long& count = numSeg[chosen];
  if (count >= IgaReplace4SidedFaceSurface::kMaxNumSeg) return 2;
  ++count;
  changed.insert(chosen);
  return 0;
}

/// One segment less on the edge of the side whose segments are shortest, among those that have more than one.
long st_DecreaseNumSegOnSide(const std::vector<long>& edgeIds, std::map<long, double>& lengths,
                             std::map<long, long>& numSeg, std::set<long>& changed) {
  if (edgeIds.empty()) return 1;
  long chosen = 0;
  if (edgeIds.size() == 1) {
    chosen = edgeIds.front();
    if (numSeg[chosen] <= 1) return 2;
  } else {
    // An edge without segments is no candidate either: a count never goes below 1.
    bool found = false;
    double shortest = std::numeric_limits<double>::infinity();
    for (const long edgeId : edgeIds) {
      if (numSeg[edgeId] <= 1) continue;
      const double length = st_SegLength(edgeId, lengths, numSeg);
      if (!found || length < shortest) {
        found = true;
        shortest = length;
        chosen = edgeId;
      }
    }
    if (!found) return 1;
  }
  --numSeg[chosen];
  changed.insert(chosen);
  return 0;
}

long st_TotalNumSeg(const std::vector<long>& edgeIds, std::map<long, long>& numSeg) {
  long total = 0;
  for (const long edgeId : edgeIds) total += numSeg[edgeId];
  return total;
}

/// Makes the totals of two opposite sides equal, one segment at a time.
long st_AdjustNumSegOfOppositeSides(const ZarEdgeSequence& sideA, const ZarEdgeSequence& sideB,
                                    std::map<long, double>& lengths, std::map<long, long>& numSeg, bool bIncrease,
                                    double dMinSegLength, bool inProportion, std::set<long>& changed) {
  std::vector<long> idsA, idsB;
  if (st_GetEdgeIdsOfSequence(sideA, idsA) != 0 || st_GetEdgeIdsOfSequence(sideB, idsB) != 0) return 1;
  const long totalA = st_TotalNumSeg(idsA, numSeg);
  const long totalB = st_TotalNumSeg(idsB, numSeg);
  if (totalA == totalB) return 0;
  const std::vector<long>& shorter = totalA < totalB ? idsA : idsB;
  const std::vector<long>& longer = totalA < totalB ? idsB : idsA;
  for (long step = std::labs(totalB - totalA); step > 0; --step) {
    const long code = bIncrease
                          ? st_IncreaseNumSegOnSide(shorter, lengths, numSeg, dMinSegLength, inProportion, changed)
                          : st_DecreaseNumSegOnSide(longer, lengths, numSeg, changed);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

bool mhns::iga::ReadFaceSides(_YX_FACE* face, std::vector<ZarEdgeSequence>& sides) {
  _YX_LOOP* loop = nullptr;
  return yx_GetFaceFirstLoop(face, &loop) == 0 && loop && ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides) == 0;
}

const std::vector<ZarEdgeSequence>* mhns::iga::SidesOfFace(_YX_FACE* face,
                                                           IgaReplace4SidedFaceSurface::FaceSides* known,
                                                           std::vector<ZarEdgeSequence>& read) {
  if (known) return known->Of(face);
  read.clear();
  return ReadFaceSides(face, read) ? &read : nullptr;
}

namespace {

/// The index and the length of an edge. @return 2 or 3 when its curve or its length cannot be read.
long st_ReadEdgeLength(_YX_EDGE* edge, long* index, double* length) {
  _YX_CURVE* curve = nullptr;
  if (yx_getidx(edge, index) != 0 || yx_GetEdgeCurve(edge, &curve) != 0) return 2;
  return yx_clcvln(curve, length) != 0 ? 3 : 0;
}

/// The segment count that an edge of the length starts with: the length over the width, rounded, and at least 1.
long st_InitialNumSeg(double length, double dPatchWidth) {
  return std::max(1L, static_cast<long>(mhns::g_RoundToNearestInteger(length / dPatchWidth, nullptr)));
}

}  // namespace

const IgaReplace4SidedFaceSurface::FaceSides::OuterEdges& IgaReplace4SidedFaceSurface::FaceSides::OuterOf(
    _YX_FACE* face) {
  const auto [entry, added] = m_outer.try_emplace(face);
  OuterEdges& outer = entry->second;
  if (!added) return outer;
  _YX_LOOP* loop = nullptr;
  KernelArray<_YX_EDGE*> edges;
  if (yx_GetFaceFirstOuterLoop(face, &loop) != 0 || !loop) {
    outer.code = 10;
  } else if (yx_CollectAllEdgeInLoop(loop, edges.countOut(), edges.out()) != 0) {
    outer.code = 11;
  }
  for (std::size_t k = 0; outer.code == 0 && k < edges.size(); ++k) {
    long index = 0;
    double length = 0;
    outer.code = st_ReadEdgeLength(edges[k], &index, &length);
    if (outer.code == 0) outer.lengths.emplace_back(index, length);
  }
  return outer;
}

const std::vector<ZarEdgeSequence>* IgaReplace4SidedFaceSurface::FaceSides::Of(_YX_FACE* face) {
  const auto [entry, added] = m_sides.try_emplace(face);
  if (added) {
    std::vector<ZarEdgeSequence> sides;
    if (mhns::iga::ReadFaceSides(face, sides)) entry->second = std::move(sides);
  }
  return entry->second ? &*entry->second : nullptr;
}

double mhns::g_RoundToNearestInteger(double value, double* remainder) {
  const double rounded = static_cast<double>(static_cast<std::int32_t>(std::floor(value + 0.5)));
  if (remainder) *remainder = value - rounded;
  return rounded;
}

long IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(long faceCount, _YX_FACE** faces, double dPatchWidth,
                                                       std::map<long, double>& lengths, std::map<long, long>& numSeg,
                                                       FaceSides* known) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg", mhns::kUnexpectedException, [&]() -> long {
    if (!(dPatchWidth > 0)) return 1;
    FaceSides local;
    FaceSides* const sides = known ? known : &local;
    // The loops of all faces are read before the length of any edge. An edge's entries depend on its length alone, so
    // those of an edge that two faces share are written twice alike.
    std::vector<const FaceSides::OuterEdges*> outer;
    for (long i = 0; i < faceCount; ++i) {
      outer.push_back(&sides->OuterOf(faces[i]));
      if (outer.back()->code >= 10) return outer.back()->code;
    }
    for (const FaceSides::OuterEdges* edges : outer) {
      for (const auto& [index, length] : edges->lengths) {
        lengths[index] = length;
        numSeg[index] = st_InitialNumSeg(length, dPatchWidth);
      }
      if (edges->code != 0) return edges->code;
    }
    return 0L;
  });
}

long IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(long faceCount, _YX_FACE** faces,
                                                        std::map<long, double>& lengths, std::map<long, long>& numSeg,
                                                        bool bIncrease, std::set<long>& errorFaces, FaceSides* sides,
                                                        bool inProportion) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg", mhns::kUnexpectedException, [&]() -> long {
    std::set<long> fourSided;
    for (long i = 0; i < faceCount; ++i) {
      long index = 0;
      if (yx_getidx(faces[i], &index) == 0) fourSided.insert(index);
    }
    // Counts only grow, or only shrink, within one call, so the queue runs dry.
    std::set<long> queue = fourSided;
    while (!queue.empty()) {
      const long index = *queue.begin();
      _YX_FACE* face = nullptr;
      if (yx_ckfcid(index, &face) != 0 || !face) return 1;
      queue.erase(queue.begin());
      std::set<long> touched;
      if (AdjustPassPntInFace(face, fourSided, lengths, numSeg, bIncrease, touched, sides, inProportion) == 0) {
        queue.insert(touched.begin(), touched.end());
      } else {
        errorFaces.insert(index);
      }
    }
    return 0;
  });
}

long IgaReplace4SidedFaceSurface::AdjustPassPntInFace(_YX_FACE* face, std::set<long>& fourSidedFaces,
                                                      std::map<long, double>& lengths, std::map<long, long>& numSeg,
                                                      bool bIncrease, std::set<long>& touched, FaceSides* known,
                                                      bool inProportion) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::AdjustPassPntInFace", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {};
    if (yx_GetTol(tolerances) != 0) return 1;
    double dMinSegLength = kDefaultMinSegLength;
    if (yx_GetTolByIndex(0, &dMinSegLength) != 0) return 2;

    std::vector<ZarEdgeSequence> read;
    const std::vector<ZarEdgeSequence>* const split = mhns::iga::SidesOfFace(face, known, read);
    if (!split) return 3;
    const std::vector<ZarEdgeSequence>& sides = *split;
    if (sides.size() != 4) return 4;

    std::set<long> changed;
    if (st_AdjustNumSegOfOppositeSides(sides[0], sides[2], lengths, numSeg, bIncrease, dMinSegLength, inProportion,
                                       changed) != 0)
      return 5;
    if (st_AdjustNumSegOfOppositeSides(sides[1], sides[3], lengths, numSeg, bIncrease, dMinSegLength, inProportion,
                                       changed) != 0)
      return 6;

    touched.clear();
    long self = -1;
    yx_getidx(face, &self);
    for (const long edgeId : changed) {
      _YX_EDGE* edge = nullptr;
      if (yx_ckegid(edgeId, &edge) != 0 || !edge) continue;
      KernelArray<_YX_FACE*> neighbours;
      if (yx_GetEdgeAllFace(edge, neighbours.countOut(), neighbours.out()) != 0) continue;
      for (_YX_FACE* neighbour : neighbours) {
        long index = 0;
        if (yx_getidx(neighbour, &index) != 0 || index == self) continue;
        if (fourSidedFaces.contains(index)) touched.insert(index);
      }
    }
    return 0;
  });
}

void IgaReplace4SidedFaceSurface::DebugPassPnt(const char* path, std::map<long, long>& numSeg) {
  kLog.Guarded("IgaReplace4SidedFaceSurface::DebugPassPnt", [&] {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    if (!path || !*path) return;
    std::FILE* file = std::fopen(path, "w");
    if (!file) return;
    for (const auto& [edgeId, count] : numSeg) {
      _YX_EDGE* edge = nullptr;
      _nw_curv* curve = nullptr;
      if (count <= 0 || yx_ckegid(edgeId, &edge) != 0 || !edge || yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve)
        continue;
      for (long i = 0; i <= count; ++i) {
        Vec3 point{};
        if (yx_gtptvc(tolerances, 0, static_cast<double>(i) / static_cast<double>(count), curve, point) != 0) continue;
        std::fprintf(file, "%lf %lf %lf\n", point.x, point.y, point.z);
      }
    }
    std::fclose(file);
  });
}
