#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/RvRegions.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace {

using mhns::RvPbrepApi;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// The outline as one straight curve per side, counter-clockwise.
struct Outline {
  std::vector<Vec3> corners;
  ~Outline() {
    for (_nw_curv*& curve : curves) nwFreNbs(&curve);
  }
  MhQuadFaceGenerator::InputBoundary Boundary() {
    MhQuadFaceGenerator::InputBoundary boundary;
    boundary.lCreateMethod = 1;
    std::vector<GR_DIR> directions;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      _nw_curv* side = nullptr;
      EXPECT_EQ(gm_CreateLineNbc(corners[k], corners[(k + 1) % corners.size()], &side), 0);
      curves.push_back(side);
      directions.push_back(YX_DIR_FORWARD);
    }
    boundary.vvBndCurve = {curves};
    boundary.vvBndCurveDir = {directions};
    return boundary;
  }
  std::vector<_nw_curv*> curves;
};

std::vector<Vec3> PolygonCorners(int count, double radius) {
  std::vector<Vec3> corners;
  for (int k = 0; k < count; ++k) {
    const double angle = 2 * std::numbers::pi * k / count;
    corners.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
  }
  return corners;
}

struct LayoutResult {
  long code = -1;
  int concaveCorners = 0;
  std::size_t cells = 0;
  std::vector<std::size_t> sides;  ///< Edges round each cell.
  int hanging = 0;                 ///< Vertices with a single edge.
  double cellArea = 0, regionArea = 0;
};

/// The whole layout of a region: the field, the thinning of its singular points, the network, and its cells.
LayoutResult Lay(const mhtest::Shape& shape, MhQuadFaceGenerator::InputBoundary boundary, bool tmesh = false,
                 long debugLevel = 0, const std::string& debugDirectory = "") {
  LayoutResult result;
  tbx::TbmTriangleSet input = mhtest::MeshOf(shape);
  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> crosses;
  std::map<int, long> toCross;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  const mhtest::ScratchFolder work;
  std::string exe;
  MhQuadFaceGenerator::GetParameters(&exe, nullptr);
  EXPECT_EQ(MhQuadFaceGenerator::OptimizeCrossField(&input, exe, work.path(), &mesh, true, crosses, toCross, singular,
                                                    concave),
            0);
  result.concaveCorners = static_cast<int>(concave.size());
  double m = 0;
  mhns::g_CalcMeanEdgeLength(&mesh, &m);
  EXPECT_EQ(MhQuadFaceGenerator::ReducePairingEV(kTolerances, &mesh, 2.5 * m, singular, concave, nullptr), 0);

  mhns::RvPbrep* pbrep = RvPbrepApi::CreatePbrep(&mesh);
  std::map<long, MhQuadFaceGenerator::BV_TYPE> types;
  result.code = MhQuadFaceGenerator::MakeLayout(kTolerances, 0.01, -1, -1, pbrep, singular, crosses, toCross, concave,
                                                {}, boundary, types, tmesh, debugLevel, debugDirectory.c_str());
  if (result.code == 0) {
    std::vector<mhns::RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(pbrep, &vertices);
    for (const mhns::RvPbrepVertex* vertex : vertices)
      result.hanging += RvPbrepApi::GetVertexAllTVertex(vertex, nullptr) == 1;
    std::vector<mhns::RvPbrepFace*> faces;
    std::unique_ptr<tbx::TbmTriangleSet>* meshes = nullptr;
    EXPECT_EQ(RvRegions::ExtractRegion(pbrep, 0, "", &faces, &meshes), 0);
    result.cells = faces.size();
    for (std::size_t k = 0; k < faces.size(); ++k) {
      std::vector<mhns::RvPbrepLoop*> loops;
      RvPbrepApi::GetFaceAllLoop(faces[k], &loops);
      result.sides.push_back(loops.empty() ? 0 : RvPbrepApi::GetLoopAllTEdge(loops.front(), nullptr));
      if (meshes != nullptr) result.cellArea += mhtest::Area(mhtest::ShapeOf(*meshes[k]));
    }
    mhns::g_DeleteMeshArray(&meshes);
  }
  result.regionArea = mhtest::Area(shape);
  RvPbrepApi::DeletePbrep(&pbrep);
  return result;
}

