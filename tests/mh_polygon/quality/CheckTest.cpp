#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "mh_polygon/MhCalcParam.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/quality/Fixtures.h"
#include "mh_polygon/quality/Records.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "vector/Angle.h"

namespace {

using namespace mhtest;

template <class Record>
std::size_t Count(const MhPDQ& quality) {
  return quality.errors<Record>().size();
}

Shape WithPointAt(Shape shape, int point, const Vec3& place) {
  shape.points[point] = place;
  return shape;
}

/// Two triangles on one edge, whose apexes are `gap` apart.
Shape Fold(double gap) { return {{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 1, gap}}, {{0, 1, 2}, {1, 0, 3}}}; }

TEST(Check, FindsEachPlantedDefectAndNothingOnASoundSphere) {
  const Shape ball = Sphere(1, 2);
  const Shape grain = Moved(Sphere(0.1, 0), {5, 0, 0});
  const struct {
    MhPDQ::CATEGORY_ID id;
    double threshold;
    Shape damaged;
    std::size_t (*count)(const MhPDQ&);
    std::size_t expected;
  } cases[] = {
      {MhPDQ::MH_CAT_COMPLEX_EDGE, 0, WithFin(WithFin(ball, 0), 200), Count<MhErrorComplexEdge>, 2},
      {MhPDQ::MH_CAT_COMPLEX_EDGE, 0, WithDuplicate(ball, 0), Count<MhErrorComplexEdge>, 1},
      {MhPDQ::MH_CAT_SINGULAR_VERTEX, 0, WithPinchedTetrahedron(ball, 0, ball.points[0]), Count<MhErrorSingularVertex>,
       1},
      {MhPDQ::MH_CAT_FREE_EDGE, 0, Cylinder(1, 2, 8, 2, false), Count<MhErrorFreeEdge>, 2},
      {MhPDQ::MH_CAT_INCONSISTENT_NORMAL, 0, Flipped(ball, Near({0, 0, 1}, 0.6)), Count<MhErrorInconsistentNormal>, 1},
      {MhPDQ::MH_CAT_SLIVER_TRIANGLE, 5, WithPointAt(Grid(2, 2), 4, {0.5, 0.01, 0}), Count<MhErrorSliverTriangle>, 1},
      {MhPDQ::MH_CAT_LONG_EDGE, 1, Grid(2, 1), Count<MhErrorLongEdge>, 2},
      {MhPDQ::MH_CAT_SHORT_EDGE, 0.1, WithPointAt(Grid(2, 2), 4, {1, 0.05, 0}), Count<MhErrorShortEdge>, 1},
      {MhPDQ::MH_CAT_TINY_VOLUME, 0.1, Joined(Joined(ball, Flipped(grain)), Grid(1, 1)), Count<MhErrorTinyVolume>, 1},
      {MhPDQ::MH_CAT_SHARP_EDGE, 10, Fold(0.1), Count<MhErrorSharpEdge>, 1},
      {MhPDQ::MH_CAT_CAVITY, 0, Joined(Joined(Sphere(0.5, 1), ball), Flipped(grain)), Count<MhErrorCavity>, 2},
      {MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, 0, WithDuplicate(WithDuplicate(ball, 3), 3), Count<MhErrorDuplicatedTriangle>,
       1},
      {MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, 0, Welded(Joined(ball, Flipped(ball))), Count<MhErrorDuplicatedTriangle>, 0},
      {MhPDQ::MH_CAT_TINY_SHELL, 2, Joined(Joined(ball, grain), Grid(1, 1)), Count<MhErrorTinyShell>, 2},
      {MhPDQ::MH_CAT_LAMINA, 0.01, Fold(0.005), Count<MhErrorLamina>, 1},
      {MhPDQ::MH_CAT_TUNNEL, 0, PiercedPlate(), Count<MhErrorTunnel>, 1},
      {MhPDQ::MH_CAT_TUNNEL, 0, Box({4, 4, 4}, 8), Count<MhErrorTunnel>, 0},
      {MhPDQ::MH_CAT_HANDLE, 0, SheetWithHandle(), Count<MhErrorHandle>, 1},
      {MhPDQ::MH_CAT_HANDLE, 0, Without(Grid(12, 12), Near({6, 6, 0}, 1)), Count<MhErrorHandle>, 0},
      {MhPDQ::MH_CAT_FOLDED_AREA, 10, WithPointAt(Grid(6, 6), 24, {4.5, 3.2, 0.01}), Count<MhErrorFoldedArea>, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.id);
    for (const bool damaged : {false, true}) {
      Mesh mesh(damaged ? test.damaged : ball);
      MhPDQ quality(mesh);
      const MhThresholdDouble threshold(test.threshold);
      ASSERT_TRUE(quality.AddCheckCategory(test.id, &threshold));
      ASSERT_EQ(quality.DoCheck(false), MhPDQ::kCheckDone);
      EXPECT_EQ(test.count(quality), damaged ? test.expected : 0);
    }
  }
}

