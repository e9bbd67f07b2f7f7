#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "mh_util/MhException.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseSettings.h"
#include "support/Environment.h"

using namespace mhtest;

namespace {

using Field = std::variant<bool*, std::int32_t*, double*>;

/// Every field, in the order of the record.
std::vector<Field> FieldsOf(MhwReverseSettings& s) {
  std::vector<Field> fields = {&s.m_bReadCurvature,
                               &s.m_bWriteCurvature,
                               &s.m_dTraceStep,
                               &s.m_dSharpEdgeRadius,
                               &s.m_dReserved05,
                               &s.m_bExtractSharpEdge,
                               &s.m_nDenoiseLevel,
                               &s.m_dSharpEdgeLength,
                               &s.m_bReserved09,
                               &s.m_bReserved10,
                               &s.m_bReserved11,
                               &s.m_bCurvatureWeightOption,
                               &s.m_bDenoiseBeforeCurvature,
                               &s.m_bReserved14,
                               &s.m_dSharpEdgeAngle,
                               &s.m_dThresholdFilletRadius,
                               &s.m_nCurvatureValueType,
                               &s.m_dCurvatureRadiusRatio,
                               &s.m_bCalcThresholdFilletRadius,
                               &s.m_dRectifyParam,
                               &s.m_nRectifyIteration,
                               &s.m_dSmoothBlendFactor,
                               &s.m_nSmoothIteration};
  for (double& value : s.m_adFilletRegionParam) fields.emplace_back(&value);
  fields.insert(fields.end(), {&s.m_bCalcThresholdFilletRadius2, &s.m_bReserved28});
  for (double& value : s.m_adTraceParam) fields.emplace_back(&value);
  fields.insert(fields.end(),
                {&s.m_bMakeBrep, &s.m_nReserved37, &s.m_dReserved38, &s.m_bMakeBrepFace, &s.m_bReserved40,
                 &s.m_bReserved41, &s.m_dAnalyticTolGap, &s.m_bRemoveSpFilletAtEnd, &s.m_dRemoveSpFilletRadius});
  for (bool& value : s.m_abBaseSurfaceTypeFlag) fields.emplace_back(&value);
  fields.insert(fields.end(), {&s.m_dReserved48,           &s.m_dReserved49,
                               &s.m_nReserved50,           &s.m_nReserved51,
                               &s.m_dReserved52,           &s.m_dReserved53,
                               &s.m_nReserved54,           &s.m_bReserved55,
                               &s.m_dReserved56,           &s.m_nReserved57,
                               &s.m_nReserved58,           &s.m_nReserved59,
                               &s.m_dReserved60,           &s.m_dAnalyticMaxErrorPercent,
                               &s.m_dReserved62,           &s.m_nReserved63,
                               &s.m_nReserved64,           &s.m_dReserved65,
                               &s.m_dReserved66,           &s.m_bReserved67,
                               &s.m_bBaseSurfaceTypeFlag0, &s.m_bReserved69,
                               &s.m_dReserved70,           &s.m_bUseGivenAnalyticTol});
  return fields;
}

/// The values of all fields as text, doubles by their bits.
std::vector<std::string> ValuesOf(MhwReverseSettings settings) {
  std::vector<std::string> values;
  for (const Field& field : FieldsOf(settings)) {
    std::visit(
        [&](auto* value) {
          if constexpr (std::is_same_v<decltype(value), double*>) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, value, sizeof bits);
            values.push_back(std::to_string(bits));
          } else {
            values.push_back(std::to_string(*value));
          }
        },
        field);
  }
  return values;
}

/// A record whose fields all differ from their defaults and, numbers among numbers, from each other.
MhwReverseSettings Distinct() {
  MhwReverseSettings settings;
  int number = 0;
  for (const Field& field : FieldsOf(settings)) {
    ++number;
    std::visit(
        [&](auto* value) {
          if constexpr (std::is_same_v<decltype(value), bool*>) {
            *value = !*value;
          } else if constexpr (std::is_same_v<decltype(value), std::int32_t*>) {
            *value = -1000 - number;
          } else {
            *value = 100.0 + number / 7.0;  // No short decimal: the file has to carry every digit.
          }
        },
        field);
  }
  return settings;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t count, const char* end = "\n") {
  std::string text;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + end;
  return text;
}

