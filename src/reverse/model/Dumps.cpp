// Text dumps of the model for debugging; each appends to its file in the debug directory, if one is set.

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// What the kernel edge of a reference is called in a dump when there is none.
constexpr long kNoKernelIndex = -99;

/// The kernel's element kind of edges, as `yx_GetAllElement` counts them.
constexpr long kEdgeElementKind = YX_ALL_EDGE;

long st_KernelIndex(const void* element) {
  long index = kNoKernelIndex;
  if (element != nullptr && yx_getidx(element, &index) != 0) index = kNoKernelIndex;
  return index;
}

const char* st_TrueFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

void MhwReverseData::WriteDumpBoundaryEdge(const char* fileName) const {
  const mhns::DebugFileOpen file(fileName);
  if (file.GetFileP() == nullptr) return;
  for (const BoundaryEdge& edge : m_vzBoundaryEdge) {
    if (edge.IsInvalid()) continue;
    file.Print("BoundaryEdgeID : %ld\n", edge.GetID());
    file.Print("    Type : %ld\n", static_cast<long>(edge.GetType()));
    file.Print("    BorderEdgeID : %ld\n", edge.GetBorderEdgeID());
    file.Print("    AreaID : %ld\n", edge.GetAreaID());
    file.Print("    ConnectedBoundaryVertex(0) : %ld\n", edge.GetConnectedBoundaryVertexID(0));
    file.Print("    ConnectedBoundaryVertex(1) : %ld\n", edge.GetConnectedBoundaryVertexID(1));
    file.Print("    RegionType(0) : %ld\n", static_cast<long>(edge.GetRegionType(0)));
    file.Print("    RegionType(1) : %ld\n", static_cast<long>(edge.GetRegionType(1)));
    file.Print("    RegionID(0) : %ld\n", edge.GetRegionID(0));
    file.Print("    RegionID(1) : %ld\n", edge.GetRegionID(1));
    file.Print("    ZarEdgeDir Array: (size=%ld)\n", static_cast<long>(edge.GetZarEdgeArray().size()));
    for (const ZarEdgeDir& entry : edge.GetZarEdgeArray()) {
      file.Print("        %ld, %ld\n", st_KernelIndex(entry.GetEdge()), static_cast<long>(entry.m_dir));
    }
    if (edge.GetType() != BoundaryEdge::Border) continue;
    file.Print("    PassedEdgeIDArray: (size=%ld)\n", static_cast<long>(edge.GetPassedEdgeIDArray().size()));
    for (const long long id : edge.GetPassedEdgeIDArray()) file.Print("        %lld\n", id);
    file.Print("    PassedVertexID: (size=%ld)\n", static_cast<long>(edge.GetPassedVertexIDArray().size()));
    for (const long long id : edge.GetPassedVertexIDArray()) file.Print("        %lld\n", id);
  }
}

void MhwReverseData::WriteDumpBoundaryVertex(const char* fileName) const {
  const mhns::DebugFileOpen file(fileName);
  if (file.GetFileP() == nullptr) return;
  for (const RvBoundaryVertex& vertex : m_vzBoundaryVertex) {
    if (vertex.IsInvalid()) continue;
    file.Print("BoundaryVertexID : %ld\n", vertex.GetID());
    file.Print("    Type : %ld\n", static_cast<long>(vertex.GetType()));
    file.Print("    AroundBoundaryEdge :\n");
    for (const long id : vertex.GetAroundBoundaryEdgeIDList()) file.Print("        %ld\n", id);
    _YX_VERTEX* kernelVertex = vertex.GetZarVertex();
    if (kernelVertex == nullptr) {
      file.Print("    ZarVertex is null.\n");
      continue;
    }
    double point[3] = {0.0, 0.0, 0.0};
    yx_GetVertexGeometry(kernelVertex, point);
    KernelArray<_YX_EDGE*> edges;
    yx_GetVertexAllEdge(kernelVertex, edges.countOut(), edges.out());
    file.Print("    ZarVertexID : %ld\n", st_KernelIndex(kernelVertex));
    file.Print("        Point: %lf, %lf, %lf\n", point[0], point[1], point[2]);
    file.Print("        ZarEdgeNum: %ld\n", static_cast<long>(edges.size()));
  }
}

