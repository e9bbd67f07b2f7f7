#include "IgaDeviation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "BodyElements.h"
#include "foundation/TbuParallelFor.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tessellation.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhProgress.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/Surface.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"

namespace host {
namespace {

/// Samples along each parameter of a surface when its deviation is measured.
constexpr int kDeviationSamples = 12;
/// The largest turn in degrees along a side of the triangles whose points are measured.
constexpr double kDeviationDegrees = 20.0;
/// Each triangle of a new face is sampled at the points of this many steps along each of its sides and across it,
/// corners aside: a surface that sags between its edges can be spanned by a single triangle.
constexpr int kTriangleSteps = 4;
/// The cells along each parameter of the grid that finds the triangles of a face's parameters, at most.
constexpr int kMostCoverCells = 256;
/// The smallest side of a cell of that grid, in parameters, for the triangles of a face that is a line in them.
constexpr double kSmallestCell = 1e-12;
/// How near a point of the parameters lies to a side, as a share of the range across it, to be on it.
constexpr double kOnPole = 1e-9;
/// How far outside a triangle a point of the parameters still lies in it, as a share of the triangle's area.
constexpr double kCoverSlack = 1e-9;
/// The points measured to the nearest face between two reports, about; a list is not parted.
constexpr std::size_t kPointsAtOnce = 8192;
/// The points that a thread measures at a time, after one poll: a point takes some microseconds, and the poll is taken
/// under a lock that all threads share, which one before every point kept them waiting for.
constexpr std::size_t kPointsATask = 32;

/// A tessellation of one face: its points with their surface parameters, and its triangles.
struct FaceTessellation {
  std::vector<Vec3> points;
  std::vector<Vec2> parameters;
  std::vector<std::array<std::int32_t, 3>> triangles;
};

/// The tessellation of each face, in one call; none where it fails, as it does for all where one face fails.
std::optional<std::vector<FaceTessellation>> st_TessellateTogether(const std::vector<_YX_FACE*>& faces, double chord) {
  std::vector<long> pointCounts, triangleCounts;
  std::vector<std::vector<ov_TzTessPoint>> points;
  std::vector<std::vector<ov_TzTessVec>> normals;
  std::vector<std::vector<ov_TzTessUVPnt>> parameters;
  std::vector<std::vector<ov_TzTessPolygon>> triangles;
  if (!ZarGeomUtil::TessellateFaces(chord, kDeviationDegrees, faces, pointCounts, points, normals, parameters,
                                    triangleCounts, triangles) ||
      points.size() != faces.size() || parameters.size() != faces.size() || triangles.size() != faces.size())
    return std::nullopt;
  std::vector<FaceTessellation> tessellations(faces.size());
  for (std::size_t k = 0; k < faces.size(); ++k) {
    if (parameters[k].size() != points[k].size()) continue;
    FaceTessellation& tessellation = tessellations[k];
    for (const ov_TzTessPoint& point : points[k]) tessellation.points.push_back({point.x, point.y, point.z});
    for (const ov_TzTessUVPnt& uv : parameters[k]) tessellation.parameters.push_back({uv.u, uv.v});
    const auto valid = [&](std::int32_t index) {
      return index >= 0 && static_cast<std::size_t>(index) < tessellation.points.size();
    };
    for (const ov_TzTessPolygon& triangle : triangles[k]) {
      if (std::ranges::all_of(triangle.index, valid))
        tessellation.triangles.push_back({triangle.index[0], triangle.index[1], triangle.index[2]});
    }
  }
  return tessellations;
}

/// Calls `work(k)` for every k below `count` on all cores, in any order, or `work(k, poll)` for a work that takes a
/// poll to call as it goes. The caller's poll, which need not be safe from several threads, is called under a lock,
/// before each k after `report(started)`, the count of those taken up before it, and wherever `work` calls it. Once a
/// poll or a work throws, no thread polls or takes up a k any more, and once the threads are done the exception of the
/// lowest k that threw is thrown again, as one thread taking them in order would have thrown it.
template <class Report, class Work>
void st_OnAllCores(std::size_t count, const std::function<void()>& poll, const Report& report, const Work& work) {
  std::mutex polling;
  // What threw first by k, and at which k; under the lock.
  std::exception_ptr stop;
  std::size_t stopAt = count;
  std::size_t started = 0;
  std::atomic<bool> stopped = false;
  // Thrown from the poll handed to `work` once another has stopped, to end its work.
  struct Ended {};
  const auto keep = [&](std::size_t k, std::exception_ptr thrown) {
    if (k < stopAt) std::tie(stop, stopAt) = std::pair(std::move(thrown), k);
    stopped.store(true, std::memory_order_relaxed);
  };
  const auto pollAt = [&](std::size_t k, bool first) {
    // The stop is set before the lock is let go, or another thread would poll again in between.
    const std::lock_guard lock(polling);
    if (stop) throw Ended{};
    try {
      if (first) report(started++);
      poll();
    } catch (...) {
      keep(k, std::current_exception());
      throw Ended{};
    }
  };
  tbx::ParallelFor(
      count,
      [&](std::size_t k) {
        if (stopped.load(std::memory_order_relaxed)) return;
        try {
          pollAt(k, true);
          if constexpr (std::is_invocable_v<const Work&, std::size_t>) {
            work(k);
          } else {
            work(k, [&] { pollAt(k, false); });
          }
        } catch (const Ended&) {
        } catch (...) {
          const std::lock_guard lock(polling);
          keep(k, std::current_exception());
        }
      },
      1);
  if (stop) std::rethrow_exception(stop);
}

/// Lays the uv curves of the faces on all cores, as the tessellation would lay them one face after another, which on
/// a body of thousands of new faces took most of its time: a face's curves are its own, and the tessellation then
/// finds them laid. A face whose curves cannot be laid is left to the tessellation, which fails on it as it would have.
/// Polls before each face.
void st_TraceFaces(const std::vector<_YX_FACE*>& faces, const std::function<void()>& poll) {
  st_OnAllCores(
      faces.size(), poll, [](std::size_t) {},
      [&](std::size_t k) {
        try {
          yx_stfcpu(faces[k]);
        } catch (...) {
          // The tessellation meets the same failure on this face, and answers it as it does.
        }
      });
}

/// The tessellation of each face; an empty one for every face where the tessellation fails. One face that cannot be
/// tessellated, such as a sliver of a scanned body, fails the call for all, and then each face is tessellated alone,
/// so that the others are measured all the same.
std::vector<FaceTessellation> st_Tessellate(const std::vector<_YX_FACE*>& faces, double chord) {
  if (std::optional<std::vector<FaceTessellation>> together = st_TessellateTogether(faces, chord))
    return std::move(*together);
  std::vector<FaceTessellation> tessellations;
  for (_YX_FACE* face : faces) {
    std::optional<std::vector<FaceTessellation>> alone = st_TessellateTogether({face}, chord);
    tessellations.push_back(alone ? std::move(alone->front()) : FaceTessellation{});
  }
  return tessellations;
}

/// The sides of a tessellation's triangles that no other triangle has, which run along the face's border, each as
/// the pair of its corners' indices, the lower first.
std::set<std::pair<std::int32_t, std::int32_t>> st_BorderSides(const FaceTessellation& tessellation) {
  std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
  for (const std::array<std::int32_t, 3>& triangle : tessellation.triangles) {
    for (int c = 0; c < 3; ++c) ++uses[std::minmax(triangle[c], triangle[(c + 1) % 3])];
  }
  std::set<std::pair<std::int32_t, std::int32_t>> border;
  for (const auto& [side, count] : uses) {
    if (count == 1) border.insert(side);
  }
  return border;
}

/// A point at one step across a triangle: its parameters, shared out from its corners' parameters, and the foot on the
/// surface of its point in space, shared out alike and sought from those parameters, with the foot's own parameters.
struct TriangleStep {
  Vec2 seed;
  std::optional<std::pair<Vec3, Vec2>> foot;
};

/// The feet sought on the surface of one face, by the bits of the point and of the parameters that each was sought
/// from: a point on a side of a triangle is stepped to from both triangles along that side, the same sums in either
/// order, and its foot is sought once.
class st_FeetOnFace {
 public:
  explicit st_FeetOnFace(const _nf_surf& surface) : m_surface(surface) {}

