#include "mh_polygon/partition/Indicator.h"

#include "mh_polygon/MhwPartition.h"

bool mhns::CollectSlopes(const MhwVertexP& vertex, float value, unsigned long slot, std::vector<Slope>& slopes) {
  slopes.clear();
  if (vertex.edges().empty()) return true;
  std::vector<MhwEdgeP> fan;
  if (!kPartitionLog.Assert(vertex.GetEdgesInOrder(fan))) return false;
  slopes.reserve(fan.size());
  for (const MhwEdgeP& edge : fan) {
    const std::optional<float> other = IndicatorAt(edge.GetAnotherVertex(vertex), slot);
    if (other && *other != value) slopes.emplace_back(*other - value, edge.index());
  }
  return true;
}

unsigned long MhwPartition::CalcIndicatorFunc(VtxIndicatorFuncAdapter& adapter) {
  mhns::VertexWorkDataManager<float> indicator(m_mesh);
  if (!indicator.IsAttached()) return mhns::kNoSlot;
  for (const MhwVertexP vertex : m_mesh.vertices()) {
    float value = 0;
    if (adapter.GetIndicatorValue(vertex, &value)) indicator.Set(vertex, value);
  }
  return indicator.Release();
}
