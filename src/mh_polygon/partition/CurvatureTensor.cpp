// The curvature at one vertex. Each edge near it adds the outer product of its direction, times its length and its
// bend; divided by the area, the eigenvalues of that sum are the principal curvatures.

#include "mh_polygon/partition/CurvatureTensor.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cstdint>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/partition/PartitionLog.h"
#include "vector/Angle.h"

namespace mhns {
namespace {

constexpr double kNegligible = 1e-12;

/// At the rim of the neighbourhood a weight has fallen to exp(-falloff).
constexpr double kFalloff = 2;
constexpr double kSharpFalloff = 3;
constexpr double kFeatureFalloff = 3;

/// A feature bends at least this much, relative to the mean of the mesh.
constexpr double kMinFeatureBend = 0.5;
/// On a strip, the normals tilt more than this many times as far across it as along it.
constexpr double kMinStripRatio = 2;

/// Numbers the few elements of a neighbourhood as they come. A table by mesh index would cost each thread the size of
/// the mesh, and ordered sets most of the running time.
class LocalNumbering {
 public:
  static constexpr int kAbsent = -1;

  const std::vector<int>& elements() const { return m_elements; }

  void Clear() {
    m_elements.clear();
    m_buckets.assign(kFirstBucketCount, kAbsent);
  }

  int NumberOf(int element) const { return m_buckets[BucketOf(element)]; }
  bool Contains(int element) const { return NumberOf(element) != kAbsent; }

  /// The element must be new.
  void Add(int element) {
    m_buckets[BucketOf(element)] = static_cast<int>(m_elements.size());
    m_elements.push_back(element);
    if (2 * m_elements.size() < m_buckets.size()) return;
    m_buckets.assign(4 * m_buckets.size(), kAbsent);
    for (int number = 0; number < std::ssize(m_elements); ++number) m_buckets[BucketOf(m_elements[number])] = number;
  }

 private:
  static constexpr std::size_t kFirstBucketCount = 512;
  static constexpr std::uint64_t kScrambler = 0x9E3779B97F4A7C15;

  std::size_t BucketOf(int element) const {
    const std::size_t mask = m_buckets.size() - 1;
    std::size_t bucket = (static_cast<std::uint64_t>(element) * kScrambler >> 32) & mask;
    while (m_buckets[bucket] != kAbsent && m_elements[m_buckets[bucket]] != element) bucket = (bucket + 1) & mask;
    return bucket;
  }

  std::vector<int> m_elements;
  std::vector<int> m_buckets;
};

/// The part of the segment between two points that lies in a ball about the origin, counted from the nearer point.
double st_FractionInBall(const Vec3& a, const Vec3& b, double radius) {
  const double nearer = std::min(Length(a), Length(b));
  const double farther = std::max(Length(a), Length(b));
  if (nearer > radius) return 0;
  if (farther < radius) return 1;

  const double quadratic = farther * farther + nearer * nearer - 2 * Dot(a, b);
  const double linear = Dot(a, b) - nearer * nearer;
  const double constant = nearer * nearer - radius * radius;
  const double exit = quadratic < kNegligible
                          ? -constant / (2 * linear)
                          : (std::sqrt(std::max(0.0, linear * linear - quadratic * constant)) - linear) / quadratic;
  return exit > 0 ? std::min(exit, 1.0) : 0;  // The NaN of an edge without length gives 0.
}

/// Derives the curvatures and the direction of the least. False, with no curvature, for a tensor of zeros or no area.
/// @param isUmbilic whether the direction is arbitrary.
bool st_Decompose(const Eigen::Matrix3d& tensor, double area, CurvatureEstimate& estimate, bool& isUmbilic) {
  estimate.maxCurvature = estimate.minCurvature = 0;
  estimate.minDirection = {1, 0, 0};
  if (area < kNegligible || !tensor.allFinite() || tensor.isZero(0)) return false;

  // The closed-form solver of mh_util will not do: it refuses the double eigenvalue 0 of an exact cylinder.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(tensor);
  if (solver.info() != Eigen::Success) return false;
  const Eigen::Vector3d& values = solver.eigenvalues();
  // They come in rising order, so the largest magnitude is at one end and the next at one end of the rest.
  const auto larger = [&](int low, int high) { return std::abs(values[low]) > std::abs(values[high]) ? low : high; };
  const int first = larger(0, 2);
  const int second = first == 0 ? larger(1, 2) : larger(0, 1);

  isUmbilic = std::abs(values[first] - values[second]) < kNegligible;
  estimate.maxCurvature = ToRadians(values[first] / area);
  estimate.minCurvature = ToRadians(values[second] / area);
  // The edges that carry the bend run along the direction in which the surface bends least.
  estimate.minDirection = Vec3::From(solver.eigenvectors().col(first).data());
  return true;
}

/// Lays both directions into the tangent plane. False, with axes in their place, when the given one is the normal.
bool st_CompleteFrame(const Vec3& normal, CurvatureEstimate& estimate) {
  estimate.maxDirection = Cross(normal, estimate.minDirection);
  estimate.minDirection = Cross(estimate.maxDirection, normal);
  const bool hasMax = Normalize(estimate.maxDirection, kNegligible);
  const bool hasMin = Normalize(estimate.minDirection, kNegligible);
  if (!hasMax) estimate.maxDirection = {0, 1, 0};
  if (!hasMin) estimate.minDirection = {1, 0, 0};
  return hasMax && hasMin;
}

/// The vertices that can be reached from a centre without leaving its ball, with all their edges and triangles. One
/// object serves many centres in turn, so that its lists are allocated once.
class Neighbourhood {
 public:
  /// @return false when the centre has no normal.
  bool Gather(const MhwVertexP& centre, const CurvatureTables& tables) {
    Centre(centre, tables);
    if (!centre.GetNormalData(m_normal.data()) && !centre.CalcNormal(m_normal.data(), true)) return false;
    GatherVertices();
    GatherEdges();
    GatherTriangles();
    return true;
  }

