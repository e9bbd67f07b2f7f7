#include <gtest/gtest.h>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Fillets.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

class KernelBookkeeping : public BrepTest {
 protected:
  KernelBookkeeping() : m_container(MeshOf(Grid(1, 1))), m_mesh(m_container), m_model(m_mesh, true) {}

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

TEST_F(KernelBookkeeping, StitchEdgesComeBackInTheirOrder) {
  std::vector<_YX_EDGE*> collected{nullptr};
  m_model.CollectStitchEdges(&collected);
  m_model.UnmarkStitchEdge(nullptr);
  m_model.ClearStitchEdges();
  EXPECT_EQ(collected, std::vector<_YX_EDGE*>{nullptr});

  const Sides square = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  long largest = 0;
  yx_MaxAttrIdOwner(m_body, &largest);
  for (const Side& side : {square[2], square[0], square[3]}) m_model.MarkStitchEdge(side.edge);
  ASSERT_NE(m_model.GetStitchEdgeGroup(), nullptr);
  long groupId = 0;
  yx_GetBodyGroupData(m_model.GetStitchEdgeGroup(), &groupId, nullptr, nullptr, nullptr);
  EXPECT_EQ(groupId, largest + 1);
  m_model.CollectStitchEdges(&collected);
  EXPECT_EQ(collected, (std::vector<_YX_EDGE*>{square[2].edge, square[0].edge, square[3].edge}));

  m_model.UnmarkStitchEdge(square[0].edge);
  m_model.CollectStitchEdges(&collected);
  EXPECT_EQ(collected, (std::vector<_YX_EDGE*>{square[2].edge, square[3].edge}));

  m_model.ClearStitchEdges();
  EXPECT_EQ(m_model.GetStitchEdgeGroup(), nullptr);
  m_model.MarkStitchEdge(square[1].edge);
  m_model.CollectStitchEdges(&collected);
  EXPECT_EQ(collected, std::vector<_YX_EDGE*>{square[1].edge});
}

TEST(KernelBookkeepingWithoutBody, AMarkNeedsACurrentBody) {
  yx_clrall();
  tbx::TbmTriangleSet container = MeshOf(Grid(1, 1));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  model.MarkStitchEdge(nullptr);
  EXPECT_EQ(model.GetStitchEdgeGroup(), nullptr);
}

TEST_F(KernelBookkeeping, ABoundaryVertexGoesOnlyWithoutEdges) {
  const Sides square = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  _YX_VERTEX* used = nullptr;
  yx_GetEdgeStartVertex(square[0].edge, &used);
  const long kept = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  m_model.ModifyBoundaryVertex(kept).SetZarVertex(used);
  m_model.ModifyBoundaryVertex(kept).PushBackAroundBoundaryEdge(0);
  EXPECT_EQ(m_model.RemoveBoundaryVertex(static_cast<int>(kept)), 1);
  EXPECT_EQ(m_model.GetBoundaryVertex(kept).GetType(), RvBoundaryVertex::Type_Divided);

  // Without edges around it, it goes out of use; its kernel vertex stays while a kernel edge uses it.
  m_model.ModifyBoundaryVertex(kept).ModifyAroundBoundaryEdgeIDList().clear();
  EXPECT_EQ(m_model.RemoveBoundaryVertex(static_cast<int>(kept)), 0);
  EXPECT_TRUE(m_model.GetBoundaryVertex(kept).IsInvalid());
  EXPECT_EQ(m_model.GetBoundaryVertex(kept).GetZarVertex(), nullptr);
  EXPECT_TRUE(used->IsValid());

  const long lone = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  _YX_VERTEX* alone = NewVertex({5, 5, 5});
  m_model.ModifyBoundaryVertex(lone).SetZarVertex(alone);
  double point[3];
  m_model.GetBoundaryVertex(lone).GetCod(point);
  EXPECT_EQ(point[0], 5);
  EXPECT_EQ(m_model.RemoveBoundaryVertex(static_cast<int>(lone)), 0);
  KernelArray<_YX_VERTEX*> vertices;
  yx_GetAllElement(m_body, YX_ALL_VERTEX, vertices.countOut(), vertices.out());
  EXPECT_EQ(vertices.size(), 4U);
}

TEST_F(KernelBookkeeping, AMergeMovesTheBoundaryVerticesOfTheVertexThatGoes) {
  _YX_VERTEX* removed = NewVertex({0, 0, 0});
  _YX_VERTEX* kept = NewVertex({1, 0, 0});
  for (int i = 0; i < 2; ++i) m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  m_model.ModifyBoundaryVertex(0).SetZarVertex(removed);
  m_model.ModifyBoundaryVertex(1).SetZarVertex(kept);
  MhwReverseData::ZarBrepChangeNotifier(&m_model).OnVertexMerged(removed, kept);
  MhwReverseData::ZarBrepChangeNotifier().OnVertexMerged(kept, removed);
  EXPECT_EQ(m_model.GetBoundaryVertex(0).GetZarVertex(), kept);
  EXPECT_EQ(m_model.GetBoundaryVertex(1).GetZarVertex(), kept);
}

TEST_F(KernelBookkeeping, ShortCurvesAreAtLeastAHundredTolerances) {
  const double tolerances[3] = {0.001, 1e-12, 0.005};
  double length = 0;
  yx_SetTolByIndex(YX_MODEL_TOL_SHORT_CURVE, 0.05);
  MhwReverseData::GetShortCurveLen(tolerances, length);
  EXPECT_DOUBLE_EQ(length, 0.1);
  yx_SetTolByIndex(YX_MODEL_TOL_SHORT_CURVE, 0.5);
  MhwReverseData::GetShortCurveLen(tolerances, length);
  EXPECT_DOUBLE_EQ(length, 0.5);

  EXPECT_EQ(MhwReverseData::GetBaseRegionFaceColor(), 3);
  EXPECT_GE(MhwReverseData::GetFilletFaceColor(), 0);
  EXPECT_NE(MhwReverseData::GetFilletFaceColor(), MhwReverseData::GetVertexBlendFaceColor());
}

}  // namespace