  /// The foot of `point` sought downhill from `seed`, with its parameters; none where it is not found.
  std::optional<std::pair<Vec3, Vec2>> Of(const Vec3& point, const Vec2& seed) {
    const Key key = {std::bit_cast<std::uint64_t>(point.x), std::bit_cast<std::uint64_t>(point.y),
                     std::bit_cast<std::uint64_t>(point.z), std::bit_cast<std::uint64_t>(seed.x),
                     std::bit_cast<std::uint64_t>(seed.y)};
    const auto [at, added] = m_feet.try_emplace(key);
    if (!added) return at->second;
    Vec3 foot{};
    double u = 0, v = 0, distance = 0;
    if (nfSfPrp1(&m_surface, point, seed.x, seed.y, foot, &u, &v, &distance) <= 0)
      at->second = std::pair{foot, Vec2{u, v}};
    return at->second;
  }

 private:
  using Key = std::array<std::uint64_t, 5>;
  struct Hash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t hash = 0;
      for (const std::uint64_t word : key) hash = (hash ^ word) * 0x100000001b3ULL + (hash >> 29);
      return static_cast<std::size_t>(hash);
    }
  };

  const _nf_surf& m_surface;
  std::unordered_map<Key, std::optional<std::pair<Vec3, Vec2>>, Hash> m_feet;
};

