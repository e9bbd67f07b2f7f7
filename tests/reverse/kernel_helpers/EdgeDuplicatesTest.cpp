#include <gtest/gtest.h>

#include "kernel/Tolerance.h"
#include "mh_util/MhException.h"
#include "nurbs/Curve.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"

using namespace mhtest;

namespace {

using EdgeDuplicates = BrepTest;

TEST_F(EdgeDuplicates, AnEdgeAlongAnotherIsFoundUnlessItIsShort) {
  _YX_EDGE* base = NewLine(NewVertex({0, 0, 0}), NewVertex({10, 0, 0}));
  _YX_EDGE* part = NewLine(NewVertex({2, 0.001, 0}), NewVertex({6, 0.001, 0}));
  _YX_EDGE* crossing = NewLine(NewVertex({5, -3, 0}), NewVertex({5, 3, 0}));
  _YX_EDGE* touching = NewLine(NewVertex({10, 0, 0}), NewVertex({10, 5, 0}));
  _YX_EDGE* tiny = NewLine(NewVertex({3, 0, 0}), NewVertex({3.005, 0, 0}));
  _YX_EDGE* arc = NewEdge(nurbs::Arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10, {0, 1.5}), nullptr, nullptr);

  struct Case {
    const char* name;
    std::vector<_YX_EDGE*> edges;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"one", {base}, false},
      {"a part of another, either way round", {part, crossing, base}, true},
      {"crossing and touching", {base, crossing, touching, arc}, false},
      {"a short one on another", {base, tiny}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    bool found = !test.expected;
    EXPECT_EQ(ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers(kKernelTolerances.data(), 0.01, std::ssize(test.edges),
                                                            test.edges.data(), &found),
              0);
    EXPECT_EQ(found, test.expected);
  }
  _YX_EDGE* const pair[] = {base, part};
  EXPECT_THROW(ZarGeomUtil::IsIncludeEdgesDuplicatedToOthers(kKernelTolerances.data(), 0.01, 2, pair, nullptr),
               MhException);
}

}  // namespace
