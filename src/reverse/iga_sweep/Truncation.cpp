// The truncation of a cubic cell to a patch on one of its faces: the new cell stands on the patch and reaches through
// the old one to the opposite face.

#include <array>
#include <source_location>
#include <string>
#include <vector>

#include "foundation/TbuException.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/RowInterpolation.h"
#include "vector/hx.h"

namespace {

using mhns::Format;

constexpr mhns::LogSource kLog("reverse/IgaVolumeNurbsUtil");

/// The cell and the patch must be cubic every way: their knot vectors are read on that basis.
constexpr int kCubic = 4;

using tbx::TbmAutoNfSurfPtr;
using tbx::TbmAutoNwCurvPtr;

void st_Check(long result, const char* call, std::source_location where = std::source_location::current()) {
  if (result != 0) throw tbx::TbuRuntimeError(call, where);
}

int st_GetOppositeFaceId(int face) { return face >= 0 && face <= 5 ? face ^ 1 : 0; }

/// +1 on a low face, where the depth parameter rises into the cell, -1 on a high face.
int st_GetFaceOrientationSign(int face) { return face == 1 || face == 3 || face == 5 ? -1 : 1; }

/// The direction of the cell that crosses the face.
int st_GetDepthDirection(int face) { return face >= 0 && face <= 5 ? face / 2 : 2; }

/// The cell's parameters of a point of a face with the face parameters (s, t): the face's surface runs over the two
/// other directions in cyclic order. The depth parameter is a placeholder.
Vec3 st_CellParameters(int depth, double s, double t) {
  if (depth == 0) return {0.0, s, t};
  if (depth == 1) return {t, 0.0, s};
  return {s, t, 0.0};
}

/// The cell's curve across the depth through the face parameters (s, t), running from the face into the cell.
TbmAutoNwCurvPtr st_DepthCurve(const double* tolerances, const _nv_volume* cell, int face, double s, double t) {
  const int depth = st_GetDepthDirection(face);
  const Vec3 uvw = st_CellParameters(depth, s, t);
  TbmAutoNwCurvPtr isoCurve, directed;
  st_Check(nvIsoCrv(tolerances, cell, depth, uvw.x, uvw.y, uvw.z, isoCurve.Out()), "nvIsoCrv");
  if (st_GetFaceOrientationSign(face) > 0) {
    st_Check(nwCpyNbs(isoCurve.Get(), directed.Out()), "nwCpyNbs");
  } else {
    st_Check(nwRevNbs(isoCurve.Get(), directed.Out()), "nwRevNbs");
  }
  return directed;
}

/// The face parameters of the point of the face surface nearest to `point`.
std::array<double, 2> st_FaceParameters(const _nf_surf* faceSurface, const Vec3& point) {
  Vec3 foot;
  double s = 0.0, t = 0.0, distance = 0.0;
  int status = 0;
  st_Check(nfSfPrp0(faceSurface, point, foot, &s, &t, &distance, &status), "nfSfPrp0");
  return {s, t};
}

/// Points of the curve at the parameters i / n, both ends included; stops at the first failed evaluation.
long st_SampleCurvePoints(const double* tolerances, const _nw_curv* curve, int count, std::vector<Vec3>* points) {
  for (int i = 0; i <= count; ++i) {
    Vec3 point;
    if (yx_gtptvc(tolerances, 0, curve->range().At(static_cast<double>(i) / count), curve, point) != 0) return 1;
    points->push_back(point);
  }
  return 0;
}

/// The control points of a curve, four doubles each.
long st_GetCurveControlPoints(const _nw_curv* curve, int* count, std::vector<double>* points) {
  int controlCount = 0;
  if (const long result = nwGetInt(curve, nullptr, &controlCount)) {
    kLog.FailedWith(result, "nwGetInt");
    return 1;
  }
  std::vector<double> read(4 * static_cast<std::size_t>(controlCount));
  if (const long result = nwGetDbl(curve, read.data(), nullptr)) {
    kLog.FailedWith(result, "nwGetDbl");
    return 2;
  }
  *count = controlCount;
  *points = std::move(read);
  return 0;
}

/// The cubic through `count` + 1 even samples of the curve, leaving and arriving in the curve's own directions at the
/// speeds of the samples: `count` + 3 control points.
long st_ReplaceCurve(const double* tolerances, const _nw_curv* curve, int count, _nw_curv** replaced) {
  std::vector<Vec3> samples;
  if (count < 1 || st_SampleCurvePoints(tolerances, curve, count, &samples) != 0) return 10;
  std::vector<double> parameters(samples.size());
  for (int i = 0; i <= count; ++i) parameters[i] = static_cast<double>(i) / count;
  Vec3 startPoint, endPoint, startDerivative, endDerivative;
  if (gm_GetNbcTerminals(tolerances, curve, 1, startPoint, endPoint, startDerivative, endDerivative) != 0 ||
      hxVecUnt(tolerances[1], startDerivative, startDerivative) != 0 ||
      hxVecUnt(tolerances[1], endDerivative, endDerivative) != 0)
    return 13;
  Vec3 startTangent, endTangent;
  if (gm_CalcBesselTangentsFromPassingPoints(static_cast<long>(samples.size()), samples.data(), parameters.data(),
                                             startTangent, endTangent) != 0)
    return 21;
  const Vec3 startScaled = Length(startTangent) * startDerivative;
  const Vec3 endScaled = Length(endTangent) * endDerivative;
  if (ZarGeomUtil::mcCrNbCv(tolerances, static_cast<long>(samples.size()), samples.data(), parameters.data(),
                            startScaled, endScaled, replaced) != 0)
    return 22;
  return 0;
}

/// The cubic through the points at the parameters with Bessel end tangents; its control points are appended.
long st_InterpolateRow(const double* tolerances, const std::vector<Vec3>& points, const std::vector<double>& parameters,
                       long codeBase, std::vector<Vec3>* controlPoints) {
  std::vector<Vec3> controls;
  if (const long code = mhns::InterpolateRow(kLog, tolerances, points, parameters.data(), controls))
    return codeBase + code;
  controlPoints->insert(controlPoints->end(), controls.begin(), controls.end());
  return 0;
}

/// The top of the new cell: the patch carried across the cell, with the patch's orders, counts and knots. Its outer
/// rows and columns of control points are those of the top curves; between them it interpolates the images of the
/// patch's breakpoint grid on the opposite face, first along the first direction, then along the second.
long st_CreateOppositeSrf(const double* tolerances, const _nf_surf* patch, const _nf_surf* faceSurface,
                          const _nf_surf* oppositeSurface, const std::array<TbmAutoNwCurvPtr, 4>& tops,
                          _nf_surf** top) {
  return kLog.Guarded("st_CreateOppositeSrf", mhns::kUnexpectedException, [&]() -> long {
    int orderU = 0, orderV = 0, countU = 0, countV = 0;
    if (const long result = nfGetInt(patch, &orderU, &orderV, &countU, &countV)) {
      kLog.FailedWith(result, "nfGetInt");
      return 1;
    }
    if (orderU != kCubic || orderV != kCubic) return -1;
    std::vector<double> knotsU(countU + kCubic), knotsV(countV + kCubic);
    if (const long result = nfGetDbl(patch, nullptr, knotsU.data(), knotsV.data())) {
      kLog.FailedWith(result, "nfGetDbl");
      return 2;
    }
    const int rows = countV - 2, columns = countU - 2;
    std::vector<double> breaksU(columns), breaksV(rows);
    for (int a = 0; a < columns; ++a) breaksU[a] = knotsU[3 + a];
    for (int b = 0; b < rows; ++b) breaksV[b] = knotsV[3 + b];

    // The images of the breakpoint grid: the points of the opposite face with the same face parameters.
    std::vector<std::vector<Vec3>> images(columns, std::vector<Vec3>(rows));
    for (int a = 0; a < columns; ++a) {
      for (int b = 0; b < rows; ++b) {
        Vec3 point;
        if (const long result = yx_sfvect(tolerances, 0, breaksU[a], breaksV[b], patch, point)) {
          kLog.FailedWith(result, "yx_sfvect");
          return 11;
        }
        Vec3 foot;
        double s = 0.0, t = 0.0, distance = 0.0;
        if (const long result = nfSfPrp0(faceSurface, point, foot, &s, &t, &distance)) {
          kLog.FailedWith(result, "nfSfPrp0");
          return 12;
        }
        if (const long result = yx_sfvect(tolerances, 0, s, t, oppositeSurface, images[a][b])) {
          kLog.FailedWith(result, "yx_sfvect");
          return 13;
        }
      }
    }

    std::array<std::vector<Vec3>, 4> topPolygons;
    for (int b = 0; b < 4; ++b) {
      int count = 0;
      std::vector<double> homogeneous;
      if (const long result = st_GetCurveControlPoints(tops[b].Get(), &count, &homogeneous)) {
        kLog.FailedWith(result, "st_GetCurveControlPoints");
        return 20;
      }
      if (b < 2 && count != countV) throw tbx::TbuRuntimeError("nCpt == nCptV");
      if (b >= 2 && count != countU) throw tbx::TbuRuntimeError("nCpt == nCptU");
      for (int k = 0; k < count; ++k) topPolygons[b].push_back(Vec3::From(&homogeneous[4 * k]));
    }

    // Rows along the first direction: the outer two are the top curves 2 and 3.
    std::vector<std::vector<Vec3>> rowPoints(rows);
    rowPoints.front() = topPolygons[2];
    rowPoints.back() = topPolygons[3];
    for (int b = 1; b + 1 < rows; ++b) {
      std::vector<Vec3> passPoints(columns);
      for (int a = 0; a < columns; ++a) passPoints[a] = images[a][b];
      if (const long code = st_InterpolateRow(tolerances, passPoints, breaksU, 20, &rowPoints[b])) return code;
    }
    // Columns along the second direction: the outer two are the top curves 0 and 1.
    std::vector<std::vector<Vec3>> columnPoints(countU);
    columnPoints.front() = topPolygons[0];
    columnPoints.back() = topPolygons[1];
    for (int a = 1; a + 1 < countU; ++a) {
      std::vector<Vec3> passPoints(rows);
      for (int b = 0; b < rows; ++b) passPoints[b] = rowPoints[b][a];
      if (const long code = st_InterpolateRow(tolerances, passPoints, breaksV, 30, &columnPoints[a])) return code;
    }

    std::vector<double> net;
    net.reserve(4 * static_cast<std::size_t>(countU) * countV);
    for (int a = 0; a < countU; ++a) {
      for (int r = 0; r < countV; ++r)
        net.insert(net.end(), {columnPoints[a][r].x, columnPoints[a][r].y, columnPoints[a][r].z, 1.0});
    }
    TbmAutoNfSurfPtr made;
    if (const long result =
            nfStNURB(kCubic, kCubic, countU, countV, net.data(), knotsU.data(), knotsV.data(), made.Out())) {
      kLog.FailedWith(result, "nfStNURB");
      return 10;
    }
    *top = made.Detach();
    return 0L;
  });
}

/// Writes control point (i, j, k) of the new cell's net, u fastest.
struct ControlNet {
  int countU, countV, countW;
  std::vector<double> coordinates;

