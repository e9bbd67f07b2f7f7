// The sequential choice of a hole's next triangle: the widest angle over the closing edge, unless the loop is in the
// way.

#include <cfloat>
#include <optional>

#include "mh_polygon/edit/HoleFilling.h"
#include "mh_polygon/edit/Prism.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

using mhns::Prism;

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// Between normals: 60 and 120 degrees.
constexpr double kAlignedCosine = 0.5;
constexpr double kOpposedCosine = -0.5;
/// An obstructing vertex that is no candidate may still be taken within this many mean edge lengths of the triangle.
constexpr double kFallbackReach = 5.0;
/// The share of the loop's edges that the margin round a triangle has to be small against.
constexpr double kTypicalShare = 0.9;

/// The loop, whose closing edge joins its first vertex `a` and its last vertex `b`.
struct Loop {
  explicit Loop(const std::vector<MhwVertexP>& loop) : vertices(loop) {
    points.reserve(loop.size());
    for (const MhwVertexP& vertex : loop) points.push_back(vertex.point());
  }

  std::size_t last() const { return vertices.size() - 1; }
  const Vec3& a() const { return points.front(); }
  const Vec3& b() const { return points.back(); }
  Vec3 middle() const { return Midpoint(a(), b()); }
  Vec3 OffsetOf(std::size_t index) const { return points[index] - middle(); }

  /// Whether a new side to this vertex exists already, and would become a complex edge.
  bool IsJoinedTo(std::size_t index) const {
    return (index != 1 && vertices.front().EdgeTo(vertices[index])) ||
           (index != last() - 1 && vertices.back().EdgeTo(vertices[index]));
  }

  /// The range of the products of a direction with the normals round a vertex; inverted when there are none.
  std::pair<double, double> NormalRangeAt(std::size_t index, const Vec3& direction) const {
    std::pair range(DBL_MAX, -DBL_MAX);
    for (const MhwTriangleP triangle : vertices[index].triangles()) {
      const Vec3 normal = triangle.ComputedNormal();
      if (normal == Vec3{}) continue;
      range = {std::min(range.first, Dot(normal, direction)), std::max(range.second, Dot(normal, direction))};
    }
    return range;
  }

  /// Negative when the first vertex sees the closing edge under the wider angle, 0 when the angles are equal.
  double CompareAngles(std::size_t first, std::size_t second) const {
    const auto product = [&](std::size_t i) { return Dot(a() - points[i], b() - points[i]); };
    const auto lengths = [&](std::size_t i) { return Distance(a(), points[i]) * Distance(b(), points[i]); };
    return product(first) * lengths(second) - product(second) * lengths(first);
  }

  const std::vector<MhwVertexP>& vertices;
  std::vector<Vec3> points;
};

/// The directions at the closing edge, and how the loop leaves that edge.
class Frame {
 public:
  Frame(const Loop& loop, const MhwTriangleP& frontTriangle, const MhwVertexP& behind)
      : m_normal(frontTriangle.ComputedNormal()) {
    const Vec3 along = loop.a() - loop.b();
    m_forward = Cross(along, Cross(along, behind.point() - loop.b()));

    const Vec3 afterA = loop.OffsetOf(1), beforeB = loop.OffsetOf(loop.last() - 1);
    Vec3 lead = afterA;
    m_opensForward = Advance(afterA) >= Lift(afterA);
    m_isSteep = IsSteep(afterA);
    if (!m_opensForward) {
      lead += beforeB;
      m_opensForward = Advance(beforeB) > Lift(beforeB);
      m_isSteep = m_isSteep && IsSteep(beforeB);
    }

    std::array<Vec3, 3> corners = frontTriangle.points();
    corners[frontTriangle.CornerOf(behind)] = loop.middle() + lead / 2;
    m_foldedNormal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
  }

  const Vec3& normal() const { return m_normal; }
  /// Whether the loop rises from the front triangle's plane rather than running along it.
  bool isSteep() const { return m_isSteep; }
  /// The normal, not of unit length, of the front triangle if it were folded over to where the loop leads.
  const Vec3& foldedNormal() const { return m_foldedNormal; }

  /// How far an offset from the edge's middle leads into the hole, in an arbitrary unit.
  double Advance(const Vec3& offset) const { return Dot(offset, m_forward); }
  bool IsInFront(const Vec3& offset) const { return Advance(offset) > (m_opensForward ? Lift(offset) : 0.0); }

 private:
  double Lift(const Vec3& offset) const { return std::abs(Dot(offset, m_normal)) * Length(m_forward); }
  bool IsSteep(const Vec3& offset) const { return Lift(offset) > std::abs(Advance(offset)); }

  Vec3 m_normal;
  Vec3 m_forward{};
  Vec3 m_foldedNormal{};
  bool m_opensForward;
  bool m_isSteep;
};

