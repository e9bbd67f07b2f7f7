#include "kernel/Checker.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <unordered_map>
#include <unordered_set>

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Outline.h"
#include "kernel/brep/PolledProgress.h"
#include "kernel/brep/ShapeBuilder.h"
#include "kernel/brep/StepReading.h"
#include "kernel/brep/StepWriter.h"
#include "nurbs/OcctConversion.h"
#include "nurbs/Project.h"

using namespace brep;

namespace {

struct st_Error {
  std::vector<Element*> culprits;
  std::any details;
};
using st_Errors = std::vector<st_Error>;

struct st_SurfaceGap {
  _YX_EDGE* edge;
  _YX_FACE* face;
  nurbs::Gap gap;
  Vec3 edgePoint;
};

st_Errors st_FindFreeEdges(Body& body, double) {
  st_Errors errors;
  for (Edge& edge : body.all<Edge>()) {
    if (!edge.degenerate() && FacesOf(edge).size() == 1) errors.push_back({{&edge}});
  }
  return errors;
}

st_Errors st_FindOpenLoops(Body& body, double) {
  st_Errors errors;
  for (Loop& loop : body.all<Loop>()) {
    if (!loop.face) continue;
    // A file leaves degenerate edges out of a loop, so what is left must close: a degenerate edge that joins two
    // vertices, however near they are, leaves the written loop open. A loop of degenerate edges alone is followed
    // through all of them.
    std::vector<Use*> uses = ProperUses(loop);
    if (uses.empty()) uses.assign(loop.uses.begin(), loop.uses.end());
    const Vertex* reached = uses.empty() ? nullptr : uses.back()->to();
    for (const Use* use : uses) reached = reached && reached == use->from() ? use->to() : nullptr;
    if (!reached) errors.push_back({{&loop, loop.face}});
  }
  return errors;
}

st_Errors st_FindVertexGaps(Body& body, double threshold) {
  st_Errors errors;
  for (Edge& edge : body.all<Edge>()) {
    for (const auto& [vertex, end] :
         {std::pair(edge.start, edge.geometry().start()), {edge.end, edge.geometry().end()}}) {
      if (vertex && Distance(vertex->point, end) > threshold) errors.push_back({{&edge, vertex}});
    }
  }
  return errors;
}

st_Errors st_FindSurfaceGaps(Body& body, double threshold) {
  st_Errors errors;
  for (Face& face : body.all<Face>()) {
    for (Edge* edge : EdgesOf(face)) {
      const nurbs::Gap gap = nurbs::LargestGap(edge->geometry(), face.geometry());
      if (gap.foot.distance <= threshold) continue;
      errors.push_back(
          {{edge, &face}, st_SurfaceGap{edge->handle(), face.handle(), gap, edge->geometry().PointAt(gap.t)}});
    }
  }
  return errors;
}

/// Corners this near to the one before, as a share of the outline's size, are the same corner: where uv curves meet,
/// their ends differ by rounding, and two sides that touch there must not be taken for sides that cross. A choice:
/// far above the rounding of a parameter, some 1e-16 of the outline, and far below the chord height of 1e-5 in the
/// parameter square to which the outline follows its curves, so that no side that the loop truly has is merged away.
constexpr double kSameCornerShare = 1e-9;

/// The outline as a closed polygon without repeated corners, the last not repeating the first.
Outline st_WithoutRepeats(const Outline& outline) {
  if (outline.empty()) return outline;
  Vec2 low = outline.front(), high = outline.front();
  for (const Vec2& uv : outline) {
    low = {std::min(low.x, uv.x), std::min(low.y, uv.y)};
    high = {std::max(high.x, uv.x), std::max(high.y, uv.y)};
  }
  const double reach = kSameCornerShare * Distance(low, high);
  Outline corners;
  for (const Vec2& uv : outline) {
    if (corners.empty() || Distance(corners.back(), uv) > reach) corners.push_back(uv);
  }
  while (corners.size() > 1 && Distance(corners.back(), corners.front()) <= reach) corners.pop_back();
  return corners;
}

/// Whether the outline keeps within `reach` of a point of the surface from corner `first` to corner `last`, round
/// past its end where `last` comes before `first`.
bool st_KeepsNear(const Outline& outline, std::size_t first, std::size_t last, const Vec3& point, double reach,
                  const Domain& domain) {
  for (std::size_t k = first % outline.size();; k = (k + 1) % outline.size()) {
    if (Distance(domain.PointAt(outline[k]), point) > reach) return false;
    if (k == last % outline.size()) return true;
  }
}

/// Whether a crossing of the outline of a loop is one of its faults, as it is unless it lies beside one of its
/// corners: within `reach` of its vertices, or of the places of the surface where one of its uv curves ends and the
/// next begins. Where two uv curves meet, their ends miss each other within the tolerance, and may cross there without
/// any harm. A vertex that lies off the surface, as one between fitted faces may, has its corner in the parameter
/// plane at its foot, as far from the vertex as it lies off. The end of a uv curve that the next does not begin near
/// is no corner: a crossing there is one of the loop's faults. Nor is a crossing beside a corner harmless where the
/// loop, between the two sides that cross, goes out of the reach of that corner both ways round: it doubles back
/// there, as an edge does that runs on past its vertex and comes back to it across the next edge.
bool st_IsFault(const Loop& loop, const Outline& outline, const LoopCrossing& crossing, double reach,
                const Domain& domain) {
  const Vec2 from = outline[crossing.first], to = outline[(crossing.first + 1) % outline.size()];
  const Vec3 point = domain.PointAt(from + crossing.ratio * (to - from));
  // The loop between the two sides that cross, one way round and the other; the shorter comes first: it is the small
  // loop that two ends which miss each other make.
  std::array<std::pair<std::size_t, std::size_t>, 2> parts = {
      {{crossing.first + 1, crossing.second}, {crossing.second + 1, crossing.first + outline.size()}}};
  if (parts[1].second - parts[1].first < parts[0].second - parts[0].first) std::swap(parts[0], parts[1]);
  const auto besideCorner = [&](const Vec3& corner) {
    return Distance(corner, point) <= reach && std::ranges::any_of(parts, [&](const auto& part) {
             return st_KeepsNear(outline, part.first, part.second, corner, reach, domain);
           });
  };
  const Use* before = loop.uses.empty() ? nullptr : loop.uses.back();
  for (const Use* use : loop.uses) {
    if (use->from() && besideCorner(use->from()->point)) return false;
    if (use->uv && before->uv) {
      const Vec3 end = domain.PointAt(EndUv(*before)), start = domain.PointAt(StartUv(*use));
      if (Distance(end, start) <= reach && (besideCorner(end) || besideCorner(start))) return false;
    }
    before = use;
  }
  return true;
}

/// Whether a loop of a traced face crosses itself away from its corners.
bool st_Crosses(const Loop& loop, const Domain& domain, double threshold) {
  if (WindingOf(loop, domain) != Vec2{0, 0}) return false;
  const Outline outline = st_WithoutRepeats(OutlineOf(loop));
  const auto cornerAt = [&](std::size_t k) { return outline[k % outline.size()]; };
  return std::ranges::any_of(Crossings(outline.size(), cornerAt), [&](const LoopCrossing& crossing) {
    return st_IsFault(loop, outline, crossing, threshold, domain);
  });
}

/// Traces the face. @return false when its loops cannot be placed on its surface.
bool st_Traced(const Face& face) {
  return Attempt([&] {
           Trace(face);
           return kOk;
         }) == kOk;
}

/// A face whose loops cannot be placed on its surface is not looked at: it has no parameter plane to cross in.
st_Errors st_FindCrossedLoops(Body& body, double threshold) {
  st_Errors errors;
  for (Face& face : body.all<Face>()) {
    if (!st_Traced(face)) continue;
    const Domain domain(face.geometry());
    for (Loop* loop : face.loops) {
      if (st_Crosses(*loop, domain, threshold)) {
        errors.push_back({{loop, &face}});
      }
    }
  }
  return errors;
}

/// The free edges of a body, by which the edges of its read-back that bound one face only are told apart: those that
/// run along one of these are the body's own, where every other one is a gap that the reader opened between faces.
class st_OwnFreeEdges {
 public:
  st_OwnFreeEdges(Body& body, double reach) : m_reach(reach) {
    for (Edge& edge : body.all<Edge>()) {
      if (edge.degenerate() || FacesOf(edge).size() != 1) continue;
      m_edges.push_back({&edge.geometry(), nurbs::BoxOf(edge.geometry().controlPoints())});
    }
  }

