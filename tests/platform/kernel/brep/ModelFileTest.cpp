#include <gtest/gtest.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_BSplineCurveWithKnots.hxx>
#include <StepGeom_BSplineSurfaceWithKnots.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "kernel/Checker.h"
#include "kernel/ModelFile.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhModelDump.h"
#include "nurbs/Fit.h"
#include "nurbs/FitCalls.h"
#include "nurbs/SurfaceCalls.h"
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

/// Area and volume of a body as Open CASCADE reads them from its model file.
std::pair<double, double> MeasuresOf(_YX_BODY* body, const std::string& path) {
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &body, path.c_str()), 0);
  const TopoDS_Shape shape = ReadStep(path);
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  GProp_GProps area, volume;
  BRepGProp::SurfaceProperties(shape, area, 1e-7);
  BRepGProp::VolumeProperties(shape, volume, 1e-7);
  return {area.Mass(), volume.Mass()};
}

/// The elements of one kind under a body, by index.
template <class Handle>
std::map<long, Handle*> ByIndex(const void* body, long kind) {
  std::map<long, Handle*> found;
  for (void* element : AllBelow(body, kind)) found[Get(yx_getidx, element)] = static_cast<Handle*>(element);
  return found;
}

std::vector<_YX_ATTR*> GroupsOf(_YX_BODY* body) {
  KernelArray<_YX_ATTR*> groups;
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(body, 3, groups.countOut(), groups.out()), 0);
  return {groups.begin(), groups.end()};
}

bool IsDegenerate(_YX_EDGE* edge) {
  const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, edge);
  return Distance(curve->start(), curve->PointAt(0.5)) + Distance(curve->end(), curve->PointAt(0.5)) < 1e-9;
}

long ProperUseCount(_YX_FACE* face) {
  long count = 0;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    for (_YX_UVC* use : List(yx_GetLoopAllUVc, loop)) count += !IsDegenerate(Get(yx_GetUvcEdge, use));
  }
  return count;
}

_YX_BODY* Loaded(const std::string& path) {
  _YX_BODY* body = nullptr;
  EXPECT_EQ(yx_ReadEntitiesFromWNF(path.c_str(), &body), 0);
  return body;
}

TEST_P(Solids, ComeBackFromTheirFileWithTheSameFacesEdgesAndMeasures) {
  GetParam().make();
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);
  _YX_BODY* loaded = Loaded(folder / "body.wnf");
  ASSERT_TRUE(loaded);
  _YX_BODY* current = nullptr;
  EXPECT_EQ(yx_GetCurrentBody(&current), 0);
  EXPECT_EQ(current, m_body);

  // The same edges under the same indices, on the same curves with the same parameters.
  std::map<long, _YX_EDGE*> originalEdges = ByIndex<_YX_EDGE>(m_body, YX_ALL_EDGE);
  std::erase_if(originalEdges, [](const auto& entry) { return IsDegenerate(entry.second); });
  const std::map<long, _YX_EDGE*> loadedEdges = ByIndex<_YX_EDGE>(loaded, YX_ALL_EDGE);
  ASSERT_EQ(loadedEdges.size(), originalEdges.size());
  // A whole sphere is written with a vertex for its loop, and its seam comes back as a new edge.
  const std::string text = ReadFile(folder / "body.wnf");
  for (const auto& [index, edge] : loadedEdges) {
    if (!Contains(text, "EDGE_CURVE('E1." + std::to_string(index) + "'")) continue;
    ASSERT_TRUE(originalEdges.contains(index)) << index;
    const _nw_curv* original = Get(yx_GetEdgeGeometryPtr, originalEdges[index]);
    const _nw_curv* back = Get(yx_GetEdgeGeometryPtr, edge);
    for (const double t : {0.0, 0.3, 0.5, 0.9, 1.0}) EXPECT_LT(Distance(original->PointAt(t), back->PointAt(t)), 1e-9);
    for (const bool atEnd : {false, true}) {
      _YX_VERTEX* end = Get(atEnd ? yx_GetEdgeEndVertex : yx_GetEdgeStartVertex, edge);
      ASSERT_TRUE(end);
      EXPECT_EQ(Get(yx_getidx, end),
                Get(yx_getidx, Get(atEnd ? yx_GetEdgeEndVertex : yx_GetEdgeStartVertex, originalEdges[index])));
    }
  }

  // The same faces, on surfaces of the same kind, with as many loops and uses, and each loop closed.
  std::map<long, _YX_FACE*> originalFaces = ByIndex<_YX_FACE>(m_body, YX_ALL_FACE);
  const std::map<long, _YX_FACE*> loadedFaces = ByIndex<_YX_FACE>(loaded, YX_ALL_FACE);
  ASSERT_EQ(loadedFaces.size(), originalFaces.size());
  for (const auto& [index, face] : loadedFaces) {
    ASSERT_TRUE(originalFaces.contains(index)) << index;
    const auto typeOf = [](_YX_FACE* owner) {
      int type = -1;
      EXPECT_EQ(yc_GetNbfType(Get(yx_GetFaceSurfGeometryPtr, owner), &type), 0);
      return type;
    };
    EXPECT_EQ(typeOf(face), typeOf(originalFaces[index])) << index;
    EXPECT_EQ(List(yx_GetFaceAllLoop, face).size(), List(yx_GetFaceAllLoop, originalFaces[index]).size());
    EXPECT_EQ(ProperUseCount(face), ProperUseCount(originalFaces[index]));
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) EXPECT_TRUE(IsClosedChain(loop));
  }

  // Written again, it is the same solid.
  const auto [area, volume] = MeasuresOf(loaded, folder / "again.wnf");
  EXPECT_NEAR(area, GetParam().area, 1e-3 * GetParam().area);
  EXPECT_NEAR(volume, GetParam().volume, 1e-3 * GetParam().volume);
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

  // Read back, the group holds its members in their order, and the properties and the wire edge's ends are there.
  _YX_BODY* loaded = Loaded(folder / "part.wnf");
  ASSERT_TRUE(loaded);
  const std::vector<_YX_ATTR*> groups = GroupsOf(loaded);
  ASSERT_EQ(groups.size(), 1U);
  char name[YX_GROUP_NAME_SIZE];
  ASSERT_EQ(yx_GetBodyGroupName(groups[0], name), 0);
  EXPECT_STREQ(name, "It's */ 1");
  std::vector<long> members;
  for (void* member : MembersOf(groups[0])) members.push_back(Get(yx_getidx, member));
  EXPECT_EQ(members, (std::vector<long>{13, 2}));
  const std::map<long, _YX_EDGE*> edges = ByIndex<_YX_EDGE>(loaded, YX_ALL_EDGE);
  ASSERT_TRUE(edges.contains(13) && edges.contains(2));
  EXPECT_EQ(edges.size(), 8U);
  _W3_ELEMENT* properties = nullptr;
  ASSERT_EQ(w3_GetElementFromBrepElement(edges.at(13), 1, &properties), 0);
  bool direction = false;
  EXPECT_EQ(w3_GetElementBoolProperty(properties, "Direction", &direction), 0);
  EXPECT_TRUE(direction);
  ASSERT_EQ(w3_GetElementFromBrepElement(edges.at(2), 1, &properties), 0);
  long id = 0;
  EXPECT_EQ(w3_GetElementIntegerProperty(properties, "Id", &id), 0);
  EXPECT_EQ(id, -4);
  _YX_VERTEX* start = Get(yx_GetEdgeStartVertex, edges.at(13));
  ASSERT_TRUE(start);
  EXPECT_EQ(Get(yx_getidx, start), 9);
  EXPECT_FALSE(Get(yx_GetEdgeEndVertex, edges.at(13)));
  EXPECT_LT(Distance(Get(yx_GetEdgeGeometryPtr, edges.at(13))->end(), Vec3{-1, -2, -3}), 1e-9);
  EXPECT_EQ(ByIndex<_YX_FACE>(loaded, YX_ALL_FACE).size(), 2U);
}

