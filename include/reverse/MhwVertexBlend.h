#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "reverse/RvBoundaryEdgeList.h"
#include "reverse/RvSharedPtrMember.h"
#include "reverse/RvTraceSectionRangeInfo.h"

class MhwFillet;
class MhwReverseData;
class MhwReverseInternalSettings;
class ZarEdgeSequence;
struct _fw_vec;
struct _YX_EDGE;
struct _YX_FACE;
namespace mhns {
class DebugFileOpen;
}

/// One vertex blend of the reverse model: a corner where several fillets meet, later covered by faces of its own.
/// The model keeps blends by value in a map by id. It does not own its kernel faces; its two meshes are shared with
/// every copy.
class MH_API MhwVertexBlend {
 public:
  /// A fillet that ends in the blend, and whether the blend lies at the fillet's first terminal.
  using FilletEnd = std::pair<long, bool>;
  /// A boundary edge of a loop, and whether the loop runs along the edge's own direction.
  using EdgeIDPair = std::pair<long, bool>;

  /// Connections recorded for one run of sections: (index of a run of the same area, value).
  class MH_API ConnectInfo {
   public:
    ConnectInfo() = default;
    void SetInfo(const std::vector<std::pair<int, long>>& info) { m_info = info; }
    void AddInfo(int rangeIndex, long value) { m_info.emplace_back(rangeIndex, value); }
    const std::vector<std::pair<int, long>>& GetInfo() const { return m_info; }
    std::vector<std::pair<int, long>>& ModifyInfo() { return m_info; }
    void Clear() { m_info.clear(); }

   private:
    std::vector<std::pair<int, long>> m_info;
  };

  using RangeEntry = std::pair<RvTraceSectionRangeInfo, ConnectInfo>;
  /// A place where a fillet leaves the blend: (index of a run, whether at the run's first section).
  using FilletExit = std::pair<int, bool>;

  /// The runs of trace sections inside the blend, and the cycles of places where fillets leave it. Every index into
  /// the runs is renumbered whenever they are reordered or joined.
  class MH_API VertexBlendAreaInfo {
   public:
    VertexBlendAreaInfo() = default;

    const std::vector<RangeEntry>& GetRangeInfo() const { return m_vRangeInfo; }
    std::vector<RangeEntry>& ModifyRangeInfo() { return m_vRangeInfo; }
    void SetRangeInfo(const std::vector<RangeEntry>& ranges) { m_vRangeInfo = ranges; }
    const std::vector<std::vector<FilletExit>>& GetFilletOrder() const { return m_vvFilletOrder; }
    void SetFilletOrder(const std::vector<std::vector<FilletExit>>& order) { m_vvFilletOrder = order; }
    void AddFilletOrder(const std::vector<FilletExit>& cycle) { m_vvFilletOrder.push_back(cycle); }
    void Clear() {
      m_vRangeInfo.clear();
      m_vvFilletOrder.clear();
    }

    /// Whether some run of each area overlaps; false when either has none.
    bool IsOverlap(const VertexBlendAreaInfo& other) const;
    /// Sorts the runs stably, keeping every index on the run it named.
    void SortRangeInfo();
    /// Joins another area into this one; the model gives the section count of each trace.
    void CombineVertexBlendAreaInfo(VertexBlendAreaInfo other, MhwReverseData& data);

   private:
    void SwapRanges(std::size_t first, std::size_t second);

    std::vector<RangeEntry> m_vRangeInfo;
    std::vector<std::vector<FilletExit>> m_vvFilletOrder;
  };

  /// The debug level of the blend operations, set by the driver for each run.
  static long s_DebugLevel;
  /// The debug directory, copied from the log's by every construction.
  static std::string s_strDebugLogDir;

  MhwVertexBlend();

  // ---- Identity and content ----

  void SetID(long id) { m_iId = id; }
  long GetID() const { return m_iId; }
  bool operator<(const MhwVertexBlend& other) const { return m_iId < other.m_iId; }

  const std::set<FilletEnd>& GetConnectedFilletID() const { return m_setConnectedFilletID; }
  std::set<FilletEnd>& ModifyConnectedFilletID() { return m_setConnectedFilletID; }
  void SetConnectedFilletID(const std::set<FilletEnd>& fillets) { m_setConnectedFilletID = fillets; }
  void AddConnectedFilletID(const FilletEnd& fillet) { m_setConnectedFilletID.insert(fillet); }
  const std::vector<std::vector<FilletEnd>>& GetFilletOrder() const { return m_vvFilletOrder; }
  void SetFilletOrder(const std::vector<std::vector<FilletEnd>>& order) { m_vvFilletOrder = order; }
  void AddFilletOrder(const std::vector<FilletEnd>& order) { m_vvFilletOrder.push_back(order); }

  const std::set<long long>& GetTriangleSet() const { return m_setTriangle; }
  std::set<long long>& ModifyTriangleSet() { return m_setTriangle; }
  void SetTriangleSet(const std::set<long long>& triangles) { m_setTriangle = triangles; }
  void AddTriangle(long triangle) { m_setTriangle.insert(triangle); }

