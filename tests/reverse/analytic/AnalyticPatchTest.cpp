#include <gtest/gtest.h>

#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/Project.h"
#include "reverse/RvCreateAnalyticSurface.h"
#include "reverse/analytic/AnalyticFixtures.h"
#include "support/Meshes.h"
#include "vector/Angle.h"

using namespace mhtest;

namespace {

using Flags = RvCreateAnalyticSurface::SurfaceTypeFlags;

const double* const kTolerances = kKernelTolerances.data();

/// A grid of `columns` x `rows` cells laid over the shape's parameters, as evenly as a scanner would sample it, each
/// point moved along its normal by a uniform amount within `noise`.
Shape Meshed(const Parametric& shape, int columns, int rows, double noise = 0.0, std::uint64_t seed = 5) {
  Random random(seed);
  return Mapped(Grid(columns, rows, 1.0), [&](const Vec3& point) {
    const auto [on, normal] = shape(point.x / columns, point.y / rows);
    return on + random.Uniform(-noise, noise) * normal;
  });
}

/// The same over a shape that closes round its first parameter, welded along the seam and at collapsed rows.
Shape MeshedRound(const Parametric& shape, int columns, int rows) {
  const Parametric periodic = [&](double s, double t) { return shape(s < 1.0 ? s : 0.0, t); };
  Shape welded = Welded(Meshed(periodic, columns, rows));
  std::erase_if(welded.triangles, [](const auto& t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; });
  return welded;
}

Flags AllKinds() {
  Flags flags;
  flags.m_bPlane = flags.m_bCylinder = flags.m_bCone = flags.m_bSphere = true;
  return flags;
}

struct Patch {
  bool result = false, found = false;
  tbx::TbmAutoNfSurfPtr surface;
  std::vector<Vec3> poles;
  double maxError = -1.0, outRatio = -1.0;

