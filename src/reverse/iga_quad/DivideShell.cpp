// A shell divided by a plane through two picked points: every face is cut, and the cuts that pass neither point are
// joined back.

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/EdgeUses.h"
#include "kernel/Editing.h"
#include "kernel/FaceDivision.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaCreateEdgeAndDivideShell.h"
#include "reverse/ZarElementPtr.h"
#include "reverse/iga_quad/DivideSteps.h"
#include "vector/hx.h"

namespace mhns::iga_quad {

namespace {

constexpr mhns::LogSource kLog("reverse/IgaCreateEdgeAndDivideShell");

/// A curve through more than two points none of whose pieces divides its face.
constexpr long kDividedNothing = 6;
constexpr const char* kPlaneMode = "LF_DivideFaceByPlaneConnecting2Points";

/// The kernel decides the tolerance of the cut.
constexpr double kKernelCutTolerance = -1.0;

long st_Pushed(long result, long code, const char* what) {
  kLog.Push(kPlaneMode, code, what);
  return result;
}

long st_IndexOf(const void* element) {
  long index = 0;
  yx_getidx(element, &index);
  return index;
}

/// The new edges in chains of edges that meet at their vertices; chains by smallest edge index, each in ascending
/// index order.
long st_GroupingZarEdges(std::vector<_YX_EDGE*> edges, std::vector<std::vector<_YX_EDGE*>>& groups) {
  MhLongUnionFind chains;
  std::map<unsigned long long, _YX_EDGE*> byIndex;
  for (_YX_EDGE* edge : edges) {
    if (edge == nullptr) continue;
    const auto index = static_cast<unsigned long long>(st_IndexOf(edge));
    chains.MakeSet(index);
    byIndex.emplace(index, edge);
  }
  for (_YX_EDGE* edge : edges) {
    if (edge == nullptr) continue;
    _YX_VERTEX* ends[2] = {nullptr, nullptr};
    if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) {
      kLog.Error("yx_GetEdgeVertices", 0L);
      return 1L;
    }
    for (_YX_VERTEX* end : ends) {
      KernelArray<_YX_EDGE*> around;
      yx_GetVertexAllEdge(end, around.countOut(), around.out());
      for (_YX_EDGE* other : around) {
        const auto index = static_cast<unsigned long long>(st_IndexOf(other));
        if (other != edge && byIndex.contains(index)) {
          chains.Unite(static_cast<unsigned long long>(st_IndexOf(edge)), index);
        }
      }
    }
  }
  std::vector<std::vector<unsigned long long>> indexGroups;
  chains.GetGroups(indexGroups);
  groups.clear();
  for (const std::vector<unsigned long long>& group : indexGroups) {
    std::vector<_YX_EDGE*>& chain = groups.emplace_back();
    for (const unsigned long long index : group) chain.push_back(byIndex.at(index));
  }
  return 0L;
}

/// The smallest distance from a point to the curves of a chain.
long st_DistanceToChain(const Vec3& point, const std::vector<_YX_EDGE*>& chain, double* distance) {
  *distance = HUGE_VAL;
  for (_YX_EDGE* edge : chain) {
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) return st_Pushed(11L, code, "yx_GetEdgeGeometryPtr");
    Vec3 foot;
    double t = 0, apart = 0;
    if (const long code = nwCvPrp0(curve, point, foot, &t, &apart)) return st_Pushed(12L, code, "nwCvPrp0");
    if (apart < *distance) *distance = apart;
  }
  return 0L;
}

}  // namespace

