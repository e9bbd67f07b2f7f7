#include <cstdint>
#include <vector>

#include "kernel/Editing.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"

// The loops of a base region as polylines and as kernel edges, and the upkeep of those edges while the kernel splits
// them.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using EdgeLoops = std::vector<std::vector<ZarEdgeSequence>>;

/// Where a sequence uses the edge to divide, and in which direction.
struct Occurrence {
  std::size_t loop = 0;
  std::size_t sequence = 0;
  long position = 0;
  long direction = YX_DIR_FORWARD;
};

/// The uses of an edge in one sequence, by position.
void st_FindUses(const ZarEdgeSequence& sequence, const _YX_EDGE* edge, std::size_t loop, std::size_t index,
                 std::vector<Occurrence>& found) {
  for (long position = 0; position < sequence.CountEdge(); ++position) {
    const ZarEdgeDir directed = sequence.GetDirectedEdge(position);
    if (directed.GetEdge() == edge) found.push_back({loop, index, position, directed.m_dir});
  }
}

/// What takes the place of a use: the two halves, in the use's direction.
ZarEdgeSequence st_HalvesFor(long direction, _YX_EDGE* const* halves) {
  if (direction == YX_DIR_FORWARD) {
    return ZarEdgeSequence({{halves[0], YX_DIR_FORWARD}, {halves[1], YX_DIR_FORWARD}});
  }
  return ZarEdgeSequence({{halves[1], direction}, {halves[0], direction}});
}

/// Replaces the uses found, in order. A sequence that used the edge more than once has grown by one in front of each
/// later use when that is reached.
void st_ReplaceUses(const std::vector<Occurrence>& uses, _YX_EDGE* const* halves, const auto& sequenceOf) {
  for (std::size_t k = 0; k < uses.size(); ++k) {
    long shift = 0;
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
      if (uses[earlier].loop == uses[k].loop && uses[earlier].sequence == uses[k].sequence) ++shift;
    }
    sequenceOf(uses[k]).ReplaceAt(uses[k].position + shift, st_HalvesFor(uses[k].direction, halves));
  }
}

}  // namespace

long MhwReverseUtil::GetBoundaryEdgePolyLoop(const double* /*tolerances*/, tbx::TbmTriangleSet* /*mesh*/,
                                             const std::vector<MhwBaseRegion::BoundaryEdgeIDDir>& loop,
                                             const MhwReverseData& model, MhwPolyline& polyline,
                                             std::vector<std::uint64_t>& interference) {
  return kLog.Guarded("GetBoundaryEdgePolyLoop", mhns::kUnexpectedException, [&]() -> long {
    std::vector<MhwPolyline> pieces;
    std::uint64_t offset = 0;
    for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) {
      const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(use.GetBoundaryEdgeID());
      MhwPolyline piece = edge.GetPolyline();
      if (!use.IsForward()) piece.Reverse();
      const std::uint64_t count = piece.GetSize();
      if (edge.IsInterfere() && count > 0) {
        for (std::uint64_t k = 0; k + 1 < count; ++k) interference.push_back(offset + k);
        if (pieces.empty()) interference.push_back(count - 1);
      }
      if (count > 0) offset += count - 1;
      pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) return kLog.Error("empty!");

    MhwPolyline joined = pieces.front();
    for (std::size_t k = 1; k < pieces.size(); ++k) joined.Concatenate(pieces[k]);
    if (!joined.IsAjusted()) return kLog.Error("IsAjusted false!");
    polyline = std::move(joined);
    return 0L;
  });
}

long MhwReverseUtil::DivideEdgeWithMaintainance(const double* tolerances, EdgeLoops& loops,
                                                std::vector<ZarEdgeSequence>& flatLoops, _YX_EDGE* edge,
                                                double parameter, _YX_EDGE* halves[2]) {
  return kLog.Guarded("DivideEdgeWithMaintainance", mhns::kUnexpectedException, [&]() -> long {
    // Both searches come before the kernel is touched, so that a miss changes nothing.
    std::vector<Occurrence> inLoops;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      for (std::size_t j = 0; j < loops[i].size(); ++j) st_FindUses(loops[i][j], edge, i, j, inLoops);
    }
    if (inLoops.empty()) return kLog.Error("no corresponding edge");
    std::vector<Occurrence> inFlat;
    for (std::size_t s = 0; s < flatLoops.size(); ++s) st_FindUses(flatLoops[s], edge, 0, s, inFlat);
    if (inFlat.empty()) return kLog.Error("no corresponding edge");

    _YX_EDGE* pieces[2] = {nullptr, nullptr};
    if (yx_Break1EdgeTo2_2(edge, parameter, tolerances[0], &pieces[0], &pieces[1]) != 0 || !pieces[0] || !pieces[1]) {
      return kLog.Error("yx_Break1EdgeTo2_2", 2);
    }
    st_ReplaceUses(inLoops, pieces,
                   [&](const Occurrence& use) -> ZarEdgeSequence& { return loops[use.loop][use.sequence]; });
    st_ReplaceUses(inFlat, pieces, [&](const Occurrence& use) -> ZarEdgeSequence& { return flatLoops[use.sequence]; });
    if (halves) {
      halves[0] = pieces[0];
      halves[1] = pieces[1];
    }
    return 0L;
  });
}

long MhwReverseUtil::UpdateBoundaryEdgeLoopByEdgeSequenceArray(const EdgeLoops& loops, const MhwBaseRegion& region,
                                                               std::vector<MhwReverseData::BoundaryEdge>& edges) {
  return kLog.Guarded("UpdateBoundaryEdgeLoopByEdgeSequenceArray", mhns::kUnexpectedException, [&] {
    const std::vector<MhwBaseRegion::Loop>& regionLoops = region.GetBoundaryEdgeIDDirArrayArray();
    for (std::size_t l = 0; l < regionLoops.size(); ++l) {
      for (std::size_t j = 0; j < regionLoops[l].size(); ++j) {
        const MhwBaseRegion::BoundaryEdgeIDDir& use = regionLoops[l][j];
        ZarEdgeSequence sequence = loops.at(l).at(j);
        if (!use.IsForward()) sequence.Reverse();
        edges.at(use.GetBoundaryEdgeID()).SetZarEdgeArray(sequence.edges());
      }
    }
    return 0L;
  });
}
