// The walk of a section's rim on to the free or border edge beyond it, and the connect point found by it.

#include <cmath>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/features/ConnectionSteps.h"
#include "vector/hx.h"

namespace mhns::connect {
namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

constexpr double kUnitTolerance = 1e-12;
/// A walk gives up after this many triangles.
constexpr int kMaxWalkSteps = 100;
/// The walk reaches at least this many trace steps, and at least twice the rim's distance from the centre.
constexpr double kMinWalkSteps = 5.0;
constexpr long kUnset = -30001;

}  // namespace

bool TraceAlongPlaneToBorder(MhwMultiTriangle& mesh, const MhwReverseData& data, const double* start,
                             long long startTriangle, const double* direction, double maxLength, double* reached,
                             long long& lastTriangle, long& freeEdge, long& borderEdge, double* previous) {
  tbx::TbmTriangleSet* container = mesh.container();
  const MhwReverseData::JudgeEdgeBorder& judge = data.GetJudgeEdgeBorder();
  Vec3 normal;
  if (!MhwTriangleP(container, startTriangle).CalcNormal(normal.data())) return false;
  Vec3 planeNormal;
  hxVecNrm(kUnitTolerance, Cross(Vec3::From(direction), normal), planeNormal);

  mhns::DisplacedPoints cache;
  int edge = -1;
  double ratio = 0.0;
  Vec3 current;
  if (!mhns::g_FindCrossEdgeForRefDir(mesh, start, planeNormal.data(), static_cast<int>(startTriangle), direction,
                                      data.GetZeroTol(), data.GetShiftDist(), edge, ratio, current.data(), cache)) {
    return kLog.Failed("g_FindCrossEdgeForRefDir");
  }
  lastTriangle = startTriangle;
  Vec3 before = Vec3::From(start);
  const auto finish = [&](bool free) {
    (free ? freeEdge : borderEdge) = edge;
    current.CopyTo(reached);
    before.CopyTo(previous);
    return true;
  };
  if (container->IsEdgeFree(edge)) return finish(true);
  if (judge.IsEdgeBorder(edge)) return finish(false);
  double length = Length(current - Vec3::From(start));

  for (int step = 0; !judge.IsEdgeBorder(edge); ++step) {
    long long next = -1;
    for (const int triangle : container->TrianglesOfEdge(edge)) {
      if (triangle != lastTriangle) {
        next = triangle;
        break;
      }
    }
    if (next < 0) return finish(true);
    lastTriangle = next;

    bool crossed = false;
    for (const int side : container->SideEdges(next)) {
      if (side == edge) continue;
      const auto ends = container->Ends(side);
      Vec3 points[2];
      for (int k = 0; k < 2; ++k) {
        mhns::DisplacedPoints fresh;
        if (!mhns::g_GetPointCodAtADistanceFromPlane(container, ends[k], fresh, planeNormal.data(), current.data(),
                                                     data.GetShiftDist(), points[k].data())) {
          return kLog.Failed("g_GetPointCodAtADistanceFromPlane");
        }
      }
      const double d0 = Dot(points[0] - current, planeNormal);
      const double d1 = Dot(points[1] - current, planeNormal);
      if (d0 * d1 > 0.0) continue;
      if (std::abs(d0) < data.GetZeroTol() || std::abs(d1) < data.GetZeroTol()) return kLog.Failed("plane on a vertex");
      before = current;
      current = points[0] + std::abs(d0) / (std::abs(d0) + std::abs(d1)) * (points[1] - points[0]);
      edge = side;
      if (container->IsEdgeFree(edge)) return finish(true);
      if (judge.IsEdgeBorder(edge)) return finish(false);
      length += Length(before - current);
      if (length > maxLength) return false;
      crossed = true;
      break;
    }
    if (!crossed) return kLog.Failed("no side crossed");
    if (step + 1 > kMaxWalkSteps) return false;
  }
  return finish(false);
}

void RecalcConnectPointFromSection(MhwReverseData& data, MhwMultiTriangle& mesh, RvConnectPoint& point, int end,
                                   int side, long k, const std::deque<MhwReverseData::Section>& sections, double step) {
  const long inner = end == 0 ? k + 1 : k - 1;
  const long outer = end == 0 ? k - 1 : k + 1;
  const long count = static_cast<long>(sections.size());
  if (k < 0 || k >= count || inner < 0 || inner >= count || outer < 0 || outer >= count) return;
  const MhwReverseData::Section& section = sections[k];
  const MhwReverseData::Section& outward = sections[outer];
  const Vec3 rims[2] = {section.terminalPoint(0), section.terminalPoint(1)};
  const Vec3 centre = section.centre();
  const Vec3 direction = centre - sections[inner].centre();
  const Vec3 across = side == 0 ? rims[1] - rims[0] : rims[0] - rims[1];
  const Vec3 beyond = outward.terminalPoint(side);
  const double maxLength =
      std::max(2.0 * section.GetPassedPoints(side).CalcTotalLength(centre.data()), kMinWalkSteps * step);

  Vec3 reached;
  Vec3 previous;
  long long lastTriangle = kUnset;
  long freeEdge = kUnset;
  long borderEdge = kUnset;
  if (!TraceAlongPlaneToBorder(mesh, data, rims[side].data(), section.GetPassedPoints(side).GetTerminalTriangle(),
                               direction.data(), maxLength, reached.data(), lastTriangle, freeEdge, borderEdge,
                               previous.data())) {
    return;
  }
  // A walk that comes out beyond the outer section's rim takes that rim instead.
  const MhwReverseData::PassedPointsOnSection& outerSide = outward.GetPassedPoints(side);
  const long last = outerSide.GetTerminalIndex();
  if (Dot(reached - beyond, direction) > 0.0 && Dot(reached - beyond, across) > 0.0 && last >= 0) {
    outerSide.GetPassedPoint(last, reached.data());
    if (last >= 1) {
      outerSide.GetPassedPoint(last - 1, previous.data());
    } else {
      previous = outward.centre();
    }
    lastTriangle = outerSide.GetTerminalTriangle();
    int edge = -1;
    outerSide.GetPassedEdge(last, edge);
    if (freeEdge >= 0) {
      freeEdge = edge;
    } else if (borderEdge >= 0) {
      borderEdge = edge;
    } else {
      kLog.Failed("walk reached no edge");
    }
  }
  point.SetPoint(reached.data());
  if (freeEdge >= 0) {
    point.SetFreeEdgeID(freeEdge);
    point.SetOnBoundary(true);
    point.SetOnSharpEdge(false);
  } else if (borderEdge >= 0) {
    point.SetSharpEdgeID(borderEdge);
    point.SetOnBoundary(false);
    point.SetOnSharpEdge(true);
  } else {
    kLog.Failed("walk reached no edge");
  }
  point.SetTriID(static_cast<long>(lastTriangle));
  point.SetPrevPoint(previous.data());
}

}  // namespace mhns::connect
