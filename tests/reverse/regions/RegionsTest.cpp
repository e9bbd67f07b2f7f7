#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhSections.h"
#include "mh_util/MhText.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/RvRegions.h"
#include "reverse/pbrep/PbrepFixtures.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"
#include "support/Near.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

using MeshArray = std::unique_ptr<tbx::TbmTriangleSet>*;

/// The points of a loop in its own direction, the joints once.
std::vector<Vec3> LoopPoints(const Api::Loop* loop) {
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(loop, &uses);
  std::vector<Vec3> points;
  for (Api::TEdge* use : uses) {
    MhwPolyline polyline = Api::GetEdgeGeometry(Api::GetTEdgeEdge(use));
    if (Api::GetTEdgeDirection(use) == YX_DIR_AGAINST) polyline.Reverse();
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) points.push_back(polyline[i].point());
  }
  return points;
}

/// The area that a loop in the plane z = 0 goes round, positive counter-clockwise.
double SignedArea(const std::vector<Vec3>& points) {
  double twice = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3& a = points[i];
    const Vec3& b = points[(i + 1) % points.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return twice / 2;
}

// A 4 by 4 square of the plane, its border in six edges cut from the four sides of a kernel square, and one cut
// across at y = 2 from E to F:
//
//     D ------- C
//     |         |
//     E ------- F
//     |         |
//     A ------- B
class SquareRegions : public BrepTest {
 protected:
  /// @param clockwise the kernel square runs against the border edges.
  explicit SquareRegions(bool clockwise = false)
      : SquareRegions(clockwise ? std::vector<Vec3>{{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}
                                : std::vector<Vec3>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                      clockwise ? std::array<int, 6>{3, 2, 2, 1, 0, 0} : std::array<int, 6>{0, 1, 1, 2, 3, 3}) {}

  /// @param kernel the corners of the kernel polygon. @param sideOf the kernel side that each border edge is cut from.
  SquareRegions(const std::vector<Vec3>& kernel, const std::array<int, 6>& sideOf) : m_grid(Grid(4, 4)) {
    for (const Side& side : NewPolygon(kernel)) m_sides.push_back(side.edge);
    m_pbrep = Api::CreatePbrep(&m_grid.set);
    const Vec2 corners[6] = {{0, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}, {0, 2}};  // A B F C D E
    for (const Vec2& corner : corners)
      m_vertices.push_back(Api::CreateVertex(m_pbrep, PointOn(m_grid.set, corner[0], corner[1])));
    // Each border edge from one corner to the next, with the kernel side it lies on.
    for (int i = 0; i < 6; ++i) {
      const Vec2 from = corners[i];
      const Vec2 to = corners[(i + 1) % 6];
      Api::Edge* edge = Api::CreateEdge(m_pbrep, Straight(from, to), m_vertices[i], m_vertices[(i + 1) % 6]);
      Api::SetEdgeType(edge, mhns::RV_PBREP_EDGE_BORDER);
      m_border.push_back(edge);
      Api::SetEdgeUserID(edge, static_cast<std::uint64_t>(Get(yx_getidx, m_sides[sideOf[i]])));
    }
    m_cut = Api::CreateEdge(m_pbrep, Straight({0, 2}, {4, 2}), m_vertices[5], m_vertices[2]);
  }
  ~SquareRegions() override {
    mhns::g_DeleteMeshArray(&m_meshes);
    Api::DeletePbrep(&m_pbrep);
  }

  /// The grid points from one point to another along a grid line.
  MhwPolyline Straight(const Vec2& from, const Vec2& to) {
    MhwPolyline polyline;
    const int steps = static_cast<int>(std::max(std::abs(to[0] - from[0]), std::abs(to[1] - from[1])));
    for (int k = 0; k <= steps; ++k) {
      const double s = static_cast<double>(k) / steps;
      polyline.PushBack(PointOn(m_grid.set, from[0] + s * (to[0] - from[0]), from[1] + s * (to[1] - from[1])));
    }
    return polyline;
  }

  /// Connects the border edges to the kernel square and makes the cut's kernel edge: every border edge takes one
  /// piece in `direction`, and each face's kernel loop closes.
  void ExpectKernelLoops(long direction);

  /// Extracts the faces and connects their border edges to the kernel polygon, one loop that runs along its sides.
  void ConnectAlongTheKernelLoop() {
    ASSERT_EQ(Extract(), 0);
    std::vector<std::vector<long>> ids(1);
    for (_YX_EDGE* side : m_sides) ids[0].push_back(Get(yx_getidx, side));
    std::vector<std::vector<GR_DIR>> directions = {std::vector<GR_DIR>(ids[0].size(), YX_DIR_FORWARD)};
    ASSERT_EQ(RvRegions::ConnectRegionBEToZarEdgeLoops(0, "", m_pbrep, m_faces, false, m_body, ids, directions), 0);
  }

  /// Makes the kernel edges of the other edges: each face's kernel loop must close.
  void ExpectKernelLoopsClose() {
    ASSERT_EQ(RvRegions::CreateEdgesFromBE(m_pbrep, 0, m_faces, m_body, true), 0);
    for (Api::Face* face : m_faces) {
      std::vector<Api::Loop*> loops;
      Api::GetFaceAllLoop(face, &loops);
      EXPECT_TRUE(KernelLoop(loops[0]).IsValidLoop());
    }
  }

  long Extract() {
    mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kTolerances, &m_grid.set, m_pbrep);
    return RvRegions::ExtractRegion(m_pbrep, 0, "", &m_faces, &m_meshes);
  }

  Mesh m_grid;
  std::vector<_YX_EDGE*> m_sides;
  Api::Pbrep* m_pbrep = nullptr;
  std::vector<Api::Vertex*> m_vertices;
  std::vector<Api::Edge*> m_border;  // A B, B F, F C, C D, D E, E A
  Api::Edge* m_cut = nullptr;
  std::vector<Api::Face*> m_faces;
  MeshArray m_meshes = nullptr;
};

TEST_F(SquareRegions, ACutAcrossGivesTwoFacesThatShareIt) {
  ASSERT_EQ(Extract(), 0);
  ASSERT_EQ(m_faces.size(), 2U);
  double total = 0;
  for (std::size_t i = 0; i < m_faces.size(); ++i) {
    std::vector<Api::Loop*> loops;
    ASSERT_EQ(Api::GetFaceAllLoop(m_faces[i], &loops), 1U);
    EXPECT_TRUE(ChainsThroughout(loops[0]));
    // Counter-clockwise round its region, which the face's own mesh covers.
    const double area = Area(ShapeOf(*m_meshes[i]));
    EXPECT_NEAR(area, 8.0, 1e-9);
    EXPECT_NEAR(SignedArea(LoopPoints(loops[0])), area, 1e-9);
    total += area;
  }
  EXPECT_NEAR(total, 16.0, 1e-9);

  std::vector<Api::TEdge*> uses;
  ASSERT_EQ(Api::GetEdgeAllTEdge(m_cut, &uses), 2U);
  EXPECT_EQ(Api::GetTEdgeDirection(uses[0]), -Api::GetTEdgeDirection(uses[1]));
  EXPECT_NE(Api::GetLoopFace(Api::GetTEdgeLoop(uses[0])), Api::GetLoopFace(Api::GetTEdgeLoop(uses[1])));
  ExpectConsistent(m_pbrep);
}

class ClockwiseSquareRegions : public SquareRegions {
 protected:
  ClockwiseSquareRegions() : SquareRegions(true) {}
};

TEST_F(SquareRegions, BorderEdgesTakeThePiecesOfTheirKernelEdges) { ExpectKernelLoops(YX_DIR_FORWARD); }

TEST_F(ClockwiseSquareRegions, BorderEdgesTakeThePiecesOfKernelEdgesThatRunAgainstThem) {
  ExpectKernelLoops(YX_DIR_AGAINST);
}

// The loops of the kernel faces on either side name the same kernel edges: each is divided once, as its border edges
// last chained it.
TEST_F(SquareRegions, AKernelEdgeNamedInTwoLoopsIsDividedOnce) {
  ASSERT_EQ(Extract(), 0);
  std::vector<long> sideIds;
  for (_YX_EDGE* side : m_sides) sideIds.push_back(Get(yx_getidx, side));
  std::vector<std::vector<long>> ids = {sideIds, {sideIds.rbegin(), sideIds.rend()}};
  std::vector<std::vector<GR_DIR>> directions;
  ASSERT_EQ(RvRegions::ConnectRegionBEToZarEdgeLoops(0, "", m_pbrep, m_faces, false, m_body, ids, directions), 0);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE).size(), 6U);
  for (Api::Face* face : m_faces) {
    std::vector<Api::Loop*> loops;
    Api::GetFaceAllLoop(face, &loops);
    std::vector<Api::TEdge*> uses;
    Api::GetLoopAllTEdge(loops[0], &uses);
    for (Api::TEdge* use : uses) {
      Api::Edge* edge = Api::GetTEdgeEdge(use);
      EXPECT_EQ(Api::GetEdgeZarEdges(edge).size(), edge == m_cut ? 0U : 1U);
    }
  }
}

