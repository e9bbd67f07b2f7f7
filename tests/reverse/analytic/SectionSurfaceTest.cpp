#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "kernel/Tolerance.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhExtractLoftedSurface.h"
#include "reverse/MhExtractSweptSurface.h"
#include "reverse/analytic/RoughParameters.h"
#include "reverse/analytic/SectionSteps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

/// Reaches into the swept extractor's sections, as the shared steps do.
struct SectionProbe {};
template <>
struct MhSectionSteps<SectionProbe> {
  static void SetCrosses(MhExtractSweptSurface& x, std::vector<MhDirectedVertex> crosses, std::map<int, long> indices) {
    x.m_vzDirectedVertex = std::move(crosses);
    x.m_mapVtx2DV = std::move(indices);
  }
  static const std::vector<MhExtractSweptSurface::SECTION>& Sections(const MhExtractSweptSurface& x) {
    return x.m_vzSection;
  }
  static bool HasClosedSection(const MhExtractSweptSurface& x) { return x.m_bHasClosedSection; }
};

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kLength = 100;

/// A strip along x over half of an ellipse 20 wide and 10 high, scaled by `growth` along its length, and bent round
/// the z axis on `bendRadius` when that is positive. Edges are about 1 long.
Vec3 StripPoint(double s, double angle, double growth, double bendRadius) {
  const double scale = 1 + growth * s / kLength;
  const double w = 10 * scale * std::cos(angle), h = 5 * scale * std::sin(angle);
  if (bendRadius <= 0) return {s, w, h};
  const double phi = s / bendRadius;
  return {(bendRadius + w) * std::sin(phi), bendRadius - (bendRadius + w) * std::cos(phi), h};
}

/// A grid of unit cells whose inner points are shaken along it, as a scanner's triangles would lie, so that no plane
/// meets a row of vertices.
Shape ShakenGrid(int along, int around, unsigned seed) {
  Shape grid = Grid(along, around, 1.0);
  Random random(seed);
  for (Vec3& p : grid.points) {
    if (p.x > 0 && p.x < along) p.x += random.Uniform(-0.3, 0.3);
    if (p.y > 0 && p.y < around) p.y += random.Uniform(-0.3, 0.3);
  }
  return grid;
}

/// The strip on a shaken grid.
Shape Strip(double growth, double bendRadius) {
  constexpr int kAround = 25;
  return Mapped(ShakenGrid(static_cast<int>(kLength), kAround, 7),
                [&](const Vec3& p) { return StripPoint(p.x, kPi * p.y / kAround, growth, bendRadius); });
}

/// A tube of radius 10 along x, 100 long, on a shaken grid.
Shape Tube() {
  constexpr int kAround = 63;
  return Welded(Mapped(ShakenGrid(static_cast<int>(kLength), kAround, 5), [](const Vec3& p) {
    const double angle = 2 * kPi * (p.y == kAround ? 0 : p.y) / kAround;
    return Vec3{p.x, 10 * std::cos(angle), 10 * std::sin(angle)};
  }));
}

struct Measured {
  double largest = 0;   ///< the largest distance of a vertex from the surface
  double within = 0;    ///< the share of vertices within the tolerance
  double agreeing = 0;  ///< the share of vertices whose normal agrees with the surface's
};

/// The distances of the vertices from the surface by global projection, and the normals compared at their feet.
Measured Measure(Mesh& mesh, const _nf_surf* surface, double tolerance) {
  Measured result;
  std::size_t count = 0, near = 0, agreeing = 0;
  for (const MhwVertexP vertex : mesh.vertices()) {
    Vec3 foot{};
    double uv[2] = {0, 0}, distance = 0;
    EXPECT_LE(nfSfPrp0(surface, vertex.point(), foot, &uv[0], &uv[1], &distance), 0);
    Vec3 normal{};
    EXPECT_EQ(gm_GetVectorsOnSrf(kKernelTolerances.data(), surface, uv, nullptr, nullptr, nullptr, normal), 0);
    result.largest = std::max(result.largest, distance);
    near += distance < tolerance;
    agreeing += Dot(normal, vertex.normal()) > 0;
    ++count;
  }
  result.within = static_cast<double>(near) / static_cast<double>(count);
  result.agreeing = static_cast<double>(agreeing) / static_cast<double>(count);
  return result;
}

