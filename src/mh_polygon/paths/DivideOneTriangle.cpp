#include <algorithm>
#include <numeric>

#include "kernel/Memory.h"
#include "mh_polygon/paths/DivisionSteps.h"
#include "mh_polygon/paths/TriangulateOn2D.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

using Corners = std::array<int, 3>;

/// The points of one triangle, numbered from 0.
struct LocalPoints {
  std::vector<double> parameters;  ///< s, t of each.
  std::vector<unsigned> sides;     ///< Bit k is set for a point on side k.
  std::set<int> onBoundary;
};

unsigned st_SidesHolding(const MhwTriangleP& triangle, const MhSimplex& simplex) {
  unsigned sides = 0;
  for (int k = 0; k < 3; ++k) {
    const MhwEdgeP side = triangle.edges()[k];
    if (simplex.IsVertex() ? side.Contains(simplex.GetVertex()) : simplex == MhSimplex(side)) sides |= 1u << k;
  }
  return sides;
}

long st_AddPoint(double tolerance, const MhwTriangleP& triangle, const MhwPolygonPoint& point, LocalPoints& local) {
  const unsigned sides = st_SidesHolding(triangle, point.simplex());
  if (sides == 0 && point.simplex() != MhSimplex(triangle)) {
    return kLog.Error("invalid input (siTri.find( iTri ) == siTri.end())");
  }
  double s = 0.0, t = 0.0;
  if (const long code = triangle.CalcParam(tolerance, point.point().data(), s, t)) {
    kLog.FailedWith(code, "MhwTriangleP::CalcParam");
    return 3;
  }
  if (sides != 0) local.onBoundary.insert(static_cast<int>(local.sides.size()));
  local.sides.push_back(sides);
  local.parameters.insert(local.parameters.end(), {s, t});
  return 0;
}

long st_Triangulate(const double* tolerances, const LocalPoints& local, std::vector<Corners>& pieces) {
  std::vector<int> numbers(local.sides.size());
  std::iota(numbers.begin(), numbers.end(), 0);
  const int loopSize = static_cast<int>(local.onBoundary.size());
  int count = 0;
  KernelArray<int> corners;
  const long code = yx_TriangulateOn2D(tolerances, static_cast<int>(numbers.size()), local.parameters.data(), 1,
                                       &loopSize, numbers.data(), &count, corners.out());
  for (int i = 0; i < count; ++i) pieces.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
  return code;
}

/// Rounding takes the points of a side off its line, and the hull then has slivers between them.
void st_RemoveUnnecessaryTriangle(const std::vector<unsigned>& sides, std::vector<Corners>& pieces) {
  std::erase_if(pieces, [&](const Corners& c) { return (sides[c[0]] & sides[c[1]] & sides[c[2]]) != 0; });
}

/// The values in ascending order, less two of each that is repeated.
template <class Value>
std::vector<Value> st_CollectUnpairedValues(std::vector<Value> values) {
  std::ranges::sort(values);
  std::vector<Value> unpaired;
  for (auto run = values.begin(); run != values.end();) {
    const auto runEnd = std::upper_bound(run, values.end(), *run);
    unpaired.insert(unpaired.end(), run, runEnd - run == 1 ? runEnd : runEnd - 2);
    run = runEnd;
  }
  return unpaired;
}

/// Whether the outline of the pieces passes once through each point on the boundary, and through no other.
bool st_ValidateDividedTriangle(const std::vector<Corners>& pieces, const std::set<int>& onBoundary) {
  std::vector<std::pair<int, int>> sides;
  for (const Corners& corners : pieces) {
    for (int k = 0; k < 3; ++k) sides.emplace_back(std::minmax(corners[k], corners[(k + 1) % 3]));
  }
  std::vector<int> outline;
  for (const auto& [from, to] : st_CollectUnpairedValues(std::move(sides))) outline.insert(outline.end(), {from, to});

  const std::set<int> onOutline(outline.begin(), outline.end());
  if (!st_CollectUnpairedValues(outline).empty()) {
    kLog.Info("!viErrorId.empty()");
  } else if (onOutline.size() != onBoundary.size()) {
    kLog.Info("siOrgVtxOnBoundary.size() != viVtxOnBoundary.size()");
  } else if (onOutline != onBoundary) {
    kLog.Info("siOrgVtxOnBoundary.find( viVtxOnBoundary[iV] ) == siOrgVtxOnBoundary.end()");
  } else {
    return true;
  }
  return false;
}

}  // namespace

long st_DivideOneTriangle(const double* tolerances, const MhwTriangleP& triangle, const std::set<int>& vertices,
                          const std::map<int, MhwPolygonPoint>& pointOfVertex, std::vector<Corners>& pieces) {
  LocalPoints local;
  for (const int vertex : vertices) {
    const auto found = pointOfVertex.find(vertex);
    if (found == pointOfVertex.end() || !triangle.container()->IsValidVertex(vertex)) {
      return kLog.Error("invalid input (itmap == mapVtxId2PolyPnt.end())");
    }
    if (const long code = st_AddPoint(tolerances[0], triangle, found->second, local)) return code;
  }

  std::vector<Corners> localPieces;
  if (const long code = st_Triangulate(tolerances, local, localPieces)) {
    kLog.FailedWith(code, "yx_TriangulateOn2D");
    return 10;
  }
  st_RemoveUnnecessaryTriangle(local.sides, localPieces);
  if (!st_ValidateDividedTriangle(localPieces, local.onBoundary)) return kLog.Error("invalid divition (!bValid)", 13);

  const std::vector<int> vertexAt(vertices.begin(), vertices.end());
  for (const auto& [a, b, c] : localPieces) pieces.push_back({vertexAt[a], vertexAt[b], vertexAt[c]});
  return 0;
}

}  // namespace mhns
