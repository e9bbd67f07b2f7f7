#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Editing.h"
#include "kernel/Healing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/Curve.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"

using namespace mhtest;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

namespace {

constexpr int kColumns = 4;
constexpr long kNone[2] = {-1, -1};
constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
constexpr MhwReverseDataDef::RegionType kNoRegions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                         MhwReverseDataDef::RegionType_NotDefined};

const _nw_curv* CurveOf(const _YX_EDGE* edge) { return Get(yx_GetEdgeGeometryPtr, edge); }

std::size_t AttributeCount(const _YX_BODY* body, long type) {
  KernelArray<_YX_ATTR*> attributes;
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(body, type, attributes.countOut(), attributes.out()), 0);
  return attributes.size();
}

/// A floor in z = 0 and a wall in x = 10 that share the edge along x = 10, whose curve lies off both.
class Recalc : public BrepTest {
 protected:
  Recalc() : m_container(MeshOf(Grid(kColumns, kColumns))), m_mesh(m_container), m_model(m_mesh, true) {
    _YX_VERTEX* a = NewVertex({0, 0, 0});
    _YX_VERTEX* b = NewVertex({10, 0, 0});
    _YX_VERTEX* c = NewVertex({10, 10, 0});
    _YX_VERTEX* d = NewVertex({0, 10, 0});
    _YX_VERTEX* e = NewVertex({10, 10, 5});
    _YX_VERTEX* f = NewVertex({10, 0, 5});
    m_shared = NewLine(b, c);
    m_floor = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                      {{{NewLine(a, b)}, {m_shared}, {NewLine(c, d)}, {NewLine(d, a)}}});
    m_wall = NewFace(PlaneThrough({10, 0, 0}, {0, 1, 0}, {0, 0, 1}),
                     {{{m_shared, YX_DIR_AGAINST}, {NewLine(b, f)}, {NewLine(f, e)}, {NewLine(e, c)}}});
    EXPECT_EQ(yx_ReplaceEdgeGeometry(m_shared, &kDisplaced), 0);
    const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Rterminal);
    m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetZarOneEdge({m_shared, YX_DIR_FORWARD});
  }

  inline static const _nw_curv kDisplaced = nurbs::Line({10.2, 0, 0.3}, {10.2, 10, 0.3});

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  _YX_EDGE* m_shared = nullptr;
  _YX_FACE* m_floor = nullptr;
  _YX_FACE* m_wall = nullptr;
};

// The healing polls for a cancel before each edge, and a cancel there leaves the edge as it was.
TEST_F(Recalc, ACancelBeforeAnEdgeLeavesItAsItWas) {
  {
    const Host host(0);
    EXPECT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Rterminal}, m_model, true, false, {}), -1);
    EXPECT_EQ(host.polls(), 1);
    EXPECT_EQ(CurveOf(m_shared)->controlPoints(), kDisplaced.controlPoints());
  }
  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Rterminal}, m_model, true, false, {}), 0);
  EXPECT_TRUE(IsNear(CurveOf(m_shared)->PointAt(0.5), Vec3{10, 5, 0}, 1e-3));
}

TEST_F(Recalc, AnEdgeIsRebuiltWhereItsFacesMeetAndEndsAtItsVertices) {
  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Rterminal}, m_model, true, false, {}), 0);
  EXPECT_NETWORK_SOUND(m_model);
  for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    EXPECT_TRUE(IsNear(CurveOf(m_shared)->PointAt(t), Vec3{10, 10 * t, 0}, 1e-3)) << t;
  }
  EXPECT_EQ(AttributeCount(m_body, YX_ATTR_FORBID_CHANGE), 0U);
}

