#pragma once

// Pieces that the rim edges of a fillet share between their source files: the ends of a side beyond its usable
// sections, and the walk that turns a side into boundary edges.

#include <utility>
#include <vector>

#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "vector/Vec3.h"

namespace mhns::fillet_edges {

/// Sections whose side is narrower than this share of the end section's are passed over when a side is carried to
/// the trace's connect point.
constexpr double kMinHalfWidthShare = 0.95;

/// The positions of a side's usable sections in the fillet's list, and whether each end lies on a border.
struct SideRange {
  int start = 0;
  int end = 0;
  bool startOnBoundary = false;
  bool endOnBoundary = false;
};

/// The fillet that continues a side around the blend at one terminal.
struct Neighbour {
  long id = -1;
  MhwFillet::TERMINAL terminal = MhwFillet::TERMINAL_BACKWARD;
  MhwFillet::SIDE side = MhwFillet::SIDE_0;
  bool useTrace = false;
};

/// A run of a side outside its usable sections: its points in order from terminal 0 to terminal 1, and the same
/// points on the mesh, where they could be placed.
struct SidePiece {
  std::vector<Vec3> points;
  MhwPolyline polyline;
};

/// A stretch of a side shared with another fillet: (first and last section id), index of its pair record.
using SharedRange = std::pair<std::pair<long, long>, int>;

/// Builds the piece before the first usable section of side `side` and sets the fillet's corner at terminal 0;
/// `check` is the connect point whose triangle tells whether the corner is on the mesh.
/// @return false when the side is to be given up (its extra points are not whole points).
bool BuildSideStart(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side, const SideRange& range,
                    const Neighbour& neighbour, bool extend, SidePiece& piece, RvConnectPoint& check);
/// The same after the last usable section, at terminal 1.
bool BuildSideEnd(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side, const SideRange& range,
                  const Neighbour& neighbour, bool extend, SidePiece& piece, RvConnectPoint& check);

/// Walks the side from the start piece over its usable sections to the end piece and makes its rim edges, cut where
/// shared stretches begin and end, and stores them as the side's rim list.
/// @throws MhException (code 2) when a cut is tested outside the usable range.
void WalkSideIntoRimEdges(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side,
                          const SideRange& range, const SidePiece& start, const SidePiece& end,
                          const std::vector<SharedRange>& shared);

/// The sum of the distances between consecutive points; 0 for fewer than two.
double PointsLength(const std::vector<Vec3>& points);

/// Appends the terminal point of side `side` of a section to the piece, and on the mesh in its terminal triangle.
void AppendSectionPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData::Section& section,
                        int side, SidePiece& piece);

}  // namespace mhns::fillet_edges
