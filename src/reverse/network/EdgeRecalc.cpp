#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Healing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarPdqChecker.h"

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

/// Two edges of a loop that lie this near each other all along, as a share of the size of the smaller, bound nothing
/// between them, and neither do further edges of the loop no larger than that. A choice: above the gap of up to 0.7 %
/// that is left where the healing laid both sides of a region onto one curve, as on the scanned beast, and below the
/// width of the narrowest strips between two edges that its network makes, 1.2 % of their length.
constexpr double kClosedUpShare = 0.01;

/// Whether the loop bounds nothing: it has two edges that run along each other, and any others are no larger than
/// the distance that they may keep. A loop that passes an edge twice, as along a seam, is left alone.
bool st_IsClosedUp(const double* tolerances, _YX_LOOP* loop) {
  KernelArray<_YX_EDGE*> edges;
  if (yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0 || edges.size() < 2) return false;
  std::vector<_YX_EDGE*> distinct(edges.begin(), edges.end());
  std::ranges::sort(distinct, HandleLess{});
  if (std::ranges::adjacent_find(distinct) != distinct.end()) return false;

  std::vector<std::pair<double, const _nw_curv*>> sides;
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) return false;
    sides.emplace_back(nurbs::BoxOf(curve->controlPoints()).diagonal(), curve);
  }
  std::ranges::stable_sort(sides, std::greater{}, &std::pair<double, const _nw_curv*>::first);
  const double width = kClosedUpShare * sides[1].first;
  if (width <= 0.0 || (sides.size() > 2 && sides[2].first > width)) return false;
  double farthest = 0.0;
  return gm_CalcDistBetweenTwoNbc2(tolerances, width, sides[0].second, sides[1].second, 1, &farthest) == 0 &&
         farthest <= width;
}

struct st_FaceLoop {
  _YX_FACE* face;
  _YX_LOOP* loop;
};

/// The loops of all faces of the edges.
std::vector<st_FaceLoop> st_LoopsOfFacesAlong(const std::vector<_YX_EDGE*>& edges) {
  std::vector<st_FaceLoop> loops;
  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgesAllConnectedFaces(static_cast<long>(edges.size()), edges.data(), 0, faces.countOut(), faces.out()))
    return loops;
  for (_YX_FACE* face : faces) {
    KernelArray<_YX_LOOP*> ofFace;
    if (yx_GetFaceAllLoop(face, ofFace.countOut(), ofFace.out()) != 0) continue;
    for (_YX_LOOP* loop : ofFace) loops.push_back({face, loop});
  }
  return loops;
}

/// The curves of edges and the points of vertices as they were before they were recomputed, to be given back to a
/// loop that the recomputation closes up.
class st_Originals {
 public:
  void Keep(_YX_EDGE* edge) {
    tbx::TbmAutoNwCurvPtr copy;
    if (!m_curves.contains(edge) && yx_CopyEdgeGeometry(edge, copy.Out()) == 0 && copy)
      m_curves.emplace(edge, std::move(copy));
  }
  void Keep(_YX_VERTEX* vertex) {
    Vec3 point;
    if (!m_points.contains(vertex) && yx_GetVertexGeometry(vertex, point) == 0) m_points.emplace(vertex, point);
  }

  /// Gives the edges of the loop and their vertices what they had. @return the vertices given back.
  std::vector<_YX_VERTEX*> GiveBack(_YX_LOOP* loop) const {
    std::vector<_YX_VERTEX*> given;
    KernelArray<_YX_EDGE*> edges;
    if (yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0) return given;
    for (_YX_EDGE* edge : edges) {
      if (const auto kept = m_curves.find(edge); kept != m_curves.end()) {
        if (const long code = yx_ReplaceEdgeGeometry(edge, kept->second.Get()))
          kLog.FailedWith(code, "yx_ReplaceEdgeGeometry");
      }
      _YX_VERTEX* ends[2] = {nullptr, nullptr};
      if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) continue;
      for (_YX_VERTEX* end : ends) {
        const auto kept = end ? m_points.find(end) : m_points.end();
        if (kept == m_points.end()) continue;
        if (const long code = yx_ReplaceVertexGeometry(end, kept->second))
          kLog.FailedWith(code, "yx_ReplaceVertexGeometry");
        given.push_back(end);
      }
    }
    return given;
  }

 private:
  std::map<_YX_EDGE*, tbx::TbmAutoNwCurvPtr, HandleLess> m_curves;
  std::map<_YX_VERTEX*, Vec3, HandleLess> m_points;
};

