#include "mh_util/MhText.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <istream>

namespace mhns {

std::string Format(const char* format, ...) {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);

  std::string text(120, '\0');
  for (bool fits = false; !fits;) {
    std::va_list arguments;
    va_start(arguments, format);
    const locale_t hostLocale = uselocale(classic);
    const std::size_t length = std::max(0, std::vsnprintf(text.data(), text.size() + 1, format, arguments));
    uselocale(hostLocale);
    va_end(arguments);
    fits = length <= text.size();
    text.resize(length);
  }
  return text;
}

bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (line.ends_with('\r')) line.pop_back();
  return true;
}

}  // namespace mhns
