#include <algorithm>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "mh_polygon/MhElementSets.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/model/BoundaryEdgeReferenceIndex.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using RegionType = MhwReverseDataDef::RegionType;

/// How an edge that an oriented reference named is replaced.
struct Replacement {
  long oldId;
  const std::vector<long>& newIds;
  const std::vector<bool>& newForward;

  bool ForwardOf(std::size_t k) const { return newForward.empty() || newForward[k]; }
};

/// A list of oriented references rebuilt wherever it names the old edge; `Make` reads and builds one reference of the
/// list's type. @return whether it names the edge; `rebuilt` is left alone when it does not.
template <class Make, class Reference>
bool st_Replace(const Replacement& replacement, const std::vector<Reference>& references,
                std::vector<Reference>& rebuilt) {
  const auto named = [&](const Reference& reference) { return Make::id(reference) == replacement.oldId; };
  if (std::ranges::none_of(references, named)) return false;
  rebuilt.clear();
  rebuilt.reserve(references.size() + replacement.newIds.size());
  for (const Reference& reference : references) {
    if (!named(reference)) {
      rebuilt.push_back(reference);
      continue;
    }
    const std::size_t count = replacement.newIds.size();
    if (Make::forward(reference)) {
      for (std::size_t k = 0; k < count; ++k)
        rebuilt.push_back(Make::build(replacement.newIds[k], replacement.ForwardOf(k)));
    } else {
      for (std::size_t k = count; k-- > 0;)
        rebuilt.push_back(Make::build(replacement.newIds[k], !replacement.ForwardOf(k)));
    }
  }
  return true;
}

/// The pairs (id, forward) of the fillets and vertex blends.
struct PairReference {
  static long id(const std::pair<long, bool>& pair) { return pair.first; }
  static bool forward(const std::pair<long, bool>& pair) { return pair.second; }
  static std::pair<long, bool> build(long id, bool forward) { return {id, forward}; }
};

struct BaseRegionReference {
  static long id(const MhwBaseRegion::BoundaryEdgeIDDir& use) { return use.GetBoundaryEdgeID(); }
  static bool forward(const MhwBaseRegion::BoundaryEdgeIDDir& use) { return use.IsForward(); }
  static MhwBaseRegion::BoundaryEdgeIDDir build(long id, bool forward) { return {id, forward}; }
};

using Index = MhwReverseData::BoundaryEdgeReferenceIndex;
/// Most edges are named by a few lists only.
constexpr std::size_t kUsualPlaces = 8;
using Kind = Index::Kind;
using Place = Index::Place;

/// Rebuilds the list of a fillet, vertex blend or base region at the place, if it still exists and names the old
/// edge. @return whether it did.
bool st_ReplaceAt(MhwReverseData& model, const Replacement& replacement, const Place& place) {
  switch (place.kind) {
    case Kind::Fillet: {
      if (place.record >= static_cast<long>(model.GetFilletArray().size())) return false;
      MhwFillet& fillet = model.ModifyFilletArray()[static_cast<std::size_t>(place.record)];
      const bool rim = place.list < Index::kFTerminalList;
      const long which = rim ? place.list - Index::kRTerminalList : place.list - Index::kFTerminalList;
      std::vector<MhwFillet::EdgeIDPair> pairs;
      if (!st_Replace<PairReference>(
              replacement, rim ? fillet.GetRTerminalEdgeIDPairArray(which) : fillet.GetFTerminalEdgeIDPairArray(which),
              pairs)) {
        return false;
      }
      if (rim) {
        fillet.SetRTerminalEdgeIDPairArray(which, std::move(pairs));
      } else {
        fillet.SetFTerminalEdgeIDPairArray(which, std::move(pairs));
      }
      return true;
    }
    case Kind::VertexBlend: {
      const auto found = model.ModifyVertexBlendMap().find(place.record);
      if (found == model.ModifyVertexBlendMap().end() || place.list >= found->second.GetBoundaryEdgeLoopNum()) {
        return false;
      }
      std::vector<MhwVertexBlend::EdgeIDPair> pairs;
      if (!st_Replace<PairReference>(replacement, found->second.GetBoundaryEdgeIDArray(place.list), pairs)) {
        return false;
      }
      found->second.ModifyBoundaryEdgeIDArray(place.list) = std::move(pairs);
      return true;
    }
    case Kind::BaseRegion: {
      if (place.record >= static_cast<long>(model.GetBaseRegionArray().size())) return false;
      MhwBaseRegion& region = model.ModifyBaseRegion(static_cast<int>(place.record));
      const auto loop = static_cast<std::size_t>(place.list);
      if (loop >= region.GetBoundaryEdgeIDDirArrayArray().size()) return false;
      MhwBaseRegion::Loop uses;
      if (!st_Replace<BaseRegionReference>(replacement, region.GetBoundaryEdgeIDDirArrayArray()[loop], uses)) {
        return false;
      }
      region.ModifyBoundaryEdgeIDDirArrayArray()->at(loop) = std::move(uses);
      return true;
    }
    case Kind::BorderEdge: break;
  }
  return false;
}

bool st_IsFilletOrVertexBlend(RegionType type) {
  return type == MhwReverseDataDef::RegionType_Fillet || type == MhwReverseDataDef::RegionType_VertexBlend;
}

}  // namespace

