#include "nurbs/Surface.h"

#include <memory>
#include <mutex>

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"
#include "nurbs/PatchTree.h"
#include "nurbs/Rows.h"
#include "nurbs/SurfaceGrid.h"

using namespace nurbs;

struct nurbs::SurfaceCache {
  std::mutex mutex;
  std::optional<Curve> boundaries[4];
  std::optional<PatchTree> patches;
  std::atomic<bool> hasPatches = false;
};

namespace {

/// The point and its derivatives from the values of the basis functions at its parameters.
template <int kDerivatives, int kFixedOrder>
inline SurfacePoint st_Combine(const Surface& surface, const BasisValues& u, const BasisValues& v) {
  const int orderU = kFixedOrder ? kFixedOrder : surface.order(kU);
  const int orderV = kFixedOrder ? kFixedOrder : surface.order(kV);
  Weighted s, su, sv, suu, suv, svv;
  const int stride = surface.count(kV);
  const Weighted* row = &surface.controlPoint(u.first, v.first);
  for (int i = 0; i < orderU; ++i, row += stride) {
    const Weighted value = Combine(v.derivative[0], row, orderV);
    s += u.derivative[0][i] * value;
    if constexpr (kDerivatives >= 1) {
      const Weighted first = Combine(v.derivative[1], row, orderV);
      su += u.derivative[1][i] * value;
      sv += u.derivative[0][i] * first;
      if constexpr (kDerivatives >= 2) {
        suu += u.derivative[2][i] * value;
        suv += u.derivative[1][i] * first;
        svv += u.derivative[0][i] * Combine(v.derivative[2], row, orderV);
      }
    }
  }

  SurfacePoint r = {};
  const double inverseWeight = 1.0 / s.w;
  r.point = s.xyz() * inverseWeight;
  if constexpr (kDerivatives >= 1) {
    r.du = (su.xyz() - r.point * su.w) * inverseWeight;
    r.dv = (sv.xyz() - r.point * sv.w) * inverseWeight;
  }
  if constexpr (kDerivatives >= 2) {
    r.duu = (suu.xyz() - r.du * (2.0 * su.w) - r.point * suu.w) * inverseWeight;
    r.duv = (suv.xyz() - r.du * sv.w - r.dv * su.w - r.point * suv.w) * inverseWeight;
    r.dvv = (svv.xyz() - r.dv * (2.0 * sv.w) - r.point * svv.w) * inverseWeight;
  }
  return r;
}

bool st_IsBicubic(const Surface& surface) { return surface.order(kU) == kCubic && surface.order(kV) == kCubic; }

template <int kDerivatives, int kFixedOrder>
inline SurfacePoint st_Evaluate(const Surface& surface, const Vec2& uv) {
  BasisValues u, v;
  EvaluateBasis<kDerivatives, kFixedOrder>(surface.basis(kU), surface.range(kU).Clamp(uv.x), u);
  EvaluateBasis<kDerivatives, kFixedOrder>(surface.basis(kV), surface.range(kV).Clamp(uv.y), v);
  return st_Combine<kDerivatives, kFixedOrder>(surface, u, v);
}

template <int kDerivatives>
inline SurfacePoint st_Evaluate(const Surface& surface, const Vec2& uv) {
  return st_IsBicubic(surface) ? st_Evaluate<kDerivatives, kCubic>(surface, uv)
                               : st_Evaluate<kDerivatives, 0>(surface, uv);
}

/// The basis functions along `direction` at each parameter, clamped to the range, as st_Evaluate takes them.
template <int kDerivatives, int kFixedOrder>
std::vector<BasisValues> st_BasisAt(const Surface& surface, Direction direction, const std::vector<double>& at) {
  std::vector<BasisValues> values(at.size());
  for (std::size_t k = 0; k < at.size(); ++k)
    EvaluateBasis<kDerivatives, kFixedOrder>(surface.basis(direction), surface.range(direction).Clamp(at[k]),
                                             values[k]);
  return values;
}

template <int kDerivatives, int kFixedOrder>
void st_EvaluateGrid(const Surface& surface, const std::vector<double>& us, const std::vector<double>& vs,
                     const std::function<void(std::size_t, std::size_t, const SurfacePoint&)>& take) {
  const std::vector<BasisValues> alongU = st_BasisAt<kDerivatives, kFixedOrder>(surface, kU, us);
  const std::vector<BasisValues> alongV = st_BasisAt<kDerivatives, kFixedOrder>(surface, kV, vs);
  for (std::size_t i = 0; i < us.size(); ++i) {
    for (std::size_t j = 0; j < vs.size(); ++j)
      take(i, j, st_Combine<kDerivatives, kFixedOrder>(surface, alongU[i], alongV[j]));
  }
}

template <int kDerivatives>
void st_EvaluateGrid(const Surface& surface, const std::vector<double>& us, const std::vector<double>& vs,
                     const std::function<void(std::size_t, std::size_t, const SurfacePoint&)>& take) {
  if (st_IsBicubic(surface)) {
    st_EvaluateGrid<kDerivatives, kCubic>(surface, us, vs, take);
  } else {
    st_EvaluateGrid<kDerivatives, 0>(surface, us, vs, take);
  }
}

/// The derivatives at `uv` or, where they span no plane, at the nearest regular place towards the middle.
std::optional<SurfacePoint> st_RegularPoint(const Surface& surface, const Vec2& uv, int derivatives) {
  constexpr double kSmallestArea = 1e-9;  // relative to the square of the longer derivative
  const Interval rangeU = surface.range(kU), rangeV = surface.range(kV);
  const double u = rangeU.Clamp(uv.x), v = rangeV.Clamp(uv.y);
  for (const double step : {0.0, 1e-7, 1e-5, 1e-3}) {
    const Vec2 moved = {u + std::copysign(step * rangeU.length(), rangeU.middle() - u),
                        v + std::copysign(step * rangeV.length(), rangeV.middle() - v)};
    const SurfacePoint p = surface.Evaluate(moved, derivatives);
    const Vec3 a = p.du * rangeU.length(), b = p.dv * rangeV.length();
    const double longer = std::max(Length(a), Length(b));
    const double rounding = 1e-11 * Length(p.point);
    if (Length(Cross(a, b)) > longer * (kSmallestArea * longer + rounding)) return p;
  }
  return std::nullopt;
}

/// The form of the surface with its normal turned.
void st_TurnNormal(AnalyticForm& form) {
  if (form.shape.type == kPlane) {
    form.shape.axis = -form.shape.axis;
  } else {
    form.outward = !form.outward;
  }
}

Interval st_Negated(Interval range) { return {-range.last, -range.first}; }

}  // namespace

