#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbzMemory.h"
#include "kernel/Attributes.h"
#include "kernel/Checker.h"
#include "kernel/Fillets.h"
#include "kernel/ModelFile.h"
#include "kernel/Tessellation.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Fit.h"
#include "nurbs/Project.h"
#include "platform/kernel/brep/Solids.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

using Face = BrepTest;
constexpr double kPi = std::numbers::pi;
constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

double AreaOf(_YX_LOOP* loop) {
  double area = NAN;
  EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
  return area;
}

double AreaOf(const Faces& faces) {
  double area = 0;
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) area += AreaOf(loop);
  }
  return area;
}

TEST_P(Solids, UvCurvesFollowTheEdgesAndEncloseTheTrueArea) {
  const Faces faces = GetParam().make();
  for (_YX_FACE* face : faces) {
    ASSERT_EQ(yx_CreateUVCurveOnFace(kKernelTolerances.data(), 1e-4, face), 0);
    const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, face);
    for (void* element : AllBelow(face, YX_ALL_LOOP_UVC)) {
      const auto* use = static_cast<_YX_UVC*>(element);
      long status = 0;
      _nw_curv* uv = nullptr;
      ASSERT_EQ(yx_GetUvc2DCurveGeometryPtr(use, &status, &uv), 0);
      ASSERT_EQ(status, YX_UV_PRECISE);
      for (double t = 0; t < 1; t += 0.0137) {
        const Vec3 onSurface = surface.PointAt({uv->PointAt(t).x, uv->PointAt(t).y});
        ASSERT_LT(Distance(onSurface, Get(yx_GetUvc3DCurveGeometryPtr, use)->PointAt(t)), 1e-4);
      }
    }
  }
  EXPECT_NEAR(AreaOf(faces), GetParam().area, 1e-3 * GetParam().area);
  // Seams, poles and the loops that go round a closed surface are no faults either.
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_VERTEX_GAP, YX_CHECK_EDGE_SURFACE_GAP,
                          YX_CHECK_CROSSED_LOOP, YX_CHECK_INVALID_FACE}) {
    EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  }
}

TEST_P(Solids, TessellationIsClosedAndWithinItsChord) {
  const Faces faces = GetParam().make();
  for (const auto& [chord, degrees] : {std::pair(0.01, 30.0), {0.1, 30.0}, {5.0, 10.0}, {5.0, 180.0}}) {
    SCOPED_TRACE(testing::Message() << chord << ' ' << degrees);
    const Shape mesh = Tessellated(faces, chord, degrees);
    EXPECT_SOLID(mesh);
    EXPECT_EQ(TopologyOf(mesh).euler(), GetParam().euler);
    EXPECT_NEAR(Volume(mesh), GetParam().volume, std::min(chord * GetParam().area, 0.5 * GetParam().volume));

    double sag = 0;
    for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
      const auto [a, b, c] = mesh.corners(i);
      double nearest = HUGE_VAL;
      for (_YX_FACE* face : faces) {
        nearest = std::min(nearest, nurbs::Project(*Get(yx_GetFaceSurfGeometryPtr, face), (a + b + c) / 3).distance);
      }
      sag = std::max(sag, nearest);
    }
    EXPECT_LE(sag, 1.05 * chord);
  }
}

/// The faces that a reader takes for invalid, read from `savedFile` where it is given.
long CountInvalidFaces(_YX_BODY* body, const char* savedFile) {
  long count = -1;
  EXPECT_EQ(ck_InitControlData2(1), 0);
  EXPECT_EQ(ck_SetCheckSwitch(YX_CHECK_INVALID_FACE, 1), 0);
  EXPECT_EQ(ck_SetSavedBodyFile(YX_CHECK_INVALID_FACE, savedFile), 0);
  EXPECT_EQ(ck_CheckBody(body), 0);
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(body, YX_CHECK_INVALID_FACE, &count, nullptr), 0);
  return count;
}

/// Makes all edges wiggle about their faces and miss seams and poles, as fitted ones do.
void Roughen(_YX_BODY* body, double amplitude) {
  constexpr int kSteps = 16;
  Random random(3);
  for (void* element : AllBelow(body, YX_ALL_VERTEX)) {
    auto* vertex = static_cast<_YX_VERTEX*>(element);
    yx_ReplaceVertexGeometry(vertex, PointOf(vertex) + random.InCube(amplitude));
  }
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, body)) {
    if (Get(yx_GetCurveDegenFlag, Get(yx_GetEdgeCurve, edge))) continue;
    std::vector<Vec3> points;
    std::vector<double> parameters;
    for (double step = 0; step <= kSteps; ++step) {
      parameters.push_back(step / kSteps);
      points.push_back(Get(yx_GetEdgeGeometryPtr, edge)->PointAt(step / kSteps) + random.InCube(amplitude));
    }
    points.front() = PointOf(Get(yx_GetEdgeStartVertex, edge));
    points.back() = PointOf(Get(yx_GetEdgeEndVertex, edge));
    const _nw_curv rough = nurbs::Interpolate(points, parameters);
    yx_ReplaceEdgeGeometry(edge, &rough);
  }
}

TEST_P(Solids, RoughEdgesStillBoundTheWholeSolid) {
  const Faces faces = GetParam().make();
  for (const double amplitude : {0.002, 0.05}) {
    SCOPED_TRACE(amplitude);
    Roughen(m_body, amplitude);
    EXPECT_NEAR(AreaOf(faces), GetParam().area, 0.01 * GetParam().area);
    const Shape mesh = Tessellated(faces, 0.02, 20);
    EXPECT_SOLID(mesh);
    EXPECT_NEAR(Volume(mesh), GetParam().volume, (amplitude + 0.02) * GetParam().area);
    // Where two rough edges meet, their uv curves may cross each other, but only as near the corner as they stray.
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP, 2 * amplitude), 0);
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, Solids, testing::ValuesIn(AllSolids()), testing::PrintToStringParamName());

TEST_F(Face, SeamUsesLieOnOppositeSidesWhereverTheLoopStarts) {
  _YX_LOOP* loop = Get(yx_GetFaceFirstLoop, CylinderBody(2, 3)[0]);
  const std::vector<_YX_UVC*> uses = List(yx_GetLoopAllUVc, loop);
  for (_YX_UVC* moved : uses) {
    ASSERT_EQ(yx_atlpuv2(loop, moved), 0);
    std::vector<long> flags;
    for (_YX_UVC* use : uses) EXPECT_EQ(yx_GetUvcBndFlag(use, &flags.emplace_back()), 0);
    EXPECT_EQ(flags, (std::vector<long>{YX_BND_V_MIN, YX_BND_U_MAX, YX_BND_V_MAX, YX_BND_U_MIN}));
  }
}

TEST_F(Face, LoopsAreClassifiedAndAlignedByFlippingTheSurface) {
  const Sides hole = {{NewCircle({5, 5, 0}, 2)}};
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides island = {{NewCircle({5, 5, 0}, 1)}};
  _YX_FACE* face = NewFace(PlaneThrough({}, kY, kX), {hole, square, island});
  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
  EXPECT_NEAR(AreaOf(loops[1]), -100, 1e-6);

  long outer = 0, inner = 0;
  ASSERT_EQ(yx_ClassifyLoopsInFace(face, &outer, &inner), 0);
  EXPECT_EQ(std::pair(outer, inner), std::pair(2L, 1L));
  EXPECT_EQ(Get(yx_GetFaceFirstOuterLoop, face), loops[1]);

  ASSERT_EQ(yx_AlignLoopAndSurfaceDirection(face, 2), 0);
  const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, face);
  EXPECT_EQ(surface.NormalAt({0.5, 0.5}), kZ);
  EXPECT_EQ(surface.type(), nurbs::kPlane);
  EXPECT_NEAR(AreaOf({face}), 100 - 3 * kPi, 0.02);

  KernelArray<_nw_curv*> pieces;
  ASSERT_EQ(yx_CreatePolylineFromLoop(0, loops[1], pieces.countOut(), pieces.out()), 0);
  _nw_curv** const array = pieces.data();
  for (const auto& [point, expected] : {std::pair(Vec3{1, 9, 0}, -1), {{10, 4, 0}, 0}, {{-1, 0, 0}, 1}}) {
    long side = 9;
    EXPECT_EQ(
        yx_CheckLoopIncludeUVPnt2(nurbs::Project(surface, point).uv.data(), loops[1], &side, pieces.countOut(), &array),
        0);
    EXPECT_EQ(side, expected);
  }
  for (_nw_curv* piece : pieces) delete piece;
}

TEST_F(Face, PatchWithAHoleMayStraddleASeam) {
  const _nf_surf cylinder = AboutZ(nurbs::kCylinder, {}, 5, {0, 10});
  const auto window = [&](nurbs::Interval angles, nurbs::Interval heights) {
    const _nw_curv lower = nurbs::Arc(heights.first * kZ, kX, kY, 5, angles);
    const _nw_curv upper = nurbs::Arc(heights.last * kZ, kX, kY, 5, angles);
    const std::array corners = {NewVertex(lower.start()), NewVertex(lower.end()), NewVertex(upper.end()),
                                NewVertex(upper.start())};
    return Sides{{NewEdge(lower, corners[0], corners[1])},
                 {NewLine(corners[1], corners[2])},
                 {NewEdge(upper, corners[3], corners[2]), YX_DIR_AGAINST},
                 {NewLine(corners[3], corners[0])}};
  };
  _YX_FACE* face = NewFace(cylinder, {window({-1, 1.5}, {1, 9}), window({-0.8, -0.3}, {4, 6})});
  ASSERT_EQ(yx_AlignLoopAndSurfaceDirection(face, 2), 0);
  const double area = 5 * (2.5 * 8 - 0.5 * 2);
  EXPECT_NEAR(AreaOf({face}), area, 1e-3 * area);
  const Shape mesh = Tessellated({face}, 0.005, 10);
  EXPECT_NEAR(Area(mesh), area, 1e-3 * area);
  EXPECT_EQ(TopologyOf(mesh).euler(), 0);

  long side = 0;
  const Vec2 beforeTheSeam = {0.98, 0.5};
  ASSERT_EQ(yx_CheckLoopIncludeUVPnt2(beforeTheSeam.data(), Get(yx_GetFaceFirstLoop, face), &side, nullptr, nullptr),
            0);
  EXPECT_EQ(side, -1);
}

// A square on a flat surface whose parameters run unevenly, its inner control points pushed aside: a straight edge's
// curve in the parameters bends, and a line between two samples of the edge there, whose ends are all that a straight
// edge needs in space, runs aside from the edge on the surface. The mesh stays within the square all the same.
TEST_F(Face, MeshOfAStraightEdgeOnUnevenParametersStaysOnTheFace) {
  const nurbs::Basis bezier = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
      net.push_back(nurbs::Weighted::From({10.0 * i + (inner ? 6.0 : 0.0), 10.0 * j + (inner ? 8.0 : 0.0), 0}));
    }
  }
  _YX_FACE* face =
      NewFace(_nf_surf(bezier, bezier, net), {NewPolygon({{5, 5, 0}, {25, 5, 0}, {25, 25, 0}, {5, 25, 0}})});
  const Shape mesh = Tessellated({face}, 0.01, 10);
  ASSERT_FALSE(mesh.triangles.empty());
  double outside = 0;
  for (const Vec3& point : mesh.points)
    outside = std::max({outside, 5 - point.x, point.x - 25, 5 - point.y, point.y - 25});
  EXPECT_LT(outside, 0.01);
  EXPECT_NEAR(Area(mesh), 400, 0.1);
}

