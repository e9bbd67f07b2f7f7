#include <algorithm>
#include <set>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Healing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

// Recomputing the network's kernel edges from the faces that meet there, with chosen faces kept as they are.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");
constexpr long kCancelled = -1;

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// Marks faces of one body as not to be changed while it lives, and takes the marks out again when it goes.
class st_AutoForbidChangeFaces {
 public:
  st_AutoForbidChangeFaces() = default;
  st_AutoForbidChangeFaces(const st_AutoForbidChangeFaces&) = delete;
  st_AutoForbidChangeFaces& operator=(const st_AutoForbidChangeFaces&) = delete;
  ~st_AutoForbidChangeFaces() { UnlinkForbidChangeAttr(); }

  void MarkFaceToForbidChange(_YX_FACE* face) {
    kLog.Traced("st_AutoForbidChangeFaces::MarkFaceToForbidChange", [&] {
      _YX_BODY* owner = nullptr;
      MH_CHECKED(yx_GetElementBody, face, &owner);
      MH_VERIFY(owner != nullptr);
      if (!m_pzBody) {
        // The marks of an earlier guard would be taken out with this one's.
        long count = 0;
        MH_CHECKED(yx_GetAllAttributeTypeOwner, owner, YX_ATTR_FORBID_CHANGE, &count, nullptr);
        MH_VERIFY(count == 0);
        m_pzBody = owner;
      }
      MH_VERIFY(m_pzBody == owner);
      MH_CHECKED(yx_MarkForbidChangeFace, face);
    });
  }

  template <class Range>
  void MarkFaceToForbidChange(const Range& faces) {
    for (_YX_FACE* face : faces) MarkFaceToForbidChange(face);
  }

  void SetForbidChangeAttrRelatedElem() {
    kLog.Traced("st_AutoForbidChangeFaces::SetForbidChangeAttrRelatedElem", [&] {
      if (m_pzBody) MH_CHECKED(yx_SetForbidChangeAttrRelatedElemInBody, m_pzBody);
    });
  }

  void UnlinkForbidChangeAttr() noexcept {
    static constexpr const char* kName = "st_AutoForbidChangeFaces::UnlinkForbidChangeAttr";
    kLog.Guarded(kName, [&] {
      if (!m_pzBody) return;
      MH_CHECKED(yx_RemoveForbidChangeAttrRelatedElemInBody, m_pzBody);
      KernelArray<_YX_ATTR*> marks;
      MH_CHECKED(yx_GetAllAttributeTypeOwner, m_pzBody, YX_ATTR_FORBID_CHANGE, marks.countOut(), marks.out());
      for (std::size_t k = 0; k < marks.size(); ++k) {
        if (const long code = yx_delatr(&marks[k])) kLog.WarningWith(code, "yx_delatr");
      }
      m_pzBody = nullptr;
    });
  }

 private:
  _YX_BODY* m_pzBody = nullptr;
};

long st_SetEdgeFacesBoundaryFlag(const double* tolerances, const std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("st_SetEdgeFacesBoundaryFlag", mhns::kUnexpectedException, [&]() -> long {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetEdgesAllConnectedFaces(static_cast<long>(edges.size()), edges.data(), 0,
                                                       faces.countOut(), faces.out())) {
      kLog.Push("st_SetEdgeFacesBoundaryFlag", code, "yx_GetEdgesAllConnectedFaces");
      return 1L;
    }
    for (_YX_FACE* face : faces) {
      if (const long code = yx_SetBoundaryFlagToFace(tolerances, face))
        kLog.WarningWith(code, "yx_SetBoundaryFlagToFace");
    }
    return 0L;
  });
}

/// Heals each edge from its faces, then refines the vertices at their ends and bends the curves of all edges there
/// onto them. Kernel failures are logged and passed over. Polls for a cancel before each edge, whose healing lays the
/// uv curves of its faces afresh. @return 0; kCancelled, with the edges before it healed; 99 after an exception.
long st_RecalcEdgesByIntersection(const double* tolerances, const std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("st_RecalcEdgesByIntersection", mhns::kUnexpectedException, [&] {
    if (const long code = st_SetEdgeFacesBoundaryFlag(tolerances, edges)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_RecalcEdgesByIntersection", code, "st_SetEdgeFacesBoundaryFlag");
    }
    std::set<_YX_VERTEX*, HandleLess> vertices;
    for (_YX_EDGE* edge : edges) {
      if (mhns::Cancelled()) return kCancelled;
      if (!kLog.Assert(edge != nullptr)) continue;
      if (const long code = hl_Heal1Edge(tolerances, edge)) kLog.WarningWith(code, "hl_Heal1Edge");
      _YX_VERTEX* ends[2] = {nullptr, nullptr};
      if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        continue;
      }
      for (_YX_VERTEX* end : ends) {
        if (end) vertices.insert(end);
      }
    }
    std::set<_YX_EDGE*, HandleLess> atVertices;
    for (_YX_VERTEX* vertex : vertices) {
      int moved = 0;
      if (const long code = hl_RefineVertexCod(tolerances, vertex, &moved)) {
        kLog.FailedWith(code, "hl_RefineVertexCod");
        continue;
      }
      KernelArray<_YX_EDGE*> around;
      if (yx_GetVertexAllEdge(vertex, around.countOut(), around.out()) != 0) {
        kLog.Failed("yx_GetVertexAllEdge");
        continue;
      }
      atVertices.insert(around.begin(), around.end());
    }
    for (_YX_EDGE* edge : atVertices) {
      if (const long code = yx_AdjustCurveTerminalToVertex(tolerances, 1, 0, 0, 0, edge)) {
        kLog.FailedWith(code, "yx_AdjustCurveTerminalToVertex");
      }
    }
    return 0L;
  });
}

