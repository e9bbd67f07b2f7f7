#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FillingFixtures.h"
#include "kernel/Brep.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Breps.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace {

using namespace filltest;
using namespace mhns::filling;
using mhtest::BrepTest;

/// The plane z = 0, with the normal -z where the value grows.
class Floor : public MhImplicitSurface {
 public:
  double eval(double, double, double z) const override { return z; }
};

/// Not a surface: it sends every point to a multiple of itself, to make projections of a known length.
class Stretch : public MhImplicitSurface {
 public:
  explicit Stretch(double factor) : m_factor(factor) {}
  double eval(double, double, double) const override { return 0; }
  long project(double, double, _fw_vec point, _fw_vec* projected) const override {
    *projected = m_factor * point;
    return 0;
  }

 private:
  double m_factor;
};

// A polygon stands for the mesh it was made for only near that mesh: near its box is not enough where the polygon
// cuts across the inside of the box, as a smooth surface through too few points cuts off a corner.
TEST(StaysNearMesh, HoldsThePolygonToTheMeshItself) {
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Grid(20, 20, 1.0));
  struct PolygonCase {
    const char* name;
    double lift, dent;  ///< of all the vertices, and more of those in the middle
    bool stays;
  };
  const PolygonCase cases[] = {
      {"lifted within its edges", 0.3, 0, true},
      {"dented inside the box", 0, -2, false},
      {"far off the box", 20, 0, false},
  };
  for (const PolygonCase& c : cases) {
    SCOPED_TRACE(c.name);
    mhtest::Shape shape = mhtest::Grid(20, 20, 1.0);
    for (Vec3& point : shape.points) {
      point.z += c.lift;
      if (std::abs(point.x - 10) < 3 && std::abs(point.y - 10) < 3) point.z += c.dent;
    }
    tbx::TbmTriangleSet polygon = mhtest::MeshOf(shape);
    EXPECT_EQ(st_StaysNearMesh(&mesh, &polygon, "test"), c.stays);
  }
}

ZarEdgeSequence Loop(const mhtest::Sides& sides) {
  ZarEdgeSequence loop;
  for (const mhtest::Side& side : sides) loop.AddEdge({side.edge, side.direction});
  return loop;
}

double Length(const _nw_curv* curve) {
  double length = 0;
  nwLenNbs(Tolerances(), 0.0, 1.0, curve, &length);
  return length;
}

/// The farthest that points of a curve stray from the sphere of radius 10 about the origin.
double StrayFromSphere(const _nw_curv* curve) {
  double worst = 0;
  for (int k = 0; k <= 50; ++k) {
    Vec3 point;
    yx_gtptvc(Tolerances(), 0, k / 50.0, curve, point);
    worst = std::max(worst, std::abs(::Length(point) - 10.0));
  }
  return worst;
}

Vec3 ValueAt(const _nw_curv* curve, double t) {
  Vec3 value;
  yx_gtptvc(Tolerances(), 0, t, curve, value);
  return value;
}

