#pragma once

// What the source files of ZarGeomUtil share: their way to log, and two scope guards.

#include <string>
#include <utility>

#include "mh_util/MhReport.h"
#include "nurbs/FitCalls.h"

namespace mhns {

inline constexpr LogSource kGeomUtilLog("reverse/ZarGeomUtil");

/// Logs the failure of a callee with its `code`, and returns the caller's own `result`.
inline long FailedAs(long result, long code, const char* callee, int line = __builtin_LINE()) {
  kGeomUtilLog.FailedWith(code, callee, line);
  return result;
}

/// Logs when an operation starts and when it ends, by whatever way. Without a name it is silent.
class st_ScopeLog {
 public:
  explicit st_ScopeLog(std::string name) : m_name(std::move(name)) { Write(" Start"); }
  st_ScopeLog(const st_ScopeLog&) = delete;
  st_ScopeLog& operator=(const st_ScopeLog&) = delete;
  ~st_ScopeLog() { Write(" End"); }

 private:
  void Write(const char* suffix) const {
    if (!m_name.empty()) kGeomUtilLog.Info((m_name + suffix).c_str());
  }

  std::string m_name;
};

/// The limits of the surface fitter belong to the process. This puts them back at the end of its scope.
class st_FittingLimits {
 public:
  /// Few rounds and half the work of a full fit at most, for fits that start from nearly the right surface and are
  /// made often.
  static constexpr int kQuickIterations = 10;
  static constexpr int kQuickWork = 60;

  st_FittingLimits() {
    gm_GetLimitTime4FittingSurface(&m_work);
    gm_GetMaxIteration4FittingSurface(&m_iterations);
    gm_GetMaxNumCntrl4FittingSurface(&m_controlPoints);
  }
  st_FittingLimits(const st_FittingLimits&) = delete;
  st_FittingLimits& operator=(const st_FittingLimits&) = delete;
  ~st_FittingLimits() {
    gm_SetLimitTime4FittingSurface(m_work);
    gm_SetMaxIteration4FittingSurface(m_iterations);
    gm_SetMaxNumCntrl4FittingSurface(m_controlPoints);
  }

  /// Sets the quick limits for the rest of the scope; the limit of control points stays.
  void SetQuick() const {
    gm_SetMaxIteration4FittingSurface(kQuickIterations);
    gm_SetLimitTime4FittingSurface(kQuickWork);
  }

 private:
  int m_work = 0;
  int m_iterations = 0;
  int m_controlPoints = 0;
};

}  // namespace mhns
