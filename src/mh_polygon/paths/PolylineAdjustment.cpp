#include <algorithm>
#include <optional>

#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_util/MhReport.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");
/// A path longer than this many chords is suspected of having wandered off.
constexpr double kDetourRatio = 3.0;
/// The surface counts as folded where its normal has turned by more than this.
constexpr double kFoldDegrees = 60.0;

Vec3 st_NormalAt(const MhwPolygonPoint& point) {
  Vec3 normal{};
  point.simplex().GetNormal(normal.data());
  return normal;
}

/// Finds a way over the surface for one segment of a polyline.
class SegmentRouter {
 public:
  SegmentRouter(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint* ends)
      : m_tolerances(tolerances), m_mesh(mesh), m_ends(ends), m_chord(ends[1].point() - ends[0].point()) {}

  /// Nothing when the ends are not connected.
  std::optional<MhwPolyline> Route() const {
    const Vec3 upwards = Midpoint(st_NormalAt(m_ends[0]), st_NormalAt(m_ends[1]));
    std::optional<MhwPolyline> path = AlongSection(Normalized(Cross(upwards, m_chord), m_tolerances[1]));
    if (!path) path = AlongEdges();
    if (path && IsDetour(*path)) Recover(upwards, *path);
    return path;
  }

 private:
  bool IsDetour(const MhwPolyline& path) const { return path.length() > kDetourRatio * Length(m_chord); }

  std::optional<MhwPolyline> AlongSection(const Vec3& planeNormal) const {
    MhwPolyline path;
    bool isReached = false;
    const long code = mhns::g_ConnectTwoPointsOnPolygonByPlannerPath(
        m_tolerances, m_mesh, m_ends, m_ends[0].point().data(), planeNormal.data(), isReached, path);
    return code == 0 && isReached ? std::optional(std::move(path)) : std::nullopt;
  }

  std::optional<MhwPolyline> AlongEdges() const {
    MhwPolyline path;
    if (mhns::g_GetShortestPathThroughVertex(m_mesh, m_ends[0], m_ends[1], {}, path) == 0) return path;
    kLog.Failed("g_GetShortestPathThroughVertex");
    return std::nullopt;
  }

  /// Where a detour runs over a fold, tries a plane that leans towards the fold, and then the edges. When neither gives
  /// a path, the detour stays.
  void Recover(const Vec3& upwards, MhwPolyline& path) const {
    kLog.Info("recover proccess at AdjustOnPolygon");
    const auto fold = std::ranges::find_if(path, [&](const MhwPolygonPoint& point) {
      return hxVecAng(m_tolerances[1], st_NormalAt(point), upwards) > ToRadians(kFoldDegrees);
    });
    if (fold == path.end()) return;

    std::optional<MhwPolyline> other = AlongSection(Cross(st_NormalAt(*fold) + upwards, m_chord));
    if (!other || IsDetour(*other)) other = AlongEdges();
    if (other) path = std::move(*other);
  }

  const double* m_tolerances;
  tbx::TbmTriangleSet* m_mesh;
  const MhwPolygonPoint* m_ends;
  Vec3 m_chord;
};

/// A cut that fails is common enough to be logged as information only. @return `result`.
long st_Note(const char* what, long code, long result, int line = __builtin_LINE()) {
  if (code != 0)
    kLog.InfoWith(code, what, line);
  else
    kLog.Info(what, line);
  return result;
}

}  // namespace

long MhwPolyline::AdjustOnPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolyline& adjusted,
                                  std::vector<size_t>* newIndices) const {
  if (empty()) return 2;
  if (size() == 1) {
    adjusted = *this;
    return 0;
  }
  if (!kLog.Assert(tolerances)) return 1;

  MhwPolyline joined({front()});
  std::vector<size_t> joints = {0};
  for (size_t segment = 0; segment + 1 < size(); ++segment) {
    const std::optional<MhwPolyline> path = SegmentRouter(tolerances, mesh, &m_points[segment]).Route();
    if (!path) return 1;
    joined.Concatenate(*path);
    if (path->size() > 1) joints.push_back(joined.size() - 1);
  }

  adjusted.Swap(joined);
  if (newIndices) newIndices->insert(newIndices->end(), joints.begin(), joints.end());
  return adjusted.IsAjusted() ? 0 : kLog.Error("IsAjusted false!");
}

long MhwPolyline::Trim(const double* tolerances, const MhwPolygonPoint& cut, bool keepTail, MhwPolyline& part) const {
  bool isOn = false;
  bool isOnSegment = false;
  size_t index = 0;
  if (const long code = IsPolyPntOn(tolerances, cut, isOn, index, isOnSegment)) return st_Note("IsPolyPntOn", code, 1);
  if (!isOn) return st_Note("Not on polyline, failed to trim", 0, -1);

  MhwPolyline whole = *this;
  if (isOnSegment) whole.InsertAt(++index, cut);
  return keepTail ? whole.Extract(index, whole.size() - 1, part) : whole.Extract(0, index, part);
}

long MhwPolyline::Break(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& cut, bool* isBroken,
                        MhwPolyline& head, MhwPolyline& tail) const {
  if (!kLog.Assert(isBroken)) return 1;
  *isBroken = false;

  MhwPolyline before, after;
  if (const long code = Trim(tolerances, cut, false, before)) return st_Note("Trim", code, 1);
  if (const long code = Trim(tolerances, cut, true, after)) return st_Note("Trim", code, 2);
  if (before.size() < 2) return st_Note("zPolyline0.GetSize() < 2", 0, -1);
  if (after.size() < 2) return st_Note("zPolyline1.GetSize() < 2", 0, -2);

  if (const long code = before.AdjustOnPolygon(tolerances, mesh, head, nullptr))
    return st_Note("AdjustOnPolygon", code, 3);
  if (const long code = after.AdjustOnPolygon(tolerances, mesh, tail, nullptr))
    return st_Note("AdjustOnPolygon", code, 4);
  *isBroken = true;
  return 0;
}
