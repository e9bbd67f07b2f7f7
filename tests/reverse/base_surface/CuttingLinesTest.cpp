#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Near.h"
#include "support/Shapes.h"

using namespace mhtest;
using namespace mhns::base_surface;

namespace {

const double* Tolerances() { return kKernelTolerances.data(); }

/// The vertex of the mesh at the point.
int VertexAt(Mesh& mesh, const Vec3& point) {
  for (const MhwVertexP vertex : mesh.vertices())
    if (Distance(vertex.point(), point) < 1e-4) return vertex.index();
  ADD_FAILURE() << "no vertex at " << point.x << ", " << point.y << ", " << point.z;
  return -1;
}

Vec3 PointOf(Mesh& mesh, int vertex) { return MhwVertexP(&mesh.set, vertex).point(); }

/// Two 40 x 40 pads joined by a neck 8 wide and 40 long, in unit squares.
Shape FlatDumbbell() {
  return Without(Grid(120, 40, 1.0), [](const Vec3& c) { return c.x > 40 && c.x < 80 && (c.y < 16 || c.y > 24); });
}

TEST(CuttingLineLoops, ParametersRunFromTheSmallestVertexAlongItsFirstEdgeWithoutTheClosingOne) {
  // A quadrilateral whose sides are 1, 2, 3 and 4 long.
  const double y = (48 + std::sqrt(48.0 * 48 - 4 * 17 * 32)) / 34;
  Shape quad;
  quad.points = {{0, 0, 0}, {1, 0, 0}, {4 * y - 5, y, 0}, {0, 4, 0}};
  quad.triangles = {{0, 1, 2}, {0, 2, 3}};
  Mesh mesh(quad);
  const auto edge = [&](int a, int b) { return MhwVertexP(&mesh.set, a).EdgeTo(MhwVertexP(&mesh.set, b)).index(); };
  const int ab = edge(0, 1), bc = edge(1, 2), cd = edge(2, 3), da = edge(3, 0);
  struct Case {
    std::vector<int> edges;
    long result;
    LoopParameters parameters;
    double length;
  };
  const Case cases[] = {
      {{ab, bc, cd, da}, 0, {{0, 0.0}, {1, 1.0}, {2, 3.0}, {3, 6.0}}, 6.0},
      {{da, cd, bc, ab}, 0, {{0, 0.0}, {3, 4.0}, {2, 7.0}, {1, 9.0}}, 9.0},
      {{ab, bc, cd}, 99, {}, 0.0},  // An open chain ends at a vertex with one edge.
  };
  for (const Case& c : cases) {
    VertexToEdges map;
    std::set<int> vertices;
    ASSERT_EQ(MakeVertexToEdgeMapFromEdges(&mesh.set, c.edges, &map, &vertices), 0);
    LoopParameters parameters;
    double length = 0.0;
    EXPECT_EQ(CalculateLoopVertexParameterByDistance(&mesh.set, c.edges.size(), map, &parameters, &length), c.result);
    ASSERT_EQ(parameters.size(), c.parameters.size());
    for (const auto& [vertex, parameter] : c.parameters) EXPECT_NEAR(parameters[vertex], parameter, 1e-6);
    EXPECT_NEAR(length, c.length, 1e-6);
  }
  // The free edges of the quadrilateral form one loop.
  std::vector<std::vector<int>> groups;
  ASSERT_EQ(CollectConnectedEdgeGroups(&mesh.set, CollectFreeEdges(&mesh.set), groups), 0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 4u);
}

TEST(CuttingLineLoops, TheInnerDirectionHalvesTheInteriorAngleAndPointsIntoTheRegion) {
  // An L: a 20 x 20 square without its upper right quarter.
  Mesh mesh(Without(Grid(20, 20, 1.0), [](const Vec3& c) { return c.x > 10 && c.y > 10; }));
  FreeEdgeLoops loops;
  ASSERT_EQ(ConstructFreeEdgeForCreatingBoundaryConstraint(&mesh.set, loops), 0);
  ASSERT_EQ(loops.vertexToEdges.size(), 1u);
  const double diagonal = std::sqrt(0.5);
  struct Case {
    Vec3 at;
    double halfAngle;
    Vec3 inner;
  };
  const Case cases[] = {
      {{5, 0, 0}, 90, {0, 1, 0}},                     // Straight on.
      {{0, 0, 0}, 45, {diagonal, diagonal, 0}},       // A convex corner.
      {{10, 10, 0}, 135, {-diagonal, -diagonal, 0}},  // The reflex corner.
      {{20, 10, 0}, 45, {-diagonal, -diagonal, 0}},
  };
  for (const Case& c : cases) {
    double inner[3] = {}, half = 0.0;
    ASSERT_EQ(CalcInnerDirAtBoundaryVertex(Tolerances(), &mesh.set, loops.vertexToEdges[0], VertexAt(mesh, c.at), inner,
                                           &half),
              0);
    EXPECT_NEAR(half, c.halfAngle, 1e-6);
    EXPECT_TRUE(IsNear(Vec3::From(inner), c.inner, 1e-6));
  }
  // An inner vertex has no loop edges.
  double inner[3] = {}, half = 0.0;
  EXPECT_EQ(CalcInnerDirAtBoundaryVertex(Tolerances(), &mesh.set, loops.vertexToEdges[0], VertexAt(mesh, {5, 5, 0}),
                                         inner, &half),
            11);
}

TEST(CuttingLineFinders, ANeckIsCutAtBothEndsWhereTheRegionOpensUp) {
  Mesh mesh(FlatDumbbell());
  std::vector<NearPair> nearPairs;
  std::vector<st_BoundaryConstraint> constraints;
  ASSERT_EQ(FindCuttingBoundaryVertexPair(Tolerances(), &mesh.set, 1.0, nearPairs, constraints), 0);
  // The near pairs all lie across the neck.
  ASSERT_FALSE(nearPairs.empty());
  for (const auto& [a, b] : nearPairs) {
    const Vec3 p = PointOf(mesh, a), q = PointOf(mesh, b);
    EXPECT_NEAR(p.x, q.x, 1e-9);
    EXPECT_NEAR(std::abs(p.y - q.y), 8.0, 1e-9);
  }
  ASSERT_EQ(constraints.size(), 2u);
  std::vector<double> ends;
  for (const st_BoundaryConstraint& constraint : constraints) {
    const Vec3 p = PointOf(mesh, constraint.m_aiVertexId[0]), q = PointOf(mesh, constraint.m_aiVertexId[1]);
    EXPECT_NEAR(std::abs(p.y - q.y), 8.0, 1e-9);
    ends.push_back(p.x);
    // The path runs across the mesh between the two, and the directed vertex points along the neck.
    ASSERT_GE(constraint.m_zPolyline.size(), 2u);
    EXPECT_TRUE(IsNear(constraint.m_zPolyline.front().point(), p, 1e-9));
    EXPECT_TRUE(IsNear(constraint.m_zPolyline.back().point(), q, 1e-9));
    EXPECT_NEAR(std::abs(constraint.m_zDirectedVertex.m_directions[0].x), 1.0, 1e-9);
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_GE(ends[0], 40.0);
  EXPECT_LT(ends[0], 46.0);
  EXPECT_GT(ends[1], 74.0);
  EXPECT_LE(ends[1], 80.0);

  // The whole detection keeps both cuts.
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(&mesh.set);
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  for (const MhwVertexP vertex : mesh.vertices()) curvature.Set(vertex, {0.0, 0.0, x, y});
  std::vector<st_BoundaryConstraint> detected;
  EXPECT_EQ(DetectBaseRegionCuttingLine(Tolerances(), 1.0, &mesh.set, curvature, 1, true, {}, {}, detected), 0);
  EXPECT_EQ(detected.size(), 2u);
}

TEST(CuttingLineFinders, TheDetectionAddsUpTheFindersThatFailed) {
  struct Case {
    const char* name;
    Shape shape;
    std::int32_t cuttingMode;
    long marks;
  };
  const Case cases[] = {
      // Without a free edge the pair finder has no loop, and without curvature the band finder has nothing to read.
      {"closed", Sphere(10, 2), 1, 1 + 2},
      // A band needs two loops.
      {"open", Grid(10, 10, 1.0), 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(c.shape);
    const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(&mesh.set);
    std::vector<st_BoundaryConstraint> constraints;
    EXPECT_EQ(
        DetectBaseRegionCuttingLine(Tolerances(), 1.0, &mesh.set, curvature, c.cuttingMode, false, {}, {}, constraints),
        c.marks);
    EXPECT_TRUE(constraints.empty());
  }
}

TEST(CuttingLineFinders, AWideSquareHasNoNarrowPlaceToCut) {
  Mesh mesh(Grid(40, 30, 1.0));
  std::vector<NearPair> nearPairs;
  std::vector<st_BoundaryConstraint> constraints;
  ASSERT_EQ(FindCuttingBoundaryVertexPair(Tolerances(), &mesh.set, 1.0, nearPairs, constraints), 0);
  EXPECT_TRUE(nearPairs.empty());
  EXPECT_TRUE(constraints.empty());
}

TEST(CuttingLineFinders, ChainsOfSharpEdgesAndPlanarBordersAcrossTheRegionBecomeCuts) {
  struct Case {
    const char* name;
    std::function<double(double)> height;  // Of x, on a 20 x 10 strip.
    std::size_t sharp, planar;             // The cuts of either kind.
  };
  const Case cases[] = {
      // Each flank of the crease is a planar area of half the region, bordered by the crease.
      {"a crease of 90 degrees", [](double x) { return std::abs(x - 10); }, 1, 1},
      {"a flat half beside a curved one", [](double x) { return x < 10 ? 0.0 : (x - 10) * (x - 10) / 10; }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(Mapped(Grid(20, 10, 1.0), [&](const Vec3& p) { return Vec3{p.x, p.y, c.height(p.x)}; }));
    std::vector<st_BoundaryConstraint> constraints;
    ASSERT_EQ(AddBoundaryConstraintSharpEdge(Tolerances(), 40.0, &mesh.set, constraints), 0);
    ASSERT_EQ(AddBoundaryConstraintPlanarBoundary(Tolerances(), 3.0, &mesh.set, constraints), 0);
    ASSERT_EQ(constraints.size(), c.sharp + c.planar);
    for (std::size_t i = 0; i < constraints.size(); ++i) {
      const st_BoundaryConstraint& constraint = constraints[i];
      EXPECT_EQ(constraint.m_bSharpEdge, i < c.sharp);
      EXPECT_EQ(constraint.m_bPlanarBoundary, i >= c.sharp);
      // The path is the chain of edges along x = 10, from one side to the other.
      ASSERT_EQ(constraint.m_zPolyline.size(), 11u);
      for (const MhwPolygonPoint& point : constraint.m_zPolyline) EXPECT_NEAR(point.point().x, 10.0, 1e-6);
      EXPECT_NEAR(std::abs(PointOf(mesh, constraint.m_aiVertexId[0]).y - PointOf(mesh, constraint.m_aiVertexId[1]).y),
                  10.0, 1e-6);
    }
  }
  // A crease that ends inside the region is no cut.
  Mesh halfCrease(Mapped(Grid(20, 10, 1.0), [](const Vec3& p) {
    return Vec3{p.x, p.y, std::max(0.0, 5.0 - p.y) * std::max(0.0, 1.0 - std::abs(p.x - 10))};
  }));
  std::vector<st_BoundaryConstraint> none;
  ASSERT_EQ(AddBoundaryConstraintSharpEdge(Tolerances(), 40.0, &halfCrease.set, none), 0);
  EXPECT_TRUE(none.empty());
}

// A crease one square from the end of a strip is a chain of both kinds, and the judge weighs it as such, but its cut
// would leave a sliver of 8 triangles beyond it: the detection keeps no cut along it. At the middle it is cut.
TEST(CuttingLineFinders, TheDetectionCutsNoSliverOffAlongACrease) {
  struct Case {
    const char* name;
    double crease;  // Its x, across a strip 20 by 4.
    bool cut;
  };
  const Case cases[] = {{"beside the end", 19, false}, {"at the middle", 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(Mapped(Grid(20, 4, 1.0), [&](const Vec3& p) {
      return Vec3{p.x, p.y, p.x < c.crease ? 0.0 : 2 * (p.x - c.crease)};
    }));
    std::vector<st_BoundaryConstraint> chains;
    ASSERT_EQ(AddBoundaryConstraintSharpEdge(Tolerances(), 40.0, &mesh.set, chains), 0);
    ASSERT_EQ(AddBoundaryConstraintPlanarBoundary(Tolerances(), 3.0, &mesh.set, chains), 0);
    ASSERT_EQ(chains.size(), 2u);
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(&mesh.set);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    for (const MhwVertexP vertex : mesh.vertices()) curvature.Set(vertex, {0.0, 0.0, x, y});
    std::vector<st_BoundaryConstraint> detected;
    DetectBaseRegionCuttingLine(Tolerances(), 1.0, &mesh.set, curvature, 1, true, {}, {}, detected);
    const auto alongTheCrease = [&](const st_BoundaryConstraint& constraint) {
      return (constraint.m_bSharpEdge || constraint.m_bPlanarBoundary) &&
             std::abs(PointOf(mesh, constraint.m_aiVertexId[0]).x - c.crease) < 1e-6;
    };
    EXPECT_EQ(std::ranges::count_if(detected, alongTheCrease), c.cut ? 1 : 0);
  }
}

TEST(CuttingLineFinders, ATubeIsCutAcrossAtSixPlacesFromLoopToLoop) {
  Mesh mesh(Cylinder(20, 50, 96, 30, false));
  std::vector<st_BoundaryConstraint> constraints;
  ASSERT_EQ(CreateBoundaryConstraintByCuttingClosedSurface(&mesh.set, constraints), 0);
  ASSERT_EQ(constraints.size(), 6u);
  std::vector<double> angles;
  for (const st_BoundaryConstraint& constraint : constraints) {
    const Vec3 p = PointOf(mesh, constraint.m_aiVertexId[0]), q = PointOf(mesh, constraint.m_aiVertexId[1]);
    EXPECT_NEAR(std::abs(p.z - q.z), 50.0, 1e-6);
    EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y), 1.4);  // The nearest vertex of the other circle.
    angles.push_back(std::atan2(p.y, p.x));
  }
  // Six even steps round the first circle.
  std::sort(angles.begin(), angles.end());
  for (std::size_t i = 1; i < angles.size(); ++i) EXPECT_NEAR(angles[i] - angles[i - 1], std::numbers::pi / 3, 0.07);

  Mesh plate(Grid(10, 10, 1.0));
  std::vector<st_BoundaryConstraint> none;
  EXPECT_EQ(CreateBoundaryConstraintByCuttingClosedSurface(&plate.set, none), 2);
  EXPECT_TRUE(none.empty());
}

/// A 40 x 40 square about (20, 20) with a hole of radius 8, in rings from 64 steps round the hole to 64 steps round the
/// square, whose corners are steps 8, 24, 40 and 56.
Shape SquareWithRoundHole() {
  constexpr int kAround = 64, kRings = 12;
  const auto onSquare = [](int k) {
    const double along = 2.5 * ((k - 8 + kAround) % kAround);  // From the corner (40, 40).
    const int side = static_cast<int>(along / 40);
    const Vec3 corners[4] = {{40, 40, 0}, {0, 40, 0}, {0, 0, 0}, {40, 0, 0}};
    const Vec3 directions[4] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    return corners[side] + (along - 40 * side) * directions[side];
  };
  Shape shape;
  for (int ring = 0; ring <= kRings; ++ring) {
    const double s = static_cast<double>(ring) / kRings;
    for (int k = 0; k < kAround; ++k) {
      const double angle = 2 * std::numbers::pi * k / kAround;
      shape.points.push_back((1 - s) * (Vec3{20, 20, 0} + 8 * Vec3{std::cos(angle), std::sin(angle), 0}) +
                             s * onSquare(k));
    }
  }
  for (int ring = 0; ring < kRings; ++ring)
    for (int k = 0; k < kAround; ++k) {
      const int a = ring * kAround + k, b = a + kAround, c = ring * kAround + (k + 1) % kAround + kAround,
                d = ring * kAround + (k + 1) % kAround;
      shape.triangles.push_back({a, b, c});
      shape.triangles.push_back({a, c, d});
    }
  return shape;
}

TEST(CuttingLineFinders, AFilletCornerIsCutStraightToTheHoleOnceHoweverOftenItIsGiven) {
  Mesh mesh(SquareWithRoundHole());
  std::vector<st_BoundaryConstraint> constraints;
  // Three points that snap to the corner (40, 40): the last lies on the vertex beside it, on a straight stretch, from
  // which the corner is found within half a mean edge length (3) along the boundary. The cut can only go to the hole:
  // across the square it would be longer than half the boundary it short-cuts.
  ASSERT_EQ(AddBoundaryConstraintGeneral(Tolerances(), &mesh.set, 6.0, {{40, 40, 0}, {40.3, 39.8, 0}, {37.5, 40, 0}},
                                         constraints),
            0);
  ASSERT_EQ(constraints.size(), 1u);
  const double r = 8 * std::sqrt(0.5);
  EXPECT_TRUE(IsNear(PointOf(mesh, constraints[0].m_aiVertexId[0]), {40, 40, 0}, 1e-4));
  EXPECT_TRUE(IsNear(PointOf(mesh, constraints[0].m_aiVertexId[1]), {20 + r, 20 + r, 0}, 1e-4));
  // Without fillet corners there is nothing to do.
  std::vector<st_BoundaryConstraint> none;
  EXPECT_EQ(AddBoundaryConstraintGeneral(Tolerances(), &mesh.set, 2.5, {}, none), 0);
  EXPECT_TRUE(none.empty());
  // The interior angles at the ends: a right angle at the corner, a little over a straight one at the hole.
  std::map<int, double> angles;
  CollectConstraintTerminalInnerAngles(Tolerances(), &mesh.set, constraints, angles);
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_NEAR(angles[constraints[0].m_aiVertexId[0]], 90.0, 1e-6);
  EXPECT_NEAR(angles[constraints[0].m_aiVertexId[1]], 180.0 + 360.0 / 64, 1e-3);
}

TEST(CuttingLineFinders, TheCornersAndTheTimeOfThePairSearchAreWrittenOnlyToADebugFolder) {
  Mesh mesh(SquareWithRoundHole());
  const ScratchFolder folder;
  const mhns::ScopeExit reset([] {
    mhns::DebugFileOpen::SetDebugLogDir("");
    MhwBaseSurface::s_strDebugLogDir.clear();
    MhwBaseSurface::s_bWriteDebugInput = false;
  });
  SetCurrentRegionId(4);
  const auto run = [&] {
    std::vector<st_BoundaryConstraint> constraints;
    std::vector<NearPair> nearPairs;
    ASSERT_EQ(AddBoundaryConstraintGeneral(Tolerances(), &mesh.set, 2.5, {{40, 40, 0}}, constraints), 0);
    ASSERT_EQ(FindCuttingBoundaryVertexPair(Tolerances(), &mesh.set, 2.5, nearPairs, constraints), 0);
  };
  run();
  EXPECT_EQ(ReadFile(folder / "FilletCornerFix_4.txt"), "");
  EXPECT_EQ(ReadFile(folder / "VtxPairConstructingTime.txt"), "");
  mhns::DebugFileOpen::SetDebugLogDir(folder / "");
  MhwBaseSurface::s_strDebugLogDir = folder / "";
  MhwBaseSurface::s_bWriteDebugInput = true;
  run();
  // The corner's point, a coordinate a line.
  EXPECT_EQ(ReadFile(folder / "FilletCornerFix_4.txt"),
            "40.00000000000000000000\n40.00000000000000000000\n0.00000000000000000000\n");
  const std::string timing = ReadFile(folder / "VtxPairConstructingTime.txt");
  EXPECT_EQ(timing.rfind("start      ", 0), 0u);
  EXPECT_NE(timing.find("\nend        "), std::string::npos);
}

TEST(CuttingLineFinders, ABandOfOneWayCurvedVerticesIsCutAtItsEndsAlongTheNearPairThere) {
  // A 60 x 20 strip whose middle third bends about lines along y, fading out towards both ends of the band.
  Mesh mesh(Grid(60, 20, 1.0));
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(&mesh.set);
  std::vector<int> vertices;
  const double across[3] = {1, 0, 0}, along[3] = {0, 1, 0};
  for (const MhwVertexP vertex : mesh.vertices()) {
    vertices.push_back(vertex.index());
    const Vec3 p = vertex.point();
    const bool inBand = p.x > 20 && p.x < 40;
    // Least at both ends of the band, the two ends taking turns, and no two alike.
    const double fading = 0.001 * std::min(p.y, 20 - p.y) + 1e-6 * (2 * p.x + (p.y > 10 ? 1 : 0));
    curvature.Set(vertex, {inBand ? 0.05 + fading : 0.0, 0.0, across, along});
  }
  // Near pairs: one along the band next to its lower end, one across it next to its upper end, and one far off.
  const NearPair alongBelow{VertexAt(mesh, {30, 0, 0}), VertexAt(mesh, {30, 8, 0})};
  const NearPair crossing{VertexAt(mesh, {21, 18, 0}), VertexAt(mesh, {39, 18, 0})};
  const NearPair alongAbove{VertexAt(mesh, {50, 20, 0}), VertexAt(mesh, {50, 12, 0})};
  std::vector<st_BoundaryConstraint> constraints;
  ASSERT_EQ(FindCuttingGroupTerminalVertex(&mesh.set, curvature, 1.0, vertices, {alongBelow, alongAbove, crossing},
                                           constraints),
            0);
  ASSERT_EQ(constraints.size(), 1u);
  EXPECT_EQ(NearPair(constraints[0].m_aiVertexId[0], constraints[0].m_aiVertexId[1]), alongBelow);
  // Without near pairs nothing is cut, and without any curvature the finder fails.
  std::vector<st_BoundaryConstraint> none;
  EXPECT_EQ(FindCuttingGroupTerminalVertex(&mesh.set, curvature, 1.0, vertices, {}, none), 0);
  EXPECT_TRUE(none.empty());
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> unknown(&mesh.set);
  EXPECT_EQ(FindCuttingGroupTerminalVertex(&mesh.set, unknown, 1.0, vertices, {}, none), 1);
}

TEST(CuttingLineFinders, ALargeStronglyCurvedRegionIsCutAtTheMiddlesOfItsBoxSides) {
  // Half a cylinder of radius 40 and length 60 about the x axis, whose centroid lies well off it, and the same strip
  // flat.
  const auto bent = [](const Vec3& p) {
    const double angle = p.y / 32 * std::numbers::pi;
    return Vec3{p.x, 40 * std::cos(angle), 40 * std::sin(angle)};
  };
  const auto same = [](const Vec3& p) { return p; };
  for (const bool curved : {true, false}) {
    SCOPED_TRACE(curved ? "curved" : "flat");
    const std::function<Vec3(const Vec3&)> map = curved ? std::function<Vec3(const Vec3&)>(bent) : same;
    Mesh mesh(Mapped(Grid(60, 32, 1.0), map));
    std::vector<std::uint32_t> triangles;
    for (const MhwTriangleP triangle : mesh.triangles()) triangles.push_back(triangle.index());
    std::vector<int> vertices;
    for (const MhwVertexP vertex : mesh.vertices()) vertices.push_back(vertex.index());
    const auto at = [&](double x, double row) { return VertexAt(mesh, map({x, row, 0})); };
    // Near pairs along the strip at both ends, and across it in the middle.
    const std::vector<NearPair> nearPairs = {
        {at(0, 16), at(10, 16)}, {at(30, 4), at(30, 28)}, {at(60, 16), at(50, 16)}};
    std::vector<st_BoundaryConstraint> constraints;
    ASSERT_EQ(FindCuttingCurvedCase(&mesh.set, 1.0, triangles, vertices, nearPairs, constraints), 0);
    ASSERT_EQ(constraints.size(), curved ? 4u : 0u);
    if (!curved) continue;
    // The ends of the box along x take the pairs there; of its sides along y, one lies by the pair across the middle,
    // the other as far from the two end pairs, so that the first of them wins.
    const NearPair expected[4] = {nearPairs[0], nearPairs[0], nearPairs[2], nearPairs[1]};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(NearPair(constraints[i].m_aiVertexId[0], constraints[i].m_aiVertexId[1]), expected[i]) << i;
  }
}

}  // namespace
