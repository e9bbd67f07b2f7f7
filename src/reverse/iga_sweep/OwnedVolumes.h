#pragma once

#include <utility>
#include <vector>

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