  /// The same ball as a gather about the same centre would give, from what Keep recorded of it.
  void Regather(const MhwVertexP& centre, const CurvatureTables& tables, const BallMembers& ball) {
    Centre(centre, tables);
    m_normal = ball.normal;
    m_edges.clear();
    for (std::size_t k = 0; k < ball.edgeCount; ++k) {
      const std::uint32_t code = ball.members[k];
      const std::array<int, 2> ends = m_mesh->Ends(static_cast<int>(code >> 2));
      const int first = (code & 2) ? 1 : 0;
      AddEdge(static_cast<int>(code >> 2), ends[first], ends[1 - first], (code & 1) != 0);
    }
    m_triangles.clear();
    for (std::size_t k = ball.edgeCount; k + 1 < ball.members.size(); k += 2) {
      std::array<int, 3> sides{};
      for (int side = 0; side < 3; ++side) {
        const int number = static_cast<int>(ball.members[k + 1] >> (kSideBits * side) & kAbsentSide);
        sides[side] = number == kAbsentSide ? LocalNumbering::kAbsent : number;
      }
      AddTriangle(static_cast<int>(ball.members[k]), sides);
    }
  }

  /// Records the ball for Regather, unless its record would be too large.
  void Keep(BallMembers& ball) const {
    const std::size_t words = m_edges.size() + 2 * m_triangles.size();
    // The positions of the sides fit their fields where there are fewer edges than the value of an absent side.
    if (words > BallMembers::maxWords || m_edges.size() >= kAbsentSide) return;
    ball.isKept = true;
    ball.normal = m_normal;
    ball.edgeCount = m_edges.size();
    ball.members.clear();
    ball.members.reserve(words);
    for (std::size_t k = 0; k < m_edges.size(); ++k) {
      const int edge = m_edgeNumbers.elements()[k];
      const bool isReversed = m_mesh->Ends(edge)[0] != m_edges[k].ends[0];
      const bool isWhole = m_edges[k].fraction == 1;
      ball.members.push_back(static_cast<std::uint32_t>(edge) << 2 | (isReversed ? 2 : 0) | (isWhole ? 1 : 0));
    }
    for (const Triangle& triangle : m_triangles) {
      std::uint32_t sides = 0;
      for (int side = 0; side < 3; ++side) {
        const int number = triangle.sides[side] == LocalNumbering::kAbsent ? kAbsentSide : triangle.sides[side];
        sides |= static_cast<std::uint32_t>(number) << (kSideBits * side);
      }
      ball.members.push_back(static_cast<std::uint32_t>(triangle.index));
      ball.members.push_back(sides);
    }
  }

  /// Lets the edges count less the farther they are from a line through the centre; for a zero axis, from the centre.
  void WeighByDistance(const Vec3& axis) {
    const double falloff = m_tables->sharpFalloff ? kSharpFalloff : kFalloff;
    for (Edge& edge : m_edges) edge.weight *= Gaussian(Length(Rejected(edge.midpoint, axis)), falloff);
  }

  /// Keeps a groove out of the estimate of the ridge beside it, and the reverse.
  void DampOppositeBends() {
    const std::vector<double>& curvatures = m_tables->firstPassCurvatures;
    const double atCentre = curvatures[m_centre];
    if (std::abs(atCentre) <= kNegligible) return;
    for (Edge& edge : m_edges) {
      const double atEdge = (curvatures[edge.ends[0]] + curvatures[edge.ends[1]]) / 2;
      if (atEdge * atCentre >= 0) continue;
      const double contrast = (atCentre - atEdge) * m_tables->meanBendRadius;
      edge.weight *= std::exp(-contrast * contrast);
    }
  }

