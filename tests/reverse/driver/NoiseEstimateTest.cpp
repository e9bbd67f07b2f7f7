// The noise of a scan as the face stage reads it: a high quantile of how far each vertex's neighbourhood strays from
// a quadric.

#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverse.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

struct NoiseCase {
  const char* name;
  double amplitude;
  double low, high;  ///< Bounds of the estimate.
};

TEST(NoiseEstimate, FollowsTheNoiseOfTheRegionsMeshes) {
  const NoiseCase cases[] = {{"smooth", 0.0, 0.0, 1e-9}, {"noisy", 0.05, 0.025, 0.1}};
  for (const NoiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    tbx::TbmTriangleSet container = MeshOf(Grid(30, 30, 1.0));
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, false);
    model.CreateBaseRegion().m_pWDMTNew.SetData(new tbx::TbmTriangleSet(MeshOf(Noisy(Grid(30, 30, 1.0), c.amplitude))));
    // A region without a mesh of its own is passed over.
    model.CreateBaseRegion();
    double noise = -1;
    ASSERT_EQ(MhwReverse::EstimateNoiseFromBaseRegion(model, &noise), 0);
    EXPECT_GE(noise, c.low);
    EXPECT_LE(noise, c.high);
  }
}

TEST(NoiseEstimate, WithoutMeshesLeavesTheValueAlone) {
  tbx::TbmTriangleSet container = MeshOf(Grid(4, 4, 1.0));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  double noise = 7;
  EXPECT_EQ(MhwReverse::EstimateNoiseFromBaseRegion(model, &noise), 1);
  model.CreateBaseRegion();
  EXPECT_EQ(MhwReverse::EstimateNoiseFromBaseRegion(model, &noise), 1);
  EXPECT_EQ(noise, 7);
}

}  // namespace
