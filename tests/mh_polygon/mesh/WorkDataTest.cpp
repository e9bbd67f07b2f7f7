#include "SmallShapes.h"
#include "mh_polygon/MhDeviationStore.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

TEST(WorkData, AValueExistsOnlyOnceWritten) {
  Mesh grid(Grid(2, 2));
  {
    mhns::EdgeWorkDataManager<bool> flags(grid);
    const MhwEdgeP edge = grid.edge(3);
    EXPECT_FALSE(flags.Find(edge).has_value());
    EXPECT_TRUE(flags.Get(edge, true));
    ASSERT_TRUE(flags.Set(edge, false));
    { const MhwMultiTriangle nested(grid.set); }
    EXPECT_TRUE(flags.Has(3));
    EXPECT_FALSE(flags.Get(edge, true));
    flags.Erase(edge);
    EXPECT_FALSE(flags.Has(edge));
    EXPECT_FALSE(flags.Set(MhwEdgeP(), true));
  }
  EXPECT_EQ(grid.set.GetWorkDataCount(), 0u);

  mhns::VertexWorkDataManager<int> unattached;
  EXPECT_FALSE(unattached.Has(0) || unattached.Find(0) || unattached.Set(0, 1));
}

TEST(WorkData, ALongTakesThirtyTwoBits) {
  Mesh grid(Grid(2, 2));
  const MhwTriangleP triangle = grid.triangle(1);
  mhns::TriangleLabels labels(grid);
  ASSERT_TRUE(labels.Set(triangle, -5));
  EXPECT_FALSE(labels.Set(triangle, 1L << 40));
  std::int32_t narrow = 0;
  EXPECT_TRUE(grid.GetTriangleWorkData(triangle, labels.slot(), &narrow));
  EXPECT_EQ(narrow, -5);
  EXPECT_EQ(labels.Get(triangle), -5);

  mhns::TriangleWorkDataManager<long[2]> pairs(grid);
  const long written[2] = {-1, 7};
  ASSERT_TRUE(pairs.SetData(triangle, &written));
  EXPECT_EQ(pairs.Get(triangle), (std::array{-1L, 7L}));
  EXPECT_EQ(grid.set.GetWorkDataSize(tbx::kTriangleKind, pairs.slot()), 8u);
}

TEST(WorkData, TheWrongTypeIsRefused) {
  Mesh grid(Grid(1, 1));
  const MhwVertexP vertex = grid.vertex(0);
  const unsigned long slot = grid.AttachVertexWorkData(sizeof(double));
  const double wide = 2.5;
  char narrow = 'x';
  ASSERT_TRUE(grid.SetVertexWorkData(vertex, slot, static_cast<const void*>(&wide)));
  const CapturedLog log;
  EXPECT_FALSE(grid.GetVertexWorkData(vertex, slot, &narrow) || grid.SetVertexWorkData(vertex, slot, &narrow));
  EXPECT_EQ(narrow, 'x');
  EXPECT_TRUE(log.Contains("MH_ASSERT"));
  EXPECT_EQ(grid.AttachVertexWorkData(0), mhns::kNoSlot);
}

TEST(WorkData, ASlotHasOneOwner) {
  Mesh grid(Grid(1, 1));
  using Manager = mhns::VertexWorkDataManager<int>;
  Manager owner(grid);
  owner.Set(2, 42);
  EXPECT_EQ(Manager(grid, owner.slot(), mhns::kBorrow).Get(2), 42);
  EXPECT_TRUE(owner.Attach(grid));

  Manager successor(grid.set);
  successor = std::move(owner);
  EXPECT_EQ(grid.set.GetWorkDataCount(), 1u);
  EXPECT_EQ(Manager(grid, successor.Release()).Get(2), 42);
  EXPECT_EQ(grid.set.GetWorkDataCount(), 0u);
}

TEST(Labels, HavingNoneDiffersFromZero) {
  Mesh hinge(Hinge({1, 1, 0}, {1, -1, 0}));
  const MhwEdgeP edge = EdgeBetween(hinge, 0, 1);
  mhns::TriangleLabels labels(hinge);
  EXPECT_FALSE(mhns::IsFeatureEdge(&labels, edge));
  labels.Set(0, 0);
  EXPECT_TRUE(mhns::IsFeatureEdge(&labels, edge));
  EXPECT_FALSE(mhns::IsFeatureEdge(nullptr, edge));
  ASSERT_TRUE(mhns::CopyLabel(&labels, hinge.triangle(0), hinge.triangle(1)));
  EXPECT_FALSE(mhns::IsLabelBorder(&labels, edge));
}

TEST(Deviations, SurviveTheMoveIntoASlot) {
  Mesh mesh(Grid(2, 2));
  MhDeviationStore store(mesh);
  for (const int index : {0, 1, 2}) store.SetTriangleDeviation(mesh.triangle(index), 0.5f + index);
  EXPECT_EQ(store.ClearTriangleDeviation(mesh.triangle(0)), 0.5f);
  mesh.DeleteTriangle(1);

  ASSERT_TRUE(store.UseWorkDataForTriangleDeviation() && store.UseWorkDataForTriangleDeviation());
  EXPECT_EQ(mesh.set.GetWorkDataCount(), 1u);
  EXPECT_EQ(store.GetTriangleDeviation(mesh.triangle(0)), 0.0f);
  EXPECT_EQ(store.ClearTriangleDeviation(mesh.triangle(2)), 2.5f);
  EXPECT_EQ(store.GetTriangleDeviation(mesh.triangle(2)), 2.5f);

  EXPECT_TRUE(store.ClearAllTriangleDeviation());
  EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
  EXPECT_TRUE(store.SetTriangleDeviation(mesh.triangle(2), 1.0f));
}

}  // namespace
