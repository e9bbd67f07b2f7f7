// Following the mesh from one point to another along a cutting plane, triangle by triangle.

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/model/WalkMesh.h"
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
  /// The flat copy of the mesh, when there is one: its records give what the container's tables give.
  const mhns::WalkMesh* copy;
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
    // The triangle beyond: the last of the edge's list other than this one, which the copy's side names where it
    // names one; at a free edge the container's list tells.
    long other = -30001;
    mhns::WalkMesh::Side side;
    const mhns::WalkMesh::Triangle* beyond =
        copy && copy->SideOf(current, edge, side) ? copy->triangle(side.across) : nullptr;
    if (beyond) {
      other = beyond->index;
    } else {
      if (!container.GetAllTriangleFromEdge(edge, edgeTriangles)) {
        kLog.Failed("");
        return st_Walk::Failed;
      }
      for (const tbx::TbmIndex triangle : edgeTriangles) {
        if (triangle != current) other = triangle;
      }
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
  // The sides and their ends from the copy's record of the triangle, where it has one, in the container's order;
  // an end without a record of its own is read from the container.
  const mhns::WalkMesh::Triangle* record = copy ? copy->triangleOf(triangle) : nullptr;
  tbx::TbmIndex sides[3];
  if (record) {
    for (int k = 0; k < 3; ++k) sides[k] = record->sides[k].edge;
  } else if (!container.GetEdgeFromTriangle(static_cast<int>(triangle), sides)) {
    return kLog.Failed("");
  }
  // The plane is aimed anew at the end from the crossing, the same for both sides.
  Vec3 aimed;
  bool isAimed = false;
  for (int s = 0; s < 3; ++s) {
    const tbx::TbmIndex side = sides[s];
    if (side == entered) continue;
    tbx::TbmIndex ends[2];
    const mhns::WalkMesh::Vertex* endRecords[2] = {nullptr, nullptr};
    if (record) {
      for (int k = 0; k < 2; ++k) endRecords[k] = copy->vertex(record->sides[s].ends[k]);
    }
    if (endRecords[0] && endRecords[1]) {
      for (int k = 0; k < 2; ++k) ends[k] = endRecords[k]->index;
    } else if (!container.GetVertexFromEdge(side, ends)) {
      return kLog.Failed("");
    }
    if (Distance(end, crossing) < zeroTolerance) {
      arrived = true;
      return true;
    }
    if (!isAimed) {
      hxVecNrm(kZero, Cross(end - crossing, direction), aimed.data());
      isAimed = true;
    }
    // Corners near the plane are moved off it.
    Vec3 corners[2];
    double heights[2];
    for (int k = 0; k < 2; ++k) {
      const bool read =
          endRecords[0] && endRecords[1]
              ? mhns::g_GetPointCodAtADistanceFromPlane(endRecords[k]->point.data(), ends[k], moved, aimed.data(),
                                                        crossing.data(), data.GetShiftDist(), corners[k].data())
              : mhns::g_GetPointCodAtADistanceFromPlane(&container, ends[k], moved, aimed.data(), crossing.data(),
                                                        data.GetShiftDist(), corners[k].data());
      if (!read) return kLog.Failed("");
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
  std::vector<long long> visited;
  const bool traced = TraceTriangleBetweenTwoPoint(mesh, data, start, end, selector, startTriangle, endTriangle,
                                                   direction, visited, simplices, parameters, hitBoundary, nullptr);
  triangles.insert(visited.begin(), visited.end());
  return traced;
}

bool MhwReverseData::TraceTriangleBetweenTwoPoint(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                                  const double* start, const double* end, const double* selector,
                                                  long startTriangle, long endTriangle, const double* direction,
                                                  std::vector<long long>& triangles, std::vector<MhSimplex>& simplices,
                                                  std::vector<std::pair<double, double>>& parameters, bool& hitBoundary,
                                                  const mhns::WalkMesh* walkMesh) {
  hitBoundary = false;
  // Only a copy of this very mesh stands in for it.
  const mhns::WalkMesh* copy = walkMesh && walkMesh->mesh().container() == mesh.container() ? walkMesh : nullptr;
  std::vector<long long> visited{startTriangle};
  const Vec3 startPoint = Vec3::From(start);
  const Vec3 endPoint = Vec3::From(end);
  simplices.emplace_back(mesh.triangle(startTriangle));
  parameters.push_back(st_TriangleParameters(mesh, startTriangle, startPoint));
  const auto keep = [&] { triangles.insert(triangles.end(), visited.begin(), visited.end()); };
  const auto finish = [&](bool reachedEnd) {
    keep();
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
    st_Walker walker{mesh,          data,        copy,    startPoint, endPoint, Vec3::From(direction),
                     startTriangle, endTriangle, visited, {},         {}};
    const st_Walk outcome = walker.Walk(normal, reference, last);
    hitBoundary = hitBoundary || walker.hitBoundary;
    if (outcome == st_Walk::GaveUp) continue;
    if (outcome == st_Walk::Failed) {
      if (walker.keepVisited) keep();
      return false;
    }
    if (walker.hitBoundary) {
      finish(false);
      return true;
    }
    keep();
    if (walker.edges.empty()) return true;
    simplices.insert(simplices.end(), walker.edges.begin(), walker.edges.end());
    parameters.insert(parameters.end(), walker.fractions.begin(), walker.fractions.end());
    simplices.emplace_back(mesh.triangle(endTriangle));
    parameters.push_back(st_TriangleParameters(mesh, endTriangle, endPoint));
    return true;
  }
  return false;
}
