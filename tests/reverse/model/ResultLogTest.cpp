#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "kernel/Attributes.h"
#include "mh_util/MhException.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvResultLog.h"
#include "support/Breps.h"
#include "support/Environment.h"

using namespace mhtest;

namespace {

std::array<std::int32_t, 5> ResultOf(const RvResultLog& log, RvResultLog::RegionType type) {
  std::array<std::int32_t, 5> counts{};
  log.GetResult(type, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4]);
  return counts;
}

TEST(ResultLog, ARegionCountsByItsGoodAndBadFaces) {
  const struct {
    std::uint64_t good;
    std::uint64_t bad;
    std::array<std::int32_t, 5> counts;  // completed, incompleted, failed, good, bad
  } cases[] = {{0, 2, {0, 1, 0, 0, 2}}, {0, 0, {0, 0, 1, 0, 0}}, {3, 0, {1, 0, 0, 3, 0}}, {2, 1, {0, 1, 0, 2, 1}}};
  for (const auto& [good, bad, counts] : cases) {
    RvResultLog log;
    const CapturedLog captured;
    log.AddResult(RvResultLog::Fillet, good, bad);
    EXPECT_EQ(ResultOf(log, RvResultLog::Fillet), counts) << good << " " << bad;
    EXPECT_EQ(captured.Contains("Added a result of failed region."), good == 0 && bad == 0);
    EXPECT_TRUE(log.IsEmpty(RvResultLog::BaseRegion));
  }
  RvResultLog log;
  for (const auto type : {static_cast<RvResultLog::RegionType>(9), static_cast<RvResultLog::RegionType>(-1)}) {
    EXPECT_THROW(log.AddResult(type, 1, 0), MhException);
    EXPECT_THROW(log.IsEmpty(type), MhException);
  }
}

TEST(ResultLog, TheSummaryNamesOnlyKindsWithResults) {
  RvResultLog log;
  log.AddResult(RvResultLog::Fillet, 3, 0);
  const CapturedLog captured;
  log.WriteLog();
  const std::vector<std::string> lines = captured.lines();
  const auto counted = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("RegionResultLog") != std::string::npos || line.find("Fillet ") != std::string::npos;
  });
  EXPECT_EQ(counted, 7);
  EXPECT_TRUE(captured.Contains("Fillet OK Face: 3"));
  EXPECT_FALSE(captured.Contains("BaseRegion"));
}

TEST(ResultLog, ARegionLeftUncommittedCountsAsFailed) {
  RvResultLog log;
  { const RvAutoRegionResult uncommitted(&log, RvResultLog::VertexBlend); }
  { const RvAutoRegionResult nowhere(nullptr, RvResultLog::VertexBlend); }
  {
    RvAutoRegionResult committed(&log, RvResultLog::BaseRegion);
    committed.Commit({}, 2);
    committed.Commit({}, 5);
  }
  EXPECT_EQ(ResultOf(log, RvResultLog::VertexBlend), (std::array<std::int32_t, 5>{0, 0, 1, 0, 0}));
  EXPECT_EQ(ResultOf(log, RvResultLog::BaseRegion), (std::array<std::int32_t, 5>{0, 1, 0, 0, 2}));
}

class ResultLogFaces : public BrepTest {};

TEST_F(ResultLogFaces, FacesAreGatheredByKindWhileTheLogLives) {
  const Faces box = BoxBody({1, 2, 3});
  const auto groupCount = [&] {
    KernelArray<_YX_ATTR*> groups;
    yx_GetAllAttributeTypeOwner(m_body, YX_ATTR_BODY_GROUP, groups.countOut(), groups.out());
    return groups.size();
  };
  {
    RvResultLog log;
    std::vector<_YX_FACE*> faces = {nullptr};
    log.GetRegionFaces(RvResultLog::Fillet, &faces);
    EXPECT_TRUE(faces.empty());
    EXPECT_THROW(log.GetRegionFaces(RvResultLog::Fillet, nullptr), MhException);

    RvAutoRegionResult region(&log, RvResultLog::Fillet);
    region.Commit({box[0], box[1]}, 0);
    log.AddRegionFaces(RvResultLog::Fillet, {box[2]});
    log.GetRegionFaces(RvResultLog::Fillet, &faces);
    EXPECT_EQ(faces, (std::vector<_YX_FACE*>{box[0], box[1], box[2]}));
    EXPECT_EQ(groupCount(), 1U);

    const CapturedLog captured;
    log.CheckEdgeSurfaceGapInFaces(m_body);
    EXPECT_TRUE(captured.Contains("Face with gaps in Region[Fillet] : 0"));
    EXPECT_TRUE(captured.Contains("3 faces are in unknown region."));
    EXPECT_TRUE(captured.Contains("Face with gaps in Unknown Region : 0"));
  }
  // The group went with the log; the faces stay.
  EXPECT_EQ(groupCount(), 0U);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), box.size());
}

TEST(DebugLog, TheSwitchNeedsALevelAndAFolder) {
  EXPECT_EQ(mhns::RvDebugLog(-2, "folder").GetLevel(), 0);
  const mhns::RvDebugLog noFolder(3, "");
  EXPECT_FALSE(noFolder.IsEnableLogDir() || noFolder.IsEnableDebugLevelAndDir(0) || noFolder.IsEnableLog() ||
               noFolder.IsEnableDebugInput() || noFolder.IsEnableDetailInfo());
  const mhns::RvDebugLog second(2, "folder");
  EXPECT_TRUE(second.IsEnableDebugLevelAndDir(0) && second.IsEnableLog() && second.IsEnableDebugInput());
  EXPECT_FALSE(second.IsEnableDetailInfo());
  EXPECT_EQ(second.MakeFilePath("dump.txt"), "folder/dump.txt");
}

}  // namespace
