// The jobs remesh, decimate and offset.

#include <gtest/gtest.h>

#include <filesystem>

#include "programs/host/RunHost.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

TEST(HostReshape, EachJobDoesWhatItsOptionSays) {
  const ScratchFolder folder;
  const std::string in = WritePly(folder, "in.ply", Sphere(10)), out = folder / "out.ply";
  const auto resultOf = [&](const char* job, const char* option, const char* value) {
    EXPECT_EQ(RunHost({job, in, out, option, value}).exitCode, 0) << job;
    const Shape result = ReadPly(out);
    EXPECT_SOLID(result);
    return result;
  };
  EXPECT_NEAR(EdgeLengths(resultOf("remesh", "--length", "0.5")).mean, 0.5, 0.1);
  EXPECT_EQ(resultOf("decimate", "--ratio", "0.25").triangles.size(), 320u);
  EXPECT_NEAR(Volume(resultOf("offset", "--distance", "-1")) / Volume(Sphere(9)), 1, 0.005);
}

TEST(HostReshape, RemeshesWithoutSlivers) {
  // Most slivers that the rounds leave have a corner at a crease.
  const struct {
    const char* name;
    Shape shape;
    const char* length;
  } cases[] = {
      {"box", Turned(Box({4, 2, 1}, 6), Normalized(Vec3{1, 2, 3}), 0.4), "0.13"},
      {"cylinder", Cylinder(1, 3, 48, 12), "0.09"},
      {"torus", Torus(3, 1, 48, 24), "0.15"},
  };
  const ScratchFolder folder;
  for (const auto& [name, shape, length] : cases) {
    const std::string in = WritePly(folder, "in.ply", shape), out = folder / "out.ply";
    ASSERT_EQ(RunHost({"remesh", in, out, "--length", length}).exitCode, 0) << name;
    const Shape result = ReadPly(out);
    EXPECT_SOLID(result) << name;
    EXPECT_LE(SliverShare(result, 10), 0.001) << name;
    EXPECT_LT(Distances(result, shape).max, 0.2 * std::stod(length)) << name;
  }
}

TEST(HostReshape, DecimatesAMachinedPartAlongItsCreases) {
  // The rims of a can are creases, and so lines of collapses: its points stay on the surface of the input, and the
  // count is still met.
  const ScratchFolder folder;
  const Shape can = Cylinder(1, 2, 64, 16);
  const std::string in = WritePly(folder, "in.ply", can), out = folder / "out.ply";
  ASSERT_EQ(RunHost({"decimate", in, out, "--ratio", "0.1"}).exitCode, 0);
  const Shape result = ReadPly(out);
  EXPECT_SOLID(result);
  EXPECT_LE(result.triangles.size(), can.triangles.size() / 10);
  EXPECT_LT(Distances(can, result).max, 0.01);
  EXPECT_LT(Distances(result, can).max, 1e-6);
}

/// A sphere with a pleat: a vertex just beyond one edge and a little above it splits the triangle beside the edge, so
/// that the sliver between it and the edge faces nearly the other way.
Shape PleatedSphere() {
  Shape shape = Sphere(10, 3);
  const auto [a, b, c] = shape.triangles[0];
  const Vec3 middle = (shape.points[a] + shape.points[b]) / 2;
  const Vec3 beyond = Normalized(middle - shape.points[c]);
  shape.points.push_back(middle + 0.1 * beyond + 0.03 * Normalized(middle));
  const int pleat = static_cast<int>(shape.points.size()) - 1;
  shape.triangles[0] = {a, b, pleat};
  shape.triangles.push_back({b, c, pleat});
  shape.triangles.push_back({c, a, pleat});
  return shape;
}

TEST(HostReshape, OffsetsOverAPleat) {
  const ScratchFolder folder;
  const Shape pleated = PleatedSphere();
  const std::string in = WritePly(folder, "in.ply", pleated), out = folder / "out.ply";
  ASSERT_EQ(RunHost({"offset", in, out, "--distance", "1"}).exitCode, 0);
  const Shape result = ReadPly(out);
  EXPECT_SOLID(result);
  // Unmended, the fold lets the layer dip by a fortieth of the distance here, and by half on scanned meshes.
  EXPECT_GT(Distances(result, pleated).min, 0.99);
  EXPECT_LT(Distances(result, pleated).max, 1.01);
}