/// What a loop vertex may become. The default is neither.
struct Eligibility {
  bool isCandidate = false;
  bool isFallback = false;  ///< It may be taken when it obstructs a candidate's triangle.
};

/// For a hole that continues the surface at the closing edge. Nothing when no vertex in front fits that picture.
std::optional<std::vector<Eligibility>> st_SortOutFlatLoop(const Loop& loop, const Frame& frame) {
  if (frame.isSteep()) return std::nullopt;
  const auto worstCosineAt = [&](std::size_t index) { return loop.NormalRangeAt(index, frame.normal()).first; };
  std::size_t first = 1;
  while (!frame.IsInFront(loop.OffsetOf(first)) || !(worstCosineAt(first) > kOpposedCosine) || loop.IsJoinedTo(first)) {
    if (++first == loop.last()) return std::nullopt;
  }

  // Where the first such vertex is well aligned, more is asked of all.
  const bool isAligned = worstCosineAt(first) > kAlignedCosine;
  std::vector<Eligibility> eligibility(loop.vertices.size());
  for (std::size_t index = 1; index < loop.last(); ++index) {
    const Vec3 offset = loop.OffsetOf(index);
    if (!(frame.Advance(offset) > 0.0) || loop.IsJoinedTo(index)) continue;
    const double cosine = worstCosineAt(index);
    const bool isBesideEdge = index == 1 || index == loop.last() - 1;
    eligibility[index] = {frame.IsInFront(offset) && cosine > (isAligned ? kAlignedCosine : kOpposedCosine),
                          isBesideEdge || cosine > (isAligned ? 0.0 : kOpposedCosine)};
  }
  return eligibility;
}

/// Counts how the loop winds through the front triangle's plane: the sign tells on which side the hole lies.
int st_CountWindings(const Loop& loop, const Vec3& normal) {
  const Vec3 along = loop.a() - loop.b();
  std::optional<Vec3> first;
  Vec3 previous{};
  bool isAbove = false;
  int windings = 0;
  for (std::size_t index = 1; index < loop.last(); ++index) {
    const Vec3 offset = loop.OffsetOf(index);
    const double height = Dot(offset, normal);
    if (height == 0.0) continue;
    if (!first) {
      first = offset;
    } else if ((height > 0.0) != isAbove && Dot(previous, *first) < 0.0) {
      const int downwards = isAbove ? 1 : -1;
      if (Dot(previous, along) < 0.0 && Dot(*first, along) > 0.0) windings += downwards;
      if (Dot(previous, along) > 0.0 && Dot(*first, along) < 0.0) windings -= downwards;
    }
    isAbove = height > 0.0;
    previous = offset;
  }
  if (first && Dot(*first, along) > 0.0) windings += isAbove ? 1 : -1;
  return windings;
}

/// For a hole that turns away from the surface at the closing edge.
std::vector<Eligibility> st_SortOutBentLoop(const Loop& loop, const Frame& frame) {
  const int windings = st_CountWindings(loop, frame.normal());
  const Vec3 towardsHole = windings < 0 ? -frame.normal() : frame.normal();
  const double foldedLimit = kAlignedCosine * Length(frame.foldedNormal());

  std::vector<Eligibility> eligibility(loop.vertices.size());
  for (std::size_t index = 1; index < loop.last(); ++index) {
    if (loop.IsJoinedTo(index) || (windings != 0 && Dot(loop.OffsetOf(index), towardsHole) <= 0.0)) continue;
    const bool wouldFoldBack = frame.isSteep() && loop.NormalRangeAt(index, frame.foldedNormal()).second > foldedLimit;
    eligibility[index] = {!wouldFoldBack, true};
  }
  if (std::ranges::none_of(eligibility, &Eligibility::isCandidate)) {
    for (std::size_t index = 1; index < loop.last(); ++index) eligibility[index].isCandidate = !loop.IsJoinedTo(index);
  }
  return eligibility;
}

struct LengthScale {
  double mean;
  double margin;  ///< A power of ten well below nearly all edge lengths; 0 for short loops and tiny edges.
};

LengthScale st_MeasureLoop(const Loop& loop) {
  std::vector<double> lengths;
  double total = 0.0;
  for (std::size_t index = 1; index < loop.last(); ++index) {
    total += lengths.emplace_back(Distance(loop.points[index - 1], loop.points[index]));
  }
  const double mean = total / static_cast<double>(lengths.size());
  double margin = 0.1;
  for (const double bound : {1.0, 0.1, 0.01, 0.001, 0.0001, -1.0}) {
    const auto longer = std::ranges::count_if(lengths, [bound](double length) { return length > bound; });
    if (static_cast<double>(longer) > kTypicalShare * static_cast<double>(loop.vertices.size())) return {mean, margin};
    margin *= 0.1;
  }
  return {mean, 0.0};
}

