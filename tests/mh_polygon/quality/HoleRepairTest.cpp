#include <gtest/gtest.h>

#include "mh_polygon/quality/ChainTriangulation.h"
#include "mh_polygon/quality/Fixtures.h"
#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Workpiece.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Type = MhPDQ::FREE_EDGE_REPAIR_TYPE;

Shape SphereWithHoles() {
  return Without(Without(Without(Sphere(10), Near({0, 0, 10}, 5)), Near({10, 0, 0}, 2)), Near({0, -10, 0}, 2));
}

struct Holed : Workpiece {
  explicit Holed(const Shape& shape, int type = Type::MH_RT_NORMAL) : Workpiece(shape, MhPDQ::MH_CAT_FREE_EDGE) {
    quality.SetFreeEdgeRepairType(type);
  }
  void Configure(double cleanUpLength, double widestHole, bool separate = false) {
    const MhThreshold2DoubleWithDoubleBoolInt parameters(cleanUpLength, widestHole, 1, separate, 3);
    quality.AddRepairParam(MhPDQ::MH_CAT_FREE_EDGE, &parameters);
  }
  /// @return the holes that are still on record.
  std::size_t Fill(void* option = nullptr) {
    quality.RepairAllFreeEdge(false, nullptr, option);
    return recorded<MhErrorFreeEdge>();
  }
};

TEST(RepairHoles, ClosesASphereAndMarksThePatches) {
  for (const int type : {Type::MH_RT_NORMAL, 1, Type::MH_RT_AVOID_SHARP_EDGE}) {
    SCOPED_TRACE(type);
    Holed part(SphereWithHoles(), type);
    const int before = part.mesh.GetTriangleNum();
    EXPECT_EQ(part.Fill(), 0u);
    EXPECT_SOLID(part.mesh.shape());
    EXPECT_EQ(part.topology().euler(), 2);
    EXPECT_NEAR(Volume(part.mesh.shape()) / Volume(Sphere(10)), 1, 0.01);
    const int added = part.mesh.GetTriangleNum() - before;
    EXPECT_EQ(part.CountPatchTriangles(), type == Type::MH_RT_AVOID_SHARP_EDGE ? 0 : added);
  }
}

TEST(RepairHoles, JudgesASmallHoleByItsWidthAndALargeOneByItsBox) {
  const auto slit = [](double length) {
    return Without(Grid(30, 30), [=](const Vec3& p) { return p.x > 2 && p.x < 2 + length && p.y > 5 && p.y < 6; });
  };
  const struct {
    Shape shape;
    double widest;
    std::size_t left;  // The outer border is one.
  } cases[] = {
      {slit(12), 2.5, 1}, {slit(12), 0.9, 2}, {slit(20), 2.5, 2}, {slit(20), 21, 1}, {SphereWithHoles(), 6, 1}};
  for (const auto& [shape, widest, left] : cases) {
    SCOPED_TRACE(widest);
    Holed part(shape);
    part.Configure(0, widest);
    EXPECT_EQ(part.Fill(), left);
    EXPECT_EQ(part.Recheck<MhErrorFreeEdge>(), left);
  }
}

TEST(RepairHoles, AnEdgeCountOverridesTheWidth) {
  for (const std::uint64_t limit : {3, 4}) {
    Holed part(Without(Grid(5, 5), Near({2.5, 2.5, 0}, 0.5)));
    part.Configure(0, 0.1);
    part.quality.RepairAllFreeEdge(limit, 0, false, nullptr, nullptr);
    EXPECT_EQ(part.topology().freeEdges, limit == 4 ? 20 : 24);
  }
}

TEST(RepairHoles, KeepsTheRecordOfAHoleThatStaysOpen) {
  Holed part(Cylinder(1, 2, 12, 2, false));
  part.quality.RepairAllFreeEdge(0, 1, false, nullptr, nullptr);  // No cap is that smooth.
  EXPECT_EQ(part.recorded<MhErrorFreeEdge>(), 2u);
  EXPECT_EQ(part.topology().freeEdges, 24);

  (*part.quality.GetBeginFreeEdge())->isLoop = false;
  part.quality.PushError(static_cast<MhErrorFreeEdge*>(nullptr));
  EXPECT_EQ(part.Fill(), 1u);
  EXPECT_EQ(part.topology().freeEdges, 12);
}

TEST(RepairHoles, CanHandOutEachPatchAsAMesh) {
  Holed part(SphereWithHoles());
  const Topology before = part.topology();
  part.Configure(0, DBL_MAX, true);
  EXPECT_EQ(part.Fill(), 0u);
  EXPECT_EQ(part.topology(), before);

  Shape whole = part.mesh.shape();
  for (const auto* patch : part.quality.GetWpDefMultiTriangleCreatedArray()) whole = Joined(whole, ShapeOf(*patch));
  EXPECT_EQ(TopologyOf(whole).shells, 4);
  EXPECT_SOLID(Welded(whole));
}

