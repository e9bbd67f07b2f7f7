// A bicubic surface pulled onto a face's old surface inside, with its boundary kept and its tangents across the
// boundary laid into the old surface's tangent planes, so that the face meets its neighbours without a kink.

#include <vector>

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/iga/FourSidedSteps.h"
#include "reverse/kernel_helpers/RowInterpolation.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");
constexpr int kCubicOrder = 4;

using Net = std::vector<std::vector<Vec3>>;

Net st_NewNet(int rows, int columns) { return Net(rows, std::vector<Vec3>(columns)); }

/// Interpolates each given line of `through` (a row when `alongV`, else a column) and writes the control points into
/// the same line of `into`. The end tangents are laid into the planes of `startNormals` and `endNormals` if given.
long st_InterpolateLines(const double* tolerances, const Net& through, bool alongV, int from, int to,
                         const std::vector<double>& parameters, const std::vector<Vec3>* startNormals,
                         const std::vector<Vec3>* endNormals, long failureBase, Net& into) {
  std::vector<Vec3> line, controls;
  for (int k = from; k <= to; ++k) {
    const std::size_t count = alongV ? through[k].size() : through.size();
    line.resize(count);
    for (std::size_t m = 0; m < count; ++m) line[m] = alongV ? through[k][m] : through[m][k];
    const Vec3* startNormal = startNormals ? &(*startNormals)[k] : nullptr;
    const Vec3* endNormal = endNormals ? &(*endNormals)[k] : nullptr;
    if (const long code =
            mhns::InterpolateRow(kLog, tolerances, line, parameters.data(), controls, startNormal, endNormal))
      return failureBase + code;
    for (std::size_t m = 0; m < controls.size(); ++m) (alongV ? into[k][m] : into[m][k]) = controls[m];
  }
  return 0;
}

}  // namespace

long mhns::iga::st_FitToFaceSurface(const double* tolerances, double maxDistance, const _nf_surf* surface,
                                    const _nf_surf* existing, _nf_surf** fitted) {
  int orderU = 0, orderV = 0, nU = 0, nV = 0, knotCountU = 0, knotCountV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &nU, &nV, &knotCountU, &knotCountV))
    return kLog.FailedWith(code, "nfGetInt"), 1;
  if (orderU != kCubicOrder || orderV != kCubicOrder) return -1;
  std::vector<double> net(4 * nU * nV), knotsU(knotCountU), knotsV(knotCountV);
  if (const long code = nfGetDbl(surface, net.data(), knotsU.data(), knotsV.data()))
    return kLog.FailedWith(code, "nfGetDbl"), 2;
  Net control = st_NewNet(nU, nV);
  for (int i = 0; i < nU; ++i)
    for (int j = 0; j < nV; ++j) control[i][j] = Vec3::From(&net[4 * (i * nV + j)]);

  // The grid of the breakpoints: its border stays on the surface, its inside moves onto the old surface.
  const int mU = nU - 2, mV = nV - 2;
  const std::vector<double> breaksU(knotsU.begin() + 3, knotsU.begin() + 3 + mU);
  const std::vector<double> breaksV(knotsV.begin() + 3, knotsV.begin() + 3 + mV);
  Net grid = st_NewNet(mU, mV);
  std::vector<Vec3> normalsU0(mV), normalsU1(mV), normalsV0(mU), normalsV1(mU);
  for (int i = 0; i < mU; ++i) {
    double u = 0.5, v = 0.5;
    for (int j = 0; j < mV; ++j) {
      Vec3 point{}, foot{};
      if (const long code = yx_sfvect(tolerances, 0, breaksU[i], breaksV[j], surface, point))
        return kLog.FailedWith(code, "yx_sfvect"), 11;
      double distance = 0;
      if (j < 2) {
        u = v = 0.5;
        if (const long code = nfSfPrp0(existing, point, foot, &u, &v, &distance); code > 0)
          return kLog.FailedWith(code, "nfSfPrp0"), 2;
      } else {
        if (const long code = nfSfPrp1(existing, point, u, v, foot, &u, &v, &distance); code > 0)
          return kLog.FailedWith(code, "nfSfPrp1"), 3;
        if (distance > maxDistance) {
          if (const long code = nfSfPrp0(existing, point, foot, &u, &v, &distance); code > 0)
            return kLog.FailedWith(code, "nfSfPrp0"), 4;
        }
      }
      const bool border = i == 0 || i == mU - 1 || j == 0 || j == mV - 1;
      grid[i][j] = border ? point : foot;
      if (!border) continue;
      const double uv[2] = {u, v};
      Vec3 normal{};
      if (const long code = gm_GetVectorsOnSrf(tolerances, existing, uv, nullptr, nullptr, nullptr, normal))
        return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
      if (i == 0) normalsU0[j] = normal;
      if (i == mU - 1) normalsU1[j] = normal;
      if (j == 0) normalsV0[i] = normal;
      if (j == mV - 1) normalsV1[i] = normal;
    }
  }

  // Along u through the grid columns, and along v through its rows, with the ends bent into the tangent planes.
  Net alongU = st_NewNet(nU, mV), alongV = st_NewNet(mU, nV);
  for (int i = 0; i < nU; ++i) {
    alongU[i][0] = control[i][0];
    alongU[i][mV - 1] = control[i][nV - 1];
  }
  alongV[0] = control[0];
  alongV[mU - 1] = control[nU - 1];
  if (const long code =
          st_InterpolateLines(tolerances, grid, false, 1, mV - 2, breaksU, &normalsU0, &normalsU1, 20, alongU))
    return code;
  if (const long code =
          st_InterpolateLines(tolerances, grid, true, 1, mU - 2, breaksV, &normalsV0, &normalsV1, 20, alongV))
    return code;

  // Then across: the rows of the first into A, the columns of the second into B.
  Net a = st_NewNet(nU, nV), b = st_NewNet(nU, nV);
  a[0] = control[0];
  a[nU - 1] = control[nU - 1];
  for (int i = 0; i < nU; ++i) {
    b[i][0] = control[i][0];
    b[i][nV - 1] = control[i][nV - 1];
  }
  if (const long code = st_InterpolateLines(tolerances, alongU, true, 1, nU - 2, breaksV, nullptr, nullptr, 30, a))
    return code;
  if (const long code = st_InterpolateLines(tolerances, alongV, false, 1, nV - 2, breaksU, nullptr, nullptr, 30, b))
    return code;

  // The rows next to the u sides carry the tangents across them and come from A; the columns next to the v sides
  // come from B; where both meet, and everywhere else, the mean.
  std::vector<double> combined(4 * nU * nV);
  for (int i = 0; i < nU; ++i) {
    const bool nextToU = i == 1 || i == nU - 2;
    for (int j = 0; j < nV; ++j) {
      const bool nextToV = j == 1 || j == nV - 2;
      const Vec3 point = nextToU && nextToV ? 0.5 * (a[i][j] + b[i][j])
                         : nextToU          ? a[i][j]
                         : nextToV          ? b[i][j]
                                            : 0.5 * (a[i][j] + b[i][j]);
      double* slot = &combined[4 * (i * nV + j)];
      point.CopyTo(slot);
      slot[3] = 1.0;
    }
  }
  if (const long code =
          nfStNURB(kCubicOrder, kCubicOrder, nU, nV, combined.data(), knotsU.data(), knotsV.data(), fitted))
    return kLog.FailedWith(code, "nfStNURB"), 10;
  return 0;
}
