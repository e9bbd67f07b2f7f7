#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhException.h"
#include "nurbs/Fit.h"
#include "nurbs/FitCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarPdqChecker.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;
using mhns::ZarPdqChecker;

namespace {

constexpr double kModelGap = 0.01;  // The checker's default threshold.

class FaceFitting : public BrepTest {
 protected:
  /// A square face of the plane z = 0 whose edges run `height` above it.
  _YX_FACE* RaisedSquare(double height) {
    return NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10),
                   {NewPolygon({{-5, -5, height}, {5, -5, height}, {5, 5, height}, {-5, 5, height}})});
  }

  long AttributesOfType(long type) const {
    KernelArray<_YX_ATTR*> attributes;
    EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, type, attributes.countOut(), attributes.out()), 0);
    return static_cast<long>(attributes.size());
  }

  std::vector<_YX_BODY*> Bodies() const { return List(yx_GetModelAllBody, yx_GetModel()); }

  static _YX_BODY* CurrentBody() {
    _YX_BODY* body = nullptr;
    yx_GetCurrentBody(&body);
    return body;
  }
};

/// The largest distance of any edge of the face from its surface.
double LargestGap(_YX_FACE* face) {
  double largest = 0;
  for (_YX_EDGE* edge : List(yx_CollectAllEdgeInFace, face)) {
    int exceeds = 0;
    double gap = 0, at = 0;
    EXPECT_EQ(gm_CheckCurveSurfMaxGap2(kKernelTolerances.data(), 0.01, Get(yx_GetEdgeGeometryPtr, edge),
                                       Get(yx_GetFaceSurfGeometryPtr, face), &exceeds, &gap, &at),
              0);
    largest = std::max(largest, gap);
  }
  return largest;
}

struct Limits {
  int work = 0, iterations = 0, controlPoints = 0;
  bool operator==(const Limits&) const = default;
  static Limits Now() {
    Limits now;
    gm_GetLimitTime4FittingSurface(&now.work);
    gm_GetMaxIteration4FittingSurface(&now.iterations);
    gm_GetMaxNumCntrl4FittingSurface(&now.controlPoints);
    return now;
  }
  void Set() const {
    gm_SetLimitTime4FittingSurface(work);
    gm_SetMaxIteration4FittingSurface(iterations);
    gm_SetMaxNumCntrl4FittingSurface(controlPoints);
  }
};

// ---- The checker ----

TEST_F(FaceFitting, TheCheckerCountsFacesWithGapsOnCopiesAndLeavesNoMark) {
  _YX_FACE* raised = RaisedSquare(0.1);
  _YX_FACE* lying = NewFace(PlaneThrough({0, 0, 20}, {1, 0, 0}, {0, 1, 0}, 10),
                            {NewPolygon({{-5, -5, 20}, {5, -5, 20}, {5, 5, 20}, {-5, 5, 20}})});
  const auto bodies = Bodies();

  // Four edges of the raised face are off it, yet the face counts once.
  EXPECT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap({raised, lying}), 1);
  EXPECT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap({lying}), 0);
  void* const both[] = {raised, lying};
  EXPECT_EQ(ZarPdqChecker::CheckErrorEntities(2, both, YX_CHECK_EDGE_SURFACE_GAP, ZarPdqChecker::ThresholdNone()), 4);
  EXPECT_EQ(ZarPdqChecker::CheckErrorEntities(2, both, YX_CHECK_EDGE_SURFACE_GAP, ZarPdqChecker::ThresholdDouble(0.2)),
            0);
  // Copies share their edges as the faces do: the two squares have eight free edges together.
  EXPECT_EQ(ZarPdqChecker::CheckErrorEntities(2, both, YX_CHECK_FREE_EDGE, ZarPdqChecker::ThresholdNone()), 8);

  // On the body itself the marks are counted and deleted again.
  EXPECT_EQ(ZarPdqChecker::CheckErrorInBody(m_body, YX_CHECK_EDGE_SURFACE_GAP), 4);
  EXPECT_EQ(AttributesOfType(YX_CHECK_EDGE_SURFACE_GAP), 0);
  EXPECT_EQ(Bodies(), bodies);
  EXPECT_EQ(CurrentBody(), m_body);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), 2u);
}

