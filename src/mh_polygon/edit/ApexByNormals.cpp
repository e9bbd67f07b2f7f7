// The choice of a hole's next triangle when several edges compete: by its normal, its shape and what obstructs it.

#include <cfloat>
#include <optional>

#include "mh_polygon/edit/HoleFilling.h"
#include "mh_polygon/edit/Prism.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

using mhns::Prism;

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// Between normals: a triangle that is folded back, and one that bends by 45 degrees.
constexpr double kFoldedCosine = -0.9;
constexpr double kBentCosine = 0.70710678118;
/// At the apex: an angle of about 2.6 degrees.
constexpr double kNeedleCosine = 0.999;
/// Folds that differ by no more than this, 20 degrees, leave the decision to the shape.
constexpr double kSimilarFoldRadians = 0.3490658503988659;

/// The default loses against every real triangle.
struct Rating {
  bool isBad = true;
  double apexCosine = DBL_MAX;
  double normalCosine = -DBL_MAX;

  bool isFolded() const { return normalCosine <= kFoldedCosine; }
  bool isNeedle() const { return apexCosine >= kNeedleCosine; }
  bool isUsable() const { return !isBad && !isFolded(); }
};

bool st_IsBetterFillCandidate(const Rating& candidate, const Rating& best) {
  if (candidate.isUsable() != best.isUsable()) return candidate.isUsable();
  if (candidate.isNeedle() != best.isNeedle()) return best.isNeedle();
  if (candidate.isFolded() != best.isFolded()) return best.isFolded();
  // A cosine out of range gives NaN, which leaves the decision to the shape too.
  const double extraFold = std::acos(candidate.normalCosine) - std::acos(best.normalCosine);
  if (std::abs(extraFold) > kSimilarFoldRadians) return extraFold < 0.0;
  return candidate.apexCosine < best.apexCosine;
}

/// A loop as seen from the edge to be closed: place 0 is that edge's end `a`, and the last place its end `b`.
class Front {
 public:
  Front(const std::vector<MhwVertexP>& loop, const std::vector<MhwTriangleP>& triangles, std::size_t start,
        bool runsWithTriangles)
      : m_loop(loop), m_triangles(triangles), m_start(start), m_sense(runsWithTriangles ? 1.0 : -1.0) {
    m_points.reserve(loop.size());
    for (std::size_t place = 0; place < loop.size(); ++place) {
      kLog.Assert(vertex(place).IsValid());
      m_points.push_back(vertex(place).point());
    }
  }

  std::size_t last() const { return m_loop.size() - 1; }
  const MhwVertexP& vertex(std::size_t place) const { return m_loop[IndexOf(place)]; }
  const Vec3& point(std::size_t place) const { return m_points[place]; }
  const Vec3& a() const { return m_points.front(); }
  const Vec3& b() const { return m_points.back(); }
  /// 1 when the new triangle is (a, b, apex), -1 when it is (b, a, apex).
  double sense() const { return m_sense; }

  /// The cosines between a direction and the normals of the two outer triangles at an inner place.
  std::array<double, 2> CosinesAt(std::size_t place, const Vec3& direction) const {
    return {Dot(direction, m_triangles[IndexOf(place)].normal()),
            Dot(direction, m_triangles[IndexOf(place - 1)].normal())};
  }

  /// Whether a new side to this apex exists already, and would become a complex edge.
  bool IsJoinedTo(std::size_t apex) const {
    return (apex != 1 && vertex(apex).EdgeTo(vertex(0))) || (apex != last() - 1 && vertex(apex).EdgeTo(vertex(last())));
  }

 private:
  std::size_t IndexOf(std::size_t place) const { return (m_start + place) % m_loop.size(); }

  const std::vector<MhwVertexP>& m_loop;
  const std::vector<MhwTriangleP>& m_triangles;
  std::size_t m_start;
  double m_sense;
  std::vector<Vec3> m_points;
};

struct Candidate {
  std::size_t place;
  Vec3 apex;
  Vec3 normal;
  Rating rating;
};

/// Rates a triangle by itself, which is the best that it can turn out to be. Nothing when it has no area.
std::optional<Candidate> st_Propose(const Front& front, std::size_t place, const Vec3& frontNormal) {
  const Vec3& apex = front.point(place);
  Vec3 toA = front.a() - apex, toB = front.b() - apex;
  Vec3 normal = Cross(toA, toB) * front.sense();
  for (Vec3* direction : {&toA, &toB, &normal}) {
    if (!Normalize(*direction, mhns::kZeroLength)) return std::nullopt;
  }
  const double normalCosine = Dot(normal, frontNormal);
  return Candidate{place, apex, normal, {normalCosine < kFoldedCosine, Dot(toA, toB), normalCosine}};
}

/// The worse fold against the outer triangles at a place, of a later triangle from there to the given side.
double st_CalcMinNeighborNormalCos(const Front& front, std::size_t place, const Vec3& from, const Vec3& to) {
  const Vec3& point = front.point(place);
  const Vec3 normal = Normalized(Cross(point - from, point - to), mhns::kZeroLength) * front.sense();
  return std::ranges::min(front.CosinesAt(place, normal));
}

double st_CalcMinNeighborNormalCos02(const Front& front, std::size_t place, const Vec3& apex) {
  return st_CalcMinNeighborNormalCos(front, place, front.a(), apex);
}

double st_CalcMinNeighborNormalCos12(const Front& front, std::size_t place, const Vec3& apex) {
  return st_CalcMinNeighborNormalCos(front, place, apex, front.b());
}

