#include "mh_points/MhPrimitiveShape.h"
#include "mh_points/primitives/PlanarGeometry.h"
#include "mh_util/MhDistance.h"

namespace mhns {

using namespace primitives;

namespace {

/// A pipe with less than this share of the largest weight lengthens a merged pipe, but does not move it.
constexpr float kMinorWeightShare = 0.1f;

using st_Pipes = std::vector<const WeightedPipeRecord*>;

struct st_Axis {
  Double3 origin;
  Float3 direction;

  float ParameterOf(const Double3& point) const { return Dot(Float3::From(point - origin), direction); }
};

double st_CalcAxisDistance(const PipeAxisRecord& a, const PipeAxisRecord& b) {
  const Vec3 endsOfA[2] = {a.PointAt(a.start).ToVec3(), a.PointAt(a.end).ToVec3()};
  const Vec3 endsOfB[2] = {b.PointAt(b.start).ToVec3(), b.PointAt(b.end).ToVec3()};
  Vec3 nearest[2];
  return g_MhCalcDistanceBetweenTwoSegments(endsOfA, endsOfB, nearest, nullptr);
}

void st_AddEnds(Range& range, const st_Axis& axis, const PipeAxisRecord& pipe) {
  range.Add(axis.ParameterOf(pipe.PointAt(pipe.start)));
  range.Add(axis.ParameterOf(pipe.PointAt(pipe.end)));
}

struct st_MeanPipe {
  st_Axis axis;
  float radius = 0.0f;
};

std::optional<st_MeanPipe> st_CalcMeanPipe(const st_Pipes& pipes, const Float3& forward) {
  st_MeanPipe mean;
  float totalWeight = 0.0f;
  for (const WeightedPipeRecord* pipe : pipes) {
    mean.axis.direction += pipe->direction * (Dot(pipe->direction, forward) > 0 ? pipe->weight : -pipe->weight);
    mean.axis.origin += pipe->PointAt(0.5f * (pipe->start + pipe->end)) * pipe->weight;
    mean.radius += pipe->radius * pipe->weight;
    totalWeight += pipe->weight;
  }
  if (totalWeight < kZeroLength || !g_MhVecUnt(mean.axis.direction, kZeroLength)) return std::nullopt;
  mean.axis.origin /= totalWeight;
  mean.radius /= totalWeight;
  return mean;
}

/// The least-squares line through the ends of the pipes, found as a tilt and a shift of `guess`.
std::optional<st_Axis> st_FitAxis(const st_Pipes& pipes, const st_Axis& guess) {
  const Basis<float> basis = st_CalcOrthogonalBasis(guess.direction);

  // Weighted means over the ends, with t along the guess and (x, y) across it.
  double totalWeight = 0.0;
  double meanT = 0.0;
  double meanTT = 0.0;
  Vec2 meanXY{};
  Vec2 meanXYT{};
  for (const WeightedPipeRecord* pipe : pipes) {
    for (const float end : {pipe->start, pipe->end}) {
      const Float3 offset = Float3::From(pipe->PointAt(end) - guess.origin);
      const double t = Dot(offset, guess.direction);
      const Vec2 xy{Dot(offset, basis.u), Dot(offset, basis.v)};
      totalWeight += pipe->weight;
      meanT += pipe->weight * t;
      meanTT += pipe->weight * t * t;
      meanXY += pipe->weight * xy;
      meanXYT += pipe->weight * t * xy;
    }
  }
  meanT /= totalWeight;
  meanTT /= totalWeight;
  meanXY = meanXY / totalWeight;
  meanXYT = meanXYT / totalWeight;

  const double variance = meanTT - meanT * meanT;
  if (!(std::abs(variance) >= kZeroLength)) return std::nullopt;
  const Vec2 tilt = (meanXYT - meanXY * meanT) / variance;
  const Vec2 shift = meanXY - tilt * meanT;

  const auto across = [&](const Vec2& xy) { return Double3::From(basis.u) * xy.x + Double3::From(basis.v) * xy.y; };
  st_Axis fitted{guess.origin + across(shift), guess.direction + Float3::From(across(tilt))};
  if (!g_MhVecUnt(fitted.direction, kZeroLength)) return std::nullopt;
  return fitted;
}

}  // namespace

bool g_IsSamePipe(const PipeAxisRecord& a, const PipeAxisRecord& b, float minCosine, float maxRadiusRatio) {
  if (b.radius > a.radius * maxRadiusRatio || a.radius > b.radius * maxRadiusRatio) return false;
  const float cosine = std::abs(Dot(a.direction, b.direction));
  if (cosine < minCosine || st_CalcAxisDistance(a, b) > 0.5f * (a.radius + b.radius)) return false;

  Range rangeOfB;
  st_AddEnds(rangeOfB, {a.origin, a.direction}, b);

  // Pipes that each stay within the other's tube need only meet. Any others might be the legs of a slight bend.
  const float sine = SineFromCosine(cosine);
  if (b.length() * sine <= a.radius && a.length() * sine <= b.radius) {
    const float margin = (a.radius + b.radius) * sine;
    return a.start + margin <= rangeOfB.max && rangeOfB.min <= a.end - margin;
  }
  const float overlap = std::min(a.end, rangeOfB.max) - std::max(a.start, rangeOfB.min);
  return overlap >= 0.5f * std::min(rangeOfB.length(), a.length());
}

bool g_MergePipe(WeightedPipeRecord& pipe, const std::vector<WeightedPipeRecord>& others) {
  float largestWeight = pipe.weight;
  for (const WeightedPipeRecord& other : others) largestWeight = std::max(largestWeight, other.weight);

  st_Pipes majorPipes;
  if (pipe.weight > kMinorWeightShare * largestWeight) majorPipes.push_back(&pipe);
  for (const WeightedPipeRecord& other : others) {
    if (other.weight >= kMinorWeightShare * largestWeight) majorPipes.push_back(&other);
  }

  const std::optional<st_MeanPipe> mean = st_CalcMeanPipe(majorPipes, pipe.direction);
  if (!mean) return false;
  const std::optional<st_Axis> axis = st_FitAxis(majorPipes, mean->axis);
  if (!axis) return false;

  Range extent;
  st_AddEnds(extent, *axis, pipe);
  for (const WeightedPipeRecord& other : others) st_AddEnds(extent, *axis, other);

  const Double3 start = axis->origin + Double3::From(axis->direction * extent.min);
  pipe = {{axis->direction, start, mean->radius, 0.0f, extent.length()}, largestWeight};
  return true;
}

}  // namespace mhns
