#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "IgaLayout.h"
#include "RunHost.h"
#include "kernel/Brep.h"
#include "kernel/Checker.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/UvCurves.h"
#include "nurbs/Analytic.h"
#include "nurbs/Fit.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/LoopCorners.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

/// What makes the faces of a body four-sided.
enum class Layout { kDivisions, kMarks, kNothing };

/// A body whose caps are not four-sided, or have a hole, with its volume and area, and what makes them four-sided.
struct Body {
  const char* name;
  std::function<Faces()> make;
  double volume;
  double area;
  Layout layout = Layout::kDivisions;
  /// The most loops of a face of the result: 2 where a hole stays inside a four-sided piece.
  std::size_t mostLoops = 1;
  /// How many faces the result may have at most; 0 for no bound.
  double mostFaces = 0;
};

void PrintTo(const Body& body, std::ostream* out) { *out << body.name; }

constexpr double kPi = std::numbers::pi;

// An L of legs 40 and 30, 10 wide, 8 high: each cap has six corners, one of them a reflex one.
const Body kLPlate = {"l_plate",
                      [] {
                        return PrismBody({{0, 0, 0}, {40, 0, 0}, {40, 10, 0}, {10, 10, 0}, {10, 30, 0}, {0, 30, 0}}, 8);
                      },
                      (400 + 200) * 8.0, 2 * 600 + (40 + 10 + 30 + 10 + 20 + 30) * 8.0};
// The same L with a hole of radius 2 where its inner corner's shorter way across would meet it, so that the cut
// must take the other way.
const Body kHoledLPlate = {
    "holed_l_plate",
    [] {
      return PrismBody({{0, 0, 0}, {40, 0, 0}, {40, 10, 0}, {10, 10, 0}, {10, 30, 0}, {0, 30, 0}}, 8, {5, 10, 0}, 2);
    },
    (600 - 4 * std::numbers::pi) * 8,
    2 * (600 - 4 * std::numbers::pi) + (140 + 4 * std::numbers::pi) * 8.0,
    Layout::kDivisions,
    2};
// A triangle of sides 30, 40 and 50: caps of three sides.
const Body kTriangle = {"triangle_prism",
                        [] {
                          return PrismBody({{0, 0, 0}, {30, 0, 0}, {0, 40, 0}}, 10);
                        },
                        600 * 10.0, 2 * 600 + 120 * 10.0};
// Discs of radius 20, each bounded by two half circles: caps of one smooth side.
const Body kCylinder = {"cylinder", [] { return HalvedCylinderBody(20, 30); }, kPi * 400 * 30,
                        2 * kPi * 400 + 2 * kPi * 20 * 30};

// A cube of 40 with one edge rounded by 6: caps of three sides, one of them a line and a quarter circle, whose
// joint becomes a corner.
const Body kRoundedCube = {"rounded_cube", [] { return RoundedCubeBody(40, 6); }, (1600 - (36 - 9 * kPi)) * 40.0,
                           2 * (1600 - (36 - 9 * kPi)) + (4 * 40 - 2 * 6 + 3 * kPi) * 40, Layout::kMarks};
// A cylinder of radius 10 and length 30 with hemispheres at its ends, each closed along a seam: caps of three sides,
// two of them the seam's uses, with a pole between them.
const Body kCapsule = {"capsule", [] { return CapsuleBody(10, 30); }, kPi * 100 * 30 + 4 * kPi * 1000 / 3,
                       2 * kPi * 10 * 30 + 4 * kPi * 100};
// The same on a wall in two halves: the caps' rims are two arcs each, whose vertices the walls' edges keep.
const Body kCapsuleOnHalves = {"capsule_on_halves", [] { return CapsuleBody(10, 30, true); }, kCapsule.volume,
                               kCapsule.area};
// A cylinder of radius 20 and height 30 with half of it cut away down to 18: its wall has eight sides, two of them the
// uses of a seam that runs under the notch, and two reflex corners where the notch's floor meets it. Its floor, a half
// disc, and the top's quarters get corners or are divided as before.
const Body kNotchedCylinder = {"notched_cylinder", [] { return NotchedCylinderBody(20, 30, 18); },
                               kPi * 400 * 30 - kPi / 2 * 400 * 12,
                               kPi * 400 * 2 + 2 * 20 * 12 + 2 * kPi * 20 * 18 + kPi * 20 * 12};

// A T of a bar 30 by 10 on a stem 10 by 20, 8 high: caps of eight sides, two of the corners reflex ones.
const Body kTPlate = {
    "t_plate",
    [] {
      return PrismBody(
          {{10, 0, 0}, {20, 0, 0}, {20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {0, 30, 0}, {0, 20, 0}, {10, 20, 0}}, 8);
    },
    500 * 8.0, 2 * 500 + 120 * 8.0};

// A tube of radius 20 with a bore of 8, 10 long: caps that are rings between two circles, cut from the rim to the
// bore.
const Body kTube = {"tube", [] { return TubeBody(20, 8, 10); }, (400 - 64) * kPi * 10,
                    2 * (400 - 64) * kPi + 2 * (20 + 8) * kPi * 10};
// A square plate of 40 and 10 thick with a round hole of 8 through it: caps of four sides round a hole, which stay.
const double kHoledSquareCap = 1600 - 64 * kPi;
const Body kHoledSquare = {"holed_square",       [] { return BoxBody({40, 40, 10}, 8); },
                           kHoledSquareCap * 10, 2 * kHoledSquareCap + 4 * 40 * 10 + 2 * 8 * kPi * 10,
                           Layout::kNothing,     2};
// A disc of radius 20 without a quarter, 10 high: caps of three sides, whose corner at the axis opens three quarters of
// a turn into them.
const Body kOpenDisc = {"open_disc", [] { return SectorPrismBody(20, 10, kPi / 2); }, 0.75 * kPi * 400 * 10,
                        2 * 0.75 * kPi * 400 + (40 + 1.5 * kPi * 20) * 10};
// A rectangle of 40 by 30 whose corner is cut off from 4 below it to 4 beside it, 10 high: caps of five sides, whose
// long side meets the short ones at sharp angles. There a cut from a corner square to a side leaves a sliver of three
// sides and the rest with five, and the next from its end another: such cuts are no way to four sides. Each cap
// takes one cut, on along its short side of 4, into two four-sided pieces, and the wall that the cut meets is divided
// there: ten faces in all.
const double kCutRectangleCap = 40 * 30 - 36 * 26 / 2.0;
const Body kCutRectangle = {"cut_rectangle",
                            [] {
                              return PrismBody({{0, 0, 0}, {40, 0, 0}, {40, 4, 0}, {4, 30, 0}, {0, 30, 0}}, 10);
                            },
                            kCutRectangleCap * 10,
                            2 * kCutRectangleCap + (40 + 4 + std::hypot(36.0, 26.0) + 4 + 30) * 10,
                            Layout::kDivisions,
                            1,
                            12};

/// The area and the perimeter of a polygon in the plane z = 0, by its corners counter-clockwise.
double PolygonArea(const std::vector<Vec3>& corners) {
  double twice = 0;
  for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
    twice += corners[j].x * corners[i].y - corners[i].x * corners[j].y;
  return twice / 2;
}
double PolygonPerimeter(const std::vector<Vec3>& corners) {
  double length = 0;
  for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
    length += Distance(corners[j], corners[i]);
  return length;
}

/// A plate 40 long whose top side dips from 12 at its ends to 11 at its middle, with a vertex there and one below it
/// on the bottom side, and beside the top one a notch that leans over under it: from `start` on the top side to `tip`
/// and back to `back` on the top side.
std::vector<Vec3> NotchedPlateCorners(const Vec3& start, const Vec3& tip, const Vec3& back) {
  return {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 12, 0}, start, tip, back, {20, 11, 0}, {0, 12, 0}};
}
Body NotchedPlate(const char* name, const std::vector<Vec3>& corners) {
  return {name, [corners] { return PrismBody(corners, 10); }, PolygonArea(corners) * 10,
          2 * PolygonArea(corners) + PolygonPerimeter(corners) * 10};
}
// That plate, 10 high: caps of seven sides whose shortest cut is the chord between the two vertices. The chord was
// judged inside the cap by seven points along it, 1.375 apart, and the cut along it ran out through the notch and back:
// the pieces' loops crossed, and two of them were left other than four-sided. The chord is refused, and the cuts that
// are left make every piece four-sided. The notch 1.2 deep passes under the top vertex at 10.12 and 10.46, in the
// chord's last step; the one 2 deep at 9.30 and 9.39, between its last two points.
const Body kNotchedPlate =
    NotchedPlate("notched_plate", NotchedPlateCorners({21.3, 11.065, 0}, {19.7, 9.9, 0}, {20.3, 11.015, 0}));
const Body kDeepNotchedPlate =
    NotchedPlate("deep_notched_plate", NotchedPlateCorners({21.8, 11.09, 0}, {19.7, 9, 0}, {21.28, 11.064, 0}));

/// The corners of a regular pentagon round a circle of 20.
std::vector<Vec3> PentagonCorners() {
  std::vector<Vec3> corners;
  for (int k = 0; k < 5; ++k) corners.push_back({20 * std::cos(0.4 * kPi * k), 20 * std::sin(0.4 * kPi * k), 0});
  return corners;
}
const double kPentagonCap = 2.5 * 400 * std::sin(0.4 * kPi);
const double kPentagonWall = 40 * std::sin(0.2 * kPi) * 10;
// A prism 10 high over that pentagon whose wall opposite the first corner comes in two, 0.4 and 0.6 of its width:
// caps of five sides, one of them with a vertex inside it. No corner opens more than a half turn, and a cut from a
// corner square to one of its sides runs within 18 degrees of the other, as good as along it: no cut was tried, and
// the caps were left whole. Each is cut from the first corner to that vertex, which both walls have, into two pieces
// of four, and the walls stay whole: the caps' four pieces and the six walls. A cut to the side's middle gave the
// wider wall a vertex in its top and bottom sides, where it was divided, and the body came to 14 faces.
const Body kPentagonWithVertex = {"pentagon_with_a_vertex",
                                  [] {
                                    std::vector<Vec3> corners = PentagonCorners();
                                    corners.insert(corners.begin() + 3, corners[2] + 0.4 * (corners[3] - corners[2]));
                                    return PrismBody(corners, 10);
                                  },
                                  kPentagonCap * 10,
                                  2 * kPentagonCap + 5 * kPentagonWall,
                                  Layout::kDivisions,
                                  1,
                                  10};

// A flange of radius 30 and 8 thick with a bore of 8 and six bolt holes of 3 round a circle of 19: caps cut from the
// bore out between the bolt holes, each piece of four sides round one bolt hole.
const double kFlangeCap = (900 - 64 - 6 * 9) * kPi;
const Body kFlange = {"flange",           [] { return FlangeBody(30, 8, 19, 3, 6, 8); },
                      kFlangeCap * 8,     2 * kFlangeCap + 2 * (30 + 8 + 6 * 3) * kPi * 8,
                      Layout::kDivisions, 2};

// A lever plate 8 thick with hubs of radius 16 and 11 round bores of 8 and 5, 90 apart, joined by an arm 12 wide whose
// sides run into them along fillets of 3: its caps are bounded by one smooth side and hold both bores, which do not
// sit round a middle one. Chords across the arm's ends part them; each hub's piece is then cut as a ring.
const Lever kLeverShape = {{16, 11}, {8, 5}, 90, 6, 3};
constexpr double kLeverHeight = 8;

/// The area inside a lever's outline and the outline's length.
std::pair<double, double> OutlineOf(const Lever& lever) {
  constexpr int kSamples = 2000;
  double area = 0, length = 0;
  for (const _nw_curv& curve : LeverOutline(lever)) {
    length += nurbs::ArcLength(curve);
    for (int k = 0; k < kSamples; ++k) {
      const Vec3 a = curve.PointAt(curve.range().At(static_cast<double>(k) / kSamples));
      const Vec3 b = curve.PointAt(curve.range().At(static_cast<double>(k + 1) / kSamples));
      area += 0.5 * (a.x * b.y - b.x * a.y);
    }
  }
  return {area, length};
}

Body LeverPlateCase() {
  const Lever& lever = kLeverShape;
  const auto [outline, around] = OutlineOf(lever);
  const double cap =
      outline - kPi * (lever.boreRadius[0] * lever.boreRadius[0] + lever.boreRadius[1] * lever.boreRadius[1]);
  return {"lever_plate", [] { return LeverPlateBody(kLeverShape, kLeverHeight); }, cap * kLeverHeight,
          2 * cap + (around + 2 * kPi * (lever.boreRadius[0] + lever.boreRadius[1])) * kLeverHeight};
}
const Body kLeverPlate = LeverPlateCase();

// A tube of radius 16 with a bore of 8, 20 high, whose half on one side is cut away below 8, as a hub where an arm
// joins it: its top is a ring between walls of eight sides, which are divided only after the ring is first reached.
constexpr double kNotchedRing = (256 - 64) * kPi;
const Body kNotchedTube = {"notched_tube", [] { return NotchedTubeBody(16, 8, 20, 8); },
                           kNotchedRing * 20 - kNotchedRing / 2 * 8,
                           2 * kNotchedRing + 2 * 8 * 8 + 2 * kPi*(16 + 8) * 20 - kPi*(16 + 8) * 8};

// A tube of radius 12 with a bore of 11.75, 10 high, whose outer wall comes in two arcs of 100 and 260 degrees: caps
// that are rings a quarter wide, as the steps of a turned shaft may be. Sixteen points along the longer arc make a
// polygon that lies 0.12 inside it, and the ends of the cuts across the ring lay outside that polygon: the caps were
// left whole. They are cut into four-sided pieces like any ring.
constexpr double kThinRingCap = (144 - 11.75 * 11.75) * kPi;
const Body kThinRing = {"thin_ring",
                        [] {
                          constexpr double turn = 100 * kPi / 180;
                          return ProfilePrismBody({{nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, 12, {0, turn}), Vec3{}},
                                                   {nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, 12, {turn, 2 * kPi}), Vec3{}}},
                                                  10, {}, 11.75);
                        },
                        kThinRingCap * 10, 2 * kThinRingCap + 2 * (12 + 11.75) * kPi * 10};

// A lens between two arcs of radius 20 whose centres lie 12 either side of its middle, 10 high: caps of two sides
// that meet at corners of 106 degrees, with no vertex between them to mark. Each cap is cut from the middle of one
// arc to the middle of the other into two four-sided pieces, and each wall is divided where the cuts meet it: eight
// faces in all.
constexpr double kLensRadius = 20, kLensOffset = 12;

