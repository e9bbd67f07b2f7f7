// A fillet surface from its two side sequences and its strip of triangles alone: a cubic cross-section at each knot of
// the compatible side curves, leaving one side's face and arriving at the other's along the strip, skinned, with the
// side curves' control points as its first and last rows.

#include <set>
#include <vector>

#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

/// Knots of the side curves closer than this become one when the two are made compatible.
constexpr double kSideKnotTolerance = 0.01;
/// The sample points along a path across the strip from which the section's end tangents are taken.
constexpr long kPathSamples = 7;

/// One end of a cross-section, on one side.
struct st_SectionTermInfo {
  double dParam = 0.0;  ///< The knot of the side curves.
  Vec3 adCurvePoint;    ///< On the adjusted side curve.
  _YX_EDGE* pEdge = nullptr;
  double dEdgeParam = 0.0;             ///< On the curve of that edge.
  Vec3 adEdgePoint;                    ///< The section ends here, on the side's edges.
  const _nf_surf* pSurface = nullptr;  ///< Of the edge's single face; null without exactly one.
  Vec3 adSurfacePoint;
  Vec3 adNormal;
  Vec3 adOutward;  ///< Out of the face across the edge, in its tangent plane; zero without a single face.
};

/// End 0 lies on the second side, end 1 on the first; the section runs from end 0 to end 1.
struct st_SectionTermPair {
  st_SectionTermInfo azTerm[2];
};

long st_GetSectionTermInfo(const double* tolerances, const ZarEdgeSequence& side, const _nw_curv* curve, double t,
                           const MhwNearestPointFinder& finder, st_SectionTermInfo& term) {
  term.dParam = t;
  if (const long code = yx_gtptvc(tolerances, 0, t, curve, term.adCurvePoint)) {
    kLog.FailedWith(code, "yx_gtptvc");
    return 1;
  }
  long index = -1;
  if (const long code = side.CalcNearestPoint(term.adCurvePoint.data(), tolerances[0], true, &index, &term.dEdgeParam,
                                              term.adEdgePoint.data(), nullptr, nullptr)) {
    kLog.FailedWith(code, "ZarEdgeSequence::CalcNearestPoint");
    return 2;
  }
  term.pEdge = side.GetDirectedEdge(index).GetEdge();

  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgeAllFace(term.pEdge, faces.countOut(), faces.out()) != 0) return kLog.Error("yx_GetEdgeAllFace", 3);
  if (faces.size() == 1) {
    _nf_surf* surface = nullptr;
    if (yx_GetFaceSurfGeometryPtr(faces[0], &surface) != 0) return kLog.Error("yx_GetFaceSurfGeometryPtr", 5);
    double uv[2] = {0.0, 0.0};
    double distance = 0.0;
    int status = 0;
    if (nfSfPrp0(surface, term.adEdgePoint, term.adSurfacePoint, &uv[0], &uv[1], &distance, &status) > 0) {
      return kLog.Error("nfSfPrp0", 6);
    }
    Vec3 rawNormal;
    if (gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, rawNormal) != 0) {
      return kLog.Error("gm_GetVectorsOnSrf", 7);
    }
    hxVecNrm(tolerances[1], rawNormal, term.adNormal);
    Vec3 outward;
    if (mhns::fillet::st_GetOutwardVectorAtEdgePntRelativeFace(tolerances, term.pEdge, term.dEdgeParam,
                                                               term.adSurfacePoint.data(), faces[0], rawNormal.data(),
                                                               outward.data()) != 0) {
      return kLog.Error("st_GetOutwardVectorAtEdgePntRelativeFace", 8);
    }
    yx_PntProjPln(outward, Vec3{0, 0, 0}, term.adNormal, term.adOutward, nullptr);
    term.pSurface = surface;
    return 0;
  }

  // Without a single face the strip itself says where the surface lies.
  MhwPolygonPoint nearest;
  if (!finder.FindNearestPoint(tolerances[0], term.adEdgePoint, nearest, nullptr)) {
    return kLog.Error("MhwNearestPointFinder::FindNearestPoint", 4);
  }
  term.adSurfacePoint = nearest.point();
  nearest.GetSimplex().GetNormal(term.adNormal.data());
  term.adOutward = Vec3{0, 0, 0};
  return 0;
}