TEST_F(Face, FaceWithoutLoopsCoversItsSurfaceAndOneWithoutASeamIsRefused) {
  EXPECT_SOLID(Tessellated({NewFace(AboutZ(nurbs::kSphere, {}, 3, {0, kPi}), {})}, 0.05, 20));

  _YX_FACE* band = NewFace(AboutZ(nurbs::kCylinder, {}, 1, {0, 5}),
                           {{{NewCircle(kZ, 1)}}, {{NewCircle(3 * kZ, 1), YX_DIR_AGAINST}}});
  EXPECT_NEAR(AreaOf({band}), 4 * kPi, 1e-2);
  EXPECT_TRUE(Tessellated({band}, 0.05, 20).triangles.empty());
}

TEST_F(Face, LoopsThatGoRoundTheirSurfaceOnBalanceEncloseNothingUnlessAPoleClosesItOff) {
  const auto enclosesOf = [](_YX_FACE* face) {
    long encloses = -1;
    EXPECT_EQ(yx_CheckFaceEnclosesRegion(face, &encloses), 0);
    return encloses;
  };
  const Faces cylinder = CylinderBody(1, 2);
  const Faces band = TorusBandAcrossSeam(10, 2, 1);
  // A wall bounded by its upper rim alone runs on over the open lower side of its surface.
  _YX_FACE* openWall = NewFace(AboutZ(nurbs::kCylinder, 10 * kX, 1, {0, 2}), {{{NewCircle(10 * kX + 2 * kZ, 1)}}});
  // The same rim closes off a dome, whose surface collapses to its pole.
  _YX_FACE* dome = NewFace(AboutZ(nurbs::kSphere, 20 * kX, 1, {0, kPi / 2}), {{{NewCircle(20 * kX, 1)}}});
  // Walls between two rims and no seam, each rim a loop of its own: they go round opposite ways, or, on a face
  // whose loops are laid wrongly, the same way.
  const auto ringBand = [](const _nf_surf& surface, const Vec3& base, long upper) {
    return NewFace(surface, {{{NewCircle(base, 1)}}, {{NewCircle(base + 2 * kZ, 1), upper}}});
  };
  const _nf_surf wall = AboutZ(nurbs::kCylinder, 30 * kX, 1, {0, 2});
  // The same walls with their parameters turned, so that the surface closes along v.
  const Faces turnedCylinder = Transposed(CylinderBody(1, 2));
  const _nf_surf turned = nurbs::Reversed(nurbs::Transposed(AboutZ(nurbs::kCylinder, 40 * kX, 1, {0, 2})), nurbs::kU);
  const Faces torus = TorusBody(6, 2), torusHalf = TorusBody(6, 2, kPi);
  const struct {
    const char* name;
    _YX_FACE* face;
    long encloses;
  } cases[] = {{"wall between its rims along its seam", cylinder[0], 1},
               {"cap", cylinder[1], 1},
               {"torus band whose rims go round opposite ways", band[0], 1},
               {"wall bounded by one rim", openWall, 0},
               {"dome", dome, 1},
               {"band without a seam", ringBand(wall, 30 * kX, YX_DIR_AGAINST), 1},
               {"band whose rims run the same way", ringBand(wall, 30 * kX, YX_DIR_FORWARD), 0},
               {"whole torus along its two seams", torus[0], 1},
               {"torus band along one seam", torusHalf[0], 1},
               {"wall closed along v between its rims along its seam", turnedCylinder[0], 1},
               {"wall closed along v bounded by one rim", NewFace(turned, {{{NewCircle(40 * kX + 2 * kZ, 1)}}}), 0},
               {"band closed along v without a seam", ringBand(turned, 40 * kX, YX_DIR_AGAINST), 1},
               {"band closed along v whose rims run the same way", ringBand(turned, 40 * kX, YX_DIR_FORWARD), 0}};
  for (const auto& test : cases) EXPECT_EQ(enclosesOf(test.face), test.encloses) << test.name;
  long encloses = -1;
  EXPECT_NE(yx_CheckFaceEnclosesRegion(nullptr, &encloses), 0);
  EXPECT_NE(yx_CheckFaceEnclosesRegion(openWall, nullptr), 0);
}

/// Tessellates the faces in one call. @return its code and the count of polygon sets that it handed out.
std::pair<long, long> TessellateTogether(const Faces& faces) {
  long sets = -1;
  KernelArray<long> pointCounts;
  const long code =
      yx_TessellateBodyPolygonSetsForFaces(0.05, 20, 0.005, 1, 0, std::ssize(faces), faces.data(), &sets, nullptr,
                                           pointCounts.out(), nullptr, nullptr, nullptr, nullptr, nullptr);
  return {code, sets};
}

// The faces of one call are polled one by one: a request at the first, a middle or the last poll fails the call
// there with nothing handed out, and once it is forgotten the same faces are meshed. Their curves are traced first,
// so that every call polls alike.
TEST_F(Face, ACancelRequestStopsTheTessellationFaceByFace) {
  const Faces faces = BoxBody({20, 15, 10}, 4);
  const auto tessellate = [&] { return TessellateTogether(faces); };
  ASSERT_EQ(tessellate().first, 0);
  const std::vector<long> polls = PollsToCancelAt([&] { EXPECT_EQ(tessellate(), std::pair(0L, std::ssize(faces))); });
  ASSERT_EQ(polls.size(), 3U);
  EXPECT_GE(polls.back() + 1, std::ssize(faces));
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    const auto [code, sets] = tessellate();
    EXPECT_NE(code, 0);
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(host.polls(), poll + 1);
  }
  EXPECT_FALSE(Tessellated(faces, 0.05, 20).triangles.empty());
}

/// The mesh of each face, tessellated in one call: its points and its triangles.
std::vector<Shape> TessellatedApart(const Faces& faces, double chord, double degrees) {
  long sets = 0;
  KernelArray<long> pointCounts, triangleCounts;
  ov_TzTessPoint** points = nullptr;
  ov_TzTessPolygon** triangles = nullptr;
  EXPECT_EQ(yx_TessellateBodyPolygonSetsForFaces(chord, degrees, 0.1 * chord, 1, 0, std::ssize(faces), faces.data(),
                                                 &sets, nullptr, pointCounts.out(), &points, nullptr, nullptr,
                                                 triangleCounts.out(), &triangles),
            0);
  std::vector<Shape> meshes(static_cast<std::size_t>(sets));
  for (long set = 0; set < sets; ++set) {
    Shape& mesh = meshes[static_cast<std::size_t>(set)];
    for (const auto& [x, y, z] : std::span(points[set], pointCounts[set])) mesh.points.push_back({x, y, z});
    for (const auto& [corners] : std::span(triangles[set], triangleCounts[set]))
      mesh.triangles.push_back(std::to_array(corners));
  }
  tbx::TbzFreeDoubleArray(sets, &points);
  tbx::TbzFreeDoubleArray(sets, &triangles);
  return meshes;
}

/// The sides of a mesh that two of its triangles share, each by the points at its ends, the lesser first.
std::set<std::pair<std::array<double, 3>, std::array<double, 3>>> InnerSides(const Shape& mesh) {
  std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, int> uses;
  for (const auto& triangle : mesh.triangles) {
    for (int c = 0; c < 3; ++c) {
      const Vec3& p = mesh.points[static_cast<std::size_t>(triangle[c])];
      const Vec3& q = mesh.points[static_cast<std::size_t>(triangle[(c + 1) % 3])];
      ++uses[std::minmax(std::array{p.x, p.y, p.z}, std::array{q.x, q.y, q.z})];
    }
  }
  std::set<std::pair<std::array<double, 3>, std::array<double, 3>>> inner;
  for (const auto& [side, count] : uses) {
    if (count == 2) inner.insert(side);
  }
  return inner;
}

// Two plane faces at a right angle along an edge that juts out of both for a moment, off their planes: each face
// holds the jut in its parameters, and would cut across its foot along the same side between two points of the edge,
// so that the two faces would touch along it. The face meshed first keeps that side and the second divides it, also
// when the faces are meshed on all cores, and on one thread and on four the meshes are the same.
TEST_F(Face, FacesAlongAnEdgeThatJutsOutOfBothCutAcrossItOnceOnly) {
  _YX_VERTEX* start = NewVertex({0, 0, 0});
  _YX_VERTEX* end = NewVertex({0, 10, 0});
  const std::vector<Vec3> jut = {{0, 0, 0}, {0, 4.5, 0}, {0.5, 5, 0.5}, {0, 5.5, 0}, {0, 10, 0}};
  std::vector<nurbs::Weighted> corners;
  for (const Vec3& point : jut) corners.push_back(nurbs::Weighted::From(point));
  _YX_EDGE* shared = NewEdge(_nw_curv(nurbs::Basis(2, {0, 0, 1, 2, 3, 4, 4}), corners), start, end);
  _YX_VERTEX* farA[] = {NewVertex({-10, 10, 0}), NewVertex({-10, 0, 0})};
  _YX_VERTEX* farB[] = {NewVertex({0, 0, -10}), NewVertex({0, 10, -10})};
  const Faces faces = {
      NewFace(PlaneThrough({-5, 5, 0}, kX, kY),
              {{{shared}, {NewLine(end, farA[0])}, {NewLine(farA[0], farA[1])}, {NewLine(farA[1], start)}}}),
      NewFace(PlaneThrough({0, 5, -5}, -1 * kZ, kY), {{{NewLine(start, farB[0])},
                                                       {NewLine(farB[0], farB[1])},
                                                       {NewLine(farB[1], end)},
                                                       {shared, YX_DIR_AGAINST}}})};
  // The side across the jut's foot, by its ends.
  const auto acrossTheFoot = [](const std::pair<std::array<double, 3>, std::array<double, 3>>& side) {
    const auto near = [](const std::array<double, 3>& point, double y) {
      return std::hypot(point[0], point[1] - y, point[2]) < 1e-9;
    };
    return near(side.first, 4.5) && near(side.second, 5.5);
  };
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  std::vector<std::vector<Shape>> meshes;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    meshes.push_back(TessellatedApart(faces, 0.05, 20));
    ASSERT_EQ(meshes.back().size(), 2u);
    const auto first = InnerSides(meshes.back()[0]), second = InnerSides(meshes.back()[1]);
    EXPECT_TRUE(std::ranges::any_of(first, acrossTheFoot));
    EXPECT_TRUE(std::ranges::none_of(second, acrossTheFoot));
    std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> both;
    std::ranges::set_intersection(first, second, std::back_inserter(both));
    EXPECT_TRUE(both.empty());
  }
  for (std::size_t face = 0; face < 2; ++face) {
    EXPECT_EQ(meshes[1][face].points, meshes[0][face].points);
    EXPECT_EQ(meshes[1][face].triangles, meshes[0][face].triangles);
  }
}