  /// Whether the edge read back lies along free edges of the body, where they are looked for: at its middle and halfway
  /// to each end, within the reach or the tolerance that the reader gave the edge.
  bool Along(const TopoDS_Edge& edge) const {
    const BRepAdaptor_Curve curve(edge);
    const double reach = std::max(m_reach, BRep_Tool::Tolerance(edge));
    for (const double share : {0.25, 0.5, 0.75}) {
      const Vec3 point = nurbs::FromOcct(
          curve.Value(curve.FirstParameter() + share * (curve.LastParameter() - curve.FirstParameter())));
      const bool near = std::ranges::any_of(m_edges, [&](const auto& own) {
        return own.box.SquaredDistanceTo(point) <= reach * reach && nurbs::Project(*own.curve, point).distance <= reach;
      });
      if (!near) return false;
    }
    return true;
  }

 private:
  struct st_Own {
    const _nw_curv* curve;
    Box3 box;
  };
  double m_reach;
  std::vector<st_Own> m_edges;
};

/// The faces of a shape read back that are beside one of its edges that bounds no other face, is no seam of its face
/// and does not run along a free edge of the body: each such edge is a gap that the reader opened.
std::vector<TopoDS_Face> st_FacesBesideGaps(const TopoDS_Shape& read, const st_OwnFreeEdges& own) {
  TopTools_IndexedDataMapOfShapeListOfShape facesOf;
  TopExp::MapShapesAndUniqueAncestors(read, TopAbs_EDGE, TopAbs_FACE, facesOf);
  std::vector<TopoDS_Face> faces;
  for (int i = 1; i <= facesOf.Extent(); ++i) {
    if (facesOf(i).Extent() != 1) continue;
    const TopoDS_Edge& edge = TopoDS::Edge(facesOf.FindKey(i));
    const TopoDS_Face& face = TopoDS::Face(facesOf(i).First());
    if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face) || own.Along(edge)) continue;
    faces.push_back(face);
  }
  return faces;
}

