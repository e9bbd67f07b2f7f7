#include "reverse/analytic/DirectedVertices.h"

#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <set>

#include "foundation/TbuParallelFor.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "reverse/ZarGeomUtil.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns {

void g_CollectLocalIndicesOfAdjacentVertices(const std::map<int, long>& vertexToLocal,
                                             const std::vector<MhDirectedVertex>& crosses, int local,
                                             std::vector<int>& adjacentLocals) {
  std::set<MhwVertexP> adjacent;
  crosses[static_cast<std::size_t>(local)].m_vertex.CollectAdjacentVertices(adjacent);
  for (const MhwVertexP& other : adjacent) {
    const auto found = vertexToLocal.find(other.index());
    if (found != vertexToLocal.end()) adjacentLocals.push_back(static_cast<int>(found->second));
  }
}

}  // namespace mhns

namespace mhns::section {
namespace {

constexpr mhns::LogSource kLog("reverse/analytic/DirectedVertices");
constexpr double kReliableDegrees = 10.0;
constexpr int kFillPasses = 3;
constexpr int kLargestFillRing = 100;

std::vector<int> st_LocalNeighbours(const CrossMap& map, const Crosses& crosses, int local) {
  std::vector<int> neighbours;
  g_CollectLocalIndicesOfAdjacentVertices(map, crosses, local, neighbours);
  return neighbours;
}

/// The quarter turn that brings the direction of a cross nearest to `reference` into first place.
int st_NearestQuarter(const MhDirectedVertex& cross, const Vec3& reference) {
  double best = std::numeric_limits<double>::infinity();
  int turn = 0;
  for (int k = 0; k < 4; ++k) {
    const double angle =
        hxVecAng(1e-12, cross.m_directions[static_cast<std::size_t>(k)], reference) * kDegreesPerRadian;
    if (angle < best) {
      best = angle;
      turn = k;
    }
  }
  return turn;
}

Vec3 st_UnitNormal(const MhDirectedVertex& cross, double tolerance) {
  Vec3 normal{};
  hxVecNrm(tolerance, cross.normal(), normal);
  return normal;
}

/// What the test of the crosses' directions reads many times over, for each cross by its place: its unit normal and its
/// neighbours. Neither changes while the directions are turned, since the mesh stays as it is.
struct CrossSurroundings {
  /// Each cross's entries are its own and the mesh is only read, so they are gathered on all cores.
  CrossSurroundings(const CrossMap& map, const Crosses& crosses) : normals(crosses.size()), neighbours(crosses.size()) {
    tbx::ParallelFor(crosses.size(), [&](std::size_t i) {
      normals[i] = st_UnitNormal(crosses[i], 1e-4);
      neighbours[i] = st_LocalNeighbours(map, crosses, static_cast<int>(i));
    });
  }

