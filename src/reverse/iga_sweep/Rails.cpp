#include "reverse/iga_sweep/Rails.h"

#include <cmath>
#include <limits>
#include <list>
#include <numbers>
#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/IgaVolumeNurbsUtil");

/// The tolerance below which the frame matrix counts as singular.
constexpr double kFrameInverseTolerance = 1e-12;

/// The density of samples from which a non-planar rail's plane is fitted.
constexpr int kPlaneSampleDensity = 2;

enum WalkMode : int { kBackward = 1, kForward = 2 };

using EdgeSet = std::set<_YX_EDGE*, HandleLess>;

/// The parameter of a curve at a fraction of its range.
double st_ParameterAt(const _nw_curv* curve, double fraction) { return curve->range().At(fraction); }

/// The frame at a fraction of the curve's range, on the given normal.
long st_FrameAt(const double* tolerances, const _nw_curv* curve, double fraction, const Vec3& normal,
                RailFrame* frame) {
  Vec3 point, first;
  if (yx_gtptvc(tolerances, 2, st_ParameterAt(curve, fraction), curve, point, first, nullptr) != 0) return 1;
  Vec3 tangent;
  if (hxVecUnt(tolerances[1], first, tangent) != 0) return 1;
  const Vec3 binormal = Cross(normal, tangent);
  point.CopyTo(frame->point.data());
  tangent.CopyTo(frame->tangent.data());
  binormal.CopyTo(frame->binormal.data());
  normal.CopyTo(frame->normal.data());
  return 0;
}

/// The frame as the columns of a row-major 3 x 3 matrix: tangent, binormal, normal.
std::array<double, 9> st_FrameColumns(const RailFrame& frame) {
  std::array<double, 9> matrix{};
  for (int row = 0; row < 3; ++row) {
    matrix[3 * row + 0] = frame.tangent[row];
    matrix[3 * row + 1] = frame.binormal[row];
    matrix[3 * row + 2] = frame.normal[row];
  }
  return matrix;
}

/// The tangent of an edge where it touches the vertex, pointing away from the vertex along the edge. An edge with
/// both ends there is taken at its start.
long st_TangentAwayFrom(const double* tolerances, _YX_EDGE* edge, const _YX_VERTEX* vertex, Vec3* tangent) {
  _YX_VERTEX* start = nullptr;
  _YX_VERTEX* end = nullptr;
  if (yx_GetEdgeVertices(edge, &start, &end) != 0) return 1;
  const bool atStart = start == vertex;
  if (!atStart && end != vertex) return 10;
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || curve == nullptr) return 11;
  Vec3 point;
  if (atStart) {
    if (gm_GetNbcTerminals(tolerances, curve, 1, point, nullptr, *tangent, nullptr) != 0) return 12;
  } else {
    if (gm_GetNbcTerminals(tolerances, curve, 1, nullptr, point, nullptr, *tangent) != 0) return 13;
    *tangent = -*tangent;
  }
  return 0;
}

/// The angle at the vertex between the two edges, each taken along its tangent away from the vertex: zero where the
/// candidate leaves along the current edge, pi where it goes on straight.
long st_CalcEdgeAngleAtVertex(const double* tolerances, _YX_EDGE* current, _YX_EDGE* candidate,
                              const _YX_VERTEX* vertex, double* angle) {
  Vec3 awayAlongCurrent, awayAlongCandidate;
  if (const long code = st_TangentAwayFrom(tolerances, current, vertex, &awayAlongCurrent)) return code;
  if (const long code = st_TangentAwayFrom(tolerances, candidate, vertex, &awayAlongCandidate)) return code;
  *angle = hxVecAng(tolerances[1], awayAlongCurrent, awayAlongCandidate);
  return 0;
}

bool st_IsDegenerate(_YX_EDGE* edge, long* code) {
  _YX_CURVE* curve = nullptr;
  if (yx_GetEdgeCurve(edge, &curve) != 0) {
    *code = 2;
    return true;
  }
  long flag = -1;
  if (yx_GetCurveDegenFlag(curve, &flag) != 0) {
    *code = 3;
    return true;
  }
  return flag != YX_CURVE_NOT_DEGEN;
}