_nf_surf::_nf_surf(nurbs::Basis u, nurbs::Basis v, std::vector<Weighted> points, std::optional<AnalyticForm> form)
    : m_bases{std::move(u), std::move(v)}, m_points(std::move(points)), m_form(form) {
  Require(m_points.size() == static_cast<size_t>(count(kU)) * count(kV), "the control points do not fit the knots");
  RequireControlPoints(m_points);
}

_nf_surf::_nf_surf(const _nf_surf& other)
    : m_bases{other.m_bases[kU], other.m_bases[kV]}, m_points(other.m_points), m_form(other.m_form) {}

_nf_surf::_nf_surf(_nf_surf&& other) noexcept
    : m_bases{std::move(other.m_bases[kU]), std::move(other.m_bases[kV])},
      m_points(std::move(other.m_points)),
      m_form(other.m_form),
      m_cache(other.m_cache.exchange(nullptr)) {}

_nf_surf& _nf_surf::operator=(_nf_surf other) noexcept {
  std::swap(m_bases, other.m_bases);
  m_points = std::move(other.m_points);
  m_form = other.m_form;
  // The cache itself stays, for the boundary curves that it has lent out.
  if (SurfaceCache* cache = m_cache) cache->hasPatches = false;
  return *this;
}

_nf_surf::~_nf_surf() { delete m_cache.load(); }

