#include "kernel/brep/ModelFileBounds.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>

#include "kernel/brep/Model.h"
#include "nurbs/Basis.h"

namespace brep {
namespace {

/// How far from the origin, in millimetres, the geometry of a file may reach: ten kilometres, where a double still
/// resolves the point tolerance five thousand times over. A curve that reaches beyond it, as one whose control point
/// lies at 1e13 where its edge spans a few millimetres, is no part of a body, and the translator's projection of it
/// onto a face, and the search of the healing for the inside of the solid, take minutes over it.
constexpr double kSizeBox = 1e7;

/// How many turns of a closed surface a face may span in its parameters. A face covers one turn at most, or a few more
/// where it winds round as a thread does. The healing classifies points of a face turn by turn across its span, and a
/// face whose curves the translator projected from a wild edge may span billions of turns.
constexpr double kMostTurns = 1000;

/// Whether the box between two corners reaches beyond the size box.
bool st_BeyondSizeBox(const Vec3& low, const Vec3& high) {
  return std::max({-low.x, -low.y, -low.z, high.x, high.y, high.z}) > kSizeBox;
}

/// Whether a box reaches beyond the size box; a void box does not.
bool st_BeyondSizeBox(const Bnd_Box& box) {
  if (box.IsVoid()) return false;
  const gp_Pnt low = box.CornerMin(), high = box.CornerMax();
  return st_BeyondSizeBox(Vec3{low.X(), low.Y(), low.Z()}, Vec3{high.X(), high.Y(), high.Z()});
}

/// Whether a face spans more turns of its surface than `kMostTurns`, in either parameter.
bool st_WindsTooOften(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, false);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  return (surface.IsUPeriodic() && u1 - u0 > kMostTurns * surface.UPeriod()) ||
         (surface.IsVPeriodic() && v1 - v0 > kMostTurns * surface.VPeriod());
}

}  // namespace

bool EdgeBeyondSizeBox(const TopoDS_Edge& edge) {
  double first = 0, last = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return false;
  Bnd_Box box;
  BndLib_Add3dCurve::Add(GeomAdaptor_Curve(curve, first, last), 0.0, box);
  return st_BeyondSizeBox(box);
}

bool IsBeyondModelFile(const TopoDS_Shape& shape) {
  for (TopExp_Explorer vertices(shape, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
    Bnd_Box box;
    box.Add(BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current())));
    if (st_BeyondSizeBox(box)) return true;
  }
  for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
    if (EdgeBeyondSizeBox(TopoDS::Edge(edges.Current()))) return true;
  }
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    if (st_WindsTooOften(TopoDS::Face(faces.Current()))) return true;
  }
  return false;
}

bool ReachesBeyondSizeBox(Body& body) {
  for (const Vertex& vertex : body.all<Vertex>()) {
    if (st_BeyondSizeBox(vertex.point, vertex.point)) return true;
  }
  for (const Edge& edge : body.all<Edge>()) {
    const std::span<const nurbs::Weighted> controls = edge.geometry().controlPoints();
    if (controls.empty()) continue;
    const Box3 hull = nurbs::BoxOf(controls);
    if (st_BeyondSizeBox(hull.min, hull.max)) return true;
  }
  return false;
}

}  // namespace brep