// Two vertices at one corner, each on some of its edges, are merged into one as the file is read: the property of
// either name lands on the vertex that stands there.
TEST_F(ModelFile, APropertyFollowsItsVertexWhenTheReaderMergesIt) {
  BoxBody({1, 2, 3});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "box.wnf").c_str()), 0);
  std::string text = ReadFile(folder / "box.wnf");

  // A second vertex at the point of the first, taken by the first edge that ends at it.
  const std::size_t vertex = text.find("VERTEX_POINT('V1.");
  ASSERT_NE(vertex, text.npos);
  const std::size_t line = text.rfind('\n', vertex) + 1;
  const std::string id = text.substr(line, text.find(' ', line) - line);
  const std::string name = text.substr(vertex + 14, text.find('\'', vertex + 14) - vertex - 14);
  const std::string point =
      text.substr(text.find(",#", vertex) + 1, text.find(')', vertex) - text.find(",#", vertex) - 1);
  std::size_t use = text.find("EDGE_CURVE(");
  for (; use != text.npos; use = text.find("EDGE_CURVE(", use + 1)) {
    const std::string statement = text.substr(use, text.find(';', use) - use);
    if (Contains(statement + ",", id + ",")) break;
  }
  ASSERT_NE(use, text.npos);
  text.replace(text.find(id + ",", use), id.size(), "#999999");
  const std::size_t data = text.find("ENDSEC;", text.find("DATA;"));
  text.insert(data, "#999999 = VERTEX_POINT('V1.99'," + point + ");\n");
  text += "/* MH PROPERTY " + name + " 'Corner' BOOL 1 */\n/* MH PROPERTY V1.99 'Id' INT 7 */\n";
  std::ofstream(folder / "split.wnf", std::ios::binary) << text;

  _YX_BODY* loaded = Loaded(folder / "split.wnf");
  ASSERT_TRUE(loaded);
  std::vector<Vec3> corners, ids;
  for (void* each : AllBelow(loaded, YX_ALL_VERTEX)) {
    _W3_ELEMENT* properties = nullptr;
    ASSERT_EQ(w3_GetElementFromBrepElement(each, 1, &properties), 0);
    bool corner = false;
    long number = 0;
    Vec3 at;
    ASSERT_EQ(yx_GetVertexGeometry(static_cast<_YX_VERTEX*>(each), at), 0);
    if (w3_GetElementBoolProperty(properties, "Corner", &corner) == 0 && corner) corners.push_back(at);
    if (w3_GetElementIntegerProperty(properties, "Id", &number) == 0 && number == 7) ids.push_back(at);
  }
  EXPECT_EQ(AllBelow(loaded, YX_ALL_VERTEX).size(), 8U);
  ASSERT_EQ(corners.size(), 1U);
  ASSERT_EQ(ids.size(), 1U);
  EXPECT_LT(Distance(corners[0], ids[0]), 1e-9);
}

TEST_F(ModelFile, AWireEdgeKeepsItsEndWhenTheReaderMergesTheVertexThere) {
  // A triangle whose loop does not close at one corner: the two sides there end at vertices a hundredth apart, as in
  // the slivers of a body fitted to a noisy scan, and the reader's healing joins them in a vertex half-way between.
  // An edge of the wire frame ends at one of the two. Its curve ends at the very point of a vertex whose name the
  // healing drops, nearer than the vertex that stands for it, but the body holds that end only as the end of the wire
  // edge; the wire edge ends at the vertex of the face instead.
  const Vec3 kCorner = {1, 0, 0}, kOpenCorner = {1, 0.01, 0}, kFar = {-1, -1, -1};
  for (const Vec3& endPoint : {kCorner, kOpenCorner}) {
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    _YX_VERTEX* first = NewVertex({});
    _YX_VERTEX* corner = NewVertex(kCorner);
    _YX_VERTEX* openCorner = NewVertex(kOpenCorner);
    _YX_VERTEX* last = NewVertex({0, 1, 0});
    NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}),
            {{{NewLine(first, corner)}, {NewLine(openCorner, last)}, {NewLine(last, first)}}});
    _YX_EDGE* wire = NewEdge(nurbs::Line(kFar, endPoint), NewVertex(kFar), endPoint == kCorner ? corner : openCorner);
    const ScratchFolder folder;
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);

    _YX_BODY* loaded = Loaded(folder / "body.wnf");
    ASSERT_TRUE(loaded);
    const std::map<long, _YX_EDGE*> edges = ByIndex<_YX_EDGE>(loaded, YX_ALL_EDGE);
    ASSERT_TRUE(edges.contains(Get(yx_getidx, wire)));
    _YX_VERTEX* end = Get(yx_GetEdgeEndVertex, edges.at(Get(yx_getidx, wire)));
    ASSERT_TRUE(end);
    Vec3 at;
    ASSERT_EQ(yx_GetVertexGeometry(end, at), 0);
    EXPECT_LE(Distance(at, endPoint), Distance(kCorner, kOpenCorner));
    // Both sides of the face at the corner end there, and the wire edge.
    long edgesAtEnd = 0;
    for (const auto& [index, edge] : edges) {
      edgesAtEnd += Get(yx_GetEdgeStartVertex, edge) == end || Get(yx_GetEdgeEndVertex, edge) == end;
    }
    EXPECT_EQ(edgesAtEnd, 3);
  }
}

TEST_F(ModelFile, AWireEdgeKeepsItsEndWhereTheReaderCutsTheCornerThereOutOfItsLoop) {
  // A plate whose loop runs from a corner to the left side at 6, up that side to a tip at 8, and straight back down
  // through 6 to 4, as a sliver of a body fitted to a scan may leave it: the reader's healing cuts the spur out of the
  // loop, and the tip is no corner of the face any more. An edge of the wire frame ends at the tip; the body must
  // still come back, with that end at its point, and a group of the spur's edges and the wire edge without the edges
  // that are gone.
  const Vec3 kTip = {0, 8, 0}, kFar = {-5, 8, 0};
  _YX_VERTEX* a = NewVertex({});
  _YX_VERTEX* b = NewVertex({10, 0, 0});
  _YX_VERTEX* c = NewVertex({10, 10, 0});
  _YX_VERTEX* m = NewVertex({0, 6, 0});
  _YX_VERTEX* tip = NewVertex(kTip);
  _YX_VERTEX* n = NewVertex({0, 4, 0});
  _YX_EDGE* up = NewLine(m, tip);
  _YX_EDGE* down = NewLine(tip, n);
  NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}),
          {{{NewLine(a, b)}, {NewLine(b, c)}, {NewLine(c, m)}, {up}, {down}, {NewLine(n, a)}}});
  _YX_EDGE* wire = NewEdge(nurbs::Line(kFar, kTip), NewVertex(kFar), tip);
  _YX_ATTR* group = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup(3, std::array{up, down, wire}.data(), "spur", &group), 0);
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "spur.wnf").c_str()), 0);

  _YX_BODY* loaded = Loaded(folder / "spur.wnf");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 1U);
  // The healing splits the edge from the tip at 6 and keeps its lower part as an edge of its own, so that neither edge
  // of the spur comes back: the wire edge is what is left of the group.
  const std::vector<_YX_ATTR*> groups = GroupsOf(loaded);
  ASSERT_EQ(groups.size(), 1U);
  const std::vector<void*> members = MembersOf(groups[0]);
  ASSERT_EQ(members.size(), 1U);
  _YX_EDGE* readWire = static_cast<_YX_EDGE*>(members[0]);
  Vec3 start, end;
  ASSERT_EQ(yx_GetVertexGeometry(Get(yx_GetEdgeStartVertex, readWire), start), 0);
  ASSERT_EQ(yx_GetVertexGeometry(Get(yx_GetEdgeEndVertex, readWire), end), 0);
  EXPECT_LT(Distance(start, kFar), 1e-9);
  EXPECT_LT(Distance(end, kTip), 1e-9);
}

TEST_F(ModelFile, AnEdgeThatALoopHoldsOutOfPlaceKeepsThatLoopForItsFace) {
  // Three faces of a sheet bent over a hill, each on a surface fitted to its edges. The edge P Q belongs to the
  // quadrilateral P Q R S, but its loop leaves it out, and the loop of the face on the left holds it instead, run from
  // Q into P between the edges that reach P and leave it, as faces stitched wrongly leave it. The reader's healing
  // keeps that loop as it stands, and a walk from edge to edge passes P Q by, which would then bound the face below
  // alone. The edge must bound the faces that the file gives it.
  //
  //   U
  //   |   S
  //   T - P - Q - R
  //   |           |
  //   B --------- C
  const auto hill = [](double x, double y) {
    return Vec3{x, y, 2 * std::sin(0.15 * x + 0.3) * std::cos(0.1 * y + 0.2)};
  };
  _YX_VERTEX* p = NewVertex(hill(0, 0));
  _YX_VERTEX* q = NewVertex(hill(2, 0));
  _YX_VERTEX* r = NewVertex(hill(4, 0));
  _YX_VERTEX* s = NewVertex(hill(2, 2));
  _YX_VERTEX* t = NewVertex(hill(-2, 0));
  _YX_VERTEX* u = NewVertex(hill(-2, 4));
  _YX_VERTEX* b = NewVertex(hill(-2, -3));
  _YX_VERTEX* c = NewVertex(hill(4, -3));
  _YX_EDGE* pq = NewLine(p, q);
  _YX_EDGE* qr = NewLine(q, r);
  _YX_EDGE* ps = NewLine(p, s);
  _YX_EDGE* tp = NewLine(t, p);
  const _nf_surf plane = PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
  const Faces faces = {NewFace(plane, {{{qr, YX_DIR_AGAINST},
                                        {pq, YX_DIR_AGAINST},
                                        {tp, YX_DIR_AGAINST},
                                        {NewLine(t, b)},
                                        {NewLine(b, c)},
                                        {NewLine(c, r)}}}),
                       NewFace(plane, {{{qr}, {NewLine(r, s)}, {ps, YX_DIR_AGAINST}}}),
                       NewFace(plane, {{{tp}, {pq, YX_DIR_AGAINST}, {ps}, {NewLine(s, u)}, {NewLine(u, t)}}})};
  for (_YX_FACE* face : faces) {
    std::vector<const _nw_curv*> curves;
    for (_YX_EDGE* own : List(yx_CollectAllEdgeInFace, face)) curves.push_back(Get(yx_GetEdgeGeometryPtr, own));
    _nf_surf *fitted = nullptr, *second = nullptr;
    double before = 0, after = HUGE_VAL, secondGap = HUGE_VAL;
    ASSERT_EQ(gm_FitSurfaceToCurves3(kKernelTolerances.data(), 0.01, 0.1, Get(yx_GetFaceSurfGeometryPtr, face),
                                     std::ssize(curves), curves.data(), 0, -1.0, 0, &fitted, &second, &before, &after,
                                     &secondGap),
              0);
    ASSERT_EQ(yx_ReplaceFaceBaseSurface(face, fitted), 0);
    delete fitted;
  }
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "sheet.wnf").c_str()), 0);

  _YX_BODY* loaded = Loaded(folder / "sheet.wnf");
  ASSERT_TRUE(loaded);
  const std::map<long, _YX_FACE*> loadedFaces = ByIndex<_YX_FACE>(loaded, YX_ALL_FACE);
  ASSERT_EQ(loadedFaces.size(), faces.size());
  for (_YX_FACE* face : faces) {
    const long index = Get(yx_getidx, face);
    ASSERT_TRUE(loadedFaces.contains(index)) << index;
    EXPECT_EQ(ProperUseCount(loadedFaces.at(index)), ProperUseCount(face)) << index;
  }
  _YX_EDGE* loadedPq = ByIndex<_YX_EDGE>(loaded, YX_ALL_EDGE).at(Get(yx_getidx, pq));
  EXPECT_EQ(List(yx_GetEdgeAllFace, loadedPq).size(), 2U);
}

