#include <gtest/gtest.h>

#include "mh_polygon/quality/Fixtures.h"
#include "mh_polygon/quality/TopologyFixtures.h"
#include "mh_polygon/quality/Workpiece.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

Shape Twice(const Shape& shape) { return Joined(shape, Moved(shape, {0, 0, 20})); }

TEST(CancelledRepair, LeavesASoundMeshAndNoSlotAtAnyPoll) {
  using Q = MhPDQ;
  const Shape holed = Without(Without(Grid(9, 9), Near({2, 2, 0}, 1)), Near({6, 6, 0}, 1.6));
  const Shape ball = Sphere(1, 2);
  const Shape finned = WithFin(WithFin(ball, 0), 200);
  const Shape flipped = Twice(Flipped(ball, Near({0, 0, 1}, 0.6)));
  const struct {
    Shape shape;
    Q::CATEGORY_ID category;
    double threshold;
    void (Q::*repair)(bool, mhns::TriangleLabels*, void*);
    int type = 0;
    void (Q::*setType)(int) = &Q::SetFreeEdgeRepairType;
  } cases[] = {
      {holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1000},
      {holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1001},
      {holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1004},
      {Twice(CrumpledSheet()), Q::MH_CAT_SHARP_EDGE, 10, &Q::RepairAllSharpEdge, 0, &Q::SetSharpEdgeRepairType},
      {Twice(CrumpledSheet()), Q::MH_CAT_SHARP_EDGE, 10, &Q::RepairAllSharpEdge, 1, &Q::SetSharpEdgeRepairType},
      {Twice(CrumpledSheet()), Q::MH_CAT_FOLDED_AREA, 10, &Q::RepairAllFoldedArea},
      {Twice(SheetWithLamina()), Q::MH_CAT_LAMINA, 0.02, &Q::RepairAllLamina},
      {RaggedSheet(), Q::MH_CAT_SLIVER_TRIANGLE, 15, &Q::RepairAllSliverTriangle},
      {Box(), Q::MH_CAT_LONG_EDGE, 0.8, &Q::RepairAllLongEdge},
      {RaggedSheet(), Q::MH_CAT_SHORT_EDGE, 0.5, &Q::RepairAllShortEdge},
      {Twice(Box()), Q::MH_CAT_TINY_SHELL, 7, &Q::RepairAllTinyShell},
      {Twice(Box()), Q::MH_CAT_TINY_VOLUME, 2, &Q::RepairAllTinyVolume},
      {Twice(Flipped(Box())), Q::MH_CAT_CAVITY, 0, &Q::RepairAllCavity},
      {PiercedPlate(), Q::MH_CAT_TUNNEL, 0, &Q::RepairAllTunnel},
      {SheetWithHandle(), Q::MH_CAT_HANDLE, 0, &Q::RepairAllHandle},
      {Twice(WithDuplicate(WithDuplicate(ball, 3), 9)), Q::MH_CAT_DUPLICATED_TRIANGLE, 0,
       &Q::RepairAllDuplicatedTriangle, 0, &Q::SetDuplicatedTriangleRepairType},
      {Twice(WithPinchedTetrahedron(ball, 0, ball.points[0])), Q::MH_CAT_SINGULAR_VERTEX, 0,
       &Q::RepairAllSingularVertex, 4, &Q::SetSingularVertexRepairType},
      {flipped, Q::MH_CAT_INCONSISTENT_NORMAL, 0, &Q::RepairAllInconsistentNormal, 1,
       &Q::SetInconsistentNormalRepairType},
      {flipped, Q::MH_CAT_INCONSISTENT_NORMAL, 0, &Q::RepairAllInconsistentNormal, 100,
       &Q::SetInconsistentNormalRepairType}};
  const auto check = [](const Shape& shape, Q::CATEGORY_ID category, double threshold,
                        void (Q::*repair)(bool, mhns::TriangleLabels*, void*), int type, void (Q::*setType)(int)) {
    const bool startsSound = TopologyOf(shape).sound();
    for (long poll = 0;; ++poll) {
      SCOPED_TRACE(testing::Message() << "category " << category << ", type " << type << ", poll " << poll);
      Workpiece part(shape, category, threshold);
      (part.quality.*setType)(type);
      const Host host(poll);
      (part.quality.*repair)(true, nullptr, nullptr);

      const Topology topology = part.topology();
      ASSERT_TRUE(!startsSound || topology.complexEdges + topology.flippedEdges + topology.duplicatedTriangles == 0);
      ASSERT_EQ(part.mesh.GetEdgeNum(), topology.edges);
      ASSERT_EQ(part.mesh.GetPointNum(), topology.vertices);
      ASSERT_EQ(part.mesh.set.GetWorkDataCount(), 0u);
      ASSERT_EQ(part.quality.settings().freeEdgeRepairType, setType == &Q::SetFreeEdgeRepairType ? type : 0);
      // The repairs of topology may make their first edit before they first poll.
      ASSERT_TRUE(!startsSound || poll > 0 || part.mesh.shape().triangles == shape.triangles);
      if (host.polls() <= poll) break;
      EXPECT_LE(host.polls(), poll + 2) << "went on after the cancel";
    }
  };
  for (const auto& [shape, category, threshold, repair, type, setType] : cases) {
    check(shape, category, threshold, repair, type, setType);
  }
  for (const int type : {0, 1, 3, 10, 100, 101, 901}) {
    check(finned, Q::MH_CAT_COMPLEX_EDGE, 0, &Q::RepairAllComplexEdge, type, &Q::SetComplexEdgeRepairType);
  }
}

}  // namespace
