// Completing the placed sections of a fillet at both of its ends: the trace rarely reaches them, the two sides end at
// different places, and the front edges may bulge beyond the last section.

#include <cmath>

#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// About one section in this many trace steps of the fillet's width takes part in the surface.
constexpr double kWidthStepsPerUsedSection = 6.0;
constexpr int kLongestSelectionStep = 10;

/// How far the plane of an end section may turn off the trace's so that it runs through the end vertices of both
/// sides: a round cut that far off its cross-section is stretched across by half a per cent, where a plane that
/// misses the other side's end leaves that side short, to be carried on by a second section or a prolongation of
/// the other side past the corner in which the fillet ends.
constexpr double kEndPlaneTurnDegrees = 6.0;

/// Within this share of the trace step of the end section, where the trace's own sections are a whole step apart, the
/// section that reaches the front edges takes the end section's place: the cubic skin through two such near curves
/// would bend sharply between them at the least difference of their shapes.
constexpr double kNearSectionShareOfStep = 0.5;

using SideFlags = std::vector<bool>;

const ZarEdgeSequence& st_Side(const ZarEdgeSequence& side0, const ZarEdgeSequence& side1, long side) {
  return side == 0 ? side0 : side1;
}

SectionInfo& st_TerminalSection(SectionInfoQueue& sections, long terminal) {
  return terminal == 0 ? sections.front() : sections.back();
}

void st_ReplaceTerminal(SectionInfoQueue& sections, long terminal, const SectionInfo& section) {
  if (terminal == 0) {
    sections.pop_front();
    sections.push_front(section);
  } else {
    sections.pop_back();
    sections.push_back(section);
  }
}

void st_AddAtTerminal(SectionInfoQueue& sections, long terminal, const SectionInfo& section) {
  if (terminal == 0) {
    sections.push_front(section);
  } else {
    sections.push_back(section);
  }
}

/// A section between two given side points, moved with them from `terminal` and otherwise like a section that the
/// trace did not give.
SectionInfo st_MovedSection(const SectionInfo& terminal, const SectionInfo::SidePoint& point0,
                            const SectionInfo::SidePoint& point1) {
  SectionInfo moved;
  moved.m_azSidePoint[0] = point0;
  moved.m_azSidePoint[1] = point1;
  const Vec3 shift = 0.5 * ((Vec3::From(point0.m_adPoint) - Vec3::From(terminal.m_azSidePoint[0].m_adPoint)) +
                            (Vec3::From(point1.m_adPoint) - Vec3::From(terminal.m_azSidePoint[1].m_adPoint)));
  (Vec3::From(terminal.m_adCenter) + shift).CopyTo(moved.m_adCenter);
  std::copy_n(terminal.m_adPlaneNormal, 3, moved.m_adPlaneNormal);
  moved.m_dAngle = 0.0;
  moved.m_dRadius = 0.0;
  moved.m_bUse = true;
  moved.m_dLengthRatio = 0.0;
  return moved;
}

/// The side point at the end vertex of a side at a terminal.
/// @return 0; 1 when the vertex has no position; 2 when the length fails.
long st_SidePointAtEndVertex(const double* tolerances, const ZarEdgeSequence& side, long terminal,
                             SectionInfo::SidePoint* point) {
  const long last = side.CountEdge() - 1;
  const bool forward = side.GetDirectedEdge(terminal == 0 ? 0 : last).m_dir == YX_DIR_FORWARD;
  point->m_iEdgeId = terminal == 0 ? 0 : last;
  point->m_dParam = terminal == 0 ? (forward ? 0.0 : 1.0) : (forward ? 1.0 : 0.0);
  point->m_dLength = 0.0;
  if (terminal != 0) {
    if (const long code =
            st_GetLengthFromStart(tolerances, side, {}, point->m_iEdgeId, point->m_dParam, &point->m_dLength)) {
      kLog.FailedWith(code, "st_GetLengthFromStart");
      return 2;
    }
  }
  const _YX_VERTEX* vertex = terminal == 0 ? side.GetStartVertex() : side.GetEndVertex();
  if (yx_GetVertexGeometry(vertex, point->m_adPoint) != 0) return kLog.Error("yx_GetVertexGeometry", 1);
  point->m_bHasNormal = false;
  return 0;
}

