#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/features/ConnectionSteps.h"
#include "support/Meshes.h"

using namespace mhtest;
using mhns::connect::ConnectRangeRecord;

namespace {

struct Model {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};

  /// Traces of 20 sections; section s of trace t passes triangle 100 t + s.
  explicit Model(int traces) {
    for (int t = 0; t < traces; ++t) {
      MhwReverseData::Trace trace;
      trace.SetID(t);
      for (int s = 0; s < 20; ++s) {
        MhwReverseData::Section section;
        section.ResetPassedTriangle({100LL * t + s});
        trace.AddSectionForward(section);
      }
      data.ModifyTraceArray().push_back(trace);
    }
  }
};

MhwVertexBlend::RangeEntry Range(long trace, long first, long last) {
  return {RvTraceSectionRangeInfo(trace, first, last), {}};
}

ConnectRangeRecord Record(long trace, long kind) { return {trace, 0, 0, 0, 0, 0, kind}; }

TEST(VertexBlendAssembly, EndRunningIntoTheMiddleOfATraceGetsItsExitsInOrder) {
  Model model(3);
  // The last end of trace 0 meets the first end of trace 1, and both its sides the side 0 of trace 2.
  std::vector<MhwVertexBlend::RangeEntry> ranges = {Range(0, 15, 19), Range(1, 0, 3), Range(2, 8, 12), Range(1, 4, 5)};
  long rangeOfRecord[3] = {1, 2, 2};
  const ConnectRangeRecord records[3] = {Record(1, ConnectRangeRecord::kTerminal),
                                         Record(2, ConnectRangeRecord::kAscend),
                                         Record(2, ConnectRangeRecord::kAscend)};
  // A stored blend that shares sections of trace 2 is absorbed, and its smaller id kept.
  MhwVertexBlend stored;
  stored.SetID(0);
  MhwVertexBlend::VertexBlendAreaInfo storedArea;
  storedArea.SetRangeInfo({Range(2, 10, 14)});
  stored.SetVertexBlendAreaInfo(storedArea);
  model.data.ModifyVertexBlendMap().emplace(0, stored);

  mhns::connect::AssembleVertexBlend(model.data, 0, 1, ranges, rangeOfRecord, records);

  const auto& blends = model.data.GetVertexBlendMap();
  ASSERT_EQ(blends.size(), 1U);
  const MhwVertexBlend& blend = blends.at(0);
  EXPECT_EQ(blend.GetID(), 0);
  bool hasOwn = false;
  bool hasMerged = false;
  for (const auto& [range, info] : blend.GetRangeInfo()) {
    hasOwn = hasOwn || range == RvTraceSectionRangeInfo(0, 15, 19);
    hasMerged = hasMerged || range == RvTraceSectionRangeInfo(1, 0, 5);
  }
  EXPECT_TRUE(hasOwn);
  EXPECT_TRUE(hasMerged);
  for (const long long triangle : {15LL, 19LL, 100LL, 105LL, 208LL, 212LL}) {
    EXPECT_TRUE(blend.GetTriangleSet().contains(triangle)) << triangle;
  }
  EXPECT_FALSE(blend.GetTriangleSet().contains(106));
  // Built as own first, trace 2's far end, trace 1's end, trace 2's near end; reversed for a last end.
  ASSERT_FALSE(blend.GetVertexBlendAreaInfo().GetFilletOrder().empty());
  const std::vector<MhwVertexBlend::FilletExit>& order = blend.GetVertexBlendAreaInfo().GetFilletOrder().front();
  ASSERT_EQ(order.size(), 4U);
  const auto rangeOf = [&](const MhwVertexBlend::FilletExit& exit) {
    return blend.GetRangeInfo()[exit.first].first.GetTraceID();
  };
  EXPECT_EQ(rangeOf(order[0]), 2);
  EXPECT_TRUE(order[0].second);
  EXPECT_EQ(rangeOf(order[1]), 1);
  EXPECT_FALSE(order[1].second);
  EXPECT_EQ(rangeOf(order[2]), 2);
  EXPECT_FALSE(order[2].second);
  EXPECT_EQ(rangeOf(order[3]), 0);
  EXPECT_TRUE(order[3].second);
}

TEST(VertexBlendAssembly, ABlendWhoseIdIsTakenIsDropped) {
  Model model(4);
  long rangeOfRecord[3] = {1, -1, -1};
  const ConnectRangeRecord records[3] = {Record(1, ConnectRangeRecord::kTerminal), {}, {}};
  mhns::connect::AssembleVertexBlend(model.data, 1, 0, {Range(1, 0, 4), Range(2, 0, 2)}, rangeOfRecord, records);
  ASSERT_EQ(model.data.GetVertexBlendMap().size(), 1U);
  long again[3] = {1, -1, -1};
  mhns::connect::AssembleVertexBlend(model.data, 1, 0, {Range(3, 0, 4), Range(0, 15, 19)}, again, records);
  ASSERT_EQ(model.data.GetVertexBlendMap().size(), 1U);
  EXPECT_EQ(model.data.GetVertexBlendMap().at(2).GetRangeInfo()[0].first, RvTraceSectionRangeInfo(1, 0, 4));
  // Two pairs or fewer make no order.
  EXPECT_TRUE(model.data.GetVertexBlendMap().at(2).GetVertexBlendAreaInfo().GetFilletOrder().empty());
}

}  // namespace
