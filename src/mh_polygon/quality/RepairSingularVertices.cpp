// The repair of vertices at which the surface is pinched.

#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Records.h"

using namespace mhns::quality;

namespace {

using Type = MhPDQ::SINGULAR_VERTEX_REPAIR_TYPE;

Eraser st_EraserFor(MhPDQ& quality, const void* option) {
  const bool restores = quality.settings().singularVertexRepairType == Type::MH_RT_DEL_RESTORE_VTX;
  return Eraser(quality.mesh(), restores ? option : nullptr);
}

/// Deletes all fans but one at the recorded vertices, and records those that this pinches in turn. False when
/// cancelled.
bool st_DeleteUntilUnpinched(std::list<MhErrorSingularVertex*>& records, Eraser eraser, mhns::Progress progress) {
  std::size_t visited = 0;
  for (const MhErrorSingularVertex* record : records) {
    ++visited;
    if (!record || !record->vertex) continue;
    progress.Report(visited, records.size());
    Fans fans;
    if (st_CountVertexComponents(record->vertex, &fans) < 2) continue;
    if (mhns::Cancelled()) return false;
    eraser.DeleteFurtherFans(record->vertex, fans);
    for (const MhwVertexP& pinched : eraser.TakePinchedCorners()) AppendError(records, {pinched});
  }
  return true;
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorSingularVertex> MhPDQ::Repair(ErrorIterator<MhErrorSingularVertex> position,
                                                          bool withProgress, double* progressStep,
                                                          double* progressValue, mhns::TriangleLabels* labels,
                                                          void* option) {
  const auto mend = [&](const MhErrorSingularVertex& record) {
    Fans fans;
    if (st_CountVertexComponents(record.vertex, &fans) < 2) return true;
    switch (m_settings.singularVertexRepairType) {
      case Type::MH_RT_CUT:
        return Rebuilder(m_mesh, labels, static_cast<Origins*>(option)).PartFans(record.vertex, fans);
      case Type::MH_RT_DEL:
      case Type::MH_RT_DEL_RESTORE_VTX: return st_EraserFor(*this, option).DeleteFurtherFans(record.vertex, fans);
      default: return false;
    }
  };
  return RepairRecord(m_errors.singularVertexErrors, position, withProgress, progressStep, progressValue, mend);
}

void MhPDQ::RepairAllSingularVertex(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  if (m_settings.singularVertexRepairType == Type::MH_RT_CUT) {
    RepairAllRecords(*this, m_errors.singularVertexErrors, withProgress, labels, option);
    return;
  }
  const mhns::BulkEdit bulkEdit(m_mesh);
  auto& records = m_errors.singularVertexErrors;
  if (st_DeleteUntilUnpinched(records, st_EraserFor(*this, option), mhns::Progress(withProgress))) {
    st_DeleteAllErrors(records);
  }
}
