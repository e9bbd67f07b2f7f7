// One four-sided face for a group of faces of any outline, through an implicit surface and a layout of four sides.

#include <memory>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tessellation.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "mh_util/MhVector.h"
#include "nurbs/Holders.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/iga_nside/NSideSteps.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");
constexpr const char* kMerge = "IgaMergeFacesNSide::Merge";

constexpr double kTessellationChord = 0.1;
constexpr double kTessellationDegrees = 30.0;
// The knot tolerance of the filling surface; it neither divides spans nor fairs.
constexpr double kFillKnotTolerance = 0.001;
constexpr double kFillNoSegmentLength = -1.0;
constexpr double kFillNoFairing = -1.0;

struct MeshDeleter {
  void operator()(tbx::TbmTriangleSet* mesh) const { delete mesh; }
};

/// The box of each face's own mesh, for finding the faces near a point.
std::vector<tbx::TbuMinMaxBoxN<3>> st_FaceBoxes(const std::vector<_YX_FACE*>& faces) {
  std::vector<tbx::TbuMinMaxBoxN<3>> boxes;
  for (_YX_FACE* face : faces) {
    const double limits[2] = {kTessellationChord, kTessellationDegrees};
    MH_VERIFY(yx_CreateMeshForFace(limits, face) == 0);
    const _YX_MESH* mesh = nullptr;
    MH_VERIFY(yx_GetFaceMesh(face, &mesh) == 0);
    long count = 0;
    MH_VERIFY(yx_GetMeshNumPnt(mesh, &count) == 0);
    tbx::TbuMinMaxBoxN<3>& box = boxes.emplace_back();
    for (long i = 0; i < count; ++i) {
      Vec3 point{};
      MH_VERIFY(yx_GetMeshPoint(mesh, i, point.data(), nullptr, nullptr) == 0);
      mhns::g_ExtendBoundingBox3D(box.data(), point);
    }
  }
  return boxes;
}

/// Carries a surface out of the box frame into the world.
tbx::TbmAutoNfSurfPtr st_SurfaceToWorld(const double* tolerances, const _fw_obb& box, const _nf_surf* local) {
  double toFrame[16] = {}, toWorld[16] = {};
  MH_VERIFY(hxAfnTrs(tolerances[1], box.center, box.axis[0], box.axis[1], box.axis[2], toFrame) == 0);
  hxMtxInv(tolerances[1], 4, toFrame, toWorld);
  tbx::TbmAutoNfSurfPtr world;
  MH_VERIFY(nfCpyNbf(local, world.Out()) == 0);
  MH_VERIFY(nfMtxNbf(tolerances, toWorld, world.Get()) == 0);
  return world;
}

}  // namespace

using namespace mhns;
using namespace mhns::nside;

