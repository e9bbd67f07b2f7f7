// The filling of a region bounded by any number of loops: the surface its faces follow, its division into the cells
// of a cross-field quad layout, the faces of each cell, and recovery patches for the cells that could not be filled.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhDividedPolygon.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/RvRegions.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/ZarAutoNewElementDeleter.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/filling/LoopFaces.h"

using namespace mhns::filling;

namespace mhns {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");
constexpr const char* kRegionFunction = "RvCreateFillingFaces::MakeFillingFaceInRegion";
constexpr const char* kMultiFunction = "RvCreateFillingFaces::CreateMultiLoopFillingFaces";
constexpr long kCancelled = -1;

/// Corners of sides turn by more than this, in degrees; the layout keeps joints that turn by as much.
constexpr double kCornerDegrees = 7.5;
/// The polygoniser's cells, as a share of the loops' size.
constexpr double kCellSizeCoefficient = 0.05;
/// The layout's gap at the loops is at least this many mean edge lengths.
constexpr double kLayoutGapEdgeLengths = 10.0;
/// The display attribute that holds a face's colour.
constexpr long kColourAttribute = 4;

RvAutoDeletePtr<tbx::TbmTriangleSet> st_Copy(const tbx::TbmTriangleSet* mesh, long* code) {
  tbx::TbmTriangleSet* copy = nullptr;
  *code = g_CopyMultiTriangle(mesh, &copy);
  RvAutoDeletePtr<tbx::TbmTriangleSet> owned(copy);
  if (*code != 0) owned.reset();
  return owned;
}

void st_WriteUnitTestInputInfo(const RvDebugLog& debugLog, const std::string& name,
                               const std::vector<ZarEdgeSequence>& loops, tbx::TbmTriangleSet* mesh,
                               const std::vector<_YX_EDGE*>& sharpEdges, double gapTolerance, double loopGap) {
  constexpr const char* kFunction = "st_WriteUnitTestInputInfo";
  std::vector<MhwBaseSurfaceTestUtil::Loop> perEdge;
  for (const ZarEdgeSequence& loop : loops) {
    MhwBaseSurfaceTestUtil::Loop single;
    for (const ZarEdgeDir& directed : loop) single.push_back(ZarEdgeSequence({directed}));
    perEdge.push_back(single);
  }
  if (!MhwBaseSurfaceTestUtil::WriteInputVer3Data(debugLog.MakeFilePath(name + "_loopdata_v3.txt"),
                                                  debugLog.MakeFilePath(name + "_input_v3.wnf"), perEdge, sharpEdges)) {
    kLog.Clear(MH_LOG_WARNING, kFunction, 0, "MhwBaseSurfaceTestUtil::WriteInputVer3Data");
  }
  if (!mesh || !MhwMt2Obj(mesh).Write(debugLog.MakeFilePath(name + "_input.obj").c_str(), false)) {
    kLog.Clear(MH_LOG_WARNING, kFunction, 0, "zMt2Obj.Write");
  }
  if (const long code = MhwBaseSurfaceTestUtil::WriteFillingFacesInputData(
          debugLog.MakeFilePath(name + "_filling_faces.txt"), gapTolerance, loopGap)) {
    kLog.Clear(MH_LOG_WARNING, kFunction, code, "MhwBaseSurfaceTestUtil::WriteFillingFacesInputData");
  }
}

}  // namespace

