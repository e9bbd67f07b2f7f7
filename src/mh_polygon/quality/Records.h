#pragma once

// Handling defect records: making and freeing them, and the protocol that all repairs of single records follow.

#include <list>
#include <memory>
#include <set>

#include "mh_polygon/MhPDQ.h"
#include "mh_util/MhProgress.h"

namespace mhns::quality {

/// The name under which checks and repairs appear in the log.
inline constexpr const char* kModule = "mh_polygon/MhDataControl";

/// The bit of a category below 16 in the first flag word.
constexpr int FlagOf(MhPDQ::CATEGORY_ID id) { return 1 << id; }

template <class Record>
void AppendError(std::list<Record*>& records, Record record) {
  auto owner = std::make_unique<Record>(std::move(record));
  records.push_back(owner.get());
  static_cast<void>(owner.release());
}

template <class Record>
void st_DeleteAllErrors(std::list<Record*>& records) {
  for (const Record* record : records) delete record;
  records.clear();
}

/// Opens the repair of one record: shows the progress, advances it, and polls. False when the repair has to stop.
[[nodiscard]] bool BeginRepair(bool withProgress, const double* progressStep, double* progressValue);

/// The repair of one record of a list, round `mend(record)`, which answers whether the record is dealt with.
template <class Record, class Mend>
auto RepairRecord(std::list<Record*>& records, typename std::list<Record*>::iterator position, bool withProgress,
                  const double* progressStep, double* progressValue, Mend mend) {
  if (!BeginRepair(withProgress, progressStep, progressValue) || position == records.end()) return records.end();
  if (*position && !mend(**position)) return std::next(position);
  delete *position;
  return records.erase(position);
}

/// Walks the records of one kind from `first`, with `repair(position, &step, &value)` giving each next position.
template <class Record, class RepairOne>
void RepairEach(MhPDQ& quality, MhPDQ::ErrorIterator<Record> first, RepairOne repair) {
  const MhPDQ::Errors<Record>& records = quality.errors<Record>();
  if (records.empty()) return;
  const BulkEdit bulkEdit(quality.mesh());
  double step = 100.0 / static_cast<double>(records.size());
  double value = 0;
  while (first != records.end()) first = repair(first, &step, &value);
}

/// Hands each of the quality object's records of one kind to MhPDQ::Repair.
template <class Record>
void RepairAllRecords(MhPDQ& quality, std::list<Record*>& records, bool withProgress, TriangleLabels* labels,
                      void* option) {
  RepairEach<Record>(quality, records.begin(), [&](auto position, double* step, double* value) {
    return quality.Repair(position, withProgress, step, value, labels, option);
  });
}

}  // namespace mhns::quality