void SquareRegions::ExpectKernelLoops(long direction) {
  ASSERT_EQ(Extract(), 0);
  std::vector<std::vector<long>> ids(1);
  for (_YX_EDGE* side : m_sides) ids[0].push_back(Get(yx_getidx, side));
  std::vector<std::vector<GR_DIR>> directions;
  ASSERT_EQ(RvRegions::ConnectRegionBEToZarEdgeLoops(0, "", m_pbrep, m_faces, false, m_body, ids, directions), 0);
  // The two sides that the cut meets are split at its ends.
  EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE).size(), 6U);
  EXPECT_TRUE(Api::GetEdgeZarEdges(m_cut).IsEmpty());

  std::vector<Api::Edge*> edges;
  Api::GetPbrepAllEdge(m_pbrep, &edges);
  for (Api::Edge* edge : edges) {
    if (edge == m_cut) continue;
    const ZarEdgeSequence pieces = Api::GetEdgeZarEdges(edge);
    ASSERT_EQ(pieces.size(), 1U);
    EXPECT_EQ(pieces[0].m_dir, direction);
  }

  ASSERT_EQ(RvRegions::CreateEdgesFromBE(m_pbrep, 0, m_faces, m_body, true), 0);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE).size(), 7U);
  const ZarEdgeSequence cut = Api::GetEdgeZarEdges(m_cut);
  ASSERT_EQ(cut.size(), 1U);
  EXPECT_TRUE(IsNear(PointOf(cut.GetStartVertex()), {0, 2, 0}));
  EXPECT_TRUE(IsNear(PointOf(cut.GetEndVertex()), {4, 2, 0}));
  for (Api::Face* face : m_faces) {
    std::vector<Api::Loop*> loops;
    Api::GetFaceAllLoop(face, &loops);
    const ZarEdgeSequence kernelLoop = KernelLoop(loops[0]);
    EXPECT_EQ(kernelLoop.size(), 4U);
    EXPECT_TRUE(kernelLoop.IsValidLoop());
    EXPECT_TRUE(kernelLoop.IsClosed());
  }
}

