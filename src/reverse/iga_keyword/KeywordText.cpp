#include "reverse/iga_keyword/KeywordText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mh_util/MhText.h"

namespace mhns {

std::string g_FitReal(double value, int width, int decimals) {
  if (!std::isfinite(value)) return {};
  for (int places = std::max(decimals, 0); places >= 0; --places) {
    std::string field = Format("%*.*f", width, places, value);
    if (static_cast<int>(field.size()) <= width) return field;
  }
  return {};
}

KeywordText& KeywordText::Integer(long value, int width) {
  const std::string field = Format("%*ld", width, value);
  if (static_cast<int>(field.size()) > width && !failed()) m_failure = Format("%ld is wider than %d", value, width);
  m_text += field;
  return *this;
}

KeywordText& KeywordText::Real(double value, int width, int decimals) {
  const std::string field = g_FitReal(value, width, decimals);
  if (field.empty()) {
    if (!failed()) m_failure = Format("%g does not fit %d characters", value, width);
    m_text += std::string(static_cast<std::size_t>(width), '*');
  } else {
    m_text += field;
  }
  return *this;
}

KeywordText& KeywordText::Text(std::string_view text) {
  m_text += text;
  return *this;
}

void KeywordText::Titles(std::initializer_list<std::string_view> names) {
  Text("$#");
  bool first = true;
  for (const std::string_view name : names) {
    const std::size_t width = first ? kKeywordFieldWidth - 2 : kKeywordFieldWidth;
    if (name.size() < width) m_text.append(width - name.size(), ' ');
    Text(name);
    first = false;
  }
  EndLine();
}

void KeywordText::ListTitles(std::string_view prefix) {
  std::string names[kKeywordValuesPerLine];
  for (int k = 0; k < kKeywordValuesPerLine; ++k) names[k] = std::string(prefix) + std::to_string(k + 1);
  Titles({names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7]});
}

namespace {

template <class Value, class Write>
void st_List(KeywordText& text, const std::vector<Value>& values, Write write) {
  const std::size_t lines =
      std::max<std::size_t>(1, (values.size() + kKeywordValuesPerLine - 1) / kKeywordValuesPerLine);
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t k = 0; k < kKeywordValuesPerLine; ++k) {
      const std::size_t at = line * kKeywordValuesPerLine + k;
      write(at < values.size() ? values[at] : Value{});
    }
    text.EndLine();
  }
}

}  // namespace

void KeywordText::IntegerList(const std::vector<long>& values) {
  st_List(*this, values, [&](long value) { Integer(value); });
}

void KeywordText::IdList(const std::vector<long>& ids) {
  for (std::size_t at = 0; at < ids.size(); ++at) {
    Integer(ids[at]);
    if (at % kKeywordValuesPerLine == kKeywordValuesPerLine - 1 || at + 1 == ids.size()) EndLine();
  }
  if (ids.empty()) EndLine();
}

void KeywordText::RealList(const std::vector<double>& values) {
  st_List(*this, values, [&](double value) { Real(value); });
}

void KeywordText::KnotList(const std::vector<double>& knots) {
  std::size_t at = 0;
  st_List(*this, knots, [&](double value) {
    if (at++ < knots.size()) {
      Real(value, kKeywordFieldWidth, kKeywordKnotDecimals);
    } else {
      Real(value);
    }
  });
}

void KeywordText::Node(long id, const Vec3& point, int decimals) {
  constexpr int kIdWidth = 8, kCoordinateWidth = 16;
  Integer(id, kIdWidth);
  for (int axis = 0; axis < 3; ++axis) Real(point[axis], kCoordinateWidth, decimals);
  Integer(0, kIdWidth).Integer(0, kIdWidth).EndLine();
}

bool KeywordText::Save(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  const bool written = std::fwrite(m_text.data(), 1, m_text.size(), file) == m_text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace mhns
