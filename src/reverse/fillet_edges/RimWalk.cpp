// The walk along one long side of a fillet that makes its rim edges, each with a polyline, a curve, a kernel edge
// and boundary vertices, and hands over the stretches that another fillet shares.

#include <cstddef>
#include <numbers>
#include <vector>

#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/fillet_edges/RimSteps.h"

namespace mhns::fillet_edges {

namespace {

constexpr LogSource kLog("reverse/MhwFillet");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// Rim curves are approximated to this share of the trace step, and smoothed over one step.
constexpr double kCurveDeviationPerStep = 0.1;

/// The vertex types of a rim chain: where a side starts, and every other vertex of it.
constexpr auto kChainStartVertex = RvBoundaryVertex::Type_FilletRCurve;
constexpr auto kChainVertex = RvBoundaryVertex::Type_Reserved4;

/// A curve of order 2 whose two control points both lie at the point.
bool st_CreateDegenerateCurve(const Vec3& point, _nw_curv** curve) {
  const double controlPoints[8] = {point.x, point.y, point.z, 1.0, point.x, point.y, point.z, 1.0};
  const double knots[4] = {0.0, 0.0, 1.0, 1.0};
  if (const long code = nwStNURB(2, 2, controlPoints, knots, curve)) {
    kLog.FailedWith(code, "");
    return false;
  }
  return true;
}

/// The region slot of an edge on which the fillet lies, for side 0 or 1 and the edge's direction along the side.
long st_FilletSlot(int side, bool forward) { return (side == 0) == forward ? 1 : 0; }

struct PairFlags {
  bool firstSharesSide0 = true;
  bool secondSharesSide0 = true;
  long edge = -1;
};

PairFlags st_ReadPair(const MhwReverseData& data, int record) {
  PairFlags flags;
  long fillets[2], ranges[2][2];
  data.GetSharedRCurveFilletPairArray()[static_cast<std::size_t>(record)].GetSharedRCurveData(
      fillets[0], ranges[0], flags.firstSharesSide0, fillets[1], ranges[1], flags.secondSharesSide0, flags.edge);
  return flags;
}

/// Where the feature lines found a rim near a fillet's end, its first points may repeat and scatter across the rim by
/// a fraction of the trace step. Such an end point is told by its first step to the next distinct point, which is
/// short and turns far from the rim's way beyond it. The figures are choices. The curve is smoothed at the scale of the
/// trace step, so no bend of the rim shorter than a step survives the fit anyway; a longer first step is the rim's
/// own, however sharply it turns.
constexpr double kMaxStrayInSteps = 1.0;
/// In radians. A rim turns far less than this over a few trace steps, while a point scattered across it leaves it
/// near a right angle or beyond (108 degrees on a scanned capsule); 60 degrees lies well between the two.
constexpr double kMaxEndTurn = std::numbers::pi / 3;
/// The rim's way at an end: from the end's neighbour to the first point at least this many trace steps beyond it,
/// far enough that the scatter of a fraction of a step does not turn it.
constexpr double kEndWayInSteps = 2.0;

/// Drops the repeats of the row's first point and the point after them, when the step to that point is shorter than
/// `kMaxStrayInSteps` trace steps and turns from the rim's way beyond it by more than `kMaxEndTurn`.
void st_StraightenStart(std::vector<Vec3>& row, double step, double tolerance) {
  std::size_t next = 1;
  while (next < row.size() && Distance(row[next], row.front()) <= tolerance) ++next;
  std::size_t beyond = next + 1;
  while (beyond < row.size() && Distance(row[beyond], row[next]) < kEndWayInSteps * step) ++beyond;
  if (beyond >= row.size()) return;
  const Vec3 across = row[next] - row.front();
  if (Length(across) >= kMaxStrayInSteps * step || Angle(across, row[beyond] - row[next]) <= kMaxEndTurn) return;
  row.erase(row.begin() + 1, row.begin() + static_cast<std::ptrdiff_t>(next + 1));
}

/// The points that the rim's curve is fitted to. Near a fillet's end, the rim points that the feature lines found may
/// repeat and scatter across the rim by a fraction of the trace step; a curve through them would start with a hook
/// along the end of the fillet, and the fillet's loop would cross itself there. The end points stay, since the
/// edge's vertices lie there.
std::vector<Vec3> st_PointsToFit(std::vector<Vec3> points, double step, double tolerance) {
  st_StraightenStart(points, step, tolerance);
  std::ranges::reverse(points);
  st_StraightenStart(points, step, tolerance);
  std::ranges::reverse(points);
  return points;
}

bool st_IsDegenerate(double tolerance, const MhwPolyline& polyline) {
  for (const MhwPolygonPoint& point : polyline) {
    if (!point.IsEqualTo(tolerance, polyline.front())) return false;
  }
  return true;
}

}  // namespace

void WalkSideIntoRimEdges(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side,
                          const SideRange& range, const SidePiece& start, const SidePiece& end,
                          const std::vector<SharedRange>& shared) {
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(fillet.GetTraceID()));
  const auto sectionAt = [&](int position) { return fillet.GetSectionIDInTrace()[static_cast<std::size_t>(position)]; };
  const int last = range.end + (end.polyline.empty() ? 0 : 1);
  std::vector<MhwFillet::EdgeIDPair> chain;
  if (range.start > last) {
    kLog.Failed("");
    fillet.SetRTerminalEdgeIDPairArray(side, chain);
    return;
  }