  const nurbs::Analytic& shape() const { return surface->form()->shape; }
};

Patch Create(const Shape& shape, const Flags& flags, double tolerance, double ratio = 0.05) {
  tbx::TbmTriangleSet mesh = MeshOf(shape);
  Patch patch;
  patch.result = RvCreateAnalyticSurface::CreateNbfFromTriangles(kTolerances, &mesh, flags, tolerance, ratio, -1.0,
                                                                 &patch.found, patch.surface.Out(), &patch.poles,
                                                                 &patch.maxError, &patch.outRatio);
  return patch;
}

/// The largest distance of a vertex from the surface, and whether every vertex has a foot inside it.
std::pair<double, bool> Coverage(const nurbs::Surface& surface, const Shape& shape) {
  double gap = 0.0;
  bool inside = true;
  for (const Vec3& point : shape.points) {
    const nurbs::SurfaceFoot foot = nurbs::Project(surface, point);
    gap = std::max(gap, foot.distance);
    inside &= foot.clampedSide == nurbs::kNoSide;
  }
  return {gap, inside};
}

double Diagonal(const Shape& shape) {
  Box3 box;
  for (const Vec3& point : shape.points) box.Add(point);
  return box.diagonal();
}

const Frame kFrame;

TEST(AnalyticPatch, FindsEachKindOnEvenlyMeshedNoisyPatches) {
  struct Case {
    const char* name;
    Parametric shape;
    int columns, rows;
    nurbs::SurfaceType type;
    double size;
  };
  const Case cases[] = {
      {"plane", TiltedPlane(kFrame), 50, 30, nurbs::kPlane, 0.0},
      {"cylinder", HalfCylinder(kFrame), 63, 60, nurbs::kCylinder, 20.0},
      {"cone", ConeBand(kFrame, ToRadians(30.0)), 90, 30, nurbs::kCone, ToRadians(30.0)},
      {"sphere", SphereCap(kFrame), 80, 25, nurbs::kSphere, 25.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const double diagonal = Diagonal(Meshed(test.shape, test.columns, test.rows));
    const Shape shape = Meshed(test.shape, test.columns, test.rows, 0.0005 * diagonal);
    const double tolerance = 0.002 * diagonal;
    const Patch patch = Create(shape, AllKinds(), tolerance);
    ASSERT_TRUE(patch.result);
    ASSERT_TRUE(patch.found);
    EXPECT_EQ(patch.surface->type(), test.type);
    if (test.size > 0.0) {
      EXPECT_NEAR(patch.shape().size, test.size, 0.002 * test.size);
    }
    const auto [gap, inside] = Coverage(*patch.surface, shape);
    EXPECT_LT(gap, tolerance);
    EXPECT_TRUE(inside) << "the trimmed surface covers every vertex";
    EXPECT_LT(patch.maxError, tolerance);
  }
}

TEST(AnalyticPatch, CutsAQuarterCylinderToItsSectorWithAMargin) {
  const Parametric quarter = [](double s, double t) {
    const double angle = std::numbers::pi / 2.0 * s;
    const Vec3 radial = kFrame.Along(std::cos(angle), std::sin(angle), 0.0);
    return std::pair{kFrame.At(0, 0, 30.0 * t) + 10.0 * radial, radial};
  };
  const Shape shape = Meshed(quarter, 30, 60);
  const Patch patch = Create(shape, AllKinds(), 0.01);
  ASSERT_TRUE(patch.result && patch.found);
  EXPECT_EQ(patch.surface->type(), nurbs::kCylinder);
  EXPECT_NEAR(patch.shape().size, 10.0, 0.01);
  EXPECT_NEAR(ToDegrees(patch.shape().around.length()), 100.0, 0.01);
  EXPECT_TRUE(Coverage(*patch.surface, shape).second);

  // Five degrees beyond each end of the quarter: the first vertex and the last lie 5 degrees inside the sector.
  const nurbs::Analytic& cylinder = patch.shape();
  const auto angleOf = [&](const Vec3& point) {
    const Vec3 offset = point - cylinder.origin;
    return ToDegrees(std::atan2(Dot(offset, cylinder.y), Dot(offset, cylinder.x)));
  };
  const double first = angleOf(shape.points.front()), last = angleOf(shape.points.back());
  EXPECT_NEAR(std::min(first, last), 5.0, 0.01);
  EXPECT_NEAR(std::max(first, last), 95.0, 0.01);
}

TEST(AnalyticPatch, LeavesAFullTubeWhole) {
  Flags cylinderOnly;
  cylinderOnly.m_bCylinder = true;
  const Parametric tube = [](double s, double t) {
    const double angle = 2.0 * std::numbers::pi * s;
    const Vec3 radial = kFrame.Along(std::cos(angle), std::sin(angle), 0.0);
    return std::pair{kFrame.At(0, 0, 30.0 * t) + 10.0 * radial, radial};
  };
  const Shape shape = MeshedRound(tube, 60, 30);
  const Patch patch = Create(shape, cylinderOnly, 0.01);
  ASSERT_TRUE(patch.result && patch.found);
  EXPECT_NEAR(patch.shape().around.length(), 2.0 * std::numbers::pi, 1e-12);
}

TEST(AnalyticPatch, TiltsASphereSoThatNoPoleLiesInTheCap) {
  const Frame upright = [] {
    Frame frame;
    frame.x = {1, 0, 0};
    frame.y = {0, 1, 0};
    frame.axis = {0, 0, 1};
    return frame;
  }();
  const Shape shape = Meshed(SphereCap(upright, 25.0, ToRadians(25.0)), 60, 20);
  Flags sphereOnly;
  sphereOnly.m_bSphere = true;
  const Patch patch = Create(shape, sphereOnly, 0.01);
  ASSERT_TRUE(patch.result && patch.found);
  EXPECT_EQ(patch.surface->type(), nurbs::kSphere);
  EXPECT_NEAR(patch.shape().size, 25.0, 0.01);
  EXPECT_TRUE(Coverage(*patch.surface, shape).second);

  // Neither pole of the new axis lies within the cap, which reaches 25 degrees from +z.
  for (const double sign : {1.0, -1.0}) {
    const Vec3 pole = patch.shape().origin + sign * 25.0 * patch.shape().axis;
    EXPECT_GT(ToDegrees(Angle(pole - upright.origin, upright.axis)), 25.0);
  }
}

TEST(AnalyticPatch, RefusesAClosedSphereAndNothingAsked) {
  const Shape sphere = Sphere(25.0, 4);
  Patch patch = Create(sphere, AllKinds(), 0.05, 0.1);
  EXPECT_FALSE(patch.result);
  EXPECT_FALSE(patch.surface);

  patch = Create(Meshed(TiltedPlane(kFrame), 20, 10), Flags{}, 0.01);
  EXPECT_TRUE(patch.result);
  EXPECT_FALSE(patch.found);
  EXPECT_FALSE(patch.surface);
}

TEST(AnalyticPatch, TakesAConeWithItsApexInsideOnlyWhenAllowedAndGivesItsPole) {
  const Shape cone = MeshedRound(ConeBand(kFrame, ToRadians(40.0), 0.0, 20.0, 2.0 * std::numbers::pi), 72, 20);
  Flags flags;
  flags.m_bCone = true;
  Patch patch = Create(cone, flags, 0.01);
  EXPECT_FALSE(patch.result);
  EXPECT_FALSE(patch.surface);

  flags.m_bAllowConePole = true;
  patch = Create(cone, flags, 0.01);
  ASSERT_TRUE(patch.result && patch.found);
  EXPECT_EQ(patch.surface->type(), nurbs::kCone);
  ASSERT_EQ(patch.poles.size(), 1u);
  EXPECT_LT(Distance(patch.poles.front(), kFrame.origin), 0.01);
}

TEST(AnalyticPatch, SweepsAStripAndRefusesAClosedMeshWithoutABackbone) {
  Flags sweptOnly;
  sweptOnly.m_bSwept = true;
  // Half an ellipse 20 x 10 along x, its grid shaken as a scanner's would be.
  Random random(7);
  Shape grid = Grid(100, 25, 1.0);
  for (Vec3& p : grid.points) {
    if (p.x > 0 && p.x < 100) p.x += random.Uniform(-0.3, 0.3);
    if (p.y > 0 && p.y < 25) p.y += random.Uniform(-0.3, 0.3);
  }
  const Shape strip = Mapped(grid, [](const Vec3& p) {
    const double angle = std::numbers::pi * p.y / 25.0;
    return Vec3{p.x, 10.0 * std::cos(angle), 5.0 * std::sin(angle)};
  });
  Patch patch = Create(strip, sweptOnly, 0.2, 0.15);
  ASSERT_TRUE(patch.result);
  ASSERT_TRUE(patch.found);
  EXPECT_LT(Coverage(*patch.surface, strip).first, 2.0);
  EXPECT_GE(patch.maxError, 0.0);

  patch = Create(Sphere(20.0, 3), sweptOnly, 0.2, 0.15);
  EXPECT_FALSE(patch.result);
  EXPECT_FALSE(patch.surface);
}

/// An arc of the cylinder of radius 10 about the frame's axis, from `start` over `span` degrees, 30 long.
Parametric CylinderArc(double start, double span) {
  return [=](double s, double t) {
    const double angle = ToRadians(start + span * s);
    const Vec3 radial = kFrame.Along(std::cos(angle), std::sin(angle), 0.0);
    return std::pair{kFrame.At(0, 0, 30.0 * t) + 10.0 * radial, radial};
  };
}

TEST(AnalyticPatch, MeasuresTheSectorInOnePieceWhereverTheFrameStartsItsAngle) {
  Flags cylinderOnly;
  cylinderOnly.m_bCylinder = true;
  struct Case {
    double span, sector;
  };
  // Up to 345 degrees five more on either side; beyond, what is left to close the turn.
  for (const auto [span, sector] : {Case{200.0, 210.0}, Case{340.0, 350.0}, Case{350.0, 360.0}}) {
    for (const double start : {0.0, 100.0, 200.0, 300.0}) {
      SCOPED_TRACE(testing::Message() << span << " degrees from " << start);
      const Shape shape = Meshed(CylinderArc(start, span), static_cast<int>(span / 3.0), 30);
      const Patch patch = Create(shape, cylinderOnly, 0.01);
      ASSERT_TRUE(patch.result && patch.found);
      EXPECT_NEAR(ToDegrees(patch.shape().around.length()), sector, 0.01);
      EXPECT_TRUE(Coverage(*patch.surface, shape).second);
    }
  }
}

TEST(AnalyticPatch, MeasuresOnlyTheLargerOfTwoSeparatePatches) {
  Flags cylinderOnly;
  cylinderOnly.m_bCylinder = true;
  const Shape large = Meshed(CylinderArc(10.0, 60.0), 20, 30), small = Meshed(CylinderArc(150.0, 30.0), 10, 30);
  const Patch patch = Create(Joined(large, small), cylinderOnly, 0.01);
  ASSERT_TRUE(patch.result && patch.found);
  EXPECT_NEAR(ToDegrees(patch.shape().around.length()), 70.0, 0.01);
  EXPECT_TRUE(Coverage(*patch.surface, large).second);
  EXPECT_FALSE(Coverage(*patch.surface, small).second);
}

}  // namespace
