#pragma once

// The loops of a region as a graph of directed edges linked by id, and the places where a cutting curve crosses them,
// which dividing the loops along the curve works on.

#include <cstdint>
#include <vector>

#include "kernel/Handles.h"
#include "reverse/ZarEdgeDir.h"
#include "reverse/ZarEdgeSequence.h"

struct _nw_curv;

namespace mhns::base_surface {

/// One directed edge of a loop. Its id is its place in the array of all loop edges of one division; the links name
/// the edges before and after it along its loop, and a loop of one edge links to itself.
struct st_LoopEdge {
  st_LoopEdge(const ZarEdgeDir& edge, std::int64_t id);

  /// Whether the vertex is an end of the kernel edge, whatever the direction: `terminal` 0 for the start (which wins
  /// for a closed edge), 1 for the end, left alone otherwise. @return 0; 1 null outputs or the kernel fails.
  long HasVertex(const _YX_VERTEX* vertex, bool* has, int* terminal) const;

  ZarEdgeDir m_zEdgeDir;
  std::int64_t m_iId = 0;
  bool m_bValid = true;
  std::int64_t m_iNextLoopEdgeId = 0;
  std::int64_t m_iPrevLoopEdgeId = 0;
  /// The edge's curve when the record was made, lent by the kernel; null if it could not be read.
  _nw_curv* m_pzNbc = nullptr;
};

/// Where the cutting curve crosses a loop: inside a loop edge, or on a kernel vertex.
class st_Intersection {
 public:
  enum Type : std::int32_t { OnLoopEdge = 0, OnVertex = 1 };

  st_Intersection() = default;
  st_Intersection(std::int64_t loopEdgeId, double paramOnEdge, double paramOnCurve)
      : m_iLoopEdgeId(loopEdgeId), m_dParamOnEdge(paramOnEdge), m_dParamOnCurve(paramOnCurve) {}
  st_Intersection(_YX_VERTEX* vertex, double paramOnCurve)
      : m_eType(OnVertex), m_pzVertex(vertex), m_dParamOnCurve(paramOnCurve) {}

  bool IsOnVertex() const { return m_eType == OnVertex; }
  /// @throws MhException unless on a vertex.
  _YX_VERTEX* GetVertex() const;
  /// @throws MhException when on a vertex.
  std::int64_t GetLoopEdgeId() const;
  double GetParamOnEdge() const;

  Type m_eType = OnLoopEdge;
  _YX_VERTEX* m_pzVertex = nullptr;
  /// The vertex is that of a temporary loop at a pole.
  bool m_bOnPoleVertex = false;
  std::int64_t m_iLoopEdgeId = -1;
  double m_dParamOnEdge = 0.0;
  double m_dParamOnCurve = 0.0;
};

/// Ascending by the parameter on the cutting curve, equal ones keeping their order.
void SortByParamOnCurve(std::vector<st_Intersection>& intersections);

/// Appends a record for each directed edge of the loop, linked in a cycle in the loop's order.
/// @return 0; 1 for an empty loop, which adds nothing.
long AppendLoopEdges(const double* tolerances, const ZarEdgeSequence& loop, std::vector<st_LoopEdge>& loopEdges);
/// Invalidates the records of the edges of a temporary loop, each of which must link to itself. @return 0, or 99.
long InvalidateLoopEdgeCorrespondingToEdgesInLoop(_YX_LOOP* loop, std::vector<st_LoopEdge>& loopEdges);
/// Walks the links of the valid records into closed loops, each from its lowest id, in that order.
/// @return 0; 2 when a chain does not close or two loops share a record.
long GroupingLoopEdge(const std::vector<st_LoopEdge>& loopEdges, std::vector<std::vector<ZarEdgeDir>>& groups);

}  // namespace mhns::base_surface
