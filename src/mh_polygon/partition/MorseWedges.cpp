// The order of slopes and paths round a vertex.

#include <algorithm>

#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

namespace {

/// Of equals, the first is the highest and the last the lowest, as if the values fell a little along the fan.
void st_FindExtreme(Wedge& wedge) {
  wedge.extremeIndex = 0;
  for (std::size_t k = 1; k < wedge.elements.size(); ++k) {
    const bool isHigher = wedge.elements[k].first > wedge.elements[wedge.extremeIndex].first;
    if (isHigher == wedge.isUpper) wedge.extremeIndex = k;
  }
}

void st_CutIntoWedges(const std::vector<mhns::Slope>& slopes, bool isClosedFan, std::list<Wedge>& wedges) {
  for (const mhns::Slope& slope : slopes) {
    const bool isUpper = slope.first > 0;
    if (wedges.empty() || wedges.back().isUpper != isUpper) wedges.emplace_back().isUpper = isUpper;
    wedges.back().elements.push_back(slope);
  }

  const bool beganWithinWedge = isClosedFan && wedges.size() > 1 && wedges.size() % 2 == 1;
  if (beganWithinWedge) {
    std::vector<mhns::Slope>& first = wedges.front().elements;
    first.insert(first.begin(), wedges.back().elements.begin(), wedges.back().elements.end());
    wedges.pop_back();
  }
  for (Wedge& wedge : wedges) st_FindExtreme(wedge);
}

}  // namespace

MhwPartition::VTX_TYPE Complex::GetWedgeListAroundVertex(const MhwVertexP& vertex, unsigned long indicatorSlot,
                                                         std::list<Wedge>& wedges) const {
  wedges.clear();
  if (!vertex) return VTX_INVALID;
  if (vertex.edges().empty()) return VTX_FLAT;
  const auto freeEdges = std::ranges::count_if(vertex.edges(), &MhwEdgeP::IsFree);
  if (freeEdges != 0 && freeEdges != 2) return VTX_INVALID;
  const std::optional<float> value = mhns::IndicatorAt(vertex, indicatorSlot);
  if (!value) return VTX_NO_VALUE;

  std::vector<mhns::Slope> slopes;
  if (!mhns::CollectSlopes(vertex, *value, indicatorSlot, slopes)) return VTX_INVALID;
  if (slopes.empty()) return VTX_FLAT;
  st_CutIntoWedges(slopes, freeEdges == 0, wedges);
  if (wedges.size() == 1) return wedges.front().isUpper ? VTX_MINIMUM : VTX_MAXIMUM;
  return wedges.size() == 2 ? VTX_REGULAR : VTX_SADDLE;
}

bool Complex::GetPathListAroundNodeInOrderInOneWedge(Node* node, const Wedge& wedge, std::size_t first,
                                                     std::size_t last, std::list<Path*>& incoming,
                                                     Path*& outgoing) const {
  if (!kLog.Assert(node != nullptr)) return false;
  outgoing = nullptr;
  const std::size_t count = wedge.elements.size();
  if (!kLog.Assert(first < count && first <= last && last <= count)) return false;

  for (std::size_t k = 0; k < count; ++k) {
    const int edge = wedge.elements[k].second;
    for (Path* path : node->GetPathList()) {
      if (first <= k && k < last && ArrivesBy(path, node, edge)) incoming.push_back(path);
      if (!LeavesBy(path, node, edge)) continue;
      kLog.Assert(outgoing == nullptr);
      outgoing = path;
    }
  }
  return true;
}

bool Complex::ReorderPathListAroundSaddle(Saddle* saddle) const {
  std::vector<MhwEdgeP> fan;
  if (!kLog.Assert(saddle && VertexOf(*this, *saddle).GetEdgesInOrder(fan))) return false;
  const std::list<Path*>& paths = saddle->GetPathList();
  const auto startsHere = [&](const Path* path) { return path && path->GetFirstNode() == saddle; };
  if (!kLog.Assert(std::ranges::all_of(paths, startsHere))) return false;

  std::list<Path*> ordered;
  const auto takeFirst = [&](const auto& matches) {
    if (const auto found = std::ranges::find_if(paths, matches); found != paths.end()) ordered.push_back(*found);
  };
  for (const MhwEdgeP& edge : fan) takeFirst([&](const Path* path) { return LeavesBy(path, saddle, edge.index()); });
  takeFirst(IsLink);
  if (!kLog.Assert(ordered.size() == paths.size())) return false;
  saddle->SetPathList(ordered);
  return true;
}
