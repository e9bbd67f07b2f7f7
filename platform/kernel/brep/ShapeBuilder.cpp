#include "kernel/brep/ShapeBuilder.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "kernel/Tolerance.h"
#include "kernel/brep/Outline.h"
#include "kernel/brep/Topology.h"
#include "nurbs/Fit.h"
#include "nurbs/OcctConversion.h"

namespace brep {
namespace {

constexpr double kMinTolerance = 1e-7;
/// Gaps are measured at samples, and may be a little wider between them.
constexpr double kToleranceMargin = 1.5;
/// How exact curves in the parameter plane are made, as a fraction of the size of their surface.
constexpr double kRelativeAccuracy = 1e-6;
constexpr double kFullTurn = 2 * std::numbers::pi;

/// The surface that stands for a NURBS surface, with the way from the parameters of that to its own. An analytic
/// surface has other parameters than its NURBS form.
class st_Chart {
 public:
  explicit st_Chart(const Domain& domain) : m_domain(domain), m_form(domain.surface().form()) {
    m_surface = nurbs::ToOcctElementary(domain.surface());
    if (m_surface.IsNull()) m_surface = nurbs::ToOcct(domain.surface());
    m_adaptor.Load(m_surface);
    if (IsRevolved()) MeasureSweep();
  }

  const Handle(Geom_Surface) & surface() const { return m_surface; }
  /// Whether its normal is opposite to that of the NURBS surface.
  bool flipped() const { return IsRevolved() && !m_form->outward; }

  Vec2 Map(const Vec2& uv) const {
    if (!m_form) return uv;
    Vec2 own = ParametersOf(m_domain.PointAt(uv));
    if (IsRevolved()) own.x = AngleNear(uv[m_form->angular], m_startAngle + m_sweep * uv[m_form->angular]);
    return own;
  }

  _nw_curv Map(const _nw_curv& uvCurve) const {
    if (!m_form) return uvCurve;
    if (!IsRevolved()) return MapAffinely(uvCurve);
    const auto mapped = [&](double t) {
      const Vec2 own = Map(UvOf(uvCurve.PointAt(t)));
      return Vec3{own.x, own.y, 0};
    };
    // A straight uv curve may cross many spans of the surface, whose angle is not linear in any of them.
    constexpr int kFewestBreaks = 24;
    const std::vector<double> breaks =
        uvCurve.basis().Samples(1 + kFewestBreaks / (uvCurve.count() - uvCurve.order() + 1));
    return nurbs::Approximate(mapped, breaks, kRelativeAccuracy * (IsRevolved() ? 1 : m_domain.size()));
  }

  Vec3 PointAt(const Vec2& own) const { return nurbs::FromOcct(m_surface->Value(own.x, own.y)); }

  /// Lays the two curves of a seam on one meridian, a whole number of turns apart. Mapped point by point, they
  /// follow the edge, which may lean off the meridian a little, as fitted vertices miss it; but a reader takes a seam
  /// that is not a line of constant angle for an ordinary edge. Only a lean within the point tolerance is taken out,
  /// where the edge lies on the meridian as far as the kernel can tell: a wider one would leave the curves off their
  /// edges, which a reader rebuilds. Curves that are not a turn apart are the two sides of a slit, and stay as they
  /// are. @return whether they were laid on a meridian.
  bool PutOnSeam(_nw_curv& first, _nw_curv& second) const {
    if (!IsRevolved()) return false;
    const double angle = AngleOf(first);
    const double turns = std::round((AngleOf(second) - angle) / kFullTurn);
    if (turns == 0) return false;
    _nw_curv firstLaid = first, secondLaid = second;
    SetAngle(firstLaid, angle);
    SetAngle(secondLaid, angle + turns * kFullTurn);
    if (!StaysWithinPointTolerance(first, firstLaid) || !StaysWithinPointTolerance(second, secondLaid)) return false;
    first = std::move(firstLaid);
    second = std::move(secondLaid);
    return true;
  }

  /// Brings the end of a curve that meets a seam onto the seam's meridian, so that the loop spans one turn and no
  /// more: a reader folds what lies beyond into the turn. A curve that would move farther than the point tolerance
  /// anywhere stays as it is: it would leave its edge.
  void MeetSeam(_nw_curv& curve, bool atEnd, const _nw_curv& seam) const {
    std::vector<nurbs::Weighted> points = curve.controlPoints();
    nurbs::Weighted& end = atEnd ? points.back() : points.front();
    const Vec3 uv = end.point();
    const double seamAngle = AngleOf(seam);
    const double angle = seamAngle + kFullTurn * std::round((uv.x - seamAngle) / kFullTurn);
    if (angle == uv.x) return;
    end = nurbs::Weighted::From({angle, uv.y, 0}, end.w);
    _nw_curv met(curve.basis(), std::move(points), curve.type());
    if (StaysWithinPointTolerance(curve, met)) curve = std::move(met);
  }

