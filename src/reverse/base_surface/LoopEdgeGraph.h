#pragma once

// The loops of a region as a graph of directed edges linked by id, and the places where a cutting curve crosses them,
// which dividing the loops along the curve works on.

#include <cstdint>
#include <vector>

#include "kernel/Handles.h"
#include "reverse/ZarEdgeDir.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

struct _nw_curv;
struct _nf_surf;
struct MapZarEdgeToPolygonFreeEdge;
class MhwVertexP;
namespace tbx {
class TbmTriangleSet;
}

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

// ---- Breaking loop edges at the crossings and cutting along the curve ----

/// Breaks the edge at the parameter and puts the two pieces in place of its first occurrence in the region loops and
/// in the loops. @param position, pieces may be null; receive the loop and place, and the first and second piece.
/// @return 0; 1 the edge is in neither list; 2 the kernel break failed.
long DivideEdgeWithMaintainance(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                                std::vector<ZarEdgeSequence>& loops, _YX_EDGE* edge, double parameter,
                                std::int64_t* position, _YX_EDGE** pieces);
/// The vertices that two edges share: the second only when they share both ends. @return 0; 1; 11 or 12.
long GetCommonVertex(_YX_EDGE* a, _YX_EDGE* b, _YX_VERTEX** common);
/// Breaks every edge with several crossings between them, so that each piece holds one. @return 0, or 1.
long PreCutEdgeAtMidParam(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                          std::vector<ZarEdgeSequence>& loops, std::vector<st_LoopEdge>& records,
                          std::vector<st_Intersection>& intersections);
/// Breaks each crossed edge at its crossing, which then lies on the new vertex. @return 0; 1 a break failed;
/// 2 the new vertex was not found.
long CutEdgesAtParam(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& regionLoops,
                     std::vector<ZarEdgeSequence>& loops, std::vector<st_LoopEdge>& records,
                     std::vector<st_Intersection>& intersections);
/// The two valid records at the vertex, the one arriving first. @return 0, or 1.
long GetConnectingLoopEdge(const std::vector<st_LoopEdge>& records, const _YX_VERTEX* vertex,
                           std::vector<std::int64_t>* related);
/// Makes the piece of the curve between two vertex crossings an edge and splices it both ways into the graph.
/// @return 0; 1 the crossings are too close; 2-5, 10-12 a kernel call failed; 20, 30, 31 the graph does not fit; 99.
long DivideLoopsByCurveOnce(const double* tolerances, std::vector<st_LoopEdge>& records, const st_Intersection& start,
                            const st_Intersection& end, const _nw_curv* curve, std::vector<_YX_EDGE*>& created);

// ---- Dividing loops along a cutting curve ----

/// Cuts the loops along the curve between consecutive crossings and replaces them by the loops that result; edges
/// broken on the way are replaced in the region loops too. On a seam, vertex loops are made at the poles and the ends
/// of the new edges are moved onto their curves.
/// @param created gains every new edge along the curve. @param divided whether the curve crosses the loops.
/// @return 0 (also without a crossing); 1-7 for the step that failed (see the codes of the steps).
long DivideLoopsByCurve(const double* tolerances, double gap, tbx::TbmTriangleSet* mesh,
                        std::vector<std::vector<ZarEdgeSequence>>& regionLoops, std::vector<ZarEdgeSequence>& loops,
                        const _nf_surf* seamSurface, const _nw_curv* curve, const MhwVertexP* cutVertices,
                        MapZarEdgeToPolygonFreeEdge& freeEdgeMap, bool seam, const std::vector<_fw_vec>& poles,
                        std::vector<_YX_EDGE*>& created, bool* divided);

// ---- Vertex loops at the poles of a surface ----

/// A degenerate edge of order 2 with both ends on the vertex, at the point. @return 0 or the failing kernel code.
long CreateDegenEdge(const double* point, _YX_VERTEX* vertex, _YX_EDGE** edge);
/// A new vertex at the point, with the next free id, a degenerate edge on it, appended to `degenerateEdges`, and a
/// temporary loop of that edge. @param vertex, loop may be null; a loop not asked for is deleted.
/// @return 0; 2 the ids, 3 the vertex, 4 the edge, 5 the loop failed; 99.
long CreateVertexLoop(const double* point, std::vector<_YX_EDGE*>& degenerateEdges, _YX_VERTEX** vertex,
                      _YX_LOOP** loop);
/// Vertex loops at the first two points that give one, each with a record linked to itself.
/// @param poleVertices replaced by the vertices of the loops made. @return 0, or 99.
long CreateVertexLoopsAtPoints(const std::vector<_fw_vec>& points, std::vector<_YX_LOOP*>& temporaryLoops,
                               std::vector<st_LoopEdge>& loopEdges, std::vector<_YX_EDGE*>& degenerateEdges,
                               std::vector<_YX_VERTEX*>& poleVertices);
/// Marks the crossings on pole vertices; they must all lie on vertices, else the marking stops there.
void MarkIntersectionAsOnPoleVertex(const std::vector<_YX_VERTEX*>& poleVertices,
                                    std::vector<st_Intersection>& intersections);

}  // namespace mhns::base_surface