/// The remaining lengths of both side points of a section to the start (`fromEnd` 0) or the end of their sides,
/// which side has farther to go, and how far each point lies from its edge's curve.
/// @return 0; 1 when a length fails; 2 or 3 when a curve cannot be read; 99 after an exception.
long st_PrepareSectionInfoLengthData(const double* tolerances, const SectionInfo& section, const ZarEdgeSequence& side0,
                                     const ZarEdgeSequence& side1, long fromEnd, long* longSide, long* shortSide,
                                     double* remaining, double* gaps) {
  return kLog.Guarded("st_PrepareSectionInfoLengthData", 99L, [&] {
    for (long s = 0; s < 2; ++s) {
      const SectionInfo::SidePoint& point = section.m_azSidePoint[s];
      if (fromEnd == 0) {
        remaining[s] = point.m_dLength;
      } else if (point.m_iEdgeId < 0) {
        kLog.Failed("st_GetLengthFromEnd");
        return 1L;
      } else if (const long code = st_GetLengthFromEnd(tolerances, st_Side(side0, side1, s), point.m_iEdgeId,
                                                       point.m_dParam, &remaining[s])) {
        kLog.FailedWith(code, "st_GetLengthFromEnd");
        return 1L;
      }
      if (!gaps) continue;
      if (!kLog.Assert(point.m_iEdgeId >= 0)) {
        gaps[s] = 0.0;
        continue;
      }
      _nw_curv* curve = nullptr;
      if (const long code =
              yx_GetEdgeGeometryPtr(st_Side(side0, side1, s).GetDirectedEdge(point.m_iEdgeId).GetEdge(), &curve)) {
        kLog.Push("st_PrepareSectionInfoLengthData", code, "yx_GetEdgeGeometryPtr");
        return 2L;
      }
      Vec3 onCurve{};
      if (const long code = nwGtPtVc(tolerances, 0, point.m_dParam, curve, onCurve.data())) {
        kLog.Push("st_PrepareSectionInfoLengthData", code, "nwGtPtVc");
        return 3L;
      }
      gaps[s] = Distance(onCurve, Vec3::From(point.m_adPoint));
    }
    *longSide = remaining[0] > remaining[1] ? 0 : 1;
    *shortSide = 1 - *longSide;
    return 0L;
  });
}

/// A cubic that prolongs side `side` from the section's point on it to `target`, leaving the side tangent to the face
/// beside it and arriving along `targetTangent`.
/// @return 0; 1 to 6 when a step fails; 99 after an exception, also when the section's point is not on an edge.
long st_CalcExtendCurve(const double* tolerances, const ZarEdgeSequence* sides, const SideFlags* flags, long side,
                        long terminal, const SectionInfo& section, const double* target, const double* targetTangent,
                        tbx::TbmAutoNwCurvPtr* extension) {
  return kLog.Guarded("st_CalcExtendCurve", 99L, [&] {
    const SectionInfo::SidePoint& from = section.m_azSidePoint[side];
    MH_VERIFY(0 <= section.m_azSidePoint[side].m_iEdgeId);
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(sides[side].GetDirectedEdge(from.m_iEdgeId).GetEdge(), &curve) != 0) {
      return kLog.Error("yx_GetEdgeGeometryPtr", 1);
    }
    Vec3 point{}, derivative{};
    if (yx_gtptvc(tolerances, 1, from.m_dParam, curve, point.data(), derivative.data()) != 0) {
      return kLog.Error("yx_gtptvc", 2);
    }
    Vec3 leave{}, arrive{};
    hxVecNrm(tolerances[1], derivative.data(), leave.data());
    hxVecNrm(tolerances[1], targetTangent, arrive.data());
    // Both are turned into the running direction of the fillet: towards the start, the target lies behind.
    const Vec3 toTarget = Vec3::From(target) - point;
    for (Vec3* tangent : {&leave, &arrive}) {
      const double along = Dot(toTarget, *tangent);
      if (terminal == 0 ? along > 0 : along < 0) *tangent = -*tangent;
    }

    bool found = false;
    Vec3 faceNormal{};
    if (const long code = st_GetSurfaceNormalAtSectionTerminal(tolerances, sides[0], sides[1], flags[0], flags[1],
                                                               section, side, &found, faceNormal.data())) {
      kLog.FailedWith(code, "st_GetSurfaceNormalAtSectionTerminal");
      return 3L;
    }
    if (found) {
      const Vec3 origin{};
      Vec3 inPlane{};
      if (const long code = yx_PntProjPln(leave.data(), origin.data(), faceNormal.data(), inPlane.data(), nullptr)) {
        kLog.FailedWith(code, "yx_PntProjPln");
        return 5L;
      }
      if (const long code = hxVecUnt(tolerances[1], inPlane.data(), leave.data())) {
        kLog.FailedWith(code, "hxVecUnt");
        return 6L;
      }
    }

    const long code = terminal == 0 ? st_Interpolate2PointsByCubicCurve(tolerances, target, point.data(), arrive.data(),
                                                                        leave.data(), extension->Out())
                                    : st_Interpolate2PointsByCubicCurve(tolerances, point.data(), target, leave.data(),
                                                                        arrive.data(), extension->Out());
    if (code != 0) {
      kLog.FailedWith(code, "st_Interpolate2PointsByCubicCurve");
      return 4L;
    }
    return 0L;
  });
}

