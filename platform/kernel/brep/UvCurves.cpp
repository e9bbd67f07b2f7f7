#include "kernel/UvCurves.h"

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"
#include "kernel/brep/Outline.h"

using namespace brep;

namespace {

constexpr long kInParameterPlane = 1;
constexpr long kOnSurface = 2;

/// The integral of a function over [from, to] by Gauss's rule of three points on each of `steps` pieces.
template <class Function>
double st_Integral(double from, double to, int steps, Function function) {
  const double step = (to - from) / steps;
  const double offset = 0.5 * std::sqrt(0.6) * step;
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    const double middle = from + (i + 0.5) * step;
    sum += 5 * function(middle - offset) + 8 * function(middle) + 5 * function(middle + offset);
  }
  return sum * step / 18;
}

/// By Green's theorem: the sum, along the outline, of the strips between it and a side of the domain.
double st_SignedArea(const Loop& loop, long mode) {
  constexpr double kStepsPerUnit = 8;
  const auto stepsOver = [&](double length) { return 1 + static_cast<int>(kStepsPerUnit * std::abs(length)); };
  const Domain domain(loop.face->geometry());
  const auto density = [&](const Vec2& uv) {
    if (mode == kInParameterPlane) return 1.0;
    const nurbs::SurfacePoint point = domain.surface().Evaluate(domain.Wrapped(uv), 1);
    return Length(Cross(point.du, point.dv));
  };

  // A loop that goes round the surface does not come back in the plane, so the strips must lie across its way.
  const Vec2 winding = WindingOf(loop, domain);
  const nurbs::Direction along = winding.y != 0 ? nurbs::kV : nurbs::kU;
  const nurbs::Direction across = nurbs::Other(along);
  Outline outline = OutlineOf(loop);
  if (outline.empty()) return 0;
  outline.push_back(outline.front() + winding);
  // Short strips are more exact, but rings round the surface only add up if all start from the same side.
  const double base = winding == Vec2{0, 0} ? outline.front()[across] : 0;

  double area = 0;
  for (std::size_t i = 1; i < outline.size(); ++i) {
    const Vec2 step = outline[i] - outline[i - 1];
    area += step[along] * st_Integral(0, 1, stepsOver(Length(step)), [&](double t) {
              Vec2 uv = outline[i - 1] + t * step;
              const double end = uv[across];
              return st_Integral(base, end, stepsOver(end - base), [&](double value) {
                uv[across] = value;
                return density(uv);
              });
            });
  }
  return along == nurbs::kU ? -area : area;
}

/// Loops may touch, so the points of one are asked for a majority.
bool st_Encloses(const Outline& outer, const Outline& inner) {
  constexpr std::size_t kVoters = 9;
  long votes = 0;
  for (std::size_t i = 0; i < kVoters && !inner.empty(); ++i) {
    const std::size_t at = i * inner.size() / kVoters;
    votes += SideOf(outer, 0.5 * (inner[at] + inner[(at + 1) % inner.size()]));
  }
  return votes < 0;
}

void st_Classify(const Face& face) {
  std::vector<Outline> outlines;
  for (const Loop* loop : face.loops) outlines.push_back(OutlineOf(*loop));
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    const auto encloses = [&](const Outline& other) {
      return &other != &outlines[i] && st_Encloses(other, outlines[i]);
    };
    face.loops[i]->kind = std::ranges::count_if(outlines, encloses) % 2 == 0 ? YX_LOOP_OUTER : YX_LOOP_INNER;
  }
}

/// Runs a step on a face whose uv curves are up to date.
template <class Step>
long st_OnTracedFace(Face* face, Step step) {
  if (!face) return kBadHandle;
  return Attempt([&] {
    Trace(*face);
    return step(*face);
  });
}

template <class Step>
long st_OnTracedLoop(const _YX_LOOP* handle, Step step) {
  const Loop* loop = As<Loop>(handle);
  return st_OnTracedFace(loop ? loop->face : nullptr, [&](const Face&) { return step(*loop); });
}

/// Also tries the repetitions of the point beyond a seam, where the polygon reaches that far.
long st_SideOnSurface(const Outline& polygon, const Vec2& uv, const Loop& loop) {
  return loop.face ? SideOnSurface(polygon, uv, loop.face->geometry()) : SideOf(polygon, uv);
}

