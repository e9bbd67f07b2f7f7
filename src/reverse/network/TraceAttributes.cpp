// Fillet traces kept in a kernel body, so that a later run can read them back without the mesh stage that made them,
// and a trace made from a curve that lies on the mesh.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "kernel/Memory.h"
#include "kernel/ReverseRecords.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using Trace = MhwReverseData::Trace;
using Section = MhwReverseData::Section;
using PassedPoints = MhwReverseData::PassedPointsOnSection;

/// Samples of a curve without a step of its own.
constexpr long kDefaultDivisions = 10;
/// A curve cut into pieces of the step gives at least this many.
constexpr long kLeastDivisions = 2;
/// How near a sample is snapped to a side or corner of its triangle.
constexpr double kNearestPointSnap = 0.01;

/// The fields of one side of a section in the kernel's widths.
struct SideFields {
  std::vector<std::int32_t> edges;
  std::vector<double> points;
  std::vector<std::int32_t> triangles;
  YxReverseSectionSide view;

  explicit SideFields(const PassedPoints& side) {
    std::vector<long> edgeIds;
    std::vector<_fw_vec> passed;
    std::vector<long> triangleIds;
    long terminalIndex = -1;
    long terminalTriangle = -1;
    _fw_vec terminalPoint{0.0, 0.0, 0.0};
    side.GetAllInfo(edgeIds, passed, triangleIds, terminalIndex, terminalTriangle, terminalPoint, view.onBoundary,
                    view.onSharpEdge, view.lack);
    for (const long edge : edgeIds) edges.push_back(static_cast<std::int32_t>(edge));
    for (const _fw_vec& point : passed) points.insert(points.end(), {point[0], point[1], point[2]});
    for (const long triangle : triangleIds) triangles.push_back(static_cast<std::int32_t>(triangle));
    view.pointCount = static_cast<long>(edges.size());
    view.edges = edges.data();
    view.points = points.data();
    view.triangleCount = static_cast<long>(triangles.size());
    view.triangles = triangles.data();
    view.terminalIndex = static_cast<std::int32_t>(terminalIndex);
    view.terminalTriangle = static_cast<std::int32_t>(terminalTriangle);
    for (int k = 0; k < 3; ++k) view.terminalPoint[k] = terminalPoint[k];
  }
};

/// Frees the arrays of a side that the kernel handed out.
struct SideOut {
  YxReverseSectionSideOut side;
  SideOut(const SideOut&) = delete;
  SideOut() = default;
  ~SideOut() {
    yx_free(&side.edges);
    yx_free(&side.points);
    yx_free(&side.triangles);
  }

  PassedPoints ToPassedPoints() const {
    PassedPoints passed;
    const auto count = static_cast<std::size_t>(std::max(0L, side.pointCount));
    const std::vector<long> edgeIds(side.edges, side.edges + (side.edges ? count : 0));
    std::vector<_fw_vec> points;
    for (std::size_t k = 0; k < count && side.points; ++k) {
      points.push_back({side.points[3 * k], side.points[3 * k + 1], side.points[3 * k + 2]});
    }
    const auto triangleCount = static_cast<std::size_t>(std::max(0L, side.triangleCount));
    const std::vector<long> triangleIds(side.triangles, side.triangles + (side.triangles ? triangleCount : 0));
    const _fw_vec terminal{side.terminalPoint[0], side.terminalPoint[1], side.terminalPoint[2]};
    passed.SetAllInfo(static_cast<long>(edgeIds.size()), edgeIds.data(), points.data(),
                      static_cast<long>(triangleIds.size()), triangleIds.data(), side.terminalIndex,
                      side.terminalTriangle, terminal, side.onBoundary, side.onSharpEdge, side.lack);
    return passed;
  }
};

/// Writes one section. @return the new attribute, or null after a logged failure.
_YX_ATTR* st_WriteSection(_YX_BODY* body, const Section& section) {
  double centre[3];
  double normal[3];
  double direction[3];
  section.GetCenter(centre);
  section.GetPlaneNormal(normal);
  section.GetMinCurvatureDir(direction);
  std::vector<std::int32_t> passedTriangles;
  for (const long long triangle : section.GetPassedTriangle())
    passedTriangles.push_back(static_cast<std::int32_t>(triangle));
  const SideFields side0(section.GetPassedPoints(0));
  const SideFields side1(section.GetPassedPoints(1));
  _YX_ATTR* attribute = nullptr;
  if (yx_CreateReverseSection(body, section.IsExtended(), centre, static_cast<std::int32_t>(section.GetCenterTri()),
                              normal, direction, static_cast<long>(passedTriangles.size()), passedTriangles.data(),
                              side0.view, side1.view, &attribute) != 0) {
    kLog.Failed("yx_CreateReverseSection");
    return nullptr;
  }
  return attribute;
}

