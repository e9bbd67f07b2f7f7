#include <gtest/gtest.h>

#include <cmath>

#include "reverse/MhImageWarp.h"

namespace {

const double kBox[4] = {-10, -5, 10, 5};

_fw_vec2 Moved(const _fw_vec2& p, double angle, const _fw_vec2& shift) {
  return {std::cos(angle) * p.x - std::sin(angle) * p.y + shift.x,
          std::sin(angle) * p.x + std::cos(angle) * p.y + shift.y};
}

_fw_vec2 Morphed(const MhImageWarp& warp, const _fw_vec2& p) {
  _fw_vec2 image{0, 0};
  EXPECT_EQ(warp.Morph(p.data(), image.data()), 0);
  return image;
}

TEST(ImageWarp, PairsRelatedByOneRigidMotionMoveEveryPointByIt) {
  const std::vector<_fw_vec2> sources = {{-6, -2}, {3, 4}, {7, -3}, {0.5, 0.25}};
  std::vector<_fw_vec2> targets;
  for (const _fw_vec2& p : sources) targets.push_back(Moved(p, 0.3, {1.5, -2}));
  MhImageWarp warp;
  ASSERT_EQ(warp.SetGridTransform(21, 11, kBox, sources, targets), 0);
  // Inside, on a node, and beyond the box, where the border cells go on.
  for (const _fw_vec2& p : {_fw_vec2{1.3, -0.7}, _fw_vec2{-10, 5}, _fw_vec2{14, -9}}) {
    const _fw_vec2 expected = Moved(p, 0.3, {1.5, -2}), image = Morphed(warp, p);
    EXPECT_NEAR(image.x, expected.x, 1e-9);
    EXPECT_NEAR(image.y, expected.y, 1e-9);
  }
}

TEST(ImageWarp, FewPairsGiveTheIdentityOrATranslationAndOneNodeIsRefused) {
  MhImageWarp warp;
  EXPECT_EQ(warp.SetGridTransform(1, 5, kBox, {}, {}), 1);
  EXPECT_EQ(warp.SetGridTransform(5, 5, kBox, {{0, 0}}, {}), 3);
  const double unset[4] = {std::numeric_limits<double>::infinity(), 0, 1, 1};
  EXPECT_EQ(warp.SetGridTransform(5, 5, unset, {}, {}), 2);
  EXPECT_FALSE(warp.IsValid());

  ASSERT_EQ(warp.SetGridTransform(5, 5, kBox, {}, {}), 0);
  _fw_vec2 image = Morphed(warp, {3, 4});
  EXPECT_NEAR(image.x, 3, 1e-12);
  EXPECT_NEAR(image.y, 4, 1e-12);

  ASSERT_EQ(warp.SetGridTransform(5, 5, kBox, {{1, 1}}, {{2, 3}}), 0);
  image = Morphed(warp, {-7, 2});
  EXPECT_NEAR(image.x, -6, 1e-12);
  EXPECT_NEAR(image.y, 4, 1e-12);

  // Two pairs at one place fix no rotation either.
  ASSERT_EQ(warp.SetGridTransform(5, 5, kBox, {{1, 1}, {1, 1}}, {{2, 3}, {2, 3}}), 0);
  image = Morphed(warp, {-7, 2});
  EXPECT_TRUE(std::isfinite(image.x) && std::isfinite(image.y));
}

TEST(ImageWarp, ANodeAtAControlPointLandsOnItsTarget) {
  MhImageWarp warp;
  ASSERT_EQ(warp.SetGridTransform(3, 3, kBox, {{0, 0.005}, {5, 1}, {-4, -3}}, {{1, 2}, {5, 2}, {-3, -3}}), 0);
  EXPECT_NEAR(warp.GetDX(1, 1), 1.0, 1e-12);
  EXPECT_NEAR(warp.GetDY(1, 1), 2.0, 1e-12);
}

}  // namespace
