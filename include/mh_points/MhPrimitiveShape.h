#pragma once

// The bare shapes of planes and pipes found in scans: when two are the same object, and what they merge into.

#include <vector>

#include "mh_export.h"
#include "mh_util/MhRealDef.h"

namespace mhns {

/// A bounded plane. It passes through its first corner.
struct PlaneRecord {
  Float3 normal;                ///< A unit vector.
  std::vector<Float3> outline;  ///< Convex, and counter-clockwise about the normal.
};

/// A stretch of pipe, whose axis runs from `origin + start * direction` to `origin + end * direction`.
template <class Real>
struct BasicPipeRecord {
  Float3 direction;  ///< A unit vector.
  MhRealDef<Real, 3, 0> origin;
  float radius = 0;
  float start = 0;
  float end = 0;

  float length() const { return end - start; }
  MhRealDef<Real, 3, 0> PointAt(float parameter) const {
    return origin + decltype(origin)::From(direction * parameter);
  }
};

using PipeAxisRecord = BasicPipeRecord<double>;

struct WeightedPipeRecord : PipeAxisRecord {
  float weight = 0;
};

// `rectangles` says that every outline is a rectangle, and that a merged one is to be a rectangle too.

/// Whether two planes face the same way, one lies within twice `tolerance` of the other, and their outlines overlap.
MH_API bool g_IsSamePlane(const PlaneRecord& a, const PlaneRecord& b, float tolerance, bool rectangles);

/// Replaces `plane` by one that covers it and `others`. Those with more than half the largest area decide, by area,
/// where it lies. `plane` stays as it is when no outline has an area.
MH_API void g_MergePlane(PlaneRecord& plane, const std::vector<PlaneRecord>& others, bool rectangles);

/// Drops every plane that lies inside the outline of another and within `tolerance` of it, whichever way they face. Of
/// planes that contain each other the last one stays.
MH_API void g_MergePlaneAll(std::vector<PlaneRecord>& planes, float tolerance, bool rectangles);

/// Whether two pipes have like radii and directions, and share a stretch of their axes.
/// @param minCosine of the angle between the axes.
MH_API bool g_IsSamePipe(const PipeAxisRecord& a, const PipeAxisRecord& b, float minCosine, float maxRadiusRatio);

/// Replaces `pipe` by one that starts at 0 and spans it and `others`, with the largest weight among them. Those with a
/// tenth of that weight decide, by weight, its axis and radius. False, with `pipe` unchanged, when they fix no axis.
MH_API bool g_MergePipe(WeightedPipeRecord& pipe, const std::vector<WeightedPipeRecord>& others);

}  // namespace mhns
