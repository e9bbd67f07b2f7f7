// Machined parts, meshed evenly face by face and cut along their true edges: each face of the part is one base region
// whose loops are the part's edges, shared with its neighbours. Every region has to come back as one face of its true
// kind, close to its mesh and of its true area, and the faces of a part have to close up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPDQ.h"
#include "nurbs/Analytic.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

/// The edge length of the meshes (mm), as even as a scanner's.
constexpr double kEdge = 1.0;
/// How far the faces may lie from their meshes at the 99th percentile (mm).
constexpr double kFaceToMesh = 0.05;

constexpr Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

/// The kernel vertices, lines and circles of one part, each made once and shared by the faces beside it.
class PartEdges {
 public:
  /// The closed polygon through the corners, its lines in the direction in which the polygon runs along them.
  Sides Polygon(const std::vector<Vec3>& corners) {
    Sides sides;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      _YX_VERTEX* from = VertexAt(corners[i]);
      _YX_VERTEX* to = VertexAt(corners[(i + 1) % corners.size()]);
      sides.push_back(LineBetween(from, to));
    }
    return sides;
  }

  /// The circle about z, counter-clockwise when `forward`.
  Side Circle(const Vec3& centre, double radius, bool forward) {
    for (const auto& [known, edge] : m_circles)
      if (Distance(known, centre) < 1e-9) return {edge, forward ? YX_DIR_FORWARD : YX_DIR_AGAINST};
    m_circles.emplace_back(centre, NewCircle(centre, radius));
    return {m_circles.back().second, forward ? YX_DIR_FORWARD : YX_DIR_AGAINST};
  }

 private:
  _YX_VERTEX* VertexAt(const Vec3& point) {
    for (const auto& [known, vertex] : m_vertices)
      if (Distance(known, point) < 1e-9) return vertex;
    m_vertices.emplace_back(point, NewVertex(point));
    return m_vertices.back().second;
  }

  Side LineBetween(_YX_VERTEX* from, _YX_VERTEX* to) {
    for (const auto& [start, end, edge] : m_lines) {
      if (start == from && end == to) return {edge, YX_DIR_FORWARD};
      if (start == to && end == from) return {edge, YX_DIR_AGAINST};
    }
    m_lines.emplace_back(from, to, NewLine(from, to));
    return {std::get<2>(m_lines.back()), YX_DIR_FORWARD};
  }

  std::vector<std::pair<Vec3, _YX_VERTEX*>> m_vertices;
  std::vector<std::tuple<_YX_VERTEX*, _YX_VERTEX*, _YX_EDGE*>> m_lines;
  std::vector<std::pair<Vec3, _YX_EDGE*>> m_circles;
};

/// One face of a part: its mesh, its loops, its kind and its area.
struct Region {
  std::string name;
  Shape mesh;
  std::vector<Sides> loops;
  int kind;
  double area;
};

/// A rectangle from `origin` along `u` and `v`, which face u x v, meshed in squares.
Region Rectangle(PartEdges& edges, const std::string& name, const Vec3& origin, const Vec3& u, const Vec3& v,
                 double lengthU, double lengthV) {
  const int columns = static_cast<int>(std::lround(lengthU / kEdge)),
            rows = static_cast<int>(std::lround(lengthV / kEdge));
  Shape mesh = Mapped(Grid(columns, rows, 1.0), [&](const Vec3& p) {
    return origin + (p.x * lengthU / columns) * u + (p.y * lengthV / rows) * v;
  });
  const Vec3 far = origin + lengthU * u + lengthV * v;
  return {name,
          std::move(mesh),
          {edges.Polygon({origin, origin + lengthU * u, far, origin + lengthV * v})},
          nurbs::kPlane,
          lengthU * lengthV};
}

/// A planar face on the loops, facing x cross y: the tessellation of a kernel face on them, remeshed evenly.
Region Planar(const std::string& name, const Vec3& centre, const Vec3& x, const Vec3& y, std::vector<Sides> loops,
              double area) {
  _YX_FACE* face = NewFace(PlaneThrough(centre, x, y, 200), loops);
  Mesh mesh(Tessellated({face}, 0.01, 3));
  EXPECT_EQ(yx_delfac(0, face), 0);
  MhPDQ quality(mesh);
  quality.Remesh(1.5 * kEdge, 0.7 * kEdge, 0.1, 0.05, 0.999, 3, nullptr, nullptr);
  return {name, mesh.shape(), std::move(loops), nurbs::kPlane, area};
}

/// The wall of a round hole along z from `bottom`, facing its axis.
Region HoleWall(PartEdges& edges, const std::string& name, const Vec3& bottom, double radius, double depth) {
  const int around = static_cast<int>(std::lround(2 * std::numbers::pi * radius / kEdge));
  const int along = static_cast<int>(std::lround(depth / kEdge));
  Shape mesh = Moved(Flipped(Cylinder(radius, depth, around, along, false)), bottom);
  return {name,
          std::move(mesh),
          {{edges.Circle(bottom, radius, false)}, {edges.Circle(bottom + depth * kZ, radius, true)}},
          nurbs::kCylinder,
          2 * std::numbers::pi * radius * depth};
}