TEST_F(Recalc, EdgesBesideLockedFacesStayAndTheLocksGoAfterwards) {
  const Vec3 before = CurveOf(m_shared)->PointAt(0.5);
  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Rterminal}, m_model, true, false, {m_wall}),
            0);
  EXPECT_TRUE(IsNear(CurveOf(m_shared)->PointAt(0.5), before, 1e-12));
  // The kinds asked for decide as well.
  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Border}, m_model, true, false, {}), 0);
  EXPECT_TRUE(IsNear(CurveOf(m_shared)->PointAt(0.5), before, 1e-12));
  EXPECT_EQ(AttributeCount(m_body, YX_ATTR_FORBID_CHANGE), 0U);
  EXPECT_EQ(AttributeCount(m_body, YX_ATTR_FORBID_CHANGE_RELATED), 0U);

  // Marks left by someone else are refused, and stay theirs.
  _YX_ATTR* foreign = nullptr;
  ASSERT_EQ(yx_CreateAttribute(0, YX_ATTR_FORBID_CHANGE, m_body, &foreign), 0);
  _YX_FACE* other =
      NewFace(PlaneThrough({0, 0, 5}, {1, 0, 0}, {0, 1, 0}), {NewPolygon({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}})});
  EXPECT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), {BoundaryEdge::Rterminal}, m_model, true, false, {other}),
            99);
  EXPECT_EQ(AttributeCount(m_body, YX_ATTR_FORBID_CHANGE), 1U);
}

TEST_F(Recalc, HealingKeepsMarkedElementsAndProjectsAnEdgeOfOneFace) {
  ASSERT_EQ(yx_MarkForbidChangeFace(m_wall), 0);
  ASSERT_EQ(yx_SetForbidChangeAttrRelatedElemInBody(m_body), 0);
  EXPECT_TRUE(yx_IsForbidChangeElement(m_shared));
  const Vec3 before = CurveOf(m_shared)->PointAt(0.5);
  EXPECT_EQ(hl_Heal1Edge(m_tolerances.data(), m_shared), 0);
  EXPECT_TRUE(IsNear(CurveOf(m_shared)->PointAt(0.5), before, 1e-12));
  ASSERT_EQ(yx_RemoveForbidChangeAttrRelatedElemInBody(m_body), 0);
  EXPECT_FALSE(yx_IsForbidChangeElement(m_shared));

  // Once the wall is gone the edge has the floor alone, and is laid onto it.
  ASSERT_EQ(yx_delfac(0, m_wall), 0);
  EXPECT_EQ(hl_Heal1Edge(m_tolerances.data(), m_shared), 0);
  EXPECT_NEAR(CurveOf(m_shared)->PointAt(0.5).z, 0.0, 1e-6);
  EXPECT_EQ(hl_Heal1Edge(m_tolerances.data(), nullptr), 1);
}

TEST_F(Recalc, AnEdgeStaysWhereTheSurfaceOfOneOfItsFacesEndsShortOfIt) {
  // Two faces that meet along the x axis at 6 degrees, as neighbours on a smooth surface do. The surface of the
  // first ends at x = 8, 2 short of the shared edge's end; laid onto it, the edge would run along its border there.
  constexpr double kAngle = 6 * std::numbers::pi / 180;
  const Vec3 across = {0, std::cos(kAngle), std::sin(kAngle)};
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({10, 0, 0});
  _YX_VERTEX* c = NewVertex({10, -4, 0});
  _YX_VERTEX* d = NewVertex({0, -4, 0});
  _YX_VERTEX* e = NewVertex(4.0 * across);
  _YX_VERTEX* f = NewVertex(Vec3{10, 0, 0} + 4.0 * across);
  _YX_EDGE* shared = NewLine(a, b);
  NewFace(PlaneThrough({4, -2, 0}, {1, 0, 0}, {0, 1, 0}, 4),
          {{{shared, YX_DIR_AGAINST}, {NewLine(a, d)}, {NewLine(d, c)}, {NewLine(c, b)}}});
  NewFace(PlaneThrough({5, 0, 0}, {1, 0, 0}, across), {{{shared}, {NewLine(b, f)}, {NewLine(f, e)}, {NewLine(e, a)}}});

  ASSERT_EQ(hl_Heal1Edge(m_tolerances.data(), shared), 0);
  // The ends stay at the vertices, and the line between them straight.
  for (const double t : {0.0, 0.5, 0.9, 1.0}) {
    EXPECT_TRUE(IsNear(CurveOf(shared)->PointAt(t), Vec3{10 * t, 0, 0}, 1e-6)) << t;
  }
}

