// The merged surface refined by knots where it strays from the faces, and boundary curves refitted with whole segment
// counts.

#include <cmath>
#include <memory>
#include <string>

#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/iga_quad/MergeSteps.h"
#include "vector/Vec3.h"
#include "vector/hx.h"

namespace mhns::iga_quad {

namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFaces4Side");

constexpr int kCubicOrder = 4;
/// Directions of knot insertion and of re-projection along the new knot line.
constexpr int kInU = 1;
constexpr int kInV = 2;

/// The knots and spans of one pass over the current surface.
struct Spans {
  std::vector<double> knotsU, knotsV;
  int countU = 0, countV = 0;

  double StartU(int i) const { return knotsU[i + 3]; }
  double EndU(int i) const { return knotsU[i + 4]; }
  double StartV(int j) const { return knotsV[j + 3]; }
  double EndV(int j) const { return knotsV[j + 4]; }
};

}  // namespace

std::string st_DumpPath(const char* directory, const std::string& name) {
  if (directory == nullptr || *directory == '\0') return {};
  return std::string(directory) + "/" + name;
}

long st_GetBoundaryCurve(const double* tolerances, const _nw_curv* curve, long count, _nw_curv** refit) {
  if (count < 1) return 1L;
  std::vector<double> parameters(count + 1);
  std::vector<Vec3> points(count + 1);
  for (long k = 0; k <= count; ++k) {
    parameters[k] = static_cast<double>(k) / static_cast<double>(count);
    if (yx_gtptvc(tolerances, 0, parameters[k], curve, points[k]) != 0) return 4L;
  }
  Vec3 start, end, startTangent, endTangent;
  if (gm_GetNbcTerminals(tolerances, curve, 1, start, end, startTangent, endTangent) != 0) return 5L;
  // A tangent of zero length stays as it is; it is only scaled.
  hxVecUnt(tolerances[1], startTangent, startTangent);
  hxVecUnt(tolerances[1], endTangent, endTangent);
  Vec3 besselStart, besselEnd;
  if (gm_CalcBesselTangentsFromPassingPoints(count + 1, points.data(), parameters.data(), besselStart, besselEnd) !=
      0) {
    return 21L;
  }
  startTangent = startTangent * Length(besselStart);
  endTangent = endTangent * Length(besselEnd);
  if (ZarGeomUtil::mcCrNbCv(tolerances, count + 1, points.data(), parameters.data(), startTangent, endTangent, refit) !=
      0) {
    return 22L;
  }
  return 0L;
}

void st_SegmentCounts(const double lengths[4], long mode, double segmentLength, long counts[4]) {
  const bool shorter = mode == 1;
  const double along = shorter ? std::min(lengths[0], lengths[2]) : std::max(lengths[0], lengths[2]);
  const double across = shorter ? std::min(lengths[1], lengths[3]) : std::max(lengths[1], lengths[3]);
  const auto count = [&](double length) { return std::max(1L, static_cast<long>(length / segmentLength + 0.5)); };
  counts[0] = counts[2] = count(along);
  counts[1] = counts[3] = count(across);
}

double st_FillParameter(long mode, double maxDeviation, double segLenLong) {
  constexpr double kDeviationsPerFill = 50.0;
  const double fromDeviation = kDeviationsPerFill * maxDeviation;
  return mode == 0 && fromDeviation <= segLenLong ? fromDeviation : segLenLong;
}

