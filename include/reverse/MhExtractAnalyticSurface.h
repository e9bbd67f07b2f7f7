#pragma once

// Planes, cylinders, cones and spheres fitted to the oriented points of a region. A hypothesis is drawn from three
// random samples, the first one that passes its tests is refined (least squares for the plane, Levenberg-Marquardt for
// the others), measured against every point and, if it holds, handed out as an exact NURBS surface that carries its
// analytic record.
//
// The shared generator is seeded with a fixed key at the start of every extraction, so the same points give the same
// surface every time; extractions must therefore run one at a time.

#include <utility>
#include <vector>

#include "mh_export.h"
#include "vector/Vec3.h"

struct _nf_surf;

/// The common frame of the four kinds. The point set is referenced, not copied: it must outlive the extractor.
class MH_API MhExtractAnalyticSurface {
 public:
  using PointNormals = std::vector<std::pair<_fw_vec, _fw_vec>>;

  /// @param tolerance a point nearer than this to the surface lies on it
  /// @param errorRatioTolerance the share of the points that may lie farther away
  /// @param maxTolerance the farthest any single point may lie; 10 x `tolerance` when it is not greater than zero
  /// @param pointNormals each point with its unit normal, all on one side of the surface
  MhExtractAnalyticSurface(double tolerance, double errorRatioTolerance, double maxTolerance,
                           const PointNormals& pointNormals);
  MhExtractAnalyticSurface(const MhExtractAnalyticSurface&) = default;
  MhExtractAnalyticSurface& operator=(const MhExtractAnalyticSurface&) = delete;
  virtual ~MhExtractAnalyticSurface();

  /// Decides whether the points lie on a surface of this kind.
  /// On entry `*found` becomes false, `*surface` null and the error values -1.0. Once the surface has passed its
  /// tests, `*maxError` receives the largest distance of any point from it and `*outRatio` the share of points not
  /// nearer than the tolerance; then `*surface` receives a new surface, owned by the caller, and `*found` true.
  /// @param found, surface must not be null; `maxError` and `outRatio` may.
  /// @return false when a kernel call fails, and for some kinds when no surface fits; take the surface only when the
  ///   result and `*found` are both true.
  bool Extract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const;

 protected:
  virtual bool OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const = 0;

  double m_dTolerance;
  double m_dErrorRatioTol;
  double m_dMaxTolerance;
  const PointNormals* m_pPointNormals;
};

/// A plane, as a rectangle that covers the points' feet with a margin; its normal takes the side of the normals.
/// Finding none is no failure: the result is true with `*found` false.
class MH_API MhExtractPlane : public MhExtractAnalyticSurface {
 public:
  using MhExtractAnalyticSurface::MhExtractAnalyticSurface;
  MhExtractPlane(const MhExtractPlane&) = default;
  ~MhExtractPlane() override;

 protected:
  bool OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const override;
};

/// A full circular cylinder cut to the points' extent along its axis with a margin.
class MH_API MhExtractCylinder : public MhExtractAnalyticSurface {
 public:
  using MhExtractAnalyticSurface::MhExtractAnalyticSurface;
  MhExtractCylinder(const MhExtractCylinder&) = default;
  ~MhExtractCylinder() override;

 protected:
  bool OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const override;
};

/// One nappe of a circular cone with a half-angle from 10 to 80 degrees, cut to the points' extent along its axis with
/// a margin and never past the apex.
class MH_API MhExtractCone : public MhExtractAnalyticSurface {
 public:
  using MhExtractAnalyticSurface::MhExtractAnalyticSurface;
  MhExtractCone(const MhExtractCone&) = default;
  ~MhExtractCone() override;

 protected:
  bool OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const override;
};

/// A whole sphere in world axes. Needs 100 points or more, and normals that spread in two directions.
class MH_API MhExtractSphere : public MhExtractAnalyticSurface {
 public:
  using MhExtractAnalyticSurface::MhExtractAnalyticSurface;
  MhExtractSphere(const MhExtractSphere&) = default;
  ~MhExtractSphere() override;

 protected:
  bool OnExtract(bool* found, _nf_surf** surface, double* maxError, double* outRatio) const override;
};
