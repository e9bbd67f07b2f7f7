#include "LegacyMesh.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_triangles/old/MhTrianglesSeparater.h"

using namespace mhtest;

namespace {

struct Separation {
  Separation(LegacyMesh& mesh, std::vector<MhTriangle*> wall, bool fallbackToFan)
      : result(MhSeparateTrianglesAsVoid(&mesh, wall, voidCaps, productCaps, fallbackToFan)) {
    wall.insert(wall.end(), voidCaps.begin(), voidCaps.end());
    MhIdSet<MhTriangle> rest = mesh.triangles();
    for (MhTriangle* triangle : wall) rest.erase(triangle);
    cavity = ShapeOf(wall);
    product = ShapeOf(rest);
  }

  std::vector<MhTriangle*> voidCaps, productCaps;
  long result;
  Shape cavity, product;
};

/// Three quarters round the middle of a tube along z.
bool TubeWall(const Vec3& p) {
  return 1 < p.z && p.z < 3 && std::abs(std::atan2(p.y, p.x)) > 40 * std::numbers::pi / 180;
}

TEST(LegacySeparation, PitBecomesAShellAndTheBlockWhole) {
  LegacyMesh mesh(PittedBlock(20, 20, 4));
  const double pitVolume = 8000 - mesh.GetPseudoVolume();
  const Separation parts(mesh, mesh.Select(InPit(20, 4)), false);
  ASSERT_EQ(parts.result, 0);
  EXPECT_EQ(parts.voidCaps.size(), 30u);
  EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).shells, 2);
  EXPECT_EQ(FreeEdgeCount(mesh), 0u);
  EXPECT_SOLID(parts.product);
  EXPECT_TRUE(TopologyOf(parts.cavity).closed());
  EXPECT_NEAR(Volume(parts.product), 8000, 1e-3);
  EXPECT_NEAR(Volume(parts.cavity), -pitVolume, 1e-3);
  EXPECT_NEAR(pitVolume, 2.0 / 3 * std::numbers::pi * 64, 8);
}

TEST(LegacySeparation, LeavesTheBodiesOfTheModelAsTheyWere) {
  const auto bodyCount = [] {
    KernelArray<_YX_BODY*> bodies;
    EXPECT_EQ(yx_GetModelAllBody(yx_GetModel(), bodies.countOut(), bodies.out()), 0);
    return bodies.size();
  };
  _YX_BODY* hosts = nullptr;
  ASSERT_EQ(yx_addbdy(0, -1, -1, &hosts), 0);
  const std::size_t bodiesBefore = bodyCount();

  // This wall needs a surface fitted to its rim.
  LegacyMesh mesh(Cylinder(1, 4, 16, 4));
  ASSERT_EQ(Separation(mesh, mesh.Select(TubeWall), false).result, 0);
  _YX_BODY* current = nullptr;
  ASSERT_EQ(yx_GetCurrentBody(&current), 0);
  EXPECT_EQ(current, hosts);
  EXPECT_EQ(bodyCount(), bodiesBefore);
  KernelArray<_YX_FACE*> faces;
  ASSERT_EQ(yx_GetAllFaceInBody(hosts, faces.countOut(), faces.out()), 0);
  EXPECT_TRUE(faces.empty());
  yx_DeleteBody(&hosts);
}

TEST(LegacySeparation, CapsEveryLoopOfABand) {
  LegacyMesh mesh(Cylinder(1, 4, 16, 4));
  const double volume = mesh.GetPseudoVolume();
  const Separation parts(mesh, mesh.Select([](const Vec3& p) { return 1 < p.z && p.z < 3; }), false);
  ASSERT_EQ(parts.result, 0);
  EXPECT_SOLID(ShapeOf(mesh.triangles()));
  EXPECT_EQ(TopologyOf(parts.product).shells, 2);
  EXPECT_NEAR(Volume(parts.cavity), volume / 2, 1e-6);
}

