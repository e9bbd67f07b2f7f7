// Rebuilding one captured fillet outside the pipeline: its surface from its side edges and strip, its surface from
// its placed sections, or its face through the face builder.

#include <cstring>
#include <filesystem>
#include <optional>

#include "kernel/Attributes.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/FilletCapture.h"
#include "reverse/fillet_surface/ReplaySurfaceCreator.h"
#include "reverse/fillet_surface/SectionSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillet");

constexpr long kBodyGroups = 3;

/// The two side sequences of a side-edge capture, with their border flags.
struct st_Sides {
  ZarEdgeSequence sequences[2];
  std::vector<bool> borderFlags[2];
};

/// @return 0, or the code of the entry points for the step that fails.
long st_ReadSideGroups(_YX_BODY* body, bool withBorderFlags, st_Sides& sides) {
  KernelArray<_YX_ATTR*> groups;
  if (const long code = yx_GetAllAttributeTypeOwner(body, kBodyGroups, groups.countOut(), groups.out())) {
    kLog.FailedWith(code, "yx_GetAllAttributeTypeOwner");
    return 1;
  }
  if (groups.size() != 2) {
    kLog.FailedWith(static_cast<long>(groups.size()), "nGroup != 2");
    return 2;
  }
  _YX_ATTR* ofSide[2] = {nullptr, nullptr};
  for (_YX_ATTR* group : groups) {
    char name[YX_GROUP_NAME_SIZE] = {};
    if (const long code = yx_GetBodyGroupName(group, name)) {
      kLog.FailedWith(code, "yx_GetBodyGroupName");
      return 3;
    }
    for (int side = 0; side < 2; ++side) {
      if (std::strcmp(name, mhns::fillet::kSideGroupNames[side]) == 0) ofSide[side] = group;
    }
  }
  if (!ofSide[0] || !ofSide[1]) {
    kLog.Failed("Missing side edge group");
    return 4;
  }
  for (int side = 0; side < 2; ++side) {
    long id = 0;
    KernelArray<long> types;
    KernelArray<void*> members;
    if (const long code = yx_GetBodyGroupData(ofSide[side], &id, members.countOut(), types.out(), members.out())) {
      kLog.FailedWith(code, "yx_GetBodyGroupData");
      return 5;
    }
    for (void* member : members) {
      _W3_ELEMENT* properties = nullptr;
      if (const long code = w3_GetElementFromBrepElement(member, 1, &properties)) {
        kLog.FailedWith(code, "w3_GetElementFromBrepElement");
        return 6;
      }
      bool forward = true;
      if (const long code = w3_GetElementBoolProperty(properties, "Reverse:Fillet:Direction", &forward)) {
        kLog.FailedWith(code, "w3_GetElementBoolProperty");
        return 7;
      }
      sides.sequences[side].AddEdge(
          ZarEdgeDir(static_cast<_YX_EDGE*>(member), forward ? YX_DIR_FORWARD : YX_DIR_AGAINST));
      if (!withBorderFlags) continue;
      bool border = false;
      if (const long code = w3_GetElementBoolProperty(properties, "Reverse:Fillet:IsBorder", &border)) {
        kLog.FailedWith(code, "w3_GetElementBoolProperty");
        return 8;
      }
      sides.borderFlags[side].push_back(border);
    }
  }
  return 0;
}

/// A section file is written for the sides it was captured with: a side point on an edge that the side does not have
/// would be read past the side's end.
bool st_FitsTheSides(const std::vector<mhns::fillet::SectionInfo>& sections, const ZarEdgeSequence* sides) {
  for (const mhns::fillet::SectionInfo& section : sections) {
    for (int side = 0; side < 2; ++side) {
      const long edgeId = section.m_azSidePoint[side].m_iEdgeId;
      if (edgeId < 0 || edgeId >= sides[side].CountEdge()) {
        kLog.Failed(mhns::Format("Side %d has no edge %ld", side, edgeId).c_str());
        return false;
      }
    }
  }
  return true;
}

/// What a capture of a noisy scan's fillet keeps beside its section file, where it is there.
/// @return false, with the reason in the log, for such a file that cannot be read.
bool st_ReadNoisyScanBeside(const char* sectionPath, std::optional<mhns::fillet::NoisyScanInput>& noisy) {
  const std::string path = mhns::fillet::st_NoisyCapturePath(sectionPath ? sectionPath : "");
  std::error_code unknown;
  if (!std::filesystem::exists(path, unknown)) return true;
  mhns::fillet::NoisyScanInput read;
  if (const long code = mhns::fillet::st_ReadNoisyScanCapture(path.c_str(), &read)) {
    kLog.FailedWith(code, "st_ReadNoisyScanCapture");
    return false;
  }
  noisy = std::move(read);
  return true;
}

}  // namespace

