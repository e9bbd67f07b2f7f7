#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwPolyline.h"

class MhwReverseData;

class MH_API MhwReverseUtil {
 public:
  // ---- Ids of boundary edges in the records that name them ----

  /// Replaces every reference to a boundary edge, in the border edges, the sides and terminals of the fillets and the
  /// loops of the vertex blends and base regions, by references to its replacements. An oriented reference that
  /// runs against the old edge takes the replacements in reverse order, each turned round. Edges and boundary
  /// vertices are left as they are.
  /// @param newIds none when the edge goes without a replacement.
  /// @param newForward for each new edge, whether it runs as the old one did; empty when all do.
  /// @return 0; 1, with only the border edges updated, when `newForward` is neither empty nor as long as `newIds`; 99
  ///   after an exception.
  static long MaintenanceBoundaryEdgeID(MhwReverseData& model, long oldId, const std::vector<long>& newIds,
                                        const std::vector<bool>& newForward);
  /// Folds edges that duplicate a kept one, between the same two boundary vertices, into it: their references move
  /// to it, they are removed with their kernel edges, and the kept edge takes from them a fillet or vertex blend on a
  /// side where it had none, and the Border kind. @return 0; 99 after an exception.
  static long MergeBoundaryEdges(MhwReverseData& model, long keepId, const std::vector<long>& mergedIds);

  // ---- Polylines round a point ----

  /// Puts polylines that leave one point of the mesh into their circular order around it. Polylines that leave along
  /// the same path are told apart where their paths part; those that never part stay together in input order, with a
  /// warning.
  /// @param tolerances [0] the distance within which two points coincide, [1] the zero of normalisation and angles.
  /// @param reversed one flag a polyline, 1 when it is to be read backwards. Read so, all must start at one point.
  /// @param order every index once, in circular order; left alone on failure.
  /// @return 0; 1 when the polylines do not start at one point or one has a degenerate first segment; 10 when a
  ///   separation fails; 99 after an exception.
  static long SortPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh,
                            const std::vector<MhwPolyline>& polylines, const std::vector<std::int32_t>& reversed,
                            std::vector<std::uint64_t>& order);
};
