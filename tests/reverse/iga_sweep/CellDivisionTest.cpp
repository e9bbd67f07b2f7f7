#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/Tolerance.h"
#include "nurbs/Curve.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/VolumeCells.h"

using namespace mhtest;

/// Reaches the private steps of division and the topology that judges their results.
class IgaVolumeNurbsUtilTest : public BrepTest {
 protected:
  ~IgaVolumeNurbsUtilTest() override {
    for (_nv_volume*& volume : m_result) nvFreNbv(&volume);
  }

  /// The cells as pointers, for the calls that take a list.
  static std::vector<_nv_volume*> Pointers(std::vector<_nv_volume>& cells) {
    std::vector<_nv_volume*> pointers;
    for (_nv_volume& cell : cells) pointers.push_back(&cell);
    return pointers;
  }

  long DivideRecursively(std::vector<_nv_volume>& cells) {
    return IgaVolumeNurbsUtil::DivideVolumeNurbsRecursive(Pointers(cells), &m_result, 0, "");
  }

  static long DivideOne(_nv_volume& cell, nv_face_id face, _nf_surf* patch, long* count, _nv_volume*** pieces) {
    _nf_surf* patches[] = {patch};
    return IgaVolumeNurbsUtil::Divide1Volume(kKernelTolerances.data(), &cell, face, 1, patches, count, pieces, 0, "");
  }

  long Stamp(std::vector<_nv_volume>& cells, const std::vector<_YX_FACE*>& faces, bool propagate,
             IgaVolumeNurbsUtil::StampVolumeNurbsError* reason, long debugLevel = 0, const std::string& debugDir = "") {
    return IgaVolumeNurbsUtil::StampVolumeNurbs(Pointers(cells), faces, propagate, &m_result, reason, debugLevel,
                                                debugDir);
  }

  /// The number of faces of the result that lie on a face of another cell, and checks every cell.
  long PairedFaces() {
    mhns::IgaVertexMatrix vertices;
    mhns::IgaIndexMatrix cellCorners, faceCorners;
    mhns::IgaIndexVector neighbours;
    EXPECT_EQ(IgaVolumeNurbsUtil::BuildVolumeTopology(kKernelTolerances.data(), m_result, vertices, cellCorners,
                                                      faceCorners, neighbours),
              0);
    return static_cast<long>((neighbours.array() != mhns::kIgaNoNeighbour).count());
  }

  /// The sizes of the result's cells; each must have a positive Jacobian everywhere.
  std::vector<double> Sizes(const char* what) {
    std::vector<double> sizes;
    for (const _nv_volume* cell : m_result) {
      const JacobianRecord record = MeasureJacobian(*cell);
      std::printf("least scaled Jacobian of %s: %.6f over %ld points\n", what, record.leastScaled, record.points);
      EXPECT_GT(record.leastDeterminant, 0.0) << what;
      sizes.push_back(record.volume);
    }
    return sizes;
  }

  std::vector<_nv_volume*> m_result;
};

namespace {

double Sum(const std::vector<double>& values) {
  double total = 0;
  for (const double value : values) total += value;
  return total;
}

/// A bicubic of 4 x 4 control points on the parallelogram from `origin` along `a` and `b`.
_nf_surf Parallelogram(const Vec3& origin, const Vec3& a, const Vec3& b) {
  std::vector<double> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const Vec3 point = origin + (i / 3.0) * a + (j / 3.0) * b;
      net.insert(net.end(), {point.x, point.y, point.z, 1.0});
    }
  }
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(nfStNURB(4, 4, 4, 4, net.data(), knots, knots, surface.Out()), 0);
  return *surface;
}

/// Two faces that share an edge and split the square from `origin` along `a` and `b` across `b` at its middle:
/// a stamp whose outer boundary has the square's four corners.
std::vector<_YX_FACE*> HalvedSquare(const Vec3& origin, const Vec3& a, const Vec3& b) {
  _YX_VERTEX* p00 = NewVertex(origin);
  _YX_VERTEX* p10 = NewVertex(origin + a);
  _YX_VERTEX* p01 = NewVertex(origin + 0.5 * b);
  _YX_VERTEX* p11 = NewVertex(origin + a + 0.5 * b);
  _YX_VERTEX* p02 = NewVertex(origin + b);
  _YX_VERTEX* p12 = NewVertex(origin + a + b);
  _YX_EDGE* middle = NewLine(p01, p11);
  _YX_FACE* lower =
      NewFace(Parallelogram(origin, a, 0.5 * b),
              {{{NewLine(p00, p10)}, {NewLine(p10, p11)}, {middle, YX_DIR_AGAINST}, {NewLine(p01, p00)}}});
  _YX_FACE* upper = NewFace(Parallelogram(origin + 0.5 * b, a, 0.5 * b),
                            {{{middle}, {NewLine(p11, p12)}, {NewLine(p12, p02)}, {NewLine(p02, p01)}}});
  return {lower, upper};
}

