#pragma once

#include <cstddef>

#include "mh_export.h"
#include "mh_io/MhPlyFormat.h"

/// Writes as PLY the points that a subclass hands out. MhPlyFormat says how that can fail.
class MH_API MhPoints2Ply : public MhPlyFormat {
 public:
  MhPoints2Ply(std::size_t pointCount, bool withNormals) : m_pointCount(pointCount), m_withNormals(withNormals) {}
  virtual ~MhPoints2Ply() = default;

  /// Three floats, which are read at once.
  virtual const float* GetPoint(std::size_t index) const = 0;
  virtual const float* GetNormal(std::size_t index) const = 0;

  std::size_t GetPointNum() const { return m_pointCount; }
  bool IsUseNormal() const { return m_withNormals; }

  bool ConvPoints2Ply(const char* file, const char* comment) const;

 private:
  std::size_t m_pointCount;
  bool m_withNormals;
};
