#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FillingFixtures.h"
#include "kernel/Brep.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "reverse/MhFillingSurfaceCreator.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Breps.h"
#include "support/Measures.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using namespace filltest;
using namespace mhns::filling;

/// The height of the sheet over the plane.
double Height(double x, double y) { return 0.4 * std::sin(0.8 * x) * std::cos(0.6 * y); }

Vec3 OnSheet(double x, double y) { return {x, y, Height(x, y)}; }

/// The sheet as the zero set of its height over a point, with the sheet's upward normal against the gradient.
class SheetImplicit : public MhImplicitSurface {
 public:
  double eval(double x, double y, double z) const override { return Height(x, y) - z; }
};

Vec3 ValueAtStart(const _nw_curv* curve) {
  Vec3 value;
  yx_gtptvc(Tolerances(), 0, 0.0, curve, value);
  return value;
}

/// A smooth sheet over [0, 3] x [0, 3] cut into unit cells of faces, all on one surface. The middle cell is divided
/// along its diagonal from (1, 1) to (2, 2), and its two triangles are left as holes.
class SheetTest : public mhtest::BrepTest {
 protected:
  SheetTest() {
    std::vector<CurvePtr> rows;
    std::vector<const _nw_curv*> rowPointers;
    std::vector<double> parameters;
    for (int j = 0; j <= 12; ++j) {
      const double y = 0.25 * j;
      rows.push_back(CubicThrough([y](double t) { return OnSheet(3 * t, y); }, 12));
      rowPointers.push_back(rows.back().get());
      parameters.push_back(j / 12.0);
    }
    _nf_surf* surface = nullptr;
    EXPECT_EQ(gm_InterpolateCurvesByCubicSpline(13, rowPointers.data(), parameters.data(), &surface), 0);
    m_surface.reset(surface);

    for (int i = 0; i <= 3; ++i) {
      for (int j = 0; j <= 3; ++j) m_vertices[{i, j}] = mhtest::NewVertex(OnSheet(i, j));
    }
    for (int i = 0; i <= 3; ++i) {
      for (int j = 0; j <= 3; ++j) {
        if (i < 3) m_along[{i, j}] = Edge(i, j, i + 1, j);
        if (j < 3) m_across[{i, j}] = Edge(i, j, i, j + 1);
      }
    }
    m_diagonal = Edge(1, 1, 2, 2);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (i == 1 && j == 1) continue;
        m_faces.push_back(mhtest::NewFace(*m_surface, {Cell(i, j)}));
      }
    }
  }

  /// An edge on the sheet. Its sixteen spans keep its tangents in the sheet's tangent planes to within a few
  /// thousandths of a degree, so that the angles measured along a loop are the filling's own, not the edge's.
  _YX_EDGE* Edge(int i0, int j0, int i1, int j1) {
    const auto path = [=](double t) { return OnSheet(i0 + t * (i1 - i0), j0 + t * (j1 - j0)); };
    return mhtest::NewEdge(*CubicThrough(path, 16), m_vertices[{i0, j0}], m_vertices[{i1, j1}]);
  }

  /// The four sides of a cell, counter-clockwise from its lower left corner.
  mhtest::Sides Cell(int i, int j) {
    return {{m_along[{i, j}]},
            {m_across[{i + 1, j}]},
            {m_along[{i, j + 1}], YX_DIR_AGAINST},
            {m_across[{i, j}], YX_DIR_AGAINST}};
  }

  /// The lower right triangle of the middle cell, and the upper left one.
  mhtest::Sides LowerTriangle() { return {{m_along[{1, 1}]}, {m_across[{2, 1}]}, {m_diagonal, YX_DIR_AGAINST}}; }
  mhtest::Sides UpperTriangle() { return {{m_diagonal}, {m_along[{1, 2}], YX_DIR_AGAINST}, {m_across[{1, 1}], -1}}; }

  /// Fills the sides with the normal conditions of the faces around them.
  long Fill(const mhtest::Sides& sides, _YX_FACE** face) {
    double tolerances[3];
    yx_GetTol(tolerances);
    std::vector<ZarEdgeSequence> loop(1), perSide;
    for (const mhtest::Side& side : sides) {
      loop[0].AddEdge({side.edge, side.direction});
      perSide.push_back(ZarEdgeSequence({{side.edge, side.direction}}));
    }
    EXPECT_EQ(st_PrepareVertexNormalCondition(tolerances, loop[0], m_faces, m_vertexNormals), 0);
    EXPECT_EQ(
        st_PrepareEdgeNormalCondition(tolerances, loop, m_faces, &m_implicit, nullptr, m_vertexNormals, m_edgeNormals),
        0);
    return st_MakeFillingFace(perSide, m_vertexNormals, m_edgeNormals, &m_implicit, nullptr, nullptr, face);
  }

  /// The largest angle, in degrees, between the normals of the new face and of the sheet along the sides.
  double LargestAngleAlong(const mhtest::Sides& sides, const _YX_FACE* face) {
    _nf_surf* filled = nullptr;
    EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &filled), 0);
    double worst = 0;
    for (const mhtest::Side& side : sides) {
      _nw_curv* curve = nullptr;
      yx_GetEdgeGeometryPtr(side.edge, &curve);
      // Between the corners: at the apex of a three-sided patch the normal has no direction of its own.
      for (int k = 0; k < 20; ++k) {
        Vec3 point, foot, footOnSheet;
        yx_gtptvc(Tolerances(), 0, (k + 0.5) / 20.0, curve, point);
        double u = 0, v = 0, s = 0, t = 0, distance = 0;
        yx_stptos(filled, point, foot, &u, &v, &distance);
        yx_stptos(m_surface.get(), point, footOnSheet, &s, &t, &distance);
        const double degrees = Angle(NormalAt(*filled, u, v), NormalAt(*m_surface, s, t)) * 180 / M_PI;
        worst = std::max(worst, degrees);
      }
    }
    return worst;
  }

  /// Each side's edge is used by two faces in opposite directions, the new face's use running with the side.
  void ExpectUsedOppositeTheNeighbour(const mhtest::Sides& sides, const _YX_FACE* face) {
    for (const mhtest::Side& side : sides) {
      const std::vector<_YX_UVC*> uses = mhtest::List(yx_GetEdgeAllUvc, side.edge);
      ASSERT_EQ(uses.size(), 2u);
      long first = 0, second = 0;
      _YX_FACE* newest = nullptr;
      yx_GetUvcDirectionFlag(uses[0], &first);
      yx_GetUvcDirectionFlag(uses[1], &second);
      yx_GetUvcFace(uses[1], &newest);
      EXPECT_EQ(first, -second);
      EXPECT_EQ(newest, face);
      EXPECT_EQ(second, side.direction);
    }
  }

  std::unique_ptr<_nf_surf> m_surface;
  std::map<std::pair<int, int>, _YX_VERTEX*> m_vertices;
  std::map<std::pair<int, int>, _YX_EDGE*> m_along, m_across;
  _YX_EDGE* m_diagonal = nullptr;
  SheetImplicit m_implicit;
  std::vector<_YX_FACE*> m_faces;
  VertexNormalMap m_vertexNormals;
  st_EdgeCurveMap m_edgeNormals;
};

