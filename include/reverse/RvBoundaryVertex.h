#pragma once

#include <cfloat>
#include <cstdint>
#include <list>

#include "mh_export.h"
#include "mh_polygon/MhwPolygonPoint.h"

class MhwReverseData;
struct _YX_VERTEX;

/// A node of the boundary-edge network: where boundary edges end. It lists the ids of the edges that end at it in
/// their cyclic order around it (an edge with both ends here stands twice), holds its kernel vertex, which it does
/// not own, and its point on the mesh. A vertex taken out of use keeps its place in the model with type Invalid.
class MH_API RvBoundaryVertex {
 public:
  /// The kind of vertex, stored with 32 bits; the creating stage chooses it.
  enum Type : std::int32_t {
    /// Where border edges meet; the order around it follows the mesh edges.
    Type_BorderEdge = 0,
    /// Where border edges meet the rims of fillets.
    Type_BorderEdgeAndFilletRTerminal = 1,
    /// On the rim of a fillet.
    Type_FilletRCurve = 2,
    Type_Reserved3 = 3,
    Type_Reserved4 = 4,
    /// Made by direct connections, around recovery patches and where border edges are divided.
    Type_Divided = 5,
    /// Out of use.
    Type_Invalid = 6,
  };

  RvBoundaryVertex(Type type, long id) : m_iId(id), m_eType(type) {}

  long GetID() const { return m_iId; }
  Type GetType() const { return m_eType; }
  void SetType(Type type) { m_eType = type; }
  bool IsInvalid() const { return m_eType == Type_Invalid; }

  // ---- Kernel vertex and position ----

  _YX_VERTEX* GetZarVertex() const { return m_pzZarVertex; }
  /// Takes over the coordinates of a vertex; null only forgets the vertex, the coordinates stay.
  void SetZarVertex(_YX_VERTEX* vertex);
  /// The coordinates, with a warning when no kernel vertex is held any more.
  void GetCod(double* point) const;
  const MhwPolygonPoint& GetPolyPnt() const { return m_zPolyPnt; }
  void SetPolyPnt(const MhwPolygonPoint& point) { m_zPolyPnt = point; }

  // ---- The edges around it ----

  const std::list<long>& GetAroundBoundaryEdgeIDList() const { return m_liAroundBoundaryEdgeID; }
  std::list<long>& ModifyAroundBoundaryEdgeIDList() { return m_liAroundBoundaryEdgeID; }
  void PushBackAroundBoundaryEdge(long edgeId) { m_liAroundBoundaryEdgeID.push_back(edgeId); }
  void PushFrontAroundBoundaryEdge(long edgeId) { m_liAroundBoundaryEdgeID.push_front(edgeId); }
  /// Puts an edge just after or before the first occurrence of another. @return false, with an error logged and the
  /// list unchanged, when that one is not there.
  bool InsertAroundBoundaryEdge(long existingId, long edgeId, bool after);
  /// The neighbour of the first occurrence of an edge, cyclically; -1 when the edge is not listed.
  long GetNextAroundEdge(long edgeId) const;
  long GetPrevAroundEdge(long edgeId) const;

  /// Orders the edges by the kind of the vertex: at a vertex of border edges by the mesh edges around its mesh
  /// vertex; the other kinds keep their order. @return false, with the list unchanged, when the order cannot be found.
  bool SortAroundBoundaryEdge(MhwReverseData& model);

  // ---- Ordering by polylines and merging ----

  /// Orders the edges by the directions in which their polylines leave the vertex; Invalid edges drop out of the list.
  /// A list of fewer than three stays as it is.
  /// @return 0; 1, with the list unchanged, when an edge does not end here, has no polyline or cannot be ordered; 2
  ///   when the order loses an edge; 99 after an exception.
  long SortAroundBoundaryEdgeByUsingPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                             MhwReverseData& model);
  /// Merges another vertex into this one, in the kernel and in the network: its edges end here, their polylines
  /// moved to this point, and an edge between the two, which would shrink to nothing, is removed.
  /// @param tolerance when above 0, the farthest the two may be apart.
  /// @return 0; 1, with nothing changed, when they are farther apart; 99 after an exception.
  long Merge(double tolerance, MhwReverseData& model, long otherId);
  /// Moves the edges of another vertex, other than those already here, to this one without touching geometry; the
  /// other becomes Invalid. @param removedId the other's id; -1 afterwards.
  /// @return 0; 99 after an exception, also for a null or negative id.
  long MergeTopologically(MhwReverseData& model, long* removedId);

 private:
  bool SortAroundBoundaryEdge_OnlyBorderEdge(MhwReverseData& model);
  bool SortAroundBoundaryEdge_BorderEdgeAndFilletRTerminal(MhwReverseData& model);

  long m_iId;
  Type m_eType;
  std::list<long> m_liAroundBoundaryEdgeID;
  _YX_VERTEX* m_pzZarVertex = nullptr;
  double m_adCod[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
  MhwPolygonPoint m_zPolyPnt;
};
