// Whether the surface is flat in a node, which decides where the adaptive build refines.
#include <span>

#include "mh_polygon/search/OctreeGeometry.h"
#include "mh_util/MhDistance.h"

using namespace mhns::octree;

namespace {

constexpr double kZero = mhns::kZeroLengthAsFloat;

/// A triangle as the test sees it. One without a normal counts as a line, and failing that as a point.
struct Facet {
  explicit Facet(const MhwTriangleP& of) : triangle(of), normal(NormalOf(of)), centre(of.centre()) {}

  double offset() const { return Dot(*normal, centre); }

  MhwTriangleP triangle;
  std::optional<Vec3> normal;
  Vec3 centre;
};

using Segment = std::array<Vec3, 2>;

/// The line from the middle of the shortest side through the centre, clipped to the box; without one, the centre twice.
Segment st_SpineOf(const Facet& facet, const Box3& box) {
  const Vec3 start = std::ranges::min(facet.triangle.edges(), {}, &MhwEdgeP::length).centre();
  const Vec3 direction = facet.centre - start;
  if (MaxNorm(direction) < kZero) return {facet.centre, facet.centre};

  double enter = -Box3::kFar, leave = Box3::kFar;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::abs(direction[axis]) < kZero) continue;
    const double atMin = (box.min[axis] - start[axis]) / direction[axis];
    const double atMax = (box.max[axis] - start[axis]) / direction[axis];
    enter = std::max(enter, std::min(atMin, atMax));
    leave = std::min(leave, std::max(atMin, atMax));
  }
  return {start + enter * direction, start + leave * direction};
}

/// The range of some values.
struct Spread {
  void Add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  double width() const { return high - low; }

  double low = Box3::kFar, high = -Box3::kFar;
};

/// The corners of the face by which a smaller node lies against a larger one.
std::optional<std::array<Vec3, 4>> st_ContactFace(const Node& node, const Node& other, double tolerance) {
  if (other.halfWidth() >= node.halfWidth()) return std::nullopt;
  const Box3 box = node.box().Inflated(tolerance / 2), otherBox = other.box();
  int contactAxis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    if (otherBox.min[axis] > box.min[axis] && otherBox.max[axis] < box.max[axis]) continue;
    if (std::exchange(contactAxis, axis) >= 0) return std::nullopt;
  }
  if (contactAxis < 0) return std::nullopt;

  Vec3 middle = other.centre();
  middle[contactAxis] =
      node.centre()[contactAxis] <= middle[contactAxis] ? node.box().max[contactAxis] : otherBox.max[contactAxis];
  std::array<Vec3, 4> corners = SectionCorners(contactAxis, other.halfWidth());
  for (Vec3& corner : corners) corner += middle;
  return corners;
}

/// Compares triangles inside one node.
class FlatnessTest {
 public:
  FlatnessTest(const Node& node, const Node& other, double tolerance)
      : m_node(node), m_tolerance(tolerance), m_contactFace(st_ContactFace(node, other, tolerance)) {}

  bool Differ(const Facet& a, const Facet& b) const {
    if (a.triangle == b.triangle) return false;
    if (a.normal && b.normal) return CornersCutOff(a) != CornersCutOff(b) || PlanesDiffer(a, b);
    if (a.normal || b.normal) return a.normal ? LeavesPlane(b, a) : LeavesPlane(a, b);
    return LinesDiffer(st_SpineOf(a, m_node.box()), st_SpineOf(b, m_node.box()));
  }

  /// True when no two of the triangles that have normals can differ: they are all but parallel to the reference, and
  /// cut the contact face as it does. This spares a finely meshed plane the test of all pairs.
  bool AllFollow(const Facet& reference, const std::vector<Facet>& facets) const {
    const unsigned cutOff = CornersCutOff(reference);
    return std::ranges::all_of(facets, [&](const Facet& facet) {
      return !facet.normal ||
             (kSineOfPair * Length(Cross(*facet.normal, *reference.normal)) * m_node.halfWidth() < m_tolerance &&
              CornersCutOff(facet) == cutOff);
    });
  }

 private:
  /// Bounds the sine between two normals, in units of their largest sine to a third; with room for rounding.
  static constexpr double kSineOfPair = 2.001;

  /// As bits, the corners of the contact face that the triangle's plane parts from the first.
  unsigned CornersCutOff(const Facet& facet) const {
    if (!m_contactFace) return 0;
    const auto isAbove = [&](int k) { return facet.offset() < Dot(*facet.normal, (*m_contactFace)[k]); };
    unsigned corners = 0;
    for (int k = 1; k < 4; ++k) corners |= static_cast<unsigned>(isAbove(k) != isAbove(0)) << k;
    return corners;
  }

  bool LeavesPlane(const Facet& line, const Facet& plane) const {
    return std::ranges::any_of(st_SpineOf(line, m_node.box()), [&](const Vec3& end) {
      return std::abs(Dot(*plane.normal, end - plane.centre)) > m_tolerance;
    });
  }

