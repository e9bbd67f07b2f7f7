#pragma once

// Reading and writing text without fixed buffers, and with numbers that read the same in every locale.

#include <charconv>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>

#include "mh_export.h"

namespace mhns {

/// printf into a string. The decimal sign is always a point.
MH_API std::string Format(const char* format, ...) MH_PRINTF(1, 2);

/// Reads a line of any length, without its LF or CR LF. False at the end of the stream.
MH_API bool ReadLine(std::istream& in, std::string& line);

/// Takes the next word off the front of `text`; empty when only white space is left.
inline std::string_view NextWord(std::string_view& text) {
  const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t begin = 0;
  while (begin < text.size() && isBlank(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !isBlank(text[end])) ++end;
  const std::string_view word = text.substr(begin, end - begin);
  text.remove_prefix(end);
  return word;
}

/// Reads `word` as one number, which may have a plus sign. False, with `value` unchanged, for anything else.
template <class Number>
bool ParseNumber(std::string_view word, Number& value) {
  if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
  Number parsed{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
  if (error != std::errc() || end != word.data() + word.size()) return false;
  value = parsed;
  return true;
}

/// Takes one number for each of `values` off the front of `text`. False at the first word that is none.
template <class... Numbers>
bool NextNumbers(std::string_view& text, Numbers&... values) {
  return (ParseNumber(NextWord(text), values) && ...);
}

}  // namespace mhns
