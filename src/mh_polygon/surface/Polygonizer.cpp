#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhRandom.h"

namespace {

constexpr int kMaxSearchTries = 10000;
constexpr double kSearchGrowthPerTry = 1.0005;
constexpr int kBisections = 10;
constexpr double kNormalStepsPerCell = 100;

/// Its draws decide where the lattice lies.
using st_Random = mhns::CongruentialRandom<214013, 2531011>;

/// A lattice point, or the cell whose lowest corner it is.
using st_Node = std::array<int, 3>;

struct st_NodeHash {
  std::size_t operator()(const st_Node& node) const {
    constexpr std::size_t kLargePrime = 2654435761;
    return (node[0] * kLargePrime + node[1]) * kLargePrime + node[2];
  }
};

/// Bits 2, 1 and 0 of the number of a cell's corner are its offsets along x, y and z.
constexpr int st_OffsetOfCorner(int corner, int axis) { return (corner >> (2 - axis)) & 1; }

/// The diagonals of opposite faces are parallel, so the tetrahedra of neighbouring cells meet face to face.
constexpr std::array<int, 4> kTetrahedra[] = {{0, 2, 4, 1}, {6, 2, 1, 4}, {6, 2, 3, 1},
                                              {6, 4, 1, 5}, {6, 1, 3, 5}, {6, 3, 7, 5}};

enum st_Edge { k01, k02, k03, k12, k13, k23, kEdgeCount };
constexpr std::array<int, 2> kEdgeEnds[kEdgeCount] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

/// Where the surface cuts a tetrahedron.
struct st_Cut {
  int triangleCount;
  st_Edge triangles[2][3];
};

/// By the positive corners, of which the first is the highest bit.
constexpr st_Cut kCuts[16] = {
    {0, {}},
    {1, {{k13, k23, k03}}},
    {1, {{k02, k23, k12}}},
    {2, {{k03, k13, k12}, {k03, k12, k02}}},
    {1, {{k01, k12, k13}}},
    {2, {{k03, k01, k12}, {k03, k12, k23}}},
    {2, {{k01, k02, k23}, {k01, k23, k13}}},
    {1, {{k01, k02, k03}}},
    {1, {{k01, k03, k02}}},
    {2, {{k01, k13, k23}, {k01, k23, k02}}},
    {2, {{k01, k03, k23}, {k01, k23, k12}}},
    {1, {{k01, k13, k12}}},
    {2, {{k03, k02, k12}, {k03, k12, k13}}},
    {1, {{k23, k02, k12}}},
    {1, {{k13, k03, k23}}},
    {0, {}},
};

bool st_EndsWithObj(std::string_view path) {
  constexpr std::string_view kExtension = ".obj";
  const auto lowerCase = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(path.substr(path.size() - kExtension.size()), kExtension, {}, lowerCase);
}

}  // namespace

/// One run over the lattice. A value of exactly zero counts as not positive throughout.
class MhImplicitSurfacePolygonizer::March {
 public:
  explicit March(MhImplicitSurfacePolygonizer& owner) : m_owner(owner), m_surface(*owner.m_surface) {}

  bool Run(const Vec3& seed) {
    const std::optional<Vec3> positive = SearchSign(seed, true);
    const std::optional<Vec3> other = SearchSign(seed, false);
    if (!positive || !other) return false;
    m_start = Bisect(*positive, *other);

    Admit({0, 0, 0});
    while (!m_pending.empty()) {
      const st_Node cell = m_pending.back();
      m_pending.pop_back();
      const Corners corners = CornersOf(cell);
      for (const auto& tetrahedron : kTetrahedra) CutTetrahedron(corners, tetrahedron);
      AdmitNeighbours(cell, corners);
    }
    PlaceVertices();
    return true;
  }

 private:
  struct Corner {
    Vec3 point;
    std::uint32_t id;
    bool isPositive;
  };
  using Corners = std::array<const Corner*, 8>;

  bool IsPositive(const Vec3& point) const { return m_surface.ValueAt(point) > 0; }

  /// Tries random points of a growing cube.
  std::optional<Vec3> SearchSign(const Vec3& centre, bool positive) {
    const auto draw = [&] { return static_cast<float>(m_random.Next()) / static_cast<float>(st_Random::kMax) - 0.5; };
    double range = m_owner.m_size;
    for (int attempt = 0; attempt < kMaxSearchTries; ++attempt, range *= kSearchGrowthPerTry) {
      const Vec3 point = centre + range * Vec3{draw(), draw(), draw()};
      if (IsPositive(point) == positive) return point;
    }
    return std::nullopt;
  }

  Vec3 Bisect(Vec3 positive, Vec3 other) const {
    for (int i = 0; i < kBisections; ++i) {
      const Vec3 middle = Midpoint(positive, other);
      (IsPositive(middle) ? positive : other) = middle;
    }
    return Midpoint(positive, other);
  }

