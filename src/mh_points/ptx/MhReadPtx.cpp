#include "mh_points/MhReadPtx.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace {

using Direction = MhPointReaderForWp::MH_IMPORT_PTX_DIR;

constexpr mhns::LogSource kLog("mh_points/MhReadPtx");

constexpr char kIllegal[] = "illegal ptx file";
constexpr int kScannerLineCount = 4;
/// The automatic direction looks at no more points than this.
constexpr long long kMaxSampleSize = 10'000'000;
constexpr double kShortestRay = 1e-19;
/// By what factor one mean has to exceed the other to decide the direction.
constexpr double kStrideMargin = 1.2;
constexpr double kSeamMargin = 1.5;

struct ScanHeader {
  int firstCount = 0;
  int secondCount = 0;
  double matrix[4][4] = {};

  long long pointCount() const { return static_cast<long long>(firstCount) * secondCount; }
};

struct ScanPoint {
  Vec3 position{};
  double intensity = 0;
  unsigned char rgb[3] = {};
};

struct Orientation {
  bool firstCountIsWidth = true;
  std::string note;
};

/// The integer that a word begins with; 0 when there is none or it is out of range.
int st_LeadingInteger(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  int value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

/// The lines of a scan, whose values are separated by blanks or commas.
class ScanLines {
 public:
  explicit ScanLines(std::istream& stream) : m_stream(stream) {}

  bool Next() {
    if (!mhns::ReadLine(m_stream, m_line)) return false;
    std::ranges::replace(m_line, ',', ' ');
    m_rest = m_line;
    return true;
  }

  std::string_view TakeWord() { return mhns::NextWord(m_rest); }

  /// Leaves `value` alone at the end of the line.
  bool TakeOptionalNumber(double& value) {
    const std::string_view word = TakeWord();
    return word.empty() || mhns::ParseNumber(word, value);
  }

 private:
  std::istream& m_stream;
  std::string m_line;
  std::string_view m_rest;
};

bool st_ReadHeader(ScanLines& lines, ScanHeader& header) {
  for (int* count : {&header.firstCount, &header.secondCount}) {
    if (!lines.Next() || (*count = st_LeadingInteger(lines.TakeWord())) <= 0) return false;
  }
  for (int skipped = 0; skipped < kScannerLineCount; ++skipped) {
    if (!lines.Next()) return false;
  }
  for (auto& row : header.matrix) {
    if (!lines.Next()) return false;
    for (double& element : row) {
      if (!mhns::ParseNumber(lines.TakeWord(), element) || !std::isfinite(element)) return false;
    }
  }
  return header.pointCount() <= std::numeric_limits<int>::max();
}

bool st_ReadPoint(ScanLines& lines, ScanPoint& point) {
  if (!lines.Next()) return false;
  for (double* value : {&point.position.x, &point.position.y, &point.position.z, &point.intensity}) {
    if (!lines.TakeOptionalNumber(*value)) return false;
  }
  for (unsigned char& channel : point.rgb) channel = static_cast<unsigned char>(st_LeadingInteger(lines.TakeWord()));
  return IsFinite(RoundedToFloat(point.position));
}

/// Whether the stream has a byte for each of that many lines; true when it cannot tell.
bool st_HasRoomFor(std::istream& stream, long long lineCount) {
  if (stream.eof()) return false;
  const std::streampos position = stream.tellg();
  if (position < 0) return true;
  const std::streamoff remaining = stream.seekg(0, std::ios::end).tellg() - position;
  stream.seekg(position);
  return remaining >= lineCount;
}

/// The mean distance between the unit rays to points p and p + `stride`, for p from `first` in steps of `step`, as long
/// as the second point comes before `end`. Nothing when no such pair has two rays.
std::optional<double> st_MeanRayGap(const std::vector<ScanPoint>& points, std::size_t first, std::size_t step,
                                    std::size_t stride, std::size_t end) {
  double sum = 0;
  long count = 0;
  for (std::size_t p = first; p + stride < end; p += step) {
    const Vec3& a = points[p].position;
    const Vec3& b = points[p + stride].position;
    if (Length(a) < kShortestRay || Length(b) < kShortestRay) continue;
    sum += Distance(Normalized(a), Normalized(b));
    ++count;
  }
  return count == 0 ? std::nullopt : std::optional(sum / count);
}

/// A column's length shows in the rays: points that far apart are neighbours, and the ray jumps where a column ends.
Orientation st_GuessOrientation(const ScanHeader& header, const std::vector<ScanPoint>& sample) {
  Orientation guess{true, "Scan data : Auto :"};
  const std::size_t size = sample.size();
  const auto byFirst = st_MeanRayGap(sample, 0, 1, header.firstCount, size);
  const auto bySecond = st_MeanRayGap(sample, 0, 1, header.secondCount, size);
  if (!byFirst || !bySecond) return guess;

  if (*byFirst > kStrideMargin * *bySecond || *bySecond > kStrideMargin * *byFirst) {
    guess.firstCountIsWidth = *byFirst > *bySecond;
    guess.note += mhns::Format(" %s (dDistAve1 = %g, dDistAve2 = %g)\n", guess.firstCountIsWidth ? "Column" : "Row",
                               *byFirst, *bySecond);
    return guess;
  }

  const auto seamGap = [&](std::size_t run) { return st_MeanRayGap(sample, run - 1, run, 1, size - size % run); };
  const auto firstSeams = seamGap(header.firstCount);
  const auto secondSeams = seamGap(header.secondCount);
  guess.firstCountIsWidth = !(firstSeams && secondSeams && *firstSeams > kSeamMargin * *secondSeams);
  return guess;
}

/// Reads the points that the automatic direction needs: none for a square grid, which has nothing to decide.
bool st_ReadSample(ScanLines& lines, const ScanHeader& header, std::vector<ScanPoint>& sample) {
  const long long size = header.firstCount == header.secondCount ? 0 : std::min(header.pointCount(), kMaxSampleSize);
  while (std::ssize(sample) < size) {
    if (!st_ReadPoint(lines, sample.emplace_back())) return false;
  }
  return true;
}

bool st_DeliverPoints(ScanLines& lines, const std::vector<ScanPoint>& sample, int count, int height,
                      MhReadPtx::ReadHook& hook) {
  for (int i = 0; i < count; ++i) {
    ScanPoint point;
    if (i < std::ssize(sample)) {
      point = sample[i];
    } else if (!st_ReadPoint(lines, point)) {
      return false;
    }
    const bool invalid = point.position == Vec3{};
    if (!hook.OnReadPointsOneLine(i / height, i % height, point.position.data(), point.intensity, point.rgb, invalid)) {
      return false;
    }
  }
  return true;
}

template <class T>
MhPtxReader::GridData2D<T> st_MakeGrid(int width, int height) {
  if (width < 1 || height < 1) return {};
  return {std::vector<T>(static_cast<std::size_t>(width) * height), width, height};
}

}  // namespace

