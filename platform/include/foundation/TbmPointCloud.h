#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mh_export.h"

namespace tbx {

/// A set of single-precision points, optionally with normals, that answers neighbour queries and carries named
/// per-point work data. Points are numbered in the order they were added and are never removed.
///
/// Const calls are safe from several threads, except those that attach, detach or write work data.
class MH_API TbmPointCloud {
 public:
  /// @param useNormal whether every point has a normal of its own.
  explicit TbmPointCloud(bool useNormal = false);
  TbmPointCloud(TbmPointCloud&&) noexcept;
  TbmPointCloud& operator=(TbmPointCloud&&) noexcept;
  ~TbmPointCloud();

  // Points

  std::size_t GetPointNum() const;
  bool IsUseNormal() const;

  /// Appends a point. `normal` is required by a cloud that uses normals and ignored by any other.
  /// @return false for a missing argument, a position that is not finite, or a cloud of 2^32 - 1 points.
  bool AddPoint(const float* point, const float* normal = nullptr);

  /// @return false for an index past the end.
  bool GetPoint(std::size_t index, float* point) const;

  /// @return false for an index past the end, or if the cloud uses no normals.
  bool GetNormal(std::size_t index, float* normal) const;

  /// Replaces a position. GetPoint returns it at once; the box and the neighbour queries may go on using the old one
  /// until UpdatePointCloud, so that a pass which moves and queries in turn does not rebuild the search tree.
  /// @return false for an index past the end or a position that is not finite.
  bool MovePoint(std::size_t index, const float* point);

  /// Brings the box and the neighbour queries up to date after MovePoint.
  bool UpdatePointCloud();

  /// The lowest and the highest corner of the bounding box. @return false for an empty cloud.
  bool GetMinMaxBox(float box[2][3]) const;

  // Neighbour queries. They replace the content of `indices`, and finding nothing is a success.

  /// The points at most `radius` from `centre`, in an order that depends only on the points and the centre.
  /// @return false for a centre that is not finite or a radius that is negative or not a number.
  bool GetNeighboringPoint(const float* centre, float radius, std::vector<std::size_t>& indices) const;

  /// The `counts.first` points nearest to `centre` (all, if there are fewer), nearest first. The second count is the
  /// number of candidates that an approximate search might weigh; this search is exact and ignores it.
  /// @return false for a centre that is not finite.
  bool GetNeighboringPoint(const float* centre, std::pair<unsigned long, unsigned long> counts,
                           std::vector<std::size_t>& indices) const;

  // Work data. A slot holds a fixed number of bytes and one "tiny" byte for each point. It is scratch space, not part
  // of the cloud's value, so it can be used through a const reference.

  /// Creates a slot; `bytesPerPoint` may be 0. @return false if the name is taken.
  bool AttachWorkData(std::string_view name, std::size_t bytesPerPoint, unsigned long& slot) const;

  /// Finds a slot by name. @return false, leaving `slot` alone, if there is none.
  bool GetWorkDataKey(std::string_view name, unsigned long& slot) const;

  /// Removes a slot. Its id is never used again. @return false if there is no such slot.
  bool DetachWorkData(unsigned long slot) const;

  /// The bytes per point of a slot; 0 if there is no such slot.
  std::size_t GetWorkDataSize(unsigned long slot) const;

  /// The bytes of a point, valid until the slot is next written; null if they have never been set.
  const void* GetWorkData(std::size_t index, unsigned long slot) const;
  bool SetWorkData(std::size_t index, unsigned long slot, const void* bytes) const;

  /// The tiny byte is 0 until it is set.
  bool GetTinyWorkData(std::size_t index, unsigned long slot, unsigned char& value) const;
  bool SetTinyWorkData(std::size_t index, unsigned long slot, unsigned char value) const;

  /// GetWorkData for a typed value. @return false, leaving `value` alone, if it is unset or has not the slot's size.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  bool GetWorkValue(std::size_t index, unsigned long slot, T& value) const {
    const void* bytes = GetWorkDataSize(slot) == sizeof(T) ? GetWorkData(index, slot) : nullptr;
    if (bytes) std::memcpy(&value, bytes, sizeof(T));
    return bytes != nullptr;
  }

  /// SetWorkData for a typed value. @return false also if it has not the slot's size.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  bool SetWorkValue(std::size_t index, unsigned long slot, const T& value) const {
    return GetWorkDataSize(slot) == sizeof(T) && SetWorkData(index, slot, &value);
  }

 private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

}  // namespace tbx
