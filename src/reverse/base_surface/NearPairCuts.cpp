// Cuts across the narrow places of a region: pairs of vertices of its first free-edge loop that lie close in space but
// far apart along the loop and face each other across the region, grouped where they run side by side, and a cut at
// each end of a group where the region opens up beyond it.

#include <array>
#include <cmath>

#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "mh_util/MhVector.h"
#include "reverse/base_surface/CuttingLineStages.h"
#include "system/System.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
using namespace mhns::base_surface;

/// A cut has to leave both its ends at least this far (degrees) inside their interior angles.
constexpr double kInsideMargin = 30.0;
/// Loops with more vertices make the pair search slow enough to be told.
constexpr std::size_t kManyLoopVertices = 1000;

/// Points in cubic cells, each cell's points in the order they were added; for the neighbours within one cell size.
class st_PointCells {
 public:
  explicit st_PointCells(double cellSize) : m_cellSize(cellSize > 0.0 ? cellSize : 1.0) {}

  void Add(const Vec3& point, int item) { m_cells[CellOf(point)].push_back(item); }

  /// Appends the items of the cells round the point's, which hold every item within one cell size of it.
  void Around(const Vec3& point, std::vector<int>& items) const {
    const std::array<long long, 3> centre = CellOf(point);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          const auto found = m_cells.find({centre[0] + dx, centre[1] + dy, centre[2] + dz});
          if (found != m_cells.end()) items.insert(items.end(), found->second.begin(), found->second.end());
        }
  }

 private:
  std::array<long long, 3> CellOf(const Vec3& point) const {
    return {static_cast<long long>(std::floor(point.x / m_cellSize)),
            static_cast<long long>(std::floor(point.y / m_cellSize)),
            static_cast<long long>(std::floor(point.z / m_cellSize))};
  }

  double m_cellSize;
  std::map<std::array<long long, 3>, std::vector<int>> m_cells;
};

/// The point of a vertex, or the origin for a dead one.
Vec3 st_PointOf(tbx::TbmTriangleSet* mesh, int vertex) {
  const MhwVertexP handle(mesh, vertex);
  return handle.IsValid() ? handle.point() : Vec3{};
}

/// The shorter way round a loop of length `length` between two parameters.
double st_AlongLoop(double a, double b, double length) {
  const double t = std::abs(a - b);
  return t > 0.5 * length ? length - t : t;
}

/// The shape of the region at a loop vertex, worked out once.
struct st_LoopVertex {
  int id = -1;
  Vec3 point{};
  Vec3 normal{};
  double parameter = 0.0;
  bool hasInner = false;
  double inner[3] = {};
  double half = 0.0;
};

/// Joins the vertices of the pairs that lie within three mean edge lengths of each other along the loop.
long st_ClusterVerticesByLoopParameter(double meanEdgeLength, double length, const LoopParameters& parameters,
                                       const std::map<int, std::size_t>& vertexToPair,
                                       std::vector<std::vector<int>>& clusters) {
  const double radius = 3.0 * meanEdgeLength;
  MhIntUnionFind sets;
  std::vector<std::pair<int, double>> keys;
  for (const auto& [vertex, position] : vertexToPair) {
    sets.MakeSet(vertex);
    const auto found = parameters.find(vertex);
    keys.emplace_back(vertex, found != parameters.end() ? found->second : 0.0);
  }
  for (std::size_t x = 0; x < keys.size(); ++x)
    for (std::size_t y = x + 1; y < keys.size(); ++y)
      if (st_AlongLoop(keys[x].second, keys[y].second, length) < radius) sets.Unite(keys[x].first, keys[y].first);
  sets.GetGroups(clusters);
  return 0;
}

/// The pairs at the two ends of the group's stretch, by the shorter distance along the loop from its start.
long st_GetTerminalPair(double meanEdgeLength, double length, const std::vector<NearPair>& group,
                        const LoopParameters& parameters, NearPair& first, NearPair& second) {
  std::map<int, std::size_t> vertexToPair;
  for (std::size_t i = 0; i < group.size(); ++i) {
    vertexToPair[group[i].first] = i;
    vertexToPair[group[i].second] = i;
  }
  std::vector<std::vector<int>> clusters;
  st_ClusterVerticesByLoopParameter(meanEdgeLength, length, parameters, vertexToPair, clusters);
  if (clusters.size() != 2) return kLog.Error("exceptional case at st_GetTerminalPair", 1);
  int nearest = -1, farthest = -1;
  double smallest = HUGE_VAL, largest = -HUGE_VAL;
  for (const int vertex : clusters[0]) {
    const auto found = parameters.find(vertex);
    if (found == parameters.end()) continue;
    double s = found->second;
    if (s > 0.5 * length) s = length - s;
    if (s < smallest) {
      smallest = s;
      nearest = vertex;
    }
    if (s > largest) {
      largest = s;
      farthest = vertex;
    }
  }
  if (nearest < 0 || farthest < 0) return kLog.Error("exceptional case at st_GetTerminalPair", 1);
  first = group[vertexToPair.at(nearest)];
  second = group[vertexToPair.at(farthest)];
  return 0;
}

