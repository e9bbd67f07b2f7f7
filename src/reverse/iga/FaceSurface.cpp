// A new surface for one four-sided face, laid out in the segments of its sides.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhSparseSolver.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/Surface.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/SurfaceGrid.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");
constexpr const char* kFunction = "IgaReplace4SidedFaceSurface::ReplaceSurface";

/// The chord height and turn in degrees of the mesh that the filling surface is fitted to.
constexpr double kTessellationChord = 0.05, kTessellationDegrees = 30.0;
/// How far a guided projection of the refit may land before it is done again without a start.
constexpr double kRefitMaxDistance = 0.2;
/// Knots at the joints and insert points become knots of this many more.
constexpr int kInsertTimes = 2;
/// The two tries of the boundary check, as shares of the edge's length, the first tight.
constexpr double kBoundaryCheckShares[] = {0.15, 0.5};

/// Samples along each parameter when a filling surface is held against the face, and how many points of the face's
/// mesh, about, are held against the surface the other way.
constexpr int kGapSamples = 8;
constexpr std::size_t kGapMeshPoints = 400;
/// Samples along each parameter where a smoothed surface is held against the face more closely.
constexpr int kCloseGapSamples = 32;
/// Steps along each parameter of the grid on which a surface is searched for folds.
constexpr int kFoldSamples = 32;
/// Steps within each knot span of the grid on which a finished surface is searched for folds, and the most samples
/// along a parameter: a fold may lie within a span or two beside a side, between the samples of an even grid over a
/// face of two hundred spans.
constexpr int kFoldSamplesPerSpan = 3;
constexpr std::size_t kMostFoldSamples = 601;
/// The residual, as a share of the right-hand side's, and the most iterations of the solve that lays a net's inside.
constexpr double kRelaxTolerance = 1e-10;
constexpr int kRelaxIterations = 20000;
/// Rounds of the relaxation held against a face's surface.
constexpr int kRelaxRounds = 6;
/// Below this least angle in degrees between du and dv a finished surface is laid again with its inside relaxed, and
/// the relaxed one is taken only where its own reaches it.
constexpr double kSkewDegrees = 2.0;

/// Numbers the failure dumps of the fill across all calls.
long s_dumpCounter = 0;

/// An inner knot within `tolerance` of the parameter, else the parameter.
double st_SnapParameterToKnot(double tolerance, long order, long knotCount, const double* knots, double t) {
  for (long i = order; i <= knotCount - order - 1; ++i) {
    if (std::abs(t - knots[i]) < tolerance) return knots[i];
  }
  return t;
}

/// No remeshing length of a face is shorter than this share of the diagonal of its tessellation. The root of the area
/// gives a sliver far longer than it is wide a length far below its extent: a sliver 9 km long and under a millimetre
/// wide was cut into eleven million triangles along it, and one 100 km long filled the memory. A square face gets a
/// length seventy times above it: only a rectangle narrower than a ten-thousandth of its length is held by it.
constexpr double kShortestLengthShare = 1e-3;

/// Remeshes the face's tessellation to a length that follows its size: a tenth of the root of its area, and no less
/// than `kShortestLengthShare` of its extent.
bool st_CalcTessellationSizes(tbx::TbmTriangleSet* mesh, double* longLength, double* shortLength, double*, double*,
                              double*, int*) {
  double area = 0;
  Box3 box;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) {
    area += triangle.area();
    for (const Vec3& point : triangle.points()) box.Add(point);
  }
  const double length = std::max(std::sqrt(area) / 10.0, kShortestLengthShare * box.diagonal());
  *longLength = 2.0 * length;
  *shortLength = 0.5 * length;
  return true;
}

/// The three numbers of the side's boundary in `yc_GetNbfBndCrv` and whether control points run along rows.
struct BoundaryRun {
  int checkCode;
  int side;
  bool alongV;  ///< Row fixed (first or last u), column running.
  bool atEnd;
};
constexpr BoundaryRun kBoundaryRuns[] = {
    {13, 1, true, false}, {14, 2, true, true}, {11, 3, false, false}, {12, 4, false, true}};

std::vector<Vec3> st_ControlPointsOf(const _nw_curv* curve, long failureCount, long failureRead, long* code) {
  int count = 0;
  if (nwGetInt(curve, nullptr, &count, nullptr) != 0) {
    *code = failureCount;
    return {};
  }
  std::vector<double> homogeneous(4 * count);
  if (nwGetDbl(curve, homogeneous.data(), nullptr) != 0) {
    *code = failureRead;
    return {};
  }
  std::vector<Vec3> points(count);
  for (int k = 0; k < count; ++k) points[k] = Vec3::From(&homogeneous[4 * k]);
  *code = 0;
  return points;
}

std::size_t st_Nearest(const std::vector<Vec3>& points, const Vec3& target) {
  std::size_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (const double distance = Distance(points[k], target); distance < best) {
      best = distance;
      nearest = k;
    }
  }
  return nearest;
}

/// The run of the boundary's control points that an edge's control points take the place of: from the one nearest its
/// start to the one nearest its end, as many as the edge has. False where there is none. Where the side closes on
/// itself, as round the end of a cylinder, the boundary's two ends are one point and an edge from there may start or
/// end at either; of the runs that fit, the one whose control points lie nearest the edge's is taken.
bool st_RunOfEdge(double tolerance, const std::vector<Vec3>& boundaryPoints, const std::vector<Vec3>& edgePoints,
                  long& first, long& last) {
  const long count = static_cast<long>(boundaryPoints.size());
  const long wanted = static_cast<long>(edgePoints.size());
  const bool closed = count > 1 && Distance(boundaryPoints.front(), boundaryPoints.back()) <= tolerance;
  const auto ends = [&](std::size_t nearest) {
    const long index = static_cast<long>(nearest);
    const bool atEnd = index == 0 || index == count - 1;
    return closed && atEnd ? std::vector<long>{index, count - 1 - index} : std::vector<long>{index};
  };
  double best = std::numeric_limits<double>::infinity();
  for (const long from : ends(st_Nearest(boundaryPoints, edgePoints.front()))) {
    for (const long to : ends(st_Nearest(boundaryPoints, edgePoints.back()))) {
      if (std::labs(from - to) + 1 != wanted) continue;
      const long step = from < to ? 1 : -1;
      double farthest = 0;
      for (long m = 0; m < wanted; ++m)
        farthest = std::max(farthest, Distance(edgePoints[m], boundaryPoints[from + step * m]));
      if (farthest < best) {
        best = farthest;
        first = from;
        last = to;
      }
    }
  }
  return best < std::numeric_limits<double>::infinity();
}

/// Where a side is made of several edges, copies the control points of each edge curve into the run of boundary
/// control points that it matches, so that the surface's boundary is the edges themselves.
long st_AdjustControlPoints(const double* tolerances, const _nf_surf* surface,
                            const std::vector<ZarEdgeSequence>* sides, bool* changed, _nf_surf** adjusted) {
  *changed = false;
  int orderU = 0, orderV = 0, nU = 0, nV = 0, knotCountU = 0, knotCountV = 0;
  if (nfGetInt(surface, &orderU, &orderV, &nU, &nV, &knotCountU, &knotCountV) != 0) return 1;
  std::vector<double> net(4 * nU * nV), knotsU(knotCountU), knotsV(knotCountV);
  if (nfGetDbl(surface, net.data(), knotsU.data(), knotsV.data()) != 0) return 2;

  for (const ZarEdgeSequence& side : *sides) {
    if (side.CountEdge() < 2) continue;
    for (const ZarEdgeDir& directed : side) {
      _nw_curv* edgeCurve = nullptr;
      if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &edgeCurve) != 0 || !edgeCurve) return 11;
      int code = 0;
      for (const double share : kBoundaryCheckShares) {
        if (mcCkBdTl2(tolerances, share, surface, edgeCurve, &code) != 0) return 12;
        if (code != 0) break;
      }
      const BoundaryRun* run = nullptr;
      for (const BoundaryRun& candidate : kBoundaryRuns)
        if (candidate.checkCode == code) run = &candidate;
      if (!run) continue;

      long failure = 0;
      const std::vector<Vec3> edgePoints = st_ControlPointsOf(edgeCurve, 14, 15, &failure);
      if (failure) return failure;
      _nw_curv* boundary = nullptr;
      if (yc_GetNbfBndCrv(surface, run->side, &boundary) != 0 || !boundary) return 20;
      const std::vector<Vec3> boundaryPoints = st_ControlPointsOf(boundary, 21, 22, &failure);
      if (failure) return failure;

      long first = 0, last = 0;
      if (!st_RunOfEdge(tolerances[0], boundaryPoints, edgePoints, first, last)) continue;
      const long step = first < last ? 1 : -1;
      for (std::size_t m = 0; m < edgePoints.size(); ++m) {
        const long running = first + step * static_cast<long>(m);
        const long fixed = run->atEnd ? (run->alongV ? nU - 1 : nV - 1) : 0;
        const long i = run->alongV ? fixed : running;
        const long j = run->alongV ? running : fixed;
        edgePoints[m].CopyTo(&net[4 * (i * nV + j)]);
      }
      *changed = true;
    }
  }
  if (*changed && nfStNURB(orderU, orderV, nU, nV, net.data(), knotsU.data(), knotsV.data(), adjusted) != 0) {
    *changed = false;
    return 31;
  }
  return 0;
}