// The kernel loop A B P C D strays from the border, which is the square of the other fixtures, where its side from B
// runs out to P, away from the border edge B F that is cut from it: every point of B F lies nearest to B, and the
// ends of B F point against that side. Its neighbours in the loop, which run into B and out of F, show the way: the
// faces' kernel loops close, and F takes the vertex at P.
//
//     D ------- C
//     |         |
//     E ------- F
//     |         |
//     A ------- B
//                  P
class StrayKernelRegions : public SquareRegions {
 protected:
  StrayKernelRegions() : SquareRegions({{0, 0, 0}, {4, 0, 0}, {6, -3, 0}, {4, 4, 0}, {0, 4, 0}}, {0, 1, 2, 3, 4, 4}) {}
};

TEST_F(StrayKernelRegions, ABorderEdgeThatCannotTellItsWayIsTurnedByItsNeighbours) {
  ConnectAlongTheKernelLoop();
  const ZarEdgeSequence stray = Api::GetEdgeZarEdges(m_border[1]);
  ASSERT_EQ(stray.size(), 1U);
  EXPECT_EQ(stray[0].m_dir, YX_DIR_FORWARD);
  EXPECT_TRUE(IsNear(PointOf(Api::GetVertexZarVertex(m_vertices[2])), {6, -3, 0}));

  ExpectKernelLoopsClose();
}

