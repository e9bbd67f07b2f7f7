#pragma once

#include <cstdint>
#include <utility>

#include "kernel/Handles.h"

/// An edge of the kernel's model and the direction in which it is used. It holds a counted reference, not the edge:
/// once the kernel deletes that, every query logs an error and answers null.
class MH_API ZarEdgeDir {
 public:
  ZarEdgeDir() = default;
  /// @param direction YX_DIR_FORWARD or YX_DIR_AGAINST; any other value is no direction.
  ZarEdgeDir(_YX_EDGE* edge, long direction) : m_pzEdge(edge), m_dir(static_cast<std::int32_t>(direction)) {
    if (m_pzEdge) m_pzEdge->IncRef();
  }
  ZarEdgeDir(const ZarEdgeDir& other) : ZarEdgeDir(other.m_pzEdge, other.m_dir) {}
  ZarEdgeDir& operator=(ZarEdgeDir other) noexcept {
    std::swap(m_pzEdge, other.m_pzEdge);
    m_dir = other.m_dir;
    return *this;
  }
  ~ZarEdgeDir() {
    if (m_pzEdge) m_pzEdge->DecRefBySmartPtr();
  }

  _YX_EDGE* GetEdge() const;
  /// Where the directed edge begins and ends; null without a direction.
  _YX_VERTEX* GetStartVertex() const;
  _YX_VERTEX* GetEndVertex() const;

  /// The same edge the other way round; forward when it had no direction.
  ZarEdgeDir Reversed() const { return {m_pzEdge, m_dir == YX_DIR_FORWARD ? YX_DIR_AGAINST : YX_DIR_FORWARD}; }

  bool operator==(const ZarEdgeDir&) const = default;
  /// By the edges' order of creation, then by direction.
  bool operator<(const ZarEdgeDir& other) const {
    return m_pzEdge != other.m_pzEdge ? HandleLess()(m_pzEdge, other.m_pzEdge) : m_dir < other.m_dir;
  }

 private:
  _YX_EDGE* m_pzEdge = nullptr;

 public:
  std::int32_t m_dir = YX_DIR_UNKNOWN;
};