TEST_F(ModelFile, KeepsBothEndsOfAShortEdgeWhoseNeighbourStartsAtItsFarEnd) {
  // A plate whose loop has a side of 0.4 between two corners, and the curve of the side after it starts at the far
  // end of that short side, 0.4 off its own vertex, as a body fitted to a scan may leave it. The reader widens the
  // tolerance of that vertex to reach the curve; the short side must still come back with both its ends, 0.4 apart,
  // and not closed on a vertex half-way between, which is forty times the widest gap the kernel bridges.
  const std::vector<Vec3> kCorners = {{}, {10, 0, 0}, {10, 10, 0}, {10, 10.4, 0}, {0, 10, 0}};
  std::vector<_YX_VERTEX*> corners;
  for (const Vec3& corner : kCorners) corners.push_back(NewVertex(corner));
  NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}),
          {{{NewLine(corners[0], corners[1])},
            {NewLine(corners[1], corners[2])},
            {NewLine(corners[2], corners[3])},
            {NewEdge(nurbs::Line(kCorners[2], kCorners[4]), corners[3], corners[4])},
            {NewLine(corners[4], corners[0])}}});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "plate.wnf").c_str()), 0);

  // The translator's healing takes its steps from a settings file where the environment names one, and such a file,
  // here one that asks for the translator's whole repair, must not bring the join back.
  folder.Write("STEP", "FromSTEP.exec.op : FixShape\n");
  for (const char* settingsFolder : {static_cast<const char*>(nullptr), folder.path().c_str()}) {
    const ScopedVariable healingSettings("CSF_STEPDefaults", settingsFolder);
    _YX_BODY* loaded = Loaded(folder / "plate.wnf");
    ASSERT_TRUE(loaded);
    const std::vector<void*> vertices = AllBelow(loaded, YX_ALL_VERTEX);
    ASSERT_EQ(vertices.size(), kCorners.size()) << (settingsFolder ? "with" : "without") << " a settings file";
    for (const Vec3& written : kCorners) {
      double nearest = 1e9;
      for (void* vertex : vertices) {
        Vec3 at;
        ASSERT_EQ(yx_GetVertexGeometry(static_cast<_YX_VERTEX*>(vertex), at), 0);
        nearest = std::min(nearest, Distance(at, written));
      }
      EXPECT_LT(nearest, 1e-6) << written.x << " " << written.y;
    }
  }
}

TEST_F(ModelFile, RefusesARimWhoseCurveReachesFarOffTheBody) {
  // A cylinder of radius 3 whose rim, a circle, has one of its control points pulled off along y. Projected onto the
  // wall, such a curve winds round it more often the further it reaches, and once took the healing four minutes.
  CylinderBody(3, 5);
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "cylinder.wnf").c_str()), 0);
  const std::string good = ReadFile(folder / "cylinder.wnf");
  const std::size_t circle = good.find("B_SPLINE_CURVE(2,(", good.find("SURFACE_CURVE('',"));
  ASSERT_NE(circle, good.npos);
  const std::size_t second = good.find(",#", circle) + 1;
  const std::string name = good.substr(second, good.find_first_of(",)", second) - second);
  const std::size_t point = good.find(name + " = CARTESIAN_POINT('',(");
  ASSERT_NE(point, good.npos);
  const std::size_t y = good.find(',', good.find("(''", point) + 4) + 1;

  struct Case {
    const char* pulledTo;
    long code;
  };
  // A bulge of a few times the radius is healed; one that winds round the wall thousands of times, or reaches past
  // ten kilometres, is refused at once.
  for (const auto& [pulledTo, code] : std::vector<Case>{
           {"50.", 0}, {"5000000.", YX_MODEL_FILE_UNREADABLE}, {"58196152422707.", YX_MODEL_FILE_UNREADABLE}}) {
    std::string text = good;
    text.replace(y, text.find(',', y) - y, pulledTo);
    std::ofstream(folder / "pulled.wnf", std::ios::binary) << text;
    _YX_BODY* loaded = nullptr;
    EXPECT_EQ(yx_ReadEntitiesFromWNF((folder / "pulled.wnf").c_str(), &loaded), code) << pulledTo;
    EXPECT_EQ(loaded != nullptr, code == 0) << pulledTo;
  }
}

TEST_F(ModelFile, ReadsAStepFileOfAnotherWriterAsABodyWithoutGroups) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 20, 10, 5).Shape();
  const TopoDS_Shape post = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 5, 5), gp_Dir(0, 0, 1)), 3, 4).Shape();
  const TopoDS_Shape part = BRepAlgoAPI_Fuse(box, post).Shape();
  const ScratchFolder folder;
  STEPControl_Writer writer;
  ASSERT_EQ(writer.Transfer(part, STEPControl_AsIs), IFSelect_RetDone);
  ASSERT_EQ(writer.Write((folder / "part.step").c_str()), IFSelect_RetDone);

  _YX_BODY* loaded = Loaded(folder / "part.step");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(GroupsOf(loaded).empty());
  // Six sides, of which the top has a hole, and the post's wall and top.
  const std::map<long, _YX_FACE*> faces = ByIndex<_YX_FACE>(loaded, YX_ALL_FACE);
  EXPECT_EQ(faces.size(), 8U);
  EXPECT_EQ(AllBelow(loaded, YX_ALL_VERTEX).size(), static_cast<std::size_t>(Count(part, TopAbs_VERTEX)));
  const double kPi = std::numbers::pi;
  const auto [area, volume] = MeasuresOf(loaded, folder / "again.wnf");
  EXPECT_NEAR(area, 2 * (200 + 100 + 50) + 2 * kPi * 3 * 4, 1e-2);
  EXPECT_NEAR(volume, 1000 + kPi * 9 * 4, 1e-2);
}

TEST_F(ModelFile, AClosedSplineWithoutWeightsComesBack) {
  // A cylinder's wall as a cubic without weights, closed round the axis, as faces made ready for analysis are.
  const Faces cylinder = CylinderBody(5, 12);
  constexpr int kSteps = 64;
  const auto ring = [&](double height) {
    std::vector<Vec3> points;
    std::vector<double> parameters;
    for (int i = 0; i <= kSteps; ++i) {
      const double angle = 2 * std::numbers::pi * (i % kSteps) / kSteps;
      points.push_back({5 * std::cos(angle), 5 * std::sin(angle), height});
      parameters.push_back(static_cast<double>(i) / kSteps);
    }
    return nurbs::Interpolate(points, parameters);
  };
  const _nf_surf wall = nurbs::Skin(std::array{ring(0), ring(12)}, std::array{0.0, 1.0});
  ASSERT_EQ(yx_ReplaceFaceBaseSurface(cylinder[0], &wall), 0);
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);

  _YX_BODY* loaded = Loaded(folder / "body.wnf");
  ASSERT_TRUE(loaded);
  const std::map<long, _YX_FACE*> faces = ByIndex<_YX_FACE>(loaded, YX_ALL_FACE);
  ASSERT_EQ(faces.size(), 3U);
  const _nf_surf* back = Get(yx_GetFaceSurfGeometryPtr, faces.at(Get(yx_getidx, cylinder[0])));
  for (const nurbs::Weighted& point : back->controlPoints()) EXPECT_EQ(point.w, 1.0);
  for (const double u : {0.0, 0.3, 0.99}) {
    for (const double v : {0.0, 0.5, 1.0}) EXPECT_LT(Distance(back->PointAt({u, v}), wall.PointAt({u, v})), 1e-9);
  }
  const double kPi = std::numbers::pi;
  const auto [area, volume] = MeasuresOf(loaded, folder / "again.wnf");
  EXPECT_NEAR(area, 170 * kPi, 1e-3 * 170 * kPi);
  EXPECT_NEAR(volume, 300 * kPi, 1e-3 * 300 * kPi);
}

