#include "support/Network.h"

#include <algorithm>
#include <string>

#include "reverse/MhwReverseData.h"

namespace mhtest {

namespace {

class FaultList {
 public:
  explicit FaultList(const MhwReverseData& model) : m_model(model) {}

  void Add(std::string fault) { m_faults.push_back(std::move(fault)); }

  /// Records a fault when `id` does not name a live boundary edge.
  void CheckLiveEdge(long id, const std::string& where) {
    const std::size_t count = m_model.GetBoundaryEdgeArray().size();
    if (id < 0 || static_cast<std::size_t>(id) >= count) {
      Add(where + " names edge " + std::to_string(id) + ", which does not exist");
    } else if (m_model.GetBoundaryEdge(static_cast<int>(id)).IsInvalid()) {
      Add(where + " names edge " + std::to_string(id) + ", which is out of use");
    }
  }

  std::vector<std::string> Release() { return std::move(m_faults); }

 private:
  const MhwReverseData& m_model;
  std::vector<std::string> m_faults;
};

long EndsAt(const MhwReverseData::BoundaryEdge& edge, long vertexId) {
  return (edge.GetConnectedBoundaryVertexID(0) == vertexId ? 1 : 0) +
         (edge.GetConnectedBoundaryVertexID(1) == vertexId ? 1 : 0);
}

void CheckEnds(const MhwReverseData& model, FaultList& faults) {
  const std::vector<RvBoundaryVertex>& vertices = model.GetBoundaryVertexArray();
  for (const MhwReverseData::BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    if (edge.IsInvalid()) continue;
    const std::string name = "edge " + std::to_string(edge.GetID());
    for (int end = 0; end < 2; ++end) {
      const long vertexId = edge.GetConnectedBoundaryVertexID(end);
      if (vertexId < 0) continue;
      if (static_cast<std::size_t>(vertexId) >= vertices.size() || vertices[vertexId].IsInvalid()) {
        faults.Add(name + " ends at vertex " + std::to_string(vertexId) + ", which is not live");
        continue;
      }
      const std::list<long>& around = vertices[vertexId].GetAroundBoundaryEdgeIDList();
      const long listed = std::count(around.begin(), around.end(), edge.GetID());
      if (listed != EndsAt(edge, vertexId)) {
        faults.Add(name + " has " + std::to_string(EndsAt(edge, vertexId)) + " ends at vertex " +
                   std::to_string(vertexId) + ", which lists it " + std::to_string(listed) + " times");
      }
    }
  }
  for (const RvBoundaryVertex& vertex : vertices) {
    if (vertex.IsInvalid()) continue;
    const std::string name = "vertex " + std::to_string(vertex.GetID());
    for (const long id : vertex.GetAroundBoundaryEdgeIDList()) {
      faults.CheckLiveEdge(id, name);
      if (id < 0 || static_cast<std::size_t>(id) >= model.GetBoundaryEdgeArray().size()) continue;
      if (EndsAt(model.GetBoundaryEdge(static_cast<int>(id)), vertex.GetID()) == 0) {
        faults.Add(name + " lists edge " + std::to_string(id) + ", which does not end there");
      }
    }
  }
}

void CheckEdges(const MhwReverseData& model, FaultList& faults) {
  const std::map<long, std::set<int>>& triangles = model.GetBEIDTriMap();
  for (const MhwReverseData::BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
    const std::string name = "edge " + std::to_string(edge.GetID());
    if (edge.IsInvalid()) {
      if (triangles.count(edge.GetID()) != 0) faults.Add(name + " is out of use but has triangles");
      if (!edge.GetZarEdgeArray().empty()) faults.Add(name + " is out of use but has kernel edges");
      continue;
    }
    for (const long other : edge.GetInterferenceBoundaryEdge()) {
      faults.CheckLiveEdge(other, name + " interferes with");
      if (other < 0 || static_cast<std::size_t>(other) >= model.GetBoundaryEdgeArray().size()) continue;
      if (model.GetBoundaryEdge(static_cast<int>(other)).GetInterferenceBoundaryEdge().count(edge.GetID()) == 0) {
        faults.Add(name + " lists edge " + std::to_string(other) + " as interfering, but not the other way");
      }
    }
    for (const ZarEdgeDir& kernelEdge : edge.GetZarEdgeArray()) {
      if (kernelEdge.GetEdge() == nullptr) faults.Add(name + " has a kernel edge that no longer exists");
    }
    if (!edge.GetPolyline().empty() && triangles.count(edge.GetID()) == 0) {
      faults.Add(name + " has a polyline whose triangles are not indexed");
    }
  }
}

void CheckOwners(const MhwReverseData& model, FaultList& faults) {
  for (const MhwFillet& fillet : model.GetFilletArray()) {
    const std::string name = "fillet " + std::to_string(fillet.GetID());
    for (long index = 0; index < 2; ++index) {
      for (const auto& [id, forward] : fillet.GetRTerminalEdgeIDPairArray(index)) faults.CheckLiveEdge(id, name);
      for (const auto& [id, forward] : fillet.GetFTerminalEdgeIDPairArray(index)) faults.CheckLiveEdge(id, name);
    }
  }
  for (const auto& [blendId, blend] : model.GetVertexBlendMap()) {
    for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
      for (const auto& [id, forward] : blend.GetBoundaryEdgeIDArray(loop)) {
        faults.CheckLiveEdge(id, "vertex blend " + std::to_string(blendId));
      }
    }
  }
  for (const MhwBaseRegion& region : model.GetBaseRegionArray()) {
    for (const MhwBaseRegion::Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) {
      for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) {
        faults.CheckLiveEdge(use.GetBoundaryEdgeID(), "base region " + std::to_string(region.GetID()));
      }
    }
  }
  for (const MhwReverseData::BorderEdge& border : model.GetBorderEdgeArray()) {
    if (border.IsRemoved()) continue;
    for (const long id : border.GetBoundaryEdgeIDArray()) {
      faults.CheckLiveEdge(id, "border edge " + std::to_string(border.GetID()));
    }
  }
}

}  // namespace

std::vector<std::string> NetworkFaults(const MhwReverseData& model) {
  FaultList faults(model);
  CheckEnds(model, faults);
  CheckEdges(model, faults);
  CheckOwners(model, faults);
  return faults.Release();
}

}  // namespace mhtest
