// Feature-preserving denoising. Both steps average with Gaussian weights whose width follows the local spread, and
// pull an element back towards its original state in proportion to that spread, which is what keeps creases.

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include "mh_triangles/old/Support.h"

using namespace mhns::legacy;

namespace {

/// A spread or a sum of weights below this counts as none.
constexpr double kNegligible = 1e-11f;

constexpr unsigned long kMissingEdge = 32;
constexpr unsigned long kMissingEdgeEnd = 48;
constexpr unsigned long kNoMemoryForDistances = 51;
constexpr unsigned long kNoMemoryForHeights = 64;

/// Twice the mean absolute deviation; 0 without samples.
float st_Spread(std::span<const double> samples) {
  if (samples.empty()) return 0.0f;
  double sum = 0.0;
  for (const double sample : samples) sum += sample;
  const double mean = sum / samples.size();

  float deviations = 0.0f;
  for (const double sample : samples) deviations += static_cast<float>(std::abs(sample - mean));
  return 2.0f * deviations / samples.size();
}

double st_Gaussian(double value, double spread) { return std::exp(-value * value / (2.0 * spread * spread)); }

/// How the normals of the neighbours of a triangle differ from its own.
class st_NormalRing {
 public:
  st_NormalRing(const MhTriangle* triangle, const std::vector<Vec3>& normalById) {
    const Vec3& own = normalById[triangle->GetId()];
    for (const MhTriangle* neighbour : triangle->neighbours()) {
      if (!neighbour) continue;
      const Vec3& other = normalById[neighbour->GetId()];
      m_differences[m_count] = other - own;
      m_angles[m_count++] = Angle(other, own);
    }
    m_spread = st_Spread(std::span(m_angles).first(m_count));
  }

  double spread() const { return m_spread; }

  /// Nothing when no neighbour carries weight.
  std::optional<Vec3> MeanDifference() const {
    if (m_spread < kNegligible) return std::nullopt;
    Vec3 sum{};
    double weights = 0.0;
    for (std::size_t k = 0; k < m_count; ++k) {
      const double weight = st_Gaussian(m_angles[k], m_spread);
      sum += weight * m_differences[k];
      weights += weight;
    }
    return weights < kNegligible ? std::nullopt : std::optional(sum / weights);
  }

 private:
  std::array<Vec3, 3> m_differences{};
  std::array<double, 3> m_angles{};
  std::size_t m_count = 0;
  float m_spread = 0.0f;
};

/// The distances of the neighbours of a vertex, and their heights over its tangent plane.
class st_HeightRing {
 public:
  /// @return 0 or a code of Denoise.
  unsigned long Prepare(const MhVertex* vertex) {
    for (const MhEdge* edge : vertex->edges()) {
      if (!edge) return kMissingEdge;
      if (!edge->OtherEnd(vertex)) return kMissingEdgeEnd;
    }
    if (!TryResize(m_distances, vertex->edges().size())) return kNoMemoryForDistances;
    if (!TryResize(m_heights, vertex->edges().size())) return kNoMemoryForHeights;
    return 0;
  }

  void Measure(const MhVertex* vertex) {
    const Vec3 normal = NormalOrZero(vertex);
    for (std::size_t j = 0; j < m_heights.size(); ++j) {
      const Vec3 spoke = vertex->edges()[j]->OtherEnd(vertex)->point() - vertex->point();
      m_distances[j] = Length(spoke);
      m_heights[j] = Dot(normal, spoke);
    }
    m_distanceSpread = st_Spread(m_distances);
    m_heightSpread = st_Spread(m_heights);
  }

  double heightSpread() const { return m_heightSpread; }

  /// 0 when no neighbour carries weight.
  double MeanHeight(bool weighByDistance) const {
    if (m_distanceSpread < kNegligible || m_heightSpread < kNegligible) return 0.0;
    double sum = 0.0;
    double weights = 0.0;
    for (std::size_t j = 0; j < m_heights.size(); ++j) {
      double weight = st_Gaussian(m_heights[j], m_heightSpread);
      if (weighByDistance) weight *= st_Gaussian(m_distances[j], m_distanceSpread);
      sum += weight * m_heights[j];
      weights += weight;
    }
    return weights > kNegligible ? sum / weights : 0.0;
  }

 private:
  static bool TryResize(std::vector<double>& samples, std::size_t size) try {
    samples.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }

  std::vector<double> m_distances;
  std::vector<double> m_heights;
  float m_distanceSpread = 0.0f;
  float m_heightSpread = 0.0f;
};

/// Blends the position with `original` and lifts it by `height`. The normal is taken halfway through the blend, so
/// the areas that weigh it depend a little on where the origin lies.
void st_MoveVertex(MhVertex* vertex, double height, const Vec3& original, double pullBack) {
  vertex->SetPoint((1.0 - pullBack) * vertex->point());
  vertex->SetPoint(vertex->point() + height * NormalOrZero(vertex));
  vertex->SetPoint(vertex->point() + pullBack * original);
}

}  // namespace

