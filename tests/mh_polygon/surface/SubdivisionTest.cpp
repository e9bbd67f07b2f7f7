#include "mh_polygon/MhwSubdivision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>

#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "support/Mesh.h"
#include "support/Near.h"

namespace {

using namespace mhtest;
using SdVertex = MhwSubdivision::SdVertex;
using SdPoint = MhwSubdivision::SdPoint;

Vec3 PointOf(const SdPoint& point) { return {point[0], point[1], point[2]}; }

/// The point of an address, or a point far away when that fails.
Vec3 PointAt(MhwSubdivision& surface, const SdVertex& vertex) {
  SdPoint point;
  if (!surface.CalcAndGetVertexPoint(vertex, point)) return {1e9, 1e9, 1e9};
  return PointOf(point);
}

/// One step of Loop's scheme on a closed mesh, written out plainly: the point of each vertex and of each edge's
/// middle.
struct LoopStep {
  std::vector<Vec3> vertexPoints;
  std::map<std::pair<int, int>, Vec3> edgePoints;
};

LoopStep ExplicitLoopStep(const Shape& shape) {
  std::map<std::pair<int, int>, std::vector<int>> opposite;
  std::vector<std::set<int>> neighbours(shape.points.size());
  for (const auto& corners : shape.triangles) {
    for (int k = 0; k < 3; ++k) {
      const int a = corners[k], b = corners[(k + 1) % 3];
      opposite[std::minmax(a, b)].push_back(corners[(k + 2) % 3]);
      neighbours[a].insert(b);
      neighbours[b].insert(a);
    }
  }
  LoopStep step;
  for (std::size_t v = 0; v < shape.points.size(); ++v) {
    const double n = static_cast<double>(neighbours[v].size());
    const double a = 3.0 / 8 + std::cos(2 * std::numbers::pi / n) / 4;
    const double beta = (5.0 / 8 - a * a) / n;
    Vec3 point = (1 - n * beta) * shape.points[v];
    for (const int neighbour : neighbours[v]) point = point + beta * shape.points[neighbour];
    step.vertexPoints.push_back(point);
  }
  for (const auto& [edge, far] : opposite) {
    step.edgePoints[edge] = 3.0 / 8 * (shape.points[edge.first] + shape.points[edge.second]) +
                            1.0 / 8 * (shape.points[far[0]] + shape.points[far[1]]);
  }
  return step;
}

/// Marks listed edges as creases.
class ListedCreases : public mhns::JudgeEdgeBorder {
 public:
  ListedCreases(std::set<long long> edges, std::set<long long> terminals)
      : m_edges(std::move(edges)), m_terminals(std::move(terminals)) {}
  bool IsEnabled() const override { return true; }
  bool IsEdgeBorder(long long edge) const override { return m_edges.contains(edge); }
  bool IsVertexOnBorderEdgeTerminal(long long vertex) const override { return m_terminals.contains(vertex); }

 private:
  std::set<long long> m_edges, m_terminals;
};

TEST(Subdivision, WalksTheOneRingOfEveryControlVertex) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop);
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const std::array<std::array<int, 2>, 3> corners{{{0, 0}, {1, 0}, {1, 1}}};
    for (int corner = 0; corner < 3; ++corner) {
      const SdVertex center(triangle.index(), 0, corners[corner][0], corners[corner][1]);
      const SdVertex start(triangle.index(), 0, corners[(corner + 1) % 3][0], corners[(corner + 1) % 3][1]);
      SdVertex canonical;
      std::vector<SdVertex> forward, backward;
      bool open = true;
      ASSERT_TRUE(surface.GetAllVertexAroundVertex(false, center, start, canonical, forward, backward, open));
      const MhwVertexP vertex = triangle.vertices()[corner];
      EXPECT_FALSE(open);
      EXPECT_TRUE(backward.empty());
      EXPECT_EQ(forward.size(), vertex.valence());
      // The key is the same from every triangle around the vertex.
      const long long smallest = std::ranges::min(vertex.triangles(), {}, &MhwTriangleP::index).index();
      EXPECT_EQ(canonical.GetOrgTriangle(), smallest);
    }
  }
}

