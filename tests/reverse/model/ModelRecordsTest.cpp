#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/BEDir.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvRegion.h"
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

// A sphere is a quadric everywhere, so its scan strays by nothing; moved along its normals by up to a tenth of its
// mean edge, by some 0.1 of the edge at the median vertex, as the scans of machined parts with such noise do.
TEST(ModelRecords, TheScanNoiseIsTheMedianStrayOfTheVerticesAsAShareOfTheEdge) {
  const double radius = 10.0;
  Shape sphere = Sphere(radius, 4);
  tbx::TbmTriangleSet clean = MeshOf(sphere);
  MhwMultiTriangle cleanMesh(clean);
  MhwReverseData cleanModel(cleanMesh, false);
  EXPECT_EQ(cleanModel.GetScanNoise(), 0.0);
  cleanModel.CalcScanNoise();
  EXPECT_LT(cleanModel.GetScanNoise(), 0.003);

  const double edge = cleanMesh.CalcAverageEdgeLength();
  Random random(3);
  for (Vec3& point : sphere.points) point = (1.0 + random.Uniform(-0.1, 0.1) * edge / radius) * point;
  tbx::TbmTriangleSet noisy = MeshOf(sphere);
  MhwMultiTriangle noisyMesh(noisy);
  MhwReverseData noisyModel(noisyMesh, false);
  noisyModel.CalcScanNoise();
  EXPECT_GT(noisyModel.GetScanNoise(), 0.05);
  EXPECT_LT(noisyModel.GetScanNoise(), 0.2);
  EXPECT_TRUE(noisyModel.GetScanStraysScatter());
}

// Waves eight edges long stray from the quadrics of two rings as far as noise does, as a cast or organic surface that
// bends between its coarse edges does, but each vertex's neighbours stray to its side: no scatter. Waves of four edges
// are at the scale of an edge, as noise is, and so are waves with noise on them.
TEST(ModelRecords, StraysThatTheNeighboursFollowAreTheSurfacesBendingAndNoScatter) {
  const double radius = 10.0;
  const Shape sphere = Sphere(radius, 4);
  tbx::TbmTriangleSet smooth = MeshOf(sphere);
  const double edge = MhwMultiTriangle(smooth).CalcAverageEdgeLength();
  struct Case {
    double edgesPerWave, height, noise;
    bool scatter;
  };
  for (const Case c : {Case{8, 0.4, 0.0, false}, Case{4, 0.2, 0.0, true}, Case{8, 0.4, 0.1, true}}) {
    SCOPED_TRACE(testing::Message() << c.edgesPerWave << " edges a wave, noise " << c.noise);
    const double waveNumber = 2.0 * 3.14159265358979323846 / (c.edgesPerWave * edge);
    Shape wavy = sphere;
    Random random(7);
    for (Vec3& point : wavy.points) {
      const Vec3 at = waveNumber * point;
      const double wave = c.height * std::sin(at.x) * std::sin(at.y) * std::sin(at.z);
      point = (1.0 + (wave + random.Uniform(-c.noise, c.noise)) * edge / radius) * point;
    }
    tbx::TbmTriangleSet container = MeshOf(wavy);
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, false);
    EXPECT_FALSE(model.GetScanStraysScatter());
    model.CalcScanNoise();
    EXPECT_GT(model.GetScanNoise(), 0.05);
    EXPECT_EQ(model.GetScanStraysScatter(), c.scatter);
  }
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