/// What a failed fill leaves for inspection: its input and the mesh.
void st_DumpFillFailure(const char* directory, long code, const double* tolerances, double coincidence,
                        const std::array<tbx::TbmAutoNwCurvPtr, 4>& curves, const GR_DIR* directions,
                        const tbx::TbmTriangleSet* mesh) {
  if (!directory || !*directory) return;
  const long number = ++s_dumpCounter;
  const std::string base = std::string(directory) + "/" + std::to_string(number);
  if (std::FILE* info = std::fopen((base + "_debug_info.txt").c_str(), "w")) {
    std::fprintf(info, "RC = %ld\n", code);
    std::fprintf(info, "adTol = {%e, %e, %e} dTolCoinc = %e\n", tolerances[0], tolerances[1], tolerances[2],
                 coincidence);
    std::fprintf(info, "aeDir = {%d, %d, %d, %d}\n", static_cast<int>(directions[0]), static_cast<int>(directions[1]),
                 static_cast<int>(directions[2]), static_cast<int>(directions[3]));
    std::fclose(info);
  }
  for (int i = 0; i < 4; ++i) nwDbgNbs((base + "_bnd_" + std::to_string(i) + ".nbc").c_str(), curves[i].Get());
  MhwMt2Obj(mesh).Write((base + "_wdmt.obj").c_str(), false);
}

/// How far the surface comes from the face's own surface at most, on a grid of `samples` steps along each parameter,
/// and, with a mesh of the face, the other way too, from about `meshPoints` of the mesh's points to the surface: one
/// way alone passes a surface that covers only part of a closed face.
double st_LargestGap(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing,
                     tbx::TbmTriangleSet* mesh, int samples = kGapSamples, std::size_t meshPoints = kGapMeshPoints) {
  double largest = 0;
  for (int i = 0; i <= samples; ++i) {
    for (int j = 0; j <= samples; ++j) {
      Vec3 point{}, foot{};
      double u = 0.5, v = 0.5, distance = 0;
      if (const long code = yx_sfvect(tolerances, 0, static_cast<double>(i) / samples, static_cast<double>(j) / samples,
                                      surface, point))
        return kLog.FailedWith(code, "yx_sfvect"), std::numeric_limits<double>::infinity();
      if (const long code = nfSfPrp0(existing, point, foot, &u, &v, &distance); code > 0)
        return kLog.FailedWith(code, "nfSfPrp0"), std::numeric_limits<double>::infinity();
      largest = std::max(largest, distance);
    }
  }
  if (!mesh) return largest;
  // A part left uncovered spans many points of the mesh, so a share of them finds it.
  const auto count = static_cast<std::size_t>(std::ranges::distance(mhns::VerticesOf(mesh)));
  const std::size_t stride = std::max<std::size_t>(1, count / std::max<std::size_t>(1, meshPoints));
  std::size_t k = 0;
  for (const MhwVertexP vertex : mhns::VerticesOf(mesh)) {
    if (k++ % stride != 0) continue;
    Vec3 foot{};
    double u = 0.5, v = 0.5, distance = 0;
    if (const long code = nfSfPrp0(surface, vertex.point(), foot, &u, &v, &distance); code > 0)
      return kLog.FailedWith(code, "nfSfPrp0"), std::numeric_limits<double>::infinity();
    largest = std::max(largest, distance);
  }
  return largest;
}

/// How far a surface offered in place of this one may come from the face's own surface at most: as far as this one
/// does (`st_LargestGap`), or as far as an approximation may stray where that is farther.
double st_GapAllowed(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing,
                     tbx::TbmTriangleSet* mesh, int samples = kGapSamples, std::size_t meshPoints = kGapMeshPoints) {
  return std::max(tolerances[YX_TOL_APPROXIMATION],
                  st_LargestGap(tolerances, surface, existing, mesh, samples, meshPoints));
}

/// What a grid of samples of a surface tells of its parameter lines: how often du x dv turns over between
/// neighbouring samples, and the least sine of the angle between du and dv at a sample.
struct GridCensus {
  long turns = 0;
  double leastSine = 1.0;
};

/// The census of the grid of `us` by `vs`. With `leaveCorners` the four corner samples take no part: where the sides
/// run on into each other there, as at the ends of a round, du and dv are parallel, and du x dv vanishes at that one
/// point and takes either sign from rounding, which is no fold. The largest count of turns and a sine of zero where the
/// surface cannot be evaluated.
GridCensus st_CensusOfGrid(const double* tolerances, const _nf_surf* surface, const std::vector<double>& us,
                           const std::vector<double>& vs, bool leaveCorners) {
  const std::size_t nu = us.size(), nv = vs.size();
  const auto left = [&](std::size_t i, std::size_t j) {
    return leaveCorners && (i == 0 || i + 1 == nu) && (j == 0 || j + 1 == nv);
  };
  const auto finite = [](const std::vector<double>& values) {
    return std::ranges::all_of(values, [](double t) { return std::isfinite(t); });
  };
  // A grid that cannot be evaluated fails where its first point that cannot be does.
  if (!surface || !finite(us) || !finite(vs)) {
    for (std::size_t i = 0; i < nu; ++i) {
      for (std::size_t j = 0; j < nv; ++j) {
        Vec3 point{}, du{}, dv{};
        if (const long code = nfGtPtVc(tolerances, 3, us[i], vs[j], surface, point, du, dv))
          return kLog.FailedWith(code, "nfGtPtVc"), GridCensus{std::numeric_limits<long>::max(), 0.0};
      }
    }
  }
  GridCensus census;
  std::vector<Vec3> normals(nu * nv);
  // The derivatives of each sample are those that the surface gives at that point alone.
  const auto take = [&](std::size_t i, std::size_t j, const nurbs::SurfacePoint& sample) {
    normals[i * nv + j] = Cross(sample.du, sample.dv);
    if (left(i, j)) return;
    const double lengths = Length(sample.du) * Length(sample.dv);
    const double sine = lengths > 0 ? Length(normals[i * nv + j]) / lengths : 0.0;
    census.leastSine = std::min(census.leastSine, sine);
  };
  // Without a surface, only an empty grid comes this far.
  if (surface) nurbs::EvaluateGrid(*surface, us, vs, 1, take);
  long& turns = census.turns;
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      if (left(i, j)) continue;
      const Vec3& normal = normals[i * nv + j];
      if (i + 1 < nu && !left(i + 1, j) && Dot(normal, normals[(i + 1) * nv + j]) < 0) ++turns;
      if (j + 1 < nv && !left(i, j + 1) && Dot(normal, normals[i * nv + j + 1]) < 0) ++turns;
    }
  }
  return census;
}