TEST(Subdivision, OpensTheFanAtFreeEdgesAndAtCreasesUnlessTheyAreIgnored) {
  Mesh mesh(Grid(4, 4));
  // The grid's vertex (2, 0) on the lower border, and an inner vertex (2, 2) next to a crease.
  const MhwVertexP border = mesh.vertex(2), inner = mesh.vertex(12);
  const MhwEdgeP crease = mesh.GetEdgeP(inner, mesh.vertex(13));
  const ListedCreases judge({crease.index()}, {});
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly, judge);

  const auto walk = [&](const MhwVertexP& vertex, bool ignoreJudge, std::vector<SdVertex>& forward,
                        std::vector<SdVertex>& backward) {
    const MhwTriangleP triangle = *vertex.triangles().begin();
    const int corner = triangle.CornerOf(vertex);
    const std::array<std::array<int, 2>, 3> corners{{{0, 0}, {1, 0}, {1, 1}}};
    SdVertex canonical;
    bool open = false;
    EXPECT_TRUE(surface.GetAllVertexAroundVertex(
        ignoreJudge, {triangle.index(), 0, corners[corner][0], corners[corner][1]},
        {triangle.index(), 0, corners[(corner + 1) % 3][0], corners[(corner + 1) % 3][1]}, canonical, forward, backward,
        open));
    return open;
  };

  std::vector<SdVertex> forward, backward;
  EXPECT_TRUE(walk(border, false, forward, backward));
  EXPECT_EQ(forward.size() + backward.size(), border.valence());
  const auto positionOf = [&](const SdVertex& address) { return PointAt(surface, address); };
  const Vec3 lastForward = positionOf(forward.back());
  const Vec3 lastBackward = positionOf(backward.empty() ? forward.front() : backward.back());
  // The two neighbours on the border.
  EXPECT_NEAR(lastForward.y, 0, 1e-12);
  EXPECT_NEAR(lastBackward.y, 0, 1e-12);
  EXPECT_NEAR(std::abs(lastForward.x - lastBackward.x), 2, 1e-12);

  // A crease opens the fan on both of its sides, unless it is ignored.
  forward.clear(), backward.clear();
  EXPECT_TRUE(walk(inner, false, forward, backward));
  ASSERT_FALSE(backward.empty());
  EXPECT_EQ(positionOf(forward.back()), mesh.vertex(13).point());
  EXPECT_EQ(positionOf(backward.back()), mesh.vertex(13).point());
  forward.clear(), backward.clear();
  EXPECT_FALSE(walk(inner, true, forward, backward));
  EXPECT_EQ(forward.size(), inner.valence());

  // Neither a far address nor one of another triangle is a neighbour.
  SdVertex centerOut, nextOut;
  EXPECT_EQ(surface.GetNextVertexAroundVertex(false, {0, 2, 1, 0}, {0, 2, 3, 0}, centerOut, nextOut), 1);
  EXPECT_EQ(surface.GetNextVertexAroundVertex(false, {0, 2, 1, 0}, {1, 2, 2, 0}, centerOut, nextOut), 1);
}

TEST(Subdivision, LoopMatchesAnExplicitRefinement) {
  const Shape shape = Noisy(Sphere(10, 1), 0.5);
  Mesh mesh(shape);
  const Shape control = mesh.shape();
  const LoopStep step = ExplicitLoopStep(control);
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop);
  for (std::size_t t = 0; t < control.triangles.size(); ++t) {
    const auto [a, b, c] = control.triangles[t];
    const auto index = static_cast<long long>(t);
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 0, 0}), step.vertexPoints[a], 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 2, 0}), step.vertexPoints[b], 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 2, 2}), step.vertexPoints[c], 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 1, 0}), step.edgePoints.at(std::minmax(a, b)), 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 2, 1}), step.edgePoints.at(std::minmax(b, c)), 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {index, 1, 1, 1}), step.edgePoints.at(std::minmax(c, a)), 1e-5));
  }
  // A vertex on a control edge is computed once, whichever triangle asks.
  const std::size_t cached = surface.GetCachedPointNum();
  for (std::size_t t = 0; t < control.triangles.size(); ++t) PointAt(surface, {static_cast<long long>(t), 1, 1, 0});
  EXPECT_EQ(surface.GetCachedPointNum(), cached);
}

/// The radii of the level-4 points of every control triangle.
Spread RadiiOfRefinedPoints(MhwSubdivision& surface, int triangleCount) {
  constexpr int kLevel = 4, kSize = 16;
  Spread radii{1e9, 0, 0};
  int count = 0;
  for (int t = 0; t < triangleCount; ++t) {
    for (int k = 0; k <= kSize; ++k) {
      for (int m = 0; m <= k; ++m) {
        const double radius = Length(PointAt(surface, {t, kLevel, k, m}));
        radii.min = std::min(radii.min, radius);
        radii.max = std::max(radii.max, radius);
        radii.mean += radius;
        ++count;
      }
    }
  }
  radii.mean /= count;
  return radii;
}