// Half the angle that each arc of such a lens spans.
double LensHalfAngle(double radius, double offset) { return std::acos(offset / radius); }

// The area between either arc of such a lens and its chord: half the lens.
double LensSegment(double radius, double offset) {
  const double half = LensHalfAngle(radius, offset);
  return radius * radius * (half - std::sin(half) * std::cos(half));
}

// A prism over a lens between two arcs of the radius whose centres lie the offset either side of its middle.
Faces LensPrismBody(double radius, double offset, double height) {
  const double half = LensHalfAngle(radius, offset), from = kPi / 2 - half, to = kPi / 2 + half;
  return ProfilePrismBody(
      {{nurbs::Arc({0, -offset, 0}, {1, 0, 0}, {0, 1, 0}, radius, {from, to}), Vec3{0, -offset, 0}},
       {nurbs::Arc({0, offset, 0}, {1, 0, 0}, {0, 1, 0}, radius, {from + kPi, to + kPi}), Vec3{0, offset, 0}}},
      height);
}

const double kLensHalfAngle = LensHalfAngle(kLensRadius, kLensOffset);
const double kLensSegment = LensSegment(kLensRadius, kLensOffset);
const Body kLens = {"lens_prism",
                    [] { return LensPrismBody(kLensRadius, kLensOffset, 10); },
                    2 * kLensSegment * 10,
                    4 * kLensSegment + 2 * 2 * kLensHalfAngle* kLensRadius * 10,
                    Layout::kDivisions,
                    1,
                    8};

// A cylinder of radius 10 and length 30 ended by half spheres without a seam or a pole, each rim three edges. The
// middle of each rim is its sphere's centre, which lies as far from every point of the cap.
// With `zigzag`, the rims run up and down along the line where each sphere touches the tube, as edges traced on a scan
// do there: `zigzag` either way, 43 times along each edge, which starts upwards and ends downwards, so that the rim
// turns at each vertex. The zigzag lies on the tube and misses the spheres by its square over twice the radius.
// With `hook`, each edge of a rim runs level but for its ends, which rise from the vertex at that slope and come back
// to the level within a unit along it, as a curve fitted through points faired along a scan keeps the direction of its
// first triangle side: the rim turns by twice the slope's angle at each vertex.
Faces SeamlessCapsuleBody(double zigzag, double hook = 0) {
  constexpr double radius = 10, length = 30;
  constexpr int halfWaves = 43, pointsPerHalfWave = 8, edges = 3;
  // How far along an edge its hook reaches, as the length over which it falls to a third of its height.
  constexpr double kHookReach = 0.3;
  const auto rim = [&](double level) {
    std::vector<_YX_VERTEX*> vertices;
    for (int k = 0; k < edges; ++k) {
      const double angle = 2 * kPi * k / edges;
      vertices.push_back(NewVertex({radius * std::cos(angle), radius * std::sin(angle), level}));
    }
    std::vector<_YX_EDGE*> chain;
    for (int k = 0; k < edges; ++k) {
      std::vector<Vec3> points;
      for (int i = 0; i <= halfWaves * pointsPerHalfWave; ++i) {
        const double share = static_cast<double>(i) / (halfWaves * pointsPerHalfWave);
        const double angle = 2 * kPi * (k + share) / edges;
        const double fromStart = share * 2 * kPi * radius / edges, fromEnd = (1 - share) * 2 * kPi * radius / edges;
        const double rise =
            hook * (fromStart * std::exp(-fromStart / kHookReach) + fromEnd * std::exp(-fromEnd / kHookReach));
        points.push_back({radius * std::cos(angle), radius * std::sin(angle),
                          level + zigzag * std::sin(kPi * halfWaves * share) + rise});
      }
      chain.push_back(
          NewEdge(nurbs::Interpolate(points, nurbs::ChordParameters(points)), vertices[k], vertices[(k + 1) % edges]));
    }
    return chain;
  };
  const std::vector<_YX_EDGE*> bottom = rim(0), top = rim(length);
  _YX_EDGE* seam = NewLine(Get(yx_GetEdgeStartVertex, bottom[0]), Get(yx_GetEdgeStartVertex, top[0]));
  Sides wall, lower, upper;
  for (_YX_EDGE* edge : bottom) wall.push_back({edge});
  wall.push_back({seam});
  for (auto edge = top.rbegin(); edge != top.rend(); ++edge) wall.push_back({*edge, YX_DIR_AGAINST});
  wall.push_back({seam, YX_DIR_AGAINST});
  for (auto edge = bottom.rbegin(); edge != bottom.rend(); ++edge) lower.push_back({*edge, YX_DIR_AGAINST});
  for (_YX_EDGE* edge : top) upper.push_back({edge});
  constexpr double capAngle = 0.6 * kPi;
  return {NewFace(AboutZ(nurbs::kCylinder, {}, radius, {-1, length + 1}), {wall}),
          NewFace(nurbs::SphereCap({}, radius, {0, 0, -1}, {1, 0, 0}, capAngle), {lower}),
          NewFace(nurbs::SphereCap({0, 0, length}, radius, {0, 0, 1}, {1, 0, 0}, capAngle), {upper})};
}
constexpr double kSeamlessCapsuleVolume = kPi * 100 * 30 + 4 * kPi * 1000 / 3;
constexpr double kSeamlessCapsuleArea = 2 * kPi * 10 * 30 + 4 * kPi * 100;
const Body kSeamlessCapsule = {"seamless_capsule", [] { return SeamlessCapsuleBody(0); }, kSeamlessCapsuleVolume,
                               kSeamlessCapsuleArea};
// Its rims turn by some 90 degrees at their vertices.
const Body kWanderingCapsule = {"wandering_capsule", [] { return SeamlessCapsuleBody(0.15); }, kSeamlessCapsuleVolume,
                                kSeamlessCapsuleArea};
// Its rims keep to the line of contact but turn by 28 degrees at their vertices, where the loops of the caps and the
// tube would part into sides that the layout cannot pair.
const Body kHookedCapsule = {"hooked_capsule", [] { return SeamlessCapsuleBody(0, std::tan(14 * kPi / 180)); },
                             kSeamlessCapsuleVolume, kSeamlessCapsuleArea};

class IgaFourSided : public BrepTest, public testing::WithParamInterface<Body> {};

// Faces of other than four sides become four-sided or are divided into four-sided ones; the body stays a closed valid
// solid of the same volume and area, each face on the surface it came from.
TEST_P(IgaFourSided, MakesEveryCapFourSidedInTheSameSolid) {
  const ScratchFolder folder;
  const Faces before = GetParam().make();
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_before"), static_cast<double>(before.size()));
  EXPECT_GE(result.values.at("faces"), result.values.at("faces_before"));
  if (GetParam().layout != Layout::kNothing) {
    EXPECT_GT(result.values.at(GetParam().layout == Layout::kMarks ? "corners_marked" : "faces_divided"), 0);
  }
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));
  if (GetParam().mostFaces > 0) {
    EXPECT_LE(result.values.at("faces"), GetParam().mostFaces);
  }
  EXPECT_LT(result.values.at("deviation_max"), 0.01);
  EXPECT_EQ(result.values.at("loops_crossed"), 0);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces faces = List(yx_GetAllFaceInBody, body);
  EXPECT_EQ(static_cast<double>(faces.size()), result.values.at("faces"));
  for (_YX_FACE* face : faces) EXPECT_LE(List(yx_GetFaceAllLoop, face).size(), GetParam().mostLoops);
  for (const long item :
       {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_VERTEX_GAP, YX_CHECK_EDGE_SURFACE_GAP}) {
    EXPECT_EQ(CountErrors(body, item), 0) << item;
  }
  for (_YX_FACE* face : faces) {
    _nf_surf* surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
    EXPECT_FALSE(Folds(*surface)) << Get(yx_getidx, face);
  }
  const Shape mesh = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(mesh);
  EXPECT_NEAR(Volume(mesh), GetParam().volume, 2e-3 * GetParam().volume);
  EXPECT_NEAR(Area(mesh), GetParam().area, 2e-3 * GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(Caps, IgaFourSided,
                         testing::Values(kLPlate, kHoledLPlate, kTriangle, kCylinder, kRoundedCube, kCapsule,
                                         kCapsuleOnHalves, kNotchedCylinder, kTPlate, kTube, kHoledSquare, kOpenDisc,
                                         kFlange, kCutRectangle, kLeverPlate, kNotchedTube, kThinRing, kLens,
                                         kPentagonWithVertex, kNotchedPlate, kDeepNotchedPlate, kSeamlessCapsule,
                                         kWanderingCapsule, kHookedCapsule),
                         [](const auto& info) { return std::string(info.param.name); });

using IgaLayoutBalance = BrepTest;

constexpr double kCubeSize = 40, kCubeCut = 10;

/// A cube of 40 whose corner at (40, 40, 40) is cut off by a plane 10 in along each edge: three caps of five sides
/// round a face of three.
void CutCornerCube() {
  constexpr double size = kCubeSize, cut = kCubeCut;
  PolyhedronBody(
      {{0, 0, 0},
       {size, 0, 0},
       {size, size, 0},
       {0, size, 0},
       {0, 0, size},
       {size, 0, size},
       {0, size, size},
       {size - cut, size, size},
       {size, size - cut, size},
       {size, size, size - cut}},
      {{0, 3, 2, 1}, {4, 5, 8, 7, 6}, {0, 1, 5, 4}, {1, 2, 9, 8, 5}, {2, 3, 6, 7, 9}, {3, 0, 4, 6}, {7, 8, 9}});
}

/// Expects the faces to close a solid of the cut cube's volume and area.
void ExpectCutCornerCube(const Faces& faces) {
  constexpr double size = kCubeSize, cut = kCubeCut;
  const Shape mesh = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(mesh);
  const double corner = cut * cut * cut / 6, triangle = std::sqrt(3.0) / 2 * cut * cut;
  EXPECT_NEAR(Volume(mesh), size * size * size - corner, 1e-6 * size * size * size);
  EXPECT_NEAR(Area(mesh), 6 * size * size - 1.5 * cut * cut + triangle, 1e-6 * size * size);
}

// Cut one way, the cut cube's caps close a cycle of faces whose opposite sides can only be balanced by growing their
// segment counts round and round it, which used to end at thousands of segments an edge; such a cut is joined again,
// and every edge keeps about as many segments as its length takes.
TEST_F(IgaLayoutBalance, ACutThatLeavesSidesUnbalancedIsJoinedAgain) {
  constexpr double size = kCubeSize, width = 4;
  CutCornerCube();
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", std::to_string(width)});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_unbalanced"), 0);
  EXPECT_GT(result.values.at("faces_divided"), 0);
  EXPECT_LT(result.values.at("deviation_max"), 1e-6);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces faces = List(yx_GetAllFaceInBody, body);
  ExpectCutCornerCube(faces);
  // A bicubic surface has three control points more than spans. No face is longer than the cube's side, and twice the
  // spans that the width gives it leave room for the balancing.
  const int mostPoints = 3 + 2 * static_cast<int>(size / width);
  for (_YX_FACE* face : faces) {
    const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
    ASSERT_NE(surface, nullptr);
    EXPECT_LE(std::max(surface->count(nurbs::kU), surface->count(nurbs::kV)), mostPoints);
  }
}

// The same cube laid out step by step. The second cap's cut leaves a piece of the first cap that cannot be balanced,
// which the first cap whole can. No face with holes waits for the second cap, so keeping its pieces in place of the
// first cap's would gain nothing: it is joined again at once, and the joining at the end finds nothing to join.
TEST_F(IgaLayoutBalance, ACutThatUnbalancesAnEarlierCutsPiecesIsJoinedAgainWhereNoFaceWithHolesWaitsForIt) {
  constexpr double width = 4;
  CutCornerCube();
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, width, [] {});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  ASSERT_EQ(layout.divisions.size(), 2U);
  EXPECT_EQ(layout.dividedFaces, 2);
  EXPECT_EQ(host::JoinSpreadingCuts(m_body, width, layout, [] {}), 0);
  EXPECT_EQ(layout.dividedFaces, 2);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);

  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  record.dPatchWidth = width;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
  EXPECT_TRUE(record.mapErrorFaces[ElementIndex(m_body)].empty());
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  EXPECT_EQ(std::ranges::count_if(faces, host::IsFourSided), static_cast<long>(faces.size()) - 2);
  ExpectCutCornerCube(faces);
}

/// Runs iga with the width on a body of one face of the plane z = 0 inside the polygon, written to the folder, where
/// it leaves its result as out.step; the body is made the kernel's current one.
HostResult IgaOfPlaneFace(_YX_BODY** body, const std::vector<Vec3>& polygon, const std::string& width,
                          const ScratchFolder& folder) {
  yx_clrall();
  yx_addbdy(1, -1, -1, body);
  NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1), {NewPolygon(polygon)});
  _YX_BODY* const bodies[] = {*body};
  EXPECT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);
  return RunHost({"iga", folder / "in.step", folder / "out.step", "--width", width});
}

/// Expects the run to have left three four-sided faces whose loops close and do not cross, and reads them back; null
/// when they cannot be read.
_YX_BODY* ReadThreeFourSided(const HostResult& result, const ScratchFolder& folder) {
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.contains("faces") ? result.values.at("faces") : 0, 3);
  EXPECT_EQ(result.values.contains("faces_four_sided") ? result.values.at("faces_four_sided") : 0, 3);
  yx_clrall();
  _YX_BODY* body = nullptr;
  if (yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body) != 0) return nullptr;
  EXPECT_EQ(CountErrors(body, YX_CHECK_CROSSED_LOOP), 0);
  EXPECT_EQ(CountErrors(body, YX_CHECK_OPEN_LOOP), 0);
  return body;
}

// A sliver of a plane, of three sides 0.55 long and `across` wide as its plane sees it, whose third corner stands 0.05
// above the plane, as the edges of a sliver between faces fitted to a scan may leave its surface by as much as it is
// wide. Dividing it into three from a point inside ran the cuts along its long side and out of it and back: pieces were
// lost, or their loops crossed. It is left as it is: whole, valid, and of the area that its edges span.
using IgaLayoutSliver = BrepTest;