/// The unused edge that continues the chain at the start (backward) or the end (forward) of `current`, directed
/// along the chain; `next` stays empty when there is none.
long st_GetNextEdgeDir(const double* tolerances, const ZarEdgeDir& current, int mode, const EdgeSet& remaining,
                       ZarEdgeDir* next) {
  _YX_VERTEX* vertex = mode == kBackward ? current.GetStartVertex() : current.GetEndVertex();
  KernelArray<_YX_EDGE*> around;
  if (yx_CollectAllEdgesAroundVertex(vertex, around.countOut(), around.out()) != 0) return 1;

  _YX_EDGE* best = nullptr;
  double bestAngle = std::numeric_limits<double>::infinity();
  for (_YX_EDGE* candidate : around) {
    long code = 0;
    const bool degenerate = st_IsDegenerate(candidate, &code);
    if (code != 0) return code;
    if (degenerate || !remaining.contains(candidate)) continue;
    double angle = 2 * std::numbers::pi;
    if (st_CalcEdgeAngleAtVertex(tolerances, current.GetEdge(), candidate, vertex, &angle) != 0) return 4;
    if (angle < bestAngle) {
      bestAngle = angle;
      best = candidate;
    }
  }
  if (best == nullptr) return 0;

  _YX_VERTEX* bestStart = nullptr;
  if (yx_GetEdgeStartVertex(best, &bestStart) != 0) return 5;
  // Walking backwards the edge has to end at the vertex, walking forwards it has to start there.
  const bool startsHere = bestStart == vertex;
  const long direction = startsHere != (mode == kBackward) ? YX_DIR_FORWARD : YX_DIR_AGAINST;
  *next = ZarEdgeDir(best, direction);
  return 0;
}

/// Walks from the seed in one direction, adding each edge found to the chain's front (backward) or back (forward).
long st_Walk(const double* tolerances, _YX_EDGE* seed, int mode, EdgeSet& remaining, std::list<ZarEdgeDir>& chain) {
  ZarEdgeDir current(seed, YX_DIR_FORWARD);
  while (current.GetEdge() != nullptr) {
    if (mode == kBackward) {
      chain.push_front(current);
    } else {
      chain.push_back(current);
    }
    remaining.erase(current.GetEdge());
    ZarEdgeDir next;
    if (st_GetNextEdgeDir(tolerances, current, mode, remaining, &next) != 0) return mode;
    current = next;
  }
  return 0;
}

}  // namespace

long st_GetCurvePlaneNormal(const double* tolerances, const _nw_curv* curve, bool* planar, double normal[3]) {
  static constexpr const char* kFunction = "st_GetCurvePlaneNormal";
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    *planar = false;
    int kind = 0;
    Vec3 origin, planeNormal;
    if (const long code = nwPlnChk(tolerances, curve, &kind, origin, planeNormal)) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "nwPlnChk");
      return 1;
    }
    if (kind == 1) {
      *planar = true;
      planeNormal.CopyTo(normal);
      return 0;
    }
    if (kind == -1) {
      Vec3 start, end;
      if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, start, end)) {
        kLog.Clear(MH_LOG_ERROR, kFunction, code, "gm_GetNbcTerminals");
        return 2;
      }
      Vec3 xAxis, yAxis;
      if (const long code = hxCalcLocalAxisSystemFromNormalVector(tolerances[1], end - start, xAxis, yAxis)) {
        kLog.Clear(MH_LOG_ERROR, kFunction, code, "hxCalcLocalAxisSystemFromNormalVector");
        return 3;
      }
      *planar = true;
      xAxis.CopyTo(normal);
      return 0;
    }

    // Neither planar nor straight: the normal of the plane that fits samples of the curve best.
    tbx::TbuAutoCallocPtr<double> parameters;
    long sampleCount = 0;
    if (const long code =
            gm_SamplePointsOnCurve(tolerances[1], curve, kPlaneSampleDensity, &sampleCount, parameters.Out())) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "gm_SamplePointsOnCurve");
      return 4;
    }
    std::vector<Vec3> samples(static_cast<std::size_t>(std::max(sampleCount, 0L)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (const long code = yx_gtptvc(tolerances, 0, parameters[i], curve, samples[i])) {
        kLog.Clear(MH_LOG_ERROR, kFunction, code, "yx_gtptvc");
        return 5;
      }
    }
    tbx::TbmAutoNfGeomPtr plane;
    if (const long code = gm_CalcPlaneFromPoints(tolerances, sampleCount, samples.data(), plane.Out())) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "gm_CalcPlaneFromPoints");
      return 6;
    }
    if (const long code = yc_GetPlaneVecN(plane.Get(), planeNormal)) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "yc_GetPlaneVecN");
      return 7;
    }
    planeNormal.CopyTo(normal);
    return 0;
  });
}

