#include <functional>

#include "LegacyMesh.h"

using namespace mhtest;

namespace {

double RadialDeviation(const MhMultiTriangle& mesh) {
  double sum = 0, squares = 0;
  for (const MhVertex* vertex : mesh.vertices()) {
    sum += Length(vertex->point());
    squares += SquaredLength(vertex->point());
  }
  const double count = mesh.GetPointNum();
  return std::sqrt(squares / count - sum * sum / (count * count));
}

TEST(LegacyDenoising, RoundsANoisySphere) {
  LegacyMesh mesh(Noisy(Sphere(10, 3), 0.2));
  const double noise = RadialDeviation(mesh);
  const double volume = mesh.GetPseudoVolume();
  mesh.SmoothTriangleNormal(2, 0.2);
  ASSERT_EQ(mesh.Denoise(3, 0.6), 0u);
  EXPECT_LT(RadialDeviation(mesh), 0.8 * noise);
  EXPECT_NEAR(mesh.GetPseudoVolume(), volume, 0.05 * volume);
}

TEST(LegacyDenoising, EveryVariantFlattensANoisySheet) {
  const std::function<unsigned long(MhMultiTriangle&)> variants[] = {
      [](MhMultiTriangle& mesh) { return mesh.DenoiseByMSAL(3, 0.6); },
      [](MhMultiTriangle& mesh) { return mesh.DenoiseByMSBF(3, 0.6); },
      [](MhMultiTriangle& mesh) { return mesh.DenoiseByAL(3); },
      [](MhMultiTriangle& mesh) { return mesh.DenoiseByBF(3); },
  };
  for (const auto& denoise : variants) {
    SCOPED_TRACE(&denoise - variants);
    const Shape noisy = Noisy(Grid(16, 16), 0.15);
    LegacyMesh mesh(noisy);
    mesh.SmoothTriangleNormal(2, 0.2);
    ASSERT_EQ(denoise(mesh), 0u);
    const Shape sheet = Moved(Grid(1, 1, 20), {-2, -2, 0});
    EXPECT_LT(Distances(ShapeOf(mesh.triangles()), sheet).mean, 0.85 * Distances(noisy, sheet).mean);
  }
}

TEST(LegacyDenoising, SmoothsNormalsExceptTheFixedOnes) {
  LegacyMesh mesh(Noisy(Grid(12, 12), 0.1));
  const auto tilt = [&] {
    double sum = 0;
    for (const MhTriangle* triangle : mesh.triangles()) sum += Angle(*mesh.NormalOf(triangle), {0, 0, 1});
    return sum;
  };
  const double before = tilt();
  MhTriangle* held = mesh.Select(Near({6, 6, 0}, 1)).front();
  const Vec3 heldNormal = *mesh.NormalOf(held);

  const MhIdSet<MhTriangle> fixed{held};
  mesh.ConstrainedSmoothTriangleNormal(&fixed, 2, 0.2);
  EXPECT_LT(tilt(), 0.9 * before);
  EXPECT_EQ(*mesh.NormalOf(held), heldNormal);
}

TEST(LegacyDenoising, HoldsFixedTrianglesAndFlatSheets) {
  LegacyMesh noisy(Noisy(Sphere(10, 2), 0.3));
  const std::vector<MhTriangle*> fixed = noisy.Select([](const Vec3& centre) { return centre.z > 0; });
  const Shape before = ShapeOf(fixed);
  const double volume = noisy.GetPseudoVolume();
  ASSERT_EQ(noisy.ConstrainedDenoise(&fixed, 3, 0.6), 0u);
  EXPECT_EQ(ShapeOf(fixed).points, before.points);
  EXPECT_NE(noisy.GetPseudoVolume(), volume);

  LegacyMesh flat(Grid(4, 4));
  flat.AddPoint({7, 7, 7});
  ASSERT_EQ(flat.Denoise(3, 0.6), 0u);
  EXPECT_EQ(ShapeOf(flat.triangles()).points, ShapeOf(LegacyMesh(Grid(4, 4)).triangles()).points);
  EXPECT_EQ(flat.vertices().back()->point(), (Vec3{7, 7, 7}));
}

}  // namespace
