#include "CrossField.h"

#include "TwoLevelSolver.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace quadfield {
namespace {

using Complex = std::complex<double>;

/// Lowest and highest weight of an edge: obtuse triangles would make the energy indefinite, and slivers would let one
/// edge outweigh all others.
constexpr double kMinEdgeWeight = 1e-3;
constexpr double kMaxEdgeWeight = 1e3;
/// Below this share of agreement the border edges at a point ask for different crosses, and the point stays free.
constexpr double kCancelledBorderShare = 1e-3;
/// Without alignment, how strongly a border point is drawn towards its edges, as a share of its own weight.
constexpr double kBorderPull = 0.05;
/// How much of the smoothest free field is added to the field that the border asks for. The border alone gives a
/// field whose zeros all coincide where the region is symmetric; the free field parts them, and moves them out
/// towards the border the more of it there is.
constexpr double kFreeFieldShare = 0.5;
/// Steps of the inverse iteration for the smoothest free field, on the aggregates.
constexpr int kInverseIterations = 20;
/// The share of the right-hand side's size that the residual of a solve may keep: the field that the border asks
/// for is solved closely, the step that smooths the free field only roughly.
constexpr double kSolverTolerance = 1e-6;
constexpr double kSmoothingTolerance = 1e-3;
/// Added to the diagonal, relative to the mean diagonal, so that a flat closed mesh keeps a solvable system.
constexpr double kRegularisation = 1e-9;

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
Vec ToVec(const Point& p) { return {p[0], p[1], p[2]}; }
Point ToPoint(const Vec& v) { return {v.x, v.y, v.z}; }

/// Any unit vector at right angles to the unit vector `n`.
Vec Perpendicular(const Vec& n) {
  const Vec axis = std::abs(n.x) < 0.6 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  const Vec t = Cross(n, axis);
  return t * (1 / Length(t));
}

/// `v` turned by the smallest rotation that takes the unit vector `from` onto `to`.
Vec Transport(const Vec& v, const Vec& from, const Vec& to) {
  const double c = Dot(from, to);
  const Vec k = Cross(from, to);
  if (c < -1 + 1e-12) {  // Opposite normals: half a turn about any axis in the plane.
    const Vec axis = Perpendicular(from);
    return axis * (2 * Dot(axis, v)) - v;
  }
  return v * c + Cross(k, v) + k * (Dot(k, v) / (1 + c));
}

/// The angle from `a` to `b` about the unit vector `n`, in (-pi, pi].
double SignedAngle(const Vec& a, const Vec& b, const Vec& n) { return std::atan2(Dot(n, Cross(a, b)), Dot(a, b)); }

/// An angle brought into (-45, 45] degrees by quarter turns.
double ReducedToQuarter(double angle) {
  constexpr double kQuarter = std::numbers::pi / 2;
  angle -= kQuarter * std::round(angle / kQuarter);
  return angle <= -kQuarter / 2 ? angle + kQuarter : angle;
}

struct Edge {
  std::int32_t from = 0;  ///< The lower of the two rows.
  std::int32_t to = 0;
  int faceCount = 0;
  double cotangents = 0;
};

struct Frames {
  std::vector<Vec> normal, first, second;
};

class Solver {
 public:
  Solver(const TriangleMesh& mesh, bool align) : m_mesh(mesh), m_align(align), m_count(mesh.points.size()) {}

  bool Run(CrossField& field) {
    CollectEdges();
    MakeFrames();
    MarkComponents();
    SetBorderValues();
    if (!SolveField()) return false;
    WriteField(field);
    FindSingularities(field);
    return true;
  }

 private:
  Vec P(std::int32_t row) const { return ToVec(m_mesh.points[row]); }

  bool IsProperFace(const Face& face) const {
    const auto valid = [&](std::int32_t row) { return row >= 0 && static_cast<std::size_t>(row) < m_count; };
    return valid(face[0]) && valid(face[1]) && valid(face[2]) && face[0] != face[1] && face[1] != face[2] &&
           face[2] != face[0];
  }

