#include <gtest/gtest.h>

#include <cfloat>

#include "Clouds.h"
#include "mh_points/MhMultiPointEx.h"
#include "mh_util/MhScopeExit.h"
#include "support/Environment.h"

namespace {

using Ex = MhMultiPointCEx;

TEST(Primitives, HaveAnIdentityThatCopiesShare) {
  const Ex::PrimitiveConnectPart part({1, 2}), other({1, 2}), blank;
  Ex::UuidBytes bytes;
  blank.GetUuid().GetUuid(bytes.data());
  EXPECT_TRUE(Ex::Primitive::IsZeroUuid(bytes.data()));
  part.GetUuid().GetUuid(bytes.data());
  EXPECT_FALSE(Ex::Primitive::IsZeroUuid(bytes.data()));
  EXPECT_TRUE(Ex::PrimitiveConnectPart(part).IsEqualUuid(bytes.data()));
  EXPECT_FALSE(other.IsEqualUuid(bytes.data()));
}

TEST(Primitives, AreOrderedByBytesOrByWords) {
  const Ex::UuidBytes low = {0, 1}, high = {1, 0};
  Ex::PrimitiveUuid a, b;
  a.SetUuid(low.data());
  b.SetUuid(high.data());
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(Ex::Primitive::IsLessUuid(high.data(), low.data()));
}

TEST(Primitives, TheLinksOfACylinderAreIndependent) {
  const Ex::PrimitiveUuid joint = Ex::PrimitiveConnectPart({1, 2}).GetUuid();
  Ex::PrimitiveCylinder cylinder;
  cylinder.SetPrevUuid({}, true);
  cylinder.SetNextUuid({}, true);
  cylinder.SetNextUuid(joint, false);
  EXPECT_TRUE(cylinder.IsPrevStartSide());
  EXPECT_FALSE(cylinder.IsNextStartSide());
  EXPECT_TRUE(cylinder.GetNextUuid() == joint);
  EXPECT_TRUE(cylinder.GetPrevUuid() == Ex::PrimitiveUuid());
}

TEST(CloudWithPrimitives, MarksUnmeasuredPointsAndStoresNothing) {
  const mhtest::CapturedLog log;
  auto cloud = mhtest::CloudOf({{1, 2, 3}, {FLT_MAX, 0, 0}});
  MhMultiPointEx wrapper(cloud);
  for (const auto& [index, x] : {std::pair{std::size_t{0}, 1.0}, {1, DBL_MAX}, {SIZE_MAX, DBL_MAX}}) {
    MhRealDef<double, 3, 1> point;
    ASSERT_TRUE(wrapper.GetPoint(index, point));
    EXPECT_EQ(point[0], x);
  }

  const std::size_t linesBefore = log.lines().size();
  EXPECT_FALSE(wrapper.WriteAllPrimitivePlane({Ex::PrimitivePlane()}, true));
  EXPECT_EQ(wrapper.GetPrimitivePlaneNum(), 0);
  EXPECT_EQ(wrapper.GetPrimitiveSphereNum(), 0);
  EXPECT_EQ(log.lines().size(), linesBefore + 3) << "a failed read is tried again by the next query";
}

int g_scopesOpen = 0, g_scopesMade = 0;

struct CountedScope : Ex::EdittingScope {
  CountedScope() { ++g_scopesOpen, ++g_scopesMade; }
  ~CountedScope() override { --g_scopesOpen; }
};

TEST(CloudWithPrimitives, OpensTheHostsScopeOnlyToSave) {
  const mhtest::CapturedLog log;
  Ex::SetEdittingScopeCreator([]() -> Ex::EdittingScope* { return new CountedScope; });
  const mhns::ScopeExit forget([] { Ex::SetEdittingScopeCreator(nullptr); });
  auto cloud = mhtest::CloudOf({{1, 2, 3}});
  {
    const MhMultiPointCEx wrapper(cloud);
    wrapper.PrepareForSerializeStore();
    EXPECT_EQ(g_scopesMade, 1);
    EXPECT_EQ(g_scopesOpen, 0);
  }
  EXPECT_EQ(g_scopesMade, 1) << "nothing was changed, so there is nothing left to save";
}

}  // namespace
