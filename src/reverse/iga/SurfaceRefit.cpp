// A bicubic surface pulled onto a face's old surface inside, with its boundary kept and its tangents across the
// boundary laid into the old surface's tangent planes, so that the face meets its neighbours without a kink. Or, for a
// face whose opposite sides are one seam, laid on the old surface by the face's own parameters.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "mh_polygon/MhSurfaceWalk.h"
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

/// A bicubic surface's control net and knots, which the refit keeps but for the inner control points.
struct st_Bicubic {
  int nU = 0, nV = 0;
  Net control;
  std::vector<double> knotsU, knotsV;
  /// The knot values from the start to the end of each range, where the spans meet.
  std::vector<double> breaksU() const { return {knotsU.begin() + 3, knotsU.begin() + 1 + nU}; }
  std::vector<double> breaksV() const { return {knotsV.begin() + 3, knotsV.begin() + 1 + nV}; }
};

/// The breakpoints moved onto [0, 1], over which the interpolations of the lines take their parameters; a part of a
/// surface broken at a corner knot has a range of its own within the whole. Those of a whole surface stay as they are.
std::vector<double> st_OverUnitRange(std::vector<double> breaks) {
  const double low = breaks.front(), length = breaks.back() - breaks.front();
  for (double& value : breaks) value = (value - low) / length;
  return breaks;
}

/// @return 0; -1 unless the surface is bicubic; 1 or 2 when it cannot be read.
long st_ReadBicubic(const _nf_surf* surface, st_Bicubic& read) {
  int orderU = 0, orderV = 0, knotCountU = 0, knotCountV = 0;
  if (const long code = nfGetInt(surface, &orderU, &orderV, &read.nU, &read.nV, &knotCountU, &knotCountV))
    return kLog.FailedWith(code, "nfGetInt"), 1;
  if (orderU != kCubicOrder || orderV != kCubicOrder) return -1;
  std::vector<double> net(4 * read.nU * read.nV);
  read.knotsU.resize(knotCountU);
  read.knotsV.resize(knotCountV);
  if (const long code = nfGetDbl(surface, net.data(), read.knotsU.data(), read.knotsV.data()))
    return kLog.FailedWith(code, "nfGetDbl"), 2;
  read.control = st_NewNet(read.nU, read.nV);
  for (int i = 0; i < read.nU; ++i)
    for (int j = 0; j < read.nV; ++j) read.control[i][j] = Vec3::From(&net[4 * (i * read.nV + j)]);
  return 0;
}

/// The points that the refit passes through at the breakpoints, and the normals at the border that its tangents across
/// the sides are laid against: u0 and u1 along the first and last u, v0 and v1 along the first and last v.
struct st_Grid {
  Net points;
  std::vector<std::vector<Vec2>> feet;
  std::vector<Vec3> normalsU0, normalsU1, normalsV0, normalsV1;

  st_Grid(int mU, int mV)
      : points(st_NewNet(mU, mV)),
        feet(mU, std::vector<Vec2>(mV)),
        normalsU0(mV),
        normalsU1(mV),
        normalsV0(mU),
        normalsV1(mU) {}
  /// Files the normal of a border point under each side that it lies on; a corner lies on two.
  void SetBorderNormal(int i, int j, const Vec3& normal) {
    if (i == 0) normalsU0[j] = normal;
    if (i == static_cast<int>(points.size()) - 1) normalsU1[j] = normal;
    if (j == 0) normalsV0[i] = normal;
    if (j == static_cast<int>(points[i].size()) - 1) normalsV1[i] = normal;
  }
};

bool st_OnBorder(const st_Grid& grid, int i, int j) {
  return i == 0 || j == 0 || i == static_cast<int>(grid.points.size()) - 1 ||
         j == static_cast<int>(grid.points[i].size()) - 1;
}

/// The grid of the nearest points: its border stays on the surface, its inside moves onto the old surface.
long st_ProjectedGrid(const double* tolerances, double maxDistance, const _nf_surf* surface, const st_Bicubic& read,
                      const _nf_surf* existing, st_Grid& grid) {
  const std::vector<double> breaksU = read.breaksU(), breaksV = read.breaksV();
  for (int i = 0; i < std::ssize(breaksU); ++i) {
    double u = 0.5, v = 0.5;
    for (int j = 0; j < std::ssize(breaksV); ++j) {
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
      const bool border = st_OnBorder(grid, i, j);
      grid.points[i][j] = border ? point : foot;
      grid.feet[i][j] = {u, v};
      if (!border) continue;
      const double uv[2] = {u, v};
      Vec3 normal{};
      if (const long code = gm_GetVectorsOnSrf(tolerances, existing, uv, nullptr, nullptr, nullptr, normal))
        return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
      grid.SetBorderNormal(i, j, normal);
    }
  }
  return 0;
}

