#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "support/Near.h"
#include "support/VolumeCells.h"

namespace {

using namespace mhtest;

std::array<double, 3> Tolerances() {
  std::array<double, 3> tolerances{};
  EXPECT_EQ(yx_GetTol(tolerances.data()), 0);
  return tolerances;
}

/// A bicubic of 4 x 4 control points on the rectangle [x0, x1] x [y0, y1] of the plane at height z. Its first
/// direction runs along x and its normal is +z, or along y with the normal -z when `flipped`.
tbx::TbmAutoNfSurfPtr Rectangle(double x0, double x1, double y0, double y1, double z, bool flipped = false) {
  std::vector<double> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double a = i / 3.0, b = j / 3.0;
      const double x = flipped ? x0 + b * (x1 - x0) : x0 + a * (x1 - x0);
      const double y = flipped ? y0 + a * (y1 - y0) : y0 + b * (y1 - y0);
      net.insert(net.end(), {x, y, z, 1.0});
    }
  }
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(nfStNURB(4, 4, 4, 4, net.data(), knots, knots, surface.Out()), 0);
  return surface;
}

/// The box [0, 10]^3 as a cell with u, v, w along x, y, z, on the given knot vector along w (6 control points).
tbx::TbmAutoNvVolumePtr BoxWithKnotsAlongW(const std::array<double, 10>& knotsW) {
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  std::vector<double> net;
  for (int k = 0; k < 6; ++k) {
    // Control points at the Greville parameters keep the map linear.
    const double w = (knotsW[k + 1] + knotsW[k + 2] + knotsW[k + 3]) / 3.0;
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) net.insert(net.end(), {10.0 * i / 3.0, 10.0 * j / 3.0, 10.0 * w, 1.0});
    }
  }
  tbx::TbmAutoNvVolumePtr volume;
  EXPECT_EQ(nvStNURB(4, 4, 4, 4, 4, 6, net.data(), knots, knots, knotsW.data(), volume.Out()), 0);
  return volume;
}

struct Truncated {
  long result;
  tbx::TbmAutoNvVolumePtr volume;
};

Truncated Truncate(_nv_volume& cell, nv_face_id face, _nf_surf* patch) {
  Truncated truncated;
  truncated.result = IgaVolumeNurbsUtil::TruncateVolumeNurbs(Tolerances().data(), &cell, face, 0, patch,
                                                             truncated.volume.Out(), 0, "");
  return truncated;
}

void ExpectValidCell(const _nv_volume& volume, const char* what) {
  const JacobianRecord record = MeasureJacobian(volume);
  std::printf("least scaled Jacobian of %s: %.6f over %ld points\n", what, record.leastScaled, record.points);
  EXPECT_GT(record.leastDeterminant, 0.0) << what;
}

bool InBox(const Vec3& point, const Vec3& low, const Vec3& high, double tolerance) {
  return point.x > low.x - tolerance && point.y > low.y - tolerance && point.z > low.z - tolerance &&
         point.x < high.x + tolerance && point.y < high.y + tolerance && point.z < high.z + tolerance;
}