/// The parameters of a grid of `kFoldSamplesPerSpan` steps in each knot span, at most `kMostFoldSamples` a side,
/// beyond which the steps are even.
std::array<std::vector<double>, 2> st_SpanSamples(const _nf_surf* surface) {
  std::array<std::vector<double>, 2> samples;
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    samples[direction] = surface->basis(direction).Samples(kFoldSamplesPerSpan);
    if (samples[direction].size() > kMostFoldSamples) {
      const nurbs::Interval range = surface->range(direction);
      samples[direction].resize(kMostFoldSamples);
      for (std::size_t k = 0; k < kMostFoldSamples; ++k)
        samples[direction][k] = range.first + range.length() * static_cast<double>(k) / (kMostFoldSamples - 1);
    }
  }
  return samples;
}

/// The census of the grid of `st_SpanSamples`, its corners left out.
GridCensus st_SpanCensus(const double* tolerances, const _nf_surf* surface) {
  const std::array<std::vector<double>, 2> samples = st_SpanSamples(surface);
  return st_CensusOfGrid(tolerances, surface, samples[0], samples[1], true);
}

double st_Degrees(double sine) { return std::asin(std::clamp(sine, 0.0, 1.0)) * 180.0 / std::numbers::pi; }

/// Rounds of the smoothing that unfolds a net, and the share of the way to the mean of its neighbours that a point
/// moves in one round.
constexpr int kUnfoldRounds = 60;
constexpr double kUnfoldStep = 0.5;

}  // namespace

long mhns::iga::FlippedNormals(const double* tolerances, const _nf_surf* surface) {
  // The even steps alone pass over whole spans of a surface with many of them, and a fill can fold inside a span
  // between its breakpoints where it does not at them; the steps inside each span are taken too.
  std::array<std::vector<double>, 2> samples = st_SpanSamples(surface);
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const nurbs::Interval range = surface->range(direction);
    std::vector<double>& along = samples[direction];
    for (int k = 0; k <= kFoldSamples; ++k)
      along.push_back(range.first + range.length() * static_cast<double>(k) / kFoldSamples);
    std::sort(along.begin(), along.end());
    along.erase(std::unique(along.begin(), along.end()), along.end());
  }
  return st_CensusOfGrid(tolerances, surface, samples[0], samples[1], false).turns;
}

bool mhns::iga::FoldsAcrossSpans(const double* tolerances, const _nf_surf* surface) {
  return st_SpanCensus(tolerances, surface).turns > 0;
}

double mhns::iga::LeastCrossingDegrees(const double* tolerances, const _nf_surf* surface) {
  return st_Degrees(st_SpanCensus(tolerances, surface).leastSine);
}

long mhns::iga::UnfoldNet(const _nf_surf& surface, const _nf_surf* existing, const UnfoldCheck& keeps,
                          tbx::TbmAutoNfSurfPtr& unfolded, int keptRows) {
  if (surface.IsRational() || keptRows < 1) return 1;
  const nurbs::Basis& basisU = surface.basis(nurbs::kU);
  const nurbs::Basis& basisV = surface.basis(nurbs::kV);
  const int nU = basisU.count(), nV = basisV.count();
  if (nU <= 2 * keptRows || nV <= 2 * keptRows) return 1;
  const std::array<std::vector<double>, 2> samples = st_SpanSamples(&surface);
  const std::vector<double>& us = samples[0];
  const std::vector<double>& vs = samples[1];
  const std::size_t su = us.size(), sv = vs.size();
  // The census's grid, its corners left out as there.
  const auto corner = [&](std::size_t i, std::size_t j) { return (i == 0 || i + 1 == su) && (j == 0 || j + 1 == sv); };
  _nf_surf working = surface;
  std::vector<Vec3> normals(su * sv);
  std::vector<char> under(static_cast<std::size_t>(nU) * nV);
  // Every control point whose basis function is not zero at the sample, and those beside them.
  const auto mark = [&](std::size_t i, std::size_t j) {
    const int spanU = basisU.FindSpan(us[i]), spanV = basisV.FindSpan(vs[j]);
    for (int a = std::max(0, spanU - basisU.order()); a <= std::min(nU - 1, spanU + 1); ++a)
      for (int b = std::max(0, spanV - basisV.order()); b <= std::min(nV - 1, spanV + 1); ++b)
        under[static_cast<std::size_t>(a) * nV + b] = 1;
  };
  long fewest = std::numeric_limits<long>::max();
  bool kept = false;
  for (int round = 0;; ++round) {
    if (mhns::Cancelled()) return 7;
    nurbs::EvaluateGrid(working, us, vs, 1, [&](std::size_t i, std::size_t j, const nurbs::SurfacePoint& sample) {
      normals[i * sv + j] = Cross(sample.du, sample.dv);
    });
    std::ranges::fill(under, 0);
    long turns = 0;
    for (std::size_t i = 0; i < su; ++i) {
      for (std::size_t j = 0; j < sv; ++j) {
        if (corner(i, j)) continue;
        for (const auto& [ni, nj] : {std::pair{i + 1, j}, std::pair{i, j + 1}}) {
          if (ni >= su || nj >= sv || corner(ni, nj) || Dot(normals[i * sv + j], normals[ni * sv + nj]) >= 0) continue;
          ++turns;
          mark(i, j);
          mark(ni, nj);
        }
      }
    }
    if (round == 0) {
      if (turns == 0) return 1;
      fewest = turns;
    } else if (turns < fewest && keeps(working)) {
      fewest = turns;
      unfolded.Reset(new _nf_surf(working));
      kept = true;
    }
    if (turns == 0 || round == kUnfoldRounds) break;
    // Each point moves from where all stood at the start of the round.
    const std::vector<nurbs::Weighted> before = working.controlPoints();
    const auto at = [&](int i, int j) {
      const nurbs::Weighted& point = before[static_cast<std::size_t>(i) * nV + j];
      return Vec3{point.x, point.y, point.z};
    };
    for (int i = keptRows; i + keptRows < nU; ++i) {
      for (int j = keptRows; j + keptRows < nV; ++j) {
        if (!under[static_cast<std::size_t>(i) * nV + j]) continue;
        const Vec3 mean = (at(i - 1, j) + at(i + 1, j) + at(i, j - 1) + at(i, j + 1)) * 0.25;
        Vec3 step = (mean - at(i, j)) * kUnfoldStep;
        Vec3 foot{};
        double u = 0.5, v = 0.5, distance = 0;
        if (existing && nfSfPrp0(existing, at(i, j), foot, &u, &v, &distance) <= 0) {
          const Vec3 normal = existing->NormalAt({u, v});
          step = step - normal * Dot(step, normal);
        }
        working.SetControlPoint(i, j, nurbs::Weighted::From(at(i, j) + step));
      }
    }
  }
  return kept ? 0 : 1;
}

namespace {

/// The five-point Laplacian over the control points of an nU by nV net at their positions `x` along u and `y` along v,
/// each row taken times the area of its cell so that the matrix is symmetric. Its unknowns are the inner points, row by
/// row; the boundary's points go to the right-hand side.
class NetLaplacian {
 public:
  NetLaplacian(std::vector<double> x, std::vector<double> y)
      : m_nU(static_cast<int>(x.size())), m_nV(static_cast<int>(y.size())), m_x(std::move(x)), m_y(std::move(y)) {
    ForEachInner([&](int i, int j) {
      const int row = unknown(i, j);
      const std::array<double, 4> w = weights(i, j);
      const std::array<std::pair<int, int>, 4> around = neighbours(i, j);
      for (int k = 0; k < 4; ++k) {
        if (k == 2) {
          m_values.push_back(w[0] + w[1] + w[2] + w[3]);
          m_columns.push_back(row + 1);
        }
        const auto [ni, nj] = around[k];
        if (inner(ni, nj)) {
          m_values.push_back(-w[k]);
          m_columns.push_back(unknown(ni, nj) + 1);
        }
      }
      m_rowStarts.push_back(static_cast<int>(m_values.size()) + 1);
    });
    mhns::g_MakeCsrMatrix(&m_matrix, m_values.data(), m_columns.data(), m_rowStarts.data());
  }
  // The matrix's view points into the arrays of this object.
  NetLaplacian(const NetLaplacian&) = delete;
  NetLaplacian& operator=(const NetLaplacian&) = delete;

