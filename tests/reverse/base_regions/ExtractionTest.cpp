#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>

#include "NetworkFixture.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhUnionFind.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvExtractBaseRegion.h"
#include "reverse/RvMergeBoundaryEdges.h"
#include "reverse/RvRecoverBaseSurface.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

class BoxExtraction : public Extraction {
 protected:
  BoxExtraction() : Extraction(Box({2, 2, 2}, 2)) {}

  /// A boundary edge along each of the box's twelve edges.
  void AddBoxEdges() {
    const std::vector<Vec3> corners = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                       {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& [a, b] : edges) ASSERT_GE(Create(Along(corners[a], corners[b], true)), 0);
  }
};

TEST_F(BoxExtraction, CutsTheBoxIntoItsSixSidesOfOneLoopOfFourEdges) {
  AddBoxEdges();
  EXPECT_NETWORK_SOUND(m_model);
  const int vertexCount = m_mesh.GetPointNum();
  const int triangleCount = m_mesh.GetTriangleNum();

  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_NETWORK_SOUND(m_model);
  // The caller's mesh is as it was.
  EXPECT_EQ(m_mesh.GetPointNum(), vertexCount);
  EXPECT_EQ(m_mesh.GetTriangleNum(), triangleCount);

  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 6U);
  double area = 0.0;
  for (const MhwBaseRegion& region : m_model.GetBaseRegionArray()) {
    ASSERT_EQ(region.GetBoundaryEdgeIDDirArrayArray().size(), 1U);
    EXPECT_EQ(region.GetBoundaryEdgeIDDirArrayArray().front().size(), 4U);
    ASSERT_NE(region.m_pWDMTNew.GetData(), nullptr);
    // Every side of the box, halved at the edges' middles: four squares of two triangles each, twice over.
    EXPECT_EQ(region.m_pWDMTNew.GetData()->GetValidTriangleCount(), 16);
    EXPECT_NEAR(AreaOf(region.m_pWDMTNew.GetData()), 4.0, kArea);
    area += AreaOf(region.m_pWDMTNew.GetData());
  }
  EXPECT_NEAR(area, 24.0, kArea);
  // Each edge lies between two different sides, one on each of its own sides.
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    EXPECT_GE(edge.GetRegionID(0), 0);
    EXPECT_GE(edge.GetRegionID(1), 0);
    EXPECT_NE(edge.GetRegionID(0), edge.GetRegionID(1));
  }
  EXPECT_TRUE(m_model.GetErrorRegionId().empty());
}

// The extraction polls once the mesh is divided, once it is grouped and before each region's loops: a request at the
// first poll leaves the model without regions, and without one each of the six sides is polled for.
TEST_F(BoxExtraction, AnswersACancelBeforeTheRegionsAndPollsForEach) {
  AddBoxEdges();
  long lost = -1;
  {
    const Host host(0);
    EXPECT_EQ(Extract(&lost), -1);
    EXPECT_EQ(host.polls(), 1);
    EXPECT_TRUE(m_model.GetBaseRegionArray().empty());
  }
  const Host host;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(m_model.GetBaseRegionArray().size(), 6U);
  EXPECT_GE(host.polls(), 6);
}

// A closed part that no boundary edge reaches is a smooth surface without loops, as a ring is; it was dropped, and
// the part got no face.
TEST_F(BoxExtraction, GivesAClosedPartWithoutBoundaryEdgesOneRegionWithoutLoopsAndLosesNothing) {
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 1U);
  const MhwBaseRegion& region = m_model.GetBaseRegionArray().front();
  EXPECT_TRUE(region.GetBoundaryEdgeIDDirArrayArray().empty());
  ASSERT_NE(region.m_pWDMTNew.GetData(), nullptr);
  EXPECT_EQ(region.m_pWDMTNew.GetData()->GetValidTriangleCount(), m_mesh.GetTriangleNum());
  EXPECT_NEAR(AreaOf(region.m_pWDMTNew.GetData()), 24.0, kArea);
  EXPECT_EQ(Extract(nullptr), 0);
}

/// The box squeezed onto the x axis: closed as before, with every triangle of no area.
Shape BoxOnALine() {
  Shape shape = Box({2, 2, 2}, 2);
  for (Vec3& point : shape.points) point = {point.x, 0, 0};
  return shape;
}

