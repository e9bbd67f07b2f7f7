#include <gtest/gtest.h>

#include "mh_polygon/quality/Workpiece.h"

namespace {

using namespace mhtest;
using Sharp = MhPDQ::SHARP_EDGE_REPAIR_TYPE;
using Lamina = MhPDQ::LAMINA_REPAIR_TYPE;

struct Creased : Workpiece {
  explicit Creased(int type, const Shape& shape = CrumpledSheet()) : Workpiece(shape, MhPDQ::MH_CAT_SHARP_EDGE, 10) {
    quality.SetSharpEdgeRepairType(type);
  }
  /// @return the groups that are still on record.
  std::size_t Repair(void* option = nullptr) {
    quality.RepairAllSharpEdge(false, nullptr, option);
    return recorded<MhErrorSharpEdge>();
  }
};

TEST(RepairSharpEdges, SmoothsOrReplacesAFold) {
  for (const int type : {0, 10, 1, 11, 3}) {
    SCOPED_TRACE(type);
    Creased part(type);
    ASSERT_EQ(part.recorded<MhErrorSharpEdge>(), 1u);
    double leastCosine = 0.8;
    EXPECT_EQ(part.Repair(&leastCosine), 0u);
    EXPECT_EQ(part.Recheck<MhErrorSharpEdge>(), 0u);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_EQ(part.topology().freeEdges, 24);
    EXPECT_NEAR(Area(part.mesh.shape()), 36, 0.01);
    EXPECT_EQ(part.LargestDeviation() > 0, type == Sharp::MH_RT_AVERAGE);
    EXPECT_EQ(part.CountPatchTriangles() > 0, type == Sharp::MH_RT_DEL_AND_FILL_HOLE);
  }
}

TEST(RepairSharpEdges, WindsAPlanarPatchLikeTheMeshAlsoAtItsBorder) {
  const Shape sheet = WithPointMoved(Grid(4, 2), 7, {3.1, 1.5, 0.01});
  for (const Shape& shape : {sheet, Flipped(sheet), Turned(sheet, {0, 1, 0}, std::acos(0.0))}) {
    Creased part(Sharp::MH_RT_DEL_AND_FILL_HOLE_ON_PLANE, shape);
    double leastCosine = 0.8;
    EXPECT_EQ(part.Repair(&leastCosine), 0u);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_NEAR(Area(part.mesh.shape()), 8, 0.01);
  }
}

TEST(RepairSharpEdges, LaysNoPlanarPatchOnATriangleThatStays) {
  // A tetrahedron pressed flat, with one corner in the middle of the opposite edge (off it by rounding alone, as in the
  // skin of a wrap): the faces at that corner fold onto the face across, and the loop round them is that face. Filling
  // it would lay a copy on it, back to back.
  const Shape tetrahedron{{{6.3582325, 9.1860704, 2.3552561},
                           {6.4082327, 9.1610107, 2.3303156},
                           {6.3582325, 9.2110109, 2.3303156},
                           {6.3582325, 9.1610107, 2.3803155}},
                          {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {3, 2, 1}}};
  Creased part(Sharp::MH_RT_DEL_AND_FILL_HOLE_ON_PLANE, tetrahedron);
  ASSERT_GT(part.recorded<MhErrorSharpEdge>(), 0u);
  double leastCosine = 0.8;
  EXPECT_EQ(part.Repair(&leastCosine), 1u);
  EXPECT_EQ(part.mesh.shape().triangles, tetrahedron.triangles);
}

TEST(RepairSharpEdges, PassesOverWhatItMayNotMend) {
  // Too much deviation, no bound for the plane, an unknown type.
  for (const int type : {0, 3, 5}) {
    Creased part(type);
    const Shape before = part.mesh.shape();
    part.LimitDeviation(0);
    EXPECT_EQ(part.Repair(), 1u);
    EXPECT_EQ(part.mesh.shape().points, before.points);
    EXPECT_EQ(part.mesh.shape().triangles, before.triangles);
    EXPECT_EQ(part.LargestDeviation(), 0);
  }
}

TEST(RepairSharpEdges, DeletesTheFoldAndCanKeepItsPoints) {
  for (const int type : {2, 12, Sharp::MH_RT_DEL, Sharp::MH_RT_DEL_RESTORE_VTX}) {
    SCOPED_TRACE(type);
    Creased part(type);
    const Shape before = part.mesh.shape();
    mhns::VertexWorkDataManager<int> numbers(part.mesh);
    for (const MhwVertexP vertex : part.mesh.vertices()) numbers.Set(vertex, vertex.index());
    const MhwTriangleP folded = part.mesh.vertex(24).triangles().front();
    part.quality.SetTriangleDeviation(folded, 1);

    unsigned long slot = numbers.slot();
    EXPECT_EQ(part.Repair(&slot), 0u);
    EXPECT_EQ(part.Recheck<MhErrorSharpEdge>(), 0u);
    EXPECT_GT(part.topology().freeEdges, 24);
    EXPECT_EQ(part.quality.GetTriangleDeviation(folded), type == 2 ? 0 : 1);
    EXPECT_EQ(part.mesh.GetPointNum(), type == Sharp::MH_RT_DEL_RESTORE_VTX ? 49 : 46);
    for (const MhwVertexP vertex : part.mesh.vertices()) EXPECT_EQ(vertex.point(), before.points[numbers.Get(vertex)]);
  }
}

TEST(RepairLaminas, RemovesTheFinAndClosesTheGap) {
  const struct {
    int type;
    double height;
    int withDeviation;
  } cases[] = {
      {Lamina::MH_RT_DEL, 0.5, 126}, {Lamina::MH_RT_DEL_IGNORE_DEV, 0.5, 121}, {Lamina::MH_RT_INSERT_MID, 0, 126}};
  for (const auto& [type, height, withDeviation] : cases) {
    SCOPED_TRACE(type);
    Workpiece part(SheetWithLamina(), MhPDQ::MH_CAT_LAMINA, 0.02);
    ASSERT_EQ(part.recorded<MhErrorLamina>(), 1u);
    for (const MhwTriangleP triangle : part.mesh.triangles()) part.quality.SetTriangleDeviation(triangle, 1);
    part.quality.SetLaminaRepairType(type);
    part.quality.RepairAllLamina(false, nullptr, nullptr);

    EXPECT_EQ(part.recorded<MhErrorLamina>(), 0u);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_EQ(part.topology().triangles, 126);
    EXPECT_EQ(part.topology().freeEdges, 32);
    EXPECT_EQ(BoundsOf(part.mesh.shape()).max.z, height);
    EXPECT_EQ(part.LargestDeviation() > 1, type == Lamina::MH_RT_INSERT_MID);
    const auto hasDeviation = [&](const MhwTriangleP& t) { return part.quality.GetTriangleDeviation(t) >= 1; };
    EXPECT_EQ(std::ranges::count_if(part.mesh.triangles(), hasDeviation), withDeviation);
  }
}

TEST(RepairLaminas, MergesApexesThatShareATriangle) {
  // Point 4 has just three triangles: the two faces of the fin on the edge from it to point 0, and one between them.
  const Shape shape{{{0, 0, 0}, {1, 0.005, 0.5}, {1, -0.005, 0.5}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}},
                    {{0, 4, 1}, {4, 0, 2}, {4, 2, 1}, {0, 1, 3}, {0, 5, 2}}};
  for (const int type : {Lamina::MH_RT_DEL, Lamina::MH_RT_INSERT_MID}) {
    Workpiece part(shape, MhPDQ::MH_CAT_LAMINA, 0.02);
    part.quality.SetLaminaRepairType(type);
    part.quality.RepairAllLamina(false, nullptr, nullptr);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_EQ(part.topology().triangles, 2);
    EXPECT_EQ(part.topology().shells, 1);
  }
}