/// The vertices at which the loop enters the prism over the triangle with this apex, or comes within the margin of it.
std::vector<std::size_t> st_FindObstacles(const Loop& loop, std::size_t apex, const Vec3& normal, double margin) {
  const Vec3 &a = loop.a(), &b = loop.b(), &tip = loop.points[apex];
  const std::array walls{Cross(tip - a, normal), Cross(normal, tip - b), Cross(normal, b - a)};
  const Prism prism(a, b, tip, walls);
  if (prism.isFlat()) return {};
  const Prism::Heights margins{Length(walls[0]) * margin, Length(walls[1]) * margin, Length(walls[2]) * margin};

  std::vector<std::size_t> obstacles;
  Prism::Heights previous{1.0, 1.0, 1.0};
  bool isLeavingApex = false;
  for (std::size_t index = 1; index < loop.last(); ++index) {
    if (index == apex) {
      isLeavingApex = true;
      continue;
    }
    const Prism::Heights here = prism.HeightsOf(loop.points[index]);
    const bool isInApexAngle = here.beyondA <= 0.0 && here.beyondB <= 0.0;
    bool obstructs = false, mayCross = true;
    if (index + 1 == apex) {
      obstructs = isInApexAngle;
    } else if (isLeavingApex) {
      obstructs = isInApexAngle;
      mayCross = false;
      isLeavingApex = here.beyondA < margins.beyondA && here.beyondB < margins.beyondB;
    } else if (index == 1) {
      obstructs = here.beyondA <= margins.beyondA;
      mayCross = false;
    } else {
      obstructs =
          here.beyondB <= margins.beyondB &&
          (index == loop.last() - 1 || (here.beyondA <= margins.beyondA && here.beyondBase <= margins.beyondBase));
    }

    const bool crosses = !obstructs && mayCross && Prism::IsCrossed(previous, here, margins);
    if (crosses && (obstacles.empty() || obstacles.back() != index - 1)) obstacles.push_back(index - 1);
    if (crosses || obstructs) obstacles.push_back(index);
    previous = here;
  }
  return obstacles;
}

/// Moves the apex to what obstructs it until it is clear. When that fails, takes the one with the most room.
std::size_t st_AvoidObstacles(const Loop& loop, const std::vector<Eligibility>& eligibility, std::size_t apex) {
  const LengthScale scale = st_MeasureLoop(loop);
  std::map<std::size_t, double> clearances;
  while (!clearances.contains(apex)) {
    const Vec3 normal = Cross(loop.a() - loop.points[apex], loop.a() - loop.b());
    const std::vector<std::size_t> obstacles = st_FindObstacles(loop, apex, normal, scale.margin);
    if (obstacles.empty()) return apex;

    double& clearance = clearances[apex] = DBL_MAX;
    std::optional<std::size_t> widest;
    for (const std::size_t obstacle : obstacles) {
      const double distance =
          std::abs(Dot(loop.OffsetOf(obstacle), normal)) / std::max(Length(normal), mhns::kZeroLength);
      clearance = std::min(clearance, distance);
      const auto [isCandidate, isFallback] = eligibility[obstacle];
      if (!isCandidate && !(isFallback && distance < kFallbackReach * scale.mean)) continue;
      if (!widest || loop.CompareAngles(obstacle, *widest) < 0.0) widest = obstacle;
    }
    apex = widest.value_or(apex);
  }
  return std::max_element(clearances.rbegin(), clearances.rend(),
                          [](const auto& one, const auto& other) { return one.second < other.second; })
      ->first;
}

}  // namespace

std::size_t st_SelectFillVertex(const mhns::SubHole& hole) {
  const std::size_t none = hole.vertices.size();
  if (!kLog.Assert(hole.vertices.size() >= 3)) return none;
  if (hole.vertices.size() == 3) return 1;
  const MhwEdgeP frontEdge = st_GetEdgeP(hole.vertices.front(), hole.vertices.back());
  if (!kLog.Assert(frontEdge.IsFree() && std::ranges::all_of(hole.vertices, &MhwVertexP::IsValid))) return none;

  const Loop loop(hole.vertices);
  const MhwTriangleP frontTriangle = frontEdge.triangles().front();
  const Frame frame(loop, frontTriangle, frontTriangle.GetOppositeVertex(frontEdge));
  if (frame.normal() == Vec3{}) {
    for (std::size_t index = 1; index < loop.last(); ++index) {
      if (!loop.IsJoinedTo(index)) return index;
    }
    return none;
  }

  std::optional<std::vector<Eligibility>> eligibility = st_SortOutFlatLoop(loop, frame);
  if (!eligibility) eligibility = st_SortOutBentLoop(loop, frame);

  std::size_t widest = none;
  for (std::size_t index = 1; index < loop.last(); ++index) {
    if ((*eligibility)[index].isCandidate && (widest == none || loop.CompareAngles(index, widest) <= 0.0))
      widest = index;
  }
  return widest == none ? none : st_AvoidObstacles(loop, *eligibility, widest);
}