TEST_F(ModelFile, ABandRoundAClosedSplineWithNoVertexOnItsSeamIsWrittenWithinItsSurface) {
  // A cylinder's wall as a free-form cubic whose seam lies at angle 0, bounded by two circles that each start and end a
  // quarter turn round, with no edge along the wall: its curves run from a quarter of the surface's parameters to past
  // their end, where a reader takes the surface as continued beyond it.
  constexpr double kRadius = 5, kHeight = 12;
  constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
  const double kPi = std::numbers::pi;
  constexpr int kSteps = 64;
  const auto ring = [&](double height) {
    std::vector<Vec3> points;
    std::vector<double> parameters;
    for (int i = 0; i <= kSteps; ++i) {
      const double angle = 2 * kPi * (i % kSteps) / kSteps;
      points.push_back({kRadius * std::cos(angle), kRadius * std::sin(angle), height});
      parameters.push_back(static_cast<double>(i) / kSteps);
    }
    return nurbs::Interpolate(points, parameters);
  };
  const auto circle = [&](double height) {
    _YX_VERTEX* start = NewVertex(height * kZ + kRadius * kY);
    return NewEdge(nurbs::Arc(height * kZ, kY, -1.0 * kX, kRadius, {0, 2 * kPi}), start, start);
  };
  _YX_EDGE* bottom = circle(0);
  _YX_EDGE* top = circle(kHeight);
  NewFace(nurbs::Skin(std::array{ring(0), ring(kHeight)}, std::array{0.0, 1.0}), {{{bottom}}, {{top, YX_DIR_AGAINST}}});
  NewFace(PlaneThrough({}, kY, kX), {{{bottom, YX_DIR_AGAINST}}});
  NewFace(PlaneThrough(kHeight * kZ, kX, kY), {{{top}}});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);

  // Every curve in the parameters of a spline lies within them, as its control points do.
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile((folder / "body.wnf").c_str()), IFSelect_RetDone);
  int curves = 0;
  for (int number = 1; number <= reader.Model()->NbEntities(); ++number) {
    const auto pcurve = Handle(StepGeom_Pcurve)::DownCast(reader.Model()->Value(number));
    if (!pcurve) continue;
    const auto surface = Handle(StepGeom_BSplineSurfaceWithKnots)::DownCast(pcurve->BasisSurface());
    const auto curve = Handle(StepGeom_BSplineCurveWithKnots)::DownCast(pcurve->ReferenceToCurve()->ItemsValue(1));
    if (!surface || !curve) continue;
    ++curves;
    const double uFirst = surface->UKnotsValue(1), uLast = surface->UKnotsValue(surface->NbUKnots());
    const double vFirst = surface->VKnotsValue(1), vLast = surface->VKnotsValue(surface->NbVKnots());
    for (int i = 1; i <= curve->NbControlPointsList(); ++i) {
      const double u = curve->ControlPointsListValue(i)->CoordinatesValue(1);
      const double v = curve->ControlPointsListValue(i)->CoordinatesValue(2);
      EXPECT_TRUE(u >= uFirst - 1e-9 && u <= uLast + 1e-9 && v >= vFirst - 1e-9 && v <= vLast + 1e-9)
          << u << ' ' << v << " on [" << uFirst << ", " << uLast << "] x [" << vFirst << ", " << vLast << ']';
    }
  }
  EXPECT_EQ(curves, 2);
  reader.TransferRoots();
  EXPECT_EQ(Count(reader.OneShape(), TopAbs_SOLID), 1);
  const auto [area, volume] = MeasuresOf(Loaded(folder / "body.wnf"), folder / "again.wnf");
  EXPECT_NEAR(area, 2 * kPi * kRadius * (kRadius + kHeight), 1e-3 * area);
  EXPECT_NEAR(volume, kPi * kRadius * kRadius * kHeight, 1e-3 * volume);
}

TEST_F(ModelFile, ReadsEmptyListsOfThePresentationAsOtherWritersLeaveThem) {
  // A part without colours or layers, as other writers give it: its presentation names no items.
  BoxBody({1, 2, 3});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "good.wnf").c_str()), 0);
  const std::string good = ReadFile(folder / "good.wnf");
  const auto idOf = [&](const char* keyword) {
    const std::size_t start = good.rfind("\n#", good.find(keyword)) + 1;
    return good.substr(start, good.find_first_of(" =", start) - start);
  };
  const std::string context = idOf("GEOMETRIC_REPRESENTATION_CONTEXT"), face = idOf("ADVANCED_FACE");
  for (const std::string& entity :
       {"MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',()," + context + ")",
        "DRAUGHTING_MODEL('',( )," + context + ")", std::string("PRESENTATION_LAYER_ASSIGNMENT('0','',())"),
        "STYLED_ITEM('',()," + face + ")"}) {
    std::string text = good;
    text.insert(good.find("DATA;") + 6, "#99990 = " + entity + ";\n");
    std::ofstream(folder / "more.wnf", std::ios::binary) << text;
    EXPECT_TRUE(Loaded(folder / "more.wnf")) << entity;
  }
}

TEST_F(ModelFile, AFaceWhoseCurvesRunALittlePastAFullTurnIsOneTurn) {
  // The seam of a cylinder's wall and the ends of its circles drawn 1.5e-5 past a full turn on its surface, as fitted
  // curves of a body made from a scan come out.
  CylinderBody(5, 12);
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);
  std::string text = ReadFile(folder / "body.wnf");
  const std::string fullTurn = "(6.28318530718,", past = "(6.2832,";
  int replaced = 0;
  for (std::size_t at = text.find(fullTurn); at != text.npos; at = text.find(fullTurn, at), ++replaced) {
    text.replace(at, fullTurn.size(), past);
  }
  ASSERT_GT(replaced, 4);
  // Within the body's tolerance, so that the STEP reader keeps the curves as they are.
  const std::size_t uncertainty = text.find("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(");
  ASSERT_NE(uncertainty, text.npos);
  const std::size_t value = text.find('(', text.find('(', uncertainty) + 1) + 1;
  text.replace(value, text.find(')', value) - value, "2.E-03");
  std::ofstream(folder / "past.wnf", std::ios::binary) << text;

  _YX_BODY* loaded = Loaded(folder / "past.wnf");
  ASSERT_TRUE(loaded);
  const double kPi = std::numbers::pi;
  const auto [area, volume] = MeasuresOf(loaded, folder / "again.wnf");
  EXPECT_NEAR(area, 170 * kPi, 1e-4 * 170 * kPi);
  EXPECT_NEAR(volume, 300 * kPi, 1e-4 * 300 * kPi);
}

/// A solid of revolution about z, between a circle of `bottomRadius` at z = 0 and one of `topRadius` at `height`, in
/// the current body: the wall of a cylinder or a cone, closed on a seam that turns `lean` radians round the axis on its
/// way up, as one between fitted vertices does, and two flat caps. @return its area and its volume.
std::pair<double, double> LeaningSeamSolid(double bottomRadius, double topRadius, double height, double lean) {
  constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
  const double kPi = std::numbers::pi;
  _YX_EDGE* bottom = NewCircle({}, bottomRadius);
  const Vec3 leaning = {std::cos(lean), std::sin(lean), 0};
  _YX_VERTEX* topStart = NewVertex(height * kZ + topRadius * leaning);
  _YX_EDGE* top =
      NewEdge(nurbs::Arc(height * kZ, leaning, Cross(kZ, leaning), topRadius, {0, 2 * kPi}), topStart, topStart);
  _YX_EDGE* seam = NewLine(Get(yx_GetEdgeStartVertex, bottom), topStart);
  const std::vector<Sides> wallLoop = {{{bottom}, {seam}, {top, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}}};
  if (bottomRadius == topRadius) {
    NewFace(AboutZ(nurbs::kCylinder, {}, bottomRadius, {0, height}), wallLoop);
  } else {
    const double apex = height * bottomRadius / (bottomRadius - topRadius);
    NewFace(AboutZ(nurbs::kCone, apex * kZ, std::atan2(bottomRadius, apex), {-apex, height - apex}), wallLoop);
  }
  NewFace(PlaneThrough({}, kY, kX), {{{bottom, YX_DIR_AGAINST}}});
  NewFace(PlaneThrough(height * kZ, kX, kY), {{{top}}});
  const double r = bottomRadius, q = topRadius;
  return {kPi * ((r + q) * std::hypot(height, r - q) + r * r + q * q), kPi * height * (r * r + r * q + q * q) / 3};
}