long st_JoinAcrossMarkedEdges(_YX_BODY* body, const std::vector<_YX_EDGE*>& removal, double parameter1,
                              double parameter2) {
  long largestId = 0;
  if (const long code = yx_MaxAttrIdBody(body, &largestId)) return st_Pushed(21L, code, "yx_MaxAttrIdBody");
  _YX_ATTR* marks = nullptr;
  if (const long code = yx_CreateAttribute(largestId + 1, YX_ATTR_TEMP_GROUP, body, &marks)) {
    return st_Pushed(22L, code, "yx_CreateAttribute");
  }
  struct AttributeHolder {
    _YX_ATTR* attribute;
    ~AttributeHolder() {
      if (attribute) yx_delatr(&attribute);
    }
  } const held{marks};
  for (_YX_EDGE* edge : removal) {
    if (const long code = yx_AttachAttribute(edge, marks); code > 0) {
      return st_Pushed(23L, code, "yx_AttachAttribute");
    }
  }
  for (std::size_t pass = 0; pass < removal.size(); ++pass) {
    KernelArray<void*> marked;
    if (const long code = yx_GetAttrAllElements(marks, marked.countOut(), marked.out())) {
      return st_Pushed(24L, code, "yx_GetAttrAllElements");
    }
    if (marked.empty()) break;
    auto* edge = static_cast<_YX_EDGE*>(marked[0]);
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) {
      return st_Pushed(25L, code, "yx_GetEdgeAllFace");
    }
    bool joined = false;
    if (faces.size() == 2) {
      long mergeable = 0;
      _SP_MERGE_DATA* data = nullptr;
      if (const long code = sp_CheckMergeableFaces(parameter1, parameter2, 2, faces.begin(), &mergeable, &data)) {
        return st_Pushed(26L, code, "sp_CheckMergeableFaces");
      }
      if (mergeable == 1) {
        if (const long code = sp_MergeMergeableFaces(data)) return st_Pushed(27L, code, "sp_MergeMergeableFaces");
        joined = true;
      }
    }
    // An edge that stays would be met first again in every later pass.
    if (!joined) {
      long separated = 0;
      yx_SeparateAttribute(edge, marks, &separated);
    }
  }
  return 0L;
}

long LF_DivideFaceByPlaneConnecting2Points(const double* tolerances, double maxDistToCut, double parameter1,
                                           double parameter2, const std::vector<_YX_FACE*>& faces,
                                           const std::vector<_fw_vec>& points) {
  return kLog.GuardedKeepingStack(kPlaneMode, mhns::kUnexpectedException, [&]() -> long {
    _YX_BODY* body = nullptr;
    if (const long code = yx_GetElementBody(faces[0], &body)) return st_Pushed(20L, code, "yx_GetElementBody");

    // The feet of the points and the normals there.
    Vec3 feet[2], normals[2];
    for (int i = 0; i < 2; ++i) {
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(faces[i], &surface)) {
        return st_Pushed(1L, code, "yx_GetFaceSurfGeometryPtr");
      }
      double u = 0, v = 0, distance = 0;
      if (const long code = nfSfPrp0(surface, points[i], feet[i], &u, &v, &distance)) {
        return st_Pushed(2L, code, "nfSfPrp0");
      }
      const double at[2] = {u, v};
      Vec3 normal;
      if (const long code = gm_GetVectorsOnSrf(tolerances, surface, at, nullptr, nullptr, nullptr, normal)) {
        return st_Pushed(3L, code, "gm_GetVectorsOnSrf");
      }
      if (const long code = hxVecUnt(tolerances[1], normal, normals[i])) return st_Pushed(4L, code, "hxVecUnt");
    }

    // The plane through both feet that holds their mean normal, so that it stands across the surface.
    const Vec3 chord = feet[1] - feet[0];
    const Vec3 middle = (feet[0] + feet[1]) * 0.5;
    Vec3 across[2];
    for (int i = 0; i < 2; ++i) {
      if (const long code = g_ProjectVectorOnPlane(tolerances[1], normals[i].data(), chord.data(), across[i].data())) {
        return st_Pushed(5L, code, "g_ProjectVectorOnPlane");
      }
    }
    Vec3 planeNormal;
    if (const long code = hxVecUnt(tolerances[1], Cross((across[0] + across[1]) * 0.5, chord), planeNormal)) {
      return st_Pushed(6L, code, "hxVecUnt");
    }

    // Every face of the shells of the first face, cut.
    KernelArray<_YX_SHELL*> shells;
    if (const long code = yx_GetFaceRelatedShell(faces[0], shells.countOut(), shells.out())) {
      return st_Pushed(7L, code, "yx_GetFaceRelatedShell");
    }
    std::set<ZarElementPtr<_YX_FACE>> shellFaces;
    for (_YX_SHELL* shell : shells) {
      KernelArray<_YX_FACE*> inShell;
      if (const long code = yx_GetShellAllFace(shell, inShell.countOut(), inShell.out())) {
        return st_Pushed(8L, code, "yx_GetShellAllFace");
      }
      for (_YX_FACE* face : inShell) shellFaces.insert(ZarElementPtr<_YX_FACE>(face));
    }
    if (shells.empty()) shellFaces.insert(ZarElementPtr<_YX_FACE>(faces[0]));
    std::vector<_YX_FACE*> toCut;
    for (const ZarElementPtr<_YX_FACE>& face : shellFaces) toCut.push_back(face.Get());
    KernelArray<_YX_EDGE*> cuts;
    if (const long code =
            yx_DivideFacesByPlane(kKernelCutTolerance, middle, planeNormal, static_cast<long>(toCut.size()),
                                  toCut.data(), cuts.countOut(), cuts.out())) {
      return st_Pushed(9L, code, "yx_DivideFacesByPlane");
    }
    std::vector<std::vector<_YX_EDGE*>> chains;
    if (const long code = st_GroupingZarEdges({cuts.begin(), cuts.end()}, chains)) {
      return st_Pushed(10L, code, "st_GroupingZarEdges");
    }

    // The chain nearest each point; the farther point keeps its own only within reach.
    long nearest[2] = {-1, -1};
    double nearestDistance[2] = {-1.0, -1.0};
    for (int i = 0; i < 2; ++i) {
      double best = HUGE_VAL;
      for (std::size_t j = 0; j < chains.size(); ++j) {
        double distance = HUGE_VAL;
        if (const long code = st_DistanceToChain(feet[i], chains[j], &distance)) return code;
        if (distance < best) {
          best = distance;
          nearest[i] = static_cast<long>(j);
          nearestDistance[i] = distance;
        }
      }
    }
    if (nearest[0] != nearest[1]) {
      if (nearestDistance[0] > nearestDistance[1]) {
        std::swap(nearest[0], nearest[1]);
        std::swap(nearestDistance[0], nearestDistance[1]);
      }
      if (nearestDistance[1] > maxDistToCut) nearest[1] = nearest[0];
    }
    std::vector<_YX_EDGE*> removal;
    for (std::size_t j = 0; j < chains.size(); ++j) {
      if (static_cast<long>(j) == nearest[0] || static_cast<long>(j) == nearest[1]) continue;
      removal.insert(removal.end(), chains[j].begin(), chains[j].end());
    }
    if (!removal.empty()) {
      if (const long code = st_JoinAcrossMarkedEdges(body, removal, parameter1, parameter2)) return code;
    }
    if (const long code = yx_MapOneFaceToOneSrfInBody(body)) {
      kLog.Clear(MH_LOG_WARNING, kPlaneMode, code, "yx_MapOneFaceToOneSrfInBody");
    }
    return 0L;
  });
}

