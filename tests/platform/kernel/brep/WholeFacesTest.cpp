#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "nurbs/Nurbs.h"
#include "support/Breps.h"
#include "support/Near.h"

namespace {

using mhtest::Get;
using mhtest::List;
using WholeFaces = mhtest::BrepTest;

_YX_TSUR* NewTSur(const _nf_surf& surface) {
  _YX_TSUR* tsur = nullptr;
  EXPECT_EQ(yx_CreateSrf(-1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &surface,
                         &tsur),
            0);
  return tsur;
}

long IsFull(_YX_FACE* face) {
  long full = -1;
  EXPECT_EQ(yx_IsFullBoundaryFace(face, &full), 0);
  return full;
}

/// The vertices at which the uses of the face's first loop start, and whether each ends where the next starts.
std::vector<_YX_VERTEX*> LoopStarts(_YX_FACE* face, bool* closes) {
  std::vector<_YX_VERTEX*> starts, ends;
  for (_YX_UVC* use : List(yx_GetLoopAllUVc, List(yx_GetFaceAllLoop, face).at(0))) {
    _YX_EDGE* edge = Get(yx_GetUvcEdge, use);
    _YX_VERTEX *start = nullptr, *end = nullptr;
    yx_GetEdgeVertices(edge, &start, &end);
    const bool forward = Get(yx_GetUvcDirectionFlag, use) == YX_DIR_FORWARD;
    starts.push_back(forward ? start : end);
    ends.push_back(forward ? end : start);
  }
  *closes = true;
  for (std::size_t k = 0; k < starts.size(); ++k) *closes = *closes && ends[k] == starts[(k + 1) % starts.size()];
  return starts;
}

TEST_F(WholeFaces, FullBoundaryFaceOfAPlaneAndOfAClosedSurface) {
  _YX_FACE* square = nullptr;
  ASSERT_EQ(yx_CreateFullBoundaryFace(kKernelTolerances.data(),
                                      NewTSur(mhtest::PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5)), &square),
            0);
  bool closes = false;
  EXPECT_EQ(LoopStarts(square, &closes).size(), 4u);
  EXPECT_TRUE(closes);
  EXPECT_EQ(List(yx_CollectAllEdgeInFace, square).size(), 4u);
  EXPECT_EQ(IsFull(square), 1);
  double loopArea = 0;
  EXPECT_EQ(yx_cllpar(2, List(yx_GetFaceAllLoop, square)[0], &loopArea), 0);
  EXPECT_NEAR(loopArea, 100.0, 1e-6);

  // A cylinder wall: the seam is one edge, run along twice.
  _YX_FACE* wall = nullptr;
  ASSERT_EQ(yx_CreateFullBoundaryFace(kKernelTolerances.data(),
                                      NewTSur(mhtest::AboutZ(nurbs::kCylinder, {0, 0, 0}, 2, {0, 3})), &wall),
            0);
  EXPECT_EQ(LoopStarts(wall, &closes).size(), 4u);
  EXPECT_TRUE(closes);
  EXPECT_EQ(List(yx_CollectAllEdgeInFace, wall).size(), 3u);
  EXPECT_EQ(IsFull(wall), 1);
}

TEST_F(WholeFaces, FacesWithAHoleOrATrimAreNotFull) {
  const mhtest::Faces box = mhtest::BoxBody({10, 10, 10}, 2);
  EXPECT_EQ(IsFull(box[0]), 0);  // the bottom, with the hole
  const mhtest::Faces disc = mhtest::CylinderBody(3, 5);
  EXPECT_EQ(IsFull(disc[1]), 0);  // a cap cut out of a square
  long flag = -1;
  EXPECT_NE(yx_IsFullBoundaryFace(nullptr, &flag), 0);
}

