#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/features/ConnectionSteps.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

/// The triangle of the flat grid that holds the point.
long long TriangleAt(const tbx::TbmTriangleSet& mesh, const Vec3& point) {
  for (const int triangle : mesh.Triangles()) {
    const auto corners = mesh.Corners(triangle);
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = Vec3::From(mesh.Point(corners[k]).data());
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const Vec3 edge = p[(k + 1) % 3] - p[k];
      inside = inside && Cross(edge, point - p[k]).z >= 0;
    }
    if (inside) return triangle;
  }
  return -1;
}

struct Corner {
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};

  /// Trace 0 ends with both sides on the free boundary, its side 0 near the end of trace 1, in one blend.
  Corner() {
    MhwReverseData::Trace ending;
    ending.SetID(0);
    MhwReverseData::Section end;
    const Vec3 centre{5.3, 5.3, 0};
    end.SetCenter(centre.data());
    end.SetCenterTri(TriangleAt(container, centre));
    const Vec3 terminals[2] = {{3.7, 5.3, 0}, {8.7, 5.3, 0}};
    for (int side = 0; side < 2; ++side) {
      end.ModifyPassedPoints(side).SetTerminalPoint(terminals[side].data());
      end.ModifyPassedPoints(side).SetTerminalTriangle(TriangleAt(container, terminals[side]));
      RvConnectPoint point;
      point.SetPoint(terminals[side].data());
      point.SetOnBoundary(true);
      point.SetFreeEdgeID(7);
      point.SetTriID(12);
      ending.SetConnectPoint(0, side, point);
    }
    ending.AddSectionForward(end);
    ending.AddSectionForward(end);
    MhwReverseData::Trace other;
    other.SetID(1);
    MhwReverseData::Section start;
    const Vec3 otherCentre{2.3, 5.3, 0};
    start.SetCenter(otherCentre.data());
    start.SetCenterTri(TriangleAt(container, otherCentre));
    other.AddSectionForward(start);
    other.AddSectionForward(start);
    data.ModifyTraceArray() = {ending, other};
    MhwVertexBlend blend;
    blend.SetID(0);
    MhwVertexBlend::VertexBlendAreaInfo area;
    area.SetRangeInfo({{RvTraceSectionRangeInfo(0, 0, 0), {}}, {RvTraceSectionRangeInfo(1, 0, 0), {}}});
    blend.SetVertexBlendAreaInfo(area);
    data.ModifyVertexBlendMap().emplace(0, blend);
  }
};

TEST(OverlapConnectPoints, TheSideFacingTheOtherFilletLosesItsEdge) {
  Corner corner;
  ASSERT_TRUE(corner.data.ModifyJudgeEdgeBorder().AttachWorkData());
  mhns::connect::CancelConnectPointForOverlapTrace(corner.data);
  const RvConnectPoint& near = corner.data.GetTraceArray()[0].GetConnectPoint(0, 0);
  const RvConnectPoint& far = corner.data.GetTraceArray()[0].GetConnectPoint(0, 1);
  EXPECT_FALSE(near.IsOnBoundary());
  EXPECT_EQ(near.GetFreeEdgeID(), -30001);
  EXPECT_EQ(near.GetTriID(), 12);
  EXPECT_DOUBLE_EQ(near.GetPointValue(0), 3.7);
  EXPECT_TRUE(far.IsOnBoundary());
  EXPECT_EQ(far.GetFreeEdgeID(), 7);
}

TEST(OverlapConnectPoints, PathsOverBorderEdgesCancelNothing) {
  Corner corner;
  MhwReverseData::JudgeEdgeBorder& judge = corner.data.ModifyJudgeEdgeBorder();
  ASSERT_TRUE(judge.AttachWorkData());
  // A border runs along x = 3, between the other fillet and both sides.
  for (const int edge : corner.container.Edges()) {
    const auto ends = corner.container.Ends(edge);
    if (corner.container.Point(ends[0])[0] == 3.0f && corner.container.Point(ends[1])[0] == 3.0f) {
      judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
      judge.SetVertexOnBorderEdge(ends[0], true);
      judge.SetVertexOnBorderEdge(ends[1], true);
    }
  }
  mhns::connect::CancelConnectPointForOverlapTrace(corner.data);
  EXPECT_TRUE(corner.data.GetTraceArray()[0].GetConnectPoint(0, 0).IsOnBoundary());
  EXPECT_TRUE(corner.data.GetTraceArray()[0].GetConnectPoint(0, 1).IsOnBoundary());
}

}  // namespace