TEST_F(Recalc, AnEdgeBetweenSurfacesThatDoNotMeetIsNotMovedFartherOffTheFartherOfThem) {
  // Two faces fitted apart, whose planes run side by side 1 apart, with their shared edge at a height. Laid onto each
  // in turn, the edge would end on the upper plane, 1 off the lower one. Halfway between them it lies 0.5 off each and
  // stays; below both its largest gap, 1.5, shrinks to 1, and it is taken though it goes farther off the lower plane.
  struct Case {
    double height, lowerGap, upperGap;
  };
  for (const Case& c : {Case{0.5, 0.5, 0.5}, Case{-0.5, 1.0, 0.0}}) {
    _YX_VERTEX* a = NewVertex({0, 0, c.height});
    _YX_VERTEX* b = NewVertex({10, 0, c.height});
    _YX_VERTEX* d = NewVertex({0, -4, 0});
    _YX_VERTEX* e = NewVertex({10, -4, 0});
    _YX_VERTEX* f = NewVertex({0, 4, 1});
    _YX_VERTEX* g = NewVertex({10, 4, 1});
    _YX_EDGE* shared = NewLine(a, b);
    const _nf_surf lower = PlaneThrough({5, 0, 0}, {1, 0, 0}, {0, 1, 0}, 20);
    const _nf_surf upper = PlaneThrough({5, 0, 1}, {1, 0, 0}, {0, 1, 0}, 20);
    NewFace(lower, {{{shared, YX_DIR_AGAINST}, {NewLine(a, d)}, {NewLine(d, e)}, {NewLine(e, b)}}});
    NewFace(upper, {{{shared}, {NewLine(b, g)}, {NewLine(g, f)}, {NewLine(f, a)}}});

    ASSERT_EQ(hl_Heal1Edge(m_tolerances.data(), shared), 0) << c.height;
    EXPECT_NEAR(nurbs::LargestGap(*CurveOf(shared), lower).foot.distance, c.lowerGap, 1e-9) << c.height;
    EXPECT_NEAR(nurbs::LargestGap(*CurveOf(shared), upper).foot.distance, c.upperGap, 1e-9) << c.height;
  }
}

TEST_F(Recalc, AnEdgeStaysWhereItsFeetOnItsSurfaceWouldTurnBack) {
  // An edge of a face on a cylinder of radius 5 about z, inside it at half its height. Seen from the axis, the hook
  // turns from 108 down to 72 degrees and back up to 135: its feet would run down the wall and back over themselves,
  // a curve that loops in the face's parameters, so that the face's loop would cross itself. The straight edge turns
  // one way only, and is laid onto the wall.
  const _nf_surf wall = AboutZ(nurbs::kCylinder, {0, 0, 0}, 5, {0, 10});
  struct Case {
    std::vector<Vec3> points;
    bool laidOnto;
  };
  for (const Case& c :
       {Case{{{-1, 3, 5}, {1, 3, 5}, {-1, 1, 5}}, false}, Case{{{-1, 3, 5}, {0, 3, 5}, {1, 3, 5}}, true}}) {
    const _nw_curv curve = nurbs::Interpolate(c.points, std::array{0.0, 0.5, 1.0});
    _YX_VERTEX* start = NewVertex(c.points.front());
    _YX_VERTEX* end = NewVertex(c.points.back());
    _YX_EDGE* edge = NewEdge(curve, start, end);
    NewFace(wall, {{{edge}, {NewLine(end, start)}}});

    ASSERT_EQ(hl_Heal1Edge(m_tolerances.data(), edge), 0) << c.laidOnto;
    const double gap = nurbs::LargestGap(*CurveOf(edge), wall).foot.distance;
    if (c.laidOnto) {
      EXPECT_LT(gap, m_tolerances[YX_TOL_APPROXIMATION]);
    } else {
      EXPECT_EQ(CurveOf(edge)->controlPoints(), curve.controlPoints());
    }
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), 0) << c.laidOnto;
  }
}

