#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/RvCreateAnalyticSurface.h"
#include "reverse/RvCreateSurfaceByCrossField.h"
#include "reverse/base_surface/BaseSurfaceStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// A free-form fit is good enough within this many fit tolerances of the mesh.
constexpr double kFreeFormDistanceFactor = 3.0;
/// The analytic fitter's gap limit, in fit tolerances.
constexpr double kAnalyticGapFactor = 10.0;

/// The curvature of a mesh's vertices, as the cross-field fit reads it, in slots that go with this object.
struct st_Curvature {
  explicit st_Curvature(tbx::TbmTriangleSet* mesh) : wrapper(mesh), partition(wrapper) {}

  /// @return false when the computation fails.
  bool Compute() {
    double radius = 0.0, meanBendRadius = 100000.0;
    return partition.CalcCurvatureInfo(measures.slot(), 6, curvature, types, 1.5, mhns::JudgeEdgeBorder(), radius,
                                       false, meanBendRadius, false);
  }

  MhwMultiTriangle wrapper;
  MhwPartition partition;
  mhns::VertexWorkDataManager<float> measures{wrapper};
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature{wrapper};
  mhns::VertexWorkDataManager<int> types{wrapper};
};

/// Fits the cross-field surface to the triangles. @return 0; 2 when the curvature or the fit fails or gives nothing.
long st_FitCrossFieldSurface(const double* tolerances, double gapTolerance, double latticeWidth, double meanEdgeLength,
                             tbx::TbmTriangleSet* mesh, _nf_surf** surface, double* maxDistance) {
  st_Curvature curvature(mesh);
  if (!curvature.Compute()) return kLog.Error("CalcCurvatureInfo", 2);
  std::vector<int> triangles;
  for (const MhwTriangleP triangle : curvature.wrapper.triangles())
    triangles.push_back(static_cast<int>(triangle.index()));
  tbx::TbmAutoNfSurfPtr fitted;
  const long result = RvCreateSurfaceByCrossField::CreateNbf(
      -1, 1, tolerances, gapTolerance, -1.0, latticeWidth, meanEdgeLength, mesh, triangles, {}, curvature.curvature,
      MhDirectedVertex(), false, false, fitted.Out(), maxDistance);
  if (result != 0) {
    kLog.FailedWith(result, "RvCreateSurfaceByCrossField::CreateNbf");
    return 2;
  }
  // A fit that ends well may still give no surface; nothing is then handed over.
  if (!fitted) return kLog.Error("RvCreateSurfaceByCrossField::CreateNbf", 2);
  *surface = fitted.Detach();
  return 0;
}

}  // namespace

namespace mhns::base_surface {

RvCreateAnalyticSurface::SurfaceTypeFlags ConvertSurfaceTypeFlags(const MhwBaseSurface::SurfaceTypeFlags& flags,
                                                                  bool withConeOption) {
  RvCreateAnalyticSurface::SurfaceTypeFlags options;
  options.m_bPlane = flags.m_bPlane;
  options.m_bCylinder = flags.m_bCylinder;
  options.m_bCone = flags.m_bCone;
  options.m_bSphere = flags.m_bSphere;
  options.m_bSwept = flags.m_bSwept;
  options.m_bAllowConePole = withConeOption && flags.m_bConeOption;
  return options;
}

}  // namespace mhns::base_surface

long MhwBaseSurface::CreateSurfaceFromPolygon(const SurfaceTypeFlags& flags, double tolerance,
                                              tbx::TbmTriangleSet* mesh, const std::vector<unsigned long>& triangles,
                                              _nf_surf** surface) {
  return kLog.Guarded("MhwBaseSurface::CreateSurfaceFromPolygon", 99L, [&]() -> long {
    if (mesh == nullptr) return kLog.Error("pWDMT is NULL", 1);
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    if (const long code = yx_GetTol(tolerances)) kLog.FailedWith(code, "yx_GetTol");

    std::vector<unsigned long> vertices, edges;
    mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);
    const MhwMultiTriangle source(mesh);
    double lengthSum = 0.0;
    for (const unsigned long edge : edges) lengthSum += source.edge(static_cast<long long>(edge)).CalcLength();
    const double meanEdgeLength = edges.empty() ? 0.0 : lengthSum / static_cast<double>(edges.size());

    tbx::TbmTriangleSet* partialMesh = nullptr;
    std::map<int, int> triangleMap, vertexMap;
    if (const long code =
            mhns::g_CreatePartialMultiTriangle2(mesh, triangles, vertices, &partialMesh, triangleMap, vertexMap)) {
      delete partialMesh;
      kLog.FailedWith(code, "g_CreatePartialMultiTriangle2");
      return 2L;
    }
    const std::unique_ptr<tbx::TbmTriangleSet> partial(partialMesh);

    // The analytic kinds first, without the cone's pole.
    bool found = false;
    tbx::TbmAutoNfSurfPtr analytic;
    double maxError = -1.0, outlierError = -1.0;
    if (!RvCreateAnalyticSurface::CreateNbfFromTriangles(
            tolerances, partial.get(), mhns::base_surface::ConvertSurfaceTypeFlags(flags, false), tolerance, 0.0,
            kAnalyticGapFactor * tolerance, &found, analytic.Out(), nullptr, &maxError, &outlierError)) {
      kLog.Info("RvCreateAnalyticSurface::CreateNbfFromTriangles");
      found = false;
    }
    if (found && analytic) {
      *surface = analytic.Detach();
      return 0L;
    }
    if (!flags.m_bFreeForm) return -1L;

    double maxDistance = 0.0;
    _nf_surf* freeForm = nullptr;
    if (st_FitCrossFieldSurface(tolerances, tolerance, -1.0, meanEdgeLength, partial.get(), &freeForm, &maxDistance))
      return 2L;
    *surface = freeForm;
    return maxDistance <= kFreeFormDistanceFactor * tolerance ? 0L : -2L;
  });
}

long MhwBaseSurface::CreateNurbsSurfaceFromPolygon(double gapTolerance, double latticeWidth, tbx::TbmTriangleSet* mesh,
                                                   _nf_surf** surface, double* maxDistance) {
  return kLog.Guarded("MhwBaseSurface::CreateNurbsSurfaceFromPolygon", 99L, [&]() -> long {
    if (mesh == nullptr) return kLog.Error("pWDMT is NULL", 1);
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    if (const long code = yx_GetTol(tolerances)) {
      kLog.FailedWith(code, "yx_GetTol");
      return 2L;
    }
    double lengthSum = 0.0;
    long edgeCount = 0;
    {
      const MhwMultiTriangle wrapper(mesh);
      for (const MhwEdgeP edge : wrapper.edges()) {
        lengthSum += edge.CalcLength();
        ++edgeCount;
      }
    }
    const double meanEdgeLength = edgeCount == 0 ? 0.0 : lengthSum / static_cast<double>(edgeCount);
    double distance = 0.0;
    if (st_FitCrossFieldSurface(tolerances, gapTolerance, latticeWidth, meanEdgeLength, mesh, surface, &distance))
      return 2L;
    if (maxDistance) *maxDistance = distance;
    return 0L;
  });
}
