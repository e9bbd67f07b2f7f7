// Following the mesh from one point to another along a cutting plane, triangle by triangle.

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// Below this the plane's normal and reference direction count as none.
constexpr double kZero = 1e-12;
/// A walk gives up once it has crossed this many triangles.
constexpr int kMostSteps = 1001;

/// The parameters of a point in a triangle, (0, 0) when they cannot be found.
std::pair<double, double> st_TriangleParameters(const MhwMultiTriangle& mesh, long triangle, const Vec3& point) {
  double tolerances[3] = {0.0, 0.0, 0.0};
  yx_GetTol(tolerances);
  double s = 0.0;
  double t = 0.0;
  mesh.triangle(triangle).CalcParam(tolerances[0], point.data(), s, t);
  return {s, t};
}

/// How one direction of the walk ended.
enum class st_Walk {
  /// Return the result.
  Succeeded,
  Failed,
  /// Try the other direction.
  GaveUp,
};

/// What the walk of one direction needs.
struct st_Walker {
  const MhwMultiTriangle& mesh;
  const MhwReverseData& data;
  Vec3 start;
  Vec3 end;
  Vec3 direction;
  long startTriangle;
  long endTriangle;
  /// The triangles entered, in their order, perhaps twice; only the set of them counts.
  std::vector<long long>& visited;
  std::vector<MhSimplex> edges;
  std::vector<std::pair<double, double>> fractions;
  bool hitBoundary = false;
  /// Whether a failure still hands out the triangles visited.
  bool keepVisited = true;

  /// Walks from the start across the first crossing in `reference` until the end triangle.
  st_Walk Walk(const Vec3& normal, const Vec3& reference, bool last);
  /// The edge of `triangle` other than `entered` that the plane through `crossing`, aimed at the end, crosses.
  /// @return false with a log when there is none, or a corner cannot be read or lies on the plane.
  bool FindExit(long triangle, int entered, int& exit, double& fraction, Vec3& crossing, mhns::DisplacedPoints& moved,
                bool& arrived);
};

st_Walk st_Walker::Walk(const Vec3& normal, const Vec3& reference, bool last) {
  tbx::TbmTriangleSet& container = *mesh.container();
  const double zeroTolerance = data.GetZeroTol();
  mhns::DisplacedPoints moved;
  int edge = -1;
  double fraction = 0.0;
  Vec3 crossing;
  if (!mhns::g_FindCrossEdgeForRefDir(mesh, start.data(), normal.data(), static_cast<int>(startTriangle),
                                      reference.data(), zeroTolerance, data.GetShiftDist(), edge, fraction,
                                      crossing.data(), moved)) {
    kLog.Failed("");
    keepVisited = false;
    return st_Walk::Failed;
  }

  long current = startTriangle;
  std::vector<tbx::TbmIndex> edgeTriangles;
  for (int steps = 0;;) {
    edges.emplace_back(&container, edge, MhwEdgeP::kDimension);
    fractions.emplace_back(fraction, 0.0);
    if (!container.GetAllTriangleFromEdge(edge, edgeTriangles)) {
      kLog.Failed("");
      return st_Walk::Failed;
    }
    long other = -30001;
    for (const tbx::TbmIndex triangle : edgeTriangles) {
      if (triangle != current) other = triangle;
    }

    // A free or border edge ends the walk; only one that came nearer to the end than the start was counts.
    if (other == -30001 || data.GetJudgeEdgeBorder().IsEdgeBorder(edge)) {
      if (Distance(end, crossing) <= Distance(end, start)) {
        hitBoundary = true;
        return st_Walk::Succeeded;
      }
      if (!last) return st_Walk::GaveUp;
      hitBoundary = true;
      return st_Walk::Failed;
    }
    visited.push_back(other);
    if (other == endTriangle) return st_Walk::Succeeded;

    bool arrived = false;
    const int entered = edge;
    if (!FindExit(other, entered, edge, fraction, crossing, moved, arrived)) return st_Walk::Failed;
    if (arrived) {
      // The end lies on the edge crossed: the simplices keep only the start.
      visited.push_back(endTriangle);
      edges.clear();
      fractions.clear();
      return st_Walk::Succeeded;
    }
    if (2.0 * Distance(end, start) < Distance(end, crossing)) return last ? st_Walk::Failed : st_Walk::GaveUp;
    current = other;
    if (++steps == kMostSteps) return st_Walk::Failed;
  }
}