/// A sphere with a sliver standing out of it: a vertex over the middle of an edge, raised and drawn a little towards
/// the far corner, splits the triangle beside the edge, so that the sliver's normal is some 60 to 75 degrees from each
/// of its neighbours'.
Shape SphereWithStandingSliver() {
  Shape shape = Sphere(10, 3);
  const auto [a, b, c] = shape.triangles[0];
  const Vec3 middle = (shape.points[a] + shape.points[b]) / 2;
  shape.points.push_back(middle + 0.1 * Normalized(middle) + 0.05 * Normalized(shape.points[c] - middle));
  const int tip = static_cast<int>(shape.points.size()) - 1;
  shape.triangles[0] = {a, b, tip};
  shape.triangles.push_back({b, c, tip});
  shape.triangles.push_back({c, a, tip});
  return shape;
}

/// A sphere with two triangles turned over together: the surface runs from one corner of a triangle out beyond its
/// far edge and folds back to that edge, so that the strip between is a pair of triangles that face each other's way
/// and against all that lies round them. `refinements` sets how coarse the sphere is, `reach` how far the fold runs.
Shape SphereWithTurnedOverPair(int refinements = 3, double reach = 0.3) {
  Shape shape = Sphere(10, refinements);
  const auto [a, b, c] = shape.triangles[0];
  const Vec3 beyond = Normalized((shape.points[a] + shape.points[b]) / 2 - shape.points[c]);
  const auto foldAt = [&](double share) {
    const Vec3 onEdge = shape.points[a] + share * (shape.points[b] - shape.points[a]);
    shape.points.push_back(onEdge + reach * beyond + 0.01 * Normalized(onEdge));
    return static_cast<int>(shape.points.size()) - 1;
  };
  const int near = foldAt(0.3), far = foldAt(0.7);
  shape.triangles[0] = {c, a, near};
  shape.triangles.push_back({c, near, far});
  shape.triangles.push_back({c, far, b});
  shape.triangles.push_back({a, b, far});
  shape.triangles.push_back({a, far, near});
  return shape;
}

TEST(HostReshape, OffsetsOverWhatStandsOutOfTheSurface) {
  const struct {
    const char* name;
    Shape shape;
    double distance;
    double leastShare;
  } cases[] = {
      // The sliver is mended within the layer's step.
      {"standing sliver", SphereWithStandingSliver(), 1, 0.99},
      // The pair goes with the triangles round it, and the hole is filled a little below the sphere.
      {"turned-over pair", SphereWithTurnedOverPair(), 1, 0.9},
      // On a coarse sphere the hole round a pair that folds far out is filled well below the sphere, and the layer
      // over that fill would stand many distances off the input: the pair is left, and the layer passes over it.
      {"turned-over pair on a coarse sphere", SphereWithTurnedOverPair(1, 1), 0.1, 0.9},
  };
  const ScratchFolder folder;
  for (const auto& [name, shape, distance, leastShare] : cases) {
    const std::string in = WritePly(folder, "in.ply", shape), out = folder / "out.ply";
    ASSERT_EQ(RunHost({"offset", in, out, "--distance", std::to_string(distance)}).exitCode, 0) << name;
    const Shape result = ReadPly(out);
    EXPECT_SOLID(result) << name;
    const Spread distances = Distances(result, shape);
    EXPECT_GT(distances.min, leastShare * distance) << name;
    EXPECT_LT(distances.max, 1.1 * distance) << name;
  }
}

TEST(HostReshape, RefusesWhatItCannotDoAndWritesNothing) {
  const ScratchFolder folder;
  const std::string ball = WritePly(folder, "ball.ply", Sphere(10)), sheet = WritePly(folder, "sheet.ply", Grid(2, 2));
  const std::string out = folder / "out.ply";
  const std::vector<std::string> calls[] = {
      {"remesh", ball, out, "--length", "1e-6"},
      {"offset", ball, out, "--distance", "0"},
      {"offset", sheet, out, "--distance", "1"},
      {"offset", ball, out, "--distance", "-15"},
  };
  for (const std::vector<std::string>& call : calls) {
    const HostResult result = RunHost(call);
    EXPECT_EQ(result.exitCode, 1) << call[0] << ' ' << call[4];
    EXPECT_FALSE(result.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove(out);
  }
}

}  // namespace
