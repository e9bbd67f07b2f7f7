#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"
#include "reverse/RvSharedPtrMember.h"

class ZarEdgeSequence;
struct _YX_LOOP;

/// A part of a base region that was left without faces: its own triangles and closed loops of kernel edges around
/// it, kept as loops without a face, which the patch owns. Patches are shared by count and made by `Create` alone.
class MH_API MhwRecoverPatch : public tbx::TbuRefCountPointeeInterface {
 public:
  using Ptr = tbx::TbuRefCountPtr<MhwRecoverPatch>;

  /// @throws what the allocation throws, after pushing it on the error stack.
  static Ptr Create(long regionId, long patchId);

  /// Makes a kernel loop of the sequence's directed edges and keeps it.
  /// @return 0; 1 for an empty sequence; 2 when the loop is not made; 3 when an edge is not a valid kernel edge; 20
  ///   when an edge use is not made; 21 when it cannot join the loop. The patch is unchanged on failure.
  long AddLoop(const ZarEdgeSequence& sequence);
  /// Deletes the kernel loops.
  void ClearLoops();
  /// Appends one sequence per loop. @return 0; 1, 11 or 12 when the uses, an edge or a direction cannot be read,
  ///   with the sequences of earlier loops appended.
  long GetLoops(std::vector<ZarEdgeSequence>& sequences) const;

  /// Splits a loop that uses some kernel edges more than once into the loops left without those edges, and adds the
  /// kernel indices of such edges to `seamEdges`. A loop without them gives nothing and leaves `removed` false.
  /// @return 0; 2 when the edges at a vertex cannot be read; 3 when a rebuilt loop breaks off; 20 for an edge that
  ///   is not a valid kernel edge.
  static long RemoveSeamEdge(const ZarEdgeSequence& loop, bool* removed, std::vector<ZarEdgeSequence>& loops,
                             std::set<long>& seamEdges);

  std::int32_t m_nRegionID = -1;
  std::int32_t m_nPatchID = -1;
  std::vector<_YX_LOOP*> m_vpzLoop;
  mhns::RvSharedTriangleSet m_triangleSet;

 protected:
  MhwRecoverPatch() = default;
  ~MhwRecoverPatch() override;
};