/// The tangents of the section where it leaves end 0 and where it arrives at end 1: along a plane path across the
/// strip between them, each laid into its end's tangent plane; without such a path, out of end 0's face and into end
/// 1's. @param tangents start tangent, then end tangent.
long st_GetSectionTangents(const double* tolerances, const st_SectionTermPair& section, tbx::TbmTriangleSet* mesh,
                           const MhwPolyline& loop, Vec3* tangents) {
  constexpr const char* kFunction = "st_GetSectionTangents";
  MhwPolygonPoint ends[2];
  for (int i = 0; i < 2; ++i) {
    if (const long code = loop.FindNearestPoint(tolerances[1], section.azTerm[i].adEdgePoint.data(), nullptr, nullptr,
                                                nullptr, nullptr, &ends[i])) {
      kLog.FailedWith(code, "MhwPolyline::FindNearestPoint");
      return 3;
    }
  }
  bool reached = false;
  MhwPolyline path;
  if (const long code = mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, mesh, ends, reached, path)) {
    kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
    return 4;
  }

  std::vector<_fw_vec> samples;
  if (reached) {
    std::vector<_fw_vec> points;
    path.CollectPoints(points);
    if (mhns::g_GetSamplePointsOnPolyline(points, kPathSamples, samples) != 0) samples.clear();
  }
  // A path of no length gives no tangents; the faces beside the ends still do.
  if (samples.size() != static_cast<std::size_t>(kPathSamples)) {
    tangents[0] = section.azTerm[0].adOutward;
    tangents[1] = -section.azTerm[1].adOutward;
    return 0;
  }

  double parameters[kPathSamples];
  for (long k = 0; k < kPathSamples; ++k) parameters[k] = static_cast<double>(k) / (kPathSamples - 1);
  Vec3 bessel[2];
  if (gm_CalcBesselTangentsFromPassingPoints(kPathSamples, samples.data(), parameters, bessel[0], bessel[1]) != 0) {
    return kLog.Error("gm_CalcBesselTangentsFromPassingPoints", 7);
  }
  for (int i = 0; i < 2; ++i) {
    Vec3 inPlane;
    if (const long code = mhns::g_ProjectVectorOnPlane(tolerances[1], bessel[i].data(),
                                                       section.azTerm[i].adNormal.data(), inPlane.data())) {
      kLog.Clear(mhns::MH_LOG_WARNING, kFunction, code, "g_ProjectVectorOnPlane");
    }
    tangents[i] = inPlane;
    hxVecUnt(tolerances[1], inPlane, tangents[i]);
  }
  return 0;
}

/// The curve of a side: one for its whole sequence, with the knots that it does not need taken out.
long st_SideCurve(const double* tolerances, const ZarEdgeSequence& side, tbx::TbmAutoNwCurvPtr& curve) {
  if (const long code = ZarGeomUtil::ExtractCurveForEdgeSequence(tolerances, side, curve.Out())) {
    kLog.FailedWith(code, "ExtractCurveForEdgeSequence");
    return 1;
  }
  int removed = 0;
  tbx::TbmAutoNwCurvPtr reduced;
  if (yx_RemoveKnotsFromCurve(tolerances, curve.Get(), &removed, reduced.Out()) == 0 && removed > 0 && reduced) {
    curve = std::move(reduced);
  }
  return 0;
}

}  // namespace