  const VertexBlendAreaInfo& GetVertexBlendAreaInfo() const { return m_zAreaInfo; }
  VertexBlendAreaInfo& ModifyVertexBlendAreaInfo() { return m_zAreaInfo; }
  void SetVertexBlendAreaInfo(const VertexBlendAreaInfo& area) { m_zAreaInfo = area; }
  const std::vector<RangeEntry>& GetRangeInfo() const { return m_zAreaInfo.GetRangeInfo(); }

  /// Sets ID to -1 and empties the fillets, the triangles and the area; the rest stays.
  void Clear();

  // ---- Boundary loops ----

  /// @throws std::out_of_range for a loop that does not exist.
  const std::vector<EdgeIDPair>& GetBoundaryEdgeIDArray(long loop) const { return m_vvBoundaryEdgeID.Get().at(loop); }
  /// The loop to change in place, within the statement that asks for it. @throws std::out_of_range for a loop that
  /// does not exist.
  mhns::RvBoundaryEdgeListEdit<std::vector<EdgeIDPair>> ModifyBoundaryEdgeIDArray(long loop) {
    return m_vvBoundaryEdgeID.EditPart(
        [loop](std::vector<std::vector<EdgeIDPair>>& loops) -> std::vector<EdgeIDPair>& { return loops.at(loop); });
  }
  /// @throws std::out_of_range for a loop that does not exist.
  void SetBoundaryEdgeIDArray(long loop, const std::vector<EdgeIDPair>& edges) {
    m_vvBoundaryEdgeID.Modify([&](std::vector<std::vector<EdgeIDPair>>& loops) { loops.at(loop) = edges; });
  }
  long GetBoundaryEdgeLoopNum() const { return static_cast<long>(m_vvBoundaryEdgeID.Get().size()); }
  /// @return the index of the new, empty loop.
  long AddBoundaryEdgeLoop() {
    return m_vvBoundaryEdgeID.Modify([](std::vector<std::vector<EdgeIDPair>>& loops) {
      loops.emplace_back();
      return static_cast<long>(loops.size()) - 1;
    });
  }

  /// @throws std::out_of_range for a loop that does not exist.
  const std::vector<FilletEnd>& GetConnectedFilletInOrder(long loop) const {
    return m_vvConnectedFilletInOrder.at(loop);
  }
  void SetConnectedFilletInOrder(const std::vector<std::vector<FilletEnd>>& order) {
    m_vvConnectedFilletInOrder = order;
  }
  long GetConnectedFilletLoopNum() const { return static_cast<long>(m_vvConnectedFilletInOrder.size()); }
  /// The first loop of connected fillets that names the fillet at either terminal; -1 when none does.
  long GetLoopIdFromFillet(long filletId) const;

  // ---- Flags ----

  bool IsComposite() const { return m_bComposite; }
  void SetComposite(bool composite) { m_bComposite = composite; }
  void SetMinFilletArcLength(double length) { m_dMinFilletArcLength = length; }
  double GetMinFilletArcLength() const { return m_dMinFilletArcLength; }
  /// Marks the blend as part of what a partial run rebuilds; nothing clears it.
  void SetRelatedFlag() { m_bRelated = true; }
  bool IsRelated() const { return m_bRelated; }
  bool IsDeleted() const { return m_bDeleted; }
  /// Marks the blend given up, empties each boundary loop (their number stays) and lets go of WDMT.
  void DeleteVertexBlend();

  void SetNamePrefixForDebug(const std::string& prefix) { m_strNamePrefixForDebug = prefix; }
  /// The prefix followed by the id.
  std::string GetNameForDebug() const;

  // ---- Kernel faces and meshes ----

  const std::vector<_YX_FACE*>& GetZarFaceArray() const { return m_vpzZarFace; }
  std::uint64_t GetFailedFaceCount() const { return m_nFailedFaceCount; }
  std::uint64_t GetRecoveredFaceCount() const { return m_nRecoveredFaceCount; }
  /// Deletes the kernel faces, logging those the kernel refuses; the failed count goes to 0. @return true.
  bool RemoveZarFaceArray();

  void SetWDMT(const mhns::RvSharedTriangleSet& mesh) { m_pWDMT = mesh; }
  void SetWDMTNew(const mhns::RvSharedTriangleSet& mesh) { m_pWDMTNew = mesh; }
  tbx::TbmTriangleSet* GetWDMT() const { return m_pWDMT.GetData(); }
  /// The mesh to fill from: WDMT when it holds one, else WDMTNew, else null.
  tbx::TbmTriangleSet* GetTargetWDMT() const;

  // ---- Combination ----

  /// Whether the runs of the two blends overlap.
  bool IsOverlap(MhwVertexBlend other) const;
  /// Merges another blend into this one, keeping the smaller id, and points the fillets that named it here.
  void CombineVertexBlend(MhwVertexBlend other, std::vector<MhwFillet>& fillets, MhwReverseData& data);

  // ---- Order of the fillets and boundary edges ----

