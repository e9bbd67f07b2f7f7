#include <gtest/gtest.h>

#include "mh_polygon/MhDirectedVertexGroups.h"
#include "mh_util/MhProgress.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Near.h"

using namespace mhtest;
using namespace mhns;

namespace {

/// Samples on a strip, but for its column 4: along x before column 2, and diagonal from there on.
class DirectedVertexGroups : public testing::Test {
 protected:
  DirectedVertexGroups() {
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      if (vertex.point().x == 4) continue;
      MhDirectedVertex sample(vertex);
      sample.SetExtendDir(Vec3{1, vertex.point().x < 2 ? 0.0 : 0.5, 0}.data());
      m_samples.push_back(sample);
      m_sampleAt[vertex] = sample;
    }
    m_samples.emplace_back();
  }

  std::multiset<size_t> GroupSizes(bool compareCrosses) {
    std::vector<std::vector<MhDirectedVertex>> groups;
    EXPECT_EQ(g_GroupingDirectedVertices(m_samples, compareCrosses, 1, m_sampleAt, groups), 0);
    std::multiset<size_t> sizes;
    for (const auto& group : groups) sizes.insert(group.size());
    return sizes;
  }

  Mesh m_mesh{Grid(5, 1)};
  std::vector<MhDirectedVertex> m_samples;
  std::map<MhwVertexP, MhDirectedVertex> m_sampleAt;
};

TEST_F(DirectedVertexGroups, PartAtGapsAndWhereCrossesDisagree) {
  EXPECT_EQ(GroupSizes(false), (std::multiset<size_t>{2, 8}));
  EXPECT_EQ(GroupSizes(true), (std::multiset<size_t>{2, 4, 4}));
}

TEST(DirectedVertexGrouping, AProgressThatSaysStopLeavesTheGroups) {
  // 10,201 samples, polled at the first and then every 4096.
  Mesh mesh(Grid(100, 100));
  std::vector<MhDirectedVertex> samples;
  std::map<MhwVertexP, MhDirectedVertex> sampleAt;
  for (const MhwVertexP vertex : mesh.vertices()) {
    MhDirectedVertex& sample = samples.emplace_back(vertex);
    sample.SetExtendDir(Vec3{1, 0, 0}.data());
    sampleAt[vertex] = sample;
  }
  const std::vector<std::vector<MhDirectedVertex>> untouched(2);
  for (const long poll : {0L, 2L}) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    const Progress progress;
    std::vector<std::vector<MhDirectedVertex>> groups = untouched;
    EXPECT_EQ(g_GroupingDirectedVertices(samples, true, 1, sampleAt, groups, &progress), -1);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(groups.size(), untouched.size());
  }
  const Host host;
  const Progress progress;
  std::vector<std::vector<MhDirectedVertex>> groups;
  EXPECT_EQ(g_GroupingDirectedVertices(samples, true, 1, sampleAt, groups, &progress), 0);
  EXPECT_EQ(host.polls(), 3);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), samples.size());
}

TEST_F(DirectedVertexGroups, CleaningUndoesQuarterTurns) {
  const std::vector<MhDirectedVertex> original = m_samples;
  for (MhDirectedVertex& sample : m_samples) {
    const int index = sample.m_vertex.index();
    if (index > 0 && index != 5) sample.Rotate(index);
  }
  ASSERT_EQ(g_CleanDirectedVertexCrossDir(&m_mesh.set, m_samples, m_sampleAt), 0);
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_TRUE(IsNear(m_samples[i].m_directions[0], original[i].m_directions[0])) << i;
  }
}

}  // namespace
