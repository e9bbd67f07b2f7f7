#include <gtest/gtest.h>

#include <numbers>

#include "mh_polygon/quality/TopologyFixtures.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Type = MhPDQ::COMPLEX_EDGE_REPAIR_TYPE;

void CutAndStitch(Patient& patient, int type = Type::MH_RT_CUT_AND_STITCH) {
  const CapturedLog log;
  patient.quality.SetComplexEdgeRepairType(type);
  MhDecomposition decomposition(patient.mesh);
  ASSERT_TRUE(decomposition.Decompose());
  for (MhConnectedComponent* shell : decomposition.shells()) {
    EXPECT_TRUE(patient.quality.RepairComplexEdge(shell, nullptr, &patient.labels, nullptr));
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>());
  EXPECT_TRUE(patient.LabelsFollowed());
}

/// A sheet that stands on the x axis, turned about it. A page of `outwards` runs along the axis against the others.
Shape Page(double degrees, int depth, bool outwards) {
  const Shape page = Turned(Grid(4, depth), {1, 0, 0}, degrees * std::numbers::pi / 180);
  return outwards ? Flipped(page) : page;
}

std::multiset<long> ShellAreas(MhwMultiTriangle& mesh) {
  MhDecomposition decomposition(mesh);
  decomposition.Decompose();
  std::multiset<long> areas;
  for (const MhConnectedComponent* shell : decomposition.shells()) areas.insert(std::lround(shell->GetArea()));
  return areas;
}

TEST(CutAndStitch, PairsThePagesOfABook) {
  const struct {
    std::vector<Shape> pages;
    std::multiset<long> areas;
  } cases[] = {
      // The smallest piece is left over, however well it would fit.
      {{Page(0, 1, false), Page(180, 2, true), Page(90, 4, true)}, {8, 20}},
      // Pages that cannot be wound alike stay apart.
      {{Page(0, 1, false), Page(120, 2, false), Page(240, 4, false)}, {4, 8, 16}},
      // Each pair encloses material: a page faces the way of growing angles, unless it is flipped.
      {{Page(0, 1, true), Page(40, 2, false), Page(180, 4, true), Page(220, 8, false)}, {12, 48}},
      {{Page(0, 1, false), Page(40, 2, true), Page(180, 4, false), Page(220, 8, true)}, {24, 36}},
      {{Page(0, 2, true), Page(40, 3, false), Page(100, 1, true), Page(180, 4, true), Page(220, 8, false)},
       {4, 20, 48}},
  };
  for (const auto& [pages, areas] : cases) {
    Shape book;
    for (const Shape& page : pages) book = Joined(book, page);
    Patient patient(Welded(book));
    CutAndStitch(patient);
    EXPECT_SOUND(patient.mesh.shape());
    EXPECT_EQ(ShellAreas(patient.mesh), areas);
    EXPECT_EQ(patient.topology().euler(), std::ssize(areas)) << "each piece is a disc";
  }
}

TEST(CutAndStitch, MakesSolidsOfCubesThatTouch) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    Random random(seed);
    std::vector<Vec3> corners;
    for (int cell = 0; cell < 27; ++cell) {
      // Cubes on one colour of a chessboard meet only in edges.
      const int layer = cell / 9;
      const Vec3 corner{double(cell % 3), double(cell / 3 % 3), double(layer)};
      if ((cell % 2 == 0 || seed > 10) && random.Uniform() < 0.6) corners.push_back(corner);
    }
    Patient patient(Cubes(corners, 2));
    patient.quality.DoCheck(MhPDQ::MH_CAT_SINGULAR_VERTEX, false);
    patient.quality.RepairAllSingularVertex(false, &patient.labels, nullptr);
    CutAndStitch(patient);
    EXPECT_PRED1(std::mem_fn(&Topology::solid), patient.topology()) << seed;
    EXPECT_EQ(patient.topology().shells, std::ssize(corners)) << seed;
    EXPECT_NEAR(Volume(patient.mesh.shape()), double(corners.size()), 1e-9);
  }
}

TEST(CutAndStitch, KeepsAllOfARandomSoup) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Shape soup = Tangle(seed, 9, 10 + seed / 2);
    Patient patient(soup);
    CutAndStitch(patient);
    EXPECT_EQ(patient.topology().complexEdges, 0) << seed;
    EXPECT_EQ(patient.topology().triangles, std::ssize(soup.triangles));
  }
}

TEST(CutAndStitch, DeletesAnUnpairedPieceOnlyWhereItDoublesTheSurface) {
  const Shape ball = Sphere(1, 2);
  const Shape damaged = WithFin(Doubled(ball, Near({0, 0, 1}, 0.3)), 200);
  Patient kept(damaged), cleaned(damaged);
  CutAndStitch(kept);
  EXPECT_NEAR(Area(kept.mesh.shape()), Area(kept.original), 1e-9);

  CutAndStitch(cleaned, Type::MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED);
  EXPECT_NEAR(Area(cleaned.mesh.shape()), Area(WithFin(ball, 200)), 1e-5);
  EXPECT_EQ(cleaned.topology().freeEdges, 3);
  EXPECT_SOUND(cleaned.mesh.shape());
}

TEST(CutAndStitch, KeepsTheListOfTheShellCurrentWhenGivenASlot) {
  Patient patient(Cubes({{0, 0, 0}, {1, 1, 0}}));
  const mhns::TriangleWorkDataManager<bool> visited(patient.mesh);
  unsigned long slot = visited.slot();
  MhDecomposition decomposition(patient.mesh);
  ASSERT_TRUE(decomposition.Decompose(&slot));
  ASSERT_TRUE(patient.quality.RepairComplexEdge(decomposition.shells()[0], &slot, nullptr, nullptr));

  std::set<int> listed(decomposition.shells()[0]->begin(), decomposition.shells()[0]->end());
  EXPECT_EQ(listed.erase(-1), 1u);
  EXPECT_EQ(listed.size(), 24u);
  for (const int index : listed) EXPECT_TRUE(visited.Get(index));
  EXPECT_FALSE(patient.quality.RepairComplexEdge(nullptr, &slot, nullptr, nullptr));
}

}  // namespace
