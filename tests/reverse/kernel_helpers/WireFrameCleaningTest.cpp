#include <gtest/gtest.h>

#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/CurveCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

class WireFrameCleaning : public BrepTest {
 protected:
  std::vector<_YX_EDGE*> Isolated() const { return List(yx_CollectIsolateEdgeInBody, m_body); }

  static std::pair<Vec3, Vec3> EndsOf(const _YX_EDGE* edge) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    EXPECT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
    return {PointOf(start), PointOf(end)};
  }
};

TEST_F(WireFrameCleaning, JoinsStraightRunsButNoCornerNorAStar) {
  _YX_VERTEX* middle = NewVertex({5, 0, 0});
  NewLine(NewVertex({0, 0, 0}), middle);
  NewLine(middle, NewVertex({10, 0, 0}));
  _YX_VERTEX* corner = NewVertex({5, 5, 0});
  _YX_EDGE* first = NewLine(NewVertex({0, 5, 0}), corner);
  _YX_EDGE* second = NewLine(corner, NewVertex({5, 10, 0}));
  _YX_VERTEX* hub = NewVertex({5, 20, 0});
  std::vector<_YX_EDGE*> star;
  for (const Vec3& tip : {Vec3{0, 20, 0}, Vec3{10, 20, 0}, Vec3{5, 25, 0}})
    star.push_back(NewLine(hub, NewVertex(tip)));

  ASSERT_EQ(ZarGeomUtil::CleanWireFrame(0.01, 1.0), 0);
  const std::vector<_YX_EDGE*> edges = Isolated();
  ASSERT_EQ(edges.size(), 6u);
  EXPECT_TRUE(first->IsValid() && second->IsValid());
  for (_YX_EDGE* edge : star) EXPECT_TRUE(edge->IsValid());
  EXPECT_FALSE(middle->IsValid());
  const _YX_EDGE* joined = edges.back();
  const auto [start, end] = EndsOf(joined);
  EXPECT_TRUE(IsNear(start, {0, 0, 0}) && IsNear(end, {10, 0, 0}));
  _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(joined, &curve), 0);
  int order = 0, count = 0;
  ASSERT_EQ(nwGetInt(curve, &order, &count), 0);
  EXPECT_EQ(count, 2);

  _YX_BODY* current = nullptr;
  ASSERT_EQ(yx_GetCurrentBody(&current), 0);
  EXPECT_EQ(current, m_body);
}

}  // namespace