  int order() const { return (m_nU - 2) * (m_nV - 2); }
  const mhns::CsrMatrixView* matrix() const { return &m_matrix; }
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i) * m_nV + j; }
  int unknown(int i, int j) const { return (i - 1) * (m_nV - 2) + (j - 1); }

  /// Calls `visit(i, j)` for each inner point, in the order of the unknowns.
  template <class Visit>
  void ForEachInner(Visit&& visit) const {
    for (int i = 1; i + 1 < m_nU; ++i)
      for (int j = 1; j + 1 < m_nV; ++j) visit(i, j);
  }

  /// What the boundary's points add to the right-hand side of each unknown, for each coordinate.
  std::array<std::vector<double>, 3> BoundaryTerms(const std::vector<Vec3>& net) const {
    std::array<std::vector<double>, 3> terms;
    for (std::vector<double>& coordinate : terms) coordinate.assign(order(), 0.0);
    ForEachInner([&](int i, int j) {
      const std::array<double, 4> w = weights(i, j);
      const std::array<std::pair<int, int>, 4> around = neighbours(i, j);
      for (int k = 0; k < 4; ++k) {
        const auto [ni, nj] = around[k];
        if (inner(ni, nj)) continue;
        for (int c = 0; c < 3; ++c) terms[c][unknown(i, j)] += w[k] * net[at(ni, nj)][c];
      }
    });
    return terms;
  }

  /// The Laplacian of the net at an inner point.
  Vec3 At(const std::vector<Vec3>& net, int i, int j) const {
    Vec3 laplacian{};
    const std::array<double, 4> w = weights(i, j);
    const std::array<std::pair<int, int>, 4> around = neighbours(i, j);
    for (int k = 0; k < 4; ++k)
      laplacian = laplacian + w[k] * (net[at(around[k].first, around[k].second)] - net[at(i, j)]);
    return laplacian;
  }

 private:
  bool inner(int i, int j) const { return i > 0 && j > 0 && i + 1 < m_nU && j + 1 < m_nV; }

  /// West, south, north, east: the order of their unknowns' numbers.
  static std::array<std::pair<int, int>, 4> neighbours(int i, int j) {
    return std::array<std::pair<int, int>, 4>{{{i - 1, j}, {i, j - 1}, {i, j + 1}, {i + 1, j}}};
  }

  std::array<double, 4> weights(int i, int j) const {
    const double acrossU = 0.5 * (m_y[j + 1] - m_y[j - 1]), acrossV = 0.5 * (m_x[i + 1] - m_x[i - 1]);
    return std::array<double, 4>{acrossU / (m_x[i] - m_x[i - 1]), acrossV / (m_y[j] - m_y[j - 1]),
                                 acrossV / (m_y[j + 1] - m_y[j]), acrossU / (m_x[i + 1] - m_x[i])};
  }

  int m_nU, m_nV;
  std::vector<double> m_x, m_y;
  std::vector<double> m_values;
  std::vector<int> m_columns, m_rowStarts{1};
  mhns::CsrMatrixView m_matrix;
};

/// The positions of a net's control points along u and along v: their Greville points, the parameter square stretched
/// to the mean lengths of the boundary's polygons along u and along v, so that a step across weighs as much as one
/// along a side of the same length. @return 0; 3 for a boundary of no length; 4 for Greville points that do not rise.
long st_NetPositions(const nurbs::Basis& basisU, const nurbs::Basis& basisV, const std::vector<Vec3>& net,
                     std::vector<double>& x, std::vector<double>& y) {
  const int nU = basisU.count(), nV = basisV.count();
  const auto at = [nV](int i, int j) { return static_cast<std::size_t>(i) * nV + j; };
  const auto polygon = [&](int i, int j, int stepI, int stepJ, int count) {
    double length = 0;
    for (int k = 1; k < count; ++k)
      length += Distance(net[at(i + stepI * k, j + stepJ * k)], net[at(i + stepI * (k - 1), j + stepJ * (k - 1))]);
    return length;
  };
  const double lengthU = 0.5 * (polygon(0, 0, 1, 0, nU) + polygon(0, nV - 1, 1, 0, nU));
  const double lengthV = 0.5 * (polygon(0, 0, 0, 1, nV) + polygon(nU - 1, 0, 0, 1, nV));
  if (!(lengthU > 0 && lengthV > 0)) return 3;
  const auto positions = [](const nurbs::Basis& basis, double length) {
    std::vector<double> along(basis.count());
    const nurbs::Interval range = basis.range();
    for (int k = 0; k < basis.count(); ++k) along[k] = length * (basis.Greville(k) - range.first) / range.length();
    return along;
  };
  x = positions(basisU, lengthU);
  y = positions(basisV, lengthV);
  for (int i = 1; i < nU; ++i)
    if (!(x[i] > x[i - 1])) return 4;
  for (int j = 1; j < nV; ++j)
    if (!(y[j] > y[j - 1])) return 4;
  return 0;
}

/// A net laid harmonically in space sags off a curved face, as a soap film does; held against the face's surface, each
/// round puts the inner control points at their feet on it and takes from their right-hand side the part of their
/// Laplacian along its normal there, which the curvature asks for, so that the solve lays the rest harmonically.
/// @return 0; 7 when a point cannot be projected.
long st_HoldOnSurface(const double* tolerances, const _nf_surf* existing, const NetLaplacian& laplacian,
                      std::vector<Vec3>& net, std::array<std::vector<double>, 3>& rhs) {
  std::vector<Vec3> normals(net.size());
  long failure = 0;
  laplacian.ForEachInner([&](int i, int j) {
    if (failure) return;
    Vec3 foot{};
    double uv[2] = {0.5, 0.5}, distance = 0;
    if (const long code = nfSfPrp0(existing, net[laplacian.at(i, j)], foot, &uv[0], &uv[1], &distance); code > 0) {
      failure = kLog.FailedWith(code, "nfSfPrp0");
    } else if (const long normal = gm_GetVectorsOnSrf(tolerances, existing, uv, nullptr, nullptr, nullptr,
                                                      normals[laplacian.at(i, j)])) {
      failure = kLog.FailedWith(normal, "gm_GetVectorsOnSrf");
    } else {
      net[laplacian.at(i, j)] = foot;
    }
  });
  if (failure) return 7;
  laplacian.ForEachInner([&](int i, int j) {
    const Vec3& normal = normals[laplacian.at(i, j)];
    const Vec3 kept = Dot(laplacian.At(net, i, j), normal) * normal;
    for (int c = 0; c < 3; ++c) rhs[c][laplacian.unknown(i, j)] -= kept[c];
  });
  return 0;
}

/// Lays the inner points of the net as the solution of the Laplacian's system, each coordinate's solve starting from
/// where they are and polling for a cancel. @return 0; 5 when a solve does not converge; `kRelaxCancelled`.
long st_SolveInside(const NetLaplacian& laplacian, const std::array<std::vector<double>, 3>& rhs,
                    std::vector<Vec3>& net) {
  std::array<std::vector<double>, 3> solution;
  for (std::vector<double>& coordinate : solution) coordinate.resize(laplacian.order());
  laplacian.ForEachInner([&](int i, int j) {
    for (int c = 0; c < 3; ++c) solution[c][laplacian.unknown(i, j)] = net[laplacian.at(i, j)][c];
  });
  for (int c = 0; c < 3; ++c) {
    const int result =
        mhns::g_SolveSparseSymmetricByCG(kRelaxTolerance, kRelaxIterations, laplacian.order(), laplacian.matrix(),
                                         rhs[c].data(), solution[c].data(), nullptr, mhns::Progress());
    if (result == mhns::kSparseCancelled) return mhns::iga::kRelaxCancelled;
    if (result != mhns::kSparseConverged) return kLog.FailedWith(result, "g_SolveSparseSymmetricByCG"), 5;
  }
  laplacian.ForEachInner([&](int i, int j) {
    const int row = laplacian.unknown(i, j);
    net[laplacian.at(i, j)] = {solution[0][row], solution[1][row], solution[2][row]};
  });
  return 0;
}

}  // namespace