TEST_F(SheetTest, AFourSidedHoleGetsOneFaceTangentToTheSheet) {
  const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  const std::size_t edges = mhtest::AllBelow(m_body, YX_ALL_EDGE).size();
  yx_deledg(&m_diagonal);
  const mhtest::Sides hole = Cell(1, 1);
  _YX_FACE* face = nullptr;
  ASSERT_EQ(Fill(hole, &face), 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces + 1);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_EDGE).size(), edges - 1);
  ExpectUsedOppositeTheNeighbour(hole, face);
  // Only the sheet's border is free.
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
  const double angle = LargestAngleAlong(hole, face);
  std::printf("four-sided hole: largest angle between the normals along the loop %.4f degrees\n", angle);
  EXPECT_LT(angle, 0.05);
}

TEST_F(SheetTest, AThreeSidedHoleBesideANewFaceJoinsItToo) {
  // The upper triangle is filled first, so that the lower one meets a face that the filling made.
  const mhtest::Sides upper = UpperTriangle(), lower = LowerTriangle();
  _YX_FACE *first = nullptr, *second = nullptr;
  ASSERT_EQ(Fill(upper, &first), 0);
  ExpectUsedOppositeTheNeighbour({upper[1], upper[2]}, first);
  // The diagonal now has the normals of the new face.
  ASSERT_EQ(Fill(lower, &second), 0);
  ASSERT_NE(second, nullptr);
  ExpectUsedOppositeTheNeighbour(lower, second);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
  const double upperAngle = LargestAngleAlong({upper[1], upper[2]}, first);
  const double lowerAngle = LargestAngleAlong({lower[0], lower[1]}, second);
  std::printf("three-sided holes: largest angle between the normals along the loops %.4f and %.4f degrees\n",
              upperAngle, lowerAngle);
  EXPECT_LT(std::max(upperAngle, lowerAngle), 0.5);
}

TEST_F(SheetTest, OnlyThreeOrFourSidesAreFilled) {
  const mhtest::Sides hole = LowerTriangle();
  VertexNormalMap vertexNormals;
  st_EdgeCurveMap edgeNormals;
  _YX_FACE* face = nullptr;
  const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  std::vector<ZarEdgeSequence> two = {ZarEdgeSequence({{hole[0].edge, 1}, {hole[1].edge, 1}}),
                                      ZarEdgeSequence({{hole[2].edge, -1}})};
  EXPECT_EQ(st_MakeFillingFace(two, vertexNormals, edgeNormals, nullptr, nullptr, nullptr, &face), 10);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces);
}

/// The normal of a face's surface at the point of it nearest to a point.
Vec3 FaceNormalNear(const _YX_FACE* face, const Vec3& point) {
  _nf_surf* surface = nullptr;
  yx_GetFaceSurfGeometryPtr(face, &surface);
  Vec3 foot;
  double u = 0, v = 0, distance = 0;
  yx_stptos(surface, point, foot, &u, &v, &distance);
  return NormalAt(*surface, u, v);
}