  ControlNet(int u, int v, int w)
      : countU(u), countV(v), countW(w), coordinates(4 * static_cast<std::size_t>(u) * v * w, 0.0) {}

  double* At(int i, int j, int k) {
    return &coordinates[4 * ((static_cast<std::size_t>(k) * countV + j) * countU + i)];
  }
};

}  // namespace

long IgaVolumeNurbsUtil::TruncateVolumeNurbs(const double tolerances[], _nv_volume* cell, nv_face_id face, long index,
                                             _nf_surf* patch, _nv_volume** result, long debugLevel,
                                             const std::string& debugDir) {
  return kLog.Guarded("IgaVolumeNurbsUtil::TruncateNurbsVolume", mhns::kUnexpectedException, [&]() -> long {
    const bool dumping = debugLevel > 0 && !debugDir.empty();
    const char* const directory = debugDir.c_str();
    if (dumping) nfDbgNbf(Format("%s/%ld_face_on_%ld.nbf", directory, index, static_cast<long>(face)).c_str(), patch);

    // The face and the opposite face, over the same face parameters.
    const nv_face_id opposite = static_cast<nv_face_id>(st_GetOppositeFaceId(face));
    const int sign = st_GetFaceOrientationSign(face);
    const int depth = st_GetDepthDirection(face);
    TbmAutoNfSurfPtr faceSurface, oppositeSurface;
    st_Check(nvGetCellFaceSurface(tolerances, cell, face, false, faceSurface.Out()), "nvGetCellFaceSurface");
    st_Check(nvGetCellFaceSurface(tolerances, cell, opposite, false, oppositeSurface.Out()), "nvGetCellFaceSurface");

    // The patch turned so that its normal points into the cell.
    const double middle[2] = {0.5, 0.5};
    Vec3 patchPoint, patchNormal, faceNormal;
    st_Check(nfGetVectorsOnSrf(tolerances, patch, middle, 1, &patchPoint, nullptr, nullptr, &patchNormal),
             "nfGetVectorsOnSrf");
    const std::array<double, 2> middleOnFace = st_FaceParameters(faceSurface.Get(), patchPoint);
    st_Check(nfGetVectorsOnSrf(tolerances, faceSurface.Get(), middleOnFace.data(), 1, nullptr, nullptr, nullptr,
                               &faceNormal),
             "nfGetVectorsOnSrf");
    const bool agrees = Dot(patchNormal, faceNormal) > 0.0;
    TbmAutoNfSurfPtr base;
    if (agrees == (sign > 0)) {
      nfCpyNbf(patch, base.Out());
    } else {
      nfTrpNbf(patch, base.Out());
    }
    if (!base) throw tbx::TbuRuntimeError("nfCpyNbf");

    // Orders first: the knot vectors are read into arrays sized for cubics.
    int cellOrders[3] = {}, cellCounts[3] = {};
    st_Check(
        nvGetInt(cell, &cellOrders[0], &cellOrders[1], &cellOrders[2], &cellCounts[0], &cellCounts[1], &cellCounts[2]),
        "nvGetInt");
    int orderU = 0, orderV = 0, countU = 0, countV = 0;
    st_Check(nfGetInt(base.Get(), &orderU, &orderV, &countU, &countV), "nfGetInt");
    if (cellOrders[0] != kCubic || cellOrders[1] != kCubic || cellOrders[2] != kCubic || orderU != kCubic ||
        orderV != kCubic)
      throw tbx::TbuRuntimeError("order == 4");
    const int countDepth = cellCounts[depth];
    std::array<std::vector<double>, 3> cellKnots;
    cellKnots[depth].resize(countDepth + kCubic);
    st_Check(nvGetDbl(cell, nullptr, cellKnots[0].empty() ? nullptr : cellKnots[0].data(),
                      cellKnots[1].empty() ? nullptr : cellKnots[1].data(),
                      cellKnots[2].empty() ? nullptr : cellKnots[2].data()),
             "nvGetDbl");
    std::vector<double> depthKnots = cellKnots[depth];
    std::vector<double> knotsU(countU + kCubic), knotsV(countV + kCubic);
    st_Check(nfGetDbl(base.Get(), nullptr, knotsU.data(), knotsV.data()), "nfGetDbl");

    // The depth curves through the corners of the patch.
    const double cornerParameters[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::array<TbmAutoNwCurvPtr, 4> sides;
    for (int c = 0; c < 4; ++c) {
      Vec3 corner;
      st_Check(nfGtPtVc(tolerances, 0, cornerParameters[c][0], cornerParameters[c][1], base.Get(), corner), "nfGtPtVc");
      const std::array<double, 2> onFace = st_FaceParameters(faceSurface.Get(), corner);
      sides[c] = st_DepthCurve(tolerances, cell, face, onFace[0], onFace[1]);
      if (dumping)
        nwDbgNbs(Format("%s/%ld_side_%ld.nbc", directory, index, static_cast<long>(c)).c_str(), sides[c].Get());
    }

    // The patch's boundaries, and their images on the opposite face with as many control points.
    std::array<TbmAutoNwCurvPtr, 4> bottoms, tops;
    for (int b = 0; b < 4; ++b) {
      _nw_curv* lent = nullptr;
      st_Check(yc_GetNbfBndCrv(base.Get(), b + 1, &lent), "yc_GetNbfBndCrv");
      st_Check(nwCpyNbs(lent, bottoms[b].Out()), "nwCpyNbs");
    }
    for (int b = 0; b < 4; ++b) {
      TbmAutoNwCurvPtr onFace, traced, smooth, top;
      st_Check(yx_CalculateUvcForNbc(tolerances, bottoms[b].Get(), faceSurface.Get(), onFace.Out()),
               "yx_CalculateUvcForNbc");
      st_Check(yx_CalculateUV3DGeometryFromUV(tolerances, onFace.Get(), oppositeSurface.Get(), traced.Out()),
               "yx_CalculateUV3DGeometryFromUV");
      if (mcApNb36(tolerances, traced.Get(), smooth.Out()) != 0)
        st_Check(nwCpyNbs(traced.Get(), smooth.Out()), "nwCpyNbs");
      const int controlCount = b < 2 ? countV : countU;
      st_Check(st_ReplaceCurve(tolerances, smooth.Get(), controlCount - 3, tops[b].Out()), "st_ReplaceCurve");
      if (dumping)
        nwDbgNbs(Format("%s/%ld_top_%ld.nbc", directory, index, static_cast<long>(b)).c_str(), tops[b].Get());
    }

    // The four walls: bottom, the side at its end, the top backwards and the side at its start backwards.
    static constexpr int kWallCurves[4][2] = {{3, 0}, {2, 1}, {1, 0}, {2, 3}};
    std::array<TbmAutoNfSurfPtr, 4> walls;
    for (int s = 0; s < 4; ++s) {
      _nw_curv* const curves[4] = {bottoms[s].Get(), sides[kWallCurves[s][0]].Get(), tops[s].Get(),
                                   sides[kWallCurves[s][1]].Get()};
      const GR_DIR directions[4] = {YX_DIR_FORWARD, YX_DIR_FORWARD, YX_DIR_AGAINST, YX_DIR_AGAINST};
      st_Check(mhns::g_CreateFourSidedFillingSurface(tolerances, curves, directions, walls[s].Out()),
               "CalcSurfaceFrom4Crv");
      // The net is assembled from the walls' control points: their counts must be those of the cell.
      int alongCount = 0, acrossCount = 0;
      st_Check(nfGetInt(walls[s].Get(), nullptr, nullptr, &alongCount, &acrossCount), "nfGetInt");
      if (alongCount != (s < 2 ? countV : countU) || acrossCount != countDepth)
        throw tbx::TbuRuntimeError("CalcSurfaceFrom4Crv");
      if (dumping)
        nfDbgNbf(Format("%s/%ld_side_%ld.nbf", directory, index, static_cast<long>(s)).c_str(), walls[s].Get());
    }

    TbmAutoNfSurfPtr top;
    st_Check(st_CreateOppositeSrf(tolerances, base.Get(), faceSurface.Get(), oppositeSurface.Get(), tops, top.Out()),
             "st_CreateOppositeSrf");

    // The control net: the patch at the bottom, the walls around, the cell's depth curves inside, the top last.
    ControlNet net(countU, countV, countDepth);
    for (int i = 0; i < countU; ++i) {
      for (int j = 0; j < countV; ++j) yc_GetNbfCntrolPoint(base.Get(), i, j, net.At(i, j, 0));
    }
    for (int j = 0; j < countV; ++j) {
      for (int k = 1; k < countDepth; ++k) {
        yc_GetNbfCntrolPoint(walls[0].Get(), j, k, net.At(0, j, k));
        yc_GetNbfCntrolPoint(walls[1].Get(), j, k, net.At(countU - 1, j, k));
      }
    }
    for (int i = 0; i < countU; ++i) {
      for (int k = 1; k < countDepth; ++k) {
        yc_GetNbfCntrolPoint(walls[2].Get(), i, k, net.At(i, 0, k));
        yc_GetNbfCntrolPoint(walls[3].Get(), i, k, net.At(i, countV - 1, k));
      }
    }
    for (int i = 1; i + 1 < countU; ++i) {
      for (int j = 1; j + 1 < countV; ++j) {
        Vec3 controlPoint;
        st_Check(yc_GetNbfCptOrd(tolerances[1], base.Get(), i, j, controlPoint), "yc_GetNbfCptOrd");
        const std::array<double, 2> onFace = st_FaceParameters(faceSurface.Get(), controlPoint);
        const TbmAutoNwCurvPtr across = st_DepthCurve(tolerances, cell, face, onFace[0], onFace[1]);
        for (int k = 1; k + 1 < countDepth; ++k)
          st_Check(yc_GetNbcCptHom(across.Get(), k, net.At(i, j, k)), "yc_GetNbcCptHom");
      }
    }
    for (int i = 0; i < countU; ++i) {
      for (int j = 0; j < countV; ++j)
        st_Check(yc_GetNbfCntrolPoint(top.Get(), i, j, net.At(i, j, countDepth - 1)), "yc_GetNbfCntrolPoint");
    }

    // From a high face the depth curves run backwards through the cell, and so do their knots.
    if (sign < 0) {
      const std::vector<double> forward = depthKnots;
      for (std::size_t i = 0; i < forward.size(); ++i) depthKnots[i] = 1.0 - forward[forward.size() - 1 - i];
    }
    tbx::TbmAutoNvVolumePtr volume;
    st_Check(nvStNURB(kCubic, kCubic, kCubic, countU, countV, countDepth, net.coordinates.data(), knotsU.data(),
                      knotsV.data(), depthKnots.data(), volume.Out()),
             "nvStNURB");
    if (dumping) nvDbgNbv(Format("%s/%ld_volume.nbv", directory, index).c_str(), volume.Get());
    *result = volume.Detach();
    return 0L;
  });
}