long RvCreateFillingFaces::MakeFillingFaceInRegion(
    const double* tolerances, double distance, double degrees, const RvDebugLog& debugLog, long regionNumber,
    const std::vector<_YX_FACE*>& g1Faces, _YX_SHELL* shell, tbx::TbmTriangleSet* workingMesh,
    MhwNearestPointFinder& finder, const MhImplicitSurface* implicit, const std::vector<ZarEdgeSequence>& loops,
    tbx::TbmTriangleSet* cellMesh, std::map<_YX_VERTEX*, Vec3, HandleLess>& vertexNormals, st_EdgeCurveMap& edgeNormals,
    ZarTempFaceGroup::Ptr createdFaces, unsigned long long* patchesWithoutFace) {
  return kLog.Guarded(kRegionFunction, mhns::kUnexpectedException, [&]() -> long {
    MH_VERIFY(static_cast<bool>(createdFaces));
    MH_VERIFY(patchesWithoutFace != nullptr);
    *patchesWithoutFace = 0;
    const bool dump = debugLog.IsEnableDetailInfo();
    const std::string directory = debugLog.GetLogDir();

    // A single loop is divided into loops of three or four sides; several loops stay one patch.
    std::vector<std::vector<ZarEdgeSequence>> patches;
    if (loops.size() == 1) {
      std::vector<ZarEdgeSequence> divided;
      if (const long code = st_DivideVertexBlend(loops[0], g1Faces, workingMesh, finder, implicit, nullptr, degrees,
                                                 &divided, vertexNormals, edgeNormals)) {
        return kLog.FailedWith(code, "st_DivideVertexBlend"), 10L;
      }
      for (ZarEdgeSequence& loop : divided) patches.push_back({std::move(loop)});
    } else {
      patches.push_back(loops);
    }
    std::vector<bool> done(patches.size(), false);

    // Tangent faces for the patches of three or four sides.
    for (std::size_t i = 0; i < patches.size(); ++i) {
      if (patches[i].size() != 1) continue;
      std::vector<ZarEdgeSequence> sides;
      if (const long code = st_GetBoundaryFromLoop(tolerances, distance, degrees, patches[i][0], &sides)) {
        return kLog.FailedWith(code, "GetBoundaryFromLoop"), 3L;
      }
      if (sides.size() < 3 || sides.size() > 4) {
        kLog.Warning("not 3 or 4 sided patch");
        continue;
      }
      if (dump && cellMesh) {
        MhwMt2Obj(cellMesh).Write(
            Format("%s/mesh_q%ld_f%ld.obj", directory.c_str(), regionNumber, static_cast<long>(i)).c_str(), false);
      }
      _YX_FACE* face = nullptr;
      if (const long code =
              st_MakeFillingFace(sides, vertexNormals, edgeNormals, implicit, workingMesh, shell, &face)) {
        kLog.WarningWith(code, "st_MakeFillingFace");
        continue;
      }
      createdFaces->AddElement(face);
      done[i] = true;
    }
    kLog.Info(
        Format("%ld full boundary faces calculated.", static_cast<long>(createdFaces->GetAllElement().size())).c_str());

    // A fitted surface, else the loop's own curves, for the rest.
    for (std::size_t i = 0; i < patches.size(); ++i) {
      if (done[i]) continue;
      long code = 0;
      RvAutoDeletePtr<tbx::TbmTriangleSet> copy = st_Copy(cellMesh, &code);
      if (!copy) return kLog.FailedWith(code, "g_CopyMultiTriangle"), 8L;
      if (patches.size() > 1) {
        for (std::size_t j = 0; j < patches[i].size(); ++j) {
          MhwNearestPointFinder copyFinder;
          copyFinder.SetTarget(copy.get());
          tbx::TbmTriangleSet* cut = nullptr;
          double gap = -1.0;
          const long cutCode = g_PrepareDividedPolygonFromZarEdgeSequence(tolerances, patches[i][j], copyFinder,
                                                                          copy.get(), 2147483647L, false, &cut, &gap);
          RvAutoDeletePtr<tbx::TbmTriangleSet> piece(cut);
          if (cutCode != 0 || !piece) {
            kLog.FailedWith(cutCode, "g_PrepareDividedPolygonFromZarEdgeSequence");
            break;
          }
          copy = std::move(piece);
          if (dump) {
            MhwMt2Obj(copy.get())
                .Write(Format("%s/mesh_n_tmp%ld_f%ld_%ld.obj", directory.c_str(), regionNumber, static_cast<long>(i),
                              static_cast<long>(j))
                           .c_str(),
                       false);
          }
        }
      }
      if (dump) {
        MhwMt2Obj(copy.get())
            .Write(Format("%s/mesh_n%ld_f%ld.obj", directory.c_str(), regionNumber, static_cast<long>(i)).c_str(),
                   false);
      }
      std::vector<_YX_FACE*> faces;
      long result = MhFillingSurfaceCreator::CalcSurfaceGenericFromPolygon(tolerances, 10.0 * distance, copy.get(),
                                                                           patches[i], shell, faces);
      if ((result != 0 || faces.empty()) && patches[i].size() == 1) {
        _YX_FACE* face = nullptr;
        result = st_FillG0FaceFromLoop(tolerances, patches[i][0], shell, &face);
        if (result == 0) {
          faces = {face};
        } else {
          kLog.Clear(MH_LOG_WARNING, kRegionFunction, result, "st_FillG0FaceFromLoop");
        }
      }
      if (result != 0 || faces.empty()) {
        kLog.FailedWith(result, "MhFillingSurfaceCreator::CalcSurfaceGenericFromPolygon");
        continue;
      }
      done[i] = true;
      for (_YX_FACE* face : faces) createdFaces->AddElement(face);
    }
    for (const bool filled : done) {
      if (!filled) ++*patchesWithoutFace;
    }
    return 0L;
  });
}