class LineExtraction : public Extraction {
 protected:
  LineExtraction() : Extraction(BoxOnALine()) {}
};

// A closed part without area is no surface: it gives no region, where the face stage spent seconds failing on it.
TEST_F(LineExtraction, GivesAClosedPartWithoutAreaNoRegionAndLosesNothing) {
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(m_model.GetBaseRegionArray().empty());
}

class PlateExtraction : public Extraction {
 protected:
  PlateExtraction() : Extraction(Grid(4, 4)) {}

  /// The outline of the plate, one edge a side, leaving out the side given.
  void MakeOutline(int missing = -1) {
    const std::vector<Vec3> corners = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (int side = 0; side < 4; ++side) {
      if (side == missing) continue;
      ASSERT_GE(Create(Along(corners[side], corners[(side + 1) % 4], false)), 0);
    }
  }

  /// The square (1, 1)-(3, 3) as one closed edge, through the middles of the mesh edges along it.
  void MakeClosedSquare(const RegionType (&regions)[2] = {kBase, kBase}) {
    MhwPolyline square = Along({1, 1, 0}, {3, 1, 0}, true);
    for (const auto& [from, to] :
         {std::pair<Vec3, Vec3>{{3, 1, 0}, {3, 3, 0}}, {{3, 3, 0}, {1, 3, 0}}, {{1, 3, 0}, {1, 1, 0}}}) {
      square.Concatenate(Along(from, to, true));
    }
    ASSERT_GE(Create(square, regions), 0);
  }

  /// The regions by their number of loops.
  std::map<std::size_t, const MhwBaseRegion*> ByLoops() const {
    std::map<std::size_t, const MhwBaseRegion*> regions;
    for (const MhwBaseRegion& region : m_model.GetBaseRegionArray()) {
      regions[region.GetBoundaryEdgeIDDirArrayArray().size()] = &region;
    }
    return regions;
  }
};

TEST_F(PlateExtraction, SplitsThePlateAtAClosedEdgeIntoARingOfTwoLoopsAndItsInside) {
  MakeOutline();
  MakeClosedSquare();
  EXPECT_NETWORK_SOUND(m_model);
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 2U);
  const auto regions = ByLoops();
  ASSERT_EQ(regions.count(1), 1U);
  ASSERT_EQ(regions.count(2), 1U);
  EXPECT_NEAR(AreaOf(regions.at(1)->m_pWDMTNew.GetData()), 4.0, kArea);
  EXPECT_NEAR(AreaOf(regions.at(2)->m_pWDMTNew.GetData()), 12.0, kArea);
  // The closed edge is one entry in each region, once each way.
  const MhwBaseRegion::Loop& inside = regions.at(1)->GetBoundaryEdgeIDDirArrayArray().front();
  ASSERT_EQ(inside.size(), 1U);
  const auto& ringLoops = regions.at(2)->GetBoundaryEdgeIDDirArrayArray();
  const auto hole = std::ranges::find_if(ringLoops, [](const auto& loop) { return loop.size() == 1; });
  ASSERT_NE(hole, ringLoops.end());
  EXPECT_EQ(hole->front().GetBoundaryEdgeID(), inside.front().GetBoundaryEdgeID());
  EXPECT_NE(hole->front().IsForward(), inside.front().IsForward());
}

TEST_F(PlateExtraction, FillsAMissingOutlineEdgeWithOneSpringEdgeOnTheCallersMesh) {
  MakeOutline(2);
  MakeClosedSquare();
  const std::size_t edgeCount = m_model.GetBoundaryEdgeArray().size();
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetBoundaryEdgeArray().size(), edgeCount + 1);
  const BoundaryEdge& added = m_model.GetBoundaryEdgeArray().back();
  EXPECT_EQ(added.GetType(), BoundaryEdge::Spring);
  // It runs along the top of the plate from one corner to the other, on vertices of the caller's mesh.
  const MhwPolyline& polyline = added.GetPolyline();
  ASSERT_EQ(polyline.size(), 5U);
  for (const MhwPolygonPoint& point : polyline) {
    EXPECT_EQ(point.simplex().container(), &m_container);
    EXPECT_TRUE(point.simplex().IsVertex());
    EXPECT_NEAR(point.point().y, 4.0, 1e-9);
  }
  EXPECT_NEAR(polyline.length(), 4.0, 1e-6);
  const std::set<long> ends = {added.GetConnectedBoundaryVertexID(0), added.GetConnectedBoundaryVertexID(1)};
  EXPECT_EQ(ends, (std::set<long>{CornerVertex({4, 4, 0}), CornerVertex({0, 4, 0})}));

  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 2U);
  const auto regions = ByLoops();
  ASSERT_EQ(regions.count(2), 1U);
  for (const auto& loop : regions.at(2)->GetBoundaryEdgeIDDirArrayArray()) {
    if (loop.size() == 1) continue;
    EXPECT_EQ(loop.size(), 4U);
    EXPECT_EQ(
        std::ranges::count_if(loop, [&](const auto& entry) { return entry.GetBoundaryEdgeID() == added.GetID(); }), 1);
  }
}