// Within a face, the tessellation polls before each curve that it traces, for the curves of one large face of a
// scanned part take seconds: the first call on a capsule polls for each of them besides twice for each face, and once
// they are traced, twice for each face. A request while another capsule's curves are traced stops the call there with
// nothing handed out.
TEST_F(Face, TheTessellationPollsBeforeEachCurveThatItTraces) {
  const Faces untraced = CapsuleBody(10, 30);
  {
    const Host host(4);
    const auto [code, sets] = TessellateTogether(untraced);
    EXPECT_NE(code, 0);
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(host.polls(), 5);
  }
  const Faces faces = CapsuleBody(10, 30);
  long uses = 0;
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) uses += std::ssize(List(yx_GetAllNonDegenUvcInLoop, loop));
  }
  ASSERT_GT(uses, 0);
  std::vector<long> polls;
  {
    const Host host;
    ASSERT_EQ(TessellateTogether(faces).first, 0);
    polls.push_back(host.polls());
  }
  EXPECT_GE(polls.front(), 2 * std::ssize(faces) + uses);
  {
    const Host host;
    ASSERT_EQ(TessellateTogether(faces).first, 0);
    EXPECT_EQ(host.polls(), 2 * std::ssize(faces));
  }
}

// The uv curves of the whole model are made face by face, curve by curve and foot by foot, with a poll before each: a
// request at the first, a middle or the last poll fails the call there and leaves no loop with only some of its
// curves, and once it is forgotten every use gets its curve.
TEST_F(Face, ACancelRequestStopsTheUvCurvesOfTheModelFaceByFaceAndCurveByCurve) {
  const Faces faces = BoxBody({20, 15, 10}, 4);
  std::vector<std::vector<_YX_UVC*>> loops;
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
      std::vector<_YX_UVC*>& uses = loops.emplace_back();
      for (void* use : AllBelow(loop, YX_ALL_LOOP_UVC)) uses.push_back(static_cast<_YX_UVC*>(use));
    }
  }
  const auto status = [](_YX_UVC* use) {
    long status = -1;
    EXPECT_EQ(yx_GetUvcGeomStatus(use, &status), 0);
    return status;
  };
  const std::vector<long> polls = PollsToCancelAt([&] {
    DropUvCurves(faces);
    EXPECT_EQ(yx_cluval2(2, 0), 0);
  });
  ASSERT_EQ(polls.size(), 3U);
  long uses = 0;
  for (const auto& loop : loops) uses += std::ssize(loop);
  EXPECT_GT(polls.back() + 1, std::ssize(faces) + uses);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    DropUvCurves(faces);
    const Host host(poll);
    EXPECT_NE(yx_cluval2(2, 0), 0);
    EXPECT_EQ(host.polls(), poll + 1);
    long traced = 0;
    for (const auto& loop : loops) {
      const auto precise = std::ranges::count_if(loop, [&](_YX_UVC* use) { return status(use) == YX_UV_PRECISE; });
      const auto none = std::ranges::count_if(loop, [&](_YX_UVC* use) { return status(use) == YX_UV_NONE; });
      EXPECT_TRUE(precise == std::ssize(loop) || none == std::ssize(loop));
      traced += precise;
    }
    EXPECT_LT(traced, uses);
  }
  DropUvCurves(faces);
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  for (const auto& loop : loops) {
    for (_YX_UVC* use : loop) EXPECT_EQ(status(use), YX_UV_PRECISE);
  }
}

/// The cubic net of a gently curved patch 10 by `width`, times `scale`, row by row along u.
std::vector<nurbs::Weighted> CurvedPatchNet(double scale, double width = 4) {
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double u = j / 3.0, v = i / 3.0;
      net.push_back(nurbs::Weighted::From(scale * Vec3{10 * u, width * v, 0.3 * (u * (1 - u) + v * (1 - v))}));
    }
  }
  return net;
}

/// The patch of the net as a face bounded by its sides, but for the first, which is `first`; `firstEdge`, if given,
/// receives that edge.
_YX_FACE* CurvedPatchFace(const std::vector<nurbs::Weighted>& net, const _nw_curv& first,
                          _YX_EDGE** firstEdge = nullptr) {
  const nurbs::Basis cubic = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  const auto side = [&](std::size_t from, std::size_t step) {
    std::vector<nurbs::Weighted> row;
    for (std::size_t k = 0; k < 4; ++k) row.push_back(net[from + k * step]);
    return _nw_curv(cubic, row);
  };
  _YX_VERTEX* c00 = NewVertex(net[0].point());
  _YX_VERTEX* c01 = NewVertex(net[3].point());
  _YX_VERTEX* c10 = NewVertex(net[12].point());
  _YX_VERTEX* c11 = NewVertex(net[15].point());
  _YX_EDGE* u0 = NewEdge(first, c00, c01);
  if (firstEdge) *firstEdge = u0;
  _YX_EDGE* v0 = NewEdge(side(0, 4), c00, c10);
  _YX_EDGE* u1 = NewEdge(side(12, 1), c10, c11);
  _YX_EDGE* v1 = NewEdge(side(3, 4), c01, c11);
  return NewFace(_nf_surf(cubic, cubic, net), {{{u0}, {v1}, {u1, YX_DIR_AGAINST}, {v0, YX_DIR_AGAINST}}});
}

/// A gently curved patch 10 by 4, times `scale`, bounded by its sides, but for the first, which zigzags 10,000 times
/// four tenths of a micrometre off it: the feet of that side cannot be fitted in the parameter plane as closely as
/// points are told apart within the span limit of a fit, though they can be within the approximation tolerance.
_YX_FACE* ZigzagSidedFace(double scale = 1) {
  constexpr int kKinks = 10000;
  const double amplitude = 1e-4 / scale;  // in v, across a patch 4 wide
  const std::vector<nurbs::Weighted> net = CurvedPatchNet(scale);
  const nurbs::Basis cubic = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1});
  const _nf_surf surface(cubic, cubic, net);
  std::vector<nurbs::Weighted> zigzag;
  std::vector<double> breaks;
  for (int k = 0; k <= kKinks; ++k) {
    const double v = k % 2 == 1 && k < kKinks ? amplitude : 0.0;
    zigzag.push_back(nurbs::Weighted::From(surface.PointAt({static_cast<double>(k) / kKinks, v})));
    breaks.push_back(static_cast<double>(k) / kKinks);
  }
  return CurvedPatchFace(net, _nw_curv(nurbs::Basis::FromBreaks(2, breaks), zigzag));
}

// One face whose curves cannot be fitted within the point tolerance gets them within the approximation tolerance,
// and the model's other faces keep theirs as close as ever, where that one face failed the curves of the whole model.
TEST_F(Face, AFaceThatCannotBeTracedThatCloselyDoesNotFailTheUvCurvesOfTheModel) {
  Faces faces = BoxBody({20, 15, 10}, 4);
  const std::size_t boxFaces = faces.size();
  faces.push_back(ZigzagSidedFace());
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const double within = i < boxFaces ? 1e-4 : kKernelTolerances[YX_TOL_APPROXIMATION];
    const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, faces[i]);
    for (void* element : AllBelow(faces[i], YX_ALL_LOOP_UVC)) {
      const auto* use = static_cast<_YX_UVC*>(element);
      _nw_curv* uv = nullptr;
      ASSERT_EQ(yx_GetUvc2DCurveGeometryPtr(use, nullptr, &uv), 0);
      ASSERT_NE(uv, nullptr);
      double farthest = 0;
      for (double t = 0; t <= 1; t += 0.00137) {
        const Vec3 onSurface = surface.PointAt({uv->PointAt(t).x, uv->PointAt(t).y});
        farthest = std::max(farthest, Distance(onSurface, Get(yx_GetUvc3DCurveGeometryPtr, use)->PointAt(t)));
      }
      EXPECT_LT(farthest, within) << i;
    }
  }
}

// The writer of a file lays a face's curves within a millionth of its surface's size where that is wider than the point
// tolerance. The same face a hundred times larger cannot be traced within the point tolerance either, but within that
// it can: the curves of the model are those, so that the write lays none afresh and the model holds what the file does.
TEST_F(Face, AFaceThatCannotBeTracedThatCloselyGetsTheCurvesThatItsFileHolds) {
  _YX_FACE* face = ZigzagSidedFace(100);
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  const double written = 1e-6 * nurbs::BoxOf(Get(yx_GetFaceSurfGeometryPtr, face)->controlPoints()).diagonal();
  ASSERT_GT(written, 50 * kKernelTolerances[YX_TOL_POINT]);
  const auto uvOf = [](void* use) {
    _nw_curv* uv = nullptr;
    EXPECT_EQ(yx_GetUvc2DCurveGeometryPtr(static_cast<_YX_UVC*>(use), nullptr, &uv), 0);
    return uv;
  };
  const std::vector<void*> uses = AllBelow(face, YX_ALL_LOOP_UVC);
  std::vector<_nw_curv> before;
  for (void* use : uses) {
    const _nw_curv* uv = uvOf(use);
    ASSERT_NE(uv, nullptr);
    before.push_back(*uv);
  }
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, bodies, (folder / "zigzag.wnf").c_str()), 0);
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const _nw_curv* uv = uvOf(uses[i]);
    ASSERT_NE(uv, nullptr);
    EXPECT_TRUE(uv->basis() == before[i].basis() && uv->controlPoints() == before[i].controlPoints()) << i;
  }
}

