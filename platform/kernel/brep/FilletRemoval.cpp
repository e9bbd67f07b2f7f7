#include "kernel/brep/FilletRemoval.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <numbers>

#include "kernel/brep/ShapeBuilder.h"
#include "kernel/brep/Topology.h"
#include "nurbs/OcctConversion.h"

namespace brep {
namespace {

using nurbs::FromOcct;

nurbs::Analytic st_Frame(nurbs::SurfaceType type, const gp_Ax3& frame, double size, nurbs::Interval around,
                         nurbs::Interval along) {
  return {type,
          FromOcct(frame.Location()),
          FromOcct(frame.XDirection().XYZ()),
          FromOcct(frame.YDirection().XYZ()),
          FromOcct(frame.Direction().XYZ()),
          size,
          around,
          along};
}

/// The part of a face's surface that the face needs, with either normal.
_nf_surf st_PatchUnder(const BRepAdaptor_Surface& face) {
  constexpr double kPi = std::numbers::pi;
  const nurbs::Interval u = {face.FirstUParameter(), face.LastUParameter()};
  const nurbs::Interval v = {face.FirstVParameter(), face.LastVParameter()};
  const nurbs::Interval turn = {u.first, std::min(u.last, u.first + 2 * kPi)};
  switch (face.GetType()) {
    case GeomAbs_Plane: return nurbs::ToSurface(st_Frame(nurbs::kPlane, face.Plane().Position(), 0, u, v));
    case GeomAbs_Cylinder:
      return nurbs::ToSurface(
          st_Frame(nurbs::kCylinder, face.Cylinder().Position(), face.Cylinder().Radius(), turn, v));
    case GeomAbs_Cone: {
      const gp_Cone cone = face.Cone();
      const auto height = [&](double slant) {
        return (slant + cone.RefRadius() / std::sin(cone.SemiAngle())) * std::cos(cone.SemiAngle());
      };
      nurbs::Analytic shape = st_Frame(nurbs::kCone, cone.Position(), cone.SemiAngle(), turn,
                                       {std::max(height(v.first), 0.0), height(v.last)});
      shape.origin = FromOcct(cone.Apex());
      return nurbs::ToSurface(shape);
    }
    case GeomAbs_Sphere: {
      const nurbs::Interval polar = {std::max(kPi / 2 - v.last, 0.0), std::min(kPi / 2 - v.first, kPi)};
      return nurbs::ToSurface(st_Frame(nurbs::kSphere, face.Sphere().Position(), face.Sphere().Radius(), turn, polar));
    }
    default: return nurbs::Rescaled(FromOcct(BRep_Tool::Surface(face.Face()), u, v));
  }
}

/// The same with the normal of the face.
_nf_surf st_SurfaceOf(const TopoDS_Face& face) {
  const BRepAdaptor_Surface adaptor(face);
  _nf_surf patch = st_PatchUnder(adaptor);
  gp_Pnt centre;
  gp_Vec du, dv;
  adaptor.D1((adaptor.FirstUParameter() + adaptor.LastUParameter()) / 2,
             (adaptor.FirstVParameter() + adaptor.LastVParameter()) / 2, centre, du, dv);
  const bool agrees = Dot(FromOcct(du.Crossed(dv).XYZ()), patch.NormalAt({0.5, 0.5})) > 0;
  return agrees == (face.Orientation() == TopAbs_FORWARD) ? patch : nurbs::Transposed(patch);
}

std::vector<TopoDS_Shape> st_SubShapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
  std::vector<TopoDS_Shape> found;
  for (TopExp_Explorer explorer(shape, type); explorer.More(); explorer.Next()) found.push_back(explorer.Current());
  return found;
}

/// Carries the outcome of a removal back into the model: `Plan` reads and may throw, `Apply` changes and does not.
class st_Rebuilder {
 public:
  st_Rebuilder(const ShapeBuilder& builder, BRepAlgoAPI_Defeaturing& removal) : m_removal(removal) {
    for (const auto& [element, shape] : builder.converted()) {
      m_elementOf[shape.TShape().get()] = element;
      if (element->type == YX_FACE_TYPE) m_oldFaces.emplace_back(static_cast<Face*>(element), shape);
    }
    for (const TopoDS_Shape& face : st_SubShapes(removal.Shape(), TopAbs_FACE)) m_results[face.TShape().get()] = face;
  }

  /// @return whether any face goes.
  bool Plan() {
    for (const auto& [face, shape] : m_oldFaces) {
      if (m_results.contains(shape.TShape().get())) continue;
      m_changes.push_back({face, {}});
      for (const TopoDS_Shape& image : m_removal.Modified(shape)) {
        // Faces that have grown into one all name it; the first of them keeps it.
        const auto result = m_results.extract(image.TShape().get());
        if (!result) continue;
        const TopoDS_Face oriented = TopoDS::Face(face->insideOut() ? result.mapped().Reversed() : result.mapped());
        m_changes.back().successors.push_back({st_SurfaceOf(oriented), PlanLoops(oriented)});
      }
    }
    return std::ranges::any_of(m_changes, [](const Change& change) { return change.successors.empty(); });
  }