TEST_F(PlateExtraction, GivesTheInsideOfAFilletItsMeshAndListsRegionsBesideAnErrorSide) {
  MakeOutline();
  MakeClosedSquare({kFillet, kBase});
  MhwFillet fillet;
  fillet.SetID(0);
  m_model.ModifyFilletArray().push_back(fillet);
  m_model.AddErrorRegionBESide(0, 0);
  m_model.AddErrorRegionBESide(0, 1);
  m_model.SetErrorRegionId({7, 8});
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetBaseRegionArray().size(), 1U);
  EXPECT_EQ(m_model.GetBaseRegion(0).GetBoundaryEdgeIDDirArrayArray().size(), 2U);
  EXPECT_NEAR(AreaOf(m_model.GetBaseRegion(0).m_pWDMTNew.GetData()), 12.0, kArea);
  ASSERT_NE(m_model.GetFillet(0).GetSharedMesh(), nullptr);
  EXPECT_NEAR(AreaOf(m_model.GetFillet(0).GetSharedMesh()), 4.0, kArea);
  EXPECT_EQ(m_model.GetErrorRegionId(), (std::vector<long>{0}));
}

TEST_F(PlateExtraction, LosesARegionWhoseLoopsFaceRegionsOfDifferentKinds) {
  MakeOutline();
  MakeClosedSquare({kFillet, kFillet});
  MhwFillet fillet;
  fillet.SetID(0);
  m_model.ModifyFilletArray().push_back(fillet);
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBaseRegionArray().empty());
  ASSERT_NE(m_model.GetFillet(0).GetSharedMesh(), nullptr);
  EXPECT_NEAR(AreaOf(m_model.GetFillet(0).GetSharedMesh()), 4.0, kArea);
}

TEST_F(PlateExtraction, CountsAPlateWithoutBoundaryEdgesAsLost) {
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(m_model.GetBaseRegionArray().empty());
}

/// Two edges from (0, 0) to (4, 0) on the plate, the second made backwards; the first along the bottom of the plate,
/// the second along it too or, when `apart`, up and across the middle.
class DuplicateMerging : public PlateExtraction {
 protected:
  void MakePair(bool apart, bool sameWay = false) {
    m_first = Create(Along({0, 0, 0}, {4, 0, 0}, false), {kFillet, kBase});
    ASSERT_GE(m_first, 0);
    MhwPolyline second;
    if (apart) {
      second = Along({0, 0, 0}, {0, 2, 0}, false);
      second.Concatenate(Along({0, 2, 0}, {4, 2, 0}, false));
      MhwPolyline down = Along({4, 0, 0}, {4, 2, 0}, false);
      down.Reverse();
      second.Concatenate(down);
    } else {
      second = Along({0, 0, 0}, {4, 0, 0}, false);
    }
    if (!sameWay) second.Reverse();
    m_second = Create(second, {kBase, kNotDefined});
    ASSERT_GE(m_second, 0);
    EXPECT_NETWORK_SOUND(m_model);
  }

  long Merge() { return RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges(m_tolerances.data(), 0.1, m_model); }

  long m_first = -1;
  long m_second = -1;
};

TEST_F(DuplicateMerging, MergesOppositeDuplicatesIntoTheLowerIdWithTheFilletSide) {
  MakePair(false);
  ASSERT_EQ(Merge(), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(m_first)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(m_second)).IsInvalid());
  EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(m_first)).GetRegionType(0), kFillet);
  for (const long vertex : {CornerVertex({0, 0, 0}), CornerVertex({4, 0, 0})}) {
    EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(vertex)).GetAroundBoundaryEdgeIDList(),
              (std::list<long>{m_first}));
  }
}

