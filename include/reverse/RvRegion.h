#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "reverse/MhwReverseDataDef.h"
#include "reverse/RvSharedPtrMember.h"

/// A region of the reverse model as the face stages fill it: its type, the record it was made from, its boundary
/// loops and its mesh. Every construction takes a new id from a process-wide counter; copies keep the id and share
/// the mesh and the surface.
class MH_API RvRegion {
 public:
  /// A use of a boundary edge: its id and +1 along the edge or -1 against it.
  using EdgeUse = std::pair<std::int32_t, std::int32_t>;

  /// How many regions were constructed; not synchronised, so regions are built from one thread at a time.
  static long s_nRvRegion;

  RvRegion() : m_iId(++s_nRvRegion) {}

  long GetID() const { return m_iId; }
  /// Lets go of the surface, then of the mesh.
  void ReleaseSharedData() {
    m_pSurface.Reset();
    m_pMesh.Reset();
  }

  long m_iId;
  MhwReverseDataDef::RegionType m_eRegionType = MhwReverseDataDef::RegionType_NotDefined;
  /// The id of the record it was made from; -1 when none.
  long m_iSourceID = -1;
  std::vector<std::vector<EdgeUse>> m_vLoops;
  mhns::RvSharedTriangleSet m_pMesh;
  mhns::RvSharedNfSurf m_pSurface;
};
