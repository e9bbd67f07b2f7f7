#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "kernel/Checker.h"
#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhModelDump.h"
#include "nurbs/Fit.h"
#include "nurbs/FitCalls.h"
#include "platform/kernel/brep/Solids.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

using ModelFile = BrepTest;

TopoDS_Shape ReadStep(const std::string& path) {
  STEPControl_Reader reader;
  EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  return reader.OneShape();
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
  TopTools_IndexedMapOfShape distinct;
  TopExp::MapShapes(shape, type, distinct);
  return distinct.Extent();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

TEST_P(Solids, AreWrittenAsValidSolidsWithoutAWordOnTheConsole) {
  const Faces faces = GetParam().make();
  const ScratchFolder folder;
  testing::internal::CaptureStdout();
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(Contains(ReadFile(folder / "body.wnf"), GetParam().surfaceInStep));

  const TopoDS_Shape shape = ReadStep(folder / "body.wnf");
  ASSERT_FALSE(shape.IsNull());
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  EXPECT_EQ(Count(shape, TopAbs_SOLID), 1);
  EXPECT_EQ(Count(shape, TopAbs_FACE), std::ssize(faces));
  GProp_GProps area, volume;
  BRepGProp::SurfaceProperties(shape, area, 1e-7);
  BRepGProp::VolumeProperties(shape, volume, 1e-7);
  EXPECT_NEAR(area.Mass(), GetParam().area, 1e-3 * GetParam().area);
  EXPECT_NEAR(volume.Mass(), GetParam().volume, 1e-3 * GetParam().volume);
}

TEST_F(ModelFile, KeepsWireEdgesGroupsAndPropertiesByName) {
  const Faces box = BoxBody({1, 1, 1});
  _YX_EDGE* shared = List(yx_CollectAllEdgeInFace, box[2])[1];
  _YX_EDGE* wire = NewEdge(nurbs::Line({}, {-1, -2, -3}), NewVertex({}), nullptr);
  _YX_EDGE* dead = NewCircle({}, 1);
  _YX_ATTR* group = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup(3, std::array{wire, dead, shared}.data(), "It's */ 1", &group), 0);
  ASSERT_EQ(yx_dlegal(dead), 0);
  w3_SetElementBoolProperty(wire, 7, "Direction", true);
  w3_SetElementIntegerProperty(shared, 2, "Id", -4);

  const ScratchFolder folder;
  void* entities[] = {box[2], nullptr, dead, box[3], group};
  mhns::g_WriteEntitiesToWnfForDebug(5, entities, (folder / "part.wnf").c_str());

  const std::string text = ReadFile(folder / "part.wnf");
  for (const char* expected :
       {"/* MH GROUP 'It%27s %2A%2F 1' E1.13 E1.2 */", "/* MH PROPERTY E1.13 'Direction' BOOL 1 */",
        "/* MH PROPERTY E1.2 'Id' INT -4 */", "/* MH WIRE E1.13 V1.9 - */", "ADVANCED_FACE('F1.3'", "EDGE_CURVE('E1.2'",
        "VERTEX_POINT('V1.1'", "TRIMMED_CURVE('E1.13'", "POINT('V1.9'"}) {
    EXPECT_TRUE(Contains(text, expected)) << expected;
  }
  const TopoDS_Shape shape = ReadStep(folder / "part.wnf");
  EXPECT_EQ(Count(shape, TopAbs_FACE), 2);
  EXPECT_EQ(Count(shape, TopAbs_EDGE), 7 + 1);
}

/// A path across the hills, approximated from noisy samples as region borders are.
_nw_curv HillPath(Random& random, Vec2 from, Vec2 to) {
  constexpr int kSamples = 200;
  constexpr double kNoise = 0.01;
  std::vector<Vec3> points;
  for (int i = 0; i <= kSamples; ++i) {
    const Vec2 place = from + (static_cast<double>(i) / kSamples) * (to - from);
    const bool inner = i > 0 && i < kSamples;
    points.push_back(Vec3{place.x, place.y, 2 * std::sin(0.15 * place.x) * std::cos(0.1 * place.y)} +
                     (inner ? random.InCube(kNoise) : Vec3{}));
  }
  return nurbs::ApproximatePoints(points, 2 * kNoise, 1e-5);
}

