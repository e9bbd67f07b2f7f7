#include "mh_triangles/old/MhTrianglesSeparater.h"

#include <algorithm>

#include "mh_triangles/old/LoopTriangulation.h"
#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

constexpr mhns::LogSource kLog("mh_triangles/old/MhTrianglesSeparater");

LoopSurface st_Span(const std::vector<MhHalfEdge*>& loop, bool fallbackToFan) {
  std::vector<Vec3> points;
  for (const MhHalfEdge* side : loop) points.push_back(side->GetStartVertex()->point());
  try {
    return TriangulateLoop(points);
  } catch (const MhException&) {
    if (!fallbackToFan) throw;
    return FanLoop(points);
  }
}

/// Adds the surface to the mesh on vertices of its own, and enters the vertex that each of them stands for.
std::vector<MhTriangle*> st_AddTemplate(MhMultiTriangle& mesh, const LoopSurface& surface,
                                        const std::vector<MhHalfEdge*>& loop, MhMultiTriangle::VertexMap& vertexMap) {
  std::vector<MhVertex*> vertices;
  for (std::size_t i = 0; i < surface.points.size(); ++i) {
    MhVertex* vertex = vertices.emplace_back(mesh.AddPoint(surface.points[i]));
    // The apex of a fan stands for itself.
    vertexMap[vertex] = i < loop.size() ? loop[i]->GetStartVertex() : vertex;
  }
  std::vector<MhTriangle*> triangles;
  for (const auto [a, b, c] : surface.triangles) {
    triangles.push_back(mesh.AddTriangle({vertices[a], vertices[b], vertices[c]}));
  }
  return triangles;
}

}  // namespace

MhTrianglesSeparater::MhTrianglesSeparater(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles)
    : m_mesh(mesh), m_voidTriangles(voidTriangles.begin(), voidTriangles.end()) {
  MH_VERIFY(mesh != nullptr);
  kLog.Assert(m_voidTriangles.erase(nullptr) == 0);
}

void MhTrianglesSeparater::Separate(bool fallbackToFan) {
  ExtractBoundaryOfTriangles4Void();
  RequireContactAlongBoundariesOnly();
  CreateCapTriangles4AllFaces(/*separate=*/true, fallbackToFan);
}

void MhTrianglesSeparater::FillVoidBoundaries(bool fallbackToFan) {
  ExtractBoundaryOfTriangles4Void();
  CreateCapTriangles4AllFaces(/*separate=*/false, fallbackToFan);
}

void MhTrianglesSeparater::GetCapTrianglesOfVoid(std::vector<MhTriangle*>& out) const {
  out.insert(out.end(), m_voidCaps.begin(), m_voidCaps.end());
}

void MhTrianglesSeparater::GetCapTrianglesOfProductShape(std::vector<MhTriangle*>& out) const {
  out.insert(out.end(), m_productCaps.begin(), m_productCaps.end());
}

MhHalfEdge* MhTrianglesSeparater::FindHalfEdgeInVoidFaceGroup(MhEdge* e) const {
  for (MhHalfEdge* side : e->halfEdges()) {
    if (m_voidTriangles.contains(side->GetTriangle())) return side;
  }
  return nullptr;
}

void MhTrianglesSeparater::ExtractBoundaryOfTriangles4Void() {
  m_boundaries.clear();
  EdgeSet border = g_BorderEdges(m_voidTriangles);
  while (!border.empty()) {
    m_boundaries.push_back(TakeLoop(border, [&](MhEdge* edge) { return FindHalfEdgeInVoidFaceGroup(edge); }));
    if (m_boundaries.back().empty()) kLog.Throw("Cannot close the boundary");
  }
}