TEST(Subdivision, LimitSurfacesOfACoarseSphereAreRoundAndNearIt) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision butterfly(mesh, MhwSubdivision::kModifiedButterfly);
  MhwSubdivision loop(mesh, MhwSubdivision::kLoop);
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const std::array<std::array<int, 2>, 3> corners{{{0, 0}, {1, 0}, {1, 1}}};
    for (int corner = 0; corner < 3; ++corner) {
      const SdVertex control(triangle.index(), 0, corners[corner][0], corners[corner][1]);
      EXPECT_EQ(PointAt(butterfly, control), triangle.vertices()[corner].point());
      // Butterfly interpolates at every level.
      SdVertex refined = control;
      for (int level = 1; level <= 4; ++level) {
        refined = {triangle.index(), level, 2 * refined.GetK(), 2 * refined.GetM()};
        EXPECT_TRUE(IsNear(PointAt(butterfly, refined), triangle.vertices()[corner].point(), 1e-5));
      }
    }
  }

  // The centres of the 80 flat facets lie more than half a unit inside the sphere; the limit surfaces are far rounder.
  const Spread ofButterfly = RadiiOfRefinedPoints(butterfly, mesh.GetTriangleNum());
  EXPECT_GT(ofButterfly.min, 9.9);
  EXPECT_LT(ofButterfly.max, 10.0 + 1e-5);
  const Spread ofLoop = RadiiOfRefinedPoints(loop, mesh.GetTriangleNum());
  EXPECT_GT(ofLoop.min, 9);
  EXPECT_LT(ofLoop.max - ofLoop.min, 0.15);
}

TEST(Subdivision, LoopKeepsBordersAndCreaseTerminals) {
  Mesh mesh(Mapped(Grid(4, 4), [](const Vec3& p) { return Vec3{p.x, p.y, 0.1 * p.x * p.x}; }));
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop);
  // The vertex (2, 0) of the border, seen from its first triangle, moves along the border only.
  const MhwVertexP border = mesh.vertex(2);
  const MhwTriangleP triangle = *border.triangles().begin();
  const int corner = triangle.CornerOf(border);
  const std::array<std::array<int, 2>, 3> corners{{{0, 0}, {2, 0}, {2, 2}}};
  const SdVertex refined(triangle.index(), 1, corners[corner][0], corners[corner][1]);
  const Vec3 expected = 0.75 * border.point() + 0.125 * (mesh.vertex(1).point() + mesh.vertex(3).point());
  EXPECT_TRUE(IsNear(PointAt(surface, refined), expected, 1e-5));

  const ListedCreases judge({mesh.GetEdgeP(mesh.vertex(1), border).index()}, {border.index()});
  MhwSubdivision withCorners(mesh, MhwSubdivision::kLoop, judge);
  SdVertex deeper = refined;
  for (int level = 2; level <= 5; ++level) {
    deeper = {triangle.index(), level, 2 * deeper.GetK(), 2 * deeper.GetM()};
    EXPECT_TRUE(IsNear(PointAt(withCorners, deeper), border.point(), 1e-5));
  }
}

TEST(Subdivision, LoopFollowsACreaseOnlyAlongIt) {
  // The row y = 2 is a crease; the rows beside it stand high, so any weight that leaks across would show.
  Mesh mesh(Mapped(Grid(4, 4), [](const Vec3& p) {
    return Vec3{p.x, p.y, p.y == 2 ? 0.3 * p.x * p.x : 5 * (p.y - 2) * (p.y - 2) + 1};
  }));
  std::set<long long> crease;
  for (int i = 10; i < 14; ++i) crease.insert(mesh.GetEdgeP(mesh.vertex(i), mesh.vertex(i + 1)).index());
  const ListedCreases judge(crease, {});
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop, judge);

  const MhwVertexP centre = mesh.vertex(12);
  const Vec3 expected = 0.75 * centre.point() + 0.125 * (mesh.vertex(11).point() + mesh.vertex(13).point());
  const MhwEdgeP along = mesh.GetEdgeP(centre, mesh.vertex(13));
  const Vec3 middle = along.centre();
  const std::array<std::array<int, 2>, 3> corners{{{0, 0}, {2, 0}, {2, 2}}}, middles{{{1, 0}, {2, 1}, {1, 1}}};
  // The same from the triangles on both sides.
  for (const MhwTriangleP triangle : along.triangles()) {
    const int corner = triangle.CornerOf(centre), side = triangle.SideOf(along);
    EXPECT_TRUE(
        IsNear(PointAt(surface, {triangle.index(), 1, corners[corner][0], corners[corner][1]}), expected, 1e-5));
    EXPECT_TRUE(IsNear(PointAt(surface, {triangle.index(), 1, middles[side][0], middles[side][1]}), middle, 1e-5));
  }
}