TEST(RepairHoles, LeavesTheOuterBorderOfEachSheet) {
  const Shape sheet = Without(Grid(6, 6), Near({3, 3, 0}, 1));
  Holed part(Joined(Joined(sheet, Moved(sheet, {0, 0, 5})), Moved(Grid(1, 1), {0, 0, 9})),
             Type::MH_RT_SKIP_LONGEST_HOLE);
  EXPECT_EQ(part.Fill(), 3u);
  EXPECT_EQ(part.topology().freeEdges, 24 + 24 + 4);
  EXPECT_NEAR(Area(part.mesh.shape()), 36 + 36 + 1, 1e-3);
  EXPECT_EQ(part.quality.settings().freeEdgeRepairType, Type::MH_RT_SKIP_LONGEST_HOLE);
}

TEST(RepairHoles, DeletesOnlyTheScrapsThatLieAgainstTheSurface) {
  Shape scene = Joined(Grid(9, 9), Moved(Grid(2, 2), {1, 1, 0.1}));
  scene = Joined(Joined(scene, Moved(Grid(2, 2), {1, 1, 5})), Moved(Grid(3, 2), {5, 5, 0.1}));
  Holed part(scene, Type::MH_RT_DEL_TINY_SHELL);
  EXPECT_EQ(part.Fill(), 4u);
  std::uint64_t count = 3;
  EXPECT_EQ(part.Fill(&count), 3u);
  EXPECT_NEAR(Area(part.mesh.shape()), 81 + 4 + 6, 1e-4);
}

TEST(RepairHoles, CutsBackACurledRimToAvoidASharpEdge) {
  // One triangle on the rim of the hole is folded back over the sheet.
  Shape sheet = Without(Grid(10, 10), [](const Vec3& p) { return p.x > 3 && p.x < 7 && p.y > 3 && p.y < 7; });
  const auto [a, b, c, d] = CellCorners(sheet, {4, 2, 0});
  sheet.points.push_back({4.5, 2.3, 0.05});
  sheet.triangles.push_back({d, c, static_cast<int>(sheet.points.size()) - 1});

  for (const std::uint64_t limit : {0, 30}) {
    Holed part(sheet, Type::MH_RT_SKIP_LONGEST_HOLE + Type::MH_RT_AVOID_SHARP_EDGE);
    part.quality.RepairAllFreeEdge(limit, 100, false, nullptr, nullptr);
    EXPECT_EQ(part.recorded<MhErrorFreeEdge>(), limit == 0 ? 2u : 1u);
    EXPECT_EQ(part.topology().freeEdges, limit == 0 ? 57 : 40);
    EXPECT_NEAR(Area(part.mesh.shape()), limit == 0 ? Area(sheet) : 100, 1e-3);
    EXPECT_EQ(part.mesh.GetPointNum(), part.topology().vertices);
    EXPECT_SOUND(part.mesh.shape());
  }
}

TEST(RepairHoles, CleansAPatchOfShortEdgesAndThinTriangles) {
  for (const Vec3& place : {Vec3{4.98, 4, 0}, Vec3{4.5, 3.52, 0}, Vec3{4.98, 4.5, 0}, Vec3{4.94, 4.03, 0}}) {
    Workpiece part(WithPointMoved(Grid(8, 8), 40, place), MhPDQ::MH_CAT_FREE_EDGE);
    std::set<MhwTriangleP> patch = part.Select(Near({4, 4, 0}, 3));
    mhns::quality::st_CleanUpHolePatch(part.mesh, patch, 0.05);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_NEAR(Area(part.mesh.shape()), 64, 1e-4);
    EXPECT_TRUE(std::ranges::all_of(patch, &MhwTriangleP::IsValid));
    for (const MhwTriangleP t : part.mesh.triangles()) EXPECT_GE(t.GetHeight(nullptr, nullptr, nullptr), 0.05);
  }
}

TEST(RepairShells, DeletesWhatIsOnRecordAndReportsProgress) {
  Shape scene = Sphere(5, 1);
  for (const double x : {10, 12, 14, 16}) scene = Joined(scene, Moved(Sphere(0.1, 0), {x, 0, 0}));
  Workpiece part(scene, MhPDQ::MH_CAT_TINY_SHELL, 1);
  part.Enable(MhPDQ::MH_CAT_TINY_VOLUME, 1);
  ASSERT_EQ(part.Recheck<MhErrorTinyVolume>(), 4u);

  const Host host;
  part.quality.RepairAllTinyVolume(true, nullptr, nullptr);
  EXPECT_EQ(host.percentages(), (std::vector{25, 50, 75}));
  EXPECT_EQ(part.topology(), TopologyOf(Sphere(5, 1)));
  part.quality.RepairAllTinyShell(false, nullptr, nullptr);
  EXPECT_EQ(part.recorded<MhErrorTinyShell>() + part.recorded<MhErrorTinyVolume>(), 0u);

  part.mesh.AddPoint({1, 2, 3});
  EXPECT_TRUE(part.quality.RemoveUnusedVertices());
  EXPECT_EQ(part.mesh.GetPointNum(), part.topology().vertices);
}

