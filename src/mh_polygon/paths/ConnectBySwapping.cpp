#include <algorithm>
#include <optional>

#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/paths/DivisionSteps.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr const char* kConnect = "st_ConnectTwoVtxBySwapping";
/// A path that is this many times as long as its chord has gone round the mesh instead of across the gap.
constexpr double kDetourFactor = 100.0;

/// The unit vector from the first point to the first one that is clear of it.
template <class Iterator>
std::optional<Vec3> st_SettingOutDirection(double tolerance, Iterator first, Iterator last) {
  for (Iterator next = first; next != last; ++next) {
    if (Vec3 direction = next->point() - first->point(); Normalize(direction, tolerance)) return direction;
  }
  return std::nullopt;
}

/// Whether a path, which must have points, runs against its chord at an end and makes a long detour.
/// @return 0, or 20 for a closed one.
long st_IsPolylineReversedDirection(const double* tolerances, const MhwPolyline& path, bool& isReversed) {
  isReversed = false;
  const std::optional<Vec3> atStart = st_SettingOutDirection(tolerances[0], path.begin(), path.end());
  const std::optional<Vec3> atEnd = st_SettingOutDirection(tolerances[0], path.points().rbegin(), path.points().rend());
  if (!atStart || !atEnd) return 0;

  const Vec3 chord = path.back().point() - path.front().point();
  if (Length(chord) < tolerances[0]) {
    kLog.Push("st_IsPolylineReversedDirection", 0, "Closed polyline is unexpected.");
    return 20;
  }
  const Vec3 along = Normalized(chord, tolerances[1]);
  const bool runsAgainst = std::min(Dot(along, *atStart), -Dot(along, *atEnd)) < -tolerances[0];
  isReversed = runsAgainst && kDetourFactor * Length(chord) <= path.length();
  return 0;
}

/// The corners that a swap would join.
std::array<MhwVertexP, 2> st_FacingCorners(const MhwEdgeP& edge) {
  return {edge.triangles()[0].GetOppositeVertex(edge), edge.triangles()[1].GetOppositeVertex(edge)};
}

/// Whether a swap leaves the mesh manifold.
bool st_CanSwap(const MhwEdgeP& edge) {
  if (!edge.IsInnerNormal()) return false;
  const auto [left, right] = st_FacingCorners(edge);
  return left != right && !left.EdgeTo(right);
}

/// Whether the two triangles that a swap makes face the same way.
bool st_SwapsWithoutFold(const MhwEdgeP& edge) {
  if (!st_CanSwap(edge)) return false;
  const auto [left, right] = st_FacingCorners(edge);
  const Vec3 diagonal = right.point() - left.point();
  const auto [first, second] = edge.points();
  return Dot(Cross(diagonal, first - left.point()), Cross(diagonal, second - left.point())) < 0.0;
}

/// Whether the edge runs from a vertex of one bank of the path to one of the other.
bool st_Spans(const MhwEdgeP& edge, const std::set<MhwVertexP>& bank, const std::set<MhwVertexP>& otherBank) {
  const auto [a, b] = edge.vertices();
  return (bank.contains(a) && otherBank.contains(b)) || (bank.contains(b) && otherBank.contains(a));
}

/// Swaps away the edges that a path crosses between two vertices, from first to last. An edge whose swap would fold
/// the surface over has to wait for its neighbours. In a plane that always ends; on a curved surface, when none is left
/// that swaps cleanly or it takes too long, the first is swapped regardless.
bool st_SwapCrossedEdges(MhwMultiTriangle& mesh, std::vector<MhwEdgeP> crossed, std::vector<MhwEdgeP>& made) {
  if (crossed.empty()) return true;
  std::set<MhwVertexP> banks[2];
  for (const MhwEdgeP& edge : crossed) {
    auto [a, b] = edge.vertices();
    if (banks[1].contains(a) || banks[0].contains(b)) std::swap(a, b);
    banks[0].insert(a);
    banks[1].insert(b);
  }

  size_t position = 0;
  for (long patience = std::ssize(crossed) * std::ssize(crossed); !crossed.empty(); --patience) {
    size_t refused = 0;
    for (; refused < crossed.size() && !st_SwapsWithoutFold(crossed[position % crossed.size()]); ++refused) ++position;
    position = refused == crossed.size() || patience <= 0 ? 0 : position % crossed.size();

    MhwEdgeP diagonal;
    if (!st_CanSwap(crossed[position]) || !mesh.SwapEdgeSimple(crossed[position], &diagonal)) return false;
    if (patience > 0 && st_Spans(diagonal, banks[0], banks[1])) {
      crossed[position++] = diagonal;
    } else {
      crossed.erase(crossed.begin() + position);
      made.push_back(diagonal);
    }
  }
  return true;
}

bool st_BordersFlatTriangle(double tolerance, const MhwEdgeP& edge) {
  return std::ranges::any_of(st_FacingCorners(edge), [&](const MhwVertexP& corner) {
    return edge.CalcDistanceFromPoint(corner.point().data()) < tolerance;
  });
}

long st_FindStraightPath(const double* tolerances, const MhwVertexP& from, const MhwVertexP& to, MhwPolyline& path) {
  const MhwPolygonPoint ends[] = {from, to};
  bool reached = false;
  if (const long code =
          g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(tolerances, from.container(), ends, &reached, &path);
      code != 0 || !reached) {
    kLog.Clear(MH_LOG_ERROR, kConnect, code, "g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery");
    return 1;
  }
  if (path.size() < 3) return kLog.Error("invalid input", 2);
  bool isReversed = false;
  if (const long code = st_IsPolylineReversedDirection(tolerances, path, isReversed)) {
    kLog.FailedWith(code, "st_IsPolylineReversedDirection");
    return 2;
  }
  if (!isReversed) return 0;
  kLog.Push(kConnect, 0, "Invalid loop calculated.");
  return 3;
}

}  // namespace

long st_ConnectTwoVtxBySwapping(const double* tolerances, MhwMultiTriangle& mesh, int from, int to) {
  return kLog.Guarded(kConnect, kUnexpectedException, [&]() -> long {
    if (mesh.vertex(from).EdgeTo(mesh.vertex(to))) return 0;
    MhwPolyline path;
    if (const long code = st_FindStraightPath(tolerances, mesh.vertex(from), mesh.vertex(to), path)) return code;

    std::vector<MhwEdgeP> crossed, made;
    for (const MhwPolygonPoint& point : path) {
      if (point.simplex().IsEdge()) {
        crossed.push_back(point.simplex().GetEdge());
        continue;
      }
      if (crossed.empty()) continue;
      if (!st_SwapCrossedEdges(mesh, std::exchange(crossed, {}), made)) return 4;
      made.pop_back();  // The last swap gives the edge that is wanted.
    }
    for (const MhwEdgeP& edge : made) {
      if (st_CanSwap(edge) && st_BordersFlatTriangle(tolerances[0], edge)) mesh.SwapEdgeSimple(edge);
    }
    return 0;
  });
}

}  // namespace mhns
