#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "IgaDeviation.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"

namespace mhtest {
namespace {

using IgaDeviation = BrepTest;

/// A cubic patch over the rectangle from `corner` of `width` by `depth` in the plane z = 0, whose middle lies `sag`
/// below it, while its border stays in the plane.
_nf_surf SaggingPatch(const Vec3& corner, double width, double depth, double sag) {
  // The middle of a cubic Bezier patch takes 9/16 of the lift of its four inner control points.
  const double lift = sag * 16 / 9;
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const bool inner = i % 3 != 0 && j % 3 != 0;
      points.push_back(nurbs::Weighted::From(corner + Vec3{width * i / 3, depth * j / 3, inner ? -lift : 0}));
    }
  }
  const nurbs::Basis basis(4, {0, 0, 0, 0, 1, 1, 1, 1});
  return {basis, basis, std::move(points)};
}

// A sheet of 20 by 10 as it was, and then a piece over half of it without an old face of its own, as one cut at a
// T-joint, whose middle sags off the sheet: the figure is the sag, though every point of the old sheet lies on its own
// surface still. So it is where another face of the body cannot be tessellated, as a band whose one loop runs round a
// cylinder, which lies far off and strays from nothing.
TEST_F(IgaDeviation, SeesAPieceWithoutAnOldFaceThatSags) {
  for (const bool withBand : {false, true}) {
    for (const double sag : {0.0, 0.4}) {
      SCOPED_TRACE(testing::Message() << "sag " << sag << (withBand ? ", with a band" : ""));
      _YX_FACE* sheet = NewFace(SaggingPatch({0, 0, 0}, 20, 10, 0), {});
      _YX_FACE* band = withBand ? NewFace(AboutZ(nurbs::kCylinder, {0, 0, 100}, 5, {100, 110}),
                                          {{{NewCircle({0, 0, 100}, 5), YX_DIR_AGAINST}}})
                                : nullptr;
      if (band) {
        std::vector<long> pointCounts, triangleCounts;
        std::vector<std::vector<ov_TzTessPoint>> points;
        std::vector<std::vector<ov_TzTessVec>> normals;
        std::vector<std::vector<ov_TzTessUVPnt>> parameters;
        std::vector<std::vector<ov_TzTessPolygon>> triangles;
        ASSERT_FALSE(ZarGeomUtil::TessellateFaces(0.1, 20, {band}, pointCounts, points, normals, parameters,
                                                  triangleCounts, triangles));
      }
      const double chord = 0.002 * std::hypot(20.0, 10.0);
      const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
      ASSERT_EQ(old.size(), withBand ? 2u : 1u);
      _YX_FACE* piece = NewFace(SaggingPatch({10, 0, 0}, 10, 10, sag), {});

      const double deviation = host::LargestDeviation(m_body, old, {}, chord, [] {});
      EXPECT_LE(deviation, sag + 1e-9);
      EXPECT_GE(deviation, 0.98 * sag);
      for (_YX_FACE* face : {piece, sheet, band}) {
        if (face) {
          ASSERT_EQ(yx_dlfcal(0, face), 0);
        }
      }
    }
  }
}

// A new face is measured to the nearest point of the old faces within their loops, or else of their borders, and not
// to their surfaces where those run on beyond them: a piece that covers a hole of a sheet, or runs on past its border,
// strays from the body by as much as it reaches into the hole or beyond the border. A face measured against itself
// keeps a figure of nought, a band round a cylinder too, which runs round its whole surface.
TEST_F(IgaDeviation, MeasuresToTheOldFacesWithinTheirLoops) {
  const _nf_surf plane = PlaneThrough({20, 20, 0}, {1, 0, 0}, {0, 1, 0});
  const auto square = [&](double width) {
    return NewFace(plane, {NewPolygon({{0, 0, 0}, {width, 0, 0}, {width, 40, 0}, {0, 40, 0}})});
  };
  const auto holed = [&] {
    return NewFace(plane, {NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}}),
                           {{NewCircle({20, 20, 0}, 8), YX_DIR_AGAINST}}});
  };
  const auto band = [] {
    return NewFace(AboutZ(nurbs::kCylinder, {}, 20, {0, 30}),
                   {{{NewCircle({}, 20), YX_DIR_AGAINST}}, {{NewCircle({0, 0, 30}, 20)}}});
  };
  struct Case {
    const char* name;
    std::function<_YX_FACE*()> old, made;
    double lowest, highest;
  };
  // Over the hole, the points of the new face lie up to its radius from its rim; past the border, up to 20 from it,
  // less the chord height that the measure allows for near a border.
  const std::vector<Case> cases = {
      {"over a hole", holed, [&] { return square(40); }, 4, 8},
      {"past the border", [&] { return square(20); }, [&] { return square(40); }, 19.85, 20},
      {"the same holed sheet", holed, holed, 0, 1e-6},
      {"the same band", band, band, 0, 1e-6},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    _YX_FACE* before = test.old();
    const double chord = 0.002 * 60;
    const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(yx_dlfcal(0, before), 0);
    _YX_FACE* after = test.made();
    const double deviation = host::LargestDeviation(m_body, old, {}, chord, [] {});
    EXPECT_GE(deviation, test.lowest);
    EXPECT_LE(deviation, test.highest + 1e-9);
    ASSERT_EQ(yx_dlfcal(0, after), 0);
  }
}

