#pragma once

#include <cstdint>

#include "mh_export.h"

/// A run of sections of one trace: the trace id and the first and last section index, -1 when not set.
class MH_API RvTraceSectionRangeInfo {
 public:
  RvTraceSectionRangeInfo() = default;
  RvTraceSectionRangeInfo(long traceId, long beginSection, long endSection)
      : m_traceId(static_cast<std::int32_t>(traceId)),
        m_begin(static_cast<std::int32_t>(beginSection)),
        m_end(static_cast<std::int32_t>(endSection)) {}
  /// From the trace id, the first and the last section.
  explicit RvTraceSectionRangeInfo(const long* data) : RvTraceSectionRangeInfo(data[0], data[1], data[2]) {}

  void SetAllData(const long* data) { *this = RvTraceSectionRangeInfo(data); }
  void GetAllData(long* data) const {
    data[0] = m_traceId;
    data[1] = m_begin;
    data[2] = m_end;
  }
  long GetTraceID() const { return m_traceId; }
  long GetBeginSectionIndex() const { return m_begin; }
  long GetEndSectionIndex() const { return m_end; }

  /// Runs of one trace overlap when at most two sections lie between them.
  bool IsOverlap(const RvTraceSectionRangeInfo& other) const;
  /// Widens this run to cover an overlapping one. @return false, with nothing changed, when they do not overlap.
  bool Merge(const RvTraceSectionRangeInfo& other);

  /// By trace, then first section, then last section.
  bool operator<(const RvTraceSectionRangeInfo& other) const {
    if (m_traceId != other.m_traceId) return m_traceId < other.m_traceId;
    if (m_begin != other.m_begin) return m_begin < other.m_begin;
    return m_end < other.m_end;
  }
  bool operator==(const RvTraceSectionRangeInfo&) const = default;

 private:
  std::int32_t m_traceId = -1;
  std::int32_t m_begin = -1;
  std::int32_t m_end = -1;
};
