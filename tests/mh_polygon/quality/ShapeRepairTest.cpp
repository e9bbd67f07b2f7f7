#include <gtest/gtest.h>

#include "mh_polygon/quality/Workpiece.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Sliver = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;

/// The loop of a host that repairs record by record.
template <class Iterator>
void RepairOneByOne(MhPDQ& quality, Iterator position, Iterator end) {
  const Host host;
  double step = 100.0 / static_cast<double>(std::distance(position, end)), value = 0;
  while (position != end) position = quality.Repair(position, true, &step, &value, nullptr);
  EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
  EXPECT_NEAR(value, 100, 1e-6);
}

/// By how much the sharpest corners of all triangles miss 15 degrees, as a sum of squares.
double ShortfallOf(const Shape& shape) {
  double sum = 0;
  for (const auto& triangle : shape.triangles) {
    sum += std::pow(std::max(0.0, 15 - CornerAngles({shape.points, {triangle}}).min), 2);
  }
  return sum;
}

double AreaOf(const std::set<MhwTriangleP>& triangles) {
  double area = 0;
  for (const MhwTriangleP& triangle : triangles) area += triangle.area();
  return area;
}

TEST(RepairSlivers, EachTypeMakesOnlyItsOwnEdits) {
  const struct {
    int type;
    bool keepsPoints, keepsCorners, keepsCount;
  } cases[] = {{-1, true, true, true},
               {Sliver::kSwap, true, false, true},
               {Sliver::kSwap + Sliver::kSwapByAngleAlone, true, false, true},
               {Sliver::kMove, false, true, true},
               {Sliver::kCollapse + Sliver::kKeepFreeEdges, false, false, false}};
  for (const auto& [type, keepsPoints, keepsCorners, keepsCount] : cases) {
    SCOPED_TRACE(type);
    Workpiece part(RaggedSheet(), MhPDQ::MH_CAT_SLIVER_TRIANGLE, 15);
    const Shape before = part.mesh.shape();
    part.LimitDeviation(0.01);
    part.quality.SetSliverTriangleRepairType(type);
    part.quality.RepairAllSliverTriangle(false, nullptr, nullptr);

    const Shape after = part.mesh.shape();
    EXPECT_EQ(after.points == before.points, keepsPoints);
    EXPECT_EQ(after.triangles == before.triangles, keepsCorners);
    EXPECT_EQ(after.triangles.size() == before.triangles.size(), keepsCount);
    EXPECT_SOUND(after);
    EXPECT_NEAR(Area(after), 144, 1e-3);
    const std::size_t left = part.recorded<MhErrorSliverTriangle>();
    EXPECT_EQ(ShortfallOf(after) < ShortfallOf(before), type >= 0);
    EXPECT_EQ(part.Recheck<MhErrorSliverTriangle>(), left);
  }
}

TEST(RepairSlivers, KeepsWithinTheDeviationUnlessToldNotTo) {
  const Shape lumpy = Noisy(Sphere(10), 0.5);
  for (const int type : {0, Sliver::kIgnoreDeviation}) {
    Workpiece part(lumpy, MhPDQ::MH_CAT_SLIVER_TRIANGLE, 25);
    const std::size_t before = part.recorded<MhErrorSliverTriangle>();
    part.LimitDeviation(0.1);
    part.quality.SetSliverTriangleRepairType(type);
    part.quality.RepairAllSliverTriangle(false, nullptr, nullptr);
    EXPECT_SOLID(part.mesh.shape());
    EXPECT_LT(part.recorded<MhErrorSliverTriangle>(), type == 0 ? before : before / 10);
    EXPECT_EQ(Distances(lumpy, part.mesh.shape()).max < 0.15, type == 0);
    EXPECT_LE(part.LargestDeviation(), type == 0 ? 0.1 : 0);
  }
}

TEST(RepairSlivers, OneByOneLeavesNoStaleRecord) {
  // The second sheet has a short free edge, which only the last type collapses.
  const std::pair<Shape, int> cases[] = {{RaggedSheet(), 0}, {WithPointMoved(Grid(4, 2), 2, {2.95, 0, 0}), 24}};
  for (const auto& [shape, type] : cases) {
    Workpiece part(shape, MhPDQ::MH_CAT_SLIVER_TRIANGLE, 15);
    part.LimitDeviation(0.01);
    part.quality.SetSliverTriangleRepairType(type);
    RepairOneByOne(part.quality, part.quality.GetBeginSliverTriangle(), part.quality.GetEndSliverTriangle());
    for (const auto& [triangle] : part.quality.errors<MhErrorSliverTriangle>()) EXPECT_TRUE(triangle.IsSliver(0.9659));
    EXPECT_LT(ShortfallOf(part.mesh.shape()), ShortfallOf(shape));
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_NEAR(Area(part.mesh.shape()), Area(shape), 1e-3);
    EXPECT_EQ(part.topology().triangles, std::ssize(shape.triangles) - (type == 24));
  }
}

TEST(RepairLongEdges, SplitsUntilNoneIsLeftAndHandsOnLabels) {
  Workpiece part(Box({8, 3, 1}), MhPDQ::MH_CAT_LONG_EDGE, 0.7);
  mhns::TriangleLabels labels(part.mesh);
  const auto isOnTop = [](const Vec3& centre) { return centre.z == 1; };
  for (const MhwTriangleP triangle : part.mesh.triangles()) labels.Set(triangle, isOnTop(triangle.centre()));
  part.quality.RepairAllLongEdge(false, &labels, nullptr);

  EXPECT_EQ(part.recorded<MhErrorLongEdge>(), 0u);
  EXPECT_SOLID(part.mesh.shape());
  EXPECT_LE(EdgeLengths(part.mesh.shape()).max, 0.7);
  EXPECT_NEAR(Volume(part.mesh.shape()), 24, 1e-4);
  for (const MhwTriangleP t : part.mesh.triangles()) ASSERT_EQ(labels.Find(t), isOnTop(t.centre()));
}