/// The model file that the count of invalid faces reads the body from, where it has been saved whole as it stands.
std::optional<std::string> st_savedBody;

/// The faces that a program reading the body from a STEP file takes for invalid. The faces are written as the writer
/// writes them and read back by Open CASCADE's translator with its usual healing, which gives the edges and vertices
/// the tolerances that the file does not hold and widens those of vertices where the curves of two edges cross near
/// the vertex that they share; each face is then checked by the rules by which CAD programs take a face for sound. A
/// face that the translator splits is judged by its pieces, and a piece that carries no name is an error without a
/// culprit. A face is at fault too where the shape read back is open beside it and the body is not: an edge of it that
/// no other face shares, along which the body has no free edge, is a gap between faces that the reader opened, as it
/// does when it cuts a face whose curves reach past the end of its surface and the pieces no longer meet their
/// neighbours. A face whose loops cannot be placed on its surface is at fault too: no file can hold it. The healing is
/// the translator's own, never steps that a settings file of the environment asks for. Where the body has just been
/// saved, its file is read rather than the faces written a second time: it holds them as the writer writes them. A
/// file that cannot be opened is written afresh. The write, the read and the check poll the host, for on a large body
/// they take longer than the save.
st_Errors st_FindInvalidFaces(Body& body, double) {
  // The meter goes from 0 to 100 % as the faces are looked at, written, read back and checked, in about the shares of
  // their time on a scanned part of ten thousand faces.
  constexpr ProcessMeterStretch kWhole = ProcessMeterStretch::OfPass();
  constexpr double kLookedAtEnd = 0.06, kWrittenEnd = 0.37, kParsedEnd = 0.45, kReadEnd = 0.86, kGapsEnd = 0.98;
  st_Errors errors;
  StepContent content;
  std::unordered_map<std::string, Face*> faceNamed;
  const std::size_t faceCount = body.all<Face>().size();
  std::size_t lookedAt = 0;
  for (Face& face : body.all<Face>()) {
    kWhole.Stage(0, kLookedAtEnd).Report(lookedAt++, faceCount);
    if (!CanBeWritten(face)) {
      errors.push_back({{&face}});
      continue;
    }
    content.faces.push_back(&face);
    faceNamed.emplace(FileNameOf(face), &face);
  }
  if (content.faces.empty()) return errors;

  const OcctSilenced silence;
  std::optional<TopoDS_Shape> read;
  bool stopped = false;
  Attempt([&] {
    std::optional<std::string> saved = st_savedBody ? TextOfFile(*st_savedBody) : std::nullopt;
    const std::string text =
        saved ? std::move(*saved) : StepTextOf(content, StopWanted, kWhole.Stage(kLookedAtEnd, kWrittenEnd));
    kWhole.Report(kWrittenEnd);
    return WithOcct([&] {
      STEPControl_Reader reader;
      const OwnHealingSteps steps;
      const Handle(Interface_InterfaceModel) model =
          ParsedModel(reader.WS(), "body", text, StopWanted, kWhole.Stage(kWrittenEnd, kParsedEnd), stopped);
      if (stopped || model.IsNull()) return kFailed;
      TakeModel(reader.WS(), model, "body");
      kWhole.Report(kParsedEnd);
      // The transfer counts the roots of the model before it first asks whether to go on.
      stopped = StopWanted();
      if (stopped) return kFailed;
      const Handle(PolledProgress) progress = new PolledProgress(StopWanted, kWhole.Stage(kParsedEnd, kReadEnd));
      const int transferred = reader.TransferRoots(progress->Start());
      stopped = progress->stopped();
      if (stopped || transferred == 0) return kFailed;
      read = reader.OneShape();
      std::unordered_map<const TopoDS_TShape*, Face*> faceOf;
      ForEachNamedItem(reader, [&](const auto&, const std::string& name, const TopoDS_Shape& shape) {
        const auto named = faceNamed.find(name);
        if (!shape.IsNull() && named != faceNamed.end()) faceOf.emplace(shape.TShape().get(), named->second);
      });
      const auto atFault = [&](const TopoDS_Shape& face) {
        const auto culprit = faceOf.find(face.TShape().get());
        errors.push_back({culprit == faceOf.end() ? std::vector<Element*>{} : std::vector<Element*>{culprit->second}});
      };
      TopTools_IndexedMapOfShape faces;
      TopExp::MapShapes(*read, TopAbs_FACE, faces);
      std::unordered_set<const TopoDS_TShape*> invalid;
      for (int i = 1; i <= faces.Size(); ++i) {
        kWhole.Stage(kReadEnd, kGapsEnd)
            .Report(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(faces.Size()));
        if (StopWanted()) {
          stopped = true;
          return kFailed;
        }
        if (BRepCheck_Analyzer(faces(i)).IsValid()) continue;
        invalid.insert(faces(i).TShape().get());
        atFault(faces(i));
      }
      kWhole.Report(kGapsEnd);
      if (StopWanted()) {
        stopped = true;
        return kFailed;
      }
      // A face beside a gap that the reader opened, which its neighbour no longer closes, is at fault once.
      for (const TopoDS_Face& face :
           st_FacesBesideGaps(*read, st_OwnFreeEdges(body, ModelTolerance(YX_MODEL_TOL_GAP)))) {
        if (invalid.insert(face.TShape().get()).second) atFault(face);
      }
      return kOk;
    });
  });
  if (stopped) throw Stopped{};
  kWhole.Report(1.0);
  // A body that cannot be written, or that the translator cannot read back, is at fault in all its faces.
  if (!read) {
    for (Face* face : content.faces) errors.push_back({{face}});
  }
  return errors;
}

