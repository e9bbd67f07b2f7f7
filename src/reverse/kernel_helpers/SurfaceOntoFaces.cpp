// Pulling the inside of a bicubic surface onto reference faces, with its four boundary curves kept.

#include <cmath>
#include <vector>

#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/RowInterpolation.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

constexpr int kCubicOrder = 4;
/// The control points of a cubic of a single span.
constexpr int kOneSpan = 4;

/// A copy with a knot in the middle of each direction that has a single span, so that it has an inner grid point.
/// @return 0, with `inserted` false and no copy where nothing was needed; -1 for a surface that is not bicubic; 1 to
///         4 when the kernel fails.
long st_InsertKnotTo1PatchSurf(const double* tolerances, const _nf_surf* surface, bool* inserted, _nf_surf** split) {
  *inserted = false;
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &countU, &countV)) {
    kLog.FailedWith(code, "nfGetInt");
    return 1;
  }
  if (orderU != kCubicOrder || orderV != kCubicOrder) return kLog.Error("degree != 3 : not supported", -1);
  if (countU != kOneSpan && countV != kOneSpan) return 0;
  tbx::TbmAutoNfSurfPtr copy;
  if (const long code = nfCpyNbf(surface, copy.Out())) {
    kLog.FailedWith(code, "nfCpyNbf");
    return 2;
  }
  for (const int direction : {1, 2}) {
    if ((direction == 1 ? countU : countV) != kOneSpan) continue;
    int multiplicity = 0;
    if (const long code = nfInsNt(tolerances, direction, 0.5, &multiplicity, copy.Get())) {
      kLog.FailedWith(code, "nfInsNt");
      return direction == 1 ? 3 : 4;
    }
  }
  *split = copy.Detach();
  *inserted = true;
  return 0;
}

/// The cubic through points with Bessel end tangents; its control points go into `controls`, x, y, z each.
/// @return 0, or `failureBase` + 1, 2, 3 when the tangents, the interpolation or the reading fails.
long st_InterpolateRow(const double* tolerances, const std::vector<Vec3>& points, const double* parameters,
                       long failureBase, std::vector<Vec3>& controls) {
  const long code = mhns::InterpolateRow(kLog, tolerances, points, parameters, controls);
  return code ? failureBase + code : 0;
}

}  // namespace

long ZarGeomUtil::ProjectInnerToRefSrf(const double* tolerances, const _nf_surf* surface,
                                       const std::vector<_YX_FACE*>& faces,
                                       const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                       const std::vector<FacePolyData>& prepared, long mode, double knotValue,
                                       _nf_surf** projected, long, const char*) {
  // The work surface: the input, or a copy of it with a knot in each direction of a single span.
  tbx::TbmAutoNfSurfPtr work;
  bool inserted = false;
  if (st_InsertKnotTo1PatchSurf(tolerances, surface, &inserted, work.Out()) != 0) {
    return kLog.Error("st_InsertKnotTo1PatchSurf", 1);
  }
  if (!inserted && nfCpyNbf(surface, work.Out()) != 0) return kLog.Error("nfCpyNbf", 1);

  int orderU = 0, orderV = 0, countU = 0, countV = 0, knotCountU = 0, knotCountV = 0;
  if (nfGetInt(work.Get(), &orderU, &orderV, &countU, &countV, &knotCountU, &knotCountV) != 0) {
    return kLog.Error("nfGetInt", 1);
  }
  std::vector<double> knotsU(knotCountU), knotsV(knotCountV), controls(4 * countU * countV);
  if (nfGetDbl(work.Get(), controls.data(), knotsU.data(), knotsV.data()) != 0) return kLog.Error("nfGetDbl", 2);
  const auto controlAt = [&](int i, int j) { return Vec3::From(&controls[4 * (i * countV + j)]); };

  // The points of the knot grid, the inner ones moved onto the faces where the mode asks for it.
  const int nu = countU - 2, nv = countV - 2;
  const double* gridU = knotsU.data() + 3;
  const double* gridV = knotsV.data() + 3;
  const auto isProjected = [&](int i, int j) {
    if (i == 0 || i == nu - 1 || j == 0 || j == nv - 1) return false;
    switch (mode) {
      case kProjectAllKnots: return true;
      case kProjectKnotInU: return std::abs(gridU[i] - knotValue) < tolerances[1];
      case kProjectKnotInV: return std::abs(gridV[j] - knotValue) < tolerances[1];
      default: return false;
    }
  };
  std::vector<std::vector<Vec3>> grid(nu, std::vector<Vec3>(nv));
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      Vec3 sample{};
      if (yx_sfvect(tolerances, 0, gridU[i], gridV[j], work.Get(), sample) != 0) return kLog.Error("yx_sfvect", 11);
      grid[i][j] = sample;
      if (!isProjected(i, j)) continue;

      bool inside = false;
      long index = -1;
      _fw_vec foot{};
      if (ProjectPointToFaces(tolerances, sample, &index, &foot, &inside, faces, boxes, prepared) != 0) {
        return kLog.Error("st_ProjectPointToFaces", 12);
      }
      if (inside) {
        grid[i][j] = foot;
      } else if (index >= 0) {
        // Outside every face: the nearest face's surface, where it has a regular foot.
        _nf_surf* faceSurface = nullptr;
        if (yx_GetFaceSurfGeometryPtr(faces[index], &faceSurface) != 0) {
          return kLog.Error("yx_GetFaceSurfGeometryPtr", 1);
        }
        Vec3 onSurface{};
        double u = 0.0, v = 0.0, distance = 0.0;
        int status = 0;
        if (nfSfPrp0(faceSurface, sample, onSurface, &u, &v, &distance, &status) > 0) return kLog.Error("nfSfPrp0", 2);
        if (status == 0) grid[i][j] = onSurface;
      }
    }
  }

  // Columns along u, then rows along v; the boundary rows and columns of the control net stay.
  std::vector<std::vector<Vec3>> columns(countU, std::vector<Vec3>(nv));
  for (int i = 0; i < countU; ++i) {
    columns[i][0] = controlAt(i, 0);
    columns[i][nv - 1] = controlAt(i, countV - 1);
  }
  for (int j = 1; j + 1 < nv; ++j) {
    std::vector<Vec3> column(nu), fitted;
    for (int i = 0; i < nu; ++i) column[i] = grid[i][j];
    if (const long code = st_InterpolateRow(tolerances, column, gridU, 20, fitted)) return code;
    for (int i = 0; i < countU; ++i) columns[i][j] = fitted[i];
  }
  std::vector<double> net(4 * countU * countV, 1.0);
  const auto setNet = [&](int i, int j, const Vec3& point) { point.CopyTo(&net[4 * (i * countV + j)]); };
  for (int j = 0; j < countV; ++j) {
    setNet(0, j, controlAt(0, j));
    setNet(countU - 1, j, controlAt(countU - 1, j));
  }
  for (int i = 1; i + 1 < countU; ++i) {
    std::vector<Vec3> fitted;
    if (const long code = st_InterpolateRow(tolerances, columns[i], gridV, 30, fitted)) return code;
    for (int j = 0; j < countV; ++j) setNet(i, j, fitted[j]);
  }
  // The weights of the input are dropped: every point has weight 1.
  if (nfStNURB(orderU, orderV, countU, countV, net.data(), knotsU.data(), knotsV.data(), projected) != 0) {
    return kLog.Error("nfStNURB", 10);
  }
  return 0;
}
