#include "reverse/analytic/RoughParameters.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "vector/hx.h"

namespace mhns::section {
namespace {

constexpr mhns::LogSource kLog("reverse/analytic/RoughParameters");

/// The cross of a vertex, or null.
const MhDirectedVertex* st_CrossOf(const CrossMap& map, const Crosses& crosses, int vertex) {
  const auto found = map.find(vertex);
  if (found == map.end() || found->second < 0 || found->second >= static_cast<long>(crosses.size())) return nullptr;
  return &crosses[static_cast<std::size_t>(found->second)];
}

/// (u, v) along a sequence of points from a start value, one value per point.
long st_CalcUvDifferenceAlongPolylineOneDir(const double* tolerances, const Crosses& crosses, const CrossMap& map,
                                            const std::vector<MhwPolygonPoint>& points, const _fw_vec2& start,
                                            std::vector<_fw_vec2>& values) {
  values.push_back(start);
  _fw_vec2 running = start;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    _fw_vec2 difference{0, 0};
    if (CalcUvDifferenceBetweenTwoPolygonPoint(tolerances, crosses, map, &points[k], difference) != 0) {
      return kLog.Error("st_CalcUvDifferenceBetweenTwoPolygonPoint");
    }
    running += difference;
    values.push_back(running);
  }
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

long GetDirectionAtPoint(const MhwPolygonPoint& point, int iDir, const CrossMap& map, const Crosses& crosses,
                         double* direction) {
  return kLog.Guarded("st_GetDirectionAtPoint", 99L, [&] {
    const MhSimplex& simplex = point.simplex();
    std::vector<int> vertices;
    simplex.CollectRelatedVertices(vertices);
    std::vector<double> weights;
    const double p0 = point.parameters()[0], p1 = point.parameters()[1];
    if (simplex.IsVertex()) weights = {1.0};
    if (simplex.IsEdge()) weights = {1 - p0, p0};
    if (simplex.IsTriangle()) weights = {1 - p0 - p1, p0, p1};
    if (vertices.size() != weights.size()) return kLog.Error("mapVtx2DV.find");
    Vec3 sum{};
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      const MhDirectedVertex* cross = st_CrossOf(map, crosses, vertices[k]);
      if (!cross) return kLog.Error("mapVtx2DV.find");
      sum += weights[k] * cross->m_directions[static_cast<std::size_t>(iDir & 3)];
    }
    sum.CopyTo(direction);
    return 0L;
  });
}

long CalcUvDifferenceBetweenTwoPolygonPoint(const double* tolerances, const Crosses& crosses, const CrossMap& map,
                                            const MhwPolygonPoint* points, _fw_vec2& difference) {
  std::vector<int> common;
  if (g_CollectCommonTriangle({points[0], points[1]}, common) != 0) return kLog.Error("g_CollectCommonTriangle");
  if (common.empty()) return kLog.Error("invalid input");
  const MhwTriangleP triangle(points[0].simplex().container(), common.front());
  const auto corners = triangle.vertices();
  std::array<const MhDirectedVertex*, 3> frames{};
  for (std::size_t k = 0; k < 3; ++k) {
    frames[k] = st_CrossOf(map, crosses, corners[k].index());
    if (!frames[k]) return kLog.Error("invalid input");
  }

  // Each edge from the first corner takes the directions averaged over its own two ends.
  std::array<_fw_vec2, 3> local{};
  for (std::size_t k = 1; k < 3; ++k) {
    const Vec3 edge = corners[k].point() - corners[0].point();
    for (std::size_t j = 0; j < 2; ++j) {
      Vec3 axis{};
      hxVecNrm(tolerances[1], 0.5 * (frames[0]->m_directions[j] + frames[k]->m_directions[j]), axis);
      local[k][j] = Dot(edge, axis);
    }
  }
  const auto corner = [&](int vertex) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < 3; ++k) {
      if (corners[k].index() == vertex) return k;
    }
    return std::nullopt;
  };
  std::array<_fw_vec2, 2> at{};
  for (std::size_t which = 0; which < 2; ++which) {
    const MhwPolygonPoint& point = points[which];
    const MhSimplex& simplex = point.simplex();
    const double p0 = point.parameters()[0], p1 = point.parameters()[1];
    if (simplex.IsVertex()) {
      const auto k = corner(simplex.index());
      if (!k) return kLog.Error("invalid input");
      at[which] = local[*k];
    } else if (simplex.IsEdge()) {
      const auto ends = simplex.GetEdge().vertices();
      const auto a = corner(ends[0].index()), b = corner(ends[1].index());
      if (!a || !b) return kLog.Error("invalid input");
      at[which] = (1 - p0) * local[*a] + p0 * local[*b];
    } else if (simplex.IsTriangle() && simplex.index() == triangle.index()) {
      at[which] = p0 * local[1] + p1 * local[2];
    } else {
      return kLog.Error("invalid input");
    }
  }
  difference = at[1] - at[0];
  return 0;
}