TEST_F(Recalc, AnIslandWhoseSidesAllMeetOneFaceKeepsThemWhereTheyWouldRunAlongEachOther) {
  // An island on a plane at 60 degrees to the floor round it, between two vertices near the line where the planes
  // meet; the lower one lies a little off it. Rebuilt where the faces meet, both sides would lie on that line, and the
  // island and the floor round it would bound nothing. Lines from the island's vertices to the floor's sides split the
  // floor in two halves.
  constexpr double kAngle = 60 * std::numbers::pi / 180;
  const Vec3 start = {0.05, 0, 0};
  const auto side = [&](double x) {
    const std::array<Vec3, 3> points = {{start, {x, 2, 0}, {0, 4, 0}}};
    return nurbs::Interpolate(points, std::array{0.0, 0.5, 1.0});
  };
  _YX_VERTEX* bottom = NewVertex(start);
  _YX_VERTEX* top = NewVertex({0, 4, 0});
  _YX_VERTEX* south = NewVertex({0, -6, 0});
  _YX_VERTEX* north = NewVertex({0, 6, 0});
  _YX_EDGE* right = NewEdge(side(1), bottom, top);
  _YX_EDGE* left = NewEdge(nurbs::Reversed(side(-1)), top, bottom);
  _YX_EDGE* below = NewLine(south, bottom);
  _YX_EDGE* above = NewLine(top, north);
  const _nf_surf floor = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 8);
  _YX_VERTEX* corners[4] = {NewVertex({6, -6, 0}), NewVertex({6, 6, 0}), NewVertex({-6, 6, 0}), NewVertex({-6, -6, 0})};
  NewFace(floor, {{{NewLine(south, corners[0])},
                   {NewLine(corners[0], corners[1])},
                   {NewLine(corners[1], north)},
                   {above, YX_DIR_AGAINST},
                   {right, YX_DIR_AGAINST},
                   {below, YX_DIR_AGAINST}}});
  NewFace(floor, {{{below},
                   {left, YX_DIR_AGAINST},
                   {above},
                   {NewLine(north, corners[2])},
                   {NewLine(corners[2], corners[3])},
                   {NewLine(corners[3], south)}}});
  NewFace(PlaneThrough({0, 2, 0}, {std::cos(kAngle), 0, std::sin(kAngle)}, {0, 1, 0}, 8), {{{right}, {left}}});

  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), std::vector<_YX_EDGE*>{right, left, below, above}), 0);
  EXPECT_TRUE(IsNear(CurveOf(right)->PointAt(0.5), Vec3{1, 2, 0}, 1e-9));
  EXPECT_TRUE(IsNear(CurveOf(left)->PointAt(0.5), Vec3{-1, 2, 0}, 1e-9));
  // The vertex that was moved onto the line is given back, and every edge there, of the floor too, ends at it.
  Vec3 given;
  ASSERT_EQ(yx_GetVertexGeometry(bottom, given), 0);
  EXPECT_TRUE(IsNear(given, start, 1e-12));
  EXPECT_TRUE(IsNear(CurveOf(below)->end(), start, 1e-12));
  EXPECT_TRUE(IsNear(CurveOf(right)->start(), start, 1e-12));
  EXPECT_TRUE(IsNear(CurveOf(left)->end(), start, 1e-12));
}

