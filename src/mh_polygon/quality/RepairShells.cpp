// Removing whole shells, and vertices that belong to none.

#include <cmath>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

bool st_DeleteShell(MhPDQ& quality, const std::deque<int>& triangles) {
  for (const int index : triangles) {
    const MhwTriangleP triangle = quality.mesh().triangle(index);
    if (!triangle) continue;  // A shell can be on record as more than one kind.
    quality.ClearTriangleDeviation(triangle);
    for (const MhwEdgeP& side : triangle.edges()) quality.ClearEdgeDeviation(side);
    if (!kLog.Assert(quality.mesh().DeleteTriangle(index))) return false;
  }
  return true;
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorTinyVolume> MhPDQ::Repair(ErrorIterator<MhErrorTinyVolume> position, bool withProgress,
                                                      double* progressStep, double* progressValue,
                                                      mhns::TriangleLabels*, void*) {
  return RepairRecord(m_errors.tinyVolumeErrors, position, withProgress, progressStep, progressValue,
                      [&](const MhErrorTinyVolume& shell) { return st_DeleteShell(*this, shell.triangles); });
}

MhPDQ::ErrorIterator<MhErrorTinyShell> MhPDQ::Repair(ErrorIterator<MhErrorTinyShell> position, bool withProgress,
                                                     double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                     void*) {
  return RepairRecord(m_errors.tinyShellErrors, position, withProgress, progressStep, progressValue,
                      [&](const MhErrorTinyShell& shell) { return st_DeleteShell(*this, shell.triangles); });
}

MhPDQ::ErrorIterator<MhErrorCavity> MhPDQ::Repair(ErrorIterator<MhErrorCavity> position, bool withProgress,
                                                  double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                  void*) {
  const auto deleteIfSmall = [&](const MhErrorCavity& cavity) {
    return std::abs(cavity.value) <= m_settings.cavityRepairValue && st_DeleteShell(*this, cavity.triangles);
  };
  return RepairRecord(m_errors.cavityErrors, position, withProgress, progressStep, progressValue, deleteIfSmall);
}

void MhPDQ::RepairAllTinyVolume(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.tinyVolumeErrors, withProgress, labels, option);
}

void MhPDQ::RepairAllTinyShell(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.tinyShellErrors, withProgress, labels, option);
}

void MhPDQ::RepairAllCavity(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.cavityErrors, withProgress, labels, option);
}

bool MhPDQ::RemoveUnusedVertices() {
  const mhns::BulkEdit bulkEdit(m_mesh);
  tbx::TbmTriangleSet* container = m_mesh.container();
  for (const MhwVertexP vertex : m_mesh.vertices()) {
    if (!container->IsVertexNotUsed(vertex.index())) continue;
    container->InvalidateSequentialIndex();
    if (!kLog.Assert(container->RemoveVertex(vertex.index()))) return false;
  }
  return true;
}