 private:
  /// On a plane its own parameters are an affine function of ours, which maps control points exactly.
  _nw_curv MapAffinely(const _nw_curv& uvCurve) const {
    const nurbs::Interval u = m_domain.surface().range(nurbs::kU), v = m_domain.surface().range(nurbs::kV);
    const Vec2 origin = Map(Vec2{u.first, v.first});
    const Vec2 alongU = (Map(Vec2{u.last, v.first}) - origin) / u.length();
    const Vec2 alongV = (Map(Vec2{u.first, v.last}) - origin) / v.length();
    std::vector<nurbs::Weighted> points;
    for (const nurbs::Weighted& point : uvCurve.controlPoints()) {
      const Vec3 uv = point.point();
      const Vec2 own = origin + (uv.x - u.first) * alongU + (uv.y - v.first) * alongV;
      points.push_back(nurbs::Weighted::From({own.x, own.y, 0}, point.w));
    }
    return {uvCurve.basis(), std::move(points)};
  }

  bool IsRevolved() const { return m_form && m_form->shape.type != nurbs::kPlane; }

  static double AngleOf(const _nw_curv& curve) { return curve.PointAt(curve.range().middle()).x; }

  static void SetAngle(_nw_curv& curve, double angle) {
    std::vector<nurbs::Weighted> points = curve.controlPoints();
    for (nurbs::Weighted& point : points) point = nurbs::Weighted::From({angle, point.point().y, 0}, point.w);
    curve = _nw_curv(curve.basis(), std::move(points), curve.type());
  }

  /// Whether a curve of the chart's parameters, moved, stays within the point tolerance of where it was, in space.
  bool StaysWithinPointTolerance(const _nw_curv& curve, const _nw_curv& moved) const {
    constexpr int kSamplesPerSpan = 8;
    return std::ranges::all_of(curve.basis().Samples(kSamplesPerSpan), [&](double t) {
      return Distance(PointAt(UvOf(curve.PointAt(t))), PointAt(UvOf(moved.PointAt(t)))) <=
             kKernelTolerances[YX_TOL_POINT];
    });
  }

  Vec2 ParametersOf(const Vec3& point) const {
    const gp_Pnt p = nurbs::ToOcct(point);
    Vec2 own = {0, 0};
    switch (m_form->shape.type) {
      case nurbs::kCylinder: ElSLib::Parameters(m_adaptor.Cylinder(), p, own.x, own.y); break;
      case nurbs::kCone: ElSLib::Parameters(m_adaptor.Cone(), p, own.x, own.y); break;
      case nurbs::kSphere: ElSLib::Parameters(m_adaptor.Sphere(), p, own.x, own.y); break;
      default: ElSLib::Parameters(m_adaptor.Plane(), p, own.x, own.y);
    }
    return own;
  }

  /// The angle of a meridian, read half-way along it, where it is far from any pole.
  double AngleNear(double meridian, double estimate) const {
    Vec2 uv = {0.5, 0.5};
    uv[m_form->angular] = meridian;
    const double angle = ParametersOf(m_domain.PointAt(uv)).x;
    return angle + kFullTurn * std::round((estimate - angle) / kFullTurn);
  }

  void MeasureSweep() {
    constexpr int kSteps = 8;
    double angle = m_startAngle = AngleNear(0, 0);
    for (int step = 1; step <= kSteps; ++step) angle = AngleNear(static_cast<double>(step) / kSteps, angle);
    m_sweep = angle - m_startAngle;
  }

