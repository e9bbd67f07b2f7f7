#include <cstdlib>
#include <string>
#include <string_view>

#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseInternalSettings.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseInternalSettings");

template <class Value>
struct Option {
  const char* variable;
  Value value;
};

using Settings = MhwReverseInternalSettings;

constexpr Option<bool> kBoolOptions[Settings::BOOL_OPT_NUM] = {
    {"CRV_REVERSE_CHECK_EDGE_SURF_GAP", false},
    {"CRV_REVERSE_BASE_SURF_DEBUG_EACH", false},
    {"CRV_REVERSE_SKIP_SEGMENTATION", false},
    {"CRV_REVERSE_STOP_AFTER_BASE_SURF", false},
    {"CRV_REVERSE_STOP_AFTER_BASE_SURF2", false},
    {"CRV_REVERSE_SKIP_VB", false},
    {"CRV_REVERSE_FILLET_QUAD_MODE", false},
    {"CRV_REVERSE_IGNORE_FILLET_SECTION", false},
    {"CRV_REVERSE_SEG_QUAD_MODE", true},
    {"CRV_REVERSE_ERROR_REGION_VB_ALLOW_FAILED_FACE", true},
    {"CRV_REVERSE_RECALC_EDGE_ON_SEGMENT_BASE_REGION", true},
    {"CRV_REVERSE_STITCH_EDGE_AT_LAST", false},
    {"CRV_REVERSE_RECOVER_VB_BY_RECT_SURFACE_FROM_LOOP", true},
    {"CRV_REVERSE_ADD_VB_AT_EMPTY_FILLET_F_TERM", false},
    {"CRV_REVERSE_VB_DIVIDE_AT_PSEUDO_TANGENT_VTX", true},
    {"CRV_REVERSE_VB_MAKE_T_MESH", false},
};

constexpr Option<std::int32_t> kIntOptions[Settings::INT_OPT_NUM] = {
    {"CRV_REVERSE_DEBUG_LEVEL", 0},
    {"CRV_REVERSE_VERTEX_BLEND_DEBUG_LEVEL", 0},
    {"CRV_REVERSE_FILLET_FILTERING_ID", -1},
    {"CRV_REVERSE_SET_LAYER_DEBUG", -1},
    {"CRV_REVERSE_BASE_FILTERING_ID", -1},
    {"CRV_REVERSE_ERROR_REGION_MODE", 3},
    {"CRV_REVERSE_QUAD_FACE_LOOP_NUM_UB", -1},
    {"CRV_REVERSE_SKIP_QUAD_FACE_RECOVERY", 3},
    {"CRV_REVERSE_HEAL_AFTER_REVERSE", 0},
};

constexpr Option<double> kDoubleOptions[Settings::DBL_OPT_NUM] = {
    {"CRV_REVERSE_VB_POLYGONIZER_CELL_SIZE_COEF", 0.05},
};

/// Reads the variable's text as one number, blanks round it allowed. Leaves `value` alone when the variable is
/// absent or empty, and also, with a warning, when its text is no number of the option's kind.
template <class Number>
void st_Override(const char* variable, Number& value) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return;
  std::string_view rest = text;
  Number parsed{};
  if (mhns::ParseNumber(mhns::NextWord(rest), parsed) && mhns::NextWord(rest).empty()) {
    value = parsed;
    return;
  }
  kLog.Warning(mhns::Format("%s = \"%s\" is not a number and is ignored", variable, text).c_str());
}

}  // namespace

MhwReverseInternalSettings::MhwReverseInternalSettings() {
  for (int i = 0; i < BOOL_OPT_NUM; ++i) m_abOption[i] = kBoolOptions[i].value;
  for (int i = 0; i < INT_OPT_NUM; ++i) m_anOption[i] = kIntOptions[i].value;
  for (int i = 0; i < DBL_OPT_NUM; ++i) m_adOption[i] = kDoubleOptions[i].value;
}

