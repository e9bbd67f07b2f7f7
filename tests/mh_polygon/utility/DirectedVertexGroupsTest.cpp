#include <gtest/gtest.h>

#include "mh_polygon/MhDirectedVertexGroups.h"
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
