// The corners, edges and faces of one volume seen as a hexahedral cell.

#include <array>

#include "nurbs/Nurbs.h"
#include "reverse/IgaVolumeNurbsUtil.h"

namespace {

constexpr double kLow = 0.0;
constexpr double kHigh = 1.0;

/// The parameters of the corners, in the order of `nv_vertex_id`.
constexpr std::array<std::array<double, 3>, 8> kCornerParameters = {{
    {kLow, kLow, kLow},
    {kHigh, kLow, kLow},
    {kLow, kHigh, kLow},
    {kLow, kLow, kHigh},
    {kLow, kHigh, kHigh},
    {kHigh, kLow, kHigh},
    {kHigh, kHigh, kLow},
    {kHigh, kHigh, kHigh},
}};

struct EdgeLine {
  int running;
  /// The parameters of the start; the running one is 0.
  std::array<double, 3> start;
};

constexpr std::array<EdgeLine, 12> kEdgeLines = {{
    {0, {kLow, kLow, kLow}},
    {0, {kLow, kHigh, kLow}},
    {0, {kLow, kLow, kHigh}},
    {0, {kLow, kHigh, kHigh}},
    {1, {kLow, kLow, kLow}},
    {1, {kLow, kLow, kHigh}},
    {1, {kHigh, kLow, kLow}},
    {1, {kHigh, kLow, kHigh}},
    {2, {kLow, kLow, kLow}},
    {2, {kHigh, kLow, kLow}},
    {2, {kLow, kHigh, kLow}},
    {2, {kHigh, kHigh, kLow}},
}};

constexpr std::array<std::array<nv_vertex_id, 4>, 6> kFaceCorners = {{
    {NV_VERTEX_000, NV_VERTEX_010, NV_VERTEX_011, NV_VERTEX_001},
    {NV_VERTEX_100, NV_VERTEX_101, NV_VERTEX_111, NV_VERTEX_110},
    {NV_VERTEX_000, NV_VERTEX_001, NV_VERTEX_101, NV_VERTEX_100},
    {NV_VERTEX_010, NV_VERTEX_110, NV_VERTEX_111, NV_VERTEX_011},
    {NV_VERTEX_000, NV_VERTEX_100, NV_VERTEX_110, NV_VERTEX_010},
    {NV_VERTEX_001, NV_VERTEX_011, NV_VERTEX_111, NV_VERTEX_101},
}};

constexpr std::array<std::array<nv_edge_id, 4>, 6> kFaceEdges = {{
    {NV_EDGE_V_U0W0, NV_EDGE_W_U0V1, NV_EDGE_V_U0W1, NV_EDGE_W_U0V0},
    {NV_EDGE_W_U1V0, NV_EDGE_V_U1W1, NV_EDGE_W_U1V1, NV_EDGE_V_U1W0},
    {NV_EDGE_W_U0V0, NV_EDGE_U_V0W1, NV_EDGE_W_U1V0, NV_EDGE_U_V0W0},
    {NV_EDGE_U_V1W0, NV_EDGE_W_U1V1, NV_EDGE_U_V1W1, NV_EDGE_W_U0V1},
    {NV_EDGE_U_V0W0, NV_EDGE_V_U1W0, NV_EDGE_U_V1W0, NV_EDGE_V_U0W0},
    {NV_EDGE_V_U0W1, NV_EDGE_U_V1W1, NV_EDGE_V_U1W1, NV_EDGE_U_V0W1},
}};

bool st_IsFace(int face) { return face >= NV_FACE_U0 && face <= NV_FACE_W1; }

}  // namespace

void IgaVolumeNurbsUtil::nvGetFaceVertices(nv_face_id face, nv_vertex_id corners[4]) {
  if (!st_IsFace(face)) return;
  for (int k = 0; k < 4; ++k) corners[k] = kFaceCorners[face][k];
}

void IgaVolumeNurbsUtil::nvGetFaceEdges(nv_face_id face, nv_edge_id edges[4]) {
  if (!st_IsFace(face)) return;
  for (int k = 0; k < 4; ++k) edges[k] = kFaceEdges[face][k];
}

long IgaVolumeNurbsUtil::nvGetCellVertexPoint(const double* tolerances, const _nv_volume* volume, nv_vertex_id corner,
                                              double point[3]) {
  if (corner < NV_VERTEX_000 || corner > NV_VERTEX_111) return 1;
  const std::array<double, 3>& uvw = kCornerParameters[corner];
  return nvGtPtVc(tolerances, 0, uvw[0], uvw[1], uvw[2], volume, point, nullptr, nullptr, nullptr);
}

long IgaVolumeNurbsUtil::nvGetCellFaceSurface(const double* tolerances, const _nv_volume* volume, nv_face_id face,
                                              bool orient, _nf_surf** surface) {
  const int known = st_IsFace(face) ? face : NV_FACE_U0;
  const int fixedDirection = known / 2;
  const bool highEnd = known % 2 == 1;

  tbx::TbmAutoNfSurfPtr iso;
  if (nvIsoSrf(tolerances, volume, fixedDirection, highEnd ? kHigh : kLow, iso.Out()) != 0 || !iso) return 1;
  if (!orient) {
    *surface = iso.Detach();
    return 0;
  }
  // The iso-surface's normal points along its fixed direction, out of the high face and into the low one.
  if (highEnd) return nfCpyNbf(iso.Get(), surface) == 0 ? 0 : 2;
  return nfTrpNbf(iso.Get(), surface) == 0 ? 0 : 3;
}

long IgaVolumeNurbsUtil::nvGetCellEdgeCurve(const double* tolerances, const _nv_volume* volume, nv_edge_id edge,
                                            _nw_curv** curve) {
  const EdgeLine& line = kEdgeLines[edge >= 0 && edge < 12 ? edge : 0];
  return nvIsoCrv(tolerances, volume, line.running, line.start[0], line.start[1], line.start[2], curve);
}
