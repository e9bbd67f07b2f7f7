// One face for a group of faces, on a surface fitted to their mesh.

#include <memory>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/iga_nside/NSideSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");
constexpr const char* kMerge = "IgaMergeFacesNSide::Merge";
constexpr const char* kCreateSurface = "IgaMergeFacesNSide::CreateSurface";

// The tessellation of the faces: chord height and angle, in degrees.
constexpr double kTessellationChord = 0.1;
constexpr double kTessellationDegrees = 30.0;

// The fitting edge length from the mesh: a short edge, kept within these multiples of the gap tolerance.
constexpr double kEdgeQuantile = 0.2;
constexpr double kLeastEdgeInGaps = 5.0;
constexpr double kLargestEdgeInGaps = 75.0;
// A fit that misses by more than this many gap tolerances is kept, with a warning.
constexpr double kGapWarningFactor = 3.0;

struct MeshDeleter {
  void operator()(tbx::TbmTriangleSet* mesh) const { delete mesh; }
};

}  // namespace

namespace mhns::nside {

std::string DirectoryPath(const char* directory, const char* name) {
  if (directory == nullptr || *directory == '\0') return {};
  return std::string(directory) + "/" + name;
}

std::string DumpPath(long debugLevel, const char* directory, const char* name) {
  return debugLevel > 1 ? DirectoryPath(directory, name) : std::string();
}

long OpenFaceGroup(const char* function, const std::vector<_YX_FACE*>& faces, long debugLevel, const char* debugDir,
                   FaceGroup& group) {
  yx_GetTol(group.tolerances);
  group.loopTolerance = 0.01;
  yx_GetTolByIndex(0, &group.loopTolerance);

  if (const std::string path = DumpPath(debugLevel, debugDir, "merge_faces.wnf"); !path.empty()) {
    g_WriteEntitiesToWnfForDebug(std::ssize(faces), faces.data(), path.c_str());
  }

  long groupCount = 0;
  long* sizes = nullptr;
  _YX_FACE*** groups = nullptr;
  const long grouped =
      yx_ClassifyFacesIntoConnectedFaces(std::ssize(faces), faces.data(), &groupCount, &sizes, &groups);
  std::vector<_YX_FACE*> members;
  if (grouped == 0 && groupCount == 1) members.assign(groups[0], groups[0] + sizes[0]);
  tbx::TbzFreeDoubleArray(groupCount, &groups);
  tbx::TbzFreeMemory(&sizes);
  if (grouped != 0) return kLog.Clear(MH_LOG_ERROR, function, grouped, "yx_ClassifyFacesIntoConnectedFaces"), 1;
  if (groupCount != 1) return kLog.Clear(MH_LOG_ERROR, function, groupCount, "nFaceGroup != 1"), 2;

  if (const long code = ZarGeomUtil::GetBoundayLoopsOfConnectedFaces(
          group.tolerances, group.loopTolerance, std::ssize(members), members.data(), group.loops, group.innerLoops)) {
    return kLog.Clear(MH_LOG_ERROR, function, code, "GetBoundayLoopsOfConnectedFaces"), 3;
  }
  return 0;
}

double FittingEdgeLength(const IgaMergeFacesNSide::Option& option, double widthTolerance, tbx::TbmTriangleSet* mesh) {
  if (option.dPatchWidth > widthTolerance) return 0.5 * option.dPatchWidth;
  double length = 0.0;
  g_CalcEdgeLengthQuantile(mesh, kEdgeQuantile, &length);
  length = std::max(length, kLeastEdgeInGaps * option.dTolGap);
  return std::min(length, kLargestEdgeInGaps * option.dTolGap);
}

}  // namespace mhns::nside

using namespace mhns;
using namespace mhns::nside;

long IgaMergeFacesNSide::Merge(const Option& option, const std::vector<_YX_FACE*>& faces, _YX_FACE** mergedFace,
                               long debugLevel, const char* debugDir) {
  return kLog.Guarded(kMerge, 99L, [&]() -> long {
    FaceGroup group;
    if (const long code = OpenFaceGroup(kMerge, faces, debugLevel, debugDir, group)) return code;

    std::vector<_YX_EDGE*> boundaryEdges;
    for (const ZarEdgeSequence& loop : group.loops) {
      for (_YX_EDGE* edge : loop.EdgeHandles()) boundaryEdges.push_back(edge);
    }
    _YX_SHELL* shell = ZarGeomUtil::GetZarShellFromEdges(boundaryEdges);

    tbx::TbmTriangleSet* tessellation = nullptr;
    if (!ZarGeomUtil::TessellateFaces(kTessellationChord, kTessellationDegrees, faces, &tessellation, true, nullptr,
                                      true, debugLevel > 1, debugDir)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, 1, "ZarGeomUtil::TessellateFaces"), 4L;
    }
    const std::unique_ptr<tbx::TbmTriangleSet, MeshDeleter> mesh(tessellation);

    tbx::TbmAutoNfSurfPtr surface;
    if (const long code = CreateSurface(option, mesh.get(), surface.Out(), debugLevel, debugDir)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, code, "CreateSurface"), 20L;
    }

    _YX_FACE* face = nullptr;
    if (const long code = ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(group.tolerances, surface.Get(), shell,
                                                                        group.loops, group.innerLoops, &face)) {
      return kLog.Clear(MH_LOG_ERROR, kMerge, code, "ZarGeomUtil::CreateFaceFromSurfaceAndBoundary"), 21L;
    }

    // A width within the tolerance asks for no particular patches; dividing by it would be meaningless.
    if (option.dPatchWidth > group.tolerances[1]) {
      if (const long code = IgaGeomUtil::ModifyFaceSurfacePatchWidth(group.tolerances, face, option.dPatchWidth)) {
        return kLog.Push(kMerge, code, "IgaGeomUtil::ModifyFaceSurfacePatchWidth"), 22L;
      }
    }

    if (const std::string path = DumpPath(debugLevel, debugDir, "merged.wnf"); !path.empty()) {
      g_WriteEntitiesToWnfForDebug(1, &face, path.c_str());
    }
    if (mergedFace != nullptr) *mergedFace = face;
    return 0L;
  });
}

long IgaMergeFacesNSide::CreateSurface(const Option& option, tbx::TbmTriangleSet* mesh, _nf_surf** surface,
                                       long debugLevel, const char* debugDir) {
  return kLog.Guarded(kCreateSurface, 99L, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    const double edgeLength = FittingEdgeLength(option, tolerances[1], mesh);

    tbx::TbmAutoNfSurfPtr fitted;
    double reachedGap = 0.0;
    const long fit =
        MhwBaseSurface::CreateNurbsSurfaceFromPolygon(option.dTolGap, edgeLength, mesh, fitted.Out(), &reachedGap);
    if (fit > 0 || !fitted) {
      kLog.FailedWith(fit, "MhwBaseSurface::CreateNurbsSurfaceFromPolygon");
      return 1L;
    }
    if (const std::string path = DumpPath(debugLevel, debugDir, "nbf.nbf"); !path.empty()) {
      nfDbgNbf(path.c_str(), fitted.Get());
    }
    if (reachedGap > kGapWarningFactor * option.dTolGap) {
      const std::string message =
          mhns::Format("MhwBaseSurface::CreateNurbsSurfaceFromPolygon dGapResult(%f) > 3.0 * dTolGap(%f)", reachedGap,
                       option.dTolGap);
      kLog.Clear(MH_LOG_WARNING, kCreateSurface, fit, message.c_str());
    }
    *surface = fitted.Detach();
    return 0L;
  });
}
