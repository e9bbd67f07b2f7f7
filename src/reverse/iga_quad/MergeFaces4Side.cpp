// Connected faces with a four-sided joint boundary merged into one face on a filling surface that follows them.

#include "reverse/IgaMergeFaces4Side.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/SheetHoles.h"
#include "kernel/Tessellation.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarTempElementGroup.h"
#include "reverse/iga_quad/MergeSteps.h"

namespace mhns::iga_quad {

namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFaces4Side");
constexpr const char* kEntry = "IgaMergeFaces4Side::Merge";

/// The tessellations' largest chord height, in mm, and largest turn along a triangle side, in degrees.
constexpr double kChordHeight = 0.1;
constexpr double kTurnDegrees = 30.0;
/// Knots of the fill and of the refinement closer than this stay apart.
constexpr double kKnotTolerance = 0.001;
/// The fill's own fairing weight is used.
constexpr double kDefaultFairing = -1.0;

/// Numbers the dumps of failed fills, from 1.
std::int32_t s_failureDumpCount = 0;

long st_Failed(long result, long code, const char* what, int line = __builtin_LINE()) {
  kLog.Clear(MH_LOG_ERROR, kEntry, code, what, line);
  return result;
}

void st_DumpFaces(const std::vector<_YX_FACE*>& faces, const char* directory, const char* name) {
  const std::string path = st_DumpPath(directory, name);
  if (path.empty()) return;
  g_WriteEntitiesToWnfForDebug(static_cast<long>(faces.size()), HandleArray(faces.data()), path.c_str());
}

void st_DumpSurface(const _nf_surf* surface, const char* directory, const char* name) {
  if (const std::string path = st_DumpPath(directory, name); !path.empty()) nfDbgNbf(path.c_str(), surface);
}

/// What went into a fill that failed, so that it can be tried again by itself.
void st_DumpFailedFill(long result, const double* tolerances, double tolCoinc, const GR_DIR directions[4],
                       const std::array<_nw_curv*, 4>& curves, tbx::TbmTriangleSet* mesh, const char* directory) {
  if (st_DumpPath(directory, "").empty()) return;
  const long number = ++s_failureDumpCount;
  const std::string prefix = std::to_string(number);
  if (std::FILE* file = std::fopen(st_DumpPath(directory, prefix + "_debug_info.txt").c_str(), "w")) {
    std::fprintf(file, "RC = %ld\n", result);
    std::fprintf(file, "adTol = {%e, %e, %e} dTolCoinc = %e\n", tolerances[0], tolerances[1], tolerances[2], tolCoinc);
    std::fprintf(file, "aeDir = {%d, %d, %d, %d}\n", static_cast<int>(directions[0]), static_cast<int>(directions[1]),
                 static_cast<int>(directions[2]), static_cast<int>(directions[3]));
    std::fclose(file);
  }
  for (std::size_t side = 0; side < curves.size(); ++side) {
    nwDbgNbs(st_DumpPath(directory, prefix + "_bnd_" + std::to_string(side) + ".nbc").c_str(), curves[side]);
  }
  MhwMt2Obj(mesh).Write(st_DumpPath(directory, prefix + "_wdmt.obj").c_str(), false);
}

/// Sets the kernel's hole switches for capping with a plane, and puts the earlier values back when it goes.
class st_SheetHoleSwitches {
 public:
  st_SheetHoleSwitches()
      : m_leaveBorder(sp_GetSheetHoleSwitch2LeaveBorder()),
        m_capFace(sp_GetSheetHoleSwitch2FillHoleWithCapFace()),
        m_planeFirst(sp_GetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace()) {
    sp_SetSheetHoleSwitch2LeaveBorder(3);
    sp_SetSheetHoleSwitch2FillHoleWithCapFace(1);
    sp_SetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace(1);
  }
  st_SheetHoleSwitches(const st_SheetHoleSwitches&) = delete;
  st_SheetHoleSwitches& operator=(const st_SheetHoleSwitches&) = delete;
  ~st_SheetHoleSwitches() {
    sp_SetSheetHoleSwitch2LeaveBorder(m_leaveBorder);
    sp_SetSheetHoleSwitch2FillHoleWithCapFace(m_capFace);
    sp_SetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace(m_planeFirst);
  }

