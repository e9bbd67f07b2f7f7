// Fillings of loops with any number of sides: the piece of mesh that a loop bounds is cut out and handed to the base
// surface builder, which fits one surface to it and trims that by the loop.

#include <cmath>
#include <set>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "reverse/MhDividedPolygon.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/FillingSteps.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/MhFillingSurfaceCreator");

/// A piece of mesh gets at least this many vertices, and this many per vertex that a disc of the loop would hold.
constexpr int kLeastEstimate = 20;
constexpr int kVerticesPerEstimate = 20;

}  // namespace

long st_EstimateVertexNumFromPolylineLoop(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, int* vertexCount) {
  double length = 0.0;
  if (const long code = loop.CalcLength(length)) return kLog.FailedWith(code, "CalcLength"), 1L;
  std::set<int> triangles;
  loop.CollectRelatedTriangle(triangles);
  std::set<int> edges;
  for (const int triangle : triangles) {
    if (!mesh->IsValidTriangle(triangle)) continue;
    for (const int edge : mesh->SideEdges(triangle)) edges.insert(edge);
  }
  if (edges.size() < 3) return 2L;
  double total = 0.0;
  for (const int edge : edges) {
    const auto [a, b] = mesh->Ends(edge);
    const auto p = mesh->Point(a), q = mesh->Point(b);
    total += Length(Vec3{double(p[0]) - q[0], double(p[1]) - q[1], double(p[2]) - q[2]});
  }
  const double meanEdge = total / static_cast<double>(edges.size());
  // A disc of the loop's perimeter, over the area of an equilateral triangle of the mean edge; half as many vertices
  // as triangles.
  const double discArea = length * length / (4.0 * M_PI);
  const double estimate = std::trunc(discArea / (meanEdge * 0.8660254 * meanEdge));
  *vertexCount = static_cast<int>(std::min(estimate, 2.0e9)) / 2;
  return 0L;
}

namespace {

/// The part of the mesh that one loop bounds, sized by how many vertices a disc of the loop would hold.
/// @return 0; 2 when the loop cannot be laid on the mesh; 3 when the piece cannot be sized; 4 when it cannot be cut.
long st_CutPieceAlongLoop(const double* tolerances, const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                          MhwNearestPointFinder& finder, RvAutoDeletePtr<tbx::TbmTriangleSet>& piece,
                          long* calleeCode) {
  MhwPolyline polyline;
  if (const long code = g_ProjectLoopOnMesh(tolerances, nullptr, -1.0, loop, *mesh, finder, polyline)) {
    *calleeCode = code;
    return 2L;
  }
  int estimate = 0;
  if (const long code = st_EstimateVertexNumFromPolylineLoop(mesh, polyline, &estimate)) {
    *calleeCode = code;
    return 3L;
  }
  const long target = estimate > kLeastEstimate ? static_cast<long>(kVerticesPerEstimate) * estimate
                                                : static_cast<long>(kVerticesPerEstimate) * kLeastEstimate;
  std::vector<unsigned long> triangles;
  bool bounded = false;
  tbx::TbmTriangleSet* cut = nullptr;
  const long code = g_PrepareDividedPolygonFromZarEdgeSequence(tolerances, loop, finder, mesh, {}, {}, target,
                                                               triangles, bounded, &cut);
  piece.reset(cut);
  *calleeCode = code;
  return code != 0 || !piece ? 4L : 0L;
}

}  // namespace

}  // namespace mhns::filling

using namespace mhns::filling;

long MhFillingSurfaceCreator::CalcSurfaceMultiSide(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                   MhwNearestPointFinder& finder,
                                                   const std::vector<ZarEdgeSequence>& loops,
                                                   std::vector<_YX_FACE*>& faces) {
  if (loops.size() != 1) return 1L;
  if (!mesh) return kLog.Info("pWDMT is NULL"), 2L;
  mhns::RvAutoDeletePtr<tbx::TbmTriangleSet> piece;
  long calleeCode = 0;
  switch (st_CutPieceAlongLoop(tolerances, loops[0], mesh, finder, piece, &calleeCode)) {
    case 0: break;
    case 2: return kLog.Info("g_ProjectLoopOnMesh"), 2L;
    case 3: return kLog.Info("st_EstimateVertexNumFromPolylineLoop"), 3L;
    default: return kLog.Info("g_PrepareDividedPolygonFromZarEdgeSequence"), 2L;
  }
  MhwVertexBlend blend;
  std::set<long long> triangles;
  for (const int triangle : piece->Triangles()) triangles.insert(triangle);
  blend.SetTriangleSet(triangles);
  const MhwReverseInternalSettings settings = MhwReverseInternalSettings::GetInitialValue();
  const long code =
      blend.FillVertexBlend(tolerances, -1.0, loops[0], piece.get(), {}, false, settings, nullptr, nullptr);
  if (code != 0 || blend.GetZarFaceArray().empty()) return kLog.FailedWith(code, "FillVertexBlend"), 1L;
  faces = blend.GetZarFaceArray();
  return 0L;
}