TEST_F(ModelFile, FacesBentOntoTheirEdgesShareTheEdgeBetweenThemInMeshAndFile) {
  constexpr double kNarrow = 0.01;
  Random random(7);
  const std::array<Vec2, 6> corners = {{{0, 0}, {15, 0}, {30, 0}, {30, 20}, {16, 20}, {0, 20}}};
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec2& corner : corners) {
    vertices.push_back(NewVertex({corner.x, corner.y, 2 * std::sin(0.15 * corner.x) * std::cos(0.1 * corner.y)}));
  }
  const auto edge = [&](int from, int to) {
    return NewEdge(HillPath(random, corners[from], corners[to]), vertices[from], vertices[to]);
  };
  _YX_EDGE* cut = edge(1, 4);
  const _nf_surf plane = PlaneThrough({15, 10, 0}, {1, 0, 0}, {0, 1, 0}, 18);
  const Faces faces = {NewFace(plane, {{{edge(0, 1)}, {cut}, {edge(4, 5)}, {edge(5, 0)}}}),
                       NewFace(plane, {{{edge(1, 2)}, {edge(2, 3)}, {edge(3, 4)}, {cut, YX_DIR_AGAINST}}})};
  for (_YX_FACE* face : faces) {
    std::vector<const _nw_curv*> curves;
    for (_YX_EDGE* own : List(yx_CollectAllEdgeInFace, face)) curves.push_back(Get(yx_GetEdgeGeometryPtr, own));
    _nf_surf *fitted = nullptr, *second = nullptr;
    double before = 0, after = HUGE_VAL, secondGap = HUGE_VAL;
    ASSERT_EQ(gm_FitSurfaceToCurves3(kKernelTolerances.data(), kNarrow, 10 * kNarrow,
                                     Get(yx_GetFaceSurfGeometryPtr, face), std::ssize(curves), curves.data(), 0, -1.0,
                                     0, &fitted, &second, &before, &after, &secondGap),
              0);
    EXPECT_GT(before, 1.0);
    EXPECT_LE(after, kNarrow);
    ASSERT_EQ(yx_ReplaceFaceBaseSurface(face, fitted), 0);
    delete fitted;
  }
  ASSERT_EQ(ck_SetThresholdDouble(YX_CHECK_EDGE_SURFACE_GAP, kNarrow), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_FREE_EDGE), 6);

  const Topology mesh = TopologyOf(Tessellated(faces, 0.01, 15));
  EXPECT_TRUE(mesh.sound());
  EXPECT_EQ(std::tuple(mesh.shells, mesh.euler()), std::tuple(1, 1));

  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "patch.wnf").c_str()), 0);
  const TopoDS_Shape shape = ReadStep(folder / "patch.wnf");
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  TopTools_IndexedDataMapOfShapeListOfShape facesOfEdge;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, facesOfEdge);
  std::vector<int> faceCounts;
  for (int i = 1; i <= facesOfEdge.Extent(); ++i) faceCounts.push_back(facesOfEdge(i).Extent());
  std::ranges::sort(faceCounts);
  EXPECT_EQ(Count(shape, TopAbs_FACE), 2);
  EXPECT_EQ(faceCounts, (std::vector{1, 1, 1, 1, 1, 1, 2}));
}

TEST_F(ModelFile, DumpOfAHalfBuiltModelRestoresTheIdentification) {
  const ScratchFolder folder;
  mhns::g_WriteWnfForDebug((folder / "empty.wnf").c_str());
  EXPECT_EQ(ReadFile(folder / "empty.wnf"), "");

  const Faces faces = CylinderBody(1, 2);
  NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}), {});
  NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}), {{NewPolygon({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}})[0]}, {}});
  yx_SetSourceSystem(7);
  yx_SetTargetSystem(9);
  yx_SetModelProductId(yx_GetModel(), 11);
  mhns::g_WriteWnfForDebug((folder / "missing/model.wnf").c_str());
  mhns::g_WriteWnfForDebug((folder / "model.wnf").c_str());

  EXPECT_GE(Count(ReadStep(folder / "model.wnf"), TopAbs_FACE), 4);
  long source = 0, target = 0;
  yx_GetSourceSystem(&source);
  yx_GetTargetSystem(&target);
  EXPECT_EQ(std::tuple(source, target, Get(yx_GetModelProductId, yx_GetModel())), std::tuple(7, 9, 11));
}

}  // namespace
}  // namespace mhtest