 private:
  long m_leaveBorder, m_capFace, m_planeFirst;
};

/// Caps each inner loop that is a hole of the sheet, one whose edges have no other face.
/// @return 0, or the code of `Merge`.
long st_CapSheetHoles(const std::vector<std::vector<_YX_EDGE*>>& innerLoops) {
  std::vector<_YX_ATTR*> holes;
  for (const std::vector<_YX_EDGE*>& loop : innerLoops) {
    bool free = !loop.empty();
    for (_YX_EDGE* edge : loop) {
      long uses = 0;
      if (const long code = yx_GetEdgeAllUvc(edge, &uses, nullptr)) return st_Failed(11L, code, "yx_GetEdgeAllUvc");
      free = free && uses == 1;
    }
    if (!free) continue;
    _YX_ATTR* hole = nullptr;
    if (const long code = sp_CreateSheetHoleAttr(static_cast<long>(loop.size()), loop.data(), &hole)) {
      return st_Failed(12L, code, "sp_CreateSheetHoleAttr");
    }
    holes.push_back(hole);
  }
  const st_SheetHoleSwitches switches;
  for (_YX_ATTR* hole : holes) {
    if (const long code = sp_RemoveSheetHole(hole)) return st_Failed(20L, code, "sp_RemoveSheetHole");
  }
  return 0L;
}

/// The faces still marked, then those made since the merge began (the caps).
long st_CollectFacesToMerge(_YX_ATTR* group, _YX_BODY* body, long lastFace, std::vector<_YX_FACE*>& faces) {
  KernelArray<void*> marked;
  if (const long code = yx_GetAttrRelatedElementType(group, YX_FACE_TYPE, marked.countOut(), marked.out())) {
    return st_Failed(21L, code, "yx_GetAttrRelatedElementType");
  }
  for (void* face : marked) faces.push_back(static_cast<_YX_FACE*>(face));
  KernelArray<_YX_FACE*> all;
  yx_GetAllFaceInBody(body, all.countOut(), all.out());
  for (_YX_FACE* face : all) {
    long index = 0;
    if (yx_getidx(face, &index) == 0 && index > lastFace) faces.push_back(face);
  }
  return 0L;
}

/// A box round each face's own mesh.
long st_FaceBoxes(const std::vector<_YX_FACE*>& faces, std::vector<tbx::TbuMinMaxBoxN<3>>& boxes) {
  const double limits[2] = {kChordHeight, kTurnDegrees};
  for (_YX_FACE* face : faces) {
    tbx::TbuMinMaxBoxN<3>& box = boxes.emplace_back();
    if (const long code = yx_CreateMeshForFace(limits, face)) return st_Failed(23L, code, "yx_CreateMeshForFace");
    const _YX_MESH* faceMesh = nullptr;
    if (const long code = yx_GetFaceMesh(face, &faceMesh)) return st_Failed(24L, code, "yx_GetFaceMesh");
    long count = 0;
    if (const long code = yx_GetMeshNumPnt(faceMesh, &count)) return st_Failed(25L, code, "yx_GetMeshNumPnt");
    for (long k = 0; k < count; ++k) {
      double point[3] = {};
      if (const long code = yx_GetMeshPoint(faceMesh, k, point, nullptr, nullptr)) {
        return st_Failed(26L, code, "yx_GetMeshPoint");
      }
      box.Extend(point);
    }
  }
  return 0L;
}

}  // namespace

}  // namespace mhns::iga_quad

using namespace mhns;
using namespace mhns::iga_quad;

