#pragma once

// The text of a keyword file as the writers build it: fixed columns, eight values to a list line, the C locale.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vector/Vec3.h"

namespace mhns {

inline constexpr int kKeywordFieldWidth = 10;
inline constexpr int kKeywordDecimals = 6;
/// Knots of a patch keep this many decimals where their columns hold them. Six would move knots 1/23 apart by up to
/// 4.8e-7, and a fitted surface of many spans with them by over a micrometre across itself, where the node coordinates
/// keep ten decimals.
inline constexpr int kKeywordKnotDecimals = 8;
inline constexpr int kKeywordValuesPerLine = 8;

/// Builds the lines of a file in memory. A value wider than its column is written with fewer decimals, as many as
/// fit; one that fits without any makes the text fail, and the writer then writes nothing.
class KeywordText {
 public:
  KeywordText& Integer(long value, int width = kKeywordFieldWidth);
  KeywordText& Real(double value, int width = kKeywordFieldWidth, int decimals = kKeywordDecimals);
  KeywordText& Text(std::string_view text);
  void EndLine() { m_text += '\n'; }
  void Line(std::string_view text) { Text(text).EndLine(); }

  /// "$#" and the names, the first right-aligned in eight characters and the others in ten.
  void Titles(std::initializer_list<std::string_view> names);
  /// The titles of a list: the prefix with 1 to 8.
  void ListTitles(std::string_view prefix);

  /// Eight values to a line, the last line filled up with zeros; no values give one line of zeros.
  void IntegerList(const std::vector<long>& values);
  /// Ids that refer to other cards, eight to a line with the last line left short: a zero there would read as an id.
  void IdList(const std::vector<long>& ids);
  void RealList(const std::vector<double>& values);
  /// A real list of knots, each with as many decimals as fit its column, up to kKeywordKnotDecimals; the zeros that
  /// fill the last line are written as in any real list.
  void KnotList(const std::vector<double>& knots);

  /// A node line: the id in eight characters, the coordinates in sixteen with `decimals`, and two zero flags.
  void Node(long id, const Vec3& point, int decimals);

  bool failed() const { return !m_failure.empty(); }
  /// What did not fit, for the log.
  const std::string& failure() const { return m_failure; }
  const std::string& text() const { return m_text; }

  /// Writes the text to the file. @return false when it cannot be opened or written.
  bool Save(const std::string& path) const;

 private:
  std::string m_text;
  std::string m_failure;
};

/// `value` in at most `width` characters with at most `decimals` decimals, as many of them as fit; empty when it does
/// not fit at all or is not finite.
std::string g_FitReal(double value, int width, int decimals);

}  // namespace mhns