TEST(Subdivision, ButterflyUsesTheFourPointRuleAlongAFreeEdge) {
  Mesh mesh(Mapped(Grid(6, 3), [](const Vec3& p) { return Vec3{p.x, p.y, 0.1 * p.x * p.x * p.x}; }));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  // The middle of the border edge from (2, 0) to (3, 0).
  const MhwEdgeP edge = mesh.GetEdgeP(mesh.vertex(2), mesh.vertex(3));
  const MhwTriangleP triangle = *edge.triangles().begin();
  const int side = triangle.SideOf(edge);
  const std::array<std::array<int, 2>, 3> middles{{{1, 0}, {2, 1}, {1, 1}}};
  const Vec3 expected =
      (9 * (mesh.vertex(2).point() + mesh.vertex(3).point()) - (mesh.vertex(1).point() + mesh.vertex(4).point())) / 16;
  EXPECT_TRUE(IsNear(PointAt(surface, {triangle.index(), 1, middles[side][0], middles[side][1]}), expected, 1e-5));
}

TEST(Subdivision, ButterflyReproducesAQuadraticOnARegularGrid) {
  const auto height = [](double x, double y) { return 0.1 * (x * x + x * y - 2 * y * y); };
  Mesh mesh(Mapped(Grid(6, 6), [&](const Vec3& p) { return Vec3{p.x, p.y, height(p.x, p.y)}; }));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  const std::array<std::array<int, 2>, 3> middles{{{1, 0}, {2, 1}, {1, 1}}};
  int checked = 0;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    for (int side = 0; side < 3; ++side) {
      const auto [a, b] = triangle.edges()[side].vertices();
      // The whole stencil has to lie inside the grid.
      if (a.valence() != 6 || b.valence() != 6 || a.OnBoundary() || b.OnBoundary()) continue;
      const Vec3 middle = (a.point() + b.point()) / 2;
      const Vec3 point = PointAt(surface, {triangle.index(), 1, middles[side][0], middles[side][1]});
      EXPECT_TRUE(IsNear(point, {middle.x, middle.y, height(middle.x, middle.y)}, 1e-5));
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);

  // Along the border the rules hold only planes exactly, but the surface stays close to the height field.
  double farthest = 0;
  for (int t = 0; t < mesh.GetTriangleNum(); ++t) {
    for (int k = 0; k <= 16; ++k) {
      for (int m = 0; m <= k; ++m) {
        const Vec3 point = PointAt(surface, {t, 4, k, m});
        farthest = std::max(farthest, std::abs(point.z - height(point.x, point.y)));
      }
    }
  }
  EXPECT_LT(farthest, 0.045);
}

TEST(Subdivision, BothSchemesKeepAnIrregularFlatMeshInItsPlane) {
  // Noise within the plane gives every valence the grid has, on its border and inside.
  const Shape flat = Mapped(Noisy(Grid(5, 4), 0.25), [](const Vec3& p) { return Vec3{p.x, p.y, 0}; });
  const Shape tilted = Mapped(flat, [](const Vec3& p) { return Vec3{p.x, p.y, 3 + 0.5 * p.x - 0.25 * p.y}; });
  Mesh mesh(tilted);
  for (const auto scheme : {MhwSubdivision::kModifiedButterfly, MhwSubdivision::kLoop}) {
    MhwSubdivision surface(mesh, scheme);
    double farthest = 0;
    for (int t = 0; t < mesh.GetTriangleNum(); ++t) {
      for (int k = 0; k <= 8; ++k) {
        for (int m = 0; m <= k; ++m) {
          const Vec3 point = PointAt(surface, {t, 3, k, m});
          farthest = std::max(farthest, std::abs(point.z - (3 + 0.5 * point.x - 0.25 * point.y)));
        }
      }
    }
    EXPECT_LT(farthest, 1e-5) << scheme;
  }
}