long RvCreateFillet::CreateSurface(const ZarEdgeSequence& firstSide, const ZarEdgeSequence& secondSide,
                                   tbx::TbmTriangleSet* mesh, _nf_surf** surface) {
  return kLog.Guarded("RvCreateFillet::CreateSurface", mhns::kUnexpectedException, [&]() -> long {
    // The strip's border and nearest points are needed throughout.
    if (!mesh) return kLog.Error("no fillet mesh", 2);
    double tolerances[3] = {};
    yx_GetTol(tolerances);

    tbx::TbmAutoNwCurvPtr sideCurves[2];
    if (st_SideCurve(tolerances, firstSide, sideCurves[0]) || st_SideCurve(tolerances, secondSide, sideCurves[1])) {
      return 1L;
    }
    // A runs along the second side and B along the first, with one basis.
    tbx::TbmAutoNwCurvPtr adjusted[2];
    if (const long code = ZarGeomUtil::Adjust2Curve(tolerances, kSideKnotTolerance, -1.0, sideCurves[1].Get(),
                                                    sideCurves[0].Get(), adjusted[0].Out(), adjusted[1].Out())) {
      kLog.FailedWith(code, "ZarGeomUtil::Adjust2Curve");
      return 2L;
    }
    KernelArray<double> knots;
    if (const long code = gm_GetNbcKnots(tolerances[1], adjusted[0].Get(), knots.countOut(), knots.out())) {
      kLog.FailedWith(code, "gm_GetNbcKnots");
      return 3L;
    }

    MhwNearestPointFinder finder;
    finder.SetTarget(mesh);
    std::vector<st_SectionTermPair> sections;
    sections.reserve(knots.size());
    for (const double t : knots) {
      st_SectionTermPair& section = sections.emplace_back();
      if (const long code =
              st_GetSectionTermInfo(tolerances, secondSide, adjusted[0].Get(), t, finder, section.azTerm[0])) {
        kLog.FailedWith(code, "st_GetSectionTermInfo");
        return 4L;
      }
      if (const long code =
              st_GetSectionTermInfo(tolerances, firstSide, adjusted[1].Get(), t, finder, section.azTerm[1])) {
        kLog.FailedWith(code, "st_GetSectionTermInfo");
        return 5L;
      }
    }

    std::set<int> region;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) region.insert(static_cast<int>(triangle.index()));
    std::vector<MhwPolyline> loops;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, region, loops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    if (loops.size() != 1) return kLog.Error("vzPolylineLoop.size() != 1", 2L);

    int curveCount = 0;
    tbx::TbmAutoNurbsArray<_nw_curv> sectionCurves(&curveCount);
    sectionCurves.Alloc(static_cast<int>(sections.size()));
    std::vector<double> parameters(sections.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
      Vec3 tangents[2];
      if (const long code = st_GetSectionTangents(tolerances, sections[k], mesh, loops[0], tangents)) {
        kLog.FailedWith(code, "st_GetSectionTangents");
        return 10L;
      }
      const st_SectionTermInfo* ends = sections[k].azTerm;
      // The section follows the arc that its ends and directions set, so that the fillet keeps its radius.
      if (const long code = mhns::fillet::st_InterpolateArcByCubicCurve(tolerances, ends[0].adEdgePoint.data(),
                                                                        ends[1].adEdgePoint.data(), tangents[0].data(),
                                                                        tangents[1].data(), &sectionCurves[k])) {
        kLog.FailedWith(code, "st_Interpolate2PointsByCubicCurve");
        return 11L;
      }
      parameters[k] = ends[0].dParam;
    }

    tbx::TbmAutoNfSurfPtr skinned;
    if (const long code =
            gm_InterpolateCurvesByCubicSpline(curveCount, sectionCurves.Get(), parameters.data(), skinned.Out())) {
      kLog.FailedWith(code, "gm_InterpolateCurvesByCubicSpline");
      return 12L;
    }

    // The first and last rows of the net become the side curves' control points, where their counts agree.
    int orderU = 0, orderV = 0, countU = 0, countV = 0;
    if (const long code = nfGetInt(skinned.Get(), &orderU, &orderV, &countU, &countV)) {
      kLog.FailedWith(code, "nfGetInt");
      return 21L;
    }
    std::vector<double> net(static_cast<std::size_t>(countU) * countV * 4);
    if (const long code = nfGetDbl(skinned.Get(), net.data(), nullptr, nullptr)) {
      kLog.FailedWith(code, "nfGetDbl");
      return 22L;
    }
    int sideCounts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      int order = 0;
      if (const long code = nwGetInt(adjusted[i].Get(), &order, &sideCounts[i])) {
        kLog.FailedWith(code, "nwGetInt");
        return 23L + i;
      }
    }
    if (countV == sideCounts[0] && countV == sideCounts[1]) {
      const int rows[2] = {0, countU - 1};
      for (int i = 0; i < 2; ++i) {
        std::vector<double> points(static_cast<std::size_t>(countV) * 4);
        if (const long code = nwGetDbl(adjusted[i].Get(), points.data(), nullptr)) {
          kLog.FailedWith(code, "nwGetDbl");
          return 25L + i;
        }
        for (int j = 0; j < countV; ++j) {
          for (int c = 0; c < 3; ++c) net[(static_cast<std::size_t>(rows[i]) * countV + j) * 4 + c] = points[j * 4 + c];
        }
      }
      if (const long code = nfSetDbl(skinned.Get(), net.data(), nullptr, nullptr)) {
        kLog.FailedWith(code, "nfSetDbl");
        return 27L;
      }
    }

    tbx::TbmAutoNfSurfPtr turned;
    if (const long code = gm_TurnNbf(0, skinned.Get(), turned.Out())) {
      kLog.FailedWith(code, "gm_TurnNbf");
      return 30L;
    }
    *surface = turned.Detach();
    return 0L;
  });
}
