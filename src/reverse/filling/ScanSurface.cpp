#include "reverse/filling/ScanSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhLevenbergMarquardt.h"
#include "mh_util/MhVector.h"
#include "reverse/RvMakeTrace.h"
#include "vector/hx.h"
#include "vector/vm.h"

namespace mhns::filling {
namespace {

/// A quadric height field has six coefficients; a few more vertices keep the fit from resting on a chance few.
constexpr std::size_t kLeastVertices = 10;
/// The reach widened to hold the nearest vertices lies just beyond the farthest of them, which then weighs a little.
constexpr double kWidening = 1.05;
/// Vertices whose normals turn by more than 60 degrees from that of the vertex nearest to the place are left out.
constexpr double kSameSide = 0.5;

/// A rounded corner is sought on no fewer vertices inside the mesh than this.
constexpr std::size_t kLeastCornerVertices = 30;
/// Steps of a fit of a centre and a radius, which ends sooner once a step moves by this share of the parameters.
constexpr int kFitSteps = 30;
constexpr double kFitSettled = 1e-10;
/// How the solver runs the fits of a corner, the sphere's and the ring's.
constexpr lm_options kFitOptions{1e-3, 1e-15, kFitSettled, 1e-15, kFitSteps};
/// The sphere through the inside of the corner is fitted again to the vertices whose distances from it lie within
/// this many robust deviations of their median, which leaves out the fillets' ends within the mesh.
constexpr double kSphereDeviations = 3.0;
constexpr int kSphereRounds = 2;
/// The median absolute deviation of a normal scatter, as a share of its standard deviation.
constexpr double kMadPerDeviation = 0.6745;
/// A side of the loop tells a fillet's axis where its points keep within this share of the radius of one plane but
/// not of one line, and its ends lie at least this share of the radius apart.
constexpr double kFlatSideShare = 0.02;
constexpr double kLongSideShare = 0.5;
/// The planes of sides that turn by less than about 10 degrees lie across one fillet.
constexpr double kSameAxis = 0.985;
/// The corner is taken where its vertices keep to it, at the root of their mean squares, within this many times as
/// near as to their local fits, and their normals turn from its by a mean cosine of this at least.
constexpr double kCornerScatter = 2.0;
constexpr double kCornerNormals = 0.95;
/// A radius beyond this many times the mesh's extent is no corner.
constexpr double kLargestRadiusPerExtent = 10.0;

/// The distance of a point from a centre, with its gradient when asked.
using DistanceOf = std::function<double(const Vec3& point, const Vec3& centre, Vec3* gradient)>;

/// What the least-squares solver reads: the points and the distance whose excess over the radius each measures.
struct st_FitData {
  const std::vector<Vec3>& points;
  const DistanceOf& distance;
};

void st_FitResiduals(double* parameters, double* residuals, int, int count, void* userData) {
  const st_FitData& data = *static_cast<const st_FitData*>(userData);
  const Vec3 centre{parameters[0], parameters[1], parameters[2]};
  for (int i = 0; i < count; ++i) residuals[i] = data.distance(data.points[i], centre, nullptr) - parameters[3];
}

void st_FitJacobian(double* parameters, double* jacobian, int, int count, void* userData) {
  const st_FitData& data = *static_cast<const st_FitData*>(userData);
  const Vec3 centre{parameters[0], parameters[1], parameters[2]};
  for (int i = 0; i < count; ++i) {
    Vec3 gradient;
    data.distance(data.points[i], centre, &gradient);
    // The residual falls as the centre moves along the gradient and as the radius grows.
    double* row = jacobian + static_cast<std::ptrdiff_t>(4) * i;
    row[0] = -gradient.x, row[1] = -gradient.y, row[2] = -gradient.z, row[3] = -1.0;
  }
}

/// A centre and a radius fitted to the points' distances from `distance`, which gives the distance of a point from
/// the centre and its gradient; false where the solver declines or the radius is lost.
bool st_FitCentreAndRadius(const std::vector<Vec3>& points, const DistanceOf& distance, Vec3& centre, double& radius) {
  double parameters[4] = {centre.x, centre.y, centre.z, radius};
  st_FitData data{points, distance};
  if (lm_optimize(st_FitResiduals, st_FitJacobian, parameters, nullptr, 4, static_cast<int>(points.size()),
                  &kFitOptions, nullptr, &data) < 0) {
    return false;
  }
  centre = Vec3{parameters[0], parameters[1], parameters[2]};
  radius = parameters[3];
  return std::isfinite(radius) && radius > 0.0;
}

double st_SphereDistance(const Vec3& point, const Vec3& centre, Vec3* gradient) {
  const Vec3 offset = point - centre;
  const double length = Length(offset);
  if (gradient) *gradient = length > 0.0 ? offset / length : Vec3{0, 0, 1};
  return length;
}

/// The sphere through the points by least squares of |p|² = 2 c·p + k, then of the distances themselves.
bool st_FitSphere(const std::vector<Vec3>& points, Vec3& centre, double& radius) {
  if (points.size() < 4) return false;
  Vec3 mean{0, 0, 0};
  for (const Vec3& point : points) mean = mean + point;
  mean = mean / static_cast<double>(points.size());
  std::array<double, 16> matrix{};
  std::array<double, 4> rightSide{}, solution{};
  for (const Vec3& point : points) {
    const Vec3 offset = point - mean;
    const double terms[4] = {2.0 * offset.x, 2.0 * offset.y, 2.0 * offset.z, 1.0};
    const double square = Dot(offset, offset);
    for (int row = 0; row < 4; ++row) {
      rightSide[row] += terms[row] * square;
      for (int column = 0; column < 4; ++column) matrix[4 * row + column] += terms[row] * terms[column];
    }
  }
  if (hxLEqGauss(4, 1, matrix.data(), rightSide.data(), solution.data()) != 0) return false;
  const Vec3 offset{solution[0], solution[1], solution[2]};
  const double square = solution[3] + Dot(offset, offset);
  if (!(square > 0.0)) return false;
  centre = mean + offset;
  radius = std::sqrt(square);
  return st_FitCentreAndRadius(points, st_SphereDistance, centre, radius);
}

/// The circle through the points, by the trace's least squares in the plane through `origin` square to `normal`: its
/// centre and its radius; false where the points tell none.
bool st_FitCircle(const std::vector<Vec3>& points, Vec3 normal, Vec3 inPlane, const Vec3& origin, Vec3& centre,
                  double& radius) {
  std::deque<double> coordinates;
  for (const Vec3& point : points) coordinates.insert(coordinates.end(), {point.x, point.y, point.z});
  return RvMakeTrace::CalcCircularApproximation(coordinates, normal.data(), inPlane.data(), origin.data(), radius,
                                                centre.data());
}

double st_Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

/// The points whose residuals lie within `kSphereDeviations` robust deviations of their median.
std::vector<Vec3> st_KeptNearMedian(const std::vector<Vec3>& points, const std::vector<double>& residuals) {
  const double median = st_Median(residuals);
  std::vector<double> deviations;
  for (const double residual : residuals) deviations.push_back(std::fabs(residual - median));
  const double limit = kSphereDeviations * st_Median(deviations) / kMadPerDeviation;
  std::vector<Vec3> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::fabs(residuals[i] - median) <= limit) kept.push_back(points[i]);
  }
  return kept;
}

