#include "mh_io/MhStl2Mt.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "FileReader.h"
#include "MeshCollector.h"
#include "StlFormat.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "system/LargeArray.h"

namespace {

using mhns::FileReader;
using mhns::NextWord;
using Float3 = std::array<float, 3>;
using Corners = std::array<Float3, 3>;

constexpr mhns::LogSource kLog("mh_io/MhStl2Mt");

enum Result : long {
  kOk = 0,
  kCannotOpen = 256,
  kBadFrame = 512,  ///< No "solid", or fewer records than the count says.
  kNoFacet = 768,
  kNoNormal = 1024,
  kNoOuter = 1280,
  kNoLoop = 1536,
  kBadLoop = 1792,
  kNoEndFacet = 2048,
  kCutOff = 2304,
};

constexpr std::string_view kSolid = "solid";
constexpr std::string_view kEndSolid = "endsolid";

bool st_AreFinite(const Corners& corners) {
  return std::ranges::all_of(corners, [](const Float3& corner) { return IsFinite(Vec3::From(corner.data())); });
}

std::string_view st_TextAfter(std::string_view keyword, std::string_view line) {
  return line.substr(std::min(keyword.size() + 1, line.size()));
}

/// The line from its first word on. Writers indent the lines of a solid as they please, also the last one.
std::string_view st_WithoutIndent(std::string_view line) {
  std::string_view rest = line;
  const std::string_view word = NextWord(rest);
  return line.substr(word.empty() ? line.size() : word.data() - line.data());
}

/// Reads the facet that begins with `line`.
Result st_ReadFacet(FileReader& in, std::string_view line, Corners& corners) {
  if (NextWord(line) != "facet") return kNoFacet;
  if (NextWord(line) != "normal") return kNoNormal;
  if (!in.TakeLine(line)) return kCutOff;
  if (NextWord(line) != "outer") return kNoOuter;
  if (NextWord(line) != "loop") return kNoLoop;
  for (Float3& corner : corners) {
    Vec3 point;
    if (!in.TakeLine(line)) return kCutOff;
    if (NextWord(line) != "vertex" || !mhns::NextNumbers(line, point.x, point.y, point.z)) return kBadLoop;
    point.CopyTo(corner.data());
  }
  if (!in.TakeLine(line)) return kCutOff;
  if (NextWord(line) != "endloop" || !st_AreFinite(corners)) return kBadLoop;
  if (!in.TakeLine(line)) return kCutOff;
  return NextWord(line) == "endfacet" ? kOk : kNoEndFacet;
}

/// Passes over blank lines, and takes the next one to see whether it opens another solid.
bool st_AnotherSolidFollows(FileReader& in) {
  std::string_view line;
  while (in.TakeLine(line)) {
    if (const std::string_view word = NextWord(line); !word.empty()) return word.starts_with(kSolid);
  }
  return false;
}

}  // namespace

/// Joins equal corners in a hash table, and numbers the vertices by one sort at the end.
class MhStl2Mt::Welder {
 public:
  Welder() { Rehash(kSmallestTable); }

  void Reserve(std::size_t triangleCount) {
    sys::ReserveLarge(m_triangles, triangleCount);
    Rehash(std::bit_ceil(std::max(triangleCount, kSmallestTable)));  // A closed mesh has half as many vertices.
  }

  /// The corners have to be finite.
  void Add(Corners corners) {
    for (Float3& point : corners) {
      for (float& coordinate : point) coordinate += 0.0f;  // Turns -0 into +0, so that equal points have equal bits.
      __builtin_prefetch(&m_table[HomeOf(point)]);
    }
    m_waiting.push_back(corners);
    if (m_waiting.size() == kBatchSize) WeldWaiting();
  }