// The search for a foot ends once its steps move it by less than a small share of the surface's size, so that on a
// surface a million wide the feet of a curve are known only to some ten micrometres, no closer than the point
// tolerance. The curves of such a face are laid as finely as those of a smaller copy, as a share of its size, where the
// fit of the feet followed their noise into nearly five times as many spans. On a strip a thousand times longer than
// it is wide the feet are known no closer across it than along it, so that the share is one of its length.
TEST_F(Face, TheCurvesOfAHugeFaceAreLaidAsFinelyAsOnASmallerCopyAsAShareOfItsSize) {
  const auto traced = [&](double scale, double width) {
    // The first side of the patch rises off it by about a thirteenth of its length.
    const std::vector<nurbs::Weighted> net = CurvedPatchNet(scale, width);
    std::vector<nurbs::Weighted> arch(net.begin(), net.begin() + 4);
    for (int j = 1; j < 3; ++j) arch[j] = nurbs::Weighted::From(arch[j].point() + scale * Vec3{0, 0.075 * width, 1});
    const _nw_curv side(nurbs::Basis::FromBreaks(4, std::vector<double>{0, 1}), arch);
    _YX_EDGE* edge = nullptr;
    _YX_FACE* face = CurvedPatchFace(net, side, &edge);
    EXPECT_EQ(yx_cluvfc(face), 0);
    const _nf_surf& surface = *Get(yx_GetFaceSurfGeometryPtr, face);
    const std::vector<void*> uses = AllBelow(edge, YX_ALL_EDGE_UVC);
    _nw_curv* uv = nullptr;
    if (uses.size() != 1 || yx_GetUvc2DCurveGeometryPtr(static_cast<_YX_UVC*>(uses.front()), nullptr, &uv) || !uv) {
      ADD_FAILURE() << "the edge has no one uv curve";
      return std::pair(std::size_t{0}, 1.0);
    }
    // How far it strays from the feet of its edge, as a share of the surface's size.
    double farthest = 0;
    for (int k = 0; k <= 730; ++k) {
      const double t = k / 730.0;
      const Vec3 foot = nurbs::Project(surface, side.PointAt(t)).point;
      farthest = std::max(farthest, Distance(surface.PointAt({uv->PointAt(t).x, uv->PointAt(t).y}), foot));
    }
    return std::pair(uv->basis().Breaks().size() - 1, farthest / nurbs::BoxOf(net).diagonal());
  };
  for (const double width : {4.0, 0.01}) {
    SCOPED_TRACE(width);
    const auto [spans, share] = traced(1000, width);
    const auto [hugeSpans, hugeShare] = traced(100000, width);
    EXPECT_LT(share, 1e-8);
    EXPECT_LT(hugeShare, 1e-8);
    EXPECT_LE(hugeSpans, 2 * spans);
  }
}

TEST_F(Face, KeptMeshLiesOnTheFaceAndIsReplacedByTheNextOne) {
  const Faces faces = CylinderBody(5, 8);
  _YX_FACE* wall = faces.front();
  const _YX_MESH* mesh = nullptr;
  EXPECT_EQ(yx_GetFaceMesh(wall, &mesh), 5);

  const auto pointsOf = [&](double chord) {
    const double limits[2] = {chord, 30.0};
    EXPECT_EQ(yx_CreateMeshForFace(limits, wall), 0);
    EXPECT_EQ(yx_GetFaceMesh(wall, &mesh), 0);
    long count = 0;
    EXPECT_EQ(yx_GetMeshNumPnt(mesh, &count), 0);
    std::vector<Vec3> points(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
      Vec3 normal{};
      EXPECT_EQ(yx_GetMeshPoint(mesh, i, points[static_cast<std::size_t>(i)].data(), normal.data(), nullptr), 0);
      EXPECT_NEAR(Length(normal), 1, 1e-9);
    }
    EXPECT_EQ(yx_GetMeshPoint(mesh, count, Vec3{}.data(), nullptr, nullptr), 2);
    return points;
  };
  const std::vector<Vec3> coarse = pointsOf(0.1);
  const std::vector<Vec3> fine = pointsOf(0.01);
  EXPECT_GT(fine.size(), 2 * coarse.size());
  for (const Vec3& point : fine) {
    EXPECT_NEAR(std::hypot(point.x, point.y), 5, 1e-6);
    EXPECT_GE(point.z, -1e-9);
    EXPECT_LE(point.z, 8 + 1e-9);
  }
  const double limits[2] = {0.1, 0};
  EXPECT_EQ(yx_CreateMeshForFace(limits, wall), 2);
}

TEST_F(Face, EdgesThatMissTheirSurfaceAreReportedAndStillGiveAClosedMesh) {
  const Faces faces = BoxBody({10, 10, 4}, 2);
  ASSERT_EQ(yx_stfcpu(faces[1]), 0);
  const auto row = [](double y, double bulge) {
    const std::array<Vec3, 3> points = {{{-2, y, 4}, {5, y, 4 + bulge}, {12, y, 4}}};
    return nurbs::Interpolate(points, std::array{0.0, 0.5, 1.0});
  };
  const _nf_surf dome = nurbs::Skin(std::array{row(-2, 0), row(5, 0.3), row(12, 0)}, std::array{0.0, 0.5, 1.0});
  ASSERT_EQ(yx_ReplaceFaceBaseSurface(faces[1], &dome), 0);

  EXPECT_SOLID(Tessellated(faces, 0.01, 20));
  ASSERT_EQ(CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 5);
  ASSERT_EQ(ck_SetThresholdDouble(YX_CHECK_EDGE_SURFACE_GAP, 0.2), 0);
  ASSERT_EQ(ck_CheckBody(m_body), 0);
  KernelArray<_YX_ATTR*> errors;
  ASSERT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_CHECK_EDGE_SURFACE_GAP, errors.countOut(), errors.out()), 0);
  ASSERT_EQ(errors.size(), 1u);
  _YX_FACE* face = nullptr;
  double gap = 0;
  ASSERT_EQ(ck_GetErrorInfoEdgeSurfaceGap(errors[0], nullptr, &face, &gap, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(face, faces[1]);
  EXPECT_NEAR(gap, 0.3 * std::pow(1 - 2.0 / 49, 2), 2e-3);

  _YX_EDGE* edge = List(yx_CollectAllEdgeInFace, faces[0])[0];
  ASSERT_EQ(yx_ReplaceVertexGeometry(Get(yx_GetEdgeStartVertex, edge), Vec3{0, 9, 0}), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_EDGE_VERTEX_GAP), 3);
  ASSERT_EQ(yx_deledg(&edge), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_OPEN_LOOP), 2);
  ASSERT_EQ(yx_delfac(0, faces[1]), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_FREE_EDGE), 5);
}

TEST_F(Face, OnlyPatchesOfNoWidthMakeASurfaceLoseKnots) {
  const _nf_surf plane = PlaneThrough({}, kX, kY, 1);
  for (const auto& [secondKnot, expected] : {std::pair(0.7, 0L), {0.5001, 1L}}) {
    const nurbs::Basis basis = plane.basis(nurbs::kU).WithKnots(std::array{0.5, secondKnot});
    long changed = -1;
    _YX_FACE* face = NewFace(nurbs::Rebased(plane, nurbs::kU, basis), {});
    ASSERT_EQ(yx_RemoveSmallPatch2(kKernelTolerances.data(), Get(yx_GetFaceTSur, face), 1, &changed), 0);
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(Get(yx_GetFaceSurfGeometryPtr, face)->count(nurbs::kU), expected ? 2 : 4);
  }
}

TEST_F(Face, FilletIsRecognisedAndRemoved) {
  const Faces others = CylinderBody(2, 3);
  Faces faces = RoundedCubeBody(10, 2);
  _YX_FACE* fillet = faces.back();
  long found = 1, convex = 0;
  double radius = 0, angle = 0;
  for (_YX_FACE* face : {faces[0], faces[2], others[0]}) {
    ASSERT_EQ(sp_PresumeFaceToBeFillet(face, 0.2, 20, 15, &found), 0);
    EXPECT_EQ(found, 0);
  }
  ASSERT_EQ(sp_PresumeFaceToBeFillet(fillet, 0.2, 20, 15, &found), 0);
  ASSERT_EQ(sp_GetInfoFilletFaceAttr(Get(sp_GetRelatedFilletFaceAttr, fillet), nullptr, &radius, &angle, &convex), 0);
  EXPECT_NEAR(radius, 2, 1e-6);
  EXPECT_NEAR(angle, kPi / 2, 0.01);
  EXPECT_EQ(convex, 1);

  ASSERT_EQ(sp_CreateFilletAttr(1, &fillet, nullptr), 0);
  ASSERT_EQ(sp_RemoveFilletFaceInBody2(m_body, 1, 1.5, 45, 0, 1), 0);
  EXPECT_TRUE(fillet->IsValid());
  ASSERT_EQ(sp_RemoveFilletFaceInBody2(m_body, 1, 1e12, 45, 0, 1), 0);
  EXPECT_FALSE(fillet->IsValid());

  faces.pop_back();
  const Shape cube = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(cube);
  EXPECT_NEAR(Volume(cube), 1000, 1e-6);
  EXPECT_NEAR(AreaOf(faces), 600, 1e-6);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 3u + 12u);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_OPEN_LOOP), 0);
}

TEST_F(Face, ANewSurfaceGivesItsLoopsNewCurvesInItsParameters) {
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const _nf_surf mirrored = PlaneThrough({}, kY, kX);
  _YX_FACE* face = NewFace(mirrored, {square});
  _YX_LOOP* loop = Get(yx_GetFaceFirstLoop, face);
  const double before = AreaOf(loop);
  ASSERT_LT(before, 0);
  const _nf_surf transposed = nurbs::Transposed(mirrored);
  ASSERT_EQ(yx_UpdateTSurGeometry(Get(yx_GetFaceTSur, face), &transposed), 0);
  EXPECT_NEAR(AreaOf(loop), -before, 1e-9);
  EXPECT_NE(yx_UpdateTSurGeometry(Get(yx_GetFaceTSur, face), nullptr), 0);
}

TEST_F(Face, ALoopIsOpenWhereADegenerateEdgeJoinsTwoVertices) {
  // A square whose last corner is passed through a degenerate edge: at one vertex, as at a pole, or between two a
  // little apart, which a file, leaving the edge out, does not join.
  for (const auto& [gap, open] : {std::pair(0.0, 0L), {1.4e-7, 1L}}) {
    SCOPED_TRACE(gap);
    _YX_VERTEX* corners[4] = {NewVertex({0, 0, 0}), NewVertex({4, 0, 0}), NewVertex({4, 4, 0}), NewVertex({0, 4, 0})};
    _YX_VERTEX* copy = gap > 0 ? NewVertex({0, 4 - gap, 0}) : corners[3];
    const Sides square = {{NewLine(corners[0], corners[1])},
                          {NewLine(corners[1], corners[2])},
                          {NewLine(corners[2], corners[3])},
                          {NewEdge(nurbs::Line({0, 4, 0}, {0, 4 - gap, 0}), corners[3], copy)},
                          {NewLine(copy, corners[0])}};
    NewFace(PlaneThrough({0, 0, 0}, kX, kY, 10), {square});
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_OPEN_LOOP), open);
    for (_YX_FACE* face : List(yx_GetAllFaceInBody, m_body)) ASSERT_EQ(yx_delfac(0, face), 0);
  }
}

TEST_F(Face, UvCurvesThatMissEachOtherAreJoinedUnlessTheGapIsWide) {
  // A square whose second side starts a little away from the corner that the first one ends at.
  const struct {
    double miss;
    long result;
  } cases[] = {{0.001, 0}, {0.5, 5}};
  for (const auto& c : cases) {
    _YX_VERTEX* corners[4] = {NewVertex({0, 0, 0}), NewVertex({4, 0, 0}), NewVertex({4, 4, 0}), NewVertex({0, 4, 0})};
    const Sides square = {{NewLine(corners[0], corners[1])},
                          {NewEdge(nurbs::Line({4, c.miss, 0}, {4, 4, 0}), corners[1], corners[2])},
                          {NewLine(corners[2], corners[3])},
                          {NewLine(corners[3], corners[0])}};
    _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, kX, kY, 10), {square});
    EXPECT_EQ(yx_CompleteUvcConnectionInFace(face), c.result);
    std::vector<Vec3> starts, ends;
    for (void* element : AllBelow(face, YX_ALL_LOOP_UVC)) {
      _nw_curv* uv = nullptr;
      ASSERT_EQ(yx_GetUvc2DCurveGeometryPtr(static_cast<_YX_UVC*>(element), nullptr, &uv), 0);
      starts.push_back(uv->start());
      ends.push_back(uv->end());
    }
    ASSERT_EQ(starts.size(), 4U);
    EXPECT_EQ(ends[0] == starts[1], c.result == 0);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(ends[i], starts[(i + 1) % 4]);
  }
}

