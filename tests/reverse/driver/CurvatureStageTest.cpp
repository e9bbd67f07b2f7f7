#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/ProcessMeter.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/MhwReverse.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr double kRadius = 5.0;
const Vec3 kSize{100, 60, 40};

/// A box of kSize with every edge and corner rounded to kRadius, each face a grid of squares about `edge` wide.
Shape RoundedBox(double edge) {
  Shape box;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const int nu = static_cast<int>(std::round(kSize[u] / edge)), nv = static_cast<int>(std::round(kSize[v] / edge));
    for (const bool far : {false, true}) {
      Shape side;
      for (int i = 0; i <= nu; ++i) {
        for (int j = 0; j <= nv; ++j) {
          Vec3 point{};
          point[axis] = far ? kSize[axis] : 0.0;
          point[u] = kSize[u] * i / nu;
          point[v] = kSize[v] * j / nv;
          side.points.push_back(point);
        }
      }
      for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
          const int a = i * (nv + 1) + j, b = a + nv + 1, c = b + 1, d = a + 1;
          if (far) {
            side.triangles.push_back({a, b, c});
            side.triangles.push_back({a, c, d});
          } else {
            side.triangles.push_back({a, c, b});
            side.triangles.push_back({a, d, c});
          }
        }
      }
      box = Joined(std::move(box), side);
    }
  }
  const Vec3 half = kSize / 2;
  return Mapped(Welded(box), [&](const Vec3& p) {
    const Vec3 centred = p - half;
    Vec3 core;
    for (int k = 0; k < 3; ++k) core[k] = std::clamp(centred[k], -(half[k] - kRadius), half[k] - kRadius);
    return half + core + kRadius * Normalized(centred - core);
  });
}

/// Whether a point of the box lies on a round, its tangent lines included: off the flat part of two faces.
bool OnRound(const Vec3& point) {
  int beyond = 0;
  for (int k = 0; k < 3; ++k) beyond += std::abs(point[k] - kSize[k] / 2) > kSize[k] / 2 - kRadius - 1e-6;
  return beyond >= 2;
}

struct CurvatureRun {
  bool ok = false;
  double threshold = 0.0, shift = 0.0, step = 0.0, minRadius = 0.0, maxRadius = 0.0;
  unsigned long valueSlot = mhns::kNoSlot;
  std::set<long> starts;
};

/// The mesh, its partition and a driver with the given settings and curvature files.
struct Driver {
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh;
  MhwPartition partition;
  MhwReverse reverse;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
  mhns::VertexWorkDataManager<int> areaType;

  explicit Driver(const Shape& shape, const MhwReverseSettings& settings = {}, const std::string& input = {},
                  const std::string& output = {})
      : container(MeshOf(shape)), mesh(container), partition(mesh), reverse({}, input, output, settings, partition) {}

  CurvatureRun Run() {
    CurvatureRun run;
    run.minRadius = run.maxRadius = -1.0;
    run.ok = reverse.CalcCurvature(curvature, areaType, run.threshold, run.valueSlot, run.starts, run.shift, run.step,
                                   run.minRadius, run.maxRadius, false);
    if (run.valueSlot != mhns::kNoSlot) container.DetachWorkData(0, run.valueSlot);
    return run;
  }
};

const Shape& Box() {
  static const Shape box = RoundedBox(1.0);
  return box;
}

