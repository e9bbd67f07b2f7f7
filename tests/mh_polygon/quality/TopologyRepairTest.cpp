// Duplicated triangles, singular vertices and inconsistent normals.

#include <gtest/gtest.h>

#include <numbers>

#include "mh_polygon/quality/TopologyFixtures.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Duplicates = MhPDQ::DUPLICATED_TRIANGLE_REPAIR_TYPE;
using Singular = MhPDQ::SINGULAR_VERTEX_REPAIR_TYPE;
using Normals = MhPDQ::INCONSISTENT_NORMAL_REPAIR_TYPE;

void RepairDuplicates(Patient& patient, int type, void* origins = nullptr) {
  patient.quality.SetDuplicatedTriangleRepairType(type);
  patient.quality.DoCheck(MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, false);
  patient.quality.RepairAllDuplicatedTriangle(false, &patient.labels, origins);
}

void RepairSingularVertices(Patient& patient, int type, void* option = nullptr) {
  patient.quality.SetSingularVertexRepairType(type);
  patient.quality.DoCheck(MhPDQ::MH_CAT_SINGULAR_VERTEX, false);
  patient.quality.RepairAllSingularVertex(false, &patient.labels, option);
}

void RepairNormals(Patient& patient, int type, void* restoreSlot = nullptr) {
  patient.quality.SetInconsistentNormalRepairType(type);
  patient.quality.DoCheck(MhPDQ::MH_CAT_INCONSISTENT_NORMAL, false);
  patient.quality.RepairAllInconsistentNormal(false, &patient.labels, restoreSlot);
}

Shape MoebiusStrip(int around, int across) {
  return Welded(Mapped(Grid(around, across), [&](const Vec3& p) {
    const bool isSeam = p.x == around;
    const double turn = isSeam ? 0 : 2 * std::numbers::pi * p.x / around;
    const double offset = (isSeam ? across - p.y : p.y) / across - 0.5;
    const double radius = 3 + offset * std::cos(turn / 2);
    return Vec3{radius * std::cos(turn), radius * std::sin(turn), offset * std::sin(turn / 2) + 1};
  }));
}

TEST(DuplicateRepair, DeletesAllCopiesButNoTriangleOfTheOtherWinding) {
  const Shape ball = Sphere(1, 1);
  Patient tripled(WithDuplicate(WithDuplicate(WithDuplicate(ball, 0), 0), 40));
  RepairDuplicates(tripled, Duplicates::MH_RT_DELETE);
  EXPECT_EQ(tripled.topology(), TopologyOf(ball));
  EXPECT_TRUE(tripled.quality.errors<MhErrorDuplicatedTriangle>().empty());

  Patient twoSided(Welded(Joined(Grid(1, 1), Flipped(Grid(1, 1)))));
  RepairDuplicates(twoSided, Duplicates::MH_RT_DELETE);
  EXPECT_EQ(twoSided.mesh.GetTriangleNum(), 4);
}

TEST(DuplicateRepair, LiftsFurtherLayersOffTheRimOfAPatch) {
  const Selection middle = [](const Vec3& p) { return p.x > 1 && p.x < 5 && p.y > 1 && p.y < 5; };
  Patient patient(Doubled(Grid(6, 6), middle));
  mhns::TriangleWorkDataManager<int> origins(patient.mesh);
  RepairDuplicates(patient, Duplicates::MH_RT_SEPARATE, &origins);

  // The rim of the 4 x 4 cells has 16 edges; the 2 x 2 cells within do not touch it.
  EXPECT_EQ(patient.topology().freeEdges, 24 + 16);
  EXPECT_EQ(patient.quality.errors<MhErrorDuplicatedTriangle>().size(), 8u);
  EXPECT_DOUBLE_EQ(Area(patient.mesh.shape()), 36 + 16);
  EXPECT_TRUE(patient.LabelsFollowed());
  for (const MhwTriangleP triangle : patient.mesh.triangles()) {
    EXPECT_EQ(origins.Get(triangle, triangle.index()), patient.labels.Get(triangle));
  }
}

TEST(DuplicateRepair, RecordsAWhollyDoubledShellAgain) {
  Patient patient(Doubled(Box(), [](const Vec3&) { return true; }));
  RepairDuplicates(patient, Duplicates::MH_RT_SEPARATE);
  EXPECT_EQ(patient.mesh.TriangleIndexLimit(), 24);
  EXPECT_EQ(patient.quality.errors<MhErrorDuplicatedTriangle>().size(), 12u);
}

TEST(SingularVertexRepair, CutsShellsApartAtTheirCommonTip) {
  Patient patient(Cubes({{0, 0, 0}, {1, 1, 1}}));
  mhns::TriangleWorkDataManager<int> origins(patient.mesh);
  RepairSingularVertices(patient, Singular::MH_RT_CUT, &origins);
  EXPECT_SOLID(patient.mesh.shape());
  EXPECT_EQ(patient.mesh.GetPointNum(), 16);
  EXPECT_NEAR(Volume(patient.mesh.shape()), 2, 1e-12);
  EXPECT_TRUE(patient.LabelsFollowed());
  const MhwTriangleP rebuilt = patient.mesh.triangle(24);
  EXPECT_EQ(origins.Get(rebuilt, -1), patient.labels.Get(rebuilt));
}

