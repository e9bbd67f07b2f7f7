// The balance of segment counts that adds the fewest segments, sought where balancing one face at a time runs away.
//
// Balancing a face adds each missing segment to the edge of its shorter side whose segments are longest. Round a ring
// of faces whose sides end at joints of different counts, that edge is often a long one that runs on round the ring
// and comes back to the same face with the same difference, which is then added again, until the long edges' segments
// are as short as those of the short edges beside them. The totals of opposite sides are linear in the counts, so the
// least balance is a linear program: it is solved exactly enough in a dense table and the counts are rounded up.
//
// Round such a ring the least solution often lies halfway between whole counts, and rounding every count up leaves
// sides a segment apart: there the sum of a few short edges' counts must change by an odd number, which only a
// segment on one of them does, while halves on every edge round the ring cost less. Balancing would then add the
// missing segment to a long edge again, and the counts would run away as before. So where rounding up leaves sides
// apart, the least whole counts are sought by branching on a count with a fraction, at most it or at least the next
// whole count, those of the least sums first, a bounded number of times; where none are found so, the balancing evens
// out what the rounding leaves.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <queue>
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

/// The least whole counts are sought among this many linear programs at most, each the size of the first with a row
/// and a column more for each upper bound: the rings of a scanned part need a few. A large body gets fewer, so that
/// their tables hold no more cells in all than `kBranchCells`; a pivot goes through every cell of its table.
constexpr std::size_t kMostBranches = 256, kLeastBranches = 4;
constexpr double kBranchCells = 3e7;

/// The totals' equations of the faces over the edges that may gain segments, and the least counts that solve them
/// within bounds of their own.
class st_Balance {
 public:
  /// The bounds of one branch: the least and, where there is one, the most segments added to each column's edge.
  struct Bounds {
    std::vector<long> lower;
    std::map<std::size_t, long> upper;
  };

  /// What a branch's linear program gives: the segments added to each column's edge, and their sum.
  struct Solution {
    std::vector<double> added;
    double cost = 0;
  };

  st_Balance(const std::vector<const std::vector<ZarEdgeSequence>*>& faces, const std::set<long>& fixed,
             std::map<long, long>& numSeg) {
    for (const std::vector<ZarEdgeSequence>* sides : faces) {
      for (const ZarEdgeSequence& side : *sides) {
        for (const ZarEdgeDir& directed : side) {
          if (const long edge = mhns::iga::EdgeIndex(directed.GetEdge()); !fixed.contains(edge))
            m_columns.emplace(edge, 0);
        }
      }
    }
    std::size_t next = 0;
    for (auto& [edge, column] : m_columns) column = next++;
    for (const std::vector<ZarEdgeSequence>* sides : faces) {
      for (std::size_t first = 0; first < 2; ++first) {
        std::vector<double> row(m_columns.size(), 0.0);
        double difference = 0;
        for (const auto& [side, sign] : {std::pair{first, 1.0}, std::pair{first + 2, -1.0}}) {
          for (const ZarEdgeDir& directed : (*sides)[side]) {
            const long edge = mhns::iga::EdgeIndex(directed.GetEdge());
            if (const auto column = m_columns.find(edge); column != m_columns.end()) row[column->second] += sign;
            difference += sign * static_cast<double>(numSeg[edge]);
          }
        }
        m_rows.push_back(std::move(row));
        m_rhs.push_back(-difference);
      }
    }
  }

  const std::map<long, std::size_t>& Columns() const { return m_columns; }

  /// How many linear programs the search for the least whole counts may solve.
  std::size_t MostBranches() const {
    const double cells = static_cast<double>(m_rows.size() + 1) * static_cast<double>(m_columns.size() + m_rows.size());
    return std::clamp(static_cast<std::size_t>(kBranchCells / std::max(cells, 1.0)), kLeastBranches, kMostBranches);
  }