TEST(RepairLaminas, RefusesToPinchOrToStray) {
  const Shape pillow{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}};
  const Shape bipyramid{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0.001}, {0.3, 0.3, -0.001}},
                        {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}}};
  const std::pair<Shape, int> cases[] = {{pillow, Lamina::MH_RT_DEL},
                                         {bipyramid, Lamina::MH_RT_DEL},
                                         {SheetWithLamina(), Lamina::MH_RT_INSERT_MID},
                                         {SheetWithLamina(), 7}};
  for (const auto& [shape, type] : cases) {
    Workpiece part(shape, MhPDQ::MH_CAT_LAMINA, 0.02);
    const std::size_t before = part.recorded<MhErrorLamina>();
    ASSERT_GT(before, 0u);
    part.LimitDeviation(0.01);
    part.quality.SetLaminaRepairType(type);
    part.quality.RepairAllLamina(false, nullptr, nullptr);
    EXPECT_EQ(part.recorded<MhErrorLamina>(), before);
    EXPECT_EQ(part.mesh.shape().triangles, shape.triangles);
  }
}

TEST(RepairTurnedOver, UnfoldsASheet) {
  for (const double degrees : {0, 20, 180}) {
    Workpiece part(CrumpledSheet(), MhPDQ::MH_CAT_SHARP_EDGE, degrees);
    std::set<MhwTriangleP> candidates = part.Select(Near({3, 3, 0}, 9));
    EXPECT_EQ(part.quality.RepairAllTurnedOverTriangles(candidates), degrees < 180);
    EXPECT_SOUND(part.mesh.shape());
    EXPECT_TRUE(std::ranges::all_of(candidates, &MhwTriangleP::IsValid));
    const auto facesUp = [](const MhwTriangleP& triangle) { return triangle.normal().z > 0; };
    EXPECT_EQ(std::ranges::all_of(part.mesh.triangles(), facesUp), degrees == 20);
  }
}

}  // namespace