  SidePiece piece;
  bool inside = !shared.empty() && shared.front().first.first <= sectionAt(range.start) && start.polyline.empty();
  std::size_t rangeIndex = 0;
  long previousVertex = -1;
  long previousEdge = -1;
  const double step = data.GetTraceStep();

  for (int i = range.start; i <= last; ++i) {
    if (i == range.start) {
      piece.points.insert(piece.points.end(), start.points.begin(), start.points.end());
      piece.polyline.PushBackRange(start.polyline);
    }
    if (i <= range.end)
      AppendSectionPoint(tolerances, mesh, trace.GetSection(static_cast<int>(sectionAt(i))), side, piece);
    if (i == last) {
      piece.points.insert(piece.points.end(), end.points.begin(), end.points.end());
      piece.polyline.PushBackRange(end.polyline);
    }

    PairFlags pair;
    if (rangeIndex < shared.size()) pair = st_ReadPair(data, shared[rangeIndex].second);
    const bool sameSides = pair.firstSharesSide0 == pair.secondSharesSide0;

    // A piece ends at the last position, and where the walk enters or leaves a shared stretch.
    if (i != last) {
      if (!(range.start <= i && i <= range.end)) {
        kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                   "Verification failed: !iStartIndex <= iSection && iSection <= iEndIndex");
      }
      if (rangeIndex >= shared.size()) continue;
      const long section = sectionAt(i);
      const bool cut = inside ? shared[rangeIndex].first.second <= section : shared[rangeIndex].first.first <= section;
      if (!cut) continue;
    }