long IgaMergeFaces4Side::Merge(const double* tolerances, double tolCoinc, const Option& option, bool fillHoles,
                               const std::vector<_YX_FACE*>& faces, bool* fourSided, _YX_FACE** newFace,
                               bool keepOrgFaces, std::vector<_YX_FACE*>* orgFaces, long debugLevel,
                               const char* debugDir) {
  return kLog.Guarded(kEntry, mhns::kUnexpectedException, [&]() -> long {
    // Dumps go only into a directory that was named.
    const bool toDirectory = !st_DumpPath(debugDir, "").empty();
    const bool stageDumps = toDirectory && debugLevel > 1;
    const long level = toDirectory ? debugLevel : 0;
    if (stageDumps) st_DumpFaces(faces, debugDir, "merge_faces.wnf");

    // The faces, marked, and their joint boundary.
    _YX_ATTR* group = nullptr;
    ZarTempElementGroupBase::CreateTempElementGroup(static_cast<long>(faces.size()), HandleArray(faces.data()), &group);
    if (group == nullptr) return st_Failed(10L, 0, "st_CreateTempElementGroup");
    _YX_BODY* body = nullptr;
    yx_GetElementBody(faces[0], &body);
    long lastFace = 0;
    yx_GetBodyMaxElementIndex(body, YX_FACE_TYPE, &lastFace);
    std::vector<ZarEdgeSequence> sides;
    std::vector<std::vector<_YX_EDGE*>> innerLoops;
    if (const long code = ZarGeomUtil::GetBoundayLoopsOfConnectedFaces(
            tolerances, tolCoinc, static_cast<long>(faces.size()), faces.data(), sides, innerLoops)) {
      return st_Failed(11L, code, "ZarGeomUtil::GetBoundayLoopsOfConnectedFaces");
    }
    std::vector<_YX_EDGE*> sideEdges;
    for (const ZarEdgeSequence& side : sides) {
      for (const ZarEdgeDir& edge : side) sideEdges.push_back(edge.GetEdge());
    }
    _YX_SHELL* shell = ZarGeomUtil::GetZarShellFromEdges(sideEdges);
    *fourSided = sides.size() == 4;
    if (!*fourSided) return 0L;

    if (fillHoles) {
      if (const long code = st_CapSheetHoles(innerLoops)) return code;
    }
    std::vector<_YX_FACE*> merged;
    if (const long code = st_CollectFacesToMerge(group, body, lastFace, merged)) return code;
    if (stageDumps) st_DumpFaces(merged, debugDir, "merge_faces_fill_holes.wnf");

    // One mesh of them all, and for the projections a box and the loop polygons of each.
    tbx::TbmTriangleSet* made = nullptr;
    if (!ZarGeomUtil::TessellateFaces(kChordHeight, kTurnDegrees, merged, &made, true, nullptr, true, stageDumps,
                                      debugDir) ||
        made == nullptr) {
      return st_Failed(22L, 0, "ZarGeomUtil::TessellateFaces");
    }
    const std::unique_ptr<tbx::TbmTriangleSet> mesh(made);
    std::vector<tbx::TbuMinMaxBoxN<3>> boxes;
    if (const long code = st_FaceBoxes(merged, boxes)) return code;
    std::vector<ZarGeomUtil::FacePolyData> prepared(merged.size());
    const mhns::ScopeExit freePrepared([&] {
      for (ZarGeomUtil::FacePolyData& record : prepared) record.Free();
    });
    for (std::size_t k = 0; k < merged.size(); ++k) {
      if (const long code = prepared[k].Prepare(tolerances, merged[k])) return st_Failed(27L, code, "Prepare");
    }

    // The four side curves, refitted with matching segment counts when asked for.
    std::array<tbx::TbmAutoNwCurvPtr, 4> curves;
    for (std::size_t side = 0; side < 4; ++side) {
      _nw_curv* curve = nullptr;
      if (const long code = ZarGeomUtil::ExtractCurveForEdgeSequence(tolerances, sides[side], &curve)) {
        return st_Failed(30L, code, "ZarGeomUtil::ExtractCurveForEdgeSequence");
      }
      curves[side].Reset(curve);
    }
    if (option.lCurveMode == 1 || option.lCurveMode == 2) {
      const double segmentLength = option.lCurveMode == 1 ? option.dSegLenShort : option.dSegLenLong;
      if (!(segmentLength > 0.0)) return st_Failed(33L, 0, "segment length");
      double lengths[4] = {};
      for (std::size_t side = 0; side < 4; ++side) {
        if (const long code = nwLenNbs(tolerances, 0.0, 1.0, curves[side].Get(), &lengths[side])) {
          return st_Failed(31L, code, "nwLenNbs");
        }
      }
      long counts[4] = {};
      st_SegmentCounts(lengths, option.lCurveMode, segmentLength, counts);
      for (std::size_t side = 0; side < 4; ++side) {
        _nw_curv* refit = nullptr;
        if (const long code = st_GetBoundaryCurve(tolerances, curves[side].Get(), counts[side], &refit)) {
          return st_Failed(32L, code, "st_GetBoundaryCurve");
        }
        curves[side].Reset(refit);
      }
    }

    // The surface: the fill of the four curves over the mesh, its inner points moved onto the faces, and in mode 0
    // refined until it follows them.
    const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD};
    const std::array<_nw_curv*, 4> curveList = {curves[0].Get(), curves[1].Get(), curves[2].Get(), curves[3].Get()};
    const double fillParameter = st_FillParameter(option.lCurveMode, option.dMaxDeviation, option.dSegLenLong);
    _nf_surf* filled = nullptr;
    if (const long code = MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon(
            tolerances, tolCoinc, kKnotTolerance, fillParameter, kDefaultFairing, mesh.get(), curveList.data(),
            directions, &filled, stageDumps, debugDir)) {
      if (level > 0) st_DumpFailedFill(code, tolerances, tolCoinc, directions, curveList, mesh.get(), debugDir);
      return st_Failed(40L, code, "MhFillingSurfaceCreator::CalcSurfaceFrom4CrvAndPolygon");
    }
    tbx::TbmAutoNfSurfPtr surface(filled);
    if (stageDumps) st_DumpSurface(surface.Get(), debugDir, "nbf1.nbf");
    _nf_surf* projected = nullptr;
    if (ZarGeomUtil::ProjectInnerToRefSrf(tolerances, surface.Get(), merged, boxes, prepared,
                                          ZarGeomUtil::kProjectAllKnots, 0.0, &projected, level, debugDir) == 0) {
      surface.Reset(projected);
      if (stageDumps) st_DumpSurface(surface.Get(), debugDir, "nbf2.nbf");
    }
    if (option.lCurveMode == 0) {
      _nf_surf* refined = nullptr;
      if (st_RefineSurfaceByKnotInsertion(tolerances, option.dMaxDeviation, kKnotTolerance, surface.Get(), merged,
                                          boxes, prepared, &refined, level, debugDir) == 0) {
        surface.Reset(refined);
        if (stageDumps) st_DumpSurface(surface.Get(), debugDir, "nbf3.nbf");
      }
    }

    // The face, and the faces it replaces.
    _YX_FACE* face = nullptr;
    if (const long code =
            ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(tolerances, surface.Get(), shell, sides, innerLoops, &face)) {
      return st_Failed(41L, code, "CreateFaceFromSurfaceAndBoundary");
    }
    *newFace = face;
    if (!keepOrgFaces) {
      for (_YX_FACE* old : merged) yx_dlfcal(0, old);
    } else if (orgFaces) {
      orgFaces->swap(merged);
    }
    return 0L;
  });
}