/// The swept extractor's surface, null unless it was judged to fit.
tbx::TbmAutoNfSurfPtr FittingSweptSurface(Mesh& mesh, double tolerance) {
  MhExtractSweptSurface extractor(tolerance, 0.15, &mesh.set);
  bool good = false;
  MhExtractSweptSurface::Type type{};
  tbx::TbmAutoNfSurfPtr surface;
  double maxError = -1, ratio = -1;
  EXPECT_EQ(extractor.Extract(&good, &type, surface.Out(), &maxError, &ratio), 0);
  EXPECT_TRUE(good) << maxError << " " << ratio;
  if (!good) surface.Reset();
  return surface;
}

/// Crosses along the strip's length.
struct Crosses {
  std::vector<MhDirectedVertex> crosses;
  std::map<int, long> indices;
};

/// Crosses along the length of a straight strip whose profile grows by `growth`: the derivative by the length.
Crosses CrossesAlong(Mesh& mesh, double growth) {
  Crosses result;
  for (const MhwVertexP vertex : mesh.vertices()) {
    const Vec3 p = vertex.point();
    const double scale = 1 + growth * p.x / kLength;
    const Vec3 along{1, growth / kLength * p.y / scale, growth / kLength * p.z / scale};
    MhDirectedVertex& cross = result.crosses.emplace_back(vertex);
    cross.SetExtendDir(along.data());
    result.indices[vertex.index()] = static_cast<long>(result.crosses.size() - 1);
  }
  return result;
}

/// What the swept fit of a mesh within 0.2 gives.
struct SweptFit {
  std::int32_t code = -1;
  bool good = false;
  std::vector<nurbs::Weighted> points;
  double maxError = -1, ratio = -1;

  bool operator==(const SweptFit&) const = default;
};

SweptFit FitSwept(Mesh& mesh) {
  MhExtractSweptSurface extractor(0.2, 0.15, &mesh.set);
  SweptFit fit;
  MhExtractSweptSurface::Type type{};
  tbx::TbmAutoNfSurfPtr surface;
  fit.code = extractor.Extract(&fit.good, &type, surface.Out(), &fit.maxError, &fit.ratio);
  if (surface) fit.points = surface->controlPoints();
  return fit;
}

class SweptStrip : public testing::TestWithParam<double> {};

TEST_P(SweptStrip, FitsWithinTheToleranceAndFacesAsTheMesh) {
  constexpr double kTolerance = 0.2;
  Mesh mesh(Strip(0.0, GetParam()));
  MhExtractSweptSurface extractor(kTolerance, 0.15, &mesh.set);
  bool good = false;
  MhExtractSweptSurface::Type type = MhExtractSweptSurface::kGeneralSweep;
  tbx::TbmAutoNfSurfPtr surface;
  double maxError = -1, ratio = -1;
  ASSERT_EQ(extractor.Extract(&good, &type, surface.Out(), &maxError, &ratio), 0);
  ASSERT_TRUE(good) << maxError << " " << ratio;
  ASSERT_TRUE(surface);
  EXPECT_EQ(type, MhExtractSweptSurface::kGeneralSweep);
  EXPECT_LT(ratio, 0.15);

  // Measured on its own, by global projection: every vertex lies within the tolerance, none beyond ten times it.
  const Measured measured = Measure(mesh, surface.Get(), kTolerance);
  EXPECT_LT(measured.largest, 10 * kTolerance);
  EXPECT_NEAR(measured.largest, maxError, 1e-6);
  EXPECT_GT(measured.within, 0.99);
  EXPECT_GT(measured.agreeing, 0.99);
}

INSTANTIATE_TEST_SUITE_P(StraightAndBent, SweptStrip, testing::Values(0.0, 150.0));

