#pragma once

// The internal options of reverse engineering, which switch debugging, skip or stop stages and choose modes, and the
// integer results that a run leaves for the host.

#include <cstdint>

#include "mh_export.h"

/// Sixteen switches, nine integers and one double. Each has a built-in default, and an environment variable, named
/// after it with the prefix "CRV_REVERSE_", that overrides the default.
class MH_API MhwReverseInternalSettings {
 public:
  enum BoolOption : std::int32_t {
    CHECK_EDGE_SURF_GAP = 0,
    BASE_SURF_DEBUG_EACH = 1,
    SKIP_SEGMENTATION = 2,
    STOP_AFTER_BASE_SURF = 3,
    STOP_AFTER_BASE_SURF2 = 4,
    SKIP_VB = 5,
    FILLET_QUAD_MODE = 6,
    IGNORE_FILLET_SECTION = 7,
    SEG_QUAD_MODE = 8,
    ERROR_REGION_VB_ALLOW_FAILED_FACE = 9,
    RECALC_EDGE_ON_SEGMENT_BASE_REGION = 10,
    STITCH_EDGE_AT_LAST = 11,
    RECOVER_VB_BY_RECT_SURFACE_FROM_LOOP = 12,
    ADD_VB_AT_EMPTY_FILLET_F_TERM = 13,
    VB_DIVIDE_AT_PSEUDO_TANGENT_VTX = 14,
    VB_MAKE_T_MESH = 15,
    BOOL_OPT_NUM = 16,
  };
  enum IntOption : std::int32_t {
    DEBUG_LEVEL = 0,
    VERTEX_BLEND_DEBUG_LEVEL = 1,
    FILLET_FILTERING_ID = 2,
    SET_LAYER_DEBUG = 3,
    BASE_FILTERING_ID = 4,
    ERROR_REGION_MODE = 5,
    QUAD_FACE_LOOP_NUM_UB = 6,
    SKIP_QUAD_FACE_RECOVERY = 7,
    HEAL_AFTER_REVERSE = 8,
    INT_OPT_NUM = 9,
  };
  enum DoubleOption : std::int32_t {
    VB_POLYGONIZER_CELL_SIZE_COEF = 0,
    DBL_OPT_NUM = 1,
  };

  /// The built-in defaults, whatever the environment says.
  MhwReverseInternalSettings();
  MhwReverseInternalSettings(const MhwReverseInternalSettings&) = default;
  MhwReverseInternalSettings& operator=(const MhwReverseInternalSettings&) = default;
  virtual ~MhwReverseInternalSettings();

  // Each throws MhException (code 2) for an option out of range, and then changes nothing.

  bool GetBoolOption(BoolOption option) const;
  void SetBoolOption(BoolOption option, bool value);
  std::int32_t GetIntOption(IntOption option) const;
  void SetIntOption(IntOption option, std::int32_t value);
  double GetDoubleOption(DoubleOption option) const;
  void SetDoubleOption(DoubleOption option, double value);

  /// Overrides each option whose variable is set and not empty. A switch takes an integer, true unless 0; the others
  /// take a number of their kind. A value that is no such number leaves its option as it was, with a warning in the
  /// log.
  void SetValueByEnv();
  /// The defaults overridden by the environment as it was at the first call: the environment is read once per
  /// process. Make the first call before any concurrent one.
  static MhwReverseInternalSettings GetInitialValue();

  /// Logs each option as "CRV_REVERSE_NAME = value", one line each, switches as 1 or 0.
  void WriteLog() const;

 private:
  bool m_abOption[BOOL_OPT_NUM];
  std::int32_t m_anOption[INT_OPT_NUM];
  double m_adOption[DBL_OPT_NUM];
};

namespace mhns {

/// Integer results that a run leaves for the host, each under its key; a new log holds 0 under every key.
class MH_API MhwReverseInternalLog {
 public:
  enum IntValueKey : std::int32_t {
    LOST_REGION_NUM = 0,  ///< regions that the extraction of base regions lost
    INT_VALUE_KEY_NUM = 1,
  };

  MhwReverseInternalLog() = default;
  MhwReverseInternalLog(const MhwReverseInternalLog&) = default;
  MhwReverseInternalLog& operator=(const MhwReverseInternalLog&) = default;
  virtual ~MhwReverseInternalLog();

  // Each throws MhException (code 2) for a key out of range.

  void SetIntValue(IntValueKey key, std::int32_t value);
  std::int32_t GetIntValue(IntValueKey key) const;
  void AddIntValue(IntValueKey key, std::int32_t value);

 private:
  std::int32_t m_anValue[INT_VALUE_KEY_NUM] = {};
};

}  // namespace mhns
