// The noise of a scan as the face stage reads it: a high quantile of how far each vertex's neighbourhood strays from
// a quadric.

#include <gtest/gtest.h>

#include <cmath>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverse.h"
#include "reverse/driver/DriverStages.h"
#include "support/Breps.h"
#include "support/Environment.h"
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

// Each region's vertices are fitted on all threads, and the regions are polled one by one: a request at any poll
// ends the estimate there, with the value left alone.
TEST(NoiseEstimate, ACancelEndsTheEstimateAtTheNextRegion) {
  tbx::TbmTriangleSet container = MeshOf(Grid(4, 4, 1.0));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  for (int k = 0; k < 3; ++k)
    model.CreateBaseRegion().m_pWDMTNew.SetData(new tbx::TbmTriangleSet(MeshOf(Noisy(Grid(20, 20, 1.0), 0.05))));
  double noise = -1;
  const std::vector<long> polls =
      PollsToCancelAt([&] { EXPECT_EQ(MhwReverse::EstimateNoiseFromBaseRegion(model, &noise), 0); });
  ASSERT_EQ(polls.size(), 3U);
  EXPECT_EQ(polls.back(), 2);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    double cancelled = 7;
    EXPECT_EQ(MhwReverse::EstimateNoiseFromBaseRegion(model, &cancelled), -1);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(cancelled, 7);
  }
}

class SegmentFaceRefit : public BrepTest {};

// The surfaces of the faces of segmented regions are refitted to their edges one face after another, each of which
// can take seconds, and the refit polls before each: a request at any poll ends it there with -1.
TEST_F(SegmentFaceRefit, ACancelEndsTheRefitAtTheNextFace) {
  tbx::TbmTriangleSet container = MeshOf(Grid(4, 4, 1.0));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  model.CreateBaseRegion().SetZarFaceArray(BoxBody({10, 8, 6}), 0);
  model.SetSegmentBaseRegionId({0});
  using mhns::driver_stages::st_FitSurfaceToEdgesForErrorAndSegmentFaces;
  const std::vector<long> polls =
      PollsToCancelAt([&] { EXPECT_EQ(st_FitSurfaceToEdgesForErrorAndSegmentFaces(model, true), 0); });
  ASSERT_EQ(polls.size(), 3U);
  EXPECT_EQ(polls.back(), 5) << "one poll for each side of the box";
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    EXPECT_EQ(st_FitSurfaceToEdgesForErrorAndSegmentFaces(model, true), -1);
    EXPECT_EQ(host.polls(), poll + 1);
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