/// How far the control points of an edge's curve rise above a plane, and 0 when none does or without a normal.
/// @return 0; 1, 2, 10 when the curve cannot be read; 99 after an exception.
long st_CalcEdgeHeightOverPlane(const double* tolerances, const _YX_EDGE* edge, const double* planePoint,
                                const double* planeNormal, double* height) {
  return kLog.Guarded("st_CalcEdgeHeightOverPlane", 99L, [&] {
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
      kLog.Push("st_CalcEdgeHeightOverPlane", code, "yx_GetEdgeGeometryPtr");
      return 1L;
    }
    int count = 0;
    if (const long code = yc_GetNbcNumCpt(curve, &count)) {
      kLog.Push("st_CalcEdgeHeightOverPlane", code, "yc_GetNbcNumCpt");
      return 2L;
    }
    double highest = 0.0;
    for (int i = 0; i < count; ++i) {
      Vec3 point{};
      if (const long code = yc_GetNbcCptOrd(tolerances[1], curve, i, point.data())) {
        kLog.Push("st_CalcEdgeHeightOverPlane", code, "yc_GetNbcCptOrd");
        return 10L;
      }
      const double rise = planeNormal ? Dot(point - Vec3::From(planePoint), Vec3::From(planeNormal)) : 0.0;
      highest = std::max(highest, rise);
    }
    if (height) *height = highest;
    return 0L;
  });
}

/// The largest height of the sequence's edges over a plane; edges that cannot be measured are passed over.
long st_CalcEdgeSequenceHeightOverPlane(const double* tolerances, const ZarEdgeSequence& edges,
                                        const double* planePoint, const double* planeNormal, double* height) {
  return kLog.Guarded("st_CalcEdgeSequenceHeightOverPlane", 99L, [&] {
    double highest = 0.0;
    for (const ZarEdgeDir& directed : edges) {
      double edgeHeight = 0.0;
      if (const long code =
              st_CalcEdgeHeightOverPlane(tolerances, directed.GetEdge(), planePoint, planeNormal, &edgeHeight)) {
        kLog.Clear(MH_LOG_WARNING, "st_CalcEdgeSequenceHeightOverPlane", code, "st_CalcEdgeHeightOverPlane");
        continue;
      }
      highest = std::max(highest, edgeHeight);
    }
    if (height) *height = highest;
    return 0L;
  });
}