// A sheet of which only one half is left, as by a lost piece: the points of the lost half lie as far from the half
// that is left as they reach beyond its border, though they lie on its surface, which runs on over them. So it is
// whether that half is known as a piece of the sheet, or is not, as a piece cut at a T-joint, or is the old face beside
// the lost one, which no new face comes from.
TEST_F(IgaDeviation, SeesAPartOfAnOldFaceThatNoNewFaceCovers) {
  const _nf_surf plane = PlaneThrough({20, 20, 0}, {1, 0, 0}, {0, 1, 0});
  const auto rectangle = [&](double from, double to) {
    return NewFace(plane, {NewPolygon({{from, 0, 0}, {to, 0, 0}, {to, 40, 0}, {from, 40, 0}})});
  };
  enum class Left { kKnownPiece, kPieceAtTJoint, kNeighbour };
  for (const Left left : {Left::kKnownPiece, Left::kPieceAtTJoint, Left::kNeighbour}) {
    SCOPED_TRACE(static_cast<int>(left));
    const double chord = 0.002 * 60;
    std::map<long, host::MeasuredFace> old;
    std::map<long, long> origins;
    _YX_FACE* half = nullptr;
    if (left == Left::kNeighbour) {
      half = rectangle(0, 20);
      _YX_FACE* lost = rectangle(20, 40);
      old = host::OldFacesOf(m_body, chord, [] {});
      ASSERT_EQ(yx_dlfcal(0, lost), 0);
    } else {
      _YX_FACE* sheet = rectangle(0, 40);
      old = host::OldFacesOf(m_body, chord, [] {});
      long sheetIndex = -1, halfIndex = -1;
      ASSERT_EQ(yx_getidx(sheet, &sheetIndex), 0);
      ASSERT_EQ(yx_dlfcal(0, sheet), 0);
      half = rectangle(0, 20);
      ASSERT_EQ(yx_getidx(half, &halfIndex), 0);
      if (left == Left::kKnownPiece) origins[halfIndex] = sheetIndex;
    }

    const double deviation = host::LargestDeviation(m_body, old, origins, chord, [] {});
    EXPECT_GE(deviation, 20 - chord - 1e-9);
    EXPECT_LE(deviation, 20 + 1e-9);
    ASSERT_EQ(yx_dlfcal(0, half), 0);
  }
}

// A cylinder whose wall comes in two halves, of which one is lost: every corner of that half's triangles lies on its
// border, on the caps' circles or on the lines that it shares with the other half, which are all still there; the
// points within its triangles lie as far from the faces left as half the height, from the caps' rims.
TEST_F(IgaDeviation, SeesTheMiddleOfAWallThatIsLost) {
  constexpr double kRadius = 10, kHeight = 20;
  const Faces faces = HalvedCylinderBody(kRadius, kHeight);
  ASSERT_EQ(faces.size(), 4u);
  const double chord = 0.002 * std::hypot(2 * kRadius, kHeight);
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
  ASSERT_EQ(old.size(), 4u);
  EXPECT_LE(host::LargestDeviation(m_body, old, {}, chord, [] {}), 1e-6);
  ASSERT_EQ(yx_dlfcal(0, faces.back()), 0);
  const double deviation = host::LargestDeviation(m_body, old, {}, chord, [] {});
  EXPECT_GE(deviation, kHeight / 2 - chord - 1e-9);
  EXPECT_LE(deviation, kHeight / 2 + 1e-9);
}

// Unchanged, a body whose caps close round their poles strays nowhere from itself: near a pole, the triangles of a cap
// are narrow in its parameters, but the cap covers all of them up to the pole.
TEST_F(IgaDeviation, FindsABodyUnchangedAboutItsPoles) {
  CapsuleBody(10, 30);
  const double chord = 0.002 * 50;
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
  ASSERT_EQ(old.size(), 3u);
  EXPECT_LE(host::LargestDeviation(m_body, old, {}, chord, [] {}), 1e-6);
}

