// The container itself: ownership, the elementary edits and adjacency.

#include "mh_triangles/old/MhMultiTriangle.h"

#include <algorithm>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

/// The edge for a new side from `a` to `b`. A collapse leaves bare twins of edges in use; those come second, or the
/// new triangle would not meet its neighbour.
MhEdge* st_FindEdgeToShare(const MhVertex* a, const MhVertex* b) {
  MhEdge* bare = nullptr;
  for (MhEdge* edge : a->edges()) {
    if (edge->OtherEnd(a) != b) continue;
    if (!edge->IsIsolated()) return edge;
    if (!bare) bare = edge;
  }
  return bare;
}

}  // namespace

MhMultiTriangle::~MhMultiTriangle() { Clear(); }

void MhMultiTriangle::Clear() {
  CommitDeleteTriangle();
  for (MhTriangle* triangle : m_triangles) {
    for (MhHalfEdge* side : triangle->m_sides) delete side;
    delete triangle;
  }
  for (MhEdge* edge : m_edges) delete edge;
  for (MhVertex* vertex : m_vertices) delete vertex;
  m_triangles.clear();
  m_edges.clear();
  m_vertices.clear();
  m_nextVertexId = m_nextEdgeId = m_nextTriangleId = 0;
}

// ---- Building

MhVertex* MhMultiTriangle::AddPoint(const Vec3& point) {
  Owned<MhVertex> vertex(new MhVertex(m_nextVertexId++));
  vertex->SetPoint(point);
  m_vertices.push_back(vertex.get());
  return vertex.release();
}

void MhMultiTriangle::AddPoint(const double* p, MhVertex** out) {
  if (kLog.Assert(p && out)) *out = AddPoint(Vec3::From(p));
}

void MhMultiTriangle::AddPoint(const float* p, MhVertex** out) {
  if (kLog.Assert(p && out)) *out = AddPoint(Vec3::From(p));
}

MhEdge* MhMultiTriangle::AddEdge(MhVertex* start, MhVertex* end) {
  Owned<MhEdge> created(new MhEdge(m_nextEdgeId++));
  m_edges.push_back(created.get());
  MhEdge* edge = created.release();
  edge->m_start = start;
  edge->m_end = end;
  start->m_edges.push_back(edge);
  end->m_edges.push_back(edge);
  return edge;
}

void MhMultiTriangle::AttachSide(MhTriangle* t, std::size_t slot, MhEdge* edge, bool orientation) {
  MhHalfEdge* side = t->m_sides[slot] = new MhHalfEdge;
  side->m_triangle = t;
  side->m_edge = edge;
  side->m_orientation = orientation;
  edge->m_halfEdges.push_back(side);
}

MhTriangle* MhMultiTriangle::AddTriangle(const std::array<MhVertex*, 3>& corners) {
  if (!kLog.Assert(corners[0] && corners[1] && corners[2])) return nullptr;
  Owned<MhTriangle> created(new MhTriangle(m_nextTriangleId++));
  m_triangles.insert(m_triangles.end(), created.get());
  MhTriangle* triangle = created.release();

  for (std::size_t i = 0; i < 3; ++i) {
    MhVertex* from = corners[i];
    MhVertex* to = corners[(i + 1) % 3];
    from->m_normal.computed = false;
    MhEdge* edge = st_FindEdgeToShare(from, to);
    if (!edge) edge = AddEdge(from, to);
    AttachSide(triangle, i, edge, edge->m_start == from);
  }
  return triangle;
}

void MhMultiTriangle::AddTriangle(MhVertex* const* v, MhTriangle** out) {
  MhTriangle* triangle = kLog.Assert(v) ? AddTriangle({v[0], v[1], v[2]}) : nullptr;
  if (out) *out = triangle;
}

// ---- Deleting

void MhMultiTriangle::DetachSide(MhTriangle* t, std::size_t slot) {
  const Owned<MhHalfEdge> side(std::exchange(t->m_sides[slot], nullptr));
  if (!side) return;
  side->GetStartVertex()->m_normal.computed = false;
  std::erase(side->m_edge->m_halfEdges, side.get());
}

void MhMultiTriangle::Unlink(MhTriangle* t) {
  for (std::size_t slot = 0; slot < 3; ++slot) DetachSide(t, slot);
  m_triangles.erase(t);
}

void MhMultiTriangle::DeleteTriangle(MhTriangle* t) {
  if (!kLog.Assert(t)) return;
  Unlink(t);
  m_reserved.erase(t);
  delete t;
}

