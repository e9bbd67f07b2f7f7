// Construction of a mobile-mapping run and its plain accessors.

#include "mh_points/MhMMSOperation.h"

#include <algorithm>

#include "mh_points/mobile/MobileUtil.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

/// Trimming asks the filter about one point in this many.
constexpr std::size_t kTrimStride = 100;

Triple st_CloudPoint(const tbx::TbmPointCloud& cloud, std::size_t index) {
  Triple point{};
  cloud.GetPoint(index, point.data());
  return point;
}

/// The range of cloud indices that is left after trimming both ends.
std::pair<std::size_t, std::size_t> st_TrimmedRange(const tbx::TbmPointCloud& cloud,
                                                    const MhMMSOperation::PointFilter& filter) {
  const auto isRejected = [&](std::size_t index) { return !filter(WCoord3(st_CloudPoint(cloud, index).ToVec3())); };
  std::size_t first = 0;
  std::size_t last = cloud.GetPointNum();
  while (first < last && isRejected(first)) first += kTrimStride;
  while (last > kTrimStride && isRejected(last - 1)) last -= kTrimStride;
  return {first, last};
}

}  // namespace

MhMMSOperation::MhMMSOperation(const tbx::TbmPointCloud* cloud, const std::vector<double>& times, int pitch,
                               double* window, bool skipPoints, bool skipIndices, bool keepOriginalTimes, bool trim,
                               const PointFilter& filter)
    : m_cloud(cloud), m_trim(trim), m_filter(filter) {
  const std::size_t cloudSize = cloud ? cloud->GetPointNum() : 0;
  if (cloudSize == 0 || pitch < 1) return;

  const auto stride = static_cast<std::size_t>(pitch);
  if (!window && skipPoints && skipIndices) {
    m_pointCount = m_endIndex = (cloudSize + stride - 1) / stride;
    return;
  }
  if (!kRunLog.Assert(times.size() >= cloudSize)) return;

  const auto [first, last] = trim ? st_TrimmedRange(*cloud, filter) : std::pair{std::size_t{0}, cloudSize};
  for (std::size_t index = first; index < last; index += stride) m_pointIndices.push_back(index);
  std::ranges::stable_sort(m_pointIndices, {}, [&](std::size_t index) { return times[index]; });
  m_pointCount = m_endIndex = m_pointIndices.size();

  if (keepOriginalTimes) {
    m_originalTimes = times;
    std::ranges::stable_sort(m_originalTimes);
  }
  if (window && m_pointCount > 0) ApplyWindow(times, *window);
  if (!skipPoints) {
    m_points.reserve(m_pointCount);
    for (const std::size_t index : m_pointIndices) m_points.push_back(st_CloudPoint(*cloud, index));
  }
}

MhMMSOperation::~MhMMSOperation() = default;

void MhMMSOperation::ApplyWindow(const std::vector<double>& times, double window) {
  const auto timeAt = [&](std::size_t position) { return times[m_pointIndices[position]]; };
  const std::size_t middle = m_pointCount / 2;
  while (m_beginIndex < middle && timeAt(m_beginIndex) < timeAt(middle) - window) ++m_beginIndex;
  while (m_endIndex > middle + 1 && timeAt(m_endIndex - 1) > timeAt(middle) + window) --m_endIndex;

  m_baseTime = timeAt(m_beginIndex);
  m_times.reserve(m_pointCount);
  for (const std::size_t index : m_pointIndices) m_times.push_back(static_cast<float>(times[index] - m_baseTime));
}

void MhMMSOperation::Swap(MhMMSOperation& other) {
  std::swap(*this, other);
  std::swap(m_trim, other.m_trim);
  m_filter.swap(other.m_filter);
  std::swap(m_downSamplingPitch, other.m_downSamplingPitch);
}

void MhMMSOperation::ClearOrigTime() { Release(m_originalTimes); }
void MhMMSOperation::ClearTime() { Release(m_times); }
void MhMMSOperation::ClearPoint() { Release(m_points); }
void MhMMSOperation::ClearNormal() { Release(m_normals); }
void MhMMSOperation::ClearPointIndex() { Release(m_pointIndices); }
void MhMMSOperation::ClearDist() { Release(m_distances); }
void MhMMSOperation::ClearSample() { Release(m_samples); }
void MhMMSOperation::ClearTarget() { Release(m_targets); }
void MhMMSOperation::ClearRefPoint() { Release(m_refPoints); }
void MhMMSOperation::ClearRefPointTarget() { Release(m_refPointTargets); }
void MhMMSOperation::ClearSectionData() { Release(m_sections); }

void MhMMSOperation::ClearForwardAndBackward() {
  Release(m_forward);
  Release(m_backward);
}

void MhMMSOperation::AssignIndex(std::size_t index, std::size_t count) {
  m_operationIndex = index;
  m_operationCount = count;
}

bool MhMMSOperation::HoldsTimesAndPoints() const {
  return m_times.size() == m_pointCount && m_points.size() == m_pointCount;
}

WCoord3 MhMMSOperation::ToWorld(const Vec3& stored) const { return WCoord3(stored + m_baseVector); }

std::size_t MhMMSOperation::GetSectionIndex(std::size_t i) const {
  return i >= m_beginIndex && i < m_endIndex ? SectionOfTime(m_times[i]) : kNoIndex;
}

std::size_t MhMMSOperation::GetSectionIndexOfSample(std::size_t i) const { return SectionOfTime(m_samples[i].time); }

std::size_t MhMMSOperation::GetSectionIndexOfRefPoint(std::size_t i) const {
  return SectionOfTime(m_refPoints[i].time);
}

WCoord3 MhMMSOperation::GetSectionCenter(std::size_t i) const { return ToWorld(m_sections[i].centre); }

WMatrix4 MhMMSOperation::GetSectionMatrix(std::size_t i) const {
  WMatrix4 matrix = m_sections[i].matrix;
  matrix.Translate(m_sections[i].centre);
  return matrix;
}

void MhMMSOperation::SetSectionMatrix(std::size_t i, const WMatrix4& matrix) {
  if (i < m_sections.size()) m_sections[i].matrix = matrix;
}

WCoord3 MhMMSOperation::GetRefPoint(std::size_t i) const { return ToWorld(m_refPoints[i].point.ToVec3()); }

WCoord3 MhMMSOperation::GetPointOfSample(std::size_t i) const { return ToWorld(m_samples[i].point.ToVec3()); }
