#include "mh_polygon/utility/RigidTransform.h"

#include "mh_util/MhEigenvalue.h"

namespace mhns {
namespace {

double st_Determinant(const WMatrix4& m) {
  return Dot(Cross(m.TransformVector({1, 0, 0}), m.TransformVector({0, 1, 0})), m.TransformVector({0, 0, 1}));
}

/// The best rotation of the first N axes.
template <int N, class Decompose>
std::optional<WMatrix4> st_BestRotation(const std::vector<PointPair>& pairs, const PointPair& centroids,
                                        Decompose decompose) {
  double correlation[N][N] = {};
  for (const auto& [source, target] : pairs) {
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) correlation[i][j] += (source - centroids.source)[i] * (target - centroids.target)[j];
    }
  }
  double u[N][N], values[N], v[N][N];
  if (!decompose(correlation, u, values, v)) return std::nullopt;

  // A reflection is undone along the direction in which the points spread least.
  const auto compose = [&](double lastSign) {
    WMatrix4 rotation;
    for (int row = 0; row < N; ++row) {
      for (int column = 0; column < N; ++column) {
        double sum = 0.0;
        for (int k = 0; k < N; ++k) sum += (k == N - 1 ? lastSign : 1.0) * u[row][k] * v[column][k];
        rotation.SetElement(row, column, sum);
      }
    }
    return rotation;
  };
  const WMatrix4 rotation = compose(1.0);
  return st_Determinant(rotation) < 0.0 ? compose(-1.0) : rotation;
}

}  // namespace

std::optional<WMatrix4> st_CalcRigidTransformBySVD(const std::vector<PointPair>& pairs, bool turnAboutZOnly) {
  if (pairs.size() < 3) return std::nullopt;
  PointPair sum{};
  for (const auto& [source, target] : pairs) sum = {sum.source + source, sum.target + target};
  const double share = 1.0 / static_cast<double>(pairs.size());
  const PointPair centroids{share * sum.source, share * sum.target};

  std::optional<WMatrix4> transform =
      turnAboutZOnly ? st_BestRotation<2>(pairs, centroids, g_MhSVD2) : st_BestRotation<3>(pairs, centroids, g_MhSVD3);
  if (transform) transform->Translate(centroids.target - transform->TransformVector(centroids.source));
  return transform;
}

}  // namespace mhns