// A flat patch laid over four sides of which two run on in one direction at the corner (0, 0): the side along u leaves
// it along x, and the side along v turns back along it, as an arc meets a line tangentially. It is a corner of a face
// that the preparation for analysis made of a machined part's body, and folds there: the sheet of the parameters next
// to the corner lies over that next to the side along v, and the corner has feet on both. The curve of that side ran
// onto the other sheet near its end, a tenth of the way along the side from the corner, where the curve of the next
// side begins; readers of the file joined the two in the middle and bent the next curve 0.14 mm off its edge.
struct FoldedCorner {
  _nf_surf patch;
  /// The side along u, the two other sides of the patch, and an arc of radius 4 into the corner.
  std::vector<_nw_curv> sides;
};

FoldedCorner FoldedCornerFixture() {
  const nurbs::Basis alongU(4,
                            {0, 0, 0, 0, 0.1155, 0.2309, 0.3464, 0.4619, 0.5774, 0.6928, 0.8083, 0.9238, 1, 1, 1, 1});
  const nurbs::Basis alongV(4, {0, 0, 0, 0, 0.5556, 1, 1, 1, 1});
  const double net[][2] = {{0, 0},      {-0.1582, 0},      {-0.4465, -0.017},  {-0.7442, -0.0676}, {-0.8768, -0.0973},
                           {0.0708, 0}, {-0.0979, 0.0143}, {-0.3829, -0.0063}, {-0.5854, -0.1735}, {-0.6821, -0.2474},
                           {0.2125, 0}, {0.027, 0.0354},   {-0.2524, 0.0091},  {-0.3094, -0.3324}, {-0.3497, -0.4733},
                           {0.4249, 0}, {0.2187, 0.0401},  {-0.0841, 0.0251},  {-0.0281, -0.3446}, {-0.044, -0.4854},
                           {0.6374, 0}, {0.441, 0.0339},   {0.1694, -0.0019},  {0.1439, -0.334},   {0.1346, -0.4822},
                           {0.8499, 0}, {0.655, 0.0306},   {0.39, -0.0115},    {0.3614, -0.3389},  {0.3564, -0.4884},
                           {1.0624, 0}, {0.8713, 0.0265},  {0.6042, -0.017},   {0.5909, -0.3535},  {0.5804, -0.5},
                           {1.2748, 0}, {1.087, 0.0227},   {0.8261, -0.027},   {0.8077, -0.3601},  {0.7984, -0.507},
                           {1.4873, 0}, {1.3028, 0.0188},  {1.0472, -0.0366},  {1.026, -0.3677},   {1.0169, -0.5146},
                           {1.6757, 0}, {1.4942, 0.0153},  {1.2419, -0.0443},  {1.2215, -0.3756},  {1.2118, -0.522},
                           {1.7933, 0}, {1.6136, 0.0131},  {1.3637, -0.0493},  {1.3431, -0.3802},  {1.3333, -0.5265},
                           {1.84, 0},   {1.6611, 0.0123},  {1.4121, -0.0513},  {1.3914, -0.3821},  {1.3815, -0.5283}};
  std::vector<nurbs::Weighted> points;
  for (const auto& [x, y] : net) points.push_back({x, y, 0, 1});
  const _nf_surf patch(alongU, alongV, points);
  const Vec3 arcCentre = {0, -4, 0}, arcStart = patch.PointAt({0, 1});
  const double arcAngle = std::atan2(arcStart.y - arcCentre.y, arcStart.x - arcCentre.x);
  std::vector<_nw_curv> sides = {nurbs::Boundary(patch, nurbs::kVMin), nurbs::Boundary(patch, nurbs::kUMax),
                                 nurbs::Reversed(nurbs::Boundary(patch, nurbs::kVMax)),
                                 nurbs::Reversed(nurbs::Arc(arcCentre, kX, kY, 4, {kPi / 2, arcAngle}))};
  return {patch, std::move(sides)};
}

_YX_FACE* FaceOn(const FoldedCorner& fold) {
  std::vector<_YX_VERTEX*> corners;
  for (const _nw_curv& side : fold.sides) corners.push_back(NewVertex(side.start()));
  Sides loop;
  for (std::size_t i = 0; i < 4; ++i) loop.push_back({NewEdge(fold.sides[i], corners[i], corners[(i + 1) % 4])});
  return NewFace(fold.patch, {loop});
}

/// The uv curves of the face's loop, in order, each to end where the next begins.
std::vector<const _nw_curv*> ExpectCurvesMeet(_YX_FACE* face) {
  std::vector<const _nw_curv*> curves;
  for (void* element : AllBelow(face, YX_ALL_LOOP_UVC)) {
    _nw_curv* uv = nullptr;
    EXPECT_EQ(yx_GetUvc2DCurveGeometryPtr(static_cast<_YX_UVC*>(element), nullptr, &uv), 0);
    if (uv) curves.push_back(uv);
  }
  EXPECT_EQ(curves.size(), 4U);
  if (curves.size() != 4) return {};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(Distance(curves[i]->end(), curves[(i + 1) % 4]->start()), 1e-9) << i;
  return curves;
}

TEST_F(Face, UvCurvesMeetAtACornerWhereTheSurfaceFolds) {
  const FoldedCorner fold = FoldedCornerFixture();
  const _nf_surf& patch = fold.patch;
  ASSERT_LT(patch.NormalAt({0.1, 0.15}).z * patch.NormalAt({0.9, 0.9}).z, 0);  // the two sheets face apart

  // The curves of the loop are traced at the point tolerance and at that of the writer of files.
  for (const auto trace : {yx_cluvfc, yx_stfcpu}) {
    _YX_FACE* face = FaceOn(fold);
    ASSERT_EQ(trace(face), 0);
    const std::vector<const _nw_curv*> curves = ExpectCurvesMeet(face);
    ASSERT_EQ(curves.size(), 4U);
    // The arc's curve, which reached the corner on the other sheet, still follows the arc.
    constexpr int kSamples = 200;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = static_cast<double>(k) / kSamples;
      const Vec3 uv = curves[3]->PointAt(t);
      EXPECT_LT(Distance(patch.PointAt({uv.x, uv.y}), fold.sides[3].PointAt(t)),
                kKernelTolerances[YX_TOL_APPROXIMATION])
          << t;
    }
  }
}

// A piece that the division of a face at the knots of its surface left at the end of a side whose corner lets the
// sides run on in one direction, from the torus ring of the scans: the face's surface folds along that side near the
// corner, so that the sheet next to the side lies over the side itself, and the points of the side's edge have feet
// on both. The curve of the edge went over to the other sheet a quarter of the way along and came back to the corner
// with a hook, and the face, which is its whole surface, was taken for one trimmed by a loop that a reader of the
// keyword file could not make a face of.
_nf_surf SideFoldPiece() {
  const nurbs::Basis alongU(4, {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1});
  const nurbs::Basis alongV(4, {0, 0, 0, 0, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6, 1, 1, 1, 1});
  const double net[][3] = {
      {2.200017, 48.279695, 5.491239}, {2.052922, 48.265798, 5.523322},  {1.754117, 48.219071, 5.608460},
      {1.337102, 48.188241, 5.671898}, {0.920962, 48.310587, 5.502303},  {0.457816, 48.454925, 5.286964},
      {0.054519, 48.432246, 5.323245}, {-0.268207, 48.377348, 5.408933}, {-0.435231, 48.332406, 5.474904},
      {2.226529, 48.317215, 5.437337}, {2.080619, 48.301080, 5.472554},  {1.783993, 48.249082, 5.564854},
      {1.371530, 48.212324, 5.636709}, {0.960060, 48.335137, 5.465860},  {0.499593, 48.481137, 5.247559},
      {0.101656, 48.453308, 5.291729}, {-0.220496, 48.393688, 5.384722}, {-0.386627, 48.345301, 5.455978},
      {2.279317, 48.391233, 5.329698}, {2.135779, 48.370793, 5.371272},  {1.843534, 48.308465, 5.477960},
      {1.440174, 48.259855, 5.566512}, {1.038070, 48.383640, 5.393116},  {0.582832, 48.533190, 5.168790},
      {0.196163, 48.494949, 5.229129}, {-0.127063, 48.426965, 5.335023}, {-0.289596, 48.370812, 5.418147},
      {2.357556, 48.497512, 5.170532}, {2.217583, 48.471305, 5.221869},  {1.931938, 48.394740, 5.350472},
      {1.542438, 48.328579, 5.463469}, {1.153979, 48.454434, 5.285387},  {0.708239, 48.609398, 5.052976},
      {0.332565, 48.558757, 5.132609}, {0.032724, 48.465668, 5.275346},  {-0.144640, 48.408245, 5.361494},
      {2.408759, 48.561827, 5.070961}, {2.271205, 48.532420, 5.128677},  {1.989970, 48.447303, 5.271475},
      {1.609690, 48.370877, 5.399844}, {1.230897, 48.498691, 5.217761},  {0.789755, 48.658804, 4.977325},
      {0.428345, 48.597869, 5.073910}, {0.101939, 48.509056, 5.209382},  {-0.048460, 48.432640, 5.323818},
      {2.434144, 48.592549, 5.022337}, {2.297822, 48.561665, 5.083238},  {2.018909, 48.472639, 5.233286},
      {1.642677, 48.391455, 5.368636}, {1.270895, 48.519371, 5.185913},  {0.824008, 48.686567, 4.935606},
      {0.499839, 48.604978, 5.061823}, {0.108799, 48.544756, 5.156734},  {-0.000479, 48.444703, 5.305004},
  };
  std::vector<nurbs::Weighted> points;
  for (const auto& [x, y, z] : net) points.push_back({x, y, z, 1});
  return {alongU, alongV, points};
}

