#include "IgaDeviation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tessellation.h"
#include "kernel/Tolerance.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/Surface.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"

namespace host {
namespace {

/// Samples along each parameter of a surface when its deviation is measured.
constexpr int kDeviationSamples = 12;
/// The largest turn in degrees along a side of the triangles whose points are measured.
constexpr double kDeviationDegrees = 20.0;
/// Each triangle of a new face is sampled at the points of this many steps along each of its sides and across it,
/// corners aside: a surface that sags between its edges can be spanned by a single triangle.
constexpr int kTriangleSteps = 4;

std::vector<_YX_FACE*> st_FacesOf(_YX_BODY* body) {
  KernelArray<void*> elements;
  yx_GetAllElement(body, YX_ALL_FACE, elements.countOut(), elements.out());
  std::vector<_YX_FACE*> faces;
  for (void* element : elements) faces.push_back(static_cast<_YX_FACE*>(element));
  return faces;
}

/// The points of a tessellation of each face, and with `inside` those within its triangles too, on its surface; none
/// for any face where the tessellation fails.
std::vector<std::vector<Vec3>> st_PointsOnFaces(const std::vector<_YX_FACE*>& faces, double chord, bool inside) {
  std::vector<long> pointCounts, triangleCounts;
  std::vector<std::vector<ov_TzTessPoint>> points;
  std::vector<std::vector<ov_TzTessVec>> normals;
  std::vector<std::vector<ov_TzTessUVPnt>> parameters;
  std::vector<std::vector<ov_TzTessPolygon>> triangles;
  std::vector<std::vector<Vec3>> onFaces(faces.size());
  if (!ZarGeomUtil::TessellateFaces(chord, kDeviationDegrees, faces, pointCounts, points, normals, parameters,
                                    triangleCounts, triangles) ||
      points.size() != faces.size() || parameters.size() != faces.size() || triangles.size() != faces.size())
    return onFaces;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    for (const ov_TzTessPoint& point : points[k]) onFaces[k].push_back({point.x, point.y, point.z});
    _nf_surf* surface = nullptr;
    if (!inside || yx_GetFaceSurfGeometryPtr(faces[k], &surface) != 0 || !surface) continue;
    for (const ov_TzTessPolygon& triangle : triangles[k]) {
      Vec2 corners[3];
      for (int c = 0; c < 3; ++c) {
        const ov_TzTessUVPnt& uv = parameters[k].at(static_cast<std::size_t>(triangle.index[c]));
        corners[c] = {uv.u, uv.v};
      }
      for (int i = 0; i <= kTriangleSteps; ++i) {
        for (int j = 0; i + j <= kTriangleSteps; ++j) {
          const int rest = kTriangleSteps - i - j;
          if (i == kTriangleSteps || j == kTriangleSteps || rest == kTriangleSteps) continue;
          const Vec2 uv = (static_cast<double>(i) * corners[0] + static_cast<double>(j) * corners[1] +
                           static_cast<double>(rest) * corners[2]) /
                          static_cast<double>(kTriangleSteps);
          onFaces[k].push_back(surface->PointAt(uv));
        }
      }
    }
  }
  return onFaces;
}

double st_DistanceTo(const _nf_surf* onto, const Vec3& point) {
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  return nfSfPrp0(onto, point, foot, &u, &v, &distance) <= 0 ? distance : HUGE_VAL;
}

/// From a grid of each new surface to the old surface of its face, and from the points of each old face to the
/// nearest of the new surfaces of its pieces, or of the pieces cut at a T-joint.
double st_BetweenOldAndNewSurfaces(const std::vector<_YX_FACE*>& faces, const std::map<long, OldFace>& old,
                                   const std::map<long, long>& origins, const std::function<void()>& poll) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  double largest = 0;
  std::map<long, std::vector<const _nf_surf*>> piecesOf;
  // Each with the box of its control points, which holds it: a point is measured only to those whose box comes nearer
  // than the nearest surface so far, since there are as many of them as the T-joints cut.
  std::vector<std::pair<const _nf_surf*, Box3>> unplaced;
  for (_YX_FACE* face : faces) {
    poll();
    long index = -1;
    _nf_surf* surface = nullptr;
    if (yx_getidx(face, &index) != 0 || yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) continue;
    const auto origin = origins.find(index);
    const long oldIndex = origin == origins.end() ? index : origin->second;
    const auto before = old.find(oldIndex);
    if (before == old.end()) unplaced.emplace_back(surface, nurbs::BoxOf(surface->controlPoints()));
    if (before == old.end() || !before->second.surface) continue;
    piecesOf[oldIndex].push_back(surface);
    for (int i = 0; i <= kDeviationSamples; ++i) {
      for (int j = 0; j <= kDeviationSamples; ++j) {
        Vec3 point{};
        const double s = static_cast<double>(i) / kDeviationSamples, t = static_cast<double>(j) / kDeviationSamples;
        if (yx_sfvect(tolerances, 0, s, t, surface, point) == 0)
          largest = std::max(largest, st_DistanceTo(before->second.surface.Get(), point));
      }
    }
  }
  for (const auto& [oldIndex, surfaces] : piecesOf) {
    poll();
    for (const Vec3& point : old.at(oldIndex).points) {
      double nearest = HUGE_VAL;
      for (const _nf_surf* surface : surfaces) nearest = std::min(nearest, st_DistanceTo(surface, point));
      if (nearest > tolerances[0]) {
        for (const auto& [surface, box] : unplaced) {
          if (box.SquaredDistanceTo(point) < nearest * nearest)
            nearest = std::min(nearest, st_DistanceTo(surface, point));
        }
      }
      if (nearest < HUGE_VAL) largest = std::max(largest, nearest);
    }
  }
  return largest;
}

