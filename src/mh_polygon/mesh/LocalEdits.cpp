// Adding, deleting and reversing elements, and the edits that replace a few triangles by a few others.

#include <optional>

#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

using Corners = std::array<MhwVertexP, 3>;
using TrianglePair = std::array<MhwTriangleP, 2>;

/// Stores a new element through an optional output, and tells whether there is one.
template <class Handle>
bool st_HandOut(const Handle& added, Handle* output) {
  if (added.IsNull()) return false;
  if (output) *output = added;
  return true;
}

/// Adds both triangles or neither.
std::optional<TrianglePair> st_AddBoth(MhwMultiTriangle& mesh, const Corners& first, const Corners& second) {
  const MhwTriangleP firstAdded = mesh.AddTriangle(first);
  if (!firstAdded) return std::nullopt;
  if (const MhwTriangleP secondAdded = mesh.AddTriangle(second)) return TrianglePair{firstAdded, secondAdded};
  mesh.DeleteTriangle(firstAdded);
  return std::nullopt;
}

/// Whether the edge has two triangles that lie on the same three vertices.
bool st_IsLaminaEdge(const MhwEdgeP& edge) {
  const mhns::TriangleRange sides = edge.triangles();
  return sides.size() == 2 && sides[0].GetOppositeVertex(edge) == sides[1].GetOppositeVertex(edge);
}

/// What the caller of a split keeps per triangle; each may be null.
struct TriangleRecords {
  MhDeviationStore* deviations;
  std::set<MhwTriangleP>* tracked;
  mhns::ScopedSlot* labels;

  /// Does all it can, also when one store is refused.
  bool HandOn(const MhwTriangleP& triangle, const TrianglePair& halves) const {
    const float deviation = deviations ? deviations->ClearTriangleDeviation(triangle) : 0.0f;
    bool stored = true;
    for (const MhwTriangleP& half : halves) {
      if (labels) stored &= labels->CopyValue(triangle.index(), half.index());
      if (deviation > 0.0f) stored &= deviations->SetTriangleDeviation(half, deviation);
      if (tracked) tracked->insert(half);
    }
    if (tracked) tracked->erase(triangle);
    return stored;
  }
};

}  // namespace

MhwVertexP MhwMultiTriangle::AddPoint(const Vec3& point) {
  float stored[3];
  point.CopyTo(stored);
  tbx::TbmIndex index = -1;
  return kLog.Assert(m_container && m_container->AddVertex(stored, &index)) ? vertex(index) : MhwVertexP();
}

bool MhwMultiTriangle::AddPoint(const float* point, MhwVertexP* added) {
  return kLog.Assert(point != nullptr) && st_HandOut(AddPoint(Vec3::From(point)), added);
}

bool MhwMultiTriangle::AddPoint(const double* point, MhwVertexP* added) {
  return kLog.Assert(point != nullptr) && st_HandOut(AddPoint(Vec3::From(point)), added);
}

bool MhwMultiTriangle::DeleteVertex(const MhwVertexP& vertex) {
  return kLog.Assert(m_container && vertex.IsValid()) && m_container->RemoveVertex(vertex.index());
}

MhwTriangleP MhwMultiTriangle::AddTriangle(const std::array<MhwVertexP, 3>& corners) {
  const tbx::TbmIndex indices[3] = {corners[0].index(), corners[1].index(), corners[2].index()};
  tbx::TbmIndex index = -1;
  return kLog.Assert(m_container && m_container->AddTriangle(indices, &index)) ? triangle(index) : MhwTriangleP();
}

bool MhwMultiTriangle::AddTriangle(const MhwVertexP* corners, MhwTriangleP* added) {
  return kLog.Assert(corners != nullptr) && st_HandOut(AddTriangle(corners[0], corners[1], corners[2]), added);
}

bool MhwMultiTriangle::DeleteTriangle(const MhwTriangleP& triangle) {
  return kLog.Assert(triangle.IsValid()) && DeleteTriangle(triangle.index());
}

bool MhwMultiTriangle::DeleteTriangle(int index) {
  return kLog.Assert(m_container != nullptr) && m_container->RemoveTriangle(index);
}