/// The loop vertex at the first parameter not below `parameter`, or -1.
int st_VertexAt(const std::map<double, int>& inverse, double parameter) {
  const auto found = inverse.lower_bound(parameter);
  return found == inverse.end() ? -1 : found->second;
}

/// Whether the region widens within five mean edge lengths on either side of the pair: its facing boundary points
/// there lie farther apart along the pair than the pair itself allows.
long st_IsCutPair(tbx::TbmTriangleSet* mesh, double meanEdgeLength, double length, const NearPair& pair,
                  const LoopParameters& parameters, const std::map<double, int>& inverse, bool* isCut) {
  if (length < 50.0 * meanEdgeLength) return kLog.Error("exceptional case at st_IsCutPair", 1);
  const Vec3 pa = st_PointOf(mesh, pair.first), pb = st_PointOf(mesh, pair.second);
  const auto foundA = parameters.find(pair.first), foundB = parameters.find(pair.second);
  if (foundA == parameters.end() || foundB == parameters.end()) {
    *isCut = false;
    return 0;
  }
  const double apart = Distance(pa, pb);
  Vec3 along{};
  hxVecNrm(1e-4, pb - pa, along);
  Vec3 around[2][2]{};  // Before and after each end along the loop.
  const double ownParameters[2] = {foundA->second, foundB->second};
  for (int end = 0; end < 2; ++end) {
    double low = ownParameters[end] - 5.0 * meanEdgeLength;
    if (low < 0.0) low += length;
    double high = ownParameters[end] + 5.0 * meanEdgeLength;
    if (high > length) high -= length;
    const MhwVertexP before(mesh, st_VertexAt(inverse, low)), after(mesh, st_VertexAt(inverse, high));
    if (!before.IsValid() || !after.IsValid()) return kLog.Error("exceptional case at st_IsCutPair", 1);
    around[end][0] = before.point();
    around[end][1] = after.point();
  }
  // The boundary runs the other way on the far side, so what lies before one end faces what lies after the other.
  const double separations[2] = {std::abs(Dot(around[0][0] - around[1][1], along)),
                                 std::abs(Dot(around[0][1] - around[1][0], along))};
  *isCut = false;
  for (const double separation : separations) {
    const bool acceptable = (separation < apart + 3.0 * meanEdgeLength && separation < 1.5 * apart) ||
                            (apart < 3.0 * meanEdgeLength && separation < 2.5 * apart);
    if (!acceptable) {
      *isCut = true;
      break;
    }
  }
  return 0;
}

}  // namespace

namespace mhns::base_surface {

void GroupNearVtxPairs(tbx::TbmTriangleSet* mesh, double meanEdgeLength, const std::vector<NearPair>& pairs,
                       std::vector<std::vector<NearPair>>& groups) {
  const double radius = 3.0 * meanEdgeLength;
  mhns::UnionFind<NearPair> sets;
  std::vector<std::array<Vec3, 2>> ends;
  st_PointCells firstEnds(radius), secondEnds(radius);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    sets.MakeSet(pairs[i]);
    ends.push_back({st_PointOf(mesh, pairs[i].first), st_PointOf(mesh, pairs[i].second)});
    firstEnds.Add(ends.back()[0], static_cast<int>(i));
    secondEnds.Add(ends.back()[1], static_cast<int>(i));
  }
  // Each pair is joined with the later ones beside it, in list order: a later pair lies beside this one only when one
  // of its ends lies near this one's first end.
  std::vector<int> nearby;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    nearby.clear();
    firstEnds.Around(ends[i][0], nearby);
    secondEnds.Around(ends[i][0], nearby);
    std::sort(nearby.begin(), nearby.end());
    nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
    for (const int j : nearby) {
      if (j <= static_cast<int>(i)) continue;
      const auto& [a1, b1] = ends[i];
      const auto& [a2, b2] = ends[static_cast<std::size_t>(j)];
      const bool sameWay = Distance(a1, a2) < radius && Distance(b1, b2) < radius;
      const bool otherWay = Distance(a1, b2) < radius && Distance(b1, a2) < radius;
      if (sameWay || otherWay) sets.Unite(pairs[i], pairs[static_cast<std::size_t>(j)]);
    }
  }
  sets.GetGroups(groups);
}