/// Makes a face of the whole surface, bounded by its four sides, traces it with each of the calls, and expects each
/// curve to run along its side and, laid on the surface, to follow its edge, and the face to be its whole surface.
void ExpectCurvesAlongTheSides(const _nf_surf& patch, std::initializer_list<long (*)(_YX_FACE*)> traces) {
  const std::vector<_nw_curv> sides = {nurbs::Boundary(patch, nurbs::kVMin), nurbs::Boundary(patch, nurbs::kUMax),
                                       nurbs::Reversed(nurbs::Boundary(patch, nurbs::kVMax)),
                                       nurbs::Reversed(nurbs::Boundary(patch, nurbs::kUMin))};
  for (const auto trace : traces) {
    std::vector<_YX_VERTEX*> corners;
    for (const _nw_curv& side : sides) corners.push_back(NewVertex(side.start()));
    Sides loop;
    for (std::size_t i = 0; i < 4; ++i) loop.push_back({NewEdge(sides[i], corners[i], corners[(i + 1) % 4])});
    _YX_FACE* face = NewFace(patch, {loop});
    ASSERT_EQ(trace(face), 0);
    const std::vector<const _nw_curv*> curves = ExpectCurvesMeet(face);
    ASSERT_EQ(curves.size(), 4U);
    const double along[] = {0, 1, 1, 0};
    const double within = kKernelTolerances[trace == yx_cluvfc ? YX_TOL_POINT : YX_TOL_APPROXIMATION];
    for (std::size_t i = 0; i < 4; ++i) {
      const nurbs::Direction fixed = i % 2 == 0 ? nurbs::kV : nurbs::kU;
      double off = 0, gap = 0;
      for (const double t : curves[i]->basis().Samples(16)) {
        const Vec3 uv = curves[i]->PointAt(t);
        off = std::max(off, std::abs(uv[fixed] - along[i]));
        gap = std::max(gap, Distance(patch.PointAt({uv.x, uv.y}), sides[i].PointAt(t)));
      }
      EXPECT_LT(off, 1e-9) << i;
      EXPECT_LT(gap, within) << i;
    }
    long full = 0;
    ASSERT_EQ(yx_IsFullBoundaryFace(face, &full), 0);
    EXPECT_EQ(full, 1);
  }
}

TEST_F(Face, UvCurvesKeepToTheSidesOverWhichTheSurfaceFolds) {
  const _nf_surf patch = SideFoldPiece();
  // The fold: next to the side at v = 1 the surface faces the other way.
  ASSERT_LT(Dot(patch.NormalAt({0.5, 0.5}), patch.NormalAt({0.1, 0.995})), 0);
  // The curves are traced at the point tolerance and at that of the writer of files.
  ExpectCurvesAlongTheSides(patch, {yx_cluvfc, yx_stfcpu});
}

// A flat piece of a wall of the hollow box of the scans, a strip that narrows to a twentieth of its width at one end
// and folds over along its side at v = 1 near there, so that the sheet next to the fold lies over the side, nearer to
// it than sides coincide. The curve of that side went over to that sheet near the narrow end and came back, a third of
// the way across the strip in its parameters, and counted as one along the side all the same.
_nf_surf NarrowingFoldPiece() {
  const nurbs::Basis alongU =
      nurbs::Basis::FromBreaks(4, std::vector{0.0, 1.0 / 7, 2.0 / 7, 3.0 / 7, 4.0 / 7, 5.0 / 7, 6.0 / 7, 1.0});
  const nurbs::Basis alongV =
      nurbs::Basis::FromBreaks(4, std::vector{0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0});
  const double net[][2] = {
      {2.318, 1.473},   {2.244, 1.533},   {2.101, 1.648},   {1.825, 1.870},   {1.605, 2.048},   {1.399, 2.215},
      {1.189, 2.385},   {0.980, 2.554},   {0.771, 2.723},   {0.632, 2.835},   {0.562, 2.892},   {2.100, 1.330},
      {2.029, 1.388},   {1.893, 1.498},   {1.660, 1.686},   {1.465, 1.844},   {1.288, 1.987},   {1.110, 2.131},
      {0.920, 2.285},   {0.706, 2.459},   {0.562, 2.575},   {0.486, 2.636},   {1.643, 1.063},   {1.556, 1.133},
      {1.367, 1.285},   {1.329, 1.318},   {1.214, 1.411},   {1.099, 1.506},   {1.015, 1.575},   {0.803, 1.746},
      {0.557, 1.945},   {0.402, 2.069},   {0.325, 2.132},   {1.031, 0.603},   {0.989, 0.637},   {0.956, 0.665},
      {0.787, 0.802},   {0.646, 0.916},   {0.504, 1.032},   {0.354, 1.154},   {0.236, 1.250},   {0.135, 1.333},
      {0.059, 1.394},   {0.026, 1.421},   {0.406, 0.153},   {0.348, 0.201},   {0.204, 0.317},   {0.091, 0.409},
      {-0.024, 0.503},  {-0.140, 0.598},  {-0.255, 0.691},  {-0.374, 0.788},  {-0.517, 0.904},  {-0.609, 0.979},
      {-0.657, 1.018},  {0.192, -0.625},  {0.210, -0.639},  {0.274, -0.689},  {0.098, -0.546},  {-0.101, -0.386},
      {-0.294, -0.229}, {-0.484, -0.075}, {-0.693, 0.094},  {-0.819, 0.197},  {-0.908, 0.269},  {-0.951, 0.304},
      {-0.567, -0.968}, {-0.576, -0.960}, {-0.603, -0.937}, {-0.569, -0.962}, {-0.530, -0.991}, {-0.488, -1.023},
      {-0.466, -1.039}, {-0.364, -1.118}, {-0.567, -0.955}, {-0.689, -0.856}, {-0.751, -0.805}, {-1.180, -1.427},
      {-1.182, -1.425}, {-1.183, -1.422}, {-1.207, -1.402}, {-1.232, -1.380}, {-1.258, -1.357}, {-1.279, -1.339},
      {-1.319, -1.304}, {-1.285, -1.330}, {-1.266, -1.344}, {-1.256, -1.351}, {-1.616, -1.711}, {-1.620, -1.708},
      {-1.627, -1.701}, {-1.638, -1.690}, {-1.648, -1.680}, {-1.660, -1.669}, {-1.669, -1.659}, {-1.686, -1.644},
      {-1.674, -1.652}, {-1.667, -1.656}, {-1.663, -1.659}, {-1.831, -1.856}, {-1.834, -1.852}, {-1.841, -1.845},
      {-1.852, -1.835}, {-1.863, -1.824}, {-1.874, -1.814}, {-1.885, -1.803}, {-1.896, -1.793}, {-1.907, -1.782},
      {-1.914, -1.775}, {-1.917, -1.772},
  };
  std::vector<nurbs::Weighted> points;
  for (const auto& [x, y] : net) points.push_back({x, y, 0, 1});
  return {alongU, alongV, points};
}

TEST_F(Face, UvCurvesKeepToTheSidesOverWhichTheSurfaceFoldsWithinReach) {
  const _nf_surf patch = NarrowingFoldPiece();
  // The fold: next to the side at v = 1 near the narrow end the surface faces the other way.
  ASSERT_LT(Dot(patch.NormalAt({0.5, 0.5}), patch.NormalAt({0.92, 0.999})), 0);
  // At the tolerance of the writer of files, as the hollow box was traced; at the point tolerance the trace of the
  // curve of that side takes seconds.
  ExpectCurvesAlongTheSides(patch, {yx_stfcpu});
}

// The curves that are traced again to meet at a vertex are traced foot by foot, with a poll before each: a request at
// the last poll, in the last of them, leaves the loop as it was, here without curves, and once it is forgotten the
// curves meet.
TEST_F(Face, AStopWhileCurvesAreMadeToMeetLeavesTheLoopAsItWas) {
  _YX_FACE* face = FaceOn(FoldedCornerFixture());
  long polls = 0;
  {
    const Host host;
    ASSERT_EQ(yx_cluval2(2, 0), 0);
    polls = host.polls();
  }
  DropUvCurves({face});
  {
    const Host host(polls - 1);
    EXPECT_NE(yx_cluval2(2, 0), 0);
    EXPECT_EQ(host.polls(), polls);
  }
  for (void* element : AllBelow(face, YX_ALL_LOOP_UVC)) {
    long status = -1;
    EXPECT_EQ(yx_GetUvcGeomStatus(static_cast<_YX_UVC*>(element), &status), 0);
    EXPECT_EQ(status, YX_UV_NONE);
  }
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  ExpectCurvesMeet(face);
}

TEST_F(Face, AnEdgeThatCurlsAboveItsSurfaceStillGivesOneDisc) {
  // Near a corner the first side loops round above the plane, so that its foot crosses itself, as fitted edges do on
  // a scale far below their length. A curl of each size, in either direction.
  for (const double size : {0.2, 0.002}) {
    for (const double turn : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << size << ' ' << turn);
      const std::vector<Vec3> points = {{0, 0, 0},
                                        {1.5 * size, 0, 0},
                                        {1.5 * size, turn * size, 0.1 * size},
                                        {0.75 * size, turn * size, 0.2 * size},
                                        {0.75 * size, -turn * 0.5 * size, 0.2 * size},
                                        {5 * size, 0, 0},
                                        {10, 0, 0}};
      std::vector<double> parameters;
      for (std::size_t i = 0; i < points.size(); ++i) parameters.push_back(i / (points.size() - 1.0));
      const _nw_curv curl = nurbs::Interpolate(points, parameters);
      _YX_VERTEX* corners[4] = {NewVertex({0, 0, 0}), NewVertex({10, 0, 0}), NewVertex({10, 10, 0}),
                                NewVertex({0, 10, 0})};
      const Sides square = {{NewEdge(curl, corners[0], corners[1])},
                            {NewLine(corners[1], corners[2])},
                            {NewLine(corners[2], corners[3])},
                            {NewLine(corners[3], corners[0])}};
      const Shape mesh = Tessellated({NewFace(PlaneThrough({}, kX, kY, 20), {square})}, 0.05, 30);
      const Topology topology = TopologyOf(mesh);
      EXPECT_TRUE(topology.sound()) << topology;
      EXPECT_EQ(topology.shells, 1);
      EXPECT_EQ(topology.euler(), 1);
      EXPECT_NEAR(Area(mesh), 100, 0.5 * size);
    }
  }
}

TEST_F(Face, ALoopWhosePictureCrossesItselfKeepsItsLargerPart) {
  // At its first corner, the loop comes in across its first side and leaves a sliver of a knot beyond it through a
  // short edge. Its larger part is the square with its left side slanted to where it crosses; as a hole it is cut
  // out of a larger square.
  const std::vector<Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0.01, -0.01, 0}};
  const double larger = 100 - 0.5 * 10 * 0.01 * 10 / 10.01;
  const std::vector<Vec3> outer = {{-5, -5, 0}, {15, -5, 0}, {15, 15, 0}, {-5, 15, 0}};
  for (const bool hole : {false, true}) {
    SCOPED_TRACE(hole);
    std::vector<Sides> loops = {NewPolygon(square)};
    if (hole) loops = {NewPolygon(outer), NewPolygon({square.rbegin(), square.rend()})};
    const Shape mesh = Tessellated({NewFace(PlaneThrough({}, kX, kY, 20), loops)}, 0.05, 30);
    const Topology topology = TopologyOf(mesh);
    EXPECT_TRUE(topology.sound()) << topology;
    EXPECT_EQ(topology.euler(), hole ? 0 : 1);
    EXPECT_NEAR(Area(mesh), hole ? 400 - larger : larger, 1e-6);
  }
}

