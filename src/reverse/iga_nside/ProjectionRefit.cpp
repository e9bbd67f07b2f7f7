// A bicubic surface pulled back onto the faces that it stands for, with its boundary kept.

#include <cstdio>
#include <memory>
#include <vector>

#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "nurbs/Nurbs.h"
#include "reverse/iga_nside/NSideSteps.h"
#include "reverse/kernel_helpers/RowInterpolation.h"

namespace mhns::nside {
namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");
constexpr int kCubicOrder = 4;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// Points in a grid of rows, columns outer in the file.
void st_WriteGrid(const std::string& path, const std::vector<std::vector<Vec3>>& grid) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file || grid.empty()) return;
  for (std::size_t j = 0; j < grid.front().size(); ++j) {
    for (const std::vector<Vec3>& row : grid) std::fprintf(file.get(), "%f, %f, %f\n", row[j].x, row[j].y, row[j].z);
  }
}

/// The control points of the cubic through the points at the parameters, with Bessel end tangents. The codes are
/// those of the first direction; `step` adds 10 for the second.
long st_Interpolate(const double* tolerances, const std::vector<Vec3>& points, const std::vector<double>& parameters,
                    long step, std::vector<Vec3>& controlPoints) {
  const long code = mhns::InterpolateRow(kLog, tolerances, points, parameters.data(), controlPoints);
  return code ? 20 + code + step : 0;
}

}  // namespace

long RefitSurfaceByProjection(const double* tolerances, const _nf_surf* surface, const std::vector<_YX_FACE*>& faces,
                              const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                              const std::vector<ZarGeomUtil::FacePolyData>& prepared, _nf_surf** refitted,
                              long debugLevel, const char* debugDir) {
  int orderU = 0, orderV = 0, countU = 0, countV = 0, knotCountU = 0, knotCountV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &countU, &countV, &knotCountU, &knotCountV)) {
    return kLog.FailedWith(code, "nfGetInt"), 1;
  }
  if (orderU != kCubicOrder || orderV != kCubicOrder) return -1;
  const auto nU = static_cast<std::size_t>(countU), nV = static_cast<std::size_t>(countV);
  std::vector<double> net(4 * nU * nV), knotsU(static_cast<std::size_t>(knotCountU)),
      knotsV(static_cast<std::size_t>(knotCountV));
  if (const long code = nfGetDbl(surface, net.data(), knotsU.data(), knotsV.data())) {
    return kLog.FailedWith(code, "nfGetDbl"), 2;
  }
  const auto controlPoint = [&](std::size_t i, std::size_t k) {
    const double* p = &net[4 * (i * nV + k)];
    return Vec3{p[0], p[1], p[2]} / p[3];
  };

  // The grid at the distinct knots of a clamped basis with simple inner knots.
  const std::size_t mU = nU - 2, mV = nV - 2;
  const std::vector<double> u(knotsU.begin() + 3, knotsU.begin() + 3 + static_cast<std::ptrdiff_t>(mU));
  const std::vector<double> v(knotsV.begin() + 3, knotsV.begin() + 3 + static_cast<std::ptrdiff_t>(mV));
  std::vector<std::vector<Vec3>> onSurface(mU, std::vector<Vec3>(mV)), grid = onSurface;
  for (std::size_t i = 0; i < mU; ++i) {
    for (std::size_t j = 0; j < mV; ++j) {
      Vec3 point{};
      if (const long code = yx_sfvect(tolerances, 0, u[i], v[j], surface, point)) {
        return kLog.FailedWith(code, "yx_sfvect"), 11;
      }
      onSurface[i][j] = grid[i][j] = point;
      if (i == 0 || i == mU - 1 || j == 0 || j == mV - 1) continue;
      long index = -1;
      Vec3 foot{};
      bool inside = false;
      const long projected =
          ZarGeomUtil::ProjectPointToFaces(tolerances, point, &index, &foot, &inside, faces, boxes, prepared);
      if (projected > 0) return kLog.FailedWith(projected, "ZarGeomUtil::ProjectPointToFaces"), 12;
      if (projected == 0 && inside) grid[i][j] = foot;
    }
  }
  if (const std::string path = DumpPath(debugLevel, debugDir, "PntIni.txt"); !path.empty())
    st_WriteGrid(path, onSurface);
  if (const std::string path = DumpPath(debugLevel, debugDir, "Q.txt"); !path.empty()) st_WriteGrid(path, grid);

  // Along u for every inner column, then along v for every inner row; the outer ones stay as they were.
  std::vector<std::vector<Vec3>> columns(nU, std::vector<Vec3>(mV));
  for (std::size_t i = 0; i < nU; ++i) {
    columns[i][0] = controlPoint(i, 0);
    columns[i][mV - 1] = controlPoint(i, nV - 1);
  }
  for (std::size_t j = 1; j + 1 < mV; ++j) {
    std::vector<Vec3> column(mU), controls(nU);
    for (std::size_t i = 0; i < mU; ++i) column[i] = grid[i][j];
    if (const long code = st_Interpolate(tolerances, column, u, 0, controls)) return code;
    for (std::size_t i = 0; i < nU; ++i) columns[i][j] = controls[i];
  }
  std::vector<double> result(4 * nU * nV);
  const auto setResult = [&](std::size_t i, std::size_t k, const Vec3& p) {
    double* out = &result[4 * (i * nV + k)];
    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 1.0;
  };
  for (std::size_t k = 0; k < nV; ++k) {
    setResult(0, k, controlPoint(0, k));
    setResult(nU - 1, k, controlPoint(nU - 1, k));
  }
  for (std::size_t i = 1; i + 1 < nU; ++i) {
    std::vector<Vec3> controls(nV);
    if (const long code = st_Interpolate(tolerances, columns[i], v, 10, controls)) return code;
    for (std::size_t k = 0; k < nV; ++k) setResult(i, k, controls[k]);
  }

  tbx::TbmAutoNfSurfPtr made;
  if (const long code =
          nfStNURB(orderU, orderV, countU, countV, result.data(), knotsU.data(), knotsV.data(), made.Out())) {
    return kLog.FailedWith(code, "nfStNURB"), 10;
  }
  *refitted = made.Detach();
  return 0;
}

}  // namespace mhns::nside
