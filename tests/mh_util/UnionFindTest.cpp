#include "mh_util/MhUnionFind.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

template <class Sets>
void ExpectGroupsOrderedByRoot(Sets sets) {
  sets.MakeSet(2);
  sets.Unite(1, 0);
  sets.Unite(3, 4);
  sets.Unite(0, 3);
  sets.Unite(4, 5);
  EXPECT_EQ(sets.Find(1), 4);
  EXPECT_FALSE(sets.Unite(5, 1));
  std::vector<std::vector<int>> groups;
  sets.GetGroups(groups);
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{2}, {0, 1, 3, 4, 5}}));
}

TEST(UnionFind, TheSecondRootWinsTies) {
  ExpectGroupsOrderedByRoot(MhIntUnionFind());
  ExpectGroupsOrderedByRoot(MhArrayUnionFind(6));
}

TEST(UnionFind, OnlyTheSparseFormTakesAnyElement) {
  EXPECT_EQ(MhIntUnionFind().Find(-5), -5);
  EXPECT_THROW(MhArrayUnionFind(6).Find(-5), std::out_of_range);
}

}  // namespace
