#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FillingFixtures.h"
#include "kernel/Brep.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvCreateQuadFace.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvResultLog.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using namespace filltest;

using mhtest::ScopedVariable;

/// Reaches the members that the fillings use inside.
struct Filling : mhns::RvCreateFillingFaces {
  using RvCreateFillingFaces::CreateImplicitSurfaceFromLoops;
  using RvCreateFillingFaces::SubdivideByOptimizedCrossField;
};

ZarEdgeSequence LoopOf(const mhtest::Sides& sides) {
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : sides) loop.AddEdge({side.edge, side.direction});
  return loop;
}

/// A flat annulus: the square [0, 4] x [0, 4] with the square [1.5, 2.5] x [1.5, 2.5] cut out, as two loops of line
/// edges with the region on their left, and its mesh at a fifth of a unit.
class AnnulusTest : public mhtest::BrepTest {
 protected:
  AnnulusTest()
      : m_outer(LoopOf(mhtest::NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}))),
        m_inner(LoopOf(mhtest::NewPolygon({{1.5, 1.5, 0}, {1.5, 2.5, 0}, {2.5, 2.5, 0}, {2.5, 1.5, 0}}))),
        m_mesh(mhtest::MeshOf(mhtest::Without(mhtest::Grid(20, 20, 0.2), [](const Vec3& c) {
          return c.x > 1.5 && c.x < 2.5 && c.y > 1.5 && c.y < 2.5;
        }))) {
    yx_GetTol(m_tolerances);
  }

  double m_tolerances[3] = {};
  ZarEdgeSequence m_outer, m_inner;
  tbx::TbmTriangleSet m_mesh;
};

/// A filling into `faces`, with the count that it gives up or leaves without a face.
using CancellableFilling = std::function<long(std::vector<_YX_FACE*>& faces, unsigned long long& count)>;

/// A cancel at a dozen of the `polls` of `fill`, spread over them: each gives -1, leaves the outputs as they were and
/// adds no face to `body`.
void ExpectNoFaceAtEachPoll(_YX_BODY* body, long polls, const CancellableFilling& fill) {
  ASSERT_GT(polls, 12);
  const std::size_t facesBefore = mhtest::AllBelow(body, YX_ALL_FACE).size();
  for (long poll = 0; poll < polls; poll += polls / 12) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    std::vector<_YX_FACE*> faces = {nullptr};
    unsigned long long count = 99;
    EXPECT_EQ(fill(faces, count), -1);
    EXPECT_EQ(faces.size(), 1u);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(mhtest::AllBelow(body, YX_ALL_FACE).size(), facesBefore);
  }
}

/// The area of faces, through their triangles.
double AreaOf(const std::vector<_YX_FACE*>& faces) {
  return faces.empty() ? 0.0 : mhtest::Area(mhtest::Tessellated(faces, 0.01, 5));
}