/// From points of each new face, within its triangles too, to the nearest old face: each point is measured to the old
/// faces in the order of their boxes, until the next box lies farther than the nearest face so far.
double st_FromNewFacesToOld(const std::vector<_YX_FACE*>& faces, const std::map<long, OldFace>& old, double chord,
                            const std::function<void()>& poll) {
  double largest = 0;
  std::vector<std::pair<double, const _nf_surf*>> byBox;
  for (const std::vector<Vec3>& points : st_PointsOnFaces(faces, chord, true)) {
    poll();
    for (const Vec3& point : points) {
      byBox.clear();
      for (const auto& [index, face] : old) {
        if (face.surface) byBox.emplace_back(face.box.SquaredDistanceTo(point), face.surface.Get());
      }
      std::ranges::sort(byBox, {}, &std::pair<double, const _nf_surf*>::first);
      double nearest = HUGE_VAL;
      for (const auto& [squaredDistance, surface] : byBox) {
        if (squaredDistance >= nearest * nearest) break;
        nearest = std::min(nearest, st_DistanceTo(surface, point));
      }
      if (nearest < HUGE_VAL) largest = std::max(largest, nearest);
    }
  }
  return largest;
}

}  // namespace

std::map<long, OldFace> OldFacesOf(_YX_BODY* body, double chord) {
  const std::vector<_YX_FACE*> faces = st_FacesOf(body);
  const std::vector<std::vector<Vec3>> points = st_PointsOnFaces(faces, chord, false);
  std::map<long, OldFace> old;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    long index = -1;
    _nf_surf* surface = nullptr;
    if (yx_getidx(faces[k], &index) != 0 || yx_GetFaceSurfGeometryPtr(faces[k], &surface) != 0 || !surface) continue;
    OldFace& face = old[index];
    nfCpyNbf(surface, face.surface.Out());
    face.points = points[k];
    for (const Vec3& point : face.points) face.box.Add(point);
    // Between its points, a face strays from their box by less than the chord height.
    face.box = face.box.empty() ? nurbs::BoxOf(surface->controlPoints()) : face.box.Inflated(chord);
  }
  return old;
}

double LargestDeviation(_YX_BODY* body, const std::map<long, OldFace>& old, const std::map<long, long>& origins,
                        double chord, const std::function<void()>& poll) {
  const std::vector<_YX_FACE*> faces = st_FacesOf(body);
  return std::max(st_BetweenOldAndNewSurfaces(faces, old, origins, poll),
                  st_FromNewFacesToOld(faces, old, chord, poll));
}

}  // namespace host