TEST_F(FaceFitting, TheCheckerRefusesWhatItCannotCopyAndCleansUp) {
  _YX_FACE* face = RaisedSquare(0.1);
  const auto bodies = Bodies();
  const auto codeOf = [](auto&& call) {
    try {
      call();
    } catch (const MhException& error) {
      return std::pair<int, std::string>(error.GetErrorCode(), error.GetMsg());
    }
    return std::pair<int, std::string>(0, "");
  };

  void* const withEdge[] = {face, List(yx_CollectAllEdgeInFace, face)[0]};
  EXPECT_EQ(codeOf([&] {
              ZarPdqChecker::CheckErrorEntities(2, withEdge, YX_CHECK_FREE_EDGE, ZarPdqChecker::ThresholdNone());
            }),
            std::pair(4, std::string("not supported entity type")));
  EXPECT_EQ(Bodies(), bodies);
  EXPECT_EQ(CurrentBody(), m_body);

  EXPECT_EQ(codeOf([&] {
              ZarPdqChecker::CheckErrorEntities(1, withEdge, YX_CHECK_FREE_EDGE, ZarPdqChecker::ThresholdDouble(1));
            }),
            std::pair(4, std::string("ck_SetThresholdDouble")));
  EXPECT_EQ(Bodies(), bodies);

  _YX_BODY* other = nullptr;
  ASSERT_EQ(yx_addbdy(-1, 0, 0, &other), 0);
  _YX_FACE* elsewhere = RaisedSquare(0.1);
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  EXPECT_EQ(codeOf([&] { ZarPdqChecker::CheckFaceWithEdgeSurfaceGap({face, elsewhere}); }).first, 2);
  EXPECT_EQ(CurrentBody(), m_body);
}

// ---- Fitting ----

TEST_F(FaceFitting, AFaceIsBentOntoItsEdgesAndTheLimitsStay) {
  _YX_FACE* face = RaisedSquare(0.1);
  const Limits before{7, 33, 444};
  before.Set();
  ASSERT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap({face}), 1);

  EXPECT_EQ(ZarGeomUtil::FitSurfaceToEdges(face, false), 0);
  EXPECT_LE(LargestGap(face), 0.5 * kModelGap);
  EXPECT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap({face}), 0);
  EXPECT_EQ(Limits::Now(), before);
  Limits{60, 10, 1000}.Set();
}

TEST_F(FaceFitting, AFaceTooFarFromItsEdgesOrOfAnotherKindIsLeftAlone) {
  _YX_FACE* far = RaisedSquare(2);
  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, far);
  EXPECT_EQ(ZarGeomUtil::FitSurfaceToEdges(far, false), 0);
  EXPECT_EQ(Get(yx_GetFaceSurfGeometryPtr, far), surface);
  EXPECT_NEAR(LargestGap(far), 2, 1e-9);

  // Without the gap check the same face is fitted.
  EXPECT_EQ(ZarGeomUtil::FitSurfaceToEdges(far, -1.0, 0.0, false), 0);
  EXPECT_LE(LargestGap(far), 0.5 * kModelGap);

  // A closed cylinder keeps its surface when the surface is checked, and is bent onto its edges otherwise.
  const Faces cylinder = CylinderBody(5, 10);
  const _nf_surf* wall = Get(yx_GetFaceSurfGeometryPtr, cylinder[0]);
  EXPECT_EQ(ZarGeomUtil::FitSurfaceToEdges(cylinder[0], true), 0);
  EXPECT_EQ(Get(yx_GetFaceSurfGeometryPtr, cylinder[0]), wall);
}

// The fit asks before each of its rounds whether to stop: stopped at the first or the last of them, it fails, and the
// face keeps its surface and the limits their values.
TEST_F(FaceFitting, AStoppedFitLeavesTheFaceAsItWas) {
  _YX_FACE* face = RaisedSquare(0.1);
  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  const double gap = LargestGap(face);
  const Limits before = Limits::Now();
  int rounds = 0;
  const auto count = [&] {
    ++rounds;
    return false;
  };
  _YX_FACE* twin = RaisedSquare(0.1);
  ASSERT_EQ(ZarGeomUtil::FitSurfaceToEdges(twin, false, count), 0);
  ASSERT_LE(LargestGap(twin), 0.5 * kModelGap);
  ASSERT_GE(rounds, 1);
  for (const int stopAt : {0, rounds - 1}) {
    SCOPED_TRACE(stopAt);
    int polls = 0;
    EXPECT_EQ(ZarGeomUtil::FitSurfaceToEdges(face, false, [&] { return polls++ == stopAt; }), 10);
    EXPECT_EQ(polls, stopAt + 1);
    EXPECT_EQ(Get(yx_GetFaceSurfGeometryPtr, face), surface);
    EXPECT_EQ(LargestGap(face), gap);
    EXPECT_EQ(Limits::Now(), before);
  }
}