long CalcUvDifferenceAlongPolyline(const double* tolerances, const Crosses& crosses, const CrossMap& map,
                                   const MhwPolyline& polyline, int fFitRefUV, const _fw_vec2& start,
                                   const _fw_vec2& end, std::vector<_fw_vec2>& offsets, _fw_vec2* meanDifference) {
  if (!offsets.empty()) kLog.Error("vzOffset is not empty");
  if (meanDifference) *meanDifference = {0, 0};
  const unsigned mode = static_cast<unsigned>(fFitRefUV);
  if (mode > 2) return kLog.Error("invalid fFitRefUV value (must be 0-2)", 20);

  std::vector<_fw_vec2> forward, backward;
  if (mode != 1 &&
      st_CalcUvDifferenceAlongPolylineOneDir(tolerances, crosses, map, polyline.points(), start, forward) != 0) {
    return kLog.Error("st_CalcUvDifferenceAlongPolylineOneDir", 1);
  }
  if (mode != 0) {
    std::vector<MhwPolygonPoint> reversed(polyline.points().rbegin(), polyline.points().rend());
    if (st_CalcUvDifferenceAlongPolylineOneDir(tolerances, crosses, map, reversed, end, backward) != 0) {
      return kLog.Error("st_CalcUvDifferenceAlongPolylineOneDir", 2);
    }
    std::ranges::reverse(backward);
  }
  if (mode == 0) {
    offsets.insert(offsets.end(), forward.begin(), forward.end());
    return 0;
  }
  if (mode == 1) {
    offsets.insert(offsets.end(), backward.begin(), backward.end());
    return 0;
  }

  std::vector<double> lengths(polyline.size(), 0.0);
  for (std::size_t k = 1; k < polyline.size(); ++k) {
    lengths[k] = lengths[k - 1] + Distance(polyline[k].point(), polyline[k - 1].point());
  }
  const double total = lengths.empty() ? 0.0 : lengths.back();
  _fw_vec2 gap{0, 0};
  for (std::size_t k = 0; k < polyline.size(); ++k) {
    // A polyline of no length takes the forward values.
    const double w = total > 0.0 ? lengths[k] / total : 0.0;
    offsets.push_back((1 - w) * forward[k] + w * backward[k]);
    gap += backward[k] - forward[k];
  }
  if (meanDifference && !polyline.empty()) *meanDifference = gap / static_cast<double>(polyline.size());
  return 0;
}

bool GetRoughUvAtPoint(const VertexUvMap& map, const MhwPolygonPoint& point, _fw_vec2& uv) {
  const MhSimplex& simplex = point.simplex();
  if (simplex.IsVertex()) {
    const auto found = map.find(simplex.index());
    if (found == map.end()) return false;
    uv = found->second;
    return true;
  }
  if (!simplex.IsEdge()) return false;
  const auto ends = simplex.GetEdge().vertices();
  const auto a = map.find(ends[0].index()), b = map.find(ends[1].index());
  if (a == map.end() || b == map.end()) return false;
  const double p0 = point.parameters()[0];
  uv = (1 - p0) * a->second + p0 * b->second;
  return true;
}

void SetPolylineUV(VertexUvMap& map, const MhwPolyline& polyline, const std::vector<_fw_vec2>& values) {
  for (std::size_t k = 0; k < polyline.size() && k < values.size(); ++k) {
    if (polyline[k].simplex().IsVertex()) map[polyline[k].simplex().index()] = values[k];
  }
}

