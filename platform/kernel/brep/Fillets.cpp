#include "kernel/Fillets.h"

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/FaceMesh.h"
#include "kernel/brep/FilletRemoval.h"
#include "kernel/brep/Outline.h"
#include "vector/Angle.h"

using namespace brep;

namespace {

struct st_Switches {
  bool checkDisplacement = true;
  double maxDegrees = 180;
  long convexity = 0;
};
constinit st_Switches st_switches;

struct st_Fillet {
  double radius;
  double angle;
  bool convex;
};

/// The larger principal curvature over a face.
struct st_Bending {
  double area = 0;
  double mean = 0;
  nurbs::Interval range = {HUGE_VAL, -HUGE_VAL};
};

st_Bending st_MeasureBending(Face& face, const Domain& domain) {
  constexpr double kRelativeChord = 1e-3;
  constexpr double kSamplingDegrees = 10;
  const double chord = kRelativeChord * domain.size();
  const FaceMesh mesh = MeshFaces(std::array{&face}, {chord, ToRadians(kSamplingDegrees), chord}).front();

  st_Bending bending;
  for (const auto& [a, b, c] : mesh.triangles) {
    const std::array corners = {mesh.nodes[a], mesh.nodes[b], mesh.nodes[c]};
    const Vec2 centre = (corners[0].uv + corners[1].uv + corners[2].uv) / 3;
    const double area = Length(Cross(corners[1].point - corners[0].point, corners[2].point - corners[0].point)) / 2;
    const double curvature = nurbs::CurvatureAt(domain.surface(), domain.Wrapped(centre)).largest;
    bending.area += area;
    bending.mean += area * curvature;
    bending.range = {std::min(bending.range.first, curvature), std::max(bending.range.last, curvature)};
  }
  if (bending.area > 0) bending.mean /= bending.area;
  return bending;
}

constexpr std::array kEdgeStations = {0.1, 0.3, 0.5, 0.7, 0.9};

bool st_RunsAlongSpine(const Use& use, const Domain& domain, double maxAngle) {
  // Euler: the normal curvature at an angle from a principal direction differs from it by the squared sine's share.
  const double share = std::pow(std::sin(maxAngle), 2);
  return std::ranges::all_of(kEdgeStations, [&](double t) {
    const Vec2 uv = domain.Wrapped(UvOf(use.uv->PointAt(t)));
    const nurbs::Curvature k = nurbs::CurvatureAt(domain.surface(), uv, use.edge->geometry().Evaluate(t, 1).first);
    return std::abs(k.along - k.smallest) <= share * std::abs(k.largest - k.smallest);
  });
}

bool st_HasTangentNeighbour(const Use& use, const Domain& domain, double maxAngle) {
  return std::ranges::any_of(use.edge->uses, [&](const Use* other) {
    if (!other->face() || other->face() == use.face()) return false;
    Trace(*other->face());
    const Domain otherDomain(other->face()->geometry());
    // Faces that run along their edge the same way have opposite normals.
    const double sense = other->reversed() == use.reversed() ? -1 : 1;
    return std::ranges::all_of(kEdgeStations, [&](double t) {
      const Vec3 normal = domain.NormalAt(UvOf(use.uv->PointAt(t)));
      return Angle(normal, sense * otherDomain.NormalAt(UvOf(other->uv->PointAt(t)))) <= maxAngle;
    });
  });
}

/// The mean length of the two sides along which the face rolls off its neighbours; 0 when it has not two.
double st_SpineLength(const Face& face, const Domain& domain, double sideAngle, double tangencyAngle) {
  std::vector<DirectedEdge> sides;
  double length = 0;
  for (const Use* use : UsesOf(face)) {
    if (use->edge->degenerate() || !st_RunsAlongSpine(*use, domain, sideAngle)) continue;
    if (!st_HasTangentNeighbour(*use, domain, tangencyAngle)) continue;
    sides.push_back({use->edge, use->reversed()});
    length += nurbs::ArcLength(use->edge->geometry());
  }
  return Chains(sides, AtClosure::Stop).size() >= 2 ? length / 2 : 0;
}

bool st_PassesSwitches(const st_Fillet& fillet, double radiusDeviation) {
  if (st_switches.maxDegrees >= 0 && fillet.angle > ToRadians(st_switches.maxDegrees)) return false;
  if (st_switches.convexity != 0 && (st_switches.convexity > 0) != fillet.convex) return false;
  const double displacement = radiusDeviation * (1 - std::cos(fillet.angle / 2));
  return !st_switches.checkDisplacement || displacement <= ModelTolerance(YX_MODEL_TOL_GAP);
}

std::optional<st_Fillet> st_Recognise(Face& face, double radiusSpread, double sideAngle, double tangencyAngle) {
  // A face with a radius of this many times its size is flat.
  constexpr double kFlatRadius = 1e3;
  const Domain domain(face.geometry());
  const st_Bending bending = st_MeasureBending(face, domain);
  const bool bendsOneWay = bending.range.first * bending.range.last > 0;
  if (!bendsOneWay || std::abs(bending.mean) * kFlatRadius * domain.size() < 1) return std::nullopt;

  const double radius = 1 / std::abs(bending.mean);
  const auto deviationAt = [&](double curvature) { return std::abs(1 / std::abs(curvature) - radius); };
  const double deviation = std::max(deviationAt(bending.range.first), deviationAt(bending.range.last));
  if (deviation > radiusSpread * radius) return std::nullopt;

  const double spine = st_SpineLength(face, domain, sideAngle, tangencyAngle);
  if (spine == 0) return std::nullopt;

  const st_Fillet fillet = {radius, bending.area / spine / radius, (bending.mean < 0) != face.insideOut()};
  return st_PassesSwitches(fillet, deviation) ? std::optional(fillet) : std::nullopt;
}

long st_Mark(long count, _YX_FACE* const* faces, long type, _YX_ATTR** attribute) {
  const auto members = AllAs<Face>(count, faces);
  if (!members || members->empty()) return kBadHandle;
  Attribute& mark = AddAttribute(*members->front()->body, type);
  for (Face* face : *members) Attach(*face, mark);
  return Give(attribute, &mark);
}

double st_RadiusOf(Face& face) {
  const Attribute* recognised = FindAttribute(face, YX_ATTR_FILLET_FACE);
  const st_Fillet* fillet = recognised ? std::any_cast<st_Fillet>(&recognised->data) : nullptr;
  return fillet ? fillet->radius : 1 / std::abs(st_MeasureBending(face, Domain(face.geometry())).mean);
}

std::vector<Face*> st_FilletsToRemove(const std::vector<Face*>& faces, double maxRadius) {
  OrderedSet<Face> unwanted;
  for (Face* face : faces) {
    if (!FindAttribute(*face, YX_ATTR_FILLET) || st_RadiusOf(*face) > maxRadius) continue;
    unwanted.Add(face);
    for (Face* neighbour : NeighboursOf(*face)) {
      if (FindAttribute(*neighbour, YX_ATTR_FILLET_CORNER)) unwanted.Add(neighbour);
    }
  }
  return unwanted.list();
}

void st_DeleteEmptyMarks(Body& body) {
  for (const long type : {YX_ATTR_FILLET_FACE, YX_ATTR_FILLET, YX_ATTR_FILLET_CORNER}) {
    for (Attribute* mark : AttributesOf(body, type)) {
      if (mark->members.empty()) Delete(*mark);
    }
  }
}

}  // namespace

