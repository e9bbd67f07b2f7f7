// The nodes of a keyword file.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "mh_util/MhProgress.h"
#include "mh_util/MhUnionFind.h"
#include "reverse/IgaLSFileData.h"

namespace {

using NodePoint = IgaLSFileData::NodePoint;

Vec3 st_Position(const NodePoint& point) { return {point.x, point.y, point.z}; }

Box3 st_BoxOf(const std::vector<NodePoint>& points) {
  Box3 box;
  for (const NodePoint& point : points) box.Add(st_Position(point));
  return box;
}

/// A grid of cubic cells at least as wide as the tolerance, so that the points within the tolerance of one point lie
/// in its cell and the 26 around it. Only cells with points exist.
class st_NodeGrid {
 public:
  st_NodeGrid(const std::vector<NodePoint>& points, double tolerance) : m_points(points) {
    const Box3 box = st_BoxOf(points);
    m_low = box.min;
    // A very small tolerance on a large model would make cell indices overflow; wider cells find the same points.
    const double extent = std::max({box.extent().x, box.extent().y, box.extent().z});
    m_cellSize = std::max(tolerance, extent / kMostCellsPerAxis);
    for (std::size_t i = 0; i < points.size(); ++i) m_cells[Key(CellOf(points[i]))].push_back(i);
  }

  /// The positions of the points nearer than `tolerance` to point i, i itself included.
  template <class Visit>
  void ForEachNear(std::size_t i, double tolerance, Visit visit) const {
    const NodePoint& centre = m_points[i];
    const std::array<std::int64_t, 3> cell = CellOf(centre);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = m_cells.find(Key({cell[0] + dx, cell[1] + dy, cell[2] + dz}));
          if (found == m_cells.end()) continue;
          for (const std::size_t m : found->second) {
            const double x = m_points[m].x - centre.x, y = m_points[m].y - centre.y, z = m_points[m].z - centre.z;
            if (std::abs(x) < tolerance && std::abs(y) < tolerance && std::abs(z) < tolerance &&
                std::sqrt(x * x + y * y + z * z) < tolerance)
              visit(m);
          }
        }
      }
    }
  }

 private:
  static constexpr double kMostCellsPerAxis = 1 << 20;

  std::array<std::int64_t, 3> CellOf(const NodePoint& point) const {
    const auto index = [&](double value, double low) {
      return m_cellSize > 0 ? static_cast<std::int64_t>(std::floor((value - low) / m_cellSize)) : std::int64_t{0};
    };
    return {index(point.x, m_low.x), index(point.y, m_low.y), index(point.z, m_low.z)};
  }

  /// Indices stay below 2^21 on each axis, so three fit one key.
  static std::uint64_t Key(const std::array<std::int64_t, 3>& cell) {
    const auto part = [](std::int64_t value) { return static_cast<std::uint64_t>(value + 1) & 0x3FFFFF; };
    return part(cell[0]) << 44 | part(cell[1]) << 22 | part(cell[2]);
  }

  const std::vector<NodePoint>& m_points;
  Vec3 m_low{};
  double m_cellSize = 0.0;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_cells;
};

/// Cells along the longest side of the box of all points in the grid that orders the joins.
constexpr int kOrderCells = 32;
/// A point this close below a plane of that grid already counts as beyond it.
constexpr double kOnPlane = 1e-12;

/// The cell of each point in a grid of kOrderCells along the longest side of the box of all points, and as many of
/// that width along the other sides as fit (at least one). The neighbours of a point are joined to it cell by cell
/// in this grid, and by position within a cell: the order decides which point becomes the root of a node, and so the
/// order in which the nodes are listed.
std::vector<std::array<int, 3>> st_OrderCells(const std::vector<NodePoint>& points) {
  const Box3 box = st_BoxOf(points);
  const Vec3 low = box.min, extent = box.extent();
  int longest = 0;
  for (int axis = 1; axis < 3; ++axis)
    if (extent[axis] > extent[longest]) longest = axis;
  const double width = extent[longest] / kOrderCells;
  std::array<int, 3> cells{};
  for (int axis = 0; axis < 3; ++axis) {
    const double fitting = width > 0 ? std::trunc(extent[axis] / width) : 1.0;
    cells[axis] =
        axis == longest ? kOrderCells : static_cast<int>(fitting >= 1.0 ? std::min(fitting, double{kOrderCells}) : 1.0);
  }
  std::vector<std::array<int, 3>> result(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3 p = st_Position(points[i]);
    for (int axis = 0; axis < 3; ++axis) {
      int passed = 0;
      for (int k = 1; k <= cells[axis]; ++k)
        if (k * extent[axis] / cells[axis] + low[axis] + kOnPlane <= p[axis]) ++passed;
      result[i][axis] = std::min(passed, cells[axis] - 1);
    }
  }
  return result;
}

}  // namespace