TEST(SweptStrip, ReachesTheEndsOfAStripBentRoundItsInside) {
  // A quarter turn round the z axis on a radius of 14, the profile bulging 10 towards the axis: along the bend the
  // surface is three and a half times as fast at the ends of the profile as at its middle, and the sweep has to reach
  // past its last section to a corner of the strip.
  constexpr double kTolerance = 0.2, kRadius = 14;
  constexpr int kLong = 22, kAround = 25;
  Mesh mesh(Mapped(ShakenGrid(kLong, kAround, 3), [](const Vec3& p) {
    return StripPoint(kRadius * kPi / 2 * p.x / kLong, kPi * p.y / kAround + kPi / 2, 0.0, kRadius);
  }));
  const tbx::TbmAutoNfSurfPtr surface = FittingSweptSurface(mesh, kTolerance);
  ASSERT_TRUE(surface);
  // Every vertex, the corners too, lies within the tolerance of the surface.
  EXPECT_LT(Measure(mesh, surface.Get(), kTolerance).largest, kTolerance);
}

TEST(SweptSurface, GivesTheSameSurfaceOnAnyNumberOfThreads) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  Mesh mesh(Strip(0.0, 150.0));
  const auto fit = [&](int threads) {
    omp_set_num_threads(threads);
    const SweptFit fitted = FitSwept(mesh);
    EXPECT_EQ(fitted.code, 0);
    return fitted.points;
  };
  const std::vector<nurbs::Weighted> one = fit(1);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(fit(4), one);
  EXPECT_EQ(fit(4), one);
}

// The fit polls for a cancel as the curvature of the region is worked out and between its steps after that: a request
// at the first, a middle or the last poll ends it there with -1 and without a surface, and once the request is
// forgotten the same surface comes out. On one thread, since only the calling thread polls in the curvature's passes,
// and how many times depends on how the vertices fall to the threads.
TEST(SweptSurface, ACancelEndsTheFitAtThePollThatSeesIt) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  omp_set_num_threads(1);
  Mesh mesh(Strip(0.0, 150.0));
  SweptFit undisturbed;
  const std::vector<long> polls = PollsToCancelAt([&] { undisturbed = FitSwept(mesh); });
  ASSERT_EQ(undisturbed.code, 0);
  ASSERT_FALSE(undisturbed.points.empty());
  ASSERT_EQ(polls.size(), 3U);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    const SweptFit fit = FitSwept(mesh);
    EXPECT_EQ(fit.code, -1);
    EXPECT_TRUE(fit.points.empty());
    EXPECT_EQ(host.polls(), poll + 1);
  }
  EXPECT_EQ(FitSwept(mesh), undisturbed);
}

TEST(SweptTube, ClosesRoundTheTube) {
  constexpr double kTolerance = 0.2;
  Mesh mesh(Tube());
  const tbx::TbmAutoNfSurfPtr surface = FittingSweptSurface(mesh, kTolerance);
  ASSERT_TRUE(surface);
  const Measured measured = Measure(mesh, surface.Get(), kTolerance);
  EXPECT_LT(measured.largest, kTolerance);
  EXPECT_GT(measured.agreeing, 0.99);
  // The surface closes on itself across the profile.
  int countU = 0, countV = 0;
  ASSERT_EQ(nfGetInt(surface.Get(), nullptr, nullptr, &countU, &countV, nullptr, nullptr), 0);
  EXPECT_TRUE(nurbs::IsClosed(*surface, nurbs::kU, 1e-6) || nurbs::IsClosed(*surface, nurbs::kV, 1e-6));
}

TEST(LoftedStrip, FitsAStripWhoseProfileGrowsByHalf) {
  constexpr double kTolerance = 0.1;
  Mesh mesh(Strip(0.5, 0.0));
  const Crosses crosses = CrossesAlong(mesh, 0.5);
  MhExtractLoftedSurface extractor(kTolerance, 0.1, &mesh.set, crosses.crosses, crosses.indices);
  bool good = false;
  tbx::TbmAutoNfSurfPtr surface;
  double maxError = -1, ratio = -1;
  ASSERT_EQ(extractor.Extract({40, 50, 60}, &good, surface.Out(), &maxError, &ratio), 0);
  ASSERT_TRUE(good) << maxError << " " << ratio;
  ASSERT_TRUE(surface);
  EXPECT_LT(ratio, 0.1);
  // The ends, where the sections stand aslant to the strip's straight ends, stray most.
  const Measured measured = Measure(mesh, surface.Get(), kTolerance);
  EXPECT_LT(measured.largest, 5 * kTolerance);
  EXPECT_NEAR(measured.largest, maxError, 1e-6);
  EXPECT_GT(measured.within, 0.98);
  EXPECT_GT(measured.agreeing, 0.99);
}