TEST_F(IgaLayoutSliver, ASliverStandingOffItsSurfaceIsLeftWhole) {
  for (const double across : {0.013, 0.005}) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1),
            {NewPolygon({{0, 0, 0}, {0.55, 0, 0}, {0.27, across, 0.05}})});
    const ScratchFolder folder;
    _YX_BODY* const bodies[] = {m_body};
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

    const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", "1.8"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.values.at("faces"), 1) << across;
    // Its edges stray from its plane as far as its third corner stands off it, and the job says so.
    EXPECT_NEAR(result.values.at("loop_gap_max"), 0.05, 0.005) << across;

    yx_clrall();
    _YX_BODY* body = nullptr;
    ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
    EXPECT_EQ(CountErrors(body, YX_CHECK_CROSSED_LOOP), 0) << across;
    EXPECT_EQ(CountErrors(body, YX_CHECK_OPEN_LOOP), 0) << across;
    const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, body), 1e-4, 10);
    const double area = 0.55 * std::hypot(across, 0.05) / 2;
    EXPECT_NEAR(Area(mesh), area, 0.01 * area) << across;
  }
}

// A sliver of a plane, of three sides 0.55 long and `across` wide, that lies on its plane. It is divided into three
// four-sided pieces whose areas add up to its own. The narrower one was left whole while its common corner had to lie
// clear of the sides by a tenth of the cuts' length; in both, a smooth first cut that turned sharply at that corner
// swung out of the sliver and back, and its pieces overlapped. The choice of the cut is one of shape alone: the sliver
// made a hundred times larger, with the width, comes out the same.
TEST_F(IgaLayoutSliver, ASliverLyingOnItsSurfaceIsDividedIntoFourSidedPieces) {
  for (const double size : {1.0, 100.0}) {
    for (const double across : {0.046, 0.1}) {
      SCOPED_TRACE(testing::Message() << "across " << across << ", size " << size);
      const ScratchFolder folder;
      const HostResult result =
          IgaOfPlaneFace(&m_body, {{0, 0, 0}, {0.55 * size, 0, 0}, {0.27 * size, across * size, 0}},
                         std::to_string(1.8 * size), folder);
      _YX_BODY* const body = ReadThreeFourSided(result, folder);
      ASSERT_NE(body, nullptr);
      const double area = 0.55 * across / 2 * size * size;
      EXPECT_NEAR(Area(Tessellated(List(yx_GetAllFaceInBody, body), 1e-4 * size, 10)), area, 0.01 * area);
    }
  }
}

/// A triangle on a plane, by its corners.
struct Triangle {
  const char* name;
  Vec3 corners[3];
};

void PrintTo(const Triangle& triangle, std::ostream* out) { *out << triangle.name; }

/// The angle in degrees between the two sides of a four-sided surface that leave each corner of its parameters.
std::vector<double> CornerAnglesOf(const _nf_surf& surface) {
  const nurbs::Interval u = surface.range(nurbs::kU), v = surface.range(nurbs::kV);
  std::vector<double> angles;
  for (const auto& [i, j] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
    const nurbs::SurfacePoint at = surface.Evaluate({u.At(i), v.At(j)}, 1);
    const Vec3 alongU = i == 0 ? at.du : -1.0 * at.du, alongV = j == 0 ? at.dv : -1.0 * at.dv;
    angles.push_back(std::acos(std::clamp(Dot(Normalized(alongU), Normalized(alongV)), -1.0, 1.0)) * 180 / kPi);
  }
  return angles;
}

// A triangle on a plane, with even and with uneven corners, is divided into three four-sided pieces that meet at a
// point inside, at about a third of a turn each where its corners are even. The pieces' fills take their corners
// from the loops: where a cut ran smoothly through that point, one piece had a flat corner there, its fill's two
// directions ran parallel, and the lines that later divided the piece cut slivers off next to it.
class IgaLayoutTriangle : public BrepTest, public testing::WithParamInterface<Triangle> {};

TEST_P(IgaLayoutTriangle, IsDividedIntoThreeFourSidedPiecesWithoutAFlatCorner) {
  const Triangle& triangle = GetParam();
  const ScratchFolder folder;
  const HostResult result =
      IgaOfPlaneFace(&m_body, {triangle.corners[0], triangle.corners[1], triangle.corners[2]}, "1.8", folder);
  _YX_BODY* const body = ReadThreeFourSided(result, folder);
  ASSERT_NE(body, nullptr);
  const Vec3 ab = triangle.corners[1] - triangle.corners[0], ac = triangle.corners[2] - triangle.corners[0];
  const double area = Length(Cross(ab, ac)) / 2;
  EXPECT_NEAR(Area(Tessellated(List(yx_GetAllFaceInBody, body), 1e-4, 10)), area, 0.01 * area);
  // The widest corner of an even piece is about 120 degrees, and of an uneven one wider; none comes near flat.
  for (_YX_FACE* face : List(yx_GetAllFaceInBody, body)) {
    const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(Folds(*surface));
    for (const double angle : CornerAnglesOf(*surface)) {
      EXPECT_GT(angle, 20);
      EXPECT_LT(angle, 160);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Triangles, IgaLayoutTriangle,
                         testing::Values(Triangle{"even", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.5 * std::sqrt(3.0), 0}}},
                                         Triangle{"right", {{0, 0, 0}, {0.8, 0, 0}, {0, 0.6, 0}}},
                                         Triangle{"obtuse", {{0, 0, 0}, {1, 0, 0}, {0.4, 0.4, 0}}}),
                         [](const testing::TestParamInfo<Triangle>& info) { return info.param.name; });

// A needle between two arcs of radius 20 whose centres lie 19.9 either side of its middle, 10 high: caps of two sides
// that meet at corners of 11.5 degrees. A cut across a cap would leave each piece a sliver with such a corner, whose
// fill all but folds there, so the caps stay whole and the body as it was.
using IgaLayoutNeedle = BrepTest;

TEST_F(IgaLayoutNeedle, ATwoSidedFaceWithSharpCornersIsLeftWhole) {
  constexpr double radius = 20, offset = 19.9, height = 10;
  LensPrismBody(radius, offset, height);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_divided"), 0);
  EXPECT_EQ(result.values.at("faces"), 4);
  EXPECT_EQ(result.values.at("faces_four_sided"), 2);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  // The needle is 0.2 wide at its middle, so the tessellation must be far finer than that.
  const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, body), 1e-5, 10);
  EXPECT_SOLID(mesh);
  const double segment = LensSegment(radius, offset);
  EXPECT_NEAR(Volume(mesh), 2 * segment * height, 2e-3 * 2 * segment * height);
}

// The layout itself leaves such a needle uncut, whose pieces it would otherwise keep as slivers at this width, and
// still cuts a lens whose corners are a little wider: of 16.2 degrees, where the needle's are 11.5.
TEST_F(IgaLayoutNeedle, OnlyALensWithCornersAboveTheSharpAngleIsCut) {
  struct Case {
    double offset;
    long divided;
  };
  for (const Case& c : {Case{19.9, 0}, Case{19.8, 2}}) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    LensPrismBody(20, c.offset, 10);
    ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
    const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 1, [] {});
    EXPECT_EQ(layout.dividedFaces, c.divided) << c.offset;
    EXPECT_EQ(layout.rejoinedFaces, 0) << c.offset;
    EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), static_cast<std::size_t>(4 + c.divided)) << c.offset;
  }
}

// A sliver of a plane between two four-sided faces, as faces fitted to a scan leave one: a line 4 long from A to B and
// back from B to A by way of a vertex V, 1.5 along and 0.2 below it, where the faces below meet. Its loop turns by 12
// degrees at V, so it has two sides, which meet at A and B at corners of 8 and 5 degrees: a needle, which the layout
// does not cut between the middles of its sides. Cut from V straight across to the line, it comes apart into two
// four-sided pieces, each with one of the sharp corners and the cut across from it, and the whole plate of 4 by 3 is
// four-sided, every fill without a fold. A needle without such a vertex stays whole (IgaLayoutNeedle).
using IgaLayoutSliverWithVertex = BrepTest;

TEST_F(IgaLayoutSliverWithVertex, ATwoSidedNeedleIsCutFromAVertexOfOneSideAcrossToTheOther) {
  _YX_VERTEX* const a = NewVertex({0, 0, 0});
  _YX_VERTEX* const v = NewVertex({1.5, -0.2, 0});
  _YX_VERTEX* const b = NewVertex({4, 0, 0});
  _YX_VERTEX* const c = NewVertex({0, -3, 0});
  _YX_VERTEX* const d = NewVertex({1.5, -3, 0});
  _YX_VERTEX* const e = NewVertex({4, -3, 0});
  _YX_EDGE* const av = NewLine(a, v);
  _YX_EDGE* const vb = NewLine(v, b);
  _YX_EDGE* const vd = NewLine(v, d);
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  _YX_FACE* const sliver = NewFace(plane, {{{av}, {vb}, {NewLine(b, a)}}});
  NewFace(plane, {{{NewLine(a, c)}, {NewLine(c, d)}, {vd, YX_DIR_AGAINST}, {av, YX_DIR_AGAINST}}});
  NewFace(plane, {{{vd}, {NewLine(d, e)}, {NewLine(e, b)}, {vb, YX_DIR_AGAINST}}});
  ASSERT_EQ(host::SideCount(sliver), 2);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", "1"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_divided"), 1);
  EXPECT_GE(result.values.at("faces"), 4);
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));
  EXPECT_LT(result.values.at("deviation_max"), 1e-6);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces faces = List(yx_GetAllFaceInBody, body);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(body, item), 0) << item;
  for (_YX_FACE* face : faces) {
    EXPECT_TRUE(host::IsFourSided(face)) << host::SideCount(face);
    const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(Folds(*surface));
  }
  // The sliver is 0.2 wide at V, so the tessellation must be finer than that.
  EXPECT_NEAR(Area(Tessellated(faces, 1e-4, 10)), 12, 1e-3);
}

// A face of two sides on a flat free-form patch, a line 4 long and a curve from its end that rises, swings out and
// comes back down to its start: the curve's middle lies on the way back, heading for the line's middle, so that a cut
// between the middles would run along the curve where it leaves it, and the face was left whole. It is cut between
// other points of its sides, into two four-sided pieces of its area.
using IgaLayoutBulge = BrepTest;

TEST_F(IgaLayoutBulge, ATwoSidedFaceWhoseMiddlesLieAlongOneSideIsCutBetweenOtherPoints) {
  const Vec3 start{0, 0, 0}, end{4, 0, 0}, rise{6.48, 11.66, 0}, swing{8.09, 7.47, 0};
  std::vector<Vec3> points;
  for (int k = 0; k <= 40; ++k) {
    const double t = k / 40.0, s = 1 - t;
    points.push_back(s * s * s * end + 3 * s * s * t * rise + 3 * s * t * t * swing + t * t * t * start);
  }
  _YX_VERTEX* const from = NewVertex(start);
  _YX_VERTEX* const to = NewVertex(end);
  const nurbs::Basis linear(2, {0, 0, 1, 1});
  std::vector<nurbs::Weighted> net;
  for (const double x : {-10.0, 20.0}) {
    for (const double y : {-10.0, 20.0}) net.push_back(nurbs::Weighted::From({x, y, 0}));
  }
  _YX_FACE* const face =
      NewFace(_nf_surf(linear, linear, net),
              {{{NewLine(from, to)}, {NewEdge(nurbs::Interpolate(points, nurbs::ChordParameters(points)), to, from)}}});
  ASSERT_EQ(host::SideCount(face), 2);
  const double area = Area(Tessellated({face}, 0.001, 5));
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 1, [] {});
  EXPECT_EQ(layout.dividedFaces, 1);
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  EXPECT_EQ(faces.size(), 2u);
  for (_YX_FACE* piece : faces) EXPECT_TRUE(host::IsFourSided(piece)) << host::SideCount(piece);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  EXPECT_NEAR(Area(Tessellated(faces, 0.001, 5)), area, 1e-4 * area);
}

// A face counts as divided only where all its pieces came out four-sided. Each division that the layout keeps says
// whether its pieces are, and those that say so are the faces it counts. The caps of a prism over a polygon of seven
// corners come out four-sided; those of a comb of nine teeth, one more than the cuts of a face reach, keep pieces of
// five sides or more and are not counted. Either way the pieces are the whole cap.
using IgaLayoutCount = BrepTest;

TEST_F(IgaLayoutCount, AFaceCountsAsDividedOnlyWhereEveryPieceIsFourSided) {
  struct Case {
    const char* name;
    std::vector<Vec3> outline;
    bool allFourSided;
  };
  const Case cases[] = {
      {"heptagon", {{0, 0, 0}, {60, 0, 0}, {60, 20, 0}, {20, 20, 0}, {25, 35, 0}, {10, 45, 0}, {-5, 35, 0}}, true},
      {"comb", CombOutline(9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    PrismBody(c.outline, 8);
    ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
    const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 2, [] {});
    ASSERT_FALSE(layout.divisions.empty());
    long fourSided = 0;
    for (const host::FourSidedLayout::Division& division : layout.divisions) {
      bool all = true;
      Faces pieces;
      for (const long index : division.pieces) {
        _YX_FACE* piece = nullptr;
        ASSERT_EQ(yx_ckfcid(index, &piece), 0);
        all = all && host::IsFourSided(piece);
        pieces.push_back(piece);
      }
      EXPECT_EQ(division.fourSided, all) << division.face;
      EXPECT_EQ(all, c.allFourSided) << division.face;
      const double area = PolygonArea(c.outline);
      EXPECT_NEAR(Area(Tessellated(pieces, 0.01, 10)), area, 1e-6 * area) << division.face;
      fourSided += all ? 1 : 0;
    }
    EXPECT_EQ(layout.dividedFaces, fourSided);
  }
}

// A wall 74 by 42 whose two lower corners are cut off by 0.6 and 0.9, as a scan's corner blends leave the walls of a
// box: six sides, two of them short. Each cut square to a short side or between the vertices that the cuts before it
// left brought a piece no nearer four sides, or only cut off a sliver of three, and the cuts ran out with a piece of
// five sides in the middle of the wall, which the layout kept. That piece is finished from a corner to a vertex of the
// side two on: every piece is four-sided, and together they are the wall.
using IgaLayoutFinish = BrepTest;

TEST_F(IgaLayoutFinish, APieceOfFiveSidesLeftWhereTheCutsRanOutIsFinished) {
  const std::vector<Vec3> wall = {{37.02, 50, 0}, {-37.02, 50, 0},  {-37.02, 8.28, 0},
                                  {-36.47, 8, 0}, {36.35, 7.99, 0}, {37.02, 8.51, 0}};
  yx_clrall();
  yx_addbdy(1, -1, -1, &m_body);
  NewFace(PlaneThrough({0, 29, 0}, {1, 0, 0}, {0, 1, 0}), {NewPolygon(wall)});
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 1.5, [] {});
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  EXPECT_GT(faces.size(), 2u);
  for (_YX_FACE* face : faces) EXPECT_TRUE(host::IsFourSided(face)) << host::SideCount(face);
  EXPECT_EQ(layout.dividedFaces, 1);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), PolygonArea(wall), 1e-6 * PolygonArea(wall));
}

