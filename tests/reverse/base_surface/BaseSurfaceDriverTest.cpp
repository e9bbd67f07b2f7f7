#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

MhwBaseSurface::SurfaceTypeFlags AnalyticKinds() {
  MhwBaseSurface::SurfaceTypeFlags flags;
  flags.m_bPlane = flags.m_bCylinder = flags.m_bCone = flags.m_bSphere = true;
  return flags;
}

/// A builder with the reverse driver's settings.
MhwBaseSurface Builder(tbx::TbmTriangleSet* mesh, std::vector<std::vector<ZarEdgeSequence>>& loops) {
  return {mesh,  loops,           5,    {},   {},   1.0, 1e12, 6, 2, 2.5, false, false, true, true,
          false, AnalyticKinds(), 0.05, 0.05, false};
}

/// The area of the faces on their surfaces: the signed areas of their loops.
double FaceArea(const std::vector<_YX_FACE*>& faces) {
  double total = 0;
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
      double area = 0;
      EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
      total += area;
    }
  }
  return total;
}

/// Writes the faces as a model file where the environment asks for one, for a look with other programs.
void KeepModel(const std::vector<_YX_FACE*>& faces, const char* name) {
  const char* folder = std::getenv("MH_KEEP_MODELS");
  if (folder == nullptr) return;
  std::vector<const void*> elements(faces.begin(), faces.end());
  EXPECT_EQ(yx_WriteEntitiesToWNF(static_cast<long>(elements.size()), elements.data(),
                                  (std::string(folder) + "/" + name + ".step").c_str()),
            0);
}

/// A 40 x 40 square about (20, 20) with a hole of radius 8: rings from 64 even steps round the hole to 64 even steps
/// round the square, whose corners are steps 8, 24, 40 and 56.
Shape SquareWithRoundHole() {
  constexpr int kAround = 64, kRings = 6;
  const auto onSquare = [](int k) {
    const double along = 2.5 * ((k + 8) % kAround);  // From the corner (40, 40), counter-clockwise.
    const int side = static_cast<int>(along / 40);
    const double t = along - 40 * side;
    const Vec3 corners[4] = {{40, 40, 0}, {0, 40, 0}, {0, 0, 0}, {40, 0, 0}};
    const Vec3 directions[4] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    return corners[side] + t * directions[side];
  };
  Shape shape;
  for (int ring = 0; ring <= kRings; ++ring) {
    const double s = static_cast<double>(ring) / kRings;
    for (int k = 0; k < kAround; ++k) {
      const double angle = 2 * std::numbers::pi * k / kAround;
      const Vec3 onCircle = Vec3{20, 20, 0} + 8 * Vec3{std::cos(angle), std::sin(angle), 0};
      shape.points.push_back((1 - s) * onCircle + s * onSquare(k));
    }
  }
  for (int ring = 0; ring < kRings; ++ring) {
    for (int k = 0; k < kAround; ++k) {
      const int a = ring * kAround + k, b = a + kAround, c = ring * kAround + (k + 1) % kAround + kAround,
                d = ring * kAround + (k + 1) % kAround;
      shape.triangles.push_back({a, b, c});
      shape.triangles.push_back({a, c, d});
    }
  }
  return shape;
}

using BaseSurfaceDriver = BrepTest;

TEST_F(BaseSurfaceDriver, MakesAPlateWithAHoleOnePlaneFaceOuterLoopFirst) {
  const Sides outer = NewPolygon({{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {0, 60, 0}});
  const Sides hole = {{NewCircle({50, 30, 0}, 10), YX_DIR_AGAINST}};
  // The region's mesh: the tessellation of a face on these edges, which then goes again.
  _YX_FACE* model = NewFace(PlaneThrough({50, 30, 0}, kX, kY, 80), {outer, hole});
  Mesh mesh(Tessellated({model}, 0.01, 3));
  ASSERT_GT(mesh.set.GetValidTriangleCount(), 0);
  ASSERT_EQ(yx_delfac(0, model), 0);

  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}, {SequenceOf(hole)}};
  MhwBaseSurface builder = Builder(&mesh.set, loops);
  const CapturedLog log;
  ASSERT_TRUE(builder.DoExecute());
  EXPECT_TRUE(log.Contains("Succeeded in Creating Analytic Surface"));
  EXPECT_TRUE(log.Contains("MhwBaseSurface(5): CreatedFace(1), FailedFace(0)"));
  const std::vector<_YX_FACE*>& faces = builder.GetZarFaceArray();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(builder.GetFailedFaceCount(), 0u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[0], &surface), 0);
  int type = 0;
  EXPECT_EQ(yc_GetNbfType(surface, &type), 0);
  EXPECT_EQ(type, 1);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, faces[0]);
  ASSERT_EQ(faceLoops.size(), 2u);
  EXPECT_EQ(Get(yx_GetLoopType, faceLoops[0]), YX_LOOP_OUTER);
  EXPECT_EQ(List(yx_GetLoopAllEdge, faceLoops[0]).size(), 4u);
  const double area = 6000 - std::numbers::pi * 100;
  EXPECT_NEAR(FaceArea(faces), area, 0.005 * area);
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 3)), area, 0.005 * area);
  KeepModel(faces, "plate");
}