TEST_F(SheetTest, ARecoveryFaceSpansTheLoopAndFacesTheWayItRuns) {
  yx_deledg(&m_diagonal);
  double tolerances[3];
  yx_GetTol(tolerances);
  const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  for (const bool reversed : {true, false}) {
    ZarEdgeSequence loop;
    for (const mhtest::Side& side : Cell(1, 1)) loop.AddEdge({side.edge, side.direction});
    if (reversed) loop.Reverse();
    // A loop running clockwise seen from above gets a face whose normal points down.
    const std::vector<ZarEdgeSequence> subLoops = {loop};
    std::vector<_YX_FACE*> made = {nullptr};
    std::vector<long> left = {7};
    st_CreateG0FacesFromFailedLoops(tolerances, {0, 3}, subLoops, nullptr, &made, &left);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(left, std::vector<long>{3});
    const Vec3 normal = FaceNormalNear(made[0], OnSheet(1.5, 1.5));
    EXPECT_EQ(normal.z < 0, reversed) << normal.z;
    EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces + 1);
    if (reversed) {
      ASSERT_EQ(yx_delfac(0, made[0]), 0);
    } else {
      ExpectUsedOppositeTheNeighbour(Cell(1, 1), made[0]);
      EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
      EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);
    }
  }
}

TEST_F(SheetTest, ARecoveryFaceNobodyAsksForIsMadeAndTakenAwayAgain) {
  yx_deledg(&m_diagonal);
  double tolerances[3];
  yx_GetTol(tolerances);
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : Cell(1, 1)) loop.AddEdge({side.edge, side.direction});
  const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  EXPECT_EQ(st_FillG0FaceFromLoop(tolerances, loop, nullptr, nullptr), 0);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces);
  for (const mhtest::Side& side : Cell(1, 1)) EXPECT_EQ(mhtest::List(yx_GetEdgeAllUvc, side.edge).size(), 1u);

  std::vector<_YX_FACE*> made = {nullptr};
  std::vector<long> left = {1};
  st_CreateG0FacesFromFailedLoops(tolerances, {}, {loop}, nullptr, &made, &left);
  EXPECT_TRUE(made.empty() && left.empty());
}

TEST_F(SheetTest, AnLShapedHoleIsCutFromItsReflexCornerAndFilledFaceByFace) {
  // The hole covers the middle cell and the cells to its right and above it: six sides, one corner reflex, two flat.
  yx_deledg(&m_diagonal);
  for (const int cell : {6, 4}) {  // the faces of cells (2, 1) and (1, 2), from the end
    ASSERT_EQ(yx_delfac(0, m_faces[static_cast<std::size_t>(cell)]), 0);
    m_faces.erase(m_faces.begin() + cell);
  }
  const mhtest::Sides hole = {{m_along[{1, 1}]},
                              {m_along[{2, 1}]},
                              {m_across[{3, 1}]},
                              {m_along[{2, 2}], YX_DIR_AGAINST},
                              {m_across[{2, 2}]},
                              {m_along[{1, 3}], YX_DIR_AGAINST},
                              {m_across[{1, 2}], YX_DIR_AGAINST},
                              {m_across[{1, 1}], YX_DIR_AGAINST}};
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : hole) loop.AddEdge({side.edge, side.direction});
  tbx::TbmTriangleSet mesh =
      mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(30, 30, 0.1), [](const Vec3& p) { return OnSheet(p.x, p.y); }));
  MhwNearestPointFinder finder;
  finder.SetTarget(&mesh);
  const std::size_t edges = mhtest::AllBelow(m_body, YX_ALL_EDGE).size();

  std::vector<ZarEdgeSequence> loops;
  ASSERT_EQ(st_DivideVertexBlend(loop, m_faces, &mesh, finder, &m_implicit, nullptr, 7.5, &loops, m_vertexNormals,
                                 m_edgeNormals),
            0);
  // One cut, from the reflex corner to the opposite one, which halves the reflex angle.
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_EDGE).size(), edges + 1);
  _YX_EDGE* cut = loops[0].GetDirectedEdge(loops[0].CountEdge() - 1).GetEdge();
  EXPECT_EQ(loops[0].GetDirectedEdge(loops[0].CountEdge() - 1).m_dir, YX_DIR_AGAINST);
  EXPECT_EQ(loops[1].GetDirectedEdge(loops[1].CountEdge() - 1).GetEdge(), cut);
  _YX_VERTEX *start = nullptr, *end = nullptr;
  yx_GetEdgeVertices(cut, &start, &end);
  EXPECT_EQ(start, (m_vertices[{2, 2}]));
  EXPECT_EQ(end, (m_vertices[{1, 1}]));
  for (const ZarEdgeSequence& part : loops) EXPECT_EQ(part.CountEdge(), 5);
  // Every edge of the parts has its normal condition.
  for (const ZarEdgeSequence& part : loops) {
    for (const ZarEdgeDir& directed : part) EXPECT_TRUE(m_edgeNormals.contains(directed.GetEdge()));
  }

  double tolerances[3];
  yx_GetTol(tolerances);
  std::vector<_YX_FACE*> filled;
  for (const ZarEdgeSequence& part : loops) {
    std::vector<ZarEdgeSequence> sides;
    ASSERT_EQ(st_GetBoundaryFromLoop(tolerances, 0.01, 7.5, part, &sides), 0);
    ASSERT_EQ(sides.size(), 4u);
    _YX_FACE* face = nullptr;
    ASSERT_EQ(st_MakeFillingFace(sides, m_vertexNormals, m_edgeNormals, &m_implicit, &mesh, nullptr, &face), 0);
    filled.push_back(face);
  }
  for (const mhtest::Side& side : hole) {
    const bool border = side.edge == m_across[{3, 1}] || side.edge == m_along[{1, 3}];
    EXPECT_EQ(mhtest::List(yx_GetEdgeAllFace, side.edge).size(), border ? 1u : 2u);
  }
  EXPECT_EQ(mhtest::List(yx_GetEdgeAllFace, cut).size(), 2u);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
  // The first part runs on from the reflex corner over the upper and left sides, the second over the lower and right.
  const double angle = std::max(LargestAngleAlong({hole[4], hole[6], hole[7]}, filled[0]),
                                LargestAngleAlong({hole[0], hole[1], hole[3]}, filled[1]));
  // Along the cut, each part against the sheet it stands in for.
  const double across = std::max(LargestAngleAlong({{cut}}, filled[0]), LargestAngleAlong({{cut}}, filled[1]));
  std::printf(
      "L-shaped hole: largest angle between the normals along the sheet's edges %.4f degrees, along the cut "
      "%.4f\n",
      angle, across);
  EXPECT_LT(angle, 0.5);
  EXPECT_LT(across, 0.5);
}

