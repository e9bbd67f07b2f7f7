#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <set>

#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/features/BorderSteps.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using BorderEdge = MhwReverseData::BorderEdge;
using Type = MhwReverseDataDef::BorderEdgeType;

const std::vector<double> kTolerances = {40.0, 0.5};

/// The length of a record measured along its vertices, and whether its edges and vertices form one chain.
double ChainLength(const tbx::TbmTriangleSet& mesh, const BorderEdge& record) {
  const std::deque<long>& edges = record.GetPassedEdgeID();
  const std::deque<long>& vertices = record.GetPassedVertexID();
  EXPECT_EQ(vertices.size(), edges.size() + 1);
  EXPECT_EQ(vertices.front(), record.GetConnectedVertexID(0));
  EXPECT_EQ(vertices.back(), record.GetConnectedVertexID(1));
  double length = 0.0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto ends = mesh.Ends(edges[i]);
    EXPECT_TRUE((ends[0] == vertices[i] && ends[1] == vertices[i + 1]) ||
                (ends[1] == vertices[i] && ends[0] == vertices[i + 1]));
    length += Length(Vec3::From(mesh.Point(ends[0]).data()) - Vec3::From(mesh.Point(ends[1]).data()));
  }
  return length;
}

std::multiset<long> RoundedLengths(const tbx::TbmTriangleSet& mesh, const std::vector<BorderEdge>& records,
                                   double unit) {
  std::multiset<long> lengths;
  for (const BorderEdge& record : records) {
    EXPECT_NEAR(record.GetLength(), ChainLength(mesh, record), 1e-4);
    lengths.insert(std::lround(record.GetLength() / unit));
  }
  return lengths;
}

/// A prism along y over a closed profile in the xz plane, its caps fans about the profile's centroid.
Shape Prism(const std::vector<Vec2>& profile, double depth, int along) {
  Shape prism;
  const int count = static_cast<int>(profile.size());
  for (int j = 0; j <= along; ++j) {
    for (const Vec2& p : profile) prism.points.push_back({p.x, depth * j / along, p.y});
  }
  for (int j = 0; j < along; ++j) {
    for (int i = 0; i < count; ++i) {
      const int a = j * count + i, b = j * count + (i + 1) % count, c = a + count, d = b + count;
      prism.triangles.push_back({a, b, d});
      prism.triangles.push_back({a, d, c});
    }
  }
  Vec2 centre{0, 0};
  for (const Vec2& p : profile) centre = centre + p / count;
  for (const int j : {0, along}) {
    const int hub = static_cast<int>(prism.points.size());
    prism.points.push_back({centre.x, depth * j / along, centre.y});
    for (int i = 0; i < count; ++i) {
      const int a = j * count + i, b = j * count + (i + 1) % count;
      prism.triangles.push_back(j == 0 ? std::array<int, 3>{hub, b, a} : std::array<int, 3>{hub, a, b});
    }
  }
  if (Volume(prism) < 0) {
    for (auto& triangle : prism.triangles) std::swap(triangle[1], triangle[2]);
  }
  return prism;
}

/// Points from a to b at steps of about `step`, without b.
void AddSegment(std::vector<Vec2>& profile, Vec2 a, Vec2 b, double step) {
  const int count = std::max(1, static_cast<int>(std::lround(Length(b - a) / step)));
  for (int i = 0; i < count; ++i) profile.push_back(a + (b - a) * (static_cast<double>(i) / count));
}

/// A prism 25 deep of 25 steps over a profile of unit steps with a chamfer of 45 degrees, each vertex moved along its
/// normal by `ripple`, up and down by turns, as a noisy scan's faces ripple.
struct ChamferPrism {
  Shape shape;
  int crease = 0;  ///< the profile's point at the crease between the wall x = 40 and the chamfer
  int count = 0;   ///< of the profile's points
  std::vector<Vec3> normals;