TEST_F(ModelFile, AWallWhoseSeamLeansFarOffItsMeridianReadsBackAsOneTurn) {
  // The seam of a wall fitted to a noisy scan ran from one angle at its foot to a hundredth of a radian further round
  // at its head, and the reader took the curves on the wall, which span a turn and the lean, for a wall of more than
  // one turn, and refused its own file.
  struct Case {
    const char* name;
    double bottomRadius, topRadius;
  };
  const Case cases[] = {{"cylinder", 2, 2}, {"cone", 2, 0.8}};
  constexpr double kHeight = 3, kLean = 0.01;
  for (const Case& test : cases) {
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    const auto [area, volume] = LeaningSeamSolid(test.bottomRadius, test.topRadius, kHeight, kLean);
    const ScratchFolder folder;
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0) << test.name;

    _YX_BODY* loaded = nullptr;
    ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "body.wnf").c_str(), &loaded), 0) << test.name;
    EXPECT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 3U) << test.name;
    const auto [readArea, readVolume] = MeasuresOf(loaded, folder / "again.wnf");
    EXPECT_NEAR(readArea, area, 1e-3 * area) << test.name;
    EXPECT_NEAR(readVolume, volume, 1e-3 * volume) << test.name;
  }
}

TEST_F(ModelFile, AWallOfLessThanATurnWhoseSidesLeanIsNotReadAsAWholeTurn) {
  // A wall with a slit down it, whose sides lean round the axis. Where the lean is greater than the slit, the wall's
  // bounds on the cylinder run past a full turn although it spans less at every height; without a seam it is no whole
  // turn. Read back, it keeps its slit, or the file is refused as one whose bounds run further past a turn than fitting
  // explains.
  struct Case {
    double slit, lean;
    /// Whether the bounds stay below a turn or run past it by no more than fitting explains.
    bool readable;
  };
  const Case cases[] = {{0.03, 0.02, true}, {0.02, 0.0205, true}, {0.005, 0.02, false}};
  constexpr double kRadius = 2, kHeight = 3;
  constexpr Vec3 kZ = {0, 0, 1};
  const double kPi = std::numbers::pi;
  for (const Case& test : cases) {
    const auto at = [&](double angle, double z) {
      return Vec3{kRadius * std::cos(angle), kRadius * std::sin(angle), z};
    };
    const auto arc = [&](double z, double from, _YX_VERTEX* start, _YX_VERTEX* end) {
      const Vec3 x = {std::cos(from), std::sin(from), 0};
      return NewEdge(nurbs::Arc(z * kZ, x, Cross(kZ, x), kRadius, {0, 2 * kPi - test.slit}), start, end);
    };
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    _YX_VERTEX* footStart = NewVertex(at(0, 0));
    _YX_VERTEX* footEnd = NewVertex(at(-test.slit, 0));
    _YX_VERTEX* headStart = NewVertex(at(test.lean, kHeight));
    _YX_VERTEX* headEnd = NewVertex(at(test.lean - test.slit, kHeight));
    _YX_EDGE* foot = arc(0, 0, footStart, footEnd);
    _YX_EDGE* head = arc(kHeight, test.lean, headStart, headEnd);
    NewFace(AboutZ(nurbs::kCylinder, {}, kRadius, {0, kHeight}),
            {{{foot}, {NewLine(footEnd, headEnd)}, {head, YX_DIR_AGAINST}, {NewLine(headStart, footStart)}}});
    const ScratchFolder folder;
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0) << test.slit;

    _YX_BODY* loaded = nullptr;
    const int code = yx_ReadEntitiesFromWNF((folder / "body.wnf").c_str(), &loaded);
    if (test.readable) {
      ASSERT_EQ(code, 0) << test.slit;
    }
    if (code != 0) continue;
    ASSERT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 1U) << test.slit;
    const double area = kRadius * kHeight * (2 * kPi - test.slit);
    const auto [readArea, readVolume] = MeasuresOf(loaded, folder / "again.wnf");
    EXPECT_NEAR(readArea, area, 1e-4 * area) << test.slit;
  }
}

TEST_F(ModelFile, AConeWhoseSeamLeansOffItsMeridianIsMeshedWholeByAnotherReader) {
  // Fitted vertices miss the seam of a wall by a micrometre or so, so that the seam, a line between them, turns a
  // little about the axis on its way; a reader's mesher then left the wall of a cone without triangles.
  constexpr double kBottomRadius = 2, kTopRadius = 0.8, kHeight = 3, kLean = 1e-6;
  const double area = LeaningSeamSolid(kBottomRadius, kTopRadius, kHeight, kLean).first;
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);

  const TopoDS_Shape shape = ReadStep(folder / "body.wnf");
  ASSERT_FALSE(shape.IsNull());
  EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
  // The seam's curves and their neighbours' ends were moved only as far as the kernel cannot tell apart.
  EXPECT_LE(BRep_Tool::MaxTolerance(shape, TopAbs_EDGE), kKernelTolerances[YX_TOL_POINT]);
  BRepMesh_IncrementalMesh(shape, 1e-3, false, 0.5);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  ASSERT_EQ(faces.Extent(), 3);
  double meshed = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(faces(i)), location);
    ASSERT_FALSE(triangles.IsNull()) << "face " << i;
    for (int t = 1; t <= triangles->NbTriangles(); ++t) {
      int a = 0, b = 0, c = 0;
      triangles->Triangle(t).Get(a, b, c);
      meshed += 0.5 * gp_Vec(triangles->Node(a), triangles->Node(b))
                          .Crossed(gp_Vec(triangles->Node(a), triangles->Node(c)))
                          .Magnitude();
    }
  }
  EXPECT_NEAR(meshed, area, 1e-3 * area);
}

TEST_F(ModelFile, APointedConeFarFromTheOriginReadsBack) {
  // A countersink's tip, fitted to a scan, 300 mm from the origin on a slanted axis: the reader's healing gives the
  // face an edge at the apex whose curve on the cone lies a rounding error beyond it, and the reader refused its own
  // file as a face on both nappes of the cone.
  constexpr double kRadius = 9, kHeight = 7;
  const double kPi = std::numbers::pi, slant = std::hypot(kRadius, kHeight);
  const Vec3 apex = {15.335312207653, -218.9368745398, 198.86534594504};
  const Vec3 axis = Normalized(Vec3{-0.559289299527, 0.568946108628, -0.602906132753});
  const Vec3 x = Normalized(Cross(axis, {0, 0, 1})), y = Cross(axis, x);
  _YX_VERTEX* tip = NewVertex(apex);
  _YX_VERTEX* rimStart = NewVertex(apex + kHeight * axis + kRadius * x);
  _YX_EDGE* rim = NewEdge(nurbs::Arc(apex + kHeight * axis, x, y, kRadius, {0, 2 * kPi}), rimStart, rimStart);
  _YX_EDGE* seam = NewLine(tip, rimStart);
  NewFace(nurbs::ToSurface({nurbs::kCone, apex, x, y, axis, std::atan2(kRadius, kHeight), {0, 2 * kPi}, {0, kHeight}}),
          {{{seam}, {rim, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}}});
  NewFace(nurbs::ToSurface({nurbs::kPlane, apex + kHeight * axis, x, y, axis, 0, {-20, 20}, {-20, 20}}), {{{rim}}});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "body.wnf").c_str()), 0);

  _YX_BODY* loaded = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "body.wnf").c_str(), &loaded), 0);
  ASSERT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 2U);
  const auto [area, volume] = MeasuresOf(loaded, folder / "again.wnf");
  EXPECT_NEAR(area, kPi * kRadius * (kRadius + slant), 1e-4 * area);
  EXPECT_NEAR(volume, kPi * kRadius * kRadius * kHeight / 3, 1e-4 * volume);
}

TEST_F(ModelFile, AFaceRunningAcrossTheApexOfItsConeReadsBack) {
  // A cone in a file holds both nappes, and a face of it may run from one across the apex to the other, as the healing
  // leaves one whose edge strays far from it; the reader refused such a file as a face that no cone here can carry.
  constexpr double kHalfAngle = 0.6, kTurn = 1.5, kBelow = 2, kAbove = 3;
  const Handle(Geom_ConicalSurface) cone =
      new Geom_ConicalSurface(gp_Ax3(gp_Pnt(5, -3, 7), gp_Dir(0.3, 0.4, 1)), kHalfAngle, 0.0);
  const TopoDS_Face across = BRepBuilderAPI_MakeFace(cone, 0, kTurn, -kBelow, kAbove, 1e-7);
  ASSERT_TRUE(BRepCheck_Analyzer(across).IsValid());
  const ScratchFolder folder;
  STEPControl_Writer writer;
  ASSERT_EQ(writer.Transfer(across, STEPControl_AsIs), IFSelect_RetDone);
  ASSERT_EQ(writer.Write((folder / "across.step").c_str()), IFSelect_RetDone);

  _YX_BODY* loaded = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "across.step").c_str(), &loaded), 0);
  ASSERT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 1U);
  // Both triangles of the face, each a sector of its nappe, and no more of the cone than they.
  const double area = 0.5 * kTurn * std::sin(kHalfAngle) * (kBelow * kBelow + kAbove * kAbove);
  EXPECT_NEAR(MeasuresOf(loaded, folder / "again.wnf").first, area, 1e-4 * area);
}

/// The text with the point of the first vertex replaced by a reference to a direction.
std::string WithVertexOnADirection(const std::string& text) {
  const std::size_t vertex = text.find("VERTEX_POINT(");
  const std::size_t reference = text.find(",#", vertex) + 1;
  const std::size_t direction = text.rfind("\n#", text.find("= DIRECTION(")) + 1;
  const std::string id = text.substr(direction, text.find(' ', direction) - direction);
  std::string changed = text;
  changed.replace(reference, text.find(')', reference) - reference, id);
  return changed;
}

