#pragma once

#include <utility>

namespace mhns {

/// Runs a clean-up when the scope ends, however it ends.
template <class CleanUp>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(CleanUp cleanUp) : m_cleanUp(std::move(cleanUp)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (m_armed) m_cleanUp();
  }

  /// Calls the clean-up off, once the work it would undo is to stay.
  void Dismiss() { m_armed = false; }

 private:
  CleanUp m_cleanUp;
  bool m_armed = true;
};

}  // namespace mhns