  /// Each edge once, in the order of its rows, with the cotangents of the angles opposite it.
  void CollectEdges() {
    struct Use {
      std::int32_t from, to;
      double cotangent;
    };
    std::vector<Use> uses;
    uses.reserve(3 * m_mesh.faces.size());
    for (const Face& face : m_mesh.faces) {
      if (!IsProperFace(face)) continue;
      for (int c = 0; c < 3; ++c) {
        const std::int32_t a = face[c], b = face[(c + 1) % 3], opposite = face[(c + 2) % 3];
        const Vec u = P(a) - P(opposite), v = P(b) - P(opposite);
        const double sine = Length(Cross(u, v));
        const double cotangent = sine > 0 ? Dot(u, v) / sine : 0;
        uses.push_back({std::min(a, b), std::max(a, b), cotangent});
      }
    }
    std::stable_sort(uses.begin(), uses.end(),
                     [](const Use& l, const Use& r) { return l.from != r.from ? l.from < r.from : l.to < r.to; });
    for (const Use& use : uses) {
      if (m_edges.empty() || m_edges.back().from != use.from || m_edges.back().to != use.to) {
        m_edges.push_back({use.from, use.to, 0, 0});
      }
      ++m_edges.back().faceCount;
      m_edges.back().cotangents += use.cotangent;
    }
    m_edgesAt.assign(m_count, {});
    for (std::size_t e = 0; e < m_edges.size(); ++e) {
      m_edgesAt[m_edges[e].from].push_back(static_cast<std::int32_t>(e));
      m_edgesAt[m_edges[e].to].push_back(static_cast<std::int32_t>(e));
    }
  }

  std::int32_t OtherEnd(const Edge& edge, std::int32_t row) const { return edge.from == row ? edge.to : edge.from; }

  /// A normal from the faces round each point, and a tangent frame that starts along its first edge.
  void MakeFrames() {
    std::vector<Vec> sums(m_count);
    m_mass.assign(m_count, 0);
    for (const Face& face : m_mesh.faces) {
      if (!IsProperFace(face)) continue;
      const Vec n = Cross(P(face[1]) - P(face[0]), P(face[2]) - P(face[0]));
      for (const std::int32_t row : face) {
        sums[row] = sums[row] + n;
        m_mass[row] += Length(n) / 6;
      }
    }
    m_frames.normal.resize(m_count);
    m_frames.first.resize(m_count);
    m_frames.second.resize(m_count);
    for (std::size_t row = 0; row < m_count; ++row) {
      const double length = Length(sums[row]);
      const Vec n = length > 0 ? sums[row] * (1 / length) : Vec{0, 0, 1};
      Vec first = Perpendicular(n);
      if (!m_edgesAt[row].empty()) {
        const Edge& edge = m_edges[m_edgesAt[row].front()];
        const Vec along = P(OtherEnd(edge, static_cast<std::int32_t>(row))) - P(static_cast<std::int32_t>(row));
        const Vec tangent = along - n * Dot(n, along);
        const double tangentLength = Length(tangent);
        if (tangentLength > 1e-12 * Length(along)) first = tangent * (1 / tangentLength);
      }
      m_frames.normal[row] = n;
      m_frames.first[row] = first;
      m_frames.second[row] = Cross(n, first);
    }
    // The change of frame along each edge, taken four times: a cross at `from` of angle t has angle t + rho at `to`.
    m_turn.resize(m_edges.size());
    for (std::size_t e = 0; e < m_edges.size(); ++e) {
      const Edge& edge = m_edges[e];
      const Vec carried = Transport(m_frames.first[edge.from], m_frames.normal[edge.from], m_frames.normal[edge.to]);
      const double rho = std::atan2(Dot(carried, m_frames.second[edge.to]), Dot(carried, m_frames.first[edge.to]));
      m_turn[e] = std::polar(1.0, 4 * rho);
    }
  }

  void MarkComponents() {
    std::vector<std::int32_t> parent(m_count);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](std::int32_t row) {
      while (parent[row] != row) row = parent[row] = parent[parent[row]];
      return row;
    };
    for (const Edge& edge : m_edges) {
      const std::int32_t a = root(edge.from), b = root(edge.to);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    m_component.resize(m_count);
    for (std::size_t row = 0; row < m_count; ++row) m_component[row] = root(static_cast<std::int32_t>(row));
  }

  /// What the border edges at each point ask for: the mean of their crosses, as fourth powers.
  void SetBorderValues() {
    m_border.assign(m_count, Complex(0));
    m_hasBorder.assign(m_count, false);
    std::vector<int> borderEdges(m_count, 0);
    for (const Edge& edge : m_edges) {
      if (edge.faceCount != 1) continue;
      for (const std::int32_t row : {edge.from, edge.to}) {
        const Vec along = P(OtherEnd(edge, row)) - P(row);
        const double angle = std::atan2(Dot(along, m_frames.second[row]), Dot(along, m_frames.first[row]));
        m_border[row] += std::polar(1.0, 4 * angle);
        ++borderEdges[row];
      }
    }
    for (std::size_t row = 0; row < m_count; ++row) {
      if (borderEdges[row] == 0) continue;
      const double agreement = std::abs(m_border[row]);
      if (agreement <= kCancelledBorderShare * borderEdges[row]) continue;
      m_border[row] /= agreement;
      m_hasBorder[row] = true;
    }
  }