/// A product triangle on an inner edge of the void would be dragged along with that edge, and torn.
void MhTrianglesSeparater::RequireContactAlongBoundariesOnly() const {
  if (m_boundaries.empty()) return;
  for (const MhTriangle* triangle : m_voidTriangles) {
    for (const MhEdge* edge : triangle->edges()) {
      const std::size_t voidSides =
          std::ranges::count_if(edge->triangles(), [&](MhTriangle* other) { return m_voidTriangles.contains(other); });
      if (voidSides > 1 && voidSides < edge->halfEdges().size()) kLog.Throw("Cannot close the boundary");
    }
  }
}

void MhTrianglesSeparater::CreateCapTriangles4AllFaces(bool separate, bool fallbackToFan) {
  // Everything that can fail comes before the first edit.
  std::vector<LoopSurface> surfaces;
  for (const Loop& loop : m_boundaries) surfaces.push_back(st_Span(loop, fallbackToFan));

  VertexMap vertexMap;
  std::vector<MhTriangle*> templates;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    std::ranges::copy(st_AddTemplate(*m_mesh, surfaces[i], m_boundaries[i], vertexMap), std::back_inserter(templates));
  }

  if (separate) {
    VertexMap separation = DetachVoid();
    SetCapTriangles4Void(templates, vertexMap, &separation);
    SetCapTriangles4ProductShape(templates, vertexMap);
  } else {
    SetCapTriangles4Void(templates, vertexMap, nullptr);
  }
  for (MhTriangle* triangle : templates) m_mesh->DeleteTriangle(triangle);
}

MhTrianglesSeparater::VertexMap MhTrianglesSeparater::DetachVoid() {
  // All loops at once: where two touch, moving the vertex for one would tear the product along the other.
  VertexMap separation;
  for (Loop& loop : m_boundaries) {
    for (MhHalfEdge*& side : loop) {
      MhVertex* head = GetHeadVertex(side);
      MhVertex* tail = GetTailVertex(side);
      const MhHalfEdge* detached = m_mesh->SeparateHalfEdge(side, separation);
      separation.emplace(head, GetHeadVertex(detached));
      separation.emplace(tail, GetTailVertex(detached));
    }
  }
  std::vector<MhTriangle*> triangles(m_voidTriangles.begin(), m_voidTriangles.end());
  m_mesh->CleanSeparatedVertices(triangles, separation);
  return separation;
}

void MhTrianglesSeparater::SetCapTriangles4Void(const std::vector<MhTriangle*>& templates, const VertexMap& vertexMap,
                                                VertexMap* separation) {
  const auto onVoid = [&](MhVertex* corner) {
    MhVertex* shared = vertexMap.at(corner);
    if (!separation) return shared;
    // The apex of a fan has no copy until its first triangle asks for one.
    if (!separation->contains(shared)) separation->emplace(shared, m_mesh->AddPoint(shared->point()));
    return separation->at(shared);
  };
  for (const MhTriangle* triangle : templates) {
    const auto [a, b, c] = triangle->corners();
    m_voidCaps.push_back(m_mesh->AddTriangle({onVoid(c), onVoid(b), onVoid(a)}));
  }
}

void MhTrianglesSeparater::SetCapTriangles4ProductShape(const std::vector<MhTriangle*>& templates,
                                                        const VertexMap& vertexMap) {
  for (const MhTriangle* triangle : templates) {
    const auto [a, b, c] = triangle->corners();
    m_productCaps.push_back(m_mesh->AddTriangle({vertexMap.at(a), vertexMap.at(b), vertexMap.at(c)}));
  }
}

long MhSeparateTrianglesAsVoid(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles,
                               std::vector<MhTriangle*>& voidCaps, std::vector<MhTriangle*>& productCaps,
                               bool fallbackToFan) try {
  MhTrianglesSeparater separater(mesh, voidTriangles);
  separater.Separate(fallbackToFan);
  separater.GetCapTrianglesOfVoid(voidCaps);
  separater.GetCapTrianglesOfProductShape(productCaps);
  return 0;
} catch (...) {
  // An MhException has logged itself.
  return mhns::kUnexpectedException;
}