/// The plane normal of the terminal section turned, by the least angle and at most `kEndPlaneTurnDegrees`, so that a
/// plane through the short side's end vertex holds the long side's end vertex too; as it is where that asks for more,
/// or where the long side's end vertex cannot be read.
Vec3 st_EndPlaneNormal(const double* tolerances, const SectionInfo& end, const ZarEdgeSequence& longEdges,
                       long terminal, const Vec3& shortEnd) {
  const Vec3 normal = Vec3::From(end.m_adPlaneNormal);
  SectionInfo::SidePoint longEnd;
  if (st_SidePointAtEndVertex(tolerances, longEdges, terminal, &longEnd) != 0) return normal;
  const Vec3 across = Vec3::From(longEnd.m_adPoint) - shortEnd;
  const double length = Length(across);
  if (length <= tolerances[0]) return normal;
  const Vec3 unitAcross = (1.0 / length) * across;
  const double off = Dot(normal, unitAcross);
  if (std::abs(off) > std::sin(ToRadians(kEndPlaneTurnDegrees))) return normal;
  return Normalized(normal - off * unitAcross);
}

/// Makes the terminal section reach the end vertex of the side that ends first there, in a plane that takes in the
/// other side's end vertex where it turns little for it.
long st_AddSectionInfoAtShortSideTerminal(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, long terminal, SectionInfoQueue& sections) {
  return kLog.Guarded("st_AddSectionInfoAtShortSideTerminal", 99L, [&] {
    SectionInfo& end = st_TerminalSection(sections, terminal);
    long longSide = 1, shortSide = 0;
    double remaining[2] = {0.0, 0.0}, gaps[2] = {0.0, 0.0};
    if (const long code = st_PrepareSectionInfoLengthData(tolerances, end, side0, side1, terminal, &longSide,
                                                          &shortSide, remaining, gaps)) {
      kLog.Clear(MH_LOG_ERROR, "st_AddSectionInfoAtShortSideTerminal", code, "st_PrepareSectionInfoLengthData");
      return 2L;
    }
    if (remaining[shortSide] < tolerances[0] && gaps[shortSide] < tolerances[0]) {
      end.m_bUse = true;
      return 0L;
    }

    SectionInfo::SidePoint points[2];
    SectionInfo::SidePoint& onShort = points[shortSide];
    if (const long code = st_SidePointAtEndVertex(tolerances, st_Side(side0, side1, shortSide), terminal, &onShort)) {
      return code == 1 ? 1L : 4L;
    }
    SectionInfo::SidePoint& onLong = points[longSide];
    const ZarEdgeSequence& longEdges = st_Side(side0, side1, longSide);
    const Vec3 planeNormal = st_EndPlaneNormal(tolerances, end, longEdges, terminal, Vec3::From(onShort.m_adPoint));
    bool found = false;
    if (const long code = st_CalcIntersectionBetweenEdgesAndPlane(
            tolerances, dTol, longEdges, {}, onShort.m_adPoint, planeNormal.data(),
            end.m_azSidePoint[longSide].m_adPoint, &found, &onLong.m_iEdgeId, &onLong.m_dParam, onLong.m_adPoint)) {
      kLog.FailedWith(code, "st_CalcIntersectionBetweenEdgesAndPlane");
      return 2L;
    }
    if (!found) {
      kLog.Warning("No intersection point found for section");
      return 3L;
    }
    if (const long code =
            st_GetLengthFromStart(tolerances, longEdges, {}, onLong.m_iEdgeId, onLong.m_dParam, &onLong.m_dLength)) {
      kLog.FailedWith(code, "st_GetLengthFromStart");
      return 4L;
    }
    onLong.m_bHasNormal = false;
    SectionInfo moved = st_MovedSection(end, points[0], points[1]);
    planeNormal.CopyTo(moved.m_adPlaneNormal);
    st_ReplaceTerminal(sections, terminal, moved);
    return 0L;
  });
}