TEST(RepairLongEdges, EndsWhereSplittingCannotHelp) {
  // A doubled triangle on the border has an edge that cannot be split; far out, floats are too coarse to halve.
  const std::pair<Shape, double> cases[] = {{WithDuplicate(Grid(3, 3), 0), 0.2},
                                            {Moved(Grid(1, 1, 8), {1e6, 1e6, 0}), 0.05}};
  for (const auto& [shape, limit] : cases) {
    Workpiece part(shape, MhPDQ::MH_CAT_LONG_EDGE, limit);
    part.quality.RepairAllLongEdge(false, nullptr, nullptr);
    const std::size_t left = part.recorded<MhErrorLongEdge>();
    EXPECT_GT(left, 0u);
    EXPECT_EQ(part.Recheck<MhErrorLongEdge>(), left);
    EXPECT_NEAR(Area(part.mesh.shape()), Area(shape), 1e-3);
  }
}

TEST(RepairShortEdges, CollapsesWithinTheLimitsOfItsType) {
  const Shape ball = Sphere(10, 3);
  const struct {
    int type;
    double deviation, longest;
    bool collapses;
  } cases[] = {{0, 1, 9, true}, {0, 1e-4, 9, false}, {0, 1, 1.5, false}, {2, 1e-4, 1.5, true}};
  for (const auto& [type, deviation, longest, collapses] : cases) {
    Workpiece part(ball, MhPDQ::MH_CAT_SHORT_EDGE, 1.7);
    part.Enable(MhPDQ::MH_CAT_LONG_EDGE, longest);
    part.LimitDeviation(deviation);
    part.quality.SetShortEdgeRepairType(type);
    part.quality.RepairAllShortEdge(false, nullptr, nullptr);

    EXPECT_SOLID(part.mesh.shape());
    EXPECT_EQ(part.topology().triangles < 1280, collapses);
    EXPECT_LT(Distances(ball, part.mesh.shape()).max, 0.5);
    const std::size_t left = part.recorded<MhErrorShortEdge>();
    EXPECT_EQ(left < 100, collapses);
    EXPECT_EQ(part.Recheck<MhErrorShortEdge>(), left);
  }
}

TEST(RepairEdgeLengths, OneByOneKeepsBothSetsTrue) {
  for (const bool splitting : {true, false}) {
    Workpiece part(RaggedSheet(), MhPDQ::MH_CAT_SHORT_EDGE, 0.7);
    part.Enable(MhPDQ::MH_CAT_LONG_EDGE, 1.3);
    part.quality.DoCheck(false);
    part.quality.SetShortEdgeRepairType(1);
    MhPDQ& quality = part.quality;
    if (splitting) {
      RepairOneByOne(quality, quality.GetBeginLongEdge(), quality.GetEndLongEdge());
    } else {
      RepairOneByOne(quality, quality.GetBeginShortEdge(), quality.GetEndShortEdge());
    }
    EXPECT_EQ(part.topology().triangles > 288, splitting);
    EXPECT_EQ(part.topology().triangles < 288, !splitting);

    const auto longEdges = quality.errors<MhErrorLongEdge>();
    const auto shortEdges = quality.errors<MhErrorShortEdge>();
    quality.DoCheck(false);
    EXPECT_TRUE(longEdges == quality.errors<MhErrorLongEdge>());
    EXPECT_TRUE(shortEdges == quality.errors<MhErrorShortEdge>());
  }
}

TEST(RepairInRegion, TouchesNothingOutsideAndNeedsARegion) {
  const struct {
    MhPDQ::CATEGORY_ID category;
    double threshold;
    void (MhPDQ::*setType)(int);
    int type;
    void (MhPDQ::*repair)(bool, mhns::TriangleLabels*, void*);
  } cases[] = {
      {MhPDQ::MH_CAT_SLIVER_TRIANGLE, 25, &MhPDQ::SetSliverTriangleRepairType, 23, &MhPDQ::RepairAllSliverTriangle},
      {MhPDQ::MH_CAT_LONG_EDGE, 1, &MhPDQ::SetLongEdgeRepairType, 1, &MhPDQ::RepairAllLongEdge},
      {MhPDQ::MH_CAT_LONG_EDGE, 0.3, &MhPDQ::SetLongEdgeRepairType, 2, &MhPDQ::RepairAllLongEdge},
      {MhPDQ::MH_CAT_SHORT_EDGE, 0.8, &MhPDQ::SetShortEdgeRepairType, 1, &MhPDQ::RepairAllShortEdge}};
  for (const auto& [category, threshold, setType, type, repair] : cases) {
    SCOPED_TRACE(category);
    Workpiece part(RaggedSheet(), category, threshold);
    const Selection isLower = [](const Vec3& centre) { return centre.y < 7; };
    const Selection isUpper = [](const Vec3& centre) { return centre.y > 7; };
    const std::set<MhwTriangleP> inside = part.Select(isLower), outside = part.Select(isUpper);
    std::set<MhwTriangleP> region = inside;
    (part.quality.*setType)(type);
    (part.quality.*repair)(false, nullptr, nullptr);
    EXPECT_EQ(part.Select(isLower), inside);

    (part.quality.*repair)(false, nullptr, &region);
    EXPECT_NE(region, inside);
    EXPECT_EQ(region, part.Select(isLower));
    EXPECT_EQ(part.Select(isUpper), outside);
    EXPECT_NEAR(AreaOf(region), 84, 1e-3);
    EXPECT_NEAR(AreaOf(outside), 60, 1e-3);
  }
}

}  // namespace