namespace {

TEST(ModelRecords, PassedPointsMeasureUpToTheTerminal) {
  MhwReverseData::PassedPointsOnSection passed;
  const double centre[3] = {0, 0, 0};
  EXPECT_EQ(passed.CalcTotalLength(centre), 0.0);
  const double terminal[3] = {0, 3, 4};
  passed.SetTerminalPoint(terminal);
  EXPECT_DOUBLE_EQ(passed.CalcTotalLength(centre), 5.0);

  // Points 0 and 1 lie before the terminal, point 2 after it.
  MhwReverseData::PassedPointsOnSection walked;
  const long edges[3] = {7, 8, 9};
  const _fw_vec points[3] = {{1, 0, 0}, {2, 0, 0}, {9, 9, 9}};
  const long triangles[2] = {4, 5};
  walked.SetAllInfo(3, edges, points, 2, triangles, 1, 5, {2, 1, 0}, true, false, false);
  EXPECT_EQ(walked.GetTerminalIndex(), 1);
  EXPECT_EQ(walked.GetPassedPointNum(), 3);
  EXPECT_EQ(walked.GetTerminalTriangle(), 5);
  EXPECT_DOUBLE_EQ(walked.CalcTotalLength(centre), 3.0);

  walked.SetOnSharpEdge(true);
  walked.Clear();
  EXPECT_EQ(walked.GetPassedPointNum(), 0);
  EXPECT_EQ(walked.GetTerminalIndex(), -1);
  EXPECT_EQ(walked.GetTerminalTriangle(), -30001);
  EXPECT_FALSE(walked.IsOnBoundary());
  EXPECT_TRUE(walked.IsOnSharpEdge());
  EXPECT_TRUE(walked.IsSetTerminalPoint());

  // An index out of range leaves the output alone.
  double point[3] = {-1, -1, -1};
  walked.GetPassedPoint(0, point);
  EXPECT_EQ(point[0], -1);
}

TEST(ModelRecords, TwoByTwoAccessorsRefuseOtherIndices) {
  MhwReverseData::Trace trace;
  RvConnectPoint point;
  point.SetTriID(12);
  trace.SetConnectPoint(0, 0, point);
  RvConnectPoint other;
  other.SetTriID(99);
  trace.SetConnectPoint(0, 2, other);
  trace.SetConnectPoint(-1, 1, other);
  EXPECT_EQ(trace.GetConnectPoint(2, 0).GetTriID(), 12);
  for (int end = 0; end < 2; ++end) {
    for (int side = 0; side < 2; ++side) EXPECT_NE(trace.GetConnectPoint(end, side).GetTriID(), 99);
  }
  trace.SetSectionIDJustBeforeConnectPoint(1, 1, 4);
  EXPECT_EQ(trace.GetSectionIDJustBeforeConnectPoint(1, 1), 4);
  EXPECT_EQ(trace.GetSectionIDJustBeforeConnectPoint(1, 0), -1);

  MhwReverseData::MaxCurvaturePath path;
  const double exact[3] = {0.1, 0.2, 0.3};
  path.SetTerminalPoint(0, exact);
  float rounded[3];
  path.GetTerminalPoint(0, rounded);
  EXPECT_EQ(rounded[0], 0.1F);
  EXPECT_EQ(rounded[2], 0.3F);
}

TEST(ModelRecords, RangesOrderAndOverlapBySections) {
  const long a[3] = {7, 2, 5};
  const long b[3] = {3, 2, 6};
  EXPECT_TRUE(MhwReverseData::VBRangeInTrace(a) < MhwReverseData::VBRangeInTrace(b));

  RvTraceSectionRangeInfo first(5, 10, 20);
  EXPECT_TRUE(first.IsOverlap({5, 22, 30}));
  EXPECT_FALSE(first.IsOverlap({5, 23, 30}));
  EXPECT_FALSE(first.IsOverlap({6, 10, 20}));
  EXPECT_FALSE(first.Merge({5, 23, 30}));
  EXPECT_TRUE(first.Merge({5, 22, 30}));
  EXPECT_EQ(first, RvTraceSectionRangeInfo(5, 10, 30));
}

TEST(ModelRecords, TheModelKeepsItsTablesByKey) {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);

  MhwVertexBlend first;
  first.SetID(5);
  first.AddTriangle(1);
  MhwVertexBlend second;
  second.SetID(5);
  model.InsertVertexBlend(5, first);
  model.InsertVertexBlend(5, second);
  EXPECT_EQ(model.GetVertexBlendMap().at(5).GetTriangleSet().size(), 1U);

  model.SetBEIDTri(7, {1, 2});
  EXPECT_EQ(model.CollectBoundaryEdgesOnTriangles({2, 3}), std::vector<long>{7});
  EXPECT_EQ(model.ClearBEIDTri(7), 1U);
  EXPECT_EQ(model.ClearBEIDTri(7), 0U);
  EXPECT_TRUE(model.CollectBoundaryEdgesOnTriangles({2}).empty());

