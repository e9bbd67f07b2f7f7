#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"

using namespace mhtest;
using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Use = MhwBaseRegion::BoundaryEdgeIDDir;
using EdgeSet = std::set<_YX_EDGE*, HandleLess>;

namespace {

constexpr long kNone[2] = {-1, -1};
constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
constexpr MhwReverseDataDef::RegionType kNoRegions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                         MhwReverseDataDef::RegionType_NotDefined};

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const auto& [edge, direction] : sides) sequence.AddEdge({edge, direction});
  return sequence;
}

Sides Reversed(Sides sides) {
  std::ranges::reverse(sides);
  for (Side& side : sides) side.direction = -side.direction;
  return sides;
}

double AreaOf(_YX_LOOP* loop) {
  double area = 0.0;
  EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
  return area;
}

long KindOf(_YX_LOOP* loop) { return Get(yx_GetLoopType, loop); }

std::vector<_YX_LOOP*> LoopsOf(const _YX_FACE* face) { return List(yx_GetFaceAllLoop, face); }

long FaceCount(const _YX_EDGE* edge) { return static_cast<long>(List(yx_GetEdgeAllFace, edge).size()); }

/// The edges that exactly one of the faces uses.
EdgeSet FreeEdgesOf(const std::vector<_YX_FACE*>& faces) {
  EdgeSet free;
  for (const _YX_FACE* face : faces) {
    for (_YX_EDGE* edge : List(yx_CollectAllEdgeInFace, face)) {
      if (FaceCount(edge) == 1) free.insert(edge);
    }
  }
  return free;
}

/// The body can be checked, written as a model file and deleted in whatever state an operation left it.
void ExpectBodyWritableAndDeletable(_YX_BODY*& body) {
  const ScratchFolder folder;
  const std::string path = folder / "body.wnf";
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &body, path.c_str()), 0);
  EXPECT_FALSE(ReadFile(path).empty());
  MhwReverseData::WriteDumpZarEdgeInBody("edges.txt", body);
  EXPECT_EQ(yx_DeleteBody(&body), 0);
}

// ---- Faces from loops of edges ----

class LoopFaces : public BrepTest {
 protected:
  std::array<double, 3> m_tolerancesArray = kKernelTolerances;
  const double* m_tolerances = m_tolerancesArray.data();
  _nf_surf m_plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
};

TEST_F(LoopFaces, TheLargerLoopOfTheSameSenseBecomesTheOuterOneFirstInItsFace) {
  const Sides outer = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides hole = NewPolygon({{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}});
  _YX_FACE* face = nullptr;
  _nf_surf* surface = &m_plane;
  // The hole is given first, and both turn counter-clockwise.
  ASSERT_EQ(MhwReverseUtil::AttachLoops2Surface(surface, {SequenceOf(hole), SequenceOf(outer)}, face), 0);
  ASSERT_NE(face, nullptr);

  const std::vector<_YX_LOOP*> loops = LoopsOf(face);
  ASSERT_EQ(loops.size(), 2U);
  EXPECT_NEAR(AreaOf(loops[0]), 100.0, 1e-6);
  EXPECT_NEAR(AreaOf(loops[1]), -4.0, 1e-6);
  EXPECT_EQ(KindOf(loops[0]), 0);
  EXPECT_EQ(KindOf(loops[1]), 1);
  for (_YX_LOOP* loop : loops) EXPECT_TRUE(IsClosedChain(loop));
}

TEST_F(LoopFaces, AClockwiseSingleLoopIsTurnedAndAnExistingFaceKeepsItsLoops) {
  const Sides square = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  _YX_FACE* face = nullptr;
  _nf_surf* surface = &m_plane;
  ASSERT_EQ(MhwReverseUtil::AttachLoops2Surface(surface, {SequenceOf(Reversed(square))}, face), 0);
  std::vector<_YX_LOOP*> loops = LoopsOf(face);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_NEAR(AreaOf(loops[0]), 16.0, 1e-6);

  // Added to the same face, a smaller loop inside becomes a hole, and the first loop stays first.
  const Sides hole = NewPolygon({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}});
  ASSERT_EQ(MhwReverseUtil::AttachLoops2Surface(surface, {SequenceOf(hole)}, face), 0);
  loops = LoopsOf(face);
  ASSERT_EQ(loops.size(), 2U);
  // The new loop is the only one given, so it is this call's outer loop and goes first.
  EXPECT_NEAR(AreaOf(loops[0]), 1.0, 1e-6);
}