  void Apply() {
    OrderedSet<Edge> oldEdges;
    for (const Change& change : m_changes) oldEdges.AddAll(EdgesOf(*change.face));
    for (Change& change : m_changes) {
      for (std::size_t i = 0; i < change.successors.size(); ++i) {
        Rebuild(i == 0 ? *change.face : AddSibling(*change.face), change.successors[i]);
      }
      if (change.successors.empty()) Delete(*change.face);
    }
    for (Edge* edge : oldEdges.list()) {
      if (edge->isolated()) DeleteWithLoneVertices(*edge);
    }
  }

 private:
  using Key = const TopoDS_TShape*;
  using Wire = std::vector<TopoDS_Edge>;
  struct Successor {
    _nf_surf surface;
    std::vector<Wire> wires;
  };
  struct Change {
    Face* face;
    std::vector<Successor> successors;
  };

  /// The outer wire comes first.
  std::vector<Wire> PlanLoops(const TopoDS_Face& face) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    const TopoDS_Wire outer = BRepTools::OuterWire(forward);
    std::vector<Wire> wires;
    for (const TopoDS_Shape& shape : st_SubShapes(forward, TopAbs_WIRE)) {
      Wire wire;
      for (BRepTools_WireExplorer explorer(TopoDS::Wire(shape), forward); explorer.More(); explorer.Next()) {
        if (BRep_Tool::Degenerated(explorer.Current())) continue;
        wire.push_back(explorer.Current());
        PlanCurve(wire.back());
        if (face.Orientation() == TopAbs_REVERSED) wire.back().Reverse();
      }
      if (face.Orientation() == TopAbs_REVERSED) std::ranges::reverse(wire);
      wires.insert(shape.IsSame(outer) ? wires.begin() : wires.end(), std::move(wire));
    }
    return wires;
  }

  void PlanCurve(const TopoDS_Edge& edge) {
    const Key key = edge.TShape().get();
    if (m_elementOf.contains(key) || m_newCurves.contains(key)) return;
    nurbs::Interval range;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, range.first, range.last);
    m_newCurves.emplace(key, nurbs::Rescaled(FromOcct(curve, range)));
  }

  /// Another piece of a face that has fallen apart.
  static Face& AddSibling(const Face& face) {
    Face& sibling = AddFace(*face.body, *face.tsur);
    sibling.properties = face.properties;
    sibling.display = face.display;
    JoinAttributesOf(face, sibling);
    for (const FaceUse* faceUse : face.shellUses) AddToShell(sibling, *faceUse->shell, faceUse->direction);
    return sibling;
  }

  void Rebuild(Face& face, Successor& successor) {
    while (!face.loops.empty()) Delete(*face.loops.back());
    SetGeometry(face, std::move(successor.surface));
    for (const Wire& wire : successor.wires) {
      Loop& loop = AddLoop(face);
      loop.kind = face.loops.size() == 1 ? YX_LOOP_OUTER : YX_LOOP_INNER;
      for (const TopoDS_Edge& edge : wire) {
        const bool reversed = edge.Orientation() == TopAbs_REVERSED;
        Append(loop, AddUse(EdgeFor(edge, *face.body), reversed ? YX_DIR_AGAINST : YX_DIR_FORWARD));
      }
    }
  }

  Edge& EdgeFor(const TopoDS_Edge& shape, Body& body) {
    Element*& element = m_elementOf[shape.TShape().get()];
    if (!element) {
      Edge& edge = AddEdge(AddCurve(body, std::move(m_newCurves.at(shape.TShape().get()))));
      Vertex* start = VertexFor(TopExp::FirstVertex(shape), body);
      SetEnds(edge, start, VertexFor(TopExp::LastVertex(shape), body));
      element = &edge;
    }
    return *static_cast<Edge*>(element);
  }

  Vertex* VertexFor(const TopoDS_Vertex& shape, Body& body) {
    if (shape.IsNull()) return nullptr;
    Element*& element = m_elementOf[shape.TShape().get()];
    if (!element) element = &AddVertex(body, FromOcct(BRep_Tool::Pnt(shape)));
    return static_cast<Vertex*>(element);
  }

  BRepAlgoAPI_Defeaturing& m_removal;
  std::vector<std::pair<Face*, TopoDS_Shape>> m_oldFaces;
  std::unordered_map<Key, TopoDS_Shape> m_results;
  std::unordered_map<Key, Element*> m_elementOf;
  std::unordered_map<Key, _nw_curv> m_newCurves;
  std::vector<Change> m_changes;
};

}  // namespace

bool RemoveFaces(std::span<Face* const> shell, std::span<Face* const> unwanted) {
  return WithOcct([&] {
    ShapeBuilder builder;
    BRepAlgoAPI_Defeaturing removal;
    removal.SetShape(builder.ShellOf(shell));
    for (Face* face : unwanted) removal.AddFaceToRemove(builder.ShapeOf(*face));
    removal.SetToFillHistory(true);
    removal.Build();
    if (!removal.IsDone()) return false;

    st_Rebuilder rebuilder(builder, removal);
    if (!rebuilder.Plan()) return false;
    rebuilder.Apply();
    return true;
  });
}

}  // namespace brep
