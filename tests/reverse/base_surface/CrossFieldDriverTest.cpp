#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

using CrossFieldDriver = BrepTest;

TEST_F(CrossFieldDriver, FitsOneFaceToAWavyPatchThatFollowsTheMeshAndFacesItsWay) {
  // Flat along its border, so that straight edges bound it; two waves along x and one along y inside.
  const auto height = [](double x, double y) {
    return 3.0 * std::sin(x / 40.0 * 2 * M_PI) * std::sin(y / 30.0 * M_PI);
  };
  Mesh mesh(Mapped(Grid(40, 30, 1.0), [&](const Vec3& p) { return Vec3{p.x, p.y, height(p.x, p.y)}; }));
  const Sides outer = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}};
  // No analytic kind and no constraints: the general path makes one patch and its face.
  MhwBaseSurface builder(&mesh.set, loops, 7, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false, {}, 0.05,
                         0.05, false);
  ASSERT_TRUE(builder.DoExecute());
  ASSERT_EQ(builder.GetZarFaceArray().size(), 1u);
  EXPECT_EQ(builder.GetFailedFaceCount(), 0u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(builder.GetZarFaceArray().front(), &surface), 0);
  double largest = 0.0;
  int disagreeing = 0;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    MhwVertexP corners[3];
    ASSERT_TRUE(triangle.GetVertices(corners));
    const Vec3 a = corners[0].point(), b = corners[1].point(), c = corners[2].point();
    const Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    const Vec3 meshNormal = triangle.normal();
    Vec3 foot{}, point{}, du{}, dv{};
    double uv[2] = {}, distance = 0.0;
    ASSERT_EQ(gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, centre, 0, foot, uv, &distance, nullptr), 0);
    largest = std::max(largest, distance);
    ASSERT_EQ(yx_sfvect(kKernelTolerances.data(), 3, uv[0], uv[1], surface, point, du, dv), 0);
    const Vec3 normal{du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x};
    if (normal.x * meshNormal.x + normal.y * meshNormal.y + normal.z * meshNormal.z <= 0.0) ++disagreeing;
  }
  EXPECT_LT(largest, 0.5);
  EXPECT_EQ(disagreeing, 0);
}

}  // namespace