TEST_F(LoopFaces, NoLoopsOrAnEmptyLoopAreRefusedAfterTheFaceIsMade) {
  _YX_FACE* face = nullptr;
  _nf_surf* surface = &m_plane;
  EXPECT_EQ(MhwReverseUtil::AttachLoops2Surface(surface, {}, face), 10);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(LoopsOf(face).empty());
  EXPECT_EQ(MhwReverseUtil::AttachLoops2Surface(surface, {ZarEdgeSequence()}, face), 12);
  ExpectBodyWritableAndDeletable(m_body);
}

TEST_F(LoopFaces, CurvesAtAVertexAreBentToEndThereAndTheirFarEndsStay) {
  _YX_VERTEX* centre = NewVertex({0, 0, 0});
  std::vector<_YX_EDGE*> spokes;
  for (const Vec3& tip : {Vec3{3, 0, 0}, Vec3{0, 3, 0}, Vec3{-3, -3, 0}})
    spokes.push_back(NewLine(centre, NewVertex(tip)));
  // The vertex moves off the ends of its curves.
  ASSERT_EQ(yx_ReplaceVertexGeometry(centre, Vec3{0.1, 0.2, 0.3}), 0);
  ASSERT_EQ(MhwReverseUtil::FitConnectedEdgeToVertex(centre), 0);
  for (_YX_EDGE* spoke : spokes) {
    const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, spoke);
    EXPECT_TRUE(IsNear(curve->start(), Vec3{0.1, 0.2, 0.3}, 1e-9));
    EXPECT_TRUE(IsNear(curve->end(), PointOf(Get(yx_GetEdgeEndVertex, spoke)), 1e-9));
  }
}

// ---- The mosaic of a base region ----

/// A 10 by 10 plate of unit cells, with a network of four boundary edges round it, counter-clockwise from the origin,
/// and a base region inside them.
class Mosaic : public BrepTest {
 protected:
  static constexpr int kSide = 10;

  Mosaic() : m_container(MeshOf(Grid(kSide, kSide))), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
    const std::vector<std::pair<int, int>> corners = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    std::vector<long> vertices(4, -1);
    for (int side = 0; side < 4; ++side) {
      const auto [i0, j0] = corners[side];
      const auto [i1, j1] = corners[(side + 1) % 4];
      MhwPolyline polyline;
      for (int k = 0; k <= kSide; ++k) {
        const int i = i0 + (i1 - i0) * k / kSide;
        const int j = j0 + (j1 - j0) * k / kSide;
        polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(j * (kSide + 1) + i)));
      }
      const long ends[2] = {vertices[side], side == 3 ? vertices[0] : -1};
      long edgeId = -1;
      long created[2] = {-1, -1};
      EXPECT_EQ(m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0, BoundaryEdge::Rterminal, -1,
                                                       ends, kDivided, kNoRegions, kNone, edgeId, created, true, false,
                                                       false, false),
                0);
      vertices[side] = created[0];
      vertices[(side + 1) % 4] = created[1];
    }
    MhwBaseRegion& parent = m_model.CreateBaseRegion();
    parent.SetBoundaryEdgeIDDirArray({{{0, true}, {1, true}, {2, true}, {3, true}}});
  }

  std::vector<_YX_EDGE*> KernelEdgesOf(long id) const {
    std::vector<_YX_EDGE*> edges;
    for (const ZarEdgeDir& directed : m_model.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray()) {
      edges.push_back(directed.GetEdge());
    }
    return edges;
  }

  EdgeSet NetworkKernelEdges() const {
    EdgeSet edges;
    for (long id = 0; id < 4; ++id) {
      for (_YX_EDGE* edge : KernelEdgesOf(id)) edges.insert(edge);
    }
    return edges;
  }

  /// A sub-region whose loop names boundary edges carried by the given kernel edges, one each.
  long AddSubRegion(const std::vector<_YX_EDGE*>& edges) {
    MhwBaseRegion::Loop loop;
    for (_YX_EDGE* edge : edges) {
      const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Spring);
      m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetZarOneEdge({edge, YX_DIR_FORWARD});
      loop.push_back({static_cast<std::int32_t>(id), true});
    }
    MhwBaseRegion& region = m_model.CreateBaseRegion();
    region.SetBoundaryEdgeIDDirArray({loop});
    return region.GetID();
  }

  long Connect(const std::vector<_YX_FACE*>& faces, const std::vector<long>& subRegions) {
    m_model.ModifyBaseRegion(0).SetZarFaceArray(faces, 0);
    return MhwReverseUtil::ConnectMosaicFaceBoundary(m_tolerances.data(), m_model, m_model.ModifyBaseRegion(0),
                                                     subRegions, 0);
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  _nf_surf m_plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
};

