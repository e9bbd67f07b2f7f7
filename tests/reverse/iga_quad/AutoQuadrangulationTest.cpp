#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "reverse/IgaAutoQuadrangulation.h"
#include "reverse/iga_quad/BoundaryEdges.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace {

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// Curves that the test owns, handed to a boundary as one loop.
struct Curves {
  ~Curves() {
    for (_nw_curv*& curve : list) nwFreNbs(&curve);
  }
  std::vector<_nw_curv*> list;
  std::vector<GR_DIR> directions;

  void AddPolygon(const std::vector<Vec3>& corners) {
    for (std::size_t k = 0; k < corners.size(); ++k) {
      _nw_curv* side = nullptr;
      EXPECT_EQ(gm_CreateLineNbc(corners[k], corners[(k + 1) % corners.size()], &side), 0);
      list.push_back(side);
      directions.push_back(YX_DIR_FORWARD);
    }
  }
  MhQuadFaceGenerator::InputBoundary Boundary() const {
    MhQuadFaceGenerator::InputBoundary boundary;
    boundary.lCreateMethod = 1;
    boundary.vvBndCurve = {list};
    boundary.vvBndCurveDir = {directions};
    return boundary;
  }
};

std::vector<Vec3> TriangleCorners(double radius) {
  std::vector<Vec3> corners;
  for (int k = 0; k < 3; ++k) {
    const double angle = 2 * std::numbers::pi * k / 3;
    corners.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
  }
  return corners;
}

double AreaOf(const std::vector<_YX_FACE*>& faces) { return mhtest::Area(mhtest::Tessellated(faces, 0.05, 10)); }

long IsolatedEdges(_YX_BODY* body) {
  KernelArray<_YX_EDGE*> isolated;
  EXPECT_EQ(yx_CollectIsolateEdgeInBody(body, isolated.countOut(), isolated.out()), 0);
  return static_cast<long>(isolated.size());
}

long UsesOfOuterLoop(_YX_FACE* face) {
  _YX_LOOP* loop = mhtest::Get(yx_GetFaceFirstLoop, face);
  return static_cast<long>(mhtest::List(yx_GetLoopAllUVc, loop).size());
}

/// A triangle of radius 60 meshed with its cross field: the singular points, the directed and the concave vertices.
struct TriangleField {
  TriangleField() {
    tbx::TbmTriangleSet input = mhtest::MeshOf(region);
    const mhtest::ScratchFolder work;
    std::string program;
    MhQuadFaceGenerator::GetParameters(&program, nullptr);
    code = MhQuadFaceGenerator::OptimizeCrossField(&input, program, work.path(), &mesh, true, directed, toDirected,
                                                   singular, concave);
  }

  mhtest::Shape region = quadtest::RegularPolygon(3, 60, 30);
  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  long code = -1;
};

using QuadrangulationTest = mhtest::BrepTest;

TEST_F(QuadrangulationTest, MakesOneFaceOfAPreparedSheetWithoutSingularPoints) {
  const std::vector<Vec3> corners = {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}};
  const mhtest::Faces sheet = {
      mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60), {mhtest::NewPolygon(corners)})};
  tbx::TbmTriangleSet* prepared = nullptr;
  ASSERT_EQ(IgaAutoQuadrangulation::PrepareMesh(m_body, &prepared, 0, nullptr), 0);
  const std::unique_ptr<tbx::TbmTriangleSet> mesh(prepared);
  EXPECT_NEAR(mhtest::Area(mhtest::ShapeOf(*mesh)), 6000, 1);

  Curves curves;
  curves.AddPolygon(corners);
  std::vector<std::pair<int, int>> singular;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<int> vertices;
  std::vector<_YX_FACE*> faces = {sheet[0]};  // The single face is appended.
  ASSERT_EQ(IgaAutoQuadrangulation().Execute(kTolerances, 0.01, mesh.get(), singular, directed, toDirected, vertices,
                                             curves.Boundary(), m_body, faces, 0, nullptr, false),
            0);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_NEAR(AreaOf({faces[1]}), 6000, 30);
  EXPECT_EQ(IsolatedEdges(m_body), 0) << "the boundary edges that no face took stay behind";
}

