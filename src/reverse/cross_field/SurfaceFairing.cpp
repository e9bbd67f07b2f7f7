// Fairing of a fitted base surface: re-approximated, sampled at the Greville points of its net, and faired towards
// those samples with a freedom that grows with their distance from the mesh.

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"
#include "nurbs/FitCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/cross_field/CrossFieldStages.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");
constexpr int kLeastOrder = 4;

}  // namespace

long st_SmoothBaseSurface(const double* tolerances, double fitTolerance, const MhwNearestPointFinder* finder,
                          const _nf_surf* surface, _nf_surf** faired) {
  if (faired == nullptr) return kLog.Error("null");
  double approximation[3] = {tolerances[0], tolerances[1], 0.5 * fitTolerance};
  tbx::TbmAutoNfSurfPtr working;
  if (const long code = mkApNb40(approximation, -1.0, 1, surface, working.Out())) {
    kLog.FailedWith(code, "mkApNb40");
    return 10;
  }
  int countI = 0, countJ = 0;
  if (const long code = nfGetInt(working.Get(), nullptr, nullptr, &countI, &countJ)) {
    kLog.FailedWith(code, "nfGetInt");
    return 11;
  }

  // Each sample may move by about its distance from the mesh, and no more than twice the fit tolerance.
  std::vector<double> grevilleU, grevilleV;
  std::vector<std::vector<double>> rows(countJ), freedoms(countJ);
  for (int j = 0; j < countJ; ++j) {
    for (int i = 0; i < countI; ++i) {
      double u = 0.0, v = 0.0;
      if (const long code = nfGetGreville(working.Get(), i, j, &u, &v)) {
        kLog.FailedWith(code, "nfGetGreville");
        return 21;
      }
      if (j == 0) grevilleU.push_back(u);
      if (i == 0) grevilleV.push_back(v);
      Vec3 point{};
      if (const long code = nfGtPtVc(tolerances, 0, u, v, working.Get(), point)) {
        kLog.FailedWith(code, "nfGtPtVc");
        return 22;
      }
      rows[j].insert(rows[j].end(), {point.x, point.y, point.z, 1.0});
      MhwPolygonPoint nearest;
      double distance = 0.0;
      if (finder == nullptr || !finder->FindNearestPoint(tolerances[0], point, nearest, &distance)) distance = 0.0;
      double freedom = std::max(std::abs(fitTolerance - distance), 0.5 * distance);
      if (0.5 * distance >= std::abs(fitTolerance - distance)) freedom = 0.5 * distance;
      freedoms[j].push_back(std::min(freedom, 2.0 * fitTolerance));
    }
  }

  tbx::TbmAutoNfSurfPtr result;
  if (const long code =
          ZarGeomUtil::FairingSurface(tolerances, working.Get(), rows, grevilleU, grevilleV, freedoms, result.Out())) {
    kLog.FailedWith(code, "ZarGeomUtil::FairingSurface");
    return 30;
  }
  if (result) working = std::move(result);

  for (const int direction : {0, 1}) {
    int order = 0;
    if (const long code = yc_GetNbfOrder(working.Get(), direction, &order)) {
      kLog.FailedWith(code, "yc_GetNbfOrder");
      return 41 + direction;
    }
    if (order >= kLeastOrder) continue;
    tbx::TbmAutoNfSurfPtr raised;
    if (const long code = nfDupNbf(tolerances, direction, kLeastOrder, working.Get(), raised.Out())) {
      kLog.FailedWith(code, "nfDupNbf");
      return 51 + direction;
    }
    if (raised) working = std::move(raised);
  }
  *faired = working.Detach();
  return 0;
}

}  // namespace mhns::cross_field