TEST_F(AnnulusTest, FacesAndRecoveryPatchesCoverTheCellsOfTheLayout) {
  std::vector<_YX_FACE*> faces;
  unsigned long long givenUp = 99;
  std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> patches;
  const long result = mhns::RvCreateFillingFaces::CreateMultiLoopFillingFaces(
      m_tolerances, 0.1, -1.0, MhwReverseInternalSettings(), mhns::RvDebugLog(), "R1", 7, {m_outer, m_inner}, &m_mesh,
      {}, &faces, &givenUp, &patches);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(patches.size(), givenUp);
  // What the faces do not cover, the recovery patches' meshes do.
  double patchArea = 0.0;
  for (const tbx::TbuRefCountPtr<MhwRecoverPatch>& patch : patches) {
    EXPECT_EQ(patch->m_nRegionID, 7);
    ASSERT_NE(patch->m_triangleSet.GetData(), nullptr);
    patchArea += mhtest::Area(mhtest::ShapeOf(*patch->m_triangleSet.GetData()));
  }
  const double faceArea = AreaOf(faces);
  std::printf("annulus: %zu faces of area %.4f, %zu recovery patches of area %.4f, of 15\n", faces.size(), faceArea,
              patches.size(), patchArea);
  EXPECT_NEAR(faceArea + patchArea, 15.0, 0.15);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
  // Only the loops' edges, or the pieces that the layout cut them into, are free: no edge is left inside.
  double freeLength = 0.0;
  for (void* element : mhtest::AllBelow(m_body, YX_ALL_EDGE)) {
    auto* edge = static_cast<_YX_EDGE*>(element);
    if (mhtest::List(yx_GetEdgeAllUvc, edge).size() != 1) continue;
    _YX_VERTEX *start = nullptr, *end = nullptr;
    yx_GetEdgeVertices(edge, &start, &end);
    const Vec3 a = mhtest::PointOf(start), b = mhtest::PointOf(end), middle = 0.5 * (a + b);
    const auto onSquare = [&](double low, double high) {
      const bool inX =
          middle.x > low - 1e-6 && middle.x<high + 1e-6, inY = middle.y> low - 1e-6 && middle.y < high + 1e-6;
      return (inX && inY) && (std::abs(middle.x - low) < 1e-6 || std::abs(middle.x - high) < 1e-6 ||
                              std::abs(middle.y - low) < 1e-6 || std::abs(middle.y - high) < 1e-6);
    };
    EXPECT_TRUE(onSquare(0, 4) || onSquare(1.5, 2.5)) << middle.x << " " << middle.y;
    freeLength += Distance(a, b);
  }
  EXPECT_NEAR(freeLength, 20.0, 1e-6);
  KeepModel(faces, "annulus");
  // The faces lie on the plane of the mesh.
  for (const Vec3& point : mhtest::Tessellated(faces, 0.01, 5).points) EXPECT_LT(std::abs(point.z), 0.01);
}

TEST_F(AnnulusTest, WithoutTheFieldProgramTheRegionFillingFailsAndTheLoopFillingGoesOn) {
  const ScopedVariable missing("CRV_REVERSE_QUAD_OPT_EXE", "/nonexistent/field");
  std::vector<_YX_FACE*> faces = {nullptr};
  unsigned long long givenUp = 99;
  const std::size_t facesBefore = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  EXPECT_EQ(mhns::RvCreateFillingFaces::CreateMultiLoopFillingFaces(
                m_tolerances, 0.1, -1.0, MhwReverseInternalSettings(), mhns::RvDebugLog(), "R1", 7, {m_outer, m_inner},
                &m_mesh, {}, &faces, &givenUp, nullptr),
            20);
  EXPECT_EQ(faces.size(), 1u);
  EXPECT_EQ(givenUp, 99u);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
}

// A cancel before the fields or inside the first one's solve stops the region before its layout, which would fail
// here without its program: no face is made and the caller's vectors stay as they were.
TEST_F(AnnulusTest, ACancelAmongTheFieldsStopsTheRegionBeforeItsLayout) {
  const ScopedVariable missing("CRV_REVERSE_QUAD_OPT_EXE", "/nonexistent/field");
  const std::size_t facesBefore = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  for (const long at : {0L, 1L}) {
    const mhtest::Host host(at);
    std::vector<_YX_FACE*> faces = {nullptr};
    unsigned long long givenUp = 99;
    EXPECT_EQ(mhns::RvCreateFillingFaces::CreateMultiLoopFillingFaces(
                  m_tolerances, 0.1, -1.0, MhwReverseInternalSettings(), mhns::RvDebugLog(), "R1", 7,
                  {m_outer, m_inner}, &m_mesh, {}, &faces, &givenUp, nullptr),
              -1)
        << at;
    EXPECT_EQ(faces.size(), 1u) << at;
    EXPECT_EQ(givenUp, 99u) << at;
    EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), facesBefore) << at;
  }
}