void CalcUvRange(const VertexUvMap& map, _fw_vec2& uRange, _fw_vec2& vRange, _fw_vec2* smallestU, _fw_vec2* largestU,
                 _fw_vec2* smallestV, _fw_vec2* largestV) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  uRange = {kInfinity, -kInfinity};
  vRange = {kInfinity, -kInfinity};
  for (const auto& [vertex, uv] : map) {
    if (uv.x < uRange.x) {
      uRange.x = uv.x;
      if (smallestU) *smallestU = uv;
    }
    if (uv.x > uRange.y) {
      uRange.y = uv.x;
      if (largestU) *largestU = uv;
    }
    if (uv.y < vRange.x) {
      vRange.x = uv.y;
      if (smallestV) *smallestV = uv;
    }
    if (uv.y > vRange.y) {
      vRange.y = uv.y;
      if (largestV) *largestV = uv;
    }
  }
}

void WriteColoredUV(const std::string& uPath, const std::string& vPath, const std::vector<_fw_vec>& points,
                    const _fw_vec2& uRange, const _fw_vec2& vRange, const std::vector<_fw_vec2>& values) {
  const std::unique_ptr<std::FILE, FileCloser> uFile(std::fopen(uPath.c_str(), "w")),
      vFile(std::fopen(vPath.c_str(), "w"));
  for (std::size_t k = 0; k < points.size() && k < values.size(); ++k) {
    const auto write = [&](std::FILE* file, double value, const _fw_vec2& range) {
      if (!file) return;
      long rgb[3] = {0, 0, 0};
      g_GetIndicatorColor(std::clamp((value - range.x) / (range.y - range.x), 0.0, 1.0), rgb);
      std::fprintf(file, "%lf, %lf, %lf, %d, %d, %d\n", points[k].x, points[k].y, points[k].z, static_cast<int>(rgb[0]),
                   static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
    };
    write(uFile.get(), values[k].x, uRange);
    write(vFile.get(), values[k].y, vRange);
  }
}

void WriteVertexMap(const std::string& directory, tbx::TbmTriangleSet* mesh, const VertexUvMap& map,
                    const _fw_vec2& uRange, const _fw_vec2& vRange) {
  std::vector<_fw_vec> points;
  std::vector<_fw_vec2> values;
  for (const auto& [index, uv] : map) {
    const MhwVertexP vertex(mesh, index);
    if (!vertex) continue;
    points.push_back(vertex.point());
    values.push_back(uv);
  }
  WriteColoredUV(directory + "/vtxmap_u.txt", directory + "/vtxmap_v.txt", points, uRange, vRange, values);
}

std::map<int, long> CollectVertexPosition(const MhwPolyline& polyline) {
  std::map<int, long> positions;
  for (std::size_t k = 0; k < polyline.size(); ++k) {
    if (polyline[k].simplex().IsVertex()) positions[polyline[k].simplex().index()] = static_cast<long>(k);
  }
  return positions;
}

long PrepareRoughUV(MhSectionBase& section, const double* tolerances, long iSection, const MhwPolyline& backbone,
                    const std::map<int, long>& backbonePosition, const CrossMap& map, const Crosses& crosses,
                    const VertexUvMap& uvMap, const _fw_vec2& uRange, _fw_vec2& vRange,
                    const std::string& debugDirectory) {
  return kLog.Guarded("PrepareRoughUV", 99L, [&] {
    MhSectionPlane& plane = section.m_zPlane;
    for (std::size_t j = 0; j < section.m_vzIntCurve.size(); ++j) {
      MhSectionCurve& curve = section.m_vzIntCurve[j];
      MhwPolyline& polyline = curve.m_zPolyline;
      const std::size_t nSize = polyline.size();
      MH_VERIFY(nSize > 1);
      std::vector<_fw_vec2> values;
      if (!section.m_bClosed) {
        bool isBridge = false;
        const long iRcF = polyline.IsBridge(isBridge);
        MH_VERIFY(iRcF == 0);
        if (!isBridge) kLog.Failed("Open intersection curve is not bridge between free edges!");
        _fw_vec2 uvS{0, 0}, uvE{0, 0};
        if (!GetRoughUvAtPoint(uvMap, polyline.front(), uvS)) return kLog.Error("zStart - no ref UV", 71);
        if (!GetRoughUvAtPoint(uvMap, polyline.back(), uvE)) return kLog.Error("zEnd - no ref UV", 72);
        if (uvE.y < uvS.y) {
          std::swap(uvS, uvE);
          polyline.Reverse();
        }
        if (const long code = CalcUvDifferenceAlongPolyline(tolerances, crosses, map, polyline, 2, uvS, uvE, values)) {
          kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline");
          return 62L;
        }
      } else {
        // The loop is turned to start and end at its last crossing with the backbone.
        std::vector<MhwPolygonPoint> open(polyline.points().begin(), polyline.points().end() - 1);
        std::size_t iInt = open.size();
        long iB = -1;
        for (std::size_t k = 0; k < open.size(); ++k) {
          if (!open[k].simplex().IsVertex()) continue;
          const auto found = backbonePosition.find(open[k].simplex().index());
          if (found == backbonePosition.end()) continue;
          iInt = k;
          iB = found->second;
        }
        MH_VERIFY(iInt != nSize - 1);
        std::ranges::rotate(open, open.begin() + static_cast<std::ptrdiff_t>(iInt));
        open.push_back(open.front());
        polyline = MhwPolyline(std::move(open));

        _fw_vec2 uvS{0, 0};
        if (!GetRoughUvAtPoint(uvMap, polyline.front(), uvS)) {
          kLog.Failed("zStart - no ref UV (closed case)");
          continue;
        }
        double length = 0.0;
        polyline.CalcLength(length);
        const _fw_vec2 uvE{uvS.x, uvS.y + length};
        if (uvE.y > vRange.y) vRange.y = uvE.y;

        // The sense of the loop: the backbone leaves the crossing between its two legs.
        double legs[2][3] = {};
        bool abOk[2] = {false, false};
        long iRcF = polyline.GetPositiveTangentDirectionsAt(nullptr, 0, legs, abOk);
        MH_VERIFY(iRcF == 0);
        MH_VERIFY(abOk[1]);
        const Vec3 t1 = Vec3::From(legs[1]);
        iRcF = polyline.GetPositiveTangentDirectionsAt(nullptr, polyline.size() - 1, legs, abOk);
        MH_VERIFY(iRcF == 0);
        MH_VERIFY(abOk[0]);
        const Vec3 t2 = -Vec3::From(legs[0]);
        iRcF = backbone.GetPositiveTangentDirectionsAt(nullptr, static_cast<std::size_t>(iB), legs, abOk);
        MH_VERIFY(iRcF == 0);
        MH_VERIFY(abOk[0] || abOk[1]);
        const Vec3 normal = polyline.front().simplex().GetVertex().normal();
        const Vec3 c = Cross(normal, t1);
        double a2 = 0.0, aB = 0.0;
        hxVecRad2(tolerances[1], t2, t1, c, &a2);
        if (abOk[0]) {
          hxVecRad2(tolerances[1], -Vec3::From(legs[0]), t1, c, &aB);
          if (aB > a2) polyline.Reverse();
        } else {
          hxVecRad2(tolerances[1], Vec3::From(legs[1]), t1, c, &aB);
          if (a2 > aB) polyline.Reverse();
        }
        if (const long code = CalcUvDifferenceAlongPolyline(tolerances, crosses, map, polyline, 2, uvS, uvE, values)) {
          kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline");
          return 61L;
        }
      }

      std::vector<_fw_vec2> planePoints;
      std::vector<_fw_vec> points;
      for (const MhwPolygonPoint& point : polyline) {
        planePoints.push_back(plane.ToPlane(point.point()));
        plane.AddToBox(planePoints.back());
        points.push_back(point.point());
      }
      if (!debugDirectory.empty()) {
        WriteColoredUV(Format("%s/segment_u_%lu_%ld.txt", debugDirectory.c_str(), static_cast<unsigned long>(iSection),
                              static_cast<long>(j)),
                       Format("%s/segment_v_%lu_%ld.txt", debugDirectory.c_str(), static_cast<unsigned long>(iSection),
                              static_cast<long>(j)),
                       points, uRange, vRange, values);
      }
      curve.m_vzUV = std::move(values);
      curve.m_vzXY = std::move(planePoints);
    }
    return 0L;
  });
}

}  // namespace mhns::section