/// The length of the diagonal of the points' box.
double st_Extent(const std::vector<Vec3>& points) {
  Vec3 low = points.front(), high = points.front();
  for (const Vec3& point : points) {
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], point[k]), high[k] = std::max(high[k], point[k]);
  }
  return Distance(low, high);
}

double st_RootMeanSquare(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double value : values) sum += value * value;
  return values.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(values.size()));
}

}  // namespace

double ScanFollowingSurface::RoundedCorner::Distance(const Vec3& at, Vec3* gradient) const {
  if (ring > 0.0) return RingDistance(at, gradient, nullptr);
  const Vec3 offset = at - centre;
  double nearest = Length(offset);
  Vec3 direction = nearest > 0.0 ? offset / nearest : Vec3{0, 0, 1};
  // Beyond the plane across an axis the point is nearer to that axis than to the centre.
  for (const Vec3& axis : axes) {
    const double along = Dot(offset, axis);
    if (!(along > 0.0)) continue;
    const Vec3 across = offset - along * axis;
    const double length = Length(across);
    if (length < nearest && length > 0.0) {
      nearest = length;
      direction = across / length;
    }
  }
  if (gradient) *gradient = direction;
  return nearest;
}

double ScanFollowingSurface::RoundedCorner::RingDistance(const Vec3& at, Vec3* gradient, double* alongRing) const {
  // Beyond the plane across an axis, where the ring's fillet goes straight on, the point is measured from that axis.
  double nearest = std::numeric_limits<double>::infinity();
  Vec3 direction{0, 0, 1};
  double rate = 0.0;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const Vec3 offset = at - (centre + ring * outs[i]);
    const double along = Dot(offset, axes[i]);
    if (!(along > 0.0)) continue;
    const Vec3 across = offset - along * axes[i];
    const double length = Length(across);
    if (length < nearest) {
      nearest = length;
      direction = length > 0.0 ? across / length : outs[i];
      rate = -Dot(direction, outs[i]);
    }
  }
  if (!std::isfinite(nearest)) {
    const Vec3 offset = at - centre;
    const double height = Dot(offset, normal);
    const Vec3 radial = offset - height * normal;
    const double spread = Length(radial);
    const Vec3 outwards = spread > 0.0 ? radial / spread : outs.front();
    const Vec3 fromRing = (spread - ring) * outwards + height * normal;
    nearest = Length(fromRing);
    direction = nearest > 0.0 ? fromRing / nearest : outwards;
    rate = -Dot(direction, outwards);
  }
  if (gradient) *gradient = direction;
  if (alongRing) *alongRing = rate;
  return nearest;
}