  EXPECT_FALSE(model.IsErrorRegionBESide(2, 1));
  model.AddErrorRegionBESide(2, 0);
  EXPECT_FALSE(model.IsErrorRegionBESide(2, 1));
  model.AddErrorRegionBESide(2, 1);
  EXPECT_TRUE(model.IsErrorRegionBESide(2, 1));

  // The judge reads the model's switch as it is now.
  EXPECT_FALSE(model.GetJudgeEdgeBorder().IsEnabled());
  model.SetExtractSharpEdge(true);
  EXPECT_TRUE(model.GetJudgeEdgeBorder().IsEnabled());
}

TEST(ModelRecords, SharedMembersLiveAsLongAsTheirLastHolder) {
  mhns::RvSharedTriangleSet first;
  first.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(1, 1))));
  tbx::TbmTriangleSet* held = first.GetData();
  {
    mhns::RvSharedTriangleSet second;
    second = first;
    second = second;
    first.Reset();
    EXPECT_EQ(second.GetData(), held);
    EXPECT_EQ(second.GetData()->GetValidTriangleCount(), 2U);
  }
  EXPECT_EQ(first.GetData(), nullptr);

  MhwBaseRegion region(3);
  region.m_pWDMTNew.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(1, 1))));
  const MhwBaseRegion copy = region;
  region.Clear();
  region.m_pWDMTNew.Reset();
  EXPECT_EQ(copy.m_pWDMTNew.GetData()->GetValidTriangleCount(), 2U);
}

TEST(ModelRecords, RegionsTakeConsecutiveIdsAndCopiesKeepThem) {
  const RvRegion first;
  const RvRegion second;
  const RvRegion copy = second;
  EXPECT_EQ(second.GetID(), first.GetID() + 1);
  EXPECT_EQ(copy.GetID(), second.GetID());
  EXPECT_EQ(first.m_iSourceID, -1);
}

TEST(ModelRecords, DirectedUsesOrderByEdgeThenDirection) {
  using Use = MhwBaseRegion::BoundaryEdgeIDDir;
  EXPECT_TRUE(Use(3, false) < Use(3, true));
  EXPECT_TRUE(Use(3, true) < Use(4, false));
  EXPECT_FALSE(Use(5, true) < Use(5, true));
  EXPECT_EQ(Use().GetBoundaryEdgeID(), -1);
  EXPECT_TRUE(Use().IsForward());

  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  for (int i = 0; i < 6; ++i) model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  MhwReverseData::BoundaryEdge& edge = model.ModifyBoundaryEdge(5);
  edge.SetConnectedBoundaryVertexID(0, 10, model);
  edge.SetConnectedBoundaryVertexID(1, 11, model);
  EXPECT_EQ(BEDir(5, 1).GetStartBVID(model), 10);
  EXPECT_EQ(BEDir(5, 1).GetEndBVID(model), 11);
  EXPECT_EQ(BEDir(5, -1).GetStartBVID(model), 11);
  EXPECT_EQ(BEDir(5, -1).GetEndBVID(model), 10);
}

TEST(ModelRecords, InterferenceFlagsFollowTheirSets) {
  MhwReverseData::BoundaryEdge edge(MhwReverseData::BoundaryEdge::Border, 7);
  edge.AddInterferenceBoundaryEdge(3);
  edge.SetInterference(true);
  edge.RemoveInterferenceBoundaryEdge(3);
  EXPECT_FALSE(edge.IsInterfere());
  edge.AddInterferenceBoundaryEdge(4);
  edge.SetInterference(true);
  edge.RemoveInterferenceBoundaryEdge(3);
  EXPECT_TRUE(edge.IsInterfere());
  EXPECT_EQ(edge.GetInterferenceBoundaryEdge(), std::set<long>{4});

  MhwReverseData::BorderEdge border;
  EXPECT_EQ(border.GetConnectType(0), MhwReverseData::BorderEdge::ConnectType_BorderEdge);
  EXPECT_EQ(border.GetConnectedVertexID(1), -30001);
  border.SetConnectType(2, MhwReverseData::BorderEdge::ConnectType_FreeEdge);
  EXPECT_TRUE(border.IsOnFreeEdge(0));
  EXPECT_FALSE(border.IsOnFreeEdge(1));
}

}  // namespace
