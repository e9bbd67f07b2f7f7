#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>

#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/partition/CurvatureTensor.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;
using CurvatureInfo = MhwPartition::CurvatureInfo;

struct Curved {
  explicit Curved(const Shape& shape) : mesh(shape) {}

  bool Calc(long measure = MhwPartition::kMaxCurvature, const mhns::JudgeEdgeBorder& borders = {},
            double radiusFactor = 1.5) {
    double radius = 0;
    return partition.CalcCurvatureInfo(measures.slot(), measure, records, types, radiusFactor, borders, radius, true,
                                       meanBendRadius, false);
  }

  Mesh mesh;
  MhwPartition partition{mesh};
  mhns::VertexWorkDataManager<float> measures{mesh};
  mhns::VertexWorkDataManager<CurvatureInfo> records{mesh};
  mhns::VertexWorkDataManager<int> types{mesh};
  double meanBendRadius = -1;
};

class ListedBorder : public mhns::JudgeEdgeBorder {
 public:
  bool IsVertexOnBorderEdge(long long vertex) const override { return vertices.contains(vertex); }
  bool CollectVertexOnBorderEdge(std::set<long long>& all) const override {
    all.insert(vertices.begin(), vertices.end());
    return true;
  }

  std::set<long long> vertices;
};

Shape Tube() { return Cylinder(10, 30, 64, 30, false); }

void ExpectUprightFrame(const CurvatureInfo& record, const Vec3& normal) {
  EXPECT_NEAR(Length(record.minDirection()), 1, 1e-5);
  EXPECT_NEAR(Length(record.maxDirection()), 1, 1e-5);
  EXPECT_NEAR(Dot(Cross(record.minDirection(), record.maxDirection()), normal), 1, 1e-5);
}

TEST(Curvature, OfACylinderIsWithinFivePercentAndSignedByItsSide) {
  for (const double sign : {1, -1}) {
    Curved tube(sign > 0 ? Tube() : Flipped(Tube()));
    ASSERT_TRUE(tube.Calc());
    EXPECT_NEAR(tube.meanBendRadius, 10, 0.5);
    for (const MhwVertexP vertex : tube.mesh.vertices()) {
      const CurvatureInfo record = tube.records.Get(vertex);
      EXPECT_NEAR(record.GetMaxCurvature(), sign * 0.1, 0.005);
      EXPECT_NEAR(record.GetMinCurvature(), 0, 1e-4);
      EXPECT_NEAR(std::abs(record.minDirection().z), 1, 1e-5);
      ExpectUprightFrame(record, vertex.normal());
      EXPECT_EQ(tube.types.Get(vertex), MhwPartition::kStripFeature);
    }
  }
}

TEST(Curvature, OfASphereIsWithinTenPercentInEveryMeasure) {
  const std::pair<long, double> measures[] = {{0, 0.1},  {1, 0.01}, {2, 0.1}, {3, 0.1},
                                              {4, 0.14}, {5, 0.2},  {6, 0.1}, {7, 0}};
  Curved ball(Sphere(10, 3));
  for (const auto& [measure, expected] : measures) {
    ASSERT_TRUE(ball.Calc(measure));
    for (const MhwVertexP vertex : ball.mesh.vertices()) {
      ASSERT_NEAR(ball.measures.Get(vertex, -1), expected, 0.1 * expected) << measure;
    }
  }
  // The classification favours the triangles beside the vertex, which tips some vertices over to strips.
  const auto isCorner = [&](const MhwVertexP& v) { return ball.types.Get(v) == MhwPartition::kCornerFeature; };
  EXPECT_GT(std::ranges::count_if(ball.mesh.vertices(), isCorner), ball.mesh.GetPointNum() / 2);
}

TEST(Curvature, TellsTheSaddleInsideATorusFromItsOutside) {
  Curved torus(Torus(3, 1, 120, 40));
  ASSERT_TRUE(torus.Calc());
  for (const MhwVertexP vertex : torus.mesh.vertices()) {
    const double fromAxis = std::hypot(vertex.point().x, vertex.point().y);
    EXPECT_NEAR(torus.records.Get(vertex).GetMaxCurvature(), 1, 0.1);
    EXPECT_NEAR(torus.records.Get(vertex).GetMinCurvature(), (fromAxis - 3) / fromAxis, 0.06);
  }
}

