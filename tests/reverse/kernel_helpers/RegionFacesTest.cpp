#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarPdqChecker.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"

using namespace mhtest;

namespace {

using Api = mhns::RvPbrepApi;
using MeshArray = std::unique_ptr<tbx::TbmTriangleSet>*;

constexpr int kColumns = 30, kRows = 20;

/// Hills over a patch of 30 by 20.
Vec3 OnHills(const Vec3& p) { return {p.x, p.y, 0.8 * std::sin(0.15 * p.x) * std::cos(0.1 * p.y)}; }

/// The kernel edges of a loop of the polygon B-rep, in its direction.
ZarEdgeSequence KernelLoop(const Api::Loop* loop) {
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(loop, &uses);
  ZarEdgeSequence chained;
  for (Api::TEdge* use : uses) {
    ZarEdgeSequence pieces = Api::GetEdgeZarEdges(Api::GetTEdgeEdge(use));
    if (Api::GetTEdgeDirection(use) == YX_DIR_AGAINST) pieces.Reverse();
    chained.PushBack(pieces);
  }
  return chained;
}

class RegionFaces : public BrepTest {
 protected:
  RegionFaces() : m_original(Mapped(Grid(kColumns, kRows), OnHills)), m_mesh(m_original) {
    m_pbrep = Api::CreatePbrep(&m_mesh.set);
  }
  ~RegionFaces() override {
    mhns::g_DeleteMeshArray(&m_meshes);
    Api::DeletePbrep(&m_pbrep);
  }

  /// The mesh vertices from one grid point to another along a grid line.
  MhwPolyline Along(std::pair<int, int> from, std::pair<int, int> to) {
    MhwPolyline polyline;
    const int steps = std::max(std::abs(to.first - from.first), std::abs(to.second - from.second));
    for (int k = 0; k <= steps; ++k) {
      const int i = from.first + (to.first - from.first) * k / steps;
      const int j = from.second + (to.second - from.second) * k / steps;
      polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(j * (kColumns + 1) + i)));
    }
    return polyline;
  }

  Shape m_original;
  Mesh m_mesh;
  Api::Pbrep* m_pbrep = nullptr;
  std::vector<Api::Face*> m_faces;
  MeshArray m_meshes = nullptr;
};

// The road of a region from a mesh to a face: a curved patch is cut across into two regions, whose borders become
// kernel edges; each gets a face whose surface is bent onto its edges until the checker finds no gap, and the faces
// mesh as one piece near the patch.
TEST_F(RegionFaces, TwoRegionsOfACurvedPatchBecomeFacesThatMeshAsOneNearIt) {
  const std::array<std::pair<int, int>, 6> corners = {{{0, 0}, {15, 0}, {30, 0}, {30, 20}, {15, 20}, {0, 20}}};
  std::vector<Api::Vertex*> vertices;
  for (const auto& [i, j] : corners) {
    vertices.push_back(Api::CreateVertex(m_pbrep, MhwPolygonPoint(m_mesh.vertex(j * (kColumns + 1) + i))));
  }
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const std::size_t next = (k + 1) % corners.size();
    Api::CreateEdge(m_pbrep, Along(corners[k], corners[next]), vertices[k], vertices[next]);
  }
  Api::Edge* cut = Api::CreateEdge(m_pbrep, Along(corners[1], corners[4]), vertices[1], vertices[4]);

  mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kKernelTolerances.data(), &m_mesh.set, m_pbrep);
  ASSERT_EQ(RvRegions::ExtractRegion(m_pbrep, 0, "", &m_faces, &m_meshes), 0);
  ASSERT_EQ(m_faces.size(), 2u);
  ASSERT_EQ(RvRegions::CreateEdgesFromBE(m_pbrep, 0, m_faces, m_body, true), 0);
  ASSERT_EQ(Api::GetEdgeZarEdges(cut).size(), 1u);

  const _nf_surf plane = PlaneThrough({15, 10, 0}, {1, 0, 0}, {0, 1, 0}, 18);
  std::vector<_YX_FACE*> faces;
  for (Api::Face* region : m_faces) {
    std::vector<Api::Loop*> loops;
    ASSERT_EQ(Api::GetFaceAllLoop(region, &loops), 1u);
    const ZarEdgeSequence loop = KernelLoop(loops[0]);
    ASSERT_TRUE(loop.IsValidLoop());
    _YX_FACE* face = nullptr;
    ASSERT_EQ(
        ZarGeomUtil::CreateFaceFromSurfaceAndBoundary(kKernelTolerances.data(), &plane, nullptr, {loop}, {}, &face), 0);
    faces.push_back(face);
  }

  ASSERT_EQ(mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces), 2);
  int rounds = 0;
  for (; rounds < 3 && mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces) > 0; ++rounds) {
    for (_YX_FACE* face : faces) ASSERT_EQ(ZarGeomUtil::FitSurfaceToEdges(face, false), 0);
  }
  EXPECT_EQ(mhns::ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces), 0);
  EXPECT_EQ(rounds, 1);

  tbx::TbmTriangleSet* made = nullptr;
  ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.05, 30, faces, &made, false, nullptr, true, false, ""));
  const std::unique_ptr<tbx::TbmTriangleSet> tessellated(made);
  const Shape shape = ShapeOf(*tessellated);
  const Topology topology = TopologyOf(shape);
  EXPECT_TRUE(topology.sound()) << topology;
  EXPECT_EQ(std::tuple(topology.shells, topology.euler()), std::tuple(1, 1)) << topology;
  EXPECT_NEAR(Area(shape), Area(m_original), 0.01 * Area(m_original));
  // Only the borders hold the surfaces: inside, the bent planes stay within a fifth of the hills' height of them.
  const Spread there = Distances(shape, m_original), back = Distances(m_original, shape);
  EXPECT_LT(there.max, 0.2);
  EXPECT_LT(back.max, 0.2);
  EXPECT_LT(there.mean, 0.05);

  const ScratchFolder folder;
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "regions.wnf").c_str()), 0);
}

}  // namespace
