#include <gtest/gtest.h>

#include <array>
#include <set>

#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "support/Near.h"
#include "support/VolumeCells.h"

namespace {

const double* Tolerances() { return kKernelTolerances.data(); }

const _nv_volume& UnitCube() {
  static const _nv_volume cube = mhtest::BoxCell({0, 0, 0}, {1, 1, 1}, {2, 3, 4}, {2, 4, 5});
  return cube;
}

Vec3 CornerPoint(const _nv_volume& volume, int corner) {
  Vec3 point{-9, -9, -9};
  EXPECT_EQ(
      IgaVolumeNurbsUtil::nvGetCellVertexPoint(Tolerances(), &volume, static_cast<nv_vertex_id>(corner), point.data()),
      0);
  return point;
}

TEST(CellParts, CornersOfTheUnitCubeAreTheirParameters) {
  const std::array<Vec3, 8> expected = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}};
  for (int corner = 0; corner < 8; ++corner)
    EXPECT_TRUE(mhtest::IsNear(CornerPoint(UnitCube(), corner), expected[corner])) << corner;
  double point[3];
  EXPECT_NE(IgaVolumeNurbsUtil::nvGetCellVertexPoint(Tolerances(), &UnitCube(), static_cast<nv_vertex_id>(8), point),
            0);
}

// Each edge of a face cycle joins consecutive corners, runs forward along the first two and backward along the
// other two, and the curve lies along the edge from its lower corner.
TEST(CellParts, FaceCyclesAgreeWithEdgeCurves) {
  const _nv_volume& cube = UnitCube();
  std::set<int> edgesSeen;
  for (int face = 0; face < 6; ++face) {
    nv_vertex_id corners[4];
    nv_edge_id edges[4];
    IgaVolumeNurbsUtil::nvGetFaceVertices(static_cast<nv_face_id>(face), corners);
    IgaVolumeNurbsUtil::nvGetFaceEdges(static_cast<nv_face_id>(face), edges);
    for (int k = 0; k < 4; ++k) {
      edgesSeen.insert(edges[k]);
      tbx::TbmAutoNwCurvPtr curve;
      ASSERT_EQ(IgaVolumeNurbsUtil::nvGetCellEdgeCurve(Tolerances(), &cube, edges[k], curve.Out()), 0);
      Vec3 start, end;
      ASSERT_EQ(gm_GetNbcTerminals(Tolerances(), curve.Get(), 0, start, end, nullptr, nullptr), 0);
      const Vec3 from = CornerPoint(cube, corners[k]), to = CornerPoint(cube, corners[(k + 1) % 4]);
      const bool forward = k < 2;
      EXPECT_TRUE(mhtest::IsNear(start, forward ? from : to)) << face << " " << k;
      EXPECT_TRUE(mhtest::IsNear(end, forward ? to : from)) << face << " " << k;
    }
  }
  EXPECT_EQ(edgesSeen.size(), 12u);
}

// Oriented face surfaces face out of the cell, and the corner cycles turn clockwise seen from outside.
TEST(CellParts, OrientedFacesPointOutward) {
  const _nv_volume& cube = UnitCube();
  const Vec3 centre = {0.5, 0.5, 0.5};
  for (int face = 0; face < 6; ++face) {
    tbx::TbmAutoNfSurfPtr surface;
    ASSERT_EQ(IgaVolumeNurbsUtil::nvGetCellFaceSurface(Tolerances(), &cube, static_cast<nv_face_id>(face), true,
                                                       surface.Out()),
              0);
    const Vec3 middle = surface->PointAt({0.5, 0.5});
    EXPECT_GT(Dot(surface->NormalAt({0.5, 0.5}), middle - centre), 0.49) << face;

    nv_vertex_id corners[4];
    IgaVolumeNurbsUtil::nvGetFaceVertices(static_cast<nv_face_id>(face), corners);
    const Vec3 p0 = CornerPoint(cube, corners[0]), p1 = CornerPoint(cube, corners[1]),
               p2 = CornerPoint(cube, corners[2]);
    EXPECT_LT(Dot(Cross(p1 - p0, p2 - p1), middle - centre), 0.0) << face;

    tbx::TbmAutoNfSurfPtr plain;
    ASSERT_EQ(IgaVolumeNurbsUtil::nvGetCellFaceSurface(Tolerances(), &cube, static_cast<nv_face_id>(face), false,
                                                       plain.Out()),
              0);
    EXPECT_GT(Dot(plain->NormalAt({0.5, 0.5}), middle - centre) * (face % 2 == 1 ? 1 : -1), 0.49) << face;
  }
}

TEST(CellParts, IdsOutOfRange) {
  nv_vertex_id corners[4] = {NV_VERTEX_111, NV_VERTEX_111, NV_VERTEX_111, NV_VERTEX_111};
  IgaVolumeNurbsUtil::nvGetFaceVertices(static_cast<nv_face_id>(6), corners);
  EXPECT_EQ(corners[0], NV_VERTEX_111);
  nv_edge_id edges[4] = {NV_EDGE_W_U1V1, NV_EDGE_W_U1V1, NV_EDGE_W_U1V1, NV_EDGE_W_U1V1};
  IgaVolumeNurbsUtil::nvGetFaceEdges(static_cast<nv_face_id>(-1), edges);
  EXPECT_EQ(edges[3], NV_EDGE_W_U1V1);

  // An unknown face is face 0, an unknown edge is edge 0.
  tbx::TbmAutoNfSurfPtr unknown;
  ASSERT_EQ(IgaVolumeNurbsUtil::nvGetCellFaceSurface(Tolerances(), &UnitCube(), static_cast<nv_face_id>(9), true,
                                                     unknown.Out()),
            0);
  EXPECT_TRUE(mhtest::IsNear(unknown->PointAt({0.5, 0.5}), {0, 0.5, 0.5}));
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(IgaVolumeNurbsUtil::nvGetCellEdgeCurve(Tolerances(), &UnitCube(), static_cast<nv_edge_id>(12), curve.Out()),
            0);
  Vec3 start, end;
  ASSERT_EQ(gm_GetNbcTerminals(Tolerances(), curve.Get(), 0, start, end, nullptr, nullptr), 0);
  EXPECT_TRUE(mhtest::IsNear(end, {1, 0, 0}));
}

}  // namespace