// The kernel loop's side over the top runs from left to right, out past both ends of the border edge C D that is cut
// from it, so that C D, which runs from right to left, projects onto it in falling parameter, far along it: the curve
// judges C D to run against its kernel edge, as a short border edge lying bent beside a kernel edge of a scan is
// judged. The loop has it run along, and its neighbours, which run into C and out of D, say so: C D takes its kernel
// edge forward, C and D take the kernel vertices at the side's start and end, and the faces' kernel loops close.
//
//   K2 - - - - - - - - - K3
//        D ------- C
//        |         |
//        E ------- F
//        |         |
//        A ------- B
class MisjudgedKernelRegions : public SquareRegions {
 protected:
  MisjudgedKernelRegions() : SquareRegions({{0, 0, 0}, {4, 0, 0}, {-1, 5, 0}, {5, 5, 0}}, {0, 1, 1, 2, 3, 3}) {}
};

TEST_F(MisjudgedKernelRegions, ABorderEdgeThatTheCurveJudgesBackwardsIsTurnedByItsNeighbours) {
  ConnectAlongTheKernelLoop();
  const ZarEdgeSequence top = Api::GetEdgeZarEdges(m_border[3]);
  ASSERT_EQ(top.size(), 1U);
  EXPECT_EQ(top[0].GetEdge(), m_sides[2]);
  EXPECT_EQ(top[0].m_dir, YX_DIR_FORWARD);
  EXPECT_TRUE(IsNear(PointOf(Api::GetVertexZarVertex(m_vertices[3])), {-1, 5, 0}));
  EXPECT_TRUE(IsNear(PointOf(Api::GetVertexZarVertex(m_vertices[4])), {5, 5, 0}));

  ExpectKernelLoopsClose();
}

// With a debug level and a folder, each stage leaves its picture; the dumps say where an edge misses its vertex.
TEST_F(SquareRegions, DumpsShowTheStagesAndWhatIsAmiss) {
  const ScratchFolder folder;
  mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kTolerances, &m_grid.set, m_pbrep);
  ASSERT_EQ(RvRegions::ExtractRegion(m_pbrep, 1, folder.path().c_str(), m_faces), 0);
  for (const char* name : {"divided.obj", "BE_10.txt", "BV_10.txt", "BVBE_11.txt", "BELoop_12.txt"})
    EXPECT_FALSE(ReadFile(folder / name).empty()) << name;
  const std::string loops = ReadFile(folder / "BELoop_12.txt");
  EXPECT_NE(loops.find(mhns::Format("Face=%ld,closed)", Api::GetFaceIDInProcess(m_faces[0]))), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "BE_10.txt").find("BAD!!"), std::string::npos);

  // An open loop of no face, and an edge whose polyline stops short of its end vertex.
  Api::Loop* chain = Api::CreateIsolatedLoop(m_pbrep, true);
  Api::Edge* shortOne = Api::CreateEdge(m_pbrep, Straight({0, 0}, {2, 0}), m_vertices[0], m_vertices[1]);
  Api::InsertLoopEdge(chain, nullptr, shortOne, YX_DIR_AGAINST);
  RvRegions::DebugLoop((folder / "loops.txt").c_str(), m_pbrep);
  RvRegions::DebugBE((folder / "edges.txt").c_str(), m_pbrep);
  const std::string chainDump = ReadFile(folder / "loops.txt");
  EXPECT_NE(chainDump.find(mhns::Format("#Loop(ID=%ld,UserID=0,Face=0,open)\nBE[%ld](-1){Type=0,UserID=0}",
                                        Api::GetLoopID(chain), Api::GetEdgeID(shortOne))),
            std::string::npos);
  const std::string edgeDump = ReadFile(folder / "edges.txt");
  const std::size_t header = edgeDump.find(mhns::Format("# BE[%ld]", Api::GetEdgeID(shortOne)));
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(edgeDump.substr(header, edgeDump.find('\n', header) - header).find("(3pnts){Type=0,UserID=0} BAD!!"),
            std::string::npos);
}