  Vec3 NormalAt(const Vec3& point) const {
    const double value = m_surface.ValueAt(point);
    Vec3 rise;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      Vec3 ahead = point;
      ahead[axis] += m_owner.m_size / kNormalStepsPerCell;
      rise[axis] = m_surface.ValueAt(ahead) - value;
    }
    return Normalized(rise);
  }

  const Corner& CornerAt(const st_Node& node) {
    const auto [entry, isNew] = m_corners.try_emplace(node);
    if (isNew) {
      const Vec3 point = m_start + Vec3{node[0] - 0.5, node[1] - 0.5, node[2] - 0.5} * m_owner.m_size;
      entry->second = {point, static_cast<std::uint32_t>(m_corners.size()), IsPositive(point)};
    }
    return entry->second;
  }

  Corners CornersOf(const st_Node& cell) {
    Corners corners;
    for (int corner = 0; corner < 8; ++corner) {
      st_Node node = cell;
      for (int axis = 0; axis < 3; ++axis) node[axis] += st_OffsetOfCorner(corner, axis);
      corners[corner] = &CornerAt(node);
    }
    return corners;
  }

  /// The number of the vertex between corners of different sign, which all tetrahedra round that edge share.
  std::uint64_t VertexBetween(const Corner& a, const Corner& b) {
    const Corner& positive = a.isPositive ? a : b;
    const Corner& other = a.isPositive ? b : a;
    const std::uint64_t edge = std::uint64_t{positive.id} << 32 | other.id;
    const auto [entry, isNew] = m_vertexOfEdge.try_emplace(edge, m_cutEdges.size());
    if (isNew) m_cutEdges.emplace_back(positive.point, other.point);
    return entry->second;
  }

  /// Finds each vertex on its edge, and its normal. The march needs only their numbers, and each vertex depends on its
  /// edge alone, so they are found on all threads once the march is done, in the same places as one by one.
  void PlaceVertices() {
    m_owner.m_vertices.resize(m_cutEdges.size());
    m_owner.m_normals.resize(m_cutEdges.size());
    tbx::ParallelFor(m_cutEdges.size(), [&](std::size_t k) {
      m_owner.m_vertices[k] = Bisect(m_cutEdges[k].first, m_cutEdges[k].second);
      m_owner.m_normals[k] = NormalAt(m_owner.m_vertices[k]);
    });
  }

  void CutTetrahedron(const Corners& corners, const std::array<int, 4>& tetrahedron) {
    std::uint64_t vertices[kEdgeCount] = {};
    for (int edge = 0; edge < kEdgeCount; ++edge) {
      const Corner& from = *corners[tetrahedron[kEdgeEnds[edge][0]]];
      const Corner& to = *corners[tetrahedron[kEdgeEnds[edge][1]]];
      if (from.isPositive != to.isPositive) vertices[edge] = VertexBetween(from, to);
    }
    int signs = 0;
    for (const int corner : tetrahedron) signs = 2 * signs + corners[corner]->isPositive;
    for (int i = 0; i < kCuts[signs].triangleCount; ++i) {
      const auto [a, b, c] = kCuts[signs].triangles[i];
      m_owner.m_triangles.push_back({vertices[a], vertices[b], vertices[c]});
    }
  }

  static bool IsFaceCrossed(const Corners& corners, int axis, int side) {
    int positives = 0;
    for (int corner = 0; corner < 8; ++corner) {
      positives += st_OffsetOfCorner(corner, axis) == side && corners[corner]->isPositive;
    }
    return positives > 0 && positives < 4;
  }

  void AdmitNeighbours(const st_Node& cell, const Corners& corners) {
    for (int axis = 0; axis < 3; ++axis) {
      for (const int side : {0, 1}) {
        st_Node neighbour = cell;
        neighbour[axis] += side == 0 ? -1 : 1;
        if (std::abs(neighbour[axis]) <= m_owner.m_bounds && IsFaceCrossed(corners, axis, side)) Admit(neighbour);
      }
    }
  }

  void Admit(const st_Node& cell) {
    if (m_admitted.insert(cell).second) m_pending.push_back(cell);
  }

  MhImplicitSurfacePolygonizer& m_owner;
  const MhImplicitSurface& m_surface;
  st_Random m_random;
  Vec3 m_start{};  ///< The centre of cell (0, 0, 0).
  std::vector<st_Node> m_pending;
  std::unordered_set<st_Node, st_NodeHash> m_admitted;
  std::unordered_map<st_Node, Corner, st_NodeHash> m_corners;
  std::unordered_map<std::uint64_t, std::uint64_t> m_vertexOfEdge;
  /// The positive and the other end of the edge of each vertex, by its number.
  std::vector<std::pair<Vec3, Vec3>> m_cutEdges;
};

int MhImplicitSurfacePolygonizer::march(double x, double y, double z) {
  m_vertices.clear();
  m_normals.clear();
  m_triangles.clear();
  return m_surface && m_size > 0 && March(*this).Run({x, y, z}) ? 0 : 1;
}

long MhImplicitSurfacePolygonizer::Store(tbx::TbmTriangleSet* mesh) const {
  tbx::TbmWpMultiTriangleCreator creator(false, std::ssize(m_triangles), std::ssize(m_vertices));
  for (const auto [x, y, z] : m_vertices) {
    creator.AddPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  for (const auto [a, b, c] : m_triangles) creator.AddTriangle(a, b, c);
  return creator.Create(mesh) ? 0 : 1;
}

long MhImplicitSurfacePolygonizer::Write(const char* path) const {
  if (!path || std::string_view(path).size() < std::string_view("x.obj").size()) return 1;
  if (!st_EndsWithObj(path)) return 2;

  std::ofstream file(path);
  file.imbue(std::locale::classic());
  file.precision(12);
  for (const auto [x, y, z] : m_vertices) file << "v " << x << ' ' << y << ' ' << z << '\n';
  for (const auto [x, y, z] : m_normals) file << "vn " << x << ' ' << y << ' ' << z << '\n';
  for (const TRIANGLE& triangle : m_triangles) {
    file << 'f';
    for (const std::uint64_t vertex : triangle) file << ' ' << vertex + 1 << "//" << vertex + 1;
    file << '\n';
  }
  file.close();
  return file ? 0 : 3;
}
