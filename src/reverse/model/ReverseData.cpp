// The reverse model's lifetime and its small members.

#include <algorithm>
#include <vector>

#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/model/BoundaryEdgeReferenceIndex.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// About how many vertices the noise of a scan is measured on.
constexpr long long kNoiseSampleCount = 4000;

}  // namespace

MhwReverseData::MhwReverseData(MhwMultiTriangle& mesh, bool extractSharpEdge)
    : m_pzMultiTriangle(&mesh), m_bExtractSharpEdge(extractSharpEdge), m_zJudgeEdgeBorder(mesh, m_bExtractSharpEdge) {
  m_zNearestPointFinder.SetTarget(mesh.container());
}

// Kernel elements stay in the kernel's model; the boundary edges only drop their references.
MhwReverseData::~MhwReverseData() = default;

void MhwReverseData::CalcAverageEdgeLength() { m_dAverageEdgeLength = m_pzMultiTriangle->CalcAverageEdgeLength(); }

void MhwReverseData::CalcScanNoise() {
  m_dScanNoise = 0.0;
  const double meanEdge = m_pzMultiTriangle->CalcAverageEdgeLength();
  const auto vertexCount = static_cast<long long>(m_pzMultiTriangle->GetPointNum());
  if (!(meanEdge > 0.0) || vertexCount == 0) return;
  // Every so many vertices in the order of their indices: the median of some thousands is as good as that of all.
  const long long stride = std::max(1LL, vertexCount / kNoiseSampleCount);
  std::vector<double> errors;
  long long counter = 0;
  for (const MhwVertexP vertex : m_pzMultiTriangle->vertices()) {
    if (counter++ % stride != 0) continue;
    double error = 0.0;
    if (mhns::g_CalcQuadricFittingError(m_pzMultiTriangle->container(), vertex.index(), &error) == 0) {
      errors.push_back(error);
    }
  }
  if (errors.empty()) return;
  const auto middle = errors.begin() + static_cast<long>(errors.size() / 2);
  std::nth_element(errors.begin(), middle, errors.end());
  m_dScanNoise = *middle / meanEdge;
}

long MhwReverseData::CreateBoundaryVertex(RvBoundaryVertex::Type type) {
  const long id = static_cast<long>(m_vzBoundaryVertex.size());
  m_vzBoundaryVertex.emplace_back(type, id);
  return id;
}

MhwBaseRegion& MhwReverseData::CreateBaseRegion() {
  return m_vzBaseRegion.emplace_back(static_cast<long>(m_vzBaseRegion.size()));
}

void MhwReverseData::SetConnectInfo(const std::vector<RvTraceSectionRangeInfo>& ranges,
                                    const std::vector<std::pair<bool, bool>>& flags, const std::vector<long>& first,
                                    const std::vector<long>& second) {
  m_vzConnectRange = ranges;
  m_vConnectRangeFlag = flags;
  m_viConnectInfo0 = first;
  m_viConnectInfo1 = second;
}

void MhwReverseData::GetConnectInfo(std::vector<RvTraceSectionRangeInfo>& ranges,
                                    std::vector<std::pair<bool, bool>>& flags, std::vector<long>& first,
                                    std::vector<long>& second) const {
  ranges = m_vzConnectRange;
  flags = m_vConnectRangeFlag;
  first = m_viConnectInfo0;
  second = m_viConnectInfo1;
}

void MhwReverseData::SetConnectPointInfo(const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& first,
                                         const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& second) {
  m_vConnectPointPair0 = first;
  m_vConnectPointPair1 = second;
}

void MhwReverseData::GetConnectPointInfo(std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& first,
                                         std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& second) const {
  first = m_vConnectPointPair0;
  second = m_vConnectPointPair1;
}

void MhwReverseData::SetTerminalSectionEdgeArray() {
  if (m_vTerminalFillet.empty()) kLog.Failed("Empty Terminal Edge");
  const mhns::DebugFileOpen file("TerminalSectionEdgeArray.txt");
  ZarEdgeSet edges;
  for (const auto& [filletIndex, terminal] : m_vTerminalFillet) {
    const MhwFillet& fillet = m_vzFillet[filletIndex];
    const std::vector<MhwFillet::EdgeIDPair>& front = fillet.GetFTerminalEdgeIDPairArray(terminal);
    file.Print("FilletId = %d\n", static_cast<int>(fillet.GetID()));
    file.Print("FTermSize = %d\n", static_cast<int>(front.size()));
    for (std::size_t j = 0; j < front.size(); ++j) {
      for (const ZarEdgeDir& entry : m_vzBoundaryEdge[front[j].first].GetZarEdgeArray()) {
        if (_YX_EDGE* edge = entry.GetEdge()) {
          file.Print("iBE = %d\n", static_cast<int>(j));
          edges.insert(edge);
        }
      }
    }
  }
  m_setTerminalSectionEdge = std::move(edges);
}

void MhwReverseData::ZarBrepChangeNotifier::OnVertexMerged(_YX_VERTEX* removed, _YX_VERTEX* kept) {
  if (m_pzModel == nullptr) return;
  kLog.Guarded("MhwReverseData::ZarBrepChangeNotifier::OnVertexMerged", [&] {
    for (RvBoundaryVertex& vertex : m_pzModel->ModifyBoundaryVertexArray()) {
      if (vertex.GetZarVertex() == removed) vertex.SetZarVertex(kept);
    }
  });
}

void MhwReverseData::SetBEIDTri(long id, const std::set<int>& triangles) {
  ClearBEIDTri(id);
  m_mapBEIDTri[id] = triangles;
  for (const int triangle : triangles) m_mapTriBEID[triangle].insert(id);
}

unsigned long MhwReverseData::ClearBEIDTri(long id) {
  const auto entry = m_mapBEIDTri.find(id);
  if (entry == m_mapBEIDTri.end()) return 0;
  for (const int triangle : entry->second) {
    const auto edges = m_mapTriBEID.find(triangle);
    if (edges == m_mapTriBEID.end()) continue;
    edges->second.erase(id);
    if (edges->second.empty()) m_mapTriBEID.erase(edges);
  }
  m_mapBEIDTri.erase(entry);
  return 1;
}

std::vector<long> MhwReverseData::CollectBoundaryEdgesOnTriangles(const std::set<int>& triangles) const {
  std::set<long> edges;
  for (const int triangle : triangles) {
    if (const auto found = m_mapTriBEID.find(triangle); found != m_mapTriBEID.end()) {
      edges.insert(found->second.begin(), found->second.end());
    }
  }
  return {edges.begin(), edges.end()};
}