long mhns::iga::RelaxInside(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing,
                            _nf_surf** relaxed) {
  if (!surface || !relaxed) return 1;
  if (surface->IsRational()) return 2;
  const nurbs::Basis& basisU = surface->basis(nurbs::kU);
  const nurbs::Basis& basisV = surface->basis(nurbs::kV);
  const int nU = basisU.count(), nV = basisV.count();
  if (nU < 3 || nV < 3) return 2;
  std::vector<Vec3> net(static_cast<std::size_t>(nU) * nV);
  for (std::size_t k = 0; k < net.size(); ++k) net[k] = surface->controlPoints()[k].point();

  std::vector<double> x, y;
  if (const long code = st_NetPositions(basisU, basisV, net, x, y)) return code;
  const NetLaplacian laplacian(std::move(x), std::move(y));
  const std::array<std::vector<double>, 3> boundary = laplacian.BoundaryTerms(net);
  for (int round = 0; round < (existing ? kRelaxRounds : 1); ++round) {
    std::array<std::vector<double>, 3> rhs = boundary;
    if (existing) {
      if (const long code = st_HoldOnSurface(tolerances, existing, laplacian, net, rhs)) return code;
    }
    if (const long code = st_SolveInside(laplacian, rhs, net)) return code;
  }

  std::vector<double> homogeneous(4 * net.size());
  for (std::size_t k = 0; k < net.size(); ++k) {
    net[k].CopyTo(&homogeneous[4 * k]);
    homogeneous[4 * k + 3] = 1.0;
  }
  if (const long code = nfStNURB(basisU.order(), basisV.order(), nU, nV, homogeneous.data(), basisU.knots().data(),
                                 basisV.knots().data(), relaxed))
    return kLog.FailedWith(code, "nfStNURB"), 6;
  return 0;
}

namespace {

/// Whether a surface has a single span in u or in v.
bool st_HasSingleSpan(const _nf_surf* surface) {
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  return nfGetInt(surface, &orderU, &orderV, &countU, &countV) == 0 && (countU == orderU || countV == orderV);
}

/// How far a control point of a surface's boundary may lie from that of its side curve for the surface to keep the
/// side, in mm: far below the distance at which the keyword file merges control points into one node.
constexpr double kKeptSideDistance = 1e-9;

/// Whether the surface's boundary on each side is that side's curve, control point for control point. The boundary
/// numbers of `yc_GetNbfBndCrv` for sides 0 to 3 in loop order: v = 0, u = 1, v = 1, u = 0.
bool st_KeepsSides(const _nf_surf* surface, const std::array<tbx::TbmAutoNwCurvPtr, 4>& curves) {
  constexpr int kBoundaryOfSide[4] = {3, 2, 4, 1};
  for (int i = 0; i < 4; ++i) {
    _nw_curv* boundary = nullptr;
    long failure = 0;
    if (yc_GetNbfBndCrv(surface, kBoundaryOfSide[i], &boundary) != 0 || !boundary) return false;
    const std::vector<Vec3> kept = st_ControlPointsOf(boundary, 1, 1, &failure);
    if (failure) return false;
    const std::vector<Vec3> side = st_ControlPointsOf(curves[i].Get(), 1, 1, &failure);
    if (failure || side.size() != kept.size()) return false;
    // Sides 2 and 3 run against the parameters.
    for (std::size_t k = 0; k < side.size(); ++k) {
      if (Distance(kept[i < 2 ? k : side.size() - 1 - k], side[k]) > kKeptSideDistance) return false;
    }
  }
  return true;
}

/// How far a knot of a side's curve may lie from the surface's along that side for the side to take the curve's control
/// points as they are: a rounding error, far below any span.
constexpr double kSameKnot = 1e-9;

/// The surface with its boundary on the side (0 to 3 in loop order) made the side's curve broken at joints of its
/// edges (see st_GetBrokenSideCurve): the curve's corner knots are inserted across the surface as often as the degree
/// allows and the boundary's control points become the curve's. The fill was laid along the curve through all the
/// points, which runs back beside the joint; what the fit of the inside builds next on the boundary then no longer
/// follows that loop. False, with the surface unchanged, where the surface's knots along the side are not the curve's.
bool st_TakeBrokenSide(const double* tolerances, int side, const _nw_curv* broken, tbx::TbmAutoNfSurfPtr& surface) {
  int count = 0, knotCount = 0;
  if (nwGetInt(broken, nullptr, &count, &knotCount) != 0) return false;
  std::vector<double> controls(4 * count), curveKnots(knotCount);
  if (nwGetDbl(broken, controls.data(), curveKnots.data()) != 0) return false;
  // Sides 0 and 2 run along u, 1 and 3 along v; 2 and 3 against the parameter.
  const int direction = side % 2;
  const bool against = side >= 2;
  std::set<double> corners;
  for (int k = 1; k + 1 < knotCount; ++k) {
    if (curveKnots[k - 1] == curveKnots[k] && curveKnots[k] == curveKnots[k + 1] && curveKnots[k] > 0 &&
        curveKnots[k] < 1)
      corners.insert(against ? 1.0 - curveKnots[k] : curveKnots[k]);
  }
  tbx::TbmAutoNfSurfPtr working;
  const std::vector<double> values(corners.begin(), corners.end());
  const std::vector<int> times(values.size(), 3);
  if (nfInsNts(tolerances, direction, static_cast<long>(values.size()), values.data(), times.data(), surface.Get(),
               working.Out()) != 0 ||
      !working)
    return false;

  int orderU = 0, orderV = 0, nU = 0, nV = 0, knotCountU = 0, knotCountV = 0;
  if (nfGetInt(working.Get(), &orderU, &orderV, &nU, &nV, &knotCountU, &knotCountV) != 0) return false;
  std::vector<double> net(4 * nU * nV), knotsU(knotCountU), knotsV(knotCountV);
  if (nfGetDbl(working.Get(), net.data(), knotsU.data(), knotsV.data()) != 0) return false;
  const std::vector<double>& along = direction == 0 ? knotsU : knotsV;
  if ((direction == 0 ? nU : nV) != count || static_cast<int>(along.size()) != knotCount) return false;
  for (int k = 0; k < knotCount; ++k) {
    const double expected = against ? 1.0 - curveKnots[knotCount - 1 - k] : curveKnots[k];
    if (std::abs(along[k] - expected) > kSameKnot) return false;
  }
  // The boundary rows of sides 0 to 3: v = 0, u = 1, v = 1, u = 0.
  for (int m = 0; m < count; ++m) {
    const int running = against ? count - 1 - m : m;
    const int i = direction == 0 ? running : (side == 1 ? nU - 1 : 0);
    const int j = direction == 0 ? (side == 0 ? 0 : nV - 1) : running;
    std::copy_n(&controls[4 * m], 3, &net[4 * (i * nV + j)]);
  }
  tbx::TbmAutoNfSurfPtr taken;
  if (nfStNURB(orderU, orderV, nU, nV, net.data(), knotsU.data(), knotsV.data(), taken.Out()) != 0 || !taken)
    return false;
  surface = std::move(taken);
  return true;
}

/// Whether the plain fill of the four curves takes the place of the fit to the mesh. The fit may succeed and still
/// fold away from the face, as on a closed wall, where the refit cannot mend it; the plain fill is taken whenever it
/// comes nearer to the face. It is taken too where the fit has moved a side off its curve, as it does when it
/// approximates a curve with short spans anew: the neighbour across that side keeps the curve, and the two would share
/// no boundary. And it is taken where the fit's control net folds over and the plain fill's does not, and the plain
/// fill lies as near the face as an approximation may stray, or as near as the fit: on a narrow wedge of a wall the
/// level lines of the mesh run apart from the parameters of its sides, and the rows of the fit cross one another
/// within the wall's plane, where both fills lie on the face and the gap cannot choose between them. A patch that
/// folds covers part of its face twice, turned over, and a reader's search for the nearest point of the face loses its
/// way there.
bool st_TakesPlainFill(const double* tolerances, const _nf_surf& fit, const _nf_surf& plain, const _nf_surf* existing,
                       const std::array<tbx::TbmAutoNwCurvPtr, 4>& curves) {
  if (!st_KeepsSides(&fit, curves)) return true;
  const double fitGap = st_LargestGap(tolerances, &fit, existing, nullptr);
  const double plainGap = st_LargestGap(tolerances, &plain, existing, nullptr);
  if (plainGap < fitGap) return true;
  return plainGap <= std::max(tolerances[YX_TOL_APPROXIMATION], fitGap) &&
         nurbs::HasFoldedNet(fit, tolerances[YX_TOL_POINT]) && !nurbs::HasFoldedNet(plain, tolerances[YX_TOL_POINT]);
}

/// Whether the loop runs along an edge twice, there and back: the sides on either side of a seam.
bool st_HasSeam(const std::vector<ZarEdgeSequence>& sides) {
  std::set<_YX_EDGE*> edges;
  for (const ZarEdgeSequence& side : sides) {
    for (const ZarEdgeDir& directed : side)
      if (!edges.insert(directed.GetEdge()).second) return true;
  }
  return false;
}

/// The parameters on the face's surface of the division points of each side, read from the curves of the loop's
/// uses in the parameter plane. False when a use has none.
bool st_SideParameters(const double* tolerances, _YX_FACE* face, const _YX_LOOP* loop,
                       const std::vector<ZarEdgeSequence>& sides, std::map<long, long>& numSeg,
                       mhns::iga::SideParameters& outline) {
  if (yx_stfcpu(face) != 0) return false;
  KernelArray<_YX_UVC*> uses;
  if (yx_GetAllNonDegenUvcInLoop(loop, uses.countOut(), uses.out()) != 0) return false;
  const auto useOf = [&](const ZarEdgeDir& directed) -> _YX_UVC* {
    for (_YX_UVC* use : uses) {
      _YX_EDGE* edge = nullptr;
      long direction = 0;
      if (yx_GetUvcEdge(use, &edge) == 0 && yx_GetUvcDirectionFlag(use, &direction) == 0 &&
          edge == directed.GetEdge() && direction == directed.m_dir)
        return use;
    }
    return nullptr;
  };
  for (std::size_t k = 0; k < sides.size(); ++k) {
    outline[k].clear();
    for (long e = 0; e < sides[k].CountEdge(); ++e) {
      const ZarEdgeDir& directed = sides[k][e];
      _YX_UVC* use = useOf(directed);
      _nw_curv* parameters = nullptr;
      long status = 0;
      if (!use || yx_GetUvc2DCurveGeometryPtr(use, &status, &parameters) != 0 || !parameters) return false;
      // The curve runs with the edge; the side takes the joint to the next edge from that edge.
      const long n = numSeg[mhns::iga::EdgeIndex(directed.GetEdge())];
      const long last = e + 1 < sides[k].CountEdge() ? n - 1 : n;
      for (long i = 0; i <= last; ++i) {
        const double t = n > 0 ? static_cast<double>(i) / static_cast<double>(n) : 0.0;
        Vec3 uv{};
        if (yx_gtptvc(tolerances, 0, directed.m_dir == YX_DIR_FORWARD ? t : 1.0 - t, parameters, uv) != 0) return false;
        outline[k].push_back({uv.x, uv.y});
      }
    }
  }
  return true;
}

/// Inserts each parameter of the set, snapped to an inner knot nearby, twice, in one direction.
long st_InsertKnots(const double* tolerances, int direction, const std::set<double>& parameters, long order,
                    const std::vector<double>& knots, tbx::TbmAutoNfSurfPtr& surface) {
  if (parameters.empty()) return 0;
  const double snap = 10.0 * tolerances[1];
  std::vector<double> values;
  for (const double t : parameters)
    values.push_back(st_SnapParameterToKnot(snap, order, static_cast<long>(knots.size()), knots.data(), t));
  const std::vector<int> times(values.size(), kInsertTimes);
  tbx::TbmAutoNfSurfPtr refined;
  // Only a surface that the library delivered goes on; a failed insertion keeps the one before it.
  if (const long code = nfInsNts(tolerances, direction, static_cast<long>(values.size()), values.data(), times.data(),
                                 surface.Get(), refined.Out());
      code != 0 || !refined)
    return kLog.FailedWith(code, "nfInsNts"), 0L;
  surface = std::move(refined);
  return 0;
}

}  // namespace