/// Reads one section. @return false after a logged failure.
bool st_ReadSection(_YX_BODY* body, _YX_ATTR* attribute, Section& section) {
  bool extended = false;
  double centre[3];
  std::int32_t centreTriangle = -1;
  double normal[3];
  double direction[3];
  KernelArray<std::int32_t> passedTriangles;
  SideOut sides[2];
  if (yx_GetReverseSectionInfo(body, attribute, &extended, centre, &centreTriangle, normal, direction,
                               passedTriangles.countOut(), passedTriangles.out(), &sides[0].side,
                               &sides[1].side) != 0) {
    kLog.Failed("yx_GetReverseSectionInfo");
    return false;
  }
  // The flag is stored for readers of the body; a section read back has no old id and so counts as extended anyway.
  section = Section();
  for (long side = 0; side < 2; ++side) section.SetPassedPoints(side, sides[side].ToPassedPoints());
  section.SetCenter(centre);
  section.SetCenterTri(centreTriangle);
  section.SetPlaneNormal(normal);
  section.SetMinCurvatureDir(direction);
  section.SetPassedTriangle(std::set<long long>(passedTriangles.begin(), passedTriangles.end()));
  return true;
}

/// The smallest index among a point's related triangles or edges; -1 when there is none.
template <class Collect>
long st_SmallestRelated(const MhwPolygonPoint& point, Collect collect) {
  std::set<int> related;
  (point.*collect)(related);
  return related.empty() ? -1 : *related.begin();
}

/// One half of a section across the curve at a sample. @return false when the sample has to be dropped.
bool st_TraceSide(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& centre,
                  const Vec3& planeNormal, const Vec3& direction, double length, PassedPoints& side) {
  MhwPolyline path;
  bool onBoundary = false;
  if (mhns::g_TracePoygonOnSectionPlane(tolerances, mesh, centre, planeNormal.data(), direction.data(), length, path,
                                        onBoundary) != 0) {
    kLog.Failed("g_TracePoygonOnSectionPlane");
    return false;
  }
  for (std::size_t k = 0; k < path.size(); ++k) {
    const MhwPolygonPoint& point = path[k];
    const long triangle = st_SmallestRelated(point, &MhwPolygonPoint::CollectRelatedTriangle);
    if (triangle < 0) return false;
    double xyz[3];
    point.GetPoint(xyz);
    if (k + 1 == path.size()) {
      side.SetTerminalPoint(xyz);
      side.SetTerminalTriangle(triangle);
    } else {
      const long edge = st_SmallestRelated(point, &MhwPolygonPoint::CollectRelatedEdge);
      if (edge < 0) return false;
      side.AddPoint(static_cast<int>(edge), xyz, true);
      side.AddTriangle(triangle);
    }
    if (point.OnBoundary()) {
      side.SetOnBoundary(true);
      side.SetLack(true);
    }
  }
  return true;
}

}  // namespace