TEST(CurvatureStage, ARoundedBoxGivesItsRadiusAndStartsOnItsRounds) {
  Driver driver(Box());
  const CurvatureRun run = driver.Run();
  ASSERT_TRUE(run.ok);
  // A tenth of the weight lies on the rows next to the tangent lines, which the estimate, over two and a half
  // edges, sees a third flatter: the threshold is 1.2 times a radius between 5 and 7.
  EXPECT_GE(run.threshold, 1.2 * kRadius);
  EXPECT_LE(run.threshold, 1.2 * 7.0);
  // The smallest radius is that of the middle of the rounds; the largest twice the larger of the two.
  EXPECT_NEAR(run.minRadius, kRadius, 0.05 * kRadius);
  EXPECT_GE(run.maxRadius, 2.0 * run.minRadius);

  ASSERT_GT(run.starts.size(), 50U);
  for (const long vertex : run.starts) EXPECT_TRUE(OnRound(driver.mesh.vertex(vertex).point())) << vertex;
  // Starts along every one of the twelve rounds.
  std::set<int> rounds;
  for (const long vertex : run.starts) {
    const Vec3 p = driver.mesh.vertex(vertex).point();
    for (int axis = 0; axis < 3; ++axis) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      if (std::abs(p[axis] - kSize[axis] / 2) < kSize[axis] / 2 - kRadius - 1.0)
        rounds.insert(axis * 4 + (p[u] > kSize[u] / 2) * 2 + (p[v] > kSize[v] / 2));
    }
  }
  EXPECT_EQ(rounds.size(), 12U);

  // The step is 0.4 of the mean length of the edges on the rounds, the shift a ten-thousandth of it.
  double sum = 0.0;
  int count = 0;
  for (const MhwEdgeP edge : driver.mesh.edges()) {
    const auto [a, b] = edge.points();
    if (!OnRound(a) || !OnRound(b)) continue;
    sum += edge.length();
    ++count;
  }
  ASSERT_GT(count, 0);
  EXPECT_NEAR(run.step, 0.4 * sum / count, 0.1 * 0.4 * sum / count);
  EXPECT_DOUBLE_EQ(run.shift, run.step * 1e-4);
  EXPECT_DOUBLE_EQ(driver.reverse.GetSettings().m_dThresholdFilletRadius, run.threshold);
}

TEST(CurvatureStage, TheCurvatureFileGivesASecondDriverTheSameThresholdAndStarts) {
  const ScratchFolder folder;
  const std::string path = folder / "box.crv";
  MhwReverseSettings writing;
  writing.m_bWriteCurvature = true;
  Driver first(Box(), writing, {}, path);
  const CurvatureRun written = first.Run();
  ASSERT_TRUE(written.ok);

  MhwReverseSettings reading;
  reading.m_bReadCurvature = true;
  Driver second(Box(), reading, path);
  const CurvatureRun read = second.Run();
  ASSERT_TRUE(read.ok);
  // The file keeps the curvature in double precision of the single-precision records: nearly the same.
  EXPECT_NEAR(read.threshold, written.threshold, 1e-3 * written.threshold);
  EXPECT_NEAR(read.step, written.step, 1e-9);
  std::vector<long> common;
  std::set_intersection(read.starts.begin(), read.starts.end(), written.starts.begin(), written.starts.end(),
                        std::back_inserter(common));
  EXPECT_GE(common.size(), 0.98 * static_cast<double>(written.starts.size()));
  EXPECT_GE(common.size(), 0.98 * static_cast<double>(read.starts.size()));

  // A missing file fails.
  Driver missing(Box(), reading, folder / "none.crv");
  EXPECT_FALSE(missing.Run().ok);
}

TEST(CurvatureStage, OneThreadAndManyAgreeExactly) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  using VertexResult = std::tuple<double, double, Vec3, Vec3, int>;
  // A mesh that keeps normals stores them as the stage asks for them, from whichever thread asks first.
  for (const bool keepsNormals : {false, true}) {
    SCOPED_TRACE(keepsNormals ? "normals kept" : "no normals");
    std::vector<CurvatureRun> runs;
    std::vector<std::vector<VertexResult>> vertices;
    for (const int threads : {1, 4, 8}) {
      omp_set_num_threads(threads);
      Driver driver(Box());
      if (keepsNormals) {
        ASSERT_TRUE(driver.mesh.AttachVertexNormalData());
        ASSERT_TRUE(driver.mesh.AttachTriangleNormalData());
      }
      runs.push_back(driver.Run());
      ASSERT_TRUE(runs.back().ok);
      // The smoothed curvatures and combed directions, and the area types that the walks mark.
      std::vector<VertexResult>& results = vertices.emplace_back();
      for (const MhwVertexP vertex : driver.mesh.vertices()) {
        const MhwPartition::CurvatureInfo record = driver.curvature.Get(vertex);
        results.emplace_back(record.GetMaxCurvature(), record.GetMinCurvature(), record.minDirection(),
                             record.maxDirection(), driver.areaType.Get(vertex));
      }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].threshold, runs.front().threshold);
      EXPECT_EQ(runs[k].minRadius, runs.front().minRadius);
      EXPECT_EQ(runs[k].maxRadius, runs.front().maxRadius);
      EXPECT_EQ(runs[k].step, runs.front().step);
      EXPECT_EQ(runs[k].starts, runs.front().starts);
      EXPECT_TRUE(vertices[k] == vertices.front());
    }
  }
}

