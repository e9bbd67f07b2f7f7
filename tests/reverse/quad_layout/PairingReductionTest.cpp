#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "reverse/quad_layout/StartDirections.h"
#include "support/Meshes.h"

namespace {

using namespace mhns::quadlayout;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
constexpr double kPi = std::numbers::pi;

class BorderMesh : public testing::Test {
 protected:
  explicit BorderMesh(const mhtest::Shape& shape = mhtest::Grid(10, 10, 1.0))
      : m_shape(shape), m_mesh(mhtest::MeshOf(shape)) {}

  int VertexAt(double x, double y) const {
    for (std::size_t k = 0; k < m_shape.points.size(); ++k) {
      if (Distance(m_shape.points[k], Vec3{x, y, 0}) < 1e-9) return static_cast<int>(k);
    }
    ADD_FAILURE() << "no vertex at " << x << " " << y;
    return -1;
  }

  /// The triangle whose centre is nearest to the point.
  int TriangleNear(double x, double y) const {
    int nearest = -1;
    double best = 1e300;
    for (std::size_t t = 0; t < m_shape.triangles.size(); ++t) {
      const auto [a, b, c] = m_shape.corners(t);
      const double distance = Distance((a + b + c) * (1.0 / 3), Vec3{x, y, 0});
      if (distance < best) {
        best = distance;
        nearest = static_cast<int>(t);
      }
    }
    return nearest;
  }

  /// As the library takes it.
  Vec3 Centre(int triangle) {
    Vec3 centre;
    EXPECT_TRUE(MhwTriangleP(&m_mesh, triangle).GetCenter(centre.data()));
    return centre;
  }

  mhtest::Shape m_shape;
  tbx::TbmTriangleSet m_mesh;
};

TEST_F(BorderMesh, MeasuresCornersAndTheDirectionsOfLinesFromThem) {
  struct Case {
    double x, y;
    double angle;
    Vec3 bisector;
  };
  const double s = std::sqrt(0.5);
  for (const Case& c : {Case{5, 0, kPi, {0, 1, 0}}, Case{0, 0, kPi / 2, {s, s, 0}}, Case{10, 4, kPi, {-1, 0, 0}},
                        Case{10, 10, kPi / 2, {-s, -s, 0}}}) {
    Vec3 normal, a, b, bisector;
    double angle = 0;
    ASSERT_EQ(st_GetCornerAngle(kTolerances, &m_mesh, VertexAt(c.x, c.y), normal.data(), a.data(), b.data(), &angle),
              0);
    EXPECT_NEAR(angle, c.angle, 1e-9) << c.x << " " << c.y;
    EXPECT_NEAR(Distance(normal, Vec3{0, 0, 1}), 0, 1e-9);
    ASSERT_EQ(st_CalcStartVecForTConnection(kTolerances, &m_mesh, VertexAt(c.x, c.y), bisector.data()), 0);
    EXPECT_NEAR(Distance(bisector, c.bisector), 0, 1e-9) << c.x << " " << c.y;
  }
  EXPECT_EQ(st_CalcStartVecForTConnection(kTolerances, &m_mesh, VertexAt(5, 0), nullptr), 99);
  EXPECT_NE(st_GetCornerAngle(kTolerances, &m_mesh, VertexAt(5, 5), nullptr, nullptr, nullptr, nullptr), 0);

  // A five-line point by a straight border hands on its two directions that turn furthest from the border; by a
  // right-angled corner none.
  const std::vector<Vec3> cross{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {s, -s, 0}};
  const double towardsBorder[3] = {0, -1, 0};
  std::vector<Vec3> taken;
  ASSERT_EQ(st_CalcStartVecFromEV5Vtx(kTolerances, &m_mesh, VertexAt(5, 0), cross, towardsBorder, taken), 0);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], (Vec3{0, 1, 0}));
  EXPECT_EQ(taken[1], (Vec3{1, 0, 0}));
  taken.clear();
  ASSERT_EQ(st_CalcStartVecFromEV5Vtx(kTolerances, &m_mesh, VertexAt(0, 0), cross, towardsBorder, taken), 0);
  EXPECT_TRUE(taken.empty());
}

class ConcaveCorner : public BorderMesh {
 protected:
  ConcaveCorner() : BorderMesh(quadtest::LShape()) {}
};