/// Traces a face to the tolerance, or to the kernel's point tolerance where that is larger. @return kFailed when
/// stopped.
long st_TraceWithin(_YX_FACE* face, double tolerance, const std::function<bool()>& stopWanted,
                    FeetThatJump feetThatJump = FeetThatJump::kFail) {
  const Face* traced = As<Face>(face);
  if (!traced) return kBadHandle;
  if (!(tolerance >= 0)) return kBadArgument;
  return Attempt([&] {
    try {
      Trace(*traced, std::max(tolerance, kKernelTolerances[YX_TOL_POINT]), stopWanted, feetThatJump);
    } catch (const Stopped&) {
      return kFailed;
    }
    return kOk;
  });
}

}  // namespace

long yx_CreateUVCurveOnFace(const double*, double tolerance, _YX_FACE* face) {
  return st_TraceWithin(face, tolerance, {});
}

long yx_CreateRoughUVCurveOnFace2(const double* tol, _YX_FACE* face, long) {
  return tol ? yx_CreateUVCurveOnFace(tol, tol[YX_TOL_APPROXIMATION], face) : kBadArgument;
}

long yx_stfcpu(_YX_FACE* face) { return yx_CreateRoughUVCurveOnFace2(kKernelTolerances.data(), face, 0); }

long yx_cluvfc(_YX_FACE* face) {
  return yx_CreateUVCurveOnFace(kKernelTolerances.data(), kKernelTolerances[YX_TOL_POINT], face);
}

long yx_GetUvcFileTolerance(const _nf_surf* surface, double* tolerance) {
  if (!surface || !tolerance) return kBadArgument;
  return Attempt([&] { return Give(tolerance, FileTolerance(Domain(*surface))); });
}

long yx_CompleteUvcConnectionInFace(_YX_FACE* face) {
  // Ends further apart than this in the parameter plane belong to the two sides of a seam.
  constexpr double kLargestJoin = 0.25;
  return st_OnTracedFace(As<Face>(face), [&](const Face& traced) {
    const Domain domain(traced.geometry());
    const double gapTolerance = ModelTolerance(YX_MODEL_TOL_GAP);
    const auto moveEnd = [](Use& use, bool atStart, const Vec2& uv) {
      std::vector<nurbs::Weighted> points = use.uv->controlPoints();
      nurbs::Weighted& end = atStart ? points.front() : points.back();
      end = nurbs::Weighted::From({uv.x, uv.y, 0}, end.w);
      nurbs::Basis basis = use.uv->basis();
      use.uv.emplace(std::move(basis), std::move(points));
    };
    long result = kOk;
    for (const Loop* loop : traced.loops) {
      const std::vector<Use*> uses(loop->uses.begin(), loop->uses.end());
      for (std::size_t i = 0; i < uses.size(); ++i) {
        Use& before = *uses[i];
        Use& after = *uses[(i + 1) % uses.size()];
        const Vec2 end = EndUv(before);
        const Vec2 start = StartUv(after);
        if (end == start || Distance(end, start) > kLargestJoin) continue;
        if (Distance(domain.PointAt(end), domain.PointAt(start)) > gapTolerance) {
          result = kFailed;
          continue;
        }
        const Vec2 middle = 0.5 * (end + start);
        moveEnd(before, before.reversed(), middle);
        moveEnd(after, !after.reversed(), middle);
      }
    }
    return result;
  });
}

long yx_GetUvc2DCurveGeometryPtr(const _YX_UVC* use, long* status, _nw_curv** geometry) {
  Use* owner = As<Use>(use);
  if (!owner) return kBadHandle;
  const bool precise = owner->loop && owner->loop->tracedWithin;
  Give(status, precise ? YX_UV_PRECISE : owner->uv ? YX_UV_ROUGH : YX_UV_NONE);
  return Give(geometry, owner->uv ? &*owner->uv : nullptr);
}

long yx_GetUvcBndFlag(_YX_UVC* use, long* flag) {
  const Use* owner = As<Use>(use);
  if (owner && owner->face()) {
    if (const long result = yx_stfcpu(owner->face()->handle())) return result;
  }
  return Query<Use>(use, flag, &Use::boundaryFlag);
}

