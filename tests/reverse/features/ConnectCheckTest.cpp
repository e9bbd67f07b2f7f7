#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/features/ConnectionSteps.h"

using mhns::connect::ConnectRangeRecord;

namespace {

MhwReverseData::Trace StraightTrace(long id, int count) {
  MhwReverseData::Trace trace;
  trace.SetID(id);
  for (int s = 0; s < count; ++s) {
    MhwReverseData::Section section;
    const double centre[3] = {0.2 * s, static_cast<double>(id), 0};
    section.SetCenter(centre);
    trace.AddSectionForward(section);
  }
  return trace;
}

TEST(ConnectCheck, RecordsOfOneConnectionMakeOneRangeWidenedOverLackingSections) {
  std::vector<MhwReverseData::Trace> traces = {StraightTrace(0, 10), StraightTrace(1, 20)};
  MhwReverseData::Trace& trace = traces[0];
  // The last end of trace 0 lies on side 0 of trace 1 about section 10, and its side 0 reaches section 11 there;
  // its side 1 meets side 1 of trace 1 far away, without overlap.
  const ConnectRangeRecord records[3] = {{1, 8, 12, 7, 9, 10, ConnectRangeRecord::kAscend},
                                         {1, 9, 12, 8, 9, 11, ConnectRangeRecord::kAscend},
                                         {1, 2, 4, 9, 9, 3, ConnectRangeRecord::kDescend}};
  const bool overlaps[3] = {true, false, false};
  const long sections[2] = {11, 3};
  for (int side = 0; side < 2; ++side) {
    RvConnectPoint point;
    point.SetConnectTraceID(1);
    point.SetConnectSectionID(sections[side]);
    point.SetUseForRTerminal(true);
    trace.SetConnectPoint(1, side, point);
  }
  traces[1].ModifySection(12).ModifyPassedPoints(0).SetLack(true);
  traces[1].ModifySection(13).ModifyPassedPoints(1).SetLack(true);
  traces[0].ModifySection(6).ModifyPassedPoints(1).SetLack(true);

  std::vector<MhwVertexBlend::RangeEntry> ranges;
  long rangeOfRecord[3];
  mhns::connect::MakeConnectRangeInfo(trace, 0, 1, overlaps, records, 0.2, traces, ranges, rangeOfRecord);

  ASSERT_EQ(ranges.size(), 2U);
  EXPECT_EQ(ranges[0].first, RvTraceSectionRangeInfo(0, 6, 9));
  EXPECT_TRUE(ranges[0].second.GetInfo().empty());
  // The side's section bounds the range; the sections after it that lack a side widen it again.
  EXPECT_EQ(ranges[1].first, RvTraceSectionRangeInfo(1, 8, 13));
  EXPECT_EQ(ranges[1].second.GetInfo(), (std::vector<std::pair<int, long>>{{0, 10}}));
  EXPECT_EQ(rangeOfRecord[0], 1);
  EXPECT_EQ(rangeOfRecord[1], 1);
  EXPECT_EQ(rangeOfRecord[2], -1);
  EXPECT_TRUE(trace.GetConnectPoint(1, 0).IsUseForRTerminal());
  EXPECT_FALSE(trace.GetConnectPoint(1, 1).IsUseForRTerminal());
}

TEST(ConnectCheck, EmptyRecordsAndUnknownTracesGiveNoRange) {
  std::vector<MhwReverseData::Trace> traces = {StraightTrace(0, 10)};
  const ConnectRangeRecord records[3] = {{5, 0, 1, 0, 1, 0, ConnectRangeRecord::kTerminal}, {0, 0, 1, 0, 1, 0, -1}, {}};
  const bool overlaps[3] = {true, true, true};
  std::vector<MhwVertexBlend::RangeEntry> ranges = {{RvTraceSectionRangeInfo(0, 0, 0), {}}};
  long rangeOfRecord[3] = {7, 7, 7};
  mhns::connect::MakeConnectRangeInfo(traces[0], 0, 0, overlaps, records, 0.2, traces, ranges, rangeOfRecord);
  EXPECT_TRUE(ranges.empty());
  EXPECT_EQ(rangeOfRecord[0], -1);
  EXPECT_EQ(rangeOfRecord[1], -1);
}

}  // namespace