// A wall of radius 16 and height 18 whose seam edge lies a hair before or after its surface's seam, as that of a wall
// fitted to a scan may, or on it. A point of the seam has its parameters at either end, and a point along a triangle
// that runs the wall's height beside the seam used to be given those of the far end, though the triangle lay at this
// one: the pieces of it that took that point then spanned the whole wall the wrong way, and the strip along the seam
// was left uncovered. A new face with a point in that strip was measured to the seam edge, as if it lay off the wall.
TEST_F(IgaDeviation, CoversAWallAlongItsSeam) {
  constexpr double radius = 16, height = 18, pi = std::numbers::pi;
  const Vec3 x = {1, 0, 0}, y = {0, 1, 0}, axis = {0, 0, 1};
  for (const double turned : {0.0, 1e-5, -1e-5, 1e-4, -1e-4}) {
    SCOPED_TRACE(turned);
    const _nw_curv lower = nurbs::Arc({}, x, y, radius, {turned, 2 * pi + turned});
    const _nw_curv upper = nurbs::Arc(height * axis, x, y, radius, {turned, 2 * pi + turned});
    _YX_VERTEX* foot = NewVertex(lower.start());
    _YX_VERTEX* head = NewVertex(upper.start());
    _YX_EDGE* bottom = NewEdge(lower, foot, foot);
    _YX_EDGE* top = NewEdge(upper, head, head);
    _YX_EDGE* seam = NewLine(foot, head);
    const nurbs::Analytic shape = {nurbs::kCylinder, {}, x, y, axis, radius, {0, 2 * pi}, {0, height}};
    _YX_FACE* wall =
        NewFace(nurbs::ToSurface(shape), {{{bottom}, {seam}, {top, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}}});
    const std::map<long, host::MeasuredFace> old =
        host::OldFacesOf(m_body, 0.002 * std::hypot(2 * radius, height), [] {});
    ASSERT_EQ(old.size(), 1u);
    const host::ParameterCover& cover = old.begin()->second.cover;
    ASSERT_FALSE(cover.empty());
    for (const double u : {1e-3, 0.01, 0.5, 0.99, 1 - 1e-3}) {
      for (const double v : {0.05, 0.2, 0.3, 0.45, 0.6, 0.7, 0.95}) {
        EXPECT_TRUE(cover.Covers({u, v}) || cover.Covers({u - 1, v}) || cover.Covers({u + 1, v})) << u << " " << v;
      }
    }
    ASSERT_EQ(yx_dlfcal(0, wall), 0);
  }
}

// Taking the old faces polls once they are tessellated and again before the points of each face, so that a signal is
// answered face by face.
TEST_F(IgaDeviation, PollsFaceByFaceWhileTakingTheOldFaces) {
  const Faces faces = HalvedCylinderBody(10, 20);
  long polls = 0;
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, 0.05, [&] { ++polls; });
  EXPECT_EQ(old.size(), faces.size());
  EXPECT_GT(polls, std::ssize(faces));
}

// The measure polls at least once every 32 points that it measures to the nearest face, both ways, so that a signal is
// answered within some microseconds a point: one large face has thousands.
TEST_F(IgaDeviation, PollsEveryFewPointsWhileMeasuring) {
  constexpr long kMostPointsAPoll = 32;
  HalvedCylinderBody(10, 20);
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, 0.05, [] {});
  std::size_t oldPoints = 0;
  for (const auto& [index, face] : old) oldPoints += face.points.size();
  ASSERT_GT(oldPoints, 1000u);
  long polls = 0;
  EXPECT_LE(host::LargestDeviation(m_body, old, {}, 0.05, [&] { ++polls; }), 1e-6);
  // As many again for the points of the new faces, which are the old ones.
  EXPECT_GE(polls * kMostPointsAPoll, 2 * static_cast<long>(oldPoints));
}

// The points are measured on all cores, and the figure is the same to the bit on any count of threads: the cylinder
// whose one half of the wall is lost, where most points lie near a face and a few half the height from the nearest.
TEST_F(IgaDeviation, OneThreadAndManyFindTheSameFigureExactly) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const Faces faces = HalvedCylinderBody(10, 20);
  const double chord = 0.002 * std::hypot(20.0, 20.0);
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
  ASSERT_EQ(yx_dlfcal(0, faces.back()), 0);
  std::vector<double> figures;
  for (const int threads : {1, 4, 8}) {
    omp_set_num_threads(threads);
    figures.push_back(host::LargestDeviation(m_body, old, {}, chord, [] {}));
  }
  EXPECT_GE(figures.front(), 10 - chord - 1e-9);
  EXPECT_EQ(figures[1], figures.front());
  EXPECT_EQ(figures[2], figures.front());
}