bool st_Walker::FindExit(long triangle, int entered, int& exit, double& fraction, Vec3& crossing,
                         mhns::DisplacedPoints& moved, bool& arrived) {
  tbx::TbmTriangleSet& container = *mesh.container();
  const double zeroTolerance = data.GetZeroTol();
  tbx::TbmIndex sides[3];
  if (!container.GetEdgeFromTriangle(static_cast<int>(triangle), sides)) return kLog.Failed("");
  for (const tbx::TbmIndex side : sides) {
    if (side == entered) continue;
    tbx::TbmIndex ends[2];
    if (!container.GetVertexFromEdge(side, ends)) return kLog.Failed("");
    if (Distance(end, crossing) < zeroTolerance) {
      arrived = true;
      return true;
    }
    // The plane is aimed anew at the end from the crossing, and corners near it are moved off it.
    Vec3 aimed;
    hxVecNrm(kZero, Cross(end - crossing, direction), aimed.data());
    Vec3 corners[2];
    double heights[2];
    for (int k = 0; k < 2; ++k) {
      if (!mhns::g_GetPointCodAtADistanceFromPlane(&container, ends[k], moved, aimed.data(), crossing.data(),
                                                   data.GetShiftDist(), corners[k].data())) {
        return kLog.Failed("");
      }
      heights[k] = Dot(corners[k] - crossing, aimed);
    }
    if (heights[0] * heights[1] > 0.0) continue;
    if (std::fabs(heights[0]) < zeroTolerance || std::fabs(heights[1]) < zeroTolerance) return kLog.Failed("");
    exit = side;
    fraction = std::fabs(heights[0]) / (std::fabs(heights[0]) + std::fabs(heights[1]));
    crossing = (1.0 - fraction) * corners[0] + fraction * corners[1];
    return true;
  }
  keepVisited = false;
  return kLog.Failed("");
}

}  // namespace

bool MhwReverseData::TraceTriangleBetweenTwoPoint(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                                  const double* start, const double* end, const double* selector,
                                                  long startTriangle, long endTriangle, const double* direction,
                                                  std::set<long long>& triangles, std::vector<MhSimplex>& simplices,
                                                  std::vector<std::pair<double, double>>& parameters,
                                                  bool& hitBoundary) {
  hitBoundary = false;
  std::vector<long long> visited{startTriangle};
  const Vec3 startPoint = Vec3::From(start);
  const Vec3 endPoint = Vec3::From(end);
  simplices.emplace_back(mesh.triangle(startTriangle));
  parameters.push_back(st_TriangleParameters(mesh, startTriangle, startPoint));
  const auto finish = [&](bool reachedEnd) {
    triangles.insert(visited.begin(), visited.end());
    if (reachedEnd) {
      simplices.emplace_back(mesh.triangle(endTriangle));
      parameters.push_back(st_TriangleParameters(mesh, endTriangle, endPoint));
    }
  };
  if (startTriangle == endTriangle) {
    finish(true);
    return true;
  }

  // The plane holds the chord and the direction; the walk first heads to the side of the selector.
  Vec3 normal;
  hxVecNrm(kZero, Cross(endPoint - startPoint, Vec3::From(direction)), normal.data());
  Vec3 reference;
  hxVecNrm(kZero, Cross(normal, Cross(Vec3::From(selector) - startPoint, normal)), reference.data());

  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool last = attempt == 1;
    if (last) {
      reference = -reference;
      visited = {startTriangle};
    }
    st_Walker walker{mesh,          data,        startPoint, endPoint, Vec3::From(direction),
                     startTriangle, endTriangle, visited,    {},       {}};
    const st_Walk outcome = walker.Walk(normal, reference, last);
    hitBoundary = hitBoundary || walker.hitBoundary;
    if (outcome == st_Walk::GaveUp) continue;
    if (outcome == st_Walk::Failed) {
      if (walker.keepVisited) triangles.insert(visited.begin(), visited.end());
      return false;
    }
    if (walker.hitBoundary) {
      finish(false);
      return true;
    }
    triangles.insert(visited.begin(), visited.end());
    if (walker.edges.empty()) return true;
    simplices.insert(simplices.end(), walker.edges.begin(), walker.edges.end());
    parameters.insert(parameters.end(), walker.fractions.begin(), walker.fractions.end());
    simplices.emplace_back(mesh.triangle(endTriangle));
    parameters.push_back(st_TriangleParameters(mesh, endTriangle, endPoint));
    return true;
  }
  return false;
}
