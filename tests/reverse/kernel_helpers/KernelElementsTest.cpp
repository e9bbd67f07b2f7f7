#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

class KernelElements : public BrepTest {
 protected:
  /// A closed chain of new edges through the corners, each made from a line.
  ZarEdgeSequence LoopThrough(const std::vector<Vec3>& corners) {
    ZarEdgeSequence loop;
    _YX_VERTEX* first = nullptr;
    _YX_VERTEX* previous = nullptr;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      tbx::TbmAutoNwCurvPtr line;
      EXPECT_EQ(gm_CreateLineNbc(corners[i], corners[(i + 1) % corners.size()], line.Out()), 0);
      _YX_VERTEX* end = i + 1 == corners.size() ? first : nullptr;
      _YX_EDGE* edge = nullptr;
      EXPECT_TRUE(ZarGeomUtil::CreateZarEdge(kTolerances, line.Get(), YX_CURVE_NOT_DEGEN, 0, previous, end, edge));
      loop.AddEdge({edge, YX_DIR_FORWARD});
      previous = loop.GetEndVertex();
      if (i == 0) first = loop.GetStartVertex();
    }
    return loop;
  }

  std::vector<_YX_LOOP*> LoopsOf(const _YX_FACE* face) { return List(yx_GetFaceAllLoop, face); }

  const _nf_surf m_plane = PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
};

