#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "vector/Vec3.h"

namespace mhns::mobile {

/// Reads a vehicle trajectory: lines of five numbers (time, one that is not used, x, y, z), separated by white space,
/// by one other character, or by both.
class TrajectoryReader {
 public:
  struct Record {
    double time;
    Vec3 position;
  };

  explicit TrajectoryReader(const std::string& path) : m_file(path) {}

  bool IsOpen() const { return m_file.is_open(); }

  /// The next record, skipping blank lines, headings and the like; nothing at the end of the file.
  std::optional<Record> Next();

 private:
  std::ifstream m_file;
  std::string m_line;
};

}  // namespace mhns::mobile