TEST_F(BaseSurfaceDriver, OpensAFullCylinderAlongItsSeamIntoOneFace) {
  Mesh mesh(Cylinder(20, 50, 96, 30, false));
  const Sides bottom = {{NewCircle({0, 0, 0}, 20)}};
  const Sides top = {{NewCircle({0, 0, 50}, 20), YX_DIR_AGAINST}};
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(bottom)}, {SequenceOf(top)}};
  MhwBaseSurface builder = Builder(&mesh.set, loops);
  const CapturedLog log;
  ASSERT_TRUE(builder.DoExecute());
  EXPECT_TRUE(log.Contains("Succeeded in Creating Analytic Surface"));
  const std::vector<_YX_FACE*>& faces = builder.GetZarFaceArray();
  ASSERT_EQ(faces.size(), 1u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[0], &surface), 0);
  int type = 0;
  EXPECT_EQ(yc_GetNbfType(surface, &type), 0);
  EXPECT_EQ(type, 2);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, faces[0]);
  ASSERT_EQ(faceLoops.size(), 1u);
  const std::vector<_YX_EDGE*> edges = List(yx_GetLoopAllEdge, faceLoops[0]);
  std::map<_YX_EDGE*, int> uses;
  for (_YX_EDGE* edge : edges) ++uses[edge];
  EXPECT_EQ(std::count_if(uses.begin(), uses.end(), [](const auto& use) { return use.second == 2; }), 1);
  EXPECT_TRUE(IsClosedChain(faceLoops[0]));
  const double area = 2 * std::numbers::pi * 20 * 50;
  EXPECT_NEAR(std::abs(FaceArea(faces)), area, 0.005 * area);
  KeepModel(faces, "cylinder");
}

TEST_F(BaseSurfaceDriver, EndsTheSeamOfAConeAtAPoleVertexAtItsApex) {
  // A cone of base radius 20 and height 40, its apex at (0, 0, 40), its top ring drawn into the apex.
  Shape cone = Mapped(Cylinder(20, 40, 96, 40, false), [](const Vec3& p) {
    const double scale = 1 - p.z / 40;
    return Vec3{p.x * scale, p.y * scale, p.z};
  });
  Mesh mesh(Welded(cone));
  const Sides base = {{NewCircle({0, 0, 0}, 20)}};
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(base)}};
  MhwBaseSurface::SurfaceTypeFlags flags = AnalyticKinds();
  flags.m_bConeOption = true;
  MhwBaseSurface builder(&mesh.set, loops, 5, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false, flags,
                         0.05, 0.05, false);
  const CapturedLog log;
  ASSERT_TRUE(builder.DoExecute());
  const std::vector<_YX_FACE*>& faces = builder.GetZarFaceArray();
  ASSERT_EQ(faces.size(), 1u);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[0], &surface), 0);
  int type = 0;
  EXPECT_EQ(yc_GetNbfType(surface, &type), 0);
  EXPECT_EQ(type, 3);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, faces[0]);
  ASSERT_EQ(faceLoops.size(), 1u);
  bool reachesApex = false;
  for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, faceLoops[0])) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    ASSERT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
    reachesApex |= Distance(PointOf(start), {0, 0, 40}) < 0.05 || Distance(PointOf(end), {0, 0, 40}) < 0.05;
  }
  EXPECT_TRUE(reachesApex);
  const double area = std::numbers::pi * 20 * std::sqrt(20.0 * 20 + 40 * 40);
  EXPECT_NEAR(std::abs(FaceArea(faces)), area, 0.005 * area);
  KeepModel(faces, "cone");
}