/// The text with the first oriented edge orienting itself.
std::string WithOrientedEdgeOnItself(const std::string& text) {
  const std::size_t oriented = text.find("= ORIENTED_EDGE(");
  const std::size_t start = text.rfind("\n#", oriented) + 1;
  const std::string id = text.substr(start, text.find(' ', start) - start);
  const std::size_t reference = text.find(",#", oriented) + 1;
  std::string changed = text;
  changed.replace(reference, text.find(',', reference) - reference, id);
  return changed;
}

/// The text with the representation of the first curve on a surface holding a point in place of its curve.
std::string WithPcurveOfAPoint(const std::string& text) {
  const std::size_t representation = text.find("= DEFINITIONAL_REPRESENTATION('',(") + 34;
  const std::size_t point = text.rfind("\n#", text.find("= CARTESIAN_POINT(")) + 1;
  const std::string id = text.substr(point, text.find(' ', point) - point);
  std::string changed = text;
  changed.replace(representation, text.find(')', representation) - representation, id);
  return changed;
}

TEST_F(ModelFile, RefusesADamagedFileWithACodeAndNoBody) {
  BoxBody({1, 2, 3});
  NewCircle({}, 2);
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "good.wnf").c_str()), 0);
  const std::string good = ReadFile(folder / "good.wnf");
  const std::size_t records = good.find("/* MH WIRE");
  ASSERT_NE(records, good.npos);
  const std::string head = good.substr(0, records), tail = good.substr(records);

  struct Case {
    const char* name;
    std::string text;
    long code;
  };
  const std::string kData = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n", kEnd = "ENDSEC;\nEND-ISO-10303-21;\n";
  const std::string kInsideBrackets =
      "#1 = CARTESIAN_POINT('',(-2OINT('',(,(-1.6,2.5)));\n#3 = ORIENTED_EDGE('',*,*,#9,.F.);\n"
      "#2 = EDGE_LOOP('',(#3));\n#3 = ORIENTED_EDGE('',*,*,#9,.F.);\n";
  const std::string kPoint = "#1 = CARTESIAN_POINT('',(5.,0.,-5.));\n";
  const std::string kTwoVertices =
      "#2 = CARTESIAN_POINT('V1.1',(1.,0.,0.));\n#3 = CARTESIAN_POINT('V1.2',(2.,0.,0.));\n";
  const std::vector<Case> cases = {
      {"not STEP", "solid\nfacet\n", YX_MODEL_FILE_UNREADABLE},
      {"cut off", good.substr(0, good.size() / 3), YX_MODEL_FILE_UNREADABLE},
      {"unknown member", head + "/* MH GROUP 'g' E1.99 */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"open quote", head + "/* MH GROUP 'g E1.1 */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"bad escape", head + "/* MH GROUP 'g%4' */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"flag of 2", head + "/* MH PROPERTY E1.1 'p' BOOL 2 */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"wire of a face's edge", head + "/* MH WIRE E1.1 - - */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"unknown record", head + "/* MH COLOUR E1.1 3 */\n" + tail, YX_MODEL_FILE_DAMAGED},
      {"unclosed record", good + "/* MH GROUP 'g'", YX_MODEL_FILE_DAMAGED},
      {"reference of the wrong kind", WithVertexOnADirection(good), YX_MODEL_FILE_UNREADABLE},
      {"oriented edge on itself", WithOrientedEdgeOnItself(good), YX_MODEL_FILE_UNREADABLE},
      {"curve on itself",
       "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1 = SURFACE_CURVE('',#1,(#2),.CURVE_3D.);\n"
       "#2 = CARTESIAN_POINT('',(5.,0.,-5.));\nENDSEC;\nEND-ISO-10303-21;\n",
       YX_MODEL_FILE_UNREADABLE},
      {"number with two points",
       head.substr(0, head.find("CARTESIAN_POINT('',(") + 20) + "5.20." +
           head.substr(head.find("CARTESIAN_POINT('',(") + 20) + tail,
       YX_MODEL_FILE_UNREADABLE},
      {"bare word among the knots",
       "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n"
       "#1 = B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#3),.UNSPECIFIED.,.F.,.F.,(2,V,(0.,1.),.PIECEWISE_BEZIER_KNOTS.);\n"
       "#2 = CARTESIAN_POINT('',(5.,0.,-5.));\n#3 = CARTESIAN_POINT('',(5.,50.,-5.));\nENDSEC;\nEND-ISO-10303-21;\n",
       YX_MODEL_FILE_UNREADABLE},
      {"loop of no edges", kData + "#1 = EDGE_LOOP('',( /* none */ ));\n" + kEnd, YX_MODEL_FILE_UNREADABLE},
      // The parser goes on after a statement that ends inside brackets and may then add a null entity; a binary
      // value left open hid such a statement from the check of the text.
      {"statement ended inside brackets", kData + kInsideBrackets + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"binary value left open", kData + "#5 = DESCRIPTIVE_REPRESENTATION_ITEM('',\"0F);\n" + kInsideBrackets + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // The parser takes a name and "=" inside a statement for an instance, here a second one of the name #1.
      {"instance named inside a statement", kData + kPoint + "#2 = \n" + kPoint + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"curve on a surface drawn by a point", WithPcurveOfAPoint(good), YX_MODEL_FILE_UNREADABLE},
      // A text that runs to the last line, so that the file ends inside the first statement.
      {"file that ends inside a statement",
       kData + "#1 = APPLICATION_PROTOCOL_DEFINITION('international standard',\n 'automotive_desig.STERADIAN.;\n" +
           kInsideBrackets + " #11 2',1",
       YX_MODEL_FILE_UNREADABLE},
      // The missing #3 is taken for the third record that the STEP reader keeps, which is the oriented edge itself.
      {"reference to no instance", kData + "#10 = EDGE_LOOP('',(#20));\n#20 = ORIENTED_EDGE('',*,*,#3,.F.);\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"instance named twice", kData + kPoint + "/* again */ " + kPoint + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"byte inside a number",
       kData +
           "#1 = CARTESIAN_POINT('',(5.\xFE"
           "0,0.,-5.));\n" +
           kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // Oriented edges that orient each other, written as the STEP reader reads them and the check of the text once
      // did not: the reader follows them until its stack runs out.
      {"edge on itself after a comment",
       kData + "#10 = EDGE_LOOP('',(#20));\n/* edge */ #20 = ORIENTED_EDGE('',*,*,#20,.F.);\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"edge on itself named before a tab",
       kData + "#10 = EDGE_LOOP('',(#20));\n#20\t= ORIENTED_EDGE('',*,*,#20,.F.);\n" + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"two edges on each other, their keyword before a space",
       kData +
           "#10 = EDGE_LOOP('',(#20));\n#20 = ORIENTED_EDGE ('',*,*,#21,.F.);\n"
           "#21 = ORIENTED_EDGE ('',*,*,#20,.F.);\n" +
           kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // The STEP reader wraps a name beyond 32 bits round to a smaller one, here that of the edge itself.
      {"edge on itself by a name beyond 32 bits",
       kData + "#10 = EDGE_LOOP('',(#20));\n#20 = ORIENTED_EDGE('',*,*,#4294967316,.F.);\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"edge named beyond 32 bits on itself",
       kData + "#10 = EDGE_LOOP('',(#20));\n#4294967316 = ORIENTED_EDGE('',*,*,#20,.F.);\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // The STEP reader recovers from a statement that begins with a text by taking the name within it for an
      // instance; named twice, it resolves references from work data it never wrote, which can run without end.
      {"statement that begins with a text",
       kData + "#7 = PRODUCT('2','',(#8));\n'x'',#384 = CARTESIAN_POINT(\n'T(1);T('');\n" +
           "#384 = CARTESIAN_POINT('',(1.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"text after an entity",
       kData + "#7 = PRODUCT('''',(#8))''',#384 = S('((.))('',(.))#384 = CARTESIAN_POINT('',(1.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // Where the parser meets parameters out of their order, its recovery may find names that this check saw in
      // texts; named twice, they too send its resolution to work data it never wrote.
      {"two values without a comma", kData + "#1 = CARTESIAN_POINT('',(5. 0.,-5.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"a comma before the bracket", kData + "#1 = CARTESIAN_POINT('',(5.,0.,));\n" + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"a list among the entities of an instance",
       kData + "#1 = ( GEOMETRIC_REPRESENTATION_CONTEXT(3) ((#2)) REPRESENTATION_CONTEXT('','') );\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"instance within a text",
       kData + kPoint + "#2 = CARTESIAN_POINT('x'',(1.,2.));\n#1 = CARTESIAN_POINT('',(2.',(3.,4.,5.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // The parser ends a text at a doubled quote before a comma or a bracket and reads on as parameters.
      {"text that the parser ends early", kData + "#1 = CARTESIAN_POINT('x'' ,y',(5.,0.,-5.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // The parser ends no text at a quote that a tab or a comment parts from its comma or bracket: the text runs on
      // to a later quote, here into the first of two lone vertices, which is lost, its coordinates taken by the point.
      {"comment between a text and its comma",
       kData + "#1 = CARTESIAN_POINT('V1.3' /* name */,(5.,0.,-5.));\n" + kTwoVertices + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"tab between a text and its comma",
       kData + "#1 = CARTESIAN_POINT('V1.3'\t,(5.,0.,-5.));\n" + kTwoVertices + kEnd, YX_MODEL_FILE_UNREADABLE},
      {"tab between a text and its bracket", kData + "#1 = APPLICATION_CONTEXT('core data'\t);\n" + kTwoVertices + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      {"statement without a name", kData + kPoint + "CARTESIAN_POINT('',(1.,0.,0.));\n" + kEnd,
       YX_MODEL_FILE_UNREADABLE},
      // An enumeration left open hid from the check what follows it up to the next point.
      {"enumeration left open",
       kData +
           "#5 = DESCRIPTIVE_REPRESENTATION_ITEM('',((.A\n#1 = CARTESIAN_POINT('',(-2OINT('',(,(-1.6,2.5)));\n"
           "#2 = EDGE_LOOP('',(#3));\n#3 = ORIENTED_EDGE('',*,*,#9,.F.);\n" +
           kEnd,
       YX_MODEL_FILE_UNREADABLE},
  };
  const std::size_t bodiesBefore = List(yx_GetModelAllBody, yx_GetModel()).size();
  for (const Case& test : cases) {
    const std::string path = folder / "bad.wnf";
    std::ofstream(path, std::ios::binary) << test.text;
    _YX_BODY* body = nullptr;
    EXPECT_EQ(yx_ReadEntitiesFromWNF(path.c_str(), &body), test.code) << test.name;
    EXPECT_FALSE(body) << test.name;
  }
  _YX_BODY* body = nullptr;
  EXPECT_EQ(yx_ReadEntitiesFromWNF((folder / "missing.wnf").c_str(), &body), YX_MODEL_FILE_UNREADABLE);
  EXPECT_EQ(List(yx_GetModelAllBody, yx_GetModel()).size(), bodiesBefore);
  EXPECT_TRUE(Loaded(folder / "good.wnf"));

  // A comment that names its own instance, or holds an apostrophe, is no reference.
  const std::size_t point = good.find("= CARTESIAN_POINT(");
  const std::string& commented = good;
  const std::size_t end = commented.find(';', point);
  const std::size_t start = commented.rfind("\n#", point) + 1;
  const std::string id = commented.substr(start, commented.find(' ', start) - start);
  for (const std::string& comment : std::vector<std::string>{" /* the copy of " + id + " */", " /* don't */"}) {
    std::string changed = commented;
    changed.insert(end, comment);
    std::ofstream(folder / "commented.wnf", std::ios::binary) << changed;
    EXPECT_TRUE(Loaded(folder / "commented.wnf")) << comment;
  }
  // Nor do blanks where the format allows them: a comment before each instance, a tab before each "=", a space
  // before the bracket of each entity.
  std::string blank;
  for (const char c : good) {
    if (c == '#' && (blank.empty() || blank.back() == '\n')) blank += "/* next */ ";
    if (c == ' ' && !blank.empty() && std::isdigit(static_cast<unsigned char>(blank.back()))) {
      blank += '\t';
      continue;
    }
    if (c == '(' && !blank.empty() && std::isupper(static_cast<unsigned char>(blank.back()))) blank += ' ';
    blank += c;
  }
  std::ofstream(folder / "blank.wnf", std::ios::binary) << blank;
  EXPECT_TRUE(Loaded(folder / "blank.wnf"));
  // A text may hold a name and "=", escaped quotes and encoded characters, and a comment may stand between an
  // entity's keyword and its bracket.
  std::string legal = good;
  const std::size_t named = legal.find("CARTESIAN_POINT('");
  legal.replace(named, 17, "CARTESIAN_POINT/* at */('see #1 = it''s (here), \\X\\E9");
  std::ofstream(folder / "legal.wnf", std::ios::binary) << legal;
  EXPECT_TRUE(Loaded(folder / "legal.wnf"));
}

/// Texts that a file is refused for in whatever locale the host has set: a chain of edges in small letters, which a
/// Turkish locale does not raise to capitals letter by letter, a byte that a Latin locale takes for a letter, and one
/// that some take for a space. The C locale is tried in any case, the others where the machine has them.
TEST_F(ModelFile, RefusesADamagedFileInTheLocalesOfAnyHost) {
  const std::string kData = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n", kEnd = "ENDSEC;\nEND-ISO-10303-21;\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"two edges on each other in small letters",
       kData +
           "#10 = EDGE_LOOP('',(#20));\n#20 = oriented_edge('',*,*,#21,.F.);\n"
           "#21 = Oriented_Edge('',*,*,#20,.F.);\n" +
           kEnd},
      {"keyword with a byte outside ASCII",
       kData + "#1 = CARTESIAN_POINT\xC9('',(5.,0.,-5.));\n#2 = CARTESIAN_POINT('',(5.,0.,-5.));\n" + kEnd},
      {"no-break space before a keyword", kData + "#1 =\240CARTESIAN_POINT('',(5.,0.,-5.));\n" + kEnd},
  };
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  const ScratchFolder folder;
  for (const char* locale : {"C", "tr_TR.UTF-8", "tr_TR.ISO-8859-9", "en_US.ISO-8859-1", "de_DE.ISO-8859-1"}) {
    if (!std::setlocale(LC_CTYPE, locale)) continue;
    for (const auto& [name, text] : cases) {
      const std::string path = folder / "bad.wnf";
      std::ofstream(path, std::ios::binary) << text;
      _YX_BODY* body = nullptr;
      EXPECT_EQ(yx_ReadEntitiesFromWNF(path.c_str(), &body), YX_MODEL_FILE_UNREADABLE) << name << " in " << locale;
      EXPECT_FALSE(body) << name << " in " << locale;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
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

TEST_F(ModelFile, OneBodyWrittenTwiceGivesTheSameBytesWhateverTheClock) {
  BoxBody({2, 3, 4});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "first.wnf").c_str()), 0);
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "second.wnf").c_str()), 0);
  const std::string first = ReadFile(folder / "first.wnf");
  // The header's stamp is the start of the epoch, and not the time of writing, which two writes may share.
  const auto header = first.find("FILE_NAME(");
  ASSERT_NE(header, first.npos);
  EXPECT_TRUE(Contains(first.substr(header, first.find(";", header) - header), "'1970-01-01T00:00:00'"));
  EXPECT_EQ(ReadFile(folder / "second.wnf"), first);
  EXPECT_EQ(Count(ReadStep(folder / "first.wnf"), TopAbs_SOLID), 1);
  _YX_BODY* loaded = Loaded(folder / "second.wnf");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ByIndex<_YX_FACE>(loaded, YX_ALL_FACE).size(), 6U);
}

/// Asks for a cancel when the write has polled so many times.
class CancelAtPoll : public ProcessObserver {
 public:
  explicit CancelAtPoll(long poll) : m_cancelAt(poll) {}
  void OnPoll() override {
    if (++m_polls == m_cancelAt) yx_RequestCancel();
  }
  long polls() const { return m_polls; }

 private:
  long m_cancelAt;
  long m_polls = 0;
};

// A write polls once for each face while it looks which faces it can write, once more for each while it converts
// them, as it lays their uv curves afresh, then as the translator transfers them, between the faces of the shell, and
// last before each record of the text is sent and each of its lines is joined to the rest; a request at any of these
// polls stops it with no file left, and once the request is forgotten it writes.
TEST_F(ModelFile, ACancelRequestStopsTheWriteBeforeAnyFileIsMade) {
  const Faces faces = BoxBody({2, 3, 4});
  const ScratchFolder folder;
  const std::string path = folder / "box.wnf";
  const auto write = [&](CancelAtPoll& observer) {
    DropUvCurves(faces);
    yx_SetProcessObserver(&observer);
    const long result = yx_WriteEntitiesToWNF(1, &m_body, path.c_str());
    yx_SetProcessObserver(nullptr);
    return result;
  };
  CancelAtPoll never(0);
  ASSERT_EQ(write(never), 0);
  EXPECT_EQ(Count(ReadStep(path), TopAbs_SOLID), 1);
  // The curves and the transfer ask more than once for each face, and the text once for each record and each line.
  const long polls = never.polls();
  long records = 0, lines = 0;
  std::istringstream file(ReadFile(path));
  for (std::string line; std::getline(file, line); ++lines) records += line.starts_with('#') ? 1 : 0;
  ASSERT_GT(records, 100);
  EXPECT_GT(polls, 12 + 6 + records + lines);
  std::filesystem::remove(path);
  // Among the records sent, and among the lines joined.
  const long sending = polls - lines - records / 2, joining = polls - lines / 2;
  for (const long poll : {1L, 6L, 7L, 12L, 13L, sending, joining, polls}) {
    SCOPED_TRACE(poll);
    CancelAtPoll observer(poll);
    EXPECT_EQ(write(observer), YX_MODEL_FILE_CANCELLED);
    EXPECT_EQ(observer.polls(), poll);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    yx_ResetProcessMeter();
  }
}

// A write, a read and the count of the faces that a reader takes for invalid each move the meter as a pass does,
// marked in use, never back, through several values to its top, so that a host that draws such reports over its own
// step sees them go.
TEST_F(ModelFile, WritesReadsAndChecksMoveTheMeterAsAPassDoes) {
  BoxBody({2, 3, 4});
  const ScratchFolder folder;
  const std::string path = folder / "box.wnf";
  _YX_BODY* read = nullptr;
  const std::pair<const char*, std::function<long()>> steps[] = {
      {"write", [&] { return yx_WriteWholeEntitiesToWNF(1, &m_body, path.c_str()); }},
      {"read", [&] { return yx_ReadEntitiesFromWNF(path.c_str(), &read); }},
      {"check", [&] { return CountErrors(m_body, YX_CHECK_INVALID_FACE); }},
  };
  for (const auto& [name, step] : steps) {
    const Host host;
    ASSERT_EQ(step(), 0) << name;
    const std::vector<int>& percentages = host.passPercentages();
    ASSERT_FALSE(percentages.empty()) << name;
    EXPECT_TRUE(std::ranges::is_sorted(percentages)) << name << ": " << testing::PrintToString(percentages);
    EXPECT_GE(std::set<int>(percentages.begin(), percentages.end()).size(), 4u) << name;
    EXPECT_EQ(percentages.back(), 100) << name;
  }
}

// A read polls as the parser works through the text, at least once for each 64 KB of it, and while the shapes are
// made; a request at the first, a middle or the last poll stops it at that poll, with no body left behind and not a
// word on the console, and once the request is forgotten the same file reads.
TEST_F(ModelFile, ACancelRequestStopsTheReadAtOnceWithoutABody) {
  BoxBody({2, 3, 4});
  const ScratchFolder folder;
  const std::string plain = folder / "box.wnf", padded = folder / "padded.wnf";
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, plain.c_str()), 0);
  // A comment of a megabyte, as another writer may leave, which the parser reads through.
  constexpr std::size_t kCommentSize = 1 << 20;
  ASSERT_TRUE(CopyWithComment(plain, padded, kCommentSize));

  const std::size_t bodies = List(yx_GetModelAllBody, yx_GetModel()).size();
  const auto read = [](const std::string& path) {
    _YX_BODY* body = nullptr;
    const long code = yx_ReadEntitiesFromWNF(path.c_str(), &body);
    if (code == 0) yx_DeleteBody(&body);
    return code;
  };
  const std::vector<long> plainPolls = PollsToCancelAt([&] { EXPECT_EQ(read(plain), 0); });
  const std::vector<long> polls = PollsToCancelAt([&] { EXPECT_EQ(read(padded), 0); });
  ASSERT_EQ(plainPolls.size(), 3U);
  ASSERT_EQ(polls.size(), 3U);
  EXPECT_GE(polls.back() - plainPolls.back(), static_cast<long>(kCommentSize / (64 * 1024)));
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(padded), YX_MODEL_FILE_CANCELLED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_EQ(List(yx_GetModelAllBody, yx_GetModel()).size(), bodies);
  }
  EXPECT_EQ(read(padded), 0);
}

