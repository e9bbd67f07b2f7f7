// Closing holes, and choosing the holes to close.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhVector.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::FREE_EDGE_REPAIR_TYPE;
constexpr int kFillAndCleanUp = 1;

/// A limit on the width of holes from here on means none.
constexpr double kUnlimitedWidth = 1e10;

// ---- One hole ----

/// The diagonal of the hole's box, or its width if it is small against the mesh.
double st_SquaredHoleSize(const MhwMultiTriangle& mesh, const std::vector<MhwEdgeP>& loop) {
  std::vector<MhwVertexP> vertices;
  for (std::size_t i = 0; i < loop.size(); i += 2) {
    for (const MhwVertexP& end : loop[i].vertices()) vertices.push_back(end);
  }
  float span[6], meshBox[2][3];
  mhns::g_CalcMinMaxBoxOfVertices(vertices, span);
  bool isSmall = mesh.GetMinMaxBox(meshBox);
  for (int axis = 0; axis < 3; ++axis) {
    isSmall &= 2 * (span[axis + 3] - span[axis]) <= meshBox[1][axis] - meshBox[0][axis];
  }
  if (isSmall) st_MeasureHoleSpan(loop, span);

  float difference[3];
  mhns::g_MhVecSub(span + 3, span, difference);
  return SquaredLength(Vec3::From(difference));
}

bool st_MayFill(const MhPDQ& quality, const MhErrorFreeEdge& hole, std::uint64_t maxEdgeCount) {
  // A record outlives a fill that got part of the way.
  if (!hole.isLoop || !std::ranges::all_of(hole.edges, &MhwEdgeP::IsFree)) return false;
  if (maxEdgeCount != 0) return hole.edges.size() <= maxEdgeCount;
  const double widest = quality.settings().freeEdgeRepairValue2;
  return widest >= kUnlimitedWidth || st_SquaredHoleSize(quality.mesh(), hole.edges) <= widest * widest;
}

/// @param separatePatches gains the patch, if the settings ask for that.
bool st_FillHole(MhPDQ& quality, std::vector<MhwEdgeP>& loop, const FillLimits& limits, const mhns::Progress& progress,
                 std::vector<tbx::TbmTriangleSet*>& separatePatches) {
  MhwMultiTriangle& mesh = quality.mesh();
  const MhPDQ::Settings& settings = quality.settings();
  const bool avoidSharpEdges = settings.freeEdgeRepairType == Type::MH_RT_AVOID_SHARP_EDGE;
  const bool cleanUp = settings.freeEdgeRepairType == kFillAndCleanUp;
  const bool separate = settings.freeEdgeRepairFlag && !cleanUp;

  std::set<MhwTriangleP> patch;
  std::vector<MhwEdgeP> sharpEdges;
  const bool filled =
      mesh.FillHole(loop, true, settings.freeEdgeRepairMode, avoidSharpEdges || separate, &patch, progress.enabled(),
                    progress.span(), progress.start(), avoidSharpEdges ? &sharpEdges : nullptr, limits.angleLimit,
                    settings.freeEdgeRepairHasValue3, settings.freeEdgeRepairValue3, limits.pointCloud);
  if (!filled && avoidSharpEdges) {
    return loop.size() <= limits.maxEdgeCount &&
           st_RefillHoleAvoidingSharpEdges(quality, loop, std::move(sharpEdges), limits);
  }
  if (!filled && settings.freeEdgeRepairFlag) return false;

  if (cleanUp) st_CleanUpHolePatch(mesh, patch, settings.freeEdgeRepairValue1);
  if (separate) {
    auto target = std::make_unique<tbx::TbmTriangleSet>();
    separatePatches.push_back(target.get());
    kLog.Assert(mesh.SeparateMultiTriangle(patch, target.release()));
  }
  if (!avoidSharpEdges) {
    for (const MhwTriangleP& triangle : patch) {
      if (triangle) quality.SetTriangleDeviation(triangle, kPatchDeviation);
    }
  }
  return filled;
}

// ---- The shells behind the holes ----

/// Spreads across edges from the pending triangles, to each triangle for which `enter` answers true.
template <class Enter>
void st_Flood(std::vector<MhwTriangleP> pending, Enter enter) {
  while (!pending.empty()) {
    const MhwTriangleP triangle = pending.back();
    pending.pop_back();
    for (const MhwEdgeP& side : triangle.edges()) {
      for (const MhwTriangleP neighbour : side.triangles()) {
        if (enter(neighbour)) pending.push_back(neighbour);
      }
    }
  }
}

/// The longest loop of each shell, the first of equal ones. Nothing when a record does not fit the mesh.
std::optional<std::unordered_set<const MhErrorFreeEdge*>> st_FindOuterBorders(const MhPDQ& quality) {
  struct Border {
    const MhErrorFreeEdge* loop = nullptr;
    double length = std::numeric_limits<double>::lowest();
  };
  constexpr int kNoShell = -1;
  std::vector<Border> longest;
  std::vector<int> shellOf(quality.mesh().TriangleIndexLimit(), kNoShell);

  for (const MhErrorFreeEdge* loop : quality.errors<MhErrorFreeEdge>()) {
    if (!kLog.Assert(loop && !loop->edges.empty() && loop->edges.front().IsFree())) return std::nullopt;
    const MhwTriangleP seed = loop->edges.front().triangles().front();
    const auto joinNewShell = [&](const MhwTriangleP& triangle) {
      if (shellOf[triangle.index()] != kNoShell) return false;
      shellOf[triangle.index()] = static_cast<int>(longest.size());
      return true;
    };
    if (joinNewShell(seed)) {
      st_Flood({seed}, joinNewShell);
      longest.emplace_back();
    }

    double length = 0;
    for (const MhwEdgeP& edge : loop->edges) length += edge.length();
    Border& border = longest[shellOf[seed.index()]];
    if (length > border.length) border = {loop, length};
  }

  std::unordered_set<const MhErrorFreeEdge*> borders;
  for (const Border& border : longest) borders.insert(border.loop);
  return borders;
}

