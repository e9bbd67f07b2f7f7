#pragma once

// Owners of the curves, surfaces and volumes that the C-style calls hand out.

#include "foundation/TbuAutoPtr.h"
#include "nurbs/Volume.h"

namespace tbx {

///     TbmAutoNwCurvPtr copy;
///     MH_CHECKED(nwCpyNbs, curve, copy.Out());
using TbmAutoNwCurvPtr = TbuAutoFreePtr<_nw_curv>;
using TbmAutoNfSurfPtr = TbuAutoFreePtr<_nf_surf>;
using TbmAutoNvVolumePtr = TbuAutoFreePtr<_nv_volume>;

/// Owns an array of pointers and the records behind them. The count lives in a variable of the caller, which must
/// outlive the holder, or else in the holder itself.
template <class Record>
class TbmAutoNurbsArray : private TbuNonCopyable {
 public:
  TbmAutoNurbsArray() = default;
  explicit TbmAutoNurbsArray(int* count) : m_count(count) {}
  ~TbmAutoNurbsArray() { Free(); }

  /// Replaces the content by `count` null slots. @throws TbuRuntimeError when memory runs out.
  void Alloc(int count) {
    Free();
    *m_count = 0;
    if (count > 0) m_records = TbzCallocMemory<Record*>(count);
    if (count != 0 && m_records == nullptr) throw TbuRuntimeError("iNum == 0 || m_pp != NULL");
    *m_count = count;
  }

  int size() const { return m_records ? *m_count : 0; }
  Record** Get() const { return m_records; }
  /// The slot owns what is stored in it; storing does not free what it held.
  Record*& operator[](std::size_t index) const { return m_records[index]; }
  Record** begin() const { return m_records; }
  Record** end() const { return m_records + size(); }

  /// Gives up the array and its records; the count stays.
  Record** Detach() { return std::exchange(m_records, nullptr); }

  /// Frees the content and gives the address through which a call hands out the next array.
  Record*** Out() {
    Free();
    return &m_records;
  }

 private:
  void Free() {
    for (Record* record : *this) delete record;
    TbzFreeMemory(&m_records);
  }

  Record** m_records = nullptr;
  int m_ownCount = 0;
  int* m_count = &m_ownCount;
};

using TbmAutoNwCurvArray = TbmAutoNurbsArray<_nw_curv>;
using TbmAutoNfSurfArray = TbmAutoNurbsArray<_nf_surf>;
using TbmAutoNvVolumeArray = TbmAutoNurbsArray<_nv_volume>;

/// Owns a plane, cylinder, cone or sphere record.
using TbmAutoNfGeomPtr = TbuAutoFreePtr<nurbs::Analytic, TbuCallocFinalizer>;

}  // namespace tbx