  const Domain& m_domain;
  const std::optional<nurbs::AnalyticForm>& m_form;
  Handle(Geom_Surface) m_surface;
  GeomAdaptor_Surface m_adaptor;
  double m_startAngle = 0;
  double m_sweep = 0;
};

TopAbs_Orientation st_Orientation(bool reversed) { return reversed ? TopAbs_REVERSED : TopAbs_FORWARD; }

/// The uv curves as close as the file holds them, or else as close as the kernel approximates: that is how a writer
/// checks that a face can be written at all, so a face that passed it is not refused here, and keeps the curves that
/// the check made. The edges' tolerances then grow to the wider gaps.
/// @return the face
const Face& st_Traced(const Face& face, const std::function<bool()>& stopWanted) {
  if (UsesOf(face).empty()) return face;
  try {
    Trace(face, FileTolerance(Domain(face.geometry())), stopWanted);
  } catch (const nurbs::Error&) {
    Trace(face, stopWanted);
  }
  return face;
}

/// The curve moved in the parameter plane.
_nw_curv st_Shifted(const _nw_curv& curve, const Vec2& shift) {
  std::vector<nurbs::Weighted> points = curve.controlPoints();
  for (nurbs::Weighted& point : points) {
    point.x += shift.x * point.w;
    point.y += shift.y * point.w;
  }
  return {curve.basis(), std::move(points), curve.type()};
}

/// Curves this far past the seam of a surface that closes on itself, as a share of its period, still lie on it.
constexpr double kSeamSlack = 0.01;

/// Where a face's loops run on past the seam of a free-form surface that closes on itself, the surface with its seam
/// moved to a vertex of theirs, beside which they all lie, and the whole periods by which each loop is moved onto it.
/// A reader takes the surface for the part of it within its parameters, and would lay a curve beyond them on the
/// surface continued past its end. Such loops come about when a face that runs round its surface has no vertex left
/// on the seam, as where the edges that met there were merged. Analytic surfaces, whose charts repeat, and surfaces
/// with a pole, at which the parameter across it swings, keep theirs.
struct st_Seams {
  std::optional<_nf_surf> surface;
  std::unordered_map<const Loop*, Vec2> shifts;

  explicit st_Seams(const Face& face) {
    const _nf_surf& own = face.geometry();
    if (own.form() || UsesOf(face).empty()) return;
    const Domain domain(own);
    if (domain.hasPole()) return;
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      if (domain.closed(direction)) Move(face, surface ? *surface : own, direction);
    }
  }

 private:
  void Move(const Face& face, const _nf_surf& surface, nurbs::Direction direction) {
    constexpr int kSamplesPerSpan = 4;
    const nurbs::Interval range = surface.range(direction);
    const double period = range.length(), slack = kSeamSlack * period;
    std::vector<std::pair<const Loop*, nurbs::Interval>> reaches;
    bool within = true;
    for (const Loop* loop : face.loops) {
      nurbs::Interval reach = {HUGE_VAL, -HUGE_VAL};
      for (const Use* use : ProperUses(*loop)) {
        for (const double t : use->uv->basis().Samples(kSamplesPerSpan)) {
          const double at = use->uv->PointAt(t)[direction];
          reach = {std::min(reach.first, at), std::max(reach.last, at)};
        }
      }
      if (reach.first > reach.last) continue;
      reaches.emplace_back(loop, reach);
      within = within && reach.first >= range.first - slack && reach.last <= range.last + slack;
    }
    if (within) return;
    const auto turnsOnto = [&](const nurbs::Interval& reach, double seam) {
      return std::ceil((seam - slack - reach.first) / period);
    };
    for (const auto& [loop, reach] : reaches) {
      for (const Use* use : ProperUses(*loop)) {
        const double seam = range.Wrap(StartUv(*use)[direction]);
        if (seam - range.first <= slack || range.last - seam <= slack) continue;
        const bool fits = std::ranges::all_of(reaches, [&](const auto& other) {
          return other.second.last + period * turnsOnto(other.second, seam) <= seam + period + slack;
        });
        if (!fits) continue;
        std::optional<_nf_surf> moved = nurbs::WithSeamAt(surface, direction, seam);
        if (!moved) return;
        for (const auto& [each, eachReach] : reaches) shifts[each][direction] += period * turnsOnto(eachReach, seam);
        this->surface = std::move(moved);
        return;
      }
    }
  }
};

}  // namespace

/// Builds a face along the normal of its chart, and turns it round at the end if that is not the normal of the face.
class ShapeBuilder::FaceBuilder {
 public:
  /// The face's uv curves are laid afresh first, as a writer lays them.
  FaceBuilder(ShapeBuilder& owner, const Face& face)
      : m_owner(owner),
        m_builder(owner.m_builder),
        m_face(st_Traced(face, owner.m_stopWanted)),
        m_seams(face),
        m_domain(m_seams.surface ? *m_seams.surface : face.geometry()),
        m_chart(m_domain) {}

  TopoDS_Shape Build() {
    if (UsesOf(m_face).empty()) {
      MakeWholeSurface();
    } else {
      m_builder.MakeFace(m_shape, m_chart.surface(), kMinTolerance);
      MapUses();
      for (const Loop* loop : m_face.loops) AddWire(*loop);
      for (Edge* edge : EdgesOf(m_face)) AttachCurves(*edge);
    }
    return m_shape.Oriented(st_Orientation(m_chart.flipped()));
  }

