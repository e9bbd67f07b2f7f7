#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mh_polygon/MhDirectedVertex.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

std::vector<unsigned long> AllTriangles(const Mesh& mesh) {
  std::vector<unsigned long> triangles;
  for (const MhwTriangleP triangle : mesh.triangles())
    triangles.push_back(static_cast<unsigned long>(triangle.index()));
  return triangles;
}

/// A 40 x 40 patch bent into two waves along x and one along y.
Shape WavyPatch() {
  return Mapped(Grid(40, 40, 1.0), [](const Vec3& p) {
    return Vec3{p.x, p.y, 3.0 * std::sin(p.x / 40.0 * 2 * M_PI) * std::cos(p.y / 40.0 * M_PI)};
  });
}

TEST(SurfaceFromPolygon, FitsACylinderAndLeavesAWavyPatchWithoutFreeForm) {
  MhwBaseSurface::SurfaceTypeFlags flags;
  flags.m_bPlane = flags.m_bCylinder = flags.m_bCone = flags.m_bSphere = true;

  Mesh cylinder(Cylinder(20, 50, 96, 30, false));
  tbx::TbmAutoNfSurfPtr surface;
  ASSERT_EQ(MhwBaseSurface::CreateSurfaceFromPolygon(flags, 0.05, &cylinder.set, AllTriangles(cylinder), surface.Out()),
            0);
  ASSERT_TRUE(surface);
  int type = -1;
  EXPECT_EQ(yc_GetNbfType(surface.Get(), &type), 0);
  EXPECT_EQ(type, nurbs::kCylinder);

  Mesh wavy(WavyPatch());
  tbx::TbmAutoNfSurfPtr none;
  const CapturedLog log;
  EXPECT_EQ(MhwBaseSurface::CreateSurfaceFromPolygon(flags, 0.05, &wavy.set, AllTriangles(wavy), none.Out()), -1);
  EXPECT_FALSE(none);
  EXPECT_EQ(MhwBaseSurface::CreateSurfaceFromPolygon(flags, 0.05, nullptr, {}, none.Out()), 1);
}

TEST(SurfaceFromPolygon, FitsAWavyPatchByCrossFieldWithFreeForm) {
  MhwBaseSurface::SurfaceTypeFlags flags;
  flags.m_bFreeForm = true;
  Mesh wavy(WavyPatch());
  tbx::TbmAutoNfSurfPtr surface;
  const long result =
      MhwBaseSurface::CreateSurfaceFromPolygon(flags, 0.1, &wavy.set, AllTriangles(wavy), surface.Out());
  EXPECT_TRUE(result == 0 || result == -2) << result;
  ASSERT_TRUE(surface);

  tbx::TbmAutoNfSurfPtr whole;
  double distance = -1;
  ASSERT_EQ(MhwBaseSurface::CreateNurbsSurfaceFromPolygon(0.1, -1.0, &wavy.set, whole.Out(), &distance), 0);
  ASSERT_TRUE(whole);
  EXPECT_GE(distance, 0.0);
  EXPECT_LT(distance, 0.5);
}

class DirectedVertexFile : public testing::Test {
 protected:
  Mesh m_mesh{Grid(2, 2, 1.0)};
  ScratchFolder m_folder;
  MhwBaseSurface m_builder;
  std::vector<MhDirectedVertex> m_vertices;

  bool Read(const std::string& text) {
    return m_builder.ReadDirectedVertex(&m_mesh.set, m_folder.Write("vertices.txt", text).c_str(), m_vertices);
  }
};

TEST_F(DirectedVertexFile, TiesEachRecordToTheFirstNearVertex) {
  const std::string comment(400, 'x');
  ASSERT_TRUE(Read("# " + comment +
                   "\r\nv 17\r\np 1.0009 1 0\nn 0 0 1\ne0 1 0 0\ne1 0 1 0\ne2 1 0 0\ne3 0 1 0\n"
                   "r 1\ng 3\nv -3\np 0 0 0\nn 0 0 1\ne0 1 0 0\ne1 0 1 0\nr 2\n"));
  ASSERT_EQ(m_vertices.size(), 2u);
  EXPECT_EQ(m_vertices[0].m_point, (Vec3{1.0009, 1, 0}));
  EXPECT_EQ(m_vertices[0].m_vertex.point(), (Vec3{1, 1, 0}));
  EXPECT_TRUE(m_vertices[0].m_bFixed);
  EXPECT_FALSE(m_vertices[1].m_bFixed);
  EXPECT_TRUE(Read("# comments only\n\nq 1\n"));
  EXPECT_EQ(m_vertices.size(), 2u);
}

TEST_F(DirectedVertexFile, ReadsEachNumberAsTheCLibraryScansItAndIgnoresWhatFollows) {
  // A record holds as many numbers as its form asks for at its front; anything after them does not matter.
  ASSERT_TRUE(Read("v 4abc\np +1 1 0 # top corner\nn 0 0 1.0\ne0 1 0 0\ne1 0 1 0\ne2 1 0 0x\nr 1.0\ng 2;\n"));
  ASSERT_EQ(m_vertices.size(), 1u);
  EXPECT_EQ(m_vertices[0].m_point, (Vec3{1, 1, 0}));
  EXPECT_TRUE(m_vertices[0].m_bFixed);
  const std::string record = "n 0 0 1\ne0 1 0 0\ne1 0 1 0\n";
  for (const char* broken : {"p 1 1x0\nr 1\n", "p 1 1 0\nr x1\n", "p 1,1,0\nr 1\n", "p 1 1 0\nr -\n"})
    EXPECT_FALSE(Read(std::string("v 1\n") + broken + record)) << broken;
  EXPECT_EQ(m_vertices.size(), 1u);
}

TEST_F(DirectedVertexFile, RefusesBrokenRecordsShortListsAndFarPoints) {
  const std::string record = "n 0 0 1\ne0 1 0 0\ne1 0 1 0\nr 1\n";
  EXPECT_FALSE(Read("v 1\np 1 1\n" + record));
  EXPECT_FALSE(Read("v 1\ne2 1 0\np 1 1 0\n" + record));
  EXPECT_FALSE(Read("v 1\nv 2\np 1 1 0\n" + record));  // One point for two vertices.
  EXPECT_TRUE(m_vertices.empty());
  EXPECT_FALSE(Read("v 1\np 1.002 1 0\n" + record));
  // A line longer than any buffer is read whole, and its record counts.
  EXPECT_FALSE(Read("v 1\np 1 1 0\n" + record + "v 2" + std::string(300, ' ') + "\n"));
  EXPECT_FALSE(m_builder.ReadDirectedVertex(&m_mesh.set, (m_folder / "missing.txt").c_str(), m_vertices));
}

}  // namespace