TEST_F(DuplicateMerging, LeavesEdgesThatPartOnTheWay) {
  MakePair(true);
  ASSERT_EQ(Merge(), 0);
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(m_first)).IsInvalid());
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(m_second)).IsInvalid());
}

TEST_F(DuplicateMerging, LeavesDuplicatesThatRunTheSameWay) {
  MakePair(false, true);
  ASSERT_EQ(Merge(), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(m_first)).IsInvalid());
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(m_second)).IsInvalid());
}

TEST_F(PlateExtraction, CutsTwoCrossingEdgesInErrorIntoFourThatMeetAtOneVertex) {
  const long across = Create(Along({0, 2, 0}, {4, 2, 0}, false));
  const long upwards = Create(Along({2, 0, 0}, {2, 4, 0}, false));
  ASSERT_GE(across, 0);
  ASSERT_GE(upwards, 0);
  ASSERT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(across)).IsInterfere());
  const std::size_t edgeCount = m_model.GetBoundaryEdgeArray().size();

  ASSERT_EQ(RvRecoverBaseSurface::DoExecute(m_tolerances.data(), &m_container, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(across)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(upwards)).IsInvalid());
  ASSERT_EQ(m_model.GetBoundaryEdgeArray().size(), edgeCount + 4);
  std::map<long, int> endsAt;
  double length = 0.0;
  for (std::size_t id = edgeCount; id < edgeCount + 4; ++id) {
    const BoundaryEdge& piece = m_model.GetBoundaryEdge(static_cast<int>(id));
    EXPECT_EQ(piece.GetType(), BoundaryEdge::Spring);
    EXPECT_EQ(piece.GetRegionType(0), kBase);
    EXPECT_EQ(piece.GetRegionID(1), -1);
    ++endsAt[piece.GetConnectedBoundaryVertexID(0)];
    ++endsAt[piece.GetConnectedBoundaryVertexID(1)];
    length += piece.GetPolyline().length();
  }
  EXPECT_NEAR(length, 8.0, 1e-6);
  const auto middle = std::ranges::find_if(endsAt, [](const auto& entry) { return entry.second == 4; });
  ASSERT_NE(middle, endsAt.end());
  EXPECT_NEAR(Distance(m_model.GetBoundaryVertex(static_cast<int>(middle->first)).GetPolyPnt().point(), Vec3{2, 2, 0}),
              0.0, 1e-9);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(middle->first)).GetAroundBoundaryEdgeIDList().size(), 4U);
}

/// A plate of 6 by 1 in four rows of cells, as many columns as given, whose bottom, y = 0, is its free border; the
/// other sides are edges in error. The parameter: whether the border runs from x = 6 to x = 0, against the other edges.
class SeamExtraction : public Extraction, public testing::WithParamInterface<bool> {
 protected:
  explicit SeamExtraction(int columns = 6)
      : Extraction(Mapped(Grid(columns, 4), [columns](const Vec3& point) {
          return Vec3{point.x * 6 / columns, point.y / 4, 0};
        })) {}

  /// A polyline through the corners given, along the mesh's edges between them.
  MhwPolyline Through(const std::vector<Vec3>& corners) const {
    MhwPolyline polyline = Along(corners[0], corners[1], false);
    for (std::size_t i = 2; i < corners.size(); ++i) polyline.Concatenate(Along(corners[i - 1], corners[i], false));
    return polyline;
  }