  double Weight(const Edge& edge) const { return std::clamp(edge.cotangents / 2, kMinEdgeWeight, kMaxEdgeWeight); }

  bool SolveField() {
    m_value.assign(m_count, Complex(0));
    // Unknowns: every point on an edge that the border does not hold.
    std::vector<std::int32_t> unknown(m_count, -1);
    std::vector<std::int32_t> rows;
    for (std::size_t row = 0; row < m_count; ++row) {
      if (m_edgesAt[row].empty()) continue;
      if (m_align && m_hasBorder[row]) {
        m_value[row] = m_border[row];
        continue;
      }
      unknown[row] = static_cast<std::int32_t>(rows.size());
      rows.push_back(static_cast<std::int32_t>(row));
    }
    const auto n = static_cast<Eigen::Index>(rows.size());
    if (n == 0) return true;

    std::vector<Eigen::Triplet<Complex>> entries;
    entries.reserve(4 * m_edges.size() + rows.size());
    Eigen::VectorXcd rhs = Eigen::VectorXcd::Zero(n);
    std::vector<double> diagonal(rows.size(), 0);
    for (std::size_t e = 0; e < m_edges.size(); ++e) {
      const Edge& edge = m_edges[e];
      const double w = Weight(edge);
      const Complex r = m_turn[e];  // The energy is w |z_to - r z_from|^2.
      const std::int32_t i = unknown[edge.from], j = unknown[edge.to];
      if (i >= 0) diagonal[i] += w;
      if (j >= 0) diagonal[j] += w;
      if (i >= 0 && j >= 0) {
        entries.emplace_back(j, i, -w * r);
        entries.emplace_back(i, j, -w * std::conj(r));
      } else if (j >= 0) {
        rhs[j] += w * r * m_value[edge.from];
      } else if (i >= 0) {
        rhs[i] += w * std::conj(r) * m_value[edge.to];
      }
    }
    const double meanDiagonal = std::accumulate(diagonal.begin(), diagonal.end(), 0.0) / static_cast<double>(n);
    const double meanMass = std::accumulate(m_mass.begin(), m_mass.end(), 0.0) / static_cast<double>(m_count);
    Eigen::VectorXd mass(n);
    for (Eigen::Index k = 0; k < n; ++k) {
      const std::int32_t row = rows[k];
      mass[k] = meanMass > 0 ? m_mass[row] / meanMass : 1;
      double d = diagonal[k] + kRegularisation * meanDiagonal * mass[k];
      if (!m_align && m_hasBorder[row]) {
        const double pull = kBorderPull * diagonal[k];
        d += pull;
        rhs[k] += pull * m_border[row];
      }
      entries.emplace_back(k, k, d);
    }
    Eigen::SparseMatrix<Complex> system(n, n);
    system.setFromTriplets(entries.begin(), entries.end());
    TwoLevelSolver solver;
    if (!solver.Compute(system)) return false;

    // The field that the border asks for.
    Eigen::VectorXcd asked = Eigen::VectorXcd::Zero(n);
    if (rhs.squaredNorm() > 0 && !solver.Solve(rhs, asked, kSolverTolerance)) return false;

    // The smoothest field of the same system: by inverse iteration on the aggregates from a fixed start, then one
    // step on the whole mesh, which smooths away the steps between aggregates.
    const Eigen::VectorXcd weights = mass.cast<Complex>();
    Eigen::VectorXcd coarse = Eigen::VectorXcd::Ones(solver.coarseSize());
    for (int step = 0; step < kInverseIterations; ++step) {
      coarse = solver.SolveCoarse(solver.Restrict(weights.cwiseProduct(solver.Prolong(coarse))));
      const double largest = coarse.cwiseAbs().maxCoeff();
      if (!(largest > 0) || !std::isfinite(largest)) return false;
      coarse /= largest;
    }
    Eigen::VectorXcd smoothest = solver.Prolong(coarse) / solver.Prolong(coarse).cwiseAbs().maxCoeff();
    Eigen::VectorXcd refined = Eigen::VectorXcd::Zero(n);
    if (!solver.Solve(weights.cwiseProduct(smoothest), refined, kSmoothingTolerance)) return false;
    smoothest = refined;
    if (!asked.allFinite() || !smoothest.allFinite()) return false;
    Combine(rows, mass, asked, smoothest);
    return true;
  }