/// The surface through the grid, with the boundary control points of `read` and the ends of the lines that leave the
/// boundary bent into the tangent planes of the grid's border normals.
long st_FitThroughGrid(const double* tolerances, const st_Bicubic& read, const st_Grid& grid, _nf_surf** fitted) {
  const int nU = read.nU, nV = read.nV, mU = nU - 2, mV = nV - 2;
  const Net& control = read.control;
  const std::vector<double> breaksU = st_OverUnitRange(read.breaksU()), breaksV = st_OverUnitRange(read.breaksV());

  // Along u through the grid columns, and along v through its rows, with the ends bent into the tangent planes.
  Net alongU = st_NewNet(nU, mV), alongV = st_NewNet(mU, nV);
  for (int i = 0; i < nU; ++i) {
    alongU[i][0] = control[i][0];
    alongU[i][mV - 1] = control[i][nV - 1];
  }
  alongV[0] = control[0];
  alongV[mU - 1] = control[nU - 1];
  if (const long code = st_InterpolateLines(tolerances, grid.points, false, 1, mV - 2, breaksU, &grid.normalsU0,
                                            &grid.normalsU1, 20, alongU))
    return code;
  if (const long code = st_InterpolateLines(tolerances, grid.points, true, 1, mU - 2, breaksV, &grid.normalsV0,
                                            &grid.normalsV1, 20, alongV))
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
          nfStNURB(kCubicOrder, kCubicOrder, nU, nV, combined.data(), read.knotsU.data(), read.knotsV.data(), fitted))
    return kLog.FailedWith(code, "nfStNURB"), 10;
  return 0;
}

/// The derivatives of a surface across its sides, each times the span at its side: u0 and u1 at the breakpoints along
/// the first and last u, v0 and v1 along the first and last v.
struct st_Tangents {
  std::vector<Vec3> u0, u1, v0, v1;
  /// How the derivatives across the v sides change along u at the corners, times both spans: at u0 and u1 of v0 and
  /// of v1.
  Vec3 twistV0U0, twistV0U1, twistV1U0, twistV1U1;
};

/// The surface through the grid that leaves each side with the given derivatives across it. The lines along u take
/// the derivatives across the u sides; the lines along v through their control points take those across the v sides,
/// carried over to control points by the same interpolation along u. A single span either way still bends.
long st_FitWithTangents(const double* tolerances, const st_Bicubic& read, const Net& grid, const st_Tangents& tangents,
                        _nf_surf** fitted) {
  const int nU = read.nU, nV = read.nV, mV = nV - 2;
  const std::vector<double> breaksU = st_OverUnitRange(read.breaksU()), breaksV = st_OverUnitRange(read.breaksV());
  Net alongU = st_NewNet(nU, mV);
  std::vector<Vec3> line, controls;
  for (int i = 0; i < nU; ++i) {
    alongU[i][0] = read.control[i][0];
    alongU[i][mV - 1] = read.control[i][nV - 1];
  }
  for (int j = 1; j < mV - 1; ++j) {
    line.clear();
    for (const std::vector<Vec3>& row : grid) line.push_back(row[j]);
    if (const long code = mhns::InterpolateRowWithTangents(kLog, tolerances, line, breaksU.data(), tangents.u0[j],
                                                           tangents.u1[j], controls))
      return 20 + code;
    for (int i = 0; i < nU; ++i) alongU[i][j] = controls[i];
  }
  std::vector<Vec3> startAcrossV, endAcrossV;
  if (const long code = mhns::InterpolateRowWithTangents(kLog, tolerances, tangents.v0, breaksU.data(),
                                                         tangents.twistV0U0, tangents.twistV0U1, startAcrossV))
    return 20 + code;
  if (const long code = mhns::InterpolateRowWithTangents(kLog, tolerances, tangents.v1, breaksU.data(),
                                                         tangents.twistV1U0, tangents.twistV1U1, endAcrossV))
    return 20 + code;

  std::vector<double> combined(4 * nU * nV);
  for (int i = 0; i < nU; ++i) {
    const bool border = i == 0 || i == nU - 1;
    if (!border) {
      if (const long code = mhns::InterpolateRowWithTangents(kLog, tolerances, alongU[i], breaksV.data(),
                                                             startAcrossV[i], endAcrossV[i], controls))
        return 30 + code;
    }
    for (int j = 0; j < nV; ++j) {
      double* slot = &combined[4 * (i * nV + j)];
      (border ? read.control[i][j] : controls[j]).CopyTo(slot);
      slot[3] = 1.0;
    }
  }
  if (const long code =
          nfStNURB(kCubicOrder, kCubicOrder, nU, nV, combined.data(), read.knotsU.data(), read.knotsV.data(), fitted))
    return kLog.FailedWith(code, "nfStNURB"), 10;
  return 0;
}