TEST(Curvature, IsTheSameOnAnyNumberOfThreadsAndReportsProgressInOrder) {
  const int usualThreads = omp_get_max_threads();
  const auto calcOn = [&](int threads) {
    Curved rough(Noisy(Torus(3, 1, 80, 40), 0.02));
    rough.mesh.AttachVertexNormalData();
    const Host host;
    omp_set_num_threads(threads);
    EXPECT_TRUE(rough.Calc());
    omp_set_num_threads(usualThreads);
    EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
    EXPECT_EQ(host.percentages().back(), 90);

    std::vector<std::tuple<double, double, Vec3, int>> results;
    for (const MhwVertexP vertex : rough.mesh.vertices()) {
      const CurvatureInfo record = rough.records.Get(vertex);
      results.emplace_back(record.GetMaxCurvature(), record.GetMinCurvature(), record.minDirection(),
                           rough.types.Get(vertex));
    }
    return results;
  };
  const auto alone = calcOn(1);
  EXPECT_TRUE(calcOn(3) == alone);
  EXPECT_TRUE(calcOn(8) == alone);
}

TEST(Curvature, DoesNotLookAcrossABorder) {
  // A roof, whose ridge is the column x = 5.
  Curved roof(Mapped(Grid(10, 10), [](const Vec3& p) { return Vec3{p.x, p.y, -std::max(p.x - 5, 0.0)}; }));
  const int onRidge = 5 * 11 + 5, besideRidge = onRidge - 1;
  ASSERT_TRUE(roof.Calc());
  EXPECT_GT(roof.measures.Get(besideRidge), 0.01);
  EXPECT_EQ(roof.types.Get(onRidge), MhwPartition::kStripFeature);

  ListedBorder ridge;
  for (int row = 0; row <= 10; ++row) ridge.vertices.insert(row * 11 + 5);
  ASSERT_TRUE(roof.Calc(MhwPartition::kMaxCurvature, ridge));
  EXPECT_EQ(roof.measures.Get(besideRidge), 0);
  EXPECT_GT(roof.measures.Get(onRidge), 0.1);
  EXPECT_EQ(roof.types.Get(onRidge), MhwPartition::kNoFeature);
}

TEST(Curvature, IsTheSameWhetherTheBallsAreKeptOrGatheredAgain) {
  // A roof whose ridge, the column x = 5, is cut off by a border at x = 7, and a sphere with a fin, a duplicate, a
  // pinched tetrahedron and a triangle without area; the balls of 2.5 mean edges reach across the ridge and the border.
  ListedBorder fence;
  for (int row = 0; row <= 10; ++row) fence.vertices.insert(row * 11 + 7);
  Shape broken = WithPinchedTetrahedron(WithFin(WithDuplicate(Sphere(), 3), 40), 7, Sphere().points[7]);
  broken.points[broken.triangles[90][0]] = broken.points[broken.triangles[90][1]];
  const std::pair<Shape, const ListedBorder*> cases[] = {{Mapped(Grid(10, 10),
                                                                 [](const Vec3& p) {
                                                                   return Vec3{p.x, p.y, -std::max(p.x - 5, 0.0)};
                                                                 }),
                                                          &fence},
                                                         {Noisy(Flipped(broken, Near({0, 0, 1}, 0.3)), 0.01), nullptr}};
  for (const auto& [shape, border] : cases) {
    const auto calc = [&](std::size_t maxWords) {
      const std::size_t usualMaxWords = mhns::BallMembers::maxWords;
      mhns::BallMembers::maxWords = maxWords;
      Curved curved(shape);
      EXPECT_TRUE(curved.Calc(MhwPartition::kMeanCurvature, border ? *border : ListedBorder(), 2.5));
      mhns::BallMembers::maxWords = usualMaxWords;
      std::vector<std::tuple<double, double, Vec3, Vec3, float, int>> results;
      for (const MhwVertexP vertex : curved.mesh.vertices()) {
        const CurvatureInfo record = curved.records.Get(vertex);
        results.emplace_back(record.GetMaxCurvature(), record.GetMinCurvature(), record.maxDirection(),
                             record.minDirection(), curved.measures.Get(vertex), curved.types.Get(vertex));
      }
      return results;
    };
    const auto kept = calc(mhns::BallMembers::maxWords);
    EXPECT_TRUE(std::ranges::any_of(kept, [](const auto& result) { return std::get<0>(result) != 0; }));
    EXPECT_TRUE(calc(0) == kept);
  }
}