// A box 74 by 74 and 42 high whose four lower corners are cut off by 0.6 along each edge, as a scan's corner blends
// leave a box: each wall has six sides, two of them short ones at its lower corners, and the bottom eight. The walls
// are divided in turn, and the cuts of some leave a short side facing a long one, which the short sides round the
// box, paired up through the corners, cannot balance. Such a wall was joined again and left with six sides; it comes
// apart into a strip along its lower side, between its two short sides, and the rest, both four-sided and balanced,
// and the box stays a closed solid of its volume.
using IgaLayoutStrip = BrepTest;

/// The corners and faces of a polyhedron, each face by the indices of its corners in loop order.
struct Polyhedron {
  std::vector<Vec3> corners;
  std::vector<std::vector<int>> faces;
};

/// A box `size` by `size` and `height` high whose four lower corners are cut off by `cut` along each edge: the corners
/// 3k and 3k + 1 on the bottom and 3k + 2 above corner k of the bottom square, the top's corners from 12 on, and the
/// bottom first among the faces, the top next, then each wall and the corner after it.
Polyhedron CutCornerPolyhedron(double size, double height, double cut) {
  const Vec3 base[4] = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
  Polyhedron box;
  for (int k = 0; k < 4; ++k) {
    box.corners.push_back(base[k] + cut * Normalized(base[(k + 1) % 4] - base[k]));
    box.corners.push_back(base[k] + cut * Normalized(base[(k + 3) % 4] - base[k]));
    box.corners.push_back(base[k] + Vec3{0, 0, cut});
  }
  for (const Vec3& corner : base) box.corners.push_back(corner + Vec3{0, 0, height});
  box.faces = {{1, 9, 10, 6, 7, 3, 4, 0}, {12, 13, 14, 15}};
  for (int k = 0; k < 4; ++k) {
    const int next = (k + 1) % 4;
    box.faces.push_back({3 * k, 3 * next + 1, 3 * next + 2, 12 + next, 12 + k, 3 * k + 2});
    box.faces.push_back({3 * k, 3 * k + 2, 3 * k + 1});
  }
  return box;
}

/// The cut-corner box (`CutCornerPolyhedron`) as a body; its bottom comes first.
Faces CutCornerBox(double size, double height, double cut) {
  const Polyhedron box = CutCornerPolyhedron(size, height, cut);
  return PolyhedronBody(box.corners, box.faces);
}

TEST_F(IgaLayoutStrip, AWallWhoseCutsCannotBeBalancedIsDividedIntoAStripAlongItsShortSides) {
  constexpr double size = 74, height = 42, cut = 0.6;
  // The width that the host takes by default, an eightieth of the diagonal.
  const double width = std::sqrt(2 * size * size + height * height) / 80;
  CutCornerBox(size, height, cut);
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, width, [] {});

  // A strip: four-sided, between the wall's lower side and the chord, 0.6 above it, between its short sides.
  const double stripArea = (size - 2 * cut + size) / 2 * cut;
  const auto isStrip = [&](long index) {
    _YX_FACE* face = nullptr;
    return yx_ckfcid(index, &face) == 0 && face && host::IsFourSided(face) &&
           std::abs(Area(Tessellated({face}, 0.01, 10)) - stripArea) < 1e-6 * stripArea;
  };
  long strips = 0;
  for (const host::FourSidedLayout::Division& division : layout.divisions) {
    if (division.pieces.size() == 2 && std::ranges::any_of(division.pieces, isStrip)) {
      ++strips;
      EXPECT_TRUE(division.fourSided);
    }
  }
  EXPECT_GE(strips, 1);
  const Faces after = List(yx_GetAllFaceInBody, m_body);
  // One wall is left as it was, where the bottom and two walls were before faces of eight sides came apart into strips.
  EXPECT_LE(std::ranges::count_if(after, [](_YX_FACE* face) { return !host::IsFourSided(face); }), 1);
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP})
    EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  const Shape mesh = Tessellated(after, 0.01, 10);
  EXPECT_SOLID(mesh);
  const double volume = size * size * height - 4 * cut * cut * cut / 6;
  EXPECT_NEAR(Volume(mesh), volume, 1e-6 * volume);
}

// A box whose lower corners are cut off as above. Its bottom has eight sides, four of them short ones at the cut
// corners, and its cuts from corner to corner leave pieces with a short side facing a long one, which the walls round
// it cannot balance: it was left as it was. It comes apart into a strip along one side between two short sides, and
// the rest, six-sided, into a strip along the side across and the rest, every piece four-sided, and the box stays a
// closed solid of its volume.
TEST_F(IgaLayoutStrip, ABoxPlaneOfEightSidesComesApartIntoStrips) {
  constexpr double size = 74, height = 42, cut = 0.6;
  const double width = std::sqrt(2 * size * size + height * height) / 80;
  const long bottom = ElementIndex(CutCornerBox(size, height, cut).front());
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, width, [] {});

  const auto division = std::ranges::find(layout.divisions, bottom, &host::FourSidedLayout::Division::face);
  ASSERT_NE(division, layout.divisions.end());
  EXPECT_TRUE(division->fourSided);
  EXPECT_EQ(division->pieces.size(), 3u);
  // Two strips between the bottom's sides and chords 0.6 inside them, and the square between the chords.
  const double stripArea = (size - 2 * cut + size) / 2 * cut;
  long strips = 0;
  double area = 0;
  for (const long index : division->pieces) {
    _YX_FACE* face = nullptr;
    ASSERT_EQ(yx_ckfcid(index, &face), 0);
    EXPECT_TRUE(host::IsFourSided(face)) << host::SideCount(face);
    const double pieceArea = Area(Tessellated({face}, 0.01, 10));
    if (std::abs(pieceArea - stripArea) < 1e-6 * stripArea) ++strips;
    area += pieceArea;
  }
  EXPECT_EQ(strips, 2);
  const double bottomArea = size * size - 4 * cut * cut / 2;
  EXPECT_NEAR(area, bottomArea, 1e-6 * bottomArea);
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP})
    EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, m_body), 0.01, 10);
  EXPECT_SOLID(mesh);
  const double volume = size * size * height - 4 * cut * cut * cut / 6;
  EXPECT_NEAR(Volume(mesh), volume, 1e-6 * volume);
}

// A star of six points on a plane: its corners lie 10 from its middle, a sixth of a turn apart, and each side is an arc
// of radius 11.8 that bends in towards the middle, so that the face takes 70 degrees at each corner. No cut running on
// along a corner's edges or square to one enters the face, and its sides have no vertex inside them for a chord or a
// cut from a corner to end at: no cut is found, and the face was left with six sides. It comes apart into a strip and
// the rest along a chord between two opposite points, each four-sided and of half the star's area.
TEST_F(IgaLayoutStrip, AFaceOfSixSidesThatNoCutEntersComesApartIntoAStrip) {
  constexpr double reach = 10, bend = 25 * kPi / 180;
  const double radius = reach / 2 / std::sin(bend);
  std::vector<_YX_VERTEX*> corners;
  std::vector<Vec3> at;
  for (int k = 0; k < 6; ++k) {
    at.push_back({reach * std::cos(k * kPi / 3), reach * std::sin(k * kPi / 3), 0});
    corners.push_back(NewVertex(at.back()));
  }
  Sides loop;
  for (int k = 0; k < 6; ++k) {
    // The arc's centre lies outside the side's chord, and the arc runs from the next corner back to this one.
    const Vec3 outward{std::cos((2 * k + 1) * kPi / 6), std::sin((2 * k + 1) * kPi / 6), 0};
    const Vec3 centre = 0.5 * (at[k] + at[(k + 1) % 6]) + radius * std::cos(bend) * outward;
    const double middle = std::atan2(-outward[1], -outward[0]);
    const _nw_curv arc = nurbs::Arc(centre, {1, 0, 0}, {0, 1, 0}, radius, {middle - bend, middle + bend});
    loop.push_back({NewEdge(arc, corners[(k + 1) % 6], corners[k]), YX_DIR_AGAINST});
  }
  _YX_FACE* const star = NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}, 20), {loop});
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  ASSERT_EQ(host::SideCount(star), 6);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 1, [] {});

  ASSERT_EQ(layout.divisions.size(), 1u);
  EXPECT_TRUE(layout.divisions.front().fourSided);
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  EXPECT_EQ(faces.size(), 2u);
  for (_YX_FACE* face : faces) EXPECT_TRUE(host::IsFourSided(face)) << host::SideCount(face);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  const double area = PolygonArea(at) - 6 * radius * radius / 2 * (2 * bend - std::sin(2 * bend));
  for (_YX_FACE* face : faces)
    EXPECT_NEAR(Area(Tessellated({face}, 0.01, 10)), area / 2, 1e-3 * area) << ElementIndex(face);
}

// The L of the first caps above, whose top lies on a flat free-form patch that stops 0.3 short of its long outer side,
// as a surface fitted to a scan may stop short of the edges of its face. The shortest cut, on from the reflex corner,
// ends where the patch does, 0.3 from that side: the division makes no piece of it, and the top was left with six
// sides. It is passed over, and the next cut divides the top into four-sided pieces of a closed solid of the L's
// volume.
using IgaLayoutCuts = BrepTest;

TEST_F(IgaLayoutCuts, ACutThatTheDivisionDoesNotMakeIsPassedOver) {
  constexpr double kShort = 0.3;
  const Faces faces = kLPlate.make();
  const nurbs::Basis linear(2, {0, 0, 1, 1});
  std::vector<nurbs::Weighted> net;
  for (const double x : {kShort, 41.0}) {
    for (const double y : {-1.0, 31.0}) net.push_back(nurbs::Weighted::From({x, y, 8}));
  }
  const _nf_surf patch(linear, linear, net);
  ASSERT_EQ(yx_ReplaceFaceBaseSurface(faces[1], &patch), 0);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));
  EXPECT_EQ(result.values.at("faces_divided"), 2);
  // The pieces along that side are filled up to their edges, which lie that far from the patch.
  EXPECT_LT(result.values.at("deviation_max"), kShort + 0.01);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces pieces = List(yx_GetAllFaceInBody, body);
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) {
    EXPECT_EQ(CountErrors(body, item), 0) << item;
  }
  const Shape mesh = Tessellated(pieces, 0.01, 10);
  EXPECT_SOLID(mesh);
  EXPECT_NEAR(Volume(mesh), kLPlate.volume, 2e-3 * kLPlate.volume);
  EXPECT_NEAR(Area(mesh), kLPlate.area, 2e-3 * kLPlate.area);
}

// The layout of the flange polls before each face of each of its rounds and before the shape of each hole of a cap
// that it divides, which on a large part takes a good part of a second. A poll that throws, at the first, a middle or
// the last, stops the layout there and leaves a closed solid of the flange's volume, its faces cut or whole.
using IgaLayoutPolls = BrepTest;

TEST_F(IgaLayoutPolls, AStopAtAnyPollLeavesTheSameSolid) {
  struct Stopped {};
  const auto layOut = [&](long stopAt) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    FlangeBody(30, 8, 19, 3, 6, 8);
    EXPECT_EQ(yx_SetCurrentBody(m_body), 0);
    EXPECT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
    long polls = 0;
    try {
      const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 2, [&] {
        if (polls++ == stopAt) throw Stopped();
      });
      EXPECT_GT(layout.dividedFaces, 0);
    } catch (const Stopped&) {
      EXPECT_EQ(polls, stopAt + 1);
    }
    return polls;
  };
  // The ten faces in each of the three rounds, and the seven holes of both caps twice: as the cap is first looked at
  // and as its holes are parted.
  const long polls = layOut(-1);
  EXPECT_GE(polls, 3 * 10 + 2 * 2 * 7);
  for (const long stopAt : {0L, polls / 2, polls - 1}) {
    SCOPED_TRACE(stopAt);
    EXPECT_EQ(layOut(stopAt), stopAt + 1);
    for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_VERTEX_GAP}) {
      EXPECT_EQ(CountErrors(m_body, item), 0) << item;
    }
    const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, m_body), 0.01, 10);
    EXPECT_SOLID(mesh);
    EXPECT_NEAR(Volume(mesh), kFlangeCap * 8, 2e-3 * kFlangeCap * 8);
  }
}

/// A cup of radius 20 and height 10 with a round pocket of 10 in its middle, 5 deep, and where the seam of the
/// pocket's wall lies.
struct Cup {
  const char* name;
  double pocketSeamDegrees;
  /// Whether the top comes in four sectors, else it is a ring round the pocket.
  bool topInSectors;
  /// The faces that are left whole, and so not four-sided: the ring, or one disc.
  int leftWhole;
  /// The most faces that the body may end with.
  double mostFaces;
};

void PrintTo(const Cup& cup, std::ostream* out) { *out << cup.name; }

/// Reads the body of a cup of radius `radius` and height `height` with a pocket of `pocket`, `depth` deep, from the
/// file, expects it to close a solid of the cup's volume and area without free edges, open loops or edges off their
/// vertices, and returns its faces.
Faces ExpectCup(const std::string& file, double radius, double height, double pocket, double depth) {
  yx_clrall();
  _YX_BODY* body = nullptr;
  EXPECT_EQ(yx_ReadEntitiesFromWNF(file.c_str(), &body), 0);
  if (!body) return {};
  const Faces faces = List(yx_GetAllFaceInBody, body);
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_EDGE_VERTEX_GAP}) {
    EXPECT_EQ(CountErrors(body, item), 0) << item;
  }
  const Shape mesh = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(mesh);
  const double volume = kPi * (radius * radius * height - pocket * pocket * depth);
  const double area = kPi * (2 * radius * radius + 2 * radius * height + 2 * pocket * depth);
  EXPECT_NEAR(Volume(mesh), volume, 2e-3 * volume);
  EXPECT_NEAR(Area(mesh), area, 2e-3 * area);
  return faces;
}

class IgaRingSpread : public BrepTest, public testing::WithParamInterface<Cup> {};