TEST(SingularVertexRepair, DeletesFansUntilNothingIsPinched) {
  // Without every third cell of a narrow sheet, deleting one fan keeps pinching the next vertex.
  const Shape lace = Without(Grid(9, 9), [](const Vec3& p) { return (int(p.x) + int(p.y)) % 3 == 0; });
  for (const int type : {Singular::MH_RT_DEL, Singular::MH_RT_DEL_RESTORE_VTX}) {
    Patient patient(lace);
    unsigned long slot = patient.NumberVertices();
    RepairSingularVertices(patient, type, &slot);
    EXPECT_SOUND(patient.mesh.shape());
    EXPECT_GT(patient.mesh.GetTriangleNum(), 0);
    EXPECT_EQ(patient.mesh.TriangleIndexLimit(), std::ssize(lace.triangles));
    EXPECT_EQ(patient.KeptAllVertices(), type == Singular::MH_RT_DEL_RESTORE_VTX);
    EXPECT_TRUE(patient.quality.errors<MhErrorSingularVertex>().empty());
  }
}

TEST(NormalRepair, ChoosesTheSideByAreaOrByTheOutside) {
  const Shape box = Box({1, 2, 3}, 2);
  const Selection lid = [](const Vec3& p) { return p.z == 3; };
  const Selection oneWall = [](const Vec3& p) { return p.x == 0; };
  const struct {
    Shape damaged;
    int type;
    Shape expected;
  } cases[] = {
      {Flipped(box, lid), Normals::MH_RT_TURN_OVER_SMALL_AREA, box},
      {Flipped(box, lid), Normals::MH_RT_TURN_OVER_OUTWARD, box},
      {Flipped(Flipped(box, lid)), Normals::MH_RT_TURN_OVER_SMALL_AREA, Flipped(box)},
      {Flipped(Flipped(box, lid)), Normals::MH_RT_TURN_OVER_OUTWARD, box},
      {Without(Flipped(Flipped(box, lid)), oneWall), Normals::MH_RT_TURN_OVER_OUTWARD, Without(Flipped(box), oneWall)},
  };
  for (const auto& [damaged, type, expected] : cases) {
    Patient patient(damaged);
    RepairNormals(patient, type);
    EXPECT_EQ(patient.topology(), TopologyOf(expected));
    EXPECT_NEAR(Volume(patient.mesh.shape()), Volume(expected), 1e-9);
    EXPECT_TRUE(patient.LabelsFollowed());
    EXPECT_TRUE(patient.quality.errors<MhErrorInconsistentNormal>().empty());
  }
}

TEST(NormalRepair, OfOneRecordSparesOtherRegions) {
  const Shape damaged = Flipped(Sphere(1, 2), Near({0, 0, 1}, 0.5));
  Patient patient(Joined(damaged, Moved(damaged, {3, 0, 0})));
  patient.quality.DoCheck(MhPDQ::MH_CAT_INCONSISTENT_NORMAL, false);
  const auto next =
      patient.quality.Repair(patient.quality.GetBeginInconsistentNormal(), false, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(patient.topology().flippedEdges, TopologyOf(damaged).flippedEdges);
  EXPECT_EQ(patient.mesh.GetTriangleNum(), 640);

  patient.quality.Repair(next, false, nullptr, nullptr, nullptr, nullptr);
  EXPECT_SOLID(patient.mesh.shape());
}

TEST(NormalRepair, OrientsTheRegionsOnBothSidesOfAComplexEdge) {
  const Shape cubes = Cubes({{0, 0, 0}, {1, 1, 0}}, 2);
  Patient patient(Flipped(cubes, [](const Vec3& p) { return p.x == 0 || p.x == 2; }));
  RepairNormals(patient, Normals::MH_RT_TURN_OVER_SMALL_AREA);
  EXPECT_EQ(patient.topology(), TopologyOf(cubes));
  EXPECT_NEAR(Volume(patient.mesh.shape()), 2, 1e-12);
}

TEST(NormalRepair, OpensAMoebiusStrip) {
  for (const int across : {1, 2, 5}) {
    for (const int type : {Normals::MH_RT_TURN_OVER_OUTWARD, Normals::MH_RT_TURN_OVER_OUTWARD_RESTORE_VTX}) {
      Patient patient(MoebiusStrip(40, across));
      unsigned long slot = patient.NumberVertices();
      RepairNormals(patient, type, &slot);
      EXPECT_SOUND(patient.mesh.shape());
      EXPECT_GT(Area(patient.mesh.shape()), 0.85 * Area(patient.original));
      EXPECT_TRUE(type == Normals::MH_RT_TURN_OVER_OUTWARD || patient.KeptAllVertices());
      EXPECT_EQ(patient.quality.settings().singularVertexRepairType, Singular::MH_RT_CUT);
    }
  }
}

TEST(NormalRepair, CutsAFlippedPatchLoose) {
  Patient patient(Flipped(Sphere(1, 2), Near({0, 0, 1}, 0.5)));
  const int rim = patient.topology().flippedEdges;
  RepairNormals(patient, Normals::MH_RT_CUT);
  EXPECT_SOUND(patient.mesh.shape());
  EXPECT_EQ(patient.topology().shells, 2);
  EXPECT_EQ(patient.topology().freeEdges, 2 * rim);
  EXPECT_TRUE(patient.LabelsFollowed());
}

}  // namespace