/// The points at the steps across one triangle of a tessellation, kTriangleSteps of them along each side, row by row:
/// row i holds kTriangleSteps - i + 1 of them. A corner has no foot, nor has a point whose foot is not found.
/// @param feet of the face's surface, which the triangle lies on
void st_StepsAcross(st_FeetOnFace& feet, const FaceTessellation& tessellation,
                    const std::array<std::int32_t, 3>& triangle, std::vector<TriangleStep>& steps) {
  Vec2 corners[3];
  Vec3 atCorners[3];
  for (int c = 0; c < 3; ++c) {
    corners[c] = tessellation.parameters[static_cast<std::size_t>(triangle[c])];
    atCorners[c] = tessellation.points[static_cast<std::size_t>(triangle[c])];
  }
  steps.clear();
  for (int i = 0; i <= kTriangleSteps; ++i) {
    for (int j = 0; i + j <= kTriangleSteps; ++j) {
      const int rest = kTriangleSteps - i - j;
      const auto between = [&](const auto* at) {
        return (static_cast<double>(i) * at[0] + static_cast<double>(j) * at[1] + static_cast<double>(rest) * at[2]) /
               static_cast<double>(kTriangleSteps);
      };
      TriangleStep& step = steps.emplace_back(TriangleStep{between(corners), std::nullopt});
      if (i == kTriangleSteps || j == kTriangleSteps || rest == kTriangleSteps) continue;
      step.foot = feet.Of(between(atCorners), step.seed);
    }
  }
}

/// The points less those that come again, bit for bit, the first of each kept where it was. What a point gives when
/// it is measured depends on its coordinates alone, and a point on a side of a tessellation's triangle is stepped to
/// from both triangles along that side, the same sum in either order, and has the same foot: about a third of the
/// points of a face of many triangles come twice.
void st_DropRepeats(std::vector<Vec3>& points) {
  const auto bits = [&](std::uint32_t k) {
    return std::array{std::bit_cast<std::uint64_t>(points[k].x), std::bit_cast<std::uint64_t>(points[k].y),
                      std::bit_cast<std::uint64_t>(points[k].z)};
  };
  std::vector<std::uint32_t> order(points.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  // By the bits, and the first of equal ones first.
  std::ranges::sort(order,
                    [&](std::uint32_t a, std::uint32_t b) { return std::pair(bits(a), a) < std::pair(bits(b), b); });
  std::vector<bool> repeated(points.size(), false);
  for (std::size_t n = 1; n < order.size(); ++n) repeated[order[n]] = bits(order[n]) == bits(order[n - 1]);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (!repeated[k]) points[kept++] = points[k];
  }
  points.resize(kept);
}

/// The points of the tessellation of each face, and those within its triangles too, on its surface, each once. Polls
/// before each face and each of its triangles: a large face of a scanned part has thousands, each sought on its surface
/// a dozen times.
/// @param borderMargin points within triangles nearer than this to a side along the border are left out: a side is a
///        chord of the border, and where the border bends away from the face, as round a hole, the points between lie
///        outside it.
std::vector<std::vector<Vec3>> st_PointsOnFaces(const std::vector<_YX_FACE*>& faces,
                                                const std::vector<FaceTessellation>& tessellations,
                                                const std::function<void()>& poll, const mhns::Progress& progress,
                                                double borderMargin = 0) {
  std::vector<std::vector<Vec3>> onFaces(faces.size());
  // Each face on its own, on all cores.
  const auto report = [&](std::size_t started) { progress.Report(started, faces.size()); };
  st_OnAllCores(faces.size(), poll, report, [&](std::size_t k, const auto& pollHere) {
    const FaceTessellation& tessellation = tessellations[k];
    onFaces[k] = tessellation.points;
    _nf_surf* surface = nullptr;
    if (yx_GetFaceSurfGeometryPtr(faces[k], &surface) != 0 || !surface) return;
    const std::set<std::pair<std::int32_t, std::int32_t>> border =
        borderMargin > 0 ? st_BorderSides(tessellation) : std::set<std::pair<std::int32_t, std::int32_t>>{};
    std::vector<TriangleStep> steps;
    st_FeetOnFace feet(*surface);
    for (const std::array<std::int32_t, 3>& triangle : tessellation.triangles) {
      pollHere();
      std::vector<std::pair<Vec3, Vec3>> sidesOnBorder;
      for (int c = 0; c < 3; ++c) {
        if (border.contains(std::minmax(triangle[c], triangle[(c + 1) % 3])))
          sidesOnBorder.emplace_back(tessellation.points[static_cast<std::size_t>(triangle[c])],
                                     tessellation.points[static_cast<std::size_t>(triangle[(c + 1) % 3])]);
      }
      const auto nearBorder = [&](const Vec3& point) {
        return std::ranges::any_of(sidesOnBorder, [&](const std::pair<Vec3, Vec3>& side) {
          Vec3 nearest{};
          return mhns::g_MhCalcDistanceBetweenPointAndSegment(point, side.first, side.second - side.first, nearest) <
                 borderMargin;
        });
      };
      // The foot is sought from the point's parameters: where the parameters of a long triangle along the border run
      // unevenly, the point at its parameters may lie off the face, beyond the border.
      st_StepsAcross(feet, tessellation, triangle, steps);
      for (const TriangleStep& step : steps) {
        if (step.foot && !nearBorder(step.foot->first)) onFaces[k].push_back(step.foot->first);
      }
    }
    st_DropRepeats(onFaces[k]);
  });
  return onFaces;
}

