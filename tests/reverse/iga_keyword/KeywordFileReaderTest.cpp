#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "kernel/Brep.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhText.h"
#include "reverse/IgaLSFileReader.h"
#include "support/Breps.h"
#include "support/Environment.h"

// The largest single allocation while a read runs: a count in a file must not reserve more than the file holds.
// The replacements below pair malloc with free; the compiler, seeing only the inlined delete, would warn otherwise.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> g_tracking = false;
std::atomic<std::size_t> g_largestAllocation = 0;
}  // namespace

namespace {
void* st_TrackedAllocation(std::size_t size) noexcept {
  if (g_tracking.load(std::memory_order_relaxed)) {
    std::size_t largest = g_largestAllocation.load();
    while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
    }
  }
  return std::malloc(size ? size : 1);
}
}  // namespace

// Every form that the standard library pairs with these deletes allocates here too.
void* operator new(std::size_t size) {
  if (void* memory = st_TrackedAllocation(size)) return memory;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return st_TrackedAllocation(size); }
void* operator new[](std::size_t size) {
  if (void* memory = st_TrackedAllocation(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return st_TrackedAllocation(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using KeywordFileReader = mhtest::BrepTest;

/// Two patches of 4 by 4 control points on a shared edge, as another writer might lay them out.
std::string TwoPatchFile() {
  std::string text = "*KEYWORD\n*PART\n$ title\nplate\n         1         1         1\n*NODE\n";
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 4; ++j) {
      char line[80];
      std::snprintf(line, sizeof line, "%8d%16.6f%16.6f%16.6f%8d%8d\n", 1 + i * 4 + j, 10.0 * i / 3, 10.0 * j / 3,
                    (i % 3 == 0 ? 0.0 : 1.0) * (j % 3 == 0 ? 0.0 : 1.0), 0, 0);
      text += line;
    }
  }
  for (int patch = 0; patch < 2; ++patch) {
    text += "*ELEMENT_SHELL_NURBS_PATCH\n";
    text += "$#   npeid       pid       npr        pr       nps        ps\n";
    text += mhns::Format("%10d%10d%10d%10d%10d%10d\n", patch + 1, 1, 4, 3, 4, 3);
    text += "         0         0         0         1         1         0\n";
    for (int direction = 0; direction < 2; ++direction)
      text += "  0.000000  0.000000  0.000000  0.000000  1.000000  1.000000  1.000000  1.000000\n";
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) text += mhns::Format("%10d", 1 + (3 * patch + i) * 4 + j);
      text += "         0         0         0         0\n";
    }
  }
  return text + "*END\n";
}

long ReadText(const mhtest::ScratchFolder& folder, const std::string& text, IgaLSFileReader::Result* result = nullptr) {
  yx_clrall();
  return IgaLSFileReader::Read(folder.Write("model.k", text), {}, result);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(KeywordFileReader, AnotherWritersFileReadsWhole) {
  const mhtest::ScratchFolder folder;
  IgaLSFileReader::Result result;
  ASSERT_EQ(ReadText(folder, TwoPatchFile(), &result), 0);
  EXPECT_EQ(result.nodeCount, 28);
  EXPECT_EQ(result.partCount, 1);
  EXPECT_EQ(result.patchCount, 2);
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ckbdid(1, &body), 0);
  const std::vector<_YX_FACE*> faces = mhtest::List(yx_GetAllFaceInBody, body);
  ASSERT_EQ(faces.size(), 2u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[1], &surface), 0);
  // r runs along x and s along y; the second patch starts at x = 10.
  EXPECT_NEAR(surface->PointAt({0, 0}).x, 10.0, 1e-9);
  EXPECT_NEAR(surface->PointAt({0, 1}).y, 10.0, 1e-9);
  EXPECT_NEAR(surface->PointAt({1, 0}).x, 20.0, 1e-9);
}