TEST(Subdivision, RefusesAddressesOffTheGrid) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop);
  SdPoint point;
  for (const SdVertex& unusable : {SdVertex(0, -1, 0, 0), SdVertex(0, 0, 2, 0), SdVertex(0, 3, 5, 6),
                                   SdVertex(0, 40, 1, 0), SdVertex(500, 1, 1, 0)}) {
    EXPECT_FALSE(surface.CalcAndGetVertexPoint(unusable, point));
  }
  EXPECT_EQ(surface.GetCachedPointNum(), 0u);

  MhwMultiTriangle hollow(nullptr);
  MhwSubdivision nothing(hollow, MhwSubdivision::kModifiedButterfly);
  const Vec3 query{1, 2, 3};
  Vec3 nearest;
  EXPECT_FALSE(nothing.CalcAndGetVertexPoint({0, 2, 1, 0}, point));
  EXPECT_FALSE(nothing.CalcClosestPointOnSurface(query.data(), nearest.data()));
  EXPECT_FALSE(nothing.SetTargetEdgesForCalcClosestPoint({0}));
}

/// A point that is not finite has no nearest point, and the result is left alone.
void ExpectNoNearestPointOffTheNumbers(MhwSubdivision& surface) {
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const Vec3 query{bad, 0, 0};
    Vec3 nearest{7, 7, 7};
    EXPECT_FALSE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
    EXPECT_EQ(nearest, Vec3(7, 7, 7));
  }
}

TEST(Subdivision, WithoutSubdivisionItServesOnlyClosestPoints) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kNoSubdivision);
  SdPoint point;
  EXPECT_FALSE(surface.CalcAndGetVertexPoint({0, 1, 1, 0}, point));
  Random random(3);
  for (int i = 0; i < 20; ++i) {
    const Vec3 query = random.Uniform(5, 15) * random.Direction();
    Vec3 nearest;
    ASSERT_TRUE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
    EXPECT_NEAR(Distance(query, nearest), DistanceTo(mesh.shape(), query), 1e-5);
  }
  ExpectNoNearestPointOffTheNumbers(surface);
}

/// A resolution that puts every control triangle of the mesh at the given level.
double ResolutionForLevel(const Shape& shape, int level) {
  const Spread lengths = EdgeLengths(shape);
  EXPECT_GT(lengths.min, 0.55 * lengths.max);
  return 1.05 * lengths.max / std::pow(2, level);
}

TEST(Subdivision, ClosestPointsAreTheNearestRefinedVertices) {
  constexpr int kLevel = 4, kSize = 16;
  Mesh mesh(Sphere(10, 1));
  for (const auto scheme : {MhwSubdivision::kModifiedButterfly, MhwSubdivision::kLoop}) {
    MhwSubdivision surface(mesh, scheme);
    surface.SetResolution(ResolutionForLevel(mesh.shape(), kLevel));
    Random random(5);
    for (int i = 0; i < 8; ++i) {
      const Vec3 query = random.Uniform(8, 13) * random.Direction();
      Vec3 nearest;
      ASSERT_TRUE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
      double bruteForce = 1e9;
      for (int t = 0; t < mesh.GetTriangleNum(); ++t) {
        for (int k = 0; k <= kSize; ++k) {
          for (int m = 0; m <= k; ++m)
            bruteForce = std::min(bruteForce, Distance(query, PointAt(surface, {t, kLevel, k, m})));
        }
      }
      EXPECT_NEAR(Distance(query, nearest), bruteForce, 1e-6);
    }

    // On the surface: a refined vertex is found itself, and a point between them within the resolution.
    for (int t = 0; t < mesh.GetTriangleNum(); t += 9) {
      const Vec3 vertex = PointAt(surface, {t, kLevel, 11, 5});
      const Vec3 between = PointAt(surface, {t, kLevel + 3, 8 * 11 + 3, 8 * 5 + 2});
      Vec3 nearest;
      ASSERT_TRUE(surface.CalcClosestPointOnSurface(vertex.data(), nearest.data()));
      EXPECT_TRUE(IsNear(nearest, vertex, 1e-6));
      ASSERT_TRUE(surface.CalcClosestPointOnSurface(between.data(), nearest.data()));
      EXPECT_LT(Distance(nearest, between), surface.GetResolution());
    }
    ExpectNoNearestPointOffTheNumbers(surface);
  }
}

