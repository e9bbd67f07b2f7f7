#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BorderEdge = MhwReverseData::BorderEdge;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// A model on a mesh, with a current body, that is given border edges through mesh vertices.
class BorderEdges : public BrepTest {
 protected:
  explicit BorderEdges(const Shape& shape) : m_container(MeshOf(shape)), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
  }

  /// A sharp border edge through the mesh vertices in order, with the connections of its two ends.
  long AddBorder(const std::vector<long>& vertices, BorderEdge::ConnectType start = BorderEdge::ConnectType_BorderEdge,
                 BorderEdge::ConnectType end = BorderEdge::ConnectType_BorderEdge) {
    std::vector<BorderEdge>& borders = m_model.ModifyBorderEdgeArray();
    BorderEdge& border = borders.emplace_back();
    border.SetID(static_cast<long>(borders.size()) - 1);
    double length = 0.0;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      border.AddVertexBack(vertices[k]);
      if (k == 0) continue;
      border.AddEdgeBack(m_container.FindEdge(vertices[k - 1], vertices[k]));
      length += Distance(m_mesh.vertex(vertices[k - 1]).point(), m_mesh.vertex(vertices[k]).point());
    }
    border.SetConnectedVertexID(0, vertices.front());
    border.SetConnectedVertexID(1, vertices.back());
    border.SetConnectType(0, start);
    border.SetConnectType(1, end);
    border.SetLength(length);
    return border.GetID();
  }

  std::size_t KernelCount(long kind) const {
    KernelArray<void*> elements;
    yx_GetAllElement(m_body, kind, elements.countOut(), elements.out());
    return elements.size();
  }

  std::size_t LiveBoundaryEdges() const {
    return static_cast<std::size_t>(std::count_if(m_model.GetBoundaryEdgeArray().begin(),
                                                  m_model.GetBoundaryEdgeArray().end(),
                                                  [](const BoundaryEdge& edge) { return !edge.IsInvalid(); }));
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

/// A box of 2 by 2 cells on every side, whose twelve sides are sharp border edges.
class SharpBox : public BorderEdges {
 protected:
  SharpBox() : BorderEdges(Box({2, 2, 2}, 2)) {
    for (int axis = 0; axis < 3; ++axis) {
      for (const double first : {0.0, 2.0}) {
        for (const double second : {0.0, 2.0}) {
          std::vector<long> line;
          for (const double along : {0.0, 1.0, 2.0}) {
            Vec3 point;
            point[axis] = along;
            point[(axis + 1) % 3] = first;
            point[(axis + 2) % 3] = second;
            line.push_back(VertexAt(point));
          }
          AddBorder(line);
        }
      }
    }
  }

  long VertexAt(const Vec3& point) const {
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      if (Distance(vertex.point(), point) < 1e-9) return vertex.index();
    }
    return -1;
  }
};

TEST_F(SharpBox, EveryBorderEdgeBecomesOneBoundaryEdgeMeetingTheOthersAtTheCorners) {
  ASSERT_EQ(m_model.GetBorderEdgeArray().size(), 12U);
  ASSERT_TRUE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_NETWORK_SOUND(m_model);

  ASSERT_EQ(m_model.GetBoundaryEdgeArray().size(), 12U);
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    EXPECT_EQ(edge.GetType(), BoundaryEdge::Border);
    EXPECT_EQ(edge.GetBorderEdgeID(), edge.GetID());
    EXPECT_EQ(edge.GetPolyline().size(), 3U);
    EXPECT_NEAR(edge.GetPolyline().length(), 2.0, 1e-9);
    ASSERT_EQ(edge.GetZarEdgeArray().size(), 1U);
    // The kernel edge runs between the kernel vertices of the edge's ends, as long as the box's side.
    EXPECT_EQ(edge.GetZarStartVertex(),
              m_model.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(0))).GetZarVertex());
    EXPECT_EQ(edge.GetZarEndVertex(),
              m_model.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(1))).GetZarVertex());
    _nw_curv* curve = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve), 0);
    Vec3 ends[2];
    ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 0.0, curve, ends[0].data()), 0);
    ASSERT_EQ(nwGtPtVc(m_tolerances.data(), 0, 1.0, curve, ends[1].data()), 0);
    EXPECT_NEAR(Distance(ends[0], ends[1]), 2.0, 1e-6);
  }
  ASSERT_EQ(m_model.GetBoundaryVertexArray().size(), 8U);
  for (const RvBoundaryVertex& vertex : m_model.GetBoundaryVertexArray()) {
    EXPECT_EQ(vertex.GetType(), RvBoundaryVertex::Type_BorderEdge);
    EXPECT_EQ(vertex.GetAroundBoundaryEdgeIDList().size(), 3U);
    EXPECT_NE(vertex.GetZarVertex(), nullptr);
    // At a corner of the box.
    for (int axis = 0; axis < 3; ++axis) {
      const double coordinate = vertex.GetPolyPnt().point()[axis];
      EXPECT_TRUE(coordinate == 0.0 || coordinate == 2.0);
    }
  }
  for (const BorderEdge& border : m_model.GetBorderEdgeArray()) {
    EXPECT_EQ(border.GetBoundaryEdgeIDArray(), std::vector<long>{border.GetID()});
    EXPECT_EQ(border.GetBoundaryVertexIDArray().size(), 2U);
  }
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 12U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 8U);
}