  /// Lays the border in border edges between the points of y = 0 at the x given, each run the way the parameter says,
  /// and the plate's other three sides as edges in error, then recovers the base surfaces.
  void RecoverWithBorderCutAt(const std::vector<double>& cuts) {
    const bool against = GetParam();
    for (std::size_t i = 1; i < cuts.size(); ++i) {
      const Vec3 from = {cuts[i - 1], 0, 0}, to = {cuts[i], 0, 0};
      ASSERT_GE(against ? Create(Along(to, from, false), {kNotDefined, kBase}, BoundaryEdge::Border)
                        : Create(Along(from, to, false), {kBase, kNotDefined}, BoundaryEdge::Border),
                0);
    }
    for (const auto& [from, to] :
         {std::pair<Vec3, Vec3>{{6, 0, 0}, {6, 1, 0}}, {{6, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}}) {
      ASSERT_GE(Create(Along(from, to, false)), 0);
    }
    EXPECT_NETWORK_SOUND(m_model);
    ASSERT_EQ(RvRecoverBaseSurface::DoExecute(m_tolerances.data(), &m_container, m_model), 0);
    EXPECT_NETWORK_SOUND(m_model);
  }

  /// Extracts the base regions, which are to be one, the whole plate.
  void ExpectOneRegionOfThePlate() {
    long lost = -1;
    ASSERT_EQ(Extract(&lost), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_NETWORK_SOUND(m_model);
    ASSERT_EQ(m_model.GetBaseRegionArray().size(), 1U);
    EXPECT_NEAR(AreaOf(m_model.GetBaseRegion(0).m_pWDMTNew.GetData()), 6.0, kArea);
  }
};

// Where a sheet's border runs beside an edge in error that keeps within a mesh edge of it, as on a seam where two
// sheets meet unwelded, the recovery merges the pieces of the two between the points where they touch. The merged
// pieces are border edges and run along the border: the edge in error ran a row inside, and had the merged pieces
// kept its course, the strips of triangles under it would have been cut off as regions of their own, each bounded by
// a border edge and the free edges under it. A merged piece runs the way the edge in error ran, whichever way the
// border runs, since its sides are those of that edge.
TEST_P(SeamExtraction, GivesThePiecesMergedWithABorderTheBordersCourseAndLeavesNoStripBelowThem) {
  // Made first, so that its pieces are the ones kept: the edge in error from (1, 0) to (5, 0), touching the border
  // at (3, 0) and a row of cells above it elsewhere.
  constexpr double kRow = 0.25;
  ASSERT_GE(Create(Through({{1, 0, 0}, {2, kRow, 0}, {3, kRow, 0}, {3, 0, 0}, {4, kRow, 0}, {5, kRow, 0}, {5, 0, 0}})),
            0);
  ASSERT_NO_FATAL_FAILURE(RecoverWithBorderCutAt({0, 6}));
  // The border in four pieces, cut where the other edge ends and touches it, the two between x = 1 and x = 5 merged
  // with that edge.
  double borderLength = 0.0;
  int borders = 0;
  int merged = 0;
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    if (edge.IsInvalid() || edge.GetType() != BoundaryEdge::Border) continue;
    ++borders;
    const MhwPolyline& polyline = edge.GetPolyline();
    borderLength += polyline.length();
    for (const MhwPolygonPoint& point : polyline) EXPECT_NEAR(point.point().y, 0.0, 1e-9);
    const double first = polyline.front().point().x;
    const double last = polyline.back().point().x;
    if (std::min(first, last) < 1.0 - 1e-9 || std::max(first, last) > 5.0 + 1e-9) continue;
    ++merged;
    EXPECT_LT(first, last);
  }
  EXPECT_EQ(borders, 4);
  EXPECT_EQ(merged, 2);
  EXPECT_NEAR(borderLength, 6.0, 1e-6);
  ExpectOneRegionOfThePlate();
}

// Where the border is made of two border edges that meet at (3, 0), and the edge in error, which runs on it from
// (1, 0) to (2, 0) and from (4, 0) to (5, 0), passes (3, 0) a hundredth of a row above it, as on a seam of the teapot,
// the edge in error is cut where it touches the border but not where the two border edges meet. Its piece between
// (2, 0) and (4, 0) is cut in two at that vertex too, and its halves are merged with the border's two pieces there:
// kept whole, it had the ends of neither, and the strip between it and the border was cut off as a region of its own,
// a sliver whose two sides ran on top of each other and crossed.
TEST_P(SeamExtraction, CutsAPiecePassingBesideTheVertexOfTwoBordersThereAndMergesItsHalvesWithThem) {
  constexpr double kRow = 0.25;
  constexpr double kAbove = 0.01;
  // The point a share of the way along the mesh edge from a to b.
  const auto onEdge = [&](const Vec3& a, const Vec3& b, double share) {
    MhwVertexP ends[2];
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      for (int k = 0; k < 2; ++k) {
        if (Distance(vertex.point(), k == 0 ? a : b) < 1e-9) ends[k] = vertex;
      }
    }
    const MhwEdgeP edge = ends[0].EdgeTo(ends[1]);
    const Vec3 point = a + share * (b - a);
    double parameter = 0.0;
    edge.CalcParam(point.data(), parameter);
    return MhwPolygonPoint(MhSimplex(edge), parameter, 0.0, point);
  };
  MhwPolyline beside = Along({1, 0, 0}, {2, 0, 0}, false);
  beside.PushBack(onEdge({3, 0, 0}, {3, kRow, 0}, kAbove / kRow));
  beside.PushBack(onEdge({3, 0, 0}, {4, kRow, 0}, kAbove / kRow));
  beside.PushBackRange(Along({4, 0, 0}, {5, 0, 0}, false));
  ASSERT_GE(Create(beside), 0);
  ASSERT_NO_FATAL_FAILURE(RecoverWithBorderCutAt({0, 3, 6}));
  // The border in six pieces, cut where the other edge ends and touches it and where its two edges meet; every
  // boundary edge between x = 1 and x = 5 lies on it.
  double borderLength = 0.0;
  int borders = 0;
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    if (edge.IsInvalid()) continue;
    const MhwPolyline& polyline = edge.GetPolyline();
    const bool onBottom = std::ranges::all_of(polyline, [](const MhwPolygonPoint& point) {
      return point.point().y < kRow / 2 && point.point().x > 1.0 - 1e-9 && point.point().x < 5.0 + 1e-9;
    });
    if (onBottom) {
      EXPECT_EQ(edge.GetType(), BoundaryEdge::Border);
    }
    if (edge.GetType() != BoundaryEdge::Border) continue;
    ++borders;
    borderLength += polyline.length();
    for (const MhwPolygonPoint& point : polyline) EXPECT_NEAR(point.point().y, 0.0, 1e-9);
  }
  EXPECT_EQ(borders, 6);
  EXPECT_NEAR(borderLength, 6.0, 1e-6);
  ExpectOneRegionOfThePlate();
}