/// Makes the terminal section reach the end vertex of the side that goes on farther, prolonging the other side.
long st_AddSectionInfoAtLongSideTerminal(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                                         const ZarEdgeSequence& side1, const SideFlags& flags0, const SideFlags& flags1,
                                         long terminal, SectionInfoQueue& sections, tbx::TbmAutoNwCurvPtr* extension0,
                                         tbx::TbmAutoNwCurvPtr* extension1) {
  return kLog.Guarded("st_AddSectionInfoAtLongSideTerminal", 99L, [&] {
    const SectionInfo end = st_TerminalSection(sections, terminal);
    long longSide = 1, shortSide = 0;
    double remaining[2] = {0.0, 0.0}, gaps[2] = {0.0, 0.0};
    if (const long code = st_PrepareSectionInfoLengthData(tolerances, end, side0, side1, terminal, &longSide,
                                                          &shortSide, remaining, gaps)) {
      kLog.Clear(MH_LOG_ERROR, "st_AddSectionInfoAtLongSideTerminal", code, "st_PrepareSectionInfoLengthData");
      return 2L;
    }
    const double beyond = remaining[longSide];
    const bool replace = beyond < dTol;
    if (replace) {
      st_TerminalSection(sections, terminal).m_bUse = true;
      if (beyond < tolerances[0] && gaps[longSide] < tolerances[0]) return 0L;
    }

    SectionInfo::SidePoint points[2];
    SectionInfo::SidePoint& onLong = points[longSide];
    if (const long code = st_SidePointAtEndVertex(tolerances, st_Side(side0, side1, longSide), terminal, &onLong)) {
      return code;
    }
    SectionInfo::SidePoint& onShort = points[shortSide];
    const SectionInfo::SidePoint& shortEnd = end.m_azSidePoint[shortSide];
    const Vec3 shift = Vec3::From(onLong.m_adPoint) - Vec3::From(end.m_azSidePoint[longSide].m_adPoint);
    (Vec3::From(shortEnd.m_adPoint) + shift).CopyTo(onShort.m_adPoint);
    onShort.m_dLength = terminal == 0 ? shortEnd.m_dLength - beyond : shortEnd.m_dLength + beyond;
    onShort.m_iEdgeId = terminal == 0 ? -1 : -2;
    onShort.m_dParam = terminal == 0 ? 0.0 : 1.0;
    onShort.m_bHasNormal = false;
    const SectionInfo added = st_MovedSection(end, points[0], points[1]);

    Vec3 tangent{};
    if (const long code = st_Side(side0, side1, longSide).GetTerminalTangentDir(tolerances, terminal, tangent.data())) {
      kLog.Push("st_AddSectionInfoAtLongSideTerminal", code, "GetTerminalTangentDir");
      return 20L;
    }
    const ZarEdgeSequence sides[2] = {side0, side1};
    const SideFlags flags[2] = {flags0, flags1};
    tbx::TbmAutoNwCurvPtr& extension = shortSide == 0 ? *extension0 : *extension1;
    if (const long code = st_CalcExtendCurve(tolerances, sides, flags, shortSide, terminal, end, onShort.m_adPoint,
                                             tangent.data(), &extension)) {
      kLog.FailedWith(code, "st_CalcExtendCurve");
      return 21L;
    }
    if (replace) {
      st_ReplaceTerminal(sections, terminal, added);
    } else {
      st_AddAtTerminal(sections, terminal, added);
    }
    return 0L;
  });
}

