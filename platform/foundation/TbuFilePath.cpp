#include "foundation/TbuFilePath.h"

namespace tbx {

std::string TbuFilePath::GetDirectory() const {
  const std::size_t separator = m_text.rfind('/');
  return separator == std::string::npos ? std::string() : m_text.substr(0, separator + 1);
}

TbuFilePath TbuFilePath::operator/(std::string_view element) const {
  if (empty()) return std::string(element);

  while (element.starts_with('/')) element.remove_prefix(1);
  std::string joined = m_text;
  if (!joined.ends_with('/')) joined += '/';
  return joined.append(element);
}

}  // namespace tbx
