#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/Queries.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaMergeFaces4Side.h"
#include "reverse/iga_quad/MergeSteps.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace {

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
constexpr double kPi = std::numbers::pi;
constexpr double kRadius = 50, kHeight = 100;

std::vector<_YX_FACE*> AllFaces(_YX_BODY* body) { return mhtest::List(yx_GetAllFaceInBody, body); }

class MergeFaces4SideTest : public mhtest::BrepTest {
 protected:
  /// A quarter of a cylinder about z, as 2 x 2 faces on one surface.
  std::vector<_YX_FACE*> QuarterCylinder() {
    const auto at = [](int i, int j) {
      const double angle = kPi / 4 * i;
      return Vec3{kRadius * std::cos(angle), kRadius * std::sin(angle), kHeight / 2 * j};
    };
    _YX_VERTEX* vertices[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) vertices[i][j] = mhtest::NewVertex(at(i, j));
    }
    _YX_EDGE* arcs[2][3];  // Round the axis, from angle i / 4 pi, at height j.
    _YX_EDGE* lines[3][2];
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 3; ++j) {
        const nurbs::Curve arc =
            nurbs::Arc({0, 0, kHeight / 2 * j}, {1, 0, 0}, {0, 1, 0}, kRadius, {kPi / 4 * i, kPi / 4 * (i + 1)});
        arcs[i][j] = mhtest::NewEdge(arc, vertices[i][j], vertices[i + 1][j]);
      }
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 2; ++j) lines[i][j] = mhtest::NewLine(vertices[i][j], vertices[i][j + 1]);
    }
    const _nf_surf wall = mhtest::AboutZ(nurbs::kCylinder, {}, kRadius, {-1, kHeight + 1});
    std::vector<_YX_FACE*> faces;
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        faces.push_back(mhtest::NewFace(
            wall,
            {{{arcs[i][j]}, {lines[i + 1][j]}, {arcs[i][j + 1], YX_DIR_AGAINST}, {lines[i][j], YX_DIR_AGAINST}}}));
      }
    }
    return faces;
  }
};

/// The largest distance from the cylinder of the surface's points at the middles of its spans.
double LargestSpanDeviation(const _nf_surf* surface) {
  int orderU = 0, orderV = 0, countU = 0, countV = 0, knotsU = 0, knotsV = 0;
  EXPECT_EQ(nfGetInt(surface, &orderU, &orderV, &countU, &countV, &knotsU, &knotsV), 0);
  std::vector<double> points(4 * countU * countV), u(knotsU), v(knotsV);
  EXPECT_EQ(nfGetDbl(surface, points.data(), u.data(), v.data()), 0);
  double largest = 0;
  for (int i = orderU - 1; i + 1 < knotsU - orderU + 1; ++i) {
    for (int j = orderV - 1; j + 1 < knotsV - orderV + 1; ++j) {
      if (u[i + 1] <= u[i] || v[j + 1] <= v[j]) continue;
      Vec3 point;
      EXPECT_EQ(yx_sfvect(kTolerances, 0, 0.5 * (u[i] + u[i + 1]), 0.5 * (v[j] + v[j + 1]), surface, point), 0);
      largest = std::max(largest, std::abs(std::hypot(point.x, point.y) - kRadius));
    }
  }
  return largest;
}

TEST_F(MergeFaces4SideTest, MergesAQuarterCylinderIntoOneFaceThatFollowsIt) {
  const std::vector<_YX_FACE*> faces = QuarterCylinder();
  IgaMergeFaces4Side::Option option;
  option.lCurveMode = 0;
  option.dMaxDeviation = 0.05;
  option.dSegLenLong = 10;
  bool fourSided = false;
  _YX_FACE* merged = nullptr;
  ASSERT_EQ(IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, faces, &fourSided, &merged, false, nullptr, 0,
                                      nullptr),
            0);
  EXPECT_TRUE(fourSided);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(AllFaces(m_body), std::vector<_YX_FACE*>{merged});
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(merged, &surface), 0);
  EXPECT_LT(LargestSpanDeviation(surface), 0.05);
  EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({merged}, 0.01, 5)), kPi / 2 * kRadius * kHeight, 5);
  EXPECT_EQ(mhtest::List(yx_GetLoopAllUVc, mhtest::Get(yx_GetFaceFirstLoop, merged)).size(), 8u)
      << "the face keeps the eight boundary edges";
}