TEST(SectionSurfaces, AClosedMeshHasNoBackbone) {
  Mesh mesh(Sphere(20, 3));
  MhExtractSweptSurface swept(0.2, 0.15, &mesh.set);
  bool good = true;
  MhExtractSweptSurface::Type type{};
  tbx::TbmAutoNfSurfPtr surface;
  double maxError = 0, ratio = 0;
  EXPECT_EQ(swept.Extract(&good, &type, surface.Out(), &maxError, &ratio), 2);
  EXPECT_FALSE(good);
  EXPECT_FALSE(surface);
  EXPECT_EQ(maxError, -1.0);
  EXPECT_EQ(ratio, -1.0);

  const Crosses crosses = CrossesAlong(mesh, 0.0);
  MhExtractLoftedSurface lofted(0.1, 0.1, &mesh.set, crosses.crosses, crosses.indices);
  EXPECT_EQ(lofted.Extract({40, 50, 60}, &good, surface.Out(), nullptr, nullptr), 2);
  EXPECT_FALSE(surface);
}

/// The switches of both classes, set for one scope.
class DebugSwitches {
 public:
  DebugSwitches(int level, const std::string& directory) {
    MhExtractSweptSurface::s_DebugLevel = MhExtractLoftedSurface::s_DebugLevel = level;
    MhExtractSweptSurface::s_DebugFitting = MhExtractLoftedSurface::s_DebugFitting = level;
    MhExtractSweptSurface::SetDebugLogDir(directory.c_str());
    MhExtractLoftedSurface::SetDebugLogDir(directory.c_str());
  }
  ~DebugSwitches() {
    MhExtractSweptSurface::s_DebugLevel = MhExtractLoftedSurface::s_DebugLevel = 0;
    MhExtractSweptSurface::s_DebugFitting = MhExtractLoftedSurface::s_DebugFitting = 0;
    MhExtractSweptSurface::SetDebugLogDir("");
    MhExtractLoftedSurface::SetDebugLogDir("");
  }
};

TEST(SectionSurfaces, DumpsChangeNoResultAndAreNumberedForEachClass) {
  Mesh mesh(Strip(0.0, 0.0));
  const auto run = [&] {
    const SweptFit fit = FitSwept(mesh);
    EXPECT_EQ(fit.code, 0);
    EXPECT_TRUE(fit.good);
    return std::pair{fit.maxError, fit.ratio};
  };
  const auto plain = run();
  const ScratchFolder folder;
  {
    const DebugSwitches switches(2, folder.path());
    const CapturedLog log;
    EXPECT_EQ(run(), plain);
    EXPECT_EQ(run(), plain);
    EXPECT_TRUE(log.Contains("error ratio (near)"));
  }
  for (const char* name :
       {"cross0.wnf", "cross2.wnf", "reliable1.txt", "bone_curve.txt", "vtxmap_u.txt", "segment_v_0_0.txt", "pair.wnf",
        "XY_sample.txt", "iso_curve_0.nbc", "swept0.nbf", "swept.nbf", "error_points_1.txt", "error_points_2.txt"}) {
    EXPECT_FALSE(ReadFile(folder / name).empty()) << name;
  }

  Mesh grown(Strip(0.5, 0.0));
  const Crosses crosses = CrossesAlong(grown, 0.5);
  const DebugSwitches switches(2, folder.path());
  MhExtractLoftedSurface lofted(0.1, 0.1, &grown.set, crosses.crosses, crosses.indices);
  bool good = false;
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(lofted.Extract({40, 50, 60}, &good, surface.Out(), nullptr, nullptr), 0);
  EXPECT_TRUE(good);
  for (const char* name : {"guideline.nbc", "pair.txt", "frame2.txt", "const_0_1.txt", "lattice_1_0.txt", "XY_main.txt",
                           "lofted.nbf", "error_points_1.txt"}) {
    EXPECT_FALSE(ReadFile(folder / name).empty()) << name;
  }
}

