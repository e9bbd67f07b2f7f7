#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mh_util/MhProgress.h"
#include "mh_util/MhRandom.h"
#include "reverse/IgaLSFileData.h"
#include "support/Environment.h"

namespace {

using Container = IgaLSFileData::NodeContainer;

std::vector<long> UniqueIds(const std::vector<Vec3>& points, double tolerance,
                            std::vector<std::vector<long>>* groups = nullptr) {
  Container nodes;
  for (const Vec3& point : points) nodes.AddNode(point.data());
  nodes.CheckDuplicate(tolerance, groups);
  std::vector<long> ids;
  for (long id = 1; id <= static_cast<long>(nodes.GetSize()); ++id) ids.push_back(nodes.GetUniqueId(id));
  return ids;
}

TEST(NodeContainer, MergesWithinTheToleranceAndNumbersWithoutGaps) {
  struct Case {
    const char* what;
    std::vector<Vec3> points;
    double tolerance;
    std::vector<long> expected;
  };
  const std::vector<Case> cases = {
      {"exactly the tolerance apart", {{0, 0, 0}, {0.1, 0, 0}}, 0.1, {1, 2}},
      {"0.9 of it apart", {{0, 0, 0}, {0.09, 0, 0}}, 0.1, {1, 1}},
      {"diagonal within each axis but not in distance", {{0, 0, 0}, {0.08, 0.08, 0}}, 0.1, {1, 2}},
      {"a chain", {{0, 0, 0}, {0.08, 0, 0}, {0.16, 0, 0}}, 0.1, {1, 1, 1}},
      {"no tolerance", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 0.0, {1, 2, 3}},
      {"a negative tolerance", {{0, 0, 0}, {0, 0, 0}}, -1.0, {1, 2}},
      {"first and third coincide", {{0, 0, 0}, {5, 5, 5}, {0, 0, 0}}, 1e-3, {1, 2, 1}},
      {"all at one place", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, 1e-3, {1, 1, 1}},
      {"a tolerance beyond the extent", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 100.0, {1, 1, 1}},
      {"a single point", {{7, 7, 7}}, 1.0, {1}},
      {"a large model, a fine tolerance", {{0, 0, 0}, {1e9, 0, 0}, {1e9 + 1e-7, 0, 0}}, 1e-6, {1, 2, 2}},
  };
  for (const Case& test : cases) EXPECT_EQ(UniqueIds(test.points, test.tolerance), test.expected) << test.what;
}

TEST(NodeContainer, GroupsAndRepresentatives) {
  Container nodes;
  const std::vector<Vec3> points = {{0, 0, 0}, {5, 5, 5}, {0, 0, 0}, {1, 1, 1}, {5, 5, 5}};
  for (const Vec3& point : points) nodes.AddNode(point.data());

  std::vector<IgaLSFileData::NodePoint> before;
  nodes.RemoveDuplicate(before);
  EXPECT_TRUE(before.empty());

  std::vector<std::vector<long>> groups = {{99}};
  nodes.CheckDuplicate(1e-6, &groups);
  EXPECT_EQ(groups, (std::vector<std::vector<long>>{{1, 3}, {2, 5}}));
  std::vector<IgaLSFileData::NodePoint> representatives;
  nodes.RemoveDuplicate(representatives);
  nodes.RemoveDuplicate(representatives);
  ASSERT_EQ(representatives.size(), 6u);
  EXPECT_EQ(representatives[0].id, 1);
  EXPECT_EQ(representatives[1].id, 2);
  EXPECT_EQ(representatives[2].id, 4);
  EXPECT_EQ(representatives[2].uniqueId, 3);
  EXPECT_EQ(representatives[3].id, 1);
  EXPECT_EQ(nodes.GetNode(4).x, 1.0);

  EXPECT_THROW(nodes.GetUniqueId(0), std::out_of_range);
  EXPECT_THROW(nodes.GetUniqueId(6), std::out_of_range);
  EXPECT_THROW(nodes.GetNode(-1), std::out_of_range);

  // The first and last points join under the last one, the middle two under the third, which lists them first.
  Container crossed;
  for (const Vec3& point : std::vector<Vec3>{{0, 0, 0}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}}) crossed.AddNode(point.data());
  crossed.CheckDuplicate(1e-6, &groups);
  EXPECT_EQ(groups, (std::vector<std::vector<long>>{{2, 3}, {1, 4}}));

  // Along a model 32 long, the points 0.4 on either side of the first one join it in the order of the cells of
  // 1 that hold them, and so under the second point; the pair between them then lists after the three.
  Container straddling;
  for (const Vec3& point : std::vector<Vec3>{
           {10.5, 0, 0}, {10.9, 0, 0}, {20, 0, 0}, {30, 0, 0}, {20.1, 0, 0}, {10.1, 0, 0}, {0, 0, 0}, {32, 0, 0}})
    straddling.AddNode(point.data());
  straddling.CheckDuplicate(0.5, &groups);
  EXPECT_EQ(groups, (std::vector<std::vector<long>>{{1, 2, 6}, {3, 5}}));

  Container empty;
  empty.CheckDuplicate(1.0, nullptr);
  EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(NodeContainer, AProgressThatSaysStopLeavesTheNodesUnnumbered) {
  Container nodes;
  for (int k = 0; k < 10000; ++k) nodes.AddNode(Vec3{k * 0.5, 0, 0}.data());
  const Container unnumbered = nodes;
  const auto numbered = [&] {
    std::vector<IgaLSFileData::NodePoint> representatives;
    nodes.RemoveDuplicate(representatives);
    return representatives.size();
  };
  {
    const mhtest::Host host;
    EXPECT_TRUE(nodes.CheckDuplicate(1.0, nullptr));
    EXPECT_EQ(host.polls(), 0);
  }
  for (const long poll : {0L, 2L}) {
    SCOPED_TRACE(poll);
    nodes = unnumbered;
    const mhtest::Host host(poll);
    const mhns::Progress progress;
    std::vector<std::vector<long>> groups{{7}};
    EXPECT_FALSE(nodes.CheckDuplicate(1.0, &groups, &progress));
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(groups, (std::vector<std::vector<long>>{{7}}));
    EXPECT_EQ(numbered(), 0u);
  }
  // Polled at the first point and then every 4096 points, the whole run is numbered as without a progress.
  nodes = unnumbered;
  const mhtest::Host host;
  const mhns::Progress progress;
  EXPECT_TRUE(nodes.CheckDuplicate(1.0, nullptr, &progress));
  EXPECT_EQ(host.polls(), 3);
  EXPECT_EQ(numbered(), 1u);
}

// The grid must find every pair that a comparison of all pairs finds.
TEST(NodeContainer, AgreesWithAllPairs) {
  mhns::LocalRandom random(3);
  const auto next = [&] { return random.Next() / double(mhns::LocalRandom::kMax); };
  std::vector<Vec3> points;
  for (int k = 0; k < 400; ++k) points.push_back({next() * 2, next(), std::floor(next() * 3) * 0.01});
  const double tolerance = 0.05;
  std::vector<int> root(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) root[i] = static_cast<int>(i);
  const auto find = [&](int i) {
    while (root[i] != i) i = root[i];
    return i;
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      if (Distance(points[i], points[j]) < tolerance) root[find(static_cast<int>(j))] = find(static_cast<int>(i));
    }
  }
  const std::vector<long> ids = UniqueIds(points, tolerance);
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j)
      EXPECT_EQ(ids[i] == ids[j], find(static_cast<int>(i)) == find(static_cast<int>(j))) << i << " " << j;
  }
}

}  // namespace
