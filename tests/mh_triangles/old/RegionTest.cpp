#include <cstdlib>

#include "LegacyMesh.h"

using namespace mhtest;

namespace {

Selection InBox(double left, double bottom, double right, double top) {
  return [=](const Vec3& p) { return left < p.x && p.x < right && bottom < p.y && p.y < top; };
}

TEST(LegacyRegion, FollowsItsMembers) {
  const LegacyMesh mesh(Grid(5, 5));
  MhMultiRegion regions(&mesh);
  MhRegion* ring = AddRegion(regions, mesh.Select(Anywhere));
  EXPECT_TRUE(ring->HasInnerTriangle());
  MhRegion* core = AddRegion(regions, mesh.Select(InBox(1, 1, 4, 4)));

  EXPECT_NEAR(ring->GetRegionArea(), 16, 1e-9);
  EXPECT_FALSE(ring->HasInnerTriangle());
  EXPECT_TRUE(ring->HasInnerTriangle2());
  EXPECT_TRUE(ring->HasFreeEdge());
  EXPECT_FALSE(core->HasFreeEdge());
  EXPECT_EQ(regions.GetAdjacencyWithoutCache(ring), MhIdSet<MhRegion>{core});

  std::vector<std::vector<MhHalfEdge*>> loops;
  mesh.GetOuterLoopOfRegion(ring, loops);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].size(), 20u);
  EXPECT_EQ(loops[1].size(), 12u);

  std::vector<MhEdge*> chain, corners;
  EXPECT_EQ(ring->GetAllEdge().size(), 32u);
  EXPECT_TRUE(ring->SplitBoundary(chain, corners));
  EXPECT_FALSE(ring->SplitBoundary(chain, corners));
  EXPECT_EQ(ring->GetAllEdge().size(), 32u);

  MhTriangle* orphan = *core->begin();
  EXPECT_EQ(regions.erase(core), 1u);
  EXPECT_EQ(regions.RegionOf(orphan), nullptr);
}

TEST(LegacyRegion, GrowsOverValleysOnly) {
  for (const auto& [shape, expected] : {std::pair(Box(), 2u), {Flipped(Box()), 6}}) {
    const LegacyMesh mesh(shape);
    MhMultiRegion regions(&mesh);
    MhRegion* top = AddRegion(regions, mesh.Select([](const Vec3& p) { return p.z == 1; }));
    top->ExpandConcaveEdge();
    EXPECT_EQ(top->size(), expected);
  }
}

TEST(LegacyRegion, ConnectivityGivesOneRegionPerShell) {
  const LegacyMesh mesh(Joined(Box({2, 2, 2}), Moved(Flipped(Box()), {5, 0, 0})));
  MhMultiRegion regions(&mesh);
  regions.PartitionMultiTriangleByTopologicalConnectivity();
  regions.PartitionMultiTriangleByTopologicalConnectivity();
  ASSERT_EQ(regions.GetRegionNum(), 2u);
  MhRegion* inverted = *std::next(regions.begin());
  EXPECT_EQ(inverted->GetTriangleSeed()->GetId(), 12u);
  EXPECT_NEAR(inverted->GetPseudoVolume(true), -1, 1e-9);
  EXPECT_NEAR(inverted->GetVolume(nullptr), 1, 1e-9);
}

TEST(LegacyRegion, SpreadTellsBowlsFromSheetsAndTubes) {
  const struct {
    Shape shape;
    double spread;
  } cases[] = {{Grid(3, 3), 0},
               {Without(Cylinder(1, 2, 32, 4, false), [](const Vec3& p) { return p.y < 0; }), 0},
               {Without(Sphere(1, 4), [](const Vec3& p) { return p.z < 0.05; }), 0.25}};
  for (const auto& [shape, spread] : cases) {
    const LegacyMesh mesh(shape);
    MhMultiRegion regions(&mesh);
    EXPECT_NEAR(AddRegion(regions, mesh.Select(Anywhere))->GetNormalSpread(), spread, 0.05);
  }
}