/// The sides of the surface's parameters that are a single point in space, as at a pole, in the order u first, u last,
/// v first, v last.
std::array<bool, 4> st_PointSides(const _nf_surf& surface) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  std::array<bool, 4> single{};
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const nurbs::Interval along = surface.basis(nurbs::Other(direction)).range();
    const nurbs::Interval range = surface.basis(direction).range();
    for (const int end : {0, 1}) {
      Vec2 uv{};
      uv[direction] = end == 0 ? range.first : range.last;
      const auto at = [&](double share) {
        uv[nurbs::Other(direction)] = along.first + share * (along.last - along.first);
        return surface.PointAt(uv);
      };
      const Vec3 start = at(0);
      single[2 * direction + end] = std::ranges::all_of(
          std::array{0.25, 0.5, 0.75, 1.0}, [&](double share) { return Distance(at(share), start) <= tolerances[0]; });
    }
  }
  return single;
}

/// The triangles of a tessellation in the surface's parameters, each divided into smaller ones whose corners are the
/// feet of the points of the triangle in space. Where the parameters of a plane run unevenly, a long triangle's side
/// in them is a curve in space that strays far from the side of the triangle, and the face between would not be
/// covered.
std::vector<std::array<Vec2, 3>> st_TrianglesInParameters(const _nf_surf& surface,
                                                          const FaceTessellation& tessellation) {
  std::vector<std::array<Vec2, 3>> divided;
  std::vector<TriangleStep> steps;
  st_FeetOnFace sought(surface);
  // The corners of the smaller triangles, in the order of the steps.
  std::vector<Vec2> feet;
  // The period of each parameter along which the surface closes on itself, else 0.
  double periods[2] = {0, 0};
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    int closed = 0;
    if (yc_GetNbfOpnCls(&surface, direction, &closed) == 0 && closed)
      periods[direction] = surface.range(direction).length();
  }
  // A foot on a seam, whose parameters may be those of either end, taken at the end where the triangle lies: beside
  // the seam, a triangle that runs the length of a wall is as long in the parameters as the period across it.
  const auto nearSeed = [&](Vec2 foot, const Vec2& seed) {
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      if (periods[direction] > 0)
        foot[direction] -= periods[direction] * std::round((foot[direction] - seed[direction]) / periods[direction]);
    }
    return foot;
  };
  for (const std::array<std::int32_t, 3>& triangle : tessellation.triangles) {
    const Vec2& a = tessellation.parameters[static_cast<std::size_t>(triangle[0])];
    const Vec2& b = tessellation.parameters[static_cast<std::size_t>(triangle[1])];
    const Vec2& c = tessellation.parameters[static_cast<std::size_t>(triangle[2])];
    const double size = std::max({Length(b - a), Length(c - b), Length(a - c)});
    st_StepsAcross(sought, tessellation, triangle, steps);
    feet.clear();
    // A foot that lies farther off in the parameters than the triangle is wide is not taken.
    for (const TriangleStep& step : steps) {
      const Vec2 foot = step.foot ? nearSeed(step.foot->second, step.seed) : step.seed;
      feet.push_back(Length(foot - step.seed) <= size ? foot : step.seed);
    }
    const auto at = [&](int i, int j) {
      // The rows before row i hold (kTriangleSteps + 1) + kTriangleSteps + ... feet.
      return feet[static_cast<std::size_t>(i * (2 * kTriangleSteps + 3 - i) / 2 + j)];
    };
    for (int i = 0; i < kTriangleSteps; ++i) {
      for (int j = 0; i + j < kTriangleSteps; ++j) {
        divided.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
        if (i + j + 2 <= kTriangleSteps) divided.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return divided;
}

/// What a face covers of its surface's parameters, from its tessellation. A triangle with a corner at a pole covers in
/// the parameters the whole strip between the pole's side and its other two corners, where its corner is one point of
/// that side: the strip takes its place.
ParameterCover st_CoverOf(const _nf_surf& surface, const FaceTessellation& tessellation) {
  const std::array<bool, 4> single = st_PointSides(surface);
  const nurbs::Interval ranges[2] = {surface.basis(nurbs::kU).range(), surface.basis(nurbs::kV).range()};
  // The direction across the pole's side that a corner lies on, and that side's parameter; none for a corner on none.
  const auto poleOf = [&](const Vec2& uv) -> std::optional<std::pair<nurbs::Direction, double>> {
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      for (const int end : {0, 1}) {
        const double bound = end == 0 ? ranges[direction].first : ranges[direction].last;
        if (single[2 * direction + end] &&
            std::abs(uv[direction] - bound) <= kOnPole * (ranges[direction].last - ranges[direction].first))
          return std::pair{direction, bound};
      }
    }
    return std::nullopt;
  };
  std::vector<std::array<Vec2, 3>> triangles;
  for (const std::array<Vec2, 3>& corners : st_TrianglesInParameters(surface, tessellation)) {
    int atPole = -1;
    std::optional<std::pair<nurbs::Direction, double>> pole;
    for (int c = 0; c < 3 && atPole < 0; ++c) {
      if ((pole = poleOf(corners[c]))) atPole = c;
    }
    if (atPole < 0) {
      triangles.push_back(corners);
      continue;
    }
    // The other two corners, and where each of them meets the pole's side square to it.
    const Vec2 a = corners[(atPole + 1) % 3], b = corners[(atPole + 2) % 3];
    Vec2 onA = a, onB = b;
    onA[pole->first] = pole->second;
    onB[pole->first] = pole->second;
    triangles.push_back({a, b, onB});
    triangles.push_back({a, onB, onA});
  }
  return ParameterCover(std::move(triangles));
}

/// The distance of a point from the nearest point of a face: its foot on the surface where that lies within the face,
/// or else the nearest point of its border, less the chord height. The points measured, as the triangles of the
/// face, stray from a curved border by up to that much, and a foot between the border and the side of a triangle along
/// it is taken to lie outside; so this never exceeds the distance from the face, and falls short of it only by the
/// chord height. The feet on a closed surface lie within one period of its parameters, where the face may run on
/// across the seam, so they are tried a period on either way too.
double st_DistanceTo(const MeasuredFace& face, const Vec3& point, double chord) {
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  if (nfSfPrp0(face.surface.Get(), point, foot, &u, &v, &distance) > 0) return HUGE_VAL;
  if (face.cover.empty()) return distance;
  const nurbs::Interval uRange = face.surface->basis(nurbs::kU).range();
  const nurbs::Interval vRange = face.surface->basis(nurbs::kV).range();
  for (const double uPeriods : {0.0, -1.0, 1.0}) {
    for (const double vPeriods : {0.0, -1.0, 1.0}) {
      if (face.cover.Covers({u + uPeriods * (uRange.last - uRange.first), v + vPeriods * (vRange.last - vRange.first)}))
        return distance;
    }
  }
  // The curve of the nearest box first; then each other curve whose box lies nearer than the nearest curve so far,
  // since no other can come nearer.
  std::size_t first = 0;
  for (std::size_t k = 1; k < face.border.size(); ++k) {
    if (face.borderBoxes[k].SquaredDistanceTo(point) < face.borderBoxes[first].SquaredDistanceTo(point)) first = k;
  }
  double nearest = HUGE_VAL;
  for (std::size_t n = 0; n < face.border.size(); ++n) {
    const std::size_t k = n == 0 ? first : n == first ? 0 : n;
    if (face.borderBoxes[k].SquaredDistanceTo(point) >= nearest * nearest) continue;
    double t = 0, along = 0;
    if (nwCvPrp0(face.border[k].Get(), point, foot, &t, &along) == 0) nearest = std::min(nearest, along);
  }
  return nearest < HUGE_VAL ? std::max(distance, nearest - chord) : distance;
}

/// A copy of a face to measure with, from its tessellation; none for a face without a surface.
std::optional<MeasuredFace> st_Measured(_YX_FACE* face, const FaceTessellation& tessellation, double chord) {
  _nf_surf* surface = nullptr;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) return std::nullopt;
  MeasuredFace measured;
  nfCpyNbf(surface, measured.surface.Out());
  KernelArray<_YX_EDGE*> edges;
  yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out());
  for (const _YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) continue;
    nwCpyNbs(curve, measured.border.emplace_back().Out());
    measured.borderBoxes.push_back(nurbs::BoxOf(curve->controlPoints()));
  }
  // Without its border, a face could not be measured outside its loops.
  if (!measured.border.empty()) measured.cover = st_CoverOf(*surface, tessellation);
  measured.points = tessellation.points;
  for (const Vec3& point : measured.points) measured.box.Add(point);
  // Between its points, a face strays from their box by less than the chord height.
  measured.box = measured.box.empty() ? nurbs::BoxOf(surface->controlPoints()) : measured.box.Inflated(chord);
  return measured;
}