/// Declaration numbers, from 1, of the fields on the last eight lines of the file, in the order of those lines.
const std::vector<int> kTailFields = {68, 42, 47, 69, 70, 43, 44, 71};

TEST(ReverseSettings, HasItsDefaultsAndTwoSwitchesForTheThreshold) {
  MhwReverseSettings settings;
  EXPECT_EQ(FieldsOf(settings).size(), 71U);
  EXPECT_TRUE(settings.IsCalculateThresholdFilletRadius());
  settings.m_bCalcThresholdFilletRadius = false;
  EXPECT_FALSE(settings.IsCalculateThresholdFilletRadius());
  settings.m_bCalcThresholdFilletRadius2 = true;
  EXPECT_TRUE(settings.IsCalculateThresholdFilletRadius());

  const MhwReverseSettings defaults;
  EXPECT_EQ(defaults.m_dThresholdFilletRadius, 1.0e12);
  EXPECT_EQ(defaults.m_nReserved50, 901);
  EXPECT_EQ(defaults.m_adTraceParam[4], 3000.0);
  EXPECT_EQ(defaults.m_dReserved70, -1.0);
  MhwReverseSettings assigned;
  assigned = Distinct();
  EXPECT_EQ(ValuesOf(assigned), ValuesOf(Distinct()));
}

TEST(ReverseSettings, EveryValueSurvivesTheFile) {
  const ScratchFolder folder;
  const std::string path = folder / "settings.txt";
  const MhwReverseSettings written = Distinct();
  ASSERT_TRUE(written.Save(path.c_str()));
  const std::vector<std::string> lines = LinesOf(ReadFile(path));
  ASSERT_EQ(lines.size(), 71U);
  // Lines whose place hosts rely on: the threshold, the analytic tolerances, the removal of fillets, the kinds of
  // base surface. Distinct() gives double field n the value 100 + n / 7, and turns each flag over.
  for (const auto& [line, field] : {std::pair{16, 16}, {26, 26}, {57, 61}, {65, 42}, {68, 70}, {70, 44}})
    EXPECT_EQ(std::strtod(lines[line - 1].c_str(), nullptr), 100.0 + field / 7.0) << line;
  EXPECT_EQ(lines[64], "106.00000000000000000000");
  for (const auto& [line, flag] : {std::pair{42, "0"}, {43, "0"}, {64, "0"}, {66, "0"}, {69, "1"}, {71, "1"}})
    EXPECT_EQ(lines[line - 1], flag) << line;

  MhwReverseSettings read;
  ASSERT_TRUE(read.Load(path.c_str()));
  EXPECT_EQ(ValuesOf(read), ValuesOf(written));

  // Back to the defaults, which carry long and inexact decimals.
  ASSERT_TRUE(MhwReverseSettings().Save(path.c_str()));
  EXPECT_EQ(LinesOf(ReadFile(path))[15], "1000000000000.00000000000000000000");
  EXPECT_EQ(LinesOf(ReadFile(path))[4], "0.10000000000000000555");
  ASSERT_TRUE(read.Load(path.c_str()));
  EXPECT_EQ(ValuesOf(read), ValuesOf(MhwReverseSettings()));
}

TEST(ReverseSettings, AShorterFileKeepsTheFieldsOfItsMissingTail) {
  const ScratchFolder folder;
  const std::string full = folder / "full.txt";
  ASSERT_TRUE(Distinct().Save(full.c_str()));
  const std::vector<std::string> lines = LinesOf(ReadFile(full));
  const std::vector<std::string> distinct = ValuesOf(Distinct());
  const std::vector<std::string> defaults = ValuesOf(MhwReverseSettings());

  for (const std::size_t count : {63U, 64U, 70U}) {
    const std::string path = folder.Write("short.txt", Joined(lines, count));
    MhwReverseSettings read;
    ASSERT_TRUE(read.Load(path.c_str())) << count;
    const std::vector<std::string> values = ValuesOf(read);
    for (int number = 1; number <= 71; ++number) {
      const auto tail = std::find(kTailFields.begin(), kTailFields.end(), number);
      const bool loaded =
          tail == kTailFields.end() || static_cast<std::size_t>(tail - kTailFields.begin()) < count - 63;
      EXPECT_EQ(values[number - 1], loaded ? distinct[number - 1] : defaults[number - 1]) << count << " " << number;
    }
  }
}

