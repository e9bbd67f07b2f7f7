// The reverse model's lifetime and its small members.

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/utility/QuadricStray.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/model/BoundaryEdgeReferenceIndex.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// About how many vertices the noise of a scan is measured on.
constexpr long long kNoiseSampleCount = 4000;

/// The strays are a scatter where fewer than this share of the vertices stray to the side that their neighbours stray
/// to on the mean. Scans of machined parts with noise along the normals give 0.18 to 0.33: the fit of each neighbour
/// runs through the vertex, which draws it the vertex's way and so leaves the neighbour on the other side. Cast and
/// organic models, whose surface bends within the rings of a fit, give 0.57 to 0.88, and two scans of statues 0.47 and
/// 0.48.
constexpr double kScatterShare = 0.5;

/// Whether the vertices' strays from the quadrics through their rings scatter, so that a vertex's neighbours do not
/// follow it, rather than trace the surface's own bending, which they do.
bool st_StraysScatter(const MhwMultiTriangle& mesh, const std::vector<MhwVertexP>& vertices) {
  // Each vertex, a sampled one or a neighbour, is fitted once, on all cores. A fit may store its centre's normal, and a
  // normal that is worked out comes back in doubles where one read from the store comes back in floats: a neighbour
  // shared by two vertices and fitted for each, by threads in either order, could stray by another amount for each.
  std::vector<MhwVertexP> centres;
  for (const MhwVertexP vertex : vertices) {
    centres.push_back(vertex);
    for (const MhwVertexP neighbour : vertex.neighbours()) centres.push_back(neighbour);
  }
  std::ranges::sort(centres);
  const auto repeated = std::ranges::unique(centres);
  centres.erase(repeated.begin(), repeated.end());
  std::vector<double> strays(centres.size(), 0.0);
  std::vector<char> hasStray(centres.size(), 0);
  tbx::ParallelFor(centres.size(), [&](std::size_t k) {
    hasStray[k] = mhns::CalcCentreStray(mesh.container(), centres[k].index(), &strays[k]) == 0;
  });
  const auto strayOf = [&](const MhwVertexP& vertex) -> std::optional<double> {
    const auto at = static_cast<std::size_t>(std::ranges::lower_bound(centres, vertex) - centres.begin());
    return hasStray[at] ? std::optional<double>(strays[at]) : std::nullopt;
  };

  long alike = 0, counted = 0;
  for (const MhwVertexP vertex : vertices) {
    const std::optional<double> stray = strayOf(vertex);
    if (!stray) continue;
    double neighbourSum = 0.0;
    for (const MhwVertexP neighbour : vertex.neighbours()) {
      if (const std::optional<double> neighbourStray = strayOf(neighbour)) neighbourSum += *neighbourStray;
    }
    // Exact planes and quadrics stray by nothing, to neither side.
    if (*stray * neighbourSum == 0.0) continue;
    ++counted;
    if (*stray * neighbourSum > 0.0) ++alike;
  }
  return counted > 0 && static_cast<double>(alike) < kScatterShare * static_cast<double>(counted);
}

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
  m_bScanStraysScatter = false;
  const double meanEdge = m_pzMultiTriangle->CalcAverageEdgeLength();
  const auto vertexCount = static_cast<long long>(m_pzMultiTriangle->GetPointNum());
  if (!(meanEdge > 0.0) || vertexCount == 0) return;
  // Every so many vertices in the order of their indices: the median of some thousands is as good as that of all.
  const long long stride = std::max(1LL, vertexCount / kNoiseSampleCount);
  std::vector<MhwVertexP> candidates;
  long long counter = 0;
  for (const MhwVertexP vertex : m_pzMultiTriangle->vertices()) {
    if (counter++ % stride == 0) candidates.push_back(vertex);
  }
  // Each fit stores no more than its centre's normal, so the vertices go on all cores, their errors kept in the order
  // of the vertices.
  std::vector<double> fitted(candidates.size(), 0.0);
  std::vector<char> hasFit(candidates.size(), 0);
  tbx::ParallelFor(candidates.size(), [&](std::size_t k) {
    hasFit[k] = mhns::g_CalcQuadricFittingError(m_pzMultiTriangle->container(), candidates[k].index(), &fitted[k]) == 0;
  });
  std::vector<MhwVertexP> sampled;
  std::vector<double> errors;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (!hasFit[k]) continue;
    sampled.push_back(candidates[k]);
    errors.push_back(fitted[k]);
  }
  if (errors.empty()) return;
  m_bScanStraysScatter = st_StraysScatter(*m_pzMultiTriangle, sampled);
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