/// The surface's own derivatives across its sides at the border's breakpoints, each times the span at its side, laid
/// into the old surface's tangent planes there, and the twists at the corners of those laid along the v sides. A
/// surface that lies on the old one already has its derivatives in those planes, so that the fit through its own
/// points with them gives it back; the spacing of the grid's lines gives back no cubic but a parabola, and across a
/// side of long spans beside short ones its error turns the row beside the side past the next. At a corner the
/// derivative across one side runs along the other, which stays, and is taken as it is. @return 0; 11 when the
/// surface cannot be evaluated; 2 to 4 when a point cannot be projected; 22 when the old surface's normal fails.
long st_TangentsInPlanes(const double* tolerances, double maxDistance, const _nf_surf* surface,
                         const _nf_surf* existing, const st_Bicubic& read, const st_Grid& grid, st_Tangents& tangents) {
  const std::vector<double> breaksU = read.breaksU(), breaksV = read.breaksV();
  const int mU = static_cast<int>(breaksU.size()), mV = static_cast<int>(breaksV.size());
  const double spanU0 = breaksU[1] - breaksU[0], spanU1 = breaksU[mU - 1] - breaksU[mU - 2];
  const double spanV0 = breaksV[1] - breaksV[0], spanV1 = breaksV[mV - 1] - breaksV[mV - 2];
  tangents.u0.assign(mV, {});
  tangents.u1.assign(mV, {});
  tangents.v0.assign(mU, {});
  tangents.v1.assign(mU, {});
  // A normal too short to give a plane leaves the derivative as it is.
  const auto laid = [&](Vec3 derivative, const Vec3& normal) {
    mhns::g_ProjectVectorOnPlane(tolerances[1], derivative.data(), normal.data(), derivative.data());
    return derivative;
  };
  for (int i = 0; i < mU; ++i) {
    for (int j = 0; j < mV; ++j) {
      if (!st_OnBorder(grid, i, j)) continue;
      Vec3 point{}, du{}, dv{};
      if (const long code = nfGtPtVc(tolerances, 3, breaksU[i], breaksV[j], surface, point, du, dv))
        return kLog.FailedWith(code, "nfGtPtVc"), 11;
      const bool cornerU = j == 0 || j == mV - 1, cornerV = i == 0 || i == mU - 1;
      if (i == 0) tangents.u0[j] = cornerU ? du * spanU0 : laid(du * spanU0, grid.normalsU0[j]);
      if (i == mU - 1) tangents.u1[j] = cornerU ? du * spanU1 : laid(du * spanU1, grid.normalsU1[j]);
      if (j == 0) tangents.v0[i] = cornerV ? dv * spanV0 : laid(dv * spanV0, grid.normalsV0[i]);
      if (j == mV - 1) tangents.v1[i] = cornerV ? dv * spanV1 : laid(dv * spanV1, grid.normalsV1[i]);
    }
  }

  // The twist is how the derivative across a v side, laid into the old surface's planes, changes along u at a corner:
  // a fill that is flat where the old surface rises away from a corner has no twist of its own, and its first span
  // across would lag behind the rise.
  const auto laidAcrossV = [&](double u, double v, double span, Vec2& near, Vec3& derivative) -> long {
    Vec3 point{}, du{}, dv{}, foot{}, onOld{}, normal{};
    if (const long code = nfGtPtVc(tolerances, 3, u, v, surface, point, du, dv))
      return kLog.FailedWith(code, "nfGtPtVc"), 11;
    double footU = near.x, footV = near.y, distance = 0;
    if (const long code = nfSfPrp1(existing, point, near.x, near.y, foot, &footU, &footV, &distance); code > 0)
      return kLog.FailedWith(code, "nfSfPrp1"), 3;
    if (distance > maxDistance) {
      footU = footV = 0.5;
      if (const long code = nfSfPrp0(existing, point, foot, &footU, &footV, &distance); code > 0)
        return kLog.FailedWith(code, "nfSfPrp0"), 4;
    }
    near = {footU, footV};
    if (const long code = gm_GetVectorsOnSrf(tolerances, existing, near.data(), onOld, nullptr, nullptr, normal))
      return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
    derivative = laid(dv * span, normal);
    return 0;
  };
  // From four samples a quarter of the end span apart: the difference of the third order is exact for the cubic that
  // a bicubic's derivative is along a span, and samples that far apart smooth the normals of an old surface that turn
  // quickly beside a border drawn together to a point.
  constexpr int kTwistSamples = 4;
  const auto twist = [&](int i, int j, double spanV, double spanU, Vec3& corner) -> long {
    const double step = (i == 0 ? spanU : -spanU) / kTwistSamples;
    std::array<Vec3, kTwistSamples> samples{};
    Vec2 near = grid.feet[i][j];
    for (int k = 0; k < kTwistSamples; ++k) {
      if (const long code = laidAcrossV(breaksU[i] + k * step, breaksV[j], spanV, near, samples[k])) return code;
    }
    corner = (-11.0 * samples[0] + 18.0 * samples[1] - 9.0 * samples[2] + 2.0 * samples[3]) * (spanU / (6.0 * step));
    return 0;
  };
  if (const long code = twist(0, 0, spanV0, spanU0, tangents.twistV0U0)) return code;
  if (const long code = twist(mU - 1, 0, spanV0, spanU1, tangents.twistV0U1)) return code;
  if (const long code = twist(0, mV - 1, spanV1, spanU0, tangents.twistV1U0)) return code;
  return twist(mU - 1, mV - 1, spanV1, spanU1, tangents.twistV1U1);
}

