#include <gtest/gtest.h>

#include "kernel/Editing.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"

using namespace mhtest;

namespace {

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

using CrossFieldDriver = BrepTest;

TEST_F(CrossFieldDriver, ARegionWhosePatchFacesCannotBeMadeEndsWithoutAFaceOrACuttingEdge) {
  const Sides outer = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  _YX_FACE* model = NewFace(PlaneThrough({20, 15, 0}, {1, 0, 0}, {0, 1, 0}, 40), {outer});
  Mesh mesh(Tessellated({model}, 0.01, 3));
  ASSERT_EQ(yx_delfac(0, model), 0);
  long edgesBefore = 0;
  yx_mxegid2(&edgesBefore);
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}};
  // No analytic kind, so the region takes the general path: one patch, its surface, and no face stage yet.
  MhwBaseSurface builder(&mesh.set, loops, 7, {}, {}, 2.0, 1e12, 6, 2, 2.5, false, false, true, true, false, {}, 0.05,
                         0.05, false);
  const CapturedLog log;
  EXPECT_FALSE(builder.DoExecute());
  EXPECT_TRUE(builder.GetZarFaceArray().empty());
  EXPECT_FALSE(log.Contains("st_CreateBasePatchSurface"));
  EXPECT_TRUE(log.Contains("st_CreateFacesFromBasePatches"));
  EXPECT_TRUE(log.Contains("CSVINFO :7, 1200, 1, other reason at general surface"));
  long edgesAfter = 0;
  yx_mxegid2(&edgesAfter);
  EXPECT_EQ(edgesAfter, edgesBefore);
}

}  // namespace
