// Fairing a patch by making the umbrella operator of its umbrella vectors vanish, which continues the surface across
// the rim with its slope.

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

constexpr long kUniformMode = 1;
constexpr long kAreaWeightedMode = 2;
constexpr double kZeroArea = 1e-24;

/// Hardly ever reached: a solve usually ends when the products of its residuals vanish.
constexpr double kResidualTolerance = 1e-24;
constexpr double kVanishingProduct = 1e-32;
constexpr int kMaxIterations = 10000;

enum SolverResult { kSolved = 0, kBadArgument = 1, kWrongOrder = 2, kNotConverged = -100 };

double st_Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double product = 0.0;
  hxMtxPrd(1, std::ssize(a), 1, a.data(), b.data(), &product);
  return product;
}

double st_LargestEntry(int order, const double* entries) {
  double norm = 0.0;
  st_CalcMatrixNorm(order, 1, entries, kLargestEntryNorm, &norm);
  return norm;
}

/// One of the two sequences of the biconjugate gradients: for the matrix, or for its transpose.
struct Recurrence {
  Recurrence(const hxSMtx& ownMatrix, int order)
      : matrix(ownMatrix), residual(order), direction(order), scratch(order) {}

  void Precondition() {
    st_ApplyJacobiPreconditioner(matrix.GetOrder(), matrix.value.data(), residual.data(), scratch.data());
  }
  /// Turns the direction towards the preconditioned residual, and leaves its image under the matrix in `scratch`.
  void Turn(double inertia) {
    for (std::size_t i = 0; i < direction.size(); ++i) direction[i] = scratch[i] + inertia * direction[i];
    hxSMtxPrdVec(matrix, direction.data(), scratch.data());
  }
  void Step(double length) {
    for (std::size_t i = 0; i < residual.size(); ++i) residual[i] -= length * scratch[i];
    Precondition();
  }

  const hxSMtx& matrix;
  std::vector<double> residual, direction, scratch;
};

/// Improves the guess in `x` by biconjugate gradients with Jacobi preconditioning.
int st_SolveSparseSystemByBiCG(int order, const hxSMtx& matrix, const double* rightSide, double tolerance, double* x) {
  if (!rightSide || !x || order < 1) return kBadArgument;
  hxSMtx transposed;
  if (matrix.GetOrder() != order || hxSMtxTrn(matrix, &transposed) != 0) return kWrongOrder;
  const double rightSideNorm = st_LargestEntry(order, rightSide);

  Recurrence main(matrix, order), shadow(transposed, order);
  hxSMtxPrdVec(matrix, x, main.scratch.data());
  hxMtxSub(order, 1, rightSide, main.scratch.data(), main.residual.data());
  hxSMtxPrdVec(matrix, main.residual.data(), shadow.residual.data());
  main.Precondition();
  shadow.Precondition();

  double previousProduct = 0.0;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    if (iteration > 0 && std::abs(previousProduct) < kVanishingProduct) return kSolved;
    const double product = st_Dot(main.scratch, shadow.residual);
    const double inertia = iteration > 0 ? product / previousProduct : 0.0;
    previousProduct = product;
    main.Turn(inertia);
    shadow.Turn(inertia);

    const double curvature = st_Dot(main.scratch, shadow.direction);
    if (std::abs(curvature) < kVanishingProduct) return kSolved;
    const double length = product / curvature;
    if (!std::isfinite(length)) return kNotConverged;
    for (int i = 0; i < order; ++i) x[i] += length * main.direction[i];
    main.Step(length);
    shadow.Step(length);
    if (st_LargestEntry(order, main.residual.data()) / rightSideNorm < tolerance) return kSolved;
  }
  return kNotConverged;
}

/// The equations of the free vertices, with what the fixed ones contribute on the right.
class FairingSystem {
 public:
  /// @param rimWeight how much more the umbrella of a fixed neighbour counts than that of a free one.
  FairingSystem(const std::vector<MhwVertexP>& freeVertices, bool weighByArea, double rimWeight)
      : m_vertices(freeVertices), m_weighByArea(weighByArea), m_rimWeight(rimWeight) {
    for (int row = 0; row < order(); ++row) m_rowOf[m_vertices[row]] = row;
  }

  /// False when a vertex has no area round it.
  bool Assemble() {
    m_matrix.index.assign(order() + 1, order() + 1);
    m_matrix.value.assign(order() + 1, 0.0);
    for (int row = 0; row < order(); ++row) {
      if (!SetUpEquation(m_vertices[row])) return false;
      StoreEquation(row);
    }
    return true;
  }