TEST_F(SquareRegions, WithoutAMeshNothingIsExtracted) {
  Api::Pbrep* bare = Api::CreatePbrep(nullptr);
  std::vector<Api::Face*> faces = {nullptr};
  MeshArray meshes = reinterpret_cast<MeshArray>(&faces);
  EXPECT_EQ(RvRegions::ExtractRegion(bare, 0, "", &faces, &meshes), 1);
  EXPECT_TRUE(faces.empty());
  EXPECT_EQ(meshes, nullptr);
  Api::DeletePbrep(&bare);
}

/// A polygon B-rep on a grid whose edges run along grid lines through given corners.
class GridPbrep {
 public:
  explicit GridPbrep(int size) : m_grid(Grid(size, size)), m_pbrep(Api::CreatePbrep(&m_grid.set)) {}
  ~GridPbrep() {
    mhns::g_DeleteMeshArray(&meshes);
    Api::DeletePbrep(&m_pbrep);
  }
  GridPbrep(const GridPbrep&) = delete;
  GridPbrep& operator=(const GridPbrep&) = delete;

  /// An edge through the corners, from a vertex at the first to one at the last (the same one when they coincide).
  Api::Edge* Path(const std::vector<Vec2>& corners, bool border = false) {
    MhwPolyline polyline;
    for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
      const Vec2 from = corners[c];
      const Vec2 to = corners[c + 1];
      const int steps = static_cast<int>(std::max(std::abs(to[0] - from[0]), std::abs(to[1] - from[1])));
      for (int k = c == 0 ? 0 : 1; k <= steps; ++k) {
        const double s = static_cast<double>(k) / steps;
        polyline.PushBack(PointOn(m_grid.set, from[0] + s * (to[0] - from[0]), from[1] + s * (to[1] - from[1])));
      }
    }
    Api::Edge* edge = Api::CreateEdge(m_pbrep, polyline, VertexAt(corners.front()), VertexAt(corners.back()));
    if (border) Api::SetEdgeType(edge, mhns::RV_PBREP_EDGE_BORDER);
    return edge;
  }

  long Extract() {
    mhns::RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(kTolerances, &m_grid.set, m_pbrep);
    return RvRegions::ExtractRegion(m_pbrep, 0, "", &faces, &meshes);
  }

  Api::Pbrep* pbrep() const { return m_pbrep; }

  std::vector<Api::Face*> faces;
  MeshArray meshes = nullptr;

 private:
  Api::Vertex* VertexAt(const Vec2& point) {
    for (auto& [at, vertex] : m_vertices) {
      if (at[0] == point[0] && at[1] == point[1]) return vertex;
    }
    m_vertices.emplace_back(point, Api::CreateVertex(m_pbrep, PointOn(m_grid.set, point[0], point[1])));
    return m_vertices.back().second;
  }

  Mesh m_grid;
  Api::Pbrep* m_pbrep;
  std::vector<std::pair<Vec2, Api::Vertex*>> m_vertices;
};

// A closed edge round the middle of a 6 by 6 square: a face with a hole, whose outer loop comes first and turns
// counter-clockwise and whose inner loop turns clockwise, and a face inside.
TEST(Regions, AClosedEdgeInsideMakesAFaceWithAHole) {
  GridPbrep square(6);
  for (const auto& [from, to] :
       {std::pair<Vec2, Vec2>{{0, 0}, {6, 0}}, {{6, 0}, {6, 6}}, {{6, 6}, {0, 6}}, {{0, 6}, {0, 0}}})
    square.Path({from, to}, true);
  Api::Edge* ring = square.Path({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}});
  ASSERT_EQ(square.Extract(), 0);
  ASSERT_EQ(square.faces.size(), 2U);
  std::vector<double> areas;
  std::size_t loopCount = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<Api::Loop*> loops;
    loopCount += Api::GetFaceAllLoop(square.faces[i], &loops);
    double enclosed = 0;
    std::vector<double> loopAreas;
    for (Api::Loop* loop : loops) {
      EXPECT_TRUE(ChainsThroughout(loop));
      loopAreas.push_back(SignedArea(LoopPoints(loop)));
      enclosed += loopAreas.back();
    }
    EXPECT_NEAR(enclosed, Area(ShapeOf(*square.meshes[i])), 1e-9);
    if (loops.size() == 2) {
      EXPECT_EQ(loopAreas, (std::vector<double>{36, -4}));
    }
    areas.push_back(enclosed);
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_EQ(areas, (std::vector<double>{4, 32}));
  EXPECT_EQ(loopCount, 3U);
  EXPECT_EQ(Api::GetEdgeAllTEdge(ring, nullptr), 2U);
}