long sp_SetSwitch2CheckMaxDisplacementFromOrg(long on) { return Give(&st_switches.checkDisplacement, on != 0); }

long sp_SetTolMaxCenterAngle4Detection(double degrees) {
  return std::isnan(degrees) ? kBadArgument : Give(&st_switches.maxDegrees, degrees);
}

long sp_SetRestrictedConvexityFlag(long convexity) { return Give(&st_switches.convexity, convexity); }

long sp_PresumeFaceToBeFillet(_YX_FACE* face, double radiusSpread, double sideDegrees, double tangencyDegrees,
                              long* found, double* radius, double* angle, long* convex) {
  Face* candidate = As<Face>(face);
  if (!candidate) return kBadHandle;
  if (!found || !(radiusSpread >= 0 && sideDegrees >= 0 && tangencyDegrees >= 0)) return kBadArgument;
  return Attempt([&] {
    const auto fillet = st_Recognise(*candidate, radiusSpread, ToRadians(sideDegrees), ToRadians(tangencyDegrees));
    if (Attribute* earlier = FindAttribute(*candidate, YX_ATTR_FILLET_FACE)) Delete(*earlier);
    *found = fillet.has_value();
    if (!fillet) return kOk;
    Attribute& attribute = AddAttribute(*candidate->body, YX_ATTR_FILLET_FACE);
    attribute.data = *fillet;
    Attach(*candidate, attribute);
    return sp_GetInfoFilletFaceAttr(attribute.handle(), nullptr, radius, angle, convex);
  });
}

long sp_GetRelatedFilletFaceAttr(const _YX_FACE* face, _YX_ATTR** attribute) {
  return Query<Face>(face, attribute, [](const Face& marked) { return FindAttribute(marked, YX_ATTR_FILLET_FACE); });
}

long sp_GetInfoFilletFaceAttr(const _YX_ATTR* attribute, _YX_FACE** face, double* radius, double* angle, long* convex) {
  const st_Fillet* fillet = DataOf<st_Fillet>(attribute);
  if (!fillet) return kBadHandle;
  const std::list<Element*>& members = As<Attribute>(attribute)->members;
  Give(face, As<Face>(members.empty() ? nullptr : members.front()->header));
  Give(radius, fillet->radius);
  Give(angle, fillet->angle);
  return Give(convex, fillet->convex);
}

long sp_RemoveFilletFaceAttr(double, _YX_ATTR** attribute) {
  return attribute && AsAttribute(*attribute, YX_ATTR_FILLET_FACE) ? DeleteAndClear<Attribute>(attribute) : kBadHandle;
}

long sp_CreateFilletAttr(long count, _YX_FACE* const* faces, _YX_ATTR** attribute) {
  return st_Mark(count, faces, YX_ATTR_FILLET, attribute);
}

long sp_CreateFilletCornerAttr(_YX_FACE* face, _YX_ATTR** attribute) {
  return st_Mark(1, &face, YX_ATTR_FILLET_CORNER, attribute);
}

long sp_RemoveFilletFaceInBody2(_YX_BODY* body, double, double maxRadius, double, long, long) {
  Body* owner = As<Body>(body);
  if (!owner) return kBadHandle;
  if (std::isnan(maxRadius)) return kBadArgument;

  bool removed = false;
  bool failed = false;
  for (const std::vector<Face*>& shell : ConnectedGroups(owner->all<Face>().Pointers())) {
    failed |= kOk != Attempt([&] {
                const std::vector<Face*> unwanted = st_FilletsToRemove(shell, maxRadius);
                if (unwanted.empty()) return kOk;
                if (!BorderOf(shell).empty() || !RemoveFaces(shell, unwanted)) return kFailed;
                removed = true;
                return kOk;
              });
  }
  if (removed) st_DeleteEmptyMarks(*owner);
  return failed && !removed ? kFailed : kOk;
}
