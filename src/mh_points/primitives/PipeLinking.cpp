#include "mh_points/primitives/MergeStages.h"

namespace mhns::primitives {
namespace {

/// How far an end looks for a partner, in its own radii.
constexpr float kInLineReach = 10.0f;
constexpr float kAngledReach = 15.0f;

constexpr float kInLineRadiusRatio = 1.2f;
constexpr float kInLineOffsetShare = 0.5f;  ///< Of the smaller radius.

constexpr float kAngledRadiusRatio = 1.4f;
constexpr float kAngledOffsetShare = 0.4f;  ///< Of the sum of the radii.
/// How far a pipe may run on past a corner: in its radii, and as a share of its length.
constexpr float kOvershootInRadii = 5.0f;
constexpr float kOvershootShare = 0.25f;

/// An end whose first choice went to another gets a second try.
constexpr int kMutualSweeps = 2;

struct st_End {
  std::size_t segment;
  bool isStart;

  bool operator==(const st_End&) const = default;
  std::size_t number() const { return 2 * segment + (isStart ? 0 : 1); }
  static st_End FromNumber(std::size_t number) { return {number / 2, number % 2 == 0}; }
};

/// An end as a point, and the direction in which the pipe would go on.
struct st_Ray {
  Double3 point;
  Float3 direction;
};

/// A possible partner of an end.
struct st_Match {
  st_End end;
  double length;
  bool ConnectPart::*flag;  ///< The kind of joint that it would make.
};

bool st_HaveLikeRadii(const PipeSegment& a, const PipeSegment& b, float ratio) {
  return b.radius < ratio * a.radius && a.radius < ratio * b.radius;
}

float st_AllowedOvershoot(const PipeSegment& segment) {
  return std::min(kOvershootInRadii * segment.radius, kOvershootShare * std::abs(segment.length()));
}

class st_Linker {
 public:
  st_Linker(std::vector<PipeSegment>& segments, ConnectParts& parts, int firstId)
      : m_segments(segments), m_parts(parts), m_nextId(firstId) {}

  /// Each free end in turn takes the nearest end in line with it, among the later segments.
  void LinkInLine() {
    for (std::size_t number = 0; number < EndCount(); ++number) {
      const st_End end = st_End::FromNumber(number);
      if (const auto match = FindPartner(end, end.segment + 1, kInLineReach, false)) Join(end, *match);
    }
  }

  /// Joins the free ends, in line or at an angle, that are each other's nearest.
  void LinkMutually() {
    std::vector<std::optional<st_Match>> choices(EndCount());
    for (std::size_t number = 0; number < EndCount(); ++number) {
      choices[number] = FindPartner(st_End::FromNumber(number), 0, kAngledReach, true);
    }
    for (std::size_t number = 0; number < EndCount(); ++number) {
      const st_End end = st_End::FromNumber(number);
      if (!choices[number] || !IsFree(end)) continue;
      const std::optional<st_Match>& answer = choices[choices[number]->end.number()];
      if (answer && answer->end == end) Join(end, *choices[number]);
    }
  }

 private:
  std::size_t EndCount() const { return 2 * m_segments.size(); }

  int& PartAt(const st_End& end) const {
    return end.isStart ? m_segments[end.segment].prevConnectPart : m_segments[end.segment].nextConnectPart;
  }
  bool IsFree(const st_End& end) const { return PartAt(end) < 0; }

  st_Ray RayAt(const st_End& end) const {
    const PipeSegment& segment = m_segments[end.segment];
    return end.isStart ? st_Ray{segment.PointAt(segment.start), -segment.direction}
                       : st_Ray{segment.PointAt(segment.end), segment.direction};
  }