ScanFollowingSurface::ScanFollowingSurface(tbx::TbmTriangleSet* mesh, double reach,
                                           const std::vector<std::vector<Vec3>>& sides, double scanError)
    : m_reach(reach), m_scanError(scanError) {
  if (!mesh) return;
  const MhwMultiTriangle wrapped(mesh);
  for (const MhwVertexP vertex : wrapped.vertices()) {
    Vec3 point, normal;
    if (!vertex.GetPoint(point.data()) || !vertex.CalcNormal(normal.data(), true)) continue;
    m_tree.Add(point, m_points.size());
    m_points.push_back(point);
    m_normals.push_back(normal);
    m_onBorder.push_back(vertex.OnBoundary());
  }
  m_tree.Build();
  if (!sides.empty()) m_corner = FitRoundedCorner(sides);
}

std::optional<ScanFollowingSurface::RoundedCorner> ScanFollowingSurface::FitRoundedCorner(
    const std::vector<std::vector<Vec3>>& sides) const {
  std::optional<RoundedCorner> sphere = FitRoundedSphere(sides);
  // A local fit follows a clean scan as near as a torus would; on a noisy one it copies the noise.
  if (sphere || !(m_scanError > 0.0)) return sphere;
  return FitRoundedRing(sides);
}

std::optional<ScanFollowingSurface::RoundedCorner> ScanFollowingSurface::FitRoundedSphere(
    const std::vector<std::vector<Vec3>>& sides) const {
  std::vector<Vec3> inside;
  std::vector<std::size_t> insideIndices;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    if (m_onBorder[i]) continue;
    inside.push_back(m_points[i]);
    insideIndices.push_back(i);
  }
  if (inside.size() < kLeastCornerVertices) return std::nullopt;

  // The sphere inside the corner, fitted again without the vertices that lie on the fillets' ends.
  RoundedCorner corner;
  if (!st_FitSphere(inside, corner.centre, corner.radius)) return std::nullopt;
  for (int round = 0; round < kSphereRounds; ++round) {
    std::vector<double> residuals;
    for (const Vec3& point : inside) residuals.push_back(Distance(point, corner.centre) - corner.radius);
    const std::vector<Vec3> kept = st_KeptNearMedian(inside, residuals);
    if (kept.size() < kLeastCornerVertices || !st_FitSphere(kept, corner.centre, corner.radius)) return std::nullopt;
  }
  if (corner.radius > kLargestRadiusPerExtent * st_Extent(inside)) return std::nullopt;

  // The fillets' axes: across the planes of the loop's sides, turned away from the inside of the mesh.
  Vec3 middle{0, 0, 0};
  for (const Vec3& point : inside) middle = middle + point;
  middle = middle / static_cast<double>(inside.size());
  std::vector<Vec3> sums;
  for (const std::vector<Vec3>& side : sides) {
    Vec3 centroid, along, across, normal;
    if (vmInfinitePlaneFromPoints(kFlatSideShare * corner.radius, static_cast<long>(side.size()), side.data(), centroid,
                                  along, across, normal) != 0) {
      continue;
    }
    double farthest = 0.0;
    for (const Vec3& point : side) farthest = std::max(farthest, std::fabs(Dot(point - centroid, normal)));
    if (farthest > kFlatSideShare * corner.radius) continue;
    if (Distance(side.front(), side.back()) < kLongSideShare * corner.radius) continue;
    if (Dot(middle - centroid, normal) > 0.0) normal = -1.0 * normal;
    const double weight = Distance(side.front(), side.back());
    auto same = std::find_if(sums.begin(), sums.end(),
                             [&](const Vec3& sum) { return Dot(sum / Length(sum), normal) > kSameAxis; });
    if (same == sums.end()) {
      sums.push_back(weight * normal);
    } else {
      *same = *same + weight * normal;
    }
  }
  for (const Vec3& sum : sums) corner.axes.push_back(sum / Length(sum));

  // The centre and the radius of the whole corner, sphere and cylinders, fitted to every vertex inside the mesh.
  const auto distance = [&](const Vec3& point, const Vec3& centre, Vec3* gradient) {
    RoundedCorner moved = corner;
    moved.centre = centre;
    return moved.Distance(point, gradient);
  };
  if (!st_FitCentreAndRadius(inside, distance, corner.centre, corner.radius)) return std::nullopt;
  if (!KeepsToScan(corner, nullptr)) return std::nullopt;
  return corner;
}