TEST_F(AnnulusTest, ACancelAnywhereInTheFillingOfTheRegionLeavesNoFace) {
  // Each run gets loops of its own, since a filling that gets as far as its layout cuts the loops' edges.
  const auto fill = [&](std::vector<_YX_FACE*>& faces, unsigned long long& givenUp) {
    const std::vector<ZarEdgeSequence> loops = {
        LoopOf(mhtest::NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}})),
        LoopOf(mhtest::NewPolygon({{1.5, 1.5, 0}, {1.5, 2.5, 0}, {2.5, 2.5, 0}, {2.5, 1.5, 0}}))};
    tbx::TbmTriangleSet mesh(m_mesh);
    return mhns::RvCreateFillingFaces::CreateMultiLoopFillingFaces(
        m_tolerances, 0.1, -1.0, MhwReverseInternalSettings(), mhns::RvDebugLog(), "R1", 7, loops, &mesh, {}, &faces,
        &givenUp, nullptr);
  };
  long polls = 0;
  {
    const mhtest::Host host;
    std::vector<_YX_FACE*> faces;
    unsigned long long givenUp = 0;
    ASSERT_EQ(fill(faces, givenUp), 0);
    ASSERT_FALSE(faces.empty());
    polls = host.polls();
  }
  // The fields, the layout with its program, and the cells with their fills, at a dozen places spread over them.
  ExpectNoFaceAtEachPoll(m_body, polls, fill);
}

TEST_F(AnnulusTest, TheLayoutIsNotTriedForTooFewCornersAndFailsWithoutItsProgram) {
  // A square whose lower and right sides are split in the middle: six edges, four corners.
  const ZarEdgeSequence split =
      LoopOf(mhtest::NewPolygon({{0, 5, 0}, {2, 5, 0}, {4, 5, 0}, {4, 7, 0}, {4, 9, 0}, {0, 9, 0}}));
  long corners = 0;
  ASSERT_EQ(mhns::filling::st_CountCornerInLoop(m_tolerances, split, &corners), 0);
  EXPECT_EQ(corners, 4);

  const ScopedVariable missing("CRV_REVERSE_QUAD_OPT_EXE", "/nonexistent/field");
  MhwNearestPointFinder finder;
  finder.SetTarget(&m_mesh);
  const auto subdivide = [&](const std::vector<ZarEdgeSequence>& loops, long minCorners) {
    std::vector<std::vector<ZarEdgeSequence>> regions(1);
    const long result =
        Filling::SubdivideByOptimizedCrossField(mhns::RvDebugLog(), 7.5, minCorners, -1.0, MhwReverseInternalSettings(),
                                                loops, &m_mesh, finder, regions, nullptr);
    EXPECT_EQ(regions.size(), 1u);  // appended to, never cleared
    return result;
  };
  {
    const mhtest::CapturedLog log;
    EXPECT_EQ(subdivide({}, 5), 99);
    EXPECT_TRUE(log.Contains("Verification failed: !!vzLoop.empty()"));
  }
  EXPECT_EQ(subdivide({m_outer}, 5), -1);  // fewer edges than corners asked for
  EXPECT_EQ(subdivide({split}, 5), -1);    // enough edges, too few corners
  EXPECT_EQ(subdivide({split}, 4), 1);     // the program is started, and is missing
  EXPECT_EQ(subdivide({m_outer, m_inner}, 5), 1);
}

TEST_F(AnnulusTest, TheImplicitSurfaceOfTheLoopsIsAcceptedAsAnAnnulusOnTheirPlane) {
  VariationalRBF rbf;
  tbx::TbmTriangleSet* polygon = nullptr;
  bool accepted = false;
  ASSERT_EQ(Filling::CreateImplicitSurfaceFromLoops(m_tolerances, 0.01, 0.01, -1.0, &m_mesh, {m_outer, m_inner}, 0.05,
                                                    {}, &rbf, &polygon, &accepted, 0, ""),
            0);
  ASSERT_TRUE(accepted);
  ASSERT_NE(polygon, nullptr);
  const std::unique_ptr<tbx::TbmTriangleSet> owned(polygon);
  // One border per loop and no handle.
  std::set<int> all(polygon->Triangles().begin(), polygon->Triangles().end());
  std::vector<MhwPolyline> borders;
  ASSERT_EQ(mhns::g_CollectFreeEdgeLoopInOneRegion(m_tolerances, polygon, all, borders), 0);
  EXPECT_EQ(borders.size(), 2u);
  EXPECT_EQ(static_cast<long>(polygon->GetValidTriangleCount()) - static_cast<long>(polygon->GetValidEdgeCount()) +
                static_cast<long>(polygon->GetValidVertexCount()),
            0);
  double stray = 0.0;
  for (const Vec3& point : mhtest::ShapeOf(*polygon).points) stray = std::max(stray, std::abs(point.z));
  const double area = mhtest::Area(mhtest::ShapeOf(*polygon));
  std::printf("implicit annulus: area %.4f of 15, largest distance from the plane %.2e\n", area, stray);
  EXPECT_NEAR(area, 15.0, 0.3);
  EXPECT_LT(stray, 0.01);
}