/// The mesh of the sheet over the cells that a selection of centroids keeps, at a tenth of a cell.
tbx::TbmTriangleSet SheetMesh(const mhtest::Selection& keep) {
  const mhtest::Shape grid = mhtest::Grid(30, 30, 0.1);
  const mhtest::Shape kept = mhtest::Without(grid, [&](const Vec3& centroid) { return !keep(centroid); });
  return mhtest::MeshOf(mhtest::Mapped(kept, [](const Vec3& p) { return OnSheet(p.x, p.y); }));
}

struct LoopFilling {
  long result = -1;
  std::vector<_YX_FACE*> faces;
  unsigned long long failed = 99, recovered = 99;
  bool implicitUsed = false, subdivisionError = true;
};

LoopFilling FillLoop(const mhtest::Sides& sides, tbx::TbmTriangleSet* mesh, bool subdivide = false) {
  double tolerances[3];
  yx_GetTol(tolerances);
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : sides) loop.AddEdge({side.edge, side.direction});
  LoopFilling filling;
  filling.result = mhns::RvCreateFillingFaces::CreateLoopFillingFaces(
      tolerances, -1.0, mhns::RvDebugLog(), "hole", loop, mesh, {}, subdivide, MhwReverseInternalSettings(),
      &filling.faces, &filling.failed, &filling.recovered, &filling.implicitUsed, &filling.subdivisionError);
  return filling;
}

