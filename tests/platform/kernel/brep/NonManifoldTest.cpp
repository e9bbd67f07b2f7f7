// Edges that more than two faces share, and vertices where faces touch only at a corner, parted.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "support/Breps.h"

using namespace mhtest;

namespace {

constexpr Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

std::size_t FaceCount(_YX_EDGE* edge) { return List(yx_GetEdgeAllFace, edge).size(); }

std::vector<_YX_EDGE*> BodyEdges(_YX_BODY* body) {
  KernelArray<_YX_EDGE*> edges;
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_EDGE, edges.countOut(), edges.out()), 0);
  return {edges.begin(), edges.end()};
}

std::size_t VertexCount(_YX_BODY* body) {
  KernelArray<_YX_VERTEX*> vertices;
  EXPECT_EQ(yx_GetAllElement(body, YX_ALL_VERTEX, vertices.countOut(), vertices.out()), 0);
  return vertices.size();
}

using NonManifold = BrepTest;

TEST_F(NonManifold, AnEdgeOfThreeFacesKeepsTheFirstPairThatRunsAgainstEachOtherAndGivesTheThirdACopy) {
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({1, 0, 0});
  _YX_EDGE* shared = NewLine(a, b);
  // Three squares on the edge: one on either side in the plane, one standing up.
  const auto square = [&](const Vec3& side, long direction) {
    _YX_VERTEX* c = NewVertex(Vec3{1, 0, 0} + side);
    _YX_VERTEX* d = NewVertex(side);
    Sides loop = direction == YX_DIR_FORWARD
                     ? Sides{{shared, YX_DIR_FORWARD}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, a)}}
                     : Sides{{shared, YX_DIR_AGAINST}, {NewLine(a, d)}, {NewLine(d, c)}, {NewLine(c, b)}};
    return NewFace(PlaneThrough({}, kX, side), {loop});
  };
  _YX_FACE* first = square(kY, YX_DIR_FORWARD);
  _YX_FACE* third = square(kZ, YX_DIR_FORWARD);
  _YX_FACE* second = square(-1.0 * kY, YX_DIR_AGAINST);
  ASSERT_EQ(FaceCount(shared), 3u);
  const std::size_t edgesBefore = BodyEdges(m_body).size();

  ASSERT_EQ(yx_UnstitchNonManifoldEdgesAllInBody(m_body), 0);
  const std::vector<_YX_EDGE*> edges = BodyEdges(m_body);
  ASSERT_EQ(edges.size(), edgesBefore + 1);
  EXPECT_EQ(List(yx_GetEdgeAllFace, shared), (std::vector<_YX_FACE*>{first, second}));
  _YX_EDGE* copy = edges.back();
  EXPECT_EQ(List(yx_GetEdgeAllFace, copy), std::vector<_YX_FACE*>{third});
  _YX_VERTEX* ends[2] = {};
  ASSERT_EQ(yx_GetEdgeVertices(copy, &ends[0], &ends[1]), 0);
  EXPECT_EQ(ends[0], a);
  EXPECT_EQ(ends[1], b);
  for (_YX_EDGE* edge : edges) EXPECT_LE(FaceCount(edge), 2u);
  // Nothing is left to part.
  ASSERT_EQ(yx_UnstitchNonManifoldEdgesAllInBody(m_body), 0);
  EXPECT_EQ(BodyEdges(m_body).size(), edgesBefore + 1);
}

TEST_F(NonManifold, AVertexWhereTwoTrianglesTouchBecomesOneForEachAndAFanStaysWhole) {
  _YX_VERTEX* apex = NewVertex({0, 0, 0});
  const auto triangle = [&](const Vec3& p, const Vec3& q) {
    _YX_VERTEX* b = NewVertex(p);
    _YX_VERTEX* c = NewVertex(q);
    return NewFace(PlaneThrough({}, kX, kY), {{{NewLine(apex, b)}, {NewLine(b, c)}, {NewLine(c, apex)}}});
  };
  _YX_FACE* right = triangle({1, 0, 0}, {1, 1, 0});
  _YX_FACE* left = triangle({-1, 0, 0}, {-1, -1, 0});
  const std::size_t verticesBefore = VertexCount(m_body);

  ASSERT_EQ(yx_SplitVertexByLoopsInBody(m_body), 0);
  EXPECT_EQ(VertexCount(m_body), verticesBefore + 1);
  // Each triangle's loop still closes, at a vertex of its own at the old point.
  std::set<_YX_VERTEX*> apexes;
  for (_YX_FACE* face : {right, left}) {
    std::set<_YX_VERTEX*> atOrigin;
    _YX_LOOP* loop = nullptr;
    ASSERT_EQ(yx_GetFaceFirstLoop(face, &loop), 0);
    for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, loop)) {
      _YX_VERTEX* ends[2] = {};
      ASSERT_EQ(yx_GetEdgeVertices(edge, &ends[0], &ends[1]), 0);
      for (_YX_VERTEX* end : ends) {
        Vec3 point;
        ASSERT_EQ(yx_GetVertexGeometry(end, point), 0);
        if (Length(point) < 1e-12) atOrigin.insert(end);
      }
    }
    ASSERT_EQ(atOrigin.size(), 1u);
    apexes.insert(*atOrigin.begin());
  }
  EXPECT_EQ(apexes.size(), 2u);
  // Split vertices have one fan each.
  ASSERT_EQ(yx_SplitVertexByLoopsInBody(m_body), 0);
  EXPECT_EQ(VertexCount(m_body), verticesBefore + 1);
}

}  // namespace
