// Tunnels, handles and folded areas are all cut out, and the holes filled.

#include <algorithm>

#include "mh_polygon/quality/Areas.h"
#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Records.h"

using namespace mhns::quality;

namespace {

/// The share of the process meter that goes to the folded areas of the check; the rest is for folds in their patches.
constexpr double kFirstPassPercent = 80;
/// A fold that has come back gets this many rings of triangles cut out round it.
constexpr int kSecondPassRings = 2;

std::set<MhwTriangleP>* st_AsTriangles(void* option) { return static_cast<std::set<MhwTriangleP>*>(option); }

}  // namespace

bool MhPDQ::RemoveAndFillHole(const std::vector<int>& triangles, std::set<MhwTriangleP>* created) {
  // Records may overlap, so an earlier repair can have taken some of the triangles.
  Area area(triangles.begin(), triangles.end());
  std::erase_if(area, [&](int index) { return !m_mesh.triangle(index); });
  std::optional<AreaBoundary> boundary = BoundaryOf(m_mesh.container(), area);
  if (!boundary || !boundary->pinches.empty()) return false;

  std::vector<std::vector<MhwEdgeP>> holes;
  for (mhns::_MH_EDGE_LOOP& loop : boundary->loops) {
    if (std::ranges::all_of(loop.edges, &MhwEdgeP::IsFree)) continue;
    if (std::ranges::any_of(loop.edges, &MhwEdgeP::IsFree)) return false;
    holes.push_back(std::move(loop.edges));
  }

  for (const int index : area) m_mesh.DeleteTriangle(index);
  for (std::vector<MhwEdgeP>& hole : holes) {
    std::set<MhwTriangleP> patch;
    m_mesh.FillHole(hole, true, kDefaultFillThreads, true, &patch, false, 0, 0, nullptr, kNoFoldLimit, true, 1);
    if (created) created->merge(patch);
  }
  return true;
}

MhPDQ::ErrorIterator<MhErrorTunnel> MhPDQ::Repair(ErrorIterator<MhErrorTunnel> position, bool withProgress,
                                                  double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                  void* option) {
  const auto cutOut = [&](const MhErrorTunnel& tunnel) {
    RemoveAndFillHole(tunnel.triangles, st_AsTriangles(option));
    return true;
  };
  return RepairRecord(m_errors.tunnelErrors, position, withProgress, progressStep, progressValue, cutOut);
}

MhPDQ::ErrorIterator<MhErrorHandle> MhPDQ::Repair(ErrorIterator<MhErrorHandle> position, bool withProgress,
                                                  double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                  void* option) {
  const auto cutOut = [&](const MhErrorHandle& handle) {
    RemoveAndFillHole(handle.triangles, st_AsTriangles(option));
    return true;
  };
  return RepairRecord(m_errors.handleErrors, position, withProgress, progressStep, progressValue, cutOut);
}

MhPDQ::ErrorIterator<MhErrorFoldedArea> MhPDQ::Repair(ErrorIterator<MhErrorFoldedArea> position, bool withProgress,
                                                      double* progressStep, double* progressValue,
                                                      mhns::TriangleLabels*, void* option) {
  const auto cutOut = [&](const MhErrorFoldedArea& fold) {
    std::set<MhwTriangleP>* touched = st_AsTriangles(option);
    if (RemoveAndFillHole(fold.triangles, touched) || !touched) return true;
    for (const int index : fold.triangles) {
      if (const MhwTriangleP triangle = m_mesh.triangle(index)) touched->insert(triangle);
    }
    return true;
  };
  return RepairRecord(m_errors.foldedAreaErrors, position, withProgress, progressStep, progressValue, cutOut);
}

void MhPDQ::RepairAllTunnel(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.tunnelErrors, withProgress, labels, option);
}

void MhPDQ::RepairAllHandle(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.handleErrors, withProgress, labels, option);
}

void MhPDQ::RepairAllFoldedArea(bool withProgress, mhns::TriangleLabels* labels, void*) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  Errors<MhErrorFoldedArea>& folds = m_errors.foldedAreaErrors;
  const auto repairPass = [&](double percent, double spanPercent) {
    std::set<MhwTriangleP> touched;
    double step = spanPercent / static_cast<double>(folds.size());
    for (auto position = folds.begin(); position != folds.end();) {
      position = Repair(position, withProgress, &step, &percent, labels, &touched);
    }
    st_DeleteAllErrors(folds);
    return touched;
  };

  if (folds.empty()) return;
  std::vector<int> suspects;
  for (const MhwTriangleP& triangle : repairPass(0, kFirstPassPercent)) suspects.push_back(triangle.index());
  CheckFoldedArea(true, suspects, kSecondPassRings, folds);
  if (!folds.empty()) repairPass(kFirstPassPercent, 100 - kFirstPassPercent);
}