namespace {

TEST_F(KernelBookkeeping, FilletFacesKeepTheirAttributeWithinTheLimits) {
  const Faces faces = RoundedCubeBody(10, 2);
  _YX_FACE* rounded = faces.back();
  MhwFillet fillet;
  fillet.SetZarFaceArray({rounded}, 0);
  m_model.ModifyFilletArray().push_back(fillet);
  MhwVertexBlend corner;
  corner.SetID(0);
  m_model.InsertVertexBlend(0, corner);

  const auto attributeOf = [](_YX_FACE* face) {
    _YX_ATTR* attribute = nullptr;
    sp_GetRelatedFilletFaceAttr(face, &attribute);
    return attribute;
  };
  EXPECT_TRUE(m_model.AttachSpFilletAll(5.0, 10.0));
  ASSERT_NE(attributeOf(rounded), nullptr);
  double radius = 0;
  sp_GetInfoFilletFaceAttr(attributeOf(rounded), nullptr, &radius, nullptr, nullptr);
  EXPECT_NEAR(radius, 2, 1e-6);

  // Too large a radius for the limit: the attribute goes.
  EXPECT_TRUE(m_model.AttachSpFilletAll(1.0, 10.0));
  EXPECT_EQ(attributeOf(rounded), nullptr);
  // So does one whose angle falls short.
  EXPECT_TRUE(m_model.AttachSpFilletAll(5.0, 100.0));
  EXPECT_EQ(attributeOf(rounded), nullptr);

  // A plane face is no fillet.
  m_model.ModifyFilletArray().front().SetZarFaceArray({faces.front()}, 0);
  EXPECT_TRUE(m_model.AttachSpFilletAll(5.0, 10.0));
  EXPECT_EQ(attributeOf(faces.front()), nullptr);
}

}  // namespace

namespace {

// Each fillet face is recognised by a mesh of it, after a poll for a cancel: a cancel at the second face stops the pass
// there, with the first face marked, and once it is forgotten the pass goes through.
TEST_F(KernelBookkeeping, ACancelStopsTheFilletAttributesAtTheFaceThatSeesIt) {
  const Faces faces = RoundedCubeBody(10, 2);
  _YX_FACE* rounded = faces.back();
  for (_YX_FACE* face : {rounded, faces[0], faces[1]}) {
    MhwFillet fillet;
    fillet.SetZarFaceArray({face}, 0);
    m_model.ModifyFilletArray().push_back(fillet);
  }
  const auto attributeOf = [](_YX_FACE* face) {
    _YX_ATTR* attribute = nullptr;
    sp_GetRelatedFilletFaceAttr(face, &attribute);
    return attribute;
  };
  for (const long poll : {0L, 1L}) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    EXPECT_FALSE(m_model.AttachSpFilletAll(5.0, 10.0));
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(attributeOf(rounded) != nullptr, poll > 0);
  }
  const Host host;
  EXPECT_TRUE(m_model.AttachSpFilletAll(5.0, 10.0));
  EXPECT_EQ(host.polls(), 3);
  EXPECT_NE(attributeOf(rounded), nullptr);
}

TEST_F(KernelBookkeeping, RemovingFilletFacesDeletesThemFromTheBody) {
  const Faces faces = RoundedCubeBody(10, 2);
  MhwFillet fillet;
  fillet.SetZarFaceArray({faces.back(), faces.front()}, 3);
  m_model.ModifyFilletArray().push_back(fillet);
  m_model.ModifyFilletArray().emplace_back();
  EXPECT_TRUE(m_model.RemoveZarFilletFaceAll());
  EXPECT_TRUE(m_model.GetFillet(0).GetZarFaceArray().empty());
  EXPECT_EQ(m_model.GetFillet(0).GetFailedFaceCount(), 0U);
  KernelArray<_YX_FACE*> left;
  yx_GetAllElement(m_body, YX_ALL_FACE, left.countOut(), left.out());
  EXPECT_EQ(left.size(), faces.size() - 2);
  EXPECT_TRUE(m_model.RemoveZarVertexBlendFaceAll());
}

}  // namespace
