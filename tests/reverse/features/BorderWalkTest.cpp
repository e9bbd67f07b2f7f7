#include <gtest/gtest.h>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/features/ConnectionSteps.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

long long TriangleAt(const tbx::TbmTriangleSet& mesh, const Vec3& point) {
  for (const int triangle : mesh.Triangles()) {
    const auto corners = mesh.Corners(triangle);
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const Vec3 a = Vec3::From(mesh.Point(corners[k]).data());
      const Vec3 b = Vec3::From(mesh.Point(corners[(k + 1) % 3]).data());
      inside = inside && Cross(b - a, point - a).z >= 0;
    }
    if (inside) return triangle;
  }
  return -1;
}

struct Plate {
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};
  Plate() { EXPECT_TRUE(data.ModifyJudgeEdgeBorder().AttachWorkData()); }
};

TEST(BorderWalk, WalksOnToTheFreeEdgeOrABorderEdge) {
  struct Case {
    const char* name;
    bool borderAtSix;
    double maxLength;
    bool result;
    double reachedX;
  };
  for (const Case& c : {Case{"free", false, 100.0, true, 10.0}, Case{"border", true, 100.0, true, 6.0},
                        Case{"too far", false, 2.0, false, 0.0}}) {
    Plate plate;
    if (c.borderAtSix) {
      for (const int edge : plate.container.Edges()) {
        const auto ends = plate.container.Ends(edge);
        if (plate.container.Point(ends[0])[0] == 6.0f && plate.container.Point(ends[1])[0] == 6.0f) {
          plate.data.ModifyJudgeEdgeBorder().SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
        }
      }
    }
    const Vec3 start{2.3, 5.3, 0};
    const Vec3 direction{1, 0, 0};
    Vec3 reached;
    Vec3 previous;
    long long last = -30001;
    long freeEdge = -30001;
    long borderEdge = -30001;
    const bool walked = mhns::connect::TraceAlongPlaneToBorder(
        plate.mesh, plate.data, start.data(), TriangleAt(plate.container, start), direction.data(), c.maxLength,
        reached.data(), last, freeEdge, borderEdge, previous.data());
    ASSERT_EQ(walked, c.result) << c.name;
    if (!walked) continue;
    EXPECT_NEAR(reached.x, c.reachedX, 0.05) << c.name;
    EXPECT_NEAR(reached.y, 5.3, 0.05) << c.name;
    EXPECT_LT(previous.x, reached.x) << c.name;
    EXPECT_EQ(freeEdge >= 0, !c.borderAtSix) << c.name;
    EXPECT_EQ(borderEdge >= 0, c.borderAtSix) << c.name;
    const long edge = c.borderAtSix ? borderEdge : freeEdge;
    EXPECT_TRUE(MhwEdgeP(&plate.container, edge).triangles().size() > 0);
    bool onEdge = false;
    for (const int side : plate.container.SideEdges(last)) onEdge = onEdge || side == edge;
    EXPECT_TRUE(onEdge) << c.name;
  }
}

TEST(BorderWalk, AConnectPointIsTakenAgainFromAnInnerSection) {
  Plate plate;
  std::deque<MhwReverseData::Section> sections;
  for (int i = 0; i < 3; ++i) {
    MhwReverseData::Section section;
    const Vec3 centre{4.0 - i, 5.3, 0};
    section.SetCenter(centre.data());
    for (int side = 0; side < 2; ++side) {
      const Vec3 rim = centre + Vec3{0, side == 0 ? 2.0 : -2.0, 0};
      section.ModifyPassedPoints(side).SetTerminalPoint(rim.data());
      section.ModifyPassedPoints(side).SetTerminalTriangle(TriangleAt(plate.container, rim));
    }
    sections.push_back(section);
  }
  RvConnectPoint point;
  mhns::connect::RecalcConnectPointFromSection(plate.data, plate.mesh, point, 0, 0, 1, sections, 2.0);
  EXPECT_TRUE(point.IsOnBoundary());
  EXPECT_FALSE(point.IsOnSharpEdge());
  EXPECT_GE(point.GetFreeEdgeID(), 0);
  EXPECT_NEAR(point.GetPointValue(0), 10.0, 0.05);
  EXPECT_NEAR(point.GetPointValue(1), 7.3, 0.05);
  EXPECT_GE(point.GetTriID(), 0);
}

}  // namespace