/// Where the two boundaries of a direction of the surface meet, so that its parameter goes round.
bool st_IsClosed(const double* tolerances, const _nf_surf* surface, int direction) {
  constexpr int kSamples = 5;
  for (int k = 0; k < kSamples; ++k) {
    const double across = (k + 0.5) / kSamples;
    Vec3 low{}, high{};
    const double lowU = direction == 0 ? 0.0 : across, lowV = direction == 0 ? across : 0.0;
    const double highU = direction == 0 ? 1.0 : across, highV = direction == 0 ? across : 1.0;
    if (yx_sfvect(tolerances, 0, lowU, lowV, surface, low) != 0 ||
        yx_sfvect(tolerances, 0, highU, highV, surface, high) != 0 || !(Distance(low, high) <= tolerances[2]))
      return false;
  }
  return true;
}

/// The point a share of the way along samples taken at even steps.
Vec2 st_Along(const std::vector<Vec2>& samples, double share) {
  const double position = std::clamp(share, 0.0, 1.0) * static_cast<double>(samples.size() - 1);
  const std::size_t below = std::min(static_cast<std::size_t>(position), samples.size() - 2);
  const double rest = position - static_cast<double>(below);
  return (1.0 - rest) * samples[below] + rest * samples[below + 1];
}

/// The outline made continuous: a sample that lies a whole period from the one before it across a seam is moved back.
mhns::iga::SideParameters st_Unwrapped(mhns::iga::SideParameters outline, const bool closed[2]) {
  const Vec2* previous = nullptr;
  for (std::vector<Vec2>& side : outline) {
    for (Vec2& sample : side) {
      for (int direction = 0; direction < 2; ++direction) {
        if (previous && closed[direction]) sample[direction] -= std::round(sample[direction] - (*previous)[direction]);
      }
      previous = &sample;
    }
  }
  return outline;
}

/// The first inner knot at which the surface's rows or columns meet without a common tangent, a knot of the degree's
/// multiplicity, in u (direction 0) and then in v. False where there is none.
bool st_CornerKnot(const st_Bicubic& read, int& direction, double& at) {
  for (direction = 0; direction < 2; ++direction) {
    const std::vector<double>& knots = direction == 0 ? read.knotsU : read.knotsV;
    for (std::size_t k = kCubicOrder; k + kCubicOrder < knots.size(); ++k) {
      if (knots[k] == knots[k - 1] && knots[k] == knots[k + 1]) {
        at = knots[k];
        return true;
      }
    }
  }
  return false;
}

/// The surface of the control net and the knots.
long st_Made(const st_Bicubic& made, _nf_surf** surface) {
  std::vector<double> net;
  net.reserve(4 * made.nU * made.nV);
  for (const std::vector<Vec3>& row : made.control)
    for (const Vec3& point : row) net.insert(net.end(), {point.x, point.y, point.z, 1.0});
  if (const long code = nfStNURB(kCubicOrder, kCubicOrder, made.nU, made.nV, net.data(), made.knotsU.data(),
                                 made.knotsV.data(), surface))
    return kLog.FailedWith(code, "nfStNURB"), 10;
  return 0;
}

