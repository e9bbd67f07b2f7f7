#include <gtest/gtest.h>

#include <cmath>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepApi.h"
#include "reverse/quad_layout/LayoutModel.h"
#include "reverse/quad_layout/LayoutShapes.h"
#include "support/Environment.h"
#include "support/Meshes.h"

namespace {

using mhns::RvPbrepApi;
using Types = std::map<long, MhQuadFaceGenerator::BV_TYPE>;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// A region with its field and an empty B-rep on the field's mesh.
struct Layout {
  explicit Layout(const mhtest::Shape& shape) {
    tbx::TbmTriangleSet input = mhtest::MeshOf(shape);
    const mhtest::ScratchFolder work;
    std::string exe;
    MhQuadFaceGenerator::GetParameters(&exe, nullptr);
    code = MhQuadFaceGenerator::OptimizeCrossField(&input, exe, work.path(), &mesh, true, crosses, toCross, singular,
                                                   concave);
    mhns::g_CalcMeanEdgeLength(&mesh, &meanEdgeLength);
    pbrep = RvPbrepApi::CreatePbrep(&mesh);
  }
  Layout(const Layout&) = delete;
  ~Layout() { RvPbrepApi::DeletePbrep(&pbrep); }

  /// The border, the lines and their crossings, as the layout builds them first.
  void Build(const std::vector<int>& tConnections = {}) {
    ASSERT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromPolygon(kTolerances, 0.01, &mesh, pbrep, types, 0, ""), 0);
    std::vector<int> onVertex;
    for (mhns::RvPbrepVertex* vertex : Vertices()) {
      const MhwPolygonPoint point = RvPbrepApi::GetVertexGeometry(vertex);
      if (point.simplex().IsVertex()) onVertex.push_back(point.simplex().index());
    }
    std::vector<MhQuadFaceGenerator::BV_TYPE> originTypes;
    std::vector<std::vector<MhwPolyline>> lines;
    ASSERT_EQ(
        MhQuadFaceGenerator::CreateTraceLineFromEV(kTolerances, &mesh, singular, crosses, toCross, onVertex, concave,
                                                   tConnections, meanEdgeLength, originTypes, lines, 0, ""),
        0);
    ASSERT_EQ(MhQuadFaceGenerator::CreateTraceLineBE(kTolerances, &mesh, pbrep, types, originTypes, lines, &loops), 0);
    ASSERT_EQ(MhQuadFaceGenerator::BreakBEAtIntersections(kTolerances, meanEdgeLength, &mesh, pbrep, types), 0);
  }

  std::vector<mhns::RvPbrepVertex*> Vertices() const {
    std::vector<mhns::RvPbrepVertex*> vertices;
    RvPbrepApi::GetPbrepAllVertex(pbrep, &vertices);
    return vertices;
  }
  std::vector<mhns::RvPbrepEdge*> Edges() const {
    std::vector<mhns::RvPbrepEdge*> edges;
    RvPbrepApi::GetPbrepAllEdge(pbrep, &edges);
    return edges;
  }
  int CountOfType(MhQuadFaceGenerator::BV_TYPE type) const {
    int count = 0;
    for (mhns::RvPbrepVertex* vertex : Vertices()) count += types.at(RvPbrepApi::GetVertexID(vertex)) == type;
    return count;
  }

  long code = -1;
  tbx::TbmTriangleSet mesh;
  std::vector<MhDirectedVertex> crosses;
  std::map<int, long> toCross;
  std::vector<std::pair<int, int>> singular;
  std::vector<int> concave;
  double meanEdgeLength = 0;
  mhns::RvPbrep* pbrep = nullptr;
  Types types;
  std::map<long, mhns::RvPbrepLoop*> loops;
};

int VertexNear(const Layout& layout, const Vec3& point) {
  for (const auto& [vertex, index] : layout.toCross) {
    if (Distance(MhwVertexP(const_cast<tbx::TbmTriangleSet*>(&layout.mesh), vertex).point(), point) < 1e-6) {
      return vertex;
    }
  }
  return -1;
}

