// Where the interior lines of the layout start, in which directions, and what their origins become.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "foundation/TbmTriangleSet.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/quad_layout/StartDirections.h"
#include "reverse/quad_layout/Tracing.h"
#include "vector/hx.h"

namespace {

using namespace mhns::quadlayout;

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// The rings of triangles round a singular point whose crosses give its directions.
constexpr long kNeighbourRings = 3;
/// Directions closer than this share of their even spacing cannot be told apart.
constexpr double kSeparationShare = 0.25;
/// Steps and the straight start of a line, in mean edge lengths.
constexpr double kStepLength = 0.3;
constexpr double kStraightLength = 2.0;
/// A point closer to the border than this many mean edge lengths is merged with it or hands its lines on to it; the
/// border is looked for this far.
constexpr double kNearBorder = 3.0;
constexpr double kBorderSearch = 4.0;
/// Border vertices below this corner angle count as sharp.
constexpr double kSharpCorner = 0.6 * std::numbers::pi;

using BV_TYPE = MhQuadFaceGenerator::BV_TYPE;

/// A debug file of points, one to a line, with the stream's default format.
class st_DebugFile {
 public:
  st_DebugFile(bool enabled, const char* directory, const char* name) {
    if (enabled) m_out.open(std::string(directory != nullptr ? directory : "") + name);
  }
  bool is_open() const { return m_out.is_open(); }
  void Point(const Vec3& p) {
    if (m_out.is_open()) m_out << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  void Line(const char* text) {
    if (m_out.is_open()) m_out << text << '\n';
  }
  void Polylines(const std::vector<std::vector<MhwPolyline>>& origins) {
    for (const auto& lines : origins) {
      for (const MhwPolyline& line : lines) {
        for (const MhwPolygonPoint& point : line) Point(point.point());
        Line("#--------------");
      }
    }
  }

 private:
  std::ofstream m_out;
};

/// What the tracer needs beside the start.
struct st_Tracer {
  const double* adTole;
  tbx::TbmTriangleSet* mesh;
  const std::vector<MhDirectedVertex>& vDV;
  const std::map<int, long>& mapVtx2DV;
  double meanEdgeLength;

  std::optional<MhwPolyline> Trace(const MhwPolygonPoint& start, const Vec3& direction) const {
    MhwPolyline line;
    if (st_PropagatePolyline(adTole, mesh, vDV, mapVtx2DV, start, direction.data(), kStepLength * meanEdgeLength,
                             kStraightLength * meanEdgeLength, line) != 0) {
      return std::nullopt;
    }
    return line;
  }
};

/// The frame of a singular point: the centre of its triangle, the triangle's normal and the direction of its first
/// side.
struct st_PointFrame {
  Vec3 centre{}, normal{}, reference{};
};

st_PointFrame st_FrameOf(const double* adTole, tbx::TbmTriangleSet* mesh, int triangle) {
  const MhwTriangleP handle(mesh, triangle);
  st_PointFrame frame;
  if (!handle.GetCenter(frame.centre.data())) kLog.Throw("GetCenter");
  handle.GetNormal(frame.normal.data(), false);
  double corners[3][3];
  if (!handle.GetCoord(corners)) kLog.Throw("GetCoord");
  frame.reference = Vec3::From(corners[1]) - Vec3::From(corners[0]);
  hxVecNrm(adTole[1], frame.reference, frame.reference);
  return frame;
}

/// A three-line point whose shortest line soon meets the border keeps only that line.
BV_TYPE st_ClassifyThreeLines(double meanEdgeLength, std::vector<MhwPolyline>& lines) {
  std::size_t shortest = 0;
  double shortestLength = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    double length = 0;
    lines[k].CalcLength(length);
    if (length < shortestLength) {
      shortestLength = length;
      shortest = k;
    }
  }
  const MhwPolyline& line = lines[shortest];
  if (shortestLength < kNearBorder * meanEdgeLength && !line.empty() && line.back().OnBoundary()) {
    lines = {line};
    return MhQuadFaceGenerator::BV_EV3_NEAR_BOUNDARY;
  }
  return MhQuadFaceGenerator::BV_EV3;
}

/// A five-line point near a sharp border corner loses its lines; near a flat border vertex or a border edge it hands
/// them on to that place.
BV_TYPE st_ClassifyFiveLines(const st_Tracer& tracer, int triangle, const st_PointFrame& frame,
                             const std::vector<Vec3>& directions, const std::vector<int>& onVertexBV,
                             std::vector<MhwPolyline>& lines) {
  const double* adTole = tracer.adTole;
  tbx::TbmTriangleSet* mesh = tracer.mesh;
  const double meanEdgeLength = tracer.meanEdgeLength;
  const Vec3& centre = frame.centre;

  std::set<int> around;
  mhns::g_CollectSurroundingTriangles(mesh, triangle, centre, kBorderSearch * meanEdgeLength, around, {}, false);
  const std::vector<int> triangles(around.begin(), around.end());
  std::vector<int> vertices, edges;
  mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);