  /// The area within the ball.
  double ClippedArea() const {
    double area = 0;
    for (const Triangle& triangle : m_triangles) area += triangle.area * std::clamp(triangle.fraction, 0.0, 1.0);
    return area;
  }

  /// The area, with each triangle counting as much as its sides do.
  double WeightedArea() const {
    double area = 0;
    for (const Triangle& triangle : m_triangles) {
      double weight = 0;
      for (const int side : triangle.sides) {
        if (side != LocalNumbering::kAbsent) weight += m_edges[side].weight * m_edges[side].fraction;
      }
      area += triangle.area * std::clamp(weight / 3, 0.0, 1.0);
    }
    return area;
  }

  bool Estimate(double area, CurvatureEstimate& estimate) const {
    Eigen::Matrix3d tensor = Eigen::Matrix3d::Zero();
    for (const Edge& edge : m_edges) {
      const double scale = edge.bendTimesLength * edge.weight * edge.fraction;
      if (scale == 0) continue;  // It would add zeros; a direction is finite where its edge has a length.
      const Eigen::Vector3d direction(edge.direction.data());
      tensor += direction * direction.transpose() * scale;
    }
    bool isUmbilic = false;
    const bool isDecomposed = st_Decompose(tensor, area, estimate, isUmbilic);
    return st_CompleteFrame(m_normal, estimate) && isDecomposed && !isUmbilic;
  }

  /// Judges by how fast, and towards which principal direction, the triangle normals tilt away from the centre's.
  MhwPartition::FeatureType Classify(const CurvatureEstimate& estimate) const {
    if (m_tables->isBorder[m_centre]) return MhwPartition::kNoFeature;
    double tiltRate = 0, tiltAcross = 0, tiltAlong = 0, totalWeight = 0;
    for (const Triangle& member : m_triangles) {
      const BallTriangle& triangle = m_tables->triangles[member.index];
      const Vec3& normal = triangle.normal;
      if (normal == Vec3{}) continue;
      const Vec3 offset = triangle.centre - m_origin;
      const double weight = member.area * member.fraction;
      const double tilt = std::acos(std::min(std::abs(Dot(normal, m_normal)), 1.0));
      if (Length(offset) > kNegligible) tiltRate += weight * tilt / Length(offset);
      const double nearness = Gaussian(std::abs(Dot(estimate.minDirection, offset)), kFeatureFalloff);
      tiltAcross += weight * std::abs(Dot(normal, estimate.maxDirection)) * nearness;
      tiltAlong += weight * std::abs(Dot(normal, estimate.minDirection)) * nearness;
      totalWeight += weight;
    }
    if (totalWeight > kNegligible) tiltRate /= totalWeight;
    if (tiltRate * m_tables->meanBendRadius < kMinFeatureBend) return MhwPartition::kNoFeature;
    return tiltAcross > kMinStripRatio * tiltAlong ? MhwPartition::kStripFeature : MhwPartition::kCornerFeature;
  }

 private:
  /// A kept triangle holds the positions of its sides in fields of this many bits.
  static constexpr int kSideBits = 10;
  static constexpr int kAbsentSide = (1 << kSideBits) - 1;

  struct Edge {
    std::array<int, 2> ends;
    /// Relative to the centre.
    Vec3 midpoint;
    /// Zero for an edge without length or bend.
    Vec3 direction;
    double bendTimesLength;
    /// The part within the ball.
    double fraction;
    double weight = 1;
  };

  struct Triangle {
    int index;
    /// Positions among the edges; a side with neither end in the ball is absent.
    std::array<int, 3> sides;
    double area;
    /// The part within the ball.
    double fraction;
  };

  void Centre(const MhwVertexP& centre, const CurvatureTables& tables) {
    m_mesh = centre.container();
    m_tables = &tables;
    m_centre = centre.index();
    m_origin = centre.point();
  }

  Vec3 OffsetOf(int vertex) const { return PointOfLiveVertex(*m_mesh, vertex) - m_origin; }

  double Gaussian(double distance, double falloff) const {
    const double relative = distance < m_tables->radius ? distance / m_tables->radius : 1;
    return std::exp(-falloff * relative * relative);
  }

  void GatherVertices() {
    const std::vector<bool>& isBorder = m_tables->isBorder;
    m_inside.Clear();
    m_inside.Add(m_centre);
    for (std::size_t next = 0; next < m_inside.elements().size(); ++next) {
      for (const int neighbour : m_mesh->NeighborsOfVertex(m_inside.elements()[next])) {
        if (m_inside.Contains(neighbour) || (isBorder[neighbour] && !isBorder[m_centre])) continue;
        if (Length(OffsetOf(neighbour)) < m_tables->radius) m_inside.Add(neighbour);
      }
    }
  }