TEST_F(SharpBox, BorderEdgesThatAreNotNumberedByTheirPlaceAreRefused) {
  m_model.ModifyBorderEdgeArray()[3].SetID(7);
  EXPECT_FALSE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_TRUE(m_model.GetBoundaryEdgeArray().empty());
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 0U);
}

constexpr int kCells = 6;

/// A grid of unit cells with sharp lines along y = 2.
class SharpLines : public BorderEdges {
 protected:
  SharpLines() : BorderEdges(Grid(kCells, kCells)) {}

  static long At(int i, int j) { return j * (kCells + 1) + i; }

  /// A fillet whose corner (terminal, corner) lies on the line y = 2 at x, in the triangle above it.
  RvConnectPoint OnLine(double x) const {
    RvConnectPoint point;
    const Vec3 position{x, 2, 0};
    point.SetPoint(position.data());
    const int cell = static_cast<int>(x);
    const long edge = m_container.FindEdge(At(cell, 2), At(cell + 1, 2));
    point.SetOnSharpEdge(true);
    point.SetSharpEdgeID(edge);
    for (const MhwTriangleP triangle : m_mesh.edge(edge).triangles()) {
      if (triangle.centre().y > 2) point.SetTriID(triangle.index());
    }
    return point;
  }
};

TEST_F(SharpLines, ALooseLineWithoutFilletsGoesAndMakesNoBoundaryEdge) {
  AddBorder({At(1, 2), At(2, 2), At(3, 2), At(4, 2)}, BorderEdge::ConnectType_Inside, BorderEdge::ConnectType_Inside);
  ASSERT_EQ(BorderEdge::CollectDisconnectedSequences(m_model).size(), 1U);
  EXPECT_TRUE(BorderEdge::AdhereFilletToDisconnectedBorderEdge(m_model));
  EXPECT_TRUE(BorderEdge::TrimDisconnectedBorderEdge(m_model));
  EXPECT_TRUE(m_model.GetBorderEdgeArray()[0].IsRemoved());
  ASSERT_TRUE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(LiveBoundaryEdges(), 0U);
  EXPECT_TRUE(m_model.GetBoundaryVertexArray().empty());
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 0U);
}

TEST_F(SharpLines, AChainIsFollowedThroughItsJointsToItsOtherEnd) {
  // Three lines joined end to end, the middle one backwards, loose at the left and on the free border at the right.
  AddBorder({At(1, 2), At(2, 2)}, BorderEdge::ConnectType_Inside);
  AddBorder({At(4, 2), At(3, 2), At(2, 2)});
  AddBorder({At(4, 2), At(5, 2), At(6, 2)}, BorderEdge::ConnectType_BorderEdge, BorderEdge::ConnectType_FreeEdge);
  // A line of its own, connected at both ends, is no chain.
  AddBorder({At(1, 4), At(2, 4)});
  const std::vector<BorderEdge::Sequence> sequences = BorderEdge::CollectDisconnectedSequences(m_model);
  ASSERT_EQ(sequences.size(), 1U);
  EXPECT_EQ(sequences[0], (BorderEdge::Sequence{{0, true}, {1, false}, {2, true}}));

  // Without fillets the whole chain goes, and the line of its own stays.
  EXPECT_TRUE(BorderEdge::TrimDisconnectedBorderEdge(m_model));
  for (int id = 0; id < 3; ++id) EXPECT_TRUE(m_model.GetBorderEdgeArray()[id].IsRemoved()) << id;
  EXPECT_FALSE(m_model.GetBorderEdgeArray()[3].IsRemoved());
}