  struct Nearest {
    std::optional<int> vertex;
    double distance = std::numeric_limits<double>::infinity();
  };
  Nearest flat, sharp;
  for (const int vertex : vertices) {
    if (!std::binary_search(onVertexBV.begin(), onVertexBV.end(), vertex)) continue;
    double angle = std::numbers::pi;
    if (st_GetCornerAngle(adTole, mesh, vertex, nullptr, nullptr, nullptr, &angle) != 0) {
      kLog.Assert(false);
      angle = std::numbers::pi;
    }
    const double distance = Distance(MhwVertexP(mesh, vertex).point(), centre);
    Nearest& kind = angle >= kSharpCorner ? flat : sharp;
    if (distance < kind.distance) kind = {vertex, distance};
  }

  std::optional<int> border;
  double borderDistance = std::numeric_limits<double>::infinity();
  Vec3 foot{};
  for (const int edge : edges) {
    const MhwEdgeP handle(mesh, edge);
    if (!handle.IsFree()) continue;
    Vec3 nearest{};
    const double distance = handle.CalcDistanceFromPoint(centre.data(), nearest.data());
    if (distance < borderDistance) {
      borderDistance = distance;
      border = edge;
      foot = nearest;
    }
  }
  const double flatToFoot = flat.vertex && border ? Distance(MhwVertexP(mesh, *flat.vertex).point(), foot)
                                                  : std::numeric_limits<double>::infinity();
  const Vec3 towardsBorder = foot - centre;

  if (sharp.vertex && sharp.distance < kNearBorder * meanEdgeLength) {
    lines.clear();
    return MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY;
  }
  const auto traceFrom = [&](const MhwPolygonPoint& start, const std::vector<Vec3>& starts) {
    lines.clear();
    for (const Vec3& direction : starts) {
      if (auto line = tracer.Trace(start, direction)) {
        lines.push_back(std::move(*line));
      } else {
        kLog.Assert(false);
      }
    }
  };
  if (flat.vertex && flatToFoot < meanEdgeLength && borderDistance < kNearBorder * meanEdgeLength) {
    std::vector<Vec3> handedOn;
    if (st_CalcStartVecFromEV5Vtx(adTole, mesh, *flat.vertex, directions, towardsBorder.data(), handedOn) != 0) {
      kLog.Assert(false);
      return MhQuadFaceGenerator::BV_UNSET;
    }
    traceFrom(MhwPolygonPoint(MhwVertexP(mesh, *flat.vertex)), handedOn);
    return MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY;
  }
  if (border && borderDistance < kNearBorder * meanEdgeLength) {
    const std::vector<int> order = st_OrderByAngleTo(adTole, directions, towardsBorder.data());
    const MhwEdgeP edge(mesh, *border);
    double parameter = 0.5;
    edge.CalcParam(foot.data(), parameter);
    MhwPolygonPoint start(MhSimplex(edge), parameter, 0, foot);
    MhwPolygonPoint snapped;
    bool reduced = false;
    if (start.ReduceDimension(adTole[0], snapped, reduced) == 0 && reduced) start = snapped;
    std::vector<Vec3> away;
    for (std::size_t k = 0; k < order.size() && k < 2; ++k) away.push_back(directions[order[k]]);
    traceFrom(start, away);
    return MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY;
  }
  return MhQuadFaceGenerator::BV_EV5;
}

}  // namespace

