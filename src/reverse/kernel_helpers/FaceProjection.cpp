// The nearest point of trimmed faces: the loops of each face are made into polylines in its parameter plane once, so
// that each point is tested against them without rebuilding them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Project.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/hx.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

/// Half the sides of the boxes in which faces are sought, from the first to the last pass.
constexpr double kSearchHalfSizes[] = {0.5, 1, 2, 4, 8};

/// Whether every non-degenerate use of the loop lies on an edge that nothing else uses.
long st_IsFreeLoop(_YX_LOOP* loop, int& isFree) {
  isFree = 1;
  KernelArray<_YX_UVC*> uses;
  if (const long code = yx_GetAllNonDegenUvcInLoop(loop, uses.countOut(), uses.out())) {
    kLog.FailedWith(code, "yx_GetAllNonDegenUvcInLoop");
    return 4;
  }
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    if (const long code = yx_GetUvcEdge(use, &edge)) {
      kLog.FailedWith(code, "yx_GetUvcEdge");
      return 5;
    }
    long count = 0;
    if (const long code = yx_GetEdgeAllUvc(edge, &count, nullptr)) {
      kLog.FailedWith(code, "yx_GetEdgeAllUvc");
      return 6;
    }
    if (count != 1) {
      isFree = 0;
      break;
    }
  }
  return 0;
}

/// Whether (u, v) lies within the loops of the face: inside its outer loops and outside its holes.
long st_CheckUvPntIsInFace(const double* tolerances, const double* uv, const ZarGeomUtil::FacePolyData& prepared,
                           bool skipFreeInnerLoops, bool* inside) {
  return kLog.Guarded("st_CheckUvPntIsInFace", mhns::kUnexpectedException, [&] {
    if (!tolerances || !uv || !inside) return kLog.Error("NULL input", 1);
    *inside = false;
    for (long i = 0; i < prepared.nLoop; ++i) {
      _YX_LOOP* loop = prepared.ppzLoop[i];
      long kind = YX_LOOP_UNKNOWN;
      if (const long code = yx_GetLoopType(loop, &kind)) {
        kLog.FailedWith(code, "yx_GetLoopType");
        return 11L;
      }
      if (kind == YX_LOOP_UNKNOWN) kind = i == 0 ? YX_LOOP_OUTER : YX_LOOP_INNER;
      // A hole bounded by free edges alone is a gap in the data, not in the face.
      if (skipFreeInnerLoops && kind == YX_LOOP_INNER && prepared.piFreeLoop[i] == 1) continue;
      long side = 0;
      if (const long code =
              yx_CheckLoopIncludeUVPnt2(uv, loop, &side, &prepared.pnLoopCurve[i], &prepared.pppzLoopCurve[i])) {
        kLog.FailedWith(code, "yx_CheckLoopIncludeUVPnt2");
        return 12L;
      }
      if ((kind == YX_LOOP_OUTER && side > 0) || (kind == YX_LOOP_INNER && side < 0)) return 0L;
    }
    *inside = true;
    return 0L;
  });
}

/// The nearest point of the edges of the face. Without edges the outputs stay as they were.
long st_CalckDistFromPointToEdgesInFace(const double* point, _YX_FACE* face, double* distance, double* foot) {
  static constexpr const char* kName = "st_CalckDistFromPointToEdgesInFace";
  KernelArray<_YX_EDGE*> edges;
  if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) {
    yx_ErrorPush2(kName, 11, "yx_CollectAllEdgeInFace", kLog.module(), __LINE__);
    return 11;
  }
  if (edges.empty()) return 0;
  double best = std::numeric_limits<double>::infinity();
  for (const _YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0) {
      yx_ErrorPush2(kName, 12, "yx_GetEdgeGeometryPtr", kLog.module(), __LINE__);
      return 12;
    }
    Vec3 nearest{};
    double t = 0.0, d = 0.0;
    if (nwCvPrp0(curve, point, nearest, &t, &d) != 0) {
      yx_ErrorPush2(kName, 13, "nwCvPrp0", kLog.module(), __LINE__);
      return 13;
    }
    if (d < best) {
      best = d;
      *distance = d;
      nearest.CopyTo(foot);
    }
  }
  return 0;
}

