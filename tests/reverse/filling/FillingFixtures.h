#pragma once

// Curves, reference surfaces and measures for the tests of the filling surfaces.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/ModelFile.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"

namespace filltest {

using CurvePtr = std::unique_ptr<_nw_curv>;
using SurfacePtr = std::unique_ptr<_nf_surf>;

/// Writes the faces as a model file where the environment asks for one, for a look with other programs.
inline void KeepModel(const std::vector<_YX_FACE*>& faces, const char* name) {
  const char* folder = std::getenv("MH_KEEP_MODELS");
  if (folder == nullptr) return;
  std::vector<const void*> elements(faces.begin(), faces.end());
  yx_WriteEntitiesToWNF(static_cast<long>(elements.size()), elements.data(),
                        (std::string(folder) + "/" + name + ".step").c_str());
}

inline const double* Tolerances() { return kKernelTolerances.data(); }

/// The cubic through `count` + 1 points of a path at equal steps of its parameter over [0, 1], with `count` spans.
inline CurvePtr CubicThrough(const std::function<Vec3(double)>& path, int count) {
  std::vector<Vec3> points;
  std::vector<double> parameters;
  for (int k = 0; k <= count; ++k) {
    parameters.push_back(static_cast<double>(k) / count);
    points.push_back(path(parameters.back()));
  }
  Vec3 start{}, end{};
  if (gm_CalcBesselTangentsFromPassingPoints(count + 1, points.data(), parameters.data(), start, end) != 0) return {};
  _nw_curv* curve = nullptr;
  if (ZarGeomUtil::mcCrNbCv(Tolerances(), count + 1, points.data(), parameters.data(), start, end, &curve) != 0) {
    return {};
  }
  return CurvePtr(curve);
}

/// The same curve with its control points scaled about the origin.
inline CurvePtr Scaled(const _nw_curv& curve, double factor) {
  std::vector<nurbs::Weighted> points = curve.controlPoints();
  for (nurbs::Weighted& point : points) point = nurbs::Weighted::From(factor * point.point());
  return std::make_unique<_nw_curv>(curve.basis(), points);
}

inline CurvePtr Reversed(const _nw_curv& curve) {
  _nw_curv* reversed = nullptr;
  nwRevNbs(&curve, &reversed);
  return CurvePtr(reversed);
}

/// The sphere about the origin as the zero set of the distance from it.
class Sphere : public MhImplicitSurface {
 public:
  explicit Sphere(double radius) : m_radius(radius) {}
  double eval(double x, double y, double z) const override { return std::sqrt(x * x + y * y + z * z) - m_radius; }

 private:
  double m_radius;
};

inline Vec3 PointAt(const _nf_surf& surface, double u, double v) {
  Vec3 point;
  yx_sfvect(Tolerances(), 0, u, v, &surface, point);
  return point;
}

inline Vec3 NormalAt(const _nf_surf& surface, double u, double v) {
  Vec3 point, du, dv;
  yx_sfvect(Tolerances(), 3, u, v, &surface, point, du, dv);
  return Normalized(Cross(du, dv));
}

/// The distance from a point to a curve.
inline double DistanceToCurve(const _nw_curv& curve, const Vec3& point) {
  double t = 0, distance = 0;
  yx_cvprp0(Tolerances(), Tolerances()[2], &curve, point, &t, nullptr, &distance);
  return distance;
}

/// The distinct inner knots of a surface in one direction (0 for u).
inline std::vector<double> InnerBreaks(const _nf_surf& surface, int direction) {
  std::vector<double> breaks = surface.basis(direction == 0 ? nurbs::kU : nurbs::kV).Breaks();
  return {breaks.begin() + 1, breaks.end() - 1};
}

}  // namespace filltest
