#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/Attributes.h"
#include "kernel/Queries.h"
#include "mh_util/MhException.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using Util = MhwBaseSurfaceTestUtil;

TEST(FillingFaceParameters, ComeBackToSixDigitsAndRefuseOtherVersions) {
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "parameters.txt";
  ASSERT_EQ(Util::WriteFillingFacesInputData(path, -1, 0.123456789), 0);
  EXPECT_EQ(mhtest::ReadFile(path), "1\n-1\n0.123457\n");
  double first = 5, second = 5;
  EXPECT_EQ(Util::ReadFillingFacesInputData(path, &first, &second), 1);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, 0.123457);
  EXPECT_EQ(Util::ReadFillingFacesInputData(path, nullptr, nullptr), 1);

  first = 5;
  EXPECT_EQ(Util::ReadFillingFacesInputData(folder / "missing.txt", &first, &second), 0);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(Util::WriteFillingFacesInputData(folder / "missing/parameters.txt", 1, 2), 1);
  for (const char* text : {"2\n1\n2\n", "0\n1\n2\n", "1\n1\n", "1\nx\n2\n", "1", ""}) {
    EXPECT_THROW(Util::ReadFillingFacesInputData(folder.Write("bad.txt", text), &first, &second), MhException) << text;
  }
}

TEST(CasePoints, ComeThreeNumbersToAPoint) {
  const mhtest::ScratchFolder folder;
  std::vector<_fw_vec> points;
  Util::ReadBranchCut(folder.Write("cut.txt", "1 2 3\n4 5 6 7\n"), points);
  EXPECT_EQ(points, (std::vector<_fw_vec>{{1, 2, 3}, {4, 5, 6}}));
  Util::ReadFilletCorner(folder.Write("corner.txt", "1.5 -2 3e2"), points);
  EXPECT_EQ(points, (std::vector<_fw_vec>{{1.5, -2, 300}}));
  EXPECT_THROW(Util::ReadBranchCut(folder.Write("word.txt", "1 2 x 4"), points), MhException);
  EXPECT_THROW(Util::ReadFilletCorner(folder / "missing.txt", points), MhException);
}

class CaseLoops : public mhtest::BrepTest {
 protected:
  CaseLoops() {
    for (const mhtest::Side& side : mhtest::NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})) {
      m_edges.push_back(side.edge);
    }
  }

  /// Two loops that share the second edge, used against its direction in the second.
  std::vector<Util::Loop> Loops() const {
    ZarEdgeSequence first, second, third;
    first.AddEdge(ZarEdgeDir(m_edges[0], YX_DIR_FORWARD));
    first.AddEdge(ZarEdgeDir(m_edges[1], YX_DIR_FORWARD));
    second.AddEdge(ZarEdgeDir(m_edges[2], YX_DIR_AGAINST));
    third.AddEdge(ZarEdgeDir(m_edges[1], YX_DIR_AGAINST));
    third.AddEdge(ZarEdgeDir(m_edges[3], YX_DIR_FORWARD));
    return {{first, second}, {third}};
  }

  void Group(const char* name, const std::vector<_YX_EDGE*>& edges) {
    _YX_ATTR* group = nullptr;
    ASSERT_EQ(yx_CreateBodyGroup(static_cast<long>(edges.size()), edges.data(), name, &group), 0);
  }

  std::vector<_YX_EDGE*> m_edges;
  mhtest::ScratchFolder m_folder;
};

TEST_F(CaseLoops, AreWrittenByEdgeIndexAndReadBackEqual) {
  const std::string loopPath = m_folder / "loops.txt", modelPath = m_folder / "input.wnf";
  ASSERT_TRUE(Util::WriteInputVer3Data(loopPath, modelPath, Loops(), {m_edges[3]}));
  // The shared edge has one index; the groups are gone again.
  EXPECT_EQ(mhtest::ReadFile(loopPath), "2\n2\n0\n1\n1\n1\n1\n2\n-1\n1\n2\n1\n-1\n3\n1\n");
  EXPECT_TRUE(std::filesystem::exists(modelPath));
  std::vector<Util::Loop> none;
  EXPECT_THROW(Util::ReadLoopData(loopPath, 3, none), MhException);

  // Read against a group that holds the edges in the order the case listed them.
  Group("BoundaryEdge", {m_edges[0], m_edges[1], m_edges[2], m_edges[3]});
  std::vector<Util::Loop> loops;
  Util::ReadLoopData(loopPath, 3, loops);
  const std::vector<Util::Loop> expected = Loops();
  ASSERT_EQ(loops.size(), expected.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    ASSERT_EQ(loops[l].size(), expected[l].size());
    for (std::size_t s = 0; s < loops[l].size(); ++s) EXPECT_EQ(loops[l][s].edges(), expected[l][s].edges());
  }
}