TEST_F(SheetTest, HolesOfThreeFourAndSixSidesAreFilledThroughTheLoopFilling) {
  yx_deledg(&m_diagonal);
  const auto inside = [](double xLow, double xHigh, double yLow, double yHigh) {
    return [=](const Vec3& c) { return c.x > xLow && c.x < xHigh && c.y > yLow && c.y < yHigh; };
  };
  _YX_FACE* const corner = m_faces[0];  // cell (0, 0)
  _YX_FACE* const upperRight = m_faces[7];
  _YX_EDGE* diagonal = nullptr;
  struct Hole {
    const char* name;
    std::function<void()> open;
    std::function<mhtest::Sides()> sides;
    mhtest::Selection area;
    std::size_t faceCount;
    double largestAngle;  ///< degrees, between the normals of the faces on either side of a loop edge
  };
  const std::vector<Hole> holes = {
      // The middle cell and the cells to its right and above it: six sides, one corner reflex, two flat.
      {"six-sided",
       [&] {
         for (const int cell : {6, 4}) ASSERT_EQ(yx_delfac(0, m_faces[static_cast<std::size_t>(cell)]), 0);
       },
       [&]() -> mhtest::Sides {
         return {{m_along[{1, 1}]},  {m_along[{2, 1}]},     {m_across[{3, 1}]},     {m_along[{2, 2}], -1},
                 {m_across[{2, 2}]}, {m_along[{1, 3}], -1}, {m_across[{1, 2}], -1}, {m_across[{1, 1}], -1}};
       },
       [](const Vec3& c) { return c.x > 1 && c.y > 1 && (c.x < 2 || c.y < 2) && c.x < 3 && c.y < 3; }, 2, 0.5},
      {"four-sided", [&] { ASSERT_EQ(yx_delfac(0, upperRight), 0); }, [&] { return Cell(2, 2); }, inside(2, 3, 2, 3), 1,
       0.1},
      {"three-sided",
       [&] {
         ASSERT_EQ(yx_delfac(0, corner), 0);
         diagonal = Edge(0, 0, 1, 1);
       },
       [&]() -> mhtest::Sides {
         return {{m_along[{0, 0}]}, {m_across[{1, 0}]}, {diagonal, -1}};
       },
       [](const Vec3& c) { return c.x < 1 && c.y < 1 && c.y < c.x; }, 1, 0.5},
      {"three-sided beside a new face", [] {},
       [&]() -> mhtest::Sides {
         return {{diagonal}, {m_along[{0, 1}], -1}, {m_across[{0, 0}], -1}};
       },
       // Its worst edge runs into its apex, where the corners of the net are not refitted; there each of the two
       // faces follows its own piece of the sheet, fitted from one side only, and they meet at 1.2 degrees.
       [](const Vec3& c) { return c.x < 1 && c.y < 1 && c.y > c.x; }, 1, 1.5},
  };
  for (const Hole& hole : holes) {
    SCOPED_TRACE(hole.name);
    hole.open();
    const mhtest::Sides sides = hole.sides();
    tbx::TbmTriangleSet mesh = SheetMesh(hole.area);
    const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
    const std::vector<_YX_EDGE*> isolatedBefore = mhtest::List(yx_CollectIsolateEdgeInBody, m_body);
    std::map<_YX_EDGE*, std::size_t> facesBefore;
    for (const mhtest::Side& side : sides) facesBefore[side.edge] = mhtest::List(yx_GetEdgeAllFace, side.edge).size();

    const LoopFilling filling = FillLoop(sides, &mesh);
    ASSERT_EQ(filling.result, 0);
    EXPECT_EQ(filling.failed, 0u);
    EXPECT_EQ(filling.recovered, 0u);
    EXPECT_FALSE(filling.subdivisionError);
    EXPECT_EQ(filling.faces.size(), hole.faceCount);
    EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces + filling.faces.size());
    // Each loop edge gains one face, used against the neighbour's use.
    for (const mhtest::Side& side : sides) {
      const std::vector<_YX_UVC*> uses = mhtest::List(yx_GetEdgeAllUvc, side.edge);
      ASSERT_EQ(uses.size(), facesBefore[side.edge] + 1);
      if (uses.size() == 2) {
        long first = 0, second = 0;
        yx_GetUvcDirectionFlag(uses[0], &first);
        yx_GetUvcDirectionFlag(uses[1], &second);
        EXPECT_EQ(first, -second);
      }
    }
    // An edge that the filling made lies between two of its faces; no edge became isolated.
    for (void* element : mhtest::AllBelow(m_body, YX_ALL_EDGE)) {
      auto* edge = static_cast<_YX_EDGE*>(element);
      if (facesBefore.contains(edge)) continue;
      const std::vector<_YX_FACE*> around = mhtest::List(yx_GetEdgeAllFace, edge);
      if (!around.empty() && std::find(filling.faces.begin(), filling.faces.end(), around[0]) != filling.faces.end()) {
        EXPECT_EQ(around.size(), 2u);
      }
    }
    for (_YX_EDGE* edge : mhtest::List(yx_CollectIsolateEdgeInBody, m_body)) {
      EXPECT_NE(std::find(isolatedBefore.begin(), isolatedBefore.end(), edge), isolatedBefore.end());
    }
    EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
    // Where a loop edge had a face, the two faces along it have nearly the same normals; sampled between the corners.
    double angle = 0;
    for (const mhtest::Side& side : sides) {
      if (facesBefore[side.edge] == 0) continue;
      const std::vector<_YX_FACE*> around = mhtest::List(yx_GetEdgeAllFace, side.edge);
      ASSERT_EQ(around.size(), 2u);
      _nw_curv* curve = nullptr;
      yx_GetEdgeGeometryPtr(side.edge, &curve);
      for (int k = 0; k < 20; ++k) {
        Vec3 point;
        yx_gtptvc(Tolerances(), 0, (k + 0.5) / 20.0, curve, point);
        angle = std::max(angle, Angle(FaceNormalNear(around[0], point), FaceNormalNear(around[1], point)) * 180 / M_PI);
      }
    }
    // The faces cover the hole and stay on the sheet.
    const mhtest::Shape tessellated = mhtest::Tessellated(filling.faces, 0.005, 5);
    double stray = 0.0;
    for (const Vec3& point : tessellated.points) stray = std::max(stray, std::abs(point.z - Height(point.x, point.y)));
    const double area = mhtest::Area(tessellated), holeArea = mhtest::Area(mhtest::ShapeOf(mesh));
    std::printf(
        "%s hole through the loop filling (%s): %zu faces, area %.4f of %.4f, largest height off the sheet "
        "%.2e, largest angle between neighbouring normals along the loop %.4f degrees\n",
        hole.name, filling.implicitUsed ? "implicit surface" : "mesh", filling.faces.size(), area, holeArea, stray,
        angle);
    EXPECT_NEAR(area, holeArea, 0.01 * holeArea);
    EXPECT_LT(stray, 0.01);
    EXPECT_LT(angle, hole.largestAngle);
  }
  // The sheet is whole again: only its border is free.
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  std::vector<_YX_FACE*> all;
  for (void* face : mhtest::AllBelow(m_body, YX_ALL_FACE)) all.push_back(static_cast<_YX_FACE*>(face));
  KeepModel(all, "filled_sheet");
}