TEST(ReverseSettings, ReadsCarriageReturnsBlanksAndAnyNumberAsAFlag) {
  const ScratchFolder folder;
  const std::string full = folder / "full.txt";
  ASSERT_TRUE(Distinct().Save(full.c_str()));
  const std::vector<std::string> lines = LinesOf(ReadFile(full));

  std::string spaced = "\n  " + Joined(lines, 71, " \r\n\r\n") + "trailing words are never read\n";
  MhwReverseSettings read;
  ASSERT_TRUE(read.Load(folder.Write("crlf.txt", spaced).c_str()));
  EXPECT_EQ(ValuesOf(read), ValuesOf(Distinct()));

  for (const char* flag : {"5", "-1", "+2"}) {
    std::vector<std::string> edited = lines;
    edited[0] = flag;  // The first line is a flag that Distinct() sets.
    MhwReverseSettings flags;
    ASSERT_TRUE(flags.Load(folder.Write("flag.txt", Joined(edited, 71)).c_str())) << flag;
    EXPECT_TRUE(flags.m_bReadCurvature) << flag;
  }
}

TEST(ReverseSettings, ABadFileLeavesTheSettingsAsTheyWere) {
  const ScratchFolder folder;
  const std::string full = folder / "full.txt";
  ASSERT_TRUE(MhwReverseSettings().Save(full.c_str()));
  const std::vector<std::string> lines = LinesOf(ReadFile(full));
  const auto edited = [&](std::size_t line, const std::string& text) {
    std::vector<std::string> copy = lines;
    copy[line] = text;
    return Joined(copy, 71);
  };
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"a word for a double", edited(19, "abc")},
      {"a fraction for an integer", edited(6, "1.5")},
      {"an integer out of range", edited(16, "3000000000")},
      {"a flag that is no number", edited(0, "yes")},
      {"a word in the tail", edited(66, "x")},
      {"a number with a unit", edited(2, "0.5mm")},
      {"cut short in the middle", Joined(lines, 40)},
      {"one line short of the fixed part", Joined(lines, 62)},
      {"empty", ""},
  };
  for (const auto& [what, content] : cases) {
    MhwReverseSettings settings = Distinct();
    EXPECT_FALSE(settings.Load(folder.Write("bad.txt", content).c_str())) << what;
    EXPECT_EQ(ValuesOf(settings), ValuesOf(Distinct())) << what;
  }
  MhwReverseSettings settings = Distinct();
  EXPECT_FALSE(settings.Load((folder / "missing.txt").c_str()));
  EXPECT_FALSE(settings.Load(nullptr));
  EXPECT_EQ(ValuesOf(settings), ValuesOf(Distinct()));
}

TEST(ReverseSettings, SavingFailsWhenTheFileCannotBeWritten) {
  const ScratchFolder folder;
  EXPECT_FALSE(MhwReverseSettings().Save((folder / "no/such/folder/settings.txt").c_str()));
  EXPECT_FALSE(MhwReverseSettings().Save(nullptr));
  // A device that is always full refuses the buffered lines only when the file is closed.
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    std::fclose(full);
    EXPECT_FALSE(MhwReverseSettings().Save("/dev/full"));
  }
}

/// A host that has switched to a locale whose decimal sign is a comma, in C and in C++.
class CommaLocale {
 public:
  CommaLocale() : m_saved(std::locale::global(std::locale(std::locale::classic(), new Comma))) {
    m_savedC = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        m_cSwitched = true;
        break;
      }
    }
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, m_savedC.c_str());
    std::locale::global(m_saved);
  }

  bool cSwitched() const { return m_cSwitched; }

 private:
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::locale m_saved;
  std::string m_savedC;
  bool m_cSwitched = false;
};

