#include <gtest/gtest.h>

#include <cfloat>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

TEST(ModelRecords, ANewModelHasTheDefaultTolerancesAndNothingElse) {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  const MhwReverseData model(mesh, false);
  EXPECT_EQ(model.GetTraceStep(), 0.1);
  EXPECT_EQ(model.GetShiftDist(), 0.01);
  EXPECT_EQ(model.GetZeroTol(), 1e-12);
  EXPECT_EQ(model.GetRadiusToCalcCurvature(), 0.1);
  EXPECT_EQ(model.GetTolGap(), -1.0);
  EXPECT_EQ(model.GetTolOffset(), 1.0);
  EXPECT_TRUE(model.GetTraceArray().empty());
  EXPECT_TRUE(model.GetBoundaryEdgeArray().empty());
  EXPECT_TRUE(model.GetVertexBlendMap().empty());
  EXPECT_EQ(model.GetStitchEdgeGroup(), nullptr);
  EXPECT_FALSE(model.GetJudgeEdgeBorder().IsAttached());
}

TEST(ModelRecords, SectionsAndTracesStartUnset) {
  const MhwReverseData::Section section;
  double centre[3];
  section.GetCenter(centre);
  EXPECT_EQ(centre[0], DBL_MAX);
  EXPECT_EQ(section.GetCenterTri(), -30001);
  EXPECT_EQ(section.GetOldId(), -1);
  EXPECT_EQ(section.GetOrgId(), -1);
  EXPECT_TRUE(section.IsExtended());
  EXPECT_EQ(section.GetFilletVertexBlendID(), std::make_pair(-1L, -1L));
  EXPECT_EQ(section.GetPassedPoints(1).GetTerminalIndex(), -1);
  EXPECT_FALSE(section.GetPassedPoints(0).IsSetTerminalPoint());

  MhwReverseData::Trace trace;
  EXPECT_EQ(trace.GetID(), -1);
  EXPECT_TRUE(trace.IsConvex());
  EXPECT_EQ(trace.GetSectionIDJustBeforeConnectPoint(1, 1), -1);
  EXPECT_EQ(trace.GetConnectPoint(1, 0).GetTriID(), -30001);
  trace.AddSectionBackward(section);
  EXPECT_EQ(trace.GetSectionNum(), 1);
}

TEST(ModelRecords, IdsAreTheIndicesOfGrowingArrays) {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  for (long expected = 0; expected < 3; ++expected) {
    EXPECT_EQ(model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided), expected);
    EXPECT_EQ(model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring), expected);
    EXPECT_EQ(model.CreateBaseRegion().GetID(), expected);
  }
  EXPECT_EQ(model.GetBoundaryVertex(2).GetID(), 2);
  EXPECT_EQ(model.GetBoundaryVertex(2).GetType(), RvBoundaryVertex::Type_Divided);
  const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(1);
  EXPECT_EQ(edge.GetBorderEdgeID(), -1);
  EXPECT_EQ(edge.GetConnectedBoundaryVertexID(0), -1);
  EXPECT_EQ(edge.GetRegionType(1), MhwReverseDataDef::RegionType_NotDefined);
  EXPECT_EQ(edge.GetZarStartVertex(), nullptr);
}

}  // namespace
