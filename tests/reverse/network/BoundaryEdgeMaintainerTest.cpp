#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhException.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvAutoBoundaryEdgeMaintainer.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"

using namespace mhtest;
using mhns::RvAutoBoundaryEdgeMaintainer;
using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Edges = std::vector<_YX_EDGE*>;

namespace {

double LengthOf(_YX_EDGE* edge) {
  _YX_CURVE* curve = nullptr;
  EXPECT_EQ(yx_GetEdgeCurve(edge, &curve), 0);
  return Get(yx_clcvln, curve);
}

/// A square of side 10 in the plane z = 0 with three boundary edges round it: 0 and 1 along its first two sides, 2
/// from its first corner back along the last two sides. The region's loop runs counter-clockwise, so against 2.
class Maintainer : public BrepTest {
 protected:
  Maintainer() {
    const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    for (const Side& side : square) m_sides.push_back(side.edge);
    for (_YX_EDGE* side : m_sides) m_corners.push_back(Get(yx_GetEdgeStartVertex, side));
    const auto create = [&](std::vector<ZarEdgeDir> kernelEdges) {
      const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Border);
      m_model.ModifyBoundaryEdge(id).SetZarEdgeArray(kernelEdges);
    };
    create({{m_sides[0], YX_DIR_FORWARD}});
    create({{m_sides[1], YX_DIR_FORWARD}});
    create({{m_sides[3], YX_DIR_AGAINST}, {m_sides[2], YX_DIR_AGAINST}});
    m_loops = {{{0, 1}, {1, 1}, {2, -1}}};
  }

  const std::vector<ZarEdgeDir>& KernelEdgesOf(long id) const {
    return m_model.GetBoundaryEdgeArray()[id].GetZarEdgeArray();
  }

  /// What a face stage does: splits the first side and fills the square with two triangles along its diagonal.
  std::vector<_YX_FACE*> SplitAndFill(bool both = true) {
    _YX_EDGE* first = nullptr;
    _YX_EDGE* second = nullptr;
    EXPECT_EQ(yx_Break1EdgeTo2_2(m_sides[0], 0.5, 1e-3, &first, &second), 0);
    m_halves = {first, second};
    m_diagonal = NewLine(m_corners[0], m_corners[2]);
    const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    std::vector<_YX_FACE*> faces = {NewFace(plane, {{{first}, {second}, {m_sides[1]}, {m_diagonal, YX_DIR_AGAINST}}})};
    if (both) faces.push_back(NewFace(plane, {{{m_diagonal}, {m_sides[2]}, {m_sides[3]}}}));
    return faces;
  }

  /// The network's own checks; among them, every kernel edge of a live boundary edge exists.
  void ExpectKernelEdgesExist() const { EXPECT_NETWORK_SOUND(m_model); }

  tbx::TbmTriangleSet m_mesh = MeshOf(Grid(2, 2));
  MhwMultiTriangle m_wrapper{m_mesh};
  MhwReverseData m_model{m_wrapper, false};
  Edges m_sides;
  std::vector<_YX_VERTEX*> m_corners;
  std::vector<RvAutoBoundaryEdgeMaintainer::Loop> m_loops;
  Edges m_halves;
  _YX_EDGE* m_diagonal = nullptr;
};

TEST_F(Maintainer, SplitEdgesReachTheBoundaryEdgeAndUncommittedFacesGo) {
  {
    RvAutoBoundaryEdgeMaintainer maintainer;
    maintainer.Initialize(m_model, m_loops);
    const std::vector<_YX_FACE*> faces = SplitAndFill();
    maintainer.PostCreateFaces(faces);
    ExpectKernelEdgesExist();

    // Both halves, in order and along the boundary edge, with the length of the side they came from.
    ASSERT_EQ(KernelEdgesOf(0).size(), 2u);
    EXPECT_EQ(KernelEdgesOf(0)[0], (ZarEdgeDir{m_halves[0], YX_DIR_FORWARD}));
    EXPECT_EQ(KernelEdgesOf(0)[1], (ZarEdgeDir{m_halves[1], YX_DIR_FORWARD}));
    EXPECT_NEAR(LengthOf(m_halves[0]) + LengthOf(m_halves[1]), 10, 1e-9);
    EXPECT_EQ(KernelEdgesOf(1), (std::vector<ZarEdgeDir>{{m_sides[1], YX_DIR_FORWARD}}));
    EXPECT_EQ(KernelEdgesOf(2), (std::vector<ZarEdgeDir>{{m_sides[3], YX_DIR_AGAINST}, {m_sides[2], YX_DIR_AGAINST}}));

    EXPECT_FALSE(maintainer.HasInnerFreeEdgeInFaces(faces));
    EXPECT_FALSE(maintainer.HasInnerFreeEdgeInFaces({}));
    EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), 2u);
  }
  // The faces and the diagonal that only they used are gone; the boundary keeps its edges, and no loop holds them.
  EXPECT_TRUE(AllBelow(m_body, YX_ALL_FACE).empty());
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 5u);
  EXPECT_EQ(List(yx_CollectIsolateEdgeInBody, m_body).size(), 5u);
  EXPECT_EQ(KernelEdgesOf(0).size(), 2u);
  ExpectKernelEdgesExist();
}

