#include <algorithm>
#include <array>

#include "mh_points/MhReadPtx.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace {

constexpr mhns::LogSource kLog("mh_points/MhReadPtx");

constexpr unsigned char kOpaque = 255;

std::uint16_t st_ConvertIntensity(double value, int unit) {
  constexpr std::uint16_t kFull = 65535;
  constexpr std::array<std::array<double, 2>, 4> kRanges{{{0, 255}, {0, 1}, {0, 65535}, {-32768, 32767}}};
  if (unit < 0 || unit >= std::ssize(kRanges)) return kFull / 2;
  const auto [low, high] = kRanges[unit];
  if (!(value > low)) return 0;
  return value >= high ? kFull : static_cast<std::uint16_t>((value - low) * kFull / (high - low));
}

bool st_IsValid(const MhRealDef<double, 3, 1>& cell) { return cell[0] != MhPtxReader::kNoPoint; }

const char* st_TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

bool MhPointReaderForWp::OpenFile(const char* file) {
  if (!file) return kLog.Failed(nullptr);
  m_stream = std::ifstream(file);
  return m_stream.is_open() || kLog.Failed("couldnt open file.");
}

void MhPointReaderForWp::Reset() {
  m_scan.ResetMhPtxReader();
  m_scanRead = false;
  m_endOfFile = false;
  m_validCount = m_position = m_nextCell = 0;
  m_outOfCoreFile.clear();
}

bool MhPointReaderForWp::ReadPtx(const char* file, bool& endOfFile) {
  if (!file) return kLog.Failed(nullptr);
  if (m_scanRead) return true;
  kLog.Info(mhns::Format("ReadPtx start.(%s)", file).c_str());
  if (!MhReadPtx::Read(file, m_scan, m_direction, m_stream, m_logFile, endOfFile)) return kLog.Failed(nullptr);
  kLog.Info("ReadPtx end.");
  m_scanRead = true;
  return true;
}

long long MhPointReaderForWp::GetPointNum() {
  if (!ReadPtx(m_file.c_str(), m_endOfFile)) {
    kLog.Failed(nullptr);
    return 0;
  }
  if (!m_endOfFile && m_validCount == 0) m_validCount = std::ranges::count_if(m_scan.GetPoints().cells, st_IsValid);
  return m_validCount;
}

bool MhPointReaderForWp::Read(std::uint32_t* count, float* points, float* /*normals*/, unsigned char* colors,
                              unsigned char* layers, std::uint16_t* intensities, std::uint64_t* orgIndices, bool* end) {
  if (!kLog.Assert(count && end)) return false;
  *count = static_cast<std::uint32_t>(std::min<long long>(*count, m_validCount - m_position));
  m_position += *count;
  *end = m_position == m_validCount;

  for (std::size_t k = 0; k < *count; ++m_nextCell) {
    const int column = static_cast<int>(m_nextCell / m_scan.GetHeight());
    const int row = static_cast<int>(m_nextCell % m_scan.GetHeight());
    const auto& point = m_scan.GetPoints().at(column, row);
    if (!st_IsValid(point)) continue;

    const auto& look = m_scan.GetIntensityAndColor().at(column, row);
    if (points) (point.ToVec3() * m_factor).CopyTo(points + 3 * k);
    if (colors) std::ranges::copy(std::array{look.red, look.green, look.blue, kOpaque}, colors + 4 * k);
    if (layers && IsUseLayer()) layers[k] = 0;
    if (intensities && IsUseIntensity()) intensities[k] = st_ConvertIntensity(look.intensity, m_intensityUnit);
    if (orgIndices) orgIndices[k] = m_nextCell;
    ++k;
  }
  return true;
}

bool MhPointReaderForWp::Rewind() {
  m_position = m_nextCell = 0;
  return true;
}

bool MhPointReaderForWp::GetTransMatrix(double matrix[4][4]) const {
  if (!m_scanRead || !matrix) return kLog.Failed(nullptr);
  m_scan.GetTransMatrix(matrix);
  for (int axis = 0; axis < 3; ++axis) matrix[3][axis] *= m_factor;
  return true;
}

const char* MhPointReaderForWp::GetOutOfCoreFileName() const { return st_TextOrNull(m_outOfCoreFile); }

const char* MhPointReaderForWp::GetOutOfCorePrimitiveFileName() const {
  return st_TextOrNull(m_outOfCorePrimitiveFile);
}
