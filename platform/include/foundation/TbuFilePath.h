#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "mh_export.h"

namespace tbx {

/// A path as text, with "/" between its elements. Nothing here looks at the file system.
class MH_API TbuFilePath {
 public:
  TbuFilePath() = default;
  TbuFilePath(std::string text) : m_text(std::move(text)) {}
  TbuFilePath(const char* text) : m_text(text != nullptr ? text : "") {}

  bool empty() const { return m_text.empty(); }
  const std::string& str() const { return m_text; }
  const char* c_str() const { return m_text.c_str(); }
  bool operator==(const TbuFilePath&) const = default;

  /// Everything up to and including the last "/"; empty for a bare name.
  std::string GetDirectory() const;

  /// This path with one more element, and exactly one "/" before it. An empty path gives the element alone.
  TbuFilePath operator/(std::string_view element) const;

 private:
  std::string m_text;
};

}  // namespace tbx
