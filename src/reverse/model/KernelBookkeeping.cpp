// What the model keeps in order in the kernel's body: stitch edges, face colours, the faces of fillets and vertex
// blends, the kernel vertices of boundary vertices and the kernel's fillet attributes.

#include <algorithm>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Fillets.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "vector/Angle.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

constexpr long kBaseRegionFaceColor = 3;
constexpr std::int32_t kFilletFaceRgba[4] = {94, 50, 50, 100};
constexpr std::int32_t kVertexBlendFaceRgba[4] = {100, 100, 88, 100};

/// The settings of the kernel's fillet recognition under which the finished faces are judged.
constexpr double kPresumeRadiusSpread = 0.2;
constexpr double kPresumeSideDegrees = 20.0;
constexpr double kPresumeTangencyDegrees = 15.0;

/// A short curve is at least this many first tolerances long.
constexpr double kShortCurveTolerances = 100.0;

/// Deletes a kernel vertex that no kernel edge uses any more. @return 0; 1 or 2 when the kernel cannot tell or
/// cannot delete it.
long st_DeleteZarVertex(_YX_VERTEX** vertex) {
  MH_VERIFY(vertex != nullptr);
  _YX_EDGE* use = nullptr;
  if (const long code = yx_GetVertexFirstVtxEdg(*vertex, &use)) {
    kLog.Push("st_DeleteZarVertex", code, "yx_GetVertexFirstVtxEdg");
    return 1;
  }
  if (use != nullptr) return 0;
  if (const long code = yx_delvtx(vertex)) {
    kLog.Push("st_DeleteZarVertex", code, "yx_delvtx");
    return 2;
  }
  return 0;
}

}  // namespace

// ==== Stitch edges ====

void MhwReverseData::MarkStitchEdge(_YX_EDGE* edge) {
  if (m_pzStitchEdgeGroup == nullptr) {
    _YX_BODY* body = nullptr;
    yx_GetCurrentBody(&body);
    if (body == nullptr) {
      kLog.Failed("current body is null!");
      return;
    }
    long largestId = 0;
    if (const long code = yx_MaxAttrIdOwner(body, &largestId)) {
      kLog.FailedWith(code, "yx_MaxAttrIdOwner");
      return;
    }
    if (const long code = yx_CreateBodyGroup2(largestId + 1, body, nullptr, 0, nullptr, &m_pzStitchEdgeGroup)) {
      m_pzStitchEdgeGroup = nullptr;
      kLog.FailedWith(code, "yx_CreateBodyGroup2");
      return;
    }
  }
  if (const long code = yx_AttachAttribute(edge, m_pzStitchEdgeGroup); code > 0) {
    kLog.FailedWith(code, "yx_AttachAttribute");
  }
}

void MhwReverseData::UnmarkStitchEdge(_YX_EDGE* edge) {
  if (m_pzStitchEdgeGroup == nullptr) return;
  long separated = 0;
  if (const long code = yx_SeparateAttribute(edge, m_pzStitchEdgeGroup, &separated)) {
    kLog.FailedWith(code, "yx_SeparateAttribute");
  }
}

void MhwReverseData::ClearStitchEdges() {
  if (m_pzStitchEdgeGroup == nullptr) return;
  yx_delatr(&m_pzStitchEdgeGroup);
  m_pzStitchEdgeGroup = nullptr;
}

void MhwReverseData::CollectStitchEdges(std::vector<_YX_EDGE*>* edges) const {
  if (edges == nullptr) {
    kLog.Failed("argument null");
    return;
  }
  if (m_pzStitchEdgeGroup == nullptr) return;
  KernelArray<_YX_EDGE*> members;
  if (const long code = yx_GetBodyGroupData(m_pzStitchEdgeGroup, nullptr, members.countOut(), nullptr, members.out())) {
    kLog.FailedWith(code, "yx_GetBodyGroupData");
    return;
  }
  edges->assign(members.begin(), members.end());
}

// ==== Face colours and faces ====

long MhwReverseData::GetBaseRegionFaceColor() { return kBaseRegionFaceColor; }

long MhwReverseData::GetFilletFaceColor() {
  return kLog.Guarded("MhwReverseData::GetFilletFaceColor", -1L, [] { return ConvertRgbToId(kFilletFaceRgba); });
}

long MhwReverseData::GetVertexBlendFaceColor() {
  return kLog.Guarded("MhwReverseData::GetVertexBlendFaceColor", -1L,
                      [] { return ConvertRgbToId(kVertexBlendFaceRgba); });
}

