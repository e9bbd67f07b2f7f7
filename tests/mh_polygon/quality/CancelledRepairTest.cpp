#include <gtest/gtest.h>

#include "mh_polygon/quality/Fixtures.h"
#include "mh_polygon/quality/Workpiece.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

Shape Twice(const Shape& shape) { return Joined(shape, Moved(shape, {0, 0, 20})); }

TEST(CancelledRepair, LeavesASoundMeshAndNoSlotAtAnyPoll) {
  using Q = MhPDQ;
  const Shape holed = Without(Without(Grid(9, 9), Near({2, 2, 0}, 1)), Near({6, 6, 0}, 1.6));
  const struct {
    Shape shape;
    Q::CATEGORY_ID category;
    double threshold;
    void (Q::*repair)(bool, mhns::TriangleLabels*, void*);
    int type = 0;
  } cases[] = {{holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1000},
               {holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1001},
               {holed, Q::MH_CAT_FREE_EDGE, 0, &Q::RepairAllFreeEdge, 1004},
               {Twice(CrumpledSheet()), Q::MH_CAT_SHARP_EDGE, 10, &Q::RepairAllSharpEdge, 0},
               {Twice(CrumpledSheet()), Q::MH_CAT_SHARP_EDGE, 10, &Q::RepairAllSharpEdge, 1},
               {Twice(CrumpledSheet()), Q::MH_CAT_FOLDED_AREA, 10, &Q::RepairAllFoldedArea},
               {Twice(SheetWithLamina()), Q::MH_CAT_LAMINA, 0.02, &Q::RepairAllLamina},
               {RaggedSheet(), Q::MH_CAT_SLIVER_TRIANGLE, 15, &Q::RepairAllSliverTriangle},
               {Box(), Q::MH_CAT_LONG_EDGE, 0.8, &Q::RepairAllLongEdge},
               {RaggedSheet(), Q::MH_CAT_SHORT_EDGE, 0.5, &Q::RepairAllShortEdge},
               {Twice(Box()), Q::MH_CAT_TINY_SHELL, 7, &Q::RepairAllTinyShell},
               {PiercedPlate(), Q::MH_CAT_TUNNEL, 0, &Q::RepairAllTunnel}};
  for (const auto& [shape, category, threshold, repair, type] : cases) {
    for (long poll = 0;; ++poll) {
      SCOPED_TRACE(testing::Message() << "category " << category << ", type " << type << ", poll " << poll);
      Workpiece part(shape, category, threshold);
      part.quality.SetFreeEdgeRepairType(type);
      part.quality.SetSharpEdgeRepairType(type);
      const Host host(poll);
      (part.quality.*repair)(true, nullptr, nullptr);

      const Topology topology = part.topology();
      ASSERT_EQ(topology.complexEdges + topology.flippedEdges + topology.duplicatedTriangles, 0);
      ASSERT_EQ(part.mesh.GetEdgeNum(), topology.edges);
      ASSERT_EQ(part.mesh.GetPointNum(), topology.vertices);
      ASSERT_EQ(part.mesh.set.GetWorkDataCount(), 0u);
      ASSERT_EQ(part.quality.settings().freeEdgeRepairType, type);
      ASSERT_TRUE(poll > 0 || part.mesh.shape().triangles == shape.triangles);
      if (host.polls() <= poll) break;
    }
  }
}

}  // namespace