TEST_F(Mosaic, TwoFacesTilingTheRegionEndUpOnTheNetworksEdges) {
  // Two rectangles a little inside the region, sharing the edge x = 5.
  _YX_VERTEX* v[6] = {NewVertex({0.2, 0.2, 0}), NewVertex({5, 0.2, 0}), NewVertex({9.8, 0.2, 0}),
                      NewVertex({9.8, 9.8, 0}), NewVertex({5, 9.8, 0}), NewVertex({0.2, 9.8, 0})};
  _YX_EDGE* bottomLeft = NewLine(v[0], v[1]);
  _YX_EDGE* bottomRight = NewLine(v[1], v[2]);
  _YX_EDGE* right = NewLine(v[2], v[3]);
  _YX_EDGE* topRight = NewLine(v[3], v[4]);
  _YX_EDGE* topLeft = NewLine(v[4], v[5]);
  _YX_EDGE* left = NewLine(v[5], v[0]);
  _YX_EDGE* middle = NewLine(v[1], v[4]);
  _YX_FACE* leftFace = NewFace(m_plane, {{{bottomLeft}, {middle}, {topLeft}, {left}}});
  _YX_FACE* rightFace = NewFace(m_plane, {{{bottomRight}, {right}, {topRight}, {middle, YX_DIR_AGAINST}}});
  const long leftRegion = AddSubRegion({bottomLeft, middle, topLeft, left});
  const long rightRegion = AddSubRegion({bottomRight, right, topRight});
  EXPECT_NETWORK_SOUND(m_model);

  ASSERT_EQ(Connect({leftFace, rightFace}, {leftRegion, rightRegion}), 0);
  EXPECT_NETWORK_SOUND(m_model);

  // The bottom and the top were split where the middle edge meets them; the sides were not.
  EXPECT_EQ(KernelEdgesOf(0).size(), 2U);
  EXPECT_EQ(KernelEdgesOf(1).size(), 1U);
  EXPECT_EQ(KernelEdgesOf(2).size(), 2U);
  EXPECT_EQ(KernelEdgesOf(3).size(), 1U);
  EXPECT_EQ(FreeEdgesOf({leftFace, rightFace}), NetworkKernelEdges());
  EXPECT_EQ(FaceCount(middle), 2);

  // The middle edge now runs between the network's new vertices, and its curve ends at them.
  _YX_VERTEX* split = Get(yx_GetEdgeEndVertex, KernelEdgesOf(0)[0]);
  EXPECT_EQ(Get(yx_GetEdgeStartVertex, KernelEdgesOf(0)[1]), split);
  EXPECT_EQ(Get(yx_GetEdgeStartVertex, middle), split);
  EXPECT_TRUE(IsNear(PointOf(split), Vec3{5, 0, 0}, 1e-6));
  EXPECT_TRUE(IsNear(Get(yx_GetEdgeGeometryPtr, middle)->start(), Vec3{5, 0, 0}, 1e-9));
  EXPECT_TRUE(IsNear(Get(yx_GetEdgeGeometryPtr, middle)->end(), Vec3{5, 10, 0}, 1e-9));

  // Each face keeps one closed loop that covers its half of the region.
  for (_YX_FACE* face : {leftFace, rightFace}) {
    const std::vector<_YX_LOOP*> loops = LoopsOf(face);
    ASSERT_EQ(loops.size(), 1U);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    EXPECT_NEAR(AreaOf(loops[0]), 50.0, 1e-6);
  }

  // The sub-regions' edges that no face uses any more are gone, and their loops no longer name them.
  const std::vector<BoundaryEdge>& edges = m_model.GetBoundaryEdgeArray();
  long removed = 0;
  for (const BoundaryEdge& edge : edges) removed += edge.IsInvalid() ? 1 : 0;
  EXPECT_EQ(removed, 6);
  ASSERT_EQ(m_model.GetBaseRegion(static_cast<int>(leftRegion)).GetBoundaryEdgeIDDirArrayArray()[0].size(), 1U);
  EXPECT_EQ(KernelEdgesOf(m_model.GetBaseRegion(static_cast<int>(leftRegion))
                              .GetBoundaryEdgeIDDirArrayArray()[0][0]
                              .GetBoundaryEdgeID()),
            std::vector<_YX_EDGE*>{middle});
  // The network's edges were marked for the final stitch before they were split, and their halves took the marks.
  std::vector<_YX_EDGE*> marked;
  m_model.CollectStitchEdges(&marked);
  const EdgeSet markedSet(marked.begin(), marked.end());
  for (_YX_EDGE* edge : NetworkKernelEdges()) EXPECT_EQ(markedSet.count(edge), 1U);
  ExpectBodyWritableAndDeletable(m_body);
}