TEST(LegacyRegion, VolumeSplitsOffWhatLiesBehindTheCap) {
  const LegacyMesh mesh(PittedBlock(20, 20, 4));
  const double pitVolume = 8000 - mesh.GetPseudoVolume();
  MhMultiRegion regions(&mesh);
  MhRegion* pit = AddRegion(regions, mesh.Select([](const Vec3& p) { return p.z > 15 && InBox(4, 4, 16, 16)(p); }));

  EXPECT_NEAR(pit->GetPseudoVolume(true), -pitVolume, 1e-3);
  EXPECT_NEAR(pit->GetVolume(nullptr), pitVolume, 1e-3);
  EXPECT_EQ(regions.GetRegionNum(), 1u);
  EXPECT_NEAR(pit->GetVolume(&regions), pitVolume, 1e-3);
  EXPECT_LE(pit->size(), 128u);
  EXPECT_EQ((*std::next(regions.begin()))->GetTyusuType(), TYUSU_NOT_BLOWHOLE);
}

TEST(LegacyRegion, VolumeFallsBackToTheBoxWhenCappingFails) {
  const LegacyMesh mesh(Flipped(Box({1, 2, 3}), [](const Vec3& p) { return p.x == 0; }));
  MhMultiRegion regions(&mesh);
  EXPECT_EQ(AddRegion(regions, mesh.Select([](const Vec3& p) { return p.z < 3; }))->GetVolume(nullptr), 6);
}

TEST(LegacyRegion, TrimPeelsStripsAndFillsNotches) {
  const LegacyMesh mesh(Grid(10, 6));
  MhMultiRegion regions(&mesh);
  MhRegion* product = AddRegion(regions, mesh.Select(Anywhere), TYUSU_NOT_BLOWHOLE);
  MhRegion* blob = AddRegion(regions, mesh.Select(InBox(1, 1, 5, 5)), TYUSU_BLOWHOLE);
  const std::vector<MhTriangle*> strip = mesh.Select(InBox(6, 2, 9, 3));
  for (MhTriangle* triangle : mesh.Select(InBox(5, 2, 9, 3))) regions.MoveTriangle(triangle, blob);
  MhTriangle* gap = mesh.Select(InBox(2, 2, 3, 3)).front();
  regions.MoveTriangle(gap, product);

  (regions.*MhLegacyTestAccess::Trim)(blob, TYUSU_SMALL_BLOWHOLE);
  EXPECT_EQ(regions.GetRegionNum(), 2u);
  (regions.*MhLegacyTestAccess::Trim)(blob, TYUSU_BLOWHOLE);
  EXPECT_TRUE(blob->contains(gap));
  for (const MhTriangle* triangle : strip) EXPECT_EQ(regions.RegionOf(triangle)->GetTyusuType(), TYUSU_NOT_BLOWHOLE);
}

TEST(LegacyRegion, BridgeIsTheOnlyLinkBetweenItsNeighbours) {
  const LegacyMesh mesh(Grid(3, 2));
  MhMultiRegion regions(&mesh);
  MhRegion* left = AddRegion(regions, mesh.Select(InBox(0, 0, 1, 1)));
  MhRegion* middle = AddRegion(regions, mesh.Select(InBox(1, 0, 2, 1)));
  AddRegion(regions, mesh.Select(InBox(2, 0, 3, 1)));
  EXPECT_FALSE((regions.*MhLegacyTestAccess::IsBridgeRegion)(left));
  EXPECT_TRUE((regions.*MhLegacyTestAccess::IsBridgeRegion)(middle));
  AddRegion(regions, mesh.Select(InBox(0, 1, 3, 2)));
  EXPECT_FALSE((regions.*MhLegacyTestAccess::IsBridgeRegion)(middle));
}

