#pragma once

// The idioms of mesh code: handles, loops over a container, work data, triangle labels and the bulk-edit guard.

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwVertexP.h"
#include "mh_polygon/MhwWorkData.h"

namespace mhns {

// ---- Loops over a bare container. Wrapping it just for a loop would cost it its stored normals. ----

inline MeshRange<MhwVertexP> VerticesOf(tbx::TbmTriangleSet* container) {
  if (!container) return {};
  return {container, container->Vertices()};
}

inline MeshRange<MhwEdgeP> EdgesOf(tbx::TbmTriangleSet* container) {
  if (!container) return {};
  return {container, container->Edges()};
}

inline MeshRange<MhwTriangleP> TrianglesOf(tbx::TbmTriangleSet* container) {
  if (!container) return {};
  return {container, container->Triangles()};
}

/// Holds both of the container's guards for a scope of many edits.
class [[maybe_unused]] BulkEdit {
 public:
  explicit BulkEdit(MeshRef mesh) : m_boxGuard(mesh.container()), m_notificationGuard(mesh.container()) {}

 private:
  tbx::TbmWpAvoidFrequentlyMinMaxBoxUpdate m_boxGuard;
  tbx::TbmWpStatusNotificationCache m_notificationGuard;
};

/// Assigns a pair of vertices to two variables: `mhns::tie(a, b) = edge.GetVertices();`
struct tie {
  tie(MhwVertexP& firstVertex, MhwVertexP& secondVertex) : first(firstVertex), second(secondVertex) {}

  tie& operator=(const std::pair<MhwVertexP, MhwVertexP>& vertices) {
    first = vertices.first;
    second = vertices.second;
    return *this;
  }

  MhwVertexP& first;
  MhwVertexP& second;
};

// ---- Triangle labels. A null manager means that no triangle has one, and having none counts as a label. ----

/// The manager behind an untyped `labels` argument.
inline TriangleLabels* AsLabels(void* labels) { return static_cast<TriangleLabels*>(labels); }
inline const TriangleLabels* AsLabels(const void* labels) { return static_cast<const TriangleLabels*>(labels); }

inline std::optional<long> LabelOf(const TriangleLabels* labels, const MhwTriangleP& triangle) {
  return labels ? labels->Find(triangle) : std::nullopt;
}

inline bool HaveSameLabel(const TriangleLabels* labels, const MhwTriangleP& a, const MhwTriangleP& b) {
  return LabelOf(labels, a) == LabelOf(labels, b);
}

/// Gives a new triangle the label, if there is one. False when the store is refused.
inline bool SetLabel(TriangleLabels* labels, const MhwTriangleP& triangle, std::optional<long> label) {
  return !labels || !label || labels->Set(triangle, *label);
}

/// Hands the label of a triangle, which must still be alive, on to its replacement.
inline bool CopyLabel(TriangleLabels* labels, const MhwTriangleP& from, const MhwTriangleP& to) {
  return SetLabel(labels, to, LabelOf(labels, from));
}

/// Whether any two triangles of a range differ in their label.
template <class Triangles>
bool HaveMixedLabels(const TriangleLabels* labels, const Triangles& triangles) {
  if (!labels || triangles.size() < 2) return false;
  const std::optional<long> first = labels->Find(*triangles.begin());
  for (const MhwTriangleP& triangle : triangles) {
    if (labels->Find(triangle) != first) return true;
  }
  return false;
}

inline bool IsLabelBorder(const TriangleLabels* labels, const MhwEdgeP& edge) {
  return HaveMixedLabels(labels, edge.triangles());
}

/// Whether edits must preserve the edge: it is free or a label border.
inline bool IsFeatureEdge(const TriangleLabels* labels, const MhwEdgeP& edge) {
  return edge.IsFree() || IsLabelBorder(labels, edge);
}

inline bool IsFeatureVertex(const TriangleLabels* labels, const MhwVertexP& vertex) {
  for (const MhwEdgeP edge : vertex.edges()) {
    if (IsFeatureEdge(labels, edge)) return true;
  }
  return false;
}

// ---- Sets of triangles ----

/// The border of a set of triangles: the edges that an odd number of its triangles use, one on a manifold.
inline std::set<MhwEdgeP> BorderOf(const std::set<MhwTriangleP>& triangles) {
  std::set<MhwEdgeP> border;
  for (const MhwTriangleP& triangle : triangles) {
    for (const MhwEdgeP& side : triangle.edges()) {
      if (border.erase(side) == 0) border.insert(side);
    }
  }
  return border;
}

// ---- Measures ----

/// The volume of the tetrahedron of a triangle and a point; positive when the triangle faces away from the point.
MH_API double g_CalcSignedTetrahedronVolume(const MhwTriangleP& triangle, const double* reference);

/// Writes the lower, then the upper corner of the vertices' bounding box; an inverted box when there are none.
MH_API void g_CalcMinMaxBoxOfVertices(const std::vector<MhwVertexP>& vertices, float* box);

}  // namespace mhns