  mhns::MeshCollector Finish() && {
    WeldWaiting();
    std::vector<Vertex> vertices = std::move(m_table);
    const std::vector<std::array<int, 3>> triangles = std::move(m_triangles);
    std::erase_if(vertices, [](const Vertex& vertex) { return vertex.id < 0; });
    std::sort(vertices.begin(), vertices.end(), [](const Vertex& a, const Vertex& b) {
      const int axis = a.point[0] != b.point[0] ? 0 : a.point[1] != b.point[1] ? 1 : 2;
      return a.point[axis] < b.point[axis];
    });

    mhns::MeshCollector collector(std::ssize(triangles), std::ssize(vertices));
    std::vector<int> numbers(vertices.size());
    for (const Vertex& vertex : vertices) {
      numbers[vertex.id] = static_cast<int>(collector.pointCount());
      std::ignore = collector.AddPoint(Vec3::From(vertex.point.data()));
    }
    for (const auto& [a, b, c] : triangles) collector.AddFace(numbers[a], numbers[b], numbers[c]);
    return collector;
  }

 private:
  static constexpr std::size_t kSmallestTable = 1024;
  /// Triangles wait in batches while their places in the table are fetched from memory.
  static constexpr std::size_t kBatchSize = 32;

  struct Vertex {
    Float3 point{};
    int id = -1;  ///< In the order of first appearance; negative in a free place.
  };

  void WeldWaiting() {
    if (4 * (m_vertexCount + 3 * kBatchSize) > 3 * m_table.size()) Rehash(2 * m_table.size());
    for (const Corners& corners : m_waiting) {
      std::array<int, 3>& triangle = m_triangles.emplace_back();
      for (int k = 0; k < 3; ++k) {
        Vertex& vertex = PlaceOf(corners[k]);
        if (vertex.id < 0) vertex = {corners[k], m_vertexCount++};
        triangle[k] = vertex.id;
      }
    }
    m_waiting.clear();
  }

  std::size_t HomeOf(const Float3& point) const {
    std::uint64_t hash = 0;
    for (const float coordinate : point) hash = (hash + std::bit_cast<std::uint32_t>(coordinate)) * 0x9E3779B97F4A7C15;
    return hash >> std::countl_zero(m_table.size() - 1);
  }

  /// Where the point is, or else where it belongs.
  Vertex& PlaceOf(const Float3& point) {
    const std::size_t mask = m_table.size() - 1;
    std::size_t place = HomeOf(point);
    while (m_table[place].id >= 0 && m_table[place].point != point) place = (place + 1) & mask;
    return m_table[place];
  }

  void Rehash(std::size_t size) {
    const std::vector<Vertex> old = std::exchange(m_table, {});
    sys::ReserveLarge(m_table, size);
    m_table.resize(size);
    for (const Vertex& vertex : old) {
      if (vertex.id >= 0) PlaceOf(vertex.point) = vertex;
    }
  }

  std::vector<Vertex> m_table;
  int m_vertexCount = 0;
  std::vector<Corners> m_waiting;
  std::vector<std::array<int, 3>> m_triangles;
};

MhStl2Mt::MhStl2Mt(std::string file) : m_file(std::move(file)) { JudgeStlMode(); }

/// Whether the file is as long as a binary file of as many triangles as its count says: writers of binary files put
/// "solid" at the start of the header too, but no text file has that length but by chance.
bool st_HasBinaryLength(tbx::TbuStdioFile& file, std::string_view start) {
  std::uint32_t count;
  if (start.size() < mhns::kStlHeaderSize + sizeof count || !file.Seek(0, tbx::TbuStdioFile::kBegin)) return false;
  std::memcpy(&count, start.data() + mhns::kStlHeaderSize, sizeof count);
  return file.GetRemainingLength() == mhns::kStlHeaderSize + sizeof count + std::uint64_t{count} * mhns::kStlRecordSize;
}