// The top of a cup is a ring round its pocket, and the bottom and the pocket's floor are discs, each divided about a
// square. The cuts of the ring carry the lines from the ends of the discs' cuts from the outer wall to the pocket's
// and back: where both walls have their seams at the same angle, the lines meet again where they started; where the
// pocket's seam lies elsewhere, they would come back at other segments every time round and grow into a grid of
// nearly every segment both ways, over a thousand faces. That ring is left whole instead. So are the lines of a top
// in four-sided sectors carried round, where no face with holes is cut, and one disc is left whole.
TEST_P(IgaRingSpread, ARingIsCutOnlyWhereItsLinesDoNotSpreadOverTheBody) {
  constexpr double radius = 20, height = 10, pocket = 10, depth = 5;
  const std::vector<double> sectors = {0, kPi / 2, kPi, 1.5 * kPi};
  CupBody(radius, height, {}, pocket, depth, {0}, {GetParam().pocketSeamDegrees * kPi / 180},
          GetParam().topInSectors ? sectors : std::vector<double>{});
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_unbalanced"), 0);
  // The ring in four pieces and each disc in five, each wall divided where those meet it, and the pieces of the
  // pocket's floor where the ring's lines meet them: some fifty faces, 69 with the top in sectors and a disc whole,
  // where lines that spread make over a thousand.
  EXPECT_LE(result.values.at("faces"), GetParam().mostFaces);
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces") - GetParam().leftWhole);
  EXPECT_LT(result.values.at("deviation_max"), 0.01);

  const Faces faces = ExpectCup(folder / "out.step", radius, height, pocket, depth);
  const std::size_t holed = static_cast<std::size_t>(
      std::ranges::count_if(faces, [](_YX_FACE* face) { return List(yx_GetFaceAllLoop, face).size() == 2; }));
  EXPECT_EQ(holed, GetParam().topInSectors ? 0 : static_cast<std::size_t>(GetParam().leftWhole));
}

INSTANTIATE_TEST_SUITE_P(Cups, IgaRingSpread,
                         testing::Values(Cup{"seams_in_line", 0, false, 0, 60},
                                         Cup{"pocket_seam_turned", 340, false, 1, 60},
                                         Cup{"top_in_sectors", 0, true, 0, 60},
                                         Cup{"top_in_sectors_pocket_seam_turned", 340, true, 1, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

using IgaSpreadInProportion = BrepTest;

// The cup with its top in four sectors, as the job reads it from a STEP file, at a width of 0.9. Its bottom is divided
// about a square whose cuts meet the rim at 45 degrees either side of the wall's seam, so that the wall's lower side
// has an arc of an eighth at either end and three quarters between, against four quarters above. The eighths start
// with 17 segments and the quarters with 35: the lower side is one short. Balanced by the longest segments, an eighth
// takes it, and the points of the lower side at 45 degrees no longer lie halfway between those above: the lines from
// them come back at other segments round the wall and the discs, and would cut the 16 faces into 3,150 pieces, so the
// bottom was joined again and left whole, 58 faces of which 57 four-sided. Balanced in proportion, a quarter takes it,
// as the eighths read back a little shorter than half a quarter, and then every quarter and both eighths gain one:
// the lines close, and every face is four-sided.
TEST_F(IgaSpreadInProportion, CountsInProportionAreTakenWhereTheLinesOfTheOthersRunOnRoundTheBody) {
  constexpr double radius = 20, height = 10, pocket = 10, depth = 5, width = 0.9;
  CupBody(radius, height, {}, pocket, depth, {0}, {0}, {0, kPi / 2, kPi, 1.5 * kPi});
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", std::to_string(width)});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_unbalanced"), 0);
  EXPECT_EQ(result.values.at("faces_divided"), 2);
  EXPECT_LE(result.values.at("faces"), 48);
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));
  EXPECT_LT(result.values.at("deviation_max"), 0.01);
  EXPECT_EQ(ExpectCup(folder / "out.step", radius, height, pocket, depth).size(), result.values.at("faces"));

  // The same body laid out step by step keeps both discs divided, and the preparation's balance in proportion cuts the
  // faces into a quarter of the pieces at most that the other balance does, which cuts them into more than four
  // times their number.
  yx_clrall();
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "in.step").c_str(), &m_body), 0);
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, width, [] {});
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  EXPECT_EQ(host::JoinSpreadingCuts(m_body, width, layout, [] {}), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const Faces laidOut = List(yx_GetAllFaceInBody, m_body);
  ASSERT_EQ(std::ranges::count_if(laidOut, host::IsFourSided), static_cast<long>(laidOut.size()));
  double pieces[2] = {};
  for (const bool inProportion : {false, true}) {
    IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
    record.dPatchWidth = width;
    record.bLeastBalanceWhereRefused = true;
    record.bProportionWhereLinesRunOn = inProportion;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(m_body, &record), 0);
    EXPECT_TRUE(record.mapErrorFaces[ElementIndex(m_body)].empty());
    IgaReplace4SidedFaceSurface::FaceSides sides;
    pieces[inProportion] = IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks(
        record.mapFaces[ElementIndex(m_body)], record.mapNumSeg[ElementIndex(m_body)], sides);
  }
  EXPECT_GT(pieces[0], 4.0 * static_cast<double>(laidOut.size()));
  EXPECT_LE(4 * pieces[1], pieces[0]);
  EXPECT_LE(pieces[1], 48);
}

using IgaSpreadPastUnbalanced = BrepTest;

// The cup whose pocket's seam lies elsewhere, and beside it in the same body a prism over a quadrilateral whose top
// side is 0.015 long against a bottom of 4: too short for as many segments as the bottom takes, so its caps cannot be
// balanced. No line reaches the prism, and those of the cup's cuts spread round the cup as they do without it, so its
// ring is left whole as there. Where some face could not be balanced, no cut used to be weighed at all, and the body
// ended with 1,327 faces.
TEST_F(IgaSpreadPastUnbalanced, ACutWhoseLinesSpreadIsJoinedAgainWhereSomeFaceCannotBeBalanced) {
  constexpr double radius = 20, height = 10, pocket = 10, depth = 5;
  CupBody(radius, height, {}, pocket, depth, {0}, {340 * kPi / 180});
  PolyhedronBody({{25, 0, 0},
                  {29, 0, 0},
                  {27.0075, 3, 0},
                  {26.9925, 3, 0},
                  {25, 0, 3},
                  {29, 0, 3},
                  {27.0075, 3, 3},
                  {26.9925, 3, 3}},
                 {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", "0.72"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_unbalanced"), 2);
  EXPECT_LE(result.values.at("faces"), 60 + 6);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces faces = List(yx_GetAllFaceInBody, body);
  EXPECT_EQ(std::ranges::count_if(faces, [](_YX_FACE* face) { return List(yx_GetFaceAllLoop, face).size() == 2; }), 1);
}

// The cup whose pocket's seam is turned, laid out as the job does, its ring on a plane divided. The lines of the ring's
// cuts spread, and it is joined again; marked as a face that ran round its surface, which no patch holds whole, it
// keeps its four-sided pieces.
using IgaSpreadRoundSeam = BrepTest;

TEST_F(IgaSpreadRoundSeam, ACutOfAFaceRoundItsSurfaceIsNotJoinedAgainForItsSpread) {
  for (const bool roundSeam : {false, true}) {
    SCOPED_TRACE(roundSeam);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    CupBody(20, 10, {}, 10, 5, {0}, {340 * kPi / 180});
    ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
    host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 0.5, [] {});
    ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
    // Only the walls lie on surfaces that close on themselves, and they are four-sided already.
    ASSERT_FALSE(layout.divisions.empty());
    for (host::FourSidedLayout::Division& division : layout.divisions) {
      EXPECT_FALSE(division.reachesSeam) << division.face;
      division.reachesSeam = roundSeam;
    }
    const long joined = host::JoinSpreadingCuts(m_body, 0.5, layout, [] {});
    const Faces faces = List(yx_GetAllFaceInBody, m_body);
    const auto fourSided = std::ranges::count_if(faces, host::IsFourSided);
    if (roundSeam) {
      EXPECT_EQ(joined, 0);
      EXPECT_EQ(fourSided, static_cast<long>(faces.size()));
    } else {
      EXPECT_GE(joined, 1);
      EXPECT_LT(fourSided, static_cast<long>(faces.size()));
    }
  }
}

// A flat ring of four faces round a square hole whose segment counts, balanced face by face, run away round it (see
// `TwistedRingBody`), its bottom and right faces laid out as the pieces of one face. The breaks of those counts would
// cut the bottom face into more pieces than the division at T-joints takes, and the preparation then takes the counts
// that add the fewest segments. Measured with those, the body ends with 581 faces divided against 167 with the two
// pieces whole, within the bound, and the pieces are kept; measured with the counts that run away, they seemed to
// spread lines over 19,985 faces, and were joined again.
using IgaSpreadLeastBalance = BrepTest;

TEST_F(IgaSpreadLeastBalance, PiecesAreJudgedByTheCountsThatThePreparationBalances) {
  const TwistedRingFaces ring = TwistedRingBody();
  // Beside it, a prism over a polygon of 160 corners, whose walls and caps the cuts' lines never reach: the spread is
  // judged against a body of some size, as the ring would be a small part of one.
  std::vector<Vec3> corners;
  for (int k = 0; k < 160; ++k) {
    const double angle = 2 * kPi * k / 160;
    corners.push_back({1000 + 100 * std::cos(angle), 100 * std::sin(angle), 0});
  }
  PrismBody(corners, 10);
  _YX_FACE* const bottom = ring.faces[0];
  _YX_FACE* const right = ring.faces[1];
  host::FourSidedLayout layout;
  layout.divisions.push_back({ElementIndex(bottom), {ElementIndex(bottom), ElementIndex(right)}, true});
  layout.origins = {{ElementIndex(right), ElementIndex(bottom)}};

  EXPECT_EQ(host::JoinSpreadingCuts(m_body, 5, layout, [] {}), 0);
  EXPECT_EQ(layout.rejoinedFaces, 0);
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  EXPECT_EQ(faces.size(), 4u + 162);
  EXPECT_EQ(std::ranges::count_if(faces, host::IsFourSided), 4 + 160);
}

// A square of 4 in the plane z = 0 cut from its corner (0, 0) to a point of its top side, the way the layout leaves its
// pieces: a four-sided piece whose top side is `top` long and a three-sided one. A top of 0.015 against a bottom of
// 4 is too short for as many segments as the bottom takes, so that piece cannot be balanced; the square whole can.
using IgaJoinUnbalanced = BrepTest;

TEST_F(IgaJoinUnbalanced, ACutIsJoinedAgainWhereItsPiecesLeaveAFaceThatCannotBeBalancedAndTheFaceWholeDoesNot) {
  struct Case {
    double top;
    long joined;
  };
  for (const Case& c : {Case{0.015, 1}, Case{1.0, 0}}) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    _YX_VERTEX* const corners[] = {NewVertex({0, 0, 0}), NewVertex({4, 0, 0}), NewVertex({4, 4, 0}),
                                   NewVertex({4 - c.top, 4, 0}), NewVertex({0, 4, 0})};
    _YX_EDGE* const cut = NewLine(corners[3], corners[0]);
    const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10);
    _YX_FACE* const piece = NewFace(plane, {{{NewLine(corners[0], corners[1])},
                                             {NewLine(corners[1], corners[2])},
                                             {NewLine(corners[2], corners[3])},
                                             {cut}}});
    _YX_FACE* const rest =
        NewFace(plane, {{{cut, YX_DIR_AGAINST}, {NewLine(corners[3], corners[4])}, {NewLine(corners[4], corners[0])}}});
    ASSERT_EQ(host::SideCount(piece), 4) << c.top;
    host::FourSidedLayout layout;
    layout.divisions.push_back({ElementIndex(piece), {ElementIndex(piece), ElementIndex(rest)}, false});
    layout.origins = {{ElementIndex(rest), ElementIndex(piece)}};

    EXPECT_EQ(host::JoinSpreadingCuts(m_body, 1.0, layout, [] {}), c.joined) << c.top;
    EXPECT_EQ(layout.rejoinedFaces, c.joined) << c.top;
    const Faces faces = List(yx_GetAllFaceInBody, m_body);
    ASSERT_EQ(faces.size(), static_cast<std::size_t>(2 - c.joined)) << c.top;
    if (c.joined) {
      EXPECT_EQ(host::SideCount(faces.front()), 4) << c.top;
    }
  }
}

// The same cut square, where the division had marked the point of the top side where the cut ends as a corner of its
// own, as a strip along a side of a face of five sides does: joined again, the square takes the mark away and has its
// four sides and its area, where the mark stayed and the square whole had five.
TEST_F(IgaJoinUnbalanced, AFaceJoinedAgainLosesTheCornerThatItsDivisionMarked) {
  constexpr double top = 0.015;
  _YX_VERTEX* const corners[] = {NewVertex({0, 0, 0}), NewVertex({4, 0, 0}), NewVertex({4, 4, 0}),
                                 NewVertex({4 - top, 4, 0}), NewVertex({0, 4, 0})};
  _YX_EDGE* const cut = NewLine(corners[3], corners[0]);
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10);
  _YX_FACE* const piece = NewFace(plane, {{{NewLine(corners[0], corners[1])},
                                           {NewLine(corners[1], corners[2])},
                                           {NewLine(corners[2], corners[3])},
                                           {cut}}});
  _YX_FACE* const rest =
      NewFace(plane, {{{cut, YX_DIR_AGAINST}, {NewLine(corners[3], corners[4])}, {NewLine(corners[4], corners[0])}}});
  ZarGeomUtil::SetVertexSeparateFlag(corners[3], true);
  host::FourSidedLayout layout;
  layout.divisions.push_back(
      {ElementIndex(piece), {ElementIndex(piece), ElementIndex(rest)}, true, false, ElementIndex(corners[3])});
  layout.origins = {{ElementIndex(rest), ElementIndex(piece)}};

  EXPECT_EQ(host::JoinSpreadingCuts(m_body, 1.0, layout, [] {}), 1);
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_FALSE(ZarGeomUtil::GetVertexSeparateFlag(corners[3]));
  EXPECT_EQ(host::SideCount(faces.front()), 4);
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), 16, 1e-6 * 16);
}