TEST(Subdivision, TargetEdgesHoldTheClosestPointOnThem) {
  constexpr int kLevel = 3;
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  surface.SetResolution(ResolutionForLevel(mesh.shape(), kLevel));
  EXPECT_TRUE(surface.IsTargetEdgeForCalcClosestPoint(0));

  const MhwEdgeP target = mesh.edge(7);
  ASSERT_TRUE(surface.SetTargetEdgesForCalcClosestPoint({target.index()}));
  EXPECT_TRUE(surface.IsTargetEdgeForCalcClosestPoint(target.index()));
  EXPECT_FALSE(surface.IsTargetEdgeForCalcClosestPoint(target.index() + 1));
  // A list with an edge that does not exist is refused and changes nothing.
  EXPECT_FALSE(surface.SetTargetEdgesForCalcClosestPoint({target.index() + 1, 1000000, -1}));
  EXPECT_TRUE(surface.IsTargetEdgeForCalcClosestPoint(target.index()));
  EXPECT_FALSE(surface.IsTargetEdgeForCalcClosestPoint(target.index() + 1));

  // From a point beside the edge, the answer is the nearest refined vertex over it.
  const MhwTriangleP triangle = *target.triangles().begin();
  const Vec3 query = 1.2 * (0.7 * target.centre() + 0.3 * triangle.GetOppositeVertex(target).point());
  Vec3 nearest;
  ASSERT_TRUE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
  const int side = triangle.SideOf(target);
  double bruteForce = 1e9;
  for (int i = 0; i <= 8; ++i) {
    const SdVertex onSide = side == 0   ? SdVertex(triangle.index(), kLevel, i, 0)
                            : side == 1 ? SdVertex(triangle.index(), kLevel, 8, i)
                                        : SdVertex(triangle.index(), kLevel, i, i);
    bruteForce = std::min(bruteForce, Distance(query, PointAt(surface, onSide)));
  }
  EXPECT_NEAR(Distance(query, nearest), bruteForce, 1e-6);

  surface.ResetTargetEdgesForCalcClosestPoint();
  EXPECT_TRUE(surface.IsTargetEdgeForCalcClosestPoint(target.index() + 1));
}

TEST(Subdivision, LooksForTargetEdgesOnlyNearThePoint) {
  Mesh mesh(Sphere(10, 2));
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop);
  surface.SetResolution(1);
  const MhwEdgeP target = mesh.edge(0);
  ASSERT_TRUE(surface.SetTargetEdgesForCalcClosestPoint({target.index()}));
  Vec3 nearest;
  const Vec3 beside = 1.1 * target.centre() + Vec3{0.5, 0.5, 0.5};
  EXPECT_TRUE(surface.CalcClosestPointOnSurface(beside.data(), nearest.data()));
  // On the far side of the sphere no neighbourhood that is searched reaches the edge.
  const Vec3 opposite = -1.0 * target.centre();
  EXPECT_FALSE(surface.CalcClosestPointOnSurface(opposite.data(), nearest.data()));
}

TEST(Subdivision, RefusesToSeedCoarseTrianglesNextToACrease) {
  Mesh mesh(Grid(4, 4));
  const ListedCreases judge({mesh.GetEdgeP(mesh.vertex(12), mesh.vertex(13)).index()}, {});
  MhwSubdivision surface(mesh, MhwSubdivision::kLoop, judge);
  const Vec3 query{2.2, 2.3, 1};
  Vec3 nearest;
  surface.SetResolution(10);
  EXPECT_FALSE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
  surface.SetResolution(0.1);
  ASSERT_TRUE(surface.CalcClosestPointOnSurface(query.data(), nearest.data()));
  EXPECT_LT(Distance(nearest, {2.2, 2.3, 0}), 0.1);
}

/// The largest distance of points along the curve from the surface.
double LargestDistanceFromSurface(MhwSubdivision& surface, const _nw_curv* curve) {
  const double tol[3] = {1e-6, 1e-9, 1e-3};
  double start = 0, end = 0, largest = 0;
  yc_GetNbcStartParam(curve, &start);
  yc_GetNbcEndParam(curve, &end);
  for (int i = 0; i <= 200; ++i) {
    Vec3 onCurve, onSurface;
    nwGtPtVc(tol, 0, start + (end - start) * i / 200, curve, onCurve);
    if (!surface.CalcClosestPointOnSurface(onCurve.data(), onSurface.data())) return 1e9;
    largest = std::max(largest, Distance(onCurve, onSurface));
  }
  return largest;
}