TEST(LegacyRegion, OnlyThePartThatHoldsThePitPassesForAVoid) {
  const LegacyMesh mesh(PittedBlock(20, 20, 4));
  MhMultiRegion regions(&mesh);
  MhRegion* top = AddRegion(regions, mesh.Select([](const Vec3& p) { return p.z > 15 && InBox(1, 1, 19, 19)(p); }));
  EXPECT_TRUE(top->IsGoodTyusu());
  EXPECT_FALSE(
      AddRegion(regions, mesh.Select([](const Vec3& p) { return p.z == 0 && InBox(1, 1, 19, 19)(p); }))->IsGoodTyusu());

  const Selection flat = [](const Vec3& p) { return p.z == 20 && InBox(1, 1, 5, 5)(p); };
  for (const auto& [part, good] : {std::pair(InPit(20, 4), true), {flat, false}}) {
    const std::vector<MhTriangle*> triangles = mesh.Select(part);
    MhIdSet<MhEdge> border;
    mesh.GetRegionEdges(triangles.begin(), triangles.end(), border);
    std::vector<std::pair<MhEdge*, bool>> loop;
    for (MhEdge* edge : border) loop.emplace_back(edge, true);
    EXPECT_EQ((regions.*MhLegacyTestAccess::IsGoodLoop)(top, loop), good);
  }
}

TEST(LegacyPartition, CubeFallsIntoItsSixFaces) {
  for (const unsigned long rounds : {1, 5}) {
    for (const int divisions : {1, 4}) {
      LegacyMesh cube(Box({10, 10, 10}, divisions));
      MhPartition partition(cube);
      ASSERT_TRUE(partition.CalcRegion(rounds, Chord(10)));
      ASSERT_EQ(partition.GetMultiRegion()->GetRegionNum(), 6u);
      for (const MhRegion* face : *partition.GetMultiRegion()) {
        EXPECT_NEAR(face->GetRegionArea(), 100, 1e-6);
        EXPECT_LT(face->GetErrorTotal(), 1e-12);
      }
    }
  }
}

TEST(LegacyPartition, MoreRoundsFitACurvedSurfaceBetter) {
  LegacyMesh mesh(Sphere(10, 3));
  const auto errorAfter = [&](unsigned long rounds) {
    MhPartition partition(mesh);
    partition.CalcRegion(rounds, Chord(25));
    double error = 0;
    std::size_t covered = 0;
    for (const MhRegion* region : *partition.GetMultiRegion()) {
      error += region->GetErrorTotal();
      covered += region->size();
    }
    EXPECT_EQ(covered, mesh.GetTriangleNum());
    return error;
  };
  EXPECT_LT(errorAfter(5), errorAfter(1));
}

TEST(LegacyPartition, ReadsItsAnglesFromTheEnvironmentOnEveryCall) {
  LegacyMesh cube(Box());
  MhPartition partition(cube);
  const auto regionsAfter = [&](unsigned long rounds) {
    partition.CalcRegion(rounds, Chord(10));
    return partition.GetMultiRegion()->GetRegionNum();
  };
  EXPECT_EQ(regionsAfter(0), 0u);
  EXPECT_EQ(regionsAfter(0xFFFFFFFF), 0u);

  setenv("CRV_MH_INITIAL_NORMAL_ANGLE", " 180.0deg", 1);
  EXPECT_EQ(regionsAfter(1), 1u);
  EXPECT_EQ(regionsAfter(2), 2u);
  setenv("CRV_MH_DISTORTION_NORMAL_ANGLE", "180", 1);
  EXPECT_EQ(regionsAfter(2), 1u);
  unsetenv("CRV_MH_INITIAL_NORMAL_ANGLE");
  unsetenv("CRV_MH_DISTORTION_NORMAL_ANGLE");
  EXPECT_EQ(regionsAfter(1), 6u);
}

}  // namespace