// A cancel at the first, a middle or the last poll of the single face is answered, where the call made the face
// regardless, or failed where the cancel made a stage of it fail; the list of faces is left alone, and the boundary
// edges go again.
TEST_F(QuadrangulationTest, ACancelStopsTheSingleFace) {
  const std::vector<Vec3> corners = {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}};
  mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60), {mhtest::NewPolygon(corners)});
  tbx::TbmTriangleSet* prepared = nullptr;
  ASSERT_EQ(IgaAutoQuadrangulation::PrepareMesh(m_body, &prepared, 0, nullptr), 0);
  const std::unique_ptr<tbx::TbmTriangleSet> mesh(prepared);
  Curves curves;
  curves.AddPolygon(corners);
  const auto execute = [&](std::vector<_YX_FACE*>& faces) {
    std::vector<std::pair<int, int>> singular;
    std::vector<MhDirectedVertex> directed;
    std::map<int, long> toDirected;
    std::vector<int> vertices;
    return IgaAutoQuadrangulation().Execute(kTolerances, 0.01, mesh.get(), singular, directed, toDirected, vertices,
                                            curves.Boundary(), m_body, faces, 0, nullptr, false);
  };
  const std::vector<long> polls = mhtest::PollsToCancelAt([&] {
    std::vector<_YX_FACE*> faces;
    EXPECT_EQ(execute(faces), 0);
    EXPECT_EQ(faces.size(), 1u);
  });
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_GT(polls.back(), 2) << "it looks for a cancel between its stages";
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    std::vector<_YX_FACE*> faces = {nullptr};
    EXPECT_EQ(execute(faces), -1);
    EXPECT_EQ(faces, std::vector<_YX_FACE*>{nullptr});
    EXPECT_EQ(IsolatedEdges(m_body), 0);
  }
}

TEST_F(QuadrangulationTest, LaysAFourSidedFaceOnEachCellOfTheLayout) {
  TriangleField field;
  ASSERT_EQ(field.code, 0);
  ASSERT_FALSE(field.singular.empty());

  Curves curves;
  curves.AddPolygon(TriangleCorners(60));
  std::vector<_YX_FACE*> faces = {nullptr};  // Replaced by the cells' faces.
  _YX_BODY* other = nullptr;
  ASSERT_EQ(yx_addbdy(2, -1, -1, &other), 0);
  ASSERT_EQ(yx_SetCurrentBody(other), 0);
  ASSERT_EQ(
      IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &field.mesh, field.singular, field.directed, field.toDirected,
                                       field.concave, curves.Boundary(), m_body, faces, 0, nullptr, false),
      0);
  _YX_BODY* current = nullptr;
  EXPECT_EQ(yx_GetCurrentBody(&current), 0);
  EXPECT_EQ(current, other) << "the current body is given back";
  ASSERT_EQ(faces.size(), 3u);
  for (_YX_FACE* face : faces) {
    EXPECT_EQ(mhtest::Get(yx_GetElementBody, face), m_body);
    EXPECT_EQ(UsesOfOuterLoop(face), 4);
  }
  EXPECT_NEAR(AreaOf(faces), mhtest::Area(field.region), 0.01 * mhtest::Area(field.region));
  EXPECT_EQ(IsolatedEdges(m_body), 0);
}

// A cancel at the first, a middle or the last poll stops the faces of the cells: the call answers it, where it once
// left out the cells whose fill the cancel stopped and reported success, and leaves the list of faces alone. The first
// poll comes before the layout, which then leaves no edge.
TEST_F(QuadrangulationTest, ACancelStopsTheFacesOfTheCells) {
  const TriangleField field;
  ASSERT_EQ(field.code, 0);
  Curves curves;
  curves.AddPolygon(TriangleCorners(60));
  const auto execute = [&](std::vector<_YX_FACE*>& faces) {
    // The call changes all of these.
    TriangleField copy = field;
    return IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &copy.mesh, copy.singular, copy.directed,
                                            copy.toDirected, copy.concave, curves.Boundary(), m_body, faces, 0, nullptr,
                                            false);
  };
  const std::vector<long> polls = mhtest::PollsToCancelAt([&] {
    std::vector<_YX_FACE*> faces;
    EXPECT_EQ(execute(faces), 0);
    EXPECT_EQ(faces.size(), 3u);
  });
  ASSERT_EQ(polls.size(), 3u);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    std::vector<_YX_FACE*> faces = {nullptr};
    const std::size_t edges = mhtest::AllBelow(m_body, YX_ALL_EDGE).size();
    EXPECT_EQ(execute(faces), -1);
    EXPECT_EQ(faces, std::vector<_YX_FACE*>{nullptr});
    if (poll == polls.front()) {
      EXPECT_EQ(mhtest::AllBelow(m_body, YX_ALL_EDGE).size(), edges);
    }
  }
}

