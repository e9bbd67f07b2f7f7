#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mh_util/MhText.h"
#include "reverse/MhwReverseSettings.h"

namespace {

/// The file has this many lines; those after the first `kFixedLines` may be missing, from any line on.
constexpr std::size_t kFileLines = 71;
constexpr std::size_t kFixedLines = 63;

/// Hands `visit` each field in the order of the lines of the file. The file keeps the order in which its lines were
/// once added: fields that came later sit after the others, so that an older, shorter file still loads.
template <class Settings, class Visit>
void st_ForEachLine(Settings& settings, Visit&& visit) {
  auto& s = settings;
  visit(s.m_bReadCurvature);
  visit(s.m_bWriteCurvature);
  visit(s.m_dTraceStep);
  visit(s.m_dSharpEdgeRadius);
  visit(s.m_dReserved05);
  visit(s.m_bExtractSharpEdge);
  visit(s.m_nDenoiseLevel);
  visit(s.m_dSharpEdgeLength);
  visit(s.m_bReserved09);
  visit(s.m_bReserved10);
  visit(s.m_bReserved11);
  visit(s.m_bCurvatureWeightOption);
  visit(s.m_bDenoiseBeforeCurvature);
  visit(s.m_bReserved14);
  visit(s.m_dSharpEdgeAngle);
  visit(s.m_dThresholdFilletRadius);
  visit(s.m_nCurvatureValueType);
  visit(s.m_dCurvatureRadiusRatio);
  visit(s.m_bCalcThresholdFilletRadius);
  visit(s.m_dRectifyParam);
  visit(s.m_nRectifyIteration);
  visit(s.m_dSmoothBlendFactor);
  visit(s.m_nSmoothIteration);
  for (auto& value : s.m_adFilletRegionParam) visit(value);
  visit(s.m_bCalcThresholdFilletRadius2);
  visit(s.m_bReserved28);
  for (auto& value : s.m_adTraceParam) visit(value);
  visit(s.m_bMakeBrep);
  visit(s.m_nReserved37);
  visit(s.m_dReserved38);
  visit(s.m_bMakeBrepFace);
  visit(s.m_bReserved40);
  visit(s.m_bReserved41);
  visit(s.m_abBaseSurfaceTypeFlag[0]);
  visit(s.m_abBaseSurfaceTypeFlag[1]);
  visit(s.m_dReserved48);
  visit(s.m_dReserved49);
  visit(s.m_nReserved50);
  visit(s.m_nReserved51);
  visit(s.m_dReserved52);
  visit(s.m_dReserved53);
  visit(s.m_nReserved54);
  visit(s.m_bReserved55);
  visit(s.m_dReserved56);
  visit(s.m_nReserved57);
  visit(s.m_nReserved58);
  visit(s.m_nReserved59);
  visit(s.m_dReserved60);
  visit(s.m_dAnalyticMaxErrorPercent);
  visit(s.m_dReserved62);
  visit(s.m_nReserved63);
  visit(s.m_nReserved64);
  visit(s.m_dReserved65);
  visit(s.m_dReserved66);
  visit(s.m_bReserved67);
  // The optional lines.
  visit(s.m_bBaseSurfaceTypeFlag0);
  visit(s.m_dAnalyticTolGap);
  visit(s.m_abBaseSurfaceTypeFlag[2]);
  visit(s.m_bReserved69);
  visit(s.m_dReserved70);
  visit(s.m_bRemoveSpFilletAtEnd);
  visit(s.m_dRemoveSpFilletRadius);
  visit(s.m_bUseGivenAnalyticTol);
}

/// One line of the file. Flags are written as numbers, doubles with twenty decimals and always a point.
template <class Field>
std::string st_Line(const Field& value) {
  if constexpr (std::is_same_v<Field, bool>) {
    return mhns::Format("%ld\n", value ? 1L : 0L);
  } else if constexpr (std::is_same_v<Field, std::int32_t>) {
    return mhns::Format("%ld\n", static_cast<long>(value));
  } else {
    static_assert(std::is_same_v<Field, double>);
    return mhns::Format("%.20f\n", value);
  }
}

/// Reads one value of the field's kind; any number other than 0 makes a flag true.
template <class Field>
bool st_Parse(std::string_view word, Field& value) {
  if constexpr (std::is_same_v<Field, bool>) {
    long long number = 0;
    if (!mhns::ParseNumber(word, number)) return false;
    value = number != 0;
    return true;
  } else {
    return mhns::ParseNumber(word, value);
  }
}

/// The first values of the file, white space of any kind between them; false when it cannot be read.
bool st_ReadWords(const char* path, std::size_t limit, std::vector<std::string>& words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (words.size() < limit && mhns::ReadLine(in, line)) {
    std::string_view rest = line;
    for (std::string_view word = mhns::NextWord(rest); !word.empty() && words.size() < limit;
         word = mhns::NextWord(rest)) {
      words.emplace_back(word);
    }
  }
  return !in.bad();
}

}  // namespace

bool MhwReverseSettings::Save(const char* path) const {
  if (path == nullptr) return false;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  bool written = true;
  st_ForEachLine(*this, [&](const auto& value) {
    const std::string line = st_Line(value);
    written = written && std::fputs(line.c_str(), file) >= 0;
  });
  written = std::ferror(file) == 0 && written;
  // A full disc often shows only when the last buffer goes out.
  return std::fclose(file) == 0 && written;
}

bool MhwReverseSettings::Load(const char* path) {
  if (path == nullptr) return false;
  std::vector<std::string> words;
  if (!st_ReadWords(path, kFileLines, words) || words.size() < kFixedLines) return false;

  MhwReverseSettings loaded = *this;
  std::size_t next = 0;
  bool sound = true;
  st_ForEachLine(loaded, [&](auto& value) {
    if (next < words.size()) sound = st_Parse(words[next], value) && sound;
    ++next;
  });
  if (!sound) return false;
  *this = loaded;
  return true;
}
