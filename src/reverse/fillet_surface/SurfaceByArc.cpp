// The surface of a fillet from its trace sections: each usable section is placed on the two sides, the list is
// completed at the fillet's ends, and the surface is skinned through it.

#include <algorithm>
#include <optional>

#include "kernel/Tolerance.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/FilletCapture.h"
#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// The model's gap tolerance, which the kernel may not have set.
constexpr double kDefaultGapTolerance = 0.01;

}  // namespace

long st_CreateFilletSurfaceBySectionInfo(const double* tolerances, double dTol, double traceStep, double averageWidth,
                                         const std::vector<SectionInfo>& placed, const ZarEdgeSequence* sides,
                                         const std::vector<bool>* borderFlags, const ZarEdgeSequence* frontEdges,
                                         _nf_surf** surface, bool* fitToEdges, double roundRadius) {
  return kLog.Guarded("st_CreateFilletSurfaceBySectionInfo", 99L, [&] {
    if (fitToEdges) *fitToEdges = false;
    ScopedSideCache cache;
    SectionInfoQueue sections;
    ExtensionCurves extensions;
    bool grownToEdges = false;
    if (const long code =
            st_RefineSectionInfo(tolerances, dTol, traceStep, averageWidth, sides[0], sides[1], borderFlags[0],
                                 borderFlags[1], frontEdges, placed, extensions, &sections, &grownToEdges)) {
      kLog.FailedWith(code, "st_RefineSectionInfo");
      return 10L;
    }
    _nw_curv* const borrowed[4] = {extensions[0].Get(), extensions[1].Get(), extensions[2].Get(), extensions[3].Get()};
    tbx::TbmAutoNfSurfPtr made;
    if (const long code = st_CreateFilletSurface(tolerances, dTol, traceStep, sides[0], sides[1], borderFlags[0],
                                                 borderFlags[1], sections, true, borrowed, made.Out(), roundRadius)) {
      kLog.FailedWith(code, "st_CreateFilletSurface");
      return 6L;
    }
    *surface = made.Detach();
    if (fitToEdges) *fitToEdges = grownToEdges;
    return 0L;
  });
}

long st_CreateSurfaceByArc(double traceStep, double averageWidth,
                           const std::vector<MhwReverseData::Section>& traceSections, const int startIndex[2],
                           const int endIndex[2], const ZarEdgeSequence* sides, const std::vector<bool>* borderFlags,
                           const ZarEdgeSequence* frontEdges, const SectionCaptureWriter& capture, _nf_surf** surface,
                           bool* fitToEdges, double roundRadius) {
  const char* const kName = "RvCreateFillet::CreateSurfaceByArc";
  return kLog.Guarded(kName, 99L, [&] {
    if (fitToEdges) *fitToEdges = false;
    double tolerances[3];
    yx_GetTol(tolerances);
    double dTol = kDefaultGapTolerance;
    yx_GetTolByIndex(YX_MODEL_TOL_GAP, &dTol);
    ScopedSideCache cache;

    // The sections that both sides can use; a section whose plane misses a side beside it is left out.
    const long first = std::max<long>({startIndex[0], startIndex[1], 0});
    const long last = std::min<long>({endIndex[0], endIndex[1], static_cast<long>(traceSections.size()) - 1});
    std::vector<SectionInfo> placed;
    for (long i = first; i <= last; ++i) {
      SectionInfo info;
      const long code = st_GetSectionInfo(tolerances, dTol, traceSections[i], sides[0], sides[1], &info);
      if (code > 0) {
        kLog.FailedWith(code, "st_GetSectionInfo");
        continue;
      }
      if (code < 0) continue;
      info.m_bUse = false;
      placed.push_back(info);
    }
    if (placed.size() < 2) {
      kLog.Warning("Not enough section info");
      return 2L;
    }

    if (capture) {
      if (const long code = capture(averageWidth, placed)) kLog.FailedWith(code, "st_WriteDebugInput");
    }
    if (const long code =
            st_CreateFilletSurfaceBySectionInfo(tolerances, dTol, traceStep, averageWidth, placed, sides, borderFlags,
                                                frontEdges, surface, fitToEdges, roundRadius)) {
      kLog.Clear(MH_LOG_ERROR, kName, code, "st_CreateFilletSurfaceBySectionInfo");
      return 10L;
    }
    return 0L;
  });
}

}  // namespace mhns::fillet

long RvCreateFillet::CreateSurfaceByArc(double traceStep, bool writeDebugInput, long filletId,
                                        const std::vector<MhwReverseData::Section>& sections, const FilletInfo& info,
                                        const ZarEdgeSequence* sides, const std::vector<bool>* borderFlags,
                                        const ZarEdgeSequence* fTerminals, const tbx::TbmTriangleSet* mesh,
                                        double roundRadius, double refitTolerance, _nf_surf** surface,
                                        bool* fitToEdges) {
  // The placed sections, the sides and the strip are what a replay of this fillet needs, and on a noisy scan what
  // the surface and the face are made from beyond them.
  mhns::fillet::SectionCaptureWriter capture;
  if (writeDebugInput) {
    capture = [&](double averageWidth, const std::vector<mhns::fillet::SectionInfo>& placed) {
      if (const long code = mhns::fillet::st_WriteDebugInput(2, filletId, traceStep, averageWidth, sides[0], sides[1],
                                                             borderFlags[0], borderFlags[1], placed, mesh)) {
        return code;
      }
      std::optional<mhns::fillet::NoisyScanInput> noisy;
      if (mhns::fillet::ScopedNoisyScan::Active()) {
        noisy = {roundRadius, refitTolerance, mhns::fillet::ScopedNoisyScan::Vertices()};
      }
      return mhns::fillet::st_WriteNoisyScanCapture(filletId, noisy ? &*noisy : nullptr);
    };
  }
  return mhns::fillet::st_CreateSurfaceByArc(traceStep, GetAverageWidth(sections), sections, info.iStartIndex,
                                             info.iEndIndex, sides, borderFlags, fTerminals, capture, surface,
                                             fitToEdges, roundRadius);
}
