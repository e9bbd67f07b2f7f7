#pragma once

#include <cstddef>
#include <deque>
#include <utility>

#include "foundation/TbmWpDetectOverlapTriangle.h"
#include "mh_export.h"

/// Finds the triangles of one mesh that lie on triangles of another, and can check that answer by brute force.
class MH_API MhDetectOverlapTriangle {
 public:
  /// The arguments are those of tbx::TbmWpDetectOverlapTriangle.
  explicit MhDetectOverlapTriangle(float tolerance, long (*progress)(long) = nullptr, unsigned long count = 0,
                                   float firstTuning = 0, float secondTuning = 0)
      : m_detector(tolerance, progress, count, firstTuning, secondTuning), m_tolerance(tolerance) {}
  MhDetectOverlapTriangle(const MhDetectOverlapTriangle&) = default;
  MhDetectOverlapTriangle& operator=(const MhDetectOverlapTriangle&) = default;
  virtual ~MhDetectOverlapTriangle();

  /// In test mode, a detection on two different meshes is repeated with every vertex against every triangle.
  void SetTestMode(bool on) { m_testMode = on; }
  bool IsTestMode() const { return m_testMode; }
  /// Whether the last such repetition found the same pairs.
  bool IsTestResultOK() const { return m_testResult; }

  /// Lists each pair (triangle of `a`, triangle of `b`) where a corner of the first is nearer than the tolerance to the
  /// second. False for a null mesh, a negative tolerance, or when the progress function cancels.
  bool DetectOverlapTriangle(const tbx::TbmTriangleSet* a, const tbx::TbmTriangleSet* b,
                             std::deque<std::pair<std::size_t, std::size_t>>& pairs);

 private:
  tbx::TbmWpDetectOverlapTriangle m_detector;
  float m_tolerance;
  bool m_testMode = false;
  bool m_testResult = false;
};