/// The two surfaces made one along the knot where the first ends and the second starts, in u (direction 0) or v: the
/// first's last row or column is the second's first, which the joined surface has once, as a knot three times.
long st_Joined(int direction, const st_Bicubic& first, const st_Bicubic& second, _nf_surf** joined) {
  st_Bicubic whole = first;
  const auto joinedKnots = [](const std::vector<double>& low, const std::vector<double>& high) {
    std::vector<double> knots(low.begin(), low.end() - 1);
    knots.insert(knots.end(), high.begin() + kCubicOrder, high.end());
    return knots;
  };
  if (direction == 0) {
    whole.nU = first.nU + second.nU - 1;
    whole.knotsU = joinedKnots(first.knotsU, second.knotsU);
    whole.control.insert(whole.control.end(), second.control.begin() + 1, second.control.end());
  } else {
    whole.nV = first.nV + second.nV - 1;
    whole.knotsV = joinedKnots(first.knotsV, second.knotsV);
    for (int i = 0; i < whole.nU; ++i)
      whole.control[i].insert(whole.control[i].end(), second.control[i].begin() + 1, second.control[i].end());
  }
  return st_Made(whole, joined);
}

/// Where a point of a corner line goes on the old surface, and the old surface's normal there.
using st_Onto = std::function<long(double u, double v, Vec3& point, Vec3& normal)>;

/// The breakpoints of a direction in pieces that meet at its corner knots, each piece's breakpoints once; empty where a
/// knot inside has another multiplicity above one.
std::vector<std::vector<double>> st_PiecesBetweenCorners(const std::vector<double>& knots, int count) {
  std::vector<std::vector<double>> pieces(1);
  for (int k = kCubicOrder - 1; k <= count;) {
    int times = 1;
    while (k + times <= count && knots[k + times] == knots[k]) ++times;
    pieces.back().push_back(knots[k]);
    if (times == kCubicOrder - 1 && k + times <= count) {
      pieces.push_back({knots[k]});
    } else if (times != 1) {
      return {};
    }
    k += times;
  }
  return pieces;
}

/// Moves the line of control points that the surface passes through at its corner knot `at`, in u (direction 0) or v,
/// so that it passes through where `onto` takes its points at the inner breakpoints across, its ends bent into the old
/// surface's tangent planes there as the lines of a fit are; its two ends, on the sides, stay. The parts on either side
/// keep the line as their border, so that it has to lie where a fit of the inside would take it. Where the breakpoints
/// across have corner knots too, each piece of the line between them is moved so, and the pieces share the points at
/// those knots, which move with them. Left as it is where it is a single span without corners across, or where a knot
/// across has another multiplicity above one. @return 0; 11 when the surface cannot be evaluated; 20 plus a
/// `RowFailure` when the line cannot be interpolated; else what `onto` returns.
/// @param ownTangents the ends of each piece leave with the line's own derivatives laid into those planes, which give
///        back a line that lies on the old surface already; else with the estimates from the spacing of its points.
long st_MoveCornerLine(const double* tolerances, int direction, double at, const _nf_surf* surface, const st_Onto& onto,
                       bool ownTangents, st_Bicubic& read) {
  const std::vector<std::vector<double>> pieces =
      direction == 0 ? st_PiecesBetweenCorners(read.knotsV, read.nV) : st_PiecesBetweenCorners(read.knotsU, read.nU);
  // A line of one span without corners across has no inner point to move, and its ends stay.
  if (pieces.empty() || (pieces.size() == 1 && pieces[0].size() < 3)) return 0;
  const std::vector<double>& knots = direction == 0 ? read.knotsU : read.knotsV;
  // The first of the knot's three places, less one, is the control point of the line.
  const auto line = std::distance(knots.begin(), std::ranges::find(knots, at)) - 1;
  std::vector<Vec3> controls, original;
  for (int k = 0; k < (direction == 0 ? read.nV : read.nU); ++k)
    original.push_back(direction == 0 ? read.control[line][k] : read.control[k][line]);
  // Each piece has two control points more than breakpoints, and shares its first with the piece before, whose last
  // point and normal it starts from.
  std::size_t offset = 0;
  Vec3 jointNormal{};
  for (std::size_t piece = 0; piece < pieces.size(); offset += pieces[piece].size() + 1, ++piece) {
    const std::vector<double>& across = pieces[piece];
    std::vector<Vec3> points(across.size());
    Vec3 startNormal{}, endNormal{};
    for (std::size_t k = 0; k < across.size(); ++k) {
      if (k == 0 && piece > 0) {
        points[0] = controls.back();
        startNormal = jointNormal;
        continue;
      }
      const double u = direction == 0 ? at : across[k], v = direction == 0 ? across[k] : at;
      if (const long code = yx_sfvect(tolerances, 0, u, v, surface, points[k]))
        return kLog.FailedWith(code, "yx_sfvect"), 11;
      // Only the line's own two ends stay; those where pieces meet lie inside it and move with both.
      const bool end = (k == 0 && piece == 0) || (k + 1 == across.size() && piece + 1 == pieces.size());
      Vec3 moved = points[k], normal{};
      if (const long code = onto(u, v, moved, normal)) return code;
      if (!end) points[k] = moved;
      (k == 0 ? startNormal : endNormal) = normal;
    }
    if (ownTangents) {
      // The line's own derivatives at the ends of the piece, times its end spans, laid into the planes.
      const std::size_t last = offset + across.size() + 1;
      Vec3 start = 3.0 * (original[offset + 1] - original[offset]), end = 3.0 * (original[last] - original[last - 1]);
      mhns::g_ProjectVectorOnPlane(tolerances[1], start.data(), startNormal.data(), start.data());
      mhns::g_ProjectVectorOnPlane(tolerances[1], end.data(), endNormal.data(), end.data());
      if (const long code = mhns::InterpolateRowWithTangents(kLog, tolerances, points, st_OverUnitRange(across).data(),
                                                             start, end, controls))
        return 20 + code;
    } else if (const long code = mhns::InterpolateRow(kLog, tolerances, points, st_OverUnitRange(across).data(),
                                                      controls, &startNormal, &endNormal)) {
      return 20 + code;
    }
    jointNormal = endNormal;
    for (std::size_t k = 0; k < controls.size(); ++k)
      (direction == 0 ? read.control[line][offset + k] : read.control[offset + k][line]) = controls[k];
  }
  return 0;
}