  /// The crease's vertex at step k along the prism.
  long CreaseVertex(int k) const { return static_cast<long>(k * count + crease); }
};

ChamferPrism RippledChamferPrism(double ripple) {
  ChamferPrism prism;
  std::vector<Vec2> profile;
  AddSegment(profile, {0, 0}, {40, 0}, 1.0);
  AddSegment(profile, {40, 0}, {40, 15}, 1.0);
  prism.crease = static_cast<int>(profile.size());
  AddSegment(profile, {40, 15}, {35, 20}, 1.0);
  AddSegment(profile, {35, 20}, {0, 20}, 1.0);
  AddSegment(profile, {0, 20}, {0, 0}, 1.0);
  prism.count = static_cast<int>(profile.size());
  prism.shape = Prism(profile, 25.0, 25);
  std::vector<Vec3>& normals = prism.normals;
  normals.resize(prism.shape.points.size());
  for (const auto& triangle : prism.shape.triangles) {
    const Vec3 normal = Normalized(Cross(prism.shape.points[triangle[1]] - prism.shape.points[triangle[0]],
                                         prism.shape.points[triangle[2]] - prism.shape.points[triangle[0]]));
    for (const int corner : triangle) normals[corner] = normals[corner] + normal;
  }
  const auto count = static_cast<std::size_t>(prism.count);
  for (std::size_t v = 0; v < prism.shape.points.size(); ++v) {
    const double sign = (v % count + v / count) % 2 ? 1.0 : -1.0;
    prism.shape.points[v] = prism.shape.points[v] + sign * ripple * Normalized(normals[v]);
  }
  return prism;
}

TEST(PlanarArea, BoxFacesAreAreasAndStripsAreNot) {
  const tbx::TbmTriangleSet container = MeshOf(Box({4, 5, 6}, 10));
  tbx::TbmTriangleSet mesh = container;
  mhns::MhEdgeAngleContainer angles(&mesh);
  angles.Calc();
  std::vector<PlanarArea> areas;
  ASSERT_EQ(RvExtractBorder::ExtractPlanarArea(&mesh, angles, 2.5, 0.33, areas), 0);
  ASSERT_EQ(areas.size(), 6U);
  for (const PlanarArea& area : areas) {
    EXPECT_EQ(area.TriangleIDArray.size(), 200U);
    EXPECT_EQ(area.OutlineEdgeIDArray.size(), 40U);
    EXPECT_EQ(area.InnerVertexIDArray.size(), 81U);
    EXPECT_DOUBLE_EQ(area.InnerVertexRatio, 81.0 / 40.0);
    EXPECT_NEAR(area.MinOutlineEdgeAngle, 90.0, 1e-3);
    EXPECT_TRUE(std::is_sorted(area.TriangleIDArray.begin(), area.TriangleIDArray.end()));
    EXPECT_TRUE(std::is_sorted(area.OutlineEdgeIDArray.begin(), area.OutlineEdgeIDArray.end()));
    EXPECT_TRUE(std::is_sorted(area.InnerVertexIDArray.begin(), area.InnerVertexIDArray.end()));
  }
  // Calling again appends; a joining angle above 90 degrees makes the closed box one area without outline.
  ASSERT_EQ(RvExtractBorder::ExtractPlanarArea(&mesh, angles, 91.0, 0.33, areas), 0);
  ASSERT_EQ(areas.size(), 7U);
  EXPECT_TRUE(areas.back().OutlineEdgeIDArray.empty());
  EXPECT_TRUE(std::isinf(areas.back().InnerVertexRatio));
  EXPECT_TRUE(std::isinf(areas.back().MinOutlineEdgeAngle));

  // A narrow flat strip has few inner vertices: dropped at 0.33 unless its outline is a crease; kept at -1.
  tbx::TbmTriangleSet strip = MeshOf(Grid(20, 1));
  mhns::MhEdgeAngleContainer stripAngles(&strip);
  stripAngles.Calc();
  std::vector<PlanarArea> stripAreas;
  ASSERT_EQ(RvExtractBorder::ExtractPlanarArea(&strip, stripAngles, 2.5, 0.33, stripAreas), 0);
  EXPECT_TRUE(stripAreas.empty());
  ASSERT_EQ(RvExtractBorder::ExtractPlanarArea(&strip, stripAngles, 2.5, -1.0, stripAreas), 0);
  ASSERT_EQ(stripAreas.size(), 1U);
  EXPECT_EQ(stripAreas.front().InnerVertexRatio, 0.0);
  EXPECT_TRUE(std::isinf(stripAreas.front().MinOutlineEdgeAngle));  // Free edges have no angle.
}

