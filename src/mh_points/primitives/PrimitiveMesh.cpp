#include <numbers>
#include <unordered_set>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_points/MhPrimitiveMesh.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns {

using namespace primitives;
using tbx::TbmIndex;

namespace {

constexpr int kPipeSides = 12;
/// A ring of triangles that has not closed after this many is taken for something else.
constexpr std::size_t kMaxRingSteps = 1024;
constexpr double kMinSquaredNormal = 1e-24;

void st_AddPoint(tbx::TbmWpMultiTriangleCreator& creator, const Float3& point) {
  creator.AddPoint(point[0], point[1], point[2]);
}

/// Adds the points of the pipe's two rims, numbered from `base`, and the triangles between them.
void st_AddPrism(tbx::TbmWpMultiTriangleCreator& creator, const PipeInfoRecord& pipe, TbmIndex base) {
  const Basis<float> basis = st_CalcOrthogonalBasis(pipe.direction);
  for (const float end : {pipe.start, pipe.end}) {
    for (int side = 0; side < kPipeSides; ++side) {
      const double angle = 2 * side * std::numbers::pi / kPipeSides;
      const Vec3 outward = basis.u.ToVec3() * std::cos(angle) + basis.v.ToVec3() * std::sin(angle);
      st_AddPoint(creator, pipe.origin + Float3::From(outward * pipe.radius) + pipe.direction * end);
    }
  }

  // In every triangle, corners 1 and 2 span the axis and corner 0 shares a rim with corner 1: the reader relies on it.
  const auto nearRim = [&](int side) { return base + side % kPipeSides; };
  const auto farRim = [&](int side) { return nearRim(side) + kPipeSides; };
  for (int side = 0; side < kPipeSides; ++side) creator.AddTriangle(nearRim(side), nearRim(side + 1), farRim(side + 1));
  for (int side = 0; side < kPipeSides; ++side) creator.AddTriangle(farRim(side + 1), farRim(side), nearRim(side));
}

Float3 st_CornerPoint(const tbx::TbmTriangleSet& mesh, TbmIndex triangle, int corner) {
  return Float3::From(mesh.Point(mesh.Corners(triangle)[corner]));
}

struct st_BoundaryWalk {
  std::vector<Float3> corners;
  std::unordered_set<int> edges;
  bool isClosed = false;
};

/// Follows free edges from `firstEdge`, in the direction of its triangle, until it is back or cannot go on. Where the
/// boundary touches itself the walk may come upon its own track, and ends there.
st_BoundaryWalk st_WalkBoundary(const tbx::TbmTriangleSet& mesh, int firstEdge) {
  const tbx::TbmTrianglePlace side = *mesh.SidesOfEdge(firstEdge).begin();
  const int start = mesh.Corners(side.triangle)[side.k];

  st_BoundaryWalk walk;
  int vertex = start;
  for (int edge = firstEdge; walk.edges.insert(edge).second;) {
    vertex = mesh.OtherEnd(edge, vertex);
    walk.corners.push_back(Float3::From(mesh.Point(vertex)));
    walk.isClosed = vertex == start;
    if (walk.isClosed) break;

    for (const int next : mesh.EdgesOfVertex(vertex)) {
      if (next != edge && mesh.IsEdgeFree(next)) {
        edge = next;
        break;
      }
    }
  }
  return walk;
}

/// The normal at the corner whose two edges span the largest area.
bool st_CalcOutlineNormal(const std::vector<Float3>& outline, Float3& normal) {
  const std::size_t count = outline.size();
  Float3 largest;
  for (std::size_t i = 0; i < count; ++i) {
    const Float3& corner = outline[(i + 1) % count];
    const Float3 product = Cross(corner - outline[i], outline[(i + 2) % count] - corner);
    if (Dot(product, product) > Dot(largest, largest)) largest = product;
  }
  if (!(Dot(largest, largest) > kMinSquaredNormal)) return false;
  normal = largest / g_MhVecAbs(largest);
  return true;
}

/// Steps from `first` round its prism, and lists the other triangles on the way. @return whether it got back.
bool st_WalkRing(const tbx::TbmTriangleSet& mesh, TbmIndex first, std::vector<TbmIndex>& ring) {
  std::vector<TbmIndex> neighbours;
  TbmIndex previous = -1;
  for (TbmIndex current = first; ring.size() <= kMaxRingSteps;) {
    if (!mesh.GetNeighborTriangle(current, neighbours) || neighbours.size() != 2) return kUtilityLog.Failed(nullptr);
    const TbmIndex next = neighbours[neighbours[0] == previous ? 1 : 0];
    if (next == first) return true;
    ring.push_back(next);
    previous = std::exchange(current, next);
  }
  return false;
}

/// @param ring receives the triangles that were looked at, whether or not they make a pipe.
std::optional<PipeInfoRecord> st_ReadPipe(const tbx::TbmTriangleSet& mesh, TbmIndex triangle,
                                          std::vector<TbmIndex>& ring) {
  const Float3 axis = st_CornerPoint(mesh, triangle, 2) - st_CornerPoint(mesh, triangle, 1);
  const float length = g_MhVecAbs(axis);
  if (length < kZeroLength || !st_WalkRing(mesh, triangle, ring)) return std::nullopt;

  const Float3 onRim = st_CornerPoint(mesh, triangle, 0);
  const Float3 opposite = st_CornerPoint(mesh, ring[(ring.size() - 1) / 2], 0);
  return PipeInfoRecord{axis / length, (onRim + opposite) * 0.5f, 0.5f * g_MhVecAbs(onRim - opposite), 0.0f, length};
}

}  // namespace