  /// The nearest free end that fits a free `end`, among the segments from `firstSegment` on.
  std::optional<st_Match> FindPartner(const st_End& end, std::size_t firstSegment, float reachInRadii,
                                      bool allowAngles) const {
    if (!IsFree(end)) return std::nullopt;
    const PipeSegment& segment = m_segments[end.segment];
    const st_Ray ray = RayAt(end);

    std::optional<st_Match> best;
    for (std::size_t other = firstSegment; other < m_segments.size(); ++other) {
      if (other == end.segment) continue;
      const float alignment = std::abs(Dot(ray.direction, m_segments[other].direction));
      std::optional<st_Match> match;
      if (alignment > MhwMergePrimitives::dThCos) {
        match = MatchInLine(segment, ray, other);
      } else if (allowAngles && alignment < MhwMergePrimitives::dThCos2) {
        match = MatchAtAngle(segment, ray, other);
      }
      if (match && IsFree(match->end) && match->length < (best ? best->length : reachInRadii * segment.radius)) {
        best = match;
      }
    }
    return best;
  }

  std::optional<st_Match> MatchInLine(const PipeSegment& segment, const st_Ray& ray, std::size_t otherIndex) const {
    const PipeSegment& other = m_segments[otherIndex];
    const st_End facing{otherIndex, Dot(ray.direction, other.direction) > 0};
    const Double3 offset = RayAt(facing).point - ray.point;
    const double ahead = g_MhVecSum(offset, ray.direction);
    const double maxSideways = kInLineOffsetShare * std::min(segment.radius, other.radius);
    if (!(Dot(offset, offset) - ahead * ahead < maxSideways * maxSideways) ||
        !st_HaveLikeRadii(segment, other, kInLineRadiusRatio)) {
      return std::nullopt;
    }
    if (ahead >= 0) return st_Match{facing, ahead, &ConnectPart::gapJoint};

    // The other segment starts behind this end, and has to reach past it.
    const double overlap = std::min(-ahead, ahead + other.length());
    if (!(overlap > 0)) return std::nullopt;
    return st_Match{facing, overlap, &ConnectPart::overlapJoint};
  }

  std::optional<st_Match> MatchAtAngle(const PipeSegment& segment, const st_Ray& ray, std::size_t otherIndex) const {
    const PipeSegment& other = m_segments[otherIndex];
    const auto crossing = CalcAxisCrossing(ray.direction, other.direction, other.PointAt(other.start) - ray.point);
    if (!crossing || !(std::abs(crossing->distance) < kAngledOffsetShare * (segment.radius + other.radius)) ||
        !st_HaveLikeRadii(segment, other, kAngledRadiusRatio) || crossing->parameter <= -st_AllowedOvershoot(segment)) {
      return std::nullopt;
    }

    const double corner = ParameterOnAxis(other, ray.point + Double3::From(ray.direction) * crossing->parameter);
    const st_End facing{otherIndex, corner < other.start + st_AllowedOvershoot(other)};
    if (!facing.isStart && corner <= other.end - st_AllowedOvershoot(other)) return std::nullopt;
    return st_Match{facing, g_MhVecAbs(RayAt(facing).point - ray.point), &ConnectPart::angledJoint};
  }

  void Join(const st_End& end, const st_Match& match) {
    while (!AssertConsistent(!m_parts.contains(m_nextId))) ++m_nextId;
    m_parts[m_nextId].*match.flag = true;
    PartAt(end) = PartAt(match.end) = m_nextId++;
  }

  std::vector<PipeSegment>& m_segments;
  ConnectParts& m_parts;
  int m_nextId;
};

}  // namespace

void LinkFreeEnds(bool angledLinking, int firstId, std::vector<PipeSegment>& segments, ConnectParts& parts) {
  st_Linker linker(segments, parts, firstId);
  if (angledLinking) {
    for (int sweep = 0; sweep < kMutualSweeps; ++sweep) linker.LinkMutually();
  } else {
    linker.LinkInLine();
  }
  std::erase_if(segments, [](const PipeSegment& segment) {
    return segment.prevConnectPart >= 0 && segment.prevConnectPart == segment.nextConnectPart;
  });
}

}  // namespace mhns::primitives