TEST(ReverseSettings, ACommaLocaleWritesAndReadsTheSame) {
  const ScratchFolder folder;
  const std::string plain = folder / "plain.txt";
  ASSERT_TRUE(Distinct().Save(plain.c_str()));
  const std::string expected = ReadFile(plain);

  const CommaLocale locale;
  const std::string path = folder / "comma.txt";
  ASSERT_TRUE(Distinct().Save(path.c_str()));
  EXPECT_EQ(ReadFile(path), expected);
  MhwReverseSettings read;
  ASSERT_TRUE(read.Load(plain.c_str()));
  EXPECT_EQ(ValuesOf(read), ValuesOf(Distinct()));
  if (!locale.cSwitched()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_NE(std::to_string(0.5).find(','), std::string::npos);
}

// Internal options.

using Options = MhwReverseInternalSettings;

/// Sets environment variables for its scope.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      m_names.push_back(name);
      setenv(name, value, 1);
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() {
    for (const char* name : m_names) unsetenv(name);
  }

 private:
  std::vector<const char*> m_names;
};

std::vector<std::string> OptionsOf(const Options& options) {
  std::vector<std::string> values;
  for (int i = 0; i < Options::BOOL_OPT_NUM; ++i)
    values.push_back(std::to_string(options.GetBoolOption(static_cast<Options::BoolOption>(i))));
  for (int i = 0; i < Options::INT_OPT_NUM; ++i)
    values.push_back(std::to_string(options.GetIntOption(static_cast<Options::IntOption>(i))));
  values.push_back(std::to_string(options.GetDoubleOption(Options::VB_POLYGONIZER_CELL_SIZE_COEF)));
  return values;
}

TEST(ReverseInternalSettings, OptionsOutOfRangeThrowAndChangeNothing) {
  Options options;
  EXPECT_TRUE(options.GetBoolOption(Options::SEG_QUAD_MODE));
  EXPECT_FALSE(options.GetBoolOption(Options::SKIP_VB));
  EXPECT_EQ(options.GetIntOption(Options::ERROR_REGION_MODE), 3);
  EXPECT_EQ(options.GetIntOption(Options::FILLET_FILTERING_ID), -1);
  EXPECT_EQ(options.GetDoubleOption(Options::VB_POLYGONIZER_CELL_SIZE_COEF), 0.05);

  const std::vector<std::string> before = OptionsOf(options);
  const auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const MhException& exception) {
      EXPECT_EQ(exception.GetErrorCode(), MhException::MH_VERIFICATION_FAILED);
      return exception.GetMsg();
    }
    return "no exception";
  };
  EXPECT_EQ(message([&] { options.GetBoolOption(static_cast<Options::BoolOption>(16)); }),
            "Verification failed: !0 <= eOpt && eOpt < BOOL_OPT_NUM");
  EXPECT_EQ(message([&] { options.SetBoolOption(static_cast<Options::BoolOption>(-1), true); }),
            "Verification failed: !0 <= eOpt && eOpt < BOOL_OPT_NUM");
  EXPECT_EQ(message([&] { options.GetIntOption(static_cast<Options::IntOption>(9)); }),
            "Verification failed: !0 <= eOpt && eOpt < INT_OPT_NUM");
  EXPECT_EQ(message([&] { options.SetIntOption(static_cast<Options::IntOption>(-1), 4); }),
            "Verification failed: !0 <= eOpt && eOpt < INT_OPT_NUM");
  EXPECT_EQ(message([&] { options.SetDoubleOption(static_cast<Options::DoubleOption>(1), 1.0); }),
            "Verification failed: !0 <= eOpt && eOpt < DBL_OPT_NUM");
  EXPECT_EQ(OptionsOf(options), before);

  Options copy;
  copy.SetIntOption(Options::HEAL_AFTER_REVERSE, 2);
  options = copy;
  EXPECT_EQ(Options(options).GetIntOption(Options::HEAL_AFTER_REVERSE), 2);
}