bool st_CalcSegmentTransform(RailSegment& segment) {
  const std::array<double, 9> startAxes = st_FrameColumns(segment.start);
  const std::array<double, 9> endAxes = st_FrameColumns(segment.end);
  std::array<double, 9> startInverse{};
  if (hxMtxInv(kFrameInverseTolerance, 3, startAxes.data(), startInverse.data()) != 0) return false;
  std::array<double, 9> rotation{};
  hxMtxPrd(3, 3, 3, endAxes.data(), startInverse.data(), rotation.data());
  for (int row = 0; row < 3; ++row) {
    double moved = 0.0;
    for (int column = 0; column < 3; ++column) {
      segment.transform[4 * row + column] = rotation[3 * row + column];
      moved += rotation[3 * row + column] * segment.start.point[column];
    }
    segment.transform[4 * row + 3] = segment.end.point[row] - moved;
  }
  segment.transform[12] = segment.transform[13] = segment.transform[14] = 0.0;
  segment.transform[15] = 1.0;
  return true;
}

double* st_TransformPoint(const RailSegment& segment, double out[3], const double in[3]) {
  const std::array<double, 4> point = {in[0], in[1], in[2], 1.0};
  std::array<double, 4> moved{};
  hxMtxPrd(4, 4, 1, segment.transform.data(), point.data(), moved.data());
  for (int i = 0; i < 3; ++i) out[i] = moved[i];
  return out;
}

long st_GetRailEdgeFromCurve(const double* tolerances, const _nw_curv* curve, int count,
                             std::vector<RailSegment>* segments) {
  double normalArray[3] = {0.0, 0.0, 0.0};
  bool planar = false;
  if (st_GetCurvePlaneNormal(tolerances, curve, &planar, normalArray) != 0) return 11;
  const Vec3 normal = Vec3::From(normalArray);

  std::vector<RailSegment> made;
  made.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    RailSegment segment;
    if (st_FrameAt(tolerances, curve, static_cast<double>(i) / count, normal, &segment.start) != 0) return 12;
    if (st_FrameAt(tolerances, curve, static_cast<double>(i + 1) / count, normal, &segment.end) != 0) return 12;
    // A tangent along the normal leaves the frame without a binormal, and the map undefined.
    if (!st_CalcSegmentTransform(segment)) return 12;
    made.push_back(segment);
  }
  *segments = std::move(made);
  return 0;
}

long st_CreateEdgeSequenceFromEdges(const double* tolerances, const std::vector<_YX_EDGE*>& edges,
                                    std::vector<ZarEdgeSequence>* sequences) {
  for (_YX_EDGE* edge : edges) {
    if (edge == nullptr) return 1;
  }
  EdgeSet remaining(edges.begin(), edges.end());
  while (!remaining.empty()) {
    _YX_EDGE* seed = *remaining.begin();
    std::list<ZarEdgeDir> chain;
    if (st_Walk(tolerances, seed, kBackward, remaining, chain) != 0) return 1;
    // The backward walk put the seed in first; the forward walk starts with it again.
    if (!chain.empty()) chain.pop_back();
    if (st_Walk(tolerances, seed, kForward, remaining, chain) != 0) return 2;
    // A seed whose edge is gone ends both walks at once; it must not be met again.
    remaining.erase(seed);

    ZarEdgeSequence sequence;
    for (const ZarEdgeDir& edge : chain) sequence.AddEdge(edge);
    sequences->push_back(std::move(sequence));
  }
  return 0;
}

}  // namespace mhns