bool MhwReverseData::RemoveZarFilletFaceAll() {
  for (MhwFillet& fillet : m_vzFillet) {
    if (!fillet.RemoveZarFaceArray()) return kLog.Failed("");
  }
  return true;
}

bool MhwReverseData::RemoveZarVertexBlendFaceAll() {
  for (auto& [id, blend] : m_mapVertexBlend) {
    if (!blend.RemoveZarFaceArray()) kLog.Failed("");
  }
  return true;
}

// ==== Boundary vertices in the kernel ====

long MhwReverseData::RemoveBoundaryVertex(int id) {
  RvBoundaryVertex& vertex = m_vzBoundaryVertex[id];
  if (!vertex.GetAroundBoundaryEdgeIDList().empty()) return 1;
  vertex.SetType(RvBoundaryVertex::Type_Invalid);
  _YX_VERTEX* kernelVertex = vertex.GetZarVertex();
  if (kernelVertex == nullptr) return 0;
  vertex.SetZarVertex(nullptr);
  if (const long code = st_DeleteZarVertex(&kernelVertex)) {
    kLog.Push("MhwReverseData::RemoveBoundaryVertex", code, "st_DeleteZarVertex");
    return 1;
  }
  return 0;
}

// ==== Fillet attributes ====

bool MhwReverseData::AttachSpFilletAll(double maxRadius, double minAngleDegrees) {
  sp_SetSwitch2CheckMaxDisplacementFromOrg(0);
  sp_SetTolMaxCenterAngle4Detection(-1.0);
  sp_SetRestrictedConvexityFlag(0);

  for (const MhwFillet& fillet : m_vzFillet) {
    for (_YX_FACE* face : fillet.GetZarFaceArray()) {
      if (mhns::Cancelled()) return false;
      _YX_TFACE* use = nullptr;
      if (yx_GetFaceFirstTFace(face, &use) == 0) yx_SetTFaceDirection(use, 1);
      long found = 0;
      if (const long code = sp_PresumeFaceToBeFillet(face, kPresumeRadiusSpread, kPresumeSideDegrees,
                                                     kPresumeTangencyDegrees, &found)) {
        kLog.FailedWith(code, "sp_PresumeFaceToBeFillet");
        continue;
      }
      if (found == 0) continue;
      _YX_ATTR* attribute = nullptr;
      if (const long code = sp_GetRelatedFilletFaceAttr(face, &attribute)) {
        kLog.FailedWith(code, "sp_GetRelatedFilletFaceAttr");
      }
      if (attribute == nullptr) continue;
      double radius = 0.0;
      double angle = 0.0;
      if (const long code = sp_GetInfoFilletFaceAttr(attribute, nullptr, &radius, &angle, nullptr)) {
        kLog.FailedWith(code, "sp_GetInfoFilletFaceAttr");
        continue;
      }
      if (radius > maxRadius || angle * kDegreesPerRadian < minAngleDegrees) {
        if (const long code = sp_RemoveFilletFaceAttr(3.0, &attribute)) {
          kLog.FailedWith(code, "sp_RemoveFilletFaceAttr");
        }
      } else if (const long code = sp_CreateFilletAttr(1, &face, nullptr)) {
        kLog.FailedWith(code, "sp_CreateFilletAttr");
      }
    }
  }

  for (const auto& [id, blend] : m_mapVertexBlend) {
    const std::vector<_YX_FACE*>& faces = blend.GetZarFaceArray();
    if (faces.empty()) continue;
    KernelArray<_YX_FACE*> connected;
    if (const long code = yx_GetFacesAllConnectedFaces(static_cast<long>(faces.size()), faces.data(), 1,
                                                       connected.countOut(), connected.out())) {
      kLog.FailedWith(code, "yx_GetFacesAllConnectedFaces");
      continue;
    }
    for (_YX_FACE* neighbour : connected) {
      _YX_ATTR* attribute = nullptr;
      if (const long code = sp_GetRelatedFilletFaceAttr(neighbour, &attribute)) {
        kLog.FailedWith(code, "sp_GetRelatedFilletFaceAttr");
      }
      if (attribute == nullptr) continue;
      for (_YX_FACE* face : faces) {
        if (const long code = sp_CreateFilletCornerAttr(face, nullptr)) {
          kLog.FailedWith(code, "sp_CreateFilletCornerAttr");
        }
      }
      break;
    }
  }
  return true;
}

void MhwReverseData::GetShortCurveLen(const double* tolerances, double& length) {
  yx_GetTolByIndex(5, &length);
  length = std::max(length, kShortCurveTolerances * tolerances[0]);
}
