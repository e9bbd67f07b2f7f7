#pragma once

#include "kernel/Bodies.h"

namespace mhns {

/// Makes a body current for a scope, since the kernel finds elements by index in the current body, and makes the body
/// that was current before current again however the scope ends. Without a body it only restores.
class CurrentBodyScope {
 public:
  explicit CurrentBodyScope(_YX_BODY* body = nullptr) {
    if (yx_GetCurrentBody(&m_previous) != 0) m_previous = nullptr;
    if (body) yx_SetCurrentBody(body);
  }
  CurrentBodyScope(const CurrentBodyScope&) = delete;
  CurrentBodyScope& operator=(const CurrentBodyScope&) = delete;
  ~CurrentBodyScope() {
    if (m_previous) yx_SetCurrentBody(m_previous);
  }

 private:
  _YX_BODY* m_previous = nullptr;
};

}  // namespace mhns