bool ScanFollowingSurface::KeepsToScan(RoundedCorner& corner, double* scatterOut) const {
  std::vector<double> fromCorner, fromLocal;
  double cosines = 0.0;
  int outward = 0;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    if (m_onBorder[i]) continue;
    Vec3 gradient;
    fromCorner.push_back(corner.Distance(m_points[i], &gradient) - corner.radius);
    fromLocal.push_back(FollowScan(m_points[i]));
    const double cosine = Dot(gradient, m_normals[i]);
    cosines += std::fabs(cosine);
    outward += cosine > 0.0 ? 1 : -1;
  }
  if (fromCorner.empty()) return false;
  corner.outward = outward > 0;
  const double scatter = st_RootMeanSquare(fromCorner), local = st_RootMeanSquare(fromLocal);
  const double meanCosine = cosines / static_cast<double>(fromCorner.size());
  if (scatterOut) *scatterOut = scatter;
  return scatter <= kCornerScatter * local && meanCosine >= kCornerNormals;
}

namespace {

/// What the least-squares solver reads of a ring: the points, the torus's radius, and the distance of a point from
/// the ring that the parameters give (centre, ring and two turns of the normal), with its gradient and its rate along
/// the ring.
struct st_RingData {
  const std::vector<Vec3>& points;
  double radius;
  std::function<double(const double* parameters, const Vec3& point, Vec3* gradient, double* alongRing)> distance;
};

/// The step by which the turns of the normal are differenced.
constexpr double kTurnStep = 1e-6;
constexpr int kRingParameters = 6;

void st_RingResiduals(double* parameters, double* residuals, int, int count, void* userData) {
  const st_RingData& data = *static_cast<const st_RingData*>(userData);
  for (int i = 0; i < count; ++i) {
    residuals[i] = data.distance(parameters, data.points[i], nullptr, nullptr) - data.radius;
  }
}

void st_RingJacobian(double* parameters, double* jacobian, int, int count, void* userData) {
  const st_RingData& data = *static_cast<const st_RingData*>(userData);
  std::array<double, kRingParameters> ahead{}, behind{};
  for (int i = 0; i < count; ++i) {
    Vec3 gradient;
    double alongRing = 0.0;
    data.distance(parameters, data.points[i], &gradient, &alongRing);
    double* row = jacobian + static_cast<std::ptrdiff_t>(kRingParameters) * i;
    row[0] = -gradient.x, row[1] = -gradient.y, row[2] = -gradient.z, row[3] = alongRing;
    for (int turn = 4; turn < kRingParameters; ++turn) {
      std::copy(parameters, parameters + kRingParameters, ahead.begin());
      std::copy(parameters, parameters + kRingParameters, behind.begin());
      ahead[turn] += kTurnStep, behind[turn] -= kTurnStep;
      row[turn] = (data.distance(ahead.data(), data.points[i], nullptr, nullptr) -
                   data.distance(behind.data(), data.points[i], nullptr, nullptr)) /
                  (2.0 * kTurnStep);
    }
  }
}

}  // namespace

