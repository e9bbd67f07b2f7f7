// The quality object: its settings and what it owns.

#include "mh_polygon/MhPDQ.h"

#include <utility>

#include "mh_polygon/quality/Records.h"

using mhns::quality::st_DeleteAllErrors;

namespace {

constexpr int kCategoriesPerWord = 16;
constexpr int kCategoryCount = 20;

/// Copies the value of an MhThresholdDouble; false for any other record.
bool st_TakeValue(const MhThreshold* threshold, double& value) {
  const auto* record = dynamic_cast<const MhThresholdDouble*>(threshold);
  if (record) value = record->value;
  return record != nullptr;
}

int st_ThreadsOfCode(int code) { return code == 1 ? 0 : code == 2 ? 1 : code == 3 ? 4 : 8; }

bool st_TakeFreeEdgeParameters(const MhThreshold* parameters, MhPDQ::Settings& settings) {
  const auto take = [&](const auto& record, bool withFairing) {
    settings.freeEdgeRepairValue1 = record.first;
    settings.freeEdgeRepairValue2 = record.second;
    settings.freeEdgeRepairHasValue3 = withFairing;
    settings.freeEdgeRepairFlag = record.flag;
    settings.freeEdgeRepairMode = st_ThreadsOfCode(record.code);
    return true;
  };
  if (const auto* record = dynamic_cast<const MhThreshold2DoubleWithDoubleBoolInt*>(parameters)) {
    settings.freeEdgeRepairValue3 = record->third;
    return take(*record, true);
  }
  const auto* record = dynamic_cast<const MhThreshold2DoubleWithBoolInt*>(parameters);
  return record && take(*record, false);
}

}  // namespace

MhThreshold::~MhThreshold() = default;

MhPDQ::MhPDQ(MhwMultiTriangle& mesh) : MhDeviationStore(mesh), m_mesh(mesh), m_decomposition(mesh) {}

MhPDQ::~MhPDQ() { ClearAllContainer(); }

void MhPDQ::ConvertCategoryTypeToFlag(CATEGORY_ID id, int* flags, int* flagsExtra) {
  const int bit = id >= 0 && id < kCategoryCount ? 1 << id : 0;
  if (flags) *flags = bit % (1 << kCategoriesPerWord);
  if (flagsExtra) *flagsExtra = bit >> kCategoriesPerWord;
}

void MhPDQ::ConvertCategoryFlagToType(int flags, int flagsExtra, std::vector<CATEGORY_ID>& ids) {
  ids.clear();
  for (int id = 0; id < kCategoryCount; ++id) {
    const int word = id < kCategoriesPerWord ? flags : flagsExtra;
    if (word >> (id % kCategoriesPerWord) & 1) ids.push_back(static_cast<CATEGORY_ID>(id));
  }
}

bool MhPDQ::AddCheckCategory(CATEGORY_ID id, const MhThreshold* threshold) {
  int flag = 0, flagExtra = 0;
  ConvertCategoryTypeToFlag(id, &flag, &flagExtra);
  if (flag == 0 && flagExtra == 0) return false;
  m_settings.checkFlags |= flag;
  m_settings.checkFlagsExtra |= flagExtra;

  switch (id) {
    case MH_CAT_SLIVER_TRIANGLE: return st_TakeValue(threshold, m_settings.sliverAngle);
    case MH_CAT_LONG_EDGE: return st_TakeValue(threshold, m_settings.longEdgeLength);
    case MH_CAT_SHORT_EDGE: return st_TakeValue(threshold, m_settings.shortEdgeLength);
    case MH_CAT_TINY_VOLUME: return st_TakeValue(threshold, m_settings.tinyVolumeThreshold);
    case MH_CAT_SHARP_EDGE: return st_TakeValue(threshold, m_settings.sharpEdgeAngle);
    case MH_CAT_TINY_SHELL: return st_TakeValue(threshold, m_settings.tinyShellThreshold);
    case MH_CAT_FOLDED_AREA: return st_TakeValue(threshold, m_settings.foldedAreaThreshold);
    case MH_CAT_LAMINA: st_TakeValue(threshold, m_settings.laminaDistance); return true;
    case MH_CAT_OVERHANG: {
      const auto* record = dynamic_cast<const MhThresholdDoubleWithVector*>(threshold);
      if (!record) return false;
      m_settings.overhangAngle = record->value;
      m_settings.overhangDirection = Vec3::From(record->vector);
      return true;
    }
    default: return true;
  }
}

bool MhPDQ::RemoveCheckCategory(CATEGORY_ID id) {
  int flag = 0, flagExtra = 0;
  ConvertCategoryTypeToFlag(id, &flag, &flagExtra);
  m_settings.checkFlags &= ~flag;
  m_settings.checkFlagsExtra &= ~flagExtra;
  return flag != 0 || flagExtra != 0;
}

bool MhPDQ::AddRepairParam(CATEGORY_ID id, const MhThreshold* parameters) {
  switch (id) {
    case MH_CAT_FREE_EDGE: return st_TakeFreeEdgeParameters(parameters, m_settings);
    case MH_CAT_SLIVER_TRIANGLE:
    case MH_CAT_SHORT_EDGE: {
      const auto* record = dynamic_cast<const MhThreshold2Double*>(parameters);
      if (!record) return false;
      m_settings.repairValue1 = record->value;
      m_settings.repairValue2 = record->second;
      return true;
    }
    case MH_CAT_SHARP_EDGE:
    case MH_CAT_LAMINA: return st_TakeValue(parameters, m_settings.repairValue1);
    case MH_CAT_CAVITY: return st_TakeValue(parameters, m_settings.cavityRepairValue);
    default: return false;
  }
}

std::vector<tbx::TbmTriangleSet*> MhPDQ::ReleaseWpDefMultiTriangleCreatedArray() {
  return std::exchange(m_createdTriangleSets, {});
}

void MhPDQ::ClearAllContainer() {
  st_DeleteAllErrors(m_errors.duplicatedTriangleErrors);
  st_DeleteAllErrors(m_errors.complexEdgeErrors);
  st_DeleteAllErrors(m_errors.singularVertexErrors);
  st_DeleteAllErrors(m_errors.freeEdgeErrors);
  st_DeleteAllErrors(m_errors.inconsistentNormalErrors);
  m_errors.sliverTriangleErrors.clear();
  m_errors.longEdgeErrors.clear();
  m_errors.shortEdgeErrors.clear();
  st_DeleteAllErrors(m_errors.tinyVolumeErrors);
  st_DeleteAllErrors(m_errors.tinyShellErrors);
  st_DeleteAllErrors(m_errors.sharpEdgeErrors);
  st_DeleteAllErrors(m_errors.cavityErrors);
  st_DeleteAllErrors(m_errors.laminaErrors);
  st_DeleteAllErrors(m_errors.overhangErrors);
  st_DeleteAllErrors(m_errors.tunnelErrors);
  st_DeleteAllErrors(m_errors.handleErrors);
  st_DeleteAllErrors(m_errors.foldedAreaErrors);

  m_decomposition.Clear();
  for (const tbx::TbmTriangleSet* created : ReleaseWpDefMultiTriangleCreatedArray()) delete created;
}