TEST(Check, TrimsATunnelToItsNeck) {
  Mesh mesh(PiercedPlate());
  MhPDQ quality(mesh);
  quality.DoCheck(MhPDQ::MH_CAT_TUNNEL, false);
  ASSERT_EQ(Count<MhErrorTunnel>(quality), 1u);
  for (const int triangle : (*quality.GetBeginTunnel())->triangles) {
    EXPECT_LT(Distance(mesh.triangle(triangle).centre(), {7.5, 7.5, 0.5}), 2.5);
  }
}

TEST(Check, FindsATunnelFromTheSurfaceRoundItAsFromTheWholeMesh) {
  // A wide sheet far off makes the surface round the tunnel a small part of the mesh, with edges as long.
  Mesh mesh(Joined(PiercedPlate(), Moved(Grid(100, 100), {0, 0, 50})));
  MhPDQ quality(mesh);
  quality.DoCheck(MhPDQ::MH_CAT_TUNNEL, false);
  ASSERT_EQ(Count<MhErrorTunnel>(quality), 1u);

  std::vector<int> around;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (Distance(triangle.centre(), {7.5, 7.5, 0.5}) < 6) around.push_back(triangle.index());
  }
  std::list<MhErrorTunnel*> found;
  ASSERT_EQ(quality.CheckTunnel(around, found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()->triangles, (*quality.GetBeginTunnel())->triangles);
  mhns::quality::st_DeleteAllErrors(found);
}

TEST(Check, OverhangsAreSteepOrHangLowest) {
  Mesh mesh(Sphere(1, 3));
  MhPDQ quality(mesh);
  const Vec3 up = Normalized(mesh.vertex(0).point());
  const auto overhangsAt = [&](double degrees) {
    const MhThresholdDoubleWithVector threshold(degrees, up.data());
    quality.AddCheckCategory(MhPDQ::MH_CAT_OVERHANG, &threshold);
    quality.DoCheck(false);
    return static_cast<double>(Count<MhErrorOverhang>(quality));
  };
  EXPECT_NEAR(overhangsAt(30), 1280.0 / 4, 25);
  EXPECT_EQ(overhangsAt(90), 5);
}

TEST(Check, SaysWhyItDidNotRun) {
  Mesh empty;
  EXPECT_EQ(MhPDQ(empty).DoCheck(false), MhPDQ::kCheckEmptyMesh);

  Mesh mesh(Grid(3, 3));
  MhPDQ quality(mesh);
  EXPECT_FALSE(quality.AddCheckCategory(static_cast<MhPDQ::CATEGORY_ID>(20), nullptr));
  EXPECT_FALSE(quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, nullptr));
  EXPECT_EQ(quality.DoCheck(MhPDQ::MH_CAT_FREE_EDGE, false), MhPDQ::kCheckDone);
  EXPECT_EQ(quality.DoCheck(MhPDQ::MH_CAT_NONE, false), MhPDQ::kCheckNoCategory);
  ASSERT_EQ(Count<MhErrorFreeEdge>(quality), 1u);
  EXPECT_TRUE((*quality.GetBeginFreeEdge())->isLoop);
  EXPECT_EQ((*quality.GetBeginFreeEdge())->edges.size(), 12u);

  const Host host(3);
  EXPECT_EQ(quality.DoCheck(true), MhPDQ::kCheckCancelled);
  EXPECT_EQ(Count<MhErrorFreeEdge>(quality), 0u);
}