  /// In each connected piece: the asked field scaled to at most one, plus a share of the smoothest one turned to
  /// agree with it as far as it can. A piece that nothing asks for takes the smoothest field alone.
  void Combine(const std::vector<std::int32_t>& rows, const Eigen::VectorXd& mass, const Eigen::VectorXcd& asked,
               const Eigen::VectorXcd& smoothest) {
    struct Piece {
      double askedLargest = 0, smoothestLargest = 0;
      Complex agreement = 0;
      bool held = false;  // It has points held by the border.
    };
    std::vector<Piece> pieces(m_count);
    for (std::size_t row = 0; row < m_count; ++row) {
      if (m_align && m_hasBorder[row] && !m_edgesAt[row].empty()) pieces[m_component[row]].held = true;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      Piece& piece = pieces[m_component[rows[k]]];
      const auto index = static_cast<Eigen::Index>(k);
      piece.askedLargest = std::max(piece.askedLargest, std::abs(asked[index]));
      piece.smoothestLargest = std::max(piece.smoothestLargest, std::abs(smoothest[index]));
      piece.agreement += mass[index] * std::conj(smoothest[index]) * asked[index];
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Piece& piece = pieces[m_component[rows[k]]];
      const auto index = static_cast<Eigen::Index>(k);
      Complex free = piece.smoothestLargest > 0 ? smoothest[index] / piece.smoothestLargest : Complex(0);
      if (std::abs(piece.agreement) > 0) free *= piece.agreement / std::abs(piece.agreement);
      if (piece.held) {
        m_value[rows[k]] = asked[index] + kFreeFieldShare * free;
      } else if (piece.askedLargest > 0) {
        m_value[rows[k]] = asked[index] / piece.askedLargest + kFreeFieldShare * free;
      } else {
        m_value[rows[k]] = free;
      }
    }
  }

  void WriteField(CrossField& field) {
    field.normals.resize(m_count);
    field.directions.resize(m_count);
    m_direction.resize(m_count);
    for (std::size_t row = 0; row < m_count; ++row) {
      const double angle = std::arg(m_value[row]) / 4;
      const Vec direction = m_frames.first[row] * std::cos(angle) + m_frames.second[row] * std::sin(angle);
      m_direction[row] = direction * (1 / Length(direction));
      field.normals[row] = ToPoint(m_frames.normal[row]);
      field.directions[row] = ToPoint(m_direction[row]);
    }
  }

  /// The turn of the field along each edge, once, then the sum round each face with the surface's own turn.
  void FindSingularities(CrossField& field) {
    std::vector<double> turnAlong(m_edges.size());
    for (std::size_t e = 0; e < m_edges.size(); ++e) {
      const Edge& edge = m_edges[e];
      const Vec carried = Transport(m_direction[edge.from], m_frames.normal[edge.from], m_frames.normal[edge.to]);
      turnAlong[e] = ReducedToQuarter(SignedAngle(carried, m_direction[edge.to], m_frames.normal[edge.to]));
    }
    const auto edgeTurn = [&](std::int32_t a, std::int32_t b) {
      const std::int32_t low = std::min(a, b), high = std::max(a, b);
      for (const std::int32_t e : m_edgesAt[low]) {
        if (m_edges[e].to == high && m_edges[e].from == low) return a == low ? turnAlong[e] : -turnAlong[e];
      }
      return 0.0;
    };
    for (std::size_t f = 0; f < m_mesh.faces.size(); ++f) {
      const Face& face = m_mesh.faces[f];
      if (!IsProperFace(face)) continue;
      const auto [a, b, c] = face;
      const double fieldTurn = edgeTurn(a, b) + edgeTurn(b, c) + edgeTurn(c, a);
      const Vec& na = m_frames.normal[a];
      const Vec& nb = m_frames.normal[b];
      const Vec& nc = m_frames.normal[c];
      const Vec carried = Transport(Transport(Transport(m_frames.first[a], na, nb), nb, nc), nc, na);
      const double surfaceTurn = SignedAngle(m_frames.first[a], carried, na);
      const auto index = static_cast<std::int32_t>(std::lround((fieldTurn + surfaceTurn) / (std::numbers::pi / 2)));
      if (index != 0) field.singularities.push_back({static_cast<std::int32_t>(f), index});
    }
  }

  const TriangleMesh& m_mesh;
  bool m_align;
  std::size_t m_count;
  std::vector<Edge> m_edges;
  std::vector<std::vector<std::int32_t>> m_edgesAt;
  std::vector<double> m_mass;
  Frames m_frames;
  std::vector<Complex> m_turn;
  std::vector<std::int32_t> m_component;
  std::vector<Complex> m_border;
  std::vector<bool> m_hasBorder;
  std::vector<Complex> m_value;
  std::vector<Vec> m_direction;
};

}  // namespace

bool ComputeCrossField(const TriangleMesh& mesh, bool alignToBoundary, CrossField& field) {
  field = {};
  return Solver(mesh, alignToBoundary).Run(field);
}

}  // namespace quadfield
