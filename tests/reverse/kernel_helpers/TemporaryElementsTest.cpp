#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhException.h"
#include "reverse/ZarAutoNewElementDeleter.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarTempElementGroup.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

class TemporaryElements : public BrepTest {
 protected:
  TemporaryElements() {
    for (const Side& side : NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}})) {
      m_square.AddEdge({side.edge, side.direction});
    }
  }

  /// Groups and markers alike are attributes of this one type.
  long CountTemporaryAttributes() const {
    KernelArray<_YX_ATTR*> attributes;
    EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_ATTR_TEMP_GROUP, attributes.countOut(), attributes.out()), 0);
    return static_cast<long>(attributes.size());
  }

  std::vector<_YX_EDGE*> IsolatedEdges() const {
    KernelArray<_YX_EDGE*> edges;
    EXPECT_EQ(yx_CollectIsolateEdgeInBody(m_body, edges.countOut(), edges.out()), 0);
    return {edges.begin(), edges.end()};
  }

  ZarEdgeSequence m_square;
};

// ---- Groups ----

TEST_F(TemporaryElements, AGroupFollowsItsMembersAndLeavesThemBehind) {
  std::vector<_YX_EDGE*> edges = m_square.EdgeHandles();
  ZarTempEdgeGroup::Ptr group = ZarTempEdgeGroup::Create({edges[0], edges[1]});
  ASSERT_TRUE(group);
  EXPECT_EQ(group->GetAllElement(), (std::vector<_YX_EDGE*>{edges[0], edges[1]}));
  EXPECT_TRUE(group->IsInclude(edges[1]));
  EXPECT_FALSE(group->IsInclude(edges[2]));

  // The halves of a split member are members.
  _YX_EDGE *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(edges[0], 0.5, 1e-3, &first, &second), 0);
  EXPECT_TRUE(group->IsInclude(first) && group->IsInclude(second));
  EXPECT_EQ(group->GetAllElement().size(), 3u);

  group->SetElement(2, &edges[2]);
  EXPECT_EQ(group->GetAllElement(), (std::vector<_YX_EDGE*>{edges[2], edges[3]}));
  EXPECT_FALSE(group->IsInclude(first));
  EXPECT_TRUE(first->IsValid());
  EXPECT_EQ(CountTemporaryAttributes(), 1);

  ZarTempEdgeGroup::Ptr copy = group;
  group.Reset();
  EXPECT_EQ(CountTemporaryAttributes(), 1);
  copy.Reset();
  EXPECT_EQ(CountTemporaryAttributes(), 0);
  EXPECT_TRUE(edges[2]->IsValid() && edges[3]->IsValid());
}

TEST_F(TemporaryElements, AnEmptyGroupHasNoAttributeUntilItsFirstMember) {
  ZarTempEdgeGroup::Ptr group = ZarTempEdgeGroup::Create(std::vector<_YX_EDGE*>{});
  long count = 7;
  std::vector<_YX_EDGE*> stale = m_square.EdgeHandles();
  _YX_EDGE** members = stale.data();
  group->GetAllElement(&count, &members);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(members, nullptr);
  EXPECT_FALSE(group->IsInclude(m_square[0].GetEdge()));
  group->AddElement(nullptr);
  EXPECT_EQ(group->attribute(), nullptr);

  group->AddElement(m_square[0].GetEdge());
  group->AddElement(m_square[0].GetEdge());
  ASSERT_NE(group->attribute(), nullptr);
  EXPECT_EQ(group->GetAllElement(), (std::vector<_YX_EDGE*>{m_square[0].GetEdge()}));
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_GetElementBody(group->attribute(), &body), 0);
  EXPECT_EQ(body, m_body);

  group->DeleteAttr();
  EXPECT_EQ(group->attribute(), nullptr);
  EXPECT_EQ(CountTemporaryAttributes(), 0);
}

