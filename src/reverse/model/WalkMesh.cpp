#include "reverse/model/WalkMesh.h"

#include <algorithm>

#include "foundation/TbuParallelFor.h"
#include "mh_util/SpatialOrder.h"

namespace mhns {

namespace {

/// The places of the indices in `order`, -1 for those it leaves out.
std::vector<int> st_PlacesOf(const std::vector<int>& order, int indexLimit) {
  std::vector<int> places(static_cast<std::size_t>(std::max(indexLimit, 0)), -1);
  for (std::size_t place = 0; place < order.size(); ++place) places[order[place]] = static_cast<int>(place);
  return places;
}

}  // namespace

WalkMesh::WalkMesh(const MhwMultiTriangle& mesh, const CurvatureMap& curvature,
                   const std::set<long long>& borderVertices, const std::set<long long>& borderEdges,
                   const VertexWorkDataManager<int>* areaTypes)
    : m_mesh(mesh), m_curvature(curvature), m_borderVertices(borderVertices), m_borderEdges(borderEdges) {
  const tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return;
  const std::vector<int> vertexOrder =
      SpatialOrder(std::max(container->VertexIndexLimit(), 0), [&](std::size_t v, std::array<double, 3>& point) {
        return container->GetVertexCoord(static_cast<long long>(v), point.data());
      });
  const std::vector<int> triangleOrder =
      SpatialOrder(std::max(container->TriangleIndexLimit(), 0), [&](std::size_t t, std::array<double, 3>& centre) {
        if (!container->IsValidTriangle(static_cast<long long>(t))) return false;
        centre.fill(0.0);
        for (const int corner : container->Corners(static_cast<long long>(t))) {
          const std::array<float, 3> point = container->Point(corner);
          for (int k = 0; k < 3; ++k) centre[k] += point[k];
        }
        return true;
      });
  m_vertexPlaces = st_PlacesOf(vertexOrder, container->VertexIndexLimit());
  m_trianglePlaces = st_PlacesOf(triangleOrder, container->TriangleIndexLimit());
  m_vertices.assign(vertexOrder.size(), Vertex{});
  m_triangles.assign(triangleOrder.size(), Triangle{});

  tbx::ParallelFor(m_vertices.size(), [&](std::size_t place) {
    Vertex& record = m_vertices[place];
    const int v = vertexOrder[place];
    record.index = v;
    container->GetVertexPoint(v, record.point.data());
    record.border = borderVertices.contains(v);
    if (const auto found = curvature.find(v); found != curvature.end()) {
      const MhwPartition::CurvatureInfo& info = found->second;
      record.hasCurvature = true;
      record.minCurvature = static_cast<float>(info.GetMinCurvature());
      record.maxCurvature = static_cast<float>(info.GetMaxCurvature());
      const Vec3 direction = info.minDirection();
      for (int k = 0; k < 3; ++k) record.minDirection[k] = static_cast<float>(direction[k]);
    }
  });
  m_edges.assign(static_cast<std::size_t>(std::max(container->EdgeIndexLimit(), 0)), Edge{{-1, -1}, {-1, -1}});
  // One byte an edge while the threads fill it, since neighbouring bits share a word.
  std::vector<char> crowded(m_edges.size(), 0);
  tbx::ParallelFor(m_edges.size(), [&](std::size_t edge) {
    if (!container->IsValidEdge(static_cast<long long>(edge))) return;
    Edge& record = m_edges[edge];
    const std::array<int, 2> ends = container->Ends(static_cast<long long>(edge));
    for (int k = 0; k < 2; ++k) record.ends[k] = PlaceOf(m_vertexPlaces, ends[k]);
    std::size_t count = 0;
    for (const int triangle : container->TrianglesOfEdge(static_cast<long long>(edge))) {
      if (count < record.triangles.size()) record.triangles[count] = triangle;
      ++count;
    }
    crowded[edge] = count > record.triangles.size();
  });
  m_crowdedMarks.assign(crowded.begin(), crowded.end());
  m_borderMarks.assign(m_edges.size(), false);
  for (const long long edge : borderEdges) {
    if (edge >= 0 && edge < static_cast<long long>(m_borderMarks.size()))
      m_borderMarks[static_cast<std::size_t>(edge)] = true;
  }
  m_perimeters.assign(static_cast<std::size_t>(std::max(container->TriangleIndexLimit(), 0)), 0.0);
  m_normals.assign(m_perimeters.size(), Vec3{});
  tbx::ParallelFor(m_perimeters.size(), [&](std::size_t triangle) {
    const MhwTriangleP handle = mesh.triangle(static_cast<long long>(triangle));
    for (const MhwEdgeP& side : handle.edges()) m_perimeters[triangle] += side.length();
    if (handle.IsValid()) m_normals[triangle] = handle.ComputedNormal();
  });
  if (areaTypes) {
    m_areaKinds.assign(static_cast<std::size_t>(std::max(container->VertexIndexLimit(), 0)), AreaKind::kNone);
    tbx::ParallelFor(m_areaKinds.size(), [&](std::size_t v) {
      if (const auto type = areaTypes->Find(static_cast<int>(v))) {
        m_areaKinds[v] = *type == 3 ? AreaKind::kCorner : AreaKind::kOther;
      }
    });
  }
  tbx::ParallelFor(m_triangles.size(), [&](std::size_t place) {
    Triangle& record = m_triangles[place];
    const int t = triangleOrder[place];
    record.index = t;
    const std::array<int, 3> sides = container->SideEdges(t);
    for (int k = 0; k < 3; ++k) record.sides[k] = ReadSide(t, sides[k]);
  });
  // Each side writes only its own slot and reads the sides of the triangle across.
  tbx::ParallelFor(m_triangles.size(), [&](std::size_t place) {
    for (Side& side : m_triangles[place].sides) side.acrossSlot = AcrossSlot(side);
  });
}

std::int8_t WalkMesh::AcrossSlot(const Side& side) const {
  const Triangle* across = triangle(side.across);
  if (!across) return -1;
  int slot = -1;
  for (int k = 0; k < 3; ++k) {
    if (across->sides[k].ends[0] < 0) return -1;
    if (across->sides[k].edge != side.edge) continue;
    if (slot >= 0) return -1;
    slot = k;
  }
  if (slot < 0) return -1;
  const Side& first = across->sides[slot == 0 ? 1 : 0];
  const Side& second = across->sides[slot == 2 ? 1 : 2];
  if (first.ends[0] == first.ends[1] || second.ends[0] == second.ends[1]) return -1;
  const auto inFirst = [&](int end) { return end == first.ends[0] || end == first.ends[1]; };
  if (inFirst(second.ends[0]) == inFirst(second.ends[1])) return -1;
  return static_cast<std::int8_t>(slot);
}

bool WalkMesh::SideOf(long long triangle, int edge, Side& side) const {
  // The triangle's own record holds what the container gives for its sides.
  if (const Triangle* record = this->triangle(PlaceOf(m_trianglePlaces, triangle))) {
    const auto own = std::ranges::find(record->sides, edge, &Side::edge);
    if (own != record->sides.end()) {
      side = *own;
      return side.ends[0] >= 0;
    }
  }
  side = ReadSide(triangle, edge);
  return side.ends[0] >= 0;
}

bool WalkMesh::corners(const Triangle& record, double (*points)[3]) const {
  // Corner k lies between the side before it and side k.
  for (int k = 0; k < 3; ++k) {
    const Side& before = record.sides[(k + 2) % 3];
    const Side& side = record.sides[k];
    const int place = side.ends[0] == before.ends[0] || side.ends[0] == before.ends[1] ? side.ends[0] : side.ends[1];
    const Vertex* corner = vertex(place);
    if (!corner) return false;
    for (int i = 0; i < 3; ++i) points[k][i] = corner->point[i];
  }
  return true;
}

WalkMesh::Side WalkMesh::ReadSide(long long triangle, int edge) const {
  const tbx::TbmTriangleSet* container = m_mesh.container();
  Side side{edge, {-1, -1}, -1, false, false, false, -1};
  if (!container || !container->IsValidEdge(edge)) return side;
  const std::array<int, 2> ends = container->Ends(edge);
  for (int k = 0; k < 2; ++k) side.ends[k] = PlaceOf(m_vertexPlaces, ends[k]);
  side.border = borderEdge(edge);
  int count = 0;
  bool own = false;
  for (const int other : container->TrianglesOfEdge(edge)) {
    ++count;
    if (other == triangle) {
      own = true;
    } else {
      side.across = PlaceOf(m_trianglePlaces, other);
      side.acrossFirst = !own;
    }
  }
  side.plain = own && count <= 2;
  return side;
}

}  // namespace mhns
