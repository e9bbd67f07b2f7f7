#include <algorithm>

#include "mh_triangles/old/MhEdge.h"
#include "mh_triangles/old/MhTriangle.h"
#include "mh_triangles/old/MhVertex.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kVertexLog("mh_triangles/old/MhVertex");
constexpr mhns::LogSource kEdgeLog("mh_triangles/old/MhEdge");
constexpr mhns::LogSource kTriangleLog("mh_triangles/old/MhTriangle");

/// The second side of `triangle` at `vertex`, given the first.
MhEdge* st_OtherSideAt(const MhTriangle* triangle, const MhVertex* vertex, const MhEdge* side) {
  const std::array<MhEdge*, 3> sides = triangle->edges();
  const std::size_t k = std::ranges::find(sides, side) - sides.begin();
  return sides[(triangle->corners()[k] == vertex ? k + 2 : k + 1) % 3];
}

}  // namespace

// ---- MhVertex

void MhVertex::GetCoord(double* out) const {
  if (kVertexLog.Assert(out)) point().CopyTo(out);
}

void MhVertex::SetPoint(const Vec3& point) {
  m_position.Set(point);
  m_normal.computed = false;
}

void MhVertex::SetCoord(const double* p) {
  if (kVertexLog.Assert(p)) SetPoint(Vec3::From(p));
}

void MhVertex::Initialize(const double* p) {
  SetCoord(p);
  m_edges.clear();
  m_normal = {};
}

void MhVertex::Initialize(const float* p) {
  if (kVertexLog.Assert(p)) Initialize(Vec3::From(p).data());
}

void MhVertex::GetNormal(double* out) const {
  if (kVertexLog.Assert(out)) m_normal.value.Get().CopyTo(out);
}

void MhVertex::SetNormal(const double* n) {
  if (kVertexLog.Assert(n)) m_normal.value.Set(Vec3::From(n));
}

double MhVertex::GetAverageEdgeLength() const {
  if (m_edges.empty()) return 0.0;
  double total = 0.0;
  for (const MhEdge* edge : m_edges) total += edge->CalcLength();
  return total / m_edges.size();
}

bool MhVertex::IsOnBoundary() const { return std::ranges::any_of(m_edges, &MhEdge::IsFree); }

bool MhVertex::IsJoinedTo(const MhVertex* other) const {
  return std::ranges::any_of(m_edges,
                             [&](const MhEdge* edge) { return !edge->IsIsolated() && edge->OtherEnd(this) == other; });
}

std::vector<MhVertex*> MhVertex::neighbours() const {
  std::vector<MhVertex*> ring;
  ring.reserve(m_edges.size());
  for (const MhEdge* edge : m_edges) {
    MhVertex* other = edge->OtherEnd(this);
    if (!edge->IsIsolated() && std::ranges::find(ring, other) == ring.end()) ring.push_back(other);
  }
  return ring;
}

void MhVertex::CollectAdjacentVertices(std::set<MhVertex*>& out) const {
  for (MhVertex* neighbour : neighbours()) out.insert(neighbour);
}

void MhVertex::CollectEdgeAroundVertexInConnectedOrder(std::vector<MhEdge*>& out) const {
  out.clear();
  if (m_edges.empty()) return;
  const auto firstFree = std::ranges::find_if(m_edges, &MhEdge::IsFree);
  MhEdge* edge = firstFree != m_edges.end() ? *firstFree : m_edges.front();
  if (edge->IsIsolated()) return;

  const MhTriangle* triangle = edge->triangles().front();
  out.push_back(edge);
  while (true) {
    edge = st_OtherSideAt(triangle, this, edge);
    if (std::ranges::find(out, edge) != out.end()) return;
    out.push_back(edge);

    const auto onEdge = edge->triangles();
    const auto across = std::ranges::find_if(onEdge, [&](const MhTriangle* other) { return other != triangle; });
    if (across == onEdge.end()) return;
    triangle = *across;
  }
}

// ---- MhEdge

double MhEdge::CalcLength() const {
  if (!m_start || !m_end) kEdgeLog.Throw("Vertex pointer in edge is NULL");
  return Distance(m_start->point(), m_end->point());
}

// ---- MhTriangle

MhHalfEdge* MhTriangle::GetHalfEdgeP(std::size_t i) const {
  return kTriangleLog.Assert(i < m_sides.size() && m_sides[i]) ? m_sides[i] : nullptr;
}

MhEdge* MhTriangle::GetEdgeP(std::size_t i) const {
  const MhHalfEdge* side = GetHalfEdgeP(i);
  return side ? side->GetEdge() : nullptr;
}

MhVertex* MhTriangle::GetVertexP(std::size_t i) const {
  const MhHalfEdge* side = GetHalfEdgeP(i);
  return side ? side->GetStartVertex() : nullptr;
}

void MhTriangle::GetVertexCoord(std::size_t i, double* out) const {
  if (const MhVertex* corner = GetVertexP(i)) corner->GetCoord(out);
}

std::array<MhTriangle*, 3> MhTriangle::neighbours() const {
  std::array<MhTriangle*, 3> across{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (MhTriangle* other : m_sides[k]->GetEdge()->triangles()) {
      if (other != this) across[k] = other;
    }
  }
  return across;
}

MhVertex* MhTriangle::CornerOpposite(const MhEdge* edge) const {
  for (MhVertex* corner : corners()) {
    if (!edge->HasEnd(corner)) return corner;
  }
  return nullptr;
}

void MhTriangle::GetNormal(double* out) const {
  if (kTriangleLog.Assert(out)) m_normal.value.Get().CopyTo(out);
}

void MhTriangle::SetNormal(const double* n) {
  if (kTriangleLog.Assert(n)) m_normal.value.Set(Vec3::From(n));
}

bool MhTriangle::IsSurroundingPoint(const double* p) const {
  if (!kTriangleLog.Assert(p)) return false;
  const Vec3 eye = Vec3::From(p);
  const auto [a, b, c] = points();
  const auto obtuse = [&](const Vec3& from, const Vec3& to) { return Dot(from - eye, to - eye) < 0.0 ? 1 : 0; };
  return obtuse(a, b) + obtuse(b, c) + obtuse(c, a) >= 2;
}
