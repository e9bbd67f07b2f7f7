// The balance of segment counts that adds the fewest segments, sought where balancing one face at a time runs away.
//
// Balancing a face adds each missing segment to the edge of its shorter side whose segments are longest. Round a ring
// of faces whose sides end at joints of different counts, that edge is often a long one that runs on round the ring
// and comes back to the same face with the same difference, which is then added again, until the long edges' segments
// are as short as those of the short edges beside them. The totals of opposite sides are linear in the counts, so the
// least balance is a linear program: it is solved exactly enough in a dense table, the counts are rounded up, and the
// balancing evens out what the rounding leaves.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "mh_util/MhProgress.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/iga/FourSidedSteps.h"

namespace {

/// Below this a coefficient or a reduced cost of the table counts as zero. Its entries start as small integers.
constexpr double kZero = 1e-9;

/// A linear program min cost . x with rows x = rhs and x >= 0, in a table of the simplex method. Bland's rule picks the
/// pivots, so degenerate steps, which balancing has many of, cannot cycle.
class st_SimplexTable {
 public:
  st_SimplexTable(const std::vector<std::vector<double>>& rows, const std::vector<double>& rhs)
      : m_rows(rows.size()),
        m_columns(rows.empty() ? 0 : rows.front().size()),
        m_width(m_columns + m_rows + 1),
        m_table((m_rows + 1) * m_width, 0.0),
        m_basis(m_rows) {
    // One artificial variable per row, the row turned so that its right side is not negative.
    for (std::size_t i = 0; i < m_rows; ++i) {
      const double sign = rhs[i] < 0 ? -1.0 : 1.0;
      for (std::size_t j = 0; j < m_columns; ++j) At(i, j) = sign * rows[i][j];
      At(i, m_columns + i) = 1;
      At(i, m_width - 1) = sign * rhs[i];
      m_basis[i] = m_columns + i;
    }
  }

  /// The least solution; none when there is none, the steps run out or the job is cancelled.
  std::optional<std::vector<double>> Solve(const std::vector<double>& cost) {
    // First the sum of the artificial variables is brought to zero, then they leave the basis where they can.
    for (std::size_t j = 0; j < m_width; ++j) {
      double sum = 0;
      for (std::size_t i = 0; i < m_rows; ++i) sum += At(i, j);
      Objective(j) = j < m_columns || j == m_width - 1 ? -sum : 0.0;
    }
    if (!Optimise(m_columns)) return std::nullopt;
    double scale = 1;
    for (std::size_t i = 0; i < m_rows; ++i) scale = std::max(scale, std::abs(At(i, m_width - 1)));
    if (-Objective(m_width - 1) > kZero * scale) return std::nullopt;
    for (std::size_t i = 0; i < m_rows; ++i) {
      if (m_basis[i] < m_columns) continue;
      // A row left without a real column repeats the others and stays at zero.
      for (std::size_t j = 0; j < m_columns; ++j) {
        if (std::abs(At(i, j)) > kZero) {
          Pivot(i, j);
          break;
        }
      }
    }
    for (std::size_t j = 0; j < m_width; ++j) Objective(j) = j < m_columns ? cost[j] : 0.0;
    for (std::size_t i = 0; i < m_rows; ++i) {
      if (m_basis[i] >= m_columns) continue;
      const double factor = cost[m_basis[i]];
      for (std::size_t j = 0; j < m_width; ++j) Objective(j) -= factor * At(i, j);
    }
    if (!Optimise(m_columns)) return std::nullopt;
    std::vector<double> solution(m_columns, 0.0);
    for (std::size_t i = 0; i < m_rows; ++i)
      if (m_basis[i] < m_columns) solution[m_basis[i]] = At(i, m_width - 1);
    return solution;
  }

 private:
  double& At(std::size_t row, std::size_t column) { return m_table[row * m_width + column]; }
  double& Objective(std::size_t column) { return At(m_rows, column); }

  /// Pivots until no column below `columns` lowers the objective. @return false when it is unbounded, the steps run out
  /// or the job is cancelled.
  bool Optimise(std::size_t columns) {
    const std::size_t steps = 50 * (m_columns + m_rows) + 1000;
    for (std::size_t step = 0; step < steps; ++step) {
      std::size_t entering = columns;
      for (std::size_t j = 0; j < columns && entering == columns; ++j)
        if (Objective(j) < -kZero) entering = j;
      if (entering == columns) return true;
      // A pivot of a large body's table takes a while, and the job can be stopped between two.
      if (mhns::Cancelled()) return false;
      std::size_t leaving = m_rows;
      double ratio = 0;
      for (std::size_t i = 0; i < m_rows; ++i) {
        if (At(i, entering) <= kZero) continue;
        const double candidate = At(i, m_width - 1) / At(i, entering);
        if (leaving == m_rows || candidate < ratio - kZero ||
            (candidate <= ratio + kZero && m_basis[i] < m_basis[leaving])) {
          leaving = i;
          ratio = candidate;
        }
      }
      if (leaving == m_rows) return false;
      Pivot(leaving, entering);
    }
    return false;
  }

  void Pivot(std::size_t row, std::size_t column) {
    const double pivot = At(row, column);
    for (std::size_t j = 0; j < m_width; ++j) At(row, j) /= pivot;
    for (std::size_t i = 0; i <= m_rows; ++i) {
      const double factor = At(i, column);
      if (i == row || factor == 0) continue;
      for (std::size_t j = 0; j < m_width; ++j) At(i, j) -= factor * At(row, j);
    }
    m_basis[row] = column;
  }

  std::size_t m_rows, m_columns, m_width;
  std::vector<double> m_table;
  std::vector<std::size_t> m_basis;
};

}  // namespace

bool mhns::iga::LeastBalance(const std::vector<const std::vector<ZarEdgeSequence>*>& faces,
                             std::map<long, long>& numSeg, const std::set<long>& fixed) {
  // A column per edge that may gain segments, in the order of the edge indices, and two rows per face.
  std::map<long, std::size_t> columns;
  for (const std::vector<ZarEdgeSequence>* sides : faces) {
    if (!sides || sides->size() != 4) return false;
    for (const ZarEdgeSequence& side : *sides) {
      for (const ZarEdgeDir& directed : side) {
        if (const long edge = EdgeIndex(directed.GetEdge()); !fixed.contains(edge)) columns.emplace(edge, 0);
      }
    }
  }
  std::size_t next = 0;
  for (auto& [edge, column] : columns) column = next++;
  std::vector<std::vector<double>> rows;
  std::vector<double> rhs;
  for (const std::vector<ZarEdgeSequence>* sides : faces) {
    for (std::size_t first = 0; first < 2; ++first) {
      std::vector<double> row(columns.size(), 0.0);
      double difference = 0;
      for (const auto& [side, sign] : {std::pair{first, 1.0}, std::pair{first + 2, -1.0}}) {
        for (const ZarEdgeDir& directed : (*sides)[side]) {
          const long edge = EdgeIndex(directed.GetEdge());
          if (const auto column = columns.find(edge); column != columns.end()) row[column->second] += sign;
          difference += sign * static_cast<double>(numSeg[edge]);
        }
      }
      rows.push_back(std::move(row));
      rhs.push_back(-difference);
    }
  }
  const std::optional<std::vector<double>> added =
      st_SimplexTable(rows, rhs).Solve(std::vector<double>(columns.size(), 1.0));
  if (!added) return false;
  for (const auto& [edge, column] : columns) numSeg[edge] += static_cast<long>(std::ceil((*added)[column] - 1e-6));
  return true;
}
