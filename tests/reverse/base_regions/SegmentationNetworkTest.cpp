#include <gtest/gtest.h>

#include <array>
#include <map>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/base_regions/Segmentation.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Network.h"
#include "support/Shapes.h"

namespace {

using namespace mhns::segmentation;

constexpr double kTol[3] = {1e-5, 1e-12, 0.005};

/// A flat sheet of 8 by 6 cells cut into two domains at x = 4, with the inner separator and the outline as free
/// separators between the two branches where they meet.
class SegmentationNetwork : public mhtest::BrepTest {
 protected:
  SegmentationNetwork() : m_container(mhtest::MeshOf(mhtest::Grid(8, 6))), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
    for (const MhwTriangleP t : m_mesh.triangles()) m_domains[t.centre().x < 4 ? 0 : 1].m_setTriangle.insert(t.index());
    EXPECT_EQ(st_ConstructSeparator(&m_container, m_domains, m_triangleLabels, m_separators), 0);
    std::map<std::pair<long, long>, MhwVertexP> at;
    for (const MhwVertexP v : m_mesh.vertices()) at[{std::lround(v.point().x), std::lround(v.point().y)}] = v;
    MhwPolyline loop;
    for (int x = 0; x < 8; ++x) loop.PushBack(MhwPolygonPoint(at.at({x, 0})));
    for (int y = 0; y < 6; ++y) loop.PushBack(MhwPolygonPoint(at.at({8, y})));
    for (int x = 8; x > 0; --x) loop.PushBack(MhwPolygonPoint(at.at({x, 6})));
    for (int y = 6; y >= 0; --y) loop.PushBack(MhwPolygonPoint(at.at({0, y})));
    for (const long y : {0L, 6L}) {
      Branch branch;
      branch.m_iId = static_cast<int>(m_branches.size());
      branch.m_zPoint = MhwPolygonPoint(at.at({4, y}));
      m_branchMap[at.at({4, y}).index()] = branch.m_iId;
      m_branches.push_back(branch);
    }
    Separator& inner = m_separators.at(0);
    const bool fromBottom = inner.m_zPolyline.front().point().y < 3;
    inner.m_iBranchId = {fromBottom ? 0 : 1, fromBottom ? 1 : 0};
    EXPECT_EQ(st_CreateFreeSeparator(&m_container, loop, {4, 18}, {0, 1}, m_triangleLabels, m_separators, m_branches,
                                     m_branchMap),
              0);
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  DomainMap m_domains;
  TriangleLabelMap m_triangleLabels;
  std::vector<Separator> m_separators;
  std::vector<Branch> m_branches;
  BranchMap m_branchMap;
};

TEST_F(SegmentationNetwork, MakesAnEdgeForEverySeparatorAndOrdersThreeAroundEachBranch) {
  ASSERT_EQ(m_separators.size(), 3u);
  ASSERT_EQ(st_CreateBoundaryVertexFromBranch(m_branchMap, m_model, m_branches), 0);
  SeparatorOfBEMap separatorOfBE;
  ASSERT_EQ(st_CreateBoundaryEdgeFromBranch(kTol, m_branches, m_model, m_separators, separatorOfBE), 0);
  ASSERT_EQ(st_SortSeparatorAroundBranch(kTol, &m_container, m_model, separatorOfBE, m_branchMap, m_branches), 0);
  bool valid = true;
  ASSERT_EQ(st_ValidateSeparator(m_separators, m_branches, valid), 0);
  EXPECT_TRUE(valid);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(separatorOfBE.size(), 3u);
  for (const Branch& branch : m_branches) {
    EXPECT_EQ(branch.m_viSeparatorId.size(), 3u);
    const std::set<int> around(branch.m_viSeparatorId.begin(), branch.m_viSeparatorId.end());
    EXPECT_EQ(around, (std::set<int>{0, 1, 2}));
  }
  // The inner separator leaves the bottom branch; each free one leaves the branch it starts at.
  for (const Separator& separator : m_separators) {
    const MhwReverseData::BoundaryEdge& edge = m_model.GetBoundaryEdge(separator.m_iBEID);
    EXPECT_EQ(edge.GetConnectedBoundaryVertexID(0), m_branches[separator.m_iBranchId[0]].m_iBVID);
    EXPECT_EQ(edge.GetConnectedBoundaryVertexID(1), m_branches[separator.m_iBranchId[1]].m_iBVID);
    for (const Branch& branch : m_branches) {
      for (std::size_t k = 0; k < branch.m_viSeparatorId.size(); ++k) {
        if (branch.m_viSeparatorId[k] != separator.m_iId) continue;
        EXPECT_EQ(branch.m_viSeparatorEnd[k], separator.m_iBranchId[0] == branch.m_iId ? 0 : 1);
      }
    }
  }
  EXPECT_TRUE(m_separators[1].m_bFreeEdge);
  EXPECT_EQ(m_separators[1].m_iDomainId[1], -1);
}

TEST_F(SegmentationNetwork, GivesEachDomainABaseRegionOfOneLoopAndDropsTheLoopAlongTheFreeSide) {
  ASSERT_EQ(st_CreateBoundaryVertexFromBranch(m_branchMap, m_model, m_branches), 0);
  SeparatorOfBEMap separatorOfBE;
  ASSERT_EQ(st_CreateBoundaryEdgeFromBranch(kTol, m_branches, m_model, m_separators, separatorOfBE), 0);
  ASSERT_EQ(st_SortSeparatorAroundBranch(kTol, &m_container, m_model, separatorOfBE, m_branchMap, m_branches), 0);
  std::vector<SeparatorLoop> loops;
  ASSERT_EQ(st_CollectLoopFromNetwork(m_separators, m_branches, loops), 0);
  EXPECT_EQ(loops.size(), 3u) << "two around the domains, one along the free side";

  std::vector<long> ids;
  EXPECT_EQ(
      st_CreateBaseRegionFromSegmentation(kTol, &m_container, m_model, m_separators, m_branches, m_domains, 2, ids), 1)
      << "a second free loop that is not there";
  ids.clear();
  ASSERT_EQ(
      st_CreateBaseRegionFromSegmentation(kTol, &m_container, m_model, m_separators, m_branches, m_domains, 1, ids), 0);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NETWORK_SOUND(m_model);
  for (const int label : {0, 1}) {
    const MhwBaseRegion& region = m_model.GetBaseRegion(m_domains[label].m_iBaseRegionId);
    ASSERT_EQ(region.GetBoundaryEdgeIDDirArrayArray().size(), 1u);
    EXPECT_EQ(region.GetBoundaryEdgeIDDirArrayArray()[0].size(), 2u);
  }
  const MhwReverseData::BoundaryEdge& inner = m_model.GetBoundaryEdge(m_separators[0].m_iBEID);
  EXPECT_EQ(inner.GetRegionID(0), m_domains[m_separators[0].m_iDomainId[0]].m_iBaseRegionId);
  EXPECT_EQ(inner.GetRegionID(1), m_domains[m_separators[0].m_iDomainId[1]].m_iBaseRegionId);
  for (const std::size_t k : {1u, 2u}) {
    const MhwReverseData::BoundaryEdge& free = m_model.GetBoundaryEdge(m_separators[k].m_iBEID);
    EXPECT_EQ(free.GetRegionID(0), m_domains[m_separators[k].m_iDomainId[0]].m_iBaseRegionId);
    EXPECT_LT(free.GetRegionID(1), 0);
  }
}

TEST_F(SegmentationNetwork, ValidationNamesTheFirstDefect) {
  bool valid = true;
  EXPECT_EQ(st_ValidateSeparator(m_separators, m_branches, valid), 0);
  EXPECT_FALSE(valid) << "no edge has been made yet";
  for (Separator& separator : m_separators) separator.m_iBEID = 0;
  for (Branch& branch : m_branches) branch.m_iBVID = 0;
  valid = true;
  st_ValidateSeparator(m_separators, m_branches, valid);
  EXPECT_TRUE(valid);
  m_separators[2].m_iBranchId[1] = m_separators[2].m_iBranchId[0];
  st_ValidateSeparator(m_separators, m_branches, valid);
  EXPECT_FALSE(valid);
  m_separators[2].m_iBranchId = {0, 1};
  m_separators[1].m_iDomainId[1] = 0;
  valid = true;
  st_ValidateSeparator(m_separators, m_branches, valid);
  EXPECT_FALSE(valid);
}

}  // namespace