/// Every use of the faces.
std::vector<_YX_UVC*> UsesOf(const Faces& faces) {
  std::vector<_YX_UVC*> uses;
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
      for (_YX_UVC* use : List(yx_GetLoopAllUVc, loop)) uses.push_back(use);
    }
  }
  return uses;
}

/// Drops the uv curves of every use of the faces, as an edit of them would.
void ForgetUvCurves(const Faces& faces) {
  for (_YX_UVC* use : UsesOf(faces)) ASSERT_EQ(yx_RemoveUvc2DGeometry(use), 0);
}

/// How many uses of the faces have no uv curve.
long WithoutUvCurves(const Faces& faces) {
  return std::ranges::count_if(UsesOf(faces), [](_YX_UVC* use) {
    _nw_curv* curve = nullptr;
    return yx_GetUvc2DCurveGeometryPtr(use, nullptr, &curve) == 0 && !curve;
  });
}

// The uv curves of new faces that have none are laid on all cores before the faces are tessellated, and the faces'
// copies and the points within their triangles are made on all cores after: on one thread and on four the figure is
// the same to the bit. A poll that throws ends the measure there with its exception, with no poll after it: while the
// curves are laid, with some faces still without them, while the copies are made, and while the points of a face's
// triangles are; the faces are measured as well as before after each.
TEST_F(IgaDeviation, WorksOnAllCoresFaceByFaceAndStopsAtAPollThatThrows) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  Faces faces = HalvedCylinderBody(10, 20);
  const double chord = 0.002 * std::hypot(20.0, 20.0);
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, chord, [] {});
  ASSERT_EQ(yx_dlfcal(0, faces.back()), 0);
  faces.pop_back();
  ASSERT_GE(faces.size(), 3u);
  std::vector<double> figures;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    ForgetUvCurves(faces);
    figures.push_back(host::LargestDeviation(m_body, old, {}, chord, [] {}));
  }
  EXPECT_GE(figures.front(), 10 - chord - 1e-9);
  EXPECT_EQ(figures.back(), figures.front());
  EXPECT_EQ(WithoutUvCurves(faces), 0);

  // The polls come before each face's curves, then before each face's copy, then before each face's points and each
  // of its triangles.
  const long count = std::ssize(faces);
  const struct {
    const char* name;
    long throwAt;
  } cases[] = {{"curves", 2}, {"copies", count + 2}, {"points", 2 * count + 3}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ForgetUvCurves(faces);
    long polls = 0;
    const auto poll = [&] {
      if (++polls == test.throwAt) throw std::runtime_error("stop");
    };
    EXPECT_THROW(host::LargestDeviation(m_body, old, {}, chord, poll), std::runtime_error);
    EXPECT_EQ(polls, test.throwAt);
    EXPECT_EQ(WithoutUvCurves(faces) > 0, test.throwAt <= count);
    EXPECT_EQ(host::LargestDeviation(m_body, old, {}, chord, [] {}), figures.front());
  }
}

// A poll that throws, as at a signal, while the points of the new faces are measured on all cores, ends the measure
// with its exception once the threads are done, and none of them polls again after it: each looks for the stop before
// its next run of points.
TEST_F(IgaDeviation, EndsAtAPollThatThrowsOnEveryThread) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  omp_set_num_threads(4);
  HalvedCylinderBody(10, 20);
  const std::map<long, host::MeasuredFace> old = host::OldFacesOf(m_body, 0.05, [] {});
  long points = 0;
  for (const auto& [index, face] : old) points += std::ssize(face.points);
  long all = 0;
  host::LargestDeviation(m_body, old, {}, 0.05, [&] { ++all; });
  // The last polls are those of runs of 32 points of the new faces, which are the old ones.
  const long last = points / 32;
  ASSERT_GT(last, 20);
  ASSERT_GT(all, 2 * last);
  for (const long throwAt : {all - last / 2, all - 5}) {
    SCOPED_TRACE(throwAt);
    long polls = 0;
    const auto poll = [&] {
      if (++polls == throwAt) throw std::runtime_error("stop");
    };
    EXPECT_THROW(host::LargestDeviation(m_body, old, {}, 0.05, poll), std::runtime_error);
    EXPECT_EQ(polls, throwAt);
  }
}

}  // namespace
}  // namespace mhtest