TEST_F(SheetTest, AnLShapedHoleIsFilledAsAVertexBlendOverItsPieceOfMesh) {
  yx_deledg(&m_diagonal);
  for (const int cell : {6, 4}) ASSERT_EQ(yx_delfac(0, m_faces[static_cast<std::size_t>(cell)]), 0);
  const mhtest::Sides hole = {{m_along[{1, 1}]},      {m_along[{2, 1}]},     {m_across[{3, 1}]},
                              {m_along[{2, 2}], -1},  {m_across[{2, 2}]},    {m_along[{1, 3}], -1},
                              {m_across[{1, 2}], -1}, {m_across[{1, 1}], -1}};
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : hole) loop.AddEdge({side.edge, side.direction});
  tbx::TbmTriangleSet mesh = SheetMesh([](const Vec3&) { return true; });
  MhwNearestPointFinder finder;
  finder.SetTarget(&mesh);
  double tolerances[3];
  yx_GetTol(tolerances);
  std::vector<_YX_FACE*> faces = {nullptr};
  EXPECT_EQ(MhFillingSurfaceCreator::CalcSurfaceMultiSide(tolerances, &mesh, finder, {loop, loop}, faces), 1);
  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurfaceMultiSide(tolerances, &mesh, finder, {loop}, faces), 0);
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(std::count(faces.begin(), faces.end(), nullptr), 0);  // replaced, not appended to
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  const mhtest::Shape tessellated = mhtest::Tessellated(faces, 0.005, 5);
  double stray = 0.0;
  for (const Vec3& point : tessellated.points) stray = std::max(stray, std::abs(point.z - Height(point.x, point.y)));
  const double area = mhtest::Area(tessellated);
  const double expected = mhtest::Area(mhtest::ShapeOf(
      SheetMesh([](const Vec3& c) { return c.x > 1 && c.y > 1 && (c.x < 2 || c.y < 2) && c.x < 3 && c.y < 3; })));
  std::printf("L-shaped hole as a vertex blend: %zu faces, area %.4f of %.4f, largest height off the sheet %.2e\n",
              faces.size(), area, expected, stray);
  EXPECT_NEAR(area, expected, 0.01 * expected);
  EXPECT_LT(stray, 0.01);
}

TEST_F(SheetTest, AHoleGetsTheFacesOfASurfaceFittedToItsPieceOfMesh) {
  yx_deledg(&m_diagonal);
  tbx::TbmTriangleSet mesh = SheetMesh([](const Vec3&) { return true; });
  MhwNearestPointFinder finder;
  finder.SetTarget(&mesh);
  double tolerances[3];
  yx_GetTol(tolerances);
  const mhtest::Sides hole = Cell(1, 1);
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : hole) loop.AddEdge({side.edge, side.direction});
  std::vector<_YX_FACE*> faces;
  EXPECT_EQ(MhFillingSurfaceCreator::CalcSurfaceGeneric(tolerances, 0.1, &mesh, finder, {}, faces), 1);
  EXPECT_EQ(MhFillingSurfaceCreator::CalcSurfaceGeneric(tolerances, 0.1, &mesh, finder, {loop, loop}, faces), 21);
  EXPECT_EQ(MhFillingSurfaceCreator::CalcSurfaceGeneric2(tolerances, 0.1, &mesh, finder, {loop, loop}, nullptr, faces),
            1);
  EXPECT_TRUE(faces.empty());

  ASSERT_EQ(MhFillingSurfaceCreator::CalcSurfaceGeneric(tolerances, 0.1, &mesh, finder, {loop}, faces), 0);
  ASSERT_FALSE(faces.empty());
  for (const mhtest::Side& side : hole) EXPECT_EQ(mhtest::List(yx_GetEdgeAllUvc, side.edge).size(), 2u);
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
  const mhtest::Shape tessellated = mhtest::Tessellated(faces, 0.005, 5);
  double stray = 0.0;
  for (const Vec3& point : tessellated.points) stray = std::max(stray, std::abs(point.z - Height(point.x, point.y)));
  const double area = mhtest::Area(tessellated);
  const double cellArea =
      mhtest::Area(mhtest::ShapeOf(SheetMesh([](const Vec3& c) { return c.x > 1 && c.x < 2 && c.y > 1 && c.y < 2; })));
  std::printf("generic filling of the middle cell: %zu faces, area %.4f of %.4f, largest height off the sheet %.2e\n",
              faces.size(), area, cellArea, stray);
  EXPECT_NEAR(area, cellArea, 0.01 * cellArea);
  EXPECT_LT(stray, 0.01);
}