struct st_Item {
  long type;
  st_Errors (*find)(Body& body, double threshold);
  bool hasThreshold;
  bool on = false;
  std::optional<double> threshold = std::nullopt;
};

constinit std::array<st_Item, 6> st_items = {{
    {YX_CHECK_FREE_EDGE, st_FindFreeEdges, false},
    {YX_CHECK_OPEN_LOOP, st_FindOpenLoops, false},
    {YX_CHECK_EDGE_VERTEX_GAP, st_FindVertexGaps, true},
    {YX_CHECK_EDGE_SURFACE_GAP, st_FindSurfaceGaps, true},
    {YX_CHECK_CROSSED_LOOP, st_FindCrossedLoops, true},
    {YX_CHECK_INVALID_FACE, st_FindInvalidFaces, false},
}};

st_Item* st_FindItem(long type) {
  const auto found = std::ranges::find(st_items, type, &st_Item::type);
  return found == st_items.end() ? nullptr : &*found;
}

void st_Run(const st_Item& item, Body& body) {
  st_Errors errors = item.find(body, item.threshold.value_or(ModelTolerance(YX_MODEL_TOL_GAP)));
  for (Attribute* earlier : AttributesOf(body, item.type)) Delete(*earlier);
  for (st_Error& error : errors) {
    Attribute& attribute = AddAttribute(body, item.type);
    attribute.data = std::move(error.details);
    for (Element* culprit : error.culprits) Attach(*culprit, attribute);
  }
}

}  // namespace