  void GatherEdges() {
    m_edgeNumbers.Clear();
    m_edges.clear();
    for (const int vertex : m_inside.elements()) {
      for (const int edge : m_mesh->EdgesOfVertex(vertex)) {
        if (m_edgeNumbers.Contains(edge)) continue;
        m_edgeNumbers.Add(edge);
        const int other = m_mesh->OtherEnd(edge, vertex);
        AddEdge(edge, vertex, other, m_inside.Contains(other));
      }
    }
  }

  /// @param first the end inside the ball that the search reached first.
  /// @param isWhole whether the edge lies wholly in the ball, as it does where the other end is inside.
  void AddEdge(int edge, int first, int other, bool isWhole) {
    const Vec3 a = OffsetOf(first), b = OffsetOf(other);
    const Vec3 along = a - b;
    const double length = Length(along);
    const double bendTimesLength = length * m_tables->bends[edge];
    // An edge that does not bend adds nothing to the estimate, in whatever direction it runs.
    const bool hasDirection = bendTimesLength != 0 && length > kNegligible;
    m_edges.push_back({.ends = {first, other},
                       .midpoint = Midpoint(a, b),
                       .direction = hasDirection ? along / length : Vec3{},
                       .bendTimesLength = bendTimesLength,
                       .fraction = isWhole ? 1 : st_FractionInBall(a, b, m_tables->radius)});
  }

  void GatherTriangles() {
    m_triangleNumbers.Clear();
    m_triangles.clear();
    for (const int vertex : m_inside.elements()) {
      for (const int triangle : m_mesh->TrianglesOfVertex(vertex)) {
        if (m_triangleNumbers.Contains(triangle)) continue;
        m_triangleNumbers.Add(triangle);
        std::array<int, 3> sides = m_mesh->SideEdges(triangle);
        for (int& side : sides) side = m_edgeNumbers.NumberOf(side);
        AddTriangle(triangle, sides);
      }
    }
  }

  /// @param sides the positions of its sides among the edges.
  void AddTriangle(int triangle, const std::array<int, 3>& sides) {
    std::array<double, 3> f{};
    for (int k = 0; k < 3; ++k) {
      if (sides[k] != LocalNumbering::kAbsent) f[k] = m_edges[sides[k]].fraction;
    }
    // Exact when the rim of the ball is taken to be straight from side to side.
    const double fraction = f[1] * f[2] + f[0] * f[1] + f[0] * f[2] - 2 * f[0] * f[1] * f[2];
    m_triangles.push_back({triangle, sides, m_tables->triangles[triangle].area, fraction});
  }

  tbx::TbmTriangleSet* m_mesh = nullptr;
  const CurvatureTables* m_tables = nullptr;
  int m_centre = -1;
  Vec3 m_origin{};
  Vec3 m_normal{};
  LocalNumbering m_inside, m_edgeNumbers, m_triangleNumbers;
  std::vector<Edge> m_edges;
  std::vector<Triangle> m_triangles;
};

/// The neighbourhood of the calling thread, kept from centre to centre for the capacity of its lists. Out of line:
/// inlined, the compiler asked the runtime for the thread's copy again at some fifty of its uses.
[[gnu::noinline]] Neighbourhood& st_NeighbourhoodOfThisThread() {
  thread_local Neighbourhood ofThisThread;
  return ofThisThread;
}

}  // namespace
}  // namespace mhns

bool MhwPartition::CalcPrincipalCurvatureDirection(const MhwVertexP& vertex, const mhns::CurvatureTables& tables,
                                                   const Vec3* axis, mhns::CurvatureEstimate& estimate,
                                                   mhns::BallMembers* ball) const {
  return mhns::kPartitionLog.Guarded("CalcPrincipalCurvatureDirection", false, [&] {
    mhns::Neighbourhood& near = mhns::st_NeighbourhoodOfThisThread();
    if (axis && ball && ball->isKept) {
      near.Regather(vertex, tables, *ball);
    } else if (!near.Gather(vertex, tables)) {
      return false;
    }

    if (!axis) {
      if (!near.Estimate(near.ClippedArea(), estimate)) return false;
      near.WeighByDistance({});
      if (!near.Estimate(near.WeightedArea(), estimate)) return false;
      if (ball) near.Keep(*ball);
      return true;
    }
    near.WeighByDistance(*axis);
    near.DampOppositeBends();
    if (!near.Estimate(near.WeightedArea(), estimate)) return false;
    estimate.featureType = near.Classify(estimate);
    return true;
  });
}