long yx_CheckFaceEnclosesRegion(_YX_FACE* face, long* encloses) {
  if (!encloses) return kBadArgument;
  return st_OnTracedFace(As<Face>(face), [&](const Face& traced) {
    const Domain domain(traced.geometry());
    Vec2 winding = {0, 0};
    for (const Loop* loop : traced.loops) winding = winding + WindingOf(*loop, domain);
    // A pole closes the surface off, and a loop round it encloses the cap up to it.
    return Give(encloses, domain.hasPole() || winding == Vec2{0, 0} ? 1L : 0L);
  });
}

long yx_cllpar(long mode, _YX_LOOP* loop, double* area) {
  if (!area || (mode != kInParameterPlane && mode != kOnSurface)) return kBadArgument;
  return st_OnTracedLoop(loop, [&](const Loop& traced) { return Give(area, st_SignedArea(traced, mode)); });
}

long yx_CreatePolylineFromLoop(long, _YX_LOOP* loop, long* count, _nw_curv*** polylines) {
  ClearList(count, polylines);
  if (!count || !polylines) return kBadArgument;
  return st_OnTracedLoop(loop, [&](const Loop& traced) {
    std::vector<nurbs::Weighted> corners;
    for (const Vec2& uv : OutlineOf(traced)) corners.push_back({uv.x, uv.y, 0, 1});
    if (corners.empty()) return kOk;
    corners.push_back(corners.front());
    std::vector<double> breaks;
    for (std::size_t i = 0; i < corners.size(); ++i) breaks.push_back(static_cast<double>(i));
    const nurbs::Basis basis = nurbs::Basis::FromBreaks(2, breaks).Rescaled({0, 1});
    return GiveList(count, polylines, std::array{new _nw_curv(basis, std::move(corners))});
  });
}

long yx_CheckLoopIncludeUVPnt2(const double* uv, _YX_LOOP* loop, long* side, const long* count,
                               _nw_curv** const* polylines) {
  if (!uv || !side || !std::isfinite(uv[0] + uv[1])) return kBadArgument;
  const Vec2 point = {uv[0], uv[1]};
  if (!count || !polylines || !*polylines) {
    return st_OnTracedLoop(
        loop, [&](const Loop& traced) { return Give(side, st_SideOnSurface(OutlineOf(traced), point, traced)); });
  }

  Outline polygon;
  for (long i = 0; i < *count; ++i) {
    if (!(*polylines)[i]) return kBadArgument;
    for (const nurbs::Weighted& corner : (*polylines)[i]->controlPoints()) polygon.push_back(UvOf(corner.point()));
  }
  return Query<Loop>(loop, side, [&](const Loop& owner) { return st_SideOnSurface(polygon, point, owner); });
}

long yx_ClassifyLoopsInFace(_YX_FACE* face, long* outerCount, long* innerCount, void*, void*) {
  return st_OnTracedFace(As<Face>(face), [&](const Face& traced) {
    st_Classify(traced);
    Give(outerCount, std::ranges::count(traced.loops, YX_LOOP_OUTER, &Loop::kind));
    return Give(innerCount, std::ranges::count(traced.loops, YX_LOOP_INNER, &Loop::kind));
  });
}

long yx_DivideFaceByLoops(_YX_FACE* face, long* count, _YX_FACE*** faces) {
  ClearList(count, faces);
  if (!count || !faces) return kBadArgument;
  return st_OnTracedFace(As<Face>(face), [&](Face& traced) {
    st_Classify(traced);
    std::vector<Outline> outlines;
    std::vector<double> areas;
    for (const Loop* loop : traced.loops) {
      outlines.push_back(OutlineOf(*loop));
      areas.push_back(std::abs(st_SignedArea(*loop, kInParameterPlane)));
    }
    // Each inner loop goes with the smallest outer loop round it.
    const std::vector<Loop*> loops = traced.loops;
    std::vector<long> ownerOf(loops.size(), -1);
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (loops[i]->kind == YX_LOOP_OUTER) {
        ownerOf[i] = static_cast<long>(i);
        continue;
      }
      for (std::size_t j = 0; j < loops.size(); ++j) {
        if (loops[j]->kind != YX_LOOP_OUTER || !st_Encloses(outlines[j], outlines[i])) continue;
        if (ownerOf[i] < 0 || areas[j] < areas[static_cast<std::size_t>(ownerOf[i])]) ownerOf[i] = static_cast<long>(j);
      }
    }
    std::vector<Face*> made;
    for (std::size_t j = 0; j < loops.size(); ++j) {
      if (loops[j]->kind != YX_LOOP_OUTER) continue;
      Face& part = AddFace(*traced.body, *traced.tsur);
      part.display = traced.display;
      for (const FaceUse* use : traced.shellUses) AddToShell(part, *use->shell, use->direction);
      for (std::size_t i = 0; i < loops.size(); ++i) {
        if (ownerOf[i] != static_cast<long>(j)) continue;
        Loop& moved = *loops[i];
        std::erase(traced.loops, &moved);
        moved.face = &part;
        part.loops.push_back(&moved);
        DropUvCurves(moved);
      }
      made.push_back(&part);
    }
    return GiveList(count, faces, made);
  });
}

