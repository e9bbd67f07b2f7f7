// Points of a region's mesh that carry its shape for the implicit surface: the vertices locally farthest from the
// mesh's border, and points on intermediate contour lines of a field that rises from the border to one of them.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhMeshParameterizer.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/filling/LoopFaces.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

/// Numbers the contour files written in this process.
long g_contourFileCount = 0;

}  // namespace

std::vector<long long> st_GetAllNeighborVtx(tbx::TbmTriangleSet* mesh, long long vertex) {
  return kLog.Guarded("st_GetAllNeighborVtx", std::vector<long long>{}, [&] {
    std::vector<long long> neighbours;
    const MhwVertexP centre(mesh, static_cast<int>(vertex));
    if (!centre.IsValid()) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !bOk");
    for (const MhwEdgeP edge : centre.edges()) {
      const std::array<MhwVertexP, 2> ends = edge.vertices();
      if (ends[0].index() == vertex) {
        neighbours.push_back(ends[1].index());
      } else if (ends[1].index() == vertex) {
        neighbours.push_back(ends[0].index());
      } else {
        kLog.Clear(MH_LOG_WARNING, "st_GetAllNeighborVtx", 0, "missing current vertex");
      }
    }
    return neighbours;
  });
}

Vec3 st_GetVertexPoint(tbx::TbmTriangleSet* mesh, long long vertex) {
  const MhwVertexP point(mesh, static_cast<int>(vertex));
  if (!point.IsValid()) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !bOk");
  return point.point();
}

long st_CollectPointsFarFromFreeEdge(double leastDistance, tbx::TbmTriangleSet* mesh,
                                     std::multimap<double, long long>* farPoints) {
  return kLog.Guarded("st_CollectPointsFarFromFreeEdge", mhns::kUnexpectedException, [&]() -> long {
    if (!mesh) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzTriSet != NULL");
    if (!farPoints) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzDistToVtxId != NULL");
    farPoints->clear();

    // The front, in ascending distance. A vertex that improves goes in front of those at the same distance; the border
    // vertices keep the order of their edges. The rank tells these apart.
    std::map<long long, double> distances;
    std::set<std::tuple<double, long long, long long>> front;
    std::map<long long, std::pair<double, long long>> inFront;
    long long seedRank = 0, improvedRank = 0;
    for (const MhwEdgeP edge : mhns::EdgesOf(mesh)) {
      if (!edge.IsFree()) continue;
      for (const MhwVertexP& end : edge.vertices()) {
        const long long v = end.index();
        distances[v] = 0.0;
        if (const auto old = inFront.find(v); old != inFront.end()) {
          front.erase({old->second.first, old->second.second, v});
        }
        const long long rank = ++seedRank;
        front.insert({0.0, rank, v});
        inFront[v] = {0.0, rank};
      }
    }
    std::set<long long> candidates;
    while (!front.empty()) {
      const auto [d, rank, v] = *front.begin();
      front.erase(front.begin());
      inFront.erase(v);
      const Vec3 p = st_GetVertexPoint(mesh, v);
      bool maximum = true;
      for (const long long n : st_GetAllNeighborVtx(mesh, v)) {
        const auto known = distances.find(n);
        const double dn = known == distances.end() ? std::numeric_limits<double>::infinity() : known->second;
        if (d < dn) maximum = false;
        const double e = d + Distance(st_GetVertexPoint(mesh, n), p);
        if (e < dn) {
          distances[n] = e;
          if (const auto old = inFront.find(n); old != inFront.end()) {
            front.erase({old->second.first, old->second.second, n});
          }
          const long long newRank = -(++improvedRank);
          front.insert({e, newRank, n});
          inFront[n] = {e, newRank};
        }
      }
      if (maximum && d > leastDistance) candidates.insert(v);
    }

    std::multimap<double, long long> kept;
    for (const long long v : candidates) {
      const auto own = distances.find(v);
      if (own == distances.end()) {
        kLog.Assert(false);
        continue;
      }
      bool confirmed = true;
      for (const long long n : st_GetAllNeighborVtx(mesh, v)) {
        const auto other = distances.find(n);
        if (other == distances.end()) {
          kLog.Assert(false);
          continue;
        }
        if (other->second > own->second) confirmed = false;
      }
      if (confirmed) kept.emplace(own->second, v);
    }

    // The largest first; each keeps off the smaller ones whose balls overlap its own.
    std::vector<std::pair<double, long long>> ordered(kept.rbegin(), kept.rend());
    std::vector<bool> suppressed(ordered.size(), false);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      if (suppressed[i]) continue;
      farPoints->emplace(ordered[i].first, ordered[i].second);
      const Vec3 p = st_GetVertexPoint(mesh, ordered[i].second);
      for (std::size_t j = i + 1; j < ordered.size(); ++j) {
        if (suppressed[j]) continue;
        if (Distance(p, st_GetVertexPoint(mesh, ordered[j].second)) < ordered[i].first + ordered[j].first) {
          suppressed[j] = true;
        }
      }
    }
    return 0L;
  });
}

