#include <gtest/gtest.h>

#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

const double* const kTolerances = kKernelTolerances.data();

/// A flat sheet over [0, 10] squared in z = 0, bicubic with `spans` even spans each way, its parameters linear in x, y.
tbx::TbmAutoNfSurfPtr Sheet(int spans, int order = 4) {
  const int count = spans + order - 1;
  std::vector<double> knots(order, 0.0);
  for (int k = 1; k < spans; ++k) knots.push_back(double(k) / spans);
  knots.insert(knots.end(), order, 1.0);
  std::vector<double> greville(count);
  for (int i = 0; i < count; ++i) {
    for (int k = 1; k < order; ++k) greville[i] += knots[i + k] / (order - 1);
  }
  std::vector<double> points;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) points.insert(points.end(), {10 * greville[i], 10 * greville[j], 0, 1});
  }
  tbx::TbmAutoNfSurfPtr sheet;
  EXPECT_EQ(nfStNURB(order, order, count, count, points.data(), knots.data(), knots.data(), sheet.Out()), 0);
  return sheet;
}

Vec3 PointAt(const _nf_surf* surface, double u, double v) {
  Vec3 point{};
  EXPECT_EQ(yx_sfvect(kTolerances, 0, u, v, surface, point.data()), 0);
  return point;
}

class SurfaceOntoFaces : public BrepTest {
 protected:
  SurfaceOntoFaces() {
    const Sides square = NewPolygon({{-1, -1, m_height}, {11, -1, m_height}, {11, 11, m_height}, {-1, 11, m_height}});
    m_faces.push_back(NewFace(PlaneThrough({0, 0, m_height}, {1, 0, 0}, {0, 1, 0}), {square}));
    m_boxes.emplace_back().Extend(Vec3{-1, -1, m_height});
    m_boxes.back().Extend(Vec3{11, 11, m_height});
    EXPECT_EQ(m_prepared.emplace_back().Prepare(kTolerances, m_faces[0]), 0);
  }
  ~SurfaceOntoFaces() override { m_prepared[0].Free(); }

  long Pull(const _nf_surf* surface, long mode, double knotValue, tbx::TbmAutoNfSurfPtr& result) {
    return ZarGeomUtil::ProjectInnerToRefSrf(kTolerances, surface, m_faces, m_boxes, m_prepared, mode, knotValue,
                                             result.Out());
  }

  const double m_height = 1;
  std::vector<_YX_FACE*> m_faces;
  std::vector<tbx::TbuMinMaxBoxN<3>> m_boxes;
  std::vector<ZarGeomUtil::FacePolyData> m_prepared;
};

TEST_F(SurfaceOntoFaces, InnerKnotPointsGoOntoTheFacesAndTheBoundariesStay) {
  const tbx::TbmAutoNfSurfPtr sheet = Sheet(3);
  tbx::TbmAutoNfSurfPtr pulled;
  ASSERT_EQ(Pull(sheet.Get(), ZarGeomUtil::kProjectAllKnots, 0, pulled), 0);
  for (const double u : {1.0 / 3, 2.0 / 3}) {
    for (const double v : {1.0 / 3, 2.0 / 3}) {
      EXPECT_TRUE(IsNear(PointAt(pulled.Get(), u, v), {10 * u, 10 * v, m_height}, 1e-9));
    }
  }
  for (double t = 0; t <= 1; t += 0.125) {
    for (const auto& [u, v] : {std::pair{0.0, t}, {1.0, t}, {t, 0.0}, {t, 1.0}}) {
      EXPECT_TRUE(IsNear(PointAt(pulled.Get(), u, v), PointAt(sheet.Get(), u, v), 1e-12));
    }
  }
}

TEST_F(SurfaceOntoFaces, ASingleSpanGetsAKnotAndTheModeChoosesThePoints) {
  const tbx::TbmAutoNfSurfPtr patch = Sheet(1);
  tbx::TbmAutoNfSurfPtr pulled;
  ASSERT_EQ(Pull(patch.Get(), ZarGeomUtil::kProjectKnotInU, 0.5, pulled), 0);
  int orderU = 0, orderV = 0, countU = 0, countV = 0;
  ASSERT_EQ(nfGetInt(pulled.Get(), &orderU, &orderV, &countU, &countV), 0);
  EXPECT_EQ(countU, 5);
  EXPECT_EQ(countV, 5);
  EXPECT_TRUE(IsNear(PointAt(pulled.Get(), 0.5, 0.5), {5, 5, m_height}, 1e-9));

  // No grid value matches: the sheet comes back as it was.
  ASSERT_EQ(Pull(patch.Get(), ZarGeomUtil::kProjectKnotInV, 0.3, pulled), 0);
  EXPECT_TRUE(IsNear(PointAt(pulled.Get(), 0.5, 0.5), {5, 5, 0}, 1e-9));
}

TEST_F(SurfaceOntoFaces, OtherDegreesAndPointsOutOfReachFail) {
  const CapturedLog log;
  tbx::TbmAutoNfSurfPtr pulled;
  EXPECT_EQ(Pull(Sheet(2, 3).Get(), ZarGeomUtil::kProjectAllKnots, 0, pulled), 1);
  EXPECT_TRUE(log.Contains("degree != 3 : not supported"));
  EXPECT_FALSE(pulled);

  m_boxes[0] = {};
  m_boxes[0].Extend(Vec3{-1, -1, 40});
  m_boxes[0].Extend(Vec3{11, 11, 40});
  EXPECT_EQ(Pull(Sheet(2).Get(), ZarGeomUtil::kProjectAllKnots, 0, pulled), 12);
  EXPECT_FALSE(pulled);
}

}  // namespace