  /// The new points, or nothing when the solver fails.
  std::optional<std::vector<Vec3>> Solve() const {
    std::vector<Vec3> points(order());
    std::vector<double> coordinates(order());
    for (int axis = 0; axis < 3; ++axis) {
      for (int row = 0; row < order(); ++row) coordinates[row] = m_vertices[row].point()[axis];
      const int result = st_SolveSparseSystemByBiCG(order(), m_matrix, m_rightSides[axis].data(), kResidualTolerance,
                                                    coordinates.data());
      if (result != kSolved) return std::nullopt;
      for (int row = 0; row < order(); ++row) points[row][axis] = coordinates[row];
    }
    return points;
  }

 private:
  int order() const { return static_cast<int>(m_vertices.size()); }

  /// What the umbrella of a vertex is divided by; 0 when it cannot be.
  double MassOf(const MhwVertexP& vertex) const {
    if (!m_weighByArea) return vertex.valence() > 0 ? 1.0 : 0.0;
    double area = 0.0;
    for (const MhwTriangleP triangle : vertex.triangles()) area += triangle.area();
    return area < kZeroArea ? 0.0 : area * area;
  }

  void AddTerm(const MhwVertexP& vertex, double factor) {
    if (const auto found = m_rowOf.find(vertex); found != m_rowOf.end()) {
      m_equation[found->second] += factor;
    } else {
      m_constant -= factor * vertex.point();
    }
  }

  /// Adds a multiple of the vector from a vertex to the mean of its neighbours.
  bool AddUmbrella(const MhwVertexP& vertex, double factor) {
    const double mass = MassOf(vertex);
    if (mass == 0.0) return false;
    AddTerm(vertex, -factor / mass);
    for (const MhwVertexP neighbour : vertex.neighbours()) AddTerm(neighbour, factor / (mass * vertex.valence()));
    return true;
  }

  bool SetUpEquation(const MhwVertexP& vertex) {
    m_equation.clear();
    m_constant = {};
    return AddUmbrella(vertex, -1.0) && std::ranges::all_of(vertex.neighbours(), [&](const MhwVertexP& neighbour) {
             return AddUmbrella(neighbour, (m_rowOf.contains(neighbour) ? 1.0 : m_rimWeight) / neighbour.valence());
           });
  }

  void StoreEquation(int row) {
    for (const auto& [column, value] : m_equation) {
      if (column == row) {
        m_matrix.value[row] = value;
      } else {
        m_matrix.index.push_back(column);
        m_matrix.value.push_back(value);
      }
    }
    m_matrix.index[row + 1] = static_cast<int>(m_matrix.index.size());
    for (int axis = 0; axis < 3; ++axis) m_rightSides[axis].push_back(m_constant[axis]);
  }

  const std::vector<MhwVertexP>& m_vertices;
  bool m_weighByArea;
  double m_rimWeight;
  std::unordered_map<MhwVertexP, int> m_rowOf;
  std::map<int, double> m_equation;  ///< The row being set up, by column.
  Vec3 m_constant{};                 ///< Its right side.
  hxSMtx m_matrix;
  std::array<std::vector<double>, 3> m_rightSides;
};

}  // namespace

bool MhwMultiTriangle::ModifyCurvature(const std::set<MhwTriangleP>* patch, const std::set<MhwEdgeP>* fixedEdges,
                                       long mode, double weightBase) {
  if (!kLog.Assert(patch && fixedEdges)) return false;
  std::set<MhwVertexP> corners, fixed;
  for (const MhwTriangleP& triangle : *patch) {
    if (!kLog.Assert(triangle.IsValid())) continue;
    for (const MhwVertexP& corner : triangle.vertices()) corners.insert(corner);
  }
  for (const MhwEdgeP& edge : *fixedEdges) {
    for (const MhwVertexP& end : edge.vertices()) fixed.insert(end);
  }
  std::vector<MhwVertexP> freeVertices;
  std::ranges::set_difference(corners, fixed, std::back_inserter(freeVertices));
  if (freeVertices.empty()) return false;
  if (mode != kUniformMode && mode != kAreaWeightedMode) return true;

  // The larger the patch is against its rim, the harder the rim has to pull to be felt in the middle.
  const double growth = static_cast<double>(freeVertices.size() + fixed.size()) / static_cast<double>(fixed.size());
  FairingSystem system(freeVertices, mode == kAreaWeightedMode, std::pow(weightBase, std::sqrt(growth)));
  if (!system.Assemble()) return false;
  const std::optional<std::vector<Vec3>> points = system.Solve();
  if (!points || !std::ranges::all_of(*points, IsFinite, RoundedToFloat)) return false;

  for (std::size_t i = 0; i < freeVertices.size(); ++i) freeVertices[i].SetPoint((*points)[i]);
  return true;
}