long MhStl2Mt::JudgeStlMode() {
  tbx::TbuStdioFile file(m_file.c_str(), "rb");
  if (!file.IsOpen()) return kCannotOpen;
  // The first line may be long, and the second has to be seen whole.
  constexpr std::size_t kJudged = 4096;
  std::string bytes(kJudged, '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  const std::string_view start(bytes);

  m_mode = MH_STL_BINARY;
  if (!start.starts_with(kSolid) || st_HasBinaryLength(file, start)) return kOk;
  const std::size_t firstLength = start.find('\n');
  if (firstLength < start.size()) {
    const std::string_view second = start.substr(firstLength + 1);
    if (second.find("facet") < second.find('\n')) m_mode = MH_STL_ASCII;
  }
  return kOk;
}

long MhStl2Mt::ReadAsciiMode(Welder& welder) {
  FileReader in(m_file.c_str());
  if (in.failed()) return kCannotOpen;
  std::string_view line;
  if (!in.TakeLine(line) || !line.starts_with(kSolid)) return kBadFrame;
  m_asciiHeader = st_TextAfter(kSolid, line);

  while (in.TakeLine(line)) {
    if (const std::string_view unindented = st_WithoutIndent(line); unindented.starts_with(kEndSolid)) {
      m_asciiFooter = st_TextAfter(kEndSolid, unindented);
      if (!st_AnotherSolidFollows(in)) return in.failed() ? kCutOff : kOk;
    } else {
      Corners corners;
      if (const Result result = st_ReadFacet(in, line, corners); result != kOk) return result;
      welder.Add(corners);
    }
  }
  return kCutOff;
}

long MhStl2Mt::ReadBinaryMode(Welder& welder) {
  FileReader in(m_file.c_str());
  if (in.failed()) return kCannotOpen;
  std::uint32_t count;
  const char* header = in.Take(mhns::kStlHeaderSize + sizeof count);
  if (!header) return kBadFrame;
  std::memcpy(m_binaryHeader.data(), header, mhns::kStlHeaderSize);
  std::memcpy(&count, header + mhns::kStlHeaderSize, sizeof count);
  if (count > in.remaining() / mhns::kStlRecordSize) return kBadFrame;
  // Some writers leave the count at zero, or count only the first of several parts: the length tells. Fewer bytes
  // than a record at the end are padding.
  if (const std::size_t records = in.remaining() / mhns::kStlRecordSize; records > count) {
    if (in.remaining() % mhns::kStlRecordSize != 0) return kBadFrame;
    kLog.Warning(mhns::Format("The count says %u triangles, the length %zu: all are read", count, records).c_str());
    count = static_cast<std::uint32_t>(std::min<std::size_t>(records, UINT32_MAX));
  }

  welder.Reserve(count);
  for (; count > 0; --count) {
    const char* record = in.Take(mhns::kStlRecordSize);
    if (!record) return kBadFrame;
    mhns::StlFacet facet;
    std::memcpy(&facet, record, sizeof facet);
    if (!st_AreFinite(facet.corners)) return kBadLoop;
    welder.Add(facet.corners);
  }
  return kOk;
}

bool MhStl2Mt::ConvStl2WpDefMt(tbx::TbmTriangleSet* mesh) {
  if (!kLog.Assert(mesh != nullptr) || m_mode == MH_STL_UNKNOWN) return false;
  return kLog.Guarded("MhStl2Mt::ConvStl2WpDefMt", false, [&] {
    Welder welder;
    const long result = m_mode == MH_STL_ASCII ? ReadAsciiMode(welder) : ReadBinaryMode(welder);
    return result == kOk && std::move(welder).Finish().Create(mesh);
  });
}

long MhStl2Mt::GetHeader(std::string& text) const {
  if (m_mode == MH_STL_UNKNOWN) return kCannotOpen;
  text = m_mode == MH_STL_ASCII ? m_asciiHeader : std::string(m_binaryHeader.begin(), m_binaryHeader.end());
  return kOk;
}

long MhStl2Mt::GetHeader(char buffer[81]) const {
  std::string text;
  if (!kLog.Assert(buffer != nullptr) || GetHeader(text) != kOk) return kCannotOpen;
  text.resize(mhns::kStlHeaderSize);
  std::memcpy(buffer, text.c_str(), mhns::kStlHeaderSize + 1);
  return kOk;
}

long MhStl2Mt::GetFooter(std::string& text) const {
  if (m_mode == MH_STL_UNKNOWN) return kCannotOpen;
  text = m_asciiFooter;
  return kOk;
}