INSTANTIATE_TEST_SUITE_P(BorderAlongOrAgainst, SeamExtraction, testing::Bool());

/// The plate in cells half as wide, so that its mean edge length, 0.44, is less than three rows.
class FineSeamExtraction : public SeamExtraction {
 protected:
  FineSeamExtraction() : SeamExtraction(12) {}
};

// Where the edge in error leaves the border of two border edges, which meet at (3, 0), at (2, 0), runs three rows
// above it and comes back to it at (4, 0), the strip between them is wider than a mean edge length, so its piece
// between is no duplicate of the border's two pieces there: it is not cut at their vertex, and bounds a region of
// its own.
TEST_P(FineSeamExtraction, LeavesAPieceThatRunsFartherThanAMeanEdgeBesideTwoBordersWhole) {
  constexpr double kAbove = 0.75;
  ASSERT_LT(m_model.GetAverageEdgeLength(), kAbove);
  ASSERT_GE(Create(Through({{1, 0, 0}, {2, 0, 0}, {2, kAbove, 0}, {4, kAbove, 0}, {4, 0, 0}, {5, 0, 0}})), 0);
  ASSERT_NO_FATAL_FAILURE(RecoverWithBorderCutAt({0, 3, 6}));
  long lost = -1;
  ASSERT_EQ(Extract(&lost), 0);
  EXPECT_EQ(lost, 0);
  EXPECT_NETWORK_SOUND(m_model);
  std::vector<double> areas;
  for (std::size_t i = 0; i < m_model.GetBaseRegionArray().size(); ++i) {
    areas.push_back(AreaOf(m_model.GetBaseRegion(static_cast<long>(i)).m_pWDMTNew.GetData()));
  }
  std::ranges::sort(areas);
  ASSERT_EQ(areas.size(), 2U);
  EXPECT_NEAR(areas[0], 2 * kAbove, kArea);
  EXPECT_NEAR(areas[1], 6 - 2 * kAbove, kArea);
}

INSTANTIATE_TEST_SUITE_P(BorderAlongOrAgainst, FineSeamExtraction, testing::Bool());

