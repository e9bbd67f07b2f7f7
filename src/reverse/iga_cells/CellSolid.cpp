// One kernel solid made of volume cells: a closed shell of six faces for each cell.

#include <Eigen/Core>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "foundation/TbuException.h"
#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/iga_cells/CellTopology.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaVolumeNurbsUtil");

/// Two edges of a cell are one kernel edge when they join the same vertices and their middles coincide.
struct EdgeKey {
  std::int32_t lower, higher;
  Vec3 middle;
};

struct EdgeKeyLess {
  double tolerance;
  bool operator()(const EdgeKey& a, const EdgeKey& b) const {
    if (a.lower != b.lower) return a.lower < b.lower;
    if (a.higher != b.higher) return a.higher < b.higher;
    return mhns::g_CompareIgaPoints(a.middle, b.middle, tolerance) < 0;
  }
};

void st_Require(long result, const char* step) {
  if (result != 0) throw tbx::TbuRuntimeError(step);
}

/// The largest index in use of an element kind, plus one.
long st_NextId(long (*largest)(long*)) {
  long index = 0;
  st_Require(largest(&index), "largest index");
  return index + 1;
}

/// Builds the shells of the cells, one after the other, into one volume.
class st_ShellBuilder {
 public:
  st_ShellBuilder(const double* tolerances, const mhns::IgaVertexMatrix& vertices,
                  const mhns::IgaIndexMatrix& cellCorners)
      : m_tolerances(tolerances),
        m_vertices(vertices),
        m_cellCorners(cellCorners),
        m_edges(EdgeKeyLess{tolerances[0]}) {}

  void AddCell(_YX_VOLUME* volume, const _nv_volume* cell, std::size_t c) {
    _YX_SHELL* shell = nullptr;
    st_Require(yx_addshl2(volume, st_NextId(yx_mxshid2), 1, &shell), "yx_addshl2");
    m_vertexIds.clear();
    m_edges.clear();
    for (int f = 0; f < 6; ++f) AddFace(shell, cell, 6 * c + f);
  }

 private:
  void AddFace(_YX_SHELL* shell, const _nv_volume* cell, std::size_t globalFace) {
    const auto face = static_cast<nv_face_id>(globalFace % 6);
    tbx::TbmAutoNfSurfPtr surface;
    st_Require(IgaVolumeNurbsUtil::nvGetCellFaceSurface(m_tolerances, cell, face, true, surface.Out()),
               "nvGetCellFaceSurface");
    _YX_SURFACE* geometry = nullptr;
    st_Require(yx_cresrf(0, 1, 1, -1, 0, surface.Get(), &geometry), "yx_cresrf");
    _YX_TSUR* tsur = nullptr;
    st_Require(yx_cretsr(st_NextId(yx_mxtsid2), geometry, &tsur), "yx_cretsr");
    _YX_FACE* kernelFace = nullptr;
    st_Require(yx_addfac2(shell, tsur, st_NextId(yx_mxfcid2), 1, 0, 1, 1, 0, -1, &kernelFace), "yx_addfac2");
    _YX_LOOP* loop = nullptr;
    st_Require(yx_addlop2(kernelFace, st_NextId(yx_mxlpid2), &loop), "yx_addlop2");

    // The corner cycles turn clockwise seen from outside: reversed, loop edge k joins loop corners k and k + 1.
    std::uint32_t cycle[4];
    mhns::g_GetFaceVertexIndices(m_cellCorners, globalFace, cycle);
    nv_edge_id edgeCycle[4];
    IgaVolumeNurbsUtil::nvGetFaceEdges(face, edgeCycle);
    const std::uint32_t loopVertices[4] = {cycle[3], cycle[2], cycle[1], cycle[0]};
    const nv_edge_id loopEdges[4] = {edgeCycle[2], edgeCycle[1], edgeCycle[0], edgeCycle[3]};
    for (int k = 0; k < 4; ++k) {
      _YX_EDGE* edge = Edge(cell, loopEdges[k], static_cast<std::int32_t>(loopVertices[k]),
                            static_cast<std::int32_t>(loopVertices[(k + 1) % 4]));
      _YX_UVC* use = nullptr;
      st_Require(yx_adduv2(tsur, edge, 0, 0, -1, -1, -1, -1, nullptr, nullptr, &use), "yx_adduv2");
      st_Require(yx_atlpuv2(loop, use), "yx_atlpuv2");
    }
    st_Require(yx_CheckUvcDirectionSimple(loop), "yx_CheckUvcDirectionSimple");
    st_Require(yx_addtfc(kernelFace, shell, 1, nullptr), "yx_addtfc");
  }