long MhFillingSurfaceCreator::CalcSurfaceGenericFromPolygon([[maybe_unused]] const double* tolerances, double tolerance,
                                                            tbx::TbmTriangleSet* mesh,
                                                            const std::vector<ZarEdgeSequence>& loops, _YX_SHELL* shell,
                                                            std::vector<_YX_FACE*>& faces) {
  double meanEdge = 0.0;
  {
    const MhwMultiTriangle wrapped(mesh);
    meanEdge = wrapped.CalcAverageEdgeLength();
  }
  std::vector<std::vector<ZarEdgeSequence>> loopList;
  for (const ZarEdgeSequence& loop : loops) loopList.push_back({loop});

  MhwBaseSurface::SurfaceTypeFlags flags;
  flags.m_bSwept = true;
  flags.m_bFreeForm = true;
  MhwBaseSurface builder(mesh, loopList, 0, {}, {}, meanEdge, 10.0, 1e12, 6, 1.5, true, false, false, false, true,
                         flags, tolerance, 0.05, false);
  builder.SetTolGap(tolerance);
  builder.SetTolOffset(1.0);
  if (!builder.DoExecute()) return kLog.Error("Error in zBaseSurface.DoExecute()", 1L);
  const std::vector<_YX_FACE*>& created = builder.GetZarFaceArray();
  if (created.empty()) return kLog.Error("m_vpCreatedZarFace : Empty", 2L);
  for (_YX_FACE* face : created) {
    if (shell) {
      _YX_TFACE* use = nullptr;
      if (const long code = yx_addtfc(face, shell, 1, &use)) kLog.InfoWith(code, "yx_addtfc");
    }
    if (const long code = ZarGeomUtil::FitSurfaceToEdges(face, false)) {
      kLog.WarningWith(code, "ZarGeomUtil::FitSurfaceToEdges");
    }
    faces.push_back(face);
  }
  return 0L;
}

long MhFillingSurfaceCreator::CalcSurfaceGeneric2(const double* tolerances, double tolerance, tbx::TbmTriangleSet* mesh,
                                                  MhwNearestPointFinder& finder,
                                                  const std::vector<ZarEdgeSequence>& loops, _YX_SHELL* shell,
                                                  std::vector<_YX_FACE*>& faces) {
  if (loops.size() != 1) return kLog.Error("vzZarEdgeSequence.size() != 1", 1L);
  if (!mesh) return kLog.Error("pWDMT is NULL", 2L);
  mhns::RvAutoDeletePtr<tbx::TbmTriangleSet> piece;
  long calleeCode = 0;
  switch (st_CutPieceAlongLoop(tolerances, loops[0], mesh, finder, piece, &calleeCode)) {
    case 0: break;
    case 2: return kLog.FailedWith(calleeCode, "g_ProjectLoopOnMesh"), 2L;
    case 3: return kLog.FailedWith(calleeCode, "st_EstimateVertexNumFromPolylineLoop"), 3L;
    default: return kLog.FailedWith(calleeCode, "g_PrepareDividedPolygonFromZarEdgeSequence"), 2L;
  }
  if (const long code = CalcSurfaceGenericFromPolygon(tolerances, tolerance, piece.get(), loops, shell, faces)) {
    return kLog.FailedWith(code, "CalcSurfaceGenericFromPolygon"), 3L;
  }
  return 0L;
}

long MhFillingSurfaceCreator::CalcSurfaceGeneric(const double* tolerances, double tolerance, tbx::TbmTriangleSet* mesh,
                                                 MhwNearestPointFinder& finder,
                                                 const std::vector<ZarEdgeSequence>& loops,
                                                 std::vector<_YX_FACE*>& faces) {
  if (loops.empty()) return 1L;
  // The new faces join the shell of the first face found along the first loop that is used in a shell.
  _YX_FACE* usedFace = nullptr;
  for (const ZarEdgeDir& directed : loops[0]) {
    KernelArray<_YX_FACE*> edgeFaces;
    if (const long code = yx_GetEdgeAllFace(directed.GetEdge(), edgeFaces.countOut(), edgeFaces.out())) {
      return kLog.InfoWith(code, "yx_GetEdgeAllFace"), 10L;
    }
    for (_YX_FACE* face : edgeFaces) {
      _YX_TFACE* faceUse = nullptr;
      if (const long code = yx_GetFaceFirstTFace(face, &faceUse)) {
        return kLog.InfoWith(code, "yx_GetFaceFirstTFace"), 11L;
      }
      if (faceUse) {
        usedFace = face;
        break;
      }
    }
    if (usedFace) break;
  }
  _YX_SHELL* shell = nullptr;
  if (usedFace) {
    KernelArray<_YX_SHELL*> shells;
    if (const long code = yx_GetFaceRelatedShell(usedFace, shells.countOut(), shells.out())) {
      return kLog.InfoWith(code, "yx_GetFaceRelatedShell"), 12L;
    }
    if (!shells.empty()) shell = shells[0];
  }
  if (const long code = CalcSurfaceGeneric2(tolerances, tolerance, mesh, finder, loops, shell, faces)) {
    return kLog.InfoWith(code, "CalcSurfaceGeneric2"), 21L;
  }
  return 0L;
}