long CollectNearVtxPairGroup(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                             double* loopLength, VertexToEdges* map, LoopParameters* parameters,
                             std::vector<std::vector<NearPair>>* groups, std::set<int>* loopVertices) {
  constexpr const char* kSelf = "st_CollectNearVtxPairGroup";
  constexpr const char* kExceptional = "exceptional case at st_CollectNearVtxPairGroup";
  std::vector<std::vector<int>> loops;
  CollectConnectedEdgeGroups(mesh, CollectFreeEdges(mesh), loops);
  if (loops.empty()) return kLog.Error(kExceptional, 1);
  if (const long code = MakeVertexToEdgeMapFromEdges(mesh, loops[0], map, loopVertices))
    return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_MakeVertexToEdgeMapFromEdges"), 1;
  if (map->empty()) return kLog.Error(kExceptional, 1);
  double length = 0.0;
  if (const long code = CalculateLoopVertexParameterByDistance(mesh, loops[0].size(), *map, parameters, &length))
    return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_CalculateLoopVertexParameterByDistance"), 1;
  if (loopVertices->size() > kManyLoopVertices) kLog.Failed("max vertex num");
  if (loopLength == nullptr) return kLog.Error(kExceptional, 1);
  *loopLength = length;
  mesh->AttachVertexNormalData(true);
  mesh->AttachTriangleNormalData(true);
  const DebugFileOpen timing("VtxPairConstructingTime.txt");
  timing.Print("start      %lf\n", static_cast<double>(sys::GetTickCount64()));

  // Each vertex's shape is worked out once, and the partners are looked for among the vertices within reach only,
  // in ascending order as a scan of the whole loop would meet them.
  const double reach = 20.0 * meanEdgeLength;
  std::vector<st_LoopVertex> vertices;
  st_PointCells cells(reach);
  for (const int id : *loopVertices) {
    const MhwVertexP handle(mesh, id);
    if (!handle.IsValid()) return kLog.Error("null", 1);
    st_LoopVertex vertex;
    vertex.id = id;
    vertex.point = handle.point();
    handle.GetNormal(vertex.normal.data(), false);
    vertex.parameter = parameters->count(id) != 0 ? parameters->at(id) : 0.0;
    vertex.hasInner = CalcInnerDirAtBoundaryVertex(tolerances, mesh, *map, id, vertex.inner, &vertex.half) == 0;
    cells.Add(vertex.point, static_cast<int>(vertices.size()));
    vertices.push_back(vertex);
  }
  std::vector<NearPair> pairs;
  std::vector<int> nearby;
  for (const st_LoopVertex& a : vertices) {
    if (!a.hasInner) continue;
    nearby.clear();
    cells.Around(a.point, nearby);
    std::sort(nearby.begin(), nearby.end());
    double best = HUGE_VAL;
    int partner = -1;
    for (const int position : nearby) {
      const st_LoopVertex& b = vertices[static_cast<std::size_t>(position)];
      const double d = Distance(a.point, b.point);
      const double t = st_AlongLoop(b.parameter, a.parameter, length);
      if (t < 0.01 || d / t > 0.5 || t < 10.0 * meanEdgeLength || d > reach || !b.hasInner) continue;
      Vec3 out{}, back{};
      g_ProjectVectorOnNormalPlane((b.point - a.point).data(), a.normal.data(), out.data());
      g_ProjectVectorOnNormalPlane((a.point - b.point).data(), b.normal.data(), back.data());
      const double leaving = hxVecAng(tolerances[1], a.inner, out) * kDegreesPerRadian;
      const double arriving = hxVecAng(tolerances[1], b.inner, back) * kDegreesPerRadian;
      if (leaving + kInsideMargin <= a.half && arriving + kInsideMargin <= b.half && d < best) {
        best = d;
        partner = b.id;
      }
    }
    if (partner >= 0) pairs.emplace_back(a.id, partner);
  }
  timing.Print("end        %lf\n", static_cast<double>(sys::GetTickCount64()));
  GroupNearVtxPairs(mesh, meanEdgeLength, pairs, *groups);
  return 0;
}

long FindCuttingBoundaryVertexPair(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                                   std::vector<NearPair>& nearPairs, std::vector<st_BoundaryConstraint>& constraints) {
  VertexToEdges map;
  LoopParameters parameters;
  std::set<int> loopVertices;
  double length = 0.0;
  std::vector<std::vector<NearPair>> groups;
  if (CollectNearVtxPairGroup(tolerances, mesh, meanEdgeLength, &length, &map, &parameters, &groups, &loopVertices))
    return kLog.Error("st_CollectNearVtxPairGroup", 2);
  for (const std::vector<NearPair>& group : groups) nearPairs.insert(nearPairs.end(), group.begin(), group.end());
  std::vector<std::array<NearPair, 2>> terminals;
  for (const std::vector<NearPair>& group : groups) {
    NearPair first, second;
    if (st_GetTerminalPair(meanEdgeLength, length, group, parameters, first, second) == 0)
      terminals.push_back({first, second});
  }
  std::map<double, int> inverse;
  for (const auto& [vertex, parameter] : parameters) inverse[parameter] = vertex;
  for (const std::array<NearPair, 2>& ends : terminals) {
    for (const NearPair& pair : ends) {
      bool isCut = true;
      if (st_IsCutPair(mesh, meanEdgeLength, length, pair, parameters, inverse, &isCut) != 0 || !isCut) continue;
      st_BoundaryConstraint constraint;
      if (CreateConstraintFromVertexPair(mesh, pair, constraint) == 0) constraints.push_back(std::move(constraint));
    }
  }
  return 0;
}

}  // namespace mhns::base_surface
