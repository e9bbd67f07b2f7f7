#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/model/BoundaryEdgeReferenceIndex.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

using Pairs = std::vector<std::pair<long, bool>>;
using Uses = std::vector<std::pair<long, bool>>;

Uses UsesOf(const MhwBaseRegion::Loop& loop) {
  Uses uses;
  for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) uses.emplace_back(use.GetBoundaryEdgeID(), use.IsForward());
  return uses;
}

class Ids : public testing::Test {
 protected:
  Ids() {
    for (int i = 0; i < 14; ++i) m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Rterminal);
    m_model.CreateBaseRegion().AddBoundaryEdgeIDDirArray({{7, true}, {9, false}, {9, true}});
    MhwFillet fillet;
    fillet.SetRTerminalEdgeIDPairArray(0, {{9, true}, {3, true}});
    fillet.SetFTerminalEdgeIDPairArray(1, {{9, false}});
    m_model.ModifyFilletArray().push_back(fillet);
    MhwVertexBlend blend;
    blend.AddBoundaryEdgeLoop();
    blend.SetBoundaryEdgeIDArray(0, {{2, true}, {9, true}});
    m_model.InsertVertexBlend(4, blend);
    m_model.ModifyBorderEdgeArray().emplace_back();
    m_model.ModifyBorderEdgeArray()[0].SetBoundaryEdgeIDArray({9, 1, 9});
  }

  Uses Region() const { return UsesOf(m_model.GetBaseRegionArray()[0].GetBoundaryEdgeIDDirArrayArray()[0]); }
  const MhwFillet& Fillet() const { return m_model.GetFilletArray()[0]; }
  const std::vector<long>& Border() const { return m_model.GetBorderEdgeArray()[0].GetBoundaryEdgeIDArray(); }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(2, 2));
  MhwMultiTriangle m_wrapper{m_mesh};
  MhwReverseData m_model{m_wrapper, false};
};

TEST_F(Ids, AReplacedEdgeIsFollowedEverywhereAndReversedAgainstIt) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {12, 13}, {}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}, {13, false}, {12, false}, {12, true}, {13, true}}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{12, true}, {13, true}, {3, true}}));
  EXPECT_EQ(Fillet().GetFTerminalEdgeIDPairArray(1), (Pairs{{13, false}, {12, false}}));
  EXPECT_EQ(m_model.GetVertexBlendMap().at(4).GetBoundaryEdgeIDArray(0), (Pairs{{2, true}, {12, true}, {13, true}}));
  EXPECT_EQ(Border(), (std::vector<long>{12, 13, 1, 12, 13}));
}

TEST_F(Ids, TheDirectionsOfTheNewEdgesTurnWithTheReference) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {12, 13}, {true, false}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}, {13, true}, {12, false}, {12, true}, {13, false}}));
}

TEST_F(Ids, AnEdgeWithoutReplacementDropsOutAndBadDirectionsAreRefused) {
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {}, {}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{3, true}}));
  EXPECT_TRUE(Fillet().GetFTerminalEdgeIDPairArray(1).empty());
  EXPECT_EQ(Border(), (std::vector<long>{1}));

  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 1, {10, 11}, {true}), 1);
  EXPECT_TRUE(log.Contains("invalid input"));
  EXPECT_EQ(Border(), (std::vector<long>{10, 11}));
}

TEST_F(Ids, ARefusedReplacementLeavesTheOtherRecordsForTheNextOne) {
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {12, 13}, {true}), 1);
  EXPECT_EQ(Border(), (std::vector<long>{12, 13, 1, 12, 13}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{9, true}, {3, true}}));

  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, 9, {14}, {}), 0);
  EXPECT_EQ(Region(), (Uses{{7, true}, {14, false}, {14, true}}));
  EXPECT_EQ(Fillet().GetRTerminalEdgeIDPairArray(0), (Pairs{{14, true}, {3, true}}));
  EXPECT_EQ(Fillet().GetFTerminalEdgeIDPairArray(1), (Pairs{{14, false}}));
  EXPECT_EQ(m_model.GetVertexBlendMap().at(4).GetBoundaryEdgeIDArray(0), (Pairs{{2, true}, {14, true}}));
}

