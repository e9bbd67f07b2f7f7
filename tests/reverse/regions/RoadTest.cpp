// A region's whole way from a mesh to a face: a curved patch is cut into two regions, their borders become kernel
// edges, each gets a face fitted to its edges, and the faces mesh as one near the patch.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/Bodies.h"
#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarElementPtr.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarPdqChecker.h"
#include "reverse/pbrep/PbrepFixtures.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr int kColumns = 30;
constexpr int kRows = 20;

double HeightAt(double x, double y) { return 0.8 * std::sin(0.15 * x) * std::cos(0.1 * y); }

class RegionRoad : public BrepTest {
 protected:
  RegionRoad()
      : m_patch(Mapped(Grid(kColumns, kRows),
                       [](const Vec3& p) {
                         return Vec3{p.x, p.y, HeightAt(p.x, p.y)};
                       })),
        m_mesh(m_patch) {}

  /// The mesh vertex at column i, row j.
  MhwPolygonPoint At(int i, int j) { return MhwVertexP(&m_mesh.set, j * (kColumns + 1) + i); }

  /// The vertices along a grid line.
  MhwPolyline Along(std::pair<int, int> from, std::pair<int, int> to) {
    MhwPolyline polyline;
    const int steps = std::max(std::abs(to.first - from.first), std::abs(to.second - from.second));
    for (int k = 0; k <= steps; ++k)
      polyline.PushBack(
          At(from.first + (to.first - from.first) * k / steps, from.second + (to.second - from.second) * k / steps));
    return polyline;
  }

  Shape m_patch;
  Mesh m_mesh;
};

TEST_F(RegionRoad, ACurvedPatchCutInTwoBecomesTwoFacesThatMeshAsOne) {
  // The border of the patch in six edges, and the cut across it at x = 15.
  Api::Pbrep* pbrep = Api::CreatePbrep(&m_mesh.set);
  const std::pair<int, int> corners[6] = {{0, 0}, {15, 0}, {kColumns, 0}, {kColumns, kRows}, {15, kRows}, {0, kRows}};
  std::vector<Api::Vertex*> vertices;
  for (const auto& [i, j] : corners) vertices.push_back(Api::CreateVertex(pbrep, At(i, j)));
  for (int k = 0; k < 6; ++k) {
    Api::Edge* border =
        Api::CreateEdge(pbrep, Along(corners[k], corners[(k + 1) % 6]), vertices[k], vertices[(k + 1) % 6]);
    Api::SetEdgeType(border, mhns::RV_PBREP_EDGE_BORDER);
  }
  Api::Edge* cut = Api::CreateEdge(pbrep, Along(corners[1], corners[4]), vertices[1], vertices[4]);
  mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kKernelTolerances.data(), &m_mesh.set, pbrep);

  std::vector<Api::Face*> regions;
  ASSERT_EQ(RvRegions::ExtractRegion(pbrep, 0, "", regions), 0);
  ASSERT_EQ(regions.size(), 2U);
  ASSERT_EQ(RvRegions::CreateEdgesFromBE(pbrep, 0, regions, m_body, true), 0);
  // One kernel edge for each of the seven edges; the cut's is shared.
  EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE).size(), 7U);
  ASSERT_EQ(Api::GetEdgeZarEdges(cut).size(), 1U);

  // A face for each region over a plane, bent onto its edges until the checker is content.
  const _nf_surf plane = PlaneThrough({15, 10, 0}, {1, 0, 0}, {0, 1, 0}, 18);
  Faces faces;
  for (Api::Face* region : regions) {
    std::vector<Api::Loop*> loops;
    ASSERT_EQ(Api::GetFaceAllLoop(region, &loops), 1U);
    const ZarEdgeSequence boundary = KernelLoop(loops[0]);
    ASSERT_TRUE(boundary.IsValidLoop());
    _YX_FACE* face = nullptr;
    ASSERT_EQ(ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kKernelTolerances.data(), &plane,
                                                            ZarGeomUtil::GetZarShellFromEdges(boundary.EdgeHandles()),
                                                            {boundary}, {}, &face),
              0);
    faces.push_back(face);
  }
  int rounds = 0;
  for (; rounds < 3 && mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces) > 0; ++rounds) {
    for (_YX_FACE* face : faces) ASSERT_EQ(ZarGeomUtil::FitSurfaceToEdges(face, false), 0);
  }
  EXPECT_EQ(mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces), 0);
  // The cut's kernel edge lies in both faces, one use each way.
  EXPECT_EQ(AllBelow(Api::GetEdgeZarEdges(cut)[0].GetEdge(), YX_ALL_EDGE_UVC).size(), 2U);

  tbx::TbmTriangleSet* made = nullptr;
  ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.05, 30, faces, &made, false, nullptr, true, false, ""));
  const std::unique_ptr<tbx::TbmTriangleSet> tessellated(made);
  const Shape shape = ShapeOf(*tessellated);
  const Topology topology = TopologyOf(shape);
  EXPECT_TRUE(topology.sound()) << topology;
  EXPECT_EQ(std::tuple(topology.shells, topology.euler()), std::tuple(1, 1)) << topology;
  EXPECT_NEAR(Area(shape), Area(m_patch), 0.01 * Area(m_patch));
  EXPECT_LT(Distances(shape, m_patch).max, 0.2);
  EXPECT_LT(Distances(m_patch, shape).max, 0.2);

  const ScratchFolder folder;
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "regions.wnf").c_str()), 0);
  Api::DeletePbrep(&pbrep);
}

TEST_F(BrepTest, KernelElementsOrderByTheirIndex) {
  const Sides square = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  std::set<ZarElementPtr<_YX_EDGE>> edges = {square[2].edge, square[0].edge, nullptr, square[1].edge};
  std::vector<_YX_EDGE*> ordered(edges.begin(), edges.end());
  EXPECT_EQ(ordered, (std::vector<_YX_EDGE*>{nullptr, square[0].edge, square[1].edge, square[2].edge}));
  EXPECT_EQ(ZarElementPtr<_YX_EDGE>().GetIndex(), -1);
  EXPECT_EQ(ZarElementPtr<_YX_EDGE>(square[1].edge).GetIndex(), Get(yx_getidx, square[1].edge));
}

}  // namespace