TEST_F(Face, TheCheckerReportsALoopThatCrossesItselfAwayFromItsCorners) {
  // A square whose loop comes in across its first side and leaves a knot beyond it, as in the test above, of a size
  // below and above the threshold; and a bow tie, which crosses itself in its middle. A band of a cylinder between two
  // rims that go round it, each tilted so that its picture waves up and down, crosses nothing: a loop that goes round
  // is not a closed polygon, and the side that would close it would cut across the wave.
  const auto knotted = [&](double size) {
    return NewFace(PlaneThrough({}, kX, kY, 20),
                   {NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {size, -size, 0}})});
  };
  // The same knot where the last side only bends, and the corner lies 0.3 off the plane, as one between fitted faces
  // may: the curves meet at its foot, and a knot 0.001 wide lies that near their corner, if 0.3 from the vertex.
  const auto knottedOff = [&](double size) {
    constexpr double kLift = 0.3;
    _YX_VERTEX* corners[4] = {NewVertex({0, 0, kLift}), NewVertex({10, 0, 0}), NewVertex({10, 10, 0}),
                              NewVertex({0, 10, 0})};
    const _nw_curv bent(nurbs::Basis::FromBreaks(2, std::vector<double>{0, 0.5, 1}),
                        {nurbs::Weighted::From({0, 10, 0}), nurbs::Weighted::From({size, -size, kLift}),
                         nurbs::Weighted::From({0, 0, kLift})});
    return NewFace(PlaneThrough({}, kX, kY, 20), {{{NewLine(corners[0], corners[1])},
                                                   {NewLine(corners[1], corners[2])},
                                                   {NewLine(corners[2], corners[3])},
                                                   {NewEdge(bent, corners[3], corners[0])}}});
  };
  // A square whose first side runs on past its corner and comes back across the second side halfway up, to end there
  // 0.005 inside: its uv curve ends in the middle of the loop, far from where the next begins, and the crossing beside
  // that end is no corner.
  const auto overrun = [&] {
    _YX_VERTEX* corners[4] = {NewVertex({0, 0, 0}), NewVertex({10, 0, 0}), NewVertex({10, 10, 0}),
                              NewVertex({0, 10, 0})};
    const _nw_curv past(nurbs::Basis::FromBreaks(2, std::vector<double>{0, 0.6, 0.9, 1}),
                        {nurbs::Weighted::From({0, 0, 0}), nurbs::Weighted::From({10.5, 0, 0}),
                         nurbs::Weighted::From({10.5, 5, 0}), nurbs::Weighted::From({9.995, 5, 0})});
    return NewFace(PlaneThrough({}, kX, kY, 20), {{{NewEdge(past, corners[0], corners[1])},
                                                   {NewLine(corners[1], corners[2])},
                                                   {NewLine(corners[2], corners[3])},
                                                   {NewLine(corners[3], corners[0])}}});
  };
  // A square whose last side runs on past its first corner, crossing the first side 0.002 from the corner, and comes
  // back to the corner from 0.03 beyond it: the loop doubles back there, and a crossing that near is no miss of two
  // ends.
  const auto hooked = [&] {
    _YX_VERTEX* corners[4] = {NewVertex({0, 0, 0}), NewVertex({10, 0, 0}), NewVertex({10, 10, 0}),
                              NewVertex({0, 10, 0})};
    const _nw_curv hook(nurbs::Basis::FromBreaks(2, std::vector<double>{0, 0.4, 0.7, 1}),
                        {nurbs::Weighted::From({0, 10, 0}), nurbs::Weighted::From({0.002, 0.001, 0}),
                         nurbs::Weighted::From({0.002, -0.03, 0}), nurbs::Weighted::From({0, 0, 0})});
    return NewFace(PlaneThrough({}, kX, kY, 20), {{{NewLine(corners[0], corners[1])},
                                                   {NewLine(corners[1], corners[2])},
                                                   {NewLine(corners[2], corners[3])},
                                                   {NewEdge(hook, corners[3], corners[0])}}});
  };
  // A sliver of a triangle whose third side comes back to its sharp corner grazing the first: it dips across it 0.006
  // and 0.003 from the corner and crosses back, so the loop crosses itself only in knots that keep near the corner.
  const auto grazing = [&] {
    _YX_VERTEX* corners[3] = {NewVertex({0, 0, 0}), NewVertex({10, 0, 0}), NewVertex({10, 0.5, 0})};
    const _nw_curv back(nurbs::Basis::FromBreaks(2, std::vector<double>{0, 0.5, 0.7, 0.85, 1}),
                        {nurbs::Weighted::From({10, 0.5, 0}), nurbs::Weighted::From({0.007, 0.0004, 0}),
                         nurbs::Weighted::From({0.0045, -0.0003, 0}), nurbs::Weighted::From({0.002, 0.0001, 0}),
                         nurbs::Weighted::From({0, 0, 0})});
    return NewFace(PlaneThrough({}, kX, kY, 20), {{{NewLine(corners[0], corners[1])},
                                                   {NewLine(corners[1], corners[2])},
                                                   {NewEdge(back, corners[2], corners[0])}}});
  };
  const auto tiltedRim = [&](double height) {
    constexpr int kPoints = 64;
    std::vector<Vec3> points;
    std::vector<double> parameters;
    for (int k = 0; k <= kPoints; ++k) {
      const double angle = 2 * kPi * k / kPoints;
      points.push_back({std::cos(angle), std::sin(angle), height + 0.5 * std::sin(angle)});
      parameters.push_back(static_cast<double>(k) / kPoints);
    }
    _YX_VERTEX* vertex = NewVertex(points.front());
    return NewEdge(nurbs::Interpolate(points, parameters), vertex, vertex);
  };
  struct Case {
    const char* name;
    std::function<_YX_FACE*()> make;
    double threshold;  ///< 0 for the default, the model's gap tolerance of 0.01
    long crossed;
  };
  const Case cases[] = {
      {"square",
       [&] {
         return NewFace(PlaneThrough({}, kX, kY, 20), {NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})});
       },
       0, 0},
      {"bow tie",
       [&] {
         return NewFace(PlaneThrough({}, kX, kY, 20), {NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}})});
       },
       0, 1},
      {"knot of 0.1", [&] { return knotted(0.1); }, 0, 1},
      {"band between tilted rims",
       [&] {
         return NewFace(AboutZ(nurbs::kCylinder, {}, 1, {0, 5}), {{{tiltedRim(1)}}, {{tiltedRim(4), YX_DIR_AGAINST}}});
       },
       0, 0},
      {"knot of 0.001", [&] { return knotted(0.001); }, 0, 0},
      {"knot of 0.001, threshold 1e-4", [&] { return knotted(0.001); }, 1e-4, 1},
      {"knot of 0.001 at a corner off the plane", [&] { return knottedOff(0.001); }, 0, 0},
      {"knot of 0.1 at a corner off the plane", [&] { return knottedOff(0.1); }, 0, 1},
      {"side that ends across the next", overrun, 0, 1},
      {"side that runs on past its corner and comes back across the next", hooked, 0, 1},
      {"side that grazes the first at a sharp corner", grazing, 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    _YX_FACE* face = test.make();
    ASSERT_EQ(ck_InitControlData2(1), 0);
    ASSERT_EQ(ck_SetCheckSwitch(YX_CHECK_CROSSED_LOOP, 1), 0);
    if (test.threshold > 0) {
      ASSERT_EQ(ck_SetThresholdDouble(YX_CHECK_CROSSED_LOOP, test.threshold), 0);
    }
    ASSERT_EQ(ck_CheckBody(m_body), 0);
    KernelArray<_YX_ATTR*> errors;
    ASSERT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_CHECK_CROSSED_LOOP, errors.countOut(), errors.out()), 0);
    ASSERT_EQ(static_cast<long>(errors.size()), test.crossed);
    if (test.crossed > 0) {
      KernelArray<void*> faces;
      ASSERT_EQ(yx_GetAttrRelatedElementType(errors[0], YX_FACE_TYPE, faces.countOut(), faces.out()), 0);
      ASSERT_EQ(faces.size(), 1u);
      EXPECT_EQ(faces[0], face);
    }
    ASSERT_EQ(yx_delfac(0, face), 0);
  }
}

TEST_F(Face, TheCheckerReportsAFaceThatAReaderTakesForInvalid) {
  // Plane faces, one at a time. A square whose first side bulges out across the next side, which it crosses far
  // from the corner that they share, as a fitted edge does that follows a zigzag of its mesh: a reader cannot mend
  // that. A bow tie crosses itself too, but the reader splits it into two sound faces where its sides cross.
  const _nf_surf plane = PlaneThrough({}, kX, kY, 20);
  const std::vector<Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const auto bulging = [&] {
    const std::vector<Vec3> points = {{0, 0, 0}, {5, 3, 0}, {12, 5, 0}, {8, 2, 0}, {10, 0, 0}};
    std::vector<double> parameters;
    for (std::size_t i = 0; i < points.size(); ++i) parameters.push_back(i / (points.size() - 1.0));
    _YX_VERTEX* corners[4] = {NewVertex(square[0]), NewVertex(square[1]), NewVertex(square[2]), NewVertex(square[3])};
    return NewFace(plane, {{{NewEdge(nurbs::Interpolate(points, parameters), corners[0], corners[1])},
                            {NewLine(corners[1], corners[2])},
                            {NewLine(corners[2], corners[3])},
                            {NewLine(corners[3], corners[0])}}});
  };
  struct Case {
    const char* name;
    std::function<_YX_FACE*()> make;
    long crossed;
    long invalid;
  };
  const Case cases[] = {
      {"square", [&] { return NewFace(plane, {NewPolygon(square)}); }, 0, 0},
      {"square with a hole",
       [&] {
         return NewFace(plane, {NewPolygon(square), NewPolygon({{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}})});
       },
       0, 0},
      {"side across the next", bulging, 1, 1},
      {"bow tie",
       [&] {
         return NewFace(plane, {NewPolygon({square[0], square[1], square[3], square[2]})});
       },
       1, 0},
  };
  // Each count is made once from the body written afresh and once from the file that it has been saved to.
  const ScratchFolder folder;
  const std::string saved = folder / "body.wnf";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    _YX_FACE* face = test.make();
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_CROSSED_LOOP), test.crossed);
    _YX_BODY* const bodies[] = {m_body};
    ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, bodies, saved.c_str()), 0);
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "from the saved file" : "written afresh");
      ASSERT_EQ(CountInvalidFaces(m_body, fromFile ? saved.c_str() : nullptr), test.invalid);
      if (test.invalid > 0) {
        KernelArray<_YX_ATTR*> errors;
        ASSERT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_CHECK_INVALID_FACE, errors.countOut(), errors.out()), 0);
        KernelArray<void*> faces;
        ASSERT_EQ(yx_GetAttrRelatedElementType(errors[0], YX_FACE_TYPE, faces.countOut(), faces.out()), 0);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0], face);
      }
    }
    ASSERT_EQ(yx_delfac(0, face), 0);
  }
}