void st_WriteContourPoints(const char* path, const long color[3], double step, const MhwPolyline& polyline) {
  std::FILE* file = std::fopen(path, "a");
  if (!file) return;
  const std::size_t count = polyline.size();
  for (std::size_t k = 0; k + 1 < count; ++k) {
    const Vec3& a = polyline[k].point();
    const Vec3& b = polyline[k + 1].point();
    const int m = static_cast<int>(std::ceil(Distance(a, b) / step));
    for (int i = 0; i < m; ++i) {
      const double t = static_cast<double>(i) / m;
      const Vec3 q = (1 - t) * a + t * b;
      std::fprintf(file, "%lf, %lf, %lf, %d, %d, %d\n", q.x, q.y, q.z, static_cast<int>(color[0]),
                   static_cast<int>(color[1]), static_cast<int>(color[2]));
    }
  }
  if (count > 0) {
    const Vec3& q = polyline[count - 1].point();
    std::fprintf(file, "%lf, %lf, %lf, %d, %d, %d\n", q.x, q.y, q.z, static_cast<int>(color[0]),
                 static_cast<int>(color[1]), static_cast<int>(color[2]));
  }
  std::fclose(file);
}

long st_CollectSamplePointsOnIntermediateContours(const double* tolerances, tbx::TbmTriangleSet* mesh, long centre,
                                                  const std::vector<double>& levels, long perLevel,
                                                  std::vector<MhwPolygonPoint>* samples, long debugLevel,
                                                  const std::string& debugDirectory) {
  constexpr const char* kFunction = "st_CollectSamplePointsOnIntermediateContours";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    if (!samples) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzSamplePolyPnt != NULL");
    samples->clear();
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
    std::vector<MhwPolyline> borders;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, borders)) {
      kLog.Clear(MH_LOG_ERROR, kFunction, code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    MhMeshParameterizer field;
    field.SetTarget(mesh, triangles);
    for (const MhwPolyline& border : borders) {
      for (std::size_t k = 0; k < border.size(); ++k) {
        if (border[k].simplex().dimension() == 0)
          field.AddConstraint(static_cast<int>(border[k].simplex().index()), 0.0);
      }
    }
    field.AddConstraint(static_cast<int>(centre), 1.0);
    if (!field.Parameterize(mhns::Progress())) {
      // The solver has polled: the status tells a cancel that it found without a poll more.
      if (yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED) return -1L;
      kLog.Clear(MH_LOG_ERROR, kFunction, 0, "Parameterize()");
      return 3L;
    }
    std::vector<std::vector<MhwPolyline>> contours(levels.size());
    for (std::size_t j = 0; j < levels.size(); ++j) {
      if (const long code = field.GetContourLines(tolerances[1], levels[j], contours[j])) {
        kLog.Clear(MH_LOG_ERROR, kFunction, code, "GetContourLines()");
        return 4L;
      }
    }
    std::vector<MhwPolygonPoint> found;
    for (const std::vector<MhwPolyline>& lines : contours) {
      if (lines.empty()) continue;
      std::size_t chosen = 0;
      if (lines.size() > 1) {
        double longest = -1.0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
          double length = 0.0;
          if (const long code = lines[k].CalcLength(length)) {
            kLog.Clear(MH_LOG_ERROR, kFunction, code, "CalcLength()");
            return 5L;
          }
          if (length > longest) {
            longest = length;
            chosen = k;
          }
        }
      }
      for (long i = 0; i < perLevel; ++i) {
        MhwPolygonPoint point;
        if (const long code = mhns::g_GetPolylinePointByParam(tolerances[1], lines[chosen],
                                                              static_cast<double>(i) / perLevel, &point)) {
          kLog.Clear(MH_LOG_ERROR, kFunction, code, "g_GetPolylinePointByParam");
          return 5L;
        }
        found.push_back(point);
      }
    }
    samples->swap(found);

    if (debugLevel >= 3 && !debugDirectory.empty()) {
      const std::string path = debugDirectory + "/contour_" + std::to_string(g_contourFileCount++) + ".txt";
      double meanLength = 1.0;
      mhns::g_CalcMeanEdgeLength(mesh, &meanLength);
      const double step = 0.2 * meanLength;
      const double levelCount = static_cast<double>(levels.size());
      for (std::size_t j = 0; j < contours.size(); ++j) {
        long color[3] = {0, 0, 0};
        mhns::g_GetIndicatorColor((static_cast<double>(j) + 1) / (levelCount + 1), color);
        for (const MhwPolyline& line : contours[j]) st_WriteContourPoints(path.c_str(), color, step, line);
      }
    }
    return 0L;
  });
}

}  // namespace mhns::filling