long st_RefineSurfaceByKnotInsertion(const double* tolerances, double maxDeviation, double minKnotGap,
                                     const _nf_surf* surface, const std::vector<_YX_FACE*>& faces,
                                     const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                     const std::vector<ZarGeomUtil::FacePolyData>& prepared, _nf_surf** refined,
                                     long debugLevel, const char* debugDirectory) {
  int orderU = 0, orderV = 0, givenU = 0, givenV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &givenU, &givenV)) {
    return kLog.FailedWith(code, "nfGetInt"), 1L;
  }
  if (orderU != kCubicOrder || orderV != kCubicOrder) return -1L;
  _nf_surf* first = nullptr;
  if (const long code = nfCpyNbf(surface, &first)) return kLog.FailedWith(code, "nfCpyNbf"), 2L;
  tbx::TbmAutoNfSurfPtr current(first);
  const long passLimit = 2L * givenU * givenV;
  const bool dumps = debugLevel > 1;

  for (long pass = 0; pass < passLimit; ++pass) {
    // The spans of the current surface.
    Spans spans;
    int knotCountU = 0, knotCountV = 0;
    if (const long code =
            nfGetInt(current.Get(), &orderU, &orderV, &spans.countU, &spans.countV, &knotCountU, &knotCountV)) {
      return kLog.FailedWith(code, "nfGetInt"), 11L;
    }
    std::vector<double> controlPoints(4 * static_cast<std::size_t>(spans.countU) * spans.countV);
    spans.knotsU.resize(knotCountU);
    spans.knotsV.resize(knotCountV);
    if (const long code = nfGetDbl(current.Get(), controlPoints.data(), spans.knotsU.data(), spans.knotsV.data())) {
      return kLog.FailedWith(code, "nfGetDbl"), 12L;
    }

    // The span whose middle lies farthest off, and how often each row and column of spans strays.
    double worstDistance = 0.0;
    int worstU = -1, worstV = -1;
    std::vector<std::int32_t> strayU(spans.countU - 3, 0), strayV(spans.countV - 3, 0);
    for (int i = 0; i + 3 < spans.countU; ++i) {
      for (int j = 0; j + 3 < spans.countV; ++j) {
        const double lengthU = spans.EndU(i) - spans.StartU(i), lengthV = spans.EndV(j) - spans.StartV(j);
        if (lengthU < 2 * minKnotGap && lengthV < 2 * minKnotGap) continue;
        const double u = 0.5 * (spans.StartU(i) + spans.EndU(i)), v = 0.5 * (spans.StartV(j) + spans.EndV(j));
        Vec3 onSurface;
        if (const long code = yx_sfvect(tolerances, 0, u, v, current.Get(), onSurface)) {
          return kLog.FailedWith(code, "yx_sfvect"), 13L;
        }
        long faceIndex = -1;
        Vec3 foot = onSurface;
        bool inside = false;
        const long projected =
            ZarGeomUtil::ProjectPointToFaces(tolerances, onSurface, &faceIndex, &foot, &inside, faces, boxes, prepared);
        if (projected != 0 && projected != -1) return kLog.FailedWith(projected, "ProjectPointToFaces"), 14L;
        if (projected != 0 || faceIndex < 0) continue;  // No face near the point: it does not count.
        const double distance = Length(foot - onSurface);
        if (distance <= maxDeviation) continue;
        if (distance > worstDistance) {
          worstDistance = distance;
          worstU = i;
          worstV = j;
        }
        ++strayU[i];
        ++strayV[j];
      }
    }
    if (worstU < 0) break;

    // The new knot: across the worst span, in the direction where it is long enough, where more spans stray, or
    // else across its longer side.
    const double lengthU = spans.EndU(worstU) - spans.StartU(worstU);
    const double lengthV = spans.EndV(worstV) - spans.StartV(worstV);
    const double middleU = 0.5 * (spans.StartU(worstU) + spans.EndU(worstU));
    const double middleV = 0.5 * (spans.StartV(worstV) + spans.EndV(worstV));
    int direction = kInV;
    if (lengthU < 2 * minKnotGap) {
      direction = kInV;
    } else if (lengthV < 2 * minKnotGap) {
      direction = kInU;
    } else if (strayU[worstU] == strayV[worstV]) {
      direction = lengthU <= lengthV ? kInV : kInU;
    } else {
      direction = strayU[worstU] < strayV[worstV] ? kInV : kInU;
    }
    const double parameter = direction == kInU ? middleU : middleV;

    _nf_surf* second = nullptr;
    if (const long code = nfCpyNbf(current.Get(), &second)) return kLog.FailedWith(code, "nfCpyNbf"), 20L;
    const tbx::TbmAutoNfSurfPtr withKnot(second);
    int multiplicity = 0;
    if (const long code = nfInsNt(tolerances, direction, parameter, &multiplicity, withKnot.Get())) {
      return kLog.FailedWith(code, "nfInsNt"), 21L;
    }
    if (dumps) {
      if (const std::string path = st_DumpPath(debugDirectory, "nbf3_" + std::to_string(pass) + "_i.nbf");
          !path.empty()) {
        nfDbgNbf(path.c_str(), withKnot.Get());
      }
    }
    _nf_surf* onFaces = nullptr;
    if (const long code =
            ZarGeomUtil::ProjectInnerToRefSrf(tolerances, withKnot.Get(), faces, boxes, prepared, direction, parameter,
                                              &onFaces, debugLevel, debugDirectory)) {
      return kLog.FailedWith(code, "ProjectInnerToRefSrf"), 30L;
    }
    current.Reset(onFaces);
    if (dumps) {
      if (const std::string path = st_DumpPath(debugDirectory, "nbf3_" + std::to_string(pass) + ".nbf");
          !path.empty()) {
        nfDbgNbf(path.c_str(), current.Get());
      }
    }
  }
  *refined = current.Detach();
  return 0L;
}

}  // namespace mhns::iga_quad