TEST_F(SharpLines, LooseEndsAreCutBackToTheOutermostFilletCornersAndCutThere) {
  const long line = AddBorder({At(1, 2), At(2, 2), At(3, 2), At(4, 2), At(5, 2)}, BorderEdge::ConnectType_Inside,
                              BorderEdge::ConnectType_Inside);
  // One fillet ends with both corners of its start on the line, another with one corner of its end; its other
  // corner is free, and its rims were never made.
  std::vector<MhwFillet>& fillets = m_model.ModifyFilletArray();
  fillets.resize(2);
  for (int f = 0; f < 2; ++f) fillets[f].SetID(f);
  fillets[0].SetConnectPointPair(0, 0, OnLine(2.3), false);
  fillets[0].SetConnectPointPair(0, 1, OnLine(2.7), false);
  fillets[1].SetConnectPointPair(1, 0, OnLine(4.4), false);

  EXPECT_TRUE(BorderEdge::AdhereFilletToDisconnectedBorderEdge(m_model));
  EXPECT_TRUE(fillets[0].GetAdhereToBoundary(0, 0));
  EXPECT_TRUE(fillets[0].GetAdhereToBoundary(0, 1));
  EXPECT_TRUE(fillets[1].GetAdhereToBoundary(1, 0));
  EXPECT_FALSE(fillets[1].GetAdhereToBoundary(1, 1));

  // Before it is trimmed its polyline is its vertices, appended.
  MhwPolyline vertices(std::vector<MhwPolygonPoint>{MhwPolygonPoint(m_mesh.vertex(At(0, 0)))});
  m_model.GetBorderEdgeArray()[line].CalcPolyline(&m_container, vertices);
  ASSERT_EQ(vertices.size(), 6U);
  EXPECT_TRUE(IsNear(vertices[1].point(), {1, 2, 0}));

  EXPECT_TRUE(BorderEdge::TrimDisconnectedBorderEdge(m_model));
  const BorderEdge& border = m_model.GetBorderEdgeArray()[line];
  EXPECT_FALSE(border.IsRemoved());
  ASSERT_TRUE(border.IsRetrimmed());
  MhwPolyline trimmed;
  border.CalcPolyline(&m_container, trimmed);
  ASSERT_GE(trimmed.size(), 2U);
  EXPECT_TRUE(IsNear(trimmed.front().point(), {2.3, 2, 0}, 1e-9));
  EXPECT_TRUE(IsNear(trimmed.back().point(), {4.4, 2, 0}, 1e-9));
  EXPECT_NEAR(trimmed.length(), 2.1, 1e-9);

  // The corners cut it into two Border edges, with the fillets on the side above.
  ASSERT_TRUE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(LiveBoundaryEdges(), 2U);
  const BoundaryEdge& first = m_model.GetBoundaryEdge(0);
  const BoundaryEdge& second = m_model.GetBoundaryEdge(1);
  EXPECT_NEAR(first.GetPolyline().length(), 0.4, 1e-9);
  EXPECT_NEAR(second.GetPolyline().length(), 1.7, 1e-9);
  EXPECT_EQ(first.GetRegionType(0), MhwReverseDataDef::RegionType_Fillet);
  EXPECT_EQ(first.GetRegionID(0), 0);
  EXPECT_EQ(second.GetRegionType(0), MhwReverseDataDef::RegionType_Fillet);
  EXPECT_EQ(second.GetRegionID(0), 1);
  EXPECT_EQ(first.GetRegionType(1), MhwReverseDataDef::RegionType_NotDefined);
  EXPECT_EQ(first.GetConnectedBoundaryVertexID(1), second.GetConnectedBoundaryVertexID(0));
  ASSERT_EQ(m_model.GetBoundaryVertexArray().size(), 3U);
  for (const RvBoundaryVertex& vertex : m_model.GetBoundaryVertexArray()) {
    EXPECT_EQ(vertex.GetType(), RvBoundaryVertex::Type_BorderEdgeAndFilletRTerminal);
  }
  // Each corner knows the boundary vertex at its place.
  EXPECT_EQ(fillets[0].GetConnectPoint(0, 0).GetBoundaryVertexID(), first.GetConnectedBoundaryVertexID(0));
  EXPECT_EQ(fillets[0].GetConnectPoint(0, 1).GetBoundaryVertexID(), first.GetConnectedBoundaryVertexID(1));
  EXPECT_EQ(fillets[1].GetConnectPoint(1, 0).GetBoundaryVertexID(), second.GetConnectedBoundaryVertexID(1));
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 2U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 3U);

  // The border boundary edge that holds a corner is found from it, and the nearest point from a vertex.
  std::map<long, long> edgeToBorder;
  BorderEdge::PrepareEdgeToBorderEdgeMap(m_model, edgeToBorder);
  long borderId = -1;
  long boundaryEdgeId = -1;
  MhwPolygonPoint onEdge;
  EXPECT_EQ(
      BorderEdge::FindConnectPointBorderBE(m_model, OnLine(3.5), edgeToBorder, &borderId, &boundaryEdgeId, &onEdge), 0);
  EXPECT_EQ(borderId, line);
  EXPECT_EQ(boundaryEdgeId, 1);
  EXPECT_TRUE(IsNear(onEdge.point(), {3.5, 2, 0}, 1e-9));
  EXPECT_EQ(BorderEdge::FindConnectPointBorderBE(m_model, RvConnectPoint(), edgeToBorder, &borderId, &boundaryEdgeId,
                                                 &onEdge),
            1);
  EXPECT_EQ(borderId, -1);
  const Vec3 query{3.9, 2.3, 0};
  MhwPolygonPoint nearest;
  EXPECT_EQ(BorderEdge::FindNearestPointBorderBE(m_model, query.data(), first.GetConnectedBoundaryVertexID(0),
                                                 &boundaryEdgeId, &nearest),
            0);
  EXPECT_EQ(boundaryEdgeId, 1);
  EXPECT_TRUE(IsNear(nearest.point(), {3.9, 2, 0}, 1e-9));
}

