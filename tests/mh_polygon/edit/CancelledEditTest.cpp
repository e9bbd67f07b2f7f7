#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "mh_polygon/MhPDQ.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace mhtest {
namespace {

constexpr double kCapRadius = 10;

/// A sphere with a hole where its cap was.
Shape SphereWithoutCap() {
  return Without(Sphere(kCapRadius, 4), [](const Vec3& p) { return p.z > 0.85 * kCapRadius; });
}

/// The free edges of the one hole of a mesh, in order.
std::vector<MhwEdgeP> HoleOf(const Mesh& mesh) {
  const auto free = std::ranges::find_if(mesh.edges(), [](const MhwEdgeP& edge) { return edge.IsFree(); });
  std::vector<MhwEdgeP> loop;
  mesh.FindLoop(*free, loop, false);
  return loop;
}

/// Two squares of side 6 a little apart, the second of finer cells, so that welding them splits edges.
Shape TwoSheets() { return Joined(Grid(6, 6), Moved(Grid(7, 7, 6.0 / 7), {6.005, 0, 0})); }

/// Two squares of six cells a side, 0.8 apart.
Shape SheetsApart() { return Joined(Grid(6, 6), Moved(Grid(6, 6), {6.8, 0, 0})); }

/// The free edges on the facing sides of the two squares, paired.
std::map<MhwEdgeP, MhwEdgeP> FacingPairs(const Mesh& mesh) {
  std::map<MhwEdgeP, MhwEdgeP> pairs;
  for (int row = 0; row < 6; ++row) {
    const MhwEdgeP left = mesh.vertex(7 * row + 6).EdgeTo(mesh.vertex(7 * row + 13));
    const MhwEdgeP right = mesh.vertex(49 + 7 * row).EdgeTo(mesh.vertex(56 + 7 * row));
    pairs.insert({{left, right}, {right, left}});
  }
  return pairs;
}

struct Case {
  const char* name;
  Shape shape;
  std::function<bool(Mesh&)> run;
  /// What the operation leaves attached to a container that had nothing when it ends; a cancel may leave less.
  Attachments left;
  /// The result is closed also when the input is not.
  bool closes = false;
};

TEST(CancelledEdit, LeavesAValidMeshAndOnlyItsOwnNormalsAtTheFirstAMiddleAndTheLastPoll) {
  using M = MhwMultiTriangle;
  const Case cases[] = {
      {"stitch", TwoSheets(), [](Mesh& mesh) { return MhPDQ(mesh).Stitch(0.1, 0.01, nullptr); }, {}},
      {"stitch pairs",
       SheetsApart(),
       [](Mesh& mesh) {
         std::map<MhwEdgeP, MhwEdgeP> pairs = FacingPairs(mesh);
         double range[2] = {0, 100};
         return MhPDQ(mesh).StitchAllEdgePair(pairs, nullptr, range);
       },
       {}},
      {"fill hole",
       SphereWithoutCap(),
       [](Mesh& mesh) {
         std::vector<MhwEdgeP> loop = HoleOf(mesh);
         return mesh.FillHole(loop, true, 4, true, nullptr, true, 20, 50);
       },
       {.triangleNormals = true},
       true},
      {"bilateral denoise",
       Noisy(Grid(20, 20), 0.1),
       [](Mesh& mesh) { return mesh.Denoise(3, 1, false, false, nullptr, nullptr); },
       {.vertexNormals = true, .triangleNormals = true}},
      {"normal filtering",
       Noisy(Sphere(10, 2), 0.3),
       [](Mesh& mesh) { return mesh.DenoiseByNormalFiltering(3, nullptr, M::NF_MEAN); },
       {.triangleNormals = true}},
      {"sharpen",
       Noisy(Box({10, 10, 10}, 6), 0.05),
       [](Mesh& mesh) { return mesh.Sharpen(2, nullptr, M::NF_GAUSSIAN, true, 0); },
       {.triangleNormals = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Topology before = TopologyOf(c.shape);
    bool finished = false;
    Attachments leftByTheWholeRun;
    const std::vector<long> polls = PollsToCancelAt([&] {
      Mesh mesh(c.shape);
      finished = c.run(mesh);
      leftByTheWholeRun = AttachmentsOf(mesh.set);
    });
    ASSERT_TRUE(finished);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(leftByTheWholeRun, c.left);
    for (const long poll : polls) {
      SCOPED_TRACE(poll);
      Mesh mesh(c.shape);
      const Host host(poll);
      EXPECT_FALSE(c.run(mesh));
      EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
      EXPECT_LE(host.polls(), poll + 2) << "went on after the cancel";
      const Shape after = mesh.shape();
      const Topology topology = TopologyOf(after);
      EXPECT_EQ(topology.vertices, static_cast<int>(after.points.size())) << "a vertex without triangles";
      EXPECT_TRUE(!before.sound() || topology.sound()) << topology;
      EXPECT_TRUE(!(before.closed() || c.closes) || topology.closed()) << topology;
      const Attachments attachments = AttachmentsOf(mesh.set);
      EXPECT_EQ(attachments.slots, 0u);
      EXPECT_TRUE(!attachments.vertexNormals || c.left.vertexNormals);
      EXPECT_TRUE(!attachments.triangleNormals || c.left.triangleNormals);
    }
  }
}

TEST(CancelledEdit, KeepsThePairsToStitchThatAreNotYetTaken) {
  for (int poll = 0; poll < 6; ++poll) {
    SCOPED_TRACE(poll);
    Mesh mesh(SheetsApart());
    std::map<MhwEdgeP, MhwEdgeP> pairs = FacingPairs(mesh);
    double range[2] = {0, 100};
    const Host host(poll);
    EXPECT_FALSE(MhPDQ(mesh).StitchAllEdgePair(pairs, nullptr, range));
    // One pair is welded before each poll after the first; the others stay, both ways, with current handles.
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(2 * (6 - poll)));
    EXPECT_EQ(TopologyOf(mesh.shape()).freeEdges, 48 - 2 * poll);
    for (const auto& [edge, other] : pairs) {
      EXPECT_TRUE(edge.IsFree());
      EXPECT_EQ(pairs.at(other), edge);
    }
  }
}

}  // namespace
}  // namespace mhtest