/// st_Measured of each face, on all cores; polls before each face.
std::vector<std::optional<MeasuredFace>> st_MeasuredFaces(const std::vector<_YX_FACE*>& faces,
                                                          const std::vector<FaceTessellation>& tessellations,
                                                          double chord, const std::function<void()>& poll,
                                                          const mhns::Progress& progress) {
  std::vector<std::optional<MeasuredFace>> measured(faces.size());
  const auto report = [&](std::size_t started) { progress.Report(started, faces.size()); };
  st_OnAllCores(faces.size(), poll, report,
                [&](std::size_t k) { measured[k] = st_Measured(faces[k], tessellations[k], chord); });
  return measured;
}

double st_DistanceTo(const _nf_surf* onto, const Vec3& point) {
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  return nfSfPrp0(onto, point, foot, &u, &v, &distance) <= 0 ? distance : HUGE_VAL;
}

/// From a grid of each new surface to the old surface of its face.
double st_FromNewSurfacesToOld(const std::vector<_YX_FACE*>& faces, const std::map<long, MeasuredFace>& old,
                               const std::map<long, long>& origins, const std::function<void()>& poll,
                               const mhns::Progress& progress) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  double largest = 0;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    _YX_FACE* const face = faces[k];
    progress.Report(k, faces.size());
    poll();
    long index = -1;
    _nf_surf* surface = nullptr;
    if (yx_getidx(face, &index) != 0 || yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) continue;
    const auto origin = origins.find(index);
    const auto before = old.find(origin == origins.end() ? index : origin->second);
    if (before == old.end()) continue;
    for (int i = 0; i <= kDeviationSamples; ++i) {
      for (int j = 0; j <= kDeviationSamples; ++j) {
        Vec3 point{};
        const double s = static_cast<double>(i) / kDeviationSamples, t = static_cast<double>(j) / kDeviationSamples;
        if (yx_sfvect(tolerances, 0, s, t, surface, point) == 0)
          largest = std::max(largest, st_DistanceTo(before->second.surface.Get(), point));
      }
    }
  }
  return largest;
}

