// The model's loops that make the faces of its fillets and fill its vertex blends, with the result log, the notes and
// dumps of a debug run, the process meter and cancellation.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/ProcessMeter.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvRegion.h"
#include "reverse/RvResultLog.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarNoteBuilder.h"
#include "reverse/ZarTempElementGroup.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using SharpEdgeGroup = tbx::TbuRefCountPtr<ZarTempElementGroup<_YX_EDGE*>>;

/// Numbers the calls of the fillet loop, for the names of its dumps; not synchronised, like the run it counts.
long s_nFilletFaceCalls = 0;

/// The fillet loop moves the meter over this share of its range; the sewing of fake fillets takes the rest.
constexpr double kFilletShareOfProgress = 5.0;

void st_DumpModel(const char* stage, long call) {
  const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
  if (directory.empty()) return;
  mhns::g_WriteWnfForDebug(mhns::Format("%s/%s%ld.wnf", directory.c_str(), stage, call).c_str());
}

/// A note in the body beside the region, about its faces. Only for debugging: a failure is reported and passed over.
void st_MakeNote(const std::string& label, const tbx::TbmTriangleSet* mesh, const std::vector<_YX_FACE*>& faces,
                 double red, double green, double blue) {
  kLog.Guarded("st_MakeNote", [&] {
    mhns::ZarNoteBuilder note(label);
    if (mesh != nullptr) note.SetGeometryByPolygonSet(mesh);
    for (_YX_FACE* face : faces) {
      if (_W3_ELEMENT* element = mhns::ZarNoteBuilder::GetElementFromBrepElement(face)) {
        note.relatedElements().push_back(element);
      }
    }
    note.SetColor(red, green, blue, 1.0);
    note.Create();
  });
}

/// The kernel edges of every boundary edge that lies on a sharp border edge; null when there is none.
SharpEdgeGroup st_CreateSharpEdgeGroup(MhwReverseData& data) {
  return kLog.Guarded("st_CreateSharpEdgeGroup", SharpEdgeGroup(), [&] {
    std::vector<_YX_EDGE*> edges;
    for (const MhwReverseData::BoundaryEdge& edge : data.GetBoundaryEdgeArray()) {
      if (!MhwReverseUtil::IsBoundarySharpBorderEdge(data, edge)) continue;
      for (const ZarEdgeDir& kernelEdge : edge.GetZarEdgeArray()) edges.push_back(kernelEdge.GetEdge());
    }
    return edges.empty() ? SharpEdgeGroup() : ZarTempElementGroup<_YX_EDGE*>::Create(edges);
  });
}

/// The largest gap between the kernel edges of the blend's loops and their polylines.
long st_CalcVertexBlendBoundaryLoopGap(const double* tolerances, MhwReverseData& data, const MhwVertexBlend& blend,
                                       double* maxGap) {
  return kLog.Guarded("st_CalcVertexBlendBoundaryLoopGap", mhns::kUnexpectedException, [&]() -> long {
    double largest = 0.0;
    for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
      std::vector<RvRegion::EdgeUse> uses;
      for (const auto& [id, forward] : blend.GetBoundaryEdgeIDArray(loop)) {
        uses.emplace_back(static_cast<std::int32_t>(id), forward ? 1 : -1);
      }
      double gap = 0.0;
      if (const long code = RvCreateRegionFaceUtil::CalcBoundaryLoopGap(tolerances, data, uses, &gap)) {
        kLog.Push("st_CalcVertexBlendBoundaryLoopGap", code, "RvCreateRegionFaceUtil::CalcBoundaryLoopGap");
        return 10;
      }
      largest = std::max(largest, gap);
    }
    if (maxGap != nullptr) *maxGap = largest;
    return 0;
  });
}

}  // namespace

bool MhwReverseData::CreateZarFilletFaceAll(const double* tolerances, _YX_BODY* body,
                                            const MhwReverseInternalSettings& settings, long progressStart,
                                            long progressEnd, RvResultLog* log) {
  yx_SetProcessMeterSub(static_cast<int>(progressStart));
  yx_ActivateProcessMeterSub(0);
  const long call = ++s_nFilletFaceCalls;
  st_DumpModel("CreateZarFilletFaceAll_before", call);

  // With sharp edges extracted, the surface creators must not lean on the kernel edges of the borders.
  MhwFillet::ZarEdgeSet borderEdges;
  if (IsExtractSharpEdge()) {
    for (const BoundaryEdge& edge : GetBoundaryEdgeArray()) {
      if (edge.GetType() != BoundaryEdge::Border) continue;
      for (const ZarEdgeDir& kernelEdge : edge.GetZarEdgeArray()) borderEdges.insert(kernelEdge.GetEdge());
    }
  }

  const double filletCount = static_cast<double>(GetFilletArray().size());
  long built = 0;
  for (MhwFillet& fillet : ModifyFilletArray()) {
    if (fillet.IsDeleted() || (IsPartialReverseMode() && !fillet.IsRelated())) continue;
    if (mhns::Cancelled()) return false;
    kLog.Info(mhns::Format("%ld", fillet.GetID()).c_str());
    if (fillet.GetSectionIDInTrace().size() == 1) {
      kLog.Info("Fake Fillet");
      continue;
    }
    RvAutoRegionResult result(log, RvResultLog::Fillet);
    if (!fillet.CreateZarFilletFace(tolerances, settings, *this, body, borderEdges)) {
      kLog.Failed("Failed in MhwReverseData::Fillet::CreateZarFilletFace.");
    } else {
      result.Commit(fillet.GetZarFaceArray(), fillet.GetFailedFaceCount());
    }
    if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
      st_MakeNote(mhns::Format("Fillet:%ld", fillet.GetID()), fillet.GetSharedMesh(), fillet.GetZarFaceArray(), 0.5,
                  0.25, 0.25);
    }
    ++built;
    mhns::ReportPassPercent(
        static_cast<long>(progressStart + (progressEnd - progressStart) * static_cast<double>(built) /
                                              (kFilletShareOfProgress * filletCount)));
  }
  mhns::ReportPassPercent((progressEnd + 4 * progressStart) / 5);

  for (const MhwFillet& fillet : GetFilletArray()) {
    if (fillet.GetSectionIDInTrace().size() != 1) continue;
    if (!fillet.StitchFakeFillet(*this)) kLog.Failed("");
  }
  st_DumpModel("CreateZarFilletFaceAll_after", call);
  yx_ActivateProcessMeterSub(1);
  yx_SetProcessMeterSub(static_cast<int>(progressEnd));
  return true;
}