TEST_F(CaseLoops, ReadByCountInEarlierVersionsAndRefuseBadIndices) {
  // Without indices the k-th edge of the file is the k-th of the list: here all edges of the body.
  std::vector<Util::Loop> loops;
  Util::ReadLoopData(m_folder.Write("v1.txt", "1\n3\n1\n-1\n1\n"), loops);
  ASSERT_EQ(loops.size(), 1u);
  ASSERT_EQ(loops[0].size(), 1u);
  EXPECT_EQ(loops[0][0].edges(),
            (std::vector<ZarEdgeDir>{ZarEdgeDir(m_edges[0], YX_DIR_FORWARD), ZarEdgeDir(m_edges[1], YX_DIR_AGAINST),
                                     ZarEdgeDir(m_edges[2], YX_DIR_FORWARD)}));
  Group("BoundaryEdge", {m_edges[2], m_edges[3]});
  for (const char* text : {"1\n1\n-1\n1\n", "1\n1\n2\n1\n", "1\n1\nx\n1\n", "1\nx\n"}) {
    try {
      Util::ReadLoopData(m_folder.Write("bad.txt", text), 3, loops);
      ADD_FAILURE() << text;
    } catch (const MhException& error) {
      EXPECT_EQ(error.GetErrorCode(), MhException::MH_VERIFICATION_FAILED) << text;
    }
  }
  Util::ReadLoopData(m_folder.Write("v3.txt", "1\n2\n1\n1\n0\n-1\n"), 3, loops);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0][0].edges(),
            (std::vector<ZarEdgeDir>{ZarEdgeDir(m_edges[3], YX_DIR_FORWARD), ZarEdgeDir(m_edges[2], YX_DIR_AGAINST)}));
  EXPECT_THROW(Util::ReadLoopData(m_folder / "missing.txt", 3, loops), MhException);
}

TEST_F(CaseLoops, FindTheNotG1EdgesOfTheirGroup) {
  std::vector<_YX_EDGE*> notG1{m_edges[0]};
  Util::CollectNotG1Edge(m_body, &notG1);
  EXPECT_TRUE(notG1.empty());
  Group("NotG1Edge", {m_edges[1], m_edges[3]});
  Util::CollectNotG1Edge(m_body, &notG1);
  EXPECT_EQ(notG1, (std::vector<_YX_EDGE*>{m_edges[1], m_edges[3]}));
  Group("NotG1Edge", {m_edges[2]});
  const mhtest::CapturedLog log;
  Util::CollectNotG1Edge(m_body, &notG1);
  EXPECT_TRUE(notG1.empty());
  EXPECT_TRUE(log.Contains("vpzGroup.size() <= 1"));
}

TEST_F(CaseLoops, WithoutEdgesFailAfterWritingTheLoops) {
  const std::string loopPath = m_folder / "empty.txt";
  EXPECT_FALSE(Util::WriteInputVer3Data(loopPath, m_folder / "empty.wnf", {{ZarEdgeSequence()}}, {}));
  EXPECT_EQ(mhtest::ReadFile(loopPath), "1\n0\n");
  EXPECT_FALSE(Util::WriteInputVer3Data(m_folder / "missing/loops.txt", m_folder / "x.wnf", Loops(), {}));
  EXPECT_TRUE(Util::WriteInputVer2Wnf(m_folder / "edges.wnf", m_edges));
  EXPECT_TRUE(std::filesystem::exists(m_folder / "edges.wnf"));
}

class CaseBorder : public CaseLoops {
 protected:
  CaseBorder() : m_mesh(mhtest::Grid(10, 10, 1.0)), m_model(m_mesh, false) {}

  long Create(const std::vector<Util::Loop>& loops) {
    return Util::CreateBoundaryBE(m_tolerances, 0.01, 1.0, &m_mesh.set, m_model, loops, m_loops);
  }

  const double m_tolerances[3] = {1e-5, 1e-12, 0.005};
  mhtest::Mesh m_mesh;
  MhwReverseData m_model;
  std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>> m_loops;
};

TEST_F(CaseBorder, MakesFourBorderEdgesOfASquare) {
  for (const long direction : {YX_DIR_FORWARD, YX_DIR_AGAINST}) {
    ZarEdgeSequence sequence;
    if (direction == YX_DIR_FORWARD) {
      for (_YX_EDGE* edge : m_edges) sequence.AddEdge(ZarEdgeDir(edge, YX_DIR_FORWARD));
    } else {
      for (auto it = m_edges.rbegin(); it != m_edges.rend(); ++it) sequence.AddEdge(ZarEdgeDir(*it, YX_DIR_AGAINST));
    }
    m_loops.clear();
    const std::size_t before = m_model.ModifyBoundaryEdgeArray().size();
    ASSERT_EQ(Create({{sequence}}), 0) << direction;
    ASSERT_EQ(m_loops.size(), 1u);
    ASSERT_EQ(m_loops[0].size(), 4u);
    for (const MhwBaseRegion::BoundaryEdgeIDDir& entry : m_loops[0]) {
      EXPECT_EQ(entry.IsForward(), direction == YX_DIR_FORWARD);
      const MhwReverseData::BoundaryEdge& edge = m_model.GetBoundaryEdge(entry.GetBoundaryEdgeID());
      EXPECT_EQ(edge.GetType(), MhwReverseData::BoundaryEdge::Border);
      EXPECT_EQ(edge.GetBorderEdgeID(), entry.GetBoundaryEdgeID());
      double length = 0;
      edge.GetPolyline().CalcLength(length);
      EXPECT_NEAR(length, 10, 1e-6);
      // The polyline runs with the kernel edge.
      Vec3 start{}, end{};
      _nw_curv* curve = nullptr;
      ASSERT_EQ(yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve), 0);
      ASSERT_EQ(gm_GetNbcTerminals(m_tolerances, curve, 0, start, end), 0);
      EXPECT_LT(Distance(edge.GetPolyline().front().point(), start), 1e-6);
    }
    EXPECT_EQ(m_model.ModifyBoundaryEdgeArray().size(), before + 4);
  }
  // A loop far from every free edge finds none.
  ZarEdgeSequence far;
  for (const mhtest::Side& side : mhtest::NewPolygon({{0, 0, 50}, {10, 0, 50}, {10, 10, 50}})) {
    far.AddEdge(ZarEdgeDir(side.edge, YX_DIR_FORWARD));
  }
  EXPECT_EQ(Create({{far}}), 2);
}

}  // namespace
