#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "mh_util/MhEigenvalue.h"
#include "mh_util/MhLocalFit.h"
#include "mh_util/MhVector.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr double kTiny = 1e-12;
constexpr float kTinyFloat = 1e-12f;
/// The farthest point weighs exp(-kFalloff) of one at the centre.
constexpr int kFalloff = 3;
constexpr std::size_t kParaboloidTerms = 6;

/// Points as offsets from a centre, with weights that sum to 1.
template <class Real>
struct st_Neighbourhood {
  std::vector<MhRealDef<Real, 3>> offsets;
  std::vector<Real> weights;
  bool isUniform = false;
};

/// @param tiny the squared radius below which the points count as one, and all weigh the same.
template <class Real, class Point>
st_Neighbourhood<Real> st_Weigh(const Point& centre, std::span<const Point> points, Real tiny) {
  st_Neighbourhood<Real> result;
  result.offsets.resize(points.size());
  Real farthest = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    g_MhVecSub(points[i], centre, result.offsets[i]);
    farthest = std::max(farthest, Dot(result.offsets[i], result.offsets[i]));
  }

  Real sum = 0;
  if (farthest >= tiny) {
    result.weights.reserve(points.size());
    for (const auto& offset : result.offsets) {
      sum += result.weights.emplace_back(std::exp(-kFalloff * Dot(offset, offset) / farthest));
    }
  }
  result.isUniform = !(sum >= tiny);
  if (result.isUniform) {
    result.weights.assign(points.size(), 1 / static_cast<Real>(points.size()));
  } else {
    for (Real& weight : result.weights) weight /= sum;
  }
  return result;
}

template <class Real>
void st_CalcCovariance(const st_Neighbourhood<Real>& neighbourhood, double covariance[3][3]) {
  double mean[3] = {};
  double moments[3][3] = {};
  for (std::size_t i = 0; i < neighbourhood.offsets.size(); ++i) {
    const auto& offset = neighbourhood.offsets[i];
    for (int row = 0; row < 3; ++row) {
      const Real weighted = neighbourhood.weights[i] * offset[row];
      mean[row] += weighted;
      for (int column = row; column < 3; ++column) moments[row][column] += weighted * offset[column];
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (int column = row; column < 3; ++column) {
      covariance[row][column] = covariance[column][row] = moments[row][column] - mean[row] * mean[column];
    }
  }
}

template <class Real, class Point>
bool st_EstimateTangent(const Point& centre, const std::vector<Point>& neighbours, Real tiny, double tangent[3]) {
  if (tangent == nullptr || neighbours.empty()) return false;
  double covariance[3][3];
  st_CalcCovariance(st_Weigh<Real, Point>(centre, neighbours, tiny), covariance);
  return g_MhGetMaxEigenvector(covariance, tangent);
}

/// The principal directions, by falling magnitude of their variance.
bool st_CalcPrincipalAxes(const st_Neighbourhood<float>& neighbourhood, double axes[3][3]) {
  double covariance[3][3];
  double vectors[3][3];
  double values[3];
  st_CalcCovariance(neighbourhood, covariance);
  if (!g_MhGetEigenvectorAndEigenvalue(covariance, vectors, values)) return false;

  std::array order = {0, 1, 2};
  std::ranges::stable_sort(order, [&](int a, int b) { return std::abs(values[a]) > std::abs(values[b]); });
  for (int rank = 0; rank < 3; ++rank) std::copy_n(vectors[order[rank]], 3, axes[rank]);
  return true;
}

/// A weighted linear least-squares problem in N unknowns.
template <int N>
class st_NormalEquations {
 public:
  void Add(const std::array<double, N>& terms, double value, double weight) {
    for (int row = 0; row < N; ++row) {
      for (int column = 0; column < N; ++column) m_matrix[row * N + column] += weight * (terms[row] * terms[column]);
      m_rightSide[row] += weight * value * terms[row];
    }
  }

  bool Solve(double* unknowns) const { return hxLEqGauss(N, 1, m_matrix, m_rightSide, unknowns) == 0; }

 private:
  double m_matrix[N * N] = {};
  double m_rightSide[N] = {};
};

/// The coordinate axis with the smallest component of `normal`; the last of equal ones.
Vec3 st_WeakestAxis(const GridFloat3& normal) {
  int weakest = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::abs(normal[axis]) <= std::abs(normal[weakest])) weakest = axis;
  }
  Vec3 direction{};
  direction[weakest] = 1.0;
  return direction;
}

}  // namespace

bool g_MhEstimateTangentOfPoint(const Float3& centre, const std::vector<Float3>& neighbours, double tangent[3]) {
  return st_EstimateTangent(centre, neighbours, kTinyFloat, tangent);
}

bool g_MhEstimateTangentOfPoint(const GridFloat3& centre, const std::vector<GridFloat3>& neighbours,
                                double tangent[3]) {
  if (IsMissing(centre) || std::ranges::any_of(neighbours, IsMissing)) return false;
  return st_EstimateTangent(centre, neighbours, kTinyFloat, tangent);
}

bool g_MhEstimateTangentOfPoint(const WCoord3& centre, const std::vector<WCoord3>& neighbours, double tangent[3]) {
  return st_EstimateTangent(centre, neighbours, kTiny, tangent);
}

bool g_MhEstimateParabola(const GridFloat3& centre, const std::vector<GridFloat3>& points, std::size_t first,
                          std::size_t last, double coefficients[3], double axes[3][3]) {
  if (axes == nullptr || IsMissing(centre) || last <= first || last >= points.size()) return false;
  const auto range = std::span(points).subspan(first, last - first + 1);
  if (std::ranges::any_of(range, IsMissing)) return false;

  const st_Neighbourhood<float> neighbourhood = st_Weigh(centre, range, kTinyFloat);
  if (!st_CalcPrincipalAxes(neighbourhood, axes)) return false;

  st_NormalEquations<3> equations;
  for (std::size_t i = 0; i < range.size(); ++i) {
    const double u = g_MhVecSum(neighbourhood.offsets[i], axes[0]);
    const double v = g_MhVecSum(neighbourhood.offsets[i], axes[1]);
    equations.Add({u * u, u, 1.0}, v, neighbourhood.isUniform ? 1.0 : neighbourhood.weights[i]);
  }
  return equations.Solve(coefficients);
}

bool g_MhEstimateParaboloid(const GridFloat3& centre, const GridFloat3& normal, const std::vector<GridFloat3>& points,
                            double coefficients[6], double axes[3][3]) {
  if (axes == nullptr || points.size() < kParaboloidTerms) return false;

  const Vec3 up = normal.ToVec3();
  up.CopyTo(axes[2]);
  if (hxVecUnt(kTiny, Cross(up, st_WeakestAxis(normal)), axes[0]) != 0) return false;
  Cross(Vec3::From(axes[0]), up).CopyTo(axes[1]);

  const st_Neighbourhood<double> neighbourhood = st_Weigh<double, GridFloat3>(centre, points, kTinyFloat);
  st_NormalEquations<kParaboloidTerms> equations;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double u = g_MhVecSum(neighbourhood.offsets[i], axes[0]);
    const double v = g_MhVecSum(neighbourhood.offsets[i], axes[1]);
    const double height = g_MhVecSum(neighbourhood.offsets[i], axes[2]);
    equations.Add({u * u, v * v, u * v, u, v, 1.0}, height, neighbourhood.weights[i]);
  }
  return equations.Solve(coefficients);
}

}  // namespace mhns