TEST(Network, OfATriangleJoinsThreeLinesToTheBorderAroundThreeCells) {
  Layout layout(quadtest::RegularPolygon(3, 60, 30));
  ASSERT_EQ(layout.code, 0);
  layout.Build();
  EXPECT_EQ(layout.CountOfType(MhQuadFaceGenerator::BV_EV3), 1);
  EXPECT_EQ(layout.loops.size(), 3u);

  // Every vertex joins its edges, and the network is one piece: its bounded cells are edges - vertices + 1.
  int lineEnds = 0;
  for (mhns::RvPbrepVertex* vertex : layout.Vertices()) {
    const std::uint64_t ends = RvPbrepApi::GetVertexAllTVertex(vertex, nullptr);
    const auto type = layout.types.at(RvPbrepApi::GetVertexID(vertex));
    if (type == MhQuadFaceGenerator::BV_EV3) {
      EXPECT_EQ(ends, 3u);
    }
    if (type == MhQuadFaceGenerator::BV_BOUNDARY && ends == 3) ++lineEnds;
    EXPECT_GE(ends, 2u);
  }
  EXPECT_EQ(lineEnds, 3);
  const auto cells = static_cast<long>(layout.Edges().size()) - static_cast<long>(layout.Vertices().size()) + 1;
  EXPECT_EQ(cells, 3);
  for (mhns::RvPbrepEdge* edge : layout.Edges()) {
    mhns::RvPbrepVertex *start = nullptr, *end = nullptr;
    RvPbrepApi::GetEdgeVertices(edge, &start, &end);
    const MhwPolyline& line = RvPbrepApi::GetEdgeGeometryRef(edge);
    EXPECT_LT(Distance(line.front().point(), RvPbrepApi::GetVertexGeometry(start).point()), 1e-6);
    EXPECT_LT(Distance(line.back().point(), RvPbrepApi::GetVertexGeometry(end).point()), 1e-6);
  }
}

TEST(Network, SplitsTwoCrossingLinesAtOneNewVertex) {
  Layout layout(mhtest::Grid(50, 50, 2.0));
  ASSERT_EQ(layout.code, 0);
  layout.Build({VertexNear(layout, {50, 0, 0}), VertexNear(layout, {0, 40, 0})});
  ASSERT_EQ(layout.CountOfType(MhQuadFaceGenerator::BV_CROSSING), 1);
  for (mhns::RvPbrepVertex* vertex : layout.Vertices()) {
    if (layout.types.at(RvPbrepApi::GetVertexID(vertex)) != MhQuadFaceGenerator::BV_CROSSING) continue;
    EXPECT_EQ(RvPbrepApi::GetVertexAllTVertex(vertex, nullptr), 4u);
    EXPECT_LT(Distance(RvPbrepApi::GetVertexGeometry(vertex).point(), Vec3{50, 40, 0}), 0.5);
  }
  EXPECT_EQ(layout.CountOfType(MhQuadFaceGenerator::BV_T_CONNECTION), 2);
  // Four cells.
  EXPECT_EQ(static_cast<long>(layout.Edges().size()) - static_cast<long>(layout.Vertices().size()) + 1, 4);
}

