#include <gtest/gtest.h>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"

using namespace mhtest;

namespace {

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge(ZarEdgeDir(side.edge, side.direction));
  return sequence;
}

_YX_VERTEX* StartOf(const Side& side) {
  _YX_VERTEX* vertex = nullptr;
  yx_GetEdgeStartVertex(side.edge, &vertex);
  return vertex;
}

class RecoverPatch : public BrepTest {};

TEST_F(RecoverPatch, LoopsComeBackAsTheyWentIn) {
  const MhwRecoverPatch::Ptr patch = MhwRecoverPatch::Create(4, 2);
  EXPECT_EQ(patch->m_nRegionID, 4);
  EXPECT_EQ(patch->m_nPatchID, 2);
  std::vector<ZarEdgeSequence> loops(1);
  EXPECT_EQ(patch->GetLoops(loops), 0);
  EXPECT_EQ(loops.size(), 1U);
  EXPECT_EQ(patch->AddLoop(ZarEdgeSequence()), 1);

  Sides square = NewPolygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  square[1].direction = YX_DIR_AGAINST;
  ASSERT_EQ(patch->AddLoop(SequenceOf(square)), 0);
  loops.clear();
  ASSERT_EQ(patch->GetLoops(loops), 0);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_EQ(loops.front().edges(), SequenceOf(square).edges());

  // The loops go with the patch; the edges stay.
  patch->ClearLoops();
  EXPECT_TRUE(patch->m_vpzLoop.empty());
  KernelArray<_YX_EDGE*> edges;
  yx_GetAllElement(m_body, YX_ALL_EDGE, edges.countOut(), edges.out());
  EXPECT_EQ(edges.size(), 4U);
}

TEST_F(RecoverPatch, ASeamSplitsALoopIntoTheLoopsItJoins) {
  const Sides outer = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides inner = NewPolygon({{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}});
  const Side seam{NewLine(StartOf(outer[0]), StartOf(inner[0]))};
  Sides round = outer;
  round.push_back(seam);
  round.insert(round.end(), inner.begin(), inner.end());
  round.push_back({seam.edge, YX_DIR_AGAINST});

  bool removed = false;
  std::vector<ZarEdgeSequence> loops;
  std::set<long> seams;
  EXPECT_EQ(MhwRecoverPatch::RemoveSeamEdge(SequenceOf(outer), &removed, loops, seams), 0);
  EXPECT_FALSE(removed);
  EXPECT_TRUE(loops.empty());
  EXPECT_TRUE(seams.empty());

  ASSERT_EQ(MhwRecoverPatch::RemoveSeamEdge(SequenceOf(round), &removed, loops, seams), 0);
  EXPECT_TRUE(removed);
  ASSERT_EQ(loops.size(), 2U);
  EXPECT_EQ(loops[0].edges(), SequenceOf(outer).edges());
  EXPECT_EQ(loops[1].edges(), SequenceOf(inner).edges());
  EXPECT_TRUE(loops[0].IsClosed());
  long seamIndex = -1;
  yx_getidx(seam.edge, &seamIndex);
  EXPECT_EQ(seams, std::set<long>{seamIndex});

  // Nothing but seams: one empty loop, which a patch refuses.
  loops.clear();
  ASSERT_EQ(MhwRecoverPatch::RemoveSeamEdge(SequenceOf({seam, seam}), &removed, loops, seams), 0);
  EXPECT_TRUE(removed);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_TRUE(loops.front().IsEmpty());
  EXPECT_EQ(MhwRecoverPatch::Create(0, 0)->AddLoop(loops.front()), 1);
}

}  // namespace
