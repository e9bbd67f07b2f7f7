#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileReader.h"
#include "mh_io/MhPlyFormat.h"

namespace mhns {

struct PlyProperty {
  std::string name;
  e_ply_type type;                       ///< Of the value, or of the items of a list.
  std::optional<e_ply_type> lengthType;  ///< Only a list has one.
};

struct PlyElement {
  std::string name;
  long long count = 0;
  std::vector<PlyProperty> properties;

  /// The position of a property; -1 when there is none of that name.
  int Find(std::string_view property) const;
  /// The positions of three properties; nothing unless all exist and none is a list.
  std::optional<std::array<int, 3>> FindTriple(const std::array<std::string_view, 3>& names) const;
};

/// Reads the header of a PLY file and then, for a caller who follows that header, its values one by one.
class PlyReader {
 public:
  explicit PlyReader(const char* path) : m_file(path) {}

  [[nodiscard]] bool ReadHeader();
  const std::vector<PlyElement>& elements() const { return m_elements; }
  /// The first element of that name, or null.
  const PlyElement* Find(std::string_view element) const;
  /// Whether the rest of the file is long enough for what the header promises.
  bool AreCountsPlausible() const;

  [[nodiscard]] bool ReadValue(e_ply_type type, double& value);
  /// Reads a single value; of a list, reads the length and passes over the items.
  [[nodiscard]] bool ReadOrSkip(const PlyProperty& property, double& value);
  /// Goes back to the first value.
  [[nodiscard]] bool Rewind() { return m_file.Seek(m_bodyPosition); }

 private:
  bool AddElement(std::string_view declaration);
  bool AddProperty(std::string_view declaration);

  FileReader m_file;
  e_ply_storage_mode m_mode = PLY_ASCII;
  std::vector<PlyElement> m_elements;
  std::uint64_t m_bodyPosition = 0;
};

}  // namespace mhns