TEST(ReverseInternalSettings, TheEnvironmentOverridesWhatIsANumber) {
  const struct {
    const char* variable;
    const char* value;
    int index;  // into OptionsOf
    std::string expected;
    bool warned;
  } cases[] = {
      {"CRV_REVERSE_SKIP_VB", "2", 5, "1", false},
      {"CRV_REVERSE_SKIP_VB", "0", 5, "0", false},
      {"CRV_REVERSE_SKIP_VB", "", 5, "0", false},
      {"CRV_REVERSE_SEG_QUAD_MODE", "0", 8, "0", false},
      {"CRV_REVERSE_SEG_QUAD_MODE", "off", 8, "1", true},
      {"CRV_REVERSE_DEBUG_LEVEL", "3", 16, "3", false},
      {"CRV_REVERSE_DEBUG_LEVEL", " -5 ", 16, "-5", false},
      {"CRV_REVERSE_DEBUG_LEVEL", "4x", 16, "0", true},
      {"CRV_REVERSE_DEBUG_LEVEL", "99999999999", 16, "0", true},
      {"CRV_REVERSE_ERROR_REGION_MODE", "1.5", 21, "3", true},
      {"CRV_REVERSE_VB_POLYGONIZER_CELL_SIZE_COEF", "0.1", 25, std::to_string(0.1), false},
      {"CRV_REVERSE_VB_POLYGONIZER_CELL_SIZE_COEF", "abc", 25, std::to_string(0.05), true},
  };
  for (const auto& [variable, value, index, expected, warned] : cases) {
    const Environment environment({{variable, value}});
    const CapturedLog log;
    Options options;
    options.SetValueByEnv();
    std::vector<std::string> values = OptionsOf(options);
    EXPECT_EQ(values[index], expected) << variable << "=" << value;
    values[index] = OptionsOf(Options())[index];
    EXPECT_EQ(values, OptionsOf(Options())) << variable << "=" << value;
    EXPECT_EQ(log.Contains("is not a number"), warned) << variable << "=" << value;
  }
}

TEST(ReverseInternalSettings, TheInitialValuesReadTheEnvironmentOnce) {
  // The first call in this program: nothing else here asks for the initial values.
  {
    const Environment environment({{"CRV_REVERSE_HEAL_AFTER_REVERSE", "2"}, {"CRV_REVERSE_SKIP_VB", "1"}});
    const Options initial = Options::GetInitialValue();
    EXPECT_EQ(initial.GetIntOption(Options::HEAL_AFTER_REVERSE), 2);
    EXPECT_TRUE(initial.GetBoolOption(Options::SKIP_VB));
  }
  const Environment changed({{"CRV_REVERSE_HEAL_AFTER_REVERSE", "7"}});
  const Options later = Options::GetInitialValue();
  EXPECT_EQ(later.GetIntOption(Options::HEAL_AFTER_REVERSE), 2);
  EXPECT_TRUE(later.GetBoolOption(Options::SKIP_VB));
  EXPECT_EQ(Options().GetIntOption(Options::HEAL_AFTER_REVERSE), 0);
}

TEST(ReverseInternalSettings, TheLogListsEveryOptionInOrder) {
  const CapturedLog log;
  Options().WriteLog();
  std::vector<std::string> lines;
  for (const std::string& line : log.lines())
    if (line.find("CRV_REVERSE_") != std::string::npos) lines.push_back(line.substr(line.find("CRV_REVERSE_")));
  ASSERT_EQ(lines.size(), 26U);
  EXPECT_EQ(lines[0], "CRV_REVERSE_CHECK_EDGE_SURF_GAP = 0");
  EXPECT_EQ(lines[8], "CRV_REVERSE_SEG_QUAD_MODE = 1");
  EXPECT_EQ(lines[16], "CRV_REVERSE_DEBUG_LEVEL = 0");
  EXPECT_EQ(lines[18], "CRV_REVERSE_FILLET_FILTERING_ID = -1");
  EXPECT_EQ(lines[25], "CRV_REVERSE_VB_POLYGONIZER_CELL_SIZE_COEF = 0.05");
}

TEST(ReverseInternalLog, AddsUnderItsKey) {
  mhns::MhwReverseInternalLog log;
  EXPECT_EQ(log.GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM), 0);
  log.AddIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM, 3);
  log.AddIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM, 3);
  const mhns::MhwReverseInternalLog copy = log;
  EXPECT_EQ(copy.GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM), 6);
  log.SetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM, 1);
  EXPECT_EQ(log.GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM), 1);
  EXPECT_THROW(log.GetIntValue(static_cast<mhns::MhwReverseInternalLog::IntValueKey>(1)), MhException);
}

}  // namespace