void MhMultiTriangle::ReserveDeleteTriangle(MhTriangle* t) {
  if (!kLog.Assert(t)) return;
  m_reserved.insert(t);
  Unlink(t);
}

void MhMultiTriangle::CommitDeleteTriangle() {
  for (MhTriangle* triangle : m_reserved) delete triangle;
  m_reserved.clear();
}

void MhMultiTriangle::RemoveIsolatedElements() {
  const auto freeIf = [](auto& elements, auto isIsolated) {
    for (auto*& element : elements) {
      if (isIsolated(element)) delete std::exchange(element, nullptr);
    }
    std::erase(elements, nullptr);
  };
  const auto isBare = [](const MhEdge* edge) { return edge->IsIsolated(); };

  for (MhVertex* vertex : m_vertices) std::erase_if(vertex->m_edges, isBare);
  freeIf(m_vertices, [](const MhVertex* vertex) { return vertex->m_edges.empty(); });
  freeIf(m_edges, isBare);
}

// ---- Topological edits

void MhMultiTriangle::Tripartition(MhTriangle* t, MhVertex** out) {
  if (!kLog.Assert(t)) return;
  const auto [a, b, c] = t->corners();
  MhVertex* centre = AddPoint(CornerSum(t) * (1.0 / 3.0));
  DeleteTriangle(t);
  AddTriangle({centre, a, b});
  AddTriangle({centre, b, c});
  AddTriangle({centre, c, a});
  if (out) *out = centre;
}

void MhMultiTriangle::CollapseEdge(MhEdge* e, long side) {
  if (!kLog.Assert(e)) return;
  MhVertex* kept = side == 1 ? e->m_end : e->m_start;
  MhVertex* merged = e->OtherEnd(kept);

  while (!e->IsIsolated()) {
    MhTriangle* triangle = e->triangles().front();
    MhEdge* staying = nullptr;
    MhEdge* leaving = nullptr;
    for (MhEdge* edge : triangle->edges()) {
      if (edge != e) (edge->HasEnd(kept) ? staying : leaving) = edge;
    }
    if (!staying || !leaving) kLog.Throw("Invalid triangle topology");
    DeleteTriangle(triangle);

    const bool opposed = leaving->m_start != staying->m_start && leaving->m_end != staying->m_end;
    for (MhHalfEdge* moved : std::exchange(leaving->m_halfEdges, {})) {
      moved->m_edge = staying;
      if (opposed) moved->m_orientation = !moved->m_orientation;
      staying->m_halfEdges.push_back(moved);
    }
  }

  for (MhEdge* edge : std::exchange(merged->m_edges, {})) {
    (edge->m_start == merged ? edge->m_start : edge->m_end) = kept;
    kept->m_edges.push_back(edge);
  }
  for (MhTriangle* reshaped : g_TrianglesAround(kept)) {
    reshaped->m_normal.computed = false;
    for (MhVertex* corner : reshaped->corners()) corner->m_normal.computed = false;
  }
}

MhHalfEdge* MhMultiTriangle::SeparateHalfEdge(MhHalfEdge*& h, VertexMap& copies) {
  if (!kLog.Assert(h)) return nullptr;
  MhTriangle* triangle = h->m_triangle;
  const std::size_t slot = std::ranges::find(triangle->m_sides, h) - triangle->m_sides.begin();
  if (slot == triangle->m_sides.size()) return nullptr;

  const auto copyOf = [&](MhVertex* vertex) {
    const auto known = copies.find(vertex);
    return known != copies.end() ? known->second : AddPoint(vertex->point());
  };
  MhVertex* start = copyOf(h->m_edge->m_start);
  MhVertex* end = copyOf(h->m_edge->m_end);
  MhEdge* edge = AddEdge(start, end);

  const bool orientation = std::exchange(h, nullptr)->m_orientation;
  DetachSide(triangle, slot);
  AttachSide(triangle, slot, edge, orientation);
  return triangle->m_sides[slot];
}

void MhMultiTriangle::CleanSeparatedVertices(std::vector<MhTriangle*>& tris, VertexMap& copies) {
  for (const MhTriangle* triangle : tris) {
    if (!kLog.Assert(triangle)) continue;
    for (MhEdge* edge : triangle->edges()) {
      for (MhVertex** end : {&edge->m_start, &edge->m_end}) {
        const auto copy = copies.find(*end);
        if (copy == copies.end()) continue;
        std::erase((*end)->m_edges, edge);
        *end = copy->second;
        (*end)->m_edges.push_back(edge);
      }
    }
  }
}

// ---- Adjacency