long IgaMergeFacesNSide::Merge2(const Option& option, const std::vector<_YX_FACE*>& faces, _YX_FACE** mergedFace,
                                long debugLevel, const char* debugDir) {
  return kLog.Guarded(kMerge, 99L, [&]() -> long {
    FaceGroup group;
    if (const long code = OpenFaceGroup(kMerge, faces, debugLevel, debugDir, group)) return code;
    const double* tolerances = group.tolerances;

    // The faces' mesh keeps its holes: they are part of the outline that the layout sees.
    tbx::TbmTriangleSet* tessellation = nullptr;
    if (!ZarGeomUtil::TessellateFaces(kTessellationChord, kTessellationDegrees, faces, &tessellation, true, nullptr,
                                      false, debugLevel > 1, debugDir)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, 1, "ZarGeomUtil::TessellateFaces"), 4L;
    }
    const std::unique_ptr<tbx::TbmTriangleSet, MeshDeleter> mesh(tessellation);
    double meanEdge = 1.0;
    g_CalcMeanEdgeLength(mesh.get(), &meanEdge);

    _fw_obb box;
    if (const long code = CreateOBB(tolerances, mesh.get(), meanEdge, box, debugLevel, debugDir)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, code, "st_CreateOBB"), 11L;
    }
    Vec3 seed = box.center;
    {
      MhwNearestPointFinder finder;
      finder.SetTarget(mesh.get());
      MhwPolygonPoint nearest;
      if (finder.FindNearestPoint(tolerances[2], box.center, nearest, nullptr)) {
        seed = nearest.point();
      } else {
        kLog.Clear(MH_LOG_WARNING, kMerge, 1, "zFinder.FindNearestPoint");
      }
    }

    VariationalRBF implicitFunction;
    tbx::TbmTriangleSet implicitMesh;
    if (const long code = CreateImplicitSurface(tolerances, mesh.get(), meanEdge, box, implicitFunction, &implicitMesh,
                                                debugLevel, debugDir)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, code, "st_CreateImplicitSurface"), 12L;
    }
    if (const std::string path = DumpPath(debugLevel, debugDir, "im_trans.obj"); !path.empty()) {
      tbx::TbmTriangleSet inWorld;
      TransformMeshByOBB(box, true, &implicitMesh, &inWorld);
      MhwMt2Obj(&inWorld).Write(path.c_str(), false);
    }
    tbx::TbmTriangleSet localMesh;
    TransformMeshByOBB(box, false, mesh.get(), &localMesh);
    const Vec3 localSeed = TransformPointToOBB(box, seed);

    // Four sides and the part of the implicit mesh between them, then the surface that fills them.
    tbx::TbmTriangleSet* polygonMesh = nullptr;
    _nw_curv* curves[4] = {};
    const ScopeExit freeCurves([&] {
      for (_nw_curv*& curve : curves) nwFreNbs(&curve);
    });
    const long sides = CalculatePolygonAnd4Curves(tolerances, meanEdge, &localMesh, &implicitMesh, localSeed,
                                                  &polygonMesh, option.dPatchWidth, curves, debugLevel, debugDir);
    const std::unique_ptr<tbx::TbmTriangleSet, MeshDeleter> polygon(polygonMesh);
    if (sides != 0) {
      // A cancelled field is no failure of the sides: nothing is logged for it.
      if (mhns::Cancelled()) return 20L;
      return kLog.FailedWith(sides, "st_CalculatePolygonAnd4Curves"), 20L;
    }

    // The sides go round as 0, 3, 2, 1.
    std::swap(curves[1], curves[3]);
    const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
    tbx::TbmAutoNfSurfPtr surface;
    if (const long code = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
            tolerances, group.loopTolerance, kFillKnotTolerance, kFillNoSegmentLength, kFillNoFairing, polygon.get(),
            curves, directions, surface.Out(), debugLevel > 1, debugDir)) {
      return kLog.FailedWith(code, "MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon"), 30L;
    }
    for (long k = 0; k < 4; ++k) {
      const std::string name = mhns::Format("bnd_%ld.nbc", k);
      if (const std::string path = DumpPath(debugLevel, debugDir, name.c_str()); !path.empty()) {
        nwDbgNbs(path.c_str(), curves[k]);
      }
    }
    if (const std::string path = DumpPath(debugLevel, debugDir, "nbf1.nbf"); !path.empty()) {
      nfDbgNbf(path.c_str(), surface.Get());
    }

    surface = st_SurfaceToWorld(tolerances, box, surface.Get());
    if (const std::string path = DumpPath(debugLevel, debugDir, "nbf3.nbf"); !path.empty()) {
      nfDbgNbf(path.c_str(), surface.Get());
    }

    // Back onto the faces; where that fails the layout's surface serves as it is.
    const std::vector<tbx::TbuMinMaxBoxN<3>> boxes = st_FaceBoxes(faces);
    std::vector<ZarGeomUtil::FacePolyData> prepared(faces.size());
    const ScopeExit freePrepared([&] {
      for (ZarGeomUtil::FacePolyData& data : prepared) data.Free();
    });
    for (std::size_t k = 0; k < faces.size(); ++k) MH_VERIFY(prepared[k].Prepare(tolerances, faces[k]) == 0);
    tbx::TbmAutoNfSurfPtr refitted;
    if (RefitSurfaceByProjection(tolerances, surface.Get(), faces, boxes, prepared, refitted.Out(), debugLevel,
                                 debugDir) == 0) {
      if (const std::string path = DumpPath(debugLevel, debugDir, "nbf4.nbf"); !path.empty()) {
        nfDbgNbf(path.c_str(), refitted.Get());
      }
      surface = std::move(refitted);
    }

    _YX_FACE* face = nullptr;
    if (const long code = ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(tolerances, surface.Get(), nullptr, group.loops,
                                                                        group.innerLoops, &face)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, code, "ZarGeomUtil::CreateFaceFromSurfaceAndBoundary"), 21L;
    }
    if (const std::string path = DumpPath(debugLevel, debugDir, "merged.wnf"); !path.empty()) {
      g_WriteEntitiesToWnfForDebug(1, &face, path.c_str());
    }
    if (mergedFace != nullptr) *mergedFace = face;
    return 0L;
  });
}