bool ScanFollowingSurface::FitRing(const std::vector<Vec3>& points, const Vec3& middle, const Vec3& first,
                                   const Vec3& second, double tube, RoundedCorner& ring) {
  // The centre lies on the line where the planes across the two axes meet, at a height that the points tell.
  const Vec3& n = ring.normal;
  const Vec3& a = ring.axes[0];
  const Vec3& b = ring.axes[1];
  std::array<double, 9> planes = {a.x, a.y, a.z, b.x, b.y, b.z, n.x, n.y, n.z};
  std::array<double, 3> offsets = {Dot(a, first), Dot(b, second), Dot(n, middle)};
  std::array<double, 3> onLine{};
  if (hxLEqGauss(3, 1, planes.data(), offsets.data(), onLine.data()) != 0) return false;
  const Vec3 base{onLine[0], onLine[1], onLine[2]};

  // The circle of the points' distances from that line and heights along it tells the ring and the height.
  std::vector<Vec3> profile;
  for (const Vec3& point : points) {
    const Vec3 offset = point - base;
    const double height = Dot(offset, n);
    profile.push_back({Length(offset - height * n), height, 0.0});
  }
  Vec3 circleCentre;
  double radius = 0.0;
  if (!st_FitCircle(profile, Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 0, 0}, circleCentre, radius) ||
      !(circleCentre.x > 0.0)) {
    return false;
  }
  ring.centre = base + circleCentre.y * n;
  ring.ring = circleCentre.x;
  ring.radius = tube;

  // The normal turns by two angles about directions square to it; the axes keep square to it, and each leaves the
  // ring on the side of the corner's inside.
  const Vec3 given = n, givenAxes[2] = {a, b};
  Vec3 firstTurn = std::fabs(given.x) < 0.9 ? Cross(given, Vec3{1, 0, 0}) : Cross(given, Vec3{0, 1, 0});
  firstTurn = firstTurn / Length(firstTurn);
  const Vec3 secondTurn = Cross(given, firstTurn);
  const auto moved = [&](const double* parameters) {
    RoundedCorner corner = ring;
    corner.centre = Vec3{parameters[0], parameters[1], parameters[2]};
    corner.ring = parameters[3];
    const Vec3 normal = given + parameters[4] * firstTurn + parameters[5] * secondTurn;
    corner.normal = normal / Length(normal);
    corner.outs.clear();
    for (int k = 0; k < 2; ++k) {
      Vec3 axis = givenAxes[k] - Dot(givenAxes[k], corner.normal) * corner.normal;
      axis = axis / Length(axis);
      corner.axes[k] = axis;
      Vec3 out = Cross(corner.normal, axis);
      out = out / Length(out);
      corner.outs.push_back(Dot(middle - corner.centre, out) < 0.0 ? -1.0 * out : out);
    }
    return corner;
  };
  st_RingData data{points, tube, [&](const double* parameters, const Vec3& point, Vec3* gradient, double* rate) {
                     return moved(parameters).RingDistance(point, gradient, rate);
                   }};
  double parameters[kRingParameters] = {ring.centre.x, ring.centre.y, ring.centre.z, ring.ring, 0.0, 0.0};
  if (lm_optimize(st_RingResiduals, st_RingJacobian, parameters, nullptr, kRingParameters,
                  static_cast<int>(points.size()), &kFitOptions, nullptr, &data) < 0) {
    return false;
  }
  ring = moved(parameters);
  return std::isfinite(ring.ring) && ring.ring > 0.0;
}

