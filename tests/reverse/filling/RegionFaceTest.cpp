#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "FillingFixtures.h"
#include "kernel/Brep.h"
#include "kernel/Tolerance.h"
#include "reverse/RvCreateRegionFaceUtil.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/RvRegions.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/MeshPoints.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using Api = mhns::RvPbrepApi;

/// The height of a gently curved patch over [0, 4] x [0, 4].
double Height(double x, double y) { return 0.2 * std::sin(0.7 * x) * std::cos(0.5 * y); }

/// A curved square as one face of a polygon B-rep on its mesh, each border edge carrying one kernel edge on the patch
/// between the corners, in the edge's direction or against it.
class RegionFaceTest : public mhtest::BrepTest {
 protected:
  RegionFaceTest()
      : m_mesh(mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(16, 16, 0.25), [](const Vec3& p) {
          return Vec3{p.x, p.y, Height(p.x, p.y)};
        }))) {}
  ~RegionFaceTest() override {
    mhns::g_DeleteMeshArray(&m_meshes);
    Api::DeletePbrep(&m_pbrep);
  }

  /// The mesh's vertex over a grid point, as the mesh holds it.
  Vec3 GridPoint(double x, double y) const {
    const int index = static_cast<int>(std::lround(y / 0.25)) * 17 + static_cast<int>(std::lround(x / 0.25));
    const auto point = m_mesh.Point(index);
    return {point[0], point[1], point[2]};
  }

  /// @param against the kernel square runs clockwise, against the border edges.
  void Build(bool against) {
    const std::vector<Vec2> corners = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    std::vector<Vec3> points;
    for (const Vec2& c : corners) points.push_back(GridPoint(c[0], c[1]));
    std::vector<_YX_VERTEX*> kernelVertices;
    for (const Vec3& point : points) kernelVertices.push_back(mhtest::NewVertex(point));
    m_pbrep = Api::CreatePbrep(&m_mesh);
    std::vector<Api::Vertex*> vertices;
    for (const Vec3& point : points) vertices.push_back(Api::CreateVertex(m_pbrep, mhtest::PointOn(m_mesh, point)));
    for (int i = 0; i < 4; ++i) {
      MhwPolyline polyline;
      for (int k = 0; k <= 16; ++k) {
        const double s = k / 16.0;
        const double x = corners[i][0] + s * (corners[(i + 1) % 4][0] - corners[i][0]);
        const double y = corners[i][1] + s * (corners[(i + 1) % 4][1] - corners[i][1]);
        polyline.PushBack(mhtest::PointOn(m_mesh, GridPoint(x, y)));
      }
      Api::SetEdgeType(Api::CreateEdge(m_pbrep, polyline, vertices[i], vertices[(i + 1) % 4]),
                       mhns::RV_PBREP_EDGE_BORDER);
      // A kernel edge on the patch from corner i to the next, or back.
      const Vec2 from = corners[against ? (i + 1) % 4 : i], to = corners[against ? i : (i + 1) % 4];
      const auto path = [&](double t) {
        const double x = from[0] + t * (to[0] - from[0]), y = from[1] + t * (to[1] - from[1]);
        return Vec3{x, y, Height(x, y)};
      };
      m_sides.push_back(mhtest::NewEdge(*filltest::CubicThrough(path, 8),
                                        kernelVertices[static_cast<std::size_t>(against ? (i + 1) % 4 : i)],
                                        kernelVertices[static_cast<std::size_t>(against ? i : (i + 1) % 4)]));
    }
    mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kKernelTolerances.data(), &m_mesh, m_pbrep);
    ASSERT_EQ(RvRegions::ExtractRegion(m_pbrep, 0, "", &m_faces, &m_meshes), 0);
    ASSERT_EQ(m_faces.size(), 1u);
    // The extraction gives the face edges of its own: each gets the kernel edge between its ends.
    std::vector<Api::Loop*> loops;
    Api::GetFaceAllLoop(m_faces[0], &loops);
    std::vector<Api::TEdge*> uses;
    Api::GetLoopAllTEdge(loops[0], &uses);
    for (Api::TEdge* use : uses) {
      Api::Edge* edge = Api::GetTEdgeEdge(use);
      const MhwPolyline polyline = Api::GetEdgeGeometry(edge);
      const Vec3 start = polyline[0].point(), end = polyline[polyline.size() - 1].point();
      for (int i = 0; i < 4; ++i) {
        const bool along = Distance(start, points[i]) < 1e-6 && Distance(end, points[(i + 1) % 4]) < 1e-6;
        const bool back = Distance(end, points[i]) < 1e-6 && Distance(start, points[(i + 1) % 4]) < 1e-6;
        if (!along && !back) continue;
        const long kernelAlongBorder = against ? YX_DIR_AGAINST : YX_DIR_FORWARD;
        Api::SetEdgeZarEdges(
            edge,
            ZarEdgeSequence({{m_sides[static_cast<std::size_t>(i)], along ? kernelAlongBorder : -kernelAlongBorder}}));
      }
    }
  }

  tbx::TbmTriangleSet m_mesh;
  Api::Pbrep* m_pbrep = nullptr;
  std::vector<Api::Face*> m_faces;
  std::unique_ptr<tbx::TbmTriangleSet>* m_meshes = nullptr;
  std::vector<_YX_EDGE*> m_sides;
};

