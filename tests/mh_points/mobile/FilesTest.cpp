#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>

#include "Drive.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

struct ArrayFile {
  const char* name;
  bool (MhMMSOperation::*store)(const std::string&);
  bool (MhMMSOperation::*load)(const std::string&);
  std::size_t headerSize, recordSize;
};

// The time file of the run below has two conversions, for its one pause.
constexpr ArrayFile kArrayFiles[] = {
    {"time", &MhMMSOperation::StoreAndClearTime, &MhMMSOperation::LoadTime, 32 + 2 * 24, 4},
    {"point", &MhMMSOperation::StoreAndClearPoint, &MhMMSOperation::LoadPoint, 0, 12},
    {"normal", &MhMMSOperation::StoreAndClearNormal, &MhMMSOperation::LoadNormal, 0, 12},
    {"index", &MhMMSOperation::StoreAndClearPointIndex, &MhMMSOperation::LoadPointIndex, 0, 8},
    {"distance", &MhMMSOperation::StoreAndClearDist, &MhMMSOperation::LoadDist, 0, 4},
};

std::string Patched(std::string bytes, std::size_t offset, std::uint64_t value) {
  std::memcpy(&bytes[offset], &value, sizeof value);
  return bytes;
}

class MobileFiles : public testing::Test {
 protected:
  MobileFiles() {
    GroupAlone(run, 1);
    const MhMMSOperation::Trajectory trajectory = {{0, 0, 0, 9}};
    run.CalcNormal(1, 1, &trajectory);
  }

  ScratchFolder folder;
  Recording recording = RecordingAt({50, 51, 153, 152});
  MhMMSOperation run = recording.Load();
};

TEST_F(MobileFiles, ArraysSurviveAFailedStoreAndARoundTrip) {
  for (const auto& [name, store, load, headerSize, recordSize] : kArrayFiles) {
    SCOPED_TRACE(name);
    EXPECT_FALSE((run.*store)(folder / "no/such/folder"));
    EXPECT_FALSE((run.*store)("/dev/full"));
    EXPECT_FALSE((run.*load)(folder / "missing"));
    ASSERT_TRUE((run.*store)(folder / name));
    const std::string bytes = ReadFile(folder / name);
    EXPECT_EQ(bytes.size(), headerSize + 4 * recordSize);
    ASSERT_TRUE((run.*store)(folder / "released"));
    EXPECT_EQ(ReadFile(folder / "released").size(), headerSize);

    MhMMSOperation fresh;
    EXPECT_FALSE((fresh.*load)(folder / "missing"));
    EXPECT_FALSE((fresh.*load)(folder.path()));
    ASSERT_TRUE((fresh.*load)(folder.Write("ragged", bytes + "xx")));
    ASSERT_TRUE((fresh.*store)(folder / "again"));
    EXPECT_EQ(ReadFile(folder / "again"), bytes);

    EXPECT_FALSE((fresh.*load)(folder.Write("long", bytes + std::string(recordSize, 0))));
    EXPECT_FALSE((fresh.*load)(folder.Write("short", bytes.substr(0, bytes.size() - 1))));
  }
}

TEST_F(MobileFiles, ATimeFileThatLiesChangesNothing) {
  ASSERT_TRUE(run.StoreAndClearTime(folder / "time"));
  const std::string bytes = ReadFile(folder / "time");
  for (const std::string& broken : {bytes.substr(0, 20), Patched(bytes, 0, 5), Patched(bytes, 8, 5),
                                    Patched(bytes, 24, 3), Patched(bytes, 24, UINT64_MAX / 24 + 1)}) {
    MhMMSOperation fresh;
    EXPECT_FALSE(fresh.LoadTime(folder.Write("broken", broken)));
    EXPECT_EQ(fresh.GetBaseTime(), 0);
    EXPECT_EQ(fresh.GetEndIndex(), 0U);
  }
}