long RvCreateFillet::TestCreateFilletSurface(_YX_BODY* body, tbx::TbmTriangleSet* mesh, _nf_surf** surface) {
  st_Sides sides;
  if (const long code = st_ReadSideGroups(body, false, sides)) return code;
  if (const long code = CreateSurface(sides.sequences[0], sides.sequences[1], mesh, surface)) {
    kLog.FailedWith(code, "CreateSurface");
    return 20;
  }
  return 0;
}

long RvCreateFillet::TestCreateFilletSurfaceBySection(const double* tolerances, _YX_BODY* body, const char* sectionPath,
                                                      _nf_surf** surface, ZarEdgeSequence* sidesOut) {
  st_Sides sides;
  if (const long code = st_ReadSideGroups(body, true, sides)) return code;
  double traceStep = 0, averageWidth = 0;
  std::vector<mhns::fillet::SectionInfo> placed;
  if (const long code = mhns::fillet::st_ReadDebugInput(sectionPath, &traceStep, &averageWidth, &placed)) {
    kLog.FailedWith(code, "st_ReadDebugInput");
    return 10;
  }
  if (!st_FitsTheSides(placed, sides.sequences)) return 10;
  std::optional<mhns::fillet::NoisyScanInput> noisy;
  if (!st_ReadNoisyScanBeside(sectionPath, noisy)) return 10;
  double dTol = 0;
  yx_GetTolByIndex(YX_MODEL_TOL_GAP, &dTol);

  // A fillet of a noisy scan is made again as such a scan made it.
  const mhns::fillet::ScopedNoisyScan scan(noisy ? &*noisy : nullptr);
  mhns::fillet::ScopedSideCache cache;
  mhns::fillet::ExtensionCurves extensions;
  mhns::fillet::SectionInfoQueue sections;
  if (const long code = mhns::fillet::st_RefineSectionInfo(
          tolerances, dTol, traceStep, averageWidth, sides.sequences[0], sides.sequences[1], sides.borderFlags[0],
          sides.borderFlags[1], nullptr, placed, extensions, &sections, nullptr)) {
    kLog.FailedWith(code, "st_RefineSectionInfo");
    return 10;
  }
  _nw_curv* const borrowed[4] = {extensions[0].Get(), extensions[1].Get(), extensions[2].Get(), extensions[3].Get()};
  tbx::TbmAutoNfSurfPtr made;
  if (const long code = mhns::fillet::st_CreateFilletSurface(
          tolerances, dTol, traceStep, sides.sequences[0], sides.sequences[1], sides.borderFlags[0],
          sides.borderFlags[1], sections, true, borrowed, made.Out(), noisy ? noisy->roundRadius : 0.0)) {
    kLog.FailedWith(code, "st_CreateFilletSurface");
    return 20;
  }
  *surface = made.Detach();
  if (sidesOut) {
    sidesOut[0] = sides.sequences[0];
    sidesOut[1] = sides.sequences[1];
  }
  return 0;
}

long RvCreateFillet::TestCreateFilletFaceBySection(const double* tolerances, _YX_BODY* body, const char* sectionPath,
                                                   std::vector<_YX_FACE*>* faces, bool* fitToEdges) {
  constexpr const char* kName = "RvCreateFillet::TestCreateFilletFaceBySection";
  return kLog.Guarded(kName, 99L, [&] {
    RTermBoundaryInfo rimRecords[2];
    FTermBoundaryInfo frontRecords[2];
    if (mhns::fillet::st_RecreateDebugInputVer2Brep(body, rimRecords, frontRecords) != 0) {
      kLog.Throw("st_RecreateDebugInputVer2Brep");
    }
    double traceStep = 0, averageWidth = 0;
    std::vector<mhns::fillet::SectionInfo> sections;
    if (mhns::fillet::st_ReadDebugInput(sectionPath, &traceStep, &averageWidth, &sections) != 0) {
      kLog.Throw("st_ReadDebugInput");
    }
    const ZarEdgeSequence sides[2] = {rimRecords[0].zZarEdgeSequence, rimRecords[1].zZarEdgeSequence};
    if (!st_FitsTheSides(sections, sides)) return 10L;
    std::optional<mhns::fillet::NoisyScanInput> noisy;
    if (!st_ReadNoisyScanBeside(sectionPath, noisy)) return 10L;
    mhns::fillet::FilletSurfaceCreatorBySection creator(tolerances, traceStep, averageWidth, std::move(sections),
                                                        rimRecords, frontRecords, std::move(noisy));
    if (!CreateZarFilletFace(tolerances, true, 0, creator, rimRecords, frontRecords, body, faces, nullptr)) {
      kLog.Push(kName, 0, "RvCreateFillet::CreateZarFilletFace");
      return 10L;
    }
    if (fitToEdges) *fitToEdges = creator.IsRequireHealNbf();
    return 0L;
  });
}