void _nf_surf::SetControlPoint(int i, int j, const Weighted& point) {
  Require(i >= 0 && i < count(kU) && j >= 0 && j < count(kV), "the control point does not exist");
  RequireControlPoints({&point, 1});
  if (controlPoint(i, j) == point) return;
  m_points[i * count(kV) + j] = point;
  m_form.reset();
  if (SurfaceCache* cache = m_cache) cache->hasPatches = false;
}

bool _nf_surf::IsRational(Direction direction) const {
  for (int i = 0; i < count(kU); ++i) {
    for (int j = 0; j < count(kV); ++j) {
      if (!SameWeight(controlPoint(i, j).w, (direction == kU ? controlPoint(0, j) : controlPoint(i, 0)).w)) return true;
    }
  }
  return false;
}

Vec3 _nf_surf::PointAt(const Vec2& uv) const { return st_Evaluate<0>(*this, uv).point; }

SurfacePoint _nf_surf::Evaluate(const Vec2& uv, int derivatives) const {
  if (derivatives <= 0) return st_Evaluate<0>(*this, uv);
  return derivatives == 1 ? st_Evaluate<1>(*this, uv) : st_Evaluate<2>(*this, uv);
}

void nurbs::EvaluateGrid(const Surface& surface, const std::vector<double>& us, const std::vector<double>& vs,
                         int derivatives,
                         const std::function<void(std::size_t, std::size_t, const SurfacePoint&)>& take) {
  if (derivatives <= 0) {
    st_EvaluateGrid<0>(surface, us, vs, take);
  } else if (derivatives == 1) {
    st_EvaluateGrid<1>(surface, us, vs, take);
  } else {
    st_EvaluateGrid<2>(surface, us, vs, take);
  }
}

Vec3 _nf_surf::NormalAt(const Vec2& uv) const {
  const std::optional<SurfacePoint> p = st_RegularPoint(*this, uv, 1);
  return p ? Normalized(Cross(p->du, p->dv)) : Vec3{};
}

SurfaceCache& _nf_surf::Cache() const {
  SurfaceCache* cache = m_cache;
  if (cache) return *cache;
  auto fresh = std::make_unique<SurfaceCache>();
  return m_cache.compare_exchange_strong(cache, fresh.get()) ? *fresh.release() : *cache;
}

const Curve& _nf_surf::LentBoundary(Side side) const {
  Curve current = Boundary(*this, side);
  SurfaceCache& cache = Cache();
  const std::lock_guard lock(cache.mutex);
  std::optional<Curve>& lent = cache.boundaries[side - kUMin];
  if (!lent || lent->basis() != current.basis() || lent->controlPoints() != current.controlPoints()) {
    lent = std::move(current);
  }
  return *lent;
}

const PatchTree& _nf_surf::Patches() const {
  SurfaceCache& cache = Cache();
  if (!cache.hasPatches) {
    const std::lock_guard lock(cache.mutex);
    if (!cache.hasPatches) cache.patches = PatchTree(*this);
    cache.hasPatches = true;
  }
  return *cache.patches;
}

