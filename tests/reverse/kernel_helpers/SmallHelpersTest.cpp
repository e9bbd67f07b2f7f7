#include <gtest/gtest.h>

#include "foundation/TbuLexicalCast.h"
#include "kernel/Construction.h"
#include "mh_util/MhVector.h"
#include "reverse/ZarAutoTempElement.h"
#include "support/Breps.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

class SmallHelpers : public BrepTest {};

TEST_F(SmallHelpers, ATemporaryLoopIsDeletedOnceAndItsEdgesStay) {
  const Sides square = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  _YX_EDGE* edges[] = {square[2].edge, square[0].edge, square[3].edge, square[1].edge};
  _YX_LOOP* loop = nullptr;
  {
    ZarAutoTempElement<_YX_LOOP*> holder;
    holder.Free();
    ASSERT_EQ(yx_CreateTemporaryLoop(4, edges, holder.Out()), 0);
    loop = holder.Get();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(IsClosedChain(loop));
  }
  EXPECT_FALSE(loop->IsValid());
  for (const Side& side : square) EXPECT_TRUE(side.edge->IsValid());
}

TEST(SmallHelpersOnValues, VectorsAndNumbers) {
  struct Tag {};
  Vec3 a{1, 2, 3};
  mhns::g_AddVector3D(Tag{}, a, Vec3{1, 1, 1});
  mhns::g_MultiplyVector3DByScalar(Tag{}, a, -2);
  EXPECT_TRUE(IsNear(a, {-4, -6, -8}));
  EXPECT_EQ(tbx::TbzLexicalCast(0), "0");
  EXPECT_EQ(tbx::TbzLexicalCast(-305), "-305");
}

}  // namespace
