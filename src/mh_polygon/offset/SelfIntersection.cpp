#include "mh_polygon/offset/SelfIntersection.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "mh_util/MhRandom.h"
#include "mh_util/MhScopeExit.h"
#include "system/System.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// The share of the 32-bit range that the grid uses, which leaves the room that the exact arithmetic needs.
constexpr double kGridShare = 0.1;
constexpr int kOctreeDepth = 9;
constexpr unsigned long long kOctreeNodeLimit = 111;

/// In grid steps: about one unit in the last place of the largest coordinate.
constexpr int kMaxNudge = 16;
constexpr int kMaxNudgeRounds = 12;

/// Below it, the normals round a vertex count as cancelling out.
constexpr double kMinNormalSum = 1e-12;

/// The shares of the work that are done after each stage.
constexpr double kAfterOctree = 0.1;
constexpr double kAfterLines = 0.5;
constexpr double kAfterCutting = 0.95;

constexpr std::size_t kDefaultMaxLinePoints = 4'000'000;
/// What the cut takes for each point of the lines, with the pieces and histories that it makes (measured).
constexpr std::uint64_t kBytesPerLinePoint = 2600;
std::atomic<std::size_t> g_maxLinePoints = kDefaultMaxLinePoints;

/// Vertices, each with the point that it had.
using SavedPoints = std::vector<std::pair<MhwVertexP, Vec3>>;

bool st_IsMarked(const auto& element, unsigned long slot) {
  return element.container()->HasWorkData(element.kDimension, element.index(), slot);
}

/// Zero without a marked triangle that has a normal.
Vec3 st_MeanNormalOfMarked(const MhwVertexP& vertex, unsigned long triangleMarkSlot) {
  std::vector<Vec3> normals;
  Vec3 sum{};
  for (const MhwTriangleP triangle : vertex.triangles()) {
    Vec3 normal;
    if (!st_IsMarked(triangle, triangleMarkSlot) || !triangle.GetNormal(normal.data(), false)) continue;
    normals.push_back(normal);
    sum += normal * triangle.area();
  }
  if (Length(sum) >= kMinNormalSum) return Normalized(sum);
  return normals.empty() ? sum : std::ranges::max(normals, {}, [&](const Vec3& normal) { return Dot(normal, sum); });
}

bool st_ShiftUnmarkedVertices(MhwMultiTriangle& mesh, double distance, unsigned long triangleMarkSlot,
                              unsigned long vertexMarkSlot, SavedPoints& saved) {
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (st_IsMarked(vertex, vertexMarkSlot)) continue;
    saved.emplace_back(vertex, vertex.point());
    const Vec3 shift = RoundedToFloat(-distance * st_MeanNormalOfMarked(vertex, triangleMarkSlot));
    // The stored normals stay those of the unshifted surface until all vertices have used them.
    if (!kLog.Assert(vertex.SetPoint(vertex.point() + shift, true, true))) return false;
  }
  return kLog.Assert(mesh.DetachTriangleNormalData() && mesh.AttachTriangleNormalData());
}

/// The integer grid about the centre of a mesh.
struct Grid {
  std::array<float, 3> centre;
  double stepsPerUnit;

  /// None for a mesh without extent.
  static std::optional<Grid> About(const MhwMultiTriangle& mesh) {
    float box[2][3];
    if (!mesh.GetMinMaxBox(box)) return std::nullopt;
    Grid grid{};
    float radius = 0;
    for (int axis = 0; axis < 3; ++axis) {
      grid.centre[axis] = (box[0][axis] + box[1][axis]) * 0.5f;
      radius = std::max({radius, box[1][axis] - grid.centre[axis], grid.centre[axis] - box[0][axis]});
    }
    if (radius == 0 || !std::isfinite(radius)) return std::nullopt;
    grid.stepsPerUnit = std::numeric_limits<std::int32_t>::max() / static_cast<double>(radius) * kGridShare;
    return grid;
  }

  BigPoint PointOf(const MhwVertexP& vertex) const {
    const std::array<float, 3> point = vertex.container()->Point(vertex.index());
    const auto along = [&](int axis) {
      return MhBigInteger(static_cast<long>((point[axis] - centre[axis]) * stepsPerUnit));
    };
    return {along(0), along(1), along(2), MhBigInteger(1)};
  }
};

BigPoint st_Nudged(BigPoint point, LocalRandom& random) {
  for (int axis = 0; axis < 3; ++axis) {
    point[axis] = point[axis] + MhBigInteger(random.Next() % (2 * kMaxNudge + 1) - kMaxNudge);
  }
  return point;
}

struct Intersections {
  std::deque<IntersectionLine> lines;
  std::deque<TrianglePairs> pairs;

  std::size_t PointCount() const {
    std::size_t count = 0;
    for (const IntersectionLine& line : lines) count += line.size();
    return count;
  }
};

void st_DeleteLineVertices(MhwMultiTriangle& mesh, const std::deque<IntersectionLine>& lines) {
  for (const IntersectionLine& line : lines) {
    for (const IntersectionPoint& point : line) {
      const MhwVertexP vertex = mesh.vertex(point.vertex);
      if (vertex && vertex.triangles().empty()) mesh.DeleteVertex(vertex);
    }
  }
}