bool MhwReverseData::ModifyZarVertexBlendFaceAll(const double* tolerances, const MhwReverseInternalSettings& settings,
                                                 long progressStart, long progressEnd, RvResultLog* log) {
  yx_ActivateProcessMeterSub(0);
  SharpEdgeGroup sharpEdges = st_CreateSharpEdgeGroup(*this);
  const double blendCount = static_cast<double>(GetVertexBlendMap().size());
  long done = 0;
  for (auto& [id, blend] : ModifyVertexBlendMap()) {
    if (blend.IsDeleted() || (IsPartialReverseMode() && !blend.IsRelated())) continue;
    if (const long code = ModifyZarVertexBlendFace(tolerances, sharpEdges, settings, blend, log); code > 0) {
      kLog.FailedWith(code, "ModifyZarVertexBlendFace");
      continue;
    }
    ++done;
    mhns::ReportPassPercent(
        static_cast<long>(progressStart + (progressEnd - progressStart) * static_cast<double>(done) / blendCount));
    if (mhns::Cancelled()) {
      sharpEdges.Reset();
      return false;
    }
  }
  yx_ActivateProcessMeterSub(1);
  sharpEdges.Reset();
  return true;
}

long MhwReverseData::ModifyZarVertexBlendFace(const double* tolerances, const SharpEdgeGroup& sharpEdges,
                                              const MhwReverseInternalSettings& settings, MhwVertexBlend& vertexBlend,
                                              RvResultLog* log) {
  return kLog.Guarded("ModifyZarVertexBlendFace", mhns::kUnexpectedException, [&]() -> long {
    kLog.Info(mhns::Format("vb[%ld]", vertexBlend.GetID()).c_str());
    if (vertexBlend.IsComposite()) return -1;
    if (vertexBlend.GetBoundaryEdgeLoopNum() < 1) return kLog.Error("BoundaryEdgeLoopNum < 1", -3);
    if (vertexBlend.GetBoundaryEdgeIDArray(0).empty()) {
      kLog.Info("Removed VertexBland");
      return -2;
    }
    RvAutoRegionResult result(log, RvResultLog::VertexBlend);
    double gap = -1.0;
    if (const long code = st_CalcVertexBlendBoundaryLoopGap(tolerances, *this, vertexBlend, &gap)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "ModifyZarVertexBlendFace", code, "st_CalcVertexBlendBoundaryLoopGap");
      gap = -1.0;
    } else {
      kLog.Info(mhns::Format("BoundaryLoopGap = %lg", gap).c_str());
    }
    ZarEdgeSequence loop;
    if (!vertexBlend.GetBoundaryLoop(*this, loop)) return kLog.Error("GetBoundaryLoop", 1);
    std::vector<_YX_EDGE*> sharpLoopEdges;
    if (sharpEdges) {
      for (const ZarEdgeDir& edge : loop) {
        if (sharpEdges->IsInclude(edge.GetEdge())) sharpLoopEdges.push_back(edge.GetEdge());
      }
    }
    // A noisy scan's blends may stray from it by a few of its errors; a clean scan's keep to it as before.
    const double scanError = IsNoisyScan() ? GetScanNoise() * GetAverageEdgeLength() : 0.0;
    const long filled = vertexBlend.FillVertexBlend(tolerances, gap, loop, vertexBlend.GetTargetWDMT(), sharpLoopEdges,
                                                    true, settings, nullptr, nullptr, scanError);
    if (MhwVertexBlend::s_DebugLevel > 0) {
      st_MakeNote(mhns::Format("VertexBlend:%ld", vertexBlend.GetID()), vertexBlend.GetTargetWDMT(),
                  vertexBlend.GetZarFaceArray(), 0.5, 0.5, 0.125);
    }
    vertexBlend.SetWDMT(mhns::RvSharedTriangleSet());
    if (filled != 0) {
      // Passed over like a blend without faces, so that the loop over the blends sees the cancel and stops.
      if (mhns::Cancelled()) return -4L;
      return kLog.Error("FillVertexBlend", 3);
    }
    result.Commit(vertexBlend.GetZarFaceArray(), vertexBlend.GetFailedFaceCount());
    return 0;
  });
}