TEST(PlanarArea, AnEdgeAtTheThresholdDoesNotJoin) {
  // Two flat halves of a grid folded by 10 degrees along a line.
  const double fold = 10.0 * std::numbers::pi / 180.0;
  Shape folded = Mapped(Grid(10, 10), [&](const Vec3& p) {
    return p.x <= 5 ? p : Vec3{5 + (p.x - 5) * std::cos(fold), p.y, (p.x - 5) * std::sin(fold)};
  });
  tbx::TbmTriangleSet mesh = MeshOf(folded);
  mhns::MhEdgeAngleContainer angles(&mesh);
  angles.Calc();
  double crease = 0.0;
  for (const int edge : mesh.Edges()) {
    double angle = 0.0;
    if (angles.GetAngle(edge, &angle, nullptr)) crease = std::max(crease, angle);
  }
  for (const auto& [threshold, expected] : {std::pair{crease, 2U}, std::pair{crease + 1e-6, 1U}}) {
    std::vector<PlanarArea> areas;
    ASSERT_EQ(RvExtractBorder::ExtractPlanarArea(&mesh, angles, threshold, 0.33, areas), 0);
    EXPECT_EQ(areas.size(), expected) << threshold;
  }
}

TEST(BorderEdges, BoxHasTwelveSharpEdgesBetweenItsFaces) {
  tbx::TbmTriangleSet container = MeshOf(Box({4, 5, 6}, 10));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, kTolerances));
  const std::vector<BorderEdge>& records = model.GetBorderEdgeArray();
  ASSERT_EQ(records.size(), 12U);
  std::set<long long> terminals;
  for (std::size_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(records[r].GetID(), static_cast<long>(r));
    EXPECT_TRUE(records[r].IsSharpEdge());
    EXPECT_EQ(records[r].GetEdgeNum(), 10);
    for (int end = 0; end < 2; ++end) {
      EXPECT_EQ(records[r].GetConnectType(end), BorderEdge::ConnectType_BorderEdge);
      terminals.insert(records[r].GetConnectedVertexID(end));
    }
  }
  EXPECT_EQ(terminals.size(), 8U);
  EXPECT_EQ(RoundedLengths(container, records, 1e-3),
            (std::multiset<long>{4000, 4000, 4000, 4000, 5000, 5000, 5000, 5000, 6000, 6000, 6000, 6000}));

  const MhwReverseData::JudgeEdgeBorder& judge = model.GetJudgeEdgeBorder();
  std::set<long long> border;
  judge.CollectBorderEdge(border);
  EXPECT_EQ(border.size(), 120U);
  for (const long long vertex : terminals) EXPECT_TRUE(judge.IsVertexOnBorderEdgeTerminal(vertex));
  std::set<long long> onBorder;
  judge.CollectVertexOnBorderEdge(onBorder);
  EXPECT_EQ(onBorder.size(), 8U + 12U * 9U);
  // Every other edge was looked at and is no border.
  for (const int edge : container.Edges()) {
    Type type = MhwReverseDataDef::BorderEdgeType_FreeEdge;
    ASSERT_TRUE(judge.GetBorderEdgeType(edge, type));
    EXPECT_EQ(type == MhwReverseDataDef::BorderEdgeType_Border, border.contains(edge));
  }
}