TEST_F(KernelElements, EdgesFromCurvesCloseALoop) {
  const std::vector<Vec3> corners{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const ZarEdgeSequence square = LoopThrough(corners);
  EXPECT_TRUE(square.IsValidLoop());
  EXPECT_TRUE(square.IsClosed());
  EXPECT_EQ(AllBelow(m_body, YX_ALL_VERTEX).size(), 4u);
  for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_TRUE(IsNear(PointOf(square[i].GetStartVertex()), corners[i]));

  _YX_EDGE* edge = nullptr;
  const CapturedLog log;
  EXPECT_FALSE(ZarGeomUtil::CreateZarEdge(kTolerances, nullptr, YX_CURVE_NOT_DEGEN, 0, nullptr, nullptr, edge));
  EXPECT_EQ(AllBelow(m_body, YX_ALL_VERTEX).size(), 4u);
}

TEST_F(KernelElements, AFaceTakesItsBoundaryAndAShuffledHole) {
  ZarEdgeSequence outer = LoopThrough({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  ZarEdgeSequence hole = LoopThrough({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
  std::vector<_YX_EDGE*> holeEdges = hole.EdgeHandles();
  std::ranges::rotate(holeEdges, holeEdges.begin() + 2);
  std::swap(holeEdges[0], holeEdges[1]);

  ZarEdgeSequence first, second;
  outer.Separate(1, &first, &second);
  _YX_SHELL* shell = nullptr;
  _YX_VOLUME* volume = nullptr;
  ASSERT_EQ(yx_addvol2(m_body, 1, 0, 1, 1, 0, 0, 0, nullptr, &volume), 0);
  ASSERT_EQ(yx_addshl2(volume, 1, 0, &shell), 0);
  _YX_FACE* face = nullptr;
  ASSERT_EQ(
      ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kTolerances, &m_plane, shell, {first, second}, {holeEdges}, &face),
      0);
  ASSERT_NE(face, nullptr);

  const std::vector<_YX_LOOP*> loops = LoopsOf(face);
  ASSERT_EQ(loops.size(), 2u);
  std::vector<long> kinds;
  for (const _YX_LOOP* loop : loops) {
    EXPECT_TRUE(IsClosedChain(loop));
    kinds.push_back(Get(yx_GetLoopType, loop));
  }
  EXPECT_EQ(kinds, (std::vector<long>{YX_LOOP_OUTER, YX_LOOP_INNER}));
  // The loops run along the given edges, not along copies of them.
  for (const ZarEdgeSequence* sequence : {&outer, &hole}) {
    for (const ZarEdgeDir& edge : *sequence) EXPECT_EQ(List(yx_GetEdgeAllFace, edge.GetEdge()).size(), 1u);
  }
  EXPECT_NEAR(Area(Tessellated({face}, 0.01, 10)), 12.0, 1e-6);
  EXPECT_EQ(ZarGeomUtil::GetZarShellFromEdges(outer.EdgeHandles()), shell);

  EXPECT_EQ(ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kTolerances, &m_plane, shell, {outer}, {}, nullptr), 1);
}

// A hole that names an edge the kernel does not know fails once the face and its outer loop are made; the face goes
// again, and the edges of the boundary are free for another attempt.
TEST_F(KernelElements, AFaceThatCannotTakeItsHoleIsNotLeftInTheShell) {
  const ZarEdgeSequence outer = LoopThrough({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  const std::vector<_YX_EDGE*> unknown = {nullptr};
  _YX_SHELL* shell = nullptr;
  _YX_VOLUME* volume = nullptr;
  ASSERT_EQ(yx_addvol2(m_body, 1, 0, 1, 1, 0, 0, 0, nullptr, &volume), 0);
  ASSERT_EQ(yx_addshl2(volume, 1, 0, &shell), 0);
  _YX_FACE* face = nullptr;
  const long code =
      ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kTolerances, &m_plane, shell, {outer}, {unknown}, &face);
  EXPECT_EQ(code, 31);
  EXPECT_EQ(face, nullptr);
  EXPECT_TRUE(List(yx_GetAllFaceInBody, m_body).empty());
  for (const ZarEdgeDir& edge : outer) EXPECT_TRUE(List(yx_GetEdgeAllFace, edge.GetEdge()).empty());

  ASSERT_EQ(ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kTolerances, &m_plane, shell, {outer}, {}, &face), 0);
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 1u);
}

TEST_F(KernelElements, AClockwiseBoundaryFlipsTheSurface) {
  ZarEdgeSequence outer = LoopThrough({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  outer.Reverse();
  _YX_FACE* face = nullptr;
  ASSERT_EQ(ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kTolerances, &m_plane, nullptr, {outer}, {}, &face), 0);
  ASSERT_EQ(LoopsOf(face).size(), 1u);
  const Shape mesh = Tessellated({face}, 0.01, 10);
  ASSERT_FALSE(mesh.triangles.empty());
  const auto [a, b, c] = mesh.corners(0);
  EXPECT_LT(Cross(b - a, c - a).z, 0.0);
  EXPECT_NEAR(Area(mesh), 16.0, 1e-6);
}

TEST_F(KernelElements, ShellsComeOnlyFromFacesInShells) {
  const ZarEdgeSequence square = LoopThrough({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  EXPECT_EQ(ZarGeomUtil::GetZarShellFromEdges({}), nullptr);
  EXPECT_EQ(ZarGeomUtil::GetZarShellFromEdges(square.EdgeHandles()), nullptr);
}

TEST_F(KernelElements, RandomColoursSkipTheUnwantedNamedOnes) {
  long largest = 0;
  for (int draw = 0; draw < 2000; ++draw) {
    const long colour = ZarGeomUtil::GetRandomColor();
    EXPECT_TRUE((colour >= 0 && colour <= 12) || (colour >= 100 && colour <= 1030400)) << colour;
    largest = std::max(largest, colour);
  }
  EXPECT_GT(largest, 1000000);
}

TEST_F(KernelElements, TheSeparateMarkIsAPropertyOfTheVertex) {
  _YX_VERTEX* vertex = NewVertex({1, 2, 3});
  EXPECT_FALSE(ZarGeomUtil::GetVertexSeparateFlag(vertex));
  ZarGeomUtil::SetVertexSeparateFlag(vertex, true);
  EXPECT_TRUE(ZarGeomUtil::GetVertexSeparateFlag(vertex));
  ZarGeomUtil::SetVertexSeparateFlag(vertex, false);
  EXPECT_FALSE(ZarGeomUtil::GetVertexSeparateFlag(vertex));
  ZarGeomUtil::SetVertexSeparateFlag(nullptr, true);
  EXPECT_FALSE(ZarGeomUtil::GetVertexSeparateFlag(nullptr));
}

TEST_F(KernelElements, ADirectedVertexIsDrawnAsATee) {
  const Vec3 point{1, 1, 1};
  MhDirectedVertex vertex(point.data());
  const Vec3 normal{0, 0, 1}, direction{1, 0, 0};
  vertex.SetNormal(normal.data());
  vertex.SetExtendDir(direction.data());
  std::vector<_YX_EDGE*> edges;
  ASSERT_EQ(ZarGeomUtil::CreateEdgeForDirectedVertex(vertex, 3, edges), 0);
  ASSERT_EQ(edges.size(), 2u);
  // Lines for inspection have no vertices.
  const auto endsOf = [](_YX_EDGE* edge) {
    _nw_curv* curve = nullptr;
    EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
    Vec3 start{}, end{};
    EXPECT_EQ(gm_GetNbcTerminals(kTolerances, curve, 0, start.data(), end.data()), 0);
    return std::pair{start, end};
  };
  EXPECT_TRUE(IsNear(endsOf(edges[0]).first, point));
  EXPECT_TRUE(IsNear(endsOf(edges[0]).second, {0, 1, 1}));
  EXPECT_TRUE(IsNear(endsOf(edges[1]).first, {1, 2, 1}));
  EXPECT_TRUE(IsNear(endsOf(edges[1]).second, {1, 0, 1}));
}

TEST_F(KernelElements, ASurfaceThroughCurvesKeepsTheFittingLimits) {
  ASSERT_EQ(gm_SetLimitTime4FittingSurface(7), 0);
  ASSERT_EQ(gm_SetMaxIteration4FittingSurface(3), 0);
  const std::vector<Vec3> corners{{0, 0, 0}, {4, 0, 1}, {4, 4, 0}, {0, 4, 1}};
  tbx::TbmAutoNwCurvPtr lines[4];
  const _nw_curv* curves[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(gm_CreateLineNbc(corners[i], corners[(i + 1) % 4], lines[i].Out()), 0);
    curves[i] = lines[i].Get();
  }
  tbx::TbmAutoNfSurfPtr surface;
  ASSERT_EQ(ZarGeomUtil::CalcRectSurfaceFromCurves(kTolerances, 4, curves, surface.Out()), 0);
  ASSERT_TRUE(surface);
  const CapturedLog log;
  EXPECT_EQ(ZarGeomUtil::CalcRectSurfaceFromCurves(kTolerances, 0, curves, surface.Out()), 10);
  EXPECT_EQ(ZarGeomUtil::CalcRectSurfaceFromCurves(kTolerances, 4, curves, nullptr), 99);
  int work = 0, iterations = 0;
  gm_GetLimitTime4FittingSurface(&work);
  gm_GetMaxIteration4FittingSurface(&iterations);
  EXPECT_EQ(work, 7);
  EXPECT_EQ(iterations, 3);
}

}  // namespace