TEST_F(Ids, MergedDuplicatesHandTheirFilletSideAndBorderKindToTheKeptEdge) {
  using BoundaryEdge = MhwReverseData::BoundaryEdge;
  // Kept edge 9 runs from boundary vertex 0 to 1 between two base regions; edge 12 runs back from 1 to 0 with a
  // fillet on its side 1, which is side 0 of the kept edge; edge 13 runs along it and lies on a border edge.
  m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const auto connect = [&](long id, long start, long end) {
    m_model.ModifyBoundaryEdge(id).SetConnectedBoundaryVertexID(0, start, m_model);
    m_model.ModifyBoundaryEdge(id).SetConnectedBoundaryVertexID(1, end, m_model);
  };
  connect(9, 0, 1);
  connect(12, 1, 0);
  connect(13, 0, 1);
  m_model.ModifyBoundaryEdge(9).SetRegion(0, MhwReverseDataDef::BaseRegion, 0);
  m_model.ModifyBoundaryEdge(9).SetRegion(1, MhwReverseDataDef::BaseRegion, 1);
  m_model.ModifyBoundaryEdge(12).SetRegion(1, MhwReverseDataDef::Fillet, 0);
  m_model.ModifyBoundaryEdge(13).SetRegion(0, MhwReverseDataDef::VertexBlend, 4);
  m_model.ModifyBoundaryEdge(13).SetType(BoundaryEdge::Border);
  m_model.ModifyBoundaryEdge(13).SetBorderEdgeID(0);
  m_model.ModifyBaseRegionArray()[0].ModifyBoundaryEdgeIDDirArrayArray()->at(0) = {{12, true}, {13, false}};

  ASSERT_EQ(MhwReverseUtil::MergeBoundaryEdges(m_model, 9, {12, 13}), 0);
  const BoundaryEdge& kept = m_model.GetBoundaryEdge(9);
  EXPECT_EQ(kept.GetRegionType(0), MhwReverseDataDef::Fillet);
  EXPECT_EQ(kept.GetRegionID(0), 0);
  EXPECT_EQ(kept.GetRegionType(1), MhwReverseDataDef::BaseRegion);
  EXPECT_EQ(kept.GetType(), BoundaryEdge::Border);
  EXPECT_EQ(kept.GetBorderEdgeID(), 0);
  EXPECT_TRUE(m_model.GetBoundaryEdge(12).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(13).IsInvalid());
  EXPECT_EQ(Region(), (Uses{{9, false}, {9, false}}));
}

/// Every list of the records that name boundary edges, in one text, for comparing two models.
std::string ListsOf(const MhwReverseData& model) {
  std::string text;
  const auto pairs = [&](const std::vector<std::pair<long, bool>>& list) {
    for (const auto& [id, forward] : list) text += std::to_string(id) + (forward ? "+ " : "- ");
    text += "|";
  };
  for (const MhwReverseData::BorderEdge& border : model.GetBorderEdgeArray()) {
    for (const long id : border.GetBoundaryEdgeIDArray()) text += std::to_string(id) + " ";
    text += "|";
  }
  text += "\n";
  for (const MhwFillet& fillet : model.GetFilletArray()) {
    for (long k = 0; k < 2; ++k) pairs(fillet.GetRTerminalEdgeIDPairArray(k));
    for (long k = 0; k < 2; ++k) pairs(fillet.GetFTerminalEdgeIDPairArray(k));
  }
  text += "\n";
  for (const auto& [key, blend] : model.GetVertexBlendMap()) {
    text += std::to_string(key) + ":";
    for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop) pairs(blend.GetBoundaryEdgeIDArray(loop));
  }
  text += "\n";
  for (const MhwBaseRegion& region : model.GetBaseRegionArray()) {
    for (const MhwBaseRegion::Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) pairs(UsesOf(loop));
  }
  return text;
}

/// What a run of replacements and edits gave after each step: the result of the replacement, or -1 for an edit, and
/// the lists.
using Transcript = std::vector<std::pair<long, std::string>>;

