// A face surface laid out in uniform knot spans of about a given width.

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/kernel_helpers/RowInterpolation.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaGeomUtil");
constexpr int kCubicOrder = 4;

/// The number of spans of about `width` along a boundary of this length: rounded, and never 0, so that a face
/// narrower than half the width still gets one span.
long st_SpanCount(double length, double width) { return std::max(1L, static_cast<long>(length / width + 0.5)); }

/// The clamped cubic knot vector with the inner parameters as simple knots.
std::vector<double> st_ClampedKnots(const std::vector<double>& parameters) {
  std::vector<double> knots(4, 0.0);
  knots.insert(knots.end(), parameters.begin() + 1, parameters.end() - 1);
  knots.insert(knots.end(), 4, 1.0);
  return knots;
}

}  // namespace

long IgaGeomUtil::ModifyFaceSurfacePatchWidth(const double* const tolerances, _YX_FACE* face, double width) {
  return kLog.Guarded("IgaGeomUtil::ModifyFaceSurfacePatchWidth", mhns::kUnexpectedException, [&]() -> long {
    if (!(width > 0)) return kLog.Error("width <= 0", 1);
    _nf_surf* surface = nullptr;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) return 10;

    // Boundaries 3 and 4 run along u, 1 and 2 along v.
    std::array<double, 5> lengths{};
    for (int side = 1; side <= 4; ++side) {
      tbx::TbmAutoNwCurvPtr boundary;
      int isPole = 0;
      if (nfEdgeCv(surface, side, boundary.Out(), &isPole) != 0 || !boundary) return 10;
      if (nwLenNbs(tolerances, 0.0, 1.0, boundary.Get(), &lengths[side]) != 0) return 11;
    }
    const long nu = st_SpanCount(std::max(lengths[3], lengths[4]), width);
    const long nv = st_SpanCount(std::max(lengths[1], lengths[2]), width);
    const std::vector<double> u = mhns::UniformParameters(nu);
    const std::vector<double> v = mhns::UniformParameters(nv);

    // The old surface on the grid of span ends, u outer.
    std::vector<std::vector<Vec3>> grid(nu + 1, std::vector<Vec3>(nv + 1));
    for (long i = 0; i <= nu; ++i) {
      for (long j = 0; j <= nv; ++j) {
        if (yx_sfvect(tolerances, 0, u[i], v[j], surface, grid[i][j]) != 0) return 21;
      }
    }

    // Along u through each column of the grid, then along v through each row of the control points found.
    std::vector<std::vector<Vec3>> alongU(nv + 1);
    std::vector<Vec3> column(nu + 1);
    for (long j = 0; j <= nv; ++j) {
      for (long i = 0; i <= nu; ++i) column[i] = grid[i][j];
      if (const long code = mhns::InterpolateRow(kLog, tolerances, column, u.data(), alongU[j])) return 20 + code;
    }
    std::vector<double> net;
    net.reserve(4 * (nu + 3) * (nv + 3));
    std::vector<Vec3> row(nv + 1), controls;
    for (long k = 0; k < nu + 3; ++k) {
      for (long j = 0; j <= nv; ++j) row[j] = alongU[j][k];
      if (const long code = mhns::InterpolateRow(kLog, tolerances, row, v.data(), controls)) return 30 + code;
      for (const Vec3& point : controls) net.insert(net.end(), {point.x, point.y, point.z, 1.0});
    }

    const std::vector<double> knotsU = st_ClampedKnots(u), knotsV = st_ClampedKnots(v);
    tbx::TbmAutoNfSurfPtr replacement;
    if (const long code = nfStNURB(kCubicOrder, kCubicOrder, static_cast<int>(nu + 3), static_cast<int>(nv + 3),
                                   net.data(), knotsU.data(), knotsV.data(), replacement.Out())) {
      return kLog.FailedWith(code, "nfStNURB"), 10L;
    }

    _YX_TSUR* tsur = nullptr;
    _YX_SURFACE* kernelSurface = nullptr;
    yx_GetFaceTSur(face, &tsur);
    yx_GetTSurSurface(tsur, &kernelSurface);
    if (yx_UpdateSurfGeometry(kernelSurface, replacement.Get()) != 0) return 30;
    return 0L;
  });
}