TEST_F(QuadrangulationTest, CoversAPreparedPlateWithHolesWhoseCirclesAreSplit) {
  // A plate of 100 with two round holes, the circles given whole.
  Curves curves;
  const std::vector<Vec3> corners = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}};
  curves.AddPolygon(corners);
  std::vector<mhtest::Sides> loops = {mhtest::NewPolygon(corners)};
  MhQuadFaceGenerator::InputBoundary boundary = curves.Boundary();
  Curves circles;
  for (const double x : {25.0, 75.0}) {
    loops.push_back({{mhtest::NewCircle({x, 25, 0}, 8), YX_DIR_AGAINST}});
    _nw_curv* circle = nullptr;
    const _nw_curv whole = nurbs::Arc({x, 25, 0}, {1, 0, 0}, {0, 1, 0}, 8, {0, 2 * std::numbers::pi});
    ASSERT_EQ(nwCpyNbs(&whole, &circle), 0);
    ASSERT_EQ(yx_NormalizeCurve(circle), 0);
    circles.list.push_back(circle);
    boundary.vvBndCurve.push_back({circle});
    boundary.vvBndCurveDir.push_back({YX_DIR_AGAINST});
  }
  mhtest::NewFace(mhtest::PlaneThrough({50, 25, 0}, {1, 0, 0}, {0, 1, 0}, 60), loops);
  tbx::TbmTriangleSet* prepared = nullptr;
  ASSERT_EQ(IgaAutoQuadrangulation::PrepareMesh(m_body, &prepared, 0, nullptr), 0);
  const std::unique_ptr<tbx::TbmTriangleSet> mesh(prepared);
  const double plateArea = 5000 - 2 * std::numbers::pi * 64;
  EXPECT_NEAR(mhtest::Area(mhtest::ShapeOf(*mesh)), plateArea, 0.005 * plateArea);

  tbx::TbmTriangleSet optimised;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  const mhtest::ScratchFolder work;
  std::string program;
  MhQuadFaceGenerator::GetParameters(&program, nullptr);
  ASSERT_EQ(MhQuadFaceGenerator::OptimizeCrossField(mesh.get(), program, work.path(), &optimised, true, directed,
                                                    toDirected, singular, concave),
            0);
  ASSERT_FALSE(singular.empty());
  _YX_BODY* target = nullptr;
  ASSERT_EQ(yx_addbdy(2, -1, -1, &target), 0);
  std::vector<_YX_FACE*> faces;
  ASSERT_EQ(IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &optimised, singular, directed, toDirected, concave,
                                             boundary, target, faces, 0, nullptr, false),
            0);
  EXPECT_GE(faces.size(), 4u);
  EXPECT_NEAR(AreaOf(faces), plateArea, 0.01 * plateArea);
  EXPECT_EQ(IsolatedEdges(target), 0);
  EXPECT_EQ(boundary.vvBndCurve[1], std::vector<_nw_curv*>{circles.list[0]}) << "the caller's circles stay whole";
  EXPECT_TRUE(boundary.vvBndID.empty());
}

TEST_F(QuadrangulationTest, RefusesABoundaryWhoseEdgesAreNamedAlreadyOrThatIsNoCurves) {
  Curves curves;
  curves.AddPolygon(TriangleCorners(10));
  MhQuadFaceGenerator::InputBoundary boundary = curves.Boundary();
  boundary.vvBndID = {{1, 2, 3}};
  tbx::TbmTriangleSet mesh = mhtest::MeshOf(quadtest::RegularPolygon(3, 10, 4));
  std::vector<std::pair<int, int>> singular;
  std::vector<MhDirectedVertex> directed;
  std::map<int, long> toDirected;
  std::vector<int> vertices;
  std::vector<_YX_FACE*> faces;
  EXPECT_EQ(IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &mesh, singular, directed, toDirected, vertices,
                                             boundary, m_body, faces, 0, nullptr, false),
            2);
  EXPECT_TRUE(mhtest::AllBelow(m_body, YX_ALL_EDGE).empty());
  EXPECT_TRUE(faces.empty());

  // The single face needs curves; the edges made of them go again.
  boundary.vvBndID.clear();
  boundary.lCreateMethod = 2;
  EXPECT_EQ(IgaAutoQuadrangulation().Execute(kTolerances, 0.01, &mesh, singular, directed, toDirected, vertices,
                                             boundary, m_body, faces, 0, nullptr, false),
            5);
  EXPECT_TRUE(mhtest::AllBelow(m_body, YX_ALL_EDGE).empty());
  EXPECT_TRUE(faces.empty());
}

