#pragma once

#include <cstdint>

#include "mh_export.h"
#include "mh_polygon/MhwPolyline.h"

struct _nw_curv;

/// A boundary drawn by the user: a curve, which the record owns (a copy duplicates it), its polyline on the mesh and
/// two values that the border extraction reads.
class MH_API MhwUserBoundary {
 public:
  MhwUserBoundary() = default;
  MhwUserBoundary(const MhwUserBoundary& other);
  MhwUserBoundary& operator=(const MhwUserBoundary& other);
  ~MhwUserBoundary();

  const _nw_curv* GetCurve() const { return m_pzCurve; }
  /// Takes ownership of the curve, freeing the one held before.
  void SetCurve(_nw_curv* curve);

  const MhwPolyline& GetPolyline() const { return m_zPolyline; }
  MhwPolyline& ModifyPolyline() { return m_zPolyline; }
  void SetPolyline(const MhwPolyline& polyline) { m_zPolyline = polyline; }

  std::int32_t GetValue(int index) const { return m_aiValue[index]; }
  void SetValue(int index, std::int32_t value) { m_aiValue[index] = value; }

 private:
  _nw_curv* m_pzCurve = nullptr;
  MhwPolyline m_zPolyline;
  std::int32_t m_aiValue[2] = {0, 0};
};
