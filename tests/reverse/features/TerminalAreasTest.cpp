#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/RvMakeTrace.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

using Section = MhwReverseData::Section;

struct AreaFixture : ::testing::Test {
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10, 1.0));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};
  RvMakeTrace::AreaIndex areaIndex{mesh};
  RvMakeTrace::AreaTable areaTable;
  RvMakeTrace::SectionLabels labels{mesh};

  AreaFixture() {
    data.SetTraceStep(0.2);
    data.SetShiftDist(2e-5);
  }

  int TriangleAt(double x, double y) const { return TriangleUnder(container, x, y); }

  /// A trace of `count` sections across y = 5, along x from x = 1, each with one passed point per side.
  void FileTrace(int count, double spacing) {
    MhwReverseData::Trace trace;
    trace.SetID(static_cast<long>(data.GetTraceArray().size()));
    for (int i = 0; i < count; ++i) {
      Section section;
      const double x = 1.0 + spacing * i;
      const double centre[3] = {x, 5.0, 0}, normal[3] = {1, 0, 0};
      section.SetCenter(centre);
      section.SetPlaneNormal(normal);
      section.SetCenterTri(TriangleAt(x, 5.0));
      for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? 1.0 : -1.0;
        const double terminal[3] = {x, 5.0 + 2.5 * sign, 0};
        section.ModifyPassedPoints(side).SetTerminalPoint(terminal);
        section.ModifyPassedPoints(side).SetTerminalTriangle(TriangleAt(terminal[0], terminal[1]));
        section.ModifyPassedPoints(side).AddTriangle(TriangleAt(x, 5.0 + 1.2 * sign));
      }
      section.SetPassedTriangle();
      trace.AddSectionForward(section);
    }
    data.ModifyTraceArray().push_back(trace);
  }

  /// The total length of the recorded segments, and the farthest any of their ends lies off the line y = `y`.
  void Measure(double y, double& length, double& offLine, int& records) const {
    length = offLine = 0;
    records = 0;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const auto index = areaIndex.Find(triangle);
      if (!index) continue;
      for (const MhwReverseData::TriangleAreaInfo& info : areaTable.at(*index)) {
        double segment[4];
        bool inner = false;
        info.GetAllData(segment, inner);
        const Vec3 a = triangle.PointAt(segment[0], segment[1]), b = triangle.PointAt(segment[2], segment[3]);
        length += Distance(a, b);
        offLine = std::max({offLine, std::abs(a.y - y), std::abs(b.y - y)});
        ++records;
        // The centre of the section lies towards y = 5.
        EXPECT_EQ(inner, y < 5.0 ? false : true) << triangle.index();
      }
    }
  }
};

TEST_F(AreaFixture, ARimLineIsRecordedPieceByPieceOverTheTriangles) {
  FileTrace(2, 3.0);
  const double p[3] = {1.0, 7.5, 0}, q[3] = {4.0, 7.5, 0}, centre[3] = {4.0, 5.0, 0}, up[3] = {0, 0, 1};
  ASSERT_TRUE(RvMakeTrace::AddRTerminalTriangleInfo(data, mesh, areaIndex, areaTable, p, q, centre,
                                                    TriangleAt(1.0, 7.5), TriangleAt(4.0, 7.5), up, 0, 1, 0, false));
  double length = 0, offLine = 0;
  int records = 0;
  Measure(7.5, length, offLine, records);
  EXPECT_NEAR(length, 3.0, 1e-6);
  EXPECT_LT(offLine, 1e-6);
  // Six cells of two triangles, the line through the middle of each.
  EXPECT_GE(records, 6);
  const auto& crossed = data.GetTraceArray()[0].GetSection(1).GetPassedPoints(0).GetRTerminalTriangle();
  EXPECT_EQ(static_cast<int>(crossed.size()), records);
  // The owner is the last section's predecessor, on the ascending side.
  const auto index = areaIndex.Find(TriangleAt(2.5, 7.5));
  ASSERT_TRUE(index);
  EXPECT_EQ(areaTable[*index][0].GetTraceSectionInfo().GetSectionID(), 0);
  EXPECT_TRUE(areaTable[*index][0].GetTraceSectionInfo().IsAscend());

  // Coincident points record nothing; a line within one triangle one piece.
  const std::size_t before = areaTable.size();
  ASSERT_TRUE(
      RvMakeTrace::AddRTerminalTriangleInfo(data, mesh, areaIndex, areaTable, p, p, centre, 0, 1, up, 0, 1, 0, false));
  const double r[3] = {6.2, 2.5, 0}, s[3] = {6.3, 2.45, 0};
  ASSERT_TRUE(RvMakeTrace::AddRTerminalTriangleInfo(data, mesh, areaIndex, areaTable, r, s, centre,
                                                    TriangleAt(6.2, 2.5), TriangleAt(6.2, 2.5), up, 0, 1, 1, false));
  EXPECT_EQ(areaTable.size(), before + 1);
}

TEST_F(AreaFixture, EndsAreRecordedAlongTheirArmsAndOneSectionFails) {
  FileTrace(1, 1.0);
  EXPECT_FALSE(RvMakeTrace::AddFTerminalTriangleInfo(data, mesh, areaIndex, areaTable, 0, false));
  data.ModifyTraceArray().clear();
  FileTrace(3, 1.0);
  ASSERT_TRUE(RvMakeTrace::AddFTerminalTriangleInfo(data, mesh, areaIndex, areaTable, 0, false));
  // Without passed points each arm is one piece from the centre to its terminal, in the centre triangle.
  const auto index = areaIndex.Find(TriangleAt(1.0, 5.0));
  ASSERT_TRUE(index);
  EXPECT_EQ(areaTable[*index].size(), 2U);
  EXPECT_EQ(areaTable.size(), 2U);
}

TEST_F(AreaFixture, LabelsGoToTheSectionFarthestFromTheEnds) {
  FileTrace(20, 0.2);
  // One triangle passed by sections 3 and 5.
  auto& trace = data.ModifyTraceArray()[0];
  const long long shared = TriangleAt(9.5, 9.5);
  for (const int s : {3, 5}) {
    Section section = trace.GetSection(s);
    auto triangles = section.GetPassedTriangle();
    triangles.push_back(shared);
    trace.ModifySection(s).ResetPassedTriangle(triangles);
  }
  RvMakeTrace::AttachTraceSectionLabelToTriangle(data, trace.GetSectionArray(), labels, 0);
  const auto label = labels.Find(shared);
  ASSERT_TRUE(label);
  EXPECT_EQ((*label)[0], 0);
  EXPECT_EQ((*label)[1], 3);

  // A second trace does not take a triangle from a section deeper inside its own trace.
  labels.Set(shared, {0, 10});
  FileTrace(4, 0.2);
  auto& second = data.ModifyTraceArray()[1];
  Section section = second.GetSection(1);
  auto triangles = section.GetPassedTriangle();
  triangles.push_back(shared);
  second.ModifySection(1).ResetPassedTriangle(triangles);
  RvMakeTrace::AttachTraceSectionLabelToTriangle(data, second.GetSectionArray(), labels, 1);
  EXPECT_EQ((*labels.Find(shared))[0], 0);
}

}  // namespace
