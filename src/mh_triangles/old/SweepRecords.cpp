#include <algorithm>

#include "mh_triangles/old/MhTpeEdge.h"
#include "mh_triangles/old/MhTpeTriangle.h"
#include "mh_triangles/old/Support.h"
#include "mh_triangles/old/ViewFrame.h"

using namespace mhns::legacy;

namespace {

constexpr mhns::LogSource kTriangleLog("mh_triangles/old/MhTpeTriangle");

}  // namespace

// ---- MhTpeTriangle

MhTpeTriangle::MhTpeTriangle(MhMultiTriangle* mesh) : m_mesh(mesh) { kTriangleLog.Assert(m_mesh); }

std::uint64_t MhTpeTriangle::GetId() const { return kTriangleLog.Assert(m_triangle) ? m_triangle->GetId() : 0; }

void MhTpeTriangle::SetTriangleOfMultiTriangle(MhTriangle* t, const double* direction) {
  if (!kTriangleLog.Assert(t && direction)) return;
  m_triangle = t;

  const ViewFrame toView(direction);
  Box3 box;
  for (const Vec3& point : t->points()) box.Add(toView(point));
  m_min = box.min;
  m_max = box.max;

  m_normal = toView(NormalOrZero(t));
  m_enabled = m_normal.z != 0.0;
  m_inverseNormalZ = m_enabled ? 1.0 / m_normal.z : kMhTpeUnset;
  m_planeOffset = Dot(m_normal, toView(t->points()[0]));
}

double MhTpeTriangle::HeightAt(double x, double y) const {
  // Seen almost edge-on, the rounding of the normal can put the plane at any height, and a hidden triangle in front.
  return std::clamp((m_planeOffset - m_normal.x * x - m_normal.y * y) * m_inverseNormalZ, m_min.z, m_max.z);
}

// ---- MhTpeEdge

MhTpeEdge::MhTpeEdge(const MhTpeEdge& other)
    : m_edge(other.m_edge),
      m_pseudo(other.m_pseudo),
      m_inAET(other.m_inAET),
      m_x(other.m_x),
      m_y(other.m_y),
      m_leftEnd(other.m_leftEnd),
      m_flag(other.m_flag),
      m_slope(other.m_slope) {}

const MhEdge* MhTpeEdge::GetEdgeOfMultiTriangle() const {
  kLog.Assert(m_edge);
  return m_edge;
}

void MhTpeEdge::SetEdgeOfMultiTriangle(const MhEdge* const& e, const double* direction) {
  if (!kLog.Assert(e && direction)) return;
  m_edge = e;

  const ViewFrame toView(direction);
  Vec3 lower = toView(e->GetStartVertex()->point());
  Vec3 upper = toView(e->GetEndVertex()->point());
  if (!(lower.y < upper.y)) std::swap(lower, upper);
  m_x = {lower.x, upper.x};
  m_y = {lower.y, upper.y};
  m_leftEnd = upper.x <= lower.x ? 1 : 0;
  m_enabled = lower.y != upper.y && IsFinite(lower) && IsFinite(upper);
  m_slope = m_enabled ? (upper.x - lower.x) / (upper.y - lower.y) : -kMhTpeUnset;
}
