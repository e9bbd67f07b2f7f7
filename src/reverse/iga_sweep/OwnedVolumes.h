#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/TbuException.h"
#include "foundation/TbzMemory.h"
#include "nurbs/VolumeCalls.h"

namespace mhns {

/// A list of volumes that frees them unless it hands them over.
class OwnedVolumes {
 public:
  OwnedVolumes() = default;
  OwnedVolumes(const OwnedVolumes&) = delete;
  OwnedVolumes& operator=(const OwnedVolumes&) = delete;
  OwnedVolumes(OwnedVolumes&& other) noexcept : m_volumes(std::exchange(other.m_volumes, {})) {}
  OwnedVolumes& operator=(OwnedVolumes&& other) noexcept {
    std::swap(m_volumes, other.m_volumes);
    return *this;
  }
  ~OwnedVolumes() { Clear(); }

  /// Takes the volume over.
  void Add(_nv_volume* volume) { m_volumes.push_back(volume); }
  /// Takes over the volumes of an array from the NURBS library, and frees the array.
  void Adopt(long count, _nv_volume** array) {
    for (long i = 0; i < count; ++i) Add(array[i]);
    tbx::TbzFreeMemory(&array);
  }
  /// Adds a copy of each volume of the list, in its order, but the one at `skipped`.
  void AddCopies(const std::vector<_nv_volume*>& volumes,
                 std::size_t skipped = std::numeric_limits<std::size_t>::max()) {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      if (i == skipped) continue;
      _nv_volume* copy = nullptr;
      nvCpyNbv(volumes[i], &copy);
      if (copy == nullptr) throw tbx::TbuRuntimeError("nvCpyNbv");
      Add(copy);
    }
  }
  const std::vector<_nv_volume*>& list() const { return m_volumes; }
  std::size_t size() const { return m_volumes.size(); }

  void Clear() {
    for (_nv_volume*& volume : m_volumes) nvFreNbv(&volume);
    m_volumes.clear();
  }
  /// Gives the volumes up without freeing them.
  std::vector<_nv_volume*> Release() { return std::exchange(m_volumes, {}); }

 private:
  std::vector<_nv_volume*> m_volumes;
};

}  // namespace mhns