// Each far point of the annulus lays a field, which begins with a poll and solves one system, whose solver polls from
// its first iteration on; a cancel at the second poll of the run leaves out the fields not yet begun and stops the
// one that began first at its next poll, however many run side by side: no field is laid.
TEST_F(AnnulusTest, ACancelAmongTheFieldsOfTheFarPointsLeavesOutThoseNotYetSolved) {
  const auto fieldsLaid = [&](long cancelAtPoll) {
    const mhtest::CapturedLog log;
    const mhtest::Host host(cancelAtPoll);
    VariationalRBF rbf;
    tbx::TbmTriangleSet* polygon = nullptr;
    bool accepted = false;
    Filling::CreateImplicitSurfaceFromLoops(m_tolerances, 0.01, 0.01, -1.0, &m_mesh, {m_outer, m_inner}, 0.05, {}, &rbf,
                                            &polygon, &accepted, 0, "");
    delete polygon;
    return std::ranges::count_if(
        log.lines(), [](const std::string& line) { return line.find("ITERATION COUNT") != std::string::npos; });
  };
  ASSERT_GE(fieldsLaid(mhtest::Host::kNever), 2);
  EXPECT_EQ(fieldsLaid(1), 0);
}

TEST_F(AnnulusTest, LoopsThatRepeatAnEdgeAreRefusedBeforeAnySurfaceIsFitted) {
  VariationalRBF rbf;
  tbx::TbmTriangleSet* polygon = &m_mesh;
  bool accepted = true;
  EXPECT_EQ(Filling::CreateImplicitSurfaceFromLoops(m_tolerances, 0.01, 0.01, -1.0, &m_mesh, {m_outer, m_outer}, 0.05,
                                                    {}, &rbf, &polygon, &accepted, 0, ""),
            0);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(polygon, nullptr);
}

/// The annulus as a base region of a model: each side of a loop a boundary edge, with a polyline on the mesh that
/// runs `offset` above its kernel edge.
class AnnulusModelTest : public AnnulusTest {
 protected:
  void Build(double offset, bool withHole = true) {
    MhwBaseRegion region(0);
    std::vector<const ZarEdgeSequence*> loops = {&m_outer};
    if (withHole) loops.push_back(&m_inner);
    for (const ZarEdgeSequence* loop : loops) {
      MhwBaseRegion::Loop entries;
      for (const ZarEdgeDir& directed : *loop) {
        MhwReverseData::BoundaryEdge edge(MhwReverseData::BoundaryEdge::Spring,
                                          static_cast<long>(m_model.GetBoundaryEdgeArray().size()));
        edge.SetZarEdgeArray({directed});
        _nw_curv* curve = nullptr;
        yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve);
        std::vector<MhwPolygonPoint> points;
        for (int k = 0; k <= 10; ++k) {
          Vec3 point;
          yx_gtptvc(m_tolerances, 0, k / 10.0, curve, point);
          point.z += offset;
          points.emplace_back(MhSimplex(), 0.0, 0.0, point);
        }
        edge.SetPolyline(MhwPolyline(points));
        entries.emplace_back(static_cast<long>(m_model.GetBoundaryEdgeArray().size()), true);
        m_model.ModifyBoundaryEdgeArray().push_back(edge);
      }
      region.AddBoundaryEdgeIDDirArray(entries);
    }
    region.m_pWDMTNew.SetData(new tbx::TbmTriangleSet(m_mesh));
    m_model.ModifyBaseRegionArray().push_back(region);
  }

  MhwMultiTriangle m_wrapped{m_mesh};
  MhwReverseData m_model{m_wrapped, false};
};