TEST_F(RegionFaceTest, AFourSidedRegionGetsOneFaceOnItsMeshBoundedByItsKernelEdges) {
  for (const bool against : {false, true}) {
    SCOPED_TRACE(against ? "kernel edges against the border" : "kernel edges along the border");
    Build(against);
    _YX_FACE* face = nullptr;
    ASSERT_EQ(RvCreateRegionFaceUtil::CreateOneZarFace(0, "", m_faces[0], m_meshes[0].get(), m_body, &face), 0);
    ASSERT_NE(face, nullptr);
    // Each kernel edge is used once, along the region's loop.
    for (_YX_EDGE* side : m_sides) {
      const std::vector<_YX_UVC*> uses = mhtest::List(yx_GetEdgeAllUvc, side);
      ASSERT_EQ(uses.size(), 1u);
      long direction = 0;
      yx_GetUvcDirectionFlag(uses[0], &direction);
      EXPECT_EQ(direction, against ? YX_DIR_AGAINST : YX_DIR_FORWARD);
    }
    EXPECT_EQ(mhtest::CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
    const mhtest::Shape tessellated = mhtest::Tessellated({face}, 0.005, 5);
    const double area = mhtest::Area(tessellated);
    const double meshArea = mhtest::Area(mhtest::ShapeOf(m_mesh));
    double stray = 0.0;
    for (const Vec3& point : tessellated.points) stray = std::max(stray, std::abs(point.z - Height(point.x, point.y)));
    std::printf("region face: area %.4f of the mesh's %.4f, largest height off the patch %.2e\n", area, meshArea,
                stray);
    EXPECT_NEAR(area, meshArea, 0.02 * meshArea);
    EXPECT_LT(stray, 0.01);
    ASSERT_EQ(yx_delfac(0, face), 0);
    mhns::g_DeleteMeshArray(&m_meshes);
    Api::DeletePbrep(&m_pbrep);
    m_faces.clear();
    m_sides.clear();
  }
}

TEST_F(RegionFaceTest, ARegionWithoutItsMeshGetsNoSurfaceAndNoFace) {
  Build(false);
  const long facesBefore = static_cast<long>(mhtest::AllBelow(m_body, YX_ALL_FACE).size());
  const mhtest::CapturedLog log;
  _YX_FACE* face = nullptr;
  EXPECT_EQ(RvCreateRegionFaceUtil::CreateOneZarFace(0, "", m_faces[0], nullptr, m_body, &face), 10);
  EXPECT_EQ(face, nullptr);
  EXPECT_TRUE(log.Contains("Verification failed: !pRegionWDMT != NULL"));
  EXPECT_TRUE(log.Contains("Verification failed: !pWDMT != NULL"));
  EXPECT_EQ(static_cast<long>(mhtest::AllBelow(m_body, YX_ALL_FACE).size()), facesBefore);
  mhns::g_DeleteMeshArray(&m_meshes);
  Api::DeletePbrep(&m_pbrep);
}

}  // namespace