TEST_F(MobileFiles, SectionsAreReadInBothVersions) {
  const Vec3 origin{1, 2, 3};
  ASSERT_TRUE(run.ConstructSectionData(folder.Write("trajectory", "51 0 7 8 9\n"), 1, origin.data()));
  run.SetSectionMatrix(1, WMatrix4().RotateX(0.1).RotateZ(0.2).Translate({4, 5, 6}));
  EXPECT_FALSE(run.SaveTransformData("/dev/full"));
  ASSERT_TRUE(run.SaveTransformData(folder / "sections"));
  const std::string bytes = ReadFile(folder / "sections");
  ASSERT_EQ(bytes.size(), 44 + 4 * 120U);

  const std::string versionOne = '\1' + bytes.substr(1, 19) + "obsolete" + bytes.substr(20);
  for (const auto& [content, count] : {std::pair{bytes, 4U}, {versionOne, 4U}, {bytes.substr(0, 44 + 300), 2U}}) {
    MhMMSOperation fresh;
    ASSERT_TRUE(fresh.LoadSectionData(folder.Write("copy", content)));
    ASSERT_EQ(fresh.GetSectionNum(), count);
    EXPECT_EQ(fresh.GetBaseTime(), 50);
    EXPECT_EQ(Vec3(fresh.GetSectionCenter(1)), (Vec3{7, 8, 9}));
    EXPECT_TRUE(fresh.GetSectionMatrix(1) == run.GetSectionMatrix(1));
  }
  EXPECT_FALSE(run.LoadSectionData(folder.Write("header", bytes.substr(0, 30))));
  EXPECT_EQ(run.GetSectionNum(), 4U);
}

TEST_F(MobileFiles, AdjacencyIsIndexedByCloudPoint) {
  for (const auto& [count, width] : {std::pair{254U, 1U}, {255U, 2U}}) {
    // Lines of 15 points, in the cloud in reverse order of time.
    Recording scan;
    for (unsigned i = count; i-- > 0;) {
      const unsigned line = i / 15, place = i % 15;
      scan.Add({1.0 * place, 1.0 * line, 0}, line + 0.02 * place);
    }
    MhMMSOperation lines = scan.Load();
    EXPECT_FALSE(lines.WriteAdjacentInfoFile("/dev/full", 1));
    ASSERT_TRUE(lines.WriteAdjacentInfoFile(folder / "adjacency", 1));
    const std::string bytes = ReadFile(folder / "adjacency");
    ASSERT_EQ(bytes.size(), 8 + 3 * width * count);

    std::vector<unsigned long long> next, forward, backward;
    // The last entry of the backward table names a point past the run.
    std::string pastTheRun = bytes;
    for (unsigned k = 0; k < width; ++k) pastTheRun[bytes.size() - width + k] = static_cast<char>(count >> 8 * k);
    for (const std::string& broken :
         {bytes.substr(0, bytes.size() - 1), Patched(bytes, 0, UINT64_MAX / 3), pastTheRun}) {
      EXPECT_FALSE(MhMMSOperation::ReadAdjacentInfoFile(folder.Write("broken", broken), next, forward, backward));
    }
    EXPECT_TRUE(next.empty());
    ASSERT_TRUE(MhMMSOperation::ReadAdjacentInfoFile(folder / "adjacency", next, forward, backward));
    const unsigned long long none = (1U << 8 * width) - 1;
    EXPECT_EQ(next[count - 20], count - 21);
    EXPECT_EQ(next[count - 15], none) << "the end of a line";
    EXPECT_EQ(forward[100], 85U);
    EXPECT_EQ(backward[100], 115U);
    EXPECT_EQ(forward[0], none);
    EXPECT_EQ(backward[count - 1], none);
  }
}

TEST_F(MobileFiles, DifferencesAreReportedForSamplesWithEvidence) {
  MhMMSOperation sampled = Drive().LoadSampled();
  sampled.InitializeTarget();
  std::size_t last = sampled.GetSampleNum() - 1;
  while (mhns::IsMissing(sampled.GetNormalOfSample(last))) --last;
  const auto normal = sampled.GetNormalOfSample(last);
  sampled.UpdateTarget(last, normal * 10, normal, false);
  EXPECT_FALSE(sampled.SaveDiffInfo("/dev/full"));
  ASSERT_TRUE(sampled.SaveDiffInfo(folder / "differences"));

  std::istringstream text(ReadFile(folder / "differences"));
  const std::vector<double> fields{std::istream_iterator<double>(text), {}};
  ASSERT_EQ(fields.size(), 8U);
  EXPECT_LT(Distance(Vec3::From(fields.data()), sampled.GetPointOfSample(last)), 0.01);
  EXPECT_NEAR(fields[6], 5, 1e-4);
  EXPECT_EQ(fields[7], 3);
}

}  // namespace