bool g_CreatePolygonFromPlaneInfo(const std::vector<std::vector<Float3>>& outlines, tbx::TbmTriangleSet* mesh) {
  if (!kUtilityLog.Assert(mesh != nullptr)) return false;

  tbx::TbmWpMultiTriangleCreator creator;
  TbmIndex base = 0;
  for (const std::vector<Float3>& outline : outlines) {
    const TbmIndex count = std::ssize(outline);
    if (count < 3) return kUtilityLog.Failed(nullptr);
    for (const Float3& corner : outline) st_AddPoint(creator, corner);
    for (TbmIndex i = 1; i + 1 < count; ++i) creator.AddTriangle(base, base + i, base + i + 1);
    base += count;
  }
  return creator.Create(mesh);
}

bool g_CreatePolygonFromPipeInfo(const std::vector<PipeInfoRecord>& pipes, tbx::TbmTriangleSet* mesh) {
  if (!kUtilityLog.Assert(mesh != nullptr)) return false;

  tbx::TbmWpMultiTriangleCreator creator;
  for (TbmIndex i = 0; i < std::ssize(pipes); ++i) st_AddPrism(creator, pipes[i], 2 * kPipeSides * i);
  return creator.Create(mesh);
}

bool g_GetPlaneInfoFromPolygonEach(const tbx::TbmTriangleSet* mesh, long long triangle, std::vector<Float3>& outline,
                                   Float3& normal) {
  outline.clear();
  if (!kUtilityLog.Assert(mesh != nullptr) || !mesh->IsValidTriangle(triangle)) return false;

  const std::array<int, 3> edges = mesh->SideEdges(triangle);
  const auto freeEdge = std::find_if(edges.rbegin(), edges.rend(), [&](int edge) { return mesh->IsEdgeFree(edge); });
  if (freeEdge == edges.rend()) return false;

  st_BoundaryWalk walk = st_WalkBoundary(*mesh, *freeEdge);
  outline = std::move(walk.corners);
  return walk.isClosed && st_CalcOutlineNormal(outline, normal);
}

bool g_GetPlaneInfoFromPolygon(const tbx::TbmTriangleSet* mesh, std::vector<std::vector<Float3>>& outlines,
                               std::vector<Float3>& normals) {
  if (!kUtilityLog.Assert(mesh != nullptr)) return false;

  std::vector<bool> isWalked(mesh->EdgeIndexLimit());
  for (const int edge : mesh->Edges()) {
    if (isWalked[edge] || !mesh->IsEdgeFree(edge)) continue;

    st_BoundaryWalk walk = st_WalkBoundary(*mesh, edge);
    for (const int walked : walk.edges) isWalked[walked] = true;
    if (Float3 normal; !walk.isClosed) {
      kUtilityLog.Failed(nullptr);
    } else if (st_CalcOutlineNormal(walk.corners, normal)) {
      outlines.push_back(std::move(walk.corners));
      normals.push_back(normal);
    }
  }
  return true;
}

bool g_GetPipeInfoFromPolygonEach(const tbx::TbmTriangleSet* mesh, long long triangle, PipeInfoRecord& pipe) {
  if (!kUtilityLog.Assert(mesh != nullptr)) return false;
  if (!mesh->IsValidTriangle(triangle)) return kUtilityLog.Failed(nullptr);

  std::vector<TbmIndex> ring;
  const std::optional<PipeInfoRecord> found = st_ReadPipe(*mesh, triangle, ring);
  if (found) pipe = *found;
  return found.has_value();
}

bool g_GetPipeInfoFromPolygon(const tbx::TbmTriangleSet* mesh, std::vector<PipeInfoRecord>& pipes) {
  if (!kUtilityLog.Assert(mesh != nullptr)) return false;

  std::vector<bool> isVisited(mesh->TriangleIndexLimit());
  for (const int triangle : mesh->Triangles()) {
    if (isVisited[triangle]) continue;
    std::vector<TbmIndex> ring;
    if (const std::optional<PipeInfoRecord> pipe = st_ReadPipe(*mesh, triangle, ring)) pipes.push_back(*pipe);
    for (const TbmIndex visited : ring) isVisited[visited] = true;
  }
  return true;
}

bool g_CreateNewPolygonWithMatrix(const tbx::TbmTriangleSet* source, const WMatrix4& transform,
                                  tbx::TbmTriangleSet* target) {
  if (!kUtilityLog.Assert(source != nullptr && target != nullptr)) return false;

  tbx::TbmWpMultiTriangleCreator creator(false, source->GetValidTriangleCount(), source->GetValidVertexCount());
  std::vector<TbmIndex> numberOf(source->VertexIndexLimit());
  for (const int vertex : source->Vertices()) {
    const Float3 point = Float3::From(transform.TransformPoint(Vec3::From(source->Point(vertex).data())));
    if (!kUtilityLog.Assert(creator.AddPoint(point[0], point[1], point[2], &numberOf[vertex]))) return false;
  }
  for (const int triangle : source->Triangles()) {
    const auto [a, b, c] = source->Corners(triangle);
    creator.AddTriangle(numberOf[a], numberOf[b], numberOf[c]);
  }
  return creator.Create(target);
}

long g_CreatePointCloudFromPoints(const std::vector<Vec3>& /*points*/, tbx::TbmPointCloud* /*cloud*/) { return 0; }

}  // namespace mhns
