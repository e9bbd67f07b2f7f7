// Triangles between the centres of overlapping balls.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"
#include "mh_polygon/MhwMultiTriangle.h"

using namespace mhns;
using namespace mhns::points;

namespace {

double st_Square(double value) { return value * value; }

struct Ball {
  MhwVertexP vertex;
  Vec3 centre;
  double radius;

  bool Hides(const Vec3& point) const { return SquaredDistance(centre, point) < radius * radius; }

  bool Contains(const Ball& other) const {
    return radius > other.radius && SquaredDistance(centre, other.centre) < st_Square(radius - other.radius);
  }

  /// Whether the two spheres have a point in common.
  bool Meets(const Ball& other) const {
    const double distanceSq = SquaredDistance(centre, other.centre);
    return st_Square(radius - other.radius) <= distanceSq && distanceSq <= st_Square(radius + other.radius);
  }

  /// Each triple of balls is looked at once, from the one that outranks the two others.
  bool Outranks(const Ball& other) const {
    return radius > other.radius || (radius == other.radius && vertex < other.vertex);
  }
};

/// The vertices of a mesh with the radii in one of its slots.
class BallSet {
 public:
  BallSet(const MhwMultiTriangle& mesh, unsigned long slot) : m_mesh(mesh), m_slot(slot) {}

  bool Read(const MhwVertexP& vertex, Ball& ball) const {
    float radius = 0;
    if (!m_mesh.GetVertexWorkData(vertex, m_slot, &radius)) return false;
    ball = {vertex, vertex.point(), radius};
    return true;
  }

  /// The other balls whose centres lie within `reach` radii of that of `ball`.
  bool FindAround(const Ball& ball, double reach, std::vector<Ball>& others) {
    const auto radius = static_cast<float>(reach * ball.radius);
    if (!m_mesh.container()->GetNeighboringVertex(Triple::From(ball.centre).data(), radius, m_indices)) return false;
    others.clear();
    for (const std::size_t index : m_indices) {
      const MhwVertexP vertex = m_mesh.vertex(static_cast<long long>(index));
      if (vertex != ball.vertex && !Read(vertex, others.emplace_back())) return false;
    }
    return true;
  }

 private:
  const MhwMultiTriangle& m_mesh;
  unsigned long m_slot;
  std::vector<std::size_t> m_indices;
};

/// A sphere, or its section with a plane.
struct Round {
  Vec3 centre;
  double radiusSq;
};

/// Where two spheres, or two circles of one plane, cross; the squared radius is not positive if they do not.
Round st_Crossing(const Round& a, const Round& b) {
  const double distanceSq = SquaredDistance(a.centre, b.centre);
  if (distanceSq < kTiny) return {a.centre, 0};
  const double share = ((a.radiusSq - b.radiusSq) / distanceSq + 1) / 2;
  return {Lerp(a.centre, b.centre, share), a.radiusSq - share * share * distanceSq};
}

/// The two points that three spheres have in common; nothing if they miss each other or only touch.
std::optional<std::array<Vec3, 2>> st_IntersectThreeSpheres(const Ball& a, const Ball& b, const Ball& c) {
  const Round circle = st_Crossing({a.centre, st_Square(a.radius)}, {b.centre, st_Square(b.radius)});
  if (circle.radiusSq <= 0) return std::nullopt;

  const Vec3 axis = Normalized(b.centre - a.centre);
  const double height = Dot(c.centre - circle.centre, axis);
  const Round section{c.centre - height * axis, st_Square(c.radius) - st_Square(height)};
  if (section.radiusSq <= 0) return std::nullopt;

  const Round chord = st_Crossing(circle, section);
  Vec3 across = Cross(axis, c.centre - b.centre);
  if (chord.radiusSq <= 0 || !Normalize(across, kTiny)) return std::nullopt;
  across *= std::sqrt(chord.radiusSq);
  return std::array{chord.centre + across, chord.centre - across};
}

/// Whether three spheres meet in a point that none of the other balls around hides.
bool st_MeetInTheOpen(const Ball& ball, const Ball& a, const Ball& b, std::span<const Ball> around) {
  const auto corners = a.Meets(b) ? st_IntersectThreeSpheres(ball, a, b) : std::nullopt;
  return corners && std::ranges::any_of(*corners, [&](const Vec3& corner) {
           return std::ranges::none_of(
               around, [&](const Ball& other) { return &other != &a && &other != &b && other.Hides(corner); });
         });
}

bool st_AddTrianglesFrom(const Ball& ball, std::span<const Ball> around, MhwMultiTriangle& mesh) {
  std::vector<const Ball*> partners;
  for (const Ball& other : around) {
    if (ball.Outranks(other) && ball.Meets(other)) partners.push_back(&other);
  }
  for (std::size_t i = 0; i < partners.size(); ++i) {
    for (const Ball* b : std::span(partners).subspan(i + 1)) {
      const Ball& a = *partners[i];
      if (st_MeetInTheOpen(ball, a, *b, around) && !mesh.AddTriangle(ball.vertex, a.vertex, b->vertex).IsValid()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool MhMultiPointC::AttachRadius(MhwMultiTriangle& mesh, std::deque<float>& radii, const std::vector<int>& ids,
                                 unsigned long slot) {
  if (!kCloudLog.Assert(radii.size() <= ids.size())) return false;
  for (std::size_t i = 0; i < radii.size(); ++i) {
    if (!kCloudLog.Assert(mesh.SetVertexWorkData(mesh.vertex(ids[i]), slot, &radii[i]))) return false;
  }

  BallSet balls(mesh, slot);
  std::vector<Ball> around;
  std::vector<MhwVertexP> contained;
  for (const MhwVertexP vertex : mesh.vertices()) {
    Ball ball{};
    if (!kCloudLog.Assert(balls.Read(vertex, ball) && balls.FindAround(ball, 1, around))) return false;
    const auto inner = std::ranges::find_if(around, [&](const Ball& other) { return ball.Contains(other); });
    if (inner != around.end()) contained.push_back(inner->vertex);
  }
  return std::ranges::all_of(contained, [&](const MhwVertexP& vertex) {
    return !vertex.IsValid() || kCloudLog.Assert(mesh.DeleteVertex(vertex));
  });
}

bool MhMultiPointC::Triangulate(MhwMultiTriangle& mesh, unsigned long slot, long progressStart, long progressEnd) {
  const auto vertexCount = static_cast<std::size_t>(mesh.GetPointNum());
  if (vertexCount == 0) return false;

  const Progress progress = ProgressBetween(progressStart, progressEnd);
  BallSet balls(mesh, slot);
  std::vector<Ball> around;
  std::size_t done = 0;
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (!progress.Continue(done++, vertexCount)) return false;
    Ball ball{};
    if (!kCloudLog.Assert(balls.Read(vertex, ball) && balls.FindAround(ball, 2, around) &&
                          st_AddTrianglesFrom(ball, around, mesh))) {
      return false;
    }
  }
  return true;
}