TEST(Truncation, PatchesOnLowAndHighFacesCutTheCellIntoPiecesWithoutGapsOrOverlaps) {
  _nv_volume cell = BoxCell({0, 0, 0}, {10, 10, 10});
  struct Case {
    nv_face_id face;
    double z;
    bool flipped;
  };
  for (const Case& row : {Case{NV_FACE_W0, 0, false}, Case{NV_FACE_W0, 0, true}, Case{NV_FACE_W1, 10, false},
                          Case{NV_FACE_W1, 10, true}}) {
    double total = 0;
    for (const auto& [x0, x1] : {std::pair(0.0, 4.0), std::pair(4.0, 10.0)}) {
      tbx::TbmAutoNfSurfPtr patch = Rectangle(x0, x1, 0, 10, row.z, row.flipped);
      Truncated truncated = Truncate(cell, row.face, patch.Get());
      ASSERT_EQ(truncated.result, 0) << row.face;
      const _nv_volume& piece = *truncated.volume;
      EXPECT_NEAR(MeasureJacobian(piece).volume, 100.0 * (x1 - x0), 1e-6) << row.face << row.flipped;
      // The piece starts on the patch and reaches the opposite face.
      EXPECT_NEAR(piece.Evaluate({0.3, 0.6, 0})[0].z, row.z, 1e-9);
      EXPECT_NEAR(piece.Evaluate({0.3, 0.6, 1})[0].z, 10 - row.z, 1e-9);
      for (const Vec3& uvw : {Vec3{0, 0, 0.5}, Vec3{1, 1, 0.2}, Vec3{0.5, 1, 0.9}, Vec3{0.1, 0.2, 0.3}}) {
        EXPECT_TRUE(InBox(piece.Evaluate(uvw)[0], {x0, 0, 0}, {x1, 10, 10}, 1e-9));
      }
      total += MeasureJacobian(piece).volume;
      ExpectValidCell(piece, "a truncated box");
    }
    EXPECT_NEAR(total, 1000.0, 1e-6);
  }
}

/// A bicubic of 4 x 4 control points on the side of the box [0, 10]^3 where coordinate `axis` is `level`, over
/// [a0, a1] along the next axis and the whole edge along the one after.
tbx::TbmAutoNfSurfPtr SidePatch(int axis, double level, double a0, double a1) {
  std::vector<double> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double point[3];
      point[axis] = level;
      point[(axis + 1) % 3] = a0 + i / 3.0 * (a1 - a0);
      point[(axis + 2) % 3] = 10.0 * j / 3.0;
      net.insert(net.end(), {point[0], point[1], point[2], 1.0});
    }
  }
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(nfStNURB(4, 4, 4, 4, net.data(), knots, knots, surface.Out()), 0);
  return surface;
}

TEST(Truncation, EveryFaceOfTheCellCarriesItsPatchAcrossToTheOppositeFace) {
  _nv_volume cell = BoxCell({0, 0, 0}, {10, 10, 10});
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2, along = (axis + 1) % 3;
    const double level = face % 2 == 0 ? 0.0 : 10.0;
    tbx::TbmAutoNfSurfPtr patch = SidePatch(axis, level, 2, 6);
    Truncated truncated = Truncate(cell, static_cast<nv_face_id>(face), patch.Get());
    ASSERT_EQ(truncated.result, 0) << face;
    const _nv_volume& piece = *truncated.volume;
    EXPECT_NEAR(MeasureJacobian(piece).volume, 400.0, 1e-6) << face;
    for (const Vec3& uvw : {Vec3{0, 0, 0.5}, Vec3{1, 1, 0.2}, Vec3{0.5, 1, 0.9}, Vec3{0.1, 0.2, 0.3}}) {
      const Vec3 point = piece.Evaluate(uvw)[0];
      EXPECT_NEAR(point.data()[axis], face % 2 == 0 ? 10 * uvw.z : 10 * (1 - uvw.z), 1e-9) << face;
      EXPECT_GT(point.data()[along], 2 - 1e-9) << face;
      EXPECT_LT(point.data()[along], 6 + 1e-9) << face;
    }
    ExpectValidCell(piece, "a truncation from a side face");
  }
}