TEST_F(Recalc, AFaceWhoseRecomputedEdgesWouldCrossKeepsThemAsTheyWere) {
  // A strip 4 by 1 in the floor z = 0, whose long side along y = 0 it shares with an upright wall through the line
  // y = x / 2. Rebuilt where the two meet, that side would run up the diagonal and across the strip's far side, and its
  // far vertex would go with it, so that the strip's loop crossed itself: the side and its vertices stay.
  const Vec3 far = {4, 0, 0};
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex(far);
  _YX_VERTEX* c = NewVertex({4, 1, 0});
  _YX_VERTEX* d = NewVertex({0, 1, 0});
  _YX_VERTEX* e = NewVertex({4, 0, 2});
  _YX_VERTEX* f = NewVertex({0, 0, 2});
  _YX_EDGE* side = NewLine(a, b);
  _YX_EDGE* across = NewLine(b, c);
  _YX_EDGE* up = NewLine(e, b);
  const _nw_curv before = *CurveOf(side);
  NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {{{side}, {across}, {NewLine(c, d)}, {NewLine(d, a)}}});
  NewFace(PlaneThrough({0, 0, 0}, Normalized(Vec3{2, 1, 0}), {0, 0, 1}),
          {{{side, YX_DIR_AGAINST}, {NewLine(a, f)}, {NewLine(f, e)}, {up}}});
  ASSERT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), 0);

  ASSERT_EQ(MhwReverseUtil::RecalcEdge(m_tolerances.data(), std::vector<_YX_EDGE*>{side}), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), 0);
  EXPECT_EQ(CurveOf(side)->controlPoints(), before.controlPoints());
  Vec3 given;
  ASSERT_EQ(yx_GetVertexGeometry(b, given), 0);
  EXPECT_TRUE(IsNear(given, far, 1e-12));
  // The other edges there, of the strip and of the wall, end at the vertex again.
  EXPECT_TRUE(IsNear(CurveOf(across)->start(), far, 1e-12));
  EXPECT_TRUE(IsNear(CurveOf(up)->end(), far, 1e-12));
}

TEST_F(Recalc, ACurveThroughThePolylineFollowsTheDirectionOfItsKernelEdge) {
  MhwPolyline polyline;
  for (int i = 0; i <= kColumns; ++i) polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(i)));
  long id = -1;
  long created[2] = {-1, -1};
  ASSERT_EQ(
      m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0, BoundaryEdge::Spring, -1, kNone,
                                             kDivided, kNoRegions, kNone, id, created, false, false, false, false),
      0);
  // The boundary edge now runs the other way along its kernel edge.
  BoundaryEdge& edge = m_model.ModifyBoundaryEdge(static_cast<int>(id));
  _YX_EDGE* kernelEdge = edge.GetZarEdgeArray()[0].GetEdge();
  MhwPolyline reversed = polyline;
  reversed.Reverse();
  edge.SetPolyline(m_model, reversed);
  edge.SetZarOneEdge({kernelEdge, YX_DIR_AGAINST});
  ASSERT_EQ(MhwReverseUtil::ReplaceBrepEdgeGeometryByPolyline(m_tolerances.data(), m_model), 0);
  EXPECT_TRUE(IsNear(CurveOf(kernelEdge)->start(), Vec3{0, 0, 0}, 1e-6));
  EXPECT_TRUE(IsNear(CurveOf(kernelEdge)->end(), Vec3{4, 0, 0}, 1e-6));
}