TEST_F(AnnulusModelTest, TheGapOfALoopIsTheFarthestPolylinePointFromItsKernelEdges) {
  Build(0.05);
  RvRegion region;
  const long oldId = region.GetID();
  ASSERT_EQ(RvCreateRegionFaceUtil::CreateRegionFromBaseRegion(m_model.GetBaseRegion(0), false, &region), 0);
  EXPECT_NE(region.GetID(), oldId);
  EXPECT_EQ(region.m_iSourceID, 0);
  ASSERT_EQ(region.m_vLoops.size(), 2u);
  EXPECT_EQ(region.m_pMesh.GetData(), m_model.GetBaseRegion(0).m_pWDMTNew.GetData());
  double gap = -1.0;
  ASSERT_EQ(RvCreateRegionFaceUtil::CalcBoundaryLoopGap(m_tolerances, m_model, region.m_vLoops, false, &gap), 0);
  EXPECT_NEAR(gap, 0.05, 1e-6);
  // A boundary edge without kernel edges cannot be measured.
  m_model.ModifyBoundaryEdge(5).SetZarEdgeArray({});
  gap = -1.0;
  EXPECT_EQ(RvCreateRegionFaceUtil::CalcBoundaryLoopGap(m_tolerances, m_model, region.m_vLoops[1], &gap), 10);
  EXPECT_EQ(gap, -1.0);
  // The loop filling takes regions of one loop only.
  std::vector<_YX_FACE*> faces;
  EXPECT_EQ(
      RvCreateRegionFaceUtil::CreateFillingFaces(m_tolerances, mhns::RvDebugLog(), "R", m_model, region, 10.0, 100.0,
                                                 1.5, MhwReverseInternalSettings(), &faces, nullptr, nullptr),
      1);
}

TEST_F(AnnulusModelTest, ARegionOfOneLoopIsFilledThroughTheLoopFilling) {
  Build(0.0, false);
  RvRegion region;
  ASSERT_EQ(RvCreateRegionFaceUtil::CreateRegionFromBaseRegion(m_model.GetBaseRegion(0), true, &region), 0);
  EXPECT_NE(region.m_pMesh.GetData(), m_model.GetBaseRegion(0).m_pWDMTNew.GetData());
  std::vector<_YX_FACE*> faces;
  unsigned long long failed = 99, recovered = 99;
  ASSERT_EQ(
      RvCreateRegionFaceUtil::CreateFillingFaces(m_tolerances, mhns::RvDebugLog(), "R", m_model, region, 10.0, 100.0,
                                                 1.5, MhwReverseInternalSettings(), &faces, &failed, &recovered),
      0);
  EXPECT_EQ(failed, 0u);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(AreaOf(faces), 16.0, 0.16);
  for (const ZarEdgeDir& directed : m_outer) EXPECT_EQ(mhtest::List(yx_GetEdgeAllUvc, directed.GetEdge()).size(), 1u);
}

TEST_F(AnnulusModelTest, ARecoveryRegionGetsTheFacesOfItsCellsAndCountsInTheResultLog) {
  Build(0.0);
  RvResultLog log;
  std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> patches;
  std::vector<long> failed;
  ASSERT_EQ(RvCreateQuadFace::CreateFaceForBaseRecoveryRegions(2, 0.1, {0}, m_model, &log, MhwReverseInternalSettings(),
                                                               patches, failed),
            0);
  EXPECT_TRUE(failed.empty());
  const std::vector<_YX_FACE*>& faces = m_model.GetBaseRegion(0).GetZarFaceArray();
  ASSERT_FALSE(faces.empty());
  EXPECT_NEAR(AreaOf(faces), 15.0, 0.15);
  std::int32_t completed = 0, okFaces = 0;
  log.GetResult(RvResultLog::BaseRecoveryQF, &completed, nullptr, nullptr, &okFaces, nullptr);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(okFaces, static_cast<std::int32_t>(faces.size()));
  // The boundary edges now carry the kernel edges that the faces use.
  for (const MhwReverseData::BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
      EXPECT_EQ(mhtest::List(yx_GetEdgeAllFace, directed.GetEdge()).size(), 1u);
    }
  }
}

