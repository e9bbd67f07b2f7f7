// The repair of triangles that exist more than once.

#include <algorithm>
#include <map>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Records = std::list<MhErrorDuplicatedTriangle*>;

/// One layer of a patch whose triangles all exist equally often.
struct Sheet {
  std::set<MhwTriangleP> triangles;
  /// The vertices at which other surface is attached to the patch.
  std::set<MhwVertexP> rim;
};

/// The triangle with its copies of the same winding.
std::vector<MhwTriangleP> st_LayersOf(const MhwTriangleP& triangle) {
  std::vector<MhwTriangleP> layers = triangle.edges()[0].triangles().ToVector();
  std::erase_if(layers, [&](const MhwTriangleP& other) { return !st_IsDuplicatedTriangle(other, triangle, true); });
  return layers;
}

bool st_ShareTheirApex(const std::vector<MhwTriangleP>& triangles, const MhwEdgeP& edge) {
  return std::ranges::all_of(triangles, [&](const MhwTriangleP& triangle) {
    return triangle.GetOppositeVertex(edge) == triangles.front().GetOppositeVertex(edge);
  });
}

/// Floods from a triangle across the edges at which all its layers go on.
Sheet st_GrowSheet(const MhwTriangleP& seed) {
  Sheet sheet{.triangles = {seed}, .rim = {}};
  for (std::vector<MhwTriangleP> pending{seed}; !pending.empty();) {
    const MhwTriangleP triangle = pending.back();
    pending.pop_back();
    for (const MhwEdgeP& edge : triangle.edges()) {
      const auto [a, b] = edge.vertices();
      std::vector<MhwTriangleP> beside, across;
      for (const MhwTriangleP other : edge.triangles()) {
        if (other == triangle) continue;
        (RunsFromTo(other, a, b) == RunsFromTo(triangle, a, b) ? beside : across).push_back(other);
      }
      if (across.empty()) continue;
      if (across.size() != beside.size() + 1 || !st_ShareTheirApex(beside, edge) || !st_ShareTheirApex(across, edge)) {
        sheet.rim.insert({a, b});
      } else if (const MhwTriangleP next = std::ranges::min(across); sheet.triangles.insert(next).second) {
        pending.push_back(next);
      }
    }
  }
  return sheet;
}

/// Gives each further layer its own rim vertices. Layers away from the rim stay as they are, and go into `left`.
void st_LiftLayers(const Sheet& sheet, const Rebuilder& rebuilder, Records& left) {
  const std::size_t furtherLayers = st_LayersOf(*sheet.triangles.begin()).size() - 1;
  if (!kLog.Assert(furtherLayers > 0)) return;

  MhwMultiTriangle& mesh = rebuilder.mesh();
  std::map<MhwVertexP, std::vector<MhwVertexP>> copies;
  for (const MhwVertexP& vertex : sheet.rim) {
    for (std::size_t i = 0; i < furtherLayers; ++i) copies[vertex].push_back(mesh.AddPoint(vertex.point()));
  }
  const auto isOnRim = [&](const MhwVertexP& vertex) { return copies.contains(vertex); };

  for (const MhwTriangleP& triangle : sheet.triangles) {
    std::vector<MhwTriangleP> layers = st_LayersOf(triangle);
    if (std::ranges::none_of(triangle.vertices(), isOnRim)) {
      kLog.Assert(layers.size() == furtherLayers + 1);
      AppendError(left, {std::move(layers)});
      continue;
    }
    std::erase(layers, triangle);
    mesh.DeleteTriangles(layers);
    for (std::size_t layer = 0; layer < furtherLayers; ++layer) {
      std::array<MhwVertexP, 3> corners = triangle.vertices();
      for (MhwVertexP& corner : corners) {
        if (isOnRim(corner)) corner = copies[corner][layer];
      }
      rebuilder.AddLike(triangle, corners);
    }
  }
}

void st_SeparateLayers(Records& records, const Rebuilder& rebuilder) {
  std::set<MhwTriangleP> seeds;
  for (MhErrorDuplicatedTriangle* record : records) {
    if (!record) continue;
    std::erase_if(record->triangles, std::mem_fn(&MhwTriangleP::IsNull));
    if (kLog.Assert(!record->triangles.empty())) seeds.insert(std::ranges::min(record->triangles));
  }
  st_DeleteAllErrors(records);

  while (!seeds.empty()) {
    const MhwTriangleP seed = seeds.extract(seeds.begin()).value();
    if (!seed) continue;
    const Sheet sheet = st_GrowSheet(seed);
    for (const MhwTriangleP& triangle : sheet.triangles) seeds.erase(triangle);
    st_LiftLayers(sheet, rebuilder, records);
  }
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorDuplicatedTriangle> MhPDQ::Repair(ErrorIterator<MhErrorDuplicatedTriangle> position,
                                                              bool withProgress, double* progressStep,
                                                              double* progressValue, mhns::TriangleLabels* /*labels*/,
                                                              void* /*option*/) {
  const auto mend = [&](const MhErrorDuplicatedTriangle& record) {
    for (std::size_t i = 1; i < record.triangles.size(); ++i) {
      if (!kLog.Assert(m_mesh.DeleteTriangle(record.triangles[i]))) return false;
    }
    return true;
  };
  return RepairRecord(m_errors.duplicatedTriangleErrors, position, withProgress, progressStep, progressValue, mend);
}

void MhPDQ::RepairAllDuplicatedTriangle(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  if (m_settings.duplicatedTriangleRepairType == DUPLICATED_TRIANGLE_REPAIR_TYPE::MH_RT_DELETE) {
    RepairAllRecords(*this, m_errors.duplicatedTriangleErrors, withProgress, nullptr, nullptr);
  } else if (m_settings.duplicatedTriangleRepairType == DUPLICATED_TRIANGLE_REPAIR_TYPE::MH_RT_SEPARATE) {
    const mhns::BulkEdit bulkEdit(m_mesh);
    st_SeparateLayers(m_errors.duplicatedTriangleErrors, Rebuilder(m_mesh, labels, static_cast<Origins*>(option)));
  }
}
