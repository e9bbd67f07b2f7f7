#pragma once

// Reading back what the writers write, line by line and column by column.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mhtest {

inline std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The position of the first line that equals `text` at or after `from`; the count of lines when there is none.
inline std::size_t FindLine(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k) {
    if (lines[k] == text) return k;
  }
  return lines.size();
}

/// Ten-character columns as numbers.
inline std::vector<double> Columns(const std::string& line, std::size_t width = 10) {
  std::vector<double> values;
  for (std::size_t at = 0; at < line.size(); at += width) values.push_back(std::stod(line.substr(at, width)));
  return values;
}

}  // namespace mhtest
