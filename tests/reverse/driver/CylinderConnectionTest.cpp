#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverse.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

/// Reaches the step of the pipeline that finds what the cylinder ends run into.
struct MhwReverseCylinderAccess {
  static void MakeCylinderConnectionInfo(MhwReverse& reverse,
                                         mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                         mhns::TriangleWorkDataManager<long[2]>& labels,
                                         mhns::TriangleWorkDataManager<bool>& flags) {
    reverse.MakeCylinderConnectionInfo(curvature, labels, flags, {});
  }
};

namespace {

constexpr double kRadius = 5.0, kHeight = 20.0;

/// An open tube along z with a cylinder record of sections at the given heights, each centred on the tube at
/// angle 0 with its side-0 rim a quarter turn on.
struct Tube {
  tbx::TbmTriangleSet container{MeshOf(mhtest::Cylinder(kRadius, kHeight, 64, 40, false))};
  MhwMultiTriangle mesh{container};
  MhwPartition partition{mesh};
  MhwReverse reverse{partition, false};
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature{mesh};
  mhns::TriangleWorkDataManager<long[2]> labels{mesh};
  mhns::TriangleWorkDataManager<bool> flags{mesh};

  Tube() { reverse.ModifyReverseData().SetTraceStep(0.25); }

  /// The triangle whose centre lies nearest to the point, and that centre.
  long long Nearest(const Vec3& point, Vec3& centre) const {
    long long best = -1;
    double distance = std::numeric_limits<double>::max();
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const auto corners = triangle.points();
      const Vec3 c = (corners[0] + corners[1] + corners[2]) / 3.0;
      if (Distance(c, point) < distance) {
        distance = Distance(c, point);
        best = triangle.index();
        centre = c;
      }
    }
    return best;
  }

  void AddCylinder(const std::vector<double>& heights) {
    std::deque<MhwReverseData::Section> sections;
    for (const double z : heights) {
      MhwReverseData::Section section;
      Vec3 centre, rim;
      section.SetCenterTri(Nearest({kRadius, 0, z}, centre));
      section.SetCenter(centre.data());
      const long long rimTriangle = Nearest({0, kRadius, z}, rim);
      section.ModifyPassedPoints(0).SetTerminalPoint(rim.data());
      section.ModifyPassedPoints(0).SetTerminalTriangle(rimTriangle);
      section.SetLengthRound(2 * 3.14159265358979 * kRadius);
      sections.push_back(section);
    }
    MhwReverseData::Cylinder cylinder;
    cylinder.SetSection(sections);
    reverse.ModifyReverseData().ModifyCylinderArray().push_back(cylinder);
  }
};

TEST(CylinderConnection, BothLinesOfEachEndRunOnToTheOpenRims) {
  Tube tube;
  tube.AddCylinder({4, 5, 6, 14, 15, 16});
  tube.AddCylinder({10});
  MhwReverseCylinderAccess::MakeCylinderConnectionInfo(tube.reverse, tube.curvature, tube.labels, tube.flags);
  auto& cylinders = tube.reverse.ModifyReverseData().ModifyCylinderArray();
  for (int end = 0; end < 2; ++end) {
    for (int line = 0; line < 2; ++line) {
      const RvConnectPoint& point = cylinders[0].GetConnectPoint(end, line);
      EXPECT_TRUE(point.IsOnBoundary()) << end << line;
      EXPECT_FALSE(point.IsOnSharpEdge());
      EXPECT_EQ(point.GetConnectTraceID(), -1);
      double p[3];
      point.GetPoint(p);
      EXPECT_NEAR(p[2], end == 0 ? 0.0 : kHeight, 1e-6) << end << line;
      EXPECT_NEAR(std::hypot(p[0], p[1]), kRadius, 0.05);
      // The free edge is an edge of the rim.
      const MhwEdgeP edge = tube.mesh.edge(point.GetFreeEdgeID());
      ASSERT_TRUE(edge.IsValid());
      EXPECT_NEAR(edge.centre().z, end == 0 ? 0.0 : kHeight, 1e-6);
    }
    EXPECT_FALSE(cylinders[0].IsConnectToRoundFillet(end));
  }
  // A cylinder of one section is left alone.
  for (int end = 0; end < 2; ++end) {
    for (int line = 0; line < 2; ++line) EXPECT_FALSE(cylinders[1].GetConnectPoint(end, line).IsSetPoint());
  }
}

}  // namespace
