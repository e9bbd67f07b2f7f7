#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "reverse/model/WalkMesh.h"
#include "support/Mesh.h"

using namespace mhtest;

namespace {

/// Two triangles on a square's diagonal, a fin on the same diagonal, and one more beyond a side: an edge of three
/// triangles, edges of two seen from the first of their list and from the second, and free edges.
Shape Fin() {
  Shape shape;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {2, 0.5, 0}};
  shape.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 4}, {1, 5, 2}};
  return shape;
}

// Every side that a walk reads from the copy tells what the container tells of that edge: its ends, its border mark,
// the last triangle of its list other than the one seen from, and, for an edge of no more than two, the order of
// the list; and so does the copy's record of each edge, with the first two triangles of the list, whether there are
// more, and the border mark. Each triangle's normal is the one its corners give, to the bit.
TEST(WalkMesh, SidesGiveTheEdgesOfTheContainer) {
  Mesh mesh(Fin());
  const tbx::TbmTriangleSet& container = mesh.set;
  const mhns::WalkMesh::CurvatureMap curvature;
  const int border = container.FindEdge(1, 2);
  ASSERT_GE(border, 0);
  const std::set<long long> borderVertices{1, 2}, borderEdges{border};
  const mhns::WalkMesh walk(mesh, curvature, borderVertices, borderEdges);

  int plain = 0, crowded = 0, acrossFirst = 0, slotted = 0;
  for (int t = 0; t < container.TriangleIndexLimit(); ++t) {
    for (const int edge : container.SideEdges(t)) {
      mhns::WalkMesh::Side side;
      ASSERT_TRUE(walk.SideOf(t, edge, side));
      // Where the edge lies among the sides of the triangle across, whose two other sides share one corner.
      if (const mhns::WalkMesh::Triangle* beyond = walk.triangle(side.across)) {
        ASSERT_GE(side.acrossSlot, 0);
        ASSERT_LT(side.acrossSlot, 3);
        ++slotted;
        EXPECT_EQ(beyond->sides[side.acrossSlot].edge, edge);
        const std::array<int, 3> beyondCorners = container.Corners(beyond->index);
        const std::array<int, 2> ends = container.Ends(edge);
        int off = 0;
        for (const int corner : beyondCorners) off += corner != ends[0] && corner != ends[1];
        EXPECT_EQ(off, 1);
      } else {
        EXPECT_EQ(side.acrossSlot, -1);
      }
      const mhns::WalkMesh::Edge* record = walk.edge(edge);
      ASSERT_NE(record, nullptr);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(walk.vertex(side.ends[k])->index, container.Ends(edge)[k]);
        EXPECT_EQ(side.ends[k], record->ends[k]);
      }
      EXPECT_EQ(side.border, edge == border);
      EXPECT_EQ(walk.borderEdge(edge), edge == border);
      std::vector<long long> listed;
      for (const int other : container.TrianglesOfEdge(edge)) listed.push_back(other);
      EXPECT_EQ(record->triangles[0], listed[0]);
      EXPECT_EQ(record->triangles[1], listed.size() > 1 ? listed[1] : -1);
      EXPECT_EQ(walk.crowdedEdge(edge), listed.size() > 2);
      long long last = -1;
      for (const long long other : listed) last = other == t ? last : other;
      const mhns::WalkMesh::Triangle* across = walk.triangle(side.across);
      EXPECT_EQ(across ? across->index : -1, last);
      ASSERT_EQ(side.plain, listed.size() <= 2);
      if (!side.plain) {
        ++crowded;
        continue;
      }
      ++plain;
      std::vector<long long> rebuilt{t};
      if (across) rebuilt.insert(side.acrossFirst ? rebuilt.begin() : rebuilt.end(), across->index);
      acrossFirst += across && side.acrossFirst;
      EXPECT_EQ(rebuilt, listed);
    }
  }
  EXPECT_EQ(crowded, 3);
  EXPECT_EQ(plain, 9);
  EXPECT_EQ(acrossFirst, 1);
  EXPECT_EQ(slotted, 5);
  // The plain arrays give the records of the same places, and null outside them.
  const mhns::WalkMesh::Records records = walk.records();
  for (int place = -1; place <= static_cast<int>(walk.vertexCount()); ++place) {
    EXPECT_EQ(records.vertex(place), walk.vertex(place));
    EXPECT_EQ(records.triangle(place), walk.triangle(place));
  }
  EXPECT_EQ(records.triangle(container.TriangleIndexLimit()), nullptr);
  for (int place = 0; place < static_cast<int>(walk.vertexCount()); ++place) {
    EXPECT_EQ(walk.vertex(place)->border, borderVertices.contains(walk.vertex(place)->index));
  }

  for (int t = 0; t < container.TriangleIndexLimit(); ++t) {
    std::array<double, 3> copied{}, computed{};
    ASSERT_TRUE(walk.normal(t, copied.data()));
    ASSERT_TRUE(mesh.triangle(t).CalcNormal(computed.data()));
    EXPECT_EQ(copied, computed);
  }
  std::array<double, 3> none{1, 1, 1};
  EXPECT_FALSE(walk.normal(container.TriangleIndexLimit(), none.data()));
  EXPECT_FALSE(walk.crowdedEdge(-1));
  EXPECT_FALSE(walk.crowdedEdge(container.EdgeIndexLimit()));

  EXPECT_DOUBLE_EQ(walk.perimeter(0), 2.0 + std::sqrt(2.0));
  EXPECT_EQ(walk.perimeter(container.TriangleIndexLimit()), 0.0);
  EXPECT_EQ(walk.edge(-1), nullptr);
  EXPECT_EQ(walk.edge(container.EdgeIndexLimit()), nullptr);
  EXPECT_FALSE(walk.borderEdge(-1));
  EXPECT_FALSE(walk.borderEdge(container.EdgeIndexLimit()));
}