MhwReverseInternalSettings::~MhwReverseInternalSettings() = default;

bool MhwReverseInternalSettings::GetBoolOption(BoolOption option) const {
  if (!(0 <= option && option < BOOL_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < BOOL_OPT_NUM");
  return m_abOption[option];
}

void MhwReverseInternalSettings::SetBoolOption(BoolOption option, bool value) {
  if (!(0 <= option && option < BOOL_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < BOOL_OPT_NUM");
  m_abOption[option] = value;
}

std::int32_t MhwReverseInternalSettings::GetIntOption(IntOption option) const {
  if (!(0 <= option && option < INT_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < INT_OPT_NUM");
  return m_anOption[option];
}

void MhwReverseInternalSettings::SetIntOption(IntOption option, std::int32_t value) {
  if (!(0 <= option && option < INT_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < INT_OPT_NUM");
  m_anOption[option] = value;
}

double MhwReverseInternalSettings::GetDoubleOption(DoubleOption option) const {
  if (!(0 <= option && option < DBL_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < DBL_OPT_NUM");
  return m_adOption[option];
}

void MhwReverseInternalSettings::SetDoubleOption(DoubleOption option, double value) {
  if (!(0 <= option && option < DBL_OPT_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eOpt && eOpt < DBL_OPT_NUM");
  m_adOption[option] = value;
}

void MhwReverseInternalSettings::SetValueByEnv() {
  for (int i = 0; i < BOOL_OPT_NUM; ++i) {
    long long number = m_abOption[i] ? 1 : 0;
    st_Override(kBoolOptions[i].variable, number);
    m_abOption[i] = number != 0;
  }
  for (int i = 0; i < INT_OPT_NUM; ++i) st_Override(kIntOptions[i].variable, m_anOption[i]);
  for (int i = 0; i < DBL_OPT_NUM; ++i) st_Override(kDoubleOptions[i].variable, m_adOption[i]);
}

MhwReverseInternalSettings MhwReverseInternalSettings::GetInitialValue() {
  static const MhwReverseInternalSettings initial = [] {
    MhwReverseInternalSettings settings;
    settings.SetValueByEnv();
    return settings;
  }();
  return initial;
}

void MhwReverseInternalSettings::WriteLog() const {
  for (int i = 0; i < BOOL_OPT_NUM; ++i)
    kLog.Info(mhns::Format("%s = %d", kBoolOptions[i].variable, m_abOption[i] ? 1 : 0).c_str());
  for (int i = 0; i < INT_OPT_NUM; ++i)
    kLog.Info(mhns::Format("%s = %ld", kIntOptions[i].variable, static_cast<long>(m_anOption[i])).c_str());
  for (int i = 0; i < DBL_OPT_NUM; ++i)
    kLog.Info(mhns::Format("%s = %g", kDoubleOptions[i].variable, m_adOption[i]).c_str());
}

namespace mhns {

namespace {

void st_VerifyKey(MhwReverseInternalLog::IntValueKey key) {
  if (!(0 <= key && key < MhwReverseInternalLog::INT_VALUE_KEY_NUM))
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= eKey && eKey < INT_VALUE_KEY_NUM");
}

}  // namespace

MhwReverseInternalLog::~MhwReverseInternalLog() = default;

void MhwReverseInternalLog::SetIntValue(IntValueKey key, std::int32_t value) {
  st_VerifyKey(key);
  m_anValue[key] = value;
}

std::int32_t MhwReverseInternalLog::GetIntValue(IntValueKey key) const {
  st_VerifyKey(key);
  return m_anValue[key];
}

void MhwReverseInternalLog::AddIntValue(IntValueKey key, std::int32_t value) {
  st_VerifyKey(key);
  // Wraps rather than overflows.
  m_anValue[key] = static_cast<std::int32_t>(static_cast<std::int64_t>(m_anValue[key]) + value);
}

}  // namespace mhns