TEST(Network, DropsALineThatRepeatsAnotherOfTheSameCall) {
  Layout layout(mhtest::Grid(10, 10, 1.0));
  ASSERT_EQ(layout.code, 0);
  const auto at = [&](double x, double y) {
    return MhwPolygonPoint(MhwVertexP(&layout.mesh, VertexNear(layout, {x, y, 0})));
  };
  const MhwPolyline along({at(0, 5), at(1, 5), at(2, 5)});
  MhwPolyline back = along;
  back.Reverse();
  const std::vector<std::vector<MhwPolyline>> lines{{along, along}, {back}, {}};
  const std::vector<MhQuadFaceGenerator::BV_TYPE> origins{MhQuadFaceGenerator::BV_T_CONNECTION,
                                                          MhQuadFaceGenerator::BV_UNSET, MhQuadFaceGenerator::BV_EV3};
  ASSERT_EQ(MhQuadFaceGenerator::CreateTraceLineBE(kTolerances, &layout.mesh, layout.pbrep, layout.types, origins,
                                                   lines, &layout.loops),
            0);
  // The repeat goes, the reverse stays, and an origin without lines makes nothing.
  EXPECT_EQ(layout.Edges().size(), 2u);
  EXPECT_EQ(layout.Vertices().size(), 4u);
  ASSERT_EQ(layout.loops.size(), 2u);
  for (const auto& [id, loop] : layout.loops) {
    EXPECT_EQ(mhns::quadlayout::st_GetLoopTraceID(loop), id);
    EXPECT_TRUE(RvPbrepApi::IsLoopOpen(loop));
  }
}

class BoundaryInput : public testing::Test {
 protected:
  BoundaryInput() : m_mesh(mhtest::MeshOf(mhtest::Grid(10, 10, 1.0))), m_pbrep(RvPbrepApi::CreatePbrep(&m_mesh)) {}
  ~BoundaryInput() override {
    RvPbrepApi::DeletePbrep(&m_pbrep);
    for (auto& loop : m_curves) {
      for (_nw_curv*& curve : loop) nwFreNbs(&curve);
    }
  }

  std::vector<std::int32_t> BorderIds() const {
    std::vector<mhns::RvPbrepEdge*> edges;
    RvPbrepApi::GetPbrepAllEdge(m_pbrep, &edges);
    std::vector<std::int32_t> ids;
    for (const mhns::RvPbrepEdge* edge : edges) {
      EXPECT_EQ(RvPbrepApi::GetEdgeType(edge), mhns::RV_PBREP_EDGE_BORDER);
      ids.push_back(mhns::quadlayout::st_GetEdgeBorderEdgeID(edge));
    }
    return ids;
  }

  const std::vector<std::vector<_fw_vec>> m_sides{{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}},
                                                  {{10, 0, 0}, {10, 10, 0}},
                                                  {{10, 10, 0}, {0, 10, 0}},
                                                  {{0, 10, 0}, {0, 0, 0}}};
  tbx::TbmTriangleSet m_mesh;
  mhns::RvPbrep* m_pbrep;
  Types m_types;
  std::vector<std::vector<_nw_curv*>> m_curves;
};

TEST_F(BoundaryInput, CutsTheBorderIntoOneEdgePerPolyline) {
  ASSERT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromPolyline(kTolerances, 0.01, &m_mesh, m_pbrep, 1.0, m_types,
                                                              {m_sides}, {{7, 8, -1, 9}}, 0, ""),
            0);
  EXPECT_EQ(BorderIds(), (std::vector<std::int32_t>{7, 8, -1, 9}));
  EXPECT_EQ(RvPbrepApi::GetPbrepAllVertex(m_pbrep, nullptr), 4u);
  for (const auto& [id, type] : m_types) EXPECT_EQ(type, MhQuadFaceGenerator::BV_BOUNDARY);

  // A loop far away is passed over; ids that do not fit fail.
  mhns::RvPbrep* other = RvPbrepApi::CreatePbrep(&m_mesh);
  std::vector<std::vector<_fw_vec>> far = m_sides;
  for (auto& side : far) {
    for (_fw_vec& point : side) point.z += 5;
  }
  Types types;
  EXPECT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromPolyline(kTolerances, 0.01, &m_mesh, other, 1.0, types, {far},
                                                              {{1, 2, 3, 4}}, 0, ""),
            0);
  EXPECT_EQ(RvPbrepApi::GetPbrepAllEdge(other, nullptr), 0u);
  EXPECT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromPolyline(kTolerances, 0.01, &m_mesh, other, 1.0, types, {m_sides},
                                                              {{1, 2}}, 0, ""),
            2);
  RvPbrepApi::DeletePbrep(&other);
}

