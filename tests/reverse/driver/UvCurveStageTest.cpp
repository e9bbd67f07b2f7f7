// After the uv curves of the model are laid, a face whose loops enclose nothing on its surface is taken out.

#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Checker.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/driver/DriverStages.h"
#include "support/Breps.h"
#include "support/Meshes.h"

using namespace mhtest;
using mhns::driver_stages::st_RemoveFacesThatEncloseNothing;

namespace {

constexpr Vec3 kX = {1, 0, 0}, kZ = {0, 0, 1};

class UvCurveStage : public BrepTest {};

TEST_F(UvCurveStage, AWallBoundedByOneRimIsRemovedFromTheBodyAndItsRegionAndItsCapKeepsTheRimAsAFreeEdge) {
  // A closed cylinder, and beside it a cup upside down whose wall has only its upper rim: below it the wall runs on
  // to the open side of its surface, where no edge bounds it.
  const Faces cylinder = CylinderBody(1, 2);
  _YX_EDGE* rim = NewCircle(10 * kX + 2 * kZ, 1);
  _YX_FACE* wall = NewFace(AboutZ(nurbs::kCylinder, 10 * kX, 1, {0, 2}), {{{rim}}});
  _YX_FACE* cap = NewFace(PlaneThrough(10 * kX + 2 * kZ, kX, {0, 1, 0}), {{{rim}}});
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 1) << "a reader cannot take the wall for a face";
  // The regions of the model that made the faces: the cup's wall and cap, and the cylinder.
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  model.CreateBaseRegion().SetZarFaceArray({wall}, 0);
  model.CreateBaseRegion().SetZarFaceArray({cap}, 0);
  model.CreateBaseRegion().SetZarFaceArray(cylinder, 0);

  EXPECT_EQ(st_RemoveFacesThatEncloseNothing(m_body, model), 1);
  std::vector<_YX_FACE*> left = List(yx_GetAllFaceInBody, m_body);
  Faces kept = cylinder;
  kept.push_back(cap);
  std::ranges::sort(left);
  std::ranges::sort(kept);
  EXPECT_EQ(left, kept);
  // The rim stays with the cap, as the body's only free edge.
  EXPECT_EQ(List(yx_GetEdgeAllFace, rim), std::vector<_YX_FACE*>{cap});
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_FREE_EDGE), 1);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
  // The wall's region is left without a face, as one whose face failed; the others keep theirs.
  EXPECT_TRUE(model.GetBaseRegion(0).GetZarFaceArray().empty());
  EXPECT_EQ(model.GetBaseRegion(0).GetFailedFaceCount(), 1u);
  EXPECT_EQ(model.GetBaseRegion(1).GetZarFaceArray(), std::vector<_YX_FACE*>{cap});
  EXPECT_EQ(model.GetBaseRegion(2).GetZarFaceArray(), cylinder);
  EXPECT_EQ(model.GetBaseRegion(2).GetFailedFaceCount(), 0u);

  EXPECT_EQ(st_RemoveFacesThatEncloseNothing(m_body, model), 0);
}

}  // namespace