/// The faces in a tree of their boxes, each node's box holding those of its children, which hands out the faces in the
/// order of their boxes' distance from a point, as a sort of them all would, at the cost of those it hands out and the
/// nodes on their way: a body cut at its T-joints has thousands of faces, and sorting them all for every point of
/// every face took hours.
class st_FacesByBox {
 public:
  /// A face or a node waiting to be handed out or opened, by the squared distance of its box.
  struct Waiting {
    double squaredDistance;
    std::int32_t node;  ///< -1 for a face
    const MeasuredFace* face;
  };

  explicit st_FacesByBox(const std::vector<const MeasuredFace*>& faces) : m_faces(faces) {
    if (m_faces.empty()) return;
    m_nodes.resize(1);
    Build(0, 0, static_cast<std::uint32_t>(m_faces.size()));
  }

  /// Calls `take(squaredDistance, face)` for the faces, nearest box first, until it returns false.
  /// @param queue scratch space, kept between calls so as not to allocate for each point.
  template <class Take>
  void NearestFirst(const Vec3& point, std::vector<Waiting>& queue, const Take& take) const {
    constexpr auto kFarther = [](const Waiting& a, const Waiting& b) { return a.squaredDistance > b.squaredDistance; };
    queue.clear();
    if (m_nodes.empty()) return;
    const auto wait = [&](const Waiting& waiting) {
      queue.push_back(waiting);
      std::ranges::push_heap(queue, kFarther);
    };
    wait({m_nodes.front().box.SquaredDistanceTo(point), 0, nullptr});
    while (!queue.empty()) {
      std::ranges::pop_heap(queue, kFarther);
      const Waiting next = queue.back();
      queue.pop_back();
      if (next.node < 0) {
        if (!take(next.squaredDistance, *next.face)) return;
        continue;
      }
      const Node& node = m_nodes[static_cast<std::size_t>(next.node)];
      if (node.children < 0) {
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
          wait({m_faces[k]->box.SquaredDistanceTo(point), -1, m_faces[k]});
        continue;
      }
      for (const std::int32_t child : {node.children, node.children + 1})
        wait({m_nodes[static_cast<std::size_t>(child)].box.SquaredDistanceTo(point), child, nullptr});
    }
  }

 private:
  /// The faces of a leaf at most.
  static constexpr std::uint32_t kLeafFaces = 4;

  struct Node {
    Box3 box;
    std::uint32_t first = 0, count = 0;
    /// The first of its two children, which follow each other; -1 for a leaf.
    std::int32_t children = -1;
  };

  /// Fills the node at `place` with the faces from `first` on, which it puts in the order of its leaves: halved by
  /// their boxes' centres along the longest side of the box of those centres.
  void Build(std::size_t place, std::uint32_t first, std::uint32_t count) {
    Box3 box, centres;
    for (std::uint32_t k = first; k < first + count; ++k) {
      box.min = Min(box.min, m_faces[k]->box.min);
      box.max = Max(box.max, m_faces[k]->box.max);
      if (!m_faces[k]->box.empty()) centres.Add(m_faces[k]->box.centre());
    }
    m_nodes[place] = {box, first, count, -1};
    if (count <= kLeafFaces) return;

    const Vec3 extent = centres.extent();
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    // Faces without a box go last; a stable sort keeps ties in the order of the list, so the tree is the same on
    // every run.
    const auto along = [axis](const MeasuredFace* face) {
      return face->box.empty() ? HUGE_VAL : face->box.centre()[axis];
    };
    const auto begin = m_faces.begin() + first;
    std::ranges::stable_sort(begin, begin + count, {}, along);
    const auto children = static_cast<std::int32_t>(m_nodes.size());
    m_nodes[place].children = children;
    m_nodes.resize(m_nodes.size() + 2);
    const std::uint32_t half = count / 2;
    Build(static_cast<std::size_t>(children), first, half);
    Build(static_cast<std::size_t>(children) + 1, first + half, count - half);
  }

  std::vector<const MeasuredFace*> m_faces;
  std::vector<Node> m_nodes;
};

