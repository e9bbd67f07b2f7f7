// The index of where the records of the model name boundary edges, and the stamp by which it notices other changes.

#include "reverse/model/BoundaryEdgeReferenceIndex.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::uint64_t> s_boundaryEdgeListStamp{0};

using Index = MhwReverseData::BoundaryEdgeReferenceIndex;

template <class Container>
const void* st_FirstOf(const Container& records) {
  return records.empty() ? nullptr : static_cast<const void*>(&*records.begin());
}

}  // namespace

void mhns::g_TouchBoundaryEdgeLists() noexcept { s_boundaryEdgeListStamp.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t mhns::g_GetBoundaryEdgeListStamp() noexcept {
  return s_boundaryEdgeListStamp.load(std::memory_order_relaxed);
}

MhwReverseData::BoundaryEdgeReferenceIndex& MhwReverseData::ModifyBoundaryEdgeReferenceIndex() {
  if (!m_pzBoundaryEdgeReferenceIndex) m_pzBoundaryEdgeReferenceIndex = std::make_unique<BoundaryEdgeReferenceIndex>();
  return *m_pzBoundaryEdgeReferenceIndex;
}

const std::vector<Index::Place>& Index::PlacesOf(const MhwReverseData& model, long edgeId) {
  static const std::vector<Place> s_none;
  if (!m_current || m_stamp != mhns::g_GetBoundaryEdgeListStamp() || m_shapes != ShapesOf(model)) Rebuild(model);
  const auto found = m_places.find(edgeId);
  return found == m_places.end() ? s_none : found->second;
}

void Index::Add(long edgeId, const Place& place) {
  std::vector<Place>& places = m_places[edgeId];
  const auto at = std::lower_bound(places.begin(), places.end(), place);
  if (at == places.end() || *at != place) places.insert(at, place);
}

void Index::Confirm(const MhwReverseData& model) {
  m_stamp = mhns::g_GetBoundaryEdgeListStamp();
  m_shapes = ShapesOf(model);
  m_current = true;
}

Index::Shapes Index::ShapesOf(const MhwReverseData& model) {
  return {{st_FirstOf(model.m_vzBorderEdge), model.m_vzBorderEdge.size()},
          {st_FirstOf(model.m_vzFillet), model.m_vzFillet.size()},
          {st_FirstOf(model.m_mapVertexBlend), model.m_mapVertexBlend.size()},
          {st_FirstOf(model.m_vzBaseRegion), model.m_vzBaseRegion.size()}};
}

void Index::Rebuild(const MhwReverseData& model) {
  m_places.clear();
  m_places.reserve(model.m_vzBoundaryEdge.size());
  // Records are visited in the order of places, so each edge's places come out ascending; a list that names an edge
  // twice gives one place.
  const auto record = [&](long edgeId, const Place& place) {
    std::vector<Place>& places = m_places[edgeId];
    if (places.empty() || places.back() != place) places.push_back(place);
  };
  for (std::size_t i = 0; i < model.m_vzBorderEdge.size(); ++i) {
    for (const long id : model.m_vzBorderEdge[i].GetBoundaryEdgeIDArray())
      record(id, {Kind::BorderEdge, static_cast<long>(i), 0});
  }
  for (std::size_t i = 0; i < model.m_vzFillet.size(); ++i) {
    const MhwFillet& fillet = model.m_vzFillet[i];
    for (long side = 0; side < 2; ++side) {
      for (const MhwFillet::EdgeIDPair& pair : fillet.GetRTerminalEdgeIDPairArray(side))
        record(pair.first, {Kind::Fillet, static_cast<long>(i), kRTerminalList + side});
    }
    for (long terminal = 0; terminal < 2; ++terminal) {
      for (const MhwFillet::EdgeIDPair& pair : fillet.GetFTerminalEdgeIDPairArray(terminal))
        record(pair.first, {Kind::Fillet, static_cast<long>(i), kFTerminalList + terminal});
    }
  }
  for (const auto& [key, blend] : model.m_mapVertexBlend) {
    for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
      for (const MhwVertexBlend::EdgeIDPair& pair : blend.GetBoundaryEdgeIDArray(loop))
        record(pair.first, {Kind::VertexBlend, key, loop});
    }
  }
  for (std::size_t i = 0; i < model.m_vzBaseRegion.size(); ++i) {
    const std::vector<MhwBaseRegion::Loop>& loops = model.m_vzBaseRegion[i].GetBoundaryEdgeIDDirArrayArray();
    for (std::size_t loop = 0; loop < loops.size(); ++loop) {
      for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loops[loop])
        record(use.GetBoundaryEdgeID(), {Kind::BaseRegion, static_cast<long>(i), static_cast<long>(loop)});
    }
  }
  Confirm(model);
}