/// One face over the whole square.
_YX_FACE* SquareFace(const Vec3& origin, const Vec3& a, const Vec3& b) {
  return NewFace(Parallelogram(origin, a, b), {NewPolygon({origin, origin + a, origin + a + b, origin + b})});
}

using Reason = IgaVolumeNurbsUtil::StampVolumeNurbsError;

TEST_F(IgaVolumeNurbsUtilTest, TwoHalfFacesStampACubeIntoTwoCellsThatFillIt) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10})};
  Reason reason = IgaVolumeNurbsUtil::kStampUnknown;
  ASSERT_EQ(Stamp(cells, HalvedSquare({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), false, &reason), 0);
  EXPECT_EQ(reason, IgaVolumeNurbsUtil::kStampFits);
  ASSERT_EQ(m_result.size(), 2u);
  const std::vector<double> sizes = Sizes("a stamped cube");
  EXPECT_NEAR(sizes[0], 500, 1e-6);
  EXPECT_NEAR(sizes[1], 500, 1e-6);
  EXPECT_EQ(PairedFaces(), 2);
}

TEST_F(IgaVolumeNurbsUtilTest, StampAndTruncationWriteTheirDebugFilesIntoADirectoryOfAnyLength) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10})};
  const ScratchFolder scratch;
  const std::string directory = scratch / (std::string(150, 'a') + "/" + std::string(150, 'b'));
  std::filesystem::create_directories(directory);
  Reason reason = IgaVolumeNurbsUtil::kStampUnknown;
  ASSERT_EQ(Stamp(cells, HalvedSquare({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), false, &reason, 2, directory), 0);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++files;
  // The stamp faces, the input cell, the cell being divided, the two results and fourteen files per truncation.
  EXPECT_EQ(files, 5u + 2 * 14u);
  for (const char* name : {"stamp_faces.wnf", "input_0.nbv", "org_volume.nbv", "stamp_1.nbv", "1_face_on_4.nbf",
                           "1_side_3.nbc", "1_side_3.nbf", "1_top_2.nbc", "1_volume.nbv"})
    EXPECT_TRUE(std::filesystem::exists(directory + "/" + name)) << name;
}

TEST_F(IgaVolumeNurbsUtilTest, PropagatedStampDividesTheNeighbourUntilAllTouchingFacesPairUp) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({10, 0, 0}, {20, 10, 10})};
  Reason reason = IgaVolumeNurbsUtil::kStampUnknown;
  ASSERT_EQ(Stamp(cells, HalvedSquare({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), true, &reason), 0);
  ASSERT_EQ(m_result.size(), 4u);
  EXPECT_NEAR(Sum(Sizes("a propagated stamp")), 2000, 1e-6);
  // Four inner faces, each seen from both sides.
  EXPECT_EQ(PairedFaces(), 8);

  // Without propagation the neighbour keeps its whole face against the two halves.
  for (_nv_volume*& volume : m_result) nvFreNbv(&volume);
  m_result.clear();
  ASSERT_EQ(Stamp(cells, HalvedSquare({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), false, &reason), 0);
  ASSERT_EQ(m_result.size(), 3u);
  EXPECT_EQ(PairedFaces(), 2);
}

TEST_F(IgaVolumeNurbsUtilTest, StampOnACurvedSweptCellSplitsItIntoTwoThatFillIt) {
  // The square [0, 10]^2 swept along a quarter of a circle of radius 20 about (-20, 0, 0).
  _YX_FACE* base = SquareFace({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  _YX_EDGE* rail = NewEdge(nurbs::Arc({-20, 0, 0}, {1, 0, 0}, {0, 0, 1}, 20, {0, std::numbers::pi / 2}),
                           NewVertex({0, 0, 0}), NewVertex({-20, 0, 20}));
  std::vector<_nv_volume*> swept;
  ASSERT_EQ(IgaVolumeNurbsUtil::CreateSweptVolumeNurbs(10, false, false, {base}, {rail}, &swept, 0, ""), 0);
  ASSERT_EQ(swept.size(), 1u);
  std::vector<_nv_volume> cells = {*swept[0]};
  nvFreNbv(&swept[0]);
  const double whole = MeasureJacobian(cells[0]).volume;

  // Halves along the rail, then across it: the inner half of the bend is the smaller one.
  const double kPi = std::numbers::pi;
  const struct {
    Vec3 a, b;
    double first, second;
  } splits[] = {{{10, 0, 0}, {0, 10, 0}, whole / 2, whole / 2},
                {{0, 10, 0}, {10, 0, 0}, kPi / 4 * (25 * 25 - 20 * 20) * 10, kPi / 4 * (30 * 30 - 25 * 25) * 10}};
  for (const auto& split : splits) {
    for (_nv_volume*& volume : m_result) nvFreNbv(&volume);
    m_result.clear();
    Reason reason = IgaVolumeNurbsUtil::kStampUnknown;
    ASSERT_EQ(Stamp(cells, HalvedSquare({0, 0, 0}, split.a, split.b), false, &reason), 0);
    ASSERT_EQ(m_result.size(), 2u);
    const std::vector<double> sizes = Sizes("a stamped swept cell");
    std::printf("sizes of the halves: %.4f and %.4f of %.4f\n", sizes[0], sizes[1], whole);
    EXPECT_NEAR(sizes[0] + sizes[1], whole, 1e-3 * whole);
    EXPECT_NEAR(sizes[0], split.first, 2e-3 * whole);
    EXPECT_NEAR(sizes[1], split.second, 2e-3 * whole);
    EXPECT_EQ(PairedFaces(), 2);
  }
}

TEST_F(IgaVolumeNurbsUtilTest, StampsThatDoNotFitAreRefusedWithTheirReason) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({10, 0, 0}, {20, 10, 10})};
  struct Case {
    std::vector<_YX_FACE*> faces;
    long code;
    Reason reason;
  };
  const Case cases[] = {
      // On the face that the two cells share.
      {{SquareFace({10, 0, 0}, {0, 10, 0}, {0, 0, 10})}, 23, IgaVolumeNurbsUtil::kStampNoCellFace},
      // Corners away from every cell vertex.
      {{SquareFace({1, 1, 0}, {5, 0, 0}, {0, 5, 0})}, 22, IgaVolumeNurbsUtil::kStampNoCellFace},
      {{SquareFace({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), SquareFace({0, 0, 10}, {10, 0, 0}, {0, 10, 0})},
       2,
       IgaVolumeNurbsUtil::kStampNotConnected},
      {{NewFace(Parallelogram({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), {NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})})},
       11,
       IgaVolumeNurbsUtil::kStampNotFourSided},
      // A face on the cell's corners whose surface reaches beyond its loop.
      {{NewFace(Parallelogram({0, 0, 0}, {12, 0, 0}, {0, 12, 0}),
                {NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})})},
       31,
       IgaVolumeNurbsUtil::kStampNotFullFace},
      // A closed set of faces has no boundary at all.
      {BoxBody({10, 10, 10}), 11, IgaVolumeNurbsUtil::kStampNotFourSided},
      {{}, 1, IgaVolumeNurbsUtil::kStampUnknown},
  };
  for (const Case& row : cases) {
    m_result = {nullptr};
    Reason reason = IgaVolumeNurbsUtil::kStampFits;
    EXPECT_EQ(Stamp(cells, row.faces, true, &reason), row.code) << row.code;
    EXPECT_EQ(reason, row.reason) << row.code;
    EXPECT_EQ(m_result, std::vector<_nv_volume*>{nullptr});
  }
  m_result.clear();
}