 private:
  void MakeWholeSurface() {
    const Vec2 a = m_chart.Map(Vec2{0, 0});
    const Vec2 b = m_chart.Map(Vec2{1, 1});
    m_shape = BRepBuilderAPI_MakeFace(m_chart.surface(), std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                                      std::max(a.y, b.y), kKernelTolerances[YX_TOL_POINT]);
  }

  /// The curves of the uses in the parameters of the chart, seams laid on their meridians and met there.
  void MapUses() {
    for (const Loop* loop : m_face.loops) {
      const auto shift = m_seams.shifts.find(loop);
      for (const Use* use : ProperUses(*loop)) {
        m_mapped.emplace(use,
                         m_chart.Map(shift == m_seams.shifts.end() ? *use->uv : st_Shifted(*use->uv, shift->second)));
      }
    }
    std::unordered_set<const Edge*> seams;
    for (const Edge* edge : EdgesOf(m_face)) {
      std::array<_nw_curv*, 2> sides = {};
      for (const Use* use : edge->uses) {
        if (const auto found = m_mapped.find(use); found != m_mapped.end()) sides[use->reversed()] = &found->second;
      }
      if (sides[0] && sides[1] && m_chart.PutOnSeam(*sides[0], *sides[1])) seams.insert(edge);
    }
    if (seams.empty()) return;

    for (const Loop* loop : m_face.loops) {
      const std::vector<Use*> uses = ProperUses(*loop);
      for (std::size_t i = 0; i < uses.size(); ++i) {
        const Use& before = *uses[i];
        const Use& after = *uses[(i + 1) % uses.size()];
        const bool beforeOnSeam = seams.contains(before.edge), afterOnSeam = seams.contains(after.edge);
        if (beforeOnSeam == afterOnSeam || m_domain.CollapsedAt(EndUv(before))) continue;
        if (afterOnSeam) {
          m_chart.MeetSeam(m_mapped.at(&before), !before.reversed(), m_mapped.at(&after));
        } else {
          m_chart.MeetSeam(m_mapped.at(&after), after.reversed(), m_mapped.at(&before));
        }
      }
    }
  }

  TopoDS_Edge EdgeAlong(const Use& use) {
    return TopoDS::Edge(m_owner.ShapeOf(*use.edge).Oriented(st_Orientation(use.reversed())));
  }

  /// Our loops may or may not have an edge at a pole; theirs must, so each pole that is passed gets a new one.
  void AddWire(const Loop& loop) {
    const std::vector<Use*> uses = ProperUses(loop);
    if (uses.empty()) return;
    std::vector<TopoDS_Edge> edges;
    for (std::size_t i = 0; i < uses.size(); ++i) {
      edges.push_back(EdgeAlong(*uses[i]));
      const Vec2 from = EndUv(*uses[i]);
      const Vec2 to = StartUv(*uses[(i + 1) % uses.size()]);
      if (m_domain.CollapsedAt(from) && Distance(from, to) > kRelativeAccuracy) {
        edges.push_back(PoleEdge(TopExp::LastVertex(edges.back(), true), from, to));
      }
    }
    if (m_chart.flipped()) std::ranges::reverse(edges);

    TopoDS_Wire wire;
    m_builder.MakeWire(wire);
    for (const TopoDS_Edge& edge : edges) m_builder.Add(wire, m_chart.flipped() ? TopoDS::Edge(edge.Reversed()) : edge);
    wire.Closed(BRep_Tool::IsClosed(wire));
    m_builder.Add(m_shape, wire);
  }

  TopoDS_Edge PoleEdge(const TopoDS_Vertex& pole, const Vec2& from, const Vec2& to) {
    const Vec2 start = m_chart.Map(from);
    const Vec2 end = m_chart.Map(to);
    TopoDS_Edge edge;
    m_builder.MakeEdge(edge);
    m_builder.UpdateEdge(edge, nurbs::ToOcct2d(nurbs::Line({start.x, start.y, 0}, {end.x, end.y, 0})), m_shape,
                         BRep_Tool::Tolerance(pole));
    m_builder.Add(edge, pole.Oriented(TopAbs_FORWARD));
    m_builder.Add(edge, pole.Oriented(TopAbs_REVERSED));
    m_builder.Range(edge, 0, 1);
    m_builder.Degenerated(edge, true);
    return edge;
  }