void MhwReverseData::WriteDumpBorderEdge(const char* fileName) const {
  const mhns::DebugFileOpen file(fileName);
  if (file.GetFileP() == nullptr) return;
  for (const BorderEdge& border : m_vzBorderEdge) {
    file.Print("BorderEdgeID : %ld\n", border.GetID());
    file.Print("     Area[0] : %ld\n", border.GetAreaID(0));
    file.Print("     Area[1] : %ld\n", border.GetAreaID(1));
    file.Print("     ConnectedVertexID[0] : %lld\n", border.GetConnectedVertexID(0));
    file.Print("     ConnectedVertexID[1] : %lld\n", border.GetConnectedVertexID(1));
    file.Print("     IsOnFreeEdge[0] : %s\n", st_TrueFalse(border.IsOnFreeEdge(0)));
    file.Print("     IsOnFreeEdge[1] : %s\n", st_TrueFalse(border.IsOnFreeEdge(1)));
    file.Print("    BoundaryEdgeID :\n");
    for (const long id : border.GetBoundaryEdgeIDArray()) file.Print("        %ld\n", id);
    file.Print("    BoundaryVertexID :\n");
    for (const long id : border.GetBoundaryVertexIDArray()) file.Print("        %ld\n", id);
    file.Print("    ConnectingFilletInfo :\n");
    const std::vector<BorderEdge::ConnectingFilletInfoPair>& infos = border.GetConnectingFilletInfoPairArray();
    for (std::size_t i = 0; i < infos.size(); ++i) {
      const BorderEdge::ConnectingFilletInfo& info = infos[i].first;
      file.Print("        Number: %ld\n", static_cast<long>(i));
      file.Print("            EdgeID              : %ld\n", info.m_iEdgeID);
      file.Print("            FilletID            : %ld\n", info.m_iFilletID);
      file.Print("            ForwardBackwardIndex: %ld\n", info.m_iForwardBackwardIndex);
      file.Print("            AscendDescendIndex  : %ld\n", info.m_iAscendDescendIndex);
      file.Print("            SideType            : %ld\n", static_cast<long>(infos[i].second));
    }
  }
}

void MhwReverseData::WriteDumpZarEdgeInBody(const char* fileName, _YX_BODY* body) {
  const mhns::DebugFileOpen file(fileName);
  KernelArray<_YX_EDGE*> edges;
  if (const long code = yx_GetAllElement(body, kEdgeElementKind, edges.countOut(), edges.out())) {
    kLog.FailedWith(code, "yx_GetAllElement");
    return;
  }
  for (_YX_EDGE* edge : edges) file.Print("Zar Edge Id: %ld\n", st_KernelIndex(edge));
}

void MhwReverseData::ShowConnectInfo() const {
  const mhns::DebugFileOpen file("Trace_ConnectInfo.txt");
  if (file.GetFileP() == nullptr) return;
  for (std::size_t i = 0; i < m_vzConnectRange.size(); ++i) {
    const RvTraceSectionRangeInfo& range = m_vzConnectRange[i];
    file.Print("( TraceID, Section_Start, Section_End ) = ( %d, %d, %d )\n", static_cast<int>(range.GetTraceID()),
               static_cast<int>(range.GetBeginSectionIndex()), static_cast<int>(range.GetEndSectionIndex()));
    const std::pair<bool, bool> flags =
        i < m_vConnectRangeFlag.size() ? m_vConnectRangeFlag[i] : std::pair{false, false};
    file.Print("                                        = (     %d, %d )\n", flags.first ? 1 : 0, flags.second ? 1 : 0);
  }
}
