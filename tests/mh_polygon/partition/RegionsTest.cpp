#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mh_polygon/partition/Fields.h"

namespace {

using namespace mhtest;

bool Divide(Field& field, const std::vector<double>& thresholds, long cutMode = 1, double scale = 1) {
  return field.partition.CreateBaseRegionAdaptively(field.labels.slot(), field.slot(), scale, thresholds, cutMode, {},
                                                    field.noCurvatures);
}

std::set<int> LabelsOf(const Field& field) {
  std::set<int> labels;
  for (const MhwTriangleP triangle : field.mesh.triangles()) labels.insert(field.labels.Get(triangle));
  return labels;
}

double MeanValue(const Field& field, const MhwTriangleP& triangle) {
  double sum = 0;
  for (const MhwVertexP& corner : triangle.vertices()) sum += field.values.Get(corner);
  return sum / 3;
}

struct Lifetimes {
  explicit Lifetimes(Field& field) : saddles(field.mesh), ends(field.mesh), edges(field.mesh) {
    isFound = field.partition.ExtractBoundary(field.slot(), saddles.slot(), ends.slot(), edges.slot());
  }

  mhns::VertexWorkDataManager<float> saddles, ends;
  mhns::EdgeWorkDataManager<float> edges;
  bool isFound;
};

TEST(Regions, FollowTheRidgeBetweenTwoBasins) {
  Field field(Sphere(1, 4), TwoBasins);
  ASSERT_TRUE(Divide(field, {0.1}));
  ASSERT_EQ(LabelsOf(field), (std::set{1, 2}));
  std::map<bool, std::set<int>> labelsOfSide;
  for (const MhwTriangleP triangle : field.mesh.triangles()) {
    if (std::abs(triangle.centre().x) > 0.2) labelsOfSide[triangle.centre().x > 0].insert(field.labels.Get(triangle));
  }
  EXPECT_EQ(labelsOfSide[true].size(), 1u);
  EXPECT_EQ(labelsOfSide[false].size(), 1u);
  EXPECT_NE(labelsOfSide[true], labelsOfSide[false]);

  ASSERT_TRUE(Divide(field, {0.1}, 1, 10));
  EXPECT_EQ(LabelsOf(field), std::set{1});
}

TEST(Regions, GetFewerAsTheThresholdGrows) {
  Field noise(Torus(), WhiteNoise(2));
  std::size_t previous = noise.mesh.GetTriangleNum();
  for (const double threshold : {0.0, 0.2, 0.4, 1.0}) {
    ASSERT_TRUE(Divide(noise, {threshold}, 0));
    const std::size_t cells = LabelsOf(noise).size();
    ASSERT_TRUE(Divide(noise, {threshold}));
    const std::set<int> labels = LabelsOf(noise);
    EXPECT_EQ(*labels.begin(), 1);
    EXPECT_EQ(*labels.rbegin(), std::ssize(labels));
    EXPECT_LT(labels.size(), std::exchange(previous, labels.size()));
    EXPECT_GE(cells, labels.size());
  }
}

TEST(Regions, OfLaterLevelsLieWithinThoseOfTheFirst) {
  // Regions of noise are ragged, and touch themselves in many vertices.
  for (const Shape& shape : {Sphere(1, 4), Grid(40, 40)}) {
    Field coarse(shape, WhiteNoise(4)), fine(shape, WhiteNoise(4));
    ASSERT_TRUE(Divide(coarse, {0.5}));
    ASSERT_TRUE(Divide(fine, {0.5, 0.3, 0.1}));
    std::map<int, int> coarseOfFine;
    for (const MhwTriangleP triangle : fine.mesh.triangles()) {
      const int outer = coarse.labels.Get(triangle.index());
      ASSERT_EQ(coarseOfFine.emplace(fine.labels.Get(triangle), outer).first->second, outer);
    }
    EXPECT_EQ(coarseOfFine.begin()->first, 2);
    EXPECT_GT(coarseOfFine.size(), 2 * LabelsOf(coarse).size());
  }
}

TEST(Regions, AreRelabelledByALaterLevelUnlessTheModeIsZero) {
  Field field(Sphere(1, 4), TwoBasins);
  ASSERT_TRUE(Divide(field, {0.1, 5}));
  EXPECT_EQ(LabelsOf(field), (std::set{2, 4}));
  ASSERT_TRUE(Divide(field, {0.1, 5}, 0));
  EXPECT_EQ(LabelsOf(field), (std::set{1, 2}));
  EXPECT_FALSE(Divide(field, {}));
}

TEST(BaseRegions, LoseTheHighBandAlongTheirBorder) {
  Field field(Sphere(1, 4), [](const Vec3& p) { return TwoBasins(p) + 2; });
  MhwPartition::MorseComplex complex(field.mesh);
  ASSERT_TRUE(field.partition.CreateMorseComplex(field.slot(), complex));
  ASSERT_TRUE(field.partition.SimplifyMorseComplex(field.slot(), complex, 0.1, field.noCurvatures));
  const auto peel = [&](long mode, const std::vector<double>& factors) {
    return field.partition.ExtractBaseRegion(complex, field.labels.slot(), field.slot(), mode, factors);
  };

  // The ridge is at about 2 on average.
  for (const auto& [mode, factor] : {std::pair{1, 0.75}, {2, 0.75}, {3, 1.5}}) {
    ASSERT_TRUE(peel(mode, {factor}));
    EXPECT_EQ(LabelsOf(field), (std::set{-2, -1, 1, 2}));
    for (const MhwTriangleP triangle : field.mesh.triangles()) {
      const double excess = MeanValue(field, triangle) - 1.5;
      ASSERT_TRUE(std::abs(excess) < 0.05 || (field.labels.Get(triangle) < 0) == (excess > 0)) << mode;
    }
  }
  ASSERT_TRUE(peel(4, {}));
  EXPECT_EQ(LabelsOf(field), (std::set{-2, -1}));
  EXPECT_FALSE(peel(-2, {}));
}

TEST(Lifetimes, MarkTheRidgeWithTheDepthOfTheShallowerBasin) {
  Field field(Sphere(1, 4), TwoBasins);
  const Lifetimes lifetimes(field);
  ASSERT_TRUE(lifetimes.isFound);

  float bottom = 0;
  std::vector<MhwVertexP> passes;
  for (const MhwVertexP vertex : field.mesh.vertices()) {
    if (vertex.point().x > 0.5) bottom = std::min(bottom, field.values.Get(vertex));
    if (lifetimes.saddles.Get(vertex) != MhwPartition::kNoLifetime) passes.push_back(vertex);
  }
  const MhwVertexP pass = std::ranges::max(passes, {}, [&](const MhwVertexP& v) { return lifetimes.saddles.Get(v); });
  const float depth = field.values.Get(pass) - bottom;
  EXPECT_LT(pass.point().z, -0.9);
  EXPECT_EQ(lifetimes.saddles.Get(pass), depth);

  double ridgeLength = 0;
  for (const MhwEdgeP edge : field.mesh.edges()) {
    if (lifetimes.edges.Get(edge) == MhwPartition::kNoLifetime) continue;
    EXPECT_LT(std::abs(edge.centre().x), 0.2);
    ridgeLength += edge.length();
  }
  EXPECT_GT(ridgeLength, 3);
  EXPECT_TRUE(std::ranges::any_of(field.mesh.vertices(), [&](auto v) { return lifetimes.ends.Get(v) == depth; }));
}

TEST(Lifetimes, AreThePersistencesOfTheMinima) {
  Field noise(Sphere(1, 3), WhiteNoise(7));
  const Lifetimes lifetimes(noise);
  ASSERT_TRUE(lifetimes.isFound);
  std::set<float> found;
  for (const MhwVertexP vertex : noise.mesh.vertices()) found.insert(lifetimes.saddles.Get(vertex));
  found.erase(MhwPartition::kNoLifetime);

  // Flood the sphere vertex by vertex; where two lakes meet, the shallower ends.
  std::vector<MhwVertexP> rising = noise.mesh.vertices().ToVector();
  std::ranges::sort(rising, {}, [&](const MhwVertexP& vertex) { return noise.values.Get(vertex); });
  std::map<MhwVertexP, float> bottomOf;
  std::set<float> persistences;
  for (const MhwVertexP& vertex : rising) {
    std::set<float> lakes{noise.values.Get(vertex)};
    for (const MhwVertexP neighbour : vertex.neighbours()) {
      if (bottomOf.contains(neighbour)) lakes.insert(bottomOf[neighbour]);
    }
    for (const float lake : lakes) {
      if (lake != *lakes.begin() && lake != *lakes.rbegin()) persistences.insert(*lakes.rbegin() - lake);
    }
    bottomOf[vertex] = *lakes.begin();
    for (auto& [flooded, bottom] : bottomOf) bottom = lakes.contains(bottom) ? *lakes.begin() : bottom;
  }
  // A multiple saddle shows only the last of its lifetimes.
  EXPECT_TRUE(std::ranges::includes(persistences, found));
  EXPECT_GT(found.size(), 0.8 * persistences.size());
}

TEST(SeparatorSets, NumberTheHighPlacesOffTheBorder) {
  class Stripes : public MhwPartition::VtxIndicatorFuncAdapter {
    bool GetIndicatorValue(const MhwVertexP& vertex, float* value) override {
      const double x = vertex.point().x;
      *value = x == 0 || x == 3 || x == 7 ? 9 : 0;
      return x != 5;
    }
  } stripes;
  Field field(Grid(10, 6), WhiteNoise(1));
  const mhns::VertexWorkDataManager<float> values(field.mesh, field.partition.CalcIndicatorFunc(stripes));
  EXPECT_FALSE(values.Has(5));

  unsigned long count = 0;
  ASSERT_TRUE(field.partition.GenSeparatorSets(values.slot(), field.labels.slot(), 1, count));
  EXPECT_EQ(count, 2u);
  for (const MhwTriangleP triangle : field.mesh.triangles()) {
    const auto [x, y, z] = triangle.centre();
    if (y < 1 || y > 5) continue;
    EXPECT_EQ(field.labels.Get(triangle), std::abs(x - 3) < 1 ? 0 : std::abs(x - 7) < 1 ? 1 : -1);
  }
  ASSERT_TRUE(field.partition.GenSeparatorSets(values.slot(), field.labels.slot(), 9, count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(LabelsOf(field), std::set{-1});
}

TEST(BadInput, GetsItsAnswer) {
  const Shape bowTie{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}};
  const struct {
    const char* name;
    Shape shape;
    bool hasRegions, hasLifetimes;
  } cases[] = {
      {"empty", {}, true, true},
      {"unused point", Joined(Sphere(), {{{5, 5, 5}}, {}}), true, true},
      {"no extent", Mapped(Sphere(), [](const Vec3&) { return Vec3{}; }), true, true},
      {"pinched border", bowTie, false, true},
      {"duplicate", WithDuplicate(Sphere(), 5), false, false},
      {"fin", WithFin(Sphere(), 5), false, true},
  };
  for (const auto& [name, shape, hasRegions, hasLifetimes] : cases) {
    Field noise(shape, WhiteNoise(1));
    EXPECT_EQ(Divide(noise, {0.5, 0.2}), hasRegions) << name;
    EXPECT_EQ(Lifetimes(noise).isFound, hasLifetimes) << name;
    EXPECT_TRUE(noise.partition.Partition(0)) << name;
  }

  MhwMultiTriangle hollow(nullptr);
  MhwPartition partition(hollow);
  MhwPartition::MorseComplex complex(hollow);
  EXPECT_FALSE(partition.CreateMorseComplex(0, complex));
  EXPECT_FALSE(partition.ExtractBoundary(0, 0, 0, 0));
  EXPECT_FALSE(partition.Partition(0));
}

TEST(BadInput, OfTiesAndNonNumbersEndsInLabelsOrFailure) {
  const double levels[] = {0, 0, 1, 2, 3, -1, INFINITY, -INFINITY, NAN};
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    Random random(seed);
    const Shape shape = seed % 2 == 0 ? Grid(9, 9) : WithPinchedTetrahedron(Sphere(1, 2), 0, Sphere().points[0]);
    Field field(shape, [&](const Vec3&) { return levels[random.Index(3 + seed % 7)]; });
    EXPECT_TRUE(!Divide(field, {1, 0.5}) || *LabelsOf(field).begin() > 0);
    const Lifetimes lifetimes(field);
    for (const MhwEdgeP edge : field.mesh.edges()) {
      const float lifetime = lifetimes.edges.Get(edge);
      EXPECT_TRUE(!lifetimes.isFound || lifetime > 0 || lifetime == MhwPartition::kNoLifetime);
    }
  }
}

}  // namespace