  /// A seam gets two curves; the first is that of its forward use.
  void AttachCurves(Edge& edge) {
    if (edge.degenerate()) return;
    std::array<Handle(Geom2d_Curve), 2> curves;
    double gap = 0;
    for (const Use* use : edge.uses) {
      const auto mapped = m_mapped.find(use);
      if (mapped == m_mapped.end()) continue;
      gap = std::max(gap, GapBetween(edge.geometry(), mapped->second));
      curves[use->reversed() != m_chart.flipped()] = nurbs::ToOcct2d(mapped->second);
    }

    const TopoDS_Edge shape = m_owner.ShapeOf(edge);
    const double tolerance = kToleranceMargin * gap + kMinTolerance;
    if (curves[0] && curves[1]) {
      m_builder.UpdateEdge(shape, curves[0], curves[1], m_shape, tolerance);
    } else {
      m_builder.UpdateEdge(shape, curves[0] ? curves[0] : curves[1], m_shape, tolerance);
    }
    for (const auto& [vertex, end] : {std::pair(TopExp::FirstVertex(shape), edge.geometry().start()),
                                      std::pair(TopExp::LastVertex(shape), edge.geometry().end())}) {
      m_builder.UpdateVertex(vertex, tolerance + Distance(nurbs::FromOcct(BRep_Tool::Pnt(vertex)), end));
    }
  }

  double GapBetween(const _nw_curv& curve, const _nw_curv& onChart) const {
    constexpr int kSamplesPerSpan = 8;
    double gap = 0;
    for (const _nw_curv* sampled : {&curve, &onChart}) {
      for (const double t : sampled->basis().Samples(kSamplesPerSpan)) {
        gap = std::max(gap, Distance(curve.PointAt(t), m_chart.PointAt(UvOf(onChart.PointAt(t)))));
      }
    }
    return gap;
  }

  ShapeBuilder& m_owner;
  const BRep_Builder& m_builder;
  const Face& m_face;
  const st_Seams m_seams;
  const Domain m_domain;
  const st_Chart m_chart;
  std::unordered_map<const Use*, _nw_curv> m_mapped;
  TopoDS_Face m_shape;
};

template <class Make>
TopoDS_Shape ShapeBuilder::Once(Element& element, Make make) {
  if (const auto known = m_positionOf.find(&element); known != m_positionOf.end())
    return m_converted[known->second].second;
  TopoDS_Shape shape = make();
  m_positionOf[&element] = m_converted.size();
  m_converted.emplace_back(&element, shape);
  return shape;
}

TopoDS_Vertex ShapeBuilder::ShapeOf(Vertex& vertex) {
  return TopoDS::Vertex(Once(vertex, [&] { return EndOf(nullptr, vertex.point); }));
}

TopoDS_Vertex ShapeBuilder::EndOf(Vertex* vertex, const Vec3& curveEnd) {
  TopoDS_Vertex shape;
  if (vertex) {
    shape = ShapeOf(*vertex);
    m_builder.UpdateVertex(shape, Distance(vertex->point, curveEnd) + kMinTolerance);
  } else {
    m_builder.MakeVertex(shape, nurbs::ToOcct(curveEnd), kMinTolerance);
  }
  return shape;
}

TopoDS_Edge ShapeBuilder::ShapeOf(Edge& edge) {
  return TopoDS::Edge(Once(edge, [&] {
    TopoDS_Edge shape;
    m_builder.MakeEdge(shape, nurbs::ToOcct(edge.geometry()), kMinTolerance);
    m_builder.Add(shape, EndOf(edge.start, edge.geometry().start()).Oriented(TopAbs_FORWARD));
    m_builder.Add(shape, EndOf(edge.end, edge.geometry().end()).Oriented(TopAbs_REVERSED));
    m_builder.Range(shape, 0, 1);
    return shape;
  }));
}

TopoDS_Face ShapeBuilder::ShapeOf(Face& face) {
  return TopoDS::Face(Once(face, [&] { return FaceBuilder(*this, face).Build(); }));
}

TopoDS_Shape ShapeBuilder::ShellOf(std::span<Face* const> faces) {
  TopoDS_Shell shell;
  m_builder.MakeShell(shell);
  for (Face* face : faces) m_builder.Add(shell, face->insideOut() ? ShapeOf(*face).Reversed() : ShapeOf(*face));
  shell.Closed(BRep_Tool::IsClosed(shell));
  if (!shell.Closed()) return shell;

  TopoDS_Solid solid;
  m_builder.MakeSolid(solid);
  m_builder.Add(solid, shell);
  return solid;
}

}  // namespace brep