TEST(Curvature, ReachesAFoldFromFlatVerticesWithinTheRadius) {
  // A roof folded along the column x = 5 and a ball of three mean edges, some 3.4. The half x < 5 lies in z = 0, where
  // every bend is exactly 0: the columns two and three edges off the fold have no bent edge at them or at their
  // neighbours, but the fold lies within their balls, and the column five edges off lies beyond.
  Curved roof(Mapped(Grid(10, 10), [](const Vec3& p) { return Vec3{p.x, p.y, -std::max(p.x - 5, 0.0)}; }));
  ASSERT_TRUE(roof.Calc(MhwPartition::kMaxCurvature, {}, 3));
  const auto inMiddleRow = [](int column) { return 5 * 11 + column; };
  for (const int column : {2, 3}) EXPECT_GT(roof.measures.Get(inMiddleRow(column)), 0.01) << column;
  EXPECT_EQ(roof.measures.Get(inMiddleRow(0)), 0);
}

TEST(Curvature, IsZeroWhereThereIsNoneToFind) {
  const auto toOnePoint = [](const Vec3&) { return Vec3{1, 2, 3}; };
  const std::pair<Shape, double> cases[] = {
      {Shape{}, 1.5}, {Grid(4, 4), 1.5}, {Sphere(), 0}, {Mapped(Sphere(), toOnePoint), 1.5}, {{{{0, 0, 0}}, {}}, 1.5}};
  for (const auto& [shape, radiusFactor] : cases) {
    Curved flat(shape);
    ASSERT_TRUE(flat.Calc(MhwPartition::kSumOfMagnitudes, {}, radiusFactor));
    EXPECT_EQ(flat.meanBendRadius, -1);
    for (const MhwVertexP vertex : flat.mesh.vertices()) {
      EXPECT_EQ(flat.measures.Get(vertex, -1), 0);
      EXPECT_EQ(flat.records.Get(vertex).maxDirection(), (Vec3{1, 0, 0}));
    }
  }
}

TEST(Curvature, StaysFiniteOnABrokenMesh) {
  Shape shape = WithPinchedTetrahedron(WithFin(WithDuplicate(Sphere(), 3), 40), 7, Sphere().points[7]);
  shape.points[shape.triangles[90][0]] = shape.points[shape.triangles[90][1]];
  Curved broken(Flipped(shape, Near({0, 0, 1}, 0.3)));
  ASSERT_TRUE(broken.Calc());
  ASSERT_TRUE(broken.partition.RectifyPrincipalCurvatureDirection(broken.records, 0.5, 2, {}));
  for (const MhwVertexP vertex : broken.mesh.vertices()) {
    EXPECT_TRUE(std::isfinite(broken.measures.Get(vertex)));
    EXPECT_NEAR(Length(broken.records.Get(vertex).maxDirection()), 1, 1e-5);
  }
}

TEST(Curvature, FailsWithoutItsSlotsOrRecords) {
  Curved ball(Sphere());
  EXPECT_FALSE(ball.partition.RectifyPrincipalCurvatureDirection(ball.records, 0.5, 1, {}));
  ball.measures.Detach();
  EXPECT_FALSE(ball.Calc());
}

