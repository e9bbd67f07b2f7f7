#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Sheets.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "nurbs/Curve.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"

namespace {

using namespace mhtest;

/// The longest edge of the body, which runs along x.
_YX_EDGE* LongestEdge(_YX_BODY* body) {
  _YX_EDGE* longest = nullptr;
  double best = 0;
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, body)) {
    double length = 0;
    EXPECT_EQ(yx_clcvln(Get(yx_GetEdgeCurve, edge), &length), 0);
    if (length > best) best = length, longest = edge;
  }
  return longest;
}

using PreProcess = BrepTest;

TEST_F(PreProcess, RejoinsASplitEdgeSoThatTheBoxCountsAsBefore) {
  const Faces faces = BoxBody({100, 60, 40});
  _YX_EDGE *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(LongestEdge(m_body), 0.4, 1e-3, &first, &second), 0);
  ASSERT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 13u);

  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const std::vector<_YX_EDGE*> edges = List(yx_GetAllEdgeInBody, m_body);
  ASSERT_EQ(edges.size(), 12u);
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 6u);
  for (_YX_EDGE* edge : edges) EXPECT_EQ(List(yx_GetEdgeAllFace, edge).size(), 2u);
  for (_YX_FACE* face : faces) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    EXPECT_EQ(List(yx_GetLoopAllEdge, loops[0]).size(), 4u);
  }
  double length = 0;
  ASSERT_EQ(yx_clcvln(Get(yx_GetEdgeCurve, LongestEdge(m_body)), &length), 0);
  EXPECT_NEAR(length, 100, 1e-6);

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = 10;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  std::multiset<long> counts;
  for (const auto& [edge, count] : record.mapNumSeg[IndexOf(m_body)]) counts.insert(count);
  EXPECT_EQ(counts, (std::multiset<long>{4, 4, 4, 4, 6, 6, 6, 6, 10, 10, 10, 10}));
}

TEST_F(PreProcess, LeavesCornersAndSeparatingVerticesAlone) {
  BoxBody({100, 60, 40});
  _YX_EDGE *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(LongestEdge(m_body), 0.4, 1e-3, &first, &second), 0);
  ZarGeomUtil::SetVertexSeparateFlag(Get(yx_GetEdgeEndVertex, first), true);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 13u);
}

// At the cusp of a sliver the two edges run off to the same side, tangent to each other: they stay two.
TEST_F(PreProcess, LeavesTheTwoEdgesOfACuspAlone) {
  const double radius = 26;
  const _nw_curv arc = nurbs::Arc({0, radius, 0}, {1, 0, 0}, {0, 1, 0}, radius,
                                  {-std::acos(0.0), -std::acos(0.0) + std::asin(10 / radius)});
  _YX_VERTEX *cusp = NewVertex({0, 0, 0}), *a = NewVertex({10, 0, 0}), *b = NewVertex(arc.end());
  _YX_EDGE* curved = NewEdge(arc, cusp, b);
  NewFace(PlaneThrough({5, 1, 0}, {1, 0, 0}, {0, 1, 0}),
          {{{NewLine(cusp, a)}, {NewLine(a, b)}, {curved, YX_DIR_AGAINST}}});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 3u);
}

TEST_F(PreProcess, JoinsTheHalvesOfAFreeSideIntoOneEdge) {
  const Sides square = NewPolygon({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  _YX_FACE* face = NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {square});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  // The bottom's two halves, on the one face, become one edge from corner to corner: four sides of 10.
  const std::vector<_YX_EDGE*> edges = List(yx_CollectAllEdgeInFace, face);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_TRUE(IsClosedChain(List(yx_GetFaceAllLoop, face)[0]));
  for (_YX_EDGE* edge : edges) {
    double length = 0;
    ASSERT_EQ(yx_clcvln(Get(yx_GetEdgeCurve, edge), &length), 0);
    EXPECT_NEAR(length, 10, 1e-6);
  }
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 4u);
}

// A speck on a side, two edges of 2 microns at a vertex, cannot be joined into one curve that the kernel takes on. The
// vertex stays and the pass goes on: each speck edge joins its long neighbour, so the side becomes two edges of 5.
TEST_F(PreProcess, PassesOverAVertexBetweenTwoSpeckEdges) {
  const double speck = 0.002;
  // The vertex between the two speck edges comes first, so that it is met before either speck has joined its neighbour.
  const Sides square =
      NewPolygon({{5, 0, 0}, {5 + speck, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}, {5 - speck, 0, 0}});
  _YX_FACE* face = NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {square});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const std::vector<_YX_EDGE*> edges = List(yx_CollectAllEdgeInFace, face);
  ASSERT_EQ(edges.size(), 5u);
  EXPECT_TRUE(IsClosedChain(List(yx_GetFaceAllLoop, face)[0]));
  std::multiset<double> lengths;
  for (_YX_EDGE* edge : edges) {
    double length = 0;
    ASSERT_EQ(yx_clcvln(Get(yx_GetEdgeCurve, edge), &length), 0);
    lengths.insert(std::round(length * 1e6) / 1e6);
  }
  EXPECT_EQ(lengths, (std::multiset<double>{5, 5, 10, 10, 10}));
}

}  // namespace