/// The stages are dumped at level 2 into the folder named, and nowhere when none is named.
TEST_F(MergeFaces4SideTest, DumpsItsStagesOnlyIntoANamedFolder) {
  const std::vector<std::string> names = {"merge_faces.wnf", "merge_faces_fill_holes.wnf", "nbf1.nbf"};
  const auto written = [](const std::filesystem::path& path) {
    std::error_code missing;
    return std::filesystem::last_write_time(path, missing);
  };
  std::vector<std::filesystem::file_time_type> atRoot;
  for (const std::string& name : names) atRoot.push_back(written(std::filesystem::path("/") / name));
  IgaMergeFaces4Side::Option option;
  option.dMaxDeviation = 0.05;
  option.dSegLenLong = 10;
  for (const bool named : {true, false}) {
    const mhtest::ScratchFolder folder;
    bool fourSided = false;
    _YX_FACE* merged = nullptr;
    ASSERT_EQ(IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, QuarterCylinder(), &fourSided, &merged, false,
                                        nullptr, 2, named ? folder.path().c_str() : ""),
              0);
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(std::filesystem::exists(folder / names[k]), named) << names[k];
      EXPECT_EQ(written(std::filesystem::path("/") / names[k]), atRoot[k]) << names[k] << " went to the root";
    }
  }
}

TEST_F(MergeFaces4SideTest, RefitsTheSidesWithMatchingSegmentCountsAndKeepsTheOldFacesWhenAsked) {
  const std::vector<_YX_FACE*> faces = QuarterCylinder();
  IgaMergeFaces4Side::Option option;
  option.lCurveMode = 1;
  option.dSegLenShort = 10;
  bool fourSided = false;
  _YX_FACE* merged = nullptr;
  std::vector<_YX_FACE*> kept;
  ASSERT_EQ(
      IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, faces, &fourSided, &merged, true, &kept, 0, nullptr),
      0);
  EXPECT_EQ(kept, faces);
  EXPECT_EQ(AllFaces(m_body).size(), 5u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(merged, &surface), 0);
  EXPECT_LT(LargestSpanDeviation(surface), 0.1);
  EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({merged}, 0.01, 5)), kPi / 2 * kRadius * kHeight, 10);
}

TEST_F(MergeFaces4SideTest, LeavesAFiveSidedGroupAloneAndRefusesWhatItCannotMerge) {
  std::vector<Vec3> corners;
  for (int k = 0; k < 5; ++k) corners.push_back({40 * std::cos(2 * kPi * k / 5), 40 * std::sin(2 * kPi * k / 5), 0});
  const std::vector<_YX_FACE*> pentagon = {
      mhtest::NewFace(mhtest::PlaneThrough({}, {1, 0, 0}, {0, 1, 0}), {mhtest::NewPolygon(corners)})};
  IgaMergeFaces4Side::Option option;
  option.dMaxDeviation = 0.05;
  option.dSegLenLong = 10;
  bool fourSided = true;
  _YX_FACE* merged = nullptr;
  EXPECT_EQ(IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, pentagon, &fourSided, &merged, false, nullptr,
                                      0, nullptr),
            0);
  EXPECT_FALSE(fourSided);
  EXPECT_EQ(merged, nullptr);
  EXPECT_EQ(AllFaces(m_body), pentagon);

  const mhtest::ScratchFolder folder;
  EXPECT_EQ(IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, {}, &fourSided, &merged, false, nullptr, 2,
                                      folder.path().c_str()),
            10);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  // Refitting with segments of no length would divide by it.
  const std::vector<_YX_FACE*> quarter = QuarterCylinder();
  option.lCurveMode = 2;
  option.dSegLenLong = 0;
  EXPECT_EQ(IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, false, quarter, &fourSided, &merged, false, nullptr, 0,
                                      nullptr),
            33);
  EXPECT_EQ(AllFaces(m_body).size(), 5u);
}

TEST_F(MergeFaces4SideTest, CapsAHoleOfTheSheetForTheSurfaceAndKeepsItAsAHoleOfTheFace) {
  const mhtest::Sides square = mhtest::NewPolygon({{0, 0, 0}, {80, 0, 0}, {80, 80, 0}, {0, 80, 0}});
  _YX_EDGE* circle = mhtest::NewCircle({40, 40, 0}, 10);
  const std::vector<_YX_FACE*> sheet = {mhtest::NewFace(mhtest::PlaneThrough({40, 40, 0}, {1, 0, 0}, {0, 1, 0}, 45),
                                                        {square, {{circle, YX_DIR_AGAINST}}})};
  IgaMergeFaces4Side::Option option;
  option.dMaxDeviation = 0.05;
  option.dSegLenLong = 10;
  bool fourSided = false;
  _YX_FACE* merged = nullptr;
  std::vector<_YX_FACE*> kept;
  ASSERT_EQ(
      IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, true, sheet, &fourSided, &merged, true, &kept, 0, nullptr),
      0);
  ASSERT_EQ(kept.size(), 2u) << "the sheet and the cap of its hole";
  EXPECT_EQ(kept[0], sheet[0]);
  EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({kept[1]}, 0.01, 5)), kPi * 100, 1);
  EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, merged).size(), 2u);
  EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({merged}, 0.01, 5)), 6400 - kPi * 100, 2);
}