TEST(BorderEdges, CappedCylinderHasTwoClosedRims) {
  tbx::TbmTriangleSet container = MeshOf(Cylinder(5, 20, 64, 16, true));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, kTolerances));
  const std::vector<BorderEdge>& records = model.GetBorderEdgeArray();
  ASSERT_EQ(records.size(), 2U);
  const double rim = 64 * 2 * 5 * std::sin(std::numbers::pi / 64);
  for (const BorderEdge& record : records) {
    EXPECT_EQ(record.GetEdgeNum(), 64);
    EXPECT_EQ(record.GetConnectedVertexID(0), record.GetConnectedVertexID(1));
    EXPECT_NEAR(ChainLength(container, record), rim, 1e-3);
    EXPECT_NEAR(record.GetLength(), rim, 1e-3);
  }
}

TEST(BorderEdges, PlateWithHoleGivesTwoClosedFreeEdgeRecords) {
  const Shape plate = Without(Grid(20, 20), [](const Vec3& c) { return c.x > 8 && c.x < 12 && c.y > 8 && c.y < 12; });
  tbx::TbmTriangleSet container = MeshOf(plate);
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, false, kTolerances));
  const std::vector<BorderEdge>& records = model.GetBorderEdgeArray();
  ASSERT_EQ(records.size(), 2U);
  for (const BorderEdge& record : records) {
    EXPECT_FALSE(record.IsSharpEdge());
    EXPECT_EQ(record.GetConnectedVertexID(0), record.GetConnectedVertexID(1));
    // A loop without terminals starts and ends at the second vertex of its first edge.
    const long first = *std::min_element(record.GetPassedEdgeID().begin(), record.GetPassedEdgeID().end());
    EXPECT_EQ(record.GetConnectedVertexID(0), container.Ends(first)[1]);
  }
  EXPECT_EQ(RoundedLengths(container, records, 1e-3), (std::multiset<long>{16000, 80000}));
  const MhwReverseData::JudgeEdgeBorder& judge = model.GetJudgeEdgeBorder();
  for (const int edge : container.Edges()) {
    Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
    const bool typed = judge.GetBorderEdgeType(edge, type);
    EXPECT_EQ(typed, container.IsEdgeFree(edge));
    if (typed) {
      EXPECT_EQ(type, MhwReverseDataDef::BorderEdgeType_FreeEdge);
    }
  }
  // A second call takes no free edge again.
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, false, kTolerances));
  EXPECT_EQ(model.GetBorderEdgeArray().size(), 2U);
}

/// A user boundary along grid vertices.
MhwUserBoundary Boundary(tbx::TbmTriangleSet& mesh, const std::vector<int>& vertices) {
  MhwUserBoundary boundary;
  for (const int vertex : vertices) boundary.ModifyPolyline().PushBack(MhwPolygonPoint(MhwVertexP(&mesh, vertex)));
  return boundary;
}