TEST_F(KeywordFileReader, FormsOfLineAndLayoutThatOtherWritersUse) {
  const mhtest::ScratchFolder folder;
  const std::string base = TwoPatchFile();
  std::string crlf;
  for (const char c : base) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string comments = Replaced(base, "*NODE\n", "*NODE\n$ nodes follow\n$\n");
  comments = Replaced(comments, "*END", "*SET_NODE_LIST\n         1\n$ a card the reader skips\n*END");
  std::string blanks = Replaced(base, "*NODE\n", "*NODE\n\n   \n");
  blanks = Replaced(blanks, "         0         0         0         1         1         0\n",
                    "         0         0         0         1         1         0\n\t\n");
  blanks = Replaced(blanks, "plate", "");
  const std::string longLine = "$" + std::string(400, '-') + "\n";
  const std::string longLines = longLine + Replaced(base, "*NODE\n", "*NODE\n" + longLine);
  const std::string doubled =
      Replaced(base, "*NODE\n", "*NODE\n       1     999.0000000     999.0000000     999.000000       0       0\n");
  for (const std::string& text : {crlf, comments, blanks, longLines}) {
    IgaLSFileReader::Result result;
    ASSERT_EQ(ReadText(folder, text, &result), 0);
    EXPECT_EQ(result.nodeCount, 28);
    EXPECT_EQ(result.patchCount, 2);
  }
  // A node given twice takes its later line, and counts once.
  IgaLSFileReader::Result result;
  ASSERT_EQ(ReadText(folder, doubled, &result), 0);
  EXPECT_EQ(result.nodeCount, 28);
  _YX_BODY* body = nullptr;
  yx_ckbdid(1, &body);
  _nf_surf* surface = nullptr;
  yx_GetFaceSurfGeometryPtr(mhtest::List(yx_GetAllFaceInBody, body)[0], &surface);
  EXPECT_NEAR(surface->PointAt({0, 0}).x, 0.0, 1e-9);

  // A title of 75 characters keeps its first 70, trimmed.
  const std::string title = "  " + std::string(60, 't') + std::string(13, 'u');
  ASSERT_EQ(ReadText(folder, Replaced(base, "plate", title)), 0);
  yx_ckbdid(1, &body);
  char name[256];
  yx_GetBodyName(body, name);
  EXPECT_EQ(std::string(name), "1_" + std::string(60, 't') + std::string(8, 'u'));

  // Fields that take their whole width: knots of 2000 and a coordinate of six digits before the point.
  std::string wide = Replaced(base, "  0.000000  0.000000  0.000000  0.000000  1.000000  1.000000  1.000000  1.000000",
                              "  0.000000  0.000000  0.000000  0.0000002000.000002000.000002000.000002000.00000");
  wide = Replaced(wide, "       1        0.000000", "       1123456.000000000");
  ASSERT_EQ(ReadText(folder, wide), 0);
  yx_ckbdid(1, &body);
  yx_GetFaceSurfGeometryPtr(mhtest::List(yx_GetAllFaceInBody, body)[0], &surface);
  EXPECT_NEAR(surface->PointAt({0, 0}).x, 123456.0, 1e-9);
  EXPECT_NEAR(surface->PointAt({1, 1}).x, 10.0, 1e-9);

  IgaLSFileReader::Result empty;
  ASSERT_EQ(ReadText(folder, "*KEYWORD\n*END\n", &empty), 0);
  EXPECT_EQ(empty.nodeCount + empty.partCount + empty.patchCount, 0);
}

TEST_F(KeywordFileReader, FailureCodes) {
  const mhtest::ScratchFolder folder;
  const std::string base = TwoPatchFile();
  struct Case {
    const char* what;
    std::string text;
    long expected;
  };
  const std::vector<Case> cases = {
      {"a part line with two ids", Replaced(base, "         1         1         1\n", "         1         1\n"), 2},
      {"a part without its id line", Replaced(base, "plate\n         1         1         1\n", "plate\n"), 2},
      {"a node without its z", Replaced(base, "        0.000000       0       0\n", "\n"), 3},
      {"a node id that is no number", Replaced(base, "       5", "    five"), 3},
      {"degree 0",
       Replaced(base, "         1         1         4         3", "         1         1         4         0"), 4},
      {"fewer control points than the order",
       Replaced(base, "         1         1         4         3", "         1         1         3         3"), 4},
      {"more rows than lines",
       Replaced(base, "         1         1         4         3         4         3",
                "         1         1         4         3      4000         3"),
       4},
      {"a knot that is no number",
       Replaced(base, "  0.000000  0.000000  0.000000  0.000000  1.000000",
                "  0.000000  0.000000  zero      0.000000  1.000000"),
       4},
      {"an unknown node",
       Replaced(base, "         1         5         9        13", "         1         5        99        13"), 11},
      {"an unknown part",
       Replaced(base, "         2         1         4         3", "         2         8         4         3"), 11},
      {"knots that fall",
       Replaced(base, "  0.000000  0.000000  0.000000  0.000000  1.000000  1.000000  1.000000  1.000000\n  0",
                "  0.000000  0.000000  0.000000  0.500000  0.400000  1.000000  1.000000  1.000000\n  0"),
       11},
      {"a part id given twice", Replaced(base, "*NODE", "*PART\nplate\n         1         1         1\n*NODE"), 5},
  };
  for (const Case& test : cases) EXPECT_EQ(ReadText(folder, test.text), test.expected) << test.what;
  EXPECT_EQ(IgaLSFileReader::Read(folder / "missing.k", {}, nullptr), 1);
}