/// The surface fitted part by part on either side of its corner knot at `at`, in u (direction 0) or v: the line there
/// is moved by `onto` (see st_MoveCornerLine), the surface is broken along it, each part is fitted with `fit`, which
/// keeps their boundaries, and the parts are joined again. @return 0; 12 when the surface cannot be broken; else what
/// the moving of the line, `fit` or the join returns.
long st_FitPartsApart(const double* tolerances, int direction, double at, st_Bicubic read, const _nf_surf* surface,
                      const st_Onto& onto, bool ownTangents,
                      const std::function<long(const _nf_surf*, _nf_surf**)>& fit, _nf_surf** fitted) {
  tbx::TbmAutoNfSurfPtr moved, parts[2], fittedParts[2];
  if (const long code = st_MoveCornerLine(tolerances, direction, at, surface, onto, ownTangents, read)) return code;
  if (const long code = st_Made(read, moved.Out())) return code;
  if (const long code = nfBrkNbf(tolerances, direction, at, moved.Get(), parts[0].Out(), parts[1].Out()))
    return kLog.FailedWith(code, "nfBrkNbf"), 12;
  st_Bicubic readParts[2];
  for (int k = 0; k < 2; ++k) {
    if (const long code = fit(parts[k].Get(), fittedParts[k].Out())) return code;
    if (const long code = st_ReadBicubic(fittedParts[k].Get(), readParts[k])) return code;
  }
  return st_Joined(direction, readParts[0], readParts[1], fitted);
}

/// The refit of st_FitToFaceSurface, with the surface's own derivatives where `ownDerivatives`, else with the estimates
/// from the spacing of the grid's lines.
long st_FitOnto(const double* tolerances, double maxDistance, const _nf_surf* surface, const _nf_surf* existing,
                bool ownDerivatives, _nf_surf** fitted) {
  st_Bicubic read;
  if (const long code = st_ReadBicubic(surface, read)) return code;
  // Where a side's curve has a corner at a joint of its edges, the lines of the fit would pass its breakpoint three
  // times; each part between such knots is fitted alone, and both keep the row or column where they meet.
  int direction = 0;
  double at = 0;
  if (st_CornerKnot(read, direction, at)) {
    // The line goes to the nearest points of the old surface, as the inside of the grid does.
    double u = 0.5, v = 0.5;
    bool first = true;
    const auto nearest = [&](double, double, Vec3& point, Vec3& normal) -> long {
      Vec3 foot{};
      double distance = 0;
      if (!first) {
        if (const long code = nfSfPrp1(existing, point, u, v, foot, &u, &v, &distance); code > 0)
          return kLog.FailedWith(code, "nfSfPrp1"), 3;
      }
      if (first || distance > maxDistance) {
        u = v = 0.5;
        if (const long code = nfSfPrp0(existing, point, foot, &u, &v, &distance); code > 0)
          return kLog.FailedWith(code, "nfSfPrp0"), 2;
      }
      first = false;
      point = foot;
      const double uv[2] = {u, v};
      if (const long code = gm_GetVectorsOnSrf(tolerances, existing, uv, nullptr, nullptr, nullptr, normal))
        return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
      return 0;
    };
    return st_FitPartsApart(
        tolerances, direction, at, read, surface, nearest, ownDerivatives,
        [&](const _nf_surf* part, _nf_surf** out) {
          return st_FitOnto(tolerances, maxDistance, part, existing, ownDerivatives, out);
        },
        fitted);
  }
  st_Grid grid(read.nU - 2, read.nV - 2);
  if (const long code = st_ProjectedGrid(tolerances, maxDistance, surface, read, existing, grid)) return code;
  if (!ownDerivatives) return st_FitThroughGrid(tolerances, read, grid, fitted);
  st_Tangents tangents;
  if (const long code = st_TangentsInPlanes(tolerances, maxDistance, surface, existing, read, grid, tangents))
    return code;
  return st_FitWithTangents(tolerances, read, grid.points, tangents, fitted);
}

}  // namespace