TEST(BorderEdges, UserBoundariesThatContinueEachOtherAreJoined) {
  // On a flat 10 x 10 grid (vertex i + 11 j), from the free boundary to the middle and on to the free boundary.
  const auto at = [](int i, int j) { return i + 11 * j; };
  struct Case {
    const char* name;
    std::vector<int> second;
    std::size_t records;
  };
  const std::vector<Case> cases = {
      {"straight on", {at(5, 5), at(6, 5), at(7, 5), at(8, 5), at(9, 5), at(10, 5)}, 1},
      {"turning a right angle", {at(5, 5), at(5, 6), at(5, 7), at(5, 8), at(5, 9), at(5, 10)}, 2},
  };
  for (const Case& c : cases) {
    tbx::TbmTriangleSet container = MeshOf(Grid(10, 10));
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, false);
    model.ModifyUserBoundaryArray().push_back(
        Boundary(container, {at(0, 5), at(1, 5), at(2, 5), at(3, 5), at(4, 5), at(5, 5)}));
    model.ModifyUserBoundaryArray().push_back(Boundary(container, c.second));
    // A boundary off the vertices is dropped, the others are taken.
    MhwUserBoundary loose;
    loose.ModifyPolyline().PushBack(MhwPolygonPoint(MhwVertexP(&container, at(2, 2))));
    loose.ModifyPolyline().PushBack(MhwPolygonPoint(MhwVertexP(&container, at(4, 4))));
    model.ModifyUserBoundaryArray().push_back(loose);
    ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, false, kTolerances)) << c.name;

    std::size_t sharp = 0;
    std::size_t free = 0;
    for (const BorderEdge& record : model.GetBorderEdgeArray()) {
      EXPECT_NEAR(record.GetLength(), ChainLength(container, record), 1e-6) << c.name;
      if (record.IsSharpEdge()) {
        ++sharp;
        EXPECT_TRUE(record.IsOnFreeEdge(0) || record.GetConnectedVertexID(0) == at(5, 5)) << c.name;
      } else {
        ++free;
      }
    }
    EXPECT_EQ(sharp, c.records) << c.name;
    // The free loop is cut at the two ends of the boundaries.
    EXPECT_EQ(free, 2U) << c.name;
  }
}

TEST(BorderEdges, OpenUserBoundaryOnFlatGroundIsDropped) {
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  model.ModifyUserBoundaryArray().push_back(Boundary(container, {0, 1, 2, 3, 4, 16}));
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, false, kTolerances));
  ASSERT_EQ(model.GetBorderEdgeArray().size(), 1U);
  EXPECT_FALSE(model.GetBorderEdgeArray().front().IsSharpEdge());
  Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
  ASSERT_TRUE(model.GetJudgeEdgeBorder().GetBorderEdgeType(container.FindEdge(4, 16), type));
  EXPECT_EQ(type, MhwReverseDataDef::BorderEdgeType_DroppedSharpEdge);
}

TEST(BorderEdges, AUserBoundaryAcrossAPlanarAreaKeepsItsEdges) {
  // The whole flat plate is one planar area; the boundary drawn across it stays a border inside that area.
  tbx::TbmTriangleSet container = MeshOf(Grid(10, 10));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  std::vector<int> across;
  for (int i = 0; i <= 10; ++i) across.push_back(i + 11 * 5);
  model.ModifyUserBoundaryArray().push_back(Boundary(container, across));
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, kTolerances));
  const std::vector<BorderEdge>& records = model.GetBorderEdgeArray();
  ASSERT_EQ(std::count_if(records.begin(), records.end(), [](const BorderEdge& r) { return r.IsSharpEdge(); }), 1);
  const BorderEdge& drawn = records.front();
  ASSERT_TRUE(drawn.IsSharpEdge());
  EXPECT_TRUE(drawn.IsOnFreeEdge(0) && drawn.IsOnFreeEdge(1));
  for (const long edge : drawn.GetPassedEdgeID()) EXPECT_TRUE(model.GetJudgeEdgeBorder().IsEdgeBorder(edge));
  for (const long vertex : drawn.GetPassedVertexID()) {
    EXPECT_TRUE(model.GetJudgeEdgeBorder().IsVertexOnBorderEdge(vertex));
  }
  EXPECT_EQ(records.size(), 3U);  // The free loop is cut in two at the ends of the boundary.
}

TEST(BorderEdges, TooFewTolerancesFail) {
  tbx::TbmTriangleSet container = MeshOf(Box({1, 1, 1}, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  EXPECT_FALSE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, {40.0}));
  EXPECT_TRUE(model.GetBorderEdgeArray().empty());
}

