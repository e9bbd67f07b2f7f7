// Where each long side of a fillet ends: carried past its usable sections to a border, to the trace's connect point
// or to where a neighbouring fillet's trace joins, or ending at its first and last usable sections.

#include <cstddef>
#include <vector>

#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/fillet_edges/RimSteps.h"

namespace mhns::fillet_edges {

namespace {

constexpr LogSource kLog("reverse/MhwFillet");

using Section = MhwReverseData::Section;
using Trace = MhwReverseData::Trace;

Vec3 st_Point(const RvConnectPoint& point) {
  Vec3 xyz;
  point.GetPoint(xyz.data());
  return xyz;
}

/// Appends a connect point on the mesh edge of the border or sharp edge it lies on, or else in its triangle.
void st_PushBackConnectPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, const RvConnectPoint& point,
                             const double* coordinates, MhwPolyline* polyline) {
  MH_VERIFY(polyline != nullptr);
  long code = 0;
  if (point.IsOnBoundary()) {
    code = g_PushBackPolygonPointToPolyline(tolerances, mesh, 1, point.GetFreeEdgeID(), coordinates, *polyline);
  } else if (point.IsOnSharpEdge()) {
    code = g_PushBackPolygonPointToPolyline(tolerances, mesh, 1, point.GetSharpEdgeID(), coordinates, *polyline);
  } else {
    kLog.Failed("");
    code = g_PushBackPolygonPointToPolyline(tolerances, mesh, 2, point.GetTriID(), coordinates, *polyline);
  }
  if (code != 0) kLog.Failed("g_PushBackPolygonPointToPolyline");
}

/// Appends a connect point in its triangle; one that has no parameters there stays off the polyline.
void st_PushBackByTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh, const RvConnectPoint& point,
                           MhwPolyline& polyline) {
  const MhwTriangleP triangle{mesh, point.GetTriID()};
  if (point.GetTriID() < 0 || !triangle.IsValid()) return;
  const Vec3 xyz = st_Point(point);
  double s = 0.0, t = 0.0;
  if (triangle.CalcParam(tolerances[0], xyz.data(), s, t) == 0)
    polyline.PushBack(MhSimplex(triangle), s, t, xyz.data());
}

/// A connect point of the mesh only: at the terminal point of a side of a section, in its triangle.
RvConnectPoint st_SectionCorner(const Section& section, int side) {
  RvConnectPoint corner;
  const MhwReverseData::PassedPointsOnSection& passed = section.GetPassedPoints(side);
  Vec3 point = passed.terminalPoint();
  corner.SetPoint(point.data());
  corner.SetTriID(static_cast<long>(passed.GetTerminalTriangle()));
  return corner;
}

double st_HalfWidth(const Section& section, int side) {
  Vec3 centre = section.centre();
  return section.GetPassedPoints(side).CalcTotalLength(centre.data());
}

/// The trace's extra points beyond a border end, in the given order. @return false when they are not whole points.
bool st_AppendExtraPoints(const double* tolerances, tbx::TbmTriangleSet* mesh, const Trace& trace, int end, int side,
                          bool backwards, SidePiece& piece) {
  const std::vector<double>& coordinates = trace.GetExtraPoints(end, side);
  const std::vector<long>& triangles = trace.GetExtraTriangle(end, side);
  if (coordinates.size() % 3 != 0) return kLog.Failed("");
  const std::size_t count = coordinates.size() / 3;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = backwards ? count - 1 - k : k;
    const double* point = &coordinates[3 * i];
    piece.points.push_back(Vec3::From(point));
    if (i >= triangles.size() ||
        g_PushBackPolygonPointToPolyline(tolerances, mesh, 2, triangles[i], point, piece.polyline) != 0) {
      kLog.Failed("g_PushBackPolygonPointToPolyline");
    }
  }
  return true;
}

bool st_HeldToBorder(bool terminalFlag, const RvConnectPoint& point) {
  return terminalFlag && (point.IsOnBoundary() || point.IsOnSharpEdge());
}

}  // namespace

double PointsLength(const std::vector<Vec3>& points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) length += Distance(points[i - 1], points[i]);
  return length;
}

void AppendSectionPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, const Section& section, int side,
                        SidePiece& piece) {
  const MhwReverseData::PassedPointsOnSection& passed = section.GetPassedPoints(side);
  Vec3 point = passed.terminalPoint();
  piece.points.push_back(point);
  if (g_PushBackPolygonPointToPolyline(tolerances, mesh, 2, static_cast<long>(passed.GetTerminalTriangle()),
                                       point.data(), piece.polyline) != 0) {
    kLog.Failed("g_PushBackPolygonPointToPolyline");
  }
}

namespace {

// In a partial run an end whose corner the fillet already holds keeps it: the trace takes the corner over, the side
// piece starts or ends there, and the corner is flagged as coming from the trace, alike at both ends.
bool KeepPartialCorner(const double* tolerances, MhwReverseData& data, tbx::TbmTriangleSet* mesh, MhwFillet& fillet,
                       int traceId, int terminal, int side, SidePiece& piece, RvConnectPoint& check) {
  if (!data.IsPartialReverseMode() || fillet.GetConnectPoint(terminal, side).GetTriID() < 0) return false;
  const RvConnectPoint corner = fillet.GetConnectPoint(terminal, side);
  data.ModifyTrace(traceId).SetConnectPoint(terminal, side, corner);
  const Vec3 point = st_Point(corner);
  piece.points.push_back(point);
  st_PushBackConnectPoint(tolerances, mesh, corner, point.data(), &piece.polyline);
  fillet.SetConnectPointFromTrace(terminal, side, true);
  check = corner;
  return true;
}

}  // namespace

bool BuildSideStart(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side, const SideRange& range,
                    const Neighbour& neighbour, bool extend, SidePiece& piece, RvConnectPoint& check) {
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const int traceId = static_cast<int>(fillet.GetTraceID());
  const Trace& trace = data.GetTrace(traceId);
  const long firstId = fillet.GetSectionIDInTrace()[static_cast<std::size_t>(range.start)];
  const Section& first = trace.GetSection(static_cast<int>(firstId));

  // A partial run keeps the corner that the fillet already has.
  if (KeepPartialCorner(tolerances, data, mesh, fillet, traceId, 0, side, piece, check)) return true;

  // Out to the border, along the points by which the trace runs on past its first section.
  if (range.startOnBoundary) {
    const RvConnectPoint corner = trace.GetConnectPoint(0, side);
    fillet.SetConnectPointPair(0, side, corner, true);
    const Vec3 point = st_Point(corner);
    piece.points.push_back(point);
    st_PushBackConnectPoint(tolerances, mesh, corner, point.data(), &piece.polyline);
    if (range.start == 0 && !st_AppendExtraPoints(tolerances, mesh, trace, 0, side, true, piece)) return false;
    check = corner;
    return true;
  }

  // To the trace's own connect point, over the sections before the first that are about as wide.
  if (neighbour.useTrace) {
    const RvConnectPoint corner = trace.GetConnectPoint(0, side);
    fillet.SetConnectPointPair(0, side, corner, true);
    check = corner;
    piece.points.push_back(st_Point(corner));
    st_PushBackByTriangle(tolerances, mesh, corner, piece.polyline);
    fillet.SetTerminalExtend(MhwFillet::TERMINAL_BACKWARD, true);
    const long before = trace.GetSectionIDJustBeforeConnectPoint(0, side);
    if (before < 0) {
      kLog.Failed("");
      return true;
    }
    const double widest = st_HalfWidth(first, side);
    for (long id = before + 1; id < firstId; ++id) {
      const Section& section = trace.GetSection(static_cast<int>(id));
      if (st_HalfWidth(section, side) >= kMinHalfWidthShare * widest)
        AppendSectionPoint(tolerances, mesh, section, side, piece);
    }
    return true;
  }

  // Back along the own trace to the section where the neighbour's trace joins it.
  if (neighbour.id >= 0) {
    const MhwFillet& next = data.GetFillet(static_cast<int>(neighbour.id));
    bool valid = false;
    if (!next.ValidateTraceConnectPoint(data, neighbour.terminal, neighbour.side, MhwFillet::TERMINAL_BACKWARD,
                                        static_cast<MhwFillet::SIDE>(side), fillet.GetID(), &valid)) {
      kLog.Failed("");
    }
    const bool held = st_HeldToBorder(fillet.IsBackwardTerminal(), trace.GetConnectPoint(0, side));
    const RvConnectPoint junction =
        data.GetTrace(static_cast<int>(next.GetTraceID())).GetConnectPoint(neighbour.terminal, neighbour.side);
    const long joinAt = junction.GetConnectSectionID();
    if (valid && !held && junction.GetConnectTraceID() == fillet.GetTraceID() && joinAt >= 0 && joinAt < firstId &&
        extend) {
      for (long id = joinAt; id < firstId; ++id) {
        const Section& section = trace.GetSection(static_cast<int>(id));
        AppendSectionPoint(tolerances, mesh, section, side, piece);
        if (id == joinAt) fillet.SetConnectPointPair(0, side, st_SectionCorner(section, side), true);
      }
      check = junction;
      return true;
    }
  }

  const RvConnectPoint corner = st_SectionCorner(first, side);
  fillet.SetConnectPointPair(0, side, corner, true);
  check = corner;
  return true;
}