long mhns::iga::FitUnlessItFolds(const double* tolerances, double maxDistance, const _nf_surf* surface,
                                 const _nf_surf* existing, _nf_surf** fitted, tbx::TbmTriangleSet* mesh,
                                 std::optional<double>* gap) {
  if (gap) gap->reset();
  // The fill's folds decide how it is refitted as well as whether the refit is kept; the count is taken once.
  const long fillFolds = mhns::iga::FlippedNormals(tolerances, surface);
  tbx::TbmAutoNfSurfPtr fit;
  if (const long code = FitWithFoldsCounted(tolerances, maxDistance, surface, existing, fillFolds, fit.Out()))
    return code;
  long folds = mhns::iga::FlippedNormals(tolerances, fit.Get());
  // How far `fit` comes from the old surface, both ways, where the choice of the refit measured it.
  std::optional<double> fitGap;
  // The refit of a fill that does not fold follows the fill's own derivatives, laid into the old surface's tangent
  // planes; an old surface that wrinkles between the fill's breakpoints, as a fit to a scan can beside a border, tilts
  // those planes one way and another, and the fill's derivatives with them. Where the refit with the tangents and
  // twists estimated from the grid's spacing alone comes nearer the old surface and folds no more, it is taken.
  if (fillFolds == 0) {
    tbx::TbmAutoNfSurfPtr spaced;
    if (FitByGridSpacing(tolerances, maxDistance, surface, existing, spaced.Out()) == 0 && spaced) {
      if (const long spacedFolds = mhns::iga::FlippedNormals(tolerances, spaced.Get()); spacedFolds <= folds) {
        const double spacedGap = st_LargestGap(tolerances, spaced.Get(), existing, mesh);
        fitGap = st_LargestGap(tolerances, fit.Get(), existing, mesh);
        if (spacedGap < *fitGap) {
          fit = std::move(spaced);
          folds = spacedFolds;
          fitGap = spacedGap;
        }
      }
    }
  }
  const auto take = [&] {
    *fitted = fit.Detach();
    if (gap) *gap = fitGap;
    return 0L;
  };
  if (folds == 0) return take();
  // Across a single span the refit has no inner point to pull onto the old surface, and each line from side to side
  // only leaves the sides in the old surface's tangent planes: a side that bends away from its chord at a corner, as
  // the border of a scanned corner blend can, is then crossed by the row beside it, and the surface folds over there.
  // There the refit is left out where it folds at more samples than the fill.
  if (st_HasSingleSpan(surface) && folds > fillFolds) return kRefitFolds;
  // Elsewhere a fill that does not fold and lies as near the old surface as an approximation may stray, or no farther
  // than the refit, keeps its shape where the refit folds it over.
  if (fillFolds == 0 &&
      st_LargestGap(tolerances, surface, existing, nullptr) <= st_GapAllowed(tolerances, fit.Get(), existing, nullptr))
    return kRefitFolds;
  return take();
}

long mhns::iga::TakeLeastFolded(const double* tolerances, const _nf_surf* existing, tbx::TbmTriangleSet* mesh,
                                double allowed, int count, const CandidateMaker& make, tbx::TbmAutoNfSurfPtr& result,
                                int* taken) {
  *taken = -1;
  GridCensus fewest = st_SpanCensus(tolerances, result.Get());
  // The grid of the surface alone, against the face's own surface: the points of the mesh may lie off the face, and a
  // surface that folds less is not worth one that stands off the face farther than `result` does.
  const double onFace = st_GapAllowed(tolerances, result.Get(), existing, nullptr);
  tbx::TbmAutoNfSurfPtr fewer;
  int fewerAt = -1;
  for (int k = 0; k < count; ++k) {
    tbx::TbmAutoNfSurfPtr candidate;
    const long code = make(k, candidate);
    if (code == 7L) return code;
    if (code != 0 || !candidate || st_LargestGap(tolerances, candidate.Get(), existing, mesh) > allowed) continue;
    const GridCensus made = st_SpanCensus(tolerances, candidate.Get());
    if (made.turns == 0) {
      result = std::move(candidate);
      *taken = k;
      return 0;
    }
    if (made.turns < fewest.turns && made.leastSine > fewest.leastSine &&
        st_LargestGap(tolerances, candidate.Get(), existing, nullptr) <= onFace) {
      fewer = std::move(candidate);
      fewest = made;
      fewerAt = k;
    }
  }
  if (fewer) result = std::move(fewer);
  *taken = fewerAt;
  return 0;
}