long RvCreateFillingFaces::CreateMultiLoopFillingFaces(
    const double* tolerances, double gapTolerance, double loopGap, const MhwReverseInternalSettings& settings,
    const RvDebugLog& debugLog, const std::string& name, long regionId, const std::vector<ZarEdgeSequence>& loops,
    tbx::TbmTriangleSet* mesh, const std::vector<_YX_EDGE*>& sharpEdges, std::vector<_YX_FACE*>* faces,
    unsigned long long* givenUp, std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>* patches) {
  return kLog.Guarded(kMultiFunction, mhns::kUnexpectedException, [&]() -> long {
    if (debugLog.IsEnableDebugInput()) {
      kLog.Info(("CreateRegionFillingFaces [" + name + "]...").c_str());
      st_WriteUnitTestInputInfo(debugLog, name, loops, mesh, sharpEdges, gapTolerance, loopGap);
    }

    // The faces beside the loops, but not behind sharp edges, each once in the order of their index.
    std::set<_YX_FACE*, HandleLess> neighbourSet;
    std::vector<_YX_EDGE*> loopEdges;
    for (const ZarEdgeSequence& loop : loops) {
      for (const ZarEdgeDir& directed : loop) {
        loopEdges.push_back(directed.GetEdge());
        KernelArray<_YX_FACE*> edgeFaces;
        if (const long code = yx_GetEdgeAllFace(directed.GetEdge(), edgeFaces.countOut(), edgeFaces.out())) {
          return kLog.FailedWith(code, "yx_GetEdgeAllFace"), 1L;
        }
        if (std::find(sharpEdges.begin(), sharpEdges.end(), directed.GetEdge()) != sharpEdges.end()) continue;
        neighbourSet.insert(edgeFaces.begin(), edgeFaces.end());
      }
    }
    const std::vector<_YX_FACE*> neighbours(neighbourSet.begin(), neighbourSet.end());
    double tol0 = 0.01;
    yx_GetTolByIndex(0, &tol0);

    // The surface to follow: the implicit surface where it is accepted, else the region's mesh repaired.
    VariationalRBF rbf;
    tbx::TbmTriangleSet* accepted = nullptr;
    bool useImplicit = false;
    const double gapBound = loopGap > 0.0 ? 2.0 * loopGap : -1.0;
    if (mesh) {
      if (const long code = CreateImplicitSurfaceFromLoops(tolerances, tol0, tol0, gapBound, mesh, loops,
                                                           kCellSizeCoefficient, neighbours, &rbf, &accepted,
                                                           &useImplicit, debugLog.GetLevel(), debugLog.GetLogDir())) {
        kLog.Clear(MH_LOG_WARNING, kMultiFunction, code, "RvCreateFillingFaces::CreateImplicitSurfaceFromLoops");
        useImplicit = false;
      }
    }
    RvAutoDeletePtr<tbx::TbmTriangleSet> working(accepted);
    // A cancel that stopped the fields of the implicit surface stops the region before its remeshing and its layout,
    // whose field program would run to its end.
    if (mhns::Cancelled()) return kCancelled;
    if (useImplicit) {
      MH_VERIFY(working != nullptr);
      kLog.Info("Using implicit surface.");
    } else {
      working.reset();
      kLog.Info("Using original mesh (with remesh).");
      long code = 0;
      working = st_Copy(mesh, &code);
      if (!working) return kLog.FailedWith(code, "g_CopyMultiTriangle"), 10L;
      RvPolygonUtil::RepairCriticalErrors(working.get());
      RvPolygonUtil::Remesh(working.get());
    }
    const MhImplicitSurface* implicit = useImplicit ? &rbf : nullptr;
    if (debugLog.IsEnableDetailInfo()) {
      MhwMt2Obj(working.get()).Write(debugLog.MakeFilePath(name + "_pWDMT.obj").c_str(), false);
    }
    double meanEdge = 1.0;
    if (const long code = g_CalcMeanEdgeLength(working.get(), &meanEdge)) {
      kLog.WarningWith(code, "g_CalcMeanEdgeLength");
    }
    _YX_SHELL* shell = ZarGeomUtil::GetZarShellFromEdges(loopEdges);
    const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> dropUnusedEdges;
    MhwNearestPointFinder finder;
    finder.SetTarget(working.get());

    // The cells of the layout; the whole region when the layout declines.
    const double layoutGap = std::max(kLayoutGapEdgeLengths * meanEdge, loopGap);
    std::vector<std::vector<ZarEdgeSequence>> cells;
    std::unique_ptr<tbx::TbmTriangleSet>* cellMeshArray = nullptr;
    const long layout = SubdivideByOptimizedCrossField(debugLog, kCornerDegrees, -1, layoutGap, settings, loops,
                                                       working.get(), finder, cells, &cellMeshArray);
    struct MeshArrayHolder {
      std::unique_ptr<tbx::TbmTriangleSet>* array;
      ~MeshArrayHolder() { g_DeleteMeshArray(&array); }
    } cellMeshes{cellMeshArray};
    if (mhns::Cancelled()) return kCancelled;
    if (layout > 0) return kLog.FailedWith(layout, "SubdivideByOptimizedCrossField"), 20L;
    if (layout < 0) {
      cells = {loops};
      long code = 0;
      RvAutoDeletePtr<tbx::TbmTriangleSet> copy = st_Copy(working.get(), &code);
      if (!copy) return kLog.FailedWith(code, "g_CopyMultiTriangle"), 8L;
      g_DeleteMeshArray(&cellMeshes.array);
      cellMeshes.array = new std::unique_ptr<tbx::TbmTriangleSet>[1];
      cellMeshes.array[0] = std::move(copy);
    }
    if (useImplicit) {
      for (const std::vector<ZarEdgeSequence>& cell : cells) {
        if (const long code = st_ProjectInnerEdgeOntoImplicitSrf(tolerances, cell, implicit)) {
          kLog.FailedWith(code, "st_ProjectInnerEdgeOntoImplicitSrf");
        }
      }
    }

    // Each cell filled; a cell that keeps a patch without face is given up whole.
    VertexNormalMap vertexNormals;
    st_EdgeCurveMap edgeNormals;
    std::vector<_YX_FACE*> made;
    unsigned long long cellsGivenUp = 0;
    std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> recovery;
    // The faces of the cells before a failure or a cancel would be neither handed out nor taken away: they go too.
    const auto dropMade = [&] {
      if (!made.empty())
        ZarTempElementGroupBase::DeleteAllFaceImpl(static_cast<long>(made.size()), made.data(), true, 0);
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (mhns::Cancelled()) {
        dropMade();
        return kCancelled;
      }
      tbx::TbmTriangleSet* cellMesh = cellMeshes.array ? cellMeshes.array[i].get() : nullptr;
      MH_VERIFY(cellMesh != nullptr);
      tbx::TbuRefCountPtr<MhwRecoverPatch> patch = MhwRecoverPatch::Create(regionId, static_cast<long>(i));
      for (const ZarEdgeSequence& loop : cells[i]) MH_VERIFY(patch->AddLoop(loop) == 0);

      ZarTempFaceGroup::Ptr group = ZarTempFaceGroup::Create();
      unsigned long long withoutFace = 0;
      if (const long code = MakeFillingFaceInRegion(tolerances, tol0, kCornerDegrees, debugLog, static_cast<long>(i),
                                                    neighbours, shell, working.get(), finder, implicit, cells[i],
                                                    cellMesh, vertexNormals, edgeNormals, group, &withoutFace)) {
        group->DeleteAllFace(true, 0);
        dropMade();
        return kLog.FailedWith(code, "MakeFillingFaceInRegion"), 8L;
      }
      if (withoutFace == 0) {
        const std::vector<_YX_FACE*> cellFaces = group->GetAllElement();
        made.insert(made.end(), cellFaces.begin(), cellFaces.end());
        continue;
      }
      group->DeleteAllFace(true, 0);
      ++cellsGivenUp;
      // Only a patch that is handed out needs its copy of the cell's mesh.
      long copyCode = 0;
      RvAutoDeletePtr<tbx::TbmTriangleSet> patchMesh = st_Copy(cellMesh, &copyCode);
      MH_VERIFY(copyCode == 0);
      patch->m_triangleSet.SetData(patchMesh.release());
      if (debugLog.IsEnableDetailInfo() && patch->m_triangleSet.GetData()) {
        MhwMt2Obj(patch->m_triangleSet.GetData())
            .Write(debugLog.MakeFilePath("quad_recover_polygon_" + name + "_" + std::to_string(i) + ".obj").c_str(),
                   false);
      }
      recovery.push_back(patch);
    }
    for (_YX_FACE* face : made) yx_SetFaceDispAttr(face, kColourAttribute, ZarGeomUtil::GetRandomColor());
    if (debugLog.IsEnableDetailInfo() && !made.empty()) {
      yx_WriteEntitiesToWNF(static_cast<long>(made.size()), made.data(),
                            debugLog.MakeFilePath(name + "_output.wnf").c_str());
    }
    if (faces) faces->swap(made);
    if (givenUp) *givenUp = cellsGivenUp;
    if (patches) patches->swap(recovery);
    return 0L;
  });
}

}  // namespace mhns