// The result of a failed write says what went wrong; only where the file cannot be made does errno tell why, and then
// it is the cause of that failure, not what an earlier call left there.
TEST_F(ModelFile, AFailedWriteSaysWhy) {
  BoxBody({2, 3, 4});
  const ScratchFolder folder;
  errno = EACCES;
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "missing/box.wnf").c_str()), YX_MODEL_FILE_NOT_MADE);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(yx_WriteEntitiesToWNF(0, &m_body, (folder / "box.wnf").c_str()), YX_MODEL_FILE_NOTHING_TO_WRITE);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);

  // Where the name that the text goes to first is taken by a folder, the file cannot be opened, for a reason of its
  // own, which the clean-up after it must neither replace nor act on: the folder, empty or not, is not the writer's.
  for (const bool empty : {true, false}) {
    const std::filesystem::path taken = folder / "taken.wnf.part";
    std::filesystem::create_directory(taken);
    if (!empty) std::ofstream(taken / "kept.txt") << "kept";
    errno = 0;
    EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "taken.wnf").c_str()), YX_MODEL_FILE_NOT_MADE) << empty;
    EXPECT_EQ(errno, EISDIR) << empty;
    EXPECT_TRUE(std::filesystem::is_directory(taken)) << empty;
    std::filesystem::remove_all(taken);
  }
}