TEST(SampleParameters, TakeEachSpanInEqualStepsAndTheLastEnd) {
  const CurvePtr curve = CubicThrough([](double t) { return Vec3{10 * t, t * t, 0}; }, 2);
  std::vector<double> parameters;
  std::vector<long> spans;
  ASSERT_EQ(st_GetNbcSampleParameters(Tolerances(), curve.get(), 4, &spans, &parameters), 0);
  const std::vector<double> expected = {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1};
  ASSERT_EQ(parameters.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(parameters[i], expected[i], 1e-12) << i;
  EXPECT_EQ(spans, (std::vector<long>{0, 0, 0, 0, 1, 1, 1, 1, 1}));

  const CurvePtr single = CubicThrough([](double t) { return Vec3{t, 0, 0}; }, 1);
  ASSERT_EQ(st_GetNbcSampleParameters(Tolerances(), single.get(), 1, nullptr, &parameters), 0);
  EXPECT_EQ(parameters, (std::vector<double>{0, 1}));
  EXPECT_EQ(st_GetNbcSampleParameters(Tolerances(), single.get(), 0, nullptr, &parameters), 2);
  EXPECT_EQ(st_GetNbcSampleParameters(Tolerances(), single.get(), 1, nullptr, nullptr), 1);
}

TEST(CurveProjection, KeepsTheCurveWhenTheProjectionRunsOffTenTimesAsLong) {
  // A line of length 2.
  const CurvePtr line = CubicThrough([](double t) { return Vec3{1 + 2 * t, 0, 0}; }, 1);
  struct Case {
    double factor, length;
  };
  for (const Case& c : {Case{10.5, 2.0}, Case{9.9, 19.8}}) {
    const Stretch stretch(c.factor);
    _nw_curv* projected = nullptr;
    ASSERT_EQ(st_ProjectCrvOntoImplicitSrf(Tolerances(), line.get(), &stretch, &projected), 0);
    const CurvePtr owned(projected);
    EXPECT_NEAR(Length(projected), c.length, 1e-6) << c.factor;
  }
}

class LoopFaceTest : public BrepTest {};

TEST_F(LoopFaceTest, ACutThatCrossesTheCourseOfALoopEdgeInterferes) {
  // A square loop over a flat grid; the course of its first edge runs along y = 3.2 on the mesh.
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(mhtest::Grid(8, 8));
  const auto course = [&](std::initializer_list<Vec2> points) {
    MhwPolyline polyline;
    EXPECT_EQ(mhtest::PolylineOn(mesh, points).AdjustOnPolygon(Tolerances(), &mesh, polyline, nullptr), 0);
    return polyline;
  };
  const mhtest::Sides square = mhtest::NewPolygon({{1, 1, 0}, {7, 1, 0}, {7, 7, 0}, {1, 7, 0}});
  const ZarEdgeSequence loop = Loop(square);
  long index = 0;
  ASSERT_EQ(yx_getidx(square[0].edge, &index), 0);
  const EdgePolylineMap courses = {{index, course({{1, 3.2}, {7, 3.2}})}};
  const struct {
    const char* name;
    MhwPolyline path;
    bool interferes;
  } cases[] = {
      {"across the course", course({{3.7, 1.5}, {3.7, 6.5}}), true},
      {"beside the course", course({{3.7, 4.5}, {3.7, 6.5}}), false},
  };
  for (const auto& [name, path, expected] : cases) {
    SCOPED_TRACE(name);
    bool interferes = !expected;
    EXPECT_EQ(st_CheckInterfereBetweenCurveAndLoop(Tolerances(), &mesh, path, loop, courses, &interferes), 0);
    EXPECT_EQ(interferes, expected);
  }
}

TEST_F(LoopFaceTest, InnerEdgesAndVerticesGoOntoTheSurfaceAndTheBoundaryStays) {
  const Sphere sphere(10);
  // A triangle face whose corners a and b lie on the sphere; a path a -> m -> b runs inside, with m off the sphere.
  const mhtest::Sides triangle = mhtest::NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  mhtest::NewFace(mhtest::PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {triangle});
  _YX_VERTEX *a = nullptr, *b = nullptr, *start = nullptr;
  yx_GetEdgeVertices(triangle[1].edge, &a, &b);
  yx_GetEdgeVertices(triangle[0].edge, &start, nullptr);
  _YX_VERTEX* m = mhtest::NewVertex({6, 6, 1});
  // Cubics of four spans, so that the projection has samples enough to follow the sphere.
  const auto cubic = [](_YX_VERTEX* from, _YX_VERTEX* to) {
    const Vec3 p = mhtest::PointOf(from), q = mhtest::PointOf(to);
    return mhtest::NewEdge(*CubicThrough([&](double t) { return (1 - t) * p + t * q; }, 4), from, to);
  };
  _YX_EDGE* first = cubic(a, m);
  _YX_EDGE* second = cubic(m, b);
  _nw_curv* boundary = nullptr;
  yx_GetEdgeGeometryPtr(triangle[1].edge, &boundary);
  const double boundaryLength = Length(boundary);

  const std::vector<ZarEdgeSequence> loops = {Loop({{first}, {second}, {triangle[2].edge}, {triangle[0].edge}})};
  ASSERT_EQ(st_ProjectInnerEdgeOntoImplicitSrf(Tolerances(), loops, &sphere), 0);
  EXPECT_NEAR(::Length(mhtest::PointOf(m)), 10.0, 1e-4);
  EXPECT_TRUE(mhtest::IsNear(mhtest::PointOf(a), Vec3{10, 0, 0}));
  EXPECT_TRUE(mhtest::IsNear(mhtest::PointOf(start), Vec3{0, 0, 0}));
  for (_YX_EDGE* edge : {first, second}) {
    _nw_curv* curve = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
    EXPECT_LT(StrayFromSphere(curve), Tolerances()[2]);  // the tolerance of the approximation
  }
  // The path's ends follow the vertices.
  _nw_curv* curve = nullptr;
  yx_GetEdgeGeometryPtr(first, &curve);
  EXPECT_TRUE(mhtest::IsNear(ValueAt(curve, 0), mhtest::PointOf(a)));
  EXPECT_TRUE(mhtest::IsNear(ValueAt(curve, 1), mhtest::PointOf(m)));
  yx_GetEdgeGeometryPtr(triangle[1].edge, &boundary);
  EXPECT_NEAR(Length(boundary), boundaryLength, 1e-9);

  // Without inner edges nothing moves.
  const std::vector<ZarEdgeSequence> used = {Loop(triangle)};
  EXPECT_EQ(st_ProjectInnerEdgeOntoImplicitSrf(Tolerances(), used, &sphere), 0);
  EXPECT_TRUE(mhtest::IsNear(mhtest::PointOf(start), Vec3{0, 0, 0}));
}

/// Two unit squares side by side on z = 0: a face on the left, its neighbour on the right a hole bounded by the edge
/// they share and three free edges.
class StripTest : public BrepTest {
 protected:
  StripTest() {
    std::vector<_YX_VERTEX*> v;
    for (const Vec3& p : std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}) {
      v.push_back(mhtest::NewVertex(p));
    }
    m_shared = mhtest::NewLine(v[1], v[4]);
    const mhtest::Sides left = {
        {mhtest::NewLine(v[0], v[1])}, {m_shared}, {mhtest::NewLine(v[4], v[3])}, {mhtest::NewLine(v[3], v[0])}};
    m_left = mhtest::NewFace(mhtest::PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {left});
    m_hole = {{mhtest::NewLine(v[1], v[2])},
              {mhtest::NewLine(v[2], v[5])},
              {mhtest::NewLine(v[5], v[4])},
              {m_shared, YX_DIR_AGAINST}};
  }

  _YX_EDGE* m_shared = nullptr;
  _YX_FACE* m_left = nullptr;
  mhtest::Sides m_hole;
};