/// Two wavy 40 x 40 pads joined by a neck 8 wide and 40 long, meshed in unit squares. The surface is flat along the
/// whole border, so that twelve lines bound it, and bulges up to 3 over the pads.
Shape Dumbbell() {
  const auto inNeckGap = [](const Vec3& c) { return c.x > 40 && c.x < 80 && (c.y < 16 || c.y > 24); };
  return Mapped(Without(Grid(120, 40, 1.0), inNeckGap), [](const Vec3& p) {
    const double across = p.y * (p.y - 16) * (p.y - 24) * (p.y - 40) / 32768.0;
    return Vec3{p.x, p.y, -3.0 * std::sin(p.x / 40.0 * std::numbers::pi) * across};
  });
}

Sides DumbbellBorder() {
  return NewPolygon({{0, 0, 0},
                     {40, 0, 0},
                     {40, 16, 0},
                     {80, 16, 0},
                     {80, 0, 0},
                     {120, 0, 0},
                     {120, 40, 0},
                     {80, 40, 0},
                     {80, 24, 0},
                     {40, 24, 0},
                     {40, 40, 0},
                     {0, 40, 0}});
}

/// The edges that bound the face, with the directions in which its loops use them.
std::map<_YX_EDGE*, std::vector<int>> EdgeUses(_YX_FACE* face) {
  std::map<_YX_EDGE*, std::vector<int>> uses;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    for (_YX_UVC* use : List(yx_GetLoopAllUVc, loop)) {
      _YX_EDGE* edge = nullptr;
      long direction = 0;
      EXPECT_EQ(yx_GetUvcEdge(use, &edge), 0);
      EXPECT_EQ(yx_GetUvcDirectionFlag(use, &direction), 0);
      uses[edge].push_back(static_cast<int>(direction));
    }
  }
  return uses;
}

/// Whether the middle of the edge lies on a side of the face's surface, in its parameters.
bool RunsAlongSurfaceSide(_YX_EDGE* edge, _YX_FACE* face) {
  _nw_curv* curve = nullptr;
  _nf_surf* surface = nullptr;
  Vec3 middle{}, foot{};
  double uv[2] = {}, distance = 0.0, range[4] = {};
  EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
  EXPECT_EQ(yx_gtptvc(kKernelTolerances.data(), 0, 0.5, curve, middle), 0);
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  EXPECT_EQ(gm_GetSurfParamRange(surface, &range[0], &range[1], &range[2], &range[3]), 0);
  EXPECT_EQ(gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, middle, 0, foot, uv, &distance, nullptr), 0);
  const double width = range[1] - range[0], height = range[3] - range[2];
  return std::min(std::abs(uv[0] - range[0]), std::abs(uv[0] - range[1])) < 1e-6 * width ||
         std::min(std::abs(uv[1] - range[2]), std::abs(uv[1] - range[3])) < 1e-6 * height;
}

TEST_F(BaseSurfaceDriver, CutsADumbbellAtItsNeckIntoPatchesThatShareTheirCutsAndAddUpToItsArea) {
  Mesh mesh(Dumbbell());
  const double meshArea = Area(mesh.shape());
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(DumbbellBorder())}};
  MhwBaseSurface builder(&mesh.set, loops, 9, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false, {}, 0.05,
                         0.05, false);
  builder.SetTolGapMax(1.0);
  ASSERT_TRUE(builder.DoExecute());
  const std::vector<_YX_FACE*>& faces = builder.GetZarFaceArray();
  EXPECT_EQ(faces.size() + builder.GetFailedFaceCount(), 3u);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_NEAR(FaceArea(faces), meshArea, 0.005 * meshArea);
  // Each cut bounds two faces, which run along it in opposite directions.
  std::map<_YX_EDGE*, std::vector<int>> shared;
  for (_YX_FACE* face : faces)
    for (const auto& [edge, directions] : EdgeUses(face))
      for (const int direction : directions) shared[edge].push_back(direction);
  int cuts = 0;
  for (const auto& [edge, directions] : shared) {
    if (directions.size() < 2) continue;
    ++cuts;
    ASSERT_EQ(directions.size(), 2u);
    EXPECT_EQ(directions[0], -directions[1]);
    // The patch that hangs from the cut had its surface divided there: the cut runs along a side of it.
    int alongSide = 0;
    for (_YX_FACE* face : faces)
      if (EdgeUses(face).contains(edge)) alongSide += RunsAlongSurfaceSide(edge, face);
    EXPECT_GE(alongSide, 1);
    // The cuts run across the neck near one of its ends.
    _YX_VERTEX *start = nullptr, *end = nullptr;
    ASSERT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
    const Vec3 a = PointOf(start), b = PointOf(end);
    EXPECT_NEAR(std::min(a.y, b.y), 16.0, 0.1);
    EXPECT_NEAR(std::max(a.y, b.y), 24.0, 0.1);
    EXPECT_LT(std::min(std::abs(a.x - 40.0), std::abs(a.x - 80.0)), 8.0);
  }
  EXPECT_EQ(cuts, 2);
  // Each face follows the mesh on the whole within half an edge length. Where a pad is made tangent to the neck, the
  // stretches of its surface's side beyond the neck move with the ends of the stretch over it, which can take them as
  // far as the gap limit off the mesh.
  const Shape region = mesh.shape();
  for (_YX_FACE* face : faces) {
    const Spread distances = Distances(Tessellated({face}, 0.01, 3), region);
    EXPECT_LT(distances.mean, 0.5);
    EXPECT_LT(distances.max, 1.0 + 0.5);
  }
  KeepModel(faces, "dumbbell");
}

