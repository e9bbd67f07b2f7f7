#pragma once

namespace tbx {

/// Base of classes whose objects have an identity and must not be copied.
class TbuNonCopyable {
 public:
  TbuNonCopyable(const TbuNonCopyable&) = delete;
  TbuNonCopyable& operator=(const TbuNonCopyable&) = delete;

 protected:
  TbuNonCopyable() = default;
  ~TbuNonCopyable() = default;
};

}  // namespace tbx