TEST(LegacySeparation, CapsALoopThatWrapsRoundMostOfATube) {
  // Seen along any one direction, this rim folds over itself; in the parameters of a surface through it, it does not.
  LegacyMesh mesh(Cylinder(1, 4, 16, 4));
  const double volume = mesh.GetPseudoVolume();
  const Separation parts(mesh, mesh.Select(TubeWall), false);
  ASSERT_EQ(parts.result, 0);
  EXPECT_EQ(parts.voidCaps.size(), parts.productCaps.size());
  EXPECT_EQ(FreeEdgeCount(mesh), 0u);
  EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).shells, 2);
  EXPECT_TRUE(TopologyOf(parts.cavity).closed());
  EXPECT_TRUE(TopologyOf(parts.product).closed());
  EXPECT_NEAR(Volume(parts.cavity) + Volume(parts.product), volume, 1e-6);
}

TEST(LegacySeparation, LoopThatCrossesItselfNeedsTheFan) {
  // The waist of this double cone is a five-pointed star.
  Shape star{{{0, 0, 1}, {0, 0, -1}}, {}};
  for (int i = 0; i < 5; ++i) {
    star.points.push_back({std::cos(0.8 * std::numbers::pi * i), std::sin(0.8 * std::numbers::pi * i), 0});
    star.triangles.push_back({0, 2 + i, 2 + (i + 1) % 5});
    star.triangles.push_back({1, 2 + (i + 1) % 5, 2 + i});
  }
  LegacyMesh mesh(star);
  const std::vector<MhTriangle*> lower = mesh.Select([](const Vec3& p) { return p.z < 0; });
  EXPECT_EQ(ThrownBy([&] { MhTrianglesSeparater(&mesh, lower).Separate(false); }), "delaunay_cross");
  EXPECT_EQ(mesh.GetPointNum(), 7u);

  const Separation parts(mesh, lower, true);
  ASSERT_EQ(parts.result, 0);
  EXPECT_EQ(parts.voidCaps.size(), 5u);
  EXPECT_SOLID(ShapeOf(mesh.triangles()));
  EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).shells, 2);
  EXPECT_NEAR(Volume(parts.cavity), Volume(star) / 2, 1e-6);
}

TEST(LegacySeparation, LoopsMayTouchAtAVertex) {
  const LegacyMesh pattern(Sphere(1, 1));
  std::vector<MhEdge*> fan;
  pattern.vertices()[0]->CollectEdgeAroundVertexInConnectedOrder(fan);
  for (std::size_t i = 0; i < fan.size(); ++i) {
    LegacyMesh mesh(Sphere(1, 1));
    mesh.vertices()[0]->CollectEdgeAroundVertexInConnectedOrder(fan);
    const auto between = [&](std::size_t k) {
      const auto onNext = fan[(k + 1) % fan.size()]->triangles();
      return *std::ranges::find_first_of(onNext, fan[k % fan.size()]->triangles());
    };
    const Separation parts(mesh, {between(i), between(i + 2)}, true);
    ASSERT_EQ(parts.result, 0);
    EXPECT_EQ(FreeEdgeCount(mesh), 0u);
    EXPECT_TRUE(TopologyOf(parts.product).closed());
  }
}

TEST(LegacySeparation, FailsWithoutHarmOnBrokenWalls) {
  const Shape block = PittedBlock(20, 20, 4);
  const LegacyMesh intact(block);
  const int bottom = static_cast<int>(intact.Select(Near({10, 10, 16}, 1)).front()->GetId());
  const Shape cases[] = {WithFin(block, bottom), Flipped(block, [](const Vec3& p) { return p.z > 15 && p.x > 10; })};
  for (const Shape& shape : cases) {
    LegacyMesh mesh(shape);
    std::vector<MhTriangle*> wall = mesh.Select(InPit(20, 4));
    std::erase_if(wall, [&](const MhTriangle* t) { return t->GetId() >= block.triangles.size(); });
    const Separation parts(mesh, wall, true);
    EXPECT_EQ(parts.result, 99);
    EXPECT_TRUE(parts.voidCaps.empty());
    EXPECT_EQ(mesh.GetPointNum(), shape.points.size());
  }
}

}  // namespace