TEST_F(SheetTest, AnLShapedHoleIsCutByTheCrossFieldLayoutOrWithoutItByTheDivision) {
  yx_deledg(&m_diagonal);
  for (const int cell : {6, 4}) ASSERT_EQ(yx_delfac(0, m_faces[static_cast<std::size_t>(cell)]), 0);
  const mhtest::Sides hole = {{m_along[{1, 1}]},      {m_along[{2, 1}]},     {m_across[{3, 1}]},
                              {m_along[{2, 2}], -1},  {m_across[{2, 2}]},    {m_along[{1, 3}], -1},
                              {m_across[{1, 2}], -1}, {m_across[{1, 1}], -1}};
  tbx::TbmTriangleSet mesh =
      SheetMesh([](const Vec3& c) { return c.x > 1 && c.y > 1 && (c.x < 2 || c.y < 2) && c.x < 3 && c.y < 3; });
  for (const bool withProgram : {true, false}) {
    SCOPED_TRACE(withProgram ? "with the field program" : "without the field program");
    const char* previous = std::getenv("CRV_REVERSE_QUAD_OPT_EXE");
    const std::string saved = previous ? previous : "";
    if (!withProgram) setenv("CRV_REVERSE_QUAD_OPT_EXE", "/nonexistent/field", 1);
    const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
    const LoopFilling filling = FillLoop(hole, &mesh, true);
    if (!withProgram) {
      if (previous) {
        setenv("CRV_REVERSE_QUAD_OPT_EXE", saved.c_str(), 1);
      } else {
        unsetenv("CRV_REVERSE_QUAD_OPT_EXE");
      }
    }
    ASSERT_EQ(filling.result, 0);
    EXPECT_EQ(filling.subdivisionError, !withProgram);
    EXPECT_EQ(filling.failed, 0u);
    EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces + filling.faces.size());
    EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_FREE_EDGE), 12);
    EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
    const double area = mhtest::Area(mhtest::Tessellated(filling.faces, 0.005, 5));
    const double expected = mhtest::Area(mhtest::ShapeOf(mesh));
    std::printf("L-shaped hole, subdivided %s the field program: %zu faces, area %.4f of the mesh's %.4f\n",
                withProgram ? "with" : "without", filling.faces.size(), area, expected);
    EXPECT_NEAR(area, expected, 0.01 * expected);
    if (withProgram) {
      std::vector<_YX_FACE*> all;
      for (void* face : mhtest::AllBelow(m_body, YX_ALL_FACE)) all.push_back(static_cast<_YX_FACE*>(face));
      KeepModel(all, "sheet_with_layout");
    }
    for (_YX_FACE* face : filling.faces) ASSERT_EQ(yx_delfac(0, face), 0);
  }
}

TEST_F(SheetTest, TheLoopFillingRefusesANullMesh) {
  const std::size_t faces = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  const LoopFilling filling = FillLoop(LowerTriangle(), nullptr);
  EXPECT_EQ(filling.result, 3);
  EXPECT_EQ(filling.failed, 99u);
  EXPECT_FALSE(filling.subdivisionError);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), faces);
}

TEST_F(SheetTest, ALoopOfFourSidesIsNotDivided) {
  tbx::TbmTriangleSet mesh =
      mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(30, 30, 0.1), [](const Vec3& p) { return OnSheet(p.x, p.y); }));
  MhwNearestPointFinder finder;
  finder.SetTarget(&mesh);
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : LowerTriangle()) loop.AddEdge({side.edge, side.direction});
  std::vector<ZarEdgeSequence> loops;
  const std::size_t edges = mhtest::AllBelow(m_body, YX_ALL_EDGE).size();
  ASSERT_EQ(
      st_DivideVertexBlend(loop, m_faces, &mesh, finder, nullptr, nullptr, 7.5, &loops, m_vertexNormals, m_edgeNormals),
      0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges(), loop.edges());
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_EDGE).size(), edges);
}

TEST(NormalCurveApproximation, ANormalThatBarelyTurnsBecomesTheLineBetweenItsEnds) {
  const CurvePtr constant = CubicThrough([](double t) { return Vec3{0, 0.001 * t, 1}; }, 3);
  _nw_curv* approximation = nullptr;
  const double tolerances[3] = {1.7453292519943296e-4, 1e-12, 8.726646259971648e-3};
  ASSERT_EQ(st_ApproximateNCurve(tolerances, constant.get(), &approximation), 0);
  const CurvePtr owned(approximation);
  int order = 0;
  yc_GetNbcOrder(approximation, &order);
  EXPECT_EQ(order, 2);
  Vec3 end;
  yx_gtptvc(Tolerances(), 0, 1.0, approximation, end);
  EXPECT_TRUE(mhtest::IsNear(end, Vec3{0, 0.001, 1}));
}

/// The largest angle, in degrees, between the normal curve of a side and the normal that `expected` gives at the
/// point of the side at the same parameter. The side is joined from `edges`, with their `normals`, run the other way
/// when `down`.
double LargestNormalAngleOfSide(std::vector<const _nw_curv*> edges, std::vector<const _nw_curv*> normals, bool down,
                                const std::function<Vec3(const Vec3&)>& expected) {
  const double normalTolerances[3] = {1.7453292519943296e-4, 1e-12, 8.726646259971648e-3};
  if (down) std::ranges::reverse(edges), std::ranges::reverse(normals);
  const long count = static_cast<long>(edges.size());
  const std::vector<int> directions(edges.size(), down ? -1 : 1);
  _nw_curv *side = nullptr, *normal = nullptr;
  std::vector<double> joints;
  const long sideCode =
      st_ExtractCurveForCurveSequence(Tolerances(), count, edges.data(), directions.data(), false, &side, &joints);
  const CurvePtr ownedSide(side);
  EXPECT_EQ(joints.size(), edges.size() - 1);
  const long normalCode = st_ExtractCurveForCurveSequence(normalTolerances, count, normals.data(), directions.data(),
                                                          true, &normal, &joints);
  const CurvePtr ownedNormal(normal);
  if (sideCode != 0 || normalCode != 0) {
    ADD_FAILURE() << "the side or its normal curve was not joined";
    return 180;
  }
  double worst = 0;
  for (int k = 0; k <= 300; ++k) {
    Vec3 point, value;
    yx_gtptvc(Tolerances(), 0, k / 300.0, side, point);
    yx_gtptvc(Tolerances(), 0, k / 300.0, normal, value);
    worst = std::max(worst, Angle(value, expected(point)) * 180 / M_PI);
  }
  return worst;
}