/// A 100 x 50 x 10 plate with two holes of radius 10 through it.
std::vector<Region> PlateWithHoles(PartEdges& edges) {
  const double w = 100, d = 50, h = 10, r = 10;
  const Vec3 holes[2] = {{25, 25, 0}, {75, 25, 0}};
  const double capArea = w * d - 2 * std::numbers::pi * r * r;
  std::vector<Region> regions;
  regions.push_back(Planar("top", {50, 25, h}, kX, kY,
                           {edges.Polygon({{0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}}),
                            {edges.Circle(holes[0] + h * kZ, r, false)},
                            {edges.Circle(holes[1] + h * kZ, r, false)}},
                           capArea));
  regions.push_back(Planar("bottom", {50, 25, 0}, kX, -1.0 * kY,
                           {edges.Polygon({{0, 0, 0}, {0, d, 0}, {w, d, 0}, {w, 0, 0}}),
                            {edges.Circle(holes[0], r, true)},
                            {edges.Circle(holes[1], r, true)}},
                           capArea));
  regions.push_back(Rectangle(edges, "front", {0, 0, 0}, kX, kZ, w, h));
  regions.push_back(Rectangle(edges, "right", {w, 0, 0}, kY, kZ, d, h));
  regions.push_back(Rectangle(edges, "back", {w, d, 0}, -1.0 * kX, kZ, w, h));
  regions.push_back(Rectangle(edges, "left", {0, d, 0}, -1.0 * kY, kZ, d, h));
  regions.push_back(HoleWall(edges, "first hole", holes[0], r, h));
  regions.push_back(HoleWall(edges, "second hole", holes[1], r, h));
  return regions;
}

/// An L of a flange 60 long and 8 thick and a web 8 thick and 50 high, 40 wide, with a hole of radius 6 through the
/// flange.
std::vector<Region> LBracket(PartEdges& edges) {
  const double length = 60, height = 50, thick = 8, width = 40, r = 6;
  const Vec3 hole{36, 20, 0};
  const auto profile = [&](double y) {
    return std::vector<Vec3>{{0, y, 0},         {length, y, 0},     {length, y, thick},
                             {thick, y, thick}, {thick, y, height}, {0, y, height}};
  };
  const double profileArea = length * thick + thick * (height - thick);
  std::vector<Region> regions;
  std::vector<Vec3> back = profile(width);
  std::reverse(back.begin(), back.end());
  regions.push_back(Planar("front", {20, 0, 20}, kX, kZ, {edges.Polygon(profile(0))}, profileArea));
  regions.push_back(Planar("back", {20, width, 20}, kZ, kX, {edges.Polygon(back)}, profileArea));
  regions.push_back(Planar(
      "bottom", {30, 20, 0}, kX, -1.0 * kY,
      {edges.Polygon({{0, 0, 0}, {0, width, 0}, {length, width, 0}, {length, 0, 0}}), {edges.Circle(hole, r, true)}},
      length * width - std::numbers::pi * r * r));
  regions.push_back(
      Planar("flange top", {34, 20, thick}, kX, kY,
             {edges.Polygon({{thick, 0, thick}, {length, 0, thick}, {length, width, thick}, {thick, width, thick}}),
              {edges.Circle(hole + thick * kZ, r, false)}},
             (length - thick) * width - std::numbers::pi * r * r));
  regions.push_back(Rectangle(edges, "flange end", {length, 0, 0}, kY, kZ, width, thick));
  regions.push_back(Rectangle(edges, "web outside", {0, width, 0}, -1.0 * kY, kZ, width, height));
  regions.push_back(Rectangle(edges, "web top", {0, 0, height}, kX, kY, thick, width));
  regions.push_back(Rectangle(edges, "web inside", {thick, 0, thick}, kY, kZ, width, height - thick));
  regions.push_back(HoleWall(edges, "hole", hole, r, thick));
  return regions;
}

/// The height of the free-form top of the box over its rim.
double Bulge(double x, double y) {
  return 2.0 * std::sin(std::numbers::pi * x / 60) * std::sin(std::numbers::pi * y / 40);
}