// A refit is judged by how far it moves the face: the largest distance between the old and the new surface inside the
// face's edges, beside the widest gap between those edges and the old surface. The face is the middle of a larger
// surface, and a tilt that moves it by 0.5 at its edges moves the surface by 1 at the surface's own border, which
// does not count.
TEST_F(FaceFitting, TheMoveOfARefitIsMeasuredInsideTheEdgesOnly) {
  const double gap = 0.05;
  _YX_FACE* face = RaisedSquare(gap);
  const _nf_surf before = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  struct MoveCase {
    const char* name;
    _nf_surf after;
    double low, high;
  };
  const double tilted = 5 * 0.1 / std::sqrt(1.01);  // at x = 5 from the plane z = 0.1 x
  const MoveCase cases[] = {
      {"unchanged", before, 0, 1e-9},
      {"lifted", PlaneThrough({0, 0, 0.3}, {1, 0, 0}, {0, 1, 0}, 10), 0.3 - 1e-9, 0.3 + 1e-9},
      {"tilted", PlaneThrough({0, 0, 0}, Normalized(Vec3{1, 0, 0.1}), {0, 1, 0}, 10), 0.9 * tilted, tilted + 1e-9},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    double moved = -1, widestGap = -1;
    ASSERT_TRUE(ZarGeomUtil::MeasureSurfaceMove(face, &before, &c.after, &moved, &widestGap));
    EXPECT_GE(moved, c.low);
    EXPECT_LE(moved, c.high);
    EXPECT_NEAR(widestGap, gap, 1e-6);
  }
}

// A refit may move the face as far as the widest gap it closes and 10 model gap tolerances more (0.1): the fit onto
// edges 0.1 above the face stays, a lift of 0.15 stays, a lift of 0.5 is taken back, and a refit that fails keeps
// what it did and hands on its code.
TEST_F(FaceFitting, ARefitThatMovesTheFaceFartherThanItsGapsIsTakenBack) {
  const auto liftTo = [](_YX_FACE* face, double height) {
    const _nf_surf lifted = PlaneThrough({0, 0, height}, {1, 0, 0}, {0, 1, 0}, 10);
    return yx_ReplaceFaceBaseSurface(face, &lifted);
  };
  struct RefitCase {
    const char* name;
    std::function<long(_YX_FACE*)> refit;
    long result;
    double gapAfter;
  };
  const RefitCase cases[] = {
      {"fitted", [](_YX_FACE* face) { return ZarGeomUtil::FitSurfaceToEdges(face, false); }, 0, 0},
      {"lifted within", [&](_YX_FACE* face) { return liftTo(face, 0.15); }, 0, 0.05},
      {"lifted beyond", [&](_YX_FACE* face) { return liftTo(face, 0.5); }, 0, 0.1},
      {"failed", [&](_YX_FACE* face) { return liftTo(face, 0.5) == 0 ? 6L : 0L; }, 6, 0.4},
  };
  for (const RefitCase& c : cases) {
    SCOPED_TRACE(c.name);
    _YX_FACE* face = RaisedSquare(0.1);
    EXPECT_EQ(ZarGeomUtil::RefitWithinGaps(face, [&] { return c.refit(face); }), c.result);
    EXPECT_NEAR(LargestGap(face), c.gapAfter, 0.5 * kModelGap);
  }
}

// ---- Tessellation ----