TEST(SideCurves, TheNormalCurveOfASideRunsWithItsBoundary) {
  // A side that runs along a plane and then turns up a cylinder of radius 1 by 60 degrees: the normal stands still
  // over the first edge and turns over the second.
  constexpr double kTurn = M_PI / 3;
  const CurvePtr flat = CubicThrough([](double t) { return Vec3{t, 0, 0}; }, 4);
  const CurvePtr bend = CubicThrough(
      [&](double t) {
        return Vec3{1 + std::sin(kTurn * t), 0, 1 - std::cos(kTurn * t)};
      },
      8);
  const CurvePtr up = CubicThrough([](double) { return Vec3{0, 0, 1}; }, 4);
  const CurvePtr turning = CubicThrough(
      [&](double t) {
        return Vec3{-std::sin(kTurn * t), 0, std::cos(kTurn * t)};
      },
      8);
  const auto expected = [](const Vec3& point) {
    return point.x <= 1 ? Vec3{0, 0, 1} : Normalized(Vec3{1 - point.x, 0, 1 - point.z});
  };
  // Run up the side, and down it with both edges taken against their curves.
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "up");
    const double worst = LargestNormalAngleOfSide({flat.get(), bend.get()}, {up.get(), turning.get()}, down, expected);
    std::printf("side of two edges: largest angle between its normal curve and the normal at its boundary %.4f\n",
                worst);
    EXPECT_LT(worst, 0.5);
  }
}

TEST(SideCurves, TheNormalCurveOfASideFindsEachJointWhereItsNormalComesBack) {
  // Flat, over a bump and flat again: the normal is the same at both joints, and still each edge keeps its own normals.
  const auto height = [](double t) { return t * t * (1 - t) * (1 - t); };
  const auto slope = [](double t) { return 2 * t * (1 - t) * (1 - 2 * t); };
  const auto normalOfBump = [&](double t) { return Normalized(Vec3{-slope(t), 0, 1}); };
  const CurvePtr before = CubicThrough([](double t) { return Vec3{t, 0, 0}; }, 4);
  const CurvePtr bump = CubicThrough([&](double t) { return Vec3{1 + t, 0, height(t)}; }, 16);
  const CurvePtr after = CubicThrough([](double t) { return Vec3{2 + t, 0, 0}; }, 4);
  const CurvePtr up = CubicThrough([](double) { return Vec3{0, 0, 1}; }, 4);
  const CurvePtr bumpNormal = CubicThrough(normalOfBump, 16);
  const auto expected = [&](const Vec3& point) {
    return point.x > 1 && point.x < 2 ? normalOfBump(point.x - 1) : Vec3{0, 0, 1};
  };
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "up");
    EXPECT_LT(LargestNormalAngleOfSide({before.get(), bump.get(), after.get()}, {up.get(), bumpNormal.get(), up.get()},
                                       down, expected),
              0.5);
  }
}

TEST(SideCurves, OneEdgeIsCopiedTheWayOfTheLoopAndSeveralAreJoined) {
  const CurvePtr first = CubicThrough([](double t) { return Vec3{t, 0, 0}; }, 2);
  const CurvePtr second = CubicThrough([](double t) { return Vec3{1, 2 * t, 0}; }, 2);
  const _nw_curv* curves[2] = {first.get(), second.get()};
  const int against[1] = {-1};
  _nw_curv* side = nullptr;
  ASSERT_EQ(st_ExtractCurveForCurveSequence(Tolerances(), 1, curves, against, false, &side), 0);
  CurvePtr owned(side);
  EXPECT_TRUE(mhtest::IsNear(ValueAtStart(side), Vec3{1, 0, 0}));
  const int forward[2] = {1, 1};
  ASSERT_EQ(st_ExtractCurveForCurveSequence(Tolerances(), 2, curves, forward, false, &side), 0);
  owned.reset(side);
  Vec3 start, end;
  gm_GetNbcTerminals(Tolerances(), side, 0, start, end);
  EXPECT_TRUE(mhtest::IsNear(start, Vec3{0, 0, 0}));
  EXPECT_TRUE(mhtest::IsNear(end, Vec3{1, 2, 0}));
  EXPECT_EQ(st_ExtractCurveForCurveSequence(Tolerances(), 0, curves, forward, false, &side), 99);
}

}  // namespace