TEST_F(KeywordFileReader, DebugLevelsLogAndWriteTheModel) {
  const mhtest::ScratchFolder folder;
  const std::string path = folder.Write("model.k", TwoPatchFile());
  struct Case {
    int level;
    bool directory;
    bool modelFile;
  };
  for (const Case& test : {Case{2, true, false}, Case{3, true, true}, Case{5, false, false}}) {
    const mhtest::ScratchFolder debug;
    yx_clrall();
    IgaLSFileReader::Option option;
    option.debugLog = mhns::RvDebugLog(test.level, test.directory ? debug.path() : std::string());
    ASSERT_EQ(IgaLSFileReader::Read(path, option, nullptr), 0);
    EXPECT_EQ(std::ifstream(debug / "import.wnf").good(), test.modelFile) << test.level;
  }
}

/// Cuts lines, widens fields, changes counts and degrees, puts knots out of order and drops node ids, at random.
std::string Edited(const std::string& base, mhns::LocalRandom& random) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < base.size();) {
    const std::size_t end = base.find('\n', at);
    lines.push_back(base.substr(at, end - at));
    at = end + 1;
  }
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random.Next()) % count; };
  const int edits = 1 + random.Next() % 4;
  for (int e = 0; e < edits && !lines.empty(); ++e) {
    std::string& line = lines[pick(lines.size())];
    switch (random.Next() % 7) {
      case 0: line = line.substr(0, pick(line.size() + 1)); break;
      case 1: line.insert(pick(line.size() + 1), std::string(1 + pick(12), ' ')); break;
      case 2:
        if (line.size() >= 10)
          line.replace(10 * pick(line.size() / 10), 10, mhns::Format("%10d", random.Next() - 5000));
        break;
      case 3:
        if (line.size() >= 10)
          line.replace(10 * pick(line.size() / 10), 10, mhns::Format("%10d", random.Next() * 65536));
        break;
      case 4:
        if (line.size() >= 20) std::swap_ranges(line.begin(), line.begin() + 10, line.begin() + 10);
        if (line.size() >= 10) line.replace(0, 10, "  0.900000");
        break;
      case 5: lines.erase(lines.begin() + static_cast<long>(pick(lines.size()))); break;
      default:
        if (line.size() >= 10) line.replace(10 * pick(line.size() / 10), 10, "          ");
        break;
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// Besides what grows with the file, the file stream takes a buffer of its own.
constexpr std::size_t kStreamBuffer = 8192;

TEST_F(KeywordFileReader, RandomEditsGiveACodeOrAModel) {
  const mhtest::ScratchFolder folder;
  const std::string base = TwoPatchFile();
  mhns::LocalRandom random(11);
  int read = 0, failed = 0;
  for (int trial = 0; trial < 500; ++trial) {
    const std::string text = Edited(base, random);
    const std::string path = folder.Write("edited.k", text);
    yx_clrall();
    g_largestAllocation = 0;
    const auto start = std::chrono::steady_clock::now();
    g_tracking = true;
    const long code = IgaLSFileReader::Read(path, {}, nullptr);
    g_tracking = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(code == 0 || code == 2 || code == 3 || code == 4 || code == 5 || code == 11) << code << "\n" << text;
    EXPECT_LE(g_largestAllocation.load(), 2 * text.size() + kStreamBuffer) << text;
    EXPECT_LT(seconds, 2.0);
    (code == 0 ? read : failed) += 1;
  }
  // Both outcomes occur, so the edits reach the parser's checks.
  EXPECT_GT(read, 20);
  EXPECT_GT(failed, 100);
}

}  // namespace
