#include <gtest/gtest.h>

#include "reverse/MhwBaseSurface.h"

namespace {

TEST(BaseSurfaceObject, StartsWithDefaultTolerancesAndNoFace) {
  std::vector<std::vector<ZarEdgeSequence>> loops(2);
  MhwBaseSurface builder(nullptr, loops, 7, {}, {}, 1.0, 2.5, 0.0, 6, 2.5, false, true, true, false, false, {}, 0.05,
                         0.05, false);
  EXPECT_EQ(builder.GetTolGap(), 0.1);
  EXPECT_EQ(builder.GetTolOffset(), 1.0);
  EXPECT_EQ(builder.GetTolGapMax(), -1.0);
  EXPECT_EQ(builder.GetFailedFaceCount(), 0u);
  EXPECT_TRUE(builder.GetZarFaceArray().empty());
  EXPECT_EQ(builder.GetZarEdgeSequenceArrayArray().size(), 2u);
  builder.SetTolGapMax(1);
  EXPECT_EQ(builder.GetTolGapMax(), 1.0);
}

TEST(BaseSurfaceObject, DebugGettersExchangeWithTheCaller) {
  MhwBaseSurface builder;
  builder.SetCrossForDebug(3.0, {{{1, 2, 3}}}, {4});
  std::vector<std::vector<_fw_vec>> crosses{{{7, 7, 7}}, {}};
  std::vector<int> ids{9, 8};
  builder.GetCrossForDebug(nullptr, crosses, ids);
  EXPECT_EQ(crosses, (std::vector<std::vector<_fw_vec>>{{{1, 2, 3}}}));
  EXPECT_EQ(ids, std::vector<int>{4});
  double size = 0;
  builder.GetCrossForDebug(&size, crosses, ids);
  EXPECT_EQ(size, 3.0);
  EXPECT_EQ(ids, (std::vector<int>{9, 8}));
  EXPECT_EQ(crosses.size(), 2u);

  builder.SetPointForDebug({{{1, 1, 1}, {2, 2, 2}}}, {5});
  std::vector<std::vector<_fw_vec>> points;
  std::vector<int> pointIds;
  builder.GetPointForDebug(points, pointIds);
  EXPECT_EQ(points.size(), 1u);
  builder.GetPointForDebug(points, pointIds);
  EXPECT_TRUE(points.empty());
  EXPECT_TRUE(pointIds.empty());
}

}  // namespace