TEST_F(IgaVolumeNurbsUtilTest, ACellUnderTwoSmallerNeighboursIsDividedOnce) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({10, 5, 0}, {15, 10, 10}),
                                   BoxCell({10, 0, 0}, {15, 5, 10})};
  ASSERT_EQ(DivideRecursively(cells), 0);
  ASSERT_EQ(m_result.size(), 4u);
  const std::vector<double> sizes = Sizes("a divided cell");
  // The sub-volumes come first, in the order of the faces that cover them, then the other cells.
  EXPECT_NEAR(m_result[0]->Evaluate({0.5, 0.5, 0.5})[0].y, 7.5, 1e-9);
  EXPECT_NEAR(m_result[1]->Evaluate({0.5, 0.5, 0.5})[0].y, 2.5, 1e-9);
  EXPECT_NEAR(sizes[0] + sizes[1], 1000, 1e-6);
  EXPECT_NEAR(m_result[2]->Evaluate({0, 0, 0})[0].y, 5, 1e-12);
  EXPECT_EQ(PairedFaces(), 8);
}

TEST_F(IgaVolumeNurbsUtilTest, ConformingCellsComeBackAsCopiesInTheirOrder) {
  std::vector<_nv_volume> cells = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({10, 0, 0}, {20, 10, 10})};
  ASSERT_EQ(DivideRecursively(cells), 0);
  ASSERT_EQ(m_result.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(m_result[i], &cells[i]);
    EXPECT_EQ(m_result[i]->controlPoints(), cells[i].controlPoints());
  }
  std::vector<_nv_volume> none;
  for (_nv_volume*& volume : m_result) nvFreNbv(&volume);
  m_result = {};
  EXPECT_EQ(DivideRecursively(none), 0);
  EXPECT_TRUE(m_result.empty());
}

TEST_F(IgaVolumeNurbsUtilTest, AFailedTruncationLeavesTheDivisionsOutputsAlone) {
  _nv_volume quadratic = BoxCell({0, 0, 0}, {10, 10, 10}, {3, 3, 3}, {3, 3, 3});
  _nf_surf patch = Parallelogram({0, 0, 0}, {5, 0, 0}, {0, 10, 0});
  long count = -1;
  _nv_volume** pieces = nullptr;
  EXPECT_EQ(DivideOne(quadratic, NV_FACE_W0, &patch, &count, &pieces), 99);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(pieces, nullptr);
}

}  // namespace