  std::vector<Vec3> normals;
  std::vector<std::vector<int>> neighbours;
};

/// Whether direction 0 of each cross, laid into the tangent plane of the other, lies within `limit` degrees of the
/// other's direction 0 or 2. A direction that all but vanishes when laid there, such as the fixed frame of a flat
/// vertex whose first direction is the normal of its neighbour, has no angle and is not close.
bool st_HaveCloseCross(double limit, const Crosses& crosses, const CrossSurroundings& around, std::size_t a,
                       std::size_t b) {
  const auto angle = [&](std::size_t from, std::size_t onto) {
    const Vec3& normal = around.normals[onto];
    const Vec3& direction = crosses[from].m_directions[0];
    const Vec3 laid = direction - Dot(direction, normal) * normal;
    double best = 90.0;
    for (const std::size_t k : {0u, 2u}) {
      double radians = 0.0;
      if (hxVecRad(1e-5, laid, crosses[onto].m_directions[k], &radians) == 0) {
        best = std::min(best, std::abs(radians * kDegreesPerRadian));
      }
    }
    return best;
  };
  return limit > angle(a, b) && limit > angle(b, a);
}

bool st_IsDirectionReliable(const Crosses& crosses, const CrossSurroundings& around, std::size_t local, double limit) {
  for (const int neighbour : around.neighbours[local]) {
    if (!st_HaveCloseCross(limit, crosses, around, local, static_cast<std::size_t>(neighbour))) return false;
  }
  return true;
}

/// Direction 0 of `cross` made `reference` laid into its tangent plane.
void st_SetLaidDirection(MhDirectedVertex& cross, const Vec3& reference) {
  const Vec3 normal = st_UnitNormal(cross, 1e-4);
  Vec3 laid = reference - Dot(reference, normal) * normal;
  hxVecNrm(1e-12, laid, laid);
  cross.SetExtendDir(laid.data());
}

void st_MarkRegionDone(const CrossMap& map, const Crosses& crosses, std::set<int>& done, const std::vector<int>& region,
                       std::set<int>& work) {
  for (const int member : region) {
    done.insert(member);
    work.erase(member);
  }
  for (const int member : region) {
    for (const int neighbour : st_LocalNeighbours(map, crosses, member)) {
      if (!done.contains(neighbour)) work.insert(neighbour);
    }
  }
}

long st_Unify(const CrossMap& map, Crosses& crosses) {
  return kLog.Guarded("Unify", 99L, [&] {
    const int count = static_cast<int>(crosses.size());
    MhArrayUnionFind unionFind(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (!crosses[static_cast<std::size_t>(i)].m_bFixed) continue;
      for (const int j : st_LocalNeighbours(map, crosses, i)) {
        if (crosses[static_cast<std::size_t>(j)].m_bFixed) unionFind.Unite(i, j);
      }
    }
    std::vector<std::vector<int>> groups, strong;
    unionFind.GetGroups(groups);
    for (std::vector<int>& group : groups) {
      if (group.size() >= 2) strong.push_back(std::move(group));
    }
    if (strong.empty()) {
      kLog.Warning("vvStrongRegion.empty()");
      return 0L;
    }
    std::vector<int> regionOf(static_cast<std::size_t>(count), -1);
    std::size_t largest = 0;
    for (std::size_t r = 0; r < strong.size(); ++r) {
      for (const int member : strong[r]) regionOf[static_cast<std::size_t>(member)] = static_cast<int>(r);
      if (strong[r].size() > strong[largest].size()) largest = r;
    }
    if (AdjustDirInRegion(map, crosses, strong[largest], strong[largest].front()) != 0) {
      return kLog.Error("st_AdjustDirInRegion", 2);
    }
    std::set<int> done, work;
    st_MarkRegionDone(map, crosses, done, strong[largest], work);
    while (!work.empty()) {
      const int k = *work.begin();
      work.erase(work.begin());
      int source = -1;
      for (const int j : st_LocalNeighbours(map, crosses, k)) {
        if (done.contains(j)) {
          source = j;
          break;
        }
      }
      if (source < 0) return kLog.Error("no fixed neighbor", 1);
      const Vec3 reference = crosses[static_cast<std::size_t>(source)].m_directions[0];
      MhDirectedVertex& cross = crosses[static_cast<std::size_t>(k)];
      const int region = regionOf[static_cast<std::size_t>(k)];
      if (region < 0) {
        st_SetLaidDirection(cross, reference);
        st_MarkRegionDone(map, crosses, done, {k}, work);
      } else {
        cross.Rotate(st_NearestQuarter(cross, reference));
        if (AdjustDirInRegion(map, crosses, strong[static_cast<std::size_t>(region)], k) != 0) {
          return kLog.Error("st_AdjustDirInRegion", 3);
        }
        st_MarkRegionDone(map, crosses, done, strong[static_cast<std::size_t>(region)], work);
      }
    }
    return 0L;
  });
}

/// @param neighbours those of each cross, by its place.
void st_FillDirectionsFromNeighbors(const std::vector<std::vector<int>>& neighbours, Crosses& crosses) {
  const std::size_t count = crosses.size();
  constexpr int kUnreached = std::numeric_limits<int>::max();
  std::vector<int> rings(count, kUnreached);
  std::vector<std::vector<int>> sources(count);
  std::deque<int> queue;
  for (std::size_t i = 0; i < count; ++i) {
    if (!crosses[i].m_bFixed) continue;
    rings[i] = 0;
    sources[i] = {static_cast<int>(i)};
    queue.push_back(static_cast<int>(i));
  }
  while (!queue.empty()) {
    const std::size_t current = static_cast<std::size_t>(queue.front());
    queue.pop_front();
    if (rings[current] >= kLargestFillRing) continue;
    for (const int next : neighbours[current]) {
      const std::size_t n = static_cast<std::size_t>(next);
      if (rings[n] < rings[current] + 1) continue;
      if (rings[n] == kUnreached) {
        rings[n] = rings[current] + 1;
        queue.push_back(next);
      }
      std::vector<int> merged;
      std::ranges::set_union(sources[n], sources[current], std::back_inserter(merged), [&](int a, int b) {
        return crosses[static_cast<std::size_t>(a)].m_vertex.index() <
               crosses[static_cast<std::size_t>(b)].m_vertex.index();
      });
      sources[n] = std::move(merged);
    }
  }
  // The sums go in ascending vertex order, as the rings list them.
  for (std::size_t i = 0; i < count; ++i) {
    if (crosses[i].m_bFixed || rings[i] == kUnreached || sources[i].empty()) continue;
    Vec3 sum{};
    for (const int source : sources[i]) sum += crosses[static_cast<std::size_t>(source)].m_directions[0];
    st_SetLaidDirection(crosses[i], sum / static_cast<double>(sources[i].size()));
  }
}

void st_WriteReliableFlags(const std::string& path, const Crosses& crosses) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) return;
  for (const MhDirectedVertex& cross : crosses) {
    const Vec3 p = cross.point();
    std::fprintf(file.get(), "%lf, %lf, %lf, %d, %d, %d\n", p.x, p.y, p.z, cross.m_bFixed ? 255 : 0,
                 cross.m_bFixed ? 170 : 128, 0);
  }
}

}  // namespace