TEST_F(FaceFitting, TessellatedFacesBecomeOneMesh) {
  struct Case {
    const char* name;
    Faces faces;
    bool fillHoles;
    Topology expected;  // Only shells, free edges and the Euler number are compared.
  };
  const Faces box = BoxBody({10, 8, 6});
  const Faces holed = BoxBody({10, 8, 6}, 2);
  std::vector<Case> cases = {
      {"box", box, true, {.shells = 1, .freeEdges = 0}},
      {"a bottom and a side", {box[0], box[2]}, false, {.shells = 1}},
      {"a holed bottom and a side, hole kept", {holed[0], holed[2]}, false, {.shells = 1}},
      {"a holed bottom and a side, hole filled", {holed[0], holed[2]}, true, {.shells = 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    tbx::TbmTriangleSet* made = nullptr;
    ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.1, 30, test.faces, &made, false, nullptr, test.fillHoles, false, ""));
    const std::unique_ptr<tbx::TbmTriangleSet> mesh(made);
    const Shape shape = ShapeOf(*mesh);
    const Topology topology = TopologyOf(shape);
    EXPECT_TRUE(topology.sound()) << topology;
    EXPECT_EQ(topology.shells, 1);
    if (test.faces.size() > 2) {
      EXPECT_TRUE(topology.closed()) << topology;
      EXPECT_EQ(topology.euler(), 2);
      EXPECT_NEAR(Volume(shape), 10 * 8 * 6, 1e-3);
    } else {
      // One loop round both faces, and one more for a hole that stays.
      const bool hole = test.faces[0] == holed[0] && !test.fillHoles;
      EXPECT_EQ(topology.euler(), hole ? 0 : 1);
      EXPECT_GT(topology.freeEdges, 0);
    }
  }
}

TEST_F(FaceFitting, TessellationWritesEachStageAndRemeshesOnlyWhenAsked) {
  const Faces holed = BoxBody({10, 8, 6}, 2);
  const ScratchFolder folder;
  const auto written = [&](const char* name) { return std::filesystem::exists(folder / name); };
  const auto refuse = [](tbx::TbmTriangleSet*, double*, double*, double*, double*, double*, int*) { return false; };
  tbx::TbmTriangleSet* made = nullptr;
  ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.1, 30, {holed[0], holed[2]}, &made, true, refuse, true, true,
                                           folder.path().c_str()));
  const std::unique_ptr<tbx::TbmTriangleSet> kept(made);
  EXPECT_TRUE(written("tess_org.obj") && written("tess_stt.obj") && written("tess_fill.obj"));
  EXPECT_FALSE(written("tess_rms.obj"));

  // The default criterion remeshes towards a typical edge; a single face is neither stitched nor, with one loop,
  // filled.
  const ScratchFolder other;
  ASSERT_TRUE(
      ZarGeomUtil::TessellateFaces(0.1, 30, {holed[2]}, &made, true, nullptr, true, true, other.path().c_str()));
  const std::unique_ptr<tbx::TbmTriangleSet> single(made);
  for (const char* name : {"tess_org.obj", "tess_rms.obj"}) EXPECT_TRUE(std::filesystem::exists(other / name));
  for (const char* name : {"tess_stt.obj", "tess_fill.obj"}) EXPECT_FALSE(std::filesystem::exists(other / name));
  EXPECT_NEAR(Area(ShapeOf(*single)), 10 * 6, 1e-3);
}

TEST_F(FaceFitting, TessellationOfNoFaceFailsAndHandsOutNothing) {
  tbx::TbmTriangleSet* made = reinterpret_cast<tbx::TbmTriangleSet*>(0x1);
  EXPECT_FALSE(ZarGeomUtil::TessellateFaces(0.1, 30, {}, &made, false, nullptr, true, false, ""));
  EXPECT_EQ(made, reinterpret_cast<tbx::TbmTriangleSet*>(0x1));
}

TEST_F(FaceFitting, TessellationOfAHugeFaceAsksNoFinerChordThanItsSizeCanUse) {
  // The wall of a cylinder of radius 10, and the same ten thousand times as large, meshed to the same chord height.
  std::size_t triangles[2] = {};
  for (const double scale : {1.0, 1e4}) {
    SCOPED_TRACE(scale);
    const Faces cylinder = CylinderBody(10 * scale, 20 * scale);
    std::vector<long> pointCounts, polygonCounts;
    std::vector<std::vector<ov_TzTessPoint>> points;
    std::vector<std::vector<ov_TzTessVec>> normals;
    std::vector<std::vector<ov_TzTessUVPnt>> parameters;
    std::vector<std::vector<ov_TzTessPolygon>> polygons;
    ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.05, 30, {cylinder[0]}, pointCounts, points, normals, parameters,
                                             polygonCounts, polygons));
    ASSERT_EQ(polygons.size(), 1U);
    triangles[scale == 1 ? 0 : 1] = polygons[0].size();
    // A part of ordinary size is meshed as asked.
    if (scale == 1) {
      EXPECT_EQ(polygons[0].size(), Tessellated({cylinder[0]}, 0.05, 30).triangles.size());
    }
  }
  // The chord asked for would divide the large wall into over a hundred times as many triangles, a count that grows
  // with the size of a curved face.
  EXPECT_LT(triangles[1], 10 * triangles[0]) << triangles[0] << " " << triangles[1];
}

