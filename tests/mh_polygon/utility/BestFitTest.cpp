#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mh_polygon/MhBestFit.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns;

namespace {

using Points = std::vector<WCoord3>;

Points Scattered(size_t count) {
  Random random;
  Points points;
  while (points.size() < count) points.emplace_back(random.InCube(10));
  return points;
}

/// The points moved, disturbed and in reverse order.
Points Seen(const Points& points, const WMatrix4& motion, double noise = 0) {
  Random random(2);
  Points seen;
  for (const WCoord3& point : points) seen.emplace(seen.begin(), motion.TransformPoint(point) + random.InCube(noise));
  return seen;
}

int CountOf(const BestFit& fit) { return fit.second.second.first; }

class BestFitSearch : public testing::Test {
 protected:
  const WMatrix4 m_tumble = WMatrix4().RotateX(1).RotateZ(2).Translate({30, -5, 2});
  const WMatrix4 m_turn = WMatrix4().RotateZ(2.5).Translate({3, 4, 5});
  const Points m_targets = Scattered(6);
  std::vector<BestFit> m_byTriangles, m_byPairs;
};

TEST_F(BestFitSearch, MatchesAllPointsThatARigidMotionCan) {
  const WMatrix4 mirror = [] {
    WMatrix4 matrix;
    matrix.SetElement(0, 0, -1);
    return matrix;
  }();
  const struct {
    WMatrix4 motion;
    bool isZFixed, rotateFreely;
    int count;
  } cases[] = {{m_tumble, false, false, 6},
               {m_tumble, true, true, 6},
               {m_tumble, true, false, 0},
               {m_turn, true, false, 6},
               {mirror, false, false, 3}};
  for (const auto& [motion, isZFixed, rotateFreely, count] : cases) {
    Points seen = Seen(m_targets, motion, 0.001);
    seen.emplace_back(50, 50, 50);
    g_CalcBestFitTransMat({m_targets}, {seen}, isZFixed, rotateFreely, 0.01, "", m_byTriangles, m_byPairs);
    ASSERT_EQ(m_byTriangles.empty() ? 0 : CountOf(m_byTriangles.front()), count);
    if (count < 6) continue;
    EXPECT_EQ(m_byTriangles.size(), 20u);
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(IsNear(seen[5 - i] * m_byTriangles.front().first, m_targets[i], 0.003));
  }
}

TEST_F(BestFitSearch, HeedsGroupsAndKnownMatches) {
  // The six ways to lay an equilateral triangle on itself, beside a group of one far point.
  const PointGroups corners = {{{9, 9, 9}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const auto countResults = [&](const PointGroups& moving, const std::vector<std::vector<long>>& matches) {
    g_CalcBestFitTransMat(corners, moving, matches, false, false, 0.01, "", m_byTriangles, m_byPairs, false);
    return m_byTriangles.size();
  };
  EXPECT_EQ(countResults({{}, corners[1]}, {}), 6u);
  EXPECT_EQ(countResults({{}, corners[1]}, {{}, {2, -1, -1}}), 2u);
  EXPECT_TRUE(IsNear(corners[1][0] * m_byTriangles.front().first, corners[1][2]));
  EXPECT_EQ(countResults({{}, corners[1]}, {{}, {7, -1, -1}}), 0u);
  EXPECT_EQ(countResults({corners[1], {}}, {}), 0u);
  EXPECT_EQ(countResults({corners[1]}, {}), 0u);
}

TEST_F(BestFitSearch, AnAnchorIsMetExactly) {
  const Points seen = Seen(m_targets, m_turn, 0.001);
  g_CalcBestFitTransMat({m_targets}, {seen}, {{-1, 4, -1, -1, -1, -1}}, true, false, 0.02, "", m_byTriangles, m_byPairs,
                        true);
  for (const std::vector<BestFit>& results : {m_byTriangles, m_byPairs}) {
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(IsNear(seen[1] * results.front().first, m_targets[4]));
    EXPECT_TRUE(IsNear(seen[0] * results.front().first, m_targets[5], 0.02));
  }
}

TEST_F(BestFitSearch, TwoLevelPointsFitEitherWayRound) {
  const ScratchFolder folder;
  g_CalcBestFitTransMat({{{0, 0, 1}, {4, 0, 1}}}, {{{1, 1, 0}, {1, 5.25, 0}}}, true, false, 0.5, folder / "fit.log",
                        m_byTriangles, m_byPairs);
  ASSERT_EQ(m_byPairs.size(), 2u);
  EXPECT_TRUE(IsNear(WCoord3(1, 1, 0) * m_byPairs[0].first, {-0.125, 0, 1}));
  EXPECT_TRUE(IsNear(WCoord3(1, 1, 0) * m_byPairs[1].first, {4.125, 0, 1}));
  EXPECT_EQ(ReadFile(folder / "fit.log"),
            "tolerance = 0.5\nZ fixed\n[By 2 points (Z fixed)]\n2 points,  dist = 0.125\n2 points,  dist = 0.125\n");
}

TEST(Registration, SpreadsTheErrorRoundALoopOfShots) {
  constexpr int kShots = 12, kBase = 5;
  const Points targets = Scattered(3 * kShots);
  Random random(3);
  ShotPoints shots(kShots);
  for (int shot = 0; shot < kShots; ++shot) {
    WMatrix4 pose;
    if (shot != kBase) pose.RotateX(shot).RotateY(2 * shot).Translate(random.InCube(1000));
    for (int k = 0; k < 6; ++k) {
      const int id = (3 * shot + k) % (3 * kShots);
      shots[shot].emplace_back(id, WCoord3(pose.TransformPoint(targets[id]) + random.InCube(0.02)));
    }
  }
  std::vector<WMatrix4> transforms;
  ASSERT_TRUE(g_CalcBestFitTransMatAll(kShots, shots, kBase, transforms));
  EXPECT_EQ(transforms[kBase], WMatrix4());

  // At the least sum of squares, the gaps exert neither force nor torque on any shot.
  std::map<int, Vec3> means;
  for (int shot = 0; shot < kShots; ++shot) {
    for (const auto& [id, point] : shots[shot]) means[id] += 0.5 * transforms[shot].TransformPoint(point);
  }
  for (int shot = 0; shot < kShots; ++shot) {
    Vec3 force{}, torque{};
    for (const auto& [id, point] : shots[shot]) {
      const Vec3 gap = means[id] - transforms[shot].TransformPoint(point);
      force += gap;
      torque += Cross(means[id], gap);
      EXPECT_TRUE(IsNear(means[id], targets[id], 0.3));
    }
    EXPECT_LT(Length(force) + Length(torque), 1e-4);
  }
}

TEST(Registration, NeedsEachShotHeldByThreePointsOffALine) {
  const Points targets = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 3, 3}};
  const auto registers = [&](const std::vector<std::vector<int>>& ids) {
    ShotPoints shots;
    for (const std::vector<int>& seen : ids) {
      shots.emplace_back();
      for (const int id : seen) shots.back().emplace_back(id, targets[id]);
    }
    std::vector<WMatrix4> transforms;
    return g_CalcBestFitTransMatAll(static_cast<int>(ids.size()), shots, -1, transforms);
  };
  EXPECT_TRUE(registers({{0, 4, 5}, {0, 1, 3, 4}, {0, 1, 3, 5}}));
  EXPECT_FALSE(registers({{0, 1, 2, 3}, {0, 1, 2, 4}}));
  EXPECT_FALSE(registers({{0, 1, 3}, {0, 1, 3}, {}}));
  EXPECT_FALSE(registers({{}, {}}));
}

}  // namespace
