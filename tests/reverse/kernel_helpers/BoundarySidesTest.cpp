#include <gtest/gtest.h>

#include <set>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"

using namespace mhtest;

namespace {

using BoundarySides = BrepTest;

std::vector<std::size_t> SizesOf(const std::vector<ZarEdgeSequence>& sides) {
  std::vector<std::size_t> sizes;
  for (const ZarEdgeSequence& side : sides) sizes.push_back(side.size());
  return sizes;
}

/// Whether the sides follow each other round the loop, each directed edge where the last one ended.
bool AreChained(const std::vector<ZarEdgeSequence>& sides) {
  std::vector<std::pair<_YX_VERTEX*, _YX_VERTEX*>> ends;
  for (const ZarEdgeSequence& side : sides) {
    for (const ZarEdgeDir& entry : side) ends.emplace_back(entry.GetStartVertex(), entry.GetEndVertex());
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i].second != ends[(i + 1) % ends.size()].first) return false;
  }
  return !ends.empty();
}

TEST_F(BoundarySides, ASquareHasFourSidesWhoseCornersAreConvexOnlyAboutItsNormal) {
  const Sides square = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  std::vector<_YX_EDGE*> edges;
  for (const Side& side : square) edges.push_back(side.edge);

  struct Case {
    Vec3 normal;
    double sharpDegrees;
    std::vector<long> sharp, concave;
  };
  for (const Case& test : {Case{{0, 0, 1}, 100, {0, 1, 2, 3}, {0, 0, 0, 0}},
                           Case{{0, 0, 1}, 90, {}, {0, 0, 0, 0}},  // A corner of exactly the angle is not sharp.
                           Case{{0, 0, -1}, 100, {}, {1, 1, 1, 1}}, Case{{0, 0, 0}, 300, {0, 1, 2, 3}, {1, 1, 1, 1}}}) {
    std::vector<ZarEdgeSequence> sides(1);  // Sides are appended.
    std::vector<long> sharp = {7}, concave = {7};
    ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(kKernelTolerances.data(), 0, 15, test.sharpDegrees, test.normal, 4,
                                                   edges.data(), {}, &sides, &sharp, &concave),
              0);
    sides.erase(sides.begin());
    EXPECT_EQ(SizesOf(sides), (std::vector<std::size_t>{1, 1, 1, 1}));
    EXPECT_TRUE(AreChained(sides));
    EXPECT_EQ(sharp, test.sharp);
    EXPECT_EQ(concave, test.concave);
  }

  // Turns of exactly the split angle make no corner.
  std::vector<ZarEdgeSequence> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(kKernelTolerances.data(), 0, 90, 15, {0, 0, 1}, 4, edges.data(), {},
                                                 &sides, nullptr, nullptr),
            0);
  EXPECT_EQ(SizesOf(sides), (std::vector<std::size_t>{4}));
}

TEST_F(BoundarySides, ASmoothLoopIsOneSideUnlessAVertexSplitsIt) {
  _YX_EDGE* circle = NewCircle({0, 0, 0}, 3);
  std::vector<ZarEdgeSequence> sides;
  std::vector<long> sharp, concave;
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(kKernelTolerances.data(), 0, 15, 15, {0, 0, 1}, 1, &circle, {}, &sides,
                                                 &sharp, &concave),
            0);
  EXPECT_EQ(SizesOf(sides), (std::vector<std::size_t>{1}));
  EXPECT_EQ(sharp, (std::vector<long>{0}));
  EXPECT_EQ(concave, (std::vector<long>{0}));

  // A loop of the model: the bottom of a cube with one rounded edge has three corners, and its side along the
  // rounding holds a line, the arc and a line. A vertex marked as separating adds a corner where the arc starts.
  const Faces cube = RoundedCubeBody(10, 3);
  const _YX_LOOP* bottom = Get(yx_GetFaceFirstOuterLoop, cube[0]);
  sides.clear();
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(bottom, &sides), 0);
  std::vector<std::size_t> sizes = SizesOf(sides);
  std::ranges::sort(sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 3}));
  EXPECT_TRUE(AreChained(sides));

  _YX_VERTEX *arcStart = nullptr, *arcEnd = nullptr;
  for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, bottom)) {
    if (Get(yx_GetEdgeGeometryPtr, edge)->order() > 2) yx_GetEdgeVertices(edge, &arcStart, &arcEnd);
  }
  ASSERT_NE(arcStart, nullptr);
  ZarGeomUtil::SetVertexSeparateFlag(arcStart, true);
  sides.clear();
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(bottom, &sides), 0);
  sizes = SizesOf(sides);
  std::ranges::sort(sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 1, 2}));
}

TEST_F(BoundarySides, TheLongestBorderOfConnectedFacesIsSplitAndTheOthersListed) {
  const Faces box = BoxBody({10, 8, 6}, 2);
  const std::vector<_YX_FACE*> faces = {box[0], box[2]};  // The bottom with its hole, and a wall.
  std::vector<ZarEdgeSequence> outer;
  std::vector<std::vector<_YX_EDGE*>> inner;
  ASSERT_EQ(ZarGeomUtil::GetBoundayLoopsOfConnectedFaces(kKernelTolerances.data(), 0, 2, faces.data(), outer, inner),
            0);
  // Three free edges of each face, meeting at right angles.
  EXPECT_EQ(SizesOf(outer), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(AreChained(outer));
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].size(), 1u);

  // A closed body has no border.
  outer.clear();
  inner.clear();
  EXPECT_EQ(ZarGeomUtil::GetBoundayLoopsOfConnectedFaces(kKernelTolerances.data(), 0, std::ssize(box), box.data(),
                                                         outer, inner),
            1);
  EXPECT_TRUE(outer.empty() && inner.empty());
}

TEST_F(BoundarySides, AModelLoopKeepsItsOwnSenseAndTheDirectionsOfItsClosedEdges) {
  // The wall of a cylinder: the bottom circle, the seam up, the top circle against its own sense, the seam down.
  const Faces faces = CylinderBody(10, 20);
  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, faces[0]);
  ASSERT_EQ(loops.size(), 1u);
  std::vector<ZarEdgeSequence> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(loops[0], &sides), 0);
  ASSERT_EQ(sides.size(), 4u);
  const std::vector<_YX_UVC*> uses = List(yx_GetLoopAllUVc, loops[0]);
  ASSERT_EQ(uses.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(sides[k].size(), 1u);
    EXPECT_EQ(sides[k][0].GetEdge(), Get(yx_GetUvcEdge, uses[k])) << k;
    EXPECT_EQ(sides[k][0].m_dir, Get(yx_GetUvcDirectionFlag, uses[k])) << k;
  }
  EXPECT_EQ(sides[2][0].m_dir, YX_DIR_AGAINST);
}

}  // namespace