/// The clamped cubic knots of `count` control points with even inner knots, and the Greville parameter of each point.
struct EvenKnots {
  explicit EvenKnots(int count) : knots(count + 4, 0.0) {
    for (int i = count; i < count + 4; ++i) knots[i] = 1.0;
    for (int j = 1; j <= count - 4; ++j) knots[3 + j] = static_cast<double>(j) / (count - 3);
    for (int i = 0; i < count; ++i) greville.push_back((knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0);
  }
  std::vector<double> knots, greville;
};

TEST(Truncation, APatchWithInnerKnotsGivesACellWhoseTopLiesOnTheOppositeFace) {
  // Inner knots in both directions give the top inner rows and columns to interpolate.
  _nv_volume cell = BoxCell({0, 0, 0}, {10, 10, 10});
  const EvenKnots alongX(6), alongY(5);
  for (const double z : {0.0, 10.0}) {
    std::vector<double> net;
    for (const double a : alongX.greville) {
      for (const double b : alongY.greville) net.insert(net.end(), {2 + 6 * a, 1 + 8 * b, z, 1.0});
    }
    tbx::TbmAutoNfSurfPtr patch;
    ASSERT_EQ(nfStNURB(4, 4, 6, 5, net.data(), alongX.knots.data(), alongY.knots.data(), patch.Out()), 0);
    Truncated truncated = Truncate(cell, z == 0 ? NV_FACE_W0 : NV_FACE_W1, patch.Get());
    ASSERT_EQ(truncated.result, 0) << z;
    const _nv_volume& piece = *truncated.volume;
    EXPECT_NEAR(MeasureJacobian(piece).volume, 6 * 8 * 10, 1e-6) << z;
    for (const double u : {0.0, 0.2, 0.45, 0.7, 1.0}) {
      for (const double v : {0.0, 0.3, 0.55, 0.9, 1.0}) {
        const Vec3 bottom = piece.Evaluate({u, v, 0})[0], top = piece.Evaluate({u, v, 1})[0];
        EXPECT_NEAR(bottom.z, z, 1e-9);
        EXPECT_NEAR(top.z, 10 - z, 1e-9);
        // The top stands straight over the bottom.
        EXPECT_NEAR(top.x, bottom.x, 1e-9) << z << " " << u << " " << v;
        EXPECT_NEAR(top.y, bottom.y, 1e-9) << z << " " << u << " " << v;
      }
    }
    ExpectValidCell(piece, "a truncation to a patch with inner knots");
  }
}

TEST(Truncation, FromAHighFaceTheDepthKnotsRunBackwardsWithTheCell) {
  // Uneven knots along w: read the wrong way round they would bend the straight depth curves.
  tbx::TbmAutoNvVolumePtr cell = BoxWithKnotsAlongW({0, 0, 0, 0, 0.15, 0.4, 1, 1, 1, 1});
  tbx::TbmAutoNfSurfPtr patch = Rectangle(2, 7, 1, 9, 10);
  Truncated truncated = Truncate(*cell, NV_FACE_W1, patch.Get());
  ASSERT_EQ(truncated.result, 0);
  std::vector<double> knots(10);
  ASSERT_EQ(nvGetDbl(truncated.volume.Get(), nullptr, nullptr, nullptr, knots.data()), 0);
  EXPECT_NEAR(knots[4], 0.6, 1e-12);
  EXPECT_NEAR(knots[5], 0.85, 1e-12);
  for (const double w : {0.1, 0.3, 0.5, 0.7, 0.95}) {
    // The cell's depth parameter at w is 1 - w, where its height is 10 (1 - w).
    EXPECT_NEAR(truncated.volume->Evaluate({0.4, 0.7, w})[0].z, 10 * (1 - w), 1e-9) << w;
  }
  EXPECT_NEAR(MeasureJacobian(*truncated.volume).volume, 400.0, 1e-6);
  ExpectValidCell(*truncated.volume, "a truncation of uneven depth knots");
}

TEST(Truncation, CellsThatAreNotCubicAreRefusedAndTheResultIsLeftAlone) {
  _nv_volume cell = BoxCell({0, 0, 0}, {10, 10, 10}, {3, 3, 3}, {3, 3, 3});
  tbx::TbmAutoNfSurfPtr patch = Rectangle(0, 5, 0, 10, 0);
  _nv_volume* result = reinterpret_cast<_nv_volume*>(0x1);
  EXPECT_EQ(
      IgaVolumeNurbsUtil::TruncateVolumeNurbs(Tolerances().data(), &cell, NV_FACE_W0, 0, patch.Get(), &result, 0, ""),
      99);
  EXPECT_EQ(result, reinterpret_cast<_nv_volume*>(0x1));
}

}  // namespace