long IgaLSFileData::NodeContainer::AddNode(const double* point) {
  const auto id = static_cast<std::int32_t>(m_points.size() + 1);
  m_points.push_back({id, 0, point[0], point[1], point[2]});
  return id;
}

const IgaLSFileData::NodePoint& IgaLSFileData::NodeContainer::At(long id) const {
  if (id < 1 || static_cast<std::uint64_t>(id) > m_points.size()) throw std::out_of_range("node id");
  return m_points[static_cast<std::size_t>(id - 1)];
}

_fw_vec IgaLSFileData::NodeContainer::GetNode(long id) const {
  const NodePoint& point = At(id);
  return {point.x, point.y, point.z};
}

long IgaLSFileData::NodeContainer::GetUniqueId(long id) const { return At(id).uniqueId; }

bool IgaLSFileData::NodeContainer::CheckDuplicate(double tolerance, std::vector<std::vector<long>>* groups,
                                                  const mhns::Progress* progress) {
  // The points of a large body take a second or so; a poll costs next to nothing beside this many of them.
  constexpr std::size_t kPointsBetweenPolls = 4096;
  if (m_points.size() < 2) {
    for (NodePoint& point : m_points) point.uniqueId = 1;
    return true;
  }

  MhArrayUnionFind sets(m_points.size());
  if (tolerance > 0) {
    const st_NodeGrid grid(m_points, tolerance);
    const std::vector<std::array<int, 3>> order = st_OrderCells(m_points);
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
      if (progress && i % kPointsBetweenPolls == 0 && !progress->Continue()) return false;
      near.clear();
      grid.ForEachNear(i, tolerance, [&](std::size_t m) {
        if (m != i) near.push_back(m);
      });
      std::sort(near.begin(), near.end(),
                [&](std::size_t a, std::size_t b) { return std::tie(order[a], a) < std::tie(order[b], b); });
      for (const std::size_t m : near) sets.Unite(static_cast<int>(i), static_cast<int>(m));
    }
  }
  // Each point is numbered like the first point of its set; the sets are listed in the order of their roots.
  const std::size_t count = m_points.size();
  std::vector<std::size_t> firstOf(count), firstOfRoot(count, count), sizeOfRoot(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const auto root = static_cast<std::size_t>(sets.Find(static_cast<int>(k)));
    if (firstOfRoot[root] == count) firstOfRoot[root] = k;
    firstOf[k] = firstOfRoot[root];
    ++sizeOfRoot[root];
  }
  std::int32_t next = 1;
  for (std::size_t k = 0; k < count; ++k)
    m_points[k].uniqueId = firstOf[k] == k ? next++ : m_points[firstOf[k]].uniqueId;

  if (!groups) return true;
  std::vector<std::vector<long>> merged;
  std::vector<std::size_t> slotOfRoot(count, count);
  for (std::size_t root = 0; root < count; ++root) {
    if (sizeOfRoot[root] < 2) continue;
    slotOfRoot[root] = merged.size();
    merged.emplace_back().reserve(sizeOfRoot[root]);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t slot = slotOfRoot[static_cast<std::size_t>(sets.Find(static_cast<int>(k)))];
    if (slot < count) merged[slot].push_back(m_points[k].id);
  }
  *groups = std::move(merged);
  return true;
}

void IgaLSFileData::NodeContainer::RemoveDuplicate(std::vector<NodePoint>& nodes) const {
  std::int32_t largest = 0;
  for (const NodePoint& point : m_points) {
    if (point.uniqueId <= largest) continue;
    nodes.push_back(point);
    largest = point.uniqueId;
  }
}