// A plate shaped as a keyhole, 5 thick: a hub of radius 10 round a bore of 4, and an arm 8 wide and 40 long with a
// pointed end. Its caps have five sides, one of them the hub's arc of over 300 degrees. A cut that leaves a four-sided
// piece with that side gives it a fill that folds over itself and over the bore, which the piece keeps: then the cap
// is left whole. Either way the solid keeps its area and volume.
using IgaLayoutFold = BrepTest;

TEST_F(IgaLayoutFold, ACutThatLeavesAPieceWrappedRoundAHubIsJoinedAgain) {
  const double halfWidth = 4, radius = 10, bore = 4, height = 5;
  const double meets = std::asin(halfWidth / radius), foot = radius * std::cos(meets);
  const std::vector<ProfileCurve> profile = {
      {nurbs::Line({foot, -halfWidth, 0}, {40, -halfWidth, 0})},
      {nurbs::Line({40, -halfWidth, 0}, {44, 0, 0})},
      {nurbs::Line({44, 0, 0}, {40, halfWidth, 0})},
      {nurbs::Line({40, halfWidth, 0}, {foot, halfWidth, 0})},
      {nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, radius, {meets, 2 * kPi - meets}), Vec3{}},
  };
  ProfilePrismBody(profile, height, {}, bore);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_LT(result.values.at("deviation_max"), 0.01);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, body), 0.01, 10);
  EXPECT_SOLID(mesh);
  const double segment = radius * radius / 2 * (2 * meets - std::sin(2 * meets));
  const double cap = (40 - foot) * 2 * halfWidth + 4 * halfWidth + kPi * (radius * radius - bore * bore) - segment;
  const double around = 2 * (40 - foot) + 2 * std::hypot(4.0, halfWidth) + radius * (2 * kPi - 2 * meets);
  EXPECT_NEAR(Volume(mesh), cap * height, 2e-3 * cap * height);
  EXPECT_NEAR(Area(mesh), 2 * cap + (around + 2 * kPi * bore) * height, 2e-3 * cap);
}

// A prism 10 high over a polygon whose first side bends by under 6 degrees at (20, 0) and whose two sides after it run
// on through a corner of the walls each: its caps read as three-sided, and that bend is marked as their fourth corner.
// The joints of the split walls are carried across each cap as lines of its new surface, which is cut along them, and
// by that nearly flat corner the lines meet the cap's sides so obliquely that a piece's sides run on within the angle
// that parts sides, and its loop reads as three. Such a piece has four edges, one along each side of a surface of its
// own: it is four-sided, and the job counts it so.
using IgaFlatCorner = BrepTest;

TEST_F(IgaFlatCorner, APieceCutAlongItsSurfacesLinesIsFourSidedThoughItsLoopReadsAsFewer) {
  const std::vector<Vec3> corners = {{0, 0, 0}, {20, 0, 0}, {40, 2, 0}, {28, 7.4, 0}, {0, 20, 0}, {0, 15, 0}};
  constexpr double height = 10, cap = 420;
  PrismBody(corners, height);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step", "--width", "3"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_GT(result.values.at("corners_marked"), 0);
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
  const Faces faces = List(yx_GetAllFaceInBody, body);
  long readAsFewer = 0;
  for (_YX_FACE* face : faces) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
    ASSERT_EQ(loops.size(), 1u);
    std::vector<ZarEdgeSequence> sides;
    ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(loops.front(), &sides), 0);
    if (sides.size() == 4) continue;
    ++readAsFewer;
    // The corners of its surface are the vertices of its loop, one each.
    const std::vector<_YX_EDGE*> edges = List(yx_GetLoopAllEdge, loops.front());
    ASSERT_EQ(edges.size(), 4u);
    const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
    ASSERT_NE(surface, nullptr);
    const nurbs::Interval u = surface->range(nurbs::kU), v = surface->range(nurbs::kV);
    for (const Vec2& uv :
         {Vec2{u.first, v.first}, Vec2{u.last, v.first}, Vec2{u.first, v.last}, Vec2{u.last, v.last}}) {
      const Vec3 at = surface->PointAt(uv);
      double nearest = HUGE_VAL;
      for (_YX_EDGE* edge : edges) {
        _YX_VERTEX *start = nullptr, *end = nullptr;
        yx_GetEdgeVertices(edge, &start, &end);
        for (_YX_VERTEX* vertex : {start, end}) {
          Vec3 point{};
          if (yx_GetVertexGeometry(vertex, point) == 0) nearest = std::min(nearest, Distance(point, at));
        }
      }
      EXPECT_LT(nearest, 1e-6) << Get(yx_getidx, face);
    }
  }
  EXPECT_GT(readAsFewer, 0);
  const Shape mesh = Tessellated(faces, 0.01, 10);
  EXPECT_SOLID(mesh);
  double around = 0;
  for (std::size_t k = 0; k < corners.size(); ++k) around += Distance(corners[k], corners[(k + 1) % corners.size()]);
  EXPECT_NEAR(Volume(mesh), cap * height, 2e-3 * cap * height);
  EXPECT_NEAR(Area(mesh), 2 * cap + around * height, 2e-3 * cap);
}

// Beside the faces whose outer loop has four sides, the count takes only a face that is its whole surface with an
// edge along each of the surface's four sides. A plane patch over (0, 0), (10, 0), (30, 1) and (0, 10) bends by under
// 3 degrees at (10, 0), so that its loop reads as three sides; the same patch with a hole, a triangle inside a plane
// and a patch whose fourth side is one point read as three too, and are not four-sided.
struct FourSidedCase {
  const char* name;
  std::function<_YX_FACE*()> make;
  bool fourSided;
};

void PrintTo(const FourSidedCase& face, std::ostream* out) { *out << face.name; }

/// A plane patch of degree 1 with its corners at (u, v) = (0, 0), (1, 0), (1, 1) and (0, 1) in turn.
_nf_surf st_Patch(const Vec3& corner00, const Vec3& corner10, const Vec3& corner11, const Vec3& corner01) {
  const nurbs::Basis linear(2, {0, 0, 1, 1});
  std::vector<nurbs::Weighted> points;
  for (const Vec3& corner : {corner00, corner01, corner10, corner11}) points.push_back(nurbs::Weighted::From(corner));
  return _nf_surf(linear, linear, std::move(points));
}

const Vec3 kFlat00{0, 0, 0}, kFlat10{10, 0, 0}, kFlat11{30, 1, 0}, kFlat01{0, 10, 0};

const FourSidedCase kFourSidedCases[] = {
    {"whole_patch_with_a_flat_corner",
     [] {
       return NewFace(st_Patch(kFlat00, kFlat10, kFlat11, kFlat01), {NewPolygon({kFlat00, kFlat10, kFlat11, kFlat01})});
     },
     true},
    {"the_same_with_a_hole",
     [] {
       return NewFace(st_Patch(kFlat00, kFlat10, kFlat11, kFlat01),
                      {NewPolygon({kFlat00, kFlat10, kFlat11, kFlat01}),
                       NewPolygon({{5, 2, 0}, {5, 4, 0}, {7, 4, 0}, {7, 2, 0}})});
     },
     false},
    {"triangle_inside_a_plane",
     [] {
       return NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})});
     },
     false},
    {"whole_patch_with_a_side_that_is_a_point",
     [] {
       const Vec3 apex{5, 8, 0};
       return NewFace(st_Patch(kFlat00, kFlat10, apex, apex), {NewPolygon({kFlat00, kFlat10, apex})});
     },
     false},
};

class IgaFourSidedCount : public BrepTest, public testing::WithParamInterface<FourSidedCase> {};

TEST_P(IgaFourSidedCount, OnlyAWholeSurfaceWithAnEdgeAlongEachSideCountsBesidesFourSidedLoops) {
  _YX_FACE* face = GetParam().make();
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(host::SideCount(face), 3);
  EXPECT_EQ(host::IsFourSided(face), GetParam().fourSided);
}

INSTANTIATE_TEST_SUITE_P(Faces, IgaFourSidedCount, testing::ValuesIn(kFourSidedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plate of 40 by 40 and 10 thick with a hole of 8 through it, whole and without its top, whose rim and the hole's
// upper circle are then free edges. The job prepares either and reports done; its last lines say whether the result
// is open, whether loops cross and how far edges stray from the faces that they bound, as the file written has them,
// and how open the body was before.
using IgaReport = BrepTest;

TEST_F(IgaReport, SaysHowOpenTheResultIsAndWhetherItsLoopsCross) {
  for (const bool withTop : {true, false}) {
    SCOPED_TRACE(withTop ? "whole" : "without its top");
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    const Faces faces = BoxBody({40, 40, 10}, 8);
    if (!withTop) {
      ASSERT_EQ(yx_delfac(0, faces[1]), 0);
    }
    const ScratchFolder folder;
    _YX_BODY* const bodies[] = {m_body};
    ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

    const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.values.at("free_edges_before"), withTop ? 0 : 5);

    yx_clrall();
    _YX_BODY* body = nullptr;
    ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "out.step").c_str(), &body), 0);
    const long freeEdges = CountErrors(body, YX_CHECK_FREE_EDGE);
    EXPECT_EQ(freeEdges == 0, withTop);
    EXPECT_EQ(result.values.at("free_edges"), freeEdges);
    EXPECT_EQ(result.values.at("loops_crossed"), CountErrors(body, YX_CHECK_CROSSED_LOOP));
    EXPECT_EQ(result.values.at("faces_invalid"), 0);
    EXPECT_EQ(result.values.at("loops_open"), CountErrors(body, YX_CHECK_OPEN_LOOP));
    EXPECT_LT(result.values.at("loop_gap_max"), 1e-4);
    const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, body), 0.01, 10);
    const double top = 1600 - 64 * kPi;
    EXPECT_NEAR(Area(mesh), (withTop ? 2 : 1) * top + 4 * 40 * 10 + 2 * kPi * 8 * 10, 2e-3 * top);
  }
}

// A box whose top face leaves out the second half of an edge that it shares with a side, as a model file of a
// body whose faces were stitched wrongly may come: its loop does not close, the half has the side alone for its face,
// and the first step of the preparation, which joins the two halves, cannot. The job fails, and says why.
TEST_F(IgaReport, SaysThatALoopDoesNotCloseWhereTheJoiningOfEdgesStopsThere) {
  const Faces faces = BoxBody({40, 40, 10});
  _YX_EDGE* shared = List(yx_CollectAllEdgeInFace, faces[1])[0];
  _YX_EDGE *first = nullptr, *second = nullptr;
  ASSERT_EQ(yx_Break1EdgeTo2_2(shared, 0.5, 1e-3, &first, &second), 0);
  for (_YX_UVC* use : List(yx_GetLoopAllUVc, List(yx_GetFaceAllLoop, faces[1])[0])) {
    if (Get(yx_GetUvcEdge, use) == second) {
      ASSERT_EQ(yx_RemoveFromListUvc(use), 0);
    }
  }
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "in.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "in.step", folder / "out.step"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("cannot be divided into four-sided faces: 1 loop of its faces does not close"),
            std::string::npos)
      << result.errors;
  // The joining names the two halves, in either order, by the indices that the file gives them.
  const std::string a = std::to_string(Get(yx_getidx, first)), b = std::to_string(Get(yx_getidx, second));
  EXPECT_TRUE(result.errors.find("(Illegal topology !! edge(" + a + "," + b + "))") != std::string::npos ||
              result.errors.find("(Illegal topology !! edge(" + b + "," + a + "))") != std::string::npos)
      << result.errors;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.step"));
}

// The notched cylinder, whose wall runs round its surface along a seam under the notch, laid out as the job does, with
// the wall's parameters as they are and turned so that the surface closes along v: the wall is divided and marked as
// a face that runs round its surface, and the plane faces that are divided are not.
class IgaDivisionRoundSeam : public BrepTest, public testing::WithParamInterface<bool> {};

TEST_P(IgaDivisionRoundSeam, AWallRoundItsSurfaceIsMarkedAndPlanesAreNot) {
  const Faces faces = NotchedCylinderBody(20, 30, 18);
  if (GetParam()) {
    const _nf_surf turned = nurbs::Reversed(nurbs::Transposed(*Get(yx_GetFaceSurfGeometryPtr, faces[0])), nurbs::kU);
    ASSERT_EQ(yx_ReplaceFaceBaseSurface(faces[0], &turned), 0);
    ASSERT_EQ(yx_cluval2(2, 0), 0);
  }
  long wall = -1;
  ASSERT_EQ(yx_getidx(faces[0], &wall), 0);
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 0.5, [] {});
  const auto isWall = [&](const host::FourSidedLayout::Division& division) { return division.face == wall; };
  ASSERT_EQ(std::ranges::count_if(layout.divisions, isWall), 1);
  for (const host::FourSidedLayout::Division& division : layout.divisions)
    EXPECT_EQ(division.reachesSeam, isWall(division)) << division.face;
}

INSTANTIATE_TEST_SUITE_P(Parameters, IgaDivisionRoundSeam, testing::Bool());

// A band round a cylinder of radius 10 between two circles at z = 0 and 30, with no seam edge: each rim is one closed
// edge that starts at `start` radians round, and the surface's parameters are as they are or turned so that it closes
// along v. Points on the wall between the rims lie inside the face, at every angle, and those below and above the rims
// on the surface do not. A rim's polygon in the parameters, running once round, encloses nothing by itself.
struct RoundBand {
  const char* name;
  double start;
  bool turned;
};

void PrintTo(const RoundBand& band, std::ostream* out) { *out << band.name; }

class IgaInsideRoundBand : public BrepTest, public testing::WithParamInterface<RoundBand> {};