/// The larger of `atLeast` and the largest distance from a point of the lists to the nearest of the faces: each point
/// is measured to the faces in the order of their boxes, until the next box lies farther than the nearest face so far,
/// or that face lies no farther than the largest distance so far, `atLeast` to start with. Polls before each
/// kPointsATask points: those of one large face of a scanned part took half a minute. The points are measured on all
/// cores, a run of lists of about kPointsAtOnce points at a time. Each point meets the faces in the same order whatever
/// the others found, and the largest distance so far only cuts a point's search short once its nearest face lies no
/// farther than that, where the point cannot raise it: so the largest distance comes out the same to the bit in
/// whatever order the points are measured, and whatever distance, found elsewhere, it starts from.
double st_FromPointsToFaces(const std::vector<const std::vector<Vec3>*>& pointLists,
                            const std::vector<const MeasuredFace*>& faces, double chord, double atLeast,
                            const std::function<void()>& poll, const mhns::Progress& progress) {
  std::atomic<double> largest = atLeast;
  const auto raise = [&largest](double distance) {
    double now = largest.load(std::memory_order_relaxed);
    while (distance > now && !largest.compare_exchange_weak(now, distance, std::memory_order_relaxed)) {
    }
  };
  const st_FacesByBox byBox(faces);
  std::vector<const Vec3*> points;
  // The points of one task of the run, after the poll before the task.
  const auto measure = [&](std::size_t task) {
    std::vector<st_FacesByBox::Waiting> queue;
    const std::size_t begin = task * kPointsATask;
    const std::size_t end = std::min(points.size(), begin + kPointsATask);
    for (std::size_t at = begin; at < end; ++at) {
      const Vec3& point = *points[at];
      double nearest = HUGE_VAL;
      byBox.NearestFirst(point, queue, [&](double squaredDistance, const MeasuredFace& face) {
        // A point as near a face as the largest distance so far cannot raise it.
        if (squaredDistance >= nearest * nearest || nearest <= largest.load(std::memory_order_relaxed)) return false;
        nearest = std::min(nearest, st_DistanceTo(face, point, chord));
        return true;
      });
      if (nearest < HUGE_VAL) raise(nearest);
    }
  };
  for (std::size_t first = 0; first < pointLists.size();) {
    progress.Report(first, pointLists.size());
    points.clear();
    std::size_t next = first;
    for (; next < pointLists.size() && points.size() < kPointsAtOnce; ++next) {
      for (const Vec3& point : *pointLists[next]) points.push_back(&point);
    }
    first = next;
    st_OnAllCores((points.size() + kPointsATask - 1) / kPointsATask, poll, [](std::size_t) {}, measure);
  }
  return largest.load();
}

}  // namespace

ParameterCover::ParameterCover(std::vector<std::array<Vec2, 3>> triangles) : m_triangles(std::move(triangles)) {
  if (m_triangles.empty()) return;
  Vec2 high{-HUGE_VAL, -HUGE_VAL};
  m_low = {HUGE_VAL, HUGE_VAL};
  for (const std::array<Vec2, 3>& corners : m_triangles) {
    for (const Vec2& corner : corners) {
      for (int axis = 0; axis < 2; ++axis) {
        m_low[axis] = std::min(m_low[axis], corner[axis]);
        high[axis] = std::max(high[axis], corner[axis]);
      }
    }
  }
  // About one triangle to a cell.
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(m_triangles.size()))), 1, kMostCoverCells);
  m_columns = m_rows = side;
  m_cellSize = {std::max((high.x - m_low.x) / side, kSmallestCell), std::max((high.y - m_low.y) / side, kSmallestCell)};
  // Each triangle goes into every cell that its box meets: counted first, then listed.
  const auto cellsOf = [&](const std::array<Vec2, 3>& corners, const auto& visit) {
    Vec2 low = corners[0], top = corners[0];
    for (const Vec2& corner : corners) {
      low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
      top = {std::max(top.x, corner.x), std::max(top.y, corner.y)};
    }
    const auto [firstColumn, firstRow] = Cell(low);
    const auto [lastColumn, lastRow] = Cell(top);
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) visit(row * m_columns + column);
    }
  };
  m_cellStart.assign(static_cast<std::size_t>(m_columns * m_rows) + 1, 0);
  for (const std::array<Vec2, 3>& corners : m_triangles)
    cellsOf(corners, [&](int cell) { ++m_cellStart[static_cast<std::size_t>(cell) + 1]; });
  for (std::size_t cell = 1; cell < m_cellStart.size(); ++cell) m_cellStart[cell] += m_cellStart[cell - 1];
  m_inCells.resize(m_cellStart.back());
  std::vector<std::uint32_t> filled(m_cellStart.begin(), m_cellStart.end() - 1);
  for (std::uint32_t k = 0; k < m_triangles.size(); ++k)
    cellsOf(m_triangles[k], [&](int cell) { m_inCells[filled[static_cast<std::size_t>(cell)]++] = k; });
}