TEST_F(TemporaryElements, AGroupCannotSpanTwoBodies) {
  _YX_BODY* other = nullptr;
  ASSERT_EQ(yx_addbdy(2, -1, -1, &other), 0);
  ASSERT_EQ(yx_SetCurrentBody(other), 0);
  _YX_EDGE* elsewhere = NewLine(NewVertex({0, 0, 9}), NewVertex({1, 0, 9}));
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);

  _YX_EDGE* edges[] = {m_square[0].GetEdge(), elsewhere};
  _YX_ATTR* attribute = nullptr;
  const CapturedLog log;
  EXPECT_EQ(ZarTempElementGroupBase::CreateTempElementGroup(2, edges, &attribute), 99);
  EXPECT_EQ(attribute, nullptr);
  EXPECT_TRUE(log.Contains("yx_GetElementBody"));
  EXPECT_THROW(ZarTempEdgeGroup::Create(2, edges), tbx::TbuException);
  EXPECT_EQ(ZarTempElementGroupBase::CreateTempElementGroup(1, edges, nullptr), 99);
}

TEST_F(TemporaryElements, DeletingTheFacesOfAGroupGoesOnPastARefusal) {
  const Faces box = BoxBody({2, 3, 4});
  ZarTempFaceGroup::Ptr faces = ZarTempFaceGroup::Create();
  faces->AddElement(static_cast<long>(box.size()), box.data());
  ASSERT_EQ(yx_delfac(0, box[2]), 0);  // The kernel refuses a deleted face.
  faces->DeleteAllFace(true, 0);
  for (_YX_FACE* face : box) EXPECT_FALSE(face->IsValid());
  EXPECT_EQ(faces->attribute(), nullptr);
  EXPECT_EQ(CountTemporaryAttributes(), 0);
}

// ---- Sequences kept in the model ----

TEST_F(TemporaryElements, ARecordedLoopFollowsASplitOfItsEdge) {
  const TempZarEdgeSequence recorded(m_square);
  std::vector<ZarEdgeSequence> loops;
  ASSERT_EQ(recorded.Get(&loops), 0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges(), m_square.edges());

  ZarEdgeSequence working = m_square;
  _YX_VERTEX* middle = nullptr;
  ASSERT_EQ(working.BreakEdge(0, 0.5, -1, &middle, nullptr), 0);
  const CapturedLog log;
  EXPECT_EQ(m_square[0].GetEdge(), nullptr);
  ASSERT_EQ(recorded.Get(&loops), 0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].CountEdge(), 5);
  EXPECT_TRUE(loops[0].IsValidLoop());
  EXPECT_EQ(loops[0].edges(), working.edges());
  EXPECT_EQ(loops[0].GetVertexId(middle), 1);
}

TEST_F(TemporaryElements, AReversedRecordKeepsItsDirection) {
  m_square.Reverse();
  const TempZarEdgeSequence recorded(m_square);
  ZarEdgeSequence working = m_square;
  ASSERT_EQ(working.BreakEdge(2, 0.25, -1, nullptr, nullptr), 0);
  std::vector<ZarEdgeSequence> loops;
  ASSERT_EQ(recorded.Get(&loops), 0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges(), working.edges());
  for (const ZarEdgeDir& edge : loops[0]) EXPECT_EQ(edge.m_dir, YX_DIR_AGAINST);
}

TEST_F(TemporaryElements, RecordsThatNoLongerChainGiveEveryChainOfTheMarkedEdges) {
  // Recorded out of order: the markers no longer follow each other, but their edges still close a loop, which then
  // starts after the edge made first.
  const TempZarEdgeSequence shuffled(ZarEdgeSequence({m_square[0], m_square[2], m_square[1], m_square[3]}));
  std::vector<ZarEdgeSequence> loops;
  const CapturedLog log;
  ASSERT_EQ(shuffled.Get(&loops), 0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges(), (std::vector<ZarEdgeDir>{m_square[1], m_square[2], m_square[3], m_square[0]}));

  // Two edges apart from each other, and one marker over two pieces.
  const TempZarEdgeSequence apart(ZarEdgeSequence({m_square[2], m_square[0]}));
  ASSERT_EQ(apart.Get(&loops), 0);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].edges(), std::vector<ZarEdgeDir>{m_square[0]});
  EXPECT_EQ(loops[1].edges(), std::vector<ZarEdgeDir>{m_square[2]});
  EXPECT_FALSE(log.Contains("st_ExtractOneSequence"));

  EXPECT_EQ(apart.Get(nullptr), 99);
  EXPECT_TRUE(log.Contains("Verification failed: !pvzNewLoops != NULL"));
}