/// Counts the polls once the meter has reached the mark of the smoothed curvatures, after which the walks judge the
/// vertices, and asks for a cancel at the given one of them; keeps the meter's percentages from then on.
struct CancelInTheWalks : ProcessObserver {
  int cancelAt = 0;
  int polls = 0;
  bool judging = false;
  std::vector<int> percentages;
  void OnProgress(int, int sub) override {
    judging = judging || sub == 95;
    if (judging) percentages.push_back(sub);
  }
  void OnPoll() override {
    if (judging && ++polls == cancelAt) yx_RequestCancel();
  }
};

TEST(CurvatureStage, ACancelDuringTheWalksStopsThemAtThePollThatFindsIt) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  omp_set_num_threads(4);
  const auto run = [](CancelInTheWalks& observer) {
    yx_ResetProcessMeter();
    ProcessObserver* previous = yx_SetProcessObserver(&observer);
    const mhns::ScopeExit reset([&] {
      yx_SetProcessObserver(previous);
      yx_ResetProcessMeter();
    });
    Driver driver(Box());
    return driver.Run();
  };
  // Some 25,000 vertices: the calling thread polls after every 512 of its own walks.
  CancelInTheWalks whole;
  ASSERT_TRUE(run(whole).ok);
  ASSERT_GT(whole.polls, 4);
  // The walks move the meter on from the mark to the end of the stage.
  EXPECT_TRUE(std::ranges::any_of(whole.percentages, [](int percent) { return percent > 95 && percent < 100; }));
  // The first poll comes before the walks, the third after some of them; once it has found the request, only the stage
  // itself looks again, as it ends.
  CancelInTheWalks stopped;
  stopped.cancelAt = 3;
  const CurvatureRun cancelled = run(stopped);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.starts.empty());
  EXPECT_EQ(stopped.polls, 4);
}

TEST(CurvatureStage, GivenParametersOnlyGiveTheShift) {
  Driver driver(Box());
  CurvatureRun run;
  run.threshold = 7.5;
  run.minRadius = 3.0;
  run.maxRadius = 4.0;
  for (const auto& [step, shift] : std::vector<std::pair<double, double>>{{1.0, 1e-4}, {1000.0, 0.01}, {1e-3, 1e-6}}) {
    run.step = step;
    ASSERT_TRUE(driver.reverse.CalcCurvature(driver.curvature, driver.areaType, run.threshold, run.valueSlot,
                                             run.starts, run.shift, run.step, run.minRadius, run.maxRadius, true));
    driver.container.DetachWorkData(0, run.valueSlot);
    EXPECT_DOUBLE_EQ(run.shift, shift);
    EXPECT_EQ(run.step, step);
  }
  EXPECT_TRUE(run.starts.empty());
  EXPECT_EQ(run.minRadius, 3.0);
  EXPECT_EQ(run.maxRadius, 4.0);
  EXPECT_EQ(driver.reverse.GetSettings().m_dThresholdFilletRadius, 7.5);
}

TEST(ReverseDriver, TheFirstConstructorGivesTheFlagToTheModelOnly) {
  tbx::TbmTriangleSet container(MeshOf(mhtest::Box({1, 1, 1}, 2)));
  MhwMultiTriangle mesh(container);
  MhwPartition partition(mesh);
  MhwReverse reverse(partition, true);
  EXPECT_TRUE(reverse.GetReverseData().IsExtractSharpEdge());
  EXPECT_FALSE(reverse.GetSettings().m_bExtractSharpEdge);
  MhwReverseInternalSettings options;
  options.SetIntOption(MhwReverseInternalSettings::DEBUG_LEVEL, 3);
  reverse.SetInternalSettings(options);
  EXPECT_EQ(reverse.GetInternalSettings().GetIntOption(MhwReverseInternalSettings::DEBUG_LEVEL), 3);
  EXPECT_EQ(reverse.GetDebugLog().GetLevel(), 3);
  EXPECT_EQ(reverse.GetInternalLog().GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM), 0);
}

TEST(ReverseDriver, ThePerformanceCheckerAppendsAStartLineAndOneALabel) {
  const ScratchFolder folder;
  const std::string path = folder / "times.txt";
  {
    MhwReverse::PerformanceChecker checker(path);
    checker.Check("Extract fillet");
  }
  MhwReverse::PerformanceChecker quiet("");
  quiet.Check("nothing");
  const std::string text = ReadFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("    0.00[s],      0.00[s],   Start\n"), std::string::npos);
  EXPECT_NE(text.find("   Extract fillet\n"), std::string::npos);
}

}  // namespace