TEST_F(Recalc, TheInputsOfARegionsSurfaceComeFromItsLoopAndTheFilletsAlongIt) {
  // A square region 3 with the rims of fillet 0 on two sides, the fillet's front between them, and a border edge.
  const std::vector<std::vector<int>> sides = {
      {0, 1, 2, 3, 4}, {4, 9, 14, 19, 24}, {24, 23, 22, 21, 20}, {20, 15, 10, 5, 0}};
  const BoundaryEdge::Type types[4] = {BoundaryEdge::Rterminal, BoundaryEdge::Fterminal, BoundaryEdge::Rterminal,
                                       BoundaryEdge::Spring};
  long previous = -1;
  long first = -1;
  MhwBaseRegion::Loop loop;
  for (int side = 0; side < 4; ++side) {
    MhwPolyline polyline;
    for (const int vertex : sides[side]) polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(vertex)));
    const long ends[2] = {previous, side == 3 ? first : -1};
    long id = -1;
    long created[2] = {-1, -1};
    ASSERT_EQ(m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0, types[side], -1, ends, kDivided,
                                                     kNoRegions, kNone, id, created, false, false, false, false),
              0);
    if (side == 0) first = created[0];
    previous = created[1];
    BoundaryEdge& edge = m_model.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetRegion(0, MhwReverseDataDef::RegionType_BaseRegion, 3);
    edge.SetRegion(1, side == 3 ? MhwReverseDataDef::RegionType_BaseRegion : MhwReverseDataDef::RegionType_Fillet,
                   side == 3 ? 7 : 0);
    loop.push_back({static_cast<std::int32_t>(id), true});
  }
  MhwReverseData::Trace trace;
  for (const double radius : {2.0, 0.8}) {
    MhwReverseData::Section section;
    section.SetRadius(radius);
    trace.AddSectionForward(section);
  }
  m_model.ModifyTraceArray().push_back(trace);
  MhwFillet fillet;
  fillet.SetID(0);
  fillet.SetTraceID(0);
  fillet.AddSectionIDInTrace(0);
  fillet.AddSectionIDInTrace(1);
  m_model.ModifyFilletArray().push_back(fillet);
  MhwBaseRegion region(3);
  region.SetBoundaryEdgeIDDirArray({loop});

  std::vector<_fw_vec> ends;
  std::vector<_fw_vec> corners;
  double offset = 0.0;
  ASSERT_EQ(MhwReverseUtil::CollectFilletInfo(m_model, region, m_model.GetBoundaryEdgeArray(), ends, corners, offset),
            0);
  EXPECT_NEAR(offset, 0.4, 1e-12);
  // Straight curves add no corners beyond the ends of the edges.
  EXPECT_EQ(corners.size(), 8U);
  ASSERT_EQ(ends.size(), 2U);
  EXPECT_TRUE(IsNear(ends[0], Vec3{4, 0, 0}, 1e-6));
  EXPECT_TRUE(IsNear(ends[1], Vec3{4, 4, 0}, 1e-6));

  // With the border turned into a rim of the same fillet, the front has no other region beyond its rims.
  m_model.ModifyBoundaryEdge(loop[3].GetBoundaryEdgeID()).SetType(BoundaryEdge::Rterminal);
  m_model.ModifyBoundaryEdge(loop[3].GetBoundaryEdgeID()).SetRegion(1, MhwReverseDataDef::RegionType_Fillet, 0);
  ends.clear();
  ASSERT_EQ(MhwReverseUtil::CollectFilletInfo(m_model, region, m_model.GetBoundaryEdgeArray(), ends, corners, offset),
            0);
  EXPECT_TRUE(ends.empty());
}

TEST_F(Recalc, ARegionWithoutAMeshOrWithoutLoopsAndFewTrianglesGetsNoSurface) {
  const MhwReverseSettings settings;
  m_model.CreateBaseRegion();
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::CreateBaseSurfaceFromBaseRegion(m_tolerances.data(), 0.1, settings, m_model, 0), 1);
  EXPECT_TRUE(log.Contains("invalid input"));
  // 98 triangles and no loop.
  m_model.ModifyBaseRegion(0).m_pWDMTNew.SetData(new tbx::TbmTriangleSet(MeshOf(Grid(7, 7))));
  EXPECT_EQ(MhwReverseUtil::CreateBaseSurfaceFromBaseRegion(m_tolerances.data(), 0.1, settings, m_model, 0), 1);
  EXPECT_TRUE(m_model.GetBaseRegion(0).GetZarFaceArray().empty());
  EXPECT_NE(m_model.GetBaseRegion(0).m_pWDMTNew.GetData(), nullptr);
}

}  // namespace