/// The shell behind a loop of free edges; empty when it has more triangles than the limit.
std::set<MhwTriangleP> st_CollectSmallShell(const std::vector<MhwEdgeP>& loop, std::uint64_t limit) {
  std::set<MhwTriangleP> shell;
  for (const MhwEdgeP& edge : loop) shell.insert(edge.triangles().front());
  st_Flood({shell.begin(), shell.end()},
           [&](const MhwTriangleP& triangle) { return shell.size() <= limit && shell.insert(triangle).second; });
  if (shell.size() > limit) shell.clear();
  return shell;
}

/// Whether every triangle of the shell has a foreign one within its own reach.
bool st_LiesAgainstOthers(const MhwMultiTriangle& mesh, const std::set<MhwTriangleP>& shell) {
  std::vector<MhwTriangleP> nearby;
  return std::ranges::all_of(shell, [&](const MhwTriangleP& triangle) {
    float centre[3], corners[3][3], squaredReach = 0;
    triangle.GetCenter(centre);
    triangle.GetCoord(corners);
    for (const float* corner : corners) squaredReach = std::max(squaredReach, mhns::g_MhVecDstSq(corner, centre));
    mesh.GetNeighborTriangle(centre, std::sqrt(squaredReach), nearby);
    return std::ranges::any_of(nearby, [&](const MhwTriangleP& other) { return !shell.contains(other); });
  });
}

void st_DeleteTinyShells(MhPDQ& quality, std::uint64_t count) {
  const std::uint64_t limit = 3 * std::min(count, std::numeric_limits<std::uint64_t>::max() / 3);
  MhwMultiTriangle& mesh = quality.mesh();
  for (auto position = quality.GetBeginFreeEdge(); position != quality.GetEndFreeEdge();) {
    const MhErrorFreeEdge* loop = *position;
    bool isGone = !loop || loop->edges.empty() || !loop->edges.front();
    if (!isGone && loop->edges.size() <= limit) {
      if (!kLog.Assert(std::ranges::all_of(loop->edges, &MhwEdgeP::IsFree))) return;
      const std::set<MhwTriangleP> shell = st_CollectSmallShell(loop->edges, limit);
      isGone = !shell.empty() && st_LiesAgainstOthers(mesh, shell);
      if (isGone) mesh.DeleteTriangles({shell.begin(), shell.end()});
    }
    position = isGone ? quality.EraseError(position) : std::next(position);
  }
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorFreeEdge> MhPDQ::RepairInternal(ErrorIterator<MhErrorFreeEdge> position,
                                                            std::uint64_t maxEdgeCount, double angleLimit,
                                                            tbx::TbmPointCloud* pointCloud, bool withProgress,
                                                            double* progressStep, double* progressValue) {
  const mhns::Progress progress = withProgress && progressStep && progressValue
                                      ? mhns::Progress(true, *progressValue, *progressStep)
                                      : mhns::Progress(false, 0, 0);
  const auto fill = [&](MhErrorFreeEdge& hole) {
    return st_MayFill(*this, hole, maxEdgeCount) &&
           st_FillHole(*this, hole.edges, {maxEdgeCount, angleLimit, pointCloud}, progress, m_createdTriangleSets);
  };
  return RepairRecord(m_errors.freeEdgeErrors, position, withProgress, progressStep, progressValue, fill);
}

MhPDQ::ErrorIterator<MhErrorFreeEdge> MhPDQ::Repair(ErrorIterator<MhErrorFreeEdge> position, bool withProgress,
                                                    double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                    void*) {
  return RepairInternal(position, 0, kNoFoldLimit, nullptr, withProgress, progressStep, progressValue);
}

void MhPDQ::RepairAllFreeEdge(bool withProgress, mhns::TriangleLabels*, void* option) {
  RepairAllFreeEdge(0, kNoFoldLimit, withProgress, nullptr, option);
}

void MhPDQ::RepairAllFreeEdge(std::uint64_t maxEdgeCount, double angleLimit, bool withProgress,
                              tbx::TbmPointCloud* pointCloud, void* option) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  const int type = m_settings.freeEdgeRepairType;
  if (type == Type::MH_RT_DEL_TINY_SHELL) {
    if (option) st_DeleteTinyShells(*this, *static_cast<const std::uint64_t*>(option));
    return;
  }

  std::unordered_set<const MhErrorFreeEdge*> staysOpen;
  const mhns::ScopeExit restoreType([&] { m_settings.freeEdgeRepairType = type; });
  if (type >= Type::MH_RT_SKIP_LONGEST_HOLE) {
    auto borders = m_errors.freeEdgeErrors.size() < 2 ? std::nullopt : st_FindOuterBorders(*this);
    if (!borders) return;
    staysOpen = std::move(*borders);
    m_settings.freeEdgeRepairType -= Type::MH_RT_SKIP_LONGEST_HOLE;
  }
  RepairEach<MhErrorFreeEdge>(*this, GetBeginFreeEdge(), [&](auto position, double* step, double* value) {
    if (staysOpen.contains(*position)) return std::next(position);
    return RepairInternal(position, maxEdgeCount, angleLimit, pointCloud, withProgress, step, value);
  });
}
