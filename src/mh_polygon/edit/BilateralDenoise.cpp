// Each vertex moves along its normal by a weighted mean of the heights of its neighbours over its tangent plane. The
// weights fall off with the height, so that what lies across a crease does not count.

#include <algorithm>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

constexpr float kZeroSpread = 1e-9f;
constexpr double kZeroWeight = 1e-9;

/// A vertex to be filtered. Its normal stays as it was before the first iteration.
struct Subject {
  MhwVertexP vertex;
  Vec3 origin;
  Vec3 normal;
  float roughness = 0.0f;  ///< The spread of its neighbours' heights.
  double lift = 0.0;       ///< Their filtered mean.

  bool isMovable() const { return normal != Vec3{}; }
};

/// The distances or the heights of the neighbours of a vertex.
class Samples {
 public:
  void Clear() {
    m_values.clear();
    m_total = 0.0;
  }
  void Add(double value) {
    m_values.push_back(static_cast<float>(value));
    m_total += value;
  }
  std::size_t size() const { return m_values.size(); }
  double operator[](std::size_t i) const { return m_values[i]; }

  /// Twice the mean distance from the mean.
  float Spread() const {
    const double mean = m_total / static_cast<double>(size());
    float total = 0.0f;
    for (const float value : m_values) total += static_cast<float>(std::abs(value - mean));
    return 2.0f * (total / static_cast<float>(size()));
  }

 private:
  std::vector<float> m_values;
  double m_total = 0.0;
};

double st_Gaussian(double value, double spread) { return std::exp(-value * value / (2.0 * spread * spread)); }

class HeightFilter {
 public:
  explicit HeightFilter(bool weighByDistance) : m_weighByDistance(weighByDistance) {}

  /// Finds the subject's roughness and lift.
  void Measure(Subject& subject) {
    m_distances.Clear();
    m_heights.Clear();
    for (const MhwVertexP neighbour : subject.vertex.neighbours()) {
      const Vec3 offset = neighbour.point() - subject.vertex.point();
      m_distances.Add(Length(offset));
      m_heights.Add(Dot(offset, subject.normal));
    }
    const float distanceSpread = m_distances.Spread();
    subject.roughness = m_heights.Spread();
    subject.lift = 0.0;
    if (distanceSpread < kZeroSpread || subject.roughness < kZeroSpread) return;

    double totalWeight = 0.0, weightedHeight = 0.0;
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
      double weight = st_Gaussian(m_heights[i], subject.roughness);
      if (m_weighByDistance) weight *= st_Gaussian(m_distances[i], distanceSpread);
      weightedHeight += weight * m_heights[i];
      totalWeight += weight;
    }
    if (totalWeight > kZeroWeight) subject.lift = weightedHeight / totalWeight;
  }

 private:
  bool m_weighByDistance;
  Samples m_distances, m_heights;
};

/// The corners of a region that are on no edge with just one of its triangles.
std::vector<MhwVertexP> st_InnerVertices(const std::set<MhwTriangleP>& region) {
  std::set<MhwVertexP> corners, border;
  for (const MhwTriangleP& triangle : region) {
    if (!kLog.Assert(triangle.IsValid())) continue;
    for (const MhwEdgeP& side : triangle.edges()) {
      const auto uses =
          std::ranges::count_if(side.triangles(), [&](const auto& other) { return region.contains(other); });
      for (const MhwVertexP& end : side.vertices()) (uses == 1 ? border : corners).insert(end);
    }
  }
  std::vector<MhwVertexP> inner;
  std::ranges::set_difference(corners, border, std::back_inserter(inner));
  return inner;
}

/// Zero for a vertex that is to stay where it is.
Vec3 st_DirectionOfMotion(const MhwMultiTriangle& mesh, const MhwVertexP& vertex) {
  if (vertex.valence() == 0 || vertex.OnBoundary()) return {};
  if (mesh.HasVertexNormalData()) return RoundedToFloat(vertex.normal());
  Vec3 normal{};
  vertex.CalcNormal(normal.data(), !mesh.HasTriangleNormalData());
  return normal;
}

/// @param restraint the share of its way so far that the vertex goes back.
bool st_Move(const Subject& subject, double damping, double restraint) {
  Vec3 point = RoundedToFloat((1.0 - restraint) * subject.vertex.point());
  point = RoundedToFloat(point + damping * subject.lift * subject.normal);
  return subject.vertex.SetPoint(point + restraint * subject.origin, true, /*keepAllNormals=*/true);
}

}  // namespace

bool MhwMultiTriangle::Denoise(int iterations, double attenuation, bool preserveFeatures, bool weighByDistance,
                               const std::set<MhwTriangleP>* region, const std::set<MhwVertexP>* movable) {
  if (GetPointNum() == 0 || iterations < 1) return true;
  const mhns::BulkEdit bulkEdit(*this);
  const bool isWholeMesh = !region && !movable;
  if (isWholeMesh && !kLog.Assert(AttachVertexNormalData())) return false;
  const std::vector<MhwVertexP> chosen = movable  ? std::vector(movable->begin(), movable->end())
                                         : region ? st_InnerVertices(*region)
                                                  : vertices().ToVector();

  const mhns::Progress progress(isWholeMesh);
  const std::size_t visitCount = chosen.size() * (static_cast<std::size_t>(iterations) + 1);
  std::size_t visits = 0;
  const auto goesOn = [&] { return !isWholeMesh || progress.Continue(++visits, visitCount); };

  std::vector<Subject> subjects;
  subjects.reserve(chosen.size());
  for (const MhwVertexP& vertex : chosen) {
    if (!kLog.Assert(vertex.IsValid())) return false;
    subjects.push_back({vertex, vertex.point(), st_DirectionOfMotion(*this, vertex)});
    if (!goesOn()) return false;
  }

  // Setting a point drops the stored normals round it: once is enough, but also after a cancel.
  const mhns::ScopeExit dropNormals([&] {
    for (const MhwVertexP& vertex : chosen) vertex.SetPoint(vertex.point());
  });

  HeightFilter filter(weighByDistance);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    float roughest = 0.0f;
    for (Subject& subject : subjects) {
      if (!goesOn()) return false;
      if (subject.isMovable()) filter.Measure(subject);
      roughest = std::max(roughest, subject.roughness);
    }
    const double damping = preserveFeatures ? std::pow(std::clamp(attenuation, 0.0, 1.0), iteration) : 1.0;
    for (const Subject& subject : subjects) {
      const float restraint = preserveFeatures && roughest > kZeroSpread ? subject.roughness / roughest : 0.0f;
      if (subject.isMovable() && !kLog.Assert(st_Move(subject, damping, restraint))) return false;
    }
  }
  return true;
}