long MhwReverseUtil::MaintenanceBoundaryEdgeID(MhwReverseData& model, long oldId, const std::vector<long>& newIds,
                                               const std::vector<bool>& newForward) {
  static constexpr const char* kName = "MaintenanceBoundaryEdgeID";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    // Only the lists that the index names can hold the edge, so the cost follows them and not the model. The index
    // is told of every list rewritten here; should anything throw, it stays suspended and is rebuilt at its next use.
    Index& index = model.ModifyBoundaryEdgeReferenceIndex();
    // Read before the index is changed, which happens only once every list has been rewritten.
    const std::vector<Place>& places = index.PlacesOf(model, oldId);
    index.Suspend();
    boost::container::small_vector<Place, kUsualPlaces> rewritten;
    // Once every list is rewritten none names the old edge any more; a refusal leaves it in all but the border edges.
    const auto confirm = [&](bool everywhere) {
      if (everywhere && std::ranges::find(newIds, oldId) == newIds.end()) index.Forget(oldId);
      for (const long newId : newIds) {
        for (const Place& place : rewritten) index.Add(newId, place);
      }
      index.Confirm(model);
    };

    const auto borderEnd =
        std::ranges::find_if(places, [](const Place& place) { return place.kind != Kind::BorderEdge; });
    for (auto place = places.begin(); place != borderEnd; ++place) {
      if (place->record >= static_cast<long>(model.GetBorderEdgeArray().size())) continue;
      MhwReverseData::BorderEdge& border = model.ModifyBorderEdgeArray()[static_cast<std::size_t>(place->record)];
      if (std::ranges::find(border.GetBoundaryEdgeIDArray(), oldId) == border.GetBoundaryEdgeIDArray().end()) continue;
      std::vector<long> ids = border.GetBoundaryEdgeIDArray();
      mhns::g_ReplaceIndex(oldId, newIds, ids);
      border.SetBoundaryEdgeIDArray(ids);
      rewritten.push_back(*place);
    }
    if (!newForward.empty() && newForward.size() != newIds.size()) {
      confirm(false);
      return kLog.Error("invalid input", 1);
    }

    const Replacement replacement{oldId, newIds, newForward};
    for (auto place = borderEnd; place != places.end(); ++place) {
      if (st_ReplaceAt(model, replacement, *place)) rewritten.push_back(*place);
    }
    confirm(true);
    return 0L;
  });
}

long MhwReverseUtil::MergeBoundaryEdges(MhwReverseData& model, long keepId, const std::vector<long>& mergedIds) {
  return kLog.Guarded("MergeBoundaryEdges", mhns::kUnexpectedException, [&] {
    const auto edgeCount = static_cast<long>(model.GetBoundaryEdgeArray().size());
    MH_VERIFY(0 <= keepId && keepId < edgeCount);
    const MhwReverseData::BoundaryEdge& kept = model.GetBoundaryEdge(static_cast<int>(keepId));
    const long start = kept.GetConnectedBoundaryVertexID(0);
    RegionType regionTypes[2] = {kept.GetRegionType(0), kept.GetRegionType(1)};
    long regionIds[2] = {kept.GetRegionID(0), kept.GetRegionID(1)};
    MhwReverseData::BoundaryEdge::Type type = kept.GetType();
    long borderEdgeId = kept.GetBorderEdgeID();

    // The first fillet or vertex blend on a side wins; a base region or an undefined side gives way to it.
    std::vector<bool> forward;
    for (const long mergedId : mergedIds) {
      MH_VERIFY(0 <= mergedId && mergedId < edgeCount);
      const MhwReverseData::BoundaryEdge& merged = model.GetBoundaryEdge(static_cast<int>(mergedId));
      const bool along = merged.GetConnectedBoundaryVertexID(1) != start;
      forward.push_back(along);
      for (long side = 0; side < 2; ++side) {
        if (st_IsFilletOrVertexBlend(regionTypes[side])) continue;
        const long mergedSide = along ? side : 1 - side;
        if (st_IsFilletOrVertexBlend(merged.GetRegionType(mergedSide))) {
          regionTypes[side] = merged.GetRegionType(mergedSide);
          regionIds[side] = merged.GetRegionID(mergedSide);
        }
      }
      if (type != MhwReverseData::BoundaryEdge::Border && merged.GetType() == MhwReverseData::BoundaryEdge::Border) {
        type = MhwReverseData::BoundaryEdge::Border;
        borderEdgeId = merged.GetBorderEdgeID();
      }
    }

    for (std::size_t k = 0; k < mergedIds.size(); ++k) {
      MaintenanceBoundaryEdgeID(model, mergedIds[k], {keepId}, {forward[k]});
      model.RemoveBoundaryEdge(static_cast<int>(mergedIds[k]), false);
    }

    MhwReverseData::BoundaryEdge& result = model.ModifyBoundaryEdge(static_cast<int>(keepId));
    for (long side = 0; side < 2; ++side) result.SetRegion(side, regionTypes[side], regionIds[side]);
    result.SetType(type);
    result.SetBorderEdgeID(borderEdgeId);
    return 0L;
  });
}