bool MhwMultiTriangle::DeleteTriangles(const std::vector<MhwTriangleP>& triangles) {
  for (const MhwTriangleP& doomed : triangles) {
    if (!kLog.Assert(DeleteTriangle(doomed))) return false;
  }
  return true;
}

bool MhwMultiTriangle::ReverseTriangle(const MhwTriangleP& triangle) {
  return kLog.Assert(m_container && triangle.IsValid()) && m_container->ReverseTriangle(triangle.index());
}

bool MhwMultiTriangle::Tripartition(const MhwTriangleP& triangle, MhwVertexP* centroid) {
  if (!kLog.Assert(triangle.IsValid())) return false;
  const auto [a, b, c] = triangle.vertices();
  const MhwVertexP middle = AddPoint((a.point() + b.point() + c.point()) * (1.0 / 3.0));
  const bool split = middle && AddTriangle(middle, a, b) && AddTriangle(middle, b, c) && AddTriangle(middle, c, a) &&
                     DeleteTriangle(triangle);
  return kLog.Assert(split) && st_HandOut(middle, centroid);
}

bool MhwMultiTriangle::SplitEdge(const MhwEdgeP& edge, MhwVertexP* added, MhDeviationStore* deviations, double ratio,
                                 std::set<MhwTriangleP>* tracked, void* labels) {
  if (!kLog.Assert(m_container && edge.IsValid()) || st_IsLaminaEdge(edge)) return false;
  const auto [a, b] = edge.vertices();
  const MhwVertexP middle = AddPoint(Lerp(a.point(), b.point(), ratio));
  if (!kLog.Assert(middle.IsValid())) return false;

  const float edgeDeviation = deviations ? deviations->ClearEdgeDeviation(edge) : 0.0f;
  const TriangleRecords records{deviations, tracked, static_cast<mhns::ScopedSlot*>(labels)};
  bool recorded = true;
  // The edge dies with its last triangle.
  while (const MhwTriangleP whole = edge.triangles().front()) {
    const auto halves = st_AddBoth(*this, whole.VerticesWith(a, middle), whole.VerticesWith(b, middle));
    if (!kLog.Assert(halves.has_value())) return false;
    recorded &= records.HandOn(whole, *halves);
    if (!kLog.Assert(DeleteTriangle(whole))) return false;
  }

  if (edgeDeviation > 0.0f) {
    for (const MhwVertexP& end : {a, b}) recorded &= deviations->SetEdgeDeviation(middle.EdgeTo(end), edgeDeviation);
  }
  return kLog.Assert(recorded) && st_HandOut(middle, added);
}

bool MhwMultiTriangle::SwapEdgeSimple(MhwEdgeP edge, MhwEdgeP* diagonal) {
  if (!edge.IsInnerNormal() || st_IsLaminaEdge(edge)) return false;
  const auto [a, b] = edge.vertices();
  const MhwTriangleP first = edge.triangles()[0];
  const MhwTriangleP second = edge.triangles()[1];

  // Seen along the edge from a to b, on the side that the first triangle faces.
  MhwVertexP left = first.GetOppositeVertex(edge);
  MhwVertexP right = second.GetOppositeVertex(edge);
  if (first.CornerOf(a) != first.SideOf(edge)) std::swap(left, right);

  if (!st_AddBoth(*this, {a, right, left}, {left, right, b})) return false;
  DeleteTriangle(first);
  DeleteTriangle(second);
  return st_HandOut(left.EdgeTo(right), diagonal);
}

bool MhwMultiTriangle::MakeTriangleOnFreeEdge(const MhwVertexP& from, const MhwVertexP& to, const MhwVertexP& apex,
                                              MhwTriangleP* added) {
  const MhwEdgeP edge = st_GetEdgeP(from, to);
  if (!kLog.Assert(edge.IsFree())) return false;
  Corners corners = edge.triangles().front().vertices();
  for (MhwVertexP& corner : corners) corner = corner == from ? to : corner == to ? from : apex;
  return kLog.Assert(AddTriangle(corners.data(), added));
}