TEST(Subdivision, CurvesPassThroughTheirPoints) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  const double tol[3] = {1e-6, 1e-9, 1e-3};
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 7; ++i) {
    const double angle = 0.2 * i;
    points.push_back({10 * std::cos(angle), 10 * std::sin(angle), 0.3 * i});
  }
  const Vec3 tangent{0, 1, 0};
  for (const double* start : {static_cast<const double*>(nullptr), tangent.data()}) {
    _nw_curv* curve = nullptr;
    ASSERT_TRUE(surface.CreateCurveFromPassPoint(tol, 7, reinterpret_cast<const double(*)[3]>(points.data()), start,
                                                 nullptr, curve));
    int order = 0;
    yc_GetNbcOrder(curve, &order);
    for (int i = 0; i < 7; ++i) {
      double knot = 0;
      Vec3 onCurve, derivative;
      yc_GetNbcKnot(curve, order - 1 + i, &knot);
      nwGtPtVc(tol, 1, knot, curve, onCurve, derivative);
      EXPECT_TRUE(IsNear(onCurve, Vec3::From(points[i].data()), 1e-9));
      if (start && i == 0) {
        EXPECT_NEAR(Dot(Normalized(derivative), tangent), 1, 1e-9);
      }
    }
    nwFreNbs(&curve);
  }

  // Two points and a start tangent: the end is free of bending.
  _nw_curv* curve = nullptr;
  const double two[2][3] = {{0, 0, 0}, {4, 0, 0}};
  ASSERT_TRUE(surface.CreateCurveFromPassPoint(tol, 2, two, tangent.data(), nullptr, curve));
  double end = 0;
  yc_GetNbcEndParam(curve, &end);
  Vec3 last, first, second;
  nwGtPtVc(tol, 2, end, curve, last, first, second);
  EXPECT_TRUE(IsNear(last, {4, 0, 0}, 1e-9));
  EXPECT_LT(Length(second), 1e-6 * Length(first));
  EXPECT_FALSE(surface.CreateCurveFromPassPoint(tol, 1, two, nullptr, nullptr, curve));
  // A fit that fails leaves the output as it was: the curve it holds is still the caller's.
  const double same[2][3] = {{1, 2, 3}, {1, 2, 3}};
  _nw_curv* const held = curve;
  for (const double* start : {static_cast<const double*>(nullptr), tangent.data()}) {
    EXPECT_FALSE(surface.CreateCurveFromPassPoint(tol, 2, same, start, nullptr, curve));
    ASSERT_EQ(curve, held);
  }
  int heldOrder = 0;
  EXPECT_EQ(yc_GetNbcOrder(curve, &heldOrder), 0);
  EXPECT_EQ(heldOrder, 4);
  nwFreNbs(&curve);

  // Points too close to interpolate: every second one is used, and the last.
  points.resize(10);
  for (int i = 0; i < 10; ++i) points[i] = {1.0 * i, 0.1 * i * i, 0};
  points[1] = points[0];
  ASSERT_TRUE(surface.CreateCurveFromPassPoint(tol, 10, reinterpret_cast<const double(*)[3]>(points.data()), nullptr,
                                               nullptr, curve));
  int order = 0, controlPoints = 0;
  yc_GetNbcOrder(curve, &order);
  yc_GetNbcNumCpt(curve, &controlPoints);
  EXPECT_EQ(controlPoints, 5 + 2);
  for (const int kept : {0, 2, 4, 6, 9}) {
    Vec3 foot;
    double t = 0, distance = 1;
    nwCvPrp0(curve, Vec3::From(points[kept].data()), foot, &t, &distance);
    EXPECT_LT(distance, 1e-9) << kept;
  }
  nwFreNbs(&curve);
}

TEST(Subdivision, RefitsACurveOntoTheSurface) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  surface.SetResolution(0.05);
  const double tol[3] = {1e-6, 1e-9, 1e-3};
  constexpr double kDeviation = 0.05;

  // A chord through the inside of the surface.
  _nw_curv* chord = nullptr;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{10, 0, 0}, Vec3{0, 10, 0}, &chord), 0);
  _nw_curv* onSurface = nullptr;
  MhwSubdivision::CreateCurveResult status = MhwSubdivision::kCurveIterationLimit;
  ASSERT_TRUE(surface.CreateCurveOnSuraface(tol, kDeviation, chord, nullptr, nullptr, onSurface, status));
  EXPECT_EQ(status, MhwSubdivision::kCurveConverged);
  ASSERT_NE(onSurface, chord);
  EXPECT_DOUBLE_EQ(surface.GetResolution(), 0.05);
  surface.SetResolution(0.01);
  EXPECT_LT(LargestDistanceFromSurface(surface, onSurface), kDeviation);
  EXPECT_GT(LargestDistanceFromSurface(surface, chord), 2);

  // A curve that lies on the surface already comes back as it is.
  _nw_curv* again = nullptr;
  ASSERT_TRUE(surface.CreateCurveOnSuraface(tol, 3 * kDeviation, onSurface, nullptr, nullptr, again, status));
  EXPECT_EQ(again, onSurface);
  EXPECT_EQ(status, MhwSubdivision::kCurveConverged);
  // A deviation that is not a number, against which no distance is ever too far, or one below 0, is refused.
  for (const double deviation : {std::numeric_limits<double>::quiet_NaN(), -1.0}) {
    again = nullptr;
    EXPECT_FALSE(surface.CreateCurveOnSuraface(tol, deviation, chord, nullptr, nullptr, again, status));
    EXPECT_EQ(again, nullptr);
  }
  nwFreNbs(&onSurface);
  nwFreNbs(&chord);
}