/// Puts the mesh on the grid and traces its intersection lines.
///
/// Machined parts touch exactly: faces share a plane, edges meet edges. The lines then have points without a definite
/// place, which cannot be cut in. So the grid points, though not the mesh, are nudged and the search is repeated: all
/// of them the first time, after that those that still touch.
bool st_FindIntersections(MhwMultiTriangle& mesh, ExactCoordinates& coordinates, unsigned long* triangleMarkSlot,
                          const Progress& progress, Intersections& found) {
  const std::optional<Grid> grid = Grid::About(mesh);
  if (!kLog.Assert(grid.has_value())) return false;
  const std::size_t maxPoints = std::min<std::uint64_t>(MaxLinePoints(), sys::GetMemoryLimit() / kBytesPerLinePoint);
  LocalRandom random;
  std::set<int> touching;
  for (int round = 0;; ++round) {
    for (const MhwVertexP vertex : mesh.vertices()) {
      if (round > 1 && !touching.contains(vertex.index())) continue;
      const BigPoint point = grid->PointOf(vertex);
      if (!coordinates.Set(vertex, round == 0 ? point : st_Nudged(point, random))) return false;
    }

    MhOctreeForIntegerCod octree(mesh, coordinates.slot());
    if (!kLog.Assert(octree.BuildAdaptiveOctree(kOctreeDepth, kOctreeNodeLimit))) return false;
    if (!progress.Continue(kAfterOctree)) return false;
    // Each crossing of an edge through a triangle is a point, so the search can stop before it builds them.
    if (!octree.GetIntersectionLines(found.lines, found.pairs, coordinates.slot(), triangleMarkSlot, maxPoints)) {
      return false;
    }
    if (found.PointCount() > maxPoints) {
      return kLog.Failed("the intersection lines have more points than a cut may take");
    }
    touching = octree.touchingVertices();
    if (touching.empty() || round == kMaxNudgeRounds) return progress.Continue(kAfterLines);
    st_DeleteLineVertices(mesh, found.lines);
  }
}

bool st_CutAlongIntersections(MhwMultiTriangle& mesh, unsigned long* triangleMarkSlot, TriangleHistories& histories,
                              SplitNodes& splitNodes, const Progress& progress) {
  ExactCoordinates coordinates(mesh);
  Intersections found;
  // A line that is not cut in must not leave its points behind.
  const ScopeExit tidy([&] { st_DeleteLineVertices(mesh, found.lines); });
  return coordinates.IsAttached() && st_FindIntersections(mesh, coordinates, triangleMarkSlot, progress, found) &&
         st_CutIntersectionLinesIntoMesh(mesh, found.lines, found.pairs, histories, coordinates, splitNodes,
                                         progress.Stage(kAfterLines, kAfterCutting));
}

bool st_RestorePoints(const SavedPoints& saved) {
  for (const auto& [vertex, point] : saved) {
    if (vertex && !kLog.Assert(vertex.SetPoint(point, true, false))) return false;
  }
  return true;
}

}  // namespace

std::size_t MaxLinePoints() { return g_maxLinePoints.load(std::memory_order_relaxed); }

ScopedMaxLinePoints::ScopedMaxLinePoints(std::size_t bound)
    : m_previous(g_maxLinePoints.exchange(bound, std::memory_order_relaxed)) {}

ScopedMaxLinePoints::~ScopedMaxLinePoints() { g_maxLinePoints.store(m_previous, std::memory_order_relaxed); }

}  // namespace mhns::offset

bool MhPDQ::RemoveSelfIntersection(bool shiftUnmarkedVertices, bool restoreShiftedVertices, double orientationHint,
                                   double shiftDistance, unsigned long* triangleMarkSlot, unsigned long* vertexMarkSlot,
                                   const WallPairs* wallPairs, const std::set<int>& keptTriangles, double progressStart,
                                   double progressRange) {
  using namespace mhns::offset;
  return kLog.Guarded("MhPDQ::RemoveSelfIntersection", false, [&] {
    const bool restores = shiftUnmarkedVertices && restoreShiftedVertices;
    const bool filters = shiftUnmarkedVertices && !restoreShiftedVertices;
    if (!kLog.Assert(!shiftUnmarkedVertices || (triangleMarkSlot && vertexMarkSlot))) return false;
    if (!kLog.Assert((!restores || wallPairs) && Grid::About(m_mesh))) return false;
    const mhns::Progress progress(true, progressStart, progressRange);
    const mhns::BulkEdit bulkEdit(m_mesh);

    SavedPoints unshifted;
    if (shiftUnmarkedVertices &&
        !st_ShiftUnmarkedVertices(m_mesh, shiftDistance, *triangleMarkSlot, *vertexMarkSlot, unshifted)) {
      return false;
    }

    TriangleHistories histories;
    SplitNodes splitNodes(m_mesh);
    if (!kLog.Assert(splitNodes.IsAttached())) return false;
    if (!st_CutAlongIntersections(m_mesh, triangleMarkSlot, histories, splitNodes, progress)) return false;
    if (!kLog.Assert(st_RemoveInnerRegions(m_mesh, splitNodes, orientationHint, filters ? &keptTriangles : nullptr))) {
      return false;
    }
    if (restores &&
        !kLog.Assert(st_RestorePoints(unshifted) && st_RetriangulateSideWalls(m_mesh, *wallPairs, splitNodes))) {
      return false;
    }
    if (!progress.Continue(1.0)) return false;

    DoCheckInternal(mhns::quality::FlagOf(MH_CAT_COMPLEX_EDGE), 0, false);
    RepairAllComplexEdge(false, nullptr, nullptr);
    DoCheckInternal(mhns::quality::FlagOf(MH_CAT_SINGULAR_VERTEX), 0, false);
    RepairAllSingularVertex(false, nullptr, nullptr);
    return true;
  });
}
