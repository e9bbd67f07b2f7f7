#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {
constexpr mhns::LogSource kLog("mh_polygon/MhDataControl");
}

template <class Handle>
float MhDeviationStore::Values<Handle>::Get(const Handle& element) const {
  if (m_inMap) {
    const auto found = m_map.find(element);
    return found == m_map.end() ? 0.0f : found->second;
  }
  float deviation = 0.0f;
  mhns::ReadWorkData(element, m_slot, &deviation);
  return deviation;
}

template <class Handle>
bool MhDeviationStore::Values<Handle>::Set(const Handle& element, float deviation) {
  if (!m_inMap) return mhns::WriteWorkData(element, m_slot, &deviation);
  m_map[element] = deviation;
  return true;
}

template <class Handle>
float MhDeviationStore::Values<Handle>::Clear(const Handle& element) {
  if (!m_inMap) return Get(element);
  const auto entry = m_map.extract(element);
  return entry ? entry.mapped() : 0.0f;
}

template <class Handle>
bool MhDeviationStore::Values<Handle>::ClearAll(tbx::TbmTriangleSet* container) {
  m_map.clear();
  if (m_inMap) return true;
  m_inMap = true;
  return container && container->DetachWorkData(Handle::kDimension, std::exchange(m_slot, mhns::kNoSlot));
}

template <class Handle>
bool MhDeviationStore::Values<Handle>::MoveToSlot(tbx::TbmTriangleSet* container) {
  if (!m_inMap) return true;
  mhns::WorkDataManager<Handle, float> values(container);
  if (!kLog.Assert(values.IsAttached())) return false;
  for (const auto& [element, deviation] : m_map) {
    // Not every edit clears the value of what it deletes.
    if (element.IsValid() && element.container() == container) values.Set(element, deviation);
  }
  m_slot = values.Release();
  m_inMap = false;
  m_map = {};
  return true;
}

float MhDeviationStore::GetTriangleDeviation(const MhwTriangleP& triangle) const {
  return m_triangleDeviations.Get(triangle);
}

bool MhDeviationStore::SetTriangleDeviation(const MhwTriangleP& triangle, float deviation) {
  return m_triangleDeviations.Set(triangle, deviation);
}

float MhDeviationStore::ClearTriangleDeviation(const MhwTriangleP& triangle) {
  return m_triangleDeviations.Clear(triangle);
}

bool MhDeviationStore::ClearAllTriangleDeviation() {
  return m_triangleDeviations.ClearAll(m_deviationMesh->container());
}

bool MhDeviationStore::UseWorkDataForTriangleDeviation() {
  return m_triangleDeviations.MoveToSlot(m_deviationMesh->container());
}

float MhDeviationStore::GetEdgeDeviation(const MhwEdgeP& edge) const { return m_edgeDeviations.Get(edge); }

bool MhDeviationStore::SetEdgeDeviation(const MhwEdgeP& edge, float deviation) {
  return m_edgeDeviations.Set(edge, deviation);
}

float MhDeviationStore::ClearEdgeDeviation(const MhwEdgeP& edge) { return m_edgeDeviations.Clear(edge); }

bool MhDeviationStore::ClearAllEdgeDeviation() { return m_edgeDeviations.ClearAll(m_deviationMesh->container()); }

bool MhDeviationStore::UseWorkDataForEdgeDeviation() {
  return m_edgeDeviations.MoveToSlot(m_deviationMesh->container());
}