TEST(RoughParameters, AStraightPathAlongTheFieldGetsItsLengthAsU) {
  Mesh mesh(Grid(6, 4, 1.0));
  Crosses crosses;
  for (const MhwVertexP vertex : mesh.vertices()) {
    MhDirectedVertex& cross = crosses.crosses.emplace_back(vertex);
    const Vec3 along{1, 0, 0};
    cross.SetExtendDir(along.data());
    crosses.indices[vertex.index()] = static_cast<long>(crosses.crosses.size() - 1);
  }
  MhwPolyline path;
  for (int i = 0; i <= 6; ++i) path.PushBack(MhwPolygonPoint(mesh.vertex(7 * 2 + i)));
  std::vector<_fw_vec2> values;
  ASSERT_EQ(mhns::section::CalcUvDifferenceAlongPolyline(kKernelTolerances.data(), crosses.crosses, crosses.indices,
                                                         path, 2, {1, 2}, {7, 2}, values),
            0);
  ASSERT_EQ(values.size(), 7u);
  for (std::size_t k = 0; k < values.size(); ++k) {
    EXPECT_NEAR(values[k].x, 1.0 + static_cast<double>(k), 1e-12);
    EXPECT_NEAR(values[k].y, 2.0, 1e-12);
  }
  // A path of no length takes the forward values rather than dividing by its length.
  MhwPolyline still;
  still.PushBack(MhwPolygonPoint(mesh.vertex(3)));
  still.PushBack(MhwPolygonPoint(mesh.vertex(3)));
  values.clear();
  ASSERT_EQ(mhns::section::CalcUvDifferenceAlongPolyline(kKernelTolerances.data(), crosses.crosses, crosses.indices,
                                                         still, 2, {1, 2}, {5, 5}, values),
            0);
  EXPECT_EQ(values[1].x, 1.0);
  EXPECT_EQ(values[1].y, 2.0);
  values.clear();
  EXPECT_EQ(mhns::section::CalcUvDifferenceAlongPolyline(kKernelTolerances.data(), crosses.crosses, crosses.indices,
                                                         still, 3, {1, 2}, {5, 5}, values),
            20);
  EXPECT_TRUE(values.empty());
}

TEST(SectionSurfaces, ASectionWithACurveLeftWithoutValuesIsDropped) {
  // Two closed square loops on a grid, both met by a diagonal backbone; only the first has a known value where the
  // backbone meets it, so the second keeps no values and must go.
  Mesh mesh(Grid(6, 6, 1.0));
  const auto at = [&](int i, int j) { return MhwPolygonPoint(mesh.vertex(j * 7 + i)); };
  Crosses crosses;
  for (const MhwVertexP vertex : mesh.vertices()) {
    const Vec3 along{1, 0, 0};
    crosses.crosses.emplace_back(vertex).SetExtendDir(along.data());
    crosses.indices[vertex.index()] = static_cast<long>(crosses.crosses.size() - 1);
  }
  MhExtractSweptSurface swept(0.2, 0.15, &mesh.set);
  using Probe = MhSectionSteps<SectionProbe>;
  using Steps = MhSectionSteps<MhExtractSweptSurface>;
  Probe::SetCrosses(swept, crosses.crosses, crosses.indices);
  for (const int corner : {1, 4}) {
    std::vector<MhwPolyline> loop(1);
    for (const auto& [i, j] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})
      loop[0].PushBack(at(corner + i, corner + j));
    ASSERT_EQ(Steps::AddSection(swept, kKernelTolerances.data(), corner, MhSectionPlane(), loop, 0.0), 0);
  }
  ASSERT_EQ(Probe::Sections(swept).size(), 2u);
  MhwPolyline backbone;
  for (int k = 0; k <= 6; ++k) backbone.PushBack(at(k, k));
  const mhns::section::VertexUvMap known = {{2 * 7 + 2, _fw_vec2{2, 0}}};
  Steps::PrepareSections(swept, kKernelTolerances.data(), backbone, known);
  const auto& sections = Probe::Sections(swept);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].m_dParam, 1.0);
  EXPECT_EQ(sections[0].m_vzIntCurve[0].m_vzUV.size(), 5u);
  EXPECT_EQ(sections[0].m_vzIntCurve[0].m_vzXY.size(), 5u);
  EXPECT_TRUE(Probe::HasClosedSection(swept));
}

}  // namespace