TEST_F(StripTest, TheFaceOfALoopUsesEachEdgeOnceAgainstItsNeighbour) {
  const _nf_surf plane = mhtest::PlaneThrough({1.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0});
  _YX_FACE* face = nullptr;
  ASSERT_EQ(st_CreateFaceFromLoopAndSurface(Loop(m_hole), &plane, nullptr, &face), 0);
  ASSERT_NE(face, nullptr);
  for (const mhtest::Side& side : m_hole) {
    const std::vector<_YX_UVC*> uses = mhtest::List(yx_GetEdgeAllUvc, side.edge);
    const std::size_t expected = side.edge == m_shared ? 2 : 1;
    ASSERT_EQ(uses.size(), expected);
    long direction = 0;
    yx_GetUvcDirectionFlag(uses.back(), &direction);
    EXPECT_EQ(direction, side.direction);
  }
  EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
}

TEST_F(StripTest, AFaceThatCannotBeCompletedIsTakenAwayAgain) {
  const std::size_t before = mhtest::AllBelow(m_body, YX_ALL_FACE).size();
  ZarEdgeSequence loop = Loop(m_hole);
  _YX_EDGE* gone = m_hole[1].edge;
  ASSERT_EQ(yx_deledg(&gone), 0);
  const _nf_surf plane = mhtest::PlaneThrough({1.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0});
  _YX_FACE* face = nullptr;
  EXPECT_EQ(st_CreateFaceFromLoopAndSurface(loop, &plane, nullptr, &face), 6);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_FACE).size(), before);
  // The edge before the missing one is used by nothing again.
  EXPECT_TRUE(mhtest::List(yx_GetEdgeAllUvc, m_hole[0].edge).empty());
}