long yx_AlignLoopAndSurfaceDirection(_YX_FACE* face, long mode) {
  constexpr long kReverseLoops = 1;
  constexpr long kFlipSurface = 2;
  if (mode != kReverseLoops && mode != kFlipSurface) return kBadArgument;
  return st_OnTracedFace(As<Face>(face), [&](Face& traced) {
    st_Classify(traced);
    const Domain domain(traced.geometry());
    std::vector<std::pair<Loop*, double>> areas;
    double largest = 0;
    for (Loop* loop : traced.loops) {
      // A ring round the surface has no inside to tell its sense by.
      if (WindingOf(*loop, domain) != Vec2{0, 0}) continue;
      const double area = areas.emplace_back(loop, st_SignedArea(*loop, kInParameterPlane)).second;
      if (loop->kind == YX_LOOP_OUTER && std::abs(area) > std::abs(largest)) largest = area;
    }

    const bool flip = mode == kFlipSurface && largest < 0;
    if (flip) SetGeometry(traced, nurbs::Transposed(traced.geometry()));
    for (const auto& [loop, area] : areas) {
      const bool counterClockwise = (area > 0) != flip;
      if (area != 0 && counterClockwise != (loop->kind == YX_LOOP_OUTER)) Reverse(*loop);
    }
    return kOk;
  });
}

long yx_GetUvcGeomStatus(const _YX_UVC* use, long* status) { return yx_GetUvc2DCurveGeometryPtr(use, status, nullptr); }

long yx_RemoveUvc2DGeometry(_YX_UVC* use) {
  Use* owner = As<Use>(use);
  if (!owner) return kBadHandle;
  owner->uv.reset();
  // The loop no longer has all its curves from one tracing.
  if (owner->loop) owner->loop->tracedWithin.reset();
  return kOk;
}

long yx_cluval2(long, long) {
  KernelArray<_YX_BODY*> bodies;
  if (const long result = yx_GetModelAllBody(yx_GetModel(), bodies.countOut(), bodies.out())) return result;
  for (_YX_BODY* body : bodies) {
    KernelArray<_YX_FACE*> faces;
    if (const long result = yx_GetAllElement(body, YX_ALL_FACE, faces.countOut(), faces.out())) return result;
    for (_YX_FACE* face : faces) {
      if (StopWanted()) return kFailed;
      const long result = st_TraceWithin(face, kKernelTolerances[YX_TOL_POINT], StopWanted);
      if (result == kOk) continue;
      // A face whose edges cannot be laid onto its surface that closely gets the curves that the writer of a file lays
      // instead, where one such face among hundreds failed the whole model: those within the writer's own tolerance
      // where that is wider, else within the approximation tolerance. The writer then lays none afresh, and the
      // model's curves, by which the gaps of its faces are measured, are those that its file holds.
      if (result != kBadGeometry) return result;
      long laid = kBadGeometry;
      if (const double written = FileTolerance(Domain(As<Face>(face)->geometry()));
          written > kKernelTolerances[YX_TOL_POINT])
        laid = st_TraceWithin(face, written, StopWanted);
      const double rough = kKernelTolerances[YX_TOL_APPROXIMATION];
      if (laid == kBadGeometry) laid = st_TraceWithin(face, rough, StopWanted);
      // Nor does the path of an edge's feet fit that where they jump about, and it goes straight across there. Such
      // curves stand for the approximation tolerance, which is what the writer asks of a face.
      if (laid == kBadGeometry) laid = st_TraceWithin(face, rough, StopWanted, FeetThatJump::kGoStraight);
      if (laid != kOk) return laid;
    }
  }
  return kOk;
}