// A count from the file that the body has been saved to reads it and writes nothing, so it polls only as it reads and
// checks, and a cancel at any of those polls stops it there: as the text is handed to the parser, once the parser has
// made its model, once the session has taken it over, as the shapes are transferred and healed and as the faces are
// checked. A file that cannot be opened is written afresh, with the polls of the write.
TEST_F(Face, TheCountOfInvalidFacesOfASavedBodyReadsItsFile) {
  BoxBody({20, 15, 10}, 4);
  const ScratchFolder folder;
  const std::string saved = folder / "box.wnf";
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, bodies, saved.c_str()), 0);
  const auto polls = [&](const std::string& path) {
    const Host host;
    EXPECT_EQ(CountInvalidFaces(m_body, path.empty() ? nullptr : path.c_str()), 0);
    return host.polls();
  };
  const long written = polls("");
  const long read = polls(saved);
  EXPECT_LT(read, written);
  EXPECT_EQ(polls(folder / "missing.wnf"), written);
  for (long poll = 0; poll < read; ++poll) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    EXPECT_EQ(ck_InitControlData2(1), 0);
    EXPECT_EQ(ck_SetCheckSwitch(YX_CHECK_INVALID_FACE, 1), 0);
    EXPECT_EQ(ck_SetSavedBodyFile(YX_CHECK_INVALID_FACE, saved.c_str()), 0);
    EXPECT_NE(ck_CheckBody(m_body), 0);
    EXPECT_EQ(host.polls(), poll + 1);
  }
}

// The parser of a saved file is handed its text in stretches, with a poll before each, at least once for each 64 KB:
// a file padded with a comment of a megabyte, as another writer may leave, polls that much more, and a request at a
// poll past the first stretches stops the count there.
TEST_F(Face, TheCountOfInvalidFacesPollsAsItParsesTheSavedFile) {
  BoxBody({20, 15, 10}, 4);
  const ScratchFolder folder;
  const std::string plain = folder / "box.wnf", padded = folder / "padded.wnf";
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, bodies, plain.c_str()), 0);
  constexpr std::size_t kCommentSize = 1 << 20;
  ASSERT_TRUE(CopyWithComment(plain, padded, kCommentSize));
  const auto polls = [&](const std::string& path) {
    const Host host;
    EXPECT_EQ(CountInvalidFaces(m_body, path.c_str()), 0);
    return host.polls();
  };
  const long plainPolls = polls(plain), paddedPolls = polls(padded);
  EXPECT_GE(paddedPolls - plainPolls, static_cast<long>(kCommentSize / (64 * 1024)));
  const Host host(plainPolls / 2 + 8);
  EXPECT_EQ(ck_InitControlData2(1), 0);
  EXPECT_EQ(ck_SetCheckSwitch(YX_CHECK_INVALID_FACE, 1), 0);
  EXPECT_EQ(ck_SetSavedBodyFile(YX_CHECK_INVALID_FACE, padded.c_str()), 0);
  EXPECT_NE(ck_CheckBody(m_body), 0);
  EXPECT_EQ(host.polls(), plainPolls / 2 + 9);
}

// The healing mends a bow tie into sound faces, and a settings file that the environment names, here one that asks
// only to turn faces the right way, must not change what the count takes for invalid.
TEST_F(Face, TheCountOfInvalidFacesHealsAsTheReaderDoesWhateverTheEnvironment) {
  NewFace(PlaneThrough({}, kX, kY, 20), {NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}})});
  const ScratchFolder folder;
  folder.Write("STEP", "FromSTEP.exec.op : DirectFaces\n");
  for (const char* settingsFolder : {static_cast<const char*>(nullptr), folder.path().c_str()}) {
    const ScopedVariable healingSettings("CSF_STEPDefaults", settingsFolder);
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0) << (settingsFolder ? "with" : "without");
  }
}

/// The saved text with the second use of its first edge given a copy of that edge, so that the two faces that shared it
/// each end at an edge of their own there: the file reads open along that edge, as if the reader had opened a gap.
std::string WithFirstEdgeCopied(std::string text) {
  const std::size_t record = text.find("= EDGE_CURVE(");
  const std::size_t name = text.rfind('#', record);
  const std::string id = text.substr(name, record - 1 - name);
  const std::string use = "," + id + ",.";
  const std::size_t first = text.find(use), second = text.find(use, first + 1);
  if (record == std::string::npos || second == std::string::npos) return {};
  const std::string copy = "#999999 " + text.substr(record, text.find('\n', record) + 1 - record);
  text.replace(second + 1, id.size(), "#999999");
  text.insert(text.find("ENDSEC;", record), copy);
  return text;
}

// A face beside an edge of the file read back that no other face shares is at fault, where the body has no free edge
// along it: the reader has opened the body there, which no face that it takes for invalid shows. A body's own free
// edges are not: a box without its top reads open round its rim, as it is.
TEST_F(Face, AFaceBesideAGapThatTheReaderOpensIsInvalid) {
  const ScratchFolder folder;
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "a box without its top" : "a box");
    yx_clrall();
    ASSERT_EQ(yx_addbdy(1, -1, -1, &m_body), 0);
    const Faces faces = BoxBody({20, 15, 10});
    if (open) {
      ASSERT_EQ(yx_delfac(0, faces[1]), 0);
    }
    ASSERT_EQ(CountErrors(m_body, YX_CHECK_FREE_EDGE), open ? 4 : 0);
    const std::string saved = folder / "body.wnf";
    _YX_BODY* const bodies[] = {m_body};
    ASSERT_EQ(yx_WriteWholeEntitiesToWNF(1, bodies, saved.c_str()), 0);
    EXPECT_EQ(CountInvalidFaces(m_body, saved.c_str()), 0);

    const std::string gap = WithFirstEdgeCopied(ReadFile(saved));
    ASSERT_FALSE(gap.empty());
    const std::string opened = folder.Write("opened.wnf", gap);
    ASSERT_EQ(CountInvalidFaces(m_body, opened.c_str()), 2);
    // The culprits are the two faces that shared the edge.
    KernelArray<_YX_ATTR*> errors;
    ASSERT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_CHECK_INVALID_FACE, errors.countOut(), errors.out()), 0);
    std::vector<_YX_FACE*> culprits;
    for (_YX_ATTR* error : errors) {
      KernelArray<void*> members;
      ASSERT_EQ(yx_GetAttrRelatedElementType(error, YX_FACE_TYPE, members.countOut(), members.out()), 0);
      ASSERT_EQ(members.size(), 1u);
      culprits.push_back(static_cast<_YX_FACE*>(members[0]));
    }
    ASSERT_NE(culprits[0], culprits[1]);
    std::vector<_YX_EDGE*> first = List(yx_CollectAllEdgeInFace, culprits[0]);
    std::vector<_YX_EDGE*> second = List(yx_CollectAllEdgeInFace, culprits[1]);
    std::ranges::sort(first);
    std::ranges::sort(second);
    std::vector<_YX_EDGE*> shared;
    std::ranges::set_intersection(first, second, std::back_inserter(shared));
    EXPECT_EQ(shared.size(), 1u);
  }
}

// The count writes the body and reads it back, and polls all the while: a request at the first, a middle or the last
// poll fails the check there and leaves the body with the marks of the count before, and once it is forgotten the
// count is as before. The writer lays the curves of the faces first, so that every count polls alike.
TEST_F(Face, ACancelRequestStopsTheCountOfInvalidFaces) {
  const Faces faces = BoxBody({20, 15, 10}, 4);
  ASSERT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
  const auto marks = [&] {
    long count = -1;
    EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, YX_CHECK_INVALID_FACE, &count, nullptr), 0);
    return count;
  };
  const std::vector<long> polls = PollsToCancelAt([&] { EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0); });
  ASSERT_EQ(polls.size(), 3U);
  EXPECT_GT(polls.back(), std::ssize(faces));
  // A mark of a count before, which a stopped count must neither drop nor add to.
  _YX_ATTR* earlier = nullptr;
  ASSERT_EQ(yx_CreateAttribute(0, YX_CHECK_INVALID_FACE, m_body, &earlier), 0);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    EXPECT_EQ(ck_InitControlData2(1), 0);
    EXPECT_EQ(ck_SetCheckSwitch(YX_CHECK_INVALID_FACE, 1), 0);
    EXPECT_NE(ck_CheckBody(m_body), 0);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(marks(), 1);
  }
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
}

TEST_F(Face, SmallSegmentsLeaveAnEdgeWithItsEnds) {
  const std::vector<double> knots = {0, 0, 0, 0, 0.3, 0.5, 0.5001, 1, 1, 1, 1};
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 7; ++i) points.push_back(nurbs::Weighted::From({10.0 * i / 6, 0.3 * (i % 2), 0}));
  const _nw_curv curve(nurbs::Basis(4, knots), points);
  _YX_EDGE* edge = NewEdge(curve, NewVertex(curve.start()), NewVertex(curve.end()));
  const double tol[3] = {1e-5, 1e-12, 0.005};
  ASSERT_EQ(yx_RemoveSmallSegment(tol, edge), 0);
  _nw_curv* kept = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(edge, &kept), 0);
  EXPECT_EQ(KnotsOf(kept).size(), knots.size() - 1);
  for (const double k : kept->basis().Breaks()) EXPECT_FALSE(k > 0.5 && k < 0.5001 + 1e-9);
  EXPECT_LT(Distance(kept->start(), curve.start()), 1e-12);
  EXPECT_LT(Distance(kept->end(), curve.end()), 1e-12);
  // Nothing more to take.
  const std::vector<double> reduced = KnotsOf(kept);
  ASSERT_EQ(yx_RemoveSmallSegment(tol, edge), 0);
  EXPECT_EQ(KnotsOf(kept), reduced);
}

// A comb of many teeth is wider than the usual plane of a fixture, and its faces must still lie on their surfaces: its
// caps, loops of up to 84 sides that turn back at every tooth, are meshed into the whole of its outline, and no edge
// runs off its surface. Where the caps and the long walls were the usual squares, 100 wide, the caps of the comb of 20
// teeth measured 1,120 and 1,992 where 1,740, 89 edges missed their surfaces and the mesh of the prism was open.
TEST_F(Face, AManySidedCombPrismIsMeshedWholeOnSurfacesThatCoverIt) {
  constexpr double kHeight = 8;
  for (const int teeth : {9, 10, 20}) {
    SCOPED_TRACE(teeth);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const std::vector<Vec3> outline = CombOutline(teeth);
    const double length = outline[1].x;
    const double area = 10 * length + teeth * 3 * 12, perimeter = 2 * (length + 10) + teeth * 2 * 12;
    const Faces faces = PrismBody(outline, kHeight);
    for (const std::size_t cap : {0u, 1u}) EXPECT_NEAR(Area(Tessellated({faces[cap]}, 0.01, 10)), area, 1e-9 * area);
    const Shape mesh = Tessellated(faces, 0.01, 10);
    EXPECT_SOLID(mesh);
    EXPECT_NEAR(Area(mesh), 2 * area + kHeight * perimeter, 1e-9 * area);
    EXPECT_EQ(CountErrors(m_body, YX_CHECK_EDGE_SURFACE_GAP), 0);
  }
}

}  // namespace
}  // namespace mhtest
