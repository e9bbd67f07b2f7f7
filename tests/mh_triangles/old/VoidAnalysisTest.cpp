#include "LegacyMesh.h"

using namespace mhtest;

namespace {

std::vector<MhRegion*> RegionsOf(const MhPartition& partition, TYUSU_TYPE type) {
  std::vector<MhRegion*> found;
  for (MhRegion* region : *partition.GetMultiRegion()) {
    if (region->GetTyusuType() == type) found.push_back(region);
  }
  return found;
}

void Classify(MhPartition& partition) {
  ASSERT_TRUE(partition.CalcRegion(5, Chord(25)));
  ASSERT_TRUE(partition.GroupRegion());
}

Shape Cavity(double size, const Vec3& corner) { return Moved(Flipped(Box({size, size, size})), corner); }

TEST(LegacyVoids, InnerCavityIsABlowhole) {
  LegacyMesh mesh(Joined(Box({20, 20, 20}), Cavity(2, {9, 9, 9})));
  MhPartition partition(mesh);
  Classify(partition);
  ASSERT_EQ(RegionsOf(partition, TYUSU_BLOWHOLE).size(), 1u);
  EXPECT_NEAR(RegionsOf(partition, TYUSU_BLOWHOLE)[0]->GetVolume(nullptr), 8, 1e-9);
  ASSERT_EQ(RegionsOf(partition, TYUSU_NOT_BLOWHOLE).size(), 1u);
  EXPECT_NEAR(RegionsOf(partition, TYUSU_NOT_BLOWHOLE)[0]->GetRegionArea(), 2400, 1e-6);

  partition.RemoveInnerTyusu();
  EXPECT_TRUE(RegionsOf(partition, TYUSU_BLOWHOLE).empty());
}

TEST(LegacyVoids, FilterSetsAsideTheSmallestUpToATotal) {
  for (const auto& [threshold, setAside] : {std::pair(0.0, 0u), {1.5, 1}, {5, 2}, {13, 3}}) {
    LegacyMesh mesh(Joined(Joined(Cavity(2, {0, 0, 0}), Cavity(1, {5, 0, 0})), Cavity(1.5, {10, 0, 0})));
    MhPartition partition(mesh);
    Classify(partition);
    partition.FilterTyusu(threshold, false);
    EXPECT_EQ(RegionsOf(partition, TYUSU_SMALL_BLOWHOLE).size(), setAside);
    EXPECT_EQ(RegionsOf(partition, TYUSU_BLOWHOLE).size(), 3 - setAside);
  }
}

TEST(LegacyVoids, PurifyFindsAPitAndDropsABump) {
  const Shape pitted = PittedBlock(10, 40, 1.5);
  LegacyMesh mesh(pitted);
  MhPartition partition(mesh);
  Classify(partition);
  ASSERT_EQ(partition.PurifyTyusu(0.1), 0u);
  const std::vector<MhRegion*> voids = RegionsOf(partition, TYUSU_BLOWHOLE);
  ASSERT_EQ(voids.size(), 1u);
  const double pitVolume = 1000 - Volume(pitted);
  EXPECT_NEAR(voids[0]->GetVolume(nullptr), pitVolume, 0.1 * pitVolume);
  EXPECT_LT(voids[0]->GetRegionArea(), 1.5 * Area(ShapeOf(mesh.Select(InPit(10, 1.5)))));

  LegacyMesh bumpy(Flipped(pitted));
  MhPartition other(bumpy);
  Classify(other);
  ASSERT_EQ(other.PurifyTyusu(0.1), 0u);
  EXPECT_TRUE(RegionsOf(other, TYUSU_BLOWHOLE).empty());
}

TEST(LegacyVoids, DirtyScanGivesTheSameRegionsOnEveryRun) {
  Shape scan = Noisy(PittedBlock(10, 20, 2), 0.08);
  Random random;
  for (int i = 0; i < 30; ++i) {
    scan = WithFin(WithDuplicate(scan, random.Index(4800)), random.Index(4800));
  }
  const auto labels = [&](int padding) {
    // Freed elements change the addresses that the next mesh gets.
    LegacyMesh(Sphere(1, padding)).Remesh(0.5, 1);
    LegacyMesh mesh(scan);
    MhPartition partition(mesh);
    Classify(partition);
    EXPECT_EQ(partition.PurifyTyusu(0.1), 0u);
    std::vector<std::pair<std::uint64_t, TYUSU_TYPE>> result;
    for (const MhTriangle* triangle : mesh.triangles()) {
      if (const MhRegion* region = partition.GetMultiRegion()->RegionOf(triangle)) {
        result.emplace_back(region->GetId(), region->GetTyusuType());
      }
    }
    return result;
  };
  EXPECT_EQ(labels(1), labels(3));
}

TEST(LegacyVoids, ShrinkPeelsTheFlatSkirtOffAPit) {
  LegacyMesh closed(Sphere(5, 2));
  MhIdSet<MhTriangle> removed;
  closed.Shrink(removed);
  EXPECT_TRUE(removed.empty());

  LegacyMesh mesh(Without(PittedBlock(20, 20, 4), std::not_fn(Near({10, 10, 20}, 8))));
  const std::vector<MhTriangle*> bowl = mesh.Select([](const Vec3& p) { return p.z < 19; });
  const std::size_t skirt = mesh.Select([](const Vec3& p) { return p.z == 20; }).size();
  mesh.Shrink(removed);
  EXPECT_GT(removed.size(), 0.8 * skirt);
  for (const MhTriangle* triangle : bowl) EXPECT_FALSE(removed.contains(triangle));
}

TEST(LegacyVoids, SectionsAreDeepOnlyInADent) {
  for (const auto& [height, deep] : {std::pair(-2.0, true), {-0.3, false}, {0, false}, {2, false}}) {
    const LegacyMesh mesh(Mapped(Grid(10, 10), [height = height](const Vec3& p) {
      return Vec3{p.x, p.y, height * std::sin(p.x * std::numbers::pi / 10) * std::sin(p.y * std::numbers::pi / 10)};
    }));
    MhMultiRegion regions(&mesh);
    MhRegion* region = AddRegion(regions, mesh.Select(Anywhere));
    std::vector<std::vector<MhHalfEdge*>> loops;
    mesh.GetOuterLoopOfRegion(region, loops);
    int deepSections = 0;
    for (std::size_t i = 0; i < loops.at(0).size(); ++i) deepSections += mesh.CheckSectionShape(region, loops[0], i);
    EXPECT_TRUE(deep ? deepSections > 20 : deepSections == 0) << height << ": " << deepSections;
  }
}

TEST(LegacyVoids, PatchClosesABayNoWiderThanItsReach) {
  LegacyMesh mesh(Moved(Grid(30, 30), {-8, -8, 0}));
  const Selection bay = [](const Vec3& p) { return 5 < p.x && p.x < 9 && 7 < p.y && p.y < 10; };
  const Selection block = [](const Vec3& p) { return 2 < p.x && p.x < 12 && 2 < p.y && p.y < 10; };
  for (const auto& [reach, area] : {std::pair(1, 68.0), {11, 80.0}}) {
    MhPartition partition(mesh);
    const MhRegion* region = AddRegion(partition.*MhLegacyTestAccess::regions,
                                       mesh.Select([&](const Vec3& p) { return block(p) && !bay(p); }), TYUSU_BLOWHOLE);
    (partition.*MhLegacyTestAccess::PatchTyusu)(reach);
    EXPECT_NEAR(region->GetRegionArea(), area, 1e-6);
  }
}

}  // namespace
