// A straight walk across the mesh from a point, recording a point every trace step until something stops it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kUnitTolerance = 1e-12;
/// Sections of the walk's own trace this near to its start section never count as a contact.
constexpr long kOwnTraceGap = 2;

/// Appends the points every `step` of arc length along the segment, after `carried` walked since the last one.
/// @return false as soon as `stopAfterPoint` says so after a point.
template <class Stop>
bool RecordSegment(const Vec3& from, const Vec3& to, double step, double& carried, long triangle,
                   std::vector<double>& points, std::vector<long>& triangles, Stop&& stopAfterPoint) {
  const double length = Distance(from, to);
  const double steps = (length + carried) / step;
  const long count = std::isfinite(steps) ? static_cast<long>(steps) : 0;
  for (long i = 1; i <= count; ++i) {
    const double u = length > 0.0 ? std::clamp((i * step - carried) / length, 0.0, 1.0) : 0.0;
    const Vec3 point = from + u * (to - from);
    points.insert(points.end(), {point.x, point.y, point.z});
    triangles.push_back(triangle);
    if (stopAfterPoint()) return false;
  }
  carried = std::clamp(length + carried - count * step, 0.0, step);
  return true;
}

}  // namespace

bool RvMakeTrace::TraceAndGetPoints(MhwReverseData& data, MhwMultiTriangle& mesh, const double* point, long triangle,
                                    const double* firstDir, const double* secondDir, const SectionLabels& labels,
                                    const TriangleFlags& flags, double maxLength, double minFlatLength, bool stopInFlat,
                                    long traceId, long sectionId, const CurvatureMap& curvature,
                                    const std::set<long long>& /*borderVertices*/,
                                    const std::set<long long>& borderEdges, double flatCurvature, bool fromCentre,
                                    long end, long side, std::vector<double>& points, std::vector<long>& pointTriangles,
                                    std::set<long>& enteredTriangles, bool& reachedTrace, long& reachedTraceId,
                                    long& reachedSectionId, bool& reachedFreeEdge, long& freeEdge,
                                    double* freeEdgePoint, bool& reachedBorderEdge, long& borderEdge,
                                    double* borderEdgePoint, bool& inFlat, long& lastTriangle, double* lastPoint) {
  enteredTriangles = {triangle};
  reachedTrace = reachedFreeEdge = reachedBorderEdge = false;
  if (maxLength < 0.0) return false;
  const double step = data.GetTraceStep();
  if (!(std::isfinite(step) && step > 0.0)) return false;
  // The stored end flags of a trace are read by end and side: refuse others.
  if (traceId != -1 && (end < 0 || end > 1 || (!fromCentre && (side < 0 || side > 1)))) return false;
  Vec3 normal = Cross(Vec3::From(firstDir), Vec3::From(secondDir));
  if (hxVecUnt(kUnitTolerance, normal.data(), normal.data()) != 0) return false;
  tbx::TbmTriangleSet* container = mesh.container();
  const double zeroTolerance = data.GetZeroTol();
  const double shift = data.GetShiftDist();

  // Out of the start triangle.
  lastTriangle = triangle;
  int edgeIndex = -1;
  double ratio = 0.0;
  Vec3 crossing;
  {
    mhns::DisplacedPoints cache;
    if (!mhns::g_FindCrossEdgeForRefDir(mesh, point, normal.data(), static_cast<int>(triangle), firstDir, zeroTolerance,
                                        shift, edgeIndex, ratio, crossing.data(), cache)) {
      return kLog.Failed(nullptr);
    }
  }
  const Vec3 start = Vec3::From(point);
  start.CopyTo(lastPoint);
  double walked = Distance(start, crossing);
  double carried = 0.0;
  RecordSegment(start, crossing, step, carried, lastTriangle, points, pointTriangles, [] { return false; });

  bool firstSegment = true;
  while (true) {
    // Events at the edge just reached.
    if (!firstSegment && inFlat && stopInFlat && walked > minFlatLength) return true;
    firstSegment = false;
    const MhwEdgeP crossed = mesh.edge(edgeIndex);
    std::vector<MhwTriangleP> beside;
    if (!crossed.GetAllTriangle(beside)) return kLog.Failed(nullptr);
    if (beside.size() == 1) {
      reachedFreeEdge = true;
      freeEdge = edgeIndex;
      crossing.CopyTo(freeEdgePoint);
      return true;
    }
    if (borderEdges.contains(edgeIndex)) {
      reachedBorderEdge = true;
      borderEdge = edgeIndex;
      crossing.CopyTo(borderEdgePoint);
      return true;
    }
    if (walked > maxLength) return true;

    // Into the next triangle.
    long next = -1;
    for (const MhwTriangleP& candidate : beside) {
      if (candidate.index() != lastTriangle) next = candidate.index();
    }
    if (next < 0) return false;
    enteredTriangles.insert(next);
    if (traceId != -1 && flags.Has(next)) return true;
    if (const auto label = labels.Find(next)) {
      const long labelTrace = (*label)[0], labelSection = (*label)[1];
      bool contact = false;
      if (traceId == -1 || labelTrace != traceId) {
        contact = labelTrace != -1;
      } else if (std::abs(sectionId - labelSection) > kOwnTraceGap) {
        const Section& section = data.GetTraceArray().at(labelTrace).GetSectionArray().at(labelSection);
        Vec3 centre = section.centre();
        contact = Distance(centre, crossing) < (std::abs(sectionId - labelSection) * step + walked) / 2;
      }
      if (contact) {
        reachedTrace = true;
        reachedTraceId = labelTrace;
        reachedSectionId = labelSection;
      }
    }

    // Out of it, across the edge where the plane leaves it.
    const MhwTriangleP entered = mesh.triangle(next);
    if (!entered.IsValid()) return kLog.Failed(nullptr);
    bool found = false;
    double weight = 0.0;
    Vec3 ends[2];
    MhwEdgeP exit;
    for (const MhwEdgeP& edge : entered.edges()) {
      if (edge.index() == edgeIndex) continue;
      const auto vertices = edge.vertices();
      mhns::DisplacedPoints cache;
      double distances[2];
      for (int k = 0; k < 2; ++k) {
        if (!vertices[k].IsValid()) return kLog.Failed(nullptr);
        if (!mhns::g_GetPointCodAtADistanceFromPlane(container, vertices[k].index(), cache, normal.data(),
                                                     crossing.data(), shift, ends[k].data())) {
          return kLog.Failed(nullptr);
        }
        distances[k] = Dot(ends[k] - crossing, normal);
      }
      if (distances[0] * distances[1] > 0.0) continue;
      if (std::abs(distances[0]) < zeroTolerance || std::abs(distances[1]) < zeroTolerance) {
        return kLog.Failed(nullptr);
      }
      weight = std::abs(distances[0]) / (std::abs(distances[0]) + std::abs(distances[1]));
      exit = edge;
      found = true;
      break;
    }
    if (!found) return kLog.Failed(nullptr);
    const Vec3 previous = crossing;
    previous.CopyTo(lastPoint);
    crossing = (1.0 - weight) * ends[0] + weight * ends[1];
    edgeIndex = exit.index();
    lastTriangle = next;

    // Whether the walk has come into a flat region.
    if (data.IsPartialReverseMode() || end == -1) {
      if (traceId != -1) {
        const MhwReverseData::Trace& trace = data.GetTraceArray().at(traceId);
        inFlat = fromCentre ? trace.EnterPlaneRegionCenter(end) : trace.EnterPlaneRegionTerminal(end, side);
      }
    } else {
      const auto vertices = exit.vertices();
      const auto first = curvature.find(vertices[0].index()), second = curvature.find(vertices[1].index());
      if (first == curvature.end() || second == curvature.end()) return kLog.Failed(nullptr);
      const auto bend = [](const MhwPartition::CurvatureInfo& info) {
        return std::abs(info.GetMaxCurvature()) + std::abs(info.GetMinCurvature());
      };
      if (flatCurvature > (1.0 - weight) * bend(first->second) + weight * bend(second->second)) inFlat = true;
    }

    walked += Distance(previous, crossing);
    if (!RecordSegment(previous, crossing, step, carried, lastTriangle, points, pointTriangles,
                       [&] { return reachedTrace; })) {
      return true;
    }
  }
}