bool st_TouchesLockedFace(const KernelArray<_YX_FACE*>& faces, const std::set<_YX_FACE*>& locked) {
  return std::any_of(faces.begin(), faces.end(), [&](_YX_FACE* face) { return locked.count(face) != 0; });
}

}  // namespace

long MhwReverseUtil::RecalcEdge(const double* tolerances, const std::vector<BoundaryEdge::Type>& types,
                                const MhwReverseData& model, bool segmentRegions, bool singleFaceEdges,
                                const std::set<_YX_FACE*>& lockedFaces) {
  return kLog.Guarded("RecalcEdge", mhns::kUnexpectedException, [&]() -> long {
    std::set<_YX_FACE*> locked = lockedFaces;
    if (!segmentRegions) {
      std::vector<_YX_FACE*> segmented;
      const long collected = CollectSegmentRegionFaces(model, segmented);
      MH_VERIFY(collected == 0);
      locked.insert(segmented.begin(), segmented.end());
    }

    std::vector<_YX_EDGE*> edges;
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid() || std::ranges::find(types, edge.GetType()) == types.end()) continue;
      for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
        _YX_EDGE* const kernelEdge = directed.GetEdge();
        if (!kernelEdge) continue;
        KernelArray<_YX_FACE*> faces;
        yx_GetEdgeAllFace(kernelEdge, faces.countOut(), faces.out());
        if (!singleFaceEdges && faces.size() == 1) continue;
        if (st_TouchesLockedFace(faces, locked)) continue;
        edges.push_back(kernelEdge);
      }
    }
    if (edges.empty()) return 0L;

    long code = 0;
    {
      st_AutoForbidChangeFaces guard;
      guard.MarkFaceToForbidChange(locked);
      guard.SetForbidChangeAttrRelatedElem();
      code = st_RecalcEdgesByIntersection(tolerances, edges);
    }
    if (code == kCancelled) return kCancelled;
    if (code != 0) {
      kLog.FailedWith(code, "st_RecalcEdgesByIntersection");
      return 1L;
    }
    return 0L;
  });
}

long MhwReverseUtil::RecalcEdge(const double* tolerances, const std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("MhwReverseUtil::RecalcEdge", mhns::kUnexpectedException, [&]() -> long {
    if (const long code = st_RecalcEdgesByIntersection(tolerances, edges)) {
      if (code == kCancelled) return kCancelled;
      kLog.FailedWith(code, "st_RecalcEdgesByIntersection");
      return 1L;
    }
    return 0L;
  });
}

long MhwReverseUtil::RecalcFilletFTerminalEdge(const double* tolerances, const MhwReverseData& model) {
  return kLog.Guarded("RecalcFilletFTerminalEdge", mhns::kUnexpectedException, [&]() -> long {
    std::vector<_YX_EDGE*> edges;
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.GetType() != BoundaryEdge::Border) continue;
      if (edge.GetRegionType(0) != MhwReverseDataDef::RegionType_Fillet &&
          edge.GetRegionType(1) != MhwReverseDataDef::RegionType_Fillet) {
        continue;
      }
      for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) edges.push_back(directed.GetEdge());
    }
    if (const long code = st_RecalcEdgesByIntersection(tolerances, edges)) {
      if (code == kCancelled) return kCancelled;
      kLog.FailedWith(code, "st_RecalcEdgesByIntersection");
      return 1L;
    }
    return 0L;
  });
}

long MhwReverseUtil::ReplaceBrepEdgeGeometryByPolyline(const double* tolerances, const MhwReverseData& model) {
  return kLog.Guarded("ReplaceBrepEdgeGeometryByPolyline", mhns::kUnexpectedException, [&] {
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid() || edge.GetZarEdgeArray().size() != 1) continue;
      const MhwPolyline polyline = edge.GetPolyline();
      tbx::TbmAutoNwCurvPtr curve;
      // A polyline without a curve leaves the edge as it is.
      if (polyline.CreateNbc(tolerances, curve.Out(), false, false, true, 1.0) != 0 || !curve) continue;
      // The polyline runs along the boundary edge, which may use its kernel edge backwards.
      const ZarEdgeDir& directed = edge.GetZarEdgeArray().front();
      if (directed.m_dir == YX_DIR_AGAINST && nwRevNbs(curve.Get(), nullptr) != 0) continue;
      _YX_CURVE* element = nullptr;
      if (yx_GetEdgeCurve(directed.GetEdge(), &element) != 0) continue;
      yx_ReplaceCurveGeometry(element, curve.Get());
    }
    return 0L;
  });
}