/// Points along each span of an edge at which its gap from a face is measured, and the fewest along the edge.
constexpr int kGapSamplesPerSpan = 4;
constexpr std::size_t kFewestGapSamples = 17;
/// Points along each span of a face's border at which it is laid onto the surface, to seek the point of it nearest to
/// a point of the edge.
constexpr int kBorderSamplesPerSpan = 8;
/// Steps of the golden sections that seek the point of a face's border nearest to a point of its edge, between the
/// points of the border on either side of the nearest of them, and the largest gap between the samples on either side
/// of the largest.
constexpr int kGoldenSectionSteps = 24;

/// A curve of a face's border in its parameters, with points along it laid onto the surface.
struct st_Border {
  const _nw_curv* curve;
  std::vector<double> parameters;
  std::vector<Vec3> points;
};

/// Where `f` is least between `low` and `high`, by golden section, for a function that falls and then rises there.
template <class Function>
double st_GoldenMinimum(const Function& f, double low, double high) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int step = 0; step < kGoldenSectionSteps; ++step) {
    const double left = high - ratio * (high - low), right = low + ratio * (high - low);
    if (f(left) < f(right)) {
      high = right;
    } else {
      low = left;
    }
  }
  return std::midpoint(low, high);
}

/// The point of the border nearest to `point`, in the face's parameters, and its distance.
std::pair<Vec2, double> st_NearestOnBorder(const _nf_surf& surface, const st_Border& border, const Vec3& point) {
  const auto uvAt = [&](double t) {
    const Vec3 uv = border.curve->PointAt(t);
    return Vec2{uv.x, uv.y};
  };
  const auto distanceAt = [&](double t) { return Distance(surface.PointAt(uvAt(t)), point); };
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < border.points.size(); ++i) {
    if (SquaredDistance(border.points[i], point) < SquaredDistance(border.points[nearest], point)) nearest = i;
  }
  const double t = st_GoldenMinimum(distanceAt, border.parameters[nearest > 0 ? nearest - 1 : 0],
                                    border.parameters[std::min(nearest + 1, border.parameters.size() - 1)]);
  return {uvAt(t), distanceAt(t)};
}

}  // namespace

