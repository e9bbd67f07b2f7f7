#include <gtest/gtest.h>

#include "kernel/Memory.h"
#include "kernel/ReverseRecords.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Section = MhwReverseData::Section;

/// What a face says of its traces: its type, the trace of each range, and the sections of all ranges.
struct TraceInfo {
  long type = -1;
  std::vector<std::int32_t> traces;
  std::vector<std::int32_t> counts;
  std::vector<std::int32_t> sections;
};

TraceInfo TraceInfoOf(_YX_FACE* face) {
  TraceInfo info;
  long count = 0;
  std::int32_t* traces = nullptr;
  std::int32_t* counts = nullptr;
  std::int32_t* sections = nullptr;
  EXPECT_EQ(yx_GetTraceInfoInFace(face, &info.type, &count, &traces, &counts, &sections), 0);
  long total = 0;
  for (long k = 0; k < count; ++k) {
    info.traces.push_back(traces[k]);
    info.counts.push_back(counts[k]);
    total += counts[k];
  }
  for (long k = 0; k < total; ++k) info.sections.push_back(sections[k]);
  yx_free(&traces);
  yx_free(&counts);
  yx_free(&sections);
  return info;
}

/// Faces of a box stand in for the faces of two fillets; a vertex blend has no faces yet.
class Properties : public BrepTest {
 protected:
  Properties() : m_container(MeshOf(Grid(2, 2))), m_mesh(m_container), m_model(m_mesh, true) {
    m_faces = BoxBody(Vec3{1.0, 1.0, 1.0});
    MhwReverseData::Trace trace;
    trace.SetOrgId(40);
    for (long k = 0; k < 6; ++k) {
      Section section;
      section.SetOrgId(k < 2 ? -1 : 10 + k);
      trace.AddSectionForward(section);
    }
    m_model.ModifyTraceArray().push_back(trace);
    for (long f = 0; f < 2; ++f) {
      MhwFillet fillet;
      fillet.SetID(f);
      fillet.SetTraceID(0);
      for (long s = 0; s < 4; ++s) fillet.AddSectionIDInTrace(s + f);
      fillet.SetZarFaceArray({m_faces[f]}, 0);
      m_model.ModifyFilletArray().push_back(fillet);
    }
    // The second fillet has two faces.
    m_model.ModifyFilletArray()[1].SetZarFaceArray({m_faces[1], m_faces[2]}, 0);
    MhwVertexBlend blend;
    MhwVertexBlend::VertexBlendAreaInfo area;
    area.SetRangeInfo({{RvTraceSectionRangeInfo(0, 2, 4), {}}, {RvTraceSectionRangeInfo(0, 5, 5), {}}});
    blend.SetVertexBlendAreaInfo(area);
    m_model.InsertVertexBlend(7, blend);
  }