TEST_F(WholeFaces, LoopDirectionsFollowTheVertices) {
  // A square whose second and fourth edges run against the loop, added with unknown directions.
  _YX_VERTEX* corners[4];
  const Vec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int k = 0; k < 4; ++k) corners[k] = mhtest::NewVertex(points[k]);
  _YX_EDGE* edges[4] = {mhtest::NewLine(corners[0], corners[1]), mhtest::NewLine(corners[2], corners[1]),
                        mhtest::NewLine(corners[2], corners[3]), mhtest::NewLine(corners[0], corners[3])};
  _YX_FACE* face = nullptr;
  ASSERT_EQ(yx_addfac2(nullptr, NewTSur(mhtest::PlaneThrough({0.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0}, 1)), -1, 1, 0, 1, 1,
                       0, -1, &face),
            0);
  _YX_LOOP* loop = nullptr;
  ASSERT_EQ(yx_addlop2(face, -1, &loop), 0);
  for (_YX_EDGE* edge : edges) {
    _YX_UVC* use = nullptr;
    ASSERT_EQ(yx_adduv2(nullptr, edge, 0, YX_DIR_UNKNOWN, -1, -1, -1, -1, nullptr, nullptr, &use), 0);
    ASSERT_EQ(yx_atlpuv2(loop, use), 0);
  }
  ASSERT_EQ(yx_CheckUvcDirectionSimple(loop), 0);
  bool closes = false;
  const std::vector<_YX_VERTEX*> starts = LoopStarts(face, &closes);
  EXPECT_TRUE(closes);
  EXPECT_EQ(starts, std::vector<_YX_VERTEX*>(corners, corners + 4));
}

TEST_F(WholeFaces, FacesOfAVolumeAreTurnedToAgree) {
  // Two squares side by side on one edge, the second facing the other way.
  _YX_VOLUME* volume = nullptr;
  ASSERT_EQ(yx_addvol(1, -1, 0, 1, 1, -1, -1.0, -1.0, "vol", &volume), 0);
  _YX_SHELL* shell = nullptr;
  ASSERT_EQ(yx_addshl2(volume, -1, 1, &shell), 0);
  const mhtest::Sides left = mhtest::NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  _YX_VERTEX *a = nullptr, *b = nullptr;
  yx_GetEdgeVertices(left[1].edge, &a, &b);
  _YX_VERTEX* far0 = mhtest::NewVertex({2, 0, 0});
  _YX_VERTEX* far1 = mhtest::NewVertex({2, 1, 0});
  // Same sense as the left square's loop about -z: it runs along the shared edge the same way.
  const mhtest::Sides right = {{left[1].edge, YX_DIR_FORWARD},
                               {mhtest::NewLine(b, far1), YX_DIR_FORWARD},
                               {mhtest::NewLine(far1, far0), YX_DIR_FORWARD},
                               {mhtest::NewLine(far0, a), YX_DIR_FORWARD}};
  _YX_FACE* first = mhtest::NewFace(mhtest::PlaneThrough({0.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0}, 1), {left});
  _YX_FACE* second = mhtest::NewFace(mhtest::PlaneThrough({1.5, 0.5, 0}, {0, 1, 0}, {1, 0, 0}, 1), {right});
  ASSERT_EQ(yx_addtfc(first, shell, 1, nullptr), 0);
  ASSERT_EQ(yx_addtfc(second, shell, 1, nullptr), 0);

  ASSERT_EQ(yx_ChangeFaceDirectionInVolume(1, volume), 0);
  _nf_surf *firstSurface = nullptr, *secondSurface = nullptr;
  yx_GetFaceSurfGeometryPtr(first, &firstSurface);
  yx_GetFaceSurfGeometryPtr(second, &secondSurface);
  EXPECT_TRUE(mhtest::IsNear(firstSurface->NormalAt({0.5, 0.5}), {0, 0, 1}));
  EXPECT_TRUE(mhtest::IsNear(secondSurface->NormalAt({0.5, 0.5}), {0, 0, 1}));
  KernelArray<_YX_UVC*> uses;
  ASSERT_EQ(yx_GetEdgeAllUvc(left[1].edge, uses.countOut(), uses.out()), 0);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(Get(yx_GetUvcDirectionFlag, uses[0]), -Get(yx_GetUvcDirectionFlag, uses[1]));
  bool closes = false;
  LoopStarts(second, &closes);
  EXPECT_TRUE(closes);
}

TEST_F(WholeFaces, BodiesByIndexAndName) {
  ASSERT_EQ(yx_SetBodyName(m_body, std::string(300, 'n').c_str()), 0);
  char name[256];
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(yx_GetBodyName(m_body, name), 0);
  EXPECT_EQ(std::strlen(name), 255u);
  _YX_BODY* found = nullptr;
  ASSERT_EQ(yx_ckbdid(1, &found), 0);
  EXPECT_EQ(found, m_body);
  ASSERT_EQ(yx_ckbdid(7, &found), 0);
  EXPECT_EQ(found, nullptr);

  _YX_VERTEX* vertex = mhtest::NewVertex({1, 2, 3});
  long index = 0;
  yx_getidx(vertex, &index);
  _YX_VERTEX* same = nullptr;
  ASSERT_EQ(yx_ckvxid(index, &same), 0);
  EXPECT_EQ(same, vertex);
}

}  // namespace
