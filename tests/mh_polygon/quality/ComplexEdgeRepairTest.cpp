// The complex-edge repair by type, and the repair of everything.

#include <gtest/gtest.h>

#include "mh_polygon/quality/TopologyFixtures.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using Type = MhPDQ::COMPLEX_EDGE_REPAIR_TYPE;

void RepairComplexEdges(Patient& patient, int type, void* option = nullptr) {
  patient.quality.SetComplexEdgeRepairType(type);
  patient.quality.DoCheck(MhPDQ::MH_CAT_COMPLEX_EDGE, false);
  patient.quality.RepairAllComplexEdge(true, &patient.labels, option);
}

/// Holes, a flipped patch, a duplicate, a fin, and a speck that touches the ball in one point.
Shape DamagedBall(int refinements) {
  Shape ball = Sphere(1, refinements);
  for (const Vec3& place : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{-1, 0, 0}}) ball = Without(ball, Near(place, 0.25));
  ball = WithFin(WithDuplicate(Flipped(ball, Near({0, 0, 1}, 0.4)), 3), 150);
  const auto lowest = std::ranges::min_element(ball.points, {}, &Vec3::z) - ball.points.begin();
  return WithPinchedTetrahedron(ball, static_cast<int>(lowest), {0, 0, -0.05});
}

void AskForASolid(MhPDQ& quality, int complexEdgeType) {
  const MhThresholdDouble speck(0.2);
  quality.AddCheckCategory(MhPDQ::MH_CAT_FREE_EDGE, nullptr);
  quality.AddCheckCategory(MhPDQ::MH_CAT_TINY_SHELL, &speck);
  quality.SetComplexEdgeRepairType(complexEdgeType);
}

TEST(ComplexEdgeRepair, PartsOrJoinsTwoCubesOnOneEdge) {
  const struct {
    int type, shells, points, triangles;
  } cases[] = {
      {Type::MH_RT_CUT, 2, 16, 24}, {Type::MH_RT_CUT_AND_STITCH, 2, 16, 24}, {Type::MH_RT_INSERT_VTX, 1, 16, 28}};
  for (const auto& [type, shells, points, triangles] : cases) {
    Patient patient(Cubes({{0, 0, 0}, {1, 1, 0}}));
    RepairComplexEdges(patient, type);
    EXPECT_SOLID(patient.mesh.shape());
    EXPECT_EQ(patient.topology().shells, shells);
    EXPECT_EQ(patient.mesh.GetPointNum(), points);
    EXPECT_EQ(patient.mesh.GetTriangleNum(), triangles);
    EXPECT_NEAR(Volume(patient.mesh.shape()), 2, 1e-12);
    EXPECT_TRUE(patient.LabelsFollowed());
    EXPECT_TRUE(patient.quality.errors<MhErrorComplexEdge>().empty());
  }
}

TEST(ComplexEdgeRepair, InsertsVerticesWhereAnOpenSheetMeetsASolid) {
  // A sheet of two cells that passes through the cube's edge on the z axis.
  const Shape sheet = Mapped(Grid(2, 1), [](const Vec3& p) { return Vec3{p.x - 1, 1 - p.x, p.y}; });
  Patient patient(Welded(Joined(Box(), sheet)));
  RepairComplexEdges(patient, Type::MH_RT_INSERT_VTX);
  EXPECT_SOUND(patient.mesh.shape());
  EXPECT_EQ(patient.topology().shells, 1);
  EXPECT_NEAR(Area(patient.mesh.shape()), Area(patient.original), 1e-9);
}

TEST(ComplexEdgeRepair, TreatsAFinByItsType) {
  // The ends of the fin's edge have five and six triangles of the ball, two of them in common.
  const Shape finned = WithFin(Sphere(1, 2), 0);
  const struct {
    int type, freeEdges, triangles;
    std::size_t records;
  } cases[] = {
      {Type::MH_RT_CUT, 3, 321, 0},
      {Type::MH_RT_CUT_AND_STITCH, 3, 321, 0},
      {Type::MH_RT_INSERT_VTX, 2, 321, 1},
      {Type::MH_RT_DEL_AROUND_EDGE, 4, 318, 0},
      {Type::MH_RT_DEL_AROUND_VTX, 7, 311, 0},
      {2, 0, 320, 0},
  };
  for (const auto& [type, freeEdges, triangles, records] : cases) {
    SCOPED_TRACE(type);
    Patient patient(finned);
    RepairComplexEdges(patient, type);
    EXPECT_EQ(patient.topology().freeEdges, freeEdges);
    EXPECT_EQ(patient.topology().triangles, triangles);
    EXPECT_EQ(patient.topology().sound(), records == 0);
    EXPECT_EQ(patient.quality.errors<MhErrorComplexEdge>().size(), records);
  }
}

