#include <gtest/gtest.h>

#include "kernel/Bodies.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

class Dumps : public BrepTest {
 protected:
  Dumps() : m_container(MeshOf(Grid(1, 1))), m_mesh(m_container), m_model(m_mesh, true) {
    mhns::DebugFileOpen::SetDebugLogDir(m_folder.path());
  }
  ~Dumps() override { mhns::DebugFileOpen::SetDebugLogDir(""); }

  ScratchFolder m_folder;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

TEST_F(Dumps, NothingIsWrittenWithoutADirectory) {
  mhns::DebugFileOpen::SetDebugLogDir("");
  m_model.WriteDumpBoundaryEdge("edges.txt");
  m_model.WriteDumpBorderEdge("borders.txt");
  m_model.ShowConnectInfo();
  EXPECT_EQ(ReadFile(m_folder / "edges.txt"), "");
  EXPECT_EQ(ReadFile(m_folder / "Trace_ConnectInfo.txt"), "");
}

TEST_F(Dumps, EdgesOutOfUseAreLeftOutAndKernelEdgesListedWithTheirDirections) {
  const long gone = m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  m_model.RemoveBoundaryEdge(static_cast<int>(gone), false);
  m_model.WriteDumpBoundaryEdge("edges.txt");
  EXPECT_EQ(ReadFile(m_folder / "edges.txt"), "");

  const Sides sides = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const long rim = m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Rterminal);
  m_model.ModifyBoundaryEdge(rim).SetZarEdgeArray({{sides[0].edge, 1}, {sides[1].edge, -1}});
  long first = 0;
  long second = 0;
  yx_getidx(sides[0].edge, &first);
  yx_getidx(sides[1].edge, &second);
  m_model.WriteDumpBoundaryEdge("edges.txt");
  m_model.WriteDumpBoundaryEdge("edges.txt");
  const std::string once =
      "BoundaryEdgeID : 1\n    Type : 0\n    BorderEdgeID : -1\n    AreaID : -1\n"
      "    ConnectedBoundaryVertex(0) : -1\n    ConnectedBoundaryVertex(1) : -1\n"
      "    RegionType(0) : 0\n    RegionType(1) : 0\n    RegionID(0) : -1\n    RegionID(1) : -1\n"
      "    ZarEdgeDir Array: (size=2)\n        " +
      std::to_string(first) + ", 1\n        " + std::to_string(second) + ", -1\n";
  EXPECT_EQ(ReadFile(m_folder / "edges.txt"), once + once);
}

TEST_F(Dumps, TheLoopsOfARegionAreListedByBoundaryEdgeAndThenByKernelEdgeInTheKernelsOwnOrder) {
  const Sides sides = NewPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const long pair = m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  m_model.ModifyBoundaryEdge(pair).SetZarEdgeArray({{sides[0].edge, 1}, {sides[1].edge, 1}});
  const long back = m_model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  m_model.ModifyBoundaryEdge(back).SetZarEdgeArray({{sides[2].edge, -1}});
  // Round the triangle the other way: the pair backward, then the last side turned round as it is stored.
  MhwBaseRegion& region = m_model.CreateBaseRegion();
  region.SetBoundaryEdgeIDDirArray({{{pair, false}, {back, true}}});
  MhwBaseRegion::DebugBELoop(m_model, region.GetID(), m_folder.path(), "region");

  const auto index = [](const void* element) {
    long value = 0;
    yx_getidx(element, &value);
    return std::to_string(value);
  };
  const auto line = [&](int side, const char* direction, const char* from, const char* to) {
    _YX_VERTEX* ends[2] = {nullptr, nullptr};
    yx_GetEdgeVertices(sides[side].edge, &ends[0], &ends[1]);
    return "  e[" + index(sides[side].edge) + "] dir(" + direction + ") : v[" + index(ends[0]) + "] (" + from +
           ")-> v[" + index(ends[1]) + "] (" + to + ")\n";
  };
  EXPECT_EQ(ReadFile(m_folder / "region_0.txt"),
            "Loop[0]\n  BE[0] = ( " + index(sides[0].edge) + ", " + index(sides[1].edge) + ")\n  BE[1] = ( -" +
                index(sides[2].edge) + ")\nLoop[0]   Valid  Closed\n" +
                line(1, "-1", "1.000000, 0.000000, 0.000000", "1.000000, 1.000000, 0.000000") +
                line(0, "-1", "0.000000, 0.000000, 0.000000", "1.000000, 0.000000, 0.000000") +
                line(2, "-1", "1.000000, 1.000000, 0.000000", "0.000000, 0.000000, 0.000000"));
  EXPECT_FALSE(ReadFile(m_folder / "region_0.wnf").empty());
}

TEST_F(Dumps, BorderEdgesTellWhichEndLiesOnAFreeEdge) {
  MhwReverseData::BorderEdge border;
  border.SetID(0);
  border.SetConnectType(1, MhwReverseData::BorderEdge::ConnectType_FreeEdge);
  m_model.ModifyBorderEdgeArray().push_back(border);
  m_model.WriteDumpBorderEdge("borders.txt");
  const std::string dump = ReadFile(m_folder / "borders.txt");
  EXPECT_NE(dump.find("     IsOnFreeEdge[0] : false\n     IsOnFreeEdge[1] : true\n"), std::string::npos);
  EXPECT_NE(dump.find("     ConnectedVertexID[0] : -30001\n"), std::string::npos);

  m_model.SetConnectInfo({{3, 4, 9}}, {{true, false}}, {}, {});
  m_model.ShowConnectInfo();
  EXPECT_EQ(ReadFile(m_folder / "Trace_ConnectInfo.txt"),
            "( TraceID, Section_Start, Section_End ) = ( 3, 4, 9 )\n"
            "                                        = (     1, 0 )\n");
}

}  // namespace
