#include "PlyReader.h"

#include <type_traits>

#include "PlyTypes.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

template <class Enum, std::size_t N>
std::optional<Enum> st_Lookup(const std::array<std::string_view, N>& names, std::string_view name) {
  const auto found = std::ranges::find(names, name);
  return found == names.end() ? std::nullopt : std::optional(static_cast<Enum>(found - names.begin()));
}

std::size_t st_SizeOf(e_ply_type type) {
  return WithPlyType(type, [](auto zero) { return sizeof zero; });
}

}  // namespace

int PlyElement::Find(std::string_view property) const {
  const auto found = std::ranges::find(properties, property, &PlyProperty::name);
  return found == properties.end() ? -1 : static_cast<int>(found - properties.begin());
}

std::optional<std::array<int, 3>> PlyElement::FindTriple(const std::array<std::string_view, 3>& names) const {
  std::array<int, 3> positions;
  for (int i = 0; i < 3; ++i) {
    positions[i] = Find(names[i]);
    if (positions[i] < 0 || properties[positions[i]].lengthType) return std::nullopt;
  }
  return positions;
}

bool PlyReader::ReadHeader() {
  const char* magic = m_file.Take(3);
  std::string_view line;
  if (!magic || std::string_view(magic, 3) != "ply" || !m_file.TakeLine(line) || !NextWord(line).empty()) return false;

  bool hasFormat = false;
  while (m_file.TakeLine(line)) {
    const std::string_view keyword = NextWord(line);
    if (keyword == "end_header") {
      m_bodyPosition = m_file.position();
      return hasFormat;
    }
    if (keyword == "format") {
      const auto mode = st_Lookup<e_ply_storage_mode>(kPlyModeNames, NextWord(line));
      if (!mode || NextWord(line) != "1.0") return false;
      m_mode = *mode;
      hasFormat = true;
    } else if (keyword == "element") {
      if (!AddElement(line)) return false;
    } else if (keyword == "property") {
      if (!AddProperty(line)) return false;
    } else if (keyword != "comment" && keyword != "obj_info" && !keyword.empty()) {
      return false;
    }
  }
  return false;
}

bool PlyReader::AddElement(std::string_view declaration) {
  PlyElement& element = m_elements.emplace_back();
  element.name = NextWord(declaration);
  return NextNumbers(declaration, element.count) && element.count >= 0;
}

bool PlyReader::AddProperty(std::string_view declaration) {
  std::string_view word = NextWord(declaration);
  std::optional<e_ply_type> lengthType;
  if (word == "list") {
    lengthType = st_Lookup<e_ply_type>(kPlyTypeNames, NextWord(declaration));
    if (!lengthType) return false;
    word = NextWord(declaration);
  }
  const auto type = st_Lookup<e_ply_type>(kPlyTypeNames, word);
  const std::string_view name = NextWord(declaration);
  if (!type || name.empty() || m_elements.empty()) return false;
  m_elements.back().properties.push_back({std::string(name), *type, lengthType});
  return true;
}

const PlyElement* PlyReader::Find(std::string_view element) const {
  const auto found = std::ranges::find(m_elements, element, &PlyElement::name);
  return found == m_elements.end() ? nullptr : &*found;
}

bool PlyReader::AreCountsPlausible() const {
  std::uint64_t remaining = m_file.remaining();
  for (const PlyElement& element : m_elements) {
    std::uint64_t leastSize = 0;
    for (const PlyProperty& property : element.properties) {
      leastSize += m_mode == PLY_ASCII ? 1 : st_SizeOf(property.lengthType.value_or(property.type));
    }
    if (leastSize > 0 && static_cast<std::uint64_t>(element.count) > remaining / leastSize) return false;
    remaining -= element.count * leastSize;
  }
  return true;
}

bool PlyReader::ReadValue(e_ply_type type, double& value) {
  return WithPlyType(type, [&]<class Number>(Number number) {
    if (m_mode == PLY_ASCII) {
      // Text may hold more digits and a wider range than a float.
      if constexpr (std::is_floating_point_v<Number>) return ParseNumber(m_file.TakeWord(), value);
      if (!ParseNumber(m_file.TakeWord(), number)) return false;
    } else {
      const char* stored = m_file.Take(sizeof number);
      if (!stored) return false;
      std::array<char, sizeof number> bytes;
      std::copy_n(stored, bytes.size(), bytes.begin());
      number = std::bit_cast<Number>(InOtherOrder(bytes, m_mode));
    }
    value = number;
    return true;
  });
}

bool PlyReader::ReadOrSkip(const PlyProperty& property, double& value) {
  if (!ReadValue(property.lengthType.value_or(property.type), value)) return false;
  if (!property.lengthType) return true;
  if (!(value >= 0 && value <= static_cast<double>(m_file.remaining()))) return false;
  double item;
  for (auto left = static_cast<std::uint64_t>(value); left > 0; --left) {
    if (!ReadValue(property.type, item)) return false;
  }
  return true;
}

}  // namespace mhns