TEST_P(IgaInsideRoundBand, TellsTheWallBetweenTheRimsFromTheRestOfTheSurface) {
  constexpr double radius = 10, height = 30;
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, up{0, 0, 1};
  const auto rim = [&](double z) {
    const double start = GetParam().start;
    _YX_VERTEX* vertex = NewVertex(z * up + radius * (std::cos(start) * x + std::sin(start) * y));
    return NewEdge(nurbs::Arc(z * up, x, y, radius, {start, start + 2 * kPi}), vertex, vertex);
  };
  const Sides bottom = {{rim(0)}}, top = {{rim(height), YX_DIR_AGAINST}};
  _YX_FACE* const band = NewFace(AboutZ(nurbs::kCylinder, {}, radius, {-1, height + 1}), {bottom, top});
  if (GetParam().turned) {
    const _nf_surf turned = nurbs::Reversed(nurbs::Transposed(*Get(yx_GetFaceSurfGeometryPtr, band)), nurbs::kU);
    ASSERT_EQ(yx_ReplaceFaceBaseSurface(band, &turned), 0);
    ASSERT_EQ(yx_cluval2(2, 0), 0);
  }
  for (int k = 0; k < 24; ++k) {
    const double angle = 2 * kPi * (k + 0.3) / 24;
    const Vec3 round = radius * (std::cos(angle) * x + std::sin(angle) * y);
    for (const double z : {0.5, 7.0, 15.0, 29.5}) EXPECT_TRUE(host::LiesInside(band, round + z * up)) << k << " " << z;
    for (const double z : {-0.5, 30.5}) EXPECT_FALSE(host::LiesInside(band, round + z * up)) << k << " " << z;
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, IgaInsideRoundBand,
                         testing::Values(RoundBand{"rims_at_the_seam", 0, false},
                                         RoundBand{"rims_off_the_seam", 2, false},
                                         RoundBand{"turned_rims_off_the_seam", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Faces whose loops run round a sphere or a torus with no seam edge, each loop the way that has the face on its left in
// the parameter plane: a cap round either pole of a sphere of radius 10, whose rim at 1 radian from its pole is the
// whole loop or, on the upper cap, goes on up a seam edge to the pole and back, and on a torus of ring 20 and tube 5,
// about z, the band between the circles of the tube at -1 and 1 radians from its outer equator, on half the torus,
// closed round the ring only, or on the whole, closed both ways, and the rest of the whole torus beside that band.
// `turned` swaps the parameters, so that the loops run round along v. The points lie at 26 angles round z, two of them
// within a microradian of the seam, and at the given angles across: from the sphere's upper pole, or round the tube
// from the outer equator.
struct RoundFace {
  const char* name;
  std::function<_YX_FACE*()> make;
  std::function<Vec3(double round, double across)> at;
  std::vector<double> inside, outside;
  bool turned = false;
};

void PrintTo(const RoundFace& face, std::ostream* out) { *out << face.name; }

class IgaInsideRoundFace : public BrepTest, public testing::WithParamInterface<RoundFace> {};

TEST_P(IgaInsideRoundFace, TellsTheFaceFromTheRestOfItsSurface) {
  _YX_FACE* const face = GetParam().make();
  if (GetParam().turned) {
    const _nf_surf turned = nurbs::Reversed(nurbs::Transposed(*Get(yx_GetFaceSurfGeometryPtr, face)), nurbs::kU);
    ASSERT_EQ(yx_ReplaceFaceBaseSurface(face, &turned), 0);
    ASSERT_EQ(yx_cluval2(2, 0), 0);
  }
  std::vector<double> angles = {1e-6, 2 * kPi - 1e-6};
  for (int k = 0; k < 24; ++k) angles.push_back(2 * kPi * (k + 0.3) / 24);
  for (const double angle : angles) {
    for (const double across : GetParam().inside) EXPECT_TRUE(host::LiesInside(face, GetParam().at(angle, across)));
    for (const double across : GetParam().outside) EXPECT_FALSE(host::LiesInside(face, GetParam().at(angle, across)));
  }
}

constexpr double kRoundSphere = 10, kRoundRing = 20, kRoundTube = 5;

/// A circle about z at the height `z`, counter-clockwise about z from 2 radians round, or against that.
Sides RoundRim(double z, double radius, long direction) {
  _YX_VERTEX* vertex = NewVertex({radius * std::cos(2.0), radius * std::sin(2.0), z});
  return {{NewEdge(nurbs::Arc({0, 0, z}, {1, 0, 0}, {0, 1, 0}, radius, {2, 2 + 2 * kPi}), vertex, vertex), direction}};
}

Vec3 OnSphere(double round, double fromPole) {
  return kRoundSphere *
         Vec3{std::sin(fromPole) * std::cos(round), std::sin(fromPole) * std::sin(round), std::cos(fromPole)};
}

Vec3 OnTorus(double round, double tube) {
  const double radius = kRoundRing + kRoundTube * std::cos(tube);
  return {radius * std::cos(round), radius * std::sin(round), kRoundTube * std::sin(tube)};
}

/// The face on the torus whose tube spans `tube` that runs round the tube from its circle at `from` to the one at `to`,
/// the first run up u.
_YX_FACE* TorusBetween(double from, double to, nurbs::Interval tube) {
  const Vec3 low = OnTorus(0, from), high = OnTorus(0, to);
  return NewFace(TorusSurface(kRoundRing, kRoundTube, tube),
                 {RoundRim(low.z, low.x, YX_DIR_FORWARD), RoundRim(high.z, high.x, YX_DIR_AGAINST)});
}

/// With `seamed`, the loop runs on from the rim's start up a seam edge to the pole and back.
_YX_FACE* RoundCap(bool upper, bool seamed = false) {
  const double fromPole = upper ? 1 : kPi - 1;
  const Vec3 rim = OnSphere(0, fromPole);
  // The sphere's v runs up z, so the upper cap lies above its rim.
  Sides loop = RoundRim(rim.z, rim.x, upper ? YX_DIR_FORWARD : YX_DIR_AGAINST);
  if (seamed) {
    _YX_VERTEX* start = Get(yx_GetEdgeStartVertex, loop.front().edge);
    _YX_EDGE* seam = NewEdge(nurbs::Arc({}, OnSphere(2, kPi / 2) / kRoundSphere, {0, 0, upper ? 1.0 : -1.0},
                                        kRoundSphere, {kPi / 2 - 1, kPi / 2}),
                             start, NewVertex(OnSphere(0, upper ? 0 : kPi)));
    loop.insert(loop.end(), {{seam}, {seam, YX_DIR_AGAINST}});
  }
  return NewFace(AboutZ(nurbs::kSphere, {}, kRoundSphere, {0, kPi}), {loop});
}

const RoundFace kUpperCap = {"upper_cap", [] { return RoundCap(true); }, OnSphere, {0.3, 0.9}, {1.1, 2, 2.9}};
const RoundFace kLowerCap = {"lower_cap", [] { return RoundCap(false); }, OnSphere, {2.3, 2.9}, {0.2, 1.5, 2}};
// Its loop's polygon, the pole passed over, also runs round the sphere once.
const RoundFace kSeamedUpperCap = {"seamed_upper_cap", [] { return RoundCap(true, true); }, OnSphere, kUpperCap.inside,
                                   kUpperCap.outside};
const RoundFace kHalfTorusBand = {"half_torus_band",
                                  [] {
                                    return TorusBetween(-1, 1, {-kPi / 2, kPi / 2});
                                  },
                                  OnTorus,
                                  {-0.9, 0, 0.9},
                                  {-1.3, 1.3}};
const RoundFace kTorusBand = {"torus_band",
                              [] {
                                return TorusBetween(-1, 1, {-kPi, kPi});
                              },
                              OnTorus,
                              {-0.9, 0, 0.9},
                              {-1.3, 1.3, 3}};
const RoundFace kTorusRest = {"torus_rest",
                              [] {
                                return TorusBetween(1, 2 * kPi - 1, {-kPi, kPi});
                              },
                              OnTorus,
                              {-1.3, 1.3, 3},
                              {-0.9, 0, 0.9}};

INSTANTIATE_TEST_SUITE_P(Faces, IgaInsideRoundFace,
                         testing::Values(kUpperCap, kLowerCap, kSeamedUpperCap, kHalfTorusBand, kTorusBand, kTorusRest,
                                         RoundFace{"turned_lower_cap", kLowerCap.make, OnSphere, kLowerCap.inside,
                                                   kLowerCap.outside, true},
                                         RoundFace{"turned_torus_rest", kTorusRest.make, OnTorus, kTorusRest.inside,
                                                   kTorusRest.outside, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wall of a boss of radius 10 and height 30 round a cylinder, one face with no seam edge between its foot and its
// top rim, where an arm 8 high runs into it between -0.4 and 0.4 radians: its foot runs round at z = 0, up the arm's
// side, over the arm's top and down its other side. Cut as a ring, from the corners at the arm's top straight up to
// the rim, and from points along the foot's long arc, it comes apart into four-sided pieces, one of them the wall above
// the arm, where the others' sides up the wall carry on the arm's sides; the corners at the arm's foot, whose cuts
// would run on up the arm's sides, are passed over.
using IgaRoundWall = BrepTest;

TEST_F(IgaRoundWall, AWallRoundItsSurfaceWhoseFootRisesOverAnArmIsCutAsARing) {
  constexpr double radius = 10, height = 30, arm = 8, from = -0.4, to = 0.4;
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, up{0, 0, 1};
  const auto at = [&](double angle, double z) {
    return NewVertex(z * up + radius * (std::cos(angle) * x + std::sin(angle) * y));
  };
  _YX_VERTEX* const footEnd = at(to, 0);
  _YX_VERTEX* const footStart = at(from, 0);
  _YX_VERTEX* const armStart = at(from, arm);
  _YX_VERTEX* const armEnd = at(to, arm);
  _YX_VERTEX* const rimStart = at(kPi, height);
  const Sides foot = {{NewEdge(nurbs::Arc({}, x, y, radius, {to, from + 2 * kPi}), footEnd, footStart)},
                      {NewLine(footStart, armStart)},
                      {NewEdge(nurbs::Arc(arm * up, x, y, radius, {from, to}), armStart, armEnd)},
                      {NewLine(armEnd, footEnd)}};
  const Sides rim = {
      {NewEdge(nurbs::Arc(height * up, x, y, radius, {kPi, 3 * kPi}), rimStart, rimStart), YX_DIR_AGAINST}};
  _YX_FACE* const wall = NewFace(AboutZ(nurbs::kCylinder, {}, radius, {-1, height + 1}), {foot, rim});
  ASSERT_TRUE(host::LiesInside(wall, radius * x + 20 * up));
  ASSERT_FALSE(host::LiesInside(wall, radius * x + 4 * up));

  ASSERT_TRUE(host::DivideRoundWall(m_body, wall, [] {}));
  const Faces pieces = List(yx_GetAllFaceInBody, m_body);
  ASSERT_GE(pieces.size(), 3u);
  const double above = radius * (to - from) * (height - arm),
               whole = radius * 2 * kPi * height - radius * (to - from) * arm;
  double total = 0;
  int overArm = 0;
  for (_YX_FACE* piece : pieces) {
    EXPECT_EQ(List(yx_GetFaceAllLoop, piece).size(), 1u);
    EXPECT_EQ(host::SideCount(piece), 4);
    const double area = Area(Tessellated({piece}, 0.01, 5));
    total += area;
    if (host::LiesInside(piece, radius * x + 20 * up)) {
      ++overArm;
      EXPECT_NEAR(area, above, 2e-3 * above);
    }
  }
  EXPECT_EQ(overArm, 1);
  EXPECT_NEAR(total, whole, 2e-3 * whole);
}

/// A face on the surface whose sides run between the corners in its parameters along smooth curves through the given
/// points between them, each edge a spline through points of the surface. @param sides each side's corner first, then
/// the points that it passes on to the next corner.
_YX_FACE* st_FaceInParameters(const _nf_surf& surface, const std::vector<std::vector<Vec2>>& sides) {
  constexpr int kSamples = 64;
  std::vector<_YX_VERTEX*> vertices;
  for (const std::vector<Vec2>& side : sides) vertices.push_back(NewVertex(surface.PointAt(side.front())));
  Sides loop;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    std::vector<Vec3> through;
    for (const Vec2& uv : sides[k]) through.push_back({uv.x, uv.y, 0});
    const Vec2& end = sides[(k + 1) % sides.size()].front();
    through.push_back({end.x, end.y, 0});
    const _nw_curv inParameters = nurbs::Interpolate(through, nurbs::ChordParameters(through));
    std::vector<Vec3> points;
    for (int i = 0; i <= kSamples; ++i) {
      const Vec3 uv = inParameters.PointAt(inParameters.range().At(static_cast<double>(i) / kSamples));
      points.push_back(surface.PointAt({uv.x, uv.y}));
    }
    loop.push_back({NewEdge(nurbs::Interpolate(points, nurbs::ChordParameters(points)), vertices[k],
                            vertices[(k + 1) % sides.size()])});
  }
  return NewFace(surface, {loop});
}

/// A corner of a face's outer loop and the angle in degrees inside the loop between the two sides that meet there.
struct CornerAngle {
  Vec3 at;
  double degrees;
};

/// The corners of the outer loop of a face, in loop order.
std::vector<CornerAngle> st_CornerAngles(_YX_FACE* face) {
  std::vector<ZarEdgeSequence> sides;
  EXPECT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(List(yx_GetFaceAllLoop, face).front(), &sides), 0);
  const auto tangent = [](const ZarEdgeDir& use, bool atEnd) {
    const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, use.GetEdge());
    const bool forward = use.m_dir == YX_DIR_FORWARD;
    const nurbs::Interval range = curve->range();
    const Vec3 along = curve->Evaluate(forward != atEnd ? range.first : range.last, 1).first;
    return Normalized(forward ? along : -1.0 * along);
  };
  std::vector<CornerAngle> corners;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const ZarEdgeSequence& before = sides[(k + sides.size() - 1) % sides.size()];
    const Vec3 in = tangent(before[before.size() - 1], true), out = tangent(sides[k][0], false);
    corners.push_back(
        {PointOf(sides[k][0].GetStartVertex()), std::acos(std::clamp(Dot(-1.0 * in, out), -1.0, 1.0)) * 180 / kPi});
  }
  return corners;
}

/// The least angle in degrees inside the outer loop of a face between two of its sides where they meet.
double st_SharpestCorner(_YX_FACE* face) {
  double sharpest = 180;
  for (const CornerAngle& corner : st_CornerAngles(face)) sharpest = std::min(sharpest, corner.degrees);
  return sharpest;
}

// A face of five sides on a cylinder of radius 5 about the x axis, laid out in its parameters, 56 long and over 260
// degrees round: its bottom side leaves a corner along the axis and bends away round the cylinder, and the side that
// comes into that corner is 58 degrees off the axis. The only cut of the face is the ray from that corner square to the
// side that comes in, 32 degrees off the bottom side; the others run on round the cylinder within the face or along its
// sides. But the cut is laid over the cylinder through the foot of its chord's middle, and by the far side it has
// turned round only 80 degrees while it runs 50 along the axis: it leaves the corner 6 degrees off the bottom side, and
// the piece between them comes to a point there. The cut is joined again, and the face stays whole, where it was
// divided into two pieces of four sides, one with that point. No corner of what the layout leaves is sharper than the
// angle below which two sides meet at a sharp corner, and together its faces are the face.
using IgaLayoutCutEnds = BrepTest;

TEST_F(IgaLayoutCutEnds, ACutWhoseCurveMeetsTheLoopAtAPointIsJoinedAgain) {
  constexpr double radius = 5, fromAngle = -2.6, toAngle = 2.0, fromX = -8, toX = 56;
  const _nf_surf cylinder = nurbs::ToSurface(
      {nurbs::kCylinder, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, radius, {fromAngle, toAngle}, {fromX, toX}});
  // Along the axis and round the cylinder, as a length: the parameters are near enough to the angle for the shape.
  const auto at = [&](double x, double round) {
    return Vec2{(round / radius - fromAngle) / (toAngle - fromAngle), (x - fromX) / (toX - fromX)};
  };
  _YX_FACE* const face = st_FaceInParameters(cylinder, {{at(-5.6, 9)},
                                                        {at(0, 0), at(5, 0), at(10, -0.5), at(13, -4), at(14, -8)},
                                                        {at(14.5, -12)},
                                                        {at(50, -6)},
                                                        {at(50, 9)}});
  ASSERT_EQ(host::SideCount(face), 5);
  const double area = Area(Tessellated({face}, 0.01, 10));
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, 1.8, [] {});
  EXPECT_EQ(layout.undoneCuts, 1);
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  for (_YX_FACE* piece : faces) EXPECT_GT(st_SharpestCorner(piece), mhns::kSharpCornerDegrees) << Get(yx_getidx, piece);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), area, 1e-4 * area);
}