/// A flat bicubic sliver of a scanned shaft's end, about 0.9 by 0.2, bounded by its own sides, whose u and v iso-lines
/// meet at about 0.6 degrees: the feet of its sides on it cannot be fitted in the parameter plane at all.
_YX_FACE* SliverFace() {
  const std::vector<Vec3> net = {
      {38.514219211782, -7.606057385917, 9.094864677776}, {38.514175755506, -7.373437350707, 9.29263857659},
      {38.514133586009, -7.148415732157, 9.483872300511}, {38.514105505831, -6.898128854758, 9.658061404155},
      {38.51421466073, -7.543718477831, 9.142361470466},  {38.514171421225, -7.313161573687, 9.338829897036},
      {38.514130118039, -7.091382091128, 9.526839887021}, {38.514103479244, -6.841792538387, 9.697751128996},
      {38.514219165616, -7.501322512811, 9.178006188655}, {38.51417608684, -7.26766670077, 9.375800405433},
      {38.514132732035, -7.021491339681, 9.579508540053}, {38.514107050677, -6.767126533026, 9.750813867807},
      {38.514194470605, -7.443952578271, 9.221081470891}, {38.514152579282, -7.211462119878, 9.415475088646},
      {38.514110735929, -6.960896822419, 9.617631104113}, {38.51408593695, -6.708341842419, 9.785912117303}};
  const nurbs::Basis cubic = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> points;
  for (const Vec3& point : net) points.push_back(nurbs::Weighted::From(point));
  const auto side = [&](std::size_t first, std::size_t step) {
    std::vector<nurbs::Weighted> row;
    for (std::size_t k = 0; k < 4; ++k) row.push_back(points[first + k * step]);
    return _nw_curv(cubic, row);
  };
  _YX_VERTEX* c00 = NewVertex(net[0]);
  _YX_VERTEX* c01 = NewVertex(net[3]);
  _YX_VERTEX* c10 = NewVertex(net[12]);
  _YX_VERTEX* c11 = NewVertex(net[15]);
  _YX_EDGE* u0 = NewEdge(side(0, 1), c00, c01);
  _YX_EDGE* v0 = NewEdge(side(0, 4), c00, c10);
  _YX_EDGE* u1 = NewEdge(side(12, 1), c10, c11);
  _YX_EDGE* v1 = NewEdge(side(3, 4), c01, c11);
  return NewFace(_nf_surf(cubic, cubic, points), {{{u0, YX_DIR_AGAINST}, {v0}, {u1}, {v1, YX_DIR_AGAINST}}});
}

// A whole write refuses a body with a face that cannot be laid onto its surface, and makes no file, where a dump would
// leave the face out and pass for the rest.
TEST_F(ModelFile, AFaceThatCannotBeLaidOntoItsSurfaceFailsAWholeWrite) {
  BoxBody({2, 3, 4});
  const ScratchFolder folder;
  ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, &m_body, (folder / "box.wnf").c_str()), 0);
  EXPECT_EQ(Count(ReadStep(folder / "box.wnf"), TopAbs_SOLID), 1);

  SliverFace();
  EXPECT_EQ(yx_WriteWholeEntitiesToWNF(1, &m_body, (folder / "whole.wnf").c_str()), YX_MODEL_FILE_NO_FORM);
  EXPECT_FALSE(std::filesystem::exists(folder / "whole.wnf"));
}

// A whole write refuses a body that the reader would refuse, one that reaches farther than ten kilometres from the
// origin, and makes no file; a dump writes it all the same. A body within reach is written and reads back.
TEST_F(ModelFile, ABodyBeyondTheReachOfTheReaderFailsAWholeWrite) {
  struct Case {
    double length;
    long written, read;
  };
  for (const auto& [length, written, read] :
       std::vector<Case>{{9e6, 0, 0}, {2e7, YX_MODEL_FILE_UNREADABLE_BODY, YX_MODEL_FILE_UNREADABLE}}) {
    SCOPED_TRACE(length);
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    BoxBody({length, 3, 4});
    const ScratchFolder folder;
    // The body is judged so before any write, as a job that refuses it before its work asks.
    EXPECT_EQ(yx_IsBodyBeyondModelFileReach(m_body), written != 0);
    EXPECT_EQ(yx_WriteWholeEntitiesToWNF(1, &m_body, (folder / "whole.wnf").c_str()), written);
    EXPECT_EQ(std::filesystem::exists(folder / "whole.wnf"), written == 0);
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "dump.wnf").c_str()), 0);
    _YX_BODY* loaded = nullptr;
    EXPECT_EQ(yx_ReadEntitiesFromWNF((folder / "dump.wnf").c_str(), &loaded), read);
    if (read == 0) {
      EXPECT_EQ(AllBelow(loaded, YX_ALL_FACE).size(), 6U);
    }
  }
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