  /// The kernel edge between two vertices along a cell edge, made on first use.
  _YX_EDGE* Edge(const _nv_volume* cell, nv_edge_id cellEdge, std::int32_t a, std::int32_t b) {
    tbx::TbmAutoNwCurvPtr curve;
    st_Require(IgaVolumeNurbsUtil::nvGetCellEdgeCurve(m_tolerances, cell, cellEdge, curve.Out()), "nvGetCellEdgeCurve");
    Vec3 middle;
    nwGtPtVc(m_tolerances, 0, 0.5, curve.Get(), middle, nullptr);
    const EdgeKey key = {std::min(a, b), std::max(a, b), middle};

    _YX_EDGE* edge = nullptr;
    if (const auto known = m_edges.find(key); known != m_edges.end()) {
      yx_ckegid(known->second, &edge);
      return edge;
    }
    const long edgeId = st_NextId(yx_mxegid2);
    st_Require(yx_addedg2(edgeId, 0, 1, 1, 0, 0, 2, 1, 0, 1, 0, -1, -1, -1, nullptr, nullptr, curve.Get(), &edge),
               "yx_addedg2");
    m_edges.emplace(key, edgeId);

    Vec3 pointA, pointB;
    _YX_VERTEX* vertexA = Vertex(a, pointA);
    _YX_VERTEX* vertexB = Vertex(b, pointB);
    Vec3 start, end;
    st_Require(gm_GetNbcTerminals(m_tolerances, curve.Get(), 0, start, end, nullptr, nullptr), "gm_GetNbcTerminals");
    // Whichever pairing of ends lies nearer in its worse end decides; a tie keeps a at the start.
    const double straight = std::max(Distance(start, pointA), Distance(end, pointB));
    const double crossed = std::max(Distance(start, pointB), Distance(end, pointA));
    if (straight > crossed) std::swap(vertexA, vertexB);
    st_Require(yx_AttachVertexToEdge(edge, vertexA, vertexB), "yx_AttachVertexToEdge");
    return edge;
  }

  /// The kernel vertex of a vertex number, made on first use, and its point.
  _YX_VERTEX* Vertex(std::int32_t number, Vec3& point) {
    _YX_VERTEX* vertex = nullptr;
    if (const auto known = m_vertexIds.find(number); known != m_vertexIds.end()) {
      yx_ckvxid(known->second, &vertex);
      yx_GetVertexGeometry(vertex, point);
      return vertex;
    }
    point = {m_vertices(0, number), m_vertices(1, number), m_vertices(2, number)};
    const long vertexId = st_NextId(yx_mxvxid2);
    st_Require(yx_addvtx(vertexId, 0, 1, 1, 0, 0, point, &vertex), "yx_addvtx");
    m_vertexIds.emplace(number, vertexId);
    return vertex;
  }

  const double* m_tolerances;
  const mhns::IgaVertexMatrix& m_vertices;
  const mhns::IgaIndexMatrix& m_cellCorners;
  std::map<std::int32_t, long> m_vertexIds;
  std::map<EdgeKey, long, EdgeKeyLess> m_edges;
};

}  // namespace

long IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs(const std::vector<_nv_volume*>& cells, _YX_BODY** body) {
  return kLog.Guarded("IgaVolumeNurbsUtil::CredateBrepFromVolumeNurbs", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3];
    st_Require(yx_GetTol(tolerances), "yx_GetTol");
    _YX_BODY* created = nullptr;
    long bodyIndex = 0;
    st_Require(yx_mxbdid(&bodyIndex), "yx_mxbdid");
    st_Require(yx_addbdy(bodyIndex + 1, -1, -1, &created), "yx_addbdy");
    _YX_VOLUME* volume = nullptr;
    st_Require(yx_addvol(bodyIndex + 1, st_NextId(yx_mxvlid2), 0, 1, 1, -1, -1.0, -1.0, "vol", &volume), "yx_addvol");

    mhns::IgaVertexMatrix vertices;
    mhns::IgaIndexMatrix cellCorners, faceCorners;
    mhns::IgaIndexVector faceNeighbours;
    st_Require(BuildVolumeTopology(tolerances, cells, vertices, cellCorners, faceCorners, faceNeighbours),
               "BuildVolumeTopology");

    st_ShellBuilder builder(tolerances, vertices, cellCorners);
    for (std::size_t c = 0; c < cells.size(); ++c) builder.AddCell(volume, cells[c], c);
    *body = created;
    return 0L;
  });
}