// The face of six sides that a scan of a ring of tube radius 10 on a radius of 40 came to, round the tube from its top
// over the inner side: its sides run through the feet on the torus of the points that the scan gave them, each from
// its corner, and so laid its corners are 64, 111, 68, 73, 58 and 149 degrees. The curves of two of its cuts, through
// their ends and the feet of their middles, bend away from their chords: the first that brings the face nearer four
// sides, from the corner of 149 degrees at the start of the last side over the top to the fourth side, and a later one
// from the corner of 111 degrees at the start of the second side; kept, they left pieces with corners of 8.7 degrees
// at the first's end on the fourth side and 3.7 degrees at that corner. Laid again along its chord, the first comes to
// no point, but it brings the face no nearer four sides either and is joined again. No corner of the pieces that the
// layout keeps is sharper than the angle below which two sides meet at a sharp corner, the corner of 111 degrees is
// parted between two of them, and together they are the face.
TEST_F(IgaLayoutCutEnds, CutsOverATorusWhoseCurvesComeToAPointAreNotKept) {
  const std::vector<std::vector<Vec3>> scanned = {
      {{-28.56, -21.373, 8.962}, {-28.127, -24.059, 9.496}, {-27.508, -26.771, 9.828}, {-26.69, -29.443, 9.95}},
      {{-25.703, -32.073, 9.898},
       {-21.234, -32.61, 9.883},
       {-17.828, -33.197, 9.707},
       {-15.423, -36.635, 9.986},
       {-12.532, -39.924, 9.81},
       {-10.472, -41.7, 9.527},
       {-8.178, -43.334, 9.111},
       {-5.984, -44.906, 8.471}},
      {{-4.764, -46.816, 7.081},
       {-2.947, -46.362, 7.642},
       {-1.351, -45.838, 8.113},
       {0.046, -45.952, 8.036},
       {1.606, -46.5, 7.564},
       {3.931, -47.057, 6.895},
       {6.308, -47.423, 6.153},
       {8.734, -47.594, 5.34}},
      {{11.036, -47.604, 4.536},
       {9.167, -41.544, 9.792},
       {7.273, -37.741, 10.019},
       {12.124, -32.967, 8.868},
       {17.391, -28.093, 7.251},
       {23.139, -23.595, 7.201},
       {25.475, -16.947, 3.296},
       {30.186, -12.125, 6.617}},
      {{35.369, -6.661, 9.141},
       {33.828, -6.359, 8.241},
       {32.369, -6.1, 7.061},
       {31.197, -5.881, 5.561},
       {30.338, -5.722, 3.979},
       {29.661, -6.591, 2.609},
       {28.878, -8.524, 1.112},
       {24.155, -20.651, -5.654},
       {12.799, -30.476, -7.176},
       {0.39, -30.117, -1.426}},
      {{-13.734, -26.781, 1.106}, {-17.151, -25.5, 3.636}, {-20.786, -24.283, 5.878}, {-24.616, -22.96, 7.665}}};
  const _nf_surf torus = TorusSurface(40, 10, {0, 2 * kPi});
  std::vector<std::vector<Vec2>> sides;
  for (const std::vector<Vec3>& side : scanned) {
    sides.emplace_back();
    for (const Vec3& point : side) {
      Vec3 foot{};
      double u = 0.5, v = 0.5, distance = 0;
      ASSERT_EQ(nfSfPrp0(&torus, point, foot, &u, &v, &distance), 0);
      sides.back().push_back({u, v});
    }
  }
  _YX_FACE* const face = st_FaceInParameters(torus, sides);
  ASSERT_EQ(host::SideCount(face), 6);
  const double area = Area(Tessellated({face}, 0.01, 10));
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  host::LayOutFourSidedFaces(m_body, 1.8, [] {});
  const Faces faces = List(yx_GetAllFaceInBody, m_body);
  // A cut from the corner at the start of the second side is kept.
  const Vec3 corner = torus.PointAt(sides[1].front());
  std::vector<double> parts;
  for (_YX_FACE* piece : faces) {
    for (const CornerAngle& angle : st_CornerAngles(piece)) {
      if (Distance(angle.at, corner) < 1e-6) parts.push_back(angle.degrees);
    }
  }
  EXPECT_EQ(parts.size(), 2u);
  for (_YX_FACE* piece : faces) EXPECT_GT(st_SharpestCorner(piece), mhns::kSharpCornerDegrees) << Get(yx_getidx, piece);
  for (const long item : {YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP}) EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), area, 1e-4 * area);
}

// A box like the cut-corner one of the strips above, whose bottom at (74, 74) ends not in a short side but in a rim
// that runs from the side along y = 74 out past the line x = 74 and back onto it, at a vertex where the bottom turns
// outwards by 2 degrees and its walls meet it at a corner, as where the rim of a scanned corner blend meets the line
// of the fillet below a wall. The bottom has seven sides. Its strip along x = 0 leaves five, whose own strip leaves a
// sliver of three sides between the rim and x = 74 that needs a smooth vertex marked as a corner; the one best for
// its balance was that vertex, where the sliver takes more than a half turn, and the four-sided fill of the sliver
// folds over itself beside that corner. The bottom still comes apart into four-sided pieces, none with a corner there,
// and the box stays a closed solid of its volume.
TEST_F(IgaLayoutStrip, NoPieceHasACornerWhereItsFaceTakesMoreThanAHalfTurn) {
  constexpr double size = 74, height = 42;
  const double width = std::sqrt(2 * size * size + height * height) / 80;
  Polyhedron box = CutCornerPolyhedron(size, height, 0.6);
  std::vector<Vec3>& corners = box.corners;
  // The rim at (74, 74), 0.85 long as the short sides are: from a corner on the side along y = 74, 12 degrees off the
  // wall's line, and on past that line at a turn of 14 degrees, to the smooth vertex where it meets the line again and
  // turns outwards onto it by 2 degrees. The corner at (74, 74) comes apart into two triangles at the rim's middle
  // vertex.
  const Vec3 smooth{size, size - 0.8431, 0};
  corners[6] = {size - 0.0432, size, 0};
  corners[7] = smooth;
  corners[8] = {size, size, 2};
  corners.push_back({size + 0.0192, size - 0.2934, 0});
  std::vector<std::vector<int>>& faces = box.faces;
  faces[0] = {1, 9, 10, 6, 16, 7, 3, 4, 0};
  faces[7] = {6, 8, 16};
  faces.push_back({8, 7, 16});
  const long bottom = ElementIndex(PolyhedronBody(corners, faces).front());
  ASSERT_EQ(yx_SetCurrentBody(m_body), 0);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::DoPreProcess(), 0);
  const host::FourSidedLayout layout = host::LayOutFourSidedFaces(m_body, width, [] {});

  const auto division = std::ranges::find(layout.divisions, bottom, &host::FourSidedLayout::Division::face);
  ASSERT_NE(division, layout.divisions.end());
  EXPECT_TRUE(division->fourSided);
  EXPECT_EQ(division->pieces.size(), 3u);
  for (const long index : division->pieces) {
    _YX_FACE* face = nullptr;
    ASSERT_EQ(yx_ckfcid(index, &face), 0);
    EXPECT_TRUE(host::IsFourSided(face)) << host::SideCount(face);
    for (const CornerAngle& corner : st_CornerAngles(face))
      EXPECT_GT(Distance(corner.at, smooth), 1e-6) << index << " has a corner of " << corner.degrees;
  }
  for (const long item : {YX_CHECK_FREE_EDGE, YX_CHECK_OPEN_LOOP, YX_CHECK_CROSSED_LOOP})
    EXPECT_EQ(CountErrors(m_body, item), 0) << item;
  const Shape mesh = Tessellated(List(yx_GetAllFaceInBody, m_body), 0.01, 10);
  EXPECT_SOLID(mesh);
  // The volume of the polyhedron, by the tetrahedra from the origin to its faces' fans.
  double volume = 0;
  for (const std::vector<int>& face : faces) {
    for (std::size_t k = 1; k + 1 < face.size(); ++k)
      volume += Dot(corners[face[0]], Cross(corners[face[k]], corners[face[k + 1]])) / 6;
  }
  EXPECT_NEAR(Volume(mesh), std::abs(volume), 1e-6 * std::abs(volume));
}

// A prism 8 high over a triangle whose base, 40 long, is two sides of 20, one wall each: its caps have a vertex halfway
// along the base where the loop runs on straight, and where the wall between the two halves meets them. Marked as
// corners, those vertices make the caps four-sided, and each cap's two edges there are turned towards the cap by 2.5
// degrees, so that the loop turns by 5 at the vertex, the least that a marked corner is made to turn; each edge
// changes only next to that end. The walls, which meet at right angles there, keep their corners. A poll that stops
// before the first face leaves every corner as it was.
using IgaMarkedCornerTurn = BrepTest;

TEST_F(IgaMarkedCornerTurn, BothEdgesOfAStraightMarkedCornerTurnTowardTheirFace) {
  const Faces faces = PrismBody({{0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {20, 30, 0}}, 8);
  std::vector<_YX_VERTEX*> marked;
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, m_body)) {
    for (_YX_VERTEX* vertex : {Get(yx_GetEdgeStartVertex, edge), Get(yx_GetEdgeEndVertex, edge)}) {
      const Vec3 point = PointOf(vertex);
      if (Distance(point, {20, 0, point.z}) < 1e-9 && std::ranges::find(marked, vertex) == marked.end())
        marked.push_back(vertex);
    }
  }
  ASSERT_EQ(marked.size(), 2u);
  for (_YX_VERTEX* vertex : marked) ZarGeomUtil::SetVertexSeparateFlag(vertex, true);
  ASSERT_EQ(host::SideCount(faces[0]), 4);
  const auto cornerAt = [](_YX_FACE* face, const Vec3& point) {
    for (const CornerAngle& corner : st_CornerAngles(face))
      if (Distance(corner.at, point) < 1e-9) return corner.degrees;
    return -1.0;
  };
  const auto curves = [&] {
    std::vector<_nw_curv> kept;
    for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, m_body)) kept.push_back(*Get(yx_GetEdgeGeometryPtr, edge));
    return kept;
  };
  const std::vector<_nw_curv> before = curves();

  struct Stop {};
  EXPECT_THROW(host::TurnMarkedCornersTowardFaces(m_body, [] { throw Stop(); }), Stop);
  EXPECT_NEAR(cornerAt(faces[0], {20, 0, 0}), 180, 1e-9);
  EXPECT_NEAR(cornerAt(faces[1], {20, 0, 8}), 180, 1e-9);

  int polls = 0;
  EXPECT_EQ(host::TurnMarkedCornersTowardFaces(m_body, [&] { ++polls; }), 2);
  EXPECT_EQ(polls, static_cast<int>(faces.size()));
  EXPECT_NEAR(cornerAt(faces[0], {20, 0, 0}), 175, 1e-6);
  EXPECT_NEAR(cornerAt(faces[1], {20, 0, 8}), 175, 1e-6);
  for (std::size_t wall = 2; wall < 4; ++wall) EXPECT_NEAR(cornerAt(faces[wall], {20, 0, 0}), 90, 1e-9) << wall;
  // Each of the four edges along the base is turned at its end on the marked vertex by half the turn, and stays
  // where it was but within the first five thousandths of its parameters there.
  const std::vector<_nw_curv> after = curves();
  ASSERT_EQ(after.size(), before.size());
  int turned = 0;
  for (std::size_t k = 0; k < after.size(); ++k) {
    const auto pointAt = [](const _nw_curv& curve, double share) { return curve.PointAt(curve.range().At(share)); };
    const auto turnAt = [&](double share) {
      const auto tangent = [&](const _nw_curv& curve) {
        return Normalized(curve.Evaluate(curve.range().At(share), 1).first);
      };
      return std::acos(std::clamp(Dot(tangent(after[k]), tangent(before[k])), -1.0, 1.0)) * 180 / kPi;
    };
    const bool atStart = Distance(before[k].start(), {20, 0, before[k].start().z}) < 1e-9;
    const bool atEnd = Distance(before[k].end(), {20, 0, before[k].end().z}) < 1e-9;
    // The edges of the base run level; the wall between the halves stands up from the vertex.
    const bool base = (atStart || atEnd) && std::abs(before[k].start().z - before[k].end().z) < 1e-9;
    turned += base;
    EXPECT_NEAR(turnAt(atStart ? 0 : 1), base ? 2.5 : 0, 1e-6) << k;
    EXPECT_NEAR(turnAt(atStart ? 1 : 0), 0, 1e-6) << k;
    // Towards the cap, which lies on the side of positive y.
    if (base) {
      EXPECT_GT(pointAt(after[k], atStart ? 0.001 : 0.999).y, 1e-6) << k;
    }
    for (int i = 0; i <= 100; ++i) {
      const double fromVertex = 0.005 + 0.995 * i / 100, share = atStart ? fromVertex : 1 - fromVertex;
      EXPECT_LT(Distance(pointAt(after[k], share), pointAt(before[k], share)), 1e-12) << k;
    }
  }
  EXPECT_EQ(turned, 4);
}

}  // namespace
}  // namespace mhtest