void FillDirectionsFromNeighbors(const CrossMap& map, Crosses& crosses) {
  st_FillDirectionsFromNeighbors(CrossSurroundings(map, crosses).neighbours, crosses);
}

long AdjustDirInRegion(const CrossMap& map, Crosses& crosses, const std::vector<int>& region, int start,
                       int quarterTurns) {
  return kLog.Guarded("st_AdjustDirInRegion", 99L, [&] {
    std::set<int> remaining(region.begin(), region.end());
    if (!remaining.contains(start)) return 1L;
    if (quarterTurns != 0) crosses[static_cast<std::size_t>(start)].Rotate(quarterTurns);
    remaining.erase(start);
    std::deque<int> queue = {start};
    while (!queue.empty()) {
      const int current = queue.front();
      queue.pop_front();
      const Vec3 reference = crosses[static_cast<std::size_t>(current)].m_directions[0];
      for (const int next : st_LocalNeighbours(map, crosses, current)) {
        if (remaining.erase(next) == 0) continue;
        MhDirectedVertex& cross = crosses[static_cast<std::size_t>(next)];
        cross.Rotate(st_NearestQuarter(cross, reference));
        queue.push_back(next);
      }
    }
    return 0L;
  });
}

long PrepareSweptCrosses(tbx::TbmTriangleSet* mesh, Crosses& crosses, CrossMap& map, double& meanEdgeLength,
                         const std::string& debugDirectory, const char*& failedStep, long& failedCode) {
  // The principal directions: least curvature first.
  {
    MhwMultiTriangle wrapper(mesh);
    MhwPartition partition(wrapper);
    mhns::VertexWorkDataManager<float> measures(wrapper);
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvatures(wrapper);
    mhns::VertexWorkDataManager<int> types(wrapper);
    double radius = 2.0, meanBendRadius = 8.0;
    if (!partition.CalcCurvatureInfo(measures.slot(), 6, curvatures, types, 2.0, mhns::JudgeEdgeBorder(), radius, false,
                                     meanBendRadius, false)) {
      // The curvature ends so also when it sees a cancel, which is no failure of the fit.
      if (yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED) return kCancelled;
      kLog.Failed("CalcCurvatureInfo");
      failedStep = "st_CalcCurvatureInfo";
      failedCode = 1;
      return 1;
    }
    crosses.clear();
    map.clear();
    for (const MhwVertexP vertex : wrapper.vertices()) {
      const std::optional<MhwPartition::CurvatureInfo> record = curvatures.Find(vertex);
      if (!record) {
        kLog.Failed("GetVertexWorkData");
        failedStep = "st_CalcCurvatureInfo";
        failedCode = 3;
        return 1;
      }
      MhDirectedVertex& cross = crosses.emplace_back(vertex);
      const Vec3 least = record->minDirection(), most = record->maxDirection();
      cross.SetExtendDir(least.data(), most.data());
      map[vertex.index()] = static_cast<long>(crosses.size() - 1);
    }
    double sum = 0.0;
    std::size_t edges = 0;
    for (const MhwEdgeP edge : wrapper.edges()) {
      sum += edge.length();
      ++edges;
    }
    if (edges > 0) meanEdgeLength = sum / static_cast<double>(edges);
  }
  if (!debugDirectory.empty()) WriteCrossToWnf(debugDirectory + "/cross0.wnf", crosses);
  // On a region of a hundred thousand triangles the steps after the curvature take a few tenths of a second together.
  if (mhns::Cancelled()) return kCancelled;

  const CrossSurroundings around(map, crosses);
  // Whether a cross is reliable reads only the directions, which these loops leave as they are, so each cross is
  // judged on its own.
  tbx::ParallelFor(crosses.size(), [&](std::size_t i) {
    crosses[i].m_bFixed =
        !crosses[i].m_vertex.OnBoundary() && st_IsDirectionReliable(crosses, around, i, kReliableDegrees);
  });
  if (!debugDirectory.empty()) st_WriteReliableFlags(debugDirectory + "/reliable0.txt", crosses);
  if (const long code = st_Unify(map, crosses)) {
    failedStep = "Unify";
    failedCode = code;
    return 1;
  }
  if (!debugDirectory.empty()) WriteCrossToWnf(debugDirectory + "/cross1.wnf", crosses);
  for (int pass = 0; pass < kFillPasses; ++pass) {
    if (mhns::Cancelled()) return kCancelled;
    st_FillDirectionsFromNeighbors(around.neighbours, crosses);
    tbx::ParallelFor(crosses.size(), [&](std::size_t i) {
      if (!crosses[i].m_bFixed && st_IsDirectionReliable(crosses, around, i, kReliableDegrees)) {
        crosses[i].m_bFixed = true;
      }
    });
  }
  if (!debugDirectory.empty()) {
    st_WriteReliableFlags(debugDirectory + "/reliable1.txt", crosses);
    WriteCrossToWnf(debugDirectory + "/cross2.wnf", crosses);
  }
  return 0;
}

void WriteCrossToWnf(const std::string& path, const Crosses& crosses) {
  std::vector<_YX_EDGE*> edges;
  for (const MhDirectedVertex& cross : crosses) {
    const Vec3 p = cross.point();
    for (const auto& [k, colour] : {std::pair{0, 2L}, std::pair{1, 4L}}) {
      _YX_EDGE* edge = nullptr;
      const Vec3 tip = p + cross.m_directions[static_cast<std::size_t>(k)];
      if (const long code = ZarGeomUtil::AddLineEdgeForDebug(p.data(), tip.data(), colour, &edge)) {
        kLog.FailedWith(code, "ZarGeomUtil::AddLineEdgeForDebug");
        break;
      }
      edges.push_back(edge);
    }
  }
  if (!edges.empty()) yx_WriteEntitiesToWNF(static_cast<long>(edges.size()), edges.data(), path.c_str());
  for (_YX_EDGE* edge : edges) yx_dlegal(edge);
}

}  // namespace mhns::section