TEST(ComplexEdgeRepair, FillsOnlyTheHolesThatItHasCut) {
  const Shape holed = Without(Sphere(1, 2), Near(Sphere(1, 2).corners(300)[0], 0.2));
  for (const bool oneByOne : {false, true}) {
    Patient patient(WithFin(WithFin(holed, 0), 150));
    MhPDQ& quality = patient.quality;
    quality.SetComplexEdgeRepairType(Type::MH_RT_DEL_AND_FILL_HOLE);
    quality.SetFreeEdgeRepairType(MhPDQ::FREE_EDGE_REPAIR_TYPE::MH_RT_DEL_TINY_SHELL);
    quality.AddCheckCategory(MhPDQ::MH_CAT_COMPLEX_EDGE, nullptr);
    quality.AddCheckCategory(MhPDQ::MH_CAT_FREE_EDGE, nullptr);
    quality.DoCheck(false);

    const Host host;
    for (auto record = quality.GetBeginComplexEdge(); oneByOne && record != quality.GetEndComplexEdge();) {
      record = quality.Repair(record, false, nullptr, nullptr, nullptr, nullptr);
    }
    quality.RepairAllComplexEdge(true, nullptr, nullptr);
    EXPECT_SOUND(patient.mesh.shape());
    EXPECT_EQ(patient.topology().freeEdges, TopologyOf(holed).freeEdges);
    EXPECT_EQ(host.percentages(), (oneByOne ? std::vector<int>() : std::vector{20, 30, 65, 100}));
    EXPECT_EQ(quality.settings().freeEdgeRepairType, MhPDQ::FREE_EDGE_REPAIR_TYPE::MH_RT_DEL_TINY_SHELL);
  }
}

TEST(ComplexEdgeRepair, RestoresTheVerticesOfAllThatItDeletes) {
  // Deleting across the narrow sheet pinches it, so whole fans go as well.
  for (int triangle = 0; triangle < 12; ++triangle) {
    Patient patient(WithFin(Grid(3, 2), triangle));
    unsigned long slot = patient.NumberVertices();
    RepairComplexEdges(patient, Type::MH_RT_DEL_AROUND_EDGE_RESTORE_VTX, &slot);
    EXPECT_TRUE(patient.topology().manifold());
    EXPECT_TRUE(patient.KeptAllVertices()) << triangle;
  }
}

TEST(RepairAll, MakesOneSolidOfADamagedBall) {
  for (const int type : {0, 1, 3, 10, 100, 101}) {
    SCOPED_TRACE(type);
    Mesh mesh(DamagedBall(3));
    MhPDQ quality(mesh);
    AskForASolid(quality, type);
    const Host host;
    quality.RepairAll(nullptr, true);
    EXPECT_SOLID(mesh.shape());
    EXPECT_EQ(TopologyOf(mesh.shape()).euler(), 2);
    EXPECT_NEAR(Volume(mesh.shape()) / Volume(Sphere(1, 3)), 1, 0.01);
    EXPECT_EQ(host.percentages().back(), 100);
    EXPECT_TRUE(type < Type::MH_RT_CUT || std::ranges::is_sorted(host.percentages()));
  }
}

TEST(RepairAll, LeavesHolesAndShapeAloneUnlessAsked) {
  Mesh mesh(DamagedBall(2));
  MhPDQ quality(mesh);
  const double area = Area(mesh.shape());
  quality.RepairAll(nullptr, false);
  EXPECT_SOUND(mesh.shape());
  EXPECT_NEAR(Area(mesh.shape()), area, 1e-9);

  const MhThresholdDouble longest(0.2);
  quality.AddCheckCategory(MhPDQ::MH_CAT_LONG_EDGE, &longest);
  quality.RepairAll(nullptr, false);
  EXPECT_LE(EdgeLengths(mesh.shape()).max, 0.2);
}

TEST(RepairAll, EndsOnAnyTangle) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    for (const int type : {0, 3, 901}) {
      Mesh mesh(Tangle(seed, 12, 30));
      MhPDQ quality(mesh);
      AskForASolid(quality, type);
      quality.RepairAll(nullptr, false);
      EXPECT_EQ(mesh.GetEdgeNum(), TopologyOf(mesh.shape()).edges);
    }
  }
}