/// A 60 x 40 box 30 high whose top bulges up to 2 in the middle, its rim flat.
std::vector<Region> BoxWithFreeFormTop(PartEdges& edges) {
  const double w = 60, d = 40, h = 30;
  std::vector<Region> regions;
  regions.push_back(Rectangle(edges, "bottom", {0, d, 0}, kX, -1.0 * kY, w, d));
  regions.push_back(Rectangle(edges, "front", {0, 0, 0}, kX, kZ, w, h));
  regions.push_back(Rectangle(edges, "right", {w, 0, 0}, kY, kZ, d, h));
  regions.push_back(Rectangle(edges, "back", {w, d, 0}, -1.0 * kX, kZ, w, h));
  regions.push_back(Rectangle(edges, "left", {0, d, 0}, -1.0 * kY, kZ, d, h));
  Shape top = Mapped(Grid(static_cast<int>(w / kEdge), static_cast<int>(d / kEdge), kEdge), [&](const Vec3& p) {
    return Vec3{p.x, p.y, h + Bulge(p.x, p.y)};
  });
  // The true area, by the midpoint rule on a fine grid.
  double area = 0.0;
  const double step = 0.05, hx = 1e-6;
  for (double x = 0.5 * step; x < w; x += step) {
    for (double y = 0.5 * step; y < d; y += step) {
      const double fx = (Bulge(x + hx, y) - Bulge(x - hx, y)) / (2 * hx);
      const double fy = (Bulge(x, y + hx) - Bulge(x, y - hx)) / (2 * hx);
      area += std::sqrt(1 + fx * fx + fy * fy) * step * step;
    }
  }
  regions.push_back(
      {"top", std::move(top), {edges.Polygon({{0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}})}, nurbs::kFreeForm, area});
  return regions;
}

/// The 99th percentile of the distances from the mesh's points to the face's surface.
double FaceToMesh(_YX_FACE* face, const Shape& mesh) {
  _nf_surf* surface = nullptr;
  EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  std::vector<double> distances;
  for (const Vec3& point : mesh.points) {
    Vec3 foot{};
    double uv[2] = {}, distance = 0.0;
    EXPECT_EQ(gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, point, 0, foot, uv, &distance, nullptr), 0);
    distances.push_back(distance);
  }
  std::sort(distances.begin(), distances.end());
  return distances[static_cast<std::size_t>(0.99 * static_cast<double>(distances.size() - 1))];
}

double FaceArea(_YX_FACE* face) {
  double total = 0;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    double area = 0;
    EXPECT_EQ(yx_cllpar(2, loop, &area), 0);
    total += area;
  }
  return total;
}

using MachinedParts = BrepTest;

TEST_F(MachinedParts, EachFaceOfAPartCutAlongItsTrueEdgesComesBackOfItsKindCloseToItsMesh) {
  MhwBaseSurface::SurfaceTypeFlags kinds;
  kinds.m_bPlane = kinds.m_bCylinder = kinds.m_bCone = kinds.m_bSphere = true;
  const std::pair<const char*, std::vector<Region> (*)(PartEdges&)> parts[] = {
      {"plate with holes", PlateWithHoles}, {"L-bracket", LBracket}, {"box with a free-form top", BoxWithFreeFormTop}};
  long regionId = 0;
  for (const auto& [partName, build] : parts) {
    PartEdges edges;
    std::vector<_YX_FACE*> partFaces;
    for (Region& region : build(edges)) {
      SCOPED_TRACE(std::string(partName) + ", " + region.name);
      Mesh mesh(region.mesh);
      std::vector<std::vector<ZarEdgeSequence>> loops;
      for (const Sides& sides : region.loops) {
        ZarEdgeSequence sequence;
        for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
        loops.push_back({sequence});
      }
      MhwBaseSurface builder(&mesh.set, loops, ++regionId, {}, {}, kEdge, 1e12, 6, 2, 2.5, false, false, true, true,
                             false, kinds, 0.05, 0.05, false);
      ASSERT_TRUE(builder.DoExecute());
      ASSERT_EQ(builder.GetZarFaceArray().size(), 1u);
      _YX_FACE* face = builder.GetZarFaceArray().front();
      _nf_surf* surface = nullptr;
      ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
      int kind = -1;
      EXPECT_EQ(yc_GetNbfType(surface, &kind), 0);
      EXPECT_EQ(kind, region.kind);
      const double distance = FaceToMesh(face, region.mesh);
      EXPECT_LT(distance, kFaceToMesh);
      const double area = std::abs(FaceArea(face));
      EXPECT_NEAR(area, region.area, 0.005 * region.area);
      partFaces.push_back(face);
    }
    // The faces close up: every edge bounds two of them.
    KernelArray<_YX_EDGE*> free;
    ASSERT_EQ(yx_CollectAllFreeEdgeInFaces2(static_cast<long>(partFaces.size()), partFaces.data(), 0, 0,
                                            free.countOut(), free.out()),
              0);
    EXPECT_EQ(free.size(), 0u) << partName;
    if (const char* folder = std::getenv("MH_KEEP_MODELS")) {
      std::vector<const void*> elements(partFaces.begin(), partFaces.end());
      std::string name = partName;
      std::replace(name.begin(), name.end(), ' ', '_');
      EXPECT_EQ(yx_WriteEntitiesToWNF(static_cast<long>(elements.size()), elements.data(),
                                      (std::string(folder) + "/" + name + ".step").c_str()),
                0);
    }
  }
}

}  // namespace