  /// The least solution within the bounds; none when there is none, the steps run out or the job is cancelled.
  std::optional<Solution> Solve(const Bounds& bounds) const {
    const std::size_t columns = m_columns.size(), slacks = bounds.upper.size();
    std::vector<std::vector<double>> rows;
    std::vector<double> rhs;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
      std::vector<double>& row = rows.emplace_back(m_rows[i]);
      row.resize(columns + slacks, 0.0);
      double shifted = m_rhs[i];
      for (std::size_t j = 0; j < columns; ++j) shifted -= m_rows[i][j] * static_cast<double>(bounds.lower[j]);
      rhs.push_back(shifted);
    }
    // Above the lower bound, a column and its slack add up to what the upper bound leaves.
    std::size_t slack = columns;
    for (const auto& [column, most] : bounds.upper) {
      if (most < bounds.lower[column]) return std::nullopt;
      std::vector<double>& row = rows.emplace_back(columns + slacks, 0.0);
      row[column] = 1;
      row[slack++] = 1;
      rhs.push_back(static_cast<double>(most - bounds.lower[column]));
    }
    std::vector<double> cost(columns + slacks, 0.0);
    std::fill_n(cost.begin(), columns, 1.0);
    const std::optional<std::vector<double>> solved = st_SimplexTable(rows, rhs).Solve(cost);
    if (!solved) return std::nullopt;
    Solution solution{.added = std::vector<double>(columns)};
    for (std::size_t j = 0; j < columns; ++j) {
      solution.added[j] = static_cast<double>(bounds.lower[j]) + (*solved)[j];
      solution.cost += solution.added[j];
    }
    return solution;
  }

  /// Whether the counts, rounded up, balance every face.
  bool Balanced(const std::vector<long>& added) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
      double sum = 0;
      for (std::size_t j = 0; j < added.size(); ++j) sum += m_rows[i][j] * static_cast<double>(added[j]);
      if (sum != m_rhs[i]) return false;
    }
    return true;
  }

 private:
  std::map<long, std::size_t> m_columns;
  std::vector<std::vector<double>> m_rows;
  std::vector<double> m_rhs;
};

/// Each count rounded up, as a whole number of segments.
std::vector<long> st_RoundedUp(const std::vector<double>& added) {
  std::vector<long> rounded;
  for (const double value : added) rounded.push_back(static_cast<long>(std::ceil(value - 1e-6)));
  return rounded;
}

}  // namespace

bool mhns::iga::LeastBalance(const std::vector<const std::vector<ZarEdgeSequence>*>& faces,
                             std::map<long, long>& numSeg, const std::set<long>& fixed) {
  if (std::ranges::any_of(faces, [](const auto* sides) { return !sides || sides->size() != 4; })) return false;
  const st_Balance balance(faces, fixed, numSeg);
  const std::size_t columns = balance.Columns().size();
  const st_Balance::Bounds unbounded{.lower = std::vector<long>(columns, 0)};
  const std::optional<st_Balance::Solution> first = balance.Solve(unbounded);
  if (!first) return false;
  std::vector<long> added = st_RoundedUp(first->added);
  if (!balance.Balanced(added)) {
    // The branches with the least sums first, the earlier of two alike.
    struct Branch {
      st_Balance::Bounds bounds;
      st_Balance::Solution solution;
      std::size_t order = 0;
      bool operator<(const Branch& other) const {
        return solution.cost != other.solution.cost ? solution.cost > other.solution.cost : order > other.order;
      }
    };
    std::priority_queue<Branch> open;
    open.push({unbounded, *first, 0});
    std::optional<std::vector<long>> best;
    long bestCost = 0;
    for (std::size_t solved = 1, most = balance.MostBranches(); !open.empty() && solved < most;) {
      Branch branch = open.top();
      open.pop();
      if (best && std::ceil(branch.solution.cost - 1e-6) >= static_cast<double>(bestCost)) break;
      const std::vector<long> rounded = st_RoundedUp(branch.solution.added);
      if (balance.Balanced(rounded)) {
        long cost = 0;
        for (const long count : rounded) cost += count;
        if (!best || cost < bestCost) {
          best = rounded;
          bestCost = cost;
        }
        continue;
      }
      std::size_t split = 0;
      while (split < rounded.size() && static_cast<double>(rounded[split]) - branch.solution.added[split] <= 1e-6)
        ++split;
      if (split == rounded.size()) continue;
      for (const bool below : {true, false}) {
        st_Balance::Bounds bounds = branch.bounds;
        if (below) {
          bounds.upper[split] = rounded[split] - 1;
        } else {
          bounds.lower[split] = rounded[split];
        }
        ++solved;
        if (std::optional<st_Balance::Solution> solution = balance.Solve(bounds))
          open.push({std::move(bounds), std::move(*solution), solved});
        else if (mhns::Cancelled())
          return false;
      }
    }
    if (best) added = std::move(*best);
  }
  for (const auto& [edge, column] : balance.Columns()) numSeg[edge] += added[column];
  return true;
}