TEST_F(SharpLines, CornersCloseTogetherFallOnOneCutAndOneBoundaryVertex) {
  const long line = AddBorder({At(0, 2), At(1, 2), At(2, 2), At(3, 2), At(4, 2)});
  std::vector<MhwFillet>& fillets = m_model.ModifyFilletArray();
  fillets.resize(2);
  // Each corner comes with a boundary vertex of its own; the second lies a twentieth of an edge beyond the first.
  for (int f = 0; f < 2; ++f) {
    fillets[f].SetID(f);
    RvConnectPoint point = OnLine(2.3 + 0.05 * f);
    point.SetBoundaryVertexID(m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_FilletRCurve));
    fillets[f].SetConnectPointPair(0, 0, point, false);
  }
  ASSERT_TRUE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(LiveBoundaryEdges(), 2U);
  EXPECT_NEAR(m_model.GetBoundaryEdge(0).GetPolyline().length(), 2.3, 1e-9);
  EXPECT_NEAR(m_model.GetBoundaryEdge(1).GetPolyline().length(), 1.7, 1e-9);
  // The cut is at the first corner, and both corners name its vertex, which the second one's was merged into.
  const long cutVertex = m_model.GetBoundaryEdge(0).GetConnectedBoundaryVertexID(1);
  EXPECT_EQ(cutVertex, 0);
  EXPECT_EQ(m_model.GetBorderEdgeArray()[line].GetBoundaryVertexIDArray().size(), 3U);
  EXPECT_EQ(fillets[0].GetConnectPoint(0, 0).GetBoundaryVertexID(), cutVertex);
  EXPECT_EQ(fillets[1].GetConnectPoint(0, 0).GetBoundaryVertexID(), cutVertex);
  EXPECT_TRUE(m_model.GetBoundaryVertex(1).IsInvalid());
  EXPECT_TRUE(IsNear(m_model.GetBoundaryVertex(static_cast<int>(cutVertex)).GetPolyPnt().point(), {2.3, 2, 0}, 1e-9));
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(cutVertex)).GetType(),
            RvBoundaryVertex::Type_BorderEdgeAndFilletRTerminal);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 2U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 3U);
}

