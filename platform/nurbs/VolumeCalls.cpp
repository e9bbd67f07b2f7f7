#include "nurbs/VolumeCalls.h"

#include "nurbs/CallSupport.h"

using namespace nurbs;

long nvStNURB(int orderU, int orderV, int orderW, int countU, int countV, int countW, const double* controlPoints,
              const double* knotsU, const double* knotsV, const double* knotsW, _nv_volume** volume) {
  return Call([&] {
    const auto basis = [](int order, int count, const double* knots) {
      const std::span<const double> given = GivenKnots(order, count, knots);
      return Basis(order, {given.begin(), given.end()});
    };
    std::array bases = {basis(orderU, countU, knotsU), basis(orderV, countV, knotsV), basis(orderW, countW, knotsW)};
    HandOut(Volume(std::move(bases), GivenControlPoints(controlPoints, static_cast<size_t>(countU) * countV * countW)),
            volume);
  });
}

long nvCpyNbv(const _nv_volume* volume, _nv_volume** copy) {
  return Call([&] { HandOut(Given(volume), copy); });
}

long nvFreNbv(_nv_volume** volume) { return Free(volume); }

long nvGetInt(const _nv_volume* volume, int* orderU, int* orderV, int* orderW, int* countU, int* countV, int* countW) {
  return Call([&] {
    int* const orders[] = {orderU, orderV, orderW};
    int* const counts[] = {countU, countV, countW};
    for (int direction = 0; direction < 3; ++direction) {
      SetIfWanted(orders[direction], Given(volume).basis(direction).order());
      SetIfWanted(counts[direction], volume->count(direction));
    }
  });
}

long nvGetDbl(const _nv_volume* volume, double* controlPoints, double* knotsU, double* knotsV, double* knotsW) {
  return Call([&] {
    CopyOut(Given(volume).controlPoints(), controlPoints);
    CopyOut(volume->basis(0).knots(), knotsU);
    CopyOut(volume->basis(1).knots(), knotsV);
    CopyOut(volume->basis(2).knots(), knotsW);
  });
}

long nvGtPtVc(const double*, int derivatives, double u, double v, double w, const _nv_volume* volume, Vec3Out point,
              Vec3Out du, Vec3Out dv, Vec3Out dw) {
  return Call([&] {
    const std::array<Vec3, 4> vectors = Given(volume).Evaluate({Finite(u), Finite(v), Finite(w)});
    point.Set(vectors[0]);
    if (derivatives < 1) return;
    du.Set(vectors[1]);
    dv.Set(vectors[2]);
    dw.Set(vectors[3]);
  });
}

long nvIsoSrf(const double*, const _nv_volume* volume, int fixedDirection, double t, _nf_surf** surface) {
  return Call([&] { HandOut(Given(volume).IsoSurface(fixedDirection, t), surface); });
}

long nvIsoCrv(const double*, const _nv_volume* volume, int runningDirection, double u, double v, double w,
              _nw_curv** curve) {
  return Call([&] {
    Require(runningDirection >= 0 && runningDirection < 3, "there is no such direction");
    const Vec3 uvw = {u, v, w};
    const int before = (runningDirection + 2) % 3, after = (runningDirection + 1) % 3;
    HandOut(IsoCurve(Given(volume).IsoSurface(before, uvw[before]), kV, uvw[after]), curve);
  });
}