long mhns::iga::CopyOuterBoundary(_YX_FACE* face, _YX_FACE** copy) {
  *copy = nullptr;
  _YX_FACE* made = nullptr;
  if (const long code = yx_CopyFace(face, nullptr, 0, 1, nullptr, &made); code != 0 || !made)
    return kLog.Push(kFunction, code, "yx_CopyFace"), 1;
  // The copy has edges and vertices of its own, which go with it.
  mhns::ScopeExit deleteCopy([&] { yx_dlfcal(0, made); });
  KernelArray<_YX_LOOP*> loops;
  if (const long code = yx_GetFaceAllLoop(made, loops.countOut(), loops.out()))
    return kLog.Push(kFunction, code, "yx_GetFaceAllLoop"), 2;
  for (long k = 1; k < static_cast<long>(loops.size()); ++k) yx_dellop(1, loops[k]);
  deleteCopy.Dismiss();
  *copy = made;
  return 0;
}

long mhns::iga::MeshCopy(_YX_FACE* copy, long debugLevel, const char* debugDir,
                         std::unique_ptr<tbx::TbmTriangleSet>& mesh) {
  tbx::TbmTriangleSet* meshed = nullptr;
  if (!ZarGeomUtil::TessellateFaces(kTessellationChord, kTessellationDegrees, {copy}, &meshed, true,
                                    st_CalcTessellationSizes, true, debugLevel > 1, debugDir ? debugDir : "") ||
      !meshed)
    return kLog.Push(kFunction, 1, "ZarGeomUtil::TessellateFaces"), 3;
  mesh.reset(meshed);
  return 0;
}

long mhns::iga::MakeFaceSurface(const double* const tolerances, double dFairingWeight, _YX_FACE* face,
                                tbx::TbmTriangleSet* const mesh, std::map<long, long>& numSeg,
                                std::map<long, std::vector<long>>& insertPoints, long debugLevel,
                                const char* const debugDir, tbx::TbmAutoNfSurfPtr& replacement) {
  double coincidence = 0.01;
  if (const long code = yx_GetTolByIndex(0, &coincidence)) return kLog.Push(kFunction, code, "yx_GetTolByIndex"), 4L;
  _YX_LOOP* loop = nullptr;
  if (const long code = yx_GetFaceFirstLoop(face, &loop); code != 0 || !loop)
    return kLog.Push(kFunction, code, "yx_GetFaceFirstLoop"), 5L;
  std::vector<ZarEdgeSequence> sides;
  if (const long code = ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides))
    return kLog.Push(kFunction, code, "ExtractBoundaryFromLoop"), 6L;
  if (sides.size() != 4) return 10L;

  // The side curves, one span per segment, and the knot lines across the face where sides break.
  std::array<tbx::TbmAutoNwCurvPtr, 4> curves;
  const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
  for (int i = 0; i < 4; ++i) {
    if (const long code = mhns::iga::st_GetBoundaryCurve(tolerances, sides[i], numSeg, curves[i].Out()))
      return kLog.Push(kFunction, code, "st_GetBoundaryCurve"), 11L;
  }
  std::set<double> parametersU, parametersV;
  for (int i = 0; i < 4; ++i) {
    long total = 0;
    std::vector<long> positions;
    mhns::iga::st_GetBoundaryInsertPositions(sides[i], numSeg, insertPoints, &total, &positions);
    // Sides 2 and 3 run against the parameters.
    for (const long position : positions) {
      const double t = static_cast<double>(i < 2 ? position : total - position) / static_cast<double>(total);
      (i % 2 == 0 ? parametersU : parametersV).insert(t);
    }
  }

  _nf_surf* existing = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(face, &existing); code != 0 || !existing)
    return kLog.Push(kFunction, code, "yx_GetFaceSurfGeometryPtr"), 20L;

  _nw_curv* const curvePointers[4] = {curves[0].Get(), curves[1].Get(), curves[2].Get(), curves[3].Get()};
  // The fill taken, and the other one where both were made.
  tbx::TbmAutoNfSurfPtr surface, other;
  if (const long code = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
          tolerances, coincidence, 0.001, -1.0, dFairingWeight, mesh, curvePointers, directions, surface.Out(),
          debugLevel > 1, debugDir ? debugDir : "");
      code != 0 || !surface) {
    if (debugLevel > 0) st_DumpFillFailure(debugDir, code, tolerances, coincidence, curves, directions, mesh);
    if (const long plain = mhns::g_CreateFourSidedFillingSurface(tolerances, curvePointers, directions, surface.Out()))
      return kLog.Push(kFunction, plain, "st_CalcSurfaceFrom4Crv"), 12L;
  } else {
    if (mhns::g_CreateFourSidedFillingSurface(tolerances, curvePointers, directions, other.Out()) == 0 && other &&
        st_TakesPlainFill(tolerances, *surface, *other, existing, curves))
      std::swap(surface, other);
  }

  // The rest of the making of the surface from a fill, with or without the refit onto the old surface, into `out`.
  const auto finish = [&](const _nf_surf* fill, bool refit, tbx::TbmAutoNfSurfPtr& out) -> long {
    tbx::TbmAutoNfSurfPtr made;
    if (const long code = nfCpyNbf(fill, made.Out()); code != 0 || !made)
      return kLog.Push(kFunction, code, "nfCpyNbf"), 23L;
    // A side whose curve runs back beside a joint of its edges gets a corner there instead; the fill was laid along
    // the curve through all the points, so that the choice between the fills is what it was.
    for (int i = 0; i < 4; ++i) {
      tbx::TbmAutoNwCurvPtr broken;
      if (mhns::iga::st_GetBrokenSideCurve(tolerances, sides[i], numSeg, curves[i].Get(), broken.Out()) == 0 && broken)
        st_TakeBrokenSide(tolerances, i, broken.Get(), made);
    }

    // Each step of the fit takes seconds on a large face; until the last the face keeps its surface.
    if (mhns::Cancelled()) return 7L;
    tbx::TbmAutoNfSurfPtr fitted;
    // How far the surface made comes from the face at most, both ways, where the refit measured it.
    std::optional<double> madeGap, fittedGap;
    if (refit &&
        mhns::iga::FitUnlessItFolds(tolerances, kRefitMaxDistance, made.Get(), existing, fitted.Out(), mesh,
                                    &fittedGap) == 0 &&
        fitted) {
      made = std::move(fitted);
      madeGap = fittedGap;
      if (debugLevel > 1 && debugDir && *debugDir) nfDbgNbf((std::string(debugDir) + "/nbf2.nbf").c_str(), made.Get());
    }
    if (mhns::Cancelled()) return 7L;
    // Where opposite sides are one seam, a fill of the sides moves the profile along the other sides instead of
    // turning it, and the refit pulls it onto the nearest points, which lie elsewhere on the face. The surface laid
    // on the face's own parameters follows it round, and is taken when it comes nearer, measured both ways: a surface
    // of the sides may cover only part of a closed face.
    if (st_HasSeam(sides)) {
      mhns::iga::SideParameters outline;
      tbx::TbmAutoNfSurfPtr laid;
      if (st_SideParameters(tolerances, face, loop, sides, numSeg, outline) &&
          mhns::iga::st_LayOnFaceSurface(tolerances, made.Get(), existing, outline, laid.Out()) == 0 && laid &&
          st_LargestGap(tolerances, laid.Get(), existing, mesh) <
              (madeGap ? *madeGap : st_LargestGap(tolerances, made.Get(), existing, mesh)))
        made = std::move(laid);
    }

    int orderU = 0, orderV = 0, knotCountU = 0, knotCountV = 0;
    if (const long code = nfGetInt(made.Get(), &orderU, &orderV, nullptr, nullptr, &knotCountU, &knotCountV))
      return kLog.Push(kFunction, code, "nfGetInt"), 21L;
    std::vector<double> knotsU(knotCountU), knotsV(knotCountV);
    if (const long code = nfGetDbl(made.Get(), nullptr, knotsU.data(), knotsV.data()))
      return kLog.Push(kFunction, code, "nfGetDbl"), 22L;
    st_InsertKnots(tolerances, 0, parametersU, orderU, knotsU, made);
    st_InsertKnots(tolerances, 1, parametersV, orderV, knotsV, made);

    bool changed = false;
    tbx::TbmAutoNfSurfPtr adjusted;
    if (const long code = st_AdjustControlPoints(tolerances, made.Get(), &sides, &changed, adjusted.Out())) {
      kLog.Push(kFunction, code, "st_AdjustControlPoints");
    } else if (changed && adjusted) {
      made = std::move(adjusted);
    }
    out = std::move(made);
    return 0L;
  };
  tbx::TbmAutoNfSurfPtr result;
  if (const long code = finish(surface.Get(), true, result)) return code;
  // A surface whose parameter lines cross, du x dv turning over inside the face, is no element for analysis, and a
  // reader's search for the nearest point loses its way on it. On a face with a corner all but straight, or a very
  // sharp one, the level lines of the mesh and the lines of the plain fill may both close up inside, and the refit
  // pulls them tighter still; the first of the other fill refitted, this fill and the other one as they are that
  // does not fold, and lies no farther from the face than an approximation may stray or than the surface made, is
  // taken then: a fill left as it is may stand far off a curved face. Where none does, one as near that folds at fewer
  // samples, keeps its lines wider apart and stands no farther off the face's surface is taken, else the surface
  // stays as made: each fold is a strip where a reader's search goes astray, and the fewer and less sharp the better,
  // but not at the cost of the shape.
  GridCensus census = st_SpanCensus(tolerances, result.Get());
  // How far a surface offered in place of `result` may stand off the face; measured once while `result` stays.
  std::optional<double> allowedOfResult;
  if (census.turns > 0) {
    const double allowed = st_GapAllowed(tolerances, result.Get(), existing, mesh);
    allowedOfResult = allowed;
    const std::pair<const _nf_surf*, bool> others[] = {
        {other.Get(), true}, {surface.Get(), false}, {other.Get(), false}};
    const auto make = [&](int k, tbx::TbmAutoNfSurfPtr& candidate) -> long {
      const auto& [fill, refit] = others[k];
      return fill ? finish(fill, refit, candidate) : 1L;
    };
    int taken = -1;
    if (mhns::iga::TakeLeastFolded(tolerances, existing, mesh, allowed, 3, make, result, &taken) == 7L) return 7L;
    if (taken >= 0) {
      census = st_SpanCensus(tolerances, result.Get());
      allowedOfResult.reset();
    }
    // Where every surface offered folds, the net of the one kept is smoothed under its folds along the face's
    // surface; a round that folds at fewer samples is taken where it lies no farther from the face and its mesh than
    // the surface made, over the grid and points that choose among the fills and over a finer grid and every point
    // of the mesh, since smoothing may draw the surface off the mesh between those few points. Its lines may close up
    // more at a fold that stays: on a face of a scanned ring whose surface folded at 72 samples, 17 are left, the
    // least angle 0.14 degrees where 0.19, and of its three pieces where a search for the nearest point went astray two
    // no longer mislead it. The rows of the net next to the sides carry the tangent across them into the neighbours'
    // planes; they are smoothed too only where the lines already met at less than the skew bar, as on that ring,
    // since on a face whose lines met well apart, as two of a stepped shaft at 75 degrees, moving them drew the lines
    // together to under 2 degrees and turned the normal along a side 83 degrees off the face's.
    if (census.turns > 0) {
      const double onFace = st_GapAllowed(tolerances, result.Get(), existing, nullptr);
      const double everywhere = st_GapAllowed(tolerances, result.Get(), existing, mesh, kCloseGapSamples,
                                              std::numeric_limits<std::size_t>::max());
      const auto keeps = [&](const _nf_surf& candidate) {
        return st_LargestGap(tolerances, &candidate, existing, mesh) <= allowed &&
               st_LargestGap(tolerances, &candidate, existing, nullptr) <= onFace &&
               st_LargestGap(tolerances, &candidate, existing, mesh, kCloseGapSamples,
                             std::numeric_limits<std::size_t>::max()) <= everywhere;
      };
      tbx::TbmAutoNfSurfPtr unfolded;
      const int keptRows = st_Degrees(census.leastSine) < kSkewDegrees ? 1 : 2;
      const long code = mhns::iga::UnfoldNet(*result.Get(), existing, keeps, unfolded, keptRows);
      if (code == 7) return 7L;
      if (code == 0 && unfolded) {
        result = std::move(unfolded);
        census = st_SpanCensus(tolerances, result.Get());
        allowedOfResult.reset();
      }
    }
  }
  // Where the parameter lines of the surface all but close up inside, du and dv nearly parallel, the patch is a poor
  // element and a reader's search for the nearest point settles off the surface there. Where the sides' segments
  // run at very different speeds, the fill carries that across the face, and the refit onto a face that curves away
  // from the fill's chord draws its lines tighter still. The fill with its inside laid harmonically on the face's
  // surface, as it is and refitted, is tried then: of the two, the one that does not fold, lies no farther from the
  // face than an approximation may stray or than the surface made, and has the wider least angle is taken where that
  // angle reaches the bar itself; a small widening is not worth another surface.
  if (double widest = st_Degrees(census.leastSine); widest < kSkewDegrees) {
    tbx::TbmAutoNfSurfPtr relaxed;
    const long relaxCode = mhns::iga::RelaxInside(tolerances, surface.Get(), existing, relaxed.Out());
    if (relaxCode == mhns::iga::kRelaxCancelled) return 7L;
    if (relaxCode == 0 && relaxed) {
      const double allowed =
          allowedOfResult ? *allowedOfResult : st_GapAllowed(tolerances, result.Get(), existing, mesh);
      widest = std::max(widest, kSkewDegrees);
      for (const bool refit : {false, true}) {
        tbx::TbmAutoNfSurfPtr candidate;
        const long code = finish(relaxed.Get(), refit, candidate);
        if (code == 7L) return code;
        if (code != 0 || !candidate) continue;
        const GridCensus made = st_SpanCensus(tolerances, candidate.Get());
        const double angle = st_Degrees(made.leastSine);
        if (angle >= widest && made.turns == 0 &&
            st_LargestGap(tolerances, candidate.Get(), existing, mesh) <= allowed) {
          widest = angle;
          result = std::move(candidate);
        }
      }
    }
  }
  replacement = std::move(result);
  return 0L;
}

