// Loading a run, its time line and its sections.

#include <gtest/gtest.h>

#include <numeric>

#include "Drive.h"
#include "support/Environment.h"
#include "vector/Angle.h"

namespace {

using namespace mhtest;
constexpr std::size_t kNoIndex = MhMMSOperation::kNoIndex;

std::vector<double> Seconds(std::size_t count) {
  std::vector<double> times(count);
  std::iota(times.begin(), times.end(), 0.0);
  return times;
}

std::vector<double> HeldX(const MhMMSOperation& run) {
  std::vector<double> xs;
  for (std::size_t i = run.GetBeginIndex(); i < run.GetEndIndex(); ++i) xs.push_back(run.GetPoint(i, false, false).x);
  return xs;
}

std::vector<std::size_t> Sections(const MhMMSOperation& run) {
  std::vector<std::size_t> sections;
  for (std::size_t i = 0; i < run.GetEndIndex(); ++i) sections.push_back(run.GetSectionIndex(i));
  return sections;
}

TEST(MobileRun, LoadsByPitchTrimAndWindow) {
  struct Case {
    int pitch;
    double window, acceptedFrom, acceptedTo;
    std::vector<double> held;
  };
  const Case cases[] = {
      {200, 1e9, 0, 1e9, {0, 200, 400}},
      {100, 1e9, 150, 1e9, {200, 300, 400}},  // Only every hundredth point is tested.
      {100, 1e9, 0, 300, {0, 100, 200}},
      {100, 100, 0, 1e9, {100, 200, 300}},
      {100, 1, 0, 1e9, {200}},
      {100, -5, 0, 1e9, {200}},
      {100, 1e9, 1e9, 1e9, {}},  // Trimmed to nothing, with a window.
      {0, 1e9, 0, 1e9, {}},
  };
  const Recording recording = RecordingAt(Seconds(450));
  for (Case c : cases) {
    const auto filter = [&](const WCoord3& point) { return point.x >= c.acceptedFrom && point.x <= c.acceptedTo; };
    const MhMMSOperation run(&recording.cloud, recording.times, c.pitch, &c.window, false, false, true, true, filter);
    EXPECT_EQ(HeldX(run), c.held);
    EXPECT_EQ(run.GetBaseTime(), c.held.empty() ? 0 : c.held.front());
  }
}

TEST(MobileRun, SortsByTimeAndNeedsATimeForEachPoint) {
  Recording recording = RecordingAt({7, 5, 7, 6});
  MhMMSOperation run = recording.Load();
  EXPECT_EQ(HeldX(run), (std::vector<double>{1, 3, 0, 2}));
  EXPECT_EQ(Sections(run), std::vector(4, kNoIndex)) << "there are no sections before grouping";

  recording.times.pop_back();
  MhMMSOperation empty = recording.Load();
  empty.Swap(run);
  EXPECT_EQ(run.GetEndIndex(), 0U);
  EXPECT_EQ(empty.GetEndIndex(), 4U);
}

TEST(MobileTimeLine, ShortensPausesInWhichNoRunRecords) {
  struct Case {
    std::vector<double> first, second;
    std::vector<std::size_t> firstSections, secondSections;
  };
  const Case cases[] = {
      {{0, 2, 102, 104}, {}, {0, 2, 3, 5}, {}},
      {{0, 10, 20}, {}, {0, 10, 20}, {}},                // Exactly the threshold is no pause.
      {{0, 2, 102}, {1, 3, 101}, {0, 2, 5}, {1, 3, 4}},  // A shared pause shrinks once.
      {{0, 100}, {40, 45}, {0, 7}, {1, 6}},              // The other run splits it.
      {{0, 30}, {8, 16, 24}, {0, 30}, {8, 16, 24}},      // The other run leaves too little of it.
      {{0, 5}, {100, 105}, {0, 5}, {100, 105}},          // The time between two runs stays.
  };
  for (const Case& c : cases) {
    const Recording a = RecordingAt(c.first), b = RecordingAt(c.second);
    MhMMSOperation first = a.Load(), second = b.Load();
    std::vector<MhMMSOperation*> runs = {&first, &second};
    ASSERT_TRUE(MhMMSOperation::Group(runs, 10, 1, 1));
    EXPECT_EQ(Sections(first), c.firstSections);
    EXPECT_EQ(Sections(second), c.secondSections);
    EXPECT_EQ(second.GetSectionNum(), first.GetSectionNum());

    // Reference points come with outside times, and have to land on the same time line.
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      const std::size_t added = first.AddRefPoint({static_cast<double>(i), 0.2, 0}, a.times, false);
      EXPECT_EQ(first.GetSectionIndexOfRefPoint(added), c.firstSections[i]);
    }
  }
}