// When the closed edge inside counts as a border too, the face within it has no edge of its own and goes as a
// duplicate; the meshes stay with their faces.
TEST(Regions, AFaceOnlyOverSharedEdgesIsDeleted) {
  GridPbrep square(6);
  for (const auto& [from, to] :
       {std::pair<Vec2, Vec2>{{0, 0}, {6, 0}}, {{6, 0}, {6, 6}}, {{6, 6}, {0, 6}}, {{0, 6}, {0, 0}}})
    square.Path({from, to}, true);
  Api::Edge* ring = square.Path({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}, true);
  const CapturedLog log;
  ASSERT_EQ(square.Extract(), 0);
  EXPECT_TRUE(log.Contains("Delete a duplicated PbrepFace."));
  ASSERT_EQ(square.faces.size(), 1U);
  EXPECT_EQ(Api::GetFaceAllLoop(square.faces[0], nullptr), 2U);
  EXPECT_NEAR(Area(ShapeOf(*square.meshes[0])), 32.0, 1e-9);
  EXPECT_EQ(Api::GetEdgeAllTEdge(ring, nullptr), 1U);
}

// An edge that leaves the border and ends inside: the walk runs along it and back, and the seam goes again.
TEST(Regions, ADanglingEdgeIsLeftOutOfTheLoop) {
  GridPbrep square(4);
  square.Path({{0, 0}, {4, 0}}, true);
  square.Path({{4, 0}, {4, 2}}, true);
  square.Path({{4, 2}, {4, 4}}, true);
  square.Path({{4, 4}, {0, 4}}, true);
  square.Path({{0, 4}, {0, 0}}, true);
  Api::Edge* dangling = square.Path({{4, 2}, {2, 2}});
  ASSERT_EQ(square.Extract(), 0);
  ASSERT_EQ(square.faces.size(), 1U);
  std::vector<Api::Loop*> loops;
  ASSERT_EQ(Api::GetFaceAllLoop(square.faces[0], &loops), 1U);
  EXPECT_EQ(Api::GetLoopAllTEdge(loops[0], nullptr), 5U);
  EXPECT_TRUE(ChainsThroughout(loops[0]));
  EXPECT_NEAR(SignedArea(LoopPoints(loops[0])), 16.0, 1e-9);
  EXPECT_EQ(Api::GetEdgeAllTEdge(dangling, nullptr), 0U);
}

class KernelRegions : public BrepTest {};