TEST(Layout, CutsATriangleIntoThreeFourSidedCells) {
  Outline outline{PolygonCorners(3, 60)};
  const LayoutResult result = Lay(quadtest::RegularPolygon(3, 60, 30), outline.Boundary());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.cells, 3u);
  EXPECT_EQ(result.sides, (std::vector<std::size_t>{4, 4, 4}));
  EXPECT_EQ(result.hanging, 0);
  EXPECT_NEAR(result.cellArea, result.regionArea, 1e-6 * result.regionArea);
}

TEST(Layout, CutsAPentagonIntoFiveCells) {
  Outline outline{PolygonCorners(5, 60)};
  const LayoutResult result = Lay(quadtest::RegularPolygon(5, 60, 30), outline.Boundary());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.cells, 5u);
  EXPECT_EQ(result.sides, (std::vector<std::size_t>(5, 4)));
  EXPECT_EQ(result.hanging, 0);
  EXPECT_NEAR(result.cellArea, result.regionArea, 1e-6 * result.regionArea);
}

TEST(Layout, CutsAnLShapeIntoThreeCellsFromItsConcaveCorner) {
  Outline outline{{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 100, 0}, {0, 100, 0}}};
  const LayoutResult result = Lay(quadtest::LShape(), outline.Boundary());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.concaveCorners, 1);
  EXPECT_EQ(result.cells, 3u);
  EXPECT_EQ(result.sides, (std::vector<std::size_t>{4, 4, 4}));
  EXPECT_EQ(result.hanging, 0);
  EXPECT_NEAR(result.cellArea, result.regionArea, 1e-6 * result.regionArea);
}

TEST(Layout, LeavesARectangleOneCellOfItsBorderEdges) {
  Outline outline{{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}};
  const LayoutResult result = Lay(mhtest::Grid(50, 50, 2.0), outline.Boundary());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.cells, 1u);
  EXPECT_EQ(result.sides, (std::vector<std::size_t>{4}));
}

TEST(Layout, LeavesNoHangingEdgeInADiscAndNoMoreCellsAsATMesh) {
  std::vector<std::size_t> cells;
  for (const bool tmesh : {false, true}) {
    MhQuadFaceGenerator::InputBoundary boundary;
    boundary.lCreateMethod = 2;
    std::vector<std::vector<_fw_vec>> quarters(4);
    for (int k = 0; k <= 150; ++k) {
      const double angle = 2 * std::numbers::pi * k / 150;
      const Vec3 point{50 * std::cos(angle), 50 * std::sin(angle), 0};
      quarters[std::min(k / 38, 3)].push_back(point);
      if (k % 38 == 0 && k > 0 && k / 38 < 4) quarters[k / 38 - 1].push_back(point);
    }
    boundary.vvzBndPoly = {quarters};
    boundary.vvBndID = {{1, 2, 3, 4}};
    const LayoutResult result = Lay(quadtest::Disc(50, 25), boundary, tmesh);
    ASSERT_EQ(result.code, 0) << tmesh;
    EXPECT_EQ(result.hanging, 0) << tmesh;
    EXPECT_NEAR(result.cellArea, result.regionArea, 1e-6 * result.regionArea);
    cells.push_back(result.cells);
  }
  EXPECT_GE(cells[0], 4u);
  EXPECT_LE(cells[1], cells[0]);
}

TEST(Layout, FailsWithoutABorderAndWritesItsStagesOnlyWhenAsked) {
  MhQuadFaceGenerator::InputBoundary unknown;
  unknown.lCreateMethod = 7;
  const mhtest::CapturedLog log;
  EXPECT_EQ(Lay(mhtest::Grid(10, 10, 2.0), unknown).code, 4);
  EXPECT_TRUE(log.Contains("Failed to create Boundary Edges."));

  Outline outline{PolygonCorners(3, 60)};
  const mhtest::ScratchFolder folder;
  ASSERT_EQ(Lay(quadtest::RegularPolygon(3, 60, 10), outline.Boundary(), false, 1, folder.path()).code, 0);
  for (const char* name : {"BE_0.txt", "BV_0.txt", "BE_1.txt", "BELoop_1.txt", "BE_2.txt", "BELoop_2.txt", "BE_3.txt",
                           "BV_3.txt", "BELoop_3.txt", "tracing-lines.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "BE_4.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "BELoop_0.txt"));

  Outline again{PolygonCorners(3, 60)};
  const mhtest::ScratchFolder quiet;
  ASSERT_EQ(Lay(quadtest::RegularPolygon(3, 60, 10), again.Boundary(), true, 0, quiet.path()).code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(quiet.path()));
}

}  // namespace