TEST(RepairOfEachKind, LeavesAValidMeshOnAnyTangle) {
  using Q = MhPDQ;
  const struct {
    Q::CATEGORY_ID category;
    double threshold;
    void (Q::*repair)(bool, mhns::TriangleLabels*, void*);
    void (Q::*setType)(int);
    std::vector<int> types;
    int restoringType = -1;  ///< The type that takes a restore slot.
  } kinds[] = {
      {Q::MH_CAT_DUPLICATED_TRIANGLE, 0, &Q::RepairAllDuplicatedTriangle, &Q::SetDuplicatedTriangleRepairType, {0, 1}},
      {Q::MH_CAT_SINGULAR_VERTEX, 0, &Q::RepairAllSingularVertex, &Q::SetSingularVertexRepairType, {0, 4, 5}, 5},
      {Q::MH_CAT_COMPLEX_EDGE,
       0,
       &Q::RepairAllComplexEdge,
       &Q::SetComplexEdgeRepairType,
       {0, 1, 2, 3, 7, 10, 100, 101, 901},
       7},
      {Q::MH_CAT_INCONSISTENT_NORMAL,
       0,
       &Q::RepairAllInconsistentNormal,
       &Q::SetInconsistentNormalRepairType,
       {0, 1, 3, 100},
       3},
      {Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, &Q::SetFreeEdgeRepairType, {0, 1, 4, 11, 1000, 1004}},
      {Q::MH_CAT_SHARP_EDGE, 30, &Q::RepairAllSharpEdge, &Q::SetSharpEdgeRepairType, {0, 1, 2, 10, 11, 13, 14}, 14},
      {Q::MH_CAT_LAMINA, 0.1, &Q::RepairAllLamina, &Q::SetLaminaRepairType, {0, 1, 101}},
      {Q::MH_CAT_SLIVER_TRIANGLE, 20, &Q::RepairAllSliverTriangle, &Q::SetSliverTriangleRepairType, {0, 1, 2, 4, 33}},
      {Q::MH_CAT_LONG_EDGE, 0.3, &Q::RepairAllLongEdge, &Q::SetLongEdgeRepairType, {0}},
      {Q::MH_CAT_SHORT_EDGE, 0.3, &Q::RepairAllShortEdge, &Q::SetShortEdgeRepairType, {0, 2}},
      {Q::MH_CAT_TINY_SHELL, 0.5, &Q::RepairAllTinyShell, &Q::SetTinyShellRepairType, {0}},
      {Q::MH_CAT_TINY_VOLUME, 0.5, &Q::RepairAllTinyVolume, &Q::SetTinyVolumeRepairType, {0}},
      {Q::MH_CAT_CAVITY, 0, &Q::RepairAllCavity, &Q::SetCavityRepairType, {0}},
      {Q::MH_CAT_TUNNEL, 0, &Q::RepairAllTunnel, &Q::SetTunnelRepairType, {0}},
      {Q::MH_CAT_HANDLE, 0, &Q::RepairAllHandle, &Q::SetHandleRepairType, {0}},
      {Q::MH_CAT_FOLDED_AREA, 20, &Q::RepairAllFoldedArea, &Q::SetFoldedAreaRepairType, {0}},
  };
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const Shape tangle =
        seed % 2 ? Tangle(seed, 8 + seed % 20, 10 + 3 * seed) : Joined(Sphere(1, 2), Tangle(seed, 12, 40));
    for (const auto& kind : kinds) {
      for (const int type : kind.types) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", category " << kind.category << ", type " << type);
        Patient patient(tangle);
        const int unusedPoints = patient.mesh.GetPointNum() - patient.topology().vertices;
        const MhThresholdDouble threshold(kind.threshold);
        patient.quality.AddCheckCategory(kind.category, &threshold);
        patient.quality.DoCheck(false);
        (patient.quality.*kind.setType)(type);
        unsigned long slot = type == kind.restoringType ? patient.NumberVertices() : mhns::kNoSlot;
        std::uint64_t smallShells = 3;
        void* option = type == kind.restoringType ? &slot : nullptr;
        if (kind.category == Q::MH_CAT_FREE_EDGE && type == Q::FREE_EDGE_REPAIR_TYPE::MH_RT_DEL_TINY_SHELL) {
          option = &smallShells;
        }
        (patient.quality.*kind.repair)(seed % 3 == 0, &patient.labels, option);

        const Topology topology = patient.topology();
        ASSERT_EQ(patient.mesh.GetEdgeNum(), topology.edges);
        if (type == kind.restoringType) {
          ASSERT_TRUE(patient.KeptAllVertices());
        } else {
          ASSERT_EQ(patient.mesh.GetPointNum() - topology.vertices, unusedPoints);
        }
        // The labels, and the numbers of the vertices.
        ASSERT_EQ(patient.mesh.set.GetWorkDataCount(), type == kind.restoringType ? 2u : 1u);
      }
    }
  }
}

TEST(RepairAll, CancelledAtAnyPollLeavesAValidMeshAndNoSlot) {
  const Shape damaged = DamagedBall(2);
  for (const int type : {Type::MH_RT_DEL_AND_FILL_HOLE, Type::MH_RT_CUT, Type::MH_RT_CUT_AND_STITCH}) {
    for (long poll = 0;; ++poll) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", poll " << poll);
      Mesh mesh(damaged);
      MhPDQ quality(mesh);
      AskForASolid(quality, type);
      if (type == Type::MH_RT_DEL_AND_FILL_HOLE) {
        quality.SetDuplicatedTriangleRepairType(MhPDQ::DUPLICATED_TRIANGLE_REPAIR_TYPE::MH_RT_DELETE);
        quality.SetSingularVertexRepairType(MhPDQ::SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_DEL);
      }
      const Host host(poll);
      quality.RepairAll(nullptr, true);

      const Topology topology = TopologyOf(mesh.shape());
      ASSERT_EQ(mesh.GetEdgeNum(), topology.edges);
      ASSERT_EQ(mesh.GetPointNum(), topology.vertices);
      ASSERT_EQ(mesh.set.GetWorkDataCount(), 0u);
      ASSERT_EQ(quality.settings().freeEdgeRepairType, 0);
      if (host.polls() <= poll) break;
      ASSERT_LE(host.polls(), poll + 8) << "the repair went on";
    }
  }
}

}  // namespace