long MhwReverseUtil::ConvertTrace2TraceAttr(_YX_BODY* body, const std::vector<MhwReverseData::Trace>& traces) {
  return kLog.Guarded("ConvertTrace2TraceAttr", mhns::kUnexpectedException, [&] {
    for (std::size_t index = 0; index < traces.size(); ++index) {
      const Trace& trace = traces[index];
      if (trace.GetSectionNum() == 0) continue;
      std::vector<_YX_ATTR*> sections;
      for (const Section& section : trace.GetSectionArray()) {
        if (_YX_ATTR* attribute = st_WriteSection(body, section)) sections.push_back(attribute);
      }
      if (sections.empty()) continue;
      const std::int32_t centreFlags[2] = {trace.EnterPlaneRegionCenter(0) ? 1 : 0,
                                           trace.EnterPlaneRegionCenter(1) ? 1 : 0};
      std::int32_t terminalFlags[4];
      for (long end = 0; end < 2; ++end) {
        for (long side = 0; side < 2; ++side)
          terminalFlags[end * 2 + side] = trace.EnterPlaneRegionTerminal(end, side) ? 1 : 0;
      }
      _YX_ATTR* attribute = nullptr;
      if (yx_CreateReverseTrace(body, static_cast<std::int32_t>(index), static_cast<long>(sections.size()),
                                sections.data(), trace.IsConvex(), centreFlags, terminalFlags, &attribute) != 0) {
        kLog.Failed("yx_CreateReverseTrace");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::ConvertTraceAttr2Trace(_YX_BODY* body, std::vector<MhwReverseData::Trace>& traces) {
  return kLog.Guarded("ConvertTraceAttr2Trace", mhns::kUnexpectedException, [&] {
    KernelArray<_YX_ATTR*> attributes;
    if (yx_GetAllReverseTraceInBody(body, attributes.countOut(), attributes.out()) != 0) {
      return kLog.Error("yx_GetAllReverseTraceInBody", 1);
    }
    for (_YX_ATTR* attribute : attributes) {
      std::int32_t index = 0;
      KernelArray<_YX_ATTR*> sectionAttributes;
      std::int32_t convex = 0;
      std::int32_t centreFlags[2] = {0, 0};
      std::int32_t terminalFlags[4] = {0, 0, 0, 0};
      if (yx_GetReverseTraceInfo(body, attribute, &index, sectionAttributes.countOut(), sectionAttributes.out(),
                                 &convex, centreFlags, terminalFlags) != 0) {
        kLog.Failed("yx_GetReverseTraceInfo");
        continue;
      }
      Trace trace;
      trace.SetID(index);
      trace.SetConvex(convex == 1);
      for (_YX_ATTR* sectionAttribute : sectionAttributes) {
        Section section;
        if (st_ReadSection(body, sectionAttribute, section)) trace.AddSectionForward(std::move(section));
      }
      for (long end = 0; end < 2; ++end) {
        trace.SetEnterPlaneRegionCenter(end, centreFlags[end] == 1);
        for (long side = 0; side < 2; ++side) {
          trace.SetEnterPlaneRegionTerminal(end, side, terminalFlags[end * 2 + side] == 1);
        }
      }
      traces.push_back(std::move(trace));
    }
    return 0L;
  });
}

long MhwReverseUtil::DeleteTraceAttrAll(_YX_BODY* body) {
  return kLog.Guarded("DeleteTraceAttrAll", mhns::kUnexpectedException, [&] {
    KernelArray<_YX_ATTR*> sections;
    yx_GetAllReverseSectionInBody(body, sections.countOut(), sections.out());
    for (_YX_ATTR*& section : sections) w3_DeleteAttribute(&section);
    KernelArray<_YX_ATTR*> traces;
    yx_GetAllReverseTraceInBody(body, traces.countOut(), traces.out());
    for (_YX_ATTR*& trace : traces) w3_DeleteAttribute(&trace);
    return 0L;
  });
}

long MhwReverseUtil::MakeOneTraceFromCurve(const double* tolerances, tbx::TbmTriangleSet* mesh, _nw_curv* curve,
                                           long traceId, double step, double width, MhwReverseData::Trace& trace) {
  return kLog.Guarded("MakeOneTraceFromCurve", mhns::kUnexpectedException, [&] {
    MhwNearestPointFinder finder;
    finder.SetTarget(mesh);

    double start = 0.0;
    double end = 1.0;
    MH_CHECKED(gm_GetCurveParamRange, curve, &start, &end);
    long divisions = kDefaultDivisions;
    if (step > tolerances[0]) {
      double length = 0.0;
      MH_CHECKED(nwLenNbs2, tolerances, start, end, curve, &length);
      divisions = std::max(kLeastDivisions, static_cast<long>(length / step));
    }

    std::deque<Section> sections;
    for (long sample = 0; sample <= divisions; ++sample) {
      const double parameter = start + (end - start) * static_cast<double>(sample) / static_cast<double>(divisions);
      Vec3 point;
      Vec3 tangent;
      MH_CHECKED(yx_gtptvc, tolerances, 1, parameter, curve, point, tangent);
      MhwPolygonPoint nearest;
      if (!finder.FindNearestPoint(kNearestPointSnap, point, nearest, nullptr)) {
        kLog.Failed("FindNearestPoint");
        continue;
      }
      double normal[3];
      nearest.GetSimplex().GetNormal(normal);
      const Vec3 across = Cross(Vec3::From(normal), tangent);

      Section section;
      bool placed = true;
      for (long side = 0; side < 2 && placed; ++side) {
        PassedPoints passed;
        placed = st_TraceSide(tolerances, mesh, nearest, tangent, side == 0 ? across : -across, 0.5 * width, passed);
        section.SetPassedPoints(side, passed);
      }
      const long centreTriangle = st_SmallestRelated(nearest, &MhwPolygonPoint::CollectRelatedTriangle);
      if (!placed || centreTriangle < 0) continue;
      double centre[3];
      nearest.GetPoint(centre);
      section.SetCenter(centre);
      section.SetCenterTri(centreTriangle);
      section.SetPlaneNormal(tangent.data());
      section.SetMinCurvatureDir(tangent.data());
      std::set<long long> passedTriangles;
      for (long side = 0; side < 2; ++side) {
        const std::vector<long long>& crossed = section.GetPassedPoints(side).GetPassedTriangleArray();
        passedTriangles.insert(crossed.begin(), crossed.end());
      }
      section.SetPassedTriangle(passedTriangles);
      section.SetOldId(static_cast<long>(sections.size()));
      section.SetOrgId(static_cast<long>(sections.size()));
      sections.push_back(std::move(section));
    }
    trace.SetID(traceId);
    trace.SetSection(sections);
    return 0L;
  });
}