void MhMultiTriangle::SmoothTriangleNormal(int iterations, double damping) {
  ConstrainedSmoothTriangleNormal(nullptr, iterations, damping);
}

void MhMultiTriangle::ConstrainedSmoothTriangleNormal(const TriangleSet* fixed, int iterations, double damping) {
  const auto normalsById = [&] {
    std::vector<Vec3> normals(GetMinUnusedTriangleId());
    for (const MhTriangle* triangle : m_triangles) normals[triangle->GetId()] = NormalOrZero(triangle);
    return normals;
  };

  const std::vector<Vec3> original = normalsById();
  double strength = 1.0;
  for (int iteration = 0; iteration < iterations; ++iteration, strength *= damping) {
    const std::vector<Vec3> current = normalsById();
    double maxSpread = 0.0;
    for (const MhTriangle* triangle : m_triangles) {
      maxSpread = std::max(maxSpread, st_NormalRing(triangle, current).spread());
    }

    for (MhTriangle* triangle : m_triangles) {
      if (fixed && fixed->contains(triangle)) continue;
      const st_NormalRing ring(triangle, current);
      const std::optional<Vec3> difference = ring.MeanDifference();
      if (!difference) continue;

      const double pullBack = ring.spread() / maxSpread;
      const std::uint64_t id = triangle->GetId();
      Vec3 normal = (1.0 - pullBack) * current[id] + strength * *difference + pullBack * original[id];
      if (!Normalize(normal, kZeroLength)) continue;
      triangle->m_normal.value.Set(normal);
      triangle->m_normal.valid = true;
    }
  }
}

unsigned long MhMultiTriangle::Denoise(int iterations, double alpha) { return DenoiseByMSAL(iterations, alpha); }

unsigned long MhMultiTriangle::DenoiseByMSAL(int iterations, double alpha) {
  return ConstrainedDenoise(nullptr, iterations, alpha);
}

unsigned long MhMultiTriangle::DenoiseByMSBF(int iterations, double alpha) {
  return Denoise(/*pullBack=*/true, /*bilateral=*/true, iterations, alpha, nullptr);
}

unsigned long MhMultiTriangle::DenoiseByAL(int iterations) {
  return Denoise(/*pullBack=*/false, /*bilateral=*/false, iterations, 0.0, nullptr);
}

unsigned long MhMultiTriangle::DenoiseByBF(int iterations) {
  return Denoise(/*pullBack=*/false, /*bilateral=*/true, iterations, 0.0, nullptr);
}

unsigned long MhMultiTriangle::ConstrainedDenoise(const std::vector<MhTriangle*>* fixed, int iterations, double alpha) {
  return Denoise(/*pullBack=*/true, /*bilateral=*/false, iterations, alpha, fixed);
}

unsigned long MhMultiTriangle::Denoise(bool pullBack, bool bilateral, int iterations, double alpha,
                                       const std::vector<MhTriangle*>* fixed) {
  TriangleSet heldTriangles;
  if (fixed) heldTriangles.insert(fixed->begin(), fixed->end());
  kLog.Assert(heldTriangles.erase(nullptr) == 0);
  const MhIdSet<MhVertex> held = CornersOf(heldTriangles);

  const std::size_t count = m_vertices.size();
  std::vector<Vec3> original(count);
  std::vector<st_HeightRing> rings(count);
  for (std::size_t i = 0; i < count; ++i) {
    original[i] = m_vertices[i]->point();
    if (const unsigned long failure = rings[i].Prepare(m_vertices[i])) return failure;
  }

  // The triangle normals stay cached throughout: they are the smoothed field that the vertices move along.
  const double damping = pullBack ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  double strength = 1.0;
  for (int iteration = 0; iteration < iterations; ++iteration, strength *= damping) {
    double maxSpread = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      rings[i].Measure(m_vertices[i]);
      maxSpread = std::max(maxSpread, rings[i].heightSpread());
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (held.contains(m_vertices[i])) continue;
      const double share = pullBack && maxSpread > kNegligible ? rings[i].heightSpread() / maxSpread : 0.0;
      st_MoveVertex(m_vertices[i], strength * rings[i].MeanHeight(bilateral), original[i], share);
    }
  }

  InvalidateNormals();
  for (const MhTriangle* triangle : m_triangles) NormalOf(triangle);
  return 0;
}

unsigned long mhns::legacy::DenoiseVoid(MhMultiTriangle& mesh, int iterations, double damping) {
  constexpr int kNormalIterations = 2;
  constexpr double kNormalDamping = 0.2;
  mesh.SmoothTriangleNormal(kNormalIterations, kNormalDamping);
  return mesh.DenoiseByMSAL(iterations, damping);
}