TEST_F(StripTest, NormalConditionsComeFromTheTangentFacesThenFromTheImplicitSurface) {
  double tolerances[3];
  yx_GetTol(tolerances);
  const ZarEdgeSequence hole = Loop(m_hole);
  const std::vector<_YX_FACE*> g1 = {m_left};
  VertexNormalMap vertexNormals;
  ASSERT_EQ(st_PrepareVertexNormalCondition(tolerances, hole, g1, vertexNormals), 0);
  // The two vertices of the shared edge touch the face.
  ASSERT_EQ(vertexNormals.size(), 2u);
  for (const auto& [vertex, normal] : vertexNormals) EXPECT_TRUE(mhtest::IsNear(normal, Vec3{0, 0, 1}));

  {
    st_EdgeCurveMap alone;
    ASSERT_EQ(st_PrepareEdgeNormalCondition(tolerances, {hole}, g1, nullptr, nullptr, vertexNormals, alone), 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.begin()->first, m_shared);
  }

  const Floor floor;
  st_EdgeCurveMap edgeNormals;
  ASSERT_EQ(st_PrepareEdgeNormalCondition(tolerances, {hole}, g1, &floor, nullptr, vertexNormals, edgeNormals), 0);
  ASSERT_EQ(edgeNormals.size(), 4u);
  EXPECT_TRUE(mhtest::IsNear(ValueAt(edgeNormals[m_shared], 0.5), Vec3{0, 0, 1}));
  // The implicit surface gives -z along the free edges; an end at a vertex with a normal takes it, turned to agree.
  _nw_curv* bottom = edgeNormals[m_hole[0].edge];
  EXPECT_TRUE(mhtest::IsNear(ValueAt(bottom, 0.5), Vec3{0, 0, -1}));
  EXPECT_TRUE(mhtest::IsNear(ValueAt(bottom, 0.0), Vec3{0, 0, -1}));
  // A second call finds every edge done.
  const _nw_curv* sharedCurve = edgeNormals[m_shared];
  ASSERT_EQ(st_PrepareEdgeNormalCondition(tolerances, {hole}, g1, &floor, nullptr, vertexNormals, edgeNormals), 0);
  EXPECT_EQ(edgeNormals.size(), 4u);
  EXPECT_EQ(edgeNormals[m_shared], sharedCurve);

  // Once the hole has its face, the edges it borders alone take its normal; the shared edge keeps its curve.
  const _nf_surf plane = mhtest::PlaneThrough({1.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0});
  _YX_FACE* face = nullptr;
  ASSERT_EQ(st_CreateFaceFromLoopAndSurface(hole, &plane, nullptr, &face), 0);
  ASSERT_EQ(st_UpdateEdgeNormalCondition4NewFace(face, vertexNormals, edgeNormals), 0);
  EXPECT_EQ(edgeNormals[m_shared], sharedCurve);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(mhtest::IsNear(ValueAt(edgeNormals[m_hole[i].edge], 0.5), Vec3{0, 0, 1})) << i;
  }
}

}  // namespace