long ZarGeomUtil::CalcEdgeGapToFace(const double* tolerances, _YX_EDGE* edge, _YX_FACE* face,
                                    const FacePolyData& prepared, double* gap) {
  return kLog.Guarded("ZarGeomUtil::CalcEdgeGapToFace", mhns::kUnexpectedException, [&] {
    _nf_surf* surface = nullptr;
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
      return 1L;
    }
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
      kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
      return 2L;
    }
    KernelArray<_YX_UVC*> uses;
    if (const long code = yx_GetEdgeAllUvc(edge, uses.countOut(), uses.out())) {
      kLog.FailedWith(code, "yx_GetEdgeAllUvc");
      return 3L;
    }
    // A seam edge borders its face twice.
    std::vector<st_Border> borders;
    for (_YX_UVC* use : uses) {
      _YX_FACE* owner = nullptr;
      long status = YX_UV_NONE;
      _nw_curv* uvCurve = nullptr;
      if (yx_GetUvcFace(use, &owner) != 0 || owner != face) continue;
      if (const long code = yx_GetUvc2DCurveGeometryPtr(use, &status, &uvCurve)) {
        kLog.FailedWith(code, "yx_GetUvc2DCurveGeometryPtr");
        return 4L;
      }
      if (!uvCurve) continue;
      st_Border& border = borders.emplace_back(st_Border{uvCurve, uvCurve->basis().Samples(kBorderSamplesPerSpan), {}});
      for (const double t : border.parameters) {
        const Vec3 uv = uvCurve->PointAt(t);
        border.points.push_back(surface->PointAt({uv.x, uv.y}));
      }
    }
    if (borders.empty()) return 5L;

    std::vector<double> samples = curve->basis().Samples(kGapSamplesPerSpan);
    if (samples.size() < kFewestGapSamples) {
      samples.clear();
      for (std::size_t k = 0; k < kFewestGapSamples; ++k)
        samples.push_back(curve->range().At(static_cast<double>(k) / (kFewestGapSamples - 1)));
    }
    const auto gapAt = [&](double t) {
      const Vec3 point = curve->PointAt(t);
      double nearest = std::numeric_limits<double>::infinity();
      for (const st_Border& border : borders) {
        const auto [uv, alongBorder] = st_NearestOnBorder(*surface, border, point);
        double here = alongBorder;
        // Downhill from the border, the foot stays on the face's sheet; it counts where it lies within the loops.
        const nurbs::SurfaceFoot foot = nurbs::Project(*surface, point, uv);
        bool inside = false;
        const double footUv[2] = {foot.uv.x, foot.uv.y};
        if (foot.distance < alongBorder && st_CheckUvPntIsInFace(tolerances, footUv, prepared, false, &inside) == 0 &&
            inside)
          here = foot.distance;
        nearest = std::min(nearest, here);
      }
      return nearest;
    };
    std::vector<double> gaps;
    for (const double t : samples) gaps.push_back(gapAt(t));
    // The largest is sought between the samples on either side of the largest sample.
    const auto peak = static_cast<std::size_t>(std::ranges::max_element(gaps) - gaps.begin());
    const double top = st_GoldenMinimum([&](double t) { return -gapAt(t); }, samples[peak > 0 ? peak - 1 : 0],
                                        samples[std::min(peak + 1, samples.size() - 1)]);
    const double largest = std::max(gaps[peak], gapAt(top));
    // No point of the face lies nearer than the nearest of its surface, whose search takes every peak.
    *gap = std::max(largest, nurbs::LargestGap(*curve, *surface).foot.distance);
    return 0L;
  });
}

long ZarGeomUtil::FacePolyData::Prepare(const double* tolerances, _YX_FACE* face) {
  return kLog.Guarded("FacePolyData::Prepare", mhns::kUnexpectedException, [&] {
    if (!face) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzFace != NULL");
    if (const long code = yx_CreateUVCurveOnFace(tolerances, tolerances[2], face)) {
      kLog.FailedWith(code, "yx_CreateUVCurveOnFace");
      return 2L;
    }
    if (const long code = yx_GetFaceAllLoop(face, &nLoop, &ppzLoop)) {
      kLog.FailedWith(code, "yx_GetFaceAllLoop");
      return 3L;
    }
    if (yx_calloc(nLoop, sizeof(int), &piFreeLoop) != 0) throw std::bad_alloc();
    for (long i = 0; i < nLoop; ++i) {
      if (const long code = st_IsFreeLoop(ppzLoop[i], piFreeLoop[i])) return code;
    }
    if (yx_calloc(nLoop, sizeof(long), &pnLoopCurve) != 0 ||
        yx_calloc(nLoop, sizeof(_nw_curv**), &pppzLoopCurve) != 0) {
      throw std::bad_alloc();
    }
    for (long i = 0; i < nLoop; ++i) {
      if (const long code = yx_CreatePolylineFromLoop(0, ppzLoop[i], &pnLoopCurve[i], &pppzLoopCurve[i])) {
        kLog.FailedWith(code, "yx_CreatePolylineFromLoop");
        return 5L;
      }
    }
    return 0L;
  });
}

void ZarGeomUtil::FacePolyData::Free() {
  if (pppzLoopCurve) {
    for (long i = 0; i < nLoop; ++i) {
      if (!pppzLoopCurve[i]) continue;
      for (long k = 0; k < (pnLoopCurve ? pnLoopCurve[i] : 0); ++k) nwFreNbs(&pppzLoopCurve[i][k]);
      yx_free(&pppzLoopCurve[i]);
    }
    yx_free(&pppzLoopCurve);
  }
  yx_free(&ppzLoop);
  yx_free(&pnLoopCurve);
  yx_free(&piFreeLoop);
}

