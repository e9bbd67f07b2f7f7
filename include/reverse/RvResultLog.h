#pragma once

// What the face stages of a run achieved, region by region, and the faces that each kind of region produced.

#include <cstdint>
#include <vector>

#include "kernel/Handles.h"
#include "reverse/ZarAutoTempElement.h"

/// Counts, for each kind of region, those completed with good faces only, those with a bad face and those without a
/// good one, with their faces; the faces of each kind are gathered in a body group that goes with the log.
class MH_API RvResultLog {
 public:
  enum RegionType : std::int32_t {
    BaseRegion = 0,
    ErrorRegionVB = 1,
    ErrorRegionQF = 2,
    ErrorRegionUnknown = 3,
    BaseRecoveryQF = 4,
    BaseRecoverySeg = 5,
    BaseRecoveryUnknown = 6,
    Fillet = 7,
    VertexBlend = 8,
    REGION_TYPE_NUM = 9,
  };

  RvResultLog() = default;
  RvResultLog(const RvResultLog&) = delete;
  RvResultLog& operator=(const RvResultLog&) = delete;
  virtual ~RvResultLog();

  // Each call throws MhException (code 2) for a type out of range, and code 4 when the kernel fails; counts already
  // recorded stay.

  /// Records one region with its numbers of good and bad faces.
  void AddResult(RegionType type, std::uint64_t goodFaces, std::uint64_t badFaces);
  bool IsEmpty(RegionType type) const;
  /// Each output may be null.
  void GetResult(RegionType type, std::int32_t* completed, std::int32_t* incompleted, std::int32_t* failed,
                 std::int32_t* okFaces, std::int32_t* ngFaces) const;
  void AddRegionFaces(RegionType type, const std::vector<_YX_FACE*>& faces);
  /// Replaces `faces` by the faces gathered for the type, in the kernel's order.
  void GetRegionFaces(RegionType type, std::vector<_YX_FACE*>* faces) const;

  /// Writes the counts of every kind that has results to the log.
  void WriteLog() const;
  /// Writes, for every kind with results and for the body's other faces, how many faces stray from their edges.
  /// Never throws.
  void CheckEdgeSurfaceGapInFaces(_YX_BODY* body) const;

 private:
  struct Record {
    std::uint64_t completed = 0;
    std::uint64_t incompleted = 0;
    std::uint64_t failed = 0;
    std::uint64_t okFaces = 0;
    std::uint64_t ngFaces = 0;
    ZarAutoTempElement<_YX_ATTR*> faceGroup;
  };

  Record& At(RegionType type);
  const Record& At(RegionType type) const;

  Record m_records[REGION_TYPE_NUM];
};

/// Records one region as failed unless a result is committed before the end of its scope.
class MH_API RvAutoRegionResult {
 public:
  /// @param log null to record nothing.
  RvAutoRegionResult(RvResultLog* log, RvResultLog::RegionType type) : m_log(log), m_type(type) {}
  RvAutoRegionResult(const RvAutoRegionResult&) = delete;
  RvAutoRegionResult& operator=(const RvAutoRegionResult&) = delete;
  ~RvAutoRegionResult();

  /// Records the region with its good faces and the number of its bad ones; once only.
  void Commit(const std::vector<_YX_FACE*>& goodFaces, std::uint64_t badFaces);

 private:
  RvResultLog* m_log;
  RvResultLog::RegionType m_type;
};