TEST(Check, CancelledAtAnyPollLeavesNoSlot) {
  const Shape damaged = WithFin(WithDuplicate(Joined(PiercedPlate(), Moved(SheetWithHandle(), {0, 0, 5})), 0), 40);
  const auto enableAll = [](MhPDQ& quality) {
    const MhThresholdDouble threshold(10);
    for (int id = 0; id < 20; ++id) quality.AddCheckCategory(static_cast<MhPDQ::CATEGORY_ID>(id), &threshold);
  };
  Mesh quietMesh(damaged);
  MhPDQ quiet(quietMesh);
  enableAll(quiet);
  ASSERT_EQ(quiet.DoCheck(false), MhPDQ::kCheckDone);
  ASSERT_GT(Count<MhErrorTunnel>(quiet) * Count<MhErrorHandle>(quiet), 0u);

  // Every early poll, and then ever fewer.
  for (long poll = 0;; poll += 1 + poll / 8) {
    SCOPED_TRACE(poll);
    Mesh mesh(damaged);
    MhPDQ quality(mesh);
    enableAll(quality);
    const Host host(poll);
    const int result = quality.DoCheck(true);
    ASSERT_EQ(mesh.set.GetWorkDataCount(), 0u);
    ASSERT_EQ(mesh.shape().triangles, damaged.triangles);
    if (host.polls() <= poll) {
      EXPECT_EQ(result, MhPDQ::kCheckDone);
      EXPECT_EQ(Count<MhErrorComplexEdge>(quality), Count<MhErrorComplexEdge>(quiet));
      EXPECT_EQ(Count<MhErrorTunnel>(quality), Count<MhErrorTunnel>(quiet));
      EXPECT_EQ(Count<MhErrorHandle>(quality), Count<MhErrorHandle>(quiet));
      break;
    }
    ASSERT_EQ(result, MhPDQ::kCheckCancelled);
  }
}

TEST(Check, ACancelInsideTheFieldOfATunnelOrAHandleEndsTheCheckAsCancelled) {
  const Shape damaged = Joined(PiercedPlate(), Moved(SheetWithHandle(), {0, 0, 5}));
  const auto run = [&](Mesh& mesh, long cancelAt, long* polls) {
    MhPDQ quality(mesh);
    quality.AddCheckCategory(MhPDQ::MH_CAT_TUNNEL, nullptr);
    quality.AddCheckCategory(MhPDQ::MH_CAT_HANDLE, nullptr);
    const Host host(cancelAt);
    const int result = quality.DoCheck(true);
    *polls = host.polls();
    return result;
  };
  long polls = 0;
  {
    Mesh mesh(damaged);
    ASSERT_EQ(run(mesh, Host::kNever, &polls), MhPDQ::kCheckDone);
  }
  // A cancel at a look of the search stops it there; one inside a field, at the look after the refinement.
  long insideFields = 0;
  for (long poll = 0; poll < polls; ++poll) {
    SCOPED_TRACE(poll);
    Mesh mesh(damaged);
    long seen = 0;
    ASSERT_EQ(run(mesh, poll, &seen), MhPDQ::kCheckCancelled);
    EXPECT_LE(seen, poll + 2);
    if (seen == poll + 2) ++insideFields;
    EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
    EXPECT_EQ(mesh.shape().triangles, damaged.triangles);
  }
  EXPECT_GT(insideFields, 0);
}