// A part with creases and a smooth rounded patch between them, like the fan disk of the corpus: a prism whose profile
// has three sharp corners and one corner rounded tangentially. Run by hand with {40, mean edge length}, the search
// gave 36 records on the corpus's fan disk (12,946 triangles), every one along a crease of the drawn mesh and none
// over its curved patches, and 149 on its rocker arm (20,088 triangles), most of one or two edges, in pieces along
// the sharper rims of its bosses and hubs and none over the smooth body. This shape has both kinds of surface, with
// lengths known.
TEST(BorderEdges, PrismFindsItsCreasesAndNoneOverTheRoundedCorner) {
  const double step = 1.0;
  const double radius = 10.0;
  std::vector<Vec2> profile;
  AddSegment(profile, {0, 0}, {40, 0}, step);
  AddSegment(profile, {40, 0}, {40, 10}, step);
  const int arcSteps = 16;
  for (int i = 0; i < arcSteps; ++i) {
    const double angle = 0.5 * std::numbers::pi * i / arcSteps;
    profile.push_back(Vec2{30, 10} + radius * Vec2{std::cos(angle), std::sin(angle)});
  }
  AddSegment(profile, {30, 20}, {0, 20}, step);
  AddSegment(profile, {0, 20}, {0, 0}, step);
  const double depth = 25.0;
  tbx::TbmTriangleSet container = MeshOf(Prism(profile, depth, 25));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, kTolerances));

  const double arc = arcSteps * 2 * radius * std::sin(0.25 * std::numbers::pi / arcSteps);
  const long rim = std::lround((30 + arc + 10) / 1e-3);
  EXPECT_EQ(RoundedLengths(container, model.GetBorderEdgeArray(), 1e-3),
            (std::multiset<long>{20000, 20000, 25000, 25000, 25000, 40000, 40000, rim, rim}));
  // Only the three straight creases run along the prism; nothing runs over the rounded corner.
  for (const BorderEdge& record : model.GetBorderEdgeArray()) {
    const Vec3 front = Vec3::From(container.Point(record.GetConnectedVertexID(0)).data());
    const Vec3 back = Vec3::From(container.Point(record.GetConnectedVertexID(1)).data());
    if (std::abs(front.y - back.y) < 1e-6) continue;
    EXPECT_NEAR(std::abs(front.y - back.y), depth, 1e-4);
    EXPECT_TRUE(front.x < 1e-4 || front.z < 1e-4);
  }
}

// A crease of 45 degrees whose angles scatter, as on a noisy scan, is traced in pieces that stop an edge or two short
// of each other, and the network would drop such pieces whole, as loose ends of a sharp line without a fillet. The
// faces of this prism ripple by a few degrees, as a noisy scan's do, so that no planar area forms, and one vertex of
// the chamfer's crease is pressed in by half an edge, so that no chain passes it: unbridged, the crease came out as
// two pieces of 12 with a loose end each. Bridged, it runs the whole depth of the prism through the pressed vertex,
// as the four other creases along the prism run theirs, and no record is left with a loose end.
TEST(BorderEdges, ANoisyChamferCreaseIsTracedThroughADent) {
  ChamferPrism prism = RippledChamferPrism(0.03);
  const double depth = 25.0;
  const double dent = 0.5;
  const std::size_t pressed = static_cast<std::size_t>(prism.CreaseVertex(12));
  prism.shape.points[pressed] = prism.shape.points[pressed] - dent * Normalized(prism.normals[pressed]);

  tbx::TbmTriangleSet container = MeshOf(prism.shape);
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, true);
  model.CalcAverageEdgeLength();
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(model, mesh, true, kTolerances));

  const std::vector<BorderEdge>& records = model.GetBorderEdgeArray();
  int along = 0;
  int throughDent = 0;
  for (const BorderEdge& record : records) {
    for (int end = 0; end < 2; ++end) EXPECT_EQ(record.GetConnectType(end), BorderEdge::ConnectType_BorderEdge);
    const Vec3 front = Vec3::From(container.Point(record.GetConnectedVertexID(0)).data());
    const Vec3 back = Vec3::From(container.Point(record.GetConnectedVertexID(1)).data());
    if (std::abs(front.y - back.y) < 0.5) continue;
    ++along;
    EXPECT_NEAR(std::abs(front.y - back.y), depth, 0.1);
    if (std::ranges::find(record.GetPassedVertexID(), static_cast<long>(pressed)) != record.GetPassedVertexID().end()) {
      ++throughDent;
      EXPECT_NEAR(record.GetLength(), depth, 0.3);
    }
  }
  EXPECT_EQ(along, 5);
  EXPECT_EQ(throughDent, 1);
}

