#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"

using namespace mhtest;

namespace {

constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

Sides Reversed(Sides sides) {
  std::reverse(sides.begin(), sides.end());
  for (Side& side : sides) side.direction = side.direction == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD;
  return sides;
}

/// The areas of the loops of a face on its surface, in the face's order.
std::vector<double> LoopAreas(_YX_FACE* face) {
  std::vector<double> areas;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    double area = 0;
    EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
    areas.push_back(area);
  }
  return areas;
}

using BoundaryLoopFace = BrepTest;

TEST_F(BoundaryLoopFace, PutsTheOuterLoopFirstWhateverTheOrder) {
  const Sides outer = NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}});
  const Sides hole = {{NewCircle({50, 30, 0}, 10), YX_DIR_AGAINST}};
  const _nf_surf plane = PlaneThrough({50, 30, 0}, kX, kY, 80);
  std::vector<_YX_FACE*> faces;
  const CapturedLog log;
  ASSERT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {SequenceOf(hole), SequenceOf(outer)}, faces), 0);
  ASSERT_EQ(faces.size(), 1u);
  const std::vector<double> areas = LoopAreas(faces[0]);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], 6000, 1e-6 * 6000);
  EXPECT_NEAR(areas[1], -std::numbers::pi * 100, 0.005 * std::numbers::pi * 100);
  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, faces[0]);
  EXPECT_EQ(Get(yx_GetLoopType, loops[0]), YX_LOOP_OUTER);
  EXPECT_EQ(Get(yx_GetLoopType, loops[1]), YX_LOOP_INNER);
  EXPECT_FALSE(log.Contains("Invalid area"));
  const Shape triangles = Tessellated(faces, 0.01, 5);
  EXPECT_NEAR(Area(triangles), 6000 - std::numbers::pi * 100, 0.005 * 6000);
}

TEST_F(BoundaryLoopFace, TransposesTheSurfaceWhenEveryLoopTurnsTheWrongWay) {
  const Sides outer = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const _nf_surf plane = PlaneThrough({5, 5, 0}, kX, kY, 20);
  std::vector<_YX_FACE*> faces;
  const CapturedLog log;
  ASSERT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {SequenceOf(Reversed(outer))}, faces), 0);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_TRUE(log.Contains("Invalid area of outer loop"));
  EXPECT_TRUE(log.Contains("Transposing Surface."));
  const std::vector<double> areas = LoopAreas(faces[0]);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_NEAR(areas[0], 100, 1e-6 * 100);
}

TEST_F(BoundaryLoopFace, DividesSeparateRegionsIntoFacesOnTheSameEdges) {
  const Sides left = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides right = NewPolygon({{20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 10, 0}});
  const Sides hole = {{NewCircle({25, 5, 0}, 2), YX_DIR_AGAINST}};
  const _nf_surf plane = PlaneThrough({15, 5, 0}, kX, kY, 40);
  std::vector<_YX_FACE*> faces;
  ASSERT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(
                &plane, {SequenceOf(left), SequenceOf(hole), SequenceOf(right)}, faces),
            0);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(LoopAreas(faces[0]).size(), 1u);
  ASSERT_EQ(LoopAreas(faces[1]).size(), 2u);
  EXPECT_NEAR(LoopAreas(faces[1])[0], 100, 1e-6);
  EXPECT_EQ(List(yx_GetEdgeAllFace, left[0].edge), std::vector<_YX_FACE*>{faces[0]});
}

TEST_F(BoundaryLoopFace, RefusesMissingSurfaceLoopsAndEdges) {
  const _nf_surf plane = PlaneThrough({}, kX, kY, 20);
  std::vector<_YX_FACE*> faces;
  EXPECT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(nullptr, {}, faces), 10);
  EXPECT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {}, faces), 10);
  EXPECT_EQ(faces.size(), 1u);  // The face is made before its loops are looked at.
  EXPECT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {ZarEdgeSequence()}, faces), 12);
}

}  // namespace