TEST(RepairShells, KeepsACavityAboveTheLimit) {
  for (const double limit : {7.9, 8.1}) {
    Workpiece part(Joined(Sphere(9, 1), Flipped(Box({2, 2, 2}))), MhPDQ::MH_CAT_CAVITY);
    const MhThresholdDouble largest(limit);
    part.quality.AddRepairParam(MhPDQ::MH_CAT_CAVITY, &largest);
    part.quality.RepairAllCavity(false, nullptr, nullptr);
    EXPECT_EQ(part.topology().shells, limit < 8 ? 2 : 1);
    EXPECT_EQ(part.recorded<MhErrorCavity>(), limit < 8 ? 1u : 0u);
  }
}

TEST(TriangulateChain, SplitsAtTheFirstOfTheHeaviestVertices) {
  Mesh mesh;
  std::deque<MhwVertexP> chain;
  for (const double x : {0, 1, 2, 3, 4}) chain.push_back(mesh.AddPoint({x, x * (4 - x), 0}));
  mhns::TriangleWorkDataManager<long long> marks(mesh);
  std::deque<long long> labels{7, 8};
  ASSERT_TRUE(
      mhns::quality::st_TriangulatePolygonRecursively(mesh, chain, {9, 1, 3, 3, 9}, 0, 4, marks.slot(), labels));
  EXPECT_EQ(mesh.shape().triangles, (std::vector<std::array<int, 3>>{{0, 2, 4}, {0, 1, 2}, {2, 3, 4}}));
  EXPECT_EQ((std::array{marks.Get(0), marks.Get(1), marks.Get(2)}), (std::array{8LL, 7LL, 0LL}));
}

TEST(RepairAreas, ClosesATunnelThoughItIsOnRecordTwice) {
  Workpiece part(PiercedPlate(), MhPDQ::MH_CAT_TUNNEL);
  ASSERT_EQ(part.recorded<MhErrorTunnel>(), 1u);
  part.quality.PushError(new MhErrorTunnel(**part.quality.GetBeginTunnel()));
  const int firstNew = part.mesh.TriangleIndexLimit();
  std::set<MhwTriangleP> patches;
  part.quality.RepairAllTunnel(false, nullptr, &patches);

  EXPECT_EQ(part.recorded<MhErrorTunnel>(), 0u);
  EXPECT_SOLID(part.mesh.shape());
  EXPECT_EQ(part.topology().euler(), 2);
  EXPECT_NEAR(Volume(part.mesh.shape()), 225, 0.5);
  EXPECT_EQ(std::ssize(patches),
            std::ranges::count_if(part.mesh.triangles(), [&](const MhwTriangleP& t) { return t.index() >= firstNew; }));
}

TEST(RepairAreas, CutsOffAHandle) {
  Workpiece part(SheetWithHandle(), MhPDQ::MH_CAT_HANDLE);
  part.quality.RepairAllHandle(false, nullptr, nullptr);
  EXPECT_SOUND(part.mesh.shape());
  EXPECT_EQ(part.topology().euler(), 1);
  EXPECT_EQ(part.topology().freeEdges, 62);
}

TEST(RepairAreas, FlattensAFoldButLeavesOneOnTheBorder) {
  Workpiece part(WithPointMoved(Grid(10, 10), 60, {6.2, 5.1, 0.01}), MhPDQ::MH_CAT_FOLDED_AREA, 10);
  ASSERT_EQ(part.recorded<MhErrorFoldedArea>(), 1u);
  part.quality.RepairAllFoldedArea(false, nullptr, nullptr);
  EXPECT_EQ(part.Recheck<MhErrorFoldedArea>(), 0u);
  EXPECT_SOUND(part.mesh.shape());
  EXPECT_NEAR(Area(part.mesh.shape()), 100, 1e-3);

  const Shape atBorder = WithPointMoved(Grid(10, 10), 16, {6.2, 1.1, 0.01});
  Workpiece other(atBorder, MhPDQ::MH_CAT_FOLDED_AREA, 10);
  std::set<MhwTriangleP> left;
  const std::size_t size = (*other.quality.GetBeginFoldedArea())->triangles.size();
  other.quality.Repair(other.quality.GetBeginFoldedArea(), false, nullptr, nullptr, nullptr, &left);
  EXPECT_EQ(left.size(), size);
  EXPECT_EQ(other.mesh.shape().triangles, atBorder.triangles);
}

}  // namespace
