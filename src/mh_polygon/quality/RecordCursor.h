#pragma once

// Walking a set of records while repairs take records out and put others in.

#include <set>

#include "mh_polygon/quality/Records.h"

namespace mhns::quality {

template <class Record>
class RecordCursor {
 public:
  using Iterator = typename std::set<Record>::iterator;

  RecordCursor(std::set<Record>& records, Iterator position) : m_records(records), m_position(position) {}

  Iterator position() const { return m_position; }
  void Advance() { ++m_position; }

  bool Contains(const Record& record) const { return m_records.contains(record); }
  void Insert(const Record& record) { m_records.insert(record); }

  /// Inserts a record, and goes back to it if the walk is past it.
  void Revisit(const Record& record) {
    const Iterator entry = m_records.insert(record).first;
    if (m_position == m_records.end() || record < *m_position) m_position = entry;
  }

  /// Steps on first, if that is the present record.
  void Erase(Record record) {
    if (m_position != m_records.end() && *m_position == record) ++m_position;
    m_records.erase(record);
  }

  /// Spreads what was left of the meter before the present repair over the records ahead. @return the position.
  Iterator Replan(bool withProgress, double* progressStep, double* progressValue) const {
    if (!withProgress || !progressStep || !progressValue) return m_position;
    const double shown = *progressValue - *progressStep;
    const std::size_t ahead = EstimateRecordsAhead();
    *progressStep = ahead == 0 ? 0 : (100 - shown) / static_cast<double>(ahead);
    *progressValue = ahead == 0 ? 100 : shown + *progressStep;
    return m_position;
  }

 private:
  /// Exact near the end. To count them all for every record would make a walk quadratic.
  std::size_t EstimateRecordsAhead() const {
    constexpr std::size_t kMostToCount = 128;
    std::size_t count = 0;
    for (Iterator next = m_position; next != m_records.end(); ++next) {
      if (++count > kMostToCount) return m_records.size();
    }
    return count;
  }

  std::set<Record>& m_records;
  Iterator m_position;
};

}  // namespace mhns::quality