/// A flat ring between radii 10 and 30, folded by 60 degrees along the x axis, in rings of even steps.
Shape FoldedRing() {
  constexpr int kAround = 96, kRings = 10;
  Shape shape;
  for (int ring = 0; ring <= kRings; ++ring) {
    const double radius = 10 + 20.0 * ring / kRings;
    for (int k = 0; k < kAround; ++k) {
      const double angle = 2 * std::numbers::pi * k / kAround;
      const double y = radius * std::sin(angle);
      shape.points.push_back({radius * std::cos(angle), y, std::tan(std::numbers::pi / 6) * std::abs(y)});
    }
  }
  for (int ring = 0; ring < kRings; ++ring) {
    for (int k = 0; k < kAround; ++k) {
      const int a = ring * kAround + k, b = a + kAround, c = ring * kAround + (k + 1) % kAround + kAround,
                d = ring * kAround + (k + 1) % kAround;
      shape.triangles.push_back({a, b, c});
      shape.triangles.push_back({a, c, d});
    }
  }
  return shape;
}

TEST_F(BaseSurfaceDriver, DividesTheLoopsOfAFoldedRingByBothCreasesWhenThePatchesMakeNoTree) {
  Mesh mesh(FoldedRing());
  const Shape shape = mesh.shape();
  // The loops run along the free edges, the outer one counter-clockwise and the inner one the other way.
  std::vector<Vec3> outer, inner;
  for (int k = 0; k < 96; ++k) {
    outer.push_back(shape.points[static_cast<std::size_t>(10 * 96 + k)]);
    inner.push_back(shape.points[static_cast<std::size_t>(95 - k)]);
  }
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(NewPolygon(outer))}, {SequenceOf(NewPolygon(inner))}};
  MhwBaseSurface builder(&mesh.set, loops, 11, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, true, true, true, false, {}, 0.05,
                         0.05, false);
  const CapturedLog log;
  ASSERT_TRUE(builder.DoExecute());
  // Two creases cut the ring into two halves, which hang from each other twice: no tree, so both cuts divide the
  // loops along curves through the creases.
  EXPECT_TRUE(log.Contains("st_CreateBasePatchTree"));
  const std::vector<_YX_FACE*>& faces = builder.GetZarFaceArray();
  ASSERT_EQ(faces.size(), 2u);
  const double area = Area(shape);
  EXPECT_NEAR(FaceArea(faces), area, 0.005 * area);
  std::map<_YX_EDGE*, std::vector<int>> uses[2] = {EdgeUses(faces[0]), EdgeUses(faces[1])};
  int cuts = 0;
  for (const auto& [edge, directions] : uses[0]) {
    if (!uses[1].contains(edge)) continue;
    ++cuts;
    ASSERT_EQ(directions.size(), 1u);
    ASSERT_EQ(uses[1][edge].size(), 1u);
    EXPECT_EQ(directions[0], -uses[1][edge][0]);
    // Along a crease, from the inner circle to the outer one.
    _YX_VERTEX *start = nullptr, *end = nullptr;
    ASSERT_EQ(yx_GetEdgeVertices(edge, &start, &end), 0);
    EXPECT_NEAR(PointOf(start).y, 0.0, 1e-6);
    EXPECT_NEAR(PointOf(end).y, 0.0, 1e-6);
    EXPECT_NEAR(std::abs(PointOf(start).x - PointOf(end).x), 20.0, 1e-6);
  }
  EXPECT_EQ(cuts, 2);
  for (_YX_FACE* face : faces) {
    EXPECT_NEAR(std::abs(FaceArea({face})), 0.5 * area, 0.005 * area);
    const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, face);
    ASSERT_EQ(faceLoops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(faceLoops[0]));
    EXPECT_LT(Distances(Tessellated({face}, 0.01, 3), shape).max, 0.5);
  }
  KeepModel(faces, "folded_ring");
}