  long TypeOf(_YX_FACE* face) const {
    long type = -1;
    yx_GetRvFaceType(face, &type);
    return type;
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  Faces m_faces;
};

TEST_F(Properties, FacesGetTheirTypesTracesAndCorners) {
  RvConnectPoint corner;
  const double point[3] = {1.5, 2.5, 3.5};
  corner.SetPoint(point);
  corner.SetTriID(17);
  corner.SetOnSharpEdge(true);
  m_model.ModifyFilletArray()[0].SetConnectPointPair(1, 0, corner, true);

  ASSERT_EQ(MhwReverseUtil::AttachTypeProperty2Face(m_model), 0);
  EXPECT_EQ(TypeOf(m_faces[0]), 1);
  EXPECT_EQ(TypeOf(m_faces[1]), 1);
  EXPECT_EQ(TypeOf(m_faces[2]), 1);
  EXPECT_EQ(TypeOf(m_faces[3]), 0);

  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  ASSERT_EQ(MhwReverseUtil::AttachTraceInfoProperty2Face(m_model), 0);
  const TraceInfo first = TraceInfoOf(m_faces[0]);
  EXPECT_EQ(first.type, 1);
  EXPECT_EQ(first.traces, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(first.counts, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(first.sections, (std::vector<std::int32_t>{0, 1, 2, 3}));
  // A fillet of two faces gets no trace information.
  EXPECT_EQ(TraceInfoOf(m_faces[1]).type, 0);

  long isSet = 0;
  double points[12];
  double previous[12];
  std::int32_t onBoundary[4];
  std::int32_t freeEdges[4];
  std::int32_t onSharp[4];
  std::int32_t sharpEdges[4];
  std::int32_t triangles[4];
  ASSERT_EQ(yx_GetConnectPointInfoInFilletFace(m_faces[0], &isSet, points, onBoundary, freeEdges, onSharp, sharpEdges,
                                               triangles, previous),
            0);
  EXPECT_EQ(isSet, 1);
  EXPECT_EQ(points[6], 1.5);
  EXPECT_EQ(points[8], 3.5);
  EXPECT_EQ(triangles[2], 17);
  EXPECT_EQ(onSharp[2], 1);
  EXPECT_EQ(onSharp[0], 0);

  ASSERT_EQ(MhwReverseUtil::ShowBrepPropertyInfo(m_body, 0), 0);
  mhns::DebugFileOpen::SetDebugLogDir("");
  const std::string dump = ReadFile(folder / "FaceTraceInfo.txt");
  EXPECT_NE(dump.find("[Fillet]\niTraceNum = 1\n  iTraceId = 0\n  iSection = 0\n"), std::string::npos) << dump;
  // The blend's ranges are dumped with the fillet's sections.
  const std::string ids = ReadFile(folder / "TraceSectionId_0.txt");
  EXPECT_NE(ids.find("iTraceId : 0\n    iSectionId :   0,   1,   2,   2,   3,   3,   4,   5, \n"), std::string::npos)
      << ids;
}

TEST_F(Properties, PartialModeWritesOriginalIdsMadeConsecutive) {
  m_model.SetPartialReverseMode(true);
  m_model.ModifyFilletArray()[0].SetRelatedFlag();
  ASSERT_EQ(MhwReverseUtil::AttachTypeProperty2Face(m_model), 0);
  EXPECT_EQ(TypeOf(m_faces[0]), 1);
  EXPECT_EQ(TypeOf(m_faces[3]), 0);
  ASSERT_EQ(MhwReverseUtil::AttachTraceInfoProperty2Face(m_model), 0);
  // The original ids (-1, -1, 12, 13) anchor at 12 on the third.
  const TraceInfo info = TraceInfoOf(m_faces[0]);
  EXPECT_EQ(info.traces, (std::vector<std::int32_t>{40}));
  EXPECT_EQ(info.sections, (std::vector<std::int32_t>{10, 11, 12, 13}));
}

TEST_F(Properties, FrontEdgesAreMarkedWithTheirEnd) {
  const std::array<double, 3> tolerances = kKernelTolerances;
  const long none[2] = {-1, -1};
  const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
  const MhwReverseDataDef::RegionType regions[2] = {MhwReverseDataDef::RegionType_BaseRegion,
                                                    MhwReverseDataDef::RegionType_Fillet};
  const long ids[2] = {-1, 1};
  MhwPolyline polyline;
  polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(0)));
  polyline.PushBack(MhwPolygonPoint(m_mesh.vertex(1)));
  long front = -1;
  long vertices[2];
  ASSERT_EQ(m_model.CreateBoundaryEdgeFromPolyline(tolerances.data(), polyline, 0, BoundaryEdge::Fterminal, -1, none,
                                                   types, regions, ids, front, vertices, true, false, false, false),
            0);
  m_model.ModifyFilletArray()[1].SetFTerminalEdgeIDPairArray(1, {{front, true}});
  ASSERT_EQ(MhwReverseUtil::AttachBoundaryEdgeInfoProperty2Edge(m_model), 0);
  long isSet = 0;
  long trace = -1;
  long terminal = -1;
  ASSERT_EQ(yx_GetFTerminalEdgeInfo(m_model.GetBoundaryEdge(static_cast<int>(front)).GetZarEdgeArray()[0].GetEdge(),
                                    &isSet, &trace, &terminal),
            0);
  EXPECT_EQ(isSet, 1);
  EXPECT_EQ(trace, 40);
  EXPECT_EQ(terminal, 1);

  EXPECT_EQ(MhwReverseUtil::SetBoundaryEdgeZarEdgeColor(m_model, front, 1), 0);
  EXPECT_EQ(MhwReverseUtil::SetBoundaryEdgeZarEdgeColor(m_model, -1, 1), 99);
}

TEST_F(Properties, CornersFromTheHostGoIntoTheNamedFillets) {
  RvConnectPoint a;
  RvConnectPoint b;
  a.SetTriID(3);
  b.SetTriID(4);
  ASSERT_EQ(MhwReverseUtil::SetConnectPoint2FilletFace(m_model, {1}, {-1}, {{a, b}}, {}), 0);
  EXPECT_EQ(m_model.GetFillet(1).GetConnectPoint(0, 0).GetTriID(), 3);
  EXPECT_EQ(m_model.GetFillet(1).GetConnectPoint(0, 1).GetTriID(), 4);
  EXPECT_EQ(m_model.GetFillet(1).GetConnectPoint(1, 0).GetTriID(), -30001);
  // Lists shorter than the first, and ids that name no fillet, are refused.
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::SetConnectPoint2FilletFace(m_model, {0}, {}, {{a, b}}, {}), 99);
  EXPECT_EQ(MhwReverseUtil::SetConnectPoint2FilletFace(m_model, {0}, {0}, {{a, b}}, {}), 99);
  EXPECT_EQ(MhwReverseUtil::SetConnectPoint2FilletFace(m_model, {-2}, {-1}, {{a, b}}, {}), 99);
  EXPECT_EQ(MhwReverseUtil::SetConnectPoint2FilletFace(m_model, {5}, {-1}, {{a, b}}, {}), 99);
  EXPECT_TRUE(log.Contains("invalid fillet id"));
}

}  // namespace