bool MhReadPtx::Read(const std::string& /*file*/, ReadHook& hook, int direction, std::ifstream& stream,
                     const std::string& logFile, bool& endOfFile) {
  if (!stream.is_open()) return kLog.Failed("couldnt open file.");
  if (!hook.OnPreReadHeader()) return kLog.Failed(nullptr);
  if ((stream >> std::ws).eof()) {
    endOfFile = true;
    return true;
  }

  ScanLines lines(stream);
  ScanHeader header;
  const bool headerOnly = hook.IsReadHeaderOnly();
  if (!st_ReadHeader(lines, header)) return kLog.Failed(kIllegal);
  if (!headerOnly && !st_HasRoomFor(stream, header.pointCount())) return kLog.Failed(kIllegal);

  std::vector<ScanPoint> sample;
  Orientation orientation;
  if (direction == Direction::MH_IMPORT_PTX_DIR_COLUMN) {
    orientation = {true, "Scan data : Column\n"};
  } else if (direction == Direction::MH_IMPORT_PTX_DIR_ROW) {
    orientation = {false, "Scan data : Row\n"};
  } else if (direction == Direction::MH_IMPORT_PTX_DIR_AUTO && !headerOnly) {
    if (!st_ReadSample(lines, header, sample)) return kLog.Failed(kIllegal);
    orientation = st_GuessOrientation(header, sample);
  } else {
    return kLog.Failed(nullptr);
  }
  if (!logFile.empty()) std::ofstream(logFile, std::ios::app) << orientation.note;

  const int width = orientation.firstCountIsWidth ? header.firstCount : header.secondCount;
  const int height = orientation.firstCountIsWidth ? header.secondCount : header.firstCount;
  if (!hook.OnPostReadHeader(width, height, header.matrix)) return false;
  return headerOnly || st_DeliverPoints(lines, sample, width * height, height, hook) || kLog.Failed(kIllegal);
}

bool MhPtxReader::OnPostReadHeader(int width, int height, double matrix[4][4]) {
  ResetMhPtxReader();
  for (int row = 0; row < 4; ++row) std::ranges::copy(matrix[row], m_matrix[row]);
  try {
    m_colors = st_MakeGrid<MhPointCloudShotData::OneShot::IntensityAndColor>(width, height);
    m_points = st_MakeGrid<MhRealDef<double, 3, 1>>(width, height);
  } catch (const std::exception&) {
    return kLog.Failed(nullptr);
  }
  return true;
}

bool MhPtxReader::OnReadPointsOneLine(int column, int row, double xyz[3], double intensity, unsigned char rgb[3],
                                      bool invalid) {
  if (column < 0 || column >= GetWidth() || row < 0 || row >= GetHeight()) return false;
  m_empty = false;
  m_points.at(column, row) = {invalid ? kNoPoint : xyz[0], xyz[1], xyz[2]};
  m_colors.at(column, row) = {static_cast<float>(intensity), rgb[0], rgb[1], rgb[2]};
  return true;
}

void MhPtxReader::ResetMhPtxReader() {
  for (auto& row : m_matrix) std::ranges::fill(row, 0);
  m_points = {};
  m_colors = {};
  m_empty = true;
}

void MhPtxReader::GetTransMatrix(double matrix[4][4]) const {
  for (int row = 0; row < 4; ++row) std::ranges::copy(m_matrix[row], matrix[row]);
}