    if (inside && pair.edge >= 0) {
      // The other fillet made the shared edge: this side runs along it.
      const bool forward = !sameSides;
      const BoundaryEdge& sharedEdge = data.GetBoundaryEdge(static_cast<int>(pair.edge));
      if (previousVertex == -1) {
        fillet.ModifyConnectPoint(0, side).SetBoundaryVertexID(
            sharedEdge.GetConnectedBoundaryVertexID(sameSides ? 1 : 0));
      }
      previousVertex = sharedEdge.GetConnectedBoundaryVertexID(sameSides ? 0 : 1);
      data.ModifyBoundaryEdge(static_cast<int>(pair.edge))
          .SetRegion(st_FilletSlot(side, forward), MhwReverseDataDef::RegionType_Fillet, fillet.GetID());
      chain.emplace_back(pair.edge, forward);
      previousEdge = pair.edge;
      ++rangeIndex;
      inside = false;
    } else {
      const long id = data.CreateBoundaryEdge(BoundaryEdge::Rterminal);
      // A shared stretch begins here and its edge exists: the new edge ends where that edge starts along the side.
      long endVertex = -1;
      const bool joinsShared = !inside && pair.edge >= 0;
      if (joinsShared) {
        const BoundaryEdge& sharedEdge = data.GetBoundaryEdge(static_cast<int>(pair.edge));
        endVertex = sharedEdge.GetConnectedBoundaryVertexID(sameSides ? 1 : 0);
        if (piece.points.empty() || piece.polyline.empty()) {
          kLog.Failed("");
        } else {
          data.GetBoundaryVertex(static_cast<int>(endVertex)).GetCod(piece.points.back().data());
          piece.polyline.RemoveAt(piece.polyline.size() - 1);
          const MhwPolyline& along = sharedEdge.GetPolyline();
          if (along.empty()) {
            kLog.Failed("");
          } else {
            piece.polyline.PushBack(sameSides ? along.back() : along.front());
          }
        }
      }
      bool interferes = false;
      if (data.ModifyBoundaryEdge(static_cast<int>(id)).CreatePolyline(tolerances, data, piece.polyline, interferes)) {
        kLog.Failed("MhwBoundaryEdge::CreatePolyline");
      }

      tbx::TbmAutoNwCurvPtr curve;
      const bool degenerate = piece.polyline.empty() || st_IsDegenerate(tolerances[0], piece.polyline);
      const std::size_t count = piece.points.size();
      if (count == 1 || (degenerate && count > 0)) {
        kLog.Warning(
            Format("FilletID = %ld, BoundaryEdgeID = %ld, create degenerated curve....", fillet.GetID(), id).c_str());
        if (!st_CreateDegenerateCurve(piece.points.front(), curve.Out())) kLog.Failed("");
      } else if (count == 0) {
        kLog.Failed("");
      } else {
        const std::vector<Vec3> fitted = st_PointsToFit(piece.points, step, tolerances[0]);
        if (!ZarGeomUtil::CreateCurveOnSurface(tolerances, kCurveDeviationPerStep * step,
                                               static_cast<int>(fitted.size()), fitted.data(), curve.Out(),
                                               ZarGeomUtil::kSmoothPointsFirst, step)) {
          kLog.Failed(Format("FilletID = %ld, Failed to create curve on surface.", fillet.GetID()).c_str());
        }
      }
      const bool degenerateCurve = count == 1 || (degenerate && count > 0);

      _YX_EDGE* kernelEdge = nullptr;
      _YX_VERTEX* startKernel =
          previousVertex >= 0 ? data.GetBoundaryVertex(static_cast<int>(previousVertex)).GetZarVertex() : nullptr;
      _YX_VERTEX* endKernel =
          endVertex >= 0 ? data.GetBoundaryVertex(static_cast<int>(endVertex)).GetZarVertex() : nullptr;
      if (!curve ||
          !ZarGeomUtil::CreateZarEdge(tolerances, curve.Get(), degenerateCurve ? YX_CURVE_DEGEN : YX_CURVE_NOT_DEGEN, 1,
                                      startKernel, endKernel, kernelEdge)) {
        kLog.Failed("");
        kernelEdge = nullptr;
      }

      if (previousVertex == -1) {
        previousVertex = data.CreateBoundaryVertex(kChainStartVertex);
        RvBoundaryVertex& first = data.ModifyBoundaryVertex(static_cast<int>(previousVertex));
        first.PushBackAroundBoundaryEdge(id);
        _YX_VERTEX* kernelStart = nullptr;
        if (kernelEdge != nullptr && yx_GetEdgeStartVertex(kernelEdge, &kernelStart) == 0)
          first.SetZarVertex(kernelStart);
        fillet.ModifyConnectPoint(0, side).SetBoundaryVertexID(previousVertex);
      } else if (!data.ModifyBoundaryVertex(static_cast<int>(previousVertex))
                      .InsertAroundBoundaryEdge(previousEdge, id, side == 0)) {
        kLog.Failed("");
        data.ModifyBoundaryVertex(static_cast<int>(previousVertex)).PushBackAroundBoundaryEdge(id);
      }

      {
        BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
        edge.SetRegion(st_FilletSlot(side, true), MhwReverseDataDef::RegionType_Fillet, fillet.GetID());
        edge.SetConnectedBoundaryVertexID(0, previousVertex, data);
        if (kernelEdge != nullptr) edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
      }
      chain.emplace_back(id, true);

      if (joinsShared) {
        RvBoundaryVertex& joint = data.ModifyBoundaryVertex(static_cast<int>(endVertex));
        if (pair.secondSharesSide0) {
          joint.PushBackAroundBoundaryEdge(id);
        } else if (!joint.InsertAroundBoundaryEdge(pair.edge, id, side == 1)) {
          kLog.Failed("");
          joint.PushBackAroundBoundaryEdge(id);
        }
        inside = true;
      } else {
        endVertex = data.CreateBoundaryVertex(kChainVertex);
        RvBoundaryVertex& next = data.ModifyBoundaryVertex(static_cast<int>(endVertex));
        next.PushBackAroundBoundaryEdge(id);
        _YX_VERTEX* kernelEnd = nullptr;
        if (kernelEdge != nullptr && yx_GetEdgeEndVertex(kernelEdge, &kernelEnd) == 0) next.SetZarVertex(kernelEnd);
        if (inside) {
          // The first of the two fillets to reach a shared stretch makes its edge and records it.
          data.ModifySharedRCurveFilletPairArray()[static_cast<std::size_t>(shared[rangeIndex].second)]
              .SetBoundaryEdgeID(id);
          ++rangeIndex;
          inside = false;
        } else {
          inside = true;
        }
      }
      data.ModifyBoundaryEdge(static_cast<int>(id)).SetConnectedBoundaryVertexID(1, endVertex, data);
      previousVertex = endVertex;
      previousEdge = id;
    }

    // The next piece starts where this one ended.
    piece.points.assign(1, Vec3{});
    data.GetBoundaryVertex(static_cast<int>(previousVertex)).GetCod(piece.points.front().data());
    piece.polyline.Clear();
    const auto& [lastId, lastForward] = chain.back();
    const MhwPolyline& lastPolyline = data.GetBoundaryEdge(static_cast<int>(lastId)).GetPolyline();
    if (lastPolyline.empty()) {
      kLog.Failed("");
    } else {
      piece.polyline.PushBack(lastForward ? lastPolyline.back() : lastPolyline.front());
    }
  }

  if (previousVertex == -1) {
    kLog.Failed("");
  } else {
    fillet.ModifyConnectPoint(1, side).SetBoundaryVertexID(previousVertex);
  }
  fillet.SetRTerminalEdgeIDPairArray(side, chain);
}

}  // namespace mhns::fillet_edges