  bool LinesDiffer(const Segment& a, const Segment& b) const {
    const auto isPoint = [](const Segment& segment) { return segment[0] == segment[1]; };
    const auto strays = [&](const Segment& segment, const Segment& from) {
      return std::ranges::any_of(segment, [&](const Vec3& end) {
        Vec3 nearest;
        return mhns::g_MhCalcDistanceBetweenPointAndSegment(end, from[0], from[1] - from[0], nearest) > m_tolerance;
      });
    };
    if (isPoint(a) && isPoint(b)) return Distance(a[0], b[0]) > m_tolerance;
    return (!isPoint(a) && strays(b, a)) || (!isPoint(b) && strays(a, b));
  }

  /// Relative to the node's centre. A shared corner is the most exact point there is.
  std::optional<Vec3> PointOfBothPlanes(const Facet& a, const Facet& b) const {
    const Vec3& centre = m_node.centre();
    for (const MhwVertexP& corner : a.triangle.vertices()) {
      if (b.triangle.Contains(corner)) return corner.point() - centre;
    }
    return st_GetPlanePlaneIntersectionPoint({*a.normal, a.offset() - Dot(*a.normal, centre)},
                                             {*b.normal, b.offset() - Dot(*b.normal, centre)});
  }

  /// Seen along their common line, the planes cut two chords from the sphere round the node. They differ when those
  /// chords fit in no strip as narrow as the tolerance.
  bool PlanesDiffer(const Facet& a, const Facet& b) const {
    const double halfWidth = m_node.halfWidth();
    const Vec3 across = Cross(*a.normal, *b.normal);
    const double sine = Length(across);
    if (sine * halfWidth < m_tolerance) return false;

    // This decides wherever the construction breaks down.
    const bool areApart = std::abs(a.offset() - b.offset()) > m_tolerance;
    if (sine < kZero) return areApart;

    const Vec3 hinge = across / sine;
    const Vec3 bisector = Normalized(*a.normal + *b.normal, kZero);
    const Vec3 otherBisector = Normalized(Cross(across, bisector), kZero);
    const std::optional<Vec3> onHinge = PointOfBothPlanes(a, b);
    if (areApart && (!onHinge || otherBisector == Vec3{})) return true;
    const Vec3 pivot = Rejected(onHinge.value_or(Vec3{}), hinge);

    Spread along, otherAlong;
    for (const Vec3& normal : {*a.normal, *b.normal}) {
      const Vec3 chord = Normalized(Cross(normal, hinge), kZero);
      const Vec3 middle = Rejected(pivot, chord);
      const double squaredHalfChord = 3 * halfWidth * halfWidth - SquaredLength(middle);
      if (squaredHalfChord < 0) {
        if (areApart) return true;
        continue;
      }
      const Vec3 halfChord = std::sqrt(squaredHalfChord) * chord;
      for (const Vec3& end : {middle + halfChord, middle - halfChord}) {
        along.Add(Dot(end, bisector));
        otherAlong.Add(Dot(end, otherBisector));
      }
    }
    return along.width() > m_tolerance && otherAlong.width() > m_tolerance;
  }

  const Node& m_node;
  double m_tolerance;
  std::optional<std::array<Vec3, 4>> m_contactFace;
};

std::vector<Facet> st_FacetsOf(const Node& node) {
  const auto triangles = node.triangles();
  return std::vector<Facet>(triangles.begin(), triangles.end());
}

}  // namespace

bool MhOctree::Node::HasNonCoplanarTriangles(const Node* other, double tolerance) const {
  if (!kLog.Assert(other != nullptr) || m_triangles.empty() || other->m_triangles.empty()) return false;
  const FlatnessTest test(*this, *other, tolerance);

  // A curved surface gives itself away within the first few pairs.
  const Facet first(triangles().front());
  for (const MhwTriangleP triangle : other->triangles()) {
    if (triangle != first.triangle && test.Differ(first, Facet(triangle))) return true;
  }
  if (m_triangles.size() == 1) return false;

  const std::vector<Facet> own = st_FacetsOf(*this);
  const std::vector<Facet> others = st_FacetsOf(*other);
  const auto reference = std::ranges::find_if(own, [](const Facet& facet) { return facet.normal.has_value(); });
  const bool planesAgree = reference != own.end() && test.AllFollow(*reference, own) &&
                           (other == this || test.AllFollow(*reference, others));
  std::vector<Facet> otherLines;
  std::ranges::copy_if(others, std::back_inserter(otherLines), [](const Facet& facet) { return !facet.normal; });

  for (std::size_t i = 1; i < own.size(); ++i) {
    const std::span<const Facet> partners = planesAgree && own[i].normal
                                                ? std::span<const Facet>(otherLines)
                                                : std::span(others).subspan(other == this ? i + 1 : 0);
    if (std::ranges::any_of(partners, [&](const Facet& facet) { return test.Differ(own[i], facet); })) return true;
  }
  return false;
}
