#include "LegacyMesh.h"
#include "mh_triangles/old/MhOuterTriangleExtractor.h"

using namespace mhtest;

namespace {

std::vector<MhTriangle*> Visible(MhMultiTriangle& mesh, std::list<Vec3> directions, bool captureBack = false) {
  MhOuterTriangleExtractor extractor(&mesh);
  extractor.SetCaptureBack(captureBack);
  std::vector<MhTriangle*> visible;
  extractor.ExtractOuterTriangle(directions, visible);
  return visible;
}

TEST(LegacyVisibility, InnerShellsNeverShow) {
  const std::list<Vec3> axes{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // From these, some faces of a box are edge-on but for rounding.
  const std::list<Vec3> diagonals{{1, 1, 0}, {-1, -1, 0}, {0, 1, 1}, {0, -1, -1}, {1, -1, 0}, {-1, 1, 0}};
  const Shape box = Moved(Box({4, 4, 4}, 2), {-2, -2, -2});
  const Shape innerBox = Moved(Box({2, 2, 2}, 4), {-1, -1, -1});
  // Being centred, they all have vertices on the middle border of the strips.
  for (const Shape& outer : {box, Sphere(2.1, 2)}) {
    for (const Shape& inner : {innerBox, Sphere(1.9, 2), Turned(innerBox, {0, 0, 1}, std::numbers::pi / 4)}) {
      LegacyMesh mesh(Joined(outer, inner));
      const std::vector<MhTriangle*> expected(mesh.t_begin(), std::next(mesh.t_begin(), outer.triangles.size()));
      EXPECT_EQ(Visible(mesh, axes), expected);
      EXPECT_EQ(Visible(mesh, diagonals), expected);
    }
  }
}

TEST(LegacyVisibility, BackIsCapturedOnRequest) {
  LegacyMesh mesh(Joined(Joined(Grid(1, 1), Moved(Grid(1, 1), {0, 0, 1})), Moved(Flipped(Grid(1, 1)), {0, 0, 2})));
  EXPECT_EQ(Visible(mesh, {{0, 0, 5}}), mesh.Select([](const Vec3& p) { return p.z == 2; }));
  EXPECT_EQ(Visible(mesh, {{0, 0, 0}}), mesh.Select([](const Vec3& p) { return p.z == 2; }));
  EXPECT_EQ(Visible(mesh, {{0, 0, 1}}, true), mesh.Select([](const Vec3& p) { return p.z != 1; }));
  EXPECT_TRUE(Visible(mesh, {{1, 0, 0}}).empty());
}

/// The numbers of the triangles that a grid of rays down the z axis hits first.
std::set<std::uint64_t> HitByRays(const MhMultiTriangle& mesh, double halfWidth, int raysPerSide) {
  std::vector<std::array<Vec3, 3>> triangles;
  for (const MhTriangle* triangle : mesh.triangles()) triangles.push_back(triangle->points());
  std::set<std::uint64_t> hit;
  for (int ray = 0; ray < raysPerSide * raysPerSide; ++ray) {
    const int row = ray / raysPerSide;
    const Vec3 foot =
        Vec3{ray % raysPerSide + 0.5, row + 0.5, 0} * (2 * halfWidth / raysPerSide) - Vec3{halfWidth, halfWidth, 0};
    std::optional<std::pair<double, std::uint64_t>> top;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      const auto& [a, b, c] = triangles[i];
      const Vec3 weights = Vec3{Cross(b - foot, c - foot).z, Cross(c - foot, a - foot).z, Cross(a - foot, b - foot).z} /
                           Cross(b - a, c - a).z;
      if (weights.x < 0 || weights.y < 0 || weights.z < 0) continue;
      const double height = Dot(weights, {a.z, b.z, c.z});
      if (!top || height > top->first) top = {height, i};
    }
    if (top) hit.insert(top->second);
  }
  return hit;
}

TEST(LegacyVisibility, AgreesWithRayCasting) {
  LegacyMesh mesh(Joined(Torus(3, 1, 16, 8), Moved(Sphere(1.5, 1), {0.3, 0, 0})));
  MhTopTriangleExtractor extractor(&mesh);
  Random random;
  for (int view = 0; view < 4; ++view) {
    const Vec3 direction = random.Direction();
    ASSERT_EQ(extractor.ExtractTopTriangle(direction.data()), 0);
    std::vector<MhTriangle*> visible;
    extractor.GetVisibleTriangle(visible);
    std::set<std::uint64_t> swept;
    for (const MhTriangle* triangle : visible) swept.insert(triangle->GetId());

    MhMultiTriangle rolled;
    (extractor.*MhLegacyTestAccess::GetRolledTriangle)(rolled, direction.data());
    const std::set<std::uint64_t> hit = HitByRays(rolled, 4, 200);
    EXPECT_TRUE(std::ranges::includes(swept, hit));
    // The rays miss a few slivers.
    EXPECT_LE(swept.size(), 1.08 * hit.size());
  }
}

TEST(LegacyVisibility, CopiesItsResultAndForgetsItWithTheMesh) {
  LegacyMesh mesh(Box({1, 2, 3}));
  MhTopTriangleExtractor extractor(&mesh);
  const Vec3 direction{1, 1, 1};
  extractor.ExtractTopTriangle(direction.data());
  LegacyMesh copy(Sphere(1, 0));
  extractor.GetVisibleTriangle(&copy);
  EXPECT_EQ(copy.GetPointNum(), 7u);
  EXPECT_NEAR(Area(ShapeOf(copy.triangles())), 11, 1e-9);

  mesh.Clear();
  EXPECT_EQ(extractor.ExtractTopTriangle(direction.data()), 0);
  extractor.GetVisibleTriangle(&copy);
  EXPECT_EQ(copy.GetTriangleNum(), 0u);
}

}  // namespace
