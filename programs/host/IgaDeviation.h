#pragma once

// How far the faces of a prepared body stray from the faces it was prepared from.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "mh_util/MhProgress.h"
#include "nurbs/Holders.h"
#include "vector/Vec3.h"

namespace host {

/// The part of a surface's parameters that a face covers: the triangles of its tessellation, found through a grid of
/// cells over their box.
class ParameterCover {
 public:
  ParameterCover() = default;
  explicit ParameterCover(std::vector<std::array<Vec2, 3>> triangles);

  bool empty() const { return m_triangles.empty(); }
  /// Whether (u, v) lies in one of the triangles, on its sides included.
  bool Covers(const Vec2& uv) const;

 private:
  /// The column and the row of the cell that holds (u, v), or of the nearest cell.
  std::pair<int, int> Cell(const Vec2& uv) const;

  std::vector<std::array<Vec2, 3>> m_triangles;
  Vec2 m_low{}, m_cellSize{};
  int m_columns = 0, m_rows = 0;
  /// The triangles of each cell, row by row: those of cell k are listed from m_cellStart[k] to m_cellStart[k + 1].
  std::vector<std::uint32_t> m_cellStart, m_inCells;
};

/// A face to measure with: copies of its surface and of the curves of its edges, and points of the face itself.
struct MeasuredFace {
  tbx::TbmAutoNfSurfPtr surface;
  std::vector<tbx::TbmAutoNwCurvPtr> border;
  /// The box of the control points of each curve of the border, which holds the curve.
  std::vector<Box3> borderBoxes;
  /// Where in its surface's parameters the face lies; empty when it could not be tessellated, and then it is taken
  /// for its whole surface.
  ParameterCover cover;
  std::vector<Vec3> points;
  /// Holds the face: the box of its points grown by the chord height, or of its surface's control points.
  Box3 box;
};

/// The faces as they are, by face index; their points those of a tessellation with the given chord height, and
/// points within its triangles on the surface.
/// @param poll called now and then, to throw if the work is to stop.
/// @param progress where the faces done are reported.
std::map<long, MeasuredFace> OldFacesOf(_YX_BODY* body, double chord, const std::function<void()>& poll,
                                        const mhns::Progress& progress = {});

/// How far the faces of the body and the old faces come from each other at most, every way: from a grid of each new
/// surface to the old one of its face, from points of each old face, within its triangles too, to the nearest new face,
/// which sees a part of it that no new face covers, as the middle of a wall whose triangles have their corners on its
/// border, and from points of each new face, within its triangles too, to the nearest old face, which
/// alone sees a piece without an old face of its own, as one cut at a T-joint, that sags between its edges. A point is
/// measured to the nearest point of a face within its loops, or else of its border, less the chord height there: a
/// new face that runs on over a hole or past the border of an old one, or an old face of which a part is lost, strays
/// from the other there, where its surface goes on.
/// @param origins the face that each piece cut by the layout came from, whose old surface its grid is measured
///        to. Pieces cut at a T-joint are in neither map, and their grids are measured to no old surface.
/// @param chord the chord height of the points of the new faces, as that of the old ones.
/// @param poll called now and then, to throw if the measurement is to stop.
/// @param progress where the faces and points done are reported.
double LargestDeviation(_YX_BODY* body, const std::map<long, MeasuredFace>& old, const std::map<long, long>& origins,
                        double chord, const std::function<void()>& poll, const mhns::Progress& progress = {});

}  // namespace host