// The recovery polls for a cancel before each edge of its network as it breaks edges, merges duplicates and looks for
// crossings, each of which measures every edge against all others and takes seconds on a large network. A cancel at
// any of those polls ends it there with -1 and leaves the model as it was; once the request is forgotten, the two
// crossing edges are cut into four.
TEST_F(PlateExtraction, ACancelAtAnyPollOfTheRecoveryLeavesTheModelAsItWas) {
  const long across = Create(Along({0, 2, 0}, {4, 2, 0}, false));
  const long upwards = Create(Along({2, 0, 0}, {2, 4, 0}, false));
  ASSERT_GE(across, 0);
  ASSERT_GE(upwards, 0);
  const std::size_t edgeCount = m_model.GetBoundaryEdgeArray().size();
  long poll = 0;
  for (;; ++poll) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    const long result = RvRecoverBaseSurface::DoExecute(m_tolerances.data(), &m_container, m_model);
    if (host.polls() <= poll) {
      ASSERT_EQ(result, 0);
      break;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_NETWORK_SOUND(m_model);
    ASSERT_EQ(m_model.GetBoundaryEdgeArray().size(), edgeCount);
    for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) EXPECT_FALSE(edge.IsInvalid());
  }
  // Every stage that measures each edge against all others polls before each: the two edges as their crossing breaks
  // them, then their four pieces as their ends break them, as duplicates are merged and as crossings are looked for.
  EXPECT_EQ(poll, 2 + 3 * 4);
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(across)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(upwards)).IsInvalid());
  EXPECT_EQ(m_model.GetBoundaryEdgeArray().size(), edgeCount + 4);
}

TEST_F(PlateExtraction, LeavesAModelWithoutEdgesInErrorAsItWas) {
  MakeOutline();
  const std::size_t edgeCount = m_model.GetBoundaryEdgeArray().size();
  for (BoundaryEdge& edge : m_model.ModifyBoundaryEdgeArray()) {
    edge.SetRegion(0, kBase, 0);
    edge.SetRegion(1, kNotDefined, -1);
  }
  ASSERT_EQ(RvRecoverBaseSurface::DoExecute(m_tolerances.data(), &m_container, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetBoundaryEdgeArray().size(), edgeCount);
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) EXPECT_FALSE(edge.IsInvalid());
}

TEST(CommonVertexOfEdges, GivesTheSharedEndOrNothing) {
  tbx::TbmTriangleSet container = MeshOf(Grid(1, 1));
  MhwMultiTriangle mesh(container);
  const MhwEdgeP bottom = mesh.vertex(0).EdgeTo(mesh.vertex(1));
  const MhwEdgeP right = mesh.vertex(1).EdgeTo(mesh.vertex(3));
  const MhwEdgeP left = mesh.vertex(0).EdgeTo(mesh.vertex(2));
  const MhwEdgeP top = mesh.vertex(2).EdgeTo(mesh.vertex(3));
  int vertex = -1;
  EXPECT_EQ(mhns::g_GetCommonVertexOfEdges(bottom, right, &vertex), 0);
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(mhns::g_GetCommonVertexOfEdges(bottom, bottom, &vertex), 0);
  EXPECT_EQ(vertex, bottom.vertices()[0].index());
  vertex = 7;
  EXPECT_EQ(mhns::g_GetCommonVertexOfEdges(bottom, top, &vertex), 2);
  EXPECT_EQ(vertex, 7);
  EXPECT_EQ(mhns::g_GetCommonVertexOfEdges(left, top, &vertex), 0);
  EXPECT_EQ(vertex, 2);
}

TEST(LongUnionFind, KeepsIdsBeyondThirtyTwoBitsApartAndOrdersGroupsByRoot) {
  MhLongUnionFind sets;
  const unsigned long long large = (1ULL << 40) + 3;
  EXPECT_EQ(sets.Find(large), large);
  EXPECT_TRUE(sets.Unite(3, 5));
  EXPECT_EQ(sets.Find(3), 5U);
  sets.Unite(large, 3);
  EXPECT_EQ(sets.Find(large), 5U);
  sets.MakeSet(1ULL << 33);
  std::vector<std::vector<unsigned long long>> groups;
  sets.GetGroups(groups);
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0], (std::vector<unsigned long long>{3, 5, large}));
  EXPECT_EQ(groups[1], (std::vector<unsigned long long>{1ULL << 33}));
}

}  // namespace