std::optional<ScanFollowingSurface::RoundedCorner> ScanFollowingSurface::FitRoundedRing(
    const std::vector<std::vector<Vec3>>& sides) const {
  std::vector<Vec3> inside;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    if (!m_onBorder[i]) inside.push_back(m_points[i]);
  }
  if (inside.size() < kLeastCornerVertices) return std::nullopt;
  Vec3 middle{0, 0, 0};
  for (const Vec3& point : inside) middle = middle + point;
  middle = middle / static_cast<double>(inside.size());
  const double extent = st_Extent(inside);

  // The axes of the sides that lie in a plane, each with a point of its plane.
  std::vector<SideAxis> axes;
  for (const std::vector<Vec3>& side : sides) {
    if (side.size() < 3) continue;
    const double chord = Distance(side.front(), side.back());
    Vec3 centroid, along, across, normal;
    if (!(chord > 0.0) || vmInfinitePlaneFromPoints(kFlatSideShare * chord, static_cast<long>(side.size()), side.data(),
                                                    centroid, along, across, normal) != 0) {
      continue;
    }
    double farthest = 0.0;
    for (const Vec3& point : side) farthest = std::max(farthest, std::fabs(Dot(point - centroid, normal)));
    if (farthest > kFlatSideShare * chord) continue;
    if (Dot(middle - centroid, normal) > 0.0) normal = -1.0 * normal;
    Vec3 circleCentre;
    double radius = 0.0;
    if (!st_FitCircle(side, normal, along, centroid, circleCentre, radius)) continue;
    axes.push_back({normal, centroid, radius});
  }

  std::optional<RoundedCorner> best;
  double bestScatter = 0.0;
  for (std::size_t a = 0; a < axes.size(); ++a) {
    for (std::size_t b = a + 1; b < axes.size(); ++b) {
      const Vec3 square = Cross(axes[a].direction, axes[b].direction);
      if (Length(square) < std::sqrt(1.0 - kSameAxis * kSameAxis)) continue;
      RoundedCorner ring;
      ring.normal = square / Length(square);
      ring.axes = {axes[a].direction, axes[b].direction};
      // The corner rolls on with the fillets' radius, which their sections across the ends tell.
      const double tube = 0.5 * (axes[a].radius + axes[b].radius);
      if (!(tube < kLargestRadiusPerExtent * extent)) continue;
      if (!FitRing(inside, middle, axes[a].through, axes[b].through, tube, ring)) continue;
      // Fitted again without the vertices that lie off the torus, on the faces beside it within the mesh.
      bool fitted = true;
      for (int round = 0; round < kSphereRounds && fitted; ++round) {
        std::vector<double> residuals;
        for (const Vec3& point : inside) residuals.push_back(ring.Distance(point) - ring.radius);
        const std::vector<Vec3> kept = st_KeptNearMedian(inside, residuals);
        fitted =
            kept.size() >= kLeastCornerVertices && FitRing(kept, middle, axes[a].through, axes[b].through, tube, ring);
      }
      if (!fitted || ring.ring > kLargestRadiusPerExtent * extent) continue;
      double scatter = 0.0;
      if (!KeepsToScan(ring, &scatter)) continue;
      if (!best || scatter < bestScatter) best = ring, bestScatter = scatter;
    }
  }
  return best;
}