long LF_DivideFaceByCurveOnSurface(_YX_FACE* face, const std::vector<_YX_EDGE*>& edges) {
  constexpr const char* kName = "LF_DivideFaceByCurveOnSurface";
  return kLog.GuardedKeepingStack(kName, mhns::kUnexpectedException, [&]() -> long {
    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      return kLog.Push(kName, code, "yx_GetFaceSurfGeometryPtr"), 1L;
    }
    if (const long code = yx_AddFaceFFIEdge(face, static_cast<long>(edges.size()), edges.data())) {
      return kLog.Push(kName, code, "yx_AddFaceFFIEdge"), 2L;
    }
    if (const long code = yx_DivideFacesAndHealAroundFFIEdges(1, &face)) {
      return kLog.Push(kName, code, "yx_DivideFacesAndHealAroundFFIEdges"), 3L;
    }
    return 0L;
  });
}

long LF_DivideFaceByCurveConnectingNPoints(const std::vector<_YX_FACE*>& faces, const std::vector<_fw_vec>& points) {
  constexpr const char* kName = "LF_DivideFaceByCurveConnectingNPoints";
  return kLog.GuardedKeepingStack(kName, mhns::kUnexpectedException, [&]() -> long {
    _YX_BODY* body = nullptr;
    if (const long code = yx_GetElementBody(faces[0], &body)) return kLog.Push(kName, code, "yx_GetElementBody"), 1L;
    long lastEdgeBefore = 0;
    if (const long code = yx_GetBodyMaxElementIndex(body, YX_EDGE_TYPE, &lastEdgeBefore)) {
      return kLog.Push(kName, code, "yx_GetBodyMaxElementIndex"), 2L;
    }
    std::vector<double> coordinates;
    for (const _fw_vec& point : points) coordinates.insert(coordinates.end(), {point.x, point.y, point.z});
    KernelArray<_YX_EDGE*> wire;
    KernelArray<_YX_FACE*> wireFaces;
    if (const long code =
            en_CreateWireFrameFromPointOnFace(static_cast<long>(points.size()), coordinates.data(), faces.data(), 0, 0,
                                              wire.countOut(), wire.out(), wireFaces.out())) {
      return kLog.Push(kName, code, "en_CreateWireFrameFromPointOnFace"), 3L;
    }
    std::map<ZarElementPtr<_YX_FACE>, std::vector<_YX_EDGE*>> onFace;
    for (std::size_t k = 0; k < wire.size(); ++k) {
      if (wireFaces[k] != nullptr) onFace[ZarElementPtr<_YX_FACE>(wireFaces[k])].push_back(wire[k]);
    }
    for (const auto& [face, edges] : onFace) {
      if (const long code = LF_DivideFaceByCurveOnSurface(face.Get(), edges)) {
        return kLog.Push(kName, code, "LF_DivideFaceByCurveOnSurface"), 4L;
      }
    }
    if (const long code = yx_MapOneFaceToOneSrfInBody(body)) {
      kLog.Clear(MH_LOG_WARNING, kName, code, "yx_MapOneFaceToOneSrfInBody");
    }
    long lastEdgeAfter = 0;
    if (const long code = yx_GetBodyMaxElementIndex(body, YX_EDGE_TYPE, &lastEdgeAfter)) {
      return kLog.Push(kName, code, "yx_GetBodyMaxElementIndex"), 5L;
    }
    // Whether a division took any piece of the wire laid on a face: none does where each piece misses its face's
    // loops at an end, and the faces are as they were.
    bool divided = false;
    for (std::size_t k = 0; k < wire.size() && !divided; ++k) {
      long uses = 0;
      divided = wireFaces[k] != nullptr && yx_GetEdgeAllUvc(wire[k], &uses, nullptr) == 0 && uses > 0;
    }
    // The pieces of the wire that no division took.
    std::vector<_YX_EDGE*> unused;
    for (long id = lastEdgeBefore + 1; id <= lastEdgeAfter; ++id) {
      void* found = nullptr;
      if (yx_SearchElementByIdInBody(body, YX_EDGE_TYPE, id, &found) != 0 || found == nullptr) continue;
      auto* edge = static_cast<_YX_EDGE*>(found);
      long uses = 0;
      if (const long code = yx_GetEdgeAllUvc(edge, &uses, nullptr)) {
        kLog.Clear(MH_LOG_WARNING, kName, code, "yx_GetEdgeAllUvc");
        uses = 0;
      }
      if (uses == 0) unused.push_back(edge);
    }
    for (_YX_EDGE* edge : unused) yx_dlega2(1, 1, edge);
    if (!divided) {
      kLog.Warning(
          "The curve through the points meets the loops of none of their faces at both ends and divides nothing");
      return kDividedNothing;
    }
    return 0L;
  });
}

}  // namespace mhns::iga_quad

long IgaCreateEdgeAndDivideShell::Divide(const double* tolerances, double maxDistToCut, const Option& option,
                                         const std::vector<_YX_FACE*>& faces, const std::vector<_fw_vec>& points, long,
                                         const char*) {
  return mhns::iga_quad::kLog.Guarded("IgaCreateEdgeAndDivideShell::Divide", mhns::kUnexpectedException, [&]() -> long {
    if (points.size() != faces.size()) {
      mhns::iga_quad::kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                                 "Verification failed: !vzPoint.size() == vpzFace.size()");
    }
    if (points.size() < 2) {
      mhns::iga_quad::kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !vzPoint.size() >= 2");
    }
    if (points.size() == 2) {
      return mhns::iga_quad::LF_DivideFaceByPlaneConnecting2Points(tolerances, maxDistToCut, option.dMergeCheckParam1,
                                                                   option.dMergeCheckParam2, faces, points);
    }
    return mhns::iga_quad::LF_DivideFaceByCurveConnectingNPoints(faces, points);
  });
}