TEST(Subdivision, LaysARowOfPointsOntoTheSurface) {
  Mesh mesh(Sphere(10, 1));
  MhwSubdivision surface(mesh, MhwSubdivision::kModifiedButterfly);
  surface.SetResolution(0.05);
  const double tol[3] = {1e-6, 1e-9, 1e-3};
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 41; ++i) {
    const double angle = 0.03 * i;
    const double radius = 10.5 + 0.2 * std::sin(7.0 * i);  // Above the surface, and noisy.
    points.push_back({radius * std::cos(angle), radius * std::sin(angle), 1});
  }
  const auto rows = reinterpret_cast<const double(*)[3]>(points.data());
  _nw_curv* curve = nullptr;
  MhwSubdivision::CreateCurveResult status = MhwSubdivision::kCurveIterationLimit;
  ASSERT_TRUE(
      surface.CreateCurveOnSuraface(tol, 0.02, 0.05, 3, 41, rows, nullptr, nullptr, curve, status, 2, 0, true, false));
  EXPECT_EQ(status, MhwSubdivision::kCurveConverged);
  Vec3 start, end;
  double first = 0, last = 0;
  yc_GetNbcStartParam(curve, &first);
  yc_GetNbcEndParam(curve, &last);
  nwGtPtVc(tol, 0, first, curve, start);
  nwGtPtVc(tol, 0, last, curve, end);
  EXPECT_NEAR(Length(start), 10, 0.1);                               // Projected.
  EXPECT_TRUE(IsNear(end, Vec3::From(points.back().data()), 1e-6));  // Kept.
  surface.SetResolution(0.01);
  // Away from the kept end the curve lies on the surface.
  _nw_curv* part = nullptr;
  ASSERT_EQ(nwTrmNbs(tol, first, first + 0.8 * (last - first), curve, &part), 0);
  EXPECT_LT(LargestDistanceFromSurface(surface, part), 0.05);
  nwFreNbs(&part);
  nwFreNbs(&curve);

  for (const double deviation : {std::numeric_limits<double>::quiet_NaN(), -1.0}) {
    EXPECT_FALSE(surface.CreateCurveOnSuraface(tol, deviation, 0.05, 3, 41, rows, nullptr, nullptr, curve, status, 2, 0,
                                               true, false));
  }
  EXPECT_FALSE(surface.CreateCurveOnSuraface(tol, 0.02, std::numeric_limits<double>::quiet_NaN(), 3, 41, rows, nullptr,
                                             nullptr, curve, status, 2, 0, true, false));
  EXPECT_EQ(curve, nullptr);

  // The plain approximation needs more than one point.
  EXPECT_FALSE(
      surface.CreateCurveOnSuraface(tol, 0.02, 0.05, 0, 1, rows, nullptr, nullptr, curve, status, 1, 0, true, true));
  EXPECT_TRUE(
      surface.CreateCurveOnSuraface(tol, 0.02, 0.05, 0, 41, rows, nullptr, nullptr, curve, status, 1, 0, true, true));
  _nw_curv* const held = curve;
  EXPECT_FALSE(
      surface.CreateCurveOnSuraface(tol, 0.02, 0.05, 0, 1, rows, nullptr, nullptr, curve, status, 1, 0, true, true));
  EXPECT_EQ(curve, held);
  nwFreNbs(&curve);
  EXPECT_FALSE(
      surface.CreateCurveOnSuraface(tol, 0.02, 0.05, 0, 0, rows, nullptr, nullptr, curve, status, 0, 0.1, true, true));
  EXPECT_EQ(curve, nullptr);
}

}  // namespace