TEST_F(ConcaveCorner, CutsIntoThreeEqualAngles) {
  double angle = 0;
  Vec3 a;
  const int corner = VertexAt(50, 50);
  ASSERT_EQ(st_GetCornerAngle(kTolerances, &m_mesh, corner, nullptr, a.data(), nullptr, &angle), 0);
  EXPECT_NEAR(angle, 1.5 * kPi, 1e-9);
  std::vector<Vec3> directions;
  ASSERT_EQ(st_CalcStartVecFromConcaveVtx(kTolerances, &m_mesh, corner, directions), 0);
  ASSERT_EQ(directions.size(), 2u);
  // The lines continue the two sides into the region: at right angles to a, then opposite a.
  EXPECT_NEAR(Dot(directions[0], a), 0, 1e-9);
  EXPECT_NEAR(Dot(directions[1], a), -1, 1e-9);
  EXPECT_NEAR(Dot(Cross(a, directions[0]), Vec3{0, 0, 1}), 1, 1e-9);
}

class PairingReduction : public BorderMesh {
 protected:
  long Reduce(std::vector<std::pair<int, int>>& singular, double distance, const std::vector<int>& concave = {},
              std::vector<int>* connections = nullptr) {
    return MhQuadFaceGenerator::ReducePairingEV(kTolerances, &m_mesh, distance, singular, concave, connections);
  }
};

TEST_F(PairingReduction, CancelsOppositePointsCloserThanTheDistanceOnly) {
  const int a = TriangleNear(3.3, 3.3), b = TriangleNear(5.3, 4.3), c = TriangleNear(4.3, 2.3);
  const double ab = Distance(Centre(a), Centre(b));
  struct Case {
    std::vector<std::pair<int, int>> singular;
    double distance;
    std::vector<std::pair<int, int>> kept;
  };
  const Case cases[] = {
      {{{a, 1}, {b, -1}}, ab * 1.01, {}},
      {{{a, 1}, {b, -1}}, ab, {{a, 1}, {b, -1}}},  // The comparison is strict.
      {{{a, -1}, {b, -1}}, ab * 2, {{a, -1}, {b, -1}}},
      {{{a, 1}, {b, -1}, {c, -1}}, ab * 2, {{c, -1}}},  // The first partner in list order.
      {{{c, -1}, {a, 1}, {b, -1}}, ab * 2, {{b, -1}}},
  };
  for (const Case& test : cases) {
    std::vector<std::pair<int, int>> singular = test.singular;
    ASSERT_EQ(Reduce(singular, test.distance), 0);
    EXPECT_EQ(singular, test.kept);
  }
}

TEST_F(PairingReduction, GivesAPointNearAConcaveCornerToTheCornerAfterThePairs) {
  const int corner = VertexAt(3, 3);  // Stands for a concave corner, wherever it is.
  const int near = TriangleNear(3.3, 3.3), partner = TriangleNear(4.7, 3.7), far = TriangleNear(8.3, 8.3);
  std::vector<std::pair<int, int>> singular{{near, 1}, {far, 1}};
  ASSERT_EQ(Reduce(singular, 1.0, {corner}), 0);
  EXPECT_EQ(singular, (std::vector<std::pair<int, int>>{{far, 1}}));

  singular = {{partner, -1}, {near, 1}, {far, 1}};
  ASSERT_EQ(Reduce(singular, 2.0, {corner}), 0);
  EXPECT_EQ(singular, (std::vector<std::pair<int, int>>{{far, 1}}));
}

TEST_F(PairingReduction, ThinsTheTConnections) {
  const int ev = TriangleNear(5.3, 1.3);
  std::vector<int> connections{VertexAt(2, 0), VertexAt(3, 0), VertexAt(5, 0), VertexAt(0, 9), VertexAt(1, 10)};
  std::vector<std::pair<int, int>> singular{{ev, 1}};
  ASSERT_EQ(Reduce(singular, 2.0, {}, &connections), 0);
  // The one by the point goes; of the two on one side the first stays; the two near the corner leave at right angles.
  EXPECT_EQ(connections, (std::vector<int>{VertexAt(2, 0), VertexAt(0, 9), VertexAt(1, 10)}));
  EXPECT_EQ(singular.size(), 1u);

  std::vector<int> untouched = connections;
  ASSERT_EQ(Reduce(singular, 2.0), 0);
  EXPECT_EQ(connections, untouched);
}

TEST_F(PairingReduction, LeavesTheListsAsTheyWereAfterAFailure) {
  std::vector<std::pair<int, int>> singular{{TriangleNear(3.3, 3.3), 1}, {TriangleNear(3.7, 3.7), -1}};
  const auto before = singular;
  EXPECT_EQ(Reduce(singular, 2.0, {9999}), 99);
  EXPECT_EQ(singular, before);
}

}  // namespace