TEST(Check, OfChosenElementsSeesOnlyThose) {
  Mesh mesh(WithDuplicate(WithDuplicate(Box(), 0), 0));
  const MhPDQ quality(mesh);
  std::list<MhErrorDuplicatedTriangle*> found;
  ASSERT_TRUE(quality.CheckDuplicatedTriangle({mesh.triangle(1), mesh.triangle(12), mesh.triangle(13)}, found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()->triangles, (std::vector{mesh.triangle(12), mesh.triangle(13)}));
  mhns::quality::st_DeleteAllErrors(found);

  EXPECT_FALSE(quality.CheckDuplicatedTriangle({mesh.triangle(0), mesh.triangle(12), mesh.triangle(99)}, found));
  EXPECT_TRUE(found.empty());
}

/// Three triangles on the edge from `from` to `to`.
Shape Book(const Vec3& from, const Vec3& to) {
  const Vec3 middle = (from + to) / 2;
  return {{from, to, middle + Vec3{0, 1, 0}, middle + Vec3{0, -1, 0}, middle + Vec3{0, 0, 1}},
          {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}};
}

/// Two triangles on a unit edge along y at `at`, whose faces enclose `degrees`.
Shape Hinge(const Vec3& at, double degrees) {
  const double angle = ToRadians(degrees);
  return Moved({{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {std::cos(angle), 0, std::sin(angle)}}, {{0, 1, 2}, {1, 0, 3}}}, at);
}

TEST(Check, OfChosenEdgesGroupsComplexAndSharpOnes) {
  const Shape books =
      Joined(Joined(Book({0, 0, 0}, {1, 0, 0}), Book({1, 0, 0}, {2, 0, 0})), Book({9, 0, 0}, {10, 0, 0}));
  Mesh mesh(Joined(Welded(books), Joined(Hinge({20, 0, 0}, 45), Hinge({30, 0, 0}, 120))));
  const MhPDQ quality(mesh);
  std::set<MhwEdgeP> edges(mesh.edges().begin(), mesh.edges().end());

  std::list<MhErrorComplexEdge*> complex;
  ASSERT_TRUE(quality.CheckComplexEdge(edges, complex));
  std::multiset<std::size_t> sizes;
  for (const MhErrorComplexEdge* record : complex) sizes.insert(record->edges.size());
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{1, 2})) << "the two books that share a vertex make one record";
  mhns::quality::st_DeleteAllErrors(complex);

  std::list<MhErrorSharpEdge*> sharp;
  ASSERT_TRUE(quality.CheckSharpEdge(edges, sharp, 60));
  ASSERT_EQ(sharp.size(), 1u);
  ASSERT_EQ(sharp.front()->edges.size(), 1u);
  EXPECT_LT(Distance(sharp.front()->edges.front().centre(), Vec3{20, 0.5, 0}), 1e-6);
  mhns::quality::st_DeleteAllErrors(sharp);

  edges.insert(MhwEdgeP());
  EXPECT_FALSE(quality.CheckSharpEdge(edges, sharp, 60));
  EXPECT_TRUE(sharp.empty());
}

TEST(BuildDirection, StandsAConeOnItsBase) {
  // Any other way up, a cone needs support under its base or its mantle.
  const auto taper = [](const Vec3& p) { return Vec3{p.x * (1.01 - p.z), p.y * (1.01 - p.z), p.z}; };
  const Vec3 axis{1, 0, 0};
  Mesh mesh(Moved(Turned(Mapped(Cylinder(1, 1, 12, 1), taper), axis, 0.7), {40, 0, 9}));
  Vec3 up{};
  ASSERT_TRUE(MhPDQ(mesh).CalcAppropriateAxis(30, up.data(), MhPDQ::MH_OVERHANG_SUPPORT_VOLUME));
  EXPECT_LT(Angle(up, {0, -std::sin(0.7), std::cos(0.7)}), 0.02);
}

TEST(DefaultParameters, FollowTheSizeOfTheMesh) {
  const Mesh cube(Box({30, 30, 30})), rod(Box({1, 512, 1})), empty;
  EXPECT_DOUBLE_EQ(mhns::g_MhCalcMaxHoleWidthParam(cube), 3);
  EXPECT_DOUBLE_EQ(mhns::g_MhCalcMaxCavityVolumeParam(cube), 27);
  EXPECT_DOUBLE_EQ(mhns::g_MhCalcMinVoxelSizeParamForWrap(rod), 1);
  EXPECT_DOUBLE_EQ(mhns::g_MhCalcMaxHoleWidthParam(empty), 10);
  EXPECT_DOUBLE_EQ(mhns::g_MhCalcToleranceParam(empty), 0.01);
}

}  // namespace