long ZarGeomUtil::CalcDistFromPointToFace(const double* tolerances, const _YX_FACE* face, const FacePolyData& prepared,
                                          const double* point, bool skipFreeInnerLoops, double* distance, double* foot,
                                          double* uv, bool* inside) {
  return kLog.Guarded("ZarGeomUtil::CalcDistFromPointToFace", mhns::kUnexpectedException, [&] {
    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
      return 1L;
    }
    double footUv[2] = {0.0, 0.0};
    Vec3 onSurface{};
    if (nfSfPrp0(surface, point, onSurface, &footUv[0], &footUv[1], distance) > 0) {
      kLog.Failed("nfSfPrp0");
      return 2L;
    }
    onSurface.CopyTo(foot);
    bool isInside = false;
    if (st_CheckUvPntIsInFace(tolerances, footUv, prepared, skipFreeInnerLoops, &isInside) != 0) {
      kLog.Failed("st_CheckUvPntIsInFace");
      return 3L;
    }
    if (uv) std::copy(footUv, footUv + 2, uv);

    if (isInside) {
      // A foot found at the rim of the surface need not be perpendicular; then the edges are the nearer part.
      Vec3 normal{}, onNormal{};
      if (gm_GetVectorsOnSrf(tolerances, surface, footUv, nullptr, nullptr, nullptr, normal) != 0) {
        kLog.Failed("gm_GetVectorsOnSrf");
        return 4L;
      }
      double offNormal = 0.0;
      if (hxVecPtL(tolerances[1], point, onSurface, normal, onNormal, &offNormal) != 0) {
        kLog.Failed("hxVecPtL");
        return 5L;
      }
      if (offNormal > tolerances[2]) isInside = false;
    }
    if (!isInside) {
      if (st_CalckDistFromPointToEdgesInFace(point, const_cast<_YX_FACE*>(face), distance, foot) != 0) {
        kLog.Failed("st_CalckDistFromPointToEdgesInFace");
        return 4L;
      }
      if (uv) {
        Vec3 again{};
        double ignored = 0.0;
        if (nfSfPrp0(surface, foot, again, &uv[0], &uv[1], &ignored) > 0) {
          kLog.Failed("nfSfPrp0");
          return 2L;
        }
      }
    }
    if (inside) *inside = isInside;
    return 0L;
  });
}

long ZarGeomUtil::ProjectPointToFaces(const double* tolerances, _fw_vec point, long* index, _fw_vec* foot, bool* inside,
                                      const std::vector<_YX_FACE*>& faces,
                                      const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                      const std::vector<FacePolyData>& prepared) {
  return kLog.Guarded("ZarGeomUtil::ProjectPointToFaces", mhns::kUnexpectedException, [&] {
    double best = std::numeric_limits<double>::infinity();
    if (index) *index = -1;
    std::set<std::size_t> tried;
    for (const double halfSize : kSearchHalfSizes) {
      double searchBox[6];
      for (int axis = 0; axis < 3; ++axis) {
        searchBox[axis] = point[axis] - halfSize;
        searchBox[3 + axis] = point[axis] + halfSize;
      }
      for (std::size_t i = 0; i < faces.size(); ++i) {
        if (hxBoxChk(tolerances[0], searchBox, boxes[i].data()) == 0 || !tried.insert(i).second) continue;
        double distance = 0.0;
        Vec3 candidate{};
        bool isInside = false;
        if (CalcDistFromPointToFace(tolerances, faces[i], prepared[i], point.data(), true, &distance, candidate.data(),
                                    nullptr, &isInside) != 0) {
          continue;
        }
        // Of two faces about as near, one whose foot lies inside it is the better.
        const bool tie = std::abs(distance - best) < tolerances[2];
        const bool take = tie && isInside != *inside ? isInside : distance < best;
        if (!take) continue;
        *foot = candidate;
        best = distance;
        if (index) *index = static_cast<long>(i);
        *inside = isInside;
      }
      if (!tried.empty() && *inside && halfSize > best) break;
    }
    return tried.empty() ? -1L : 0L;
  });
}