/// Adds a section beyond the terminal one where the front edges rise above its plane, both sides prolonged to it; it
/// takes the terminal one's place where it lies near beside it.
long st_AddSectionInfoByFTermEdgeAtTerminal(const double* tolerances, double dTol, double traceStep,
                                            const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                                            const SideFlags& flags0, const SideFlags& flags1,
                                            const ZarEdgeSequence* frontEdges, long terminal,
                                            SectionInfoQueue& sections, tbx::TbmAutoNwCurvPtr* extension0,
                                            tbx::TbmAutoNwCurvPtr* extension1) {
  const char* const kName = "st_AddSectionInfoByFTermEdgeAtTerminal";
  return kLog.Guarded(kName, 99L, [&] {
    extension0->Reset();
    extension1->Reset();
    if (!frontEdges || sections.size() < 2) return 0L;

    const SectionInfo& end = st_TerminalSection(sections, terminal);
    const SectionInfo& neighbour = terminal == 0 ? sections[1] : sections[sections.size() - 2];
    Vec3 outward = Vec3::From(end.m_adPlaneNormal);
    if (Dot(outward, Vec3::From(end.m_adCenter) - Vec3::From(neighbour.m_adCenter)) < 0) outward = -outward;

    double height = 0.0;
    if (const long code = st_CalcEdgeSequenceHeightOverPlane(tolerances, frontEdges[terminal], end.m_adCenter,
                                                             outward.data(), &height)) {
      kLog.Clear(MH_LOG_WARNING, kName, code, "st_CalcEdgeSequenceHeightOverPlane");
      height = 0.0;
    }
    if (height < dTol) return 0L;

    SectionInfo beyond = end;
    (Vec3::From(end.m_adCenter) + height * outward).CopyTo(beyond.m_adCenter);
    beyond.m_bUse = true;
    for (int s = 0; s < 2; ++s) {
      SectionInfo::SidePoint& point = beyond.m_azSidePoint[s];
      point.m_dLength = terminal == 0 ? point.m_dLength - height : point.m_dLength + height;
      point.m_iEdgeId = terminal == 0 ? -1 : -2;
      point.m_dParam = terminal == 0 ? 0.0 : 1.0;
      (Vec3::From(point.m_adPoint) + height * outward).CopyTo(point.m_adPoint);
      point.m_bHasNormal = false;
    }

    const ZarEdgeSequence sides[2] = {side0, side1};
    const SideFlags flags[2] = {flags0, flags1};
    tbx::TbmAutoNwCurvPtr* extensions[2] = {extension0, extension1};
    const long count = static_cast<long>(sections.size());
    for (int s = 0; s < 2; ++s) {
      long onEdge = -1;
      for (long k = 0; k < count; ++k) {
        const long index = terminal == 0 ? k : count - 1 - k;
        if (sections[index].m_azSidePoint[s].m_iEdgeId >= 0) {
          onEdge = index;
          break;
        }
      }
      if (onEdge < 0) {
        kLog.Push(kName, 0, "iSectionWithEdge is not found.");
        return terminal == 0 ? 10L : 11L;
      }
      if (const long code = st_CalcExtendCurve(tolerances, sides, flags, s, terminal, sections[onEdge],
                                               beyond.m_azSidePoint[s].m_adPoint, outward.data(), extensions[s])) {
        kLog.Push(kName, code, "st_CalcExtendCurve");
        return 21L;
      }
      MH_VERIFY(!!extensions[s]->Get());
    }

    // Near the end section, the one beyond takes its place; otherwise the end section's side points that lie off the
    // mesh edges move onto the new curves, and the one beyond is added after it.
    if (height < kNearSectionShareOfStep * traceStep) {
      st_TerminalSection(sections, terminal) = beyond;
      return 0L;
    }
    SectionInfo moved = end;
    for (int s = 0; s < 2; ++s) {
      SectionInfo::SidePoint& point = moved.m_azSidePoint[s];
      if (point.m_iEdgeId >= 0) continue;
      double parameter = 0.0;
      Vec3 onCurve{};
      if (st_CalcIntCurveAndPlane(tolerances, extensions[s]->Get(), end.m_azSidePoint[s].m_adPoint, end.m_adPlaneNormal,
                                  &parameter, onCurve.data()) != 0) {
        kLog.Clear(MH_LOG_WARNING, kName, 0, "st_CalcIntCurveAndPlane");
        double distance = 0.0;
        if (const long code =
                nwCvPrp0(extensions[s]->Get(), end.m_azSidePoint[s].m_adPoint, onCurve.data(), &parameter, &distance)) {
          kLog.Push(kName, code, "nwCvPrp0");
          return 22L;
        }
      }
      point.m_dParam = parameter;
      onCurve.CopyTo(point.m_adPoint);
    }
    st_TerminalSection(sections, terminal) = moved;
    st_AddAtTerminal(sections, terminal, beyond);
    return 0L;
  });
}

/// Each section's position along the fillet, from the mean of its two side lengths. False when the sections do not
/// advance along the sides at all, where the positions would have no meaning.
bool st_CalcSectionInfoLengthRatio(const double* tolerances, SectionInfoQueue& sections) {
  const SectionInfo& first = sections.front();
  const auto advance = [&](const SectionInfo& section) {
    return 0.5 * ((section.m_azSidePoint[0].m_dLength - first.m_azSidePoint[0].m_dLength) +
                  (section.m_azSidePoint[1].m_dLength - first.m_azSidePoint[1].m_dLength));
  };
  const double total = advance(sections.back());
  if (!(total > tolerances[0])) return false;
  for (std::size_t j = 1; j < sections.size(); ++j) sections[j].m_dLengthRatio = advance(sections[j]) / total;
  sections.front().m_dLengthRatio = 0.0;
  return true;
}