/// Whether one of the two loops that the triangle leaves winds the wrong way about its normal.
bool st_LeavesReversedLoop(const Front& front, const Candidate& candidate) {
  const auto isReversed = [&](const Vec3& origin, std::size_t firstPlace, std::size_t lastPlace) {
    Vec3 area{};
    for (std::size_t place = firstPlace + 1; place <= lastPlace; ++place) {
      area += Cross(Rejected(front.point(place) - origin, candidate.normal),
                    Rejected(front.point(place - 1) - origin, candidate.normal));
    }
    return Dot(area, candidate.normal) * front.sense() < 0.0;
  };
  return isReversed(front.a(), 1, candidate.place) || isReversed(front.b(), candidate.place, front.last() - 1);
}

/// Only a triangle that bends away from the surface, at its base or at its apex, is suspected of that.
bool st_IsBent(const Front& front, const Candidate& candidate) {
  return candidate.rating.normalCosine < kBentCosine ||
         std::ranges::max(front.CosinesAt(candidate.place, candidate.normal)) < kBentCosine;
}

/// Whether the loop runs into the triangle on its way to `place`. Beside a corner of the triangle it has to stay out of
/// the whole angle there.
bool st_IsObstructedAt(std::size_t place, std::size_t apex, std::size_t last, const Prism::Heights& previous,
                       const Prism::Heights& here) {
  const bool withinA = here.beyondA <= 0.0, withinB = here.beyondB <= 0.0, withinBase = here.beyondBase <= 0.0;
  const bool followsA = place == 1, precedesB = place == last - 1;
  const auto crosses = [&] { return Prism::IsCrossed(previous, here); };

  if (place + 1 == apex) return (withinA && (followsA || withinB || here.beyondBase >= 0.0)) || crosses();
  if (place == apex + 1) return withinB && (precedesB || withinA || here.beyondBase >= 0.0);
  if (followsA) return withinA && withinBase;
  if (precedesB) return (withinB && withinBase) || crosses();
  return (withinA && withinB && withinBase) || crosses();
}

/// Walks the rest of the loop, which may obstruct the triangle or leave only folded triangles to be put beside it.
/// @param stopWhenBad leave the rating incomplete once it is bad.
Rating st_RateAgainstLoop(const Front& front, const Candidate& candidate, double reach, bool stopWhenBad) {
  const Vec3 &a = front.a(), &b = front.b(), &apex = candidate.apex, &normal = candidate.normal;
  const auto unit = [](const Vec3& direction) { return Normalized(direction, mhns::kZeroLength); };
  const Prism prism(a, b, apex,
                    {unit(Cross(normal, a - apex)), unit(Cross(b - apex, normal)), unit(Cross(a - b, normal))});

  Rating rating = candidate.rating;
  // A corner lies exactly on its two walls; computed heights would put it on either side.
  Prism::Heights previous{0.0, -std::abs(prism.HeightsOf(a).beyondB), 0.0};
  for (std::size_t place = 1; place < front.last() && !(rating.isBad && stopWhenBad); ++place) {
    if (place == candidate.place) continue;
    const Prism::Heights here = prism.HeightsOf(front.point(place));
    const auto isJustBeyond = [&](double wall, double otherWall) {
      return wall > 0.0 && wall <= reach && otherWall <= 0.0 && here.beyondBase <= 0.0;
    };
    if (isJustBeyond(here.beyondA, here.beyondB)) {
      rating.normalCosine = std::min(rating.normalCosine, st_CalcMinNeighborNormalCos02(front, place, apex));
    } else if (isJustBeyond(here.beyondB, here.beyondA)) {
      rating.normalCosine = std::min(rating.normalCosine, st_CalcMinNeighborNormalCos12(front, place, apex));
    }
    rating.isBad = rating.isBad || st_IsObstructedAt(place, candidate.place, front.last(), previous, here);
    previous = here;
  }
  rating.isBad = rating.isBad || (st_IsBent(front, candidate) && st_LeavesReversedLoop(front, candidate));
  return rating;
}

}  // namespace

std::size_t st_SelectFillVertexFromStart(const std::vector<MhwVertexP>& loop,
                                         const std::vector<MhwTriangleP>& triangles, std::size_t start,
                                         bool runsWithTriangles, double reach, bool* bad, double* score) {
  const std::size_t size = loop.size();
  if (!kLog.Assert(size >= 3)) return size;
  if (size == 3) {
    *bad = false;
    *score = 0.0;
    return (start + 1) % size;
  }

  const Front front(loop, triangles, start, runsWithTriangles);
  const MhwEdgeP frontEdge = st_GetEdgeP(front.vertex(0), front.vertex(front.last()));
  const Vec3 frontNormal = frontEdge.triangles().front().ComputedNormal();
  if (!frontEdge.IsFree() || frontNormal == Vec3{}) return size;

  std::size_t chosen = size;
  Rating best;
  for (std::size_t index = 0; index < size; ++index) {
    const std::size_t place = (index + size - start) % size;
    if (place == 0 || place == front.last()) continue;
    const std::optional<Candidate> candidate = st_Propose(front, place, frontNormal);
    if (!candidate || !st_IsBetterFillCandidate(candidate->rating, best) || front.IsJoinedTo(place)) continue;

    const Rating rating = st_RateAgainstLoop(front, *candidate, reach, best.isUsable());
    if (!st_IsBetterFillCandidate(rating, best)) continue;
    best = rating;
    chosen = index;
  }
  *bad = best.isBad;
  *score = best.normalCosine;
  return chosen;
}
