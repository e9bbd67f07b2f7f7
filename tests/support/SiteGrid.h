#pragma once

// A reverse model on a flat grid of a million triangles, with sites spread evenly over it at which the benchmarks of
// the boundary-edge network lay their edges.

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"

struct _YX_BODY;

namespace mhtest {

class SiteGrid {
 public:
  /// Cells along each side of the grid.
  static constexpr int kSide = 707;
  /// Cells from a site's centre to the end of an edge laid through it.
  static constexpr int kArm = 2;

  /// A new current body, and a model with its average edge length on a fresh copy of the grid, whose sites are spread
  /// for so many of them.
  explicit SiteGrid(long siteCount);

  MhwMultiTriangle& mesh() { return m_mesh; }
  MhwReverseData& model() { return m_model; }

  /// The column and row of the centre of a site.
  int Column(long site) const;
  int Row(long site) const;
  /// Through the grid's vertices from `from` to `to` steps of (dColumn, dRow) away from (column, row).
  MhwPolyline Path(int column, int row, int dColumn, int dRow, int from, int to) const;
  /// A new R-terminal edge along the polyline between two new vertices of the kind made by division.
  /// @return its id.
  long AddEdge(const MhwPolyline& polyline, bool withMaintenance);

 private:
  _YX_BODY* m_body;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  int m_sitesPerRow;
};

}  // namespace mhtest