/// A line from the free border at x = 0 that stops at x = 4, and a fillet that ends on it at x = 3.5 with one
/// corner, while its other corner ends a rim that comes down along x = 4.5 to y = 3.
class LooseLineAndRim : public SharpLines {
 protected:
  void SetUp() override {
    m_line = AddBorder({At(0, 2), At(1, 2), At(2, 2), At(3, 2), At(4, 2)}, BorderEdge::ConnectType_FreeEdge,
                       BorderEdge::ConnectType_Inside);
    MhwPolyline rim;
    for (const double y : {4.0, 3.0}) {
      const long edge = m_container.FindEdge(At(4, static_cast<int>(y)), At(5, static_cast<int>(y)));
      const Vec3 point{4.5, y, 0};
      rim.PushBack(MhSimplex(&m_container, static_cast<int>(edge), MhwEdgeP::kDimension), 0.5, 0.0, point.data());
    }
    MhwPolyline adjusted;
    ASSERT_EQ(rim.AdjustOnPolygon(m_tolerances.data(), &m_container, adjusted, nullptr), 0);
    const long none[2] = {-1, -1};
    const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_FilletRCurve, RvBoundaryVertex::Type_FilletRCurve};
    const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_Fillet,
                                                      MhwReverseDataDef::RegionType_NotDefined};
    const long regionIds[2] = {0, -1};
    ASSERT_EQ(m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), adjusted, 0, BoundaryEdge::Rterminal, -1,
                                                     none, types, regions, regionIds, m_rimId, m_rimVertices, true,
                                                     false, false, false),
              0);
    EXPECT_NETWORK_SOUND(m_model);

    std::vector<MhwFillet>& fillets = m_model.ModifyFilletArray();
    fillets.resize(1);
    fillets[0].SetID(0);
    fillets[0].SetConnectPointPair(1, 0, OnLine(3.5), false);
    RvConnectPoint free;
    const Vec3 rimEnd{4.5, 3, 0};
    free.SetPoint(rimEnd.data());
    fillets[0].SetConnectPointPair(1, 1, free, false);
    fillets[0].SetRTerminalEdgeIDPairArray(1, {{m_rimId, true}});
  }

  /// Gives the fillet a trace whose one section has the radius.
  void SetFilletRadius(double radius) {
    MhwReverseData::Trace trace;
    trace.SetID(0);
    MhwReverseData::Section section;
    section.SetRadius(radius);
    trace.AddSectionForward(section);
    m_model.ModifyTraceArray().push_back(trace);
    MhwFillet& fillet = m_model.ModifyFilletArray().front();
    fillet.SetTraceID(0);
    fillet.AddSectionIDInTrace(0);
  }

  long m_line = -1;
  long m_rimId = -1;
  long m_rimVertices[2] = {-1, -1};
};

