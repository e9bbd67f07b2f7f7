// Remeshing: rounds of the length and sliver repairs, followed by the regularising of valences.

#include <algorithm>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_polygon/remesh/Valences.h"
#include "mh_util/MhArgs.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

constexpr double kSliverDegrees = 30;

using SliverType = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;
using LongEdgeType = MhPDQ::LONG_EDGE_REPAIR_TYPE;

}  // namespace

/// Borrows the settings of the quality object for as long as it lives.
class MhPDQ::Remesher {
 public:
  Remesher(MhPDQ& quality, double longLength, double shortLength, double deviation, double collapseDeviation,
           double flatCosine, Region* region, mhns::TriangleLabels* labels)
      : m_quality(quality),
        m_mesh(quality.m_mesh),
        m_settings(quality.m_settings),
        m_callersSettings(quality.m_settings),
        m_longLength(longLength),
        m_deviation(deviation),
        m_flatCosine(flatCosine),
        m_region(region),
        m_labels(labels) {
    m_settings.shortEdgeLength = shortLength;
    m_settings.sliverAngle = kSliverDegrees;
    m_settings.repairValue1 = deviation;
    m_settings.repairValue2 = collapseDeviation;
    m_settings.sliverTriangleRepairType =
        SliverType::kCollapse | SliverType::kKeepFreeEdges | (region ? SliverType::kInRegion : 0);
    m_settings.shortEdgeRepairType = region ? SHORT_EDGE_REPAIR_TYPE::kInRegion : 0;
  }
  Remesher(const Remesher&) = delete;
  Remesher& operator=(const Remesher&) = delete;
  ~Remesher() { m_settings = m_callersSettings; }

  bool RunRound(bool isFirst, bool isLast, const mhns::Progress& progress) {
    m_settings.longEdgeRepairType = !m_region ? 0
                                    : isFirst ? LongEdgeType::kInRegion
                                              : LongEdgeType::kInRegionFivePasses;
    m_settings.longEdgeLength = m_longLength;
    SplitLongEdges();
    if (!progress.Continue(0.05)) return false;

    // While another round will split them again, collapses may make longer edges.
    if (!isLast) m_settings.longEdgeLength = 2 * m_longLength;
    CollapseShortEdges();
    if (!progress.Continue(0.4)) return false;
    CollapseSlivers();
    if (!progress.Continue(0.85)) return false;

    if (!kLog.Assert(m_quality.EqualizeValences(m_flatCosine, m_labels, m_region))) return false;
    if (!progress.Continue(0.95)) return false;
    RemoveLowValenceVertices();
    if (!kLog.Assert(m_mesh.DenoiseOnPlane(1, m_flatCosine, m_deviation, &m_quality, m_region))) return false;
    return progress.Continue(1.0);
  }

 private:
  void SplitLongEdges() {
    Find<MhErrorLongEdge>(MH_CAT_LONG_EDGE, &MhwTriangleP::edges, [&](const MhwEdgeP& edge) {
      return edge.length() > m_settings.longEdgeLength && st_IsEdgeInsideTriangleSet(edge, *m_region);
    });
    m_quality.RepairAllLongEdge(false, m_labels, m_region);
  }

  void CollapseShortEdges() {
    Find<MhErrorShortEdge>(MH_CAT_SHORT_EDGE, &MhwTriangleP::edges, [&](const MhwEdgeP& edge) {
      return edge.length() < m_settings.shortEdgeLength && HasAllVerticesInside(edge, *m_region);
    });
    m_quality.RepairAllShortEdge(false, m_labels, m_region);
  }

  void CollapseSlivers() {
    const double cosine = SliverCosine(kSliverDegrees);
    const auto itself = [](const MhwTriangleP& triangle) { return std::array{triangle}; };
    Find<MhErrorSliverTriangle>(MH_CAT_SLIVER_TRIANGLE, itself, [&](const MhwTriangleP& triangle) {
      return triangle.IsSliver(cosine) && HasAllVerticesInside(triangle, *m_region);
    });
    m_quality.RepairAllSliverTriangle(false, m_labels, m_region);
  }

  void RemoveLowValenceVertices() {
    std::vector<MhwTriangleP> fan;
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      const std::size_t count = vertex.triangles().size();
      if ((count != 3 && count != 4) || vertex.OnBoundary()) continue;
      vertex.triangles().CopyTo(fan);
      if (m_region && !st_AreTrianglesInsideTriangleSet(fan, *m_region)) continue;
      const auto remove = count == 3 ? st_RemoveValence3Vertex : st_RemoveValence4Vertex;
      remove(m_mesh, vertex, fan, m_flatCosine, m_deviation, &m_quality, m_region, m_labels);
    }
  }

  /// Renews the records of one kind: by the check of the whole mesh, or from the elements of the region's triangles.
  template <class Record, class ElementsOf, class Test>
  void Find(CATEGORY_ID category, ElementsOf elementsOf, Test isDefectiveInRegion) {
    if (!m_region) {
      m_quality.DoCheckInternal(FlagOf(category), 0, false);
      return;
    }
    m_quality.ErrorsOf<Record>().clear();
    for (const MhwTriangleP& triangle : *m_region) {
      for (const auto& element : std::invoke(elementsOf, triangle)) {
        if (isDefectiveInRegion(element)) m_quality.PushError(Record{element});
      }
    }
  }

  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  Settings& m_settings;
  const Settings m_callersSettings;
  double m_longLength;
  double m_deviation;
  double m_flatCosine;
  Region* m_region;
  mhns::TriangleLabels* m_labels;
};

bool MhPDQ::Remesh(double longLength, double shortLength, double deviation, double collapseDeviation, double flatCosine,
                   int rounds, std::set<MhwTriangleP>* region, mhns::TriangleLabels* labels) {
  if (rounds <= 0 || !(longLength > 0 && longLength > 2 * shortLength)) return false;
  if (region && region->empty()) return true;
  if (region && !kLog.Assert(std::ranges::all_of(*region, &MhwTriangleP::IsValid))) return false;

  const mhns::BulkEdit bulkEdit(m_mesh);
  UseWorkDataForTriangleDeviation();
  UseWorkDataForEdgeDeviation();
  Remesher remesher(*this, longLength, shortLength, deviation, collapseDeviation, flatCosine, region, labels);
  const double percentPerRound = 100.0 / rounds;
  for (int round = 0; round < rounds; ++round) {
    const mhns::Progress progress(true, round * percentPerRound, percentPerRound);
    if (!remesher.RunRound(round == 0, round == rounds - 1, progress)) return false;
  }
  return true;
}

bool MhPDQ::Remesh(const mhns::MhArgsForRemesh& arguments, std::set<MhwTriangleP>* region,
                   mhns::TriangleLabels* labels) {
  return Remesh(arguments.GetLongVal().GetValue(), arguments.GetShortVal().GetValue(),
                arguments.GetDeviateVal().GetValue(), arguments.GetBoundaryDeviateVal().GetValue(),
                arguments.GetCosVal().GetValue(), arguments.GetIterVal().GetValue(), region, labels);
}