TEST_F(TemporaryElements, MarkersGoWithTheRecordAndAfterAFailedOne) {
  {
    const TempZarEdgeSequence recorded(m_square);
    EXPECT_EQ(CountTemporaryAttributes(), 4);
    const TempZarEdgeSequence empty{ZarEdgeSequence()};
    std::vector<ZarEdgeSequence> loops{m_square};
    EXPECT_EQ(empty.Get(&loops), 0);
    EXPECT_TRUE(loops.empty());
  }
  EXPECT_EQ(CountTemporaryAttributes(), 0);

  // The third edge is gone when its marker is made.
  ZarEdgeSequence broken = m_square;
  ASSERT_EQ(yx_dlegal(m_square[2].GetEdge()), 0);
  const CapturedLog log;
  EXPECT_THROW(TempZarEdgeSequence{broken}, MhException);
  EXPECT_EQ(CountTemporaryAttributes(), 0);
}

TEST_F(TemporaryElements, AnEdgeDeletedBehindTheMarkersIsNeverFollowed) {
  const TempZarEdgeSequence recorded(m_square);
  ASSERT_EQ(yx_dlegal(m_square[1].GetEdge()), 0);
  std::vector<ZarEdgeSequence> loops;
  ASSERT_EQ(recorded.Get(&loops), 0);
  // The rest of the loop, as one open chain from the edge after the gap.
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges(), (std::vector<ZarEdgeDir>{m_square[2], m_square[3], m_square[0]}));
  EXPECT_TRUE(loops[0].Validate());
}

// ---- The guard against wire edges left behind ----

TEST_F(TemporaryElements, TheGuardDeletesOnlyNewWireEdges) {
  _YX_EDGE* before = NewLine(NewVertex({0, 0, 5}), NewVertex({9, 0, 5}));
  _YX_EDGE *beforeFirst = nullptr, *beforeSecond = nullptr;
  _YX_EDGE* leftover = nullptr;
  Sides wall;
  {
    const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> guard;
    leftover = NewLine(NewVertex({0, 0, 7}), NewVertex({1, 0, 7}));
    wall = NewPolygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    NewFace(PlaneThrough({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), {wall});
    ASSERT_EQ(yx_Break1EdgeTo2_2(before, 0.5, 1e-3, &beforeFirst, &beforeSecond), 0);
  }
  EXPECT_FALSE(leftover->IsValid());
  EXPECT_TRUE(beforeFirst->IsValid() && beforeSecond->IsValid());
  for (const Side& side : wall) EXPECT_TRUE(side.edge->IsValid());
  EXPECT_EQ(CountTemporaryAttributes(), 0);
  // The square of the fixture was there before, too.
  EXPECT_EQ(IsolatedEdges().size(), 6u);
}

TEST_F(TemporaryElements, TheGuardAlsoCleansUpAfterAnException) {
  _YX_EDGE* leftover = nullptr;
  EXPECT_THROW(
      {
        const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> guard;
        leftover = NewLine(NewVertex({0, 0, 7}), NewVertex({1, 0, 7}));
        throw std::runtime_error("operation failed");
      },
      std::runtime_error);
  EXPECT_FALSE(leftover->IsValid());
  EXPECT_EQ(IsolatedEdges().size(), 4u);
}

TEST_F(TemporaryElements, AGuardThatCannotListTheEdgesReportsAndDoesNotThrow) {
  static std::vector<tbx::TbuErrorLog::Record> chain;
  chain.clear();
  tbx::TbuErrorLog::SetHandler([](const std::vector<tbx::TbuErrorLog::Record>& records) { chain = records; });
  {
    const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> guard;
    // Without a body there are no isolated edges to list.
    ASSERT_EQ(yx_DeleteBody(&m_body), 0);
  }
  tbx::TbuErrorLog::SetHandler(nullptr);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back().function, "ZarAutoNewElementDeleter::~ZarAutoNewElementDeleter");
  EXPECT_EQ(chain.back().id, 99);
  EXPECT_EQ(chain.back().message, "unknown exception");
  EXPECT_TRUE(std::ranges::any_of(chain, [](const auto& record) {
    return record.message == "yx_CollectIsolateEdgeInBody" && record.function == "st_GetIsolateEdge";
  }));
}

}  // namespace