// Two pieces of the chamfer's crease of a prism, the rest of the crease left out between them, as the chains of a
// noisy scan stop where a neighbour of the crease reads sharp. A gap of two edges is bridged on any scan; one of five
// only on a scan measured as noisy, where the crease of the stepped shaft's R 8 end came out in pieces five edges
// apart, and its cylinder, chamfer and end plane were one region; one of twelve on none. The mesh's mean edge is 1.5.
TEST(BorderEdges, TheGapsOfANoisyCreaseAreBridgedFartherThanThoseOfACleanOne) {
  struct Case {
    const char* name;
    double ripple;
    int gap;  ///< edges of the crease left out
    bool bridged;
  };
  const Case cases[] = {
      {"clean, two edges", 0.0, 2, true},       {"clean, five edges", 0.0, 5, false},
      {"noisy, two edges", 0.06, 2, true},      {"noisy, five edges", 0.06, 5, true},
      {"noisy, twelve edges", 0.06, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChamferPrism prism = RippledChamferPrism(c.ripple);
    tbx::TbmTriangleSet container = MeshOf(prism.shape);
    MhwMultiTriangle mesh(container);
    MhwReverseData model(mesh, true);
    model.CalcAverageEdgeLength();
    ASSERT_NEAR(model.GetAverageEdgeLength(), 1.5, 0.1);
    model.CalcScanNoise();
    ASSERT_EQ(model.IsNoisyScan() && model.GetScanStraysScatter(), c.ripple > 0);
    MhwReverseData::JudgeEdgeBorder& judge = model.ModifyJudgeEdgeBorder();
    ASSERT_TRUE(judge.AttachWorkData());
    mhns::MhEdgeAngleContainer angles(&container);
    angles.Calc();

    const int stop = 10, restart = stop + c.gap;
    const auto piece = [&](int first, int last) {
      BorderEdge record;
      record.AddVertexBack(prism.CreaseVertex(first));
      for (int k = first + 1; k <= last; ++k) {
        const int edge =
            container.FindEdge(static_cast<int>(prism.CreaseVertex(k - 1)), static_cast<int>(prism.CreaseVertex(k)));
        EXPECT_GE(edge, 0);
        record.AddEdgeBack(edge);
        record.AddVertexBack(prism.CreaseVertex(k));
        judge.SetBorderEdgeType(edge, Type::BorderEdgeType_Border);
      }
      for (int end = 0; end < 2; ++end) record.SetConnectedVertexID(end, prism.CreaseVertex(end == 0 ? first : last));
      return record;
    };
    model.ModifyBorderEdgeArray() = {piece(0, stop), piece(restart, 25)};
    ASSERT_TRUE(mhns::border::BridgeShortGaps(model, &container, judge, angles, 1e-9, 25.0, 40.0));

    const BorderEdge& first = model.GetBorderEdgeArray()[0];
    EXPECT_EQ(first.GetConnectedVertexID(1), c.bridged ? prism.CreaseVertex(restart) : prism.CreaseVertex(stop));
    // Bridged, it runs along the crease itself through the vertices left out.
    std::deque<long> wanted;
    for (int k = 0; k <= (c.bridged ? restart : stop); ++k) wanted.push_back(prism.CreaseVertex(k));
    EXPECT_EQ(first.GetPassedVertexID(), wanted);
    if (c.bridged) {
      EXPECT_EQ(first.GetConnectType(1), BorderEdge::ConnectType_BorderEdge);
    }
  }
}

}  // namespace