// The bottom side of a kernel square is cut into three border edges: it is split twice, and the middle border edge
// takes the piece between the new vertices. When the middle edge is no border edge, the other two do not chain and
// nothing is divided. A kernel edge without border edges is passed over.
TEST_F(KernelRegions, AKernelEdgeIsDividedWhereItsBorderEdgesMeet) {
  for (const bool middleIsBorder : {true, false}) {
    SCOPED_TRACE(middleIsBorder);
    std::vector<_YX_EDGE*> sides;
    for (const Side& side : NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}})) sides.push_back(side.edge);
    _YX_EDGE* elsewhere = NewLine(NewVertex({10, 0, 0}), NewVertex({10, 1, 0}));
    const auto idOf = [](_YX_EDGE* edge) { return static_cast<std::uint64_t>(Get(yx_getidx, edge)); };

    GridPbrep square(4);
    const std::vector<Vec2> corners = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {4, 4}, {0, 4}};
    const int sideOf[6] = {0, 0, 0, 1, 2, 3};
    std::vector<Api::Edge*> borders;
    for (int k = 0; k < 6; ++k) {
      borders.push_back(square.Path({corners[k], corners[(k + 1) % 6]}, k != 1 || middleIsBorder));
      // Only the low 32 bits of a user id name the kernel edge; the middle edge carries more above them.
      Api::SetEdgeUserID(borders.back(), idOf(sides[sideOf[k]]) | (k == 1 ? std::uint64_t{0xABCD} << 32 : 0));
    }
    ASSERT_EQ(square.Extract(), 0);
    std::vector<std::vector<long>> ids = {{}};
    for (_YX_EDGE* edge : sides) ids[0].push_back(static_cast<long>(idOf(edge)));
    ids[0].push_back(static_cast<long>(idOf(elsewhere)));
    std::vector<std::vector<GR_DIR>> directions;
    const long result =
        RvRegions::ConnectRegionBEToZarEdgeLoops(0, "", square.pbrep(), square.faces, false, m_body, ids, directions);
    if (!middleIsBorder) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(Api::GetEdgeZarEdges(borders[0]).IsEmpty());
      continue;
    }
    ASSERT_EQ(result, 0);
    // The four sides, two more pieces of the bottom one, and the line elsewhere.
    EXPECT_EQ(AllBelow(m_body, YX_ALL_EDGE).size(), 4U + 2U + 1U);
    const Vec3 expectedEnds[3][2] = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {4, 0, 0}}};
    for (int k = 0; k < 3; ++k) {
      const ZarEdgeSequence pieces = Api::GetEdgeZarEdges(borders[k]);
      ASSERT_EQ(pieces.size(), 1U);
      EXPECT_TRUE(IsNear(PointOf(pieces.GetStartVertex()), expectedEnds[k][0]));
      EXPECT_TRUE(IsNear(PointOf(pieces.GetEndVertex()), expectedEnds[k][1]));
      Api::Vertex* start = nullptr;
      Api::GetEdgeVertices(borders[k], &start, nullptr);
      EXPECT_EQ(Api::GetVertexZarVertex(start), pieces.GetStartVertex());
    }
  }
}

// A sphere cut by one closed edge, which starts at a different point of the section each time: two faces, each with
// one loop that uses the edge once.
TEST(Regions, OneClosedEdgeBoundsTwoFaces) {
  for (const std::size_t shift : {0U, 1U, 5U, 11U}) {
    SCOPED_TRACE(shift);
    Mesh sphere(Sphere(1, 2));
    const double origin[3] = {0, 0, 0.1};
    const double normal[3] = {0, 0, 1};
    std::vector<MhwPolyline> sections;
    ASSERT_EQ(mhns::g_CalcIntersectPolygonPlaneAll(kTolerances, &sphere.set, origin, normal, false, sections), 0);
    ASSERT_EQ(sections.size(), 1U);
    const MhwPolyline& section = sections[0];
    const std::size_t count = section.size() - 1;
    ASSERT_GT(count, shift);
    MhwPolyline shifted;
    for (std::size_t i = 0; i <= count; ++i) shifted.PushBack(section[(i + shift) % count]);

    Api::Pbrep* pbrep = Api::CreatePbrep(&sphere.set);
    Api::Vertex* vertex = Api::CreateVertex(pbrep, shifted[0]);
    Api::Edge* edge = Api::CreateEdge(pbrep, shifted, vertex, vertex);
    std::vector<Api::Face*> faces;
    MeshArray meshes = nullptr;
    ASSERT_EQ(RvRegions::ExtractRegion(pbrep, 0, "", &faces, &meshes), 0);
    ASSERT_EQ(faces.size(), 2U);
    double total = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      std::vector<Api::Loop*> loops;
      ASSERT_EQ(Api::GetFaceAllLoop(faces[i], &loops), 1U);
      EXPECT_EQ(Api::GetLoopAllTEdge(loops[0], nullptr), 1U);
      total += Area(ShapeOf(*meshes[i]));
    }
    std::vector<Api::TEdge*> uses;
    ASSERT_EQ(Api::GetEdgeAllTEdge(edge, &uses), 2U);
    EXPECT_EQ(Api::GetTEdgeDirection(uses[0]), -Api::GetTEdgeDirection(uses[1]));
    EXPECT_NEAR(total, Area(sphere.shape()), 1e-9);
    mhns::g_DeleteMeshArray(&meshes);
    Api::DeletePbrep(&pbrep);
  }
}

}  // namespace