TEST_F(BoundaryInput, CutsTheBorderIntoOneEdgePerCurve) {
  auto& loop = m_curves.emplace_back();
  for (const auto& side : m_sides) {
    _nw_curv* line = nullptr;
    ASSERT_EQ(gm_CreateLineNbc(side.front(), side.back(), &line), 0);
    loop.push_back(line);
  }
  const std::vector<std::vector<GR_DIR>> directions{{YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_FORWARD}};
  ASSERT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromCurve(kTolerances, 0.01, 2.0, &m_mesh, m_pbrep, m_types, m_curves,
                                                           directions, {}, 0, ""),
            0);
  // Without ids each edge carries its own.
  std::vector<mhns::RvPbrepEdge*> edges;
  RvPbrepApi::GetPbrepAllEdge(m_pbrep, &edges);
  ASSERT_EQ(edges.size(), 4u);
  for (const mhns::RvPbrepEdge* edge : edges) {
    EXPECT_EQ(mhns::quadlayout::st_GetEdgeBorderEdgeID(edge), RvPbrepApi::GetEdgeID(edge));
    double length = 0;
    RvPbrepApi::GetEdgeGeometryRef(edge).CalcLength(length);
    EXPECT_NEAR(length, 10, 1e-6);
  }
  EXPECT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromCurve(kTolerances, 0.01, 1e-12, &m_mesh, m_pbrep, m_types,
                                                           m_curves, directions, {}, 0, ""),
            99);
  auto& far = m_curves.emplace_back();
  _nw_curv* line = nullptr;
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 50}, Vec3{10, 0, 50}, &line), 0);
  far.push_back(line);
  EXPECT_EQ(MhQuadFaceGenerator::CreateBoundaryBEFromCurve(kTolerances, 0.01, 2.0, &m_mesh, m_pbrep, m_types, {far},
                                                           {{YX_DIR_FORWARD}}, {}, 0, ""),
            10);
}

}  // namespace