long mhns::iga::st_FitToFaceSurface(const double* tolerances, double maxDistance, const _nf_surf* surface,
                                    const _nf_surf* existing, _nf_surf** fitted) {
  return FitWithFoldsCounted(tolerances, maxDistance, surface, existing, FlippedNormals(tolerances, surface), fitted);
}

long mhns::iga::FitWithFoldsCounted(const double* tolerances, double maxDistance, const _nf_surf* surface,
                                    const _nf_surf* existing, long folds, _nf_surf** fitted) {
  // A fill that folds over has no derivatives to follow: one whose side was replaced after it was laid along another
  // curve can leave that side backwards. It gets the estimates from the spacing of the grid.
  return st_FitOnto(tolerances, maxDistance, surface, existing, folds == 0, fitted);
}

long mhns::iga::FitByGridSpacing(const double* tolerances, double maxDistance, const _nf_surf* surface,
                                 const _nf_surf* existing, _nf_surf** fitted) {
  return st_FitOnto(tolerances, maxDistance, surface, existing, false, fitted);
}

long mhns::iga::st_LayOnFaceSurface(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing,
                                    const SideParameters& outline, _nf_surf** fitted) {
  for (const std::vector<Vec2>& side : outline)
    if (side.size() < 2) return 5;
  const bool closed[2] = {st_IsClosed(tolerances, existing, 0), st_IsClosed(tolerances, existing, 1)};
  const SideParameters continuous = st_Unwrapped(outline, closed);
  // The sides as functions of the new parameters, named for where they lie: side 0 runs with u along v = 0, 1 with v
  // along u = 1, 2 against u along v = 1 and 3 against v along u = 0.
  const auto sideV0 = [&](double u) { return st_Along(continuous[0], u); };
  const auto sideU1 = [&](double v) { return st_Along(continuous[1], v); };
  const auto sideV1 = [&](double u) { return st_Along(continuous[2], 1.0 - u); };
  const auto sideU0 = [&](double v) { return st_Along(continuous[3], 1.0 - v); };
  const Vec2 corner00 = sideV0(0), corner10 = sideV0(1), corner01 = sideV1(0), corner11 = sideV1(1);
  // Consecutive sides meet, or the outline is no loop and blends into nothing.
  constexpr double kCornerGap = 1e-3;
  if (Distance(corner00, sideU0(0)) > kCornerGap || Distance(corner10, sideU1(0)) > kCornerGap ||
      Distance(corner01, sideU0(1)) > kCornerGap || Distance(corner11, sideU1(1)) > kCornerGap)
    return 5;
  const auto wrapped = [&](Vec2 uv) {
    for (int direction = 0; direction < 2; ++direction)
      uv[direction] =
          closed[direction] ? uv[direction] - std::floor(uv[direction]) : std::clamp(uv[direction], 0.0, 1.0);
    return uv;
  };

  // The blend of the four sides in the parameter plane of the old surface, which turns with it.
  const auto blended = [&](double u, double v) {
    return (1 - v) * sideV0(u) + v * sideV1(u) + (1 - u) * sideU0(v) + u * sideU1(v) -
           ((1 - u) * (1 - v) * corner00 + u * (1 - v) * corner10 + (1 - u) * v * corner01 + u * v * corner11);
  };

  st_Bicubic read;
  if (const long code = st_ReadBicubic(surface, read)) return code;
  // The parts apart, as in st_FitToFaceSurface; the blend and the old surface's derivatives are those of the whole.
  int direction = 0;
  double at = 0;
  if (st_CornerKnot(read, direction, at)) {
    const auto laidOn = [&](double u, double v, Vec3& point, Vec3& normal) -> long {
      if (const long code =
              gm_GetVectorsOnSrf(tolerances, existing, wrapped(blended(u, v)).data(), point, nullptr, nullptr, normal))
        return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
      return 0;
    };
    return st_FitPartsApart(
        tolerances, direction, at, read, surface, laidOn, false,
        [&](const _nf_surf* part, _nf_surf** out) {
          return st_LayOnFaceSurface(tolerances, part, existing, outline, out);
        },
        fitted);
  }
  const std::vector<double> breaksU = read.breaksU(), breaksV = read.breaksV();
  const int mU = read.nU - 2, mV = read.nV - 2;
  // A part of a surface that was broken at a corner knot has its own range within the whole.
  const double uLow = breaksU.front(), uHigh = breaksU.back(), vLow = breaksV.front(), vHigh = breaksV.back();
  Net grid = st_NewNet(mU, mV);
  st_Tangents tangents{std::vector<Vec3>(mV), std::vector<Vec3>(mV), std::vector<Vec3>(mU), std::vector<Vec3>(mU)};
  // The derivative of the old surface across a side, through the blend, times the span at that side: the line that
  // leaves the side then starts as the surface does, also where a single span crosses the face.
  constexpr double kStep = 1e-6;
  const auto across = [&](double u, double v, bool alongU, bool atEnd, double span, Vec3& tangent) -> long {
    const double sign = atEnd ? -1.0 : 1.0;
    const Vec2 moved = alongU ? blended(u + sign * kStep, v) : blended(u, v + sign * kStep);
    const Vec2 rate = (moved - blended(u, v)) * (sign / kStep);
    Vec3 point{}, du{}, dv{}, normal{};
    if (const long code =
            gm_GetVectorsOnSrf(tolerances, existing, wrapped(blended(u, v)).data(), point, du, dv, normal))
      return kLog.FailedWith(code, "gm_GetVectorsOnSrf"), 22;
    tangent = (rate.x * du + rate.y * dv) * span;
    return 0;
  };
  for (int i = 0; i < mU; ++i) {
    const double u = breaksU[i];
    for (int j = 0; j < mV; ++j) {
      const double v = breaksV[j];
      const bool border = i == 0 || j == 0 || i == mU - 1 || j == mV - 1;
      // The border stays on the surface, so on the sides; the inside comes from the old surface.
      const Vec2 at = wrapped(blended(u, v));
      Vec3 point{};
      if (const long code = border ? yx_sfvect(tolerances, 0, u, v, surface, point)
                                   : yx_sfvect(tolerances, 0, at.x, at.y, existing, point))
        return kLog.FailedWith(code, "yx_sfvect"), 11;
      grid[i][j] = point;
    }
  }
  for (int j = 0; j < mV; ++j) {
    if (const long code = across(uLow, breaksV[j], true, false, breaksU[1] - breaksU[0], tangents.u0[j])) return code;
    if (const long code = across(uHigh, breaksV[j], true, true, breaksU[mU - 1] - breaksU[mU - 2], tangents.u1[j]))
      return code;
  }
  for (int i = 0; i < mU; ++i) {
    if (const long code = across(breaksU[i], vLow, false, false, breaksV[1] - breaksV[0], tangents.v0[i])) return code;
    if (const long code = across(breaksU[i], vHigh, false, true, breaksV[mV - 1] - breaksV[mV - 2], tangents.v1[i]))
      return code;
  }
  // The twists at the corners, by the change of the derivatives across the v sides a small step along u.
  constexpr double kTwistStep = 1e-5;
  const double spanU0 = breaksU[1] - breaksU[0], spanU1 = breaksU[mU - 1] - breaksU[mU - 2];
  const double spanV0 = breaksV[1] - breaksV[0], spanV1 = breaksV[mV - 1] - breaksV[mV - 2];
  const auto twist = [&](double v, bool atEndV, double spanV, double u, bool atEndU, double spanU, Vec3& corner) {
    Vec3 here{}, moved{};
    const double step = atEndU ? -kTwistStep : kTwistStep;
    if (const long code = across(u, v, false, atEndV, spanV, here)) return code;
    if (const long code = across(u + step, v, false, atEndV, spanV, moved)) return code;
    corner = (moved - here) * (spanU / step);
    return 0L;
  };
  if (const long code = twist(vLow, false, spanV0, uLow, false, spanU0, tangents.twistV0U0)) return code;
  if (const long code = twist(vLow, false, spanV0, uHigh, true, spanU1, tangents.twistV0U1)) return code;
  if (const long code = twist(vHigh, true, spanV1, uLow, false, spanU0, tangents.twistV1U0)) return code;
  if (const long code = twist(vHigh, true, spanV1, uHigh, true, spanU1, tangents.twistV1U1)) return code;
  return st_FitWithTangents(tolerances, read, grid, tangents, fitted);
}