bool brep::Crosses(const Loop& loop, double threshold) {
  return loop.face && st_Traced(*loop.face) && st_Crosses(loop, Domain(loop.face->geometry()), threshold);
}

long ck_InitControlData2(long) {
  for (st_Item& item : st_items) {
    item.on = false;
    item.threshold.reset();
  }
  st_savedBody.reset();
  return kOk;
}

long ck_SetSavedBodyFile(long item, const char* path) {
  if (item != YX_CHECK_INVALID_FACE) return kBadArgument;
  return Attempt([&] {
    st_savedBody = path ? std::optional<std::string>(path) : std::nullopt;
    return kOk;
  });
}

long ck_SetCheckSwitch(long item, long on) {
  st_Item* known = st_FindItem(item);
  return known ? Give(&known->on, on != 0) : kBadArgument;
}

long ck_SetThresholdDouble(long item, double threshold) {
  st_Item* known = st_FindItem(item);
  return known && known->hasThreshold && threshold >= 0 ? Give(&known->threshold, threshold) : kBadArgument;
}

long ck_CheckBody(_YX_BODY* body) {
  Body* checked = As<Body>(body);
  if (!checked) return kBadHandle;
  try {
    return Attempt([&] {
      for (const st_Item& item : st_items) {
        if (item.on) st_Run(item, *checked);
      }
      return kOk;
    });
  } catch (const Stopped&) {
    // The item that it stopped in keeps the marks that it had.
    return kFailed;
  }
}

long ck_GetErrorInfoEdgeSurfaceGap(const _YX_ATTR* error, _YX_EDGE** edge, _YX_FACE** face, double* gap,
                                   double* parameter, double* edgePoint, double* surfacePoint) {
  const st_SurfaceGap* found = DataOf<st_SurfaceGap>(error);
  if (!found) return kBadHandle;
  Give(edge, found->edge);
  Give(face, found->face);
  Give(gap, found->gap.foot.distance);
  Give(parameter, found->gap.t);
  if (edgePoint) found->edgePoint.CopyTo(edgePoint);
  if (surfacePoint) found->gap.foot.point.CopyTo(surfacePoint);
  return kOk;
}
