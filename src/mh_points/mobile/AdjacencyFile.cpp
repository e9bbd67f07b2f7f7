// The adjacency file: the point count, then three tables of cloud indices, each index as narrow as the count allows.

#include <cstdint>
#include <cstring>
#include <utility>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"
#include "mh_points/mobile/RecordFile.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

constexpr std::size_t kTableCount = 3;

/// A longer step between consecutive points, in scan periods, breaks the scan line.
constexpr double kMaxStepOnScanLine = 0.1;

/// The bytes of an entry. The value with all bits set, which means "none", has to lie above the count.
std::size_t st_EntryWidth(std::uint64_t pointCount) {
  std::size_t width = 1;
  while (width < sizeof(std::uint64_t) && pointCount >= (std::uint64_t{1} << (8 * width)) - 1) ++width;
  return width;
}

/// Packs a relation between the points of a run as a table over cloud indices.
template <class Relation>
std::vector<unsigned char> st_PackTable(const std::vector<std::size_t>& cloudIndices, const Relation& partnerOf) {
  const std::size_t count = cloudIndices.size();
  const std::size_t width = st_EntryWidth(count);
  std::vector<unsigned char> table(count * width, 0xFF);
  for (std::size_t point = 0; point < count; ++point) {
    const std::size_t partner = partnerOf(point);
    if (partner >= count || cloudIndices[point] >= count || cloudIndices[partner] >= count) continue;
    std::memcpy(&table[cloudIndices[point] * width], &cloudIndices[partner], width);
  }
  return table;
}

/// Fails for an entry that is neither a point of the run nor the mark of none, since a caller indexes with it.
bool st_ReadTable(RecordReader& file, std::uint64_t count, std::vector<unsigned long long>& entries) {
  const std::size_t width = st_EntryWidth(count);
  const unsigned long long none = width == sizeof(std::uint64_t) ? UINT64_MAX : (1ULL << (8 * width)) - 1;
  std::vector<unsigned char> table;
  if (!file.ReadArray(table, count * width)) return false;
  entries.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(&entries[i], &table[i * width], width);
    if (entries[i] >= count && entries[i] != none) return false;
  }
  return true;
}

}  // namespace

bool MhMMSOperation::WriteAdjacentInfoFile(const std::string& path, double period) {
  if (!kRunLog.Assert(m_times.size() == m_pointCount && m_pointIndices.size() == m_pointCount &&
                      FindMissingNeighbours(period)))
    return false;
  const auto nextOnScanLine = [&](std::size_t i) {
    return i + 1 < m_pointCount && m_times[i + 1] <= m_times[i] + kMaxStepOnScanLine * period ? i + 1 : kNoIndex;
  };

  RecordWriter file(path);
  file.Write(std::uint64_t{m_pointCount});
  file.WriteArray(st_PackTable(m_pointIndices, nextOnScanLine));
  file.WriteArray(st_PackTable(m_pointIndices, [&](std::size_t i) { return m_forward[i]; }));
  file.WriteArray(st_PackTable(m_pointIndices, [&](std::size_t i) { return m_backward[i]; }));
  return file.Close() || kRunLog.Failed("Failed to write adjacent info");
}

bool MhMMSOperation::ReadAdjacentInfoFile(const std::string& path, std::vector<unsigned long long>& next,
                                          std::vector<unsigned long long>& forward,
                                          std::vector<unsigned long long>& backward) {
  RecordReader file(path);
  if (!file.IsGood()) {
    kRunLog.Warning("Failed to open adjacent info");
    return false;
  }
  std::uint64_t count = 0;
  std::vector<unsigned long long> tables[kTableCount];
  if (!file.Read(count) || !file.Holds(count, kTableCount * st_EntryWidth(count))) return false;
  for (auto& table : tables) {
    if (!st_ReadTable(file, count, table)) return false;
  }
  next = std::move(tables[0]);
  forward = std::move(tables[1]);
  backward = std::move(tables[2]);
  return true;
}