  /// Groups the connected fillets by the loop of mesh edges around the blend area (its largest piece) that passes
  /// nearest to where each fillet's trace enters the area, longest loop first, and orders each group along its loop.
  /// Loops that no fillet reaches get no list. @return true, also (changing nothing) without connected fillets; false
  /// when the area has no loop, a fillet or its trace cannot be placed, or an edge cannot be read, with the order
  /// unchanged.
  bool SetConnectedFilletInOrder(MhwReverseData& data);
  /// Rebuilds the boundary-edge loops, one per loop of connected fillets: each fillet's front edges, then the join to
  /// the next fillet (merged corners, a shared rim edge, spring edges by way of a border, or spring edges straight
  /// across), with the blend on the inner side of every edge. Several loops make the blend composite. A loop that
  /// fails part-way keeps what it had and is logged. @return true.
  bool CreateBoundaryEdgeInfo(const double* tolerances, MhwReverseData& data);

  // ---- Filling ----

  /// Chains the kernel edges of the blend's one boundary loop, turned so that it runs against the faces already on
  /// its edges. @return false, with `loop` unchanged, for a composite blend, a count of loops other than one, edges
  /// that do not share a vertex, or a chain that does not close.
  bool GetBoundaryLoop(const MhwReverseData& data, ZarEdgeSequence& loop) const;
  /// Fills the loop with faces from the mesh piece and records them with the counts of failed and recovered faces.
  /// @param loopGap the loop's largest gap as measured, -1 when unknown. @param edges, subdivide, settings and the
  /// two flags go to the loop filling unchanged; the flags may be null. @param scanError the noisy scan's error, 0
  /// for a clean scan, also passed on.
  /// @return 0; 3 for a null mesh; -1 when cancelled, with the record unchanged and nothing logged; the filling's code
  ///         when it fails, with the record unchanged; 99 after an exception.
  long FillVertexBlend(const double* tolerances, double loopGap, ZarEdgeSequence loop, tbx::TbmTriangleSet* mesh,
                       const std::vector<_YX_EDGE*>& edges, bool subdivide, const MhwReverseInternalSettings& settings,
                       bool* implicitUsed, bool* subdivisionError, double scanError = 0.0);

 private:
  /// Builds boundary-edge loop `loop` from connected-fillet loop `loop`. @return false for a loop that does not
  /// exist, a fillet without sections, or when the one-fillet blend cannot be closed.
  bool CreateBoundaryEdgeInfoInLoop(const double* tolerances, MhwReverseData& data, long loop);
  /// Joins two fillets whose facing ends (one or both, as `borderCase` 0, 1, 2 says) lie on a border: spring edges
  /// from the corners to the border, and the border edges between. @return false with `loopList` unchanged.
  bool CreateBoundaryEdgeConnectingFilletNearBorder(const double* tolerances, MhwReverseData& data,
                                                    std::vector<EdgeIDPair>& loopList, int borderCase,
                                                    const FilletEnd& first, const FilletEnd& second);
  /// Joins the exit end of one fillet to the entry end of the next by spring edges across the blend, cut at sharp
  /// corners of their route when it follows both fillets' sides. @return true when every piece got its edge.
  bool CreateBoundaryEdgeConnectingFilletDirect(
      const double* tolerances, MhwReverseData& data, std::vector<EdgeIDPair>& loopList, mhns::DebugFileOpen& orderFile,
      mhns::DebugFileOpen& refPointFile, const std::vector<RvTraceSectionRangeInfo>& ranges, double* startPoint,
      double* endPoint, long startTriangle, long endTriangle, const FilletEnd& first, const FilletEnd& second,
      const std::pair<_fw_vec, _fw_vec>& firstTerminalPoints, const std::pair<_fw_vec, _fw_vec>& secondTerminalPoints);

  void SetZarFaceArray(const std::vector<_YX_FACE*>& faces, std::uint64_t failedCount, std::uint64_t recoveredCount) {
    m_vpzZarFace = faces;
    m_nFailedFaceCount = failedCount;
    m_nRecoveredFaceCount = recoveredCount;
  }

  long m_iId = -1;
  std::set<FilletEnd> m_setConnectedFilletID;
  std::vector<std::vector<FilletEnd>> m_vvFilletOrder;
  std::set<long long> m_setTriangle;
  VertexBlendAreaInfo m_zAreaInfo;
  mhns::RvBoundaryEdgeList<std::vector<std::vector<EdgeIDPair>>> m_vvBoundaryEdgeID;
  std::vector<_YX_FACE*> m_vpzZarFace;
  std::uint64_t m_nFailedFaceCount = 0;
  std::uint64_t m_nRecoveredFaceCount = 0;
  bool m_bComposite = false;
  std::vector<std::vector<FilletEnd>> m_vvConnectedFilletInOrder;
  double m_dMinFilletArcLength = 0.0;
  bool m_bRelated = false;
  bool m_bDeleted = false;
  std::string m_strNamePrefixForDebug;
  mhns::RvSharedTriangleSet m_pWDMT;
  mhns::RvSharedTriangleSet m_pWDMTNew;
};