TEST_F(MergeFaces4SideTest, CapsNoHoleThatAFaceOutsideTheGroupFills) {
  const mhtest::Sides square = mhtest::NewPolygon({{0, 0, 0}, {80, 0, 0}, {80, 80, 0}, {0, 80, 0}});
  _YX_EDGE* circle = mhtest::NewCircle({40, 40, 0}, 10);
  const _nf_surf plane = mhtest::PlaneThrough({40, 40, 0}, {1, 0, 0}, {0, 1, 0}, 45);
  const std::vector<_YX_FACE*> sheet = {mhtest::NewFace(plane, {square, {{circle, YX_DIR_AGAINST}}})};
  _YX_FACE* plug = mhtest::NewFace(plane, {{{circle}}});
  // Refitted sides, and no refinement: over the open hole the surface stays off the sheet, however many knots it has.
  IgaMergeFaces4Side::Option option;
  option.lCurveMode = 1;
  option.dSegLenShort = 10;
  bool fourSided = false;
  _YX_FACE* merged = nullptr;
  std::vector<_YX_FACE*> kept;
  ASSERT_EQ(
      IgaMergeFaces4Side::Merge(kTolerances, 0.01, option, true, sheet, &fourSided, &merged, true, &kept, 0, nullptr),
      0);
  EXPECT_EQ(kept, sheet) << "no cap was made";
  const std::vector<_YX_FACE*> after = AllFaces(m_body);
  EXPECT_EQ(after.size(), 3u) << "the sheet, the plug and the merged face";
  EXPECT_NE(std::ranges::find(after, plug), after.end());
  EXPECT_EQ(mhtest::List(yx_GetFaceAllLoop, merged).size(), 2u);
  EXPECT_NEAR(mhtest::Area(mhtest::Tessellated({merged}, 0.01, 5)), 6400 - kPi * 100, 2);
}

TEST(MergeFaces4SideSteps, CountsSegmentsFromTheShorterOrLongerOfOppositeSides) {
  const double lengths[4] = {10, 4, 12, 6};
  struct Case {
    long mode;
    double segment;
    std::array<long, 4> counts;
  };
  for (const Case& c : {Case{1, 1, {10, 4, 10, 4}}, Case{2, 1, {12, 6, 12, 6}}, Case{1, 30, {1, 1, 1, 1}}}) {
    long counts[4] = {};
    mhns::iga_quad::st_SegmentCounts(lengths, c.mode, c.segment, counts);
    EXPECT_EQ(std::to_array(counts), c.counts) << c.mode << " " << c.segment;
  }
  EXPECT_DOUBLE_EQ(mhns::iga_quad::st_FillParameter(0, 0.01, 2), 0.5);
  EXPECT_DOUBLE_EQ(mhns::iga_quad::st_FillParameter(0, 0.01, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(mhns::iga_quad::st_FillParameter(1, 0.01, 2), 2);
}

TEST(MergeFaces4SideSteps, RefinesOnlyBicubicSurfaces) {
  const _nf_surf plane = mhtest::PlaneThrough({}, {1, 0, 0}, {0, 1, 0});
  _nf_surf* refined = nullptr;
  EXPECT_EQ(mhns::iga_quad::st_RefineSurfaceByKnotInsertion(kTolerances, 0.05, 0.001, &plane, {}, {}, {}, &refined, 0,
                                                            nullptr),
            -1);
  EXPECT_EQ(refined, nullptr);
}

TEST(MergeFaces4SideSteps, RefitsACurveThroughEvenSamplesInItsOwnEndDirections) {
  const nurbs::Curve arc = nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, kRadius, {0, kPi / 2});
  _nw_curv* normalised = nullptr;
  ASSERT_EQ(nwCpyNbs(&arc, &normalised), 0);
  ASSERT_EQ(yx_NormalizeCurve(normalised), 0);
  for (const long count : {1L, 6L}) {
    _nw_curv* refit = nullptr;
    ASSERT_EQ(mhns::iga_quad::st_GetBoundaryCurve(kTolerances, normalised, count, &refit), 0);
    Vec3 start, end, startTangent, endTangent;
    ASSERT_EQ(gm_GetNbcTerminals(kTolerances, refit, 1, start, end, startTangent, endTangent), 0);
    EXPECT_LT(Length(start - Vec3{kRadius, 0, 0}), 1e-9);
    EXPECT_LT(Length(end - Vec3{0, kRadius, 0}), 1e-9);
    EXPECT_LT(Length(Normalized(startTangent) - Vec3{0, 1, 0}), 1e-9);
    EXPECT_LT(Length(Normalized(endTangent) - Vec3{-1, 0, 0}), 1e-9);
    if (count > 1) {
      double largest = 0;
      for (int k = 0; k <= 100; ++k) {
        Vec3 point;
        ASSERT_EQ(yx_gtptvc(kTolerances, 0, k / 100.0, refit, point), 0);
        largest = std::max(largest, std::abs(Length(point) - kRadius));
      }
      EXPECT_LT(largest, 0.01);
    }
    nwFreNbs(&refit);
  }
  nwFreNbs(&normalised);
}

}  // namespace