TEST_F(BaseSurfaceDriver, DumpsItsInputsOnlyWhenAsked) {
  Mesh plate(Grid(4, 4, 1.0));
  const Sides outer = NewPolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}};
  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder / "");
  const mhns::ScopeExit reset([] {
    mhns::DebugFileOpen::SetDebugLogDir("");
    MhwBaseSurface::s_bWriteDebugInput = false;
  });
  {
    MhwBaseSurface builder(&plate.set, loops, 3, {{1, 2, 3}}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false,
                           AnalyticKinds(), 0.05, 0.05, false);
    builder.DoExecute();
  }
  EXPECT_EQ(ReadFile(folder / "loopdata3.txt"), "");
  MhwBaseSurface::s_bWriteDebugInput = true;
  MhwBaseSurface builder(&plate.set, loops, 3, {{1, 2, 3}}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false,
                         AnalyticKinds(), 0.05, 0.05, false);
  builder.DoExecute();
  EXPECT_EQ(ReadFile(folder / "loopdata3.txt"), "1\n4\n1\n1\n1\n1\n");
  EXPECT_EQ(ReadFile(folder / "BranchCut3.txt"),
            "1.00000000000000000000\n2.00000000000000000000\n3.00000000000000000000\n");
  EXPECT_EQ(ReadFile(folder / "FilletCorner3.txt"), "");
  EXPECT_FALSE(ReadFile(folder / "input3_v2.wnf").empty());
  EXPECT_FALSE(ReadFile(folder / "input3.obj").empty());
  const std::string parameters = ReadFile(folder / "input3.txt");
  EXPECT_EQ(std::count(parameters.begin(), parameters.end(), '\n'), 15);
  EXPECT_EQ(parameters.substr(0, 23), "1.00000000000000000000\n");
}

TEST_F(BaseSurfaceDriver, FailsANonManifoldRegionOrOneWithoutLoopsLeavingNoFace) {
  Mesh fin(WithFin(Grid(10, 10, 1.0), 7));
  const Sides outer = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}};
  {
    MhwBaseSurface builder = Builder(&fin.set, loops);
    const CapturedLog log;
    EXPECT_FALSE(builder.DoExecute());
    EXPECT_TRUE(log.Contains("CSVINFO :5, "));
    EXPECT_TRUE(log.Contains(", 1, Non Manifold Edge"));
    EXPECT_TRUE(builder.GetZarFaceArray().empty());
  }
  Mesh plate(Grid(10, 10, 1.0));
  std::vector<std::vector<ZarEdgeSequence>> none;
  MhwBaseSurface builder = Builder(&plate.set, none);
  const CapturedLog log;
  EXPECT_FALSE(builder.DoExecute());
  EXPECT_TRUE(log.Contains(", 1, empty brep edge!"));
  EXPECT_TRUE(builder.GetZarFaceArray().empty());
  EXPECT_TRUE(AllBelow(m_body, 12).empty());
  MhwBaseSurface nothing;
  EXPECT_FALSE(nothing.DoExecute());
}

TEST_F(BaseSurfaceDriver, MakesAFaceOfASquarePatchWithARoundHoleFromFiveEdges) {
  Mesh mesh(SquareWithRoundHole());

  _YX_FACE* face = nullptr;
  ASSERT_EQ(MhwBaseSurface::CreateFaceFromPolygon(0.05, 0, 45, 1, 0.01, &mesh.set, m_body, &face), 0);
  ASSERT_NE(face, nullptr);
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  int type = 0;
  EXPECT_EQ(yc_GetNbfType(surface, &type), 0);
  EXPECT_EQ(type, 1);
  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
  ASSERT_EQ(loops.size(), 2u);
  std::size_t edges = 0;
  for (_YX_LOOP* loop : loops) {
    edges += List(yx_GetLoopAllEdge, loop).size();
    EXPECT_TRUE(IsClosedChain(loop));
  }
  EXPECT_EQ(edges, 5u);
  const double area = 1600 - std::numbers::pi * 64;
  EXPECT_NEAR(std::abs(FaceArea({face})), area, 0.005 * area);
  KeepModel({face}, "square");
  EXPECT_EQ(MhwBaseSurface::CreateFaceFromPolygon(0.05, 0, 45, 1, 0.01, nullptr, m_body, nullptr), 1);
}

}  // namespace