TEST_F(Maintainer, CommittedFacesStay) {
  {
    RvAutoBoundaryEdgeMaintainer maintainer;
    maintainer.Initialize(m_model, m_loops);
    maintainer.PostCreateFaces(SplitAndFill());
    maintainer.CommitFaces();
  }
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), 2u);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 6u);
  EXPECT_TRUE(List(yx_CollectIsolateEdgeInBody, m_body).empty());
  ExpectKernelEdgesExist();
}

TEST_F(Maintainer, AStageThatThrowsLeavesTheEdgesUpToDateAndNoFace) {
  EXPECT_THROW(
      {
        RvAutoBoundaryEdgeMaintainer maintainer;
        maintainer.Initialize(m_model, m_loops);
        maintainer.PostCreateFaces(SplitAndFill());
        throw std::runtime_error("the stage gives up");
      },
      std::runtime_error);
  EXPECT_TRUE(AllBelow(m_body, YX_ALL_FACE).empty());
  EXPECT_EQ(KernelEdgesOf(0), (std::vector<ZarEdgeDir>{{m_halves[0], YX_DIR_FORWARD}, {m_halves[1], YX_DIR_FORWARD}}));
  ExpectKernelEdgesExist();
}

TEST_F(Maintainer, EditsAfterTheLastUpdateReachTheEdgesAtTheEnd) {
  {
    RvAutoBoundaryEdgeMaintainer maintainer;
    maintainer.Initialize(m_model, m_loops);
    maintainer.PostCreateFaces({});
    maintainer.AddBoundaryEdge(&m_model.ModifyBoundaryEdge(1));
    // A split after the update: only the destructor writes it back.
    _YX_EDGE* first = nullptr;
    _YX_EDGE* second = nullptr;
    ASSERT_EQ(yx_Break1EdgeTo2_2(m_sides[1], 0.25, 1e-3, &first, &second), 0);
    EXPECT_EQ(KernelEdgesOf(1).size(), 1u);
    EXPECT_EQ(KernelEdgesOf(1)[0].GetEdge(), nullptr);
  }
  EXPECT_EQ(KernelEdgesOf(1).size(), 2u);
  ExpectKernelEdgesExist();
}

TEST_F(Maintainer, FreeEdgesInsideTheRegionAreFound) {
  RvAutoBoundaryEdgeMaintainer maintainer;
  maintainer.Initialize(m_model, m_loops);
  const std::vector<_YX_FACE*> half = SplitAndFill(false);
  maintainer.PostCreateFaces(half);
  EXPECT_TRUE(maintainer.HasInnerFreeEdgeInFaces(half));

  // A region whose boundary edges have no kernel edge has no temporary loop: every free edge is inside.
  const long bare = m_model.CreateBoundaryEdge(BoundaryEdge::Border);
  RvAutoBoundaryEdgeMaintainer withoutLoop;
  withoutLoop.Initialize(m_model, {{{static_cast<std::int32_t>(bare), 1}}});
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const Sides square = NewPolygon({{20, 0, 0}, {30, 0, 0}, {30, 10, 0}});
  EXPECT_TRUE(withoutLoop.HasInnerFreeEdgeInFaces({NewFace(plane, {square})}));
}

TEST_F(Maintainer, AnEdgeRegisteredTwiceKeepsItsFirstRecord) {
  RvAutoBoundaryEdgeMaintainer maintainer;
  maintainer.Initialize(m_model, m_loops);
  const CapturedLog log;
  maintainer.AddBoundaryEdge(&m_model.ModifyBoundaryEdge(0));
  EXPECT_TRUE(log.Contains("added the same boundary edge id"));
  EXPECT_THROW(maintainer.AddBoundaryEdge(nullptr), MhException);
  maintainer.PostCreateFaces(SplitAndFill());
  EXPECT_EQ(KernelEdgesOf(0).size(), 2u);
}

TEST_F(Maintainer, AnEdgeInTwoPiecesIsEmptiedAndTheUpdateFails) {
  RvAutoBoundaryEdgeMaintainer maintainer;
  maintainer.Initialize(m_model, m_loops);
  // Cut a piece out of the middle of the first side.
  _YX_EDGE* head = nullptr;
  _YX_EDGE* rest = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(m_sides[0], 0.3, 1e-3, &head, &rest), 0);
  _YX_EDGE* middle = nullptr;
  _YX_EDGE* tail = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(rest, 0.5, 1e-3, &middle, &tail), 0);
  ASSERT_EQ(yx_deledg(&middle), 0);

  EXPECT_THROW(maintainer.PostCreateFaces({}), MhException);
  EXPECT_TRUE(KernelEdgesOf(0).empty());
  EXPECT_EQ(KernelEdgesOf(1).size(), 1u);
  ExpectKernelEdgesExist();
}

TEST_F(Maintainer, ALoneMaintainerDoesNothing) {
  const std::size_t edges = List(yx_GetAllEdgeInBody, m_body).size();
  { const RvAutoBoundaryEdgeMaintainer maintainer; }
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), edges);
  EXPECT_EQ(KernelEdgesOf(0).size(), 1u);
}

}  // namespace