long MhQuadFaceGenerator::CreateTraceLineFromEV(
    const double* adTole, tbx::TbmTriangleSet* mesh, std::vector<std::pair<int, int>>& vEV,
    const std::vector<MhDirectedVertex>& vDV, const std::map<int, long>& mapVtx2DV, std::vector<int>& vOnVertexBV,
    const std::vector<int>& vConcaveVtx, const std::vector<int>& vTConnectionVtx, double dMeanEdgeLength,
    std::vector<BV_TYPE>& vOriginType, std::vector<std::vector<MhwPolyline>>& vvTracePolyline, long lDebugLevel,
    const char* pszDebugDir) {
  return kLog.Guarded("CreateTraceLineFromEV", 99L, [&]() -> long {
    MH_VERIFY(adTole != nullptr && mesh != nullptr);
    const bool debug = lDebugLevel >= 1;
    std::sort(vOnVertexBV.begin(), vOnVertexBV.end());

    // The crosses round each point.
    std::vector<std::vector<int>> neighbourDVs(vEV.size());
    for (std::size_t i = 0; i < vEV.size(); ++i) {
      std::vector<tbx::TbmIndex> triangles;
      if (!kLog.Assert(mesh->GetNeighborTriangleN(vEV[i].first, triangles, kNeighbourRings))) continue;
      std::set<int> vertices;
      for (const tbx::TbmIndex triangle : triangles) {
        tbx::TbmIndex corners[3];
        if (!mesh->GetVertexFromTriangle(triangle, corners)) continue;
        for (const tbx::TbmIndex corner : corners) vertices.insert(static_cast<int>(corner));
      }
      for (const int vertex : vertices) {
        const auto found = mapVtx2DV.find(vertex);
        if (found == mapVtx2DV.end() || found->second < 0 || static_cast<std::size_t>(found->second) >= vDV.size()) {
          kLog.Push("CreateTraceLineFromEV", -1, "No iDV in mapVtx2DV");
          continue;
        }
        neighbourDVs[i].push_back(static_cast<int>(found->second));
      }
    }
    if (debug) {
      st_DebugFile crosses(true, pszDebugDir, "/zDVs.txt");
      if (!crosses.is_open()) return 1L;
      for (const auto& dvs : neighbourDVs) {
        for (const int dv : dvs) {
          for (const Vec3& direction : vDV[dv].m_directions) {
            crosses.Point(vDV[dv].m_point);
            crosses.Point(vDV[dv].m_point + 1.25 * direction);
            crosses.Line("#");
          }
        }
        crosses.Line("#--------------");
      }
    }
    st_DebugFile candidates(debug, pszDebugDir, "/s-dir.txt");

    // The directions of each point: the outgoing directions of the crosses round it, gathered into groups.
    std::vector<std::pair<int, int>> accepted;
    std::vector<std::vector<Vec3>> directions;
    std::vector<st_PointFrame> frames;
    for (std::size_t i = 0; i < vEV.size(); ++i) {
      const auto [triangle, index] = vEV[i];
      const st_PointFrame frame = st_FrameOf(adTole, mesh, triangle);
      const long lineCount = 4L - index;
      if (lineCount < 0 || static_cast<long>(neighbourDVs[i].size()) < lineCount) {
        kLog.Assert(false);
        return 11L;
      }
      std::vector<double> angles;
      for (const int dv : neighbourDVs[i]) {
        st_SelectOutgoingDirectionAtDV(adTole[1], frame.centre.data(), frame.reference.data(), vDV[dv], angles);
      }
      for (const double angle : angles) {
        Vec3 turned{};
        yx_RotateVec(adTole[1], frame.reference, frame.normal, angle, turned);
        candidates.Point(frame.centre);
        candidates.Point(frame.centre + 2.0 * turned);
        candidates.Line("#");
      }
      candidates.Line("#--------------");
      // Without candidates, or without lines, the point has no directions to offer.
      if (angles.empty() || lineCount == 0) continue;
      std::vector<int> labels;
      std::vector<double> clusterAngles;
      st_ClusterAngles(static_cast<std::uint64_t>(lineCount), angles, labels, clusterAngles);
      if (st_CalcMinAngleDifference(clusterAngles) <
          2 * std::numbers::pi / static_cast<double>(lineCount) * kSeparationShare) {
        continue;
      }
      std::vector<Vec3>& pointDirections = directions.emplace_back();
      for (const double angle : clusterAngles) {
        Vec3 turned{};
        MH_CHECKED(yx_RotateVec, adTole[1], frame.reference, frame.normal, angle, turned);
        pointDirections.push_back(turned);
      }
      frames.push_back(frame);
      accepted.push_back(vEV[i]);
    }
    vEV.swap(accepted);
    const std::size_t pointCount = vEV.size();

    if (debug) {
      st_DebugFile chosen(true, pszDebugDir, "/s-dir2.txt");
      if (!chosen.is_open()) return 2L;
      for (std::size_t i = 0; i < pointCount; ++i) {
        for (const Vec3& direction : directions[i]) {
          chosen.Point(frames[i].centre);
          chosen.Point(frames[i].centre + 5.0 * direction);
          chosen.Line("#");
        }
        chosen.Line("#--------------");
      }
    }

    const st_Tracer tracer{adTole, mesh, vDV, mapVtx2DV, dMeanEdgeLength};
    vvTracePolyline.assign(pointCount + vConcaveVtx.size(), {});
    for (std::size_t i = 0; i < pointCount; ++i) {
      const MhwPolygonPoint start(MhSimplex(MhwTriangleP(mesh, vEV[i].first)), 1.0 / 3, 1.0 / 3, frames[i].centre);
      for (const Vec3& direction : directions[i]) {
        std::optional<MhwPolyline> line = tracer.Trace(start, direction);
        if (!kLog.Assert(line.has_value())) continue;
        std::vector<std::size_t> positions;
        std::vector<bool> onSegment;
        std::vector<MhwPolygonPoint> places;
        if (!kLog.Assert(line->IsSelfInterfere(adTole, mesh, positions, onSegment, places) == 0)) continue;
        if (positions.size() >= 2) {
          MhwPolyline part;
          line->Extract(0, positions[1], part);
          line->Swap(part);
        }
        vvTracePolyline[i].push_back(std::move(*line));
      }
    }
    for (std::size_t k = 0; k < vConcaveVtx.size(); ++k) {
      std::vector<Vec3> starts;
      if (const long code = st_CalcStartVecFromConcaveVtx(adTole, mesh, vConcaveVtx[k], starts)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "CreateTraceLineFromEV", code, "st_CalcStartVecFromConcaveVtx");
        continue;
      }
      const MhwPolygonPoint start(MhwVertexP(mesh, vConcaveVtx[k]));
      for (const Vec3& direction : starts) {
        if (auto line = tracer.Trace(start, direction)) {
          vvTracePolyline[pointCount + k].push_back(std::move(*line));
        } else {
          kLog.Assert(false);
        }
      }
    }
    for (const int vertex : vTConnectionVtx) {
      Vec3 direction{};
      if (const long code = st_CalcStartVecForTConnection(adTole, mesh, vertex, direction.data())) {
        kLog.Clear(mhns::MH_LOG_WARNING, "CreateTraceLineFromEV", code, "st_CalcStartVecForTConnection");
        continue;
      }
      std::vector<MhwPolyline>& lines = vvTracePolyline.emplace_back();
      MhwPolyline line;
      const MhwPolygonPoint start(MhwVertexP(mesh, vertex));
      const long code = st_PropagatePolyline(adTole, mesh, vDV, mapVtx2DV, start, direction.data(),
                                             kStepLength * dMeanEdgeLength, kStraightLength * dMeanEdgeLength, line);
      if (code == 0) {
        lines.push_back(std::move(line));
      } else {
        kLog.Clear(mhns::MH_LOG_WARNING, "CreateTraceLineFromEV", code, "st_PropagatePolyline");
      }
    }
    if (debug) {
      st_DebugFile traced(true, pszDebugDir, "/tracing-lines.txt");
      if (!traced.is_open()) return 3L;
      traced.Polylines(vvTracePolyline);
    }

    // What each origin becomes.
    vOriginType.assign(vvTracePolyline.size(), BV_UNSET);
    for (std::size_t i = 0; i < pointCount; ++i) {
      std::vector<MhwPolyline>& lines = vvTracePolyline[i];
      if (lines.size() == 3) {
        vOriginType[i] = st_ClassifyThreeLines(dMeanEdgeLength, lines);
      } else if (lines.size() == 5) {
        vOriginType[i] = st_ClassifyFiveLines(tracer, vEV[i].first, frames[i], directions[i], vOnVertexBV, lines);
      } else {
        vOriginType[i] = BV_UNSET;
      }
    }
    for (std::size_t k = pointCount; k < vvTracePolyline.size(); ++k) {
      vOriginType[k] = k < pointCount + vConcaveVtx.size() ? BV_CONCAVE_CORNER : BV_T_CONNECTION;
    }
    if (debug) {
      st_DebugFile classified(true, pszDebugDir, "/tracing-lines2.txt");
      if (!classified.is_open()) return 3L;
      classified.Polylines(vvTracePolyline);
    }
    return 0L;
  });
}