TEST_F(QuadrangulationTest, ReportsABodyWithoutFacesInsteadOfRepairingNoMesh) {
  tbx::TbmTriangleSet* mesh = nullptr;
  EXPECT_EQ(IgaAutoQuadrangulation::PrepareMesh(m_body, &mesh, 0, nullptr), 20);
  EXPECT_EQ(mesh, nullptr);
}

/// The tessellation is dumped at level 2 into the folder named, and nowhere when none is named.
TEST_F(QuadrangulationTest, DumpsThePreparedMeshOnlyIntoANamedFolder) {
  const std::vector<Vec3> corners = {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}};
  mhtest::NewFace(mhtest::PlaneThrough({50, 30, 0}, {1, 0, 0}, {0, 1, 0}, 60), {mhtest::NewPolygon(corners)});
  const std::filesystem::path stray = std::filesystem::path("/") / "tess_org.obj";
  const auto written = [&] {
    std::error_code missing;
    return std::filesystem::last_write_time(stray, missing);
  };
  const auto strayBefore = written();
  const struct {
    long level;
    bool named;
    bool dumped;
  } cases[] = {{1, true, false}, {2, true, true}, {2, false, false}};
  for (const auto& c : cases) {
    const mhtest::ScratchFolder folder;
    const std::string directory = c.named ? folder.path() : std::string();
    tbx::TbmTriangleSet* prepared = nullptr;
    ASSERT_EQ(IgaAutoQuadrangulation::PrepareMesh(m_body, &prepared, c.level, directory.c_str()), 0);
    delete prepared;
    EXPECT_EQ(std::filesystem::exists(folder / "tess_org.obj"), c.dumped) << c.level << " " << c.named;
    EXPECT_EQ(written(), strayBefore) << "a dump without a folder lands at the root";
  }
}

/// Splits closed curves so that every edge of the boundary has two ends, in the direction of the loop.
TEST_F(QuadrangulationTest, SplitsClosedCurvesInLoopOrderAndNamesOneEdgeForEachCurve) {
  for (const GR_DIR direction : {YX_DIR_FORWARD, YX_DIR_AGAINST}) {
    _nw_curv* circle = nullptr;
    const _nw_curv whole = nurbs::Arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10, {0, 2 * std::numbers::pi});
    ASSERT_EQ(nwCpyNbs(&whole, &circle), 0);
    ASSERT_EQ(yx_NormalizeCurve(circle), 0);
    MhQuadFaceGenerator::InputBoundary boundary;
    boundary.lCreateMethod = 1;
    boundary.vvBndCurve = {{circle}};
    boundary.vvBndCurveDir = {{direction}};
    ASSERT_EQ(mhns::iga_quad::st_ModifyBoundaryGeometry(kTolerances, boundary), 0);
    ASSERT_EQ(boundary.vvBndCurve[0].size(), 2u);
    EXPECT_EQ(boundary.vvBndCurveDir[0], std::vector<GR_DIR>(2, direction));
    // Walked in loop direction, the first half begins where the circle does, at (10, 0, 0), when forward.
    Vec3 start, end;
    ASSERT_EQ(gm_GetNbcTerminals(kTolerances, boundary.vvBndCurve[0][0], 0, start, end), 0);
    EXPECT_LT(Length((direction == YX_DIR_FORWARD ? start : end) - Vec3{10, 0, 0}), 1e-9) << direction;
    EXPECT_LT(Length((direction == YX_DIR_FORWARD ? end : start) - Vec3{-10, 0, 0}), 1e-9) << direction;

    std::vector<_YX_EDGE*> edges;
    ASSERT_EQ(mhns::iga_quad::st_CreateBoundaryZarEdges(kTolerances, boundary, m_body, &edges), 0);
    ASSERT_EQ(edges.size(), 2u);
    ASSERT_EQ(boundary.vvBndID.size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(boundary.vvBndID[0][k], mhtest::Get(yx_getidx, edges[k]));
    }
    // Two vertices, each the end of one half and the start of the other.
    EXPECT_EQ(mhtest::Get(yx_GetEdgeStartVertex, edges[0]), mhtest::Get(yx_GetEdgeEndVertex, edges[1]));
    EXPECT_EQ(mhtest::Get(yx_GetEdgeEndVertex, edges[0]), mhtest::Get(yx_GetEdgeStartVertex, edges[1]));
    EXPECT_EQ(mhns::iga_quad::st_CreateBoundaryZarEdges(kTolerances, boundary, m_body, nullptr), 1);
    for (_nw_curv*& curve : boundary.vvBndCurve[0]) nwFreNbs(&curve);
  }
}

}  // namespace