namespace {

TEST(Network, IsCheckedForEndsOffTheirVerticesAndTraceEdgesOutOfLoops) {
  Layout layout(mhtest::Grid(10, 10, 1.0));
  ASSERT_EQ(layout.code, 0);
  const auto at = [&](double x, double y) {
    return MhwPolygonPoint(MhwVertexP(&layout.mesh, VertexNear(layout, {x, y, 0})));
  };
  const MhwPolyline line({at(1, 5), at(2, 5), at(3, 5)});
  mhns::RvPbrepVertex* start = RvPbrepApi::CreateVertex(layout.pbrep, at(1, 5));
  const MhwPolygonPoint beside(MhSimplex(MhwVertexP(&layout.mesh, VertexNear(layout, {3, 5, 0}))), 0, 0,
                               Vec3{3, 5.02, 0});
  mhns::RvPbrepVertex* end = RvPbrepApi::CreateVertex(layout.pbrep, beside);
  mhns::RvPbrepEdge* edge = RvPbrepApi::CreateEdge(layout.pbrep, line, start, end);
  RvPbrepApi::SetEdgeType(edge, mhns::RV_PBREP_EDGE_BORDER);
  EXPECT_FALSE(mhns::quadlayout::st_IsValidBENetwork(kTolerances, &layout.mesh, layout.pbrep));

  RvPbrepApi::SetVertexGeometry(end, MhwPolygonPoint(beside.simplex(), 0, 0, Vec3{3, 5.005, 0}));
  EXPECT_TRUE(mhns::quadlayout::st_IsValidBENetwork(kTolerances, &layout.mesh, layout.pbrep));
  // A trace edge must belong to a trace line's loop; a border edge need not.
  RvPbrepApi::SetEdgeType(edge, mhns::RV_PBREP_EDGE_NORMAL);
  const mhtest::CapturedLog log;
  EXPECT_FALSE(mhns::quadlayout::st_IsValidBENetwork(kTolerances, &layout.mesh, layout.pbrep));
  EXPECT_TRUE(log.Contains("There is a trace line BE which are not atttahced to some loops."));

  // A trace line is found by its id from its origin, and only when it is there.
  mhns::RvPbrepLoop* loop = RvPbrepApi::CreateIsolatedLoop(layout.pbrep, true);
  mhns::quadlayout::st_SetLoopTraceID(loop, 42);
  RvPbrepApi::InsertLoopEdge(loop, nullptr, edge, YX_DIR_FORWARD);
  EXPECT_TRUE(mhns::quadlayout::st_IsValidBENetwork(kTolerances, &layout.mesh, layout.pbrep));
  mhns::quadlayout::TraceLine trace;
  bool found = true;
  ASSERT_EQ(mhns::quadlayout::st_GetTraceById(layout.pbrep, {start}, 7, found, trace), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(trace.lID, -1);
  ASSERT_EQ(mhns::quadlayout::st_GetTraceById(layout.pbrep, {start}, 42, found, trace), 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(trace.vpzBV, (std::vector<mhns::RvPbrepVertex*>{start, end}));
  EXPECT_NEAR(trace.vdDist.back(), 2, 1e-6);
}

TEST(Network, StopsALineAtTheFirstVertexThatAnotherHasReachedInATMesh) {
  Layout layout(mhtest::Grid(50, 50, 2.0));
  ASSERT_EQ(layout.code, 0);
  // The line from the bottom reaches the crossing after 40, the one from the left after 50.
  layout.Build({VertexNear(layout, {50, 0, 0}), VertexNear(layout, {0, 40, 0})});
  ASSERT_EQ(MhQuadFaceGenerator::ExtractTmesh(kTolerances, &layout.mesh, layout.pbrep, layout.types), 0);
  EXPECT_EQ(static_cast<long>(layout.Edges().size()) - static_cast<long>(layout.Vertices().size()) + 1, 3);
  for (mhns::RvPbrepEdge* edge : layout.Edges()) {
    if (RvPbrepApi::GetEdgeType(edge) == mhns::RV_PBREP_EDGE_BORDER) continue;
    // What is left of the line from the left ends at the crossing.
    const MhwPolyline& line = RvPbrepApi::GetEdgeGeometryRef(edge);
    for (const MhwPolygonPoint& point : line) EXPECT_LT(point.point().x, 50.5);
  }
}

TEST(Network, MovesALineOffAShortBorderEdgeOntoTheCorner) {
  Layout layout(mhtest::Grid(50, 50, 2.0));
  ASSERT_EQ(layout.code, 0);
  layout.Build({VertexNear(layout, {2, 0, 0})});
  const std::size_t vertices = layout.Vertices().size();
  ASSERT_EQ(MhQuadFaceGenerator::RemoveShortBoundaryBE(kTolerances, 0.01, &layout.mesh, layout.pbrep,
                                                       layout.meanEdgeLength, layout.types, 0, ""),
            0);
  EXPECT_EQ(layout.Vertices().size(), vertices - 1);
  int traces = 0;
  for (mhns::RvPbrepEdge* edge : layout.Edges()) {
    if (RvPbrepApi::GetEdgeType(edge) == mhns::RV_PBREP_EDGE_BORDER) continue;
    ++traces;
    const MhwPolyline& line = RvPbrepApi::GetEdgeGeometryRef(edge);
    EXPECT_LT(Distance(line.front().point(), Vec3{0, 0, 0}), 1e-6);
    EXPECT_TRUE(line.back().OnBoundary());
  }
  EXPECT_EQ(traces, 1);
  EXPECT_TRUE(mhns::quadlayout::st_IsValidBENetwork(kTolerances, &layout.mesh, layout.pbrep));
}

}  // namespace
