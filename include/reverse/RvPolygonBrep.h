#pragma once

// The polygon B-rep: a boundary representation whose vertices are points on one triangle mesh and whose edges are
// polylines on it. Reach it only through `mhns::RvPbrepApi`.

#include <cstdint>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Handles.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/GfuBrepTopology.h"
#include "reverse/RvDebugLog.h"
#include "reverse/ZarEdgeSequence.h"

namespace mhns {

enum RvPbrepEdgeType : std::int32_t {
  RV_PBREP_EDGE_NORMAL = 0,
  /// Runs along a border of the mesh or of a region that was cut off.
  RV_PBREP_EDGE_BORDER = 1,
};

/// Hears of each face that joins a topology. Nothing to do yet.
struct RvPolygonBrepObserver {
  template <class Face>
  static void OnPostAttachToBrep(Face*) {}
};

/// The data of each element of a polygon B-rep.
struct RvPolygonBrepPolicy {
  using Observer = RvPolygonBrepObserver;

  struct BrepBase {
    /// Stores the mesh that the geometry lies on; null is accepted.
    static void Initialize(BrepBase* brep, tbx::TbmTriangleSet* mesh) { brep->m_triangleSet = mesh; }

    tbx::TbmTriangleSet* m_triangleSet = nullptr;  // not owned
    RvDebugLog m_debugLog;
  };

  struct VertexBase {
    MhwPolygonPoint m_geometry;
    _YX_VERTEX* m_zarVertex = nullptr;  // never dereferenced here
  };

  struct EdgeBase {
    RvPbrepEdgeType m_type = RV_PBREP_EDGE_NORMAL;
    std::uint64_t m_userId = 0;
    MhwPolyline m_geometry;
    /// The triangles that the polyline's points touch, kept with the geometry.
    std::set<int> m_relatedTriangles;
    ZarEdgeSequence m_zarEdges;
  };

  struct LoopBase {
    std::uint64_t m_userId = 0;
  };

  struct FaceBase {};
};

using RvPbrep = GfuBrepTopology<RvPolygonBrepPolicy>;
using RvPbrepVertex = GfuBrepVertex<RvPolygonBrepPolicy>;
using RvPbrepEdge = GfuBrepEdge<RvPolygonBrepPolicy>;
using RvPbrepTVertex = GfuBrepTVertex<RvPolygonBrepPolicy>;
using RvPbrepTEdge = GfuBrepTEdge<RvPolygonBrepPolicy>;
using RvPbrepLoop = GfuBrepLoop<RvPolygonBrepPolicy>;
using RvPbrepFace = GfuBrepFace<RvPolygonBrepPolicy>;

}  // namespace mhns