TEST_F(AnnulusModelTest, ACancelledRecoveryOfRegionsSaysSoAndLogsNoResult) {
  Build(0.0);
  // Before the region, where no filling starts, and at the first poll of its filling, after which the call asks again.
  for (const long poll : {0L, 1L}) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    RvResultLog log;
    std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> patches;
    std::vector<long> failed;
    EXPECT_EQ(RvCreateQuadFace::CreateFaceForBaseRecoveryRegions(2, 0.1, {0}, m_model, &log,
                                                                 MhwReverseInternalSettings(), patches, failed),
              -1);
    EXPECT_GT(host.polls(), poll);
    EXPECT_EQ(failed, poll == 0 ? std::vector<long>{} : std::vector<long>{0});
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(m_model.GetBaseRegion(0).GetZarFaceArray().empty());
    std::int32_t completed = -1;
    log.GetResult(RvResultLog::BaseRecoveryQF, &completed, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(completed, 0);
  }
}

// A cancel during the layout of a corner's loop or between its faces ends the filling with no face, where a cancelled
// layout let the loop be filled whole.
TEST_F(AnnulusTest, ACancelledLoopFillingMakesNoFace) {
  const tbx::TbmTriangleSet lShaped =
      mhtest::MeshOf(mhtest::Without(mhtest::Grid(20, 20, 0.2), [](const Vec3& c) { return c.x > 2 && c.y > 2; }));
  // Each run gets a loop of its own, since a filling that gets as far as its layout cuts the loop's edges.
  const auto fill = [&](std::vector<_YX_FACE*>& faces, unsigned long long& failed) {
    const ZarEdgeSequence loop =
        LoopOf(mhtest::NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {2, 4, 0}, {0, 4, 0}}));
    tbx::TbmTriangleSet mesh(lShaped);
    return mhns::RvCreateFillingFaces::CreateLoopFillingFaces(m_tolerances, -1.0, mhns::RvDebugLog(), "V1", loop, &mesh,
                                                              {}, true, MhwReverseInternalSettings(), &faces, &failed,
                                                              nullptr, nullptr, nullptr);
  };
  long polls = 0;
  {
    std::vector<_YX_FACE*> faces;
    unsigned long long failed = 99;
    {
      const mhtest::Host host;
      ASSERT_EQ(fill(faces, failed), 0);
      polls = host.polls();
    }
    EXPECT_EQ(failed, 0u);
    ASSERT_GT(faces.size(), 1u);
    EXPECT_NEAR(AreaOf(faces), 12.0, 0.01 * 12.0);
  }
  // The field program, the layout and the faces of its cells, at a dozen places spread over them.
  ExpectNoFaceAtEachPoll(m_body, polls, fill);
}

// A corner's blend passes a cancel of its filling on as the cancel, with nothing logged as an error and no face.
TEST_F(AnnulusTest, ACancelledVertexBlendGivesTheCancelAndNoError) {
  const tbx::TbmTriangleSet lShaped =
      mhtest::MeshOf(mhtest::Without(mhtest::Grid(20, 20, 0.2), [](const Vec3& c) { return c.x > 2 && c.y > 2; }));
  const std::size_t facesBefore = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  // In the layout and among the faces of the cells.
  for (const long poll : {0L, 10L}) {
    SCOPED_TRACE(poll);
    const ZarEdgeSequence loop =
        LoopOf(mhtest::NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {2, 4, 0}, {0, 4, 0}}));
    tbx::TbmTriangleSet mesh(lShaped);
    MhwVertexBlend blend;
    const mhtest::CapturedLog log;
    {
      const mhtest::Host host(poll);
      EXPECT_EQ(blend.FillVertexBlend(m_tolerances, -1.0, loop, &mesh, {}, true, MhwReverseInternalSettings(), nullptr,
                                      nullptr),
                -1);
    }
    EXPECT_FALSE(log.Contains("CreateLoopFillingFaces"));
    EXPECT_TRUE(blend.GetZarFaceArray().empty());
    EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
  }
}

}  // namespace