// ---- The road of a region from a mesh to a face ----

/// A curved patch of 30 by 20.
double HeightAt(double x, double y) { return 0.8 * std::sin(0.15 * x) * std::cos(0.1 * y); }

TEST_F(FaceFitting, TwoRegionsOfACurvedPatchBecomeFacesThatMeshAsOneNearTheOriginal) {
  const Shape patch = Mapped(Grid(30, 20), [](const Vec3& p) { return Vec3{p.x, p.y, HeightAt(p.x, p.y)}; });

  // The borders of the two regions run along vertices of the mesh; the cut goes across at x = 15.
  const auto vertexAt = [&](int i, int j) { return patch.points[j * 31 + i]; };
  const auto borderCurve = [&](std::pair<int, int> from, std::pair<int, int> to) {
    std::vector<Vec3> points;
    const int steps = std::max(std::abs(to.first - from.first), std::abs(to.second - from.second));
    for (int k = 0; k <= steps; ++k) {
      points.push_back(vertexAt(from.first + (to.first - from.first) * k / steps,
                                from.second + (to.second - from.second) * k / steps));
    }
    return nurbs::ApproximatePoints(points, 1e-3, 1e-5);
  };
  const std::array<std::pair<int, int>, 6> corners = {{{0, 0}, {15, 0}, {30, 0}, {30, 20}, {15, 20}, {0, 20}}};
  std::vector<_YX_VERTEX*> vertices;
  for (const auto& [i, j] : corners) vertices.push_back(NewVertex(vertexAt(i, j)));
  const auto edge = [&](int from, int to) {
    return NewEdge(borderCurve(corners[from], corners[to]), vertices[from], vertices[to]);
  };
  _YX_EDGE* cut = edge(1, 4);
  const _nf_surf plane = PlaneThrough({15, 10, 0}, {1, 0, 0}, {0, 1, 0}, 18);
  const Faces faces = {NewFace(plane, {{{edge(0, 1)}, {cut}, {edge(4, 5)}, {edge(5, 0)}}}),
                       NewFace(plane, {{{edge(1, 2)}, {edge(2, 3)}, {edge(3, 4)}, {cut, YX_DIR_AGAINST}}})};

  // Fit until the checker is content.
  ASSERT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces), 2);
  int rounds = 0;
  for (; rounds < 3 && ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces) > 0; ++rounds) {
    for (_YX_FACE* face : faces) ASSERT_EQ(ZarGeomUtil::FitSurfaceToEdges(face, false), 0);
  }
  EXPECT_EQ(ZarPdqChecker::CheckFaceWithEdgeSurfaceGap(faces), 0);
  EXPECT_EQ(rounds, 1);

  tbx::TbmTriangleSet* made = nullptr;
  ASSERT_TRUE(ZarGeomUtil::TessellateFaces(0.05, 30, faces, &made, false, nullptr, true, false, ""));
  const std::unique_ptr<tbx::TbmTriangleSet> mesh(made);
  const Shape shape = ShapeOf(*mesh);
  const Topology topology = TopologyOf(shape);
  EXPECT_TRUE(topology.sound()) << topology;
  EXPECT_EQ(std::tuple(topology.shells, topology.euler()), std::tuple(1, 1)) << topology;
  EXPECT_NEAR(Area(shape), Area(patch), 0.01 * Area(patch));
  const Spread distances = Distances(shape, patch);
  const Spread back = Distances(patch, shape);
  // Only the borders hold the surface: inside, the bent plane stays within a fifth of the hills' height of them.
  EXPECT_LT(distances.max, 0.2);
  EXPECT_LT(back.max, 0.2);
  EXPECT_LT(distances.mean, 0.05);

  const ScratchFolder folder;
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, &m_body, (folder / "patch.wnf").c_str()), 0);
}

}  // namespace