bool MhMultiTriangle::IsFreeEdge(const MhEdge* e) const { return kLog.Assert(e) && e->IsFree(); }

void MhMultiTriangle::GetEdgeTriangleP(const MhEdge* e, std::vector<MhTriangle*>& out) const {
  out.clear();
  if (kLog.Assert(e)) std::ranges::copy(e->triangles(), std::back_inserter(out));
}

MhEdge* MhMultiTriangle::GetTriangleEdgeP(const MhTriangle* t, int i) const {
  return kLog.Assert(t && 0 <= i && i < 3) ? t->GetEdgeP(i) : nullptr;
}

MhVertex* MhMultiTriangle::GetTriangleVertexP(const MhTriangle* t, int i) const {
  return kLog.Assert(t && 0 <= i && i < 3) ? t->GetVertexP(i) : nullptr;
}

MhVertex* MhMultiTriangle::GetEdgeVertexP(const MhEdge* e, int i) const {
  if (!kLog.Assert(e && (i == 0 || i == 1))) return nullptr;
  return i == 0 ? e->m_start : e->m_end;
}

MhEdge* MhMultiTriangle::GetEdgeP(MhVertex* a, MhVertex* b) const {
  if (!kLog.Assert(a && b)) return nullptr;
  const auto found = std::ranges::find_if(b->m_edges, [&](const MhEdge* edge) { return edge->HasEnd(a); });
  return found != b->m_edges.end() ? *found : nullptr;
}

void MhMultiTriangle::GetTriangleVertex(const MhTriangle* t, MhVertex** out) const {
  if (!kLog.Assert(t && out)) return;
  for (std::size_t i = 0; i < 3; ++i) out[i] = t->GetVertexP(i);
}

void MhMultiTriangle::GetTriangleCoord(const MhTriangle* t, double* out) const {
  if (!kLog.Assert(t && out)) return;
  for (std::size_t i = 0; i < 3; ++i) t->GetVertexCoord(i, out + 3 * i);
}

void MhMultiTriangle::GetAdjacentTriangle(const MhTriangle* t, MhTriangle** adj, std::size_t* count) const {
  if (!kLog.Assert(t && adj && count)) return;
  std::ranges::copy(t->neighbours(), adj);
  std::ranges::transform(t->edges(), count, [](const MhEdge* edge) { return edge->halfEdges().size() - 1; });
}

bool MhMultiTriangle::HasTriangle(MhVertex* a, MhVertex* b, MhVertex* c) const {
  const auto isAsked = [&](const MhVertex* corner) { return corner == a || corner == b || corner == c; };
  for (const MhEdge* edge : a->m_edges) {
    for (const MhTriangle* triangle : edge->triangles()) {
      if (std::ranges::all_of(triangle->corners(), isAsked)) return true;
    }
  }
  return false;
}

void MhMultiTriangle::GetAllFreeEdge(EdgeSet& out) const {
  std::ranges::copy_if(m_edges, std::inserter(out, out.end()), &MhEdge::IsFree);
}

bool MhMultiTriangle::FindLoop(MhEdge* e, std::vector<MhEdge*>& edges, std::vector<MhVertex*>& verts,
                               std::vector<MhTriangle*>& tris) const {
  if (!IsFreeEdge(e)) return false;

  // Where four free edges meet, the walk can stray into a loop that does not hold `e`.
  EdgeSet walked;
  MhEdge* edge = e;
  MhVertex* from = e->GetHalfEdge(0)->GetStartVertex();
  while (walked.insert(edge).second) {
    edges.push_back(edge);
    verts.push_back(from);
    tris.push_back(edge->triangles().front());

    from = edge->OtherEnd(from);
    const auto next =
        std::ranges::find_if(from->m_edges, [&](MhEdge* other) { return other != edge && other->IsFree(); });
    if (next == from->m_edges.end()) return false;
    edge = *next;
  }
  return edge == e;
}

bool MhMultiTriangle::SplitBoundary(EdgeSet& remaining, std::vector<MhEdge*>& chain,
                                    std::vector<MhEdge*>& corners) const {
  return TakeChainWithCorners(remaining, chain, corners);
}

void MhMultiTriangle::GetAllConnectedTriangle(const MhTriangle* t, std::vector<const MhTriangle*>& out,
                                              std::size_t limit) const {
  out.clear();
  const auto start = m_triangles.find(t);
  if (!kLog.Assert(t) || start == m_triangles.end()) return;
  const TriangleSet reached = Flood(*start, limit, &MhTriangle::neighbours);
  out.assign(reached.begin(), reached.end());
}