std::pair<int, int> ParameterCover::Cell(const Vec2& uv) const {
  const auto index = [](double offset, double size, int count) {
    return std::clamp(static_cast<int>(std::floor(offset / size)), 0, count - 1);
  };
  return {index(uv.x - m_low.x, m_cellSize.x, m_columns), index(uv.y - m_low.y, m_cellSize.y, m_rows)};
}

bool ParameterCover::Covers(const Vec2& uv) const {
  if (m_triangles.empty() || !std::isfinite(uv.x) || !std::isfinite(uv.y)) return false;
  if (uv.x < m_low.x || uv.y < m_low.y || uv.x > m_low.x + m_columns * m_cellSize.x ||
      uv.y > m_low.y + m_rows * m_cellSize.y)
    return false;
  const auto [column, row] = Cell(uv);
  const std::size_t cell = static_cast<std::size_t>(row * m_columns + column);
  const auto cross = [](const Vec2& a, const Vec2& b, const Vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  for (std::uint32_t at = m_cellStart[cell]; at < m_cellStart[cell + 1]; ++at) {
    const std::array<Vec2, 3>& corners = m_triangles[m_inCells[at]];
    const double area = cross(corners[0], corners[1], corners[2]);
    if (area == 0) continue;
    // On the inner side of all three sides, whichever way the triangle turns, within a rounding of its area.
    const double turn = area > 0 ? 1.0 : -1.0, slack = kCoverSlack * std::abs(area);
    if (turn * cross(corners[0], corners[1], uv) >= -slack && turn * cross(corners[1], corners[2], uv) >= -slack &&
        turn * cross(corners[2], corners[0], uv) >= -slack)
      return true;
  }
  return false;
}

std::map<long, MeasuredFace> OldFacesOf(_YX_BODY* body, double chord, const std::function<void()>& poll,
                                        const mhns::Progress& progress) {
  // The stretches of the meter are about the shares of the time on a scanned part of a thousand faces.
  const std::vector<_YX_FACE*> faces = FacesOf(body);
  st_TraceFaces(faces, poll);
  const std::vector<FaceTessellation> tessellations = st_Tessellate(faces, chord);
  progress.Report(0.45);
  poll();
  // The points within the triangles too: the corners of a wall's triangles all lie on its border, and a part of it
  // that no new face covers would not be seen. Those that may lie outside the face are left out, since the nearest
  // new face there may be a neighbour at an angle.
  std::vector<std::vector<Vec3>> onFaces =
      st_PointsOnFaces(faces, tessellations, poll, progress.Stage(0.45, 0.75), chord);
  // Each face gets the cover of its parameters here, which on a body of a thousand faces takes seconds in all.
  std::vector<std::optional<MeasuredFace>> measured =
      st_MeasuredFaces(faces, tessellations, chord, poll, progress.Stage(0.75, 1));
  std::map<long, MeasuredFace> old;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    long index = -1;
    std::optional<MeasuredFace>& face = measured[k];
    if (!face || yx_getidx(faces[k], &index) != 0) continue;
    face->points = std::move(onFaces[k]);
    old.emplace(index, std::move(*face));
  }
  progress.Report(1.0);
  return old;
}

double LargestDeviation(_YX_BODY* body, const std::map<long, MeasuredFace>& old, const std::map<long, long>& origins,
                        double chord, const std::function<void()>& poll, const mhns::Progress& progress) {
  // The stretches of the meter are about the shares of the time on a scanned part of a thousand faces.
  const std::vector<_YX_FACE*> faces = FacesOf(body);
  st_TraceFaces(faces, poll);
  const std::vector<FaceTessellation> tessellations = st_Tessellate(faces, chord);
  progress.Report(0.07);
  poll();
  std::vector<MeasuredFace> made;
  for (std::optional<MeasuredFace>& face :
       st_MeasuredFaces(faces, tessellations, chord, poll, progress.Stage(0.07, 0.1))) {
    if (face) made.push_back(std::move(*face));
  }
  const std::vector<std::vector<Vec3>> onNewFaces =
      st_PointsOnFaces(faces, tessellations, poll, progress.Stage(0.1, 0.13));
  std::vector<const std::vector<Vec3>*> newPoints, oldPoints;
  std::vector<const MeasuredFace*> newFaces, oldFaces;
  for (const std::vector<Vec3>& points : onNewFaces) newPoints.push_back(&points);
  for (const MeasuredFace& face : made) newFaces.push_back(&face);
  for (const auto& [index, face] : old) {
    oldPoints.push_back(&face.points);
    oldFaces.push_back(&face);
  }
  // The three are measured in this order, each from the largest distance of those before: the grids of the surfaces
  // take a fraction of the time of the points, and a point that cannot raise that distance is measured no further.
  const double surfaces = st_FromNewSurfacesToOld(faces, old, origins, poll, progress.Stage(0.13, 0.15));
  const double oldToNew = st_FromPointsToFaces(oldPoints, newFaces, chord, surfaces, poll, progress.Stage(0.15, 0.75));
  const double largest = st_FromPointsToFaces(newPoints, oldFaces, chord, oldToNew, poll, progress.Stage(0.75, 1));
  progress.Report(1.0);
  return largest;
}

}  // namespace host