// A triangle whose corners lie on a line has no normal in the copy either: false and zero, as its corners give it, so
// that a search reading the copy fails on it where one reading the triangle did.
TEST(WalkMesh, ATriangleWithoutAreaHasNoNormal) {
  Shape shape;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
  shape.triangles = {{0, 1, 3}, {1, 2, 3}, {0, 2, 1}};
  Mesh mesh(shape);
  const mhns::WalkMesh::CurvatureMap curvature;
  const mhns::WalkMesh walk(mesh, curvature, {}, {});
  std::array<double, 3> copied{1, 1, 1}, computed{1, 1, 1};
  EXPECT_FALSE(walk.normal(2, copied.data()));
  EXPECT_FALSE(mesh.triangle(2).CalcNormal(computed.data()));
  EXPECT_EQ(copied, computed);
  EXPECT_EQ(copied, (std::array<double, 3>{0, 0, 0}));
  EXPECT_TRUE(walk.normal(0, copied.data()));
}

// With the table of area types the copy keeps each vertex's kind: corner areas (type 3), other types, and none for a
// vertex without a type or an index outside the mesh; without the table it keeps none.
TEST(WalkMesh, AreaKindsFollowTheTypes) {
  Mesh mesh(Fin());
  const mhns::WalkMesh::CurvatureMap curvature;
  mhns::VertexWorkDataManager<int> types(mesh);
  ASSERT_TRUE(types.IsAttached());
  const std::vector<std::pair<int, int>> typed{{0, 3}, {1, 0}, {2, 1}, {4, 3}, {5, 2}};
  for (const auto& [vertex, type] : typed) ASSERT_TRUE(types.Set(vertex, type));
  const mhns::WalkMesh walk(mesh, curvature, {}, {}, &types);
  ASSERT_TRUE(walk.hasAreaKinds());
  using Kind = mhns::WalkMesh::AreaKind;
  const std::vector<Kind> expected{Kind::kCorner, Kind::kOther, Kind::kOther, Kind::kNone, Kind::kCorner, Kind::kOther};
  for (int v = 0; v < static_cast<int>(expected.size()); ++v) EXPECT_EQ(walk.areaKind(v), expected[v]) << v;
  EXPECT_EQ(walk.areaKind(-1), Kind::kNone);
  EXPECT_EQ(walk.areaKind(static_cast<long long>(expected.size())), Kind::kNone);
  const mhns::WalkMesh without(mesh, curvature, {}, {});
  EXPECT_FALSE(without.hasAreaKinds());
  EXPECT_EQ(without.areaKind(0), Kind::kNone);
}

}  // namespace
