#include "mh_points/mobile/TrajectoryReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "mh_util/MhText.h"

namespace mhns::mobile {
namespace {

bool st_TakeNumber(std::string_view& text, double& value) {
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || !std::isfinite(value)) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool st_SkipSeparator(std::string_view& text) {
  if (text.empty()) return false;
  text.remove_prefix(1);
  return true;
}

bool st_TakeSeparatedNumber(std::string_view& text, double& value) {
  if (!st_SkipSeparator(text)) return false;
  // If that was the blank before a separator, the separator is still to come.
  return st_TakeNumber(text, value) || (st_SkipSeparator(text) && st_TakeNumber(text, value));
}

}  // namespace

std::optional<TrajectoryReader::Record> TrajectoryReader::Next() {
  while (ReadLine(m_file, m_line)) {
    std::string_view text = m_line;
    Record record{};
    double unused = 0;
    if (st_TakeNumber(text, record.time) && st_TakeSeparatedNumber(text, unused) &&
        st_TakeSeparatedNumber(text, record.position.x) && st_TakeSeparatedNumber(text, record.position.y) &&
        st_TakeSeparatedNumber(text, record.position.z)) {
      return record;
    }
  }
  return std::nullopt;
}

}  // namespace mhns::mobile