/// A tube whose frames are turned at random about the normal, and every second one reversed.
struct DisturbedTube : Curved {
  DisturbedTube() : Curved(Tube()) {
    Random random;
    for (const MhwVertexP vertex : mesh.vertices()) {
      const double angle = random.Uniform(-0.4, 0.4);
      const Vec3 least = Normalized(Rejected({0, 0, 1}, vertex.normal()));
      const Vec3 turned = std::cos(angle) * least + std::sin(angle) * Cross(vertex.normal(), least);
      const Vec3 signedLeast = vertex.index() % 2 == 0 ? turned : -turned;
      // One flat vertex, and the first, must not stop the smoothing of the others.
      const double curvature = vertex.index() == 0 ? 0 : 1;
      records.Set(vertex, CurvatureInfo(curvature, 0, Cross(vertex.normal(), turned).data(), signedLeast.data()));
    }
  }

  double MeanTilt() const {
    double sum = 0;
    for (const MhwVertexP vertex : mesh.vertices()) {
      sum += Length(Cross(records.Get(vertex).minDirection(), {0, 0, 1}));
    }
    return sum / mesh.GetPointNum();
  }
};

TEST(RectifyDirections, CombsTheFieldAndSetsEveryFrameUpright) {
  DisturbedTube tube;
  const double before = tube.MeanTilt();
  ASSERT_TRUE(tube.partition.RectifyPrincipalCurvatureDirection(tube.records, 0.5, 3, {}));
  EXPECT_LT(tube.MeanTilt(), 0.5 * before);
  for (const MhwVertexP vertex : tube.mesh.vertices()) {
    ExpectUprightFrame(tube.records.Get(vertex), vertex.normal());
    EXPECT_EQ(tube.records.Get(vertex).GetMaxCurvature(), vertex.index() == 0 ? 0 : 1);
  }
}

TEST(RectifyDirections, KeepsADirectionWithoutWeightPassesOrNeighboursItListensTo) {
  const int watched = 500;
  enum Fence { kNone, kRound, kOn };
  // Fenced in, a vertex ignores its neighbours; on the fence with them, it listens to them.
  for (const auto& [weight, passes, fenced, keeps] :
       {std::tuple{0.0, 3, kNone, true}, {0.5, 0, kNone, true}, {0.5, 3, kRound, true}, {0.5, 3, kOn, false}}) {
    DisturbedTube tube;
    ListedBorder fence;
    for (const MhwVertexP neighbour : tube.mesh.vertex(watched).neighbours()) {
      if (fenced != kNone) fence.vertices.insert(neighbour.index());
    }
    if (fenced == kOn) fence.vertices.insert(watched);
    const Vec3 before = tube.records.Get(watched).minDirection();
    ASSERT_TRUE(tube.partition.RectifyPrincipalCurvatureDirection(tube.records, weight, passes, fence));
    EXPECT_EQ(Distance(tube.records.Get(watched).minDirection(), before) < 1e-6, keeps) << fenced;
  }
}

TEST(RectifyDirections, EachPassCombsWhatThePassBeforeLeft) {
  // Vertices on a fence listen to all their neighbours, the others to none on it: both kinds take part.
  ListedBorder fence;
  for (int vertex = 0; vertex < 2000; vertex += 7) fence.vertices.insert(vertex);
  DisturbedTube atOnce;
  DisturbedTube inTurn;
  DisturbedTube once;
  ASSERT_TRUE(atOnce.partition.RectifyPrincipalCurvatureDirection(atOnce.records, 0.5, 3, fence));
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(inTurn.partition.RectifyPrincipalCurvatureDirection(inTurn.records, 0.5, 1, fence));
  }
  ASSERT_TRUE(once.partition.RectifyPrincipalCurvatureDirection(once.records, 0.5, 1, fence));
  // The upright turn between the calls flips only the direction of most curvature, which the combing ignores.
  long differsFromOne = 0;
  for (const MhwVertexP vertex : atOnce.mesh.vertices()) {
    const CurvatureInfo record = atOnce.records.Get(vertex);
    ASSERT_EQ(record.minDirection(), inTurn.records.Get(vertex).minDirection()) << vertex.index();
    ASSERT_EQ(record.maxDirection(), inTurn.records.Get(vertex).maxDirection()) << vertex.index();
    differsFromOne += record.minDirection() != once.records.Get(vertex).minDirection();
  }
  EXPECT_GT(differsFromOne, atOnce.mesh.GetPointNum() / 2);
}

}  // namespace