double ScanFollowingSurface::eval(double x, double y, double z) const {
  const Vec3 at{x, y, z};
  if (m_corner) {
    const double distance = m_corner->Distance(at);
    return m_corner->outward ? m_corner->radius - distance : distance - m_corner->radius;
  }
  return FollowScan(at);
}

double ScanFollowingSurface::FollowScan(const Vec3& at) const {
  std::vector<KdTree::Record> near = m_tree.SearchInRadius(at, m_reach);
  double reach = m_reach;
  if (near.size() < kLeastVertices) {
    near.clear();
    double farthest = 0.0;
    for (const KdTree::Neighbour& neighbour : m_tree.SearchNearest(at, kLeastVertices)) {
      near.push_back(neighbour.record);
      farthest = std::max(farthest, neighbour.squaredDistance);
    }
    reach = kWidening * std::sqrt(farthest);
  }
  if (near.empty() || !(reach > 0.0)) return 0.0;
  // Across a sharp edge of the scan the vertices beyond it belong to another surface.
  const std::vector<KdTree::Neighbour> nearest = m_tree.SearchNearest(at, 1);
  const Vec3 side = m_normals[nearest.front().record.index];
  std::erase_if(near, [&](const KdTree::Record& record) { return Dot(m_normals[record.index], side) < kSameSide; });

  // The frame: the weighed centre of the vertices and the plane of their weighed normals.
  std::vector<double> weights(near.size());
  Vec3 origin{0, 0, 0}, normal{0, 0, 0};
  double total = 0.0;
  for (std::size_t i = 0; i < near.size(); ++i) {
    const double share = 1.0 - SquaredDistance(near[i].point, at) / (reach * reach);
    weights[i] = share > 0.0 ? share * share * share * share : 0.0;
    origin = origin + weights[i] * near[i].point;
    normal = normal + weights[i] * m_normals[near[i].index];
    total += weights[i];
  }
  if (!(total > 0.0) || !(Length(normal) > 0.0)) return 0.0;
  origin = origin / total;
  normal = normal / Length(normal);
  Vec3 first = std::fabs(normal.x) < 0.9 ? Cross(normal, Vec3{1, 0, 0}) : Cross(normal, Vec3{0, 1, 0});
  first = first / Length(first);
  const Vec3 second = Cross(normal, first);

  // h = a s² + b s t + c t² + d s + e t + f by weighed least squares.
  std::array<double, 36> normalMatrix{};
  std::array<double, 6> rightSide{}, coefficients{};
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (weights[i] == 0.0) continue;
    const Vec3 offset = near[i].point - origin;
    const double s = Dot(offset, first), t = Dot(offset, second), h = Dot(offset, normal);
    const double terms[6] = {s * s, s * t, t * t, s, t, 1.0};
    for (int row = 0; row < 6; ++row) {
      rightSide[row] += weights[i] * terms[row] * h;
      for (int column = 0; column < 6; ++column)
        normalMatrix[6 * row + column] += weights[i] * terms[row] * terms[column];
    }
  }
  const Vec3 offset = at - origin;
  const double s = Dot(offset, first), t = Dot(offset, second), h = Dot(offset, normal);
  // Vertices all on one line leave the quadric open: the plane of the normals stands in.
  if (hxLEqGauss(6, 1, normalMatrix.data(), rightSide.data(), coefficients.data()) != 0) return -h;
  const auto& [a, b, c, d, e, f] = coefficients;
  const double height = a * s * s + b * s * t + c * t * t + d * s + e * t + f;
  const double slopeS = 2.0 * a * s + b * t + d, slopeT = b * s + 2.0 * c * t + e;
  return -(h - height) / std::sqrt(1.0 + slopeS * slopeS + slopeT * slopeT);
}

}  // namespace mhns::filling