bool BuildSideEnd(const double* tolerances, MhwReverseData& data, MhwFillet& fillet, int side, const SideRange& range,
                  const Neighbour& neighbour, bool extend, SidePiece& piece, RvConnectPoint& check) {
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  const int traceId = static_cast<int>(fillet.GetTraceID());
  const Trace& trace = data.GetTrace(traceId);
  const std::size_t count = fillet.GetSectionIDInTrace().size();
  const long lastId = fillet.GetSectionIDInTrace()[static_cast<std::size_t>(range.end)];
  const Section& last = trace.GetSection(static_cast<int>(lastId));

  if (KeepPartialCorner(tolerances, data, mesh, fillet, traceId, 1, side, piece, check)) return true;

  if (range.endOnBoundary) {
    const RvConnectPoint corner = trace.GetConnectPoint(1, side);
    if (static_cast<std::size_t>(range.end) + 1 == count &&
        !st_AppendExtraPoints(tolerances, mesh, trace, 1, side, false, piece)) {
      return false;
    }
    fillet.SetConnectPointPair(1, side, corner, true);
    const Vec3 point = st_Point(corner);
    piece.points.push_back(point);
    st_PushBackConnectPoint(tolerances, mesh, corner, point.data(), &piece.polyline);
    check = corner;
    return true;
  }

  if (neighbour.useTrace) {
    const long before = trace.GetSectionIDJustBeforeConnectPoint(1, side);
    if (before < 0) {
      kLog.Failed("");
    } else {
      const double widest = st_HalfWidth(last, side);
      for (long id = lastId + 1; id < before; ++id) {
        const Section& section = trace.GetSection(static_cast<int>(id));
        if (st_HalfWidth(section, side) >= kMinHalfWidthShare * widest)
          AppendSectionPoint(tolerances, mesh, section, side, piece);
      }
    }
    const RvConnectPoint corner = trace.GetConnectPoint(1, side);
    fillet.SetConnectPointPair(1, side, corner, true);
    check = corner;
    piece.points.push_back(st_Point(corner));
    st_PushBackByTriangle(tolerances, mesh, corner, piece.polyline);
    fillet.SetTerminalExtend(MhwFillet::TERMINAL_FORWARD, true);
    return true;
  }

  if (neighbour.id >= 0) {
    const MhwFillet& next = data.GetFillet(static_cast<int>(neighbour.id));
    bool valid = false;
    if (!next.ValidateTraceConnectPoint(data, neighbour.terminal, neighbour.side, MhwFillet::TERMINAL_FORWARD,
                                        static_cast<MhwFillet::SIDE>(side), fillet.GetID(), &valid)) {
      kLog.Failed("");
    }
    const bool held = st_HeldToBorder(fillet.IsForwardTerminal(), trace.GetConnectPoint(1, side));
    const RvConnectPoint junction =
        data.GetTrace(static_cast<int>(next.GetTraceID())).GetConnectPoint(neighbour.terminal, neighbour.side);
    const long joinAt = junction.GetConnectSectionID();
    if (valid && !held && junction.GetConnectTraceID() == fillet.GetTraceID() && lastId < joinAt && extend &&
        joinAt < trace.GetSectionNum()) {
      for (long id = lastId + 1; id <= joinAt; ++id) {
        const Section& section = trace.GetSection(static_cast<int>(id));
        AppendSectionPoint(tolerances, mesh, section, side, piece);
        if (id == joinAt) fillet.SetConnectPointPair(1, side, st_SectionCorner(section, side), true);
      }
      check = junction;
      return true;
    }
  }

  const RvConnectPoint corner = st_SectionCorner(last, side);
  fillet.SetConnectPointPair(1, side, corner, false);
  check = corner;
  return true;
}

}  // namespace mhns::fillet_edges