namespace nurbs {

Curve IsoCurve(const Surface& surface, Direction fixed, double t) {
  RequireFinite(t);
  const Interval range = surface.range(fixed);
  if (t <= range.first || t >= range.last) return Boundary(surface, SideOf(fixed, t >= range.last));
  BasisValues basis;
  surface.basis(fixed).Evaluate(t, 0, basis);
  std::vector<Weighted> points;
  for (int k = 0; k < surface.count(Other(fixed)); ++k) {
    const Weighted* first = fixed == kU ? &surface.controlPoint(basis.first, k) : &surface.controlPoint(k, basis.first);
    points.push_back(Combine(basis.derivative[0], first, surface.order(fixed), fixed == kU ? surface.count(kV) : 1));
  }
  return {surface.basis(Other(fixed)), std::move(points)};
}

Curve Boundary(const Surface& surface, Side side) {
  Require(side >= kUMin && side <= kVMax, "there is no such side");
  const Direction fixed = Across(side);
  const int row = IsAtEnd(side) ? surface.count(fixed) - 1 : 0;
  std::vector<Weighted> points;
  for (int k = 0; k < surface.count(Other(fixed)); ++k) {
    points.push_back(fixed == kU ? surface.controlPoint(row, k) : surface.controlPoint(k, row));
  }
  return {surface.basis(Other(fixed)), std::move(points)};
}

bool IsClosed(const Surface& surface, Direction direction, double tolerance) {
  const Curve start = Boundary(surface, SideOf(direction, false)), end = Boundary(surface, SideOf(direction, true));
  for (const double t : start.basis().Samples(start.order())) {
    if (Length(start.PointAt(t) - end.PointAt(t)) > tolerance) return false;
  }
  // A sliver narrower than the tolerance is not closed either.
  const Curve middle = IsoCurve(surface, Other(direction), surface.range(Other(direction)).middle());
  return BoxOf(start.controlPoints()).diagonal() > tolerance && IsClosed(middle, tolerance);
}

bool IsPole(const Surface& surface, Side side, double tolerance) {
  return BoxOf(Boundary(surface, side).controlPoints()).diagonal() <= tolerance;
}

Curvature CurvatureAt(const Surface& surface, const Vec2& uv, const Vec3& direction) {
  const std::optional<SurfacePoint> p = st_RegularPoint(surface, uv, 2);
  Require(p.has_value(), "the surface has no area here", kDegenerate);
  const Vec3 normal = Normalized(Cross(p->du, p->dv));
  const double e = Dot(p->du, p->du), f = Dot(p->du, p->dv), g = Dot(p->dv, p->dv);
  const double l = Dot(p->duu, normal), m = Dot(p->duv, normal), n = Dot(p->dvv, normal);
  const double area = SquaredLength(Cross(p->du, p->dv));
  const double mean = 0.5 * (e * n - 2.0 * f * m + g * l) / area, gauss = (l * n - m * m) / area;
  const double spread = std::copysign(std::sqrt(std::max(0.0, mean * mean - gauss)), mean);

  // The direction in the parameter plane, up to a factor.
  const double a = g * Dot(direction, p->du) - f * Dot(direction, p->dv);
  const double b = e * Dot(direction, p->dv) - f * Dot(direction, p->du);
  const double metric = e * a * a + 2.0 * f * a * b + g * b * b;
  const double along = metric > 0.0 ? (l * a * a + 2.0 * m * a * b + n * b * b) / metric : mean + spread;
  return {normal, mean + spread, mean - spread, along};
}

bool HasFoldedNet(const Surface& surface, double tolerance) {
  constexpr double kFoldCosine = -0.5;  // neighbouring cells more than 120 degrees apart
  const int cellsU = surface.count(kU) - 1, cellsV = surface.count(kV) - 1;
  std::vector<Vec3> normals;
  for (int i = 0; i < cellsU; ++i) {
    for (int j = 0; j < cellsV; ++j) {
      const Vec3 rising = surface.controlPoint(i + 1, j + 1).point() - surface.controlPoint(i, j).point();
      const Vec3 falling = surface.controlPoint(i, j + 1).point() - surface.controlPoint(i + 1, j).point();
      const bool tooSmall = std::min(Length(rising + falling), Length(rising - falling)) < 2.0 * tolerance;
      normals.push_back(tooSmall ? Vec3{} : Normalized(Cross(rising, falling)));
    }
  }
  // Each cell is compared with the last one of its row and of its column that has a normal.
  std::vector<Vec3> lastInColumn(cellsV, Vec3{});
  for (int i = 0; i < cellsU; ++i) {
    Vec3 lastInRow = {};
    for (int j = 0; j < cellsV; ++j) {
      const Vec3& normal = normals[i * cellsV + j];
      if (SquaredLength(normal) == 0.0) continue;
      if (std::min(Dot(normal, lastInRow), Dot(normal, lastInColumn[j])) < kFoldCosine) return true;
      lastInRow = lastInColumn[j] = normal;
    }
  }
  return false;
}

Surface Transposed(const Surface& surface) {
  std::optional<AnalyticForm> form = surface.form();
  if (form && form->shape.type == kPlane) {
    std::swap(form->shape.x, form->shape.y);
    std::swap(form->shape.around, form->shape.along);
  } else if (form) {
    form->angular = Other(form->angular);
  }
  if (form) st_TurnNormal(*form);
  return {surface.basis(kV), surface.basis(kU), Transposed(surface.controlPoints(), surface.count(kV)), form};
}

Surface Extended(const Surface& surface, Side side, double length, double longest) {
  Require(side != kNoSide && std::isfinite(length) && length >= 0.0 && std::isfinite(longest), "bad extension");
  if (length == 0.0) return surface;
  const Direction across = Across(side), along = Other(across);
  const Basis& basis = surface.basis(across);
  const Interval range = basis.range();
  const double edge = IsAtEnd(side) ? range.last : range.first;

  // The speed across the side, sampled along it. Each point of the side moves on by the step times its own speed, so
  // the slowest one sets the step that takes every point at least the length.
  double slowest = HUGE_VAL, fastest = 0.0;
  for (const double t : surface.basis(along).Samples(4)) {
    const SurfacePoint p = surface.Evaluate(across == kU ? Vec2{edge, t} : Vec2{t, edge}, 1);
    const double speed = Length(across == kU ? p.du : p.dv);
    slowest = std::min(slowest, speed);
    fastest = std::max(fastest, speed);
  }
  Require(fastest > 0.0 && std::isfinite(fastest), "the side has no extent across", kDegenerate);
  double step = length / slowest;
  if (longest > 0.0) step = std::min(step, longest / fastest);
  Require(std::isfinite(step), "the side has no extent across at a point", kDegenerate);

  // A straight span joins each row with its end tangent, in homogeneous coordinates, so that the surface goes on
  // along its end tangents: the end knot stays as an inner one of full degree.
  const Rows rows = RowsOf(surface, across);
  const int order = basis.order(), degree = order - 1, count = basis.count(), width = rows.width;
  const std::vector<double>& knots = basis.knots();
  std::vector<double> extendedKnots;
  std::vector<Weighted> points;
  const auto tangentRow = [&](int from, int to, double span) {
    std::vector<Weighted> tangents;
    for (int column = 0; column < width; ++column) {
      tangents.push_back((degree / span) * (rows[to][column] - rows[from][column]));
    }
    return tangents;
  };
  if (IsAtEnd(side)) {
    const std::vector<Weighted> tangents = tangentRow(
        count - 2, count - 1, knots[static_cast<size_t>(count + degree - 1)] - knots[static_cast<size_t>(count - 1)]);
    extendedKnots.assign(knots.begin(), knots.end() - 1);
    extendedKnots.insert(extendedKnots.end(), order, range.last + step);
    points = rows.points;
    for (int m = 1; m <= degree; ++m) {
      for (int column = 0; column < width; ++column) {
        points.push_back(rows[count - 1][column] + (step * m / degree) * tangents[static_cast<size_t>(column)]);
      }
    }
  } else {
    const std::vector<Weighted> tangents = tangentRow(0, 1, knots[static_cast<size_t>(order)] - knots[1]);
    extendedKnots.assign(order, range.first - step);
    extendedKnots.insert(extendedKnots.end(), knots.begin() + 1, knots.end());
    for (int m = degree; m >= 1; --m) {
      for (int column = 0; column < width; ++column) {
        points.push_back(rows[0][column] + (-step * m / degree) * tangents[static_cast<size_t>(column)]);
      }
    }
    points.insert(points.end(), rows.points.begin(), rows.points.end());
  }
  Rows extended = {Basis(order, std::move(extendedKnots)).Rescaled(range), width, std::move(points)};
  return SurfaceOf(std::move(extended), across, surface.basis(along));
}

Surface Reversed(const Surface& surface, Direction direction) {
  std::optional<AnalyticForm> form = surface.form();
  if (form && form->shape.type == kPlane) {
    Vec3& axis = direction == kU ? form->shape.x : form->shape.y;
    Interval& range = direction == kU ? form->shape.around : form->shape.along;
    axis = -axis;
    range = st_Negated(range);
  }
  if (form) st_TurnNormal(*form);
  return SurfaceOf(Reversed(RowsOf(surface, direction)), direction, surface.basis(Other(direction)), form);
}

Surface Rescaled(const Surface& surface, Interval u, Interval v) {
  return {surface.basis(kU).Rescaled(u), surface.basis(kV).Rescaled(v), surface.controlPoints(), surface.form()};
}

Surface Trimmed(const Surface& surface, Direction direction, Interval range) {
  return Rebased(surface, direction, surface.basis(direction).Trimmed(range));
}

std::optional<Surface> WithSeamAt(const Surface& surface, Direction direction, double seam) {
  constexpr double kWeightShare = 1e-6;
  if (direction == kV) {
    std::optional<Surface> moved = WithSeamAt(Transposed(surface), kU, seam);
    return moved ? std::optional(Transposed(*moved)) : std::nullopt;
  }
  const Interval range = surface.range(kU);
  const Surface after = Trimmed(surface, kU, {seam, range.last});
  const Surface before = Trimmed(surface, kU, {range.first, seam});
  const int order = surface.order(kU), rows = surface.count(kV);
  // The two parts meet with a knot of one less than the order, where the surface runs through its control points.
  std::vector<double> knots(after.basis(kU).knots().begin(), after.basis(kU).knots().end() - 1);
  for (auto knot = before.basis(kU).knots().begin() + order; knot != before.basis(kU).knots().end(); ++knot)
    knots.push_back(*knot + range.length());
  // The part before is weighted as the part after ends, which scales it as a whole and keeps its shape.
  const double scale = after.controlPoint(after.count(kU) - 1, 0).w / before.controlPoint(0, 0).w;
  for (int j = 0; j < rows; ++j) {
    const double w = scale * before.controlPoint(0, j).w, end = after.controlPoint(after.count(kU) - 1, j).w;
    if (std::abs(w - end) > kWeightShare * end) return std::nullopt;
  }
  std::vector<Weighted> points = after.controlPoints();
  for (std::size_t k = static_cast<std::size_t>(rows); k < before.controlPoints().size(); ++k)
    points.push_back(scale * before.controlPoints()[k]);
  return Surface(Basis(order, std::move(knots)), surface.basis(kV), std::move(points));
}

Surface Rebased(const Surface& surface, Direction direction, const Basis& basis) {
  if (basis == surface.basis(direction)) return surface;
  return SurfaceOf(Rebased(RowsOf(surface, direction), basis), direction, surface.basis(Other(direction)),
                   surface.form());
}

Surface Transformed(const Surface& surface, const Matrix4& matrix) {
  std::vector<Weighted> points = surface.controlPoints();
  for (Weighted& point : points) point = Apply(matrix, point);
  std::optional<AnalyticForm> form = IsRigid(matrix) ? surface.form() : std::nullopt;
  if (form) {
    Analytic& shape = form->shape;
    shape.origin = Apply(matrix, Weighted::From(shape.origin)).xyz();
    for (Vec3* axis : {&shape.x, &shape.y, &shape.axis}) *axis = Apply(matrix, {axis->x, axis->y, axis->z, 0.0}).xyz();
  }
  return {surface.basis(kU), surface.basis(kV), std::move(points), form};
}

Surface WithFewerKnots(const Surface& surface, Direction direction, double tolerance) {
  RequireTolerance(tolerance);
  Rows rows = RowsOf(surface, direction);
  RemoveKnotsWithin(rows, tolerance);
  if (rows.basis == surface.basis(direction)) return surface;
  // A plane stays in its plane; the round shapes stay themselves only when nothing moved.
  const std::optional<AnalyticForm> form = surface.type() == kPlane ? surface.form() : std::nullopt;
  return SurfaceOf(std::move(rows), direction, surface.basis(Other(direction)), form);
}

}  // namespace nurbs