/// A long run of replacements mixed with every kind of edit of the records, drawn from a fixed seed so that two runs
/// on alike models do alike things. With `searchAll` the index is rebuilt before each replacement, as though each
/// looked through all records.
Transcript ReplaceAndEdit(MhwReverseData& model, bool searchAll) {
  constexpr long kIds = 16;
  Random random(7);
  const auto id = [&] { return static_cast<long>(random.Index(kIds)); };
  const auto pairList = [&] {
    Pairs list(random.Index(4));
    for (auto& pair : list) pair = {id(), random.Index(2) == 0};
    return list;
  };
  const auto fillet = [&] {
    MhwFillet made;
    for (long k = 0; k < 2; ++k) made.SetRTerminalEdgeIDPairArray(k, pairList());
    made.SetFTerminalEdgeIDPairArray(static_cast<long>(random.Index(2)), pairList());
    return made;
  };
  const auto blend = [&] {
    MhwVertexBlend made;
    for (std::size_t k = random.Index(3); k-- > 0;) made.SetBoundaryEdgeIDArray(made.AddBoundaryEdgeLoop(), pairList());
    return made;
  };

  // Records made before the run, swapped in later: that changes no list, and must be noticed all the same.
  std::vector<MhwFillet> spareFillets;
  std::map<long, MhwVertexBlend> spareBlends;
  for (int k = 0; k < 3; ++k) {
    spareFillets.push_back(fillet());
    spareBlends.emplace(k, blend());
  }
  model.ModifyBorderEdgeArray().resize(3);

  Transcript transcript;
  for (int step = 0; step < 600; ++step) {
    long code = -1;
    const std::size_t choice = random.Index(12);
    if (choice < 6) {
      const long oldId = id();
      std::vector<long> newIds(random.Index(3));
      for (long& newId : newIds) newId = id();
      std::vector<bool> newForward;
      if (random.Index(3) != 0) {
        newForward.resize(random.Index(8) == 0 ? newIds.size() + 1 : newIds.size());
        for (std::size_t k = 0; k < newForward.size(); ++k) newForward[k] = random.Index(2) == 0;
      }
      if (searchAll) model.ModifyBoundaryEdgeReferenceIndex().Suspend();
      code = MhwReverseUtil::MaintenanceBoundaryEdgeID(model, oldId, newIds, newForward);
      // A refusal rewrites the border edges only; the same edge is then replaced for good.
      if (code == 1) {
        if (searchAll) model.ModifyBoundaryEdgeReferenceIndex().Suspend();
        code = 10 + MhwReverseUtil::MaintenanceBoundaryEdgeID(model, oldId, newIds, {});
      }
    } else if (choice == 6) {
      const std::size_t border = random.Index(3);
      model.ModifyBorderEdgeArray()[border].SetBoundaryEdgeIDArray({id(), id()});
    } else if (choice == 7) {
      model.ModifyFilletArray().push_back(fillet());
    } else if (choice == 8) {
      // Erased from the front, so that the others move down; or the arrays swapped for the spares.
      if (random.Index(2) == 0 && !model.GetFilletArray().empty()) {
        model.ModifyFilletArray().erase(model.ModifyFilletArray().begin());
      } else {
        model.ModifyFilletArray().swap(spareFillets);
        model.ModifyVertexBlendMap().swap(spareBlends);
      }
    } else if (choice == 9) {
      const long key = id();
      if (random.Index(3) == 0) {
        model.ModifyVertexBlendMap().erase(key);
      } else {
        model.InsertVertexBlend(key, blend());
      }
    } else if (choice == 10) {
      MhwBaseRegion::Loop uses;
      for (const auto& [edge, forward] : pairList()) uses.emplace_back(edge, forward);
      const std::size_t region = random.Index(model.GetBaseRegionArray().size() + 1);
      if (region == model.GetBaseRegionArray().size()) {
        model.CreateBaseRegion().AddBoundaryEdgeIDDirArray(uses);
      } else {
        model.ModifyBaseRegion(static_cast<int>(region)).ModifyBoundaryEdgeIDDirArrayArray()->push_back(uses);
      }
    } else {
      const Pairs list = pairList();
      if (!model.GetVertexBlendMap().empty()) {
        MhwVertexBlend& first = model.ModifyVertexBlendMap().begin()->second;
        if (first.GetBoundaryEdgeLoopNum() > 0) first.ModifyBoundaryEdgeIDArray(0) = list;
      }
    }
    transcript.emplace_back(code, ListsOf(model));
    // Replacements by two edges make the lists grow: start afresh now and then.
    if (transcript.back().second.size() > 2000) {
      model.ModifyFilletArray().clear();
      model.ModifyVertexBlendMap().clear();
      for (MhwBaseRegion& region : model.ModifyBaseRegionArray()) region.Clear();
    }
  }
  return transcript;
}

// The maintenance keeps an index of where each edge is named and rebuilds it only when the records changed otherwise.
// A model that keeps its index through a long run must give, step by step, what one that searches all records gives.
TEST(IdsIndex, ReplacementsGiveWhatAFullSearchGivesThroughEditsOfTheRecords) {
  tbx::TbmTriangleSet meshes[2] = {MeshOf(Grid(2, 2)), MeshOf(Grid(2, 2))};
  MhwMultiTriangle wrappers[2] = {MhwMultiTriangle(meshes[0]), MhwMultiTriangle(meshes[1])};
  const CapturedLog log;
  // One run after the other: any change of a list anywhere has every index rebuilt, so the runs must not interleave.
  Transcript kept;
  {
    MhwReverseData model(wrappers[0], false);
    kept = ReplaceAndEdit(model, false);
  }
  MhwReverseData model(wrappers[1], false);
  const Transcript searched = ReplaceAndEdit(model, true);

  ASSERT_EQ(kept.size(), searched.size());
  long replacements = 0;
  long refused = 0;
  for (std::size_t step = 0; step < kept.size(); ++step) {
    ASSERT_EQ(kept[step], searched[step]) << "after step " << step;
    replacements += kept[step].first == 0 ? 1 : 0;
    refused += kept[step].first == 10 ? 1 : 0;
  }
  EXPECT_GT(replacements, 250);
  EXPECT_GT(refused, 5);
  // The run must have had something to replace: the lists still name edges at the end.
  EXPECT_NE(kept.back().second.find_first_of("0123456789"), std::string::npos);
}

}  // namespace
