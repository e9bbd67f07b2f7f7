// The files of a run: its per-point arrays, its sections, and the report of the measured differences.

#include <fstream>
#include <locale>
#include <optional>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"
#include "mh_points/mobile/RecordFile.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

/// A time file is this header, the conversions, and one float per point.
struct TimeHeader {
  std::uint64_t beginIndex, endIndex;
  double baseTime;
  std::uint64_t conversionCount;
};

struct StoredConversion {
  double sourceTime;
  float convertedTime;
  std::uint32_t reserved;
  double rate;
};

/// A transform file is its version, the section length, the base time, the base vector and these. The last column of
/// each matrix is implied.
struct StoredSection {
  Vec3 centre;
  double matrix[4][3];
};

constexpr std::int32_t kTransformFileVersion = 2;

/// This version has eight bytes more, after the base time.
constexpr std::int32_t kTransformFileVersionWithObsoleteField = 1;

static_assert(sizeof(TimeHeader) == 32 && sizeof(StoredConversion) == 24 && sizeof(StoredSection) == 120);
static_assert(sizeof(Triple) == 12 && sizeof(std::size_t) == 8);

/// Ends `file` with `records` and, once they are safely written, releases them.
template <class Record>
bool st_StoreAndRelease(RecordWriter file, std::vector<Record>& records) {
  file.WriteArray(records);
  if (!file.Close()) return false;
  Release(records);
  return true;
}

/// Compares the length of a loaded array with the point count, or sets that if it is not known yet.
bool st_AgreeOnPointCount(std::size_t recordCount, std::size_t& pointCount) {
  if (pointCount == 0) pointCount = recordCount;
  return recordCount == pointCount;
}

template <class Record>
bool st_LoadArray(const std::string& path, std::vector<Record>& records, std::size_t& pointCount) {
  std::vector<Record> loaded;
  if (!RecordReader(path).ReadRest(loaded)) return false;
  records = std::move(loaded);
  return st_AgreeOnPointCount(records.size(), pointCount);
}

/// The mean displacement measured for a target; nothing if it still has its initial value.
std::optional<Triple> st_MeasuredDisplacement(const MhMMSOperation::Target& target) {
  const Triple& sum = target.displacement;
  const bool isZero = sum[0] == 0 && sum[1] == 0 && sum[2] == 0;
  if (target.count == kCountWithoutEvidence || (target.count == kCountOfAnchoredSample && isZero)) return std::nullopt;
  return target.count == kCountOfMean ? sum : sum / target.count;
}

}  // namespace

bool MhMMSOperation::StoreAndClearTime(const std::string& path) {
  RecordWriter file(path);
  file.Write(TimeHeader{m_beginIndex, m_endIndex, m_baseTime, m_timeConversions.size()});
  for (const auto& [sourceTime, convertedTime, rate] : m_timeConversions) {
    file.Write(StoredConversion{sourceTime, convertedTime, 0, rate});
  }
  return st_StoreAndRelease(std::move(file), m_times);
}

bool MhMMSOperation::StoreAndClearPoint(const std::string& path) {
  return st_StoreAndRelease(RecordWriter(path), m_points);
}

bool MhMMSOperation::StoreAndClearNormal(const std::string& path) {
  return st_StoreAndRelease(RecordWriter(path), m_normals);
}

bool MhMMSOperation::StoreAndClearPointIndex(const std::string& path) {
  return st_StoreAndRelease(RecordWriter(path), m_pointIndices);
}

bool MhMMSOperation::StoreAndClearDist(const std::string& path) {
  return st_StoreAndRelease(RecordWriter(path), m_distances);
}

bool MhMMSOperation::LoadTime(const std::string& path) {
  RecordReader file(path);
  TimeHeader header{};
  std::vector<StoredConversion> conversions;
  std::vector<float> times;
  if (!file.Read(header) || !file.ReadArray(conversions, header.conversionCount) || !file.ReadRest(times)) return false;

  const std::size_t indexLimit = m_pointCount == 0 ? times.size() : std::min(m_pointCount, times.size());
  if (header.beginIndex > header.endIndex || header.endIndex > indexLimit) return false;

  m_beginIndex = header.beginIndex;
  m_endIndex = header.endIndex;
  m_baseTime = header.baseTime;
  if (!conversions.empty()) m_timeConversions.clear();
  for (const StoredConversion& stored : conversions) {
    m_timeConversions.push_back({stored.sourceTime, stored.convertedTime, stored.rate});
  }
  m_times = std::move(times);
  return st_AgreeOnPointCount(m_times.size(), m_pointCount);
}

bool MhMMSOperation::LoadPoint(const std::string& path) { return st_LoadArray(path, m_points, m_pointCount); }

bool MhMMSOperation::LoadNormal(const std::string& path) { return st_LoadArray(path, m_normals, m_pointCount); }

bool MhMMSOperation::LoadPointIndex(const std::string& path) {
  return st_LoadArray(path, m_pointIndices, m_pointCount);
}

bool MhMMSOperation::LoadDist(const std::string& path) { return st_LoadArray(path, m_distances, m_pointCount); }

bool MhMMSOperation::SaveTransformData(const std::string& path) {
  RecordWriter file(path);
  file.Write(kTransformFileVersion);
  file.Write(m_sectionLength);
  file.Write(m_baseTime);
  file.Write(m_baseVector);
  for (const Section& section : m_sections) {
    StoredSection stored{section.centre, {}};
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 3; ++column) stored.matrix[row][column] = section.matrix.GetElement(row, column);
    }
    file.Write(stored);
  }
  return file.Close();
}

bool MhMMSOperation::LoadSectionData(const std::string& path) {
  RecordReader file(path);
  std::int32_t version = 0;
  double sectionLength = 0, baseTime = 0, obsolete = 0;
  Vec3 baseVector{};
  std::vector<StoredSection> storedSections;
  if (!file.Read(version) || !file.Read(sectionLength) || !file.Read(baseTime)) return false;
  if (version == kTransformFileVersionWithObsoleteField && !file.Read(obsolete)) return false;
  if (!file.Read(baseVector) || !file.ReadRest(storedSections)) return false;

  m_sectionLength = sectionLength;
  m_baseTime = baseTime;
  m_baseVector = WVector3(baseVector);
  m_sections.clear();
  for (const StoredSection& stored : storedSections) {
    Section& section = m_sections.emplace_back();
    section.centre = stored.centre;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 3; ++column) section.matrix.SetElement(row, column, stored.matrix[row][column]);
    }
  }
  return true;
}

bool MhMMSOperation::SaveDiffInfo(const std::string& path) const {
  std::ofstream file(path);
  file.imbue(std::locale::classic());
  for (std::size_t i = 0; i < std::min(m_samples.size(), m_targets.size()); ++i) {
    const Triple& normal = m_samples[i].normal;
    const std::optional<Triple> displacement = st_MeasuredDisplacement(m_targets[i]);
    if (IsMissing(normal) || !displacement) continue;

    const Vec3 point = GetPointOfSample(i);
    file << point.x << ' ' << point.y << ' ' << point.z << ' ' << normal[0] << ' ' << normal[1] << ' ' << normal[2]
         << ' ' << g_MhVecSum(*displacement, normal) << ' ' << GetSectionIndexOfSample(i) << '\n';
  }
  file.close();
  return !file.fail();
}
