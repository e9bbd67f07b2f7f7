#pragma once

#include <cstddef>

#include "mh_export.h"

namespace tbx {

/// The index of a mesh element as the interface passes it. Containers store 32 bits of it.
using TbmIndex = long long;

/// A read-only view of a mesh as polygons. A polygon has loops, and a loop has corners ("T-vertices"), each of which
/// stands on one vertex.
///
/// The listing calls write at most `capacity` indices and return how many there are in all, so a call with capacity 0
/// asks for the size. An index that names no element has an empty list.
class MH_API TbmPolygonSet {
 public:
  virtual ~TbmPolygonSet() = default;

  virtual std::size_t GetAllVertexIndex(std::size_t capacity, TbmIndex* vertices) const = 0;
  virtual std::size_t GetAllPolygonIndex(std::size_t capacity, TbmIndex* polygons) const = 0;
  virtual std::size_t GetAllLoopIndexInPolygon(TbmIndex polygon, std::size_t capacity, TbmIndex* loops) const = 0;
  virtual std::size_t GetAllTVertexIndexInLoop(TbmIndex loop, std::size_t capacity, TbmIndex* corners) const = 0;

  /// @return the vertex that `corner` stands on; -1 when there is no such corner.
  virtual TbmIndex GetTVertexVertexIndex(TbmIndex corner) const = 0;
  virtual bool GetVertexCoord(TbmIndex vertex, double point[3]) const = 0;

 protected:
  TbmPolygonSet() = default;
  TbmPolygonSet(const TbmPolygonSet&) = default;
  TbmPolygonSet& operator=(const TbmPolygonSet&) = default;
};

}  // namespace tbx