/// Bends the curves of all edges at the vertices so that they end there.
void st_AdjustEdgesAt(const double* tolerances, const std::set<_YX_VERTEX*, HandleLess>& vertices) {
  std::set<_YX_EDGE*, HandleLess> atVertices;
  for (_YX_VERTEX* vertex : vertices) {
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
}

/// Each edge healed from its faces lies where their surfaces meet. Where all edges of a region run between the same
/// two faces, as round a flat island in a curved face, the surfaces meet along one curve, and the region's sides all
/// go onto it: its loop, and the hole of the face round it, then bound nothing. Such a loop keeps its edges and
/// vertices as they were; one that bounded nothing before is left as it is.
void st_GiveBackClosedUpLoops(const double* tolerances, const std::vector<st_FaceLoop>& loops,
                              const std::set<_YX_LOOP*, HandleLess>& closedBefore, const st_Originals& originals) {
  std::set<_YX_VERTEX*, HandleLess> given;
  for (const auto& [face, loop] : loops) {
    if (closedBefore.contains(loop) || !st_IsClosedUp(tolerances, loop)) continue;
    kLog.Info(mhns::Format("The recomputed edges of a loop of face %ld run along each other; they stay as they were",
                           ElementIndex(face))
                  .c_str());
    for (_YX_VERTEX* vertex : originals.GiveBack(loop)) given.insert(vertex);
  }
  st_AdjustEdgesAt(tolerances, given);
}

/// Whether a loop of the face crosses itself or another in the face's parameters, as the check of a body finds it,
/// farther than the point tolerance from every corner, or nearer to one at which the loop doubles back: a reader of the
/// file takes a face for unsound where two of its edges cross nearer to their vertex than the check of a body looks. A
/// face that cannot be checked is logged and counts as one whose loops do not cross.
bool st_HasCrossedLoop(const double* tolerances, _YX_FACE* face) {
  return kLog.Guarded("st_HasCrossedLoop", false, [&] {
    void* const entities[1] = {face};
    return mhns::ZarPdqChecker::CheckErrorEntities(1, entities, YX_CHECK_CROSSED_LOOP,
                                                   mhns::ZarPdqChecker::ThresholdDouble(tolerances[YX_TOL_POINT])) > 0;
  });
}

/// The faces along the edges whose loops cross in their parameters.
std::set<_YX_FACE*, HandleLess> st_FacesWithCrossedLoops(const double* tolerances,
                                                         const std::vector<st_FaceLoop>& loops) {
  std::set<_YX_FACE*, HandleLess> checked, crossed;
  for (const st_FaceLoop& entry : loops) {
    if (checked.insert(entry.face).second && st_HasCrossedLoop(tolerances, entry.face)) crossed.insert(entry.face);
  }
  return crossed;
}

/// The surfaces of the faces may meet well off the edges that a face was made with, and the edges rebuilt where they
/// meet, with the vertices moved onto them, can then cross in the face's parameters, which no reader takes for a sound
/// face. The loops of a face that crosses after the recomputation, where it did not before, keep their edges and
/// vertices as they were, as a loop that the recomputation closes up does.
void st_GiveBackNewlyCrossedLoops(const double* tolerances, const std::vector<st_FaceLoop>& loops,
                                  const std::set<_YX_FACE*, HandleLess>& crossedBefore, const st_Originals& originals) {
  std::set<_YX_FACE*, HandleLess> crossed;
  for (_YX_FACE* face : st_FacesWithCrossedLoops(tolerances, loops)) {
    if (!crossedBefore.contains(face)) crossed.insert(face);
  }
  std::set<_YX_VERTEX*, HandleLess> given;
  for (const auto& [face, loop] : loops) {
    if (!crossed.contains(face)) continue;
    for (_YX_VERTEX* vertex : originals.GiveBack(loop)) given.insert(vertex);
  }
  for (_YX_FACE* face : crossed) {
    kLog.Info(mhns::Format("The recomputed edges of face %ld cross in its parameters; its loops stay as they were",
                           ElementIndex(face))
                  .c_str());
  }
  st_AdjustEdgesAt(tolerances, given);
}

/// Heals each edge from its faces, then refines the vertices at their ends and bends the curves of all edges there
/// onto them; a loop that this closes up gets its edges and vertices back, as do the loops of a face that this makes
/// cross. Kernel failures are logged and passed over.
/// Polls for a cancel before each edge, whose healing lays the uv curves of its faces afresh. @return 0; kCancelled,
/// with the edges before it healed; 99 after an exception.
long st_RecalcEdgesByIntersection(const double* tolerances, const std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("st_RecalcEdgesByIntersection", mhns::kUnexpectedException, [&] {
    if (const long code = st_SetEdgeFacesBoundaryFlag(tolerances, edges)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_RecalcEdgesByIntersection", code, "st_SetEdgeFacesBoundaryFlag");
    }
    const std::vector<st_FaceLoop> loops = st_LoopsOfFacesAlong(edges);
    std::set<_YX_LOOP*, HandleLess> closedBefore;
    for (const auto& [face, loop] : loops) {
      if (st_IsClosedUp(tolerances, loop)) closedBefore.insert(loop);
    }
    const std::set<_YX_FACE*, HandleLess> crossedBefore = st_FacesWithCrossedLoops(tolerances, loops);
    st_Originals originals;
    std::set<_YX_VERTEX*, HandleLess> vertices;
    for (_YX_EDGE* edge : edges) {
      if (mhns::Cancelled()) return kCancelled;
      if (!kLog.Assert(edge != nullptr)) continue;
      originals.Keep(edge);
      if (const long code = hl_Heal1Edge(tolerances, edge)) kLog.WarningWith(code, "hl_Heal1Edge");
      _YX_VERTEX* ends[2] = {nullptr, nullptr};
      if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        continue;
      }
      for (_YX_VERTEX* end : ends) {
        if (!end) continue;
        originals.Keep(end);
        vertices.insert(end);
      }
    }
    std::set<_YX_VERTEX*, HandleLess> refined;
    for (_YX_VERTEX* vertex : vertices) {
      int moved = 0;
      if (const long code = hl_RefineVertexCod(tolerances, vertex, &moved)) {
        kLog.FailedWith(code, "hl_RefineVertexCod");
        continue;
      }
      refined.insert(vertex);
    }
    st_AdjustEdgesAt(tolerances, refined);
    st_GiveBackClosedUpLoops(tolerances, loops, closedBefore, originals);
    st_GiveBackNewlyCrossedLoops(tolerances, loops, crossedBefore, originals);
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