TEST_F(Mosaic, AJunctionTooFarFromTheBoundaryStaysUnstitched) {
  // The middle edge stops far short of the top.
  _YX_VERTEX* v[6] = {NewVertex({0.2, 0.2, 0}), NewVertex({5, 0.2, 0}), NewVertex({9.8, 0.2, 0}),
                      NewVertex({9.8, 6, 0}),   NewVertex({5, 6, 0}),   NewVertex({0.2, 6, 0})};
  _YX_EDGE* middle = NewLine(v[1], v[4]);
  _YX_FACE* leftFace =
      NewFace(m_plane, {{{NewLine(v[0], v[1])}, {middle}, {NewLine(v[4], v[5])}, {NewLine(v[5], v[0])}}});
  _YX_FACE* rightFace = NewFace(
      m_plane, {{{NewLine(v[1], v[2])}, {NewLine(v[2], v[3])}, {NewLine(v[3], v[4])}, {middle, YX_DIR_AGAINST}}});
  const CapturedLog log;
  ASSERT_EQ(Connect({leftFace, rightFace}, {}), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(log.Contains("MosaicLargeGap"));
  EXPECT_TRUE(log.Contains("!apzTerminalVtx[k]"));
  // Only the bottom was split, and the faces keep their own edges.
  EXPECT_EQ(KernelEdgesOf(0).size(), 2U);
  EXPECT_EQ(KernelEdgesOf(2).size(), 1U);
  EXPECT_EQ(FreeEdgesOf({leftFace, rightFace}).size(), 6U);
  ExpectBodyWritableAndDeletable(m_body);
}

TEST_F(Mosaic, FacesWithoutAnyJunctionAreRefusedAndOneSuchFaceTakesTheRegionsLoop) {
  // Both faces lie on edges that a face outside the mosaic uses too, so no free edge is found.
  const Sides square = NewPolygon({{0.2, 0.2, 0}, {9.8, 0.2, 0}, {9.8, 9.8, 0}, {0.2, 9.8, 0}});
  _YX_FACE* inside = NewFace(m_plane, {square});
  NewFace(m_plane, {Reversed(square)});
  const CapturedLog log;
  EXPECT_EQ(Connect({inside, inside}, {}), 2);
  EXPECT_TRUE(log.Contains("not free edge!"));

  ASSERT_EQ(Connect({inside}, {}), 0);
  EXPECT_NETWORK_SOUND(m_model);
  const std::vector<_YX_LOOP*> loops = LoopsOf(inside);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_NEAR(AreaOf(loops[0]), 100.0, 1e-6);
  const std::vector<_YX_EDGE*> edges = List(yx_CollectAllEdgeInFace, inside);
  EXPECT_EQ(EdgeSet(edges.begin(), edges.end()), NetworkKernelEdges());
  ExpectBodyWritableAndDeletable(m_body);
}

TEST_F(Mosaic, APlaneRegionGetsItsFaceOnTheNetworksEdges) {
  m_model.ModifyBaseRegion(0).m_pWDMTNew.SetData(new tbx::TbmTriangleSet(m_container));
  const MhwReverseSettings settings;
  ASSERT_EQ(MhwReverseUtil::CreateBaseSurfaceFromBaseRegion(m_tolerances.data(), 0.1, settings, m_model, 0), 0);
  EXPECT_NETWORK_SOUND(m_model);
  const std::vector<_YX_FACE*>& faces = m_model.GetBaseRegion(0).GetZarFaceArray();
  ASSERT_EQ(faces.size(), 1U);
  EXPECT_EQ(m_model.GetBaseRegion(0).m_pWDMTNew.GetData(), nullptr);
  const std::vector<_YX_LOOP*> loops = LoopsOf(faces[0]);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_NEAR(std::fabs(AreaOf(loops[0])), 100.0, 1e-3);
  EXPECT_EQ(FreeEdgesOf(faces), NetworkKernelEdges());
}

// ---- Dividing kernel edges in sequences ----

TEST_F(LoopFaces, ADividedEdgeGivesWayToItsHalvesInTheDirectionOfEachUse) {
  const Sides square = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  _YX_EDGE* edge = square[0].edge;
  std::vector<std::vector<ZarEdgeSequence>> loops = {{ZarEdgeSequence({{edge, YX_DIR_FORWARD}})},
                                                     {ZarEdgeSequence({{edge, YX_DIR_FORWARD}})}};
  std::vector<ZarEdgeSequence> flat = {SequenceOf(Reversed(square))};
  _YX_EDGE* halves[2] = {nullptr, nullptr};

  // Missing from one container, it is not divided.
  std::vector<ZarEdgeSequence> other = {SequenceOf({square[1]})};
  EXPECT_EQ(MhwReverseUtil::DivideEdgeWithMaintainance(m_tolerances, loops, other, edge, 0.25, halves), 1);
  EXPECT_NE(Get(yx_GetEdgeGeometryPtr, edge), nullptr);

  ASSERT_EQ(MhwReverseUtil::DivideEdgeWithMaintainance(m_tolerances, loops, flat, edge, 0.25, halves), 0);
  EXPECT_TRUE(IsNear(PointOf(Get(yx_GetEdgeEndVertex, halves[0])), Vec3{1, 0, 0}, 1e-9));
  for (const std::vector<ZarEdgeSequence>& loop : loops) {
    ASSERT_EQ(loop[0].size(), 2U);
    EXPECT_EQ(loop[0][0], ZarEdgeDir(halves[0], YX_DIR_FORWARD));
    EXPECT_EQ(loop[0][1], ZarEdgeDir(halves[1], YX_DIR_FORWARD));
  }
  ASSERT_EQ(flat[0].size(), 5U);
  EXPECT_EQ(flat[0][3], ZarEdgeDir(halves[1], YX_DIR_AGAINST));
  EXPECT_EQ(flat[0][4], ZarEdgeDir(halves[0], YX_DIR_AGAINST));
  EXPECT_TRUE(flat[0].IsValidLoop());
}

}  // namespace
