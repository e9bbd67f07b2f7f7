#include "reverse/ZarEdgeDir.h"

#include "kernel/Queries.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("reverse/ZarEdgeDir");

/// Where an edge begins when it is run along in the given direction.
_YX_VERTEX* st_FirstVertex(const _YX_EDGE* edge, long direction) {
  if (!edge || (direction != YX_DIR_FORWARD && direction != YX_DIR_AGAINST)) return nullptr;
  _YX_VERTEX* vertex = nullptr;
  if ((direction == YX_DIR_FORWARD ? yx_GetEdgeStartVertex : yx_GetEdgeEndVertex)(edge, &vertex) == 0) return vertex;
  kLog.Failed(nullptr);
  return nullptr;
}

}  // namespace

_YX_EDGE* ZarEdgeDir::GetEdge() const {
  if (!m_pzEdge || m_pzEdge->IsValid()) return m_pzEdge;
  kLog.Failed("ZarEdgeDir::GetEdge() !m_pzEdge.IsValid()");
  return nullptr;
}

_YX_VERTEX* ZarEdgeDir::GetStartVertex() const { return st_FirstVertex(GetEdge(), m_dir); }

_YX_VERTEX* ZarEdgeDir::GetEndVertex() const { return st_FirstVertex(GetEdge(), -static_cast<long>(m_dir)); }