long mhns::iga::WriteFaceSurface(_YX_FACE* face, const _nf_surf* surface) {
  _YX_TSUR* tsur = nullptr;
  _YX_SURFACE* kernelSurface = nullptr;
  yx_GetFaceTSur(face, &tsur);
  yx_GetTSurSurface(tsur, &kernelSurface);
  if (const long code = yx_UpdateSurfGeometry(kernelSurface, surface))
    return kLog.Push(kFunction, code, "yx_UpdateSurfGeometry"), 12L;
  return 0L;
}

long IgaReplace4SidedFaceSurface::ReplaceFaceSurface(const double* const tolerances, double dFairingWeight,
                                                     _YX_FACE* face, std::map<long, long>& numSeg,
                                                     std::map<long, std::vector<long>>& insertPoints, long debugLevel,
                                                     const char* const debugDir) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::ReplaceFaceSurface", mhns::kUnexpectedException, [&]() -> long {
    std::unique_ptr<tbx::TbmTriangleSet> mesh;
    {
      _YX_FACE* copy = nullptr;
      if (const long code = mhns::iga::CopyOuterBoundary(face, &copy)) return code;
      const mhns::ScopeExit deleteCopy([&] { yx_dlfcal(0, copy); });
      if (const long code = mhns::iga::MeshCopy(copy, debugLevel, debugDir, mesh)) return code;
    }
    // The fit to the mesh takes as long again; the face keeps its surface.
    if (mhns::Cancelled()) return 7L;
    tbx::TbmAutoNfSurfPtr surface;
    if (const long code = mhns::iga::MakeFaceSurface(tolerances, dFairingWeight, face, mesh.get(), numSeg, insertPoints,
                                                     debugLevel, debugDir, surface))
      return code;
    return mhns::iga::WriteFaceSurface(face, surface.Get());
  });
}