/// Every how many sections one takes part in the surface.
long st_SelectionStep(double averageWidth, double traceStep) {
  const double quotient = averageWidth / traceStep / kWidthStepsPerUsedSection + 0.5;
  if (!(quotient >= 1.0)) return 1;
  if (quotient >= kLongestSelectionStep) return kLongestSelectionStep;
  return static_cast<long>(quotient);
}

}  // namespace

long st_RefineSectionInfo(const double* tolerances, double dTol, double traceStep, double averageWidth,
                          const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                          const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                          const ZarEdgeSequence* frontEdges, const std::vector<SectionInfo>& placed,
                          ExtensionCurves& extensions, SectionInfoQueue* sections, bool* fitToEdges) {
  const char* const kName = "st_RefineSectionInfo";
  return kLog.Guarded(kName, 99L, [&] {
    if (fitToEdges) *fitToEdges = false;
    if (placed.empty()) {
      kLog.Failed("Not enough section info");
      return 3L;
    }

    // Sections that run backwards along either side are dropped.
    sections->push_back(placed.front());
    for (std::size_t i = 1; i < placed.size(); ++i) {
      const SectionInfo& last = sections->back();
      const SectionInfo& next = placed[i];
      if (next.m_azSidePoint[0].m_dLength < last.m_azSidePoint[0].m_dLength ||
          next.m_azSidePoint[1].m_dLength < last.m_azSidePoint[1].m_dLength) {
        continue;
      }
      sections->push_back(next);
    }
    if (sections->size() < 2) {
      kLog.Failed("Not enough section info");
      return 3L;
    }

    ScopedSideCache cache;
    tbx::TbmAutoNwCurvPtr curves[4];
    for (long terminal = 0; terminal < 2; ++terminal) {
      if (const long code = st_AddSectionInfoAtShortSideTerminal(tolerances, dTol, side0, side1, terminal, *sections)) {
        kLog.Clear(MH_LOG_ERROR, kName, code, "st_AddSectionInfoAtShortSideTerminal");
        return 4L;
      }
      if (const long code =
              st_AddSectionInfoAtLongSideTerminal(tolerances, dTol, side0, side1, borderFlags0, borderFlags1, terminal,
                                                  *sections, &curves[2 * terminal], &curves[2 * terminal + 1])) {
        kLog.Clear(MH_LOG_ERROR, kName, code, "st_AddSectionInfoAtLongSideTerminal");
        return 5L;
      }
      if (!frontEdges) continue;
      tbx::TbmAutoNwCurvPtr grown[2];
      if (const long code = st_AddSectionInfoByFTermEdgeAtTerminal(tolerances, dTol, traceStep, side0, side1,
                                                                   borderFlags0, borderFlags1, frontEdges, terminal,
                                                                   *sections, &grown[0], &grown[1])) {
        kLog.Clear(MH_LOG_ERROR, kName, code, "st_AddSectionInfoByFTermEdgeAtTerminal");
        return 6L;
      }
      bool replaced = false;
      for (int s = 0; s < 2; ++s) {
        if (!grown[s]) continue;
        curves[2 * terminal + s] = std::move(grown[s]);
        replaced = true;
      }
      if (replaced && fitToEdges && frontEdges[terminal].CountEdge() > 1) *fitToEdges = true;
    }

    if (!st_CalcSectionInfoLengthRatio(tolerances, *sections)) {
      kLog.Failed("Not enough section info");
      return 3L;
    }
    for (int k = 0; k < 4; ++k) extensions[k] = std::move(curves[k]);

    const std::size_t step = static_cast<std::size_t>(st_SelectionStep(averageWidth, traceStep));
    for (std::size_t i = 0; i < sections->size(); i += step) (*sections)[i].m_bUse = true;
    return 0L;
  });
}

}  // namespace mhns::fillet
