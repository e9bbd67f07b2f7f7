// Cutting a loop polyline into pieces that each stay near their chord.
#include <algorithm>

#include "mh_polygon/boundary/Stages.h"
#include "vector/hx.h"

namespace {

using mhns::boundary::Segment;

/// The most point steps of a piece before it is refined.
constexpr int kInitialSteps = 50;

/// Splits at the point farthest from the chord, the first of equal ones, while that is at least `eps` away.
void st_GetDPPointsInSegment(double zeroTolerance, const MhwPolyline& polyline, const Segment& piece, double eps,
                             std::vector<Segment>& segments) {
  const Vec3 start = polyline[static_cast<std::size_t>(piece.nStart)].point();
  const Vec3 end = polyline[static_cast<std::size_t>(piece.nEnd)].point();
  double farthest = -1;
  int split = -1;
  for (int i = piece.nStart + 1; i < piece.nEnd; ++i) {
    double distance = 0;
    hxVecPointToLineSegment(zeroTolerance, polyline[static_cast<std::size_t>(i)].point(), start, end, nullptr,
                            &distance, nullptr);
    if (distance > farthest) {
      farthest = distance;
      split = i;
    }
  }
  if (split >= 0 && farthest >= eps) {
    st_GetDPPointsInSegment(zeroTolerance, polyline, Segment{piece.nStart, split}, eps, segments);
    st_GetDPPointsInSegment(zeroTolerance, polyline, Segment{split, piece.nEnd}, eps, segments);
    return;
  }
  segments.push_back(piece);
}

}  // namespace

void MhSimplifyPolygonBoundary::GetDPPointsInPolyline(double zeroTolerance, const MhwPolyline& polyline, double eps,
                                                      std::vector<SEGMENT>& segments) {
  const int count = static_cast<int>(polyline.size());
  if (count == 0) return;
  const int step = count / 4 == 0 ? count : std::min(count / 4, kInitialSteps);

  std::vector<SEGMENT> initial;
  for (int k = 0; k < count / step; ++k) initial.push_back(SEGMENT{k * step, (k + 1) * step});
  const int remainderStart = count / step * step;
  if (count - 1 - remainderStart > step / 2) {
    initial.push_back(SEGMENT{remainderStart, count - 1});
  } else {
    initial.back().nEnd = count - 1;
  }
  for (const SEGMENT& piece : initial) st_GetDPPointsInSegment(zeroTolerance, polyline, piece, eps, segments);
}
