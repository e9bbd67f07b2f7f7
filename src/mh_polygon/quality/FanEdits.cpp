#include "mh_polygon/quality/FanEdits.h"

#include <algorithm>
#include <utility>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

}  // namespace

long long st_CountVertexComponents(const MhwVertexP& vertex, Fans* fans) {
  Fans found;
  if (!kLog.Assert(vertex.GetConnectedComponents(found))) return -1;
  const long long count = std::ssize(found);
  if (fans) *fans = std::move(found);
  return count;
}

MhwTriangleP Rebuilder::AddLike(const MhwTriangleP& model, const std::array<MhwVertexP, 3>& corners) const {
  const MhwTriangleP added = m_mesh.AddTriangle(corners);
  if (!kLog.Assert(added.IsValid())) return {};
  if (m_origins) m_origins->Set(added, model.index());
  CopyLabel(m_labels, model, added);
  return added;
}

MhwTriangleP Rebuilder::Replace(const MhwTriangleP& old, const std::array<MhwVertexP, 3>& corners) const {
  const MhwTriangleP added = AddLike(old, corners);
  if (added) m_mesh.DeleteTriangle(old);
  return added;
}

bool Rebuilder::PartFans(const MhwVertexP& vertex, const Fans& fans, std::vector<MhwVertexP>* copies) const {
  for (std::size_t i = 1; i < fans.size(); ++i) {
    const MhwVertexP copy = m_mesh.AddPoint(vertex.point());
    if (copies) copies->push_back(copy);
    for (const MhwTriangleP& triangle : fans[i]) {
      if (!Replace(triangle, triangle.VerticesWith(vertex, copy))) return false;
    }
  }
  return true;
}

bool Rebuilder::CutAt(const MhwVertexP& vertex, std::vector<MhwVertexP>* copies) const {
  Fans fans;
  return kLog.Assert(vertex.GetConnectedComponentsByNormalEdges(fans)) && PartFans(vertex, fans, copies);
}

bool Rebuilder::CutAlong(const std::vector<MhwEdgeP>& edges) const {
  std::set<MhwVertexP> ends;
  for (const MhwEdgeP& edge : edges) {
    if (!kLog.Assert(edge.IsValid())) return false;
    for (const MhwVertexP end : edge.vertices()) ends.insert(end);
  }
  return std::ranges::all_of(ends, [&](const MhwVertexP& end) { return CutAt(end); });
}

Eraser::Eraser(MhwMultiTriangle& mesh, const void* restoreSlot)
    : m_mesh(mesh), m_restoreSlot(restoreSlot ? *static_cast<const unsigned long*>(restoreSlot) : kNoSlot) {}

bool Eraser::Delete(const MhwTriangleP& triangle) {
  if (!kLog.Assert(triangle.IsValid())) return false;
  const std::array<MhwVertexP, 3> corners = triangle.vertices();
  const std::array<MhwEdgeP, 3> sides = triangle.edges();
  m_corners.insert(m_corners.end(), corners.begin(), corners.end());
  m_sides.insert(m_sides.end(), sides.begin(), sides.end());

  std::vector<SavedVertex> vanishing;
  for (const MhwVertexP& corner : corners) {
    if (m_restoreSlot != kNoSlot && corner.triangles().size() == 1) vanishing.push_back(Save(corner));
  }
  return m_mesh.DeleteTriangle(triangle) &&
         std::ranges::all_of(vanishing, [&](const SavedVertex& saved) { return Restore(saved); });
}

bool Eraser::Delete(const std::vector<MhwTriangleP>& triangles) {
  return std::ranges::all_of(triangles, [&](const MhwTriangleP& triangle) { return Delete(triangle); });
}

bool Eraser::DeleteFurtherFans(const MhwVertexP& vertex, const Fans& fans) {
  const auto notedBefore = std::ssize(m_corners);
  for (std::size_t i = 1; i < fans.size(); ++i) {
    if (!Delete({fans[i].begin(), fans[i].end()})) return false;
  }
  m_corners.erase(std::remove(m_corners.begin() + notedBefore, m_corners.end(), vertex), m_corners.end());
  return true;
}

bool Eraser::DeleteAtEnds(const MhwEdgeP& edge) {
  const auto [first, second] = edge.vertices();
  return Delete(first.triangles().ToVector()) && Delete(second.triangles().ToVector());
}

std::vector<MhwVertexP> Eraser::TakeCorners() { return std::exchange(m_corners, {}); }

std::vector<MhwVertexP> Eraser::TakePinchedCorners() {
  std::vector<MhwVertexP> corners = TakeCorners();
  std::ranges::sort(corners);
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  std::erase_if(corners, [](const MhwVertexP& corner) { return !corner || !corner.IsNonManifold(); });
  return corners;
}

Eraser::SavedVertex Eraser::Save(const MhwVertexP& vertex) const {
  std::vector<char> value(m_mesh.container()->GetWorkDataSize(tbx::kVertexKind, m_restoreSlot));
  if (!ReadWorkData<MhwVertexP, void>(vertex, m_restoreSlot, value.data())) value.clear();
  return {vertex.point(), std::move(value)};
}

bool Eraser::Restore(const SavedVertex& saved) {
  const MhwVertexP vertex = m_mesh.AddPoint(saved.point);
  if (saved.value.empty()) return kLog.Assert(vertex.IsValid());
  return kLog.Assert(m_mesh.SetVertexWorkData<void>(vertex, m_restoreSlot, saved.value.data()));
}

}  // namespace mhns::quality