TEST_F(LooseLineAndRim, ALooseEndGoesOnToWhereTheProlongedRimOfItsFilletCrossesIt) {
  const long line = m_line;
  const long rimId = m_rimId;
  const long* rimVertices = m_rimVertices;
  m_model.SetTraceStep(0.3);
  std::vector<MhwFillet>& fillets = m_model.ModifyFilletArray();

  EXPECT_TRUE(BorderEdge::TrimDisconnectedBorderEdge(m_model));
  EXPECT_NETWORK_SOUND(m_model);
  const BorderEdge& border = m_model.GetBorderEdgeArray()[line];
  EXPECT_FALSE(border.IsRemoved());
  ASSERT_TRUE(border.IsRetrimmed());
  const Vec3 crossing{4.5, 2, 0};
  EXPECT_TRUE(IsNear(border.GetPolyline().front().point(), {0, 2, 0}, 1e-9));
  EXPECT_TRUE(IsNear(border.GetPolyline().back().point(), crossing, 1e-6));
  EXPECT_NEAR(border.GetPolyline().length(), 4.5, 1e-6);

  // The rim, its end vertex in the network and in the kernel, and the fillet's free corner moved to the crossing.
  const BoundaryEdge& rimEdge = m_model.GetBoundaryEdge(static_cast<int>(rimId));
  EXPECT_TRUE(IsNear(rimEdge.GetPolyline().back().point(), crossing, 1e-6));
  EXPECT_NEAR(rimEdge.GetPolyline().length(), 2.0, 1e-6);
  const RvBoundaryVertex& rimVertex = m_model.GetBoundaryVertex(static_cast<int>(rimVertices[1]));
  EXPECT_TRUE(IsNear(rimVertex.GetPolyPnt().point(), crossing, 1e-6));
  double kernelPoint[3];
  rimVertex.GetCod(kernelPoint);
  EXPECT_TRUE(IsNear(kernelPoint, crossing, 1e-6));
  const RvConnectPoint& moved = fillets[0].GetConnectPoint(1, 1);
  EXPECT_TRUE(moved.IsOnSharpEdge());
  EXPECT_EQ(moved.GetBorderID(), line);
  EXPECT_EQ(moved.GetBoundaryVertexID(), rimVertices[1]);
  EXPECT_EQ(moved.GetSideType(), MhwReverseDataDef::SideType_Ascend);

  // The Border edges then end at the rim's vertex, and share its kernel vertex.
  ASSERT_TRUE(BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), m_model.ModifyBorderEdgeArray(), m_model));
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(LiveBoundaryEdges(), 3U);
  EXPECT_EQ(border.GetBoundaryVertexIDArray().back(), rimVertices[1]);
  EXPECT_EQ(border.GetBoundaryEdgeIDArray().size(), 2U);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(rimVertices[1])).GetAroundBoundaryEdgeIDList().size(), 2U);
  EXPECT_EQ(KernelCount(YX_ALL_EDGE), 3U);
  EXPECT_EQ(KernelCount(YX_ALL_VERTEX), 4U);
}

/// Where the rim and the line meet farther off than the trace steps reach, the fillet's radius is the reach.
struct RadiusCase {
  double radius;
  double lineLength;
};

class LooseLineAndFarRim : public LooseLineAndRim, public ::testing::WithParamInterface<RadiusCase> {};

TEST_P(LooseLineAndFarRim, ALooseEndReachesARimAsFarAsTheFilletsRadiusAndIsCutBackWhereItDoesNot) {
  // Five steps of 0.08 take the rim down to y = 2.6 and the line on to x = 4.4: they do not meet.
  m_model.SetTraceStep(0.08);
  const RadiusCase& test = GetParam();
  if (test.radius > 0.0) SetFilletRadius(test.radius);

  EXPECT_TRUE(BorderEdge::TrimDisconnectedBorderEdge(m_model));
  EXPECT_NETWORK_SOUND(m_model);
  const BorderEdge& border = m_model.GetBorderEdgeArray()[m_line];
  ASSERT_FALSE(border.IsRemoved());
  ASSERT_TRUE(border.IsRetrimmed());
  MhwPolyline polyline;
  border.CalcPolyline(&m_container, polyline);
  ASSERT_GE(polyline.size(), 2U);
  EXPECT_TRUE(IsNear(polyline.front().point(), {0, 2, 0}, 1e-9));
  EXPECT_NEAR(polyline.length(), test.lineLength, 1e-6);

  const bool prolonged = test.lineLength > 4.0;
  const BoundaryEdge& rim = m_model.GetBoundaryEdge(static_cast<int>(m_rimId));
  EXPECT_NEAR(rim.GetPolyline().length(), prolonged ? 2.0 : 1.0, 1e-6);
  EXPECT_EQ(m_model.ModifyFilletArray().front().GetConnectPoint(1, 1).IsOnSharpEdge(), prolonged);
  if (prolonged) {
    EXPECT_TRUE(IsNear(rim.GetPolyline().back().point(), {4.5, 2, 0}, 1e-6));
  }
}

// Without a section, or with a radius that still falls short, the loose end is cut back at the corner at x = 3.5.
INSTANTIATE_TEST_SUITE_P(Reaches, LooseLineAndFarRim,
                         ::testing::Values(RadiusCase{0.0, 3.5}, RadiusCase{0.6, 3.5}, RadiusCase{2.0, 4.5}));

}  // namespace