TEST(MobileTimeLine, RefusesBadLengthsAndRunsWithoutTimes) {
  const Recording recording = RecordingAt({0, 1});
  MhMMSOperation run = recording.Load(), empty;
  std::vector<MhMMSOperation*> runs = {&run};
  EXPECT_FALSE(MhMMSOperation::Group(runs, 10, 10, 1));
  EXPECT_FALSE(MhMMSOperation::Group(runs, 10, 1, 0));
  EXPECT_FALSE(MhMMSOperation::Group(runs, 10, 1, 1e-300));
  EXPECT_FALSE(GroupAlone(empty, 1));
  EXPECT_EQ(run.GetSectionNum(), 0U);
}

TEST(MobileSections, AreCentredOnTheTrajectory) {
  const Recording recording = RecordingAt({100, 103.5});
  MhMMSOperation run = recording.Load();
  ASSERT_TRUE(GroupAlone(run, 1));
  const ScratchFolder folder;
  const std::string path = folder.Write("trajectory.csv",
                                        "time,id,x,y,z\r\n100,0,9,9,9\r\n100.5,0,1,-2,3\r\n\r\n100.9,0,9,9,9\n"
                                        "101.5 0 -2 0  0\n102.5 , 0 ;+3, 0,\t0");
  const Vec3 origin{500, 0, 0};
  EXPECT_FALSE(run.ConstructSectionData(folder / "missing", 1000, origin.data()));
  ASSERT_TRUE(run.ConstructSectionData(path, 1000, origin.data()));

  const Vec3 expected[] = {{1000, -2000, 3000}, {-2000, 0, 0}, {3000, 0, 0}, {3000, 0, 0}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(Vec3(run.GetSectionCenter(k)), expected[k]) << k;
  EXPECT_EQ(run.GetPoint(1, false, false).x, 501);
}

TEST(MobileSections, BlendTheirCorrections) {
  const Recording recording = RecordingAt({0, 0.25, 1, 1.5});
  MhMMSOperation run = recording.Load();
  ASSERT_TRUE(GroupAlone(run, 1));
  run.AddRefPoint({1, 0, 0}, recording.times, false);
  run.Translate({{0, 4, 0}, {0, 8, 0}});

  const double blended[] = {4, 5, 8, 8}, stepped[] = {4, 4, 8, 8};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run.GetPoint(i, true, true).y, blended[i]);
    EXPECT_EQ(run.GetPoint(i, false, true).y, stepped[i]);
  }
  EXPECT_EQ(run.GetRefPoint(0).y, 5);
  for (const float outside : {-0.5F, 2.0F}) EXPECT_EQ(run.GetTransformedPoint(outside, {}).y, 0);
}

TEST(MobileSections, CorrectThePoseOfTheVehicle) {
  const Recording recording = RecordingAt({0, 1.5});
  MhMMSOperation run = recording.Load();
  ASSERT_TRUE(GroupAlone(run, 1));
  run.SetSectionMatrix(1, WMatrix4().RotateZ(ToRadians(4)).Translate({8, 0, 0}));

  struct Case {
    double time;
    Vec3 angles, corrected;
    double shift;
  };
  const Case cases[] = {
      {-3, {10, 20, 30}, {10, 20, 30}, 0},
      {0.25, {10, 20, 30}, {10, 20, 31}, 2},
      {50, {10, 20, 30}, {10, 20, 34}, 8},
      {0, {50, 90, 10}, {20, 90, -20}, 0},
      {0, {50, -90, 10}, {30, -90, 30}, 0},
      {0.75, {10, 20, 178}, {10, 20, -179}, 6},  // The heading passes the half turn.
  };
  for (const auto& [time, angles, corrected, shift] : cases) {
    WVector3 position;
    Vec3 out{};
    run.GetTransformedTrajectoryPoint(time, angles.x, angles.y, angles.z, position, out.x, out.y, out.z);
    EXPECT_LT(Distance(out, corrected), 1e-9) << out.x << ' ' << out.y << ' ' << out.z;
    EXPECT_NEAR(position.x, shift, 1e-12);
  }
}

}  // namespace
