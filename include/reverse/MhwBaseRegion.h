#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mh_export.h"
#include "reverse/RvBoundaryEdgeList.h"
#include "reverse/RvSharedPtrMember.h"

class MhwPolyline;
class MhwReverseData;
struct _YX_FACE;

/// One base region of the reverse model: a smooth area of the mesh to be covered by one base surface. It holds its
/// triangles, its boundary as loops of directed boundary edges, the kernel faces made for it (not owned) and a trimmed
/// copy of its mesh shared with every copy of the record.
class MH_API MhwBaseRegion {
 public:
  /// One use of a boundary edge in a loop; forward when the loop runs along the edge, so that the region lies on
  /// side 0 of it.
  class MH_API BoundaryEdgeIDDir {
   public:
    BoundaryEdgeIDDir() = default;
    BoundaryEdgeIDDir(long id, bool forward) : m_iId(static_cast<std::int32_t>(id)), m_bForward(forward) {}

    long GetBoundaryEdgeID() const { return m_iId; }
    bool IsForward() const { return m_bForward; }

    /// By id; a backward use before a forward one.
    bool operator<(const BoundaryEdgeIDDir& other) const {
      return m_iId != other.m_iId ? m_iId < other.m_iId : (!m_bForward && other.m_bForward);
    }
    bool operator==(const BoundaryEdgeIDDir&) const = default;

   private:
    std::int32_t m_iId = -1;
    bool m_bForward = true;
  };

  using Loop = std::vector<BoundaryEdgeIDDir>;

  MhwBaseRegion() : MhwBaseRegion(-1) {}
  explicit MhwBaseRegion(long id) : m_iId(static_cast<std::int32_t>(id)) {}

  long GetID() const { return m_iId; }

  /// Empties the loops and the triangles; faces, count, trimmed mesh and id stay.
  void Clear() {
    m_vvBoundaryEdgeIDDir.Set({});
    m_setTriangle.clear();
  }

  // ---- Triangles and faces ----

  const std::set<long long>& GetTriangleSet() const { return m_setTriangle; }
  void SetTriangleSet(const std::set<long long>& triangles) { m_setTriangle = triangles; }
  void AddTriangle(long long triangle) { m_setTriangle.insert(triangle); }
  void AddTriangleSet(const std::set<long long>& triangles) {
    m_setTriangle.insert(triangles.begin(), triangles.end());
  }
  const std::vector<_YX_FACE*>& GetZarFaceArray() const { return m_vpzZarFace; }
  void SetZarFaceArray(const std::vector<_YX_FACE*>& faces, unsigned long long failedCount) {
    m_vpzZarFace = faces;
    m_nFailedFaceCount = failedCount;
  }
  unsigned long long GetFailedFaceCount() const { return m_nFailedFaceCount; }

  // ---- Loops ----

  const std::vector<Loop>& GetBoundaryEdgeIDDirArrayArray() const { return m_vvBoundaryEdgeIDDir.Get(); }
  void SetBoundaryEdgeIDDirArray(const std::vector<Loop>& loops) { m_vvBoundaryEdgeIDDir.Set(loops); }
  /// The loops to change in place, within the statement that asks for them.
  mhns::RvBoundaryEdgeListEdit<std::vector<Loop>> ModifyBoundaryEdgeIDDirArrayArray() {
    return m_vvBoundaryEdgeIDDir.Edit();
  }
  /// Appends a loop, and with a debug directory traces it in "BaseRegionAroundBEID.txt".
  void AddBoundaryEdgeIDDirArray(const Loop& loop);

  /// Writes the region into the sides of its boundary edges: side 0 for a forward use, side 1 for a backward one.
  /// @return 0; 99 after an exception.
  long AttachBaseRegionID2BoundaryLoop(MhwReverseData& model) const;

  /// Appends the selected candidate loops in ascending order, reporting those whose polylines are open.
  /// @return 0; 1 when a polyline cannot be tested, with the loops so far appended.
  long CreateBoundaryEdgeLoop(const double* tolerances, tbx::TbmTriangleSet* mesh, const std::vector<Loop>& candidates,
                              const std::vector<MhwPolyline>& polylines, const std::set<std::size_t>& selected,
                              std::vector<Loop>& loops) const;

  /// Removes the boundary edges that the loops use twice, joining or splitting the loops across them, and takes
  /// those edges out of the model. @return 0; 1 when the loops cannot be relinked, with nothing changed; 99 after an
  /// exception.
  long RemoveDuplicateBoundaryEdge(MhwReverseData& model);

  /// Builds the trimmed mesh: the triangles copied, divided along the polylines, and cleared on the right of each
  /// polyline and around the vertices. @return 0 with the mesh stored; 1 when a step fails or nothing remains, with
  /// the stored mesh unchanged.
  long TrimBaseRegionPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh,
                             const std::vector<std::uint32_t>& triangles, std::vector<MhwPolyline>& polylines,
                             const std::vector<std::int32_t>& vertices);

  /// Writes the kernel edges and a listing of the loops of the region at that index; nothing without a directory.
  static void DebugBELoop(const MhwReverseData& model, long index, const std::string& directory, const char* prefix);

  // ---- Base surface ----

 private:
  std::int32_t m_iId;
  mhns::RvBoundaryEdgeList<std::vector<Loop>> m_vvBoundaryEdgeIDDir;
  std::set<long long> m_setTriangle;
  std::vector<_YX_FACE*> m_vpzZarFace;
  unsigned long long m_nFailedFaceCount = 0;

 public:
  /// The trimmed mesh, read and reset directly by the stages.
  mhns::RvSharedTriangleSet m_pWDMTNew;
};
