#include "support/Breps.h"

#include <map>
#include <numbers>

#include "foundation/TbzMemory.h"
#include "kernel/Checker.h"
#include "kernel/Tessellation.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "nurbs/CurveCalls.h"

namespace mhtest {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

long st_Next(long (*largestIndex)(long*)) {
  long index = 0;
  EXPECT_EQ(largestIndex(&index), 0);
  return index + 1;
}

_YX_VERTEX* st_StartOf(const _YX_EDGE* edge) { return Get(yx_GetEdgeStartVertex, edge); }

Sides st_Reversed(Sides sides) {
  std::ranges::reverse(sides);
  for (Side& side : sides) side.direction = -side.direction;
  return sides;
}

/// The loop of a wall between two circles.
Sides st_RoundWall(_YX_EDGE* bottom, _YX_EDGE* top) {
  _YX_EDGE* seam = NewLine(st_StartOf(bottom), st_StartOf(top));
  return {{bottom}, {seam}, {top, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}};
}

/// The loops of a prism: bottom, top, and a wall for each curve of its counter-clockwise profile.
std::vector<Sides> st_PrismLoops(const std::vector<_nw_curv>& profile, double height) {
  const nurbs::Matrix4 lift = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, height}, {0, 0, 0, 1}}};
  std::vector<_YX_EDGE*> posts;
  for (const _nw_curv& curve : profile) {
    _YX_VERTEX* foot = NewVertex(curve.start());
    posts.push_back(NewLine(foot, NewVertex(curve.start() + height * kZ)));
  }
  std::vector<Sides> loops(2);
  for (std::size_t i = 0; i < profile.size(); ++i) {
    _YX_EDGE* from = posts[i];
    _YX_EDGE* to = posts[(i + 1) % posts.size()];
    _YX_EDGE* lower = NewEdge(profile[i], st_StartOf(from), st_StartOf(to));
    _YX_EDGE* upper =
        NewEdge(nurbs::Transformed(profile[i], lift), Get(yx_GetEdgeEndVertex, from), Get(yx_GetEdgeEndVertex, to));
    loops[0].push_back({lower});
    loops[1].push_back({upper});
    loops.push_back({{lower}, {to}, {upper, YX_DIR_AGAINST}, {from, YX_DIR_AGAINST}});
  }
  loops[0] = st_Reversed(loops[0]);
  return loops;
}

/// The half width of a plane that must cover a face reaching this far from its origin. A face whose edges run off its
/// surface is invalid, and its mesh follows the surface's border where they do, which would measure it wrongly. The
/// usual half width stays where it is wide enough, so that the faces made on it keep their parameters.
double st_HalfWidthFor(double reach) {
  constexpr double kUsual = 50;
  return reach <= kUsual ? kUsual : 2 * reach;
}

/// How far a profile in the plane z = 0 reaches from the axis along x or y, by its control points.
double st_ReachOf(const std::vector<_nw_curv>& profile) {
  double reach = 0;
  for (const _nw_curv& curve : profile) {
    for (const nurbs::Weighted& point : curve.controlPoints()) {
      reach = std::max({reach, std::abs(point.point().x), std::abs(point.point().y)});
    }
  }
  return reach;
}

/// The bottom and the top of a prism whose profile reaches `reach` from its axis, up to z = `height`.
std::array<_nf_surf, 2> st_CapPlanes(double reach, double height) {
  const double halfWidth = st_HalfWidthFor(reach);
  return {PlaneThrough({}, kY, kX, halfWidth), PlaneThrough(height * kZ, kX, kY, halfWidth)};
}

_nf_surf st_WallPlane(const _nw_curv& line, double height) {
  const Vec3 along = line.end() - line.start();
  return PlaneThrough(line.start(), Normalized(along), kZ, st_HalfWidthFor(std::max(Length(along), height)));
}

/// The face that `tube`, an arc from the start of circle `from` to the start of circle `to` in the plane of the
/// circles' axis and their starts, sweeps about that axis. Its seam is the tube itself; its normal is the sweep's
/// direction crossed with the tube's.
_YX_FACE* st_SweptRound(const Vec3& centre, const _nw_curv& tube, _YX_EDGE* from, _YX_EDGE* to) {
  const _nw_curv ring = nurbs::Arc({}, kX, kY, 1, {0, 2 * kPi});
  std::vector<nurbs::Weighted> net;
  for (const nurbs::Weighted& radial : ring.controlPoints()) {
    for (const nurbs::Weighted& section : tube.controlPoints()) {
      const Vec3 local = section.point() - centre;
      net.push_back(nurbs::Weighted::From(centre + local.x * radial.point() + local.z * kZ, radial.w * section.w));
    }
  }
  _YX_EDGE* seam = NewEdge(tube, st_StartOf(from), st_StartOf(to));
  return NewFace({ring.basis(), tube.basis(), net}, {{{from}, {seam}, {to, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}}});
}

}  // namespace

BrepTest::BrepTest() {
  yx_clrall();
  yx_addbdy(1, -1, -1, &m_body);
}

BrepTest::~BrepTest() {
  yx_clrall();
  yx_SetDefaultTolerance();
}

_YX_VERTEX* NewVertex(const Vec3& point) {
  _YX_VERTEX* vertex = nullptr;
  EXPECT_EQ(yx_addvtx(st_Next(yx_mxvxid), 0, 1, 1, 0, 0, point, &vertex), 0);
  return vertex;
}

_YX_EDGE* NewEdge(const _nw_curv& curve, _YX_VERTEX* start, _YX_VERTEX* end) {
  _YX_CURVE* element = nullptr;
  _YX_EDGE* edge = nullptr;
  EXPECT_EQ(yx_crecrv(0, 1, 1, 0, 0, 0, YX_CURVE_NOT_DEGEN, &curve, &element), 0);
  EXPECT_EQ(yx_creedg(st_Next(yx_mxegid), element, &edge), 0);
  EXPECT_EQ(yx_AttachVertexToEdge(edge, start, end), 0);
  return edge;
}

_YX_EDGE* NewLine(_YX_VERTEX* start, _YX_VERTEX* end) {
  return NewEdge(nurbs::Line(PointOf(start), PointOf(end)), start, end);
}

_YX_EDGE* NewCircle(const Vec3& centre, double radius) {
  _YX_VERTEX* vertex = NewVertex(centre + radius * kX);
  return NewEdge(nurbs::Arc(centre, kX, kY, radius, {0, 2 * kPi}), vertex, vertex);
}

Sides NewPolygon(const std::vector<Vec3>& corners) {
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec3& corner : corners) vertices.push_back(NewVertex(corner));
  Sides sides;
  for (std::size_t i = 0; i < vertices.size(); ++i)
    sides.push_back({NewLine(vertices[i], vertices[(i + 1) % vertices.size()])});
  return sides;
}

_YX_FACE* NewFace(const _nf_surf& surface, const std::vector<Sides>& loops) {
  _YX_SURFACE* element = nullptr;
  _YX_TSUR* tsur = nullptr;
  _YX_FACE* face = nullptr;
  EXPECT_EQ(yx_cresrf(0, 0, 1, -1, 0, &surface, &element), 0);
  const long tsurId = st_Next(yx_mxtsid2);
  const long faceId = st_Next(yx_mxfcid2);
  EXPECT_EQ(yx_cretsr(tsurId, element, &tsur), 0);
  EXPECT_EQ(yx_addfac(-1, tsurId, faceId, 0, 0, 1, 1, 0, 3, &face), 0);
  for (const Sides& sides : loops) {
    _YX_LOOP* loop = nullptr;
    EXPECT_EQ(yx_addlop(faceId, st_Next(yx_mxlpid2), &loop), 0);
    for (const auto& [edge, direction] : sides) {
      _YX_UVC* use = nullptr;
      EXPECT_EQ(yx_adduv2(tsur, edge, 0, direction, -1, -1, -1, -1, nullptr, nullptr, &use), 0);
      EXPECT_EQ(yx_atlpuv2(loop, use), 0);
    }
  }
  return face;
}

_nf_surf PlaneThrough(const Vec3& origin, const Vec3& x, const Vec3& y, double halfWidth) {
  return nurbs::ToSurface(
      {nurbs::kPlane, origin, x, y, Cross(x, y), 0, {-halfWidth, halfWidth}, {-halfWidth, halfWidth}});
}

_nf_surf AboutZ(nurbs::SurfaceType type, const Vec3& origin, double size, nurbs::Interval along, bool outward) {
  return nurbs::ToSurface({type, origin, kX, kY, kZ, size, {0, 2 * kPi}, along}, outward);
}

Faces BoxBody(const Vec3& size, double holeRadius) {
  const std::array<Vec3, 4> corners = {{{0, 0, 0}, {size.x, 0, 0}, {size.x, size.y, 0}, {0, size.y, 0}}};
  std::vector<_nw_curv> profile;
  for (std::size_t i = 0; i < 4; ++i) profile.push_back(nurbs::Line(corners[i], corners[(i + 1) % 4]));
  const std::vector<Sides> loops = st_PrismLoops(profile, size.z);

  const Vec3 centre = corners[2] / 2;
  std::vector<Sides> bottom = {loops[0]}, top = {loops[1]};
  if (holeRadius > 0) {
    bottom.push_back({{NewCircle(centre, holeRadius)}});
    top.push_back({{NewCircle(centre + size.z * kZ, holeRadius), YX_DIR_AGAINST}});
  }
  const std::array<_nf_surf, 2> caps = st_CapPlanes(st_ReachOf(profile), size.z);
  Faces faces = {NewFace(caps[0], bottom), NewFace(caps[1], top)};
  for (std::size_t i = 0; i < 4; ++i) faces.push_back(NewFace(st_WallPlane(profile[i], size.z), {loops[2 + i]}));
  if (holeRadius > 0) {
    faces.push_back(NewFace(AboutZ(nurbs::kCylinder, centre, holeRadius, {-1, size.z + 1}, false),
                            {st_Reversed(st_RoundWall(bottom[1][0].edge, top[1][0].edge))}));
  }
  return faces;
}

Faces FilletedHolePlateBody(int perSide, double pitch, double height, double holeRadius, double fillet) {
  const double width = perSide * pitch;
  const std::array<Vec3, 4> corners = {{{0, 0, 0}, {width, 0, 0}, {width, width, 0}, {0, width, 0}}};
  std::vector<_nw_curv> profile;
  for (std::size_t i = 0; i < 4; ++i) profile.push_back(nurbs::Line(corners[i], corners[(i + 1) % 4]));
  const std::vector<Sides> loops = st_PrismLoops(profile, height);

  std::vector<Sides> bottom = {loops[0]}, top = {loops[1]};
  Faces holes;
  const double rim = holeRadius + fillet;
  for (int i = 0; i < perSide; ++i) {
    for (int j = 0; j < perSide; ++j) {
      const Vec3 centre = {pitch * (i + 0.5), pitch * (j + 0.5), 0};
      _YX_EDGE* lowRim = NewCircle(centre, rim);
      _YX_EDGE* lowWall = NewCircle(centre + fillet * kZ, holeRadius);
      _YX_EDGE* highWall = NewCircle(centre + (height - fillet) * kZ, holeRadius);
      _YX_EDGE* highRim = NewCircle(centre + height * kZ, rim);
      bottom.push_back({{lowRim}});
      top.push_back({{highRim, YX_DIR_AGAINST}});
      holes.push_back(NewFace(AboutZ(nurbs::kCylinder, centre, holeRadius, {fillet - 1, height - fillet + 1}, false),
                              {st_Reversed(st_RoundWall(lowWall, highWall))}));
      const Vec3 low = centre + Vec3{rim, 0, fillet}, high = centre + Vec3{rim, 0, height - fillet};
      holes.push_back(st_SweptRound(centre, nurbs::Arc(low, -kX, -kZ, fillet, {0, kPi / 2}), lowWall, lowRim));
      holes.push_back(st_SweptRound(centre, nurbs::Arc(high, kX, kZ, fillet, {kPi / 2, kPi}), highRim, highWall));
    }
  }
  // Each plane reaches a little beyond its face.
  const double reach = 0.6 * width;
  const Vec3 middle = corners[2] / 2;
  Faces faces = {NewFace(PlaneThrough(middle, kY, kX, reach), bottom),
                 NewFace(PlaneThrough(middle + height * kZ, kX, kY, reach), top)};
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec3 along = Normalized(profile[i].end() - profile[i].start());
    const Vec3 centre = Midpoint(profile[i].start(), profile[i].end()) + 0.5 * height * kZ;
    faces.push_back(NewFace(PlaneThrough(centre, along, kZ, reach), {loops[2 + i]}));
  }
  faces.insert(faces.end(), holes.begin(), holes.end());
  return faces;
}

std::vector<Vec3> CombOutline(int teeth) {
  constexpr double kWidth = 3, kGap = 2, kLength = 12, kBack = 10;
  const double end = kGap + teeth * (kWidth + kGap);
  std::vector<Vec3> outline = {{0, -kBack, 0}, {end, -kBack, 0}, {end, 0, 0}};
  for (int tooth = teeth - 1; tooth >= 0; --tooth) {
    const double x = kGap + tooth * (kWidth + kGap);
    for (const Vec3& corner :
         {Vec3{x + kWidth, 0, 0}, Vec3{x + kWidth, kLength, 0}, Vec3{x, kLength, 0}, Vec3{x, 0, 0}})
      outline.push_back(corner);
  }
  outline.push_back({0, 0, 0});
  return outline;
}

Faces PrismBody(const std::vector<Vec3>& corners, double height, const Vec3& holeCentre, double holeRadius) {
  std::vector<ProfileCurve> profile;
  for (std::size_t i = 0; i < corners.size(); ++i)
    profile.push_back({nurbs::Line(corners[i], corners[(i + 1) % corners.size()])});
  return ProfilePrismBody(profile, height, holeCentre, holeRadius);
}

Faces ProfilePrismBody(const std::vector<ProfileCurve>& profile, double height, const Vec3& holeCentre,
                       double holeRadius) {
  std::vector<_nw_curv> curves;
  for (const ProfileCurve& piece : profile) curves.push_back(piece.curve);
  const std::vector<Sides> loops = st_PrismLoops(curves, height);
  std::vector<Sides> bottom = {loops[0]}, top = {loops[1]};
  // The hole's profile runs clockwise, so that its walls face its axis.
  std::vector<Sides> hole;
  if (holeRadius > 0) {
    hole = st_PrismLoops({nurbs::Arc(holeCentre, kX, -kY, holeRadius, {0, kPi}),
                          nurbs::Arc(holeCentre, kX, -kY, holeRadius, {kPi, 2 * kPi})},
                         height);
    bottom.push_back(hole[0]);
    top.push_back(hole[1]);
  }
  const double reach = std::max(
      st_ReachOf(curves), holeRadius > 0 ? std::max(std::abs(holeCentre.x), std::abs(holeCentre.y)) + holeRadius : 0);
  const std::array<_nf_surf, 2> caps = st_CapPlanes(reach, height);
  Faces faces = {NewFace(caps[0], bottom), NewFace(caps[1], top)};
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const std::optional<Vec3>& centre = profile[i].arcCentre;
    const double radius = centre ? Distance(*centre, curves[i].start()) : 0;
    faces.push_back(
        NewFace(centre ? AboutZ(nurbs::kCylinder, *centre, radius, {0, height}) : st_WallPlane(curves[i], height),
                {loops[2 + i]}));
  }
  for (std::size_t i = 2; i < hole.size(); ++i)
    faces.push_back(NewFace(AboutZ(nurbs::kCylinder, holeCentre, holeRadius, {0, height}, false), {hole[i]}));
  return faces;
}

TwistedRingFaces TwistedRingBody() {
  TwistedRingFaces ring;
  const Vec3 diagonal = Vec3{1, 1, 0} / std::sqrt(2.0), antidiagonal = Vec3{1, -1, 0} / std::sqrt(2.0);
  _YX_VERTEX* o0 = NewVertex({0, 0, 0});
  _YX_VERTEX* o1 = NewVertex({300, 0, 0});
  _YX_VERTEX* o2 = NewVertex({300, 300, 0});
  _YX_VERTEX* o3 = NewVertex({0, 300, 0});
  _YX_VERTEX* i0 = NewVertex({100, 100, 0});
  _YX_VERTEX* i1 = NewVertex({200, 100, 0});
  _YX_VERTEX* i2 = NewVertex({200, 200, 0});
  _YX_VERTEX* i3 = NewVertex({100, 200, 0});
  _YX_VERTEX* j = NewVertex(Vec3{200, 100, 0} + 0.1 * antidiagonal);
  _YX_VERTEX* k = NewVertex(Vec3{300, 300, 0} - 10.0 * diagonal);
  std::vector<_YX_VERTEX*> along{o0};
  for (int n = 1; n < 25; ++n) along.push_back(NewVertex({12.0 * n, 0, 0}));
  along.push_back(o1);
  Sides bottom;
  for (std::size_t n = 0; n + 1 < along.size(); ++n) bottom.push_back({NewLine(along[n], along[n + 1])});
  ring.spur = NewLine(j, i1);
  _YX_EDGE* toJ = NewLine(o1, j);
  _YX_EDGE* cutK = NewLine(k, i2);
  _YX_EDGE* left = NewLine(i0, o0);
  _YX_EDGE* top = NewLine(o3, i3);
  const _nf_surf plane = PlaneThrough({150, 150, 0}, {1, 0, 0}, {0, 1, 0}, 200);
  constexpr long kAgainst = YX_DIR_AGAINST;
  bottom.insert(bottom.end(), {{toJ}, {ring.spur}, {NewLine(i1, i0)}, {left}});
  ring.faces.push_back(NewFace(plane, {bottom}));
  ring.faces.push_back(NewFace(plane, {{{NewLine(o1, k)}, {cutK}, {NewLine(i2, j)}, {toJ, kAgainst}}}));
  ring.faces.push_back(
      NewFace(plane, {{{NewLine(o2, o3)}, {top}, {NewLine(i3, i2)}, {cutK, kAgainst}, {NewLine(k, o2)}}}));
  ring.faces.push_back(NewFace(plane, {{{NewLine(o3, o0)}, {left, kAgainst}, {NewLine(i0, i3)}, {top, kAgainst}}}));
  return ring;
}

Faces PolyhedronBody(const std::vector<Vec3>& corners, const std::vector<std::vector<int>>& faces) {
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec3& corner : corners) vertices.push_back(NewVertex(corner));
  // Each edge by its first use, from one corner to the next; its neighbour runs along it the other way.
  std::map<std::pair<int, int>, _YX_EDGE*> edges;
  Faces made;
  for (const std::vector<int>& loop : faces) {
    Sides sides;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int from = loop[k], to = loop[(k + 1) % loop.size()];
      if (const auto used = edges.find({to, from}); used != edges.end()) {
        sides.push_back({used->second, YX_DIR_AGAINST});
      } else {
        sides.push_back({edges[{from, to}] = NewLine(vertices[from], vertices[to])});
      }
    }
    const Vec3 origin = corners[loop[0]], along = Normalized(corners[loop[1]] - origin);
    const Vec3 normal = Normalized(Cross(corners[loop[1]] - origin, corners[loop[2]] - corners[loop[1]]));
    double reach = 0;
    for (const int corner : loop) reach = std::max(reach, Distance(corners[corner], origin));
    made.push_back(NewFace(PlaneThrough(origin, along, Cross(normal, along), 2 * reach), {sides}));
  }
  return made;
}

Faces HalvedCylinderBody(double radius, double height) {
  const std::vector<_nw_curv> profile = {nurbs::Arc({}, kX, kY, radius, {0, kPi}),
                                         nurbs::Arc({}, kX, kY, radius, {kPi, 2 * kPi})};
  const std::vector<Sides> loops = st_PrismLoops(profile, height);
  Faces faces = {NewFace(PlaneThrough({}, kY, kX), {loops[0]}), NewFace(PlaneThrough(height * kZ, kX, kY), {loops[1]})};
  for (std::size_t i = 0; i < 2; ++i)
    faces.push_back(NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {loops[2 + i]}));
  return faces;
}

Faces SectorPrismBody(double radius, double height, double mouth) {
  const _nw_curv arc = nurbs::Arc({}, kX, kY, radius, {mouth / 2, 2 * kPi - mouth / 2});
  const std::vector<_nw_curv> profile = {nurbs::Line({}, arc.start()), arc, nurbs::Line(arc.end(), {})};
  const std::vector<Sides> loops = st_PrismLoops(profile, height);
  return {NewFace(PlaneThrough({}, kY, kX), {loops[0]}), NewFace(PlaneThrough(height * kZ, kX, kY), {loops[1]}),
          NewFace(st_WallPlane(profile[0], height), {loops[2]}),
          NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {loops[3]}),
          NewFace(st_WallPlane(profile[2], height), {loops[4]})};
}

Faces RoundedCubeBody(double size, double radius) {
  const Vec3 centre = {size - radius, size - radius, 0};
  const _nw_curv arc = nurbs::Arc(centre, kX, kY, radius, {0, kPi / 2});
  const std::vector<_nw_curv> profile = {nurbs::Line(arc.end(), size * kY), nurbs::Line(size * kY, {}),
                                         nurbs::Line({}, size * kX), nurbs::Line(size * kX, arc.start()), arc};
  const std::vector<Sides> loops = st_PrismLoops(profile, size);
  Faces faces = {NewFace(PlaneThrough({}, kY, kX), {loops[0]}), NewFace(PlaneThrough(size * kZ, kX, kY), {loops[1]})};
  for (std::size_t i = 0; i < 4; ++i) faces.push_back(NewFace(st_WallPlane(profile[i], size), {loops[2 + i]}));
  faces.push_back(NewFace(AboutZ(nurbs::kCylinder, centre, radius, {0, size}), {loops[6]}));
  return faces;
}

Faces CylinderBody(double radius, double height) {
  _YX_EDGE* bottom = NewCircle({}, radius);
  _YX_EDGE* top = NewCircle(height * kZ, radius);
  return {NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {st_RoundWall(bottom, top)}),
          NewFace(PlaneThrough({}, kY, kX), {{{bottom, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(height * kZ, kX, kY), {{{top}}})};
}

Faces CapsuleBody(double radius, double length, bool halvedWall) {
  // The rims, each from the start of its seam, in the lower cap's direction and in the upper cap's.
  Sides lowerRim, upperRim;
  std::vector<Sides> walls;
  if (halvedWall) {
    const std::vector<Sides> loops = st_PrismLoops(
        {nurbs::Arc({}, kX, kY, radius, {0, kPi}), nurbs::Arc({}, kX, kY, radius, {kPi, 2 * kPi})}, length);
    lowerRim = loops[0];
    upperRim = loops[1];
    walls = {loops[2], loops[3]};
  } else {
    _YX_EDGE* bottom = NewCircle({}, radius);
    _YX_EDGE* top = NewCircle(length * kZ, radius);
    lowerRim = {{bottom, YX_DIR_AGAINST}};
    upperRim = {{top}};
    walls = {st_RoundWall(bottom, top)};
  }
  const auto startOf = [](const Side& side) {
    return side.direction == YX_DIR_FORWARD ? st_StartOf(side.edge) : Get(yx_GetEdgeEndVertex, side.edge);
  };
  _YX_EDGE* lowerSeam =
      NewEdge(nurbs::Arc({}, kX, -kZ, radius, {0, kPi / 2}), startOf(lowerRim[0]), NewVertex(-radius * kZ));
  _YX_EDGE* upperSeam = NewEdge(nurbs::Arc(length * kZ, kX, kZ, radius, {0, kPi / 2}), startOf(upperRim[0]),
                                NewVertex((length + radius) * kZ));
  lowerRim.insert(lowerRim.end(), {{lowerSeam}, {lowerSeam, YX_DIR_AGAINST}});
  upperRim.insert(upperRim.end(), {{upperSeam}, {upperSeam, YX_DIR_AGAINST}});
  Faces faces;
  for (const Sides& wall : walls) faces.push_back(NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, length}), {wall}));
  faces.push_back(NewFace(AboutZ(nurbs::kSphere, {}, radius, {kPi / 2, kPi}), {lowerRim}));
  faces.push_back(NewFace(AboutZ(nurbs::kSphere, length * kZ, radius, {0, kPi / 2}), {upperRim}));
  return faces;
}

Faces NotchedCylinderBody(double radius, double height, double floor) {
  _YX_EDGE* bottom = NewCircle({}, radius);
  _YX_VERTEX* onFloor = NewVertex({radius, 0, floor});
  _YX_VERTEX* floorCentre = NewVertex(floor * kZ);
  _YX_VERTEX* topCentre = NewVertex(height * kZ);
  _YX_VERTEX* floorCorner = NewVertex(floor * kZ + radius * kY);
  _YX_VERTEX* otherFloorCorner = NewVertex(floor * kZ - radius * kY);
  _YX_VERTEX* topCorner = NewVertex(height * kZ + radius * kY);
  _YX_VERTEX* otherTopCorner = NewVertex(height * kZ - radius * kY);
  _YX_VERTEX* topBack = NewVertex(height * kZ - radius * kX);
  _YX_EDGE* seam = NewLine(st_StartOf(bottom), onFloor);
  _YX_EDGE* floorArc = NewEdge(nurbs::Arc(floor * kZ, kX, kY, radius, {0, kPi / 2}), onFloor, floorCorner);
  _YX_EDGE* otherFloorArc = NewEdge(nurbs::Arc(floor * kZ, kX, kY, radius, {-kPi / 2, 0}), otherFloorCorner, onFloor);
  _YX_EDGE* topArc = NewEdge(nurbs::Arc(height * kZ, kX, kY, radius, {kPi / 2, kPi}), topCorner, topBack);
  _YX_EDGE* otherTopArc = NewEdge(nurbs::Arc(height * kZ, kX, kY, radius, {kPi, 1.5 * kPi}), topBack, otherTopCorner);
  _YX_EDGE* post = NewLine(floorCorner, topCorner);
  _YX_EDGE* otherPost = NewLine(otherFloorCorner, otherTopCorner);
  _YX_EDGE* floorRadius = NewLine(floorCentre, floorCorner);
  _YX_EDGE* otherFloorRadius = NewLine(floorCentre, otherFloorCorner);
  _YX_EDGE* topRadius = NewLine(topCentre, topCorner);
  _YX_EDGE* otherTopRadius = NewLine(topCentre, otherTopCorner);
  _YX_EDGE* backRadius = NewLine(topCentre, topBack);
  _YX_EDGE* axis = NewLine(floorCentre, topCentre);
  return {NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {{{bottom},
                                                                       {seam},
                                                                       {otherFloorArc, YX_DIR_AGAINST},
                                                                       {otherPost},
                                                                       {otherTopArc, YX_DIR_AGAINST},
                                                                       {topArc, YX_DIR_AGAINST},
                                                                       {post, YX_DIR_AGAINST},
                                                                       {floorArc, YX_DIR_AGAINST},
                                                                       {seam, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough({}, kY, kX), {{{bottom, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(floor * kZ, kX, kY),
                  {{{otherFloorRadius}, {otherFloorArc}, {floorArc}, {floorRadius, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(height * kZ, kX, kY), {{{topRadius}, {topArc}, {backRadius, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(height * kZ, kX, kY), {{{backRadius}, {otherTopArc}, {otherTopRadius, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(floor * kZ, kY, kZ),
                  {{{floorRadius}, {post}, {topRadius, YX_DIR_AGAINST}, {axis, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(floor * kZ, kZ, -kY),
                  {{{axis}, {otherTopRadius}, {otherPost, YX_DIR_AGAINST}, {otherFloorRadius, YX_DIR_AGAINST}}})};
}

Faces TubeBody(double radius, double boreRadius, double height) {
  _YX_EDGE* bottom = NewCircle({}, radius);
  _YX_EDGE* top = NewCircle(height * kZ, radius);
  _YX_EDGE* boreBottom = NewCircle({}, boreRadius);
  _YX_EDGE* boreTop = NewCircle(height * kZ, boreRadius);
  return {NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {st_RoundWall(bottom, top)}),
          NewFace(AboutZ(nurbs::kCylinder, {}, boreRadius, {-1, height + 1}, false),
                  {st_Reversed(st_RoundWall(boreBottom, boreTop))}),
          NewFace(PlaneThrough({}, kY, kX), {{{bottom, YX_DIR_AGAINST}}, {{boreBottom}}}),
          NewFace(PlaneThrough(height * kZ, kX, kY), {{{top}}, {{boreTop, YX_DIR_AGAINST}}})};
}

namespace {

/// A wall about a vertical axis between two circles, in a face between each two of the angles, ascending from 0; with
/// one angle, one face along a seam there. Its upper circle also comes apart at the angles of `splits`. @return the
/// faces' loops, the bottom arcs, the top arcs and the angle at which each top arc starts.
struct RoundWallFaces {
  std::vector<Sides> loops;
  Sides bottom, top;
  std::vector<double> topStarts;
};

RoundWallFaces st_RoundWallIn(const Vec3& centre, double radius, double low, double high,
                              const std::vector<double>& angles, const std::vector<double>& splits = {}) {
  const auto at = [&](double angle) { return centre + radius * Vec3{std::cos(angle), std::sin(angle), 0}; };
  RoundWallFaces wall;
  std::vector<_YX_EDGE*> posts;
  for (const double angle : angles)
    posts.push_back(NewLine(NewVertex(at(angle) + low * kZ), NewVertex(at(angle) + high * kZ)));
  for (std::size_t k = 0; k < angles.size(); ++k) {
    _YX_EDGE* from = posts[k];
    _YX_EDGE* to = posts[(k + 1) % posts.size()];
    const nurbs::Interval span = {angles[k], k + 1 < angles.size() ? angles[k + 1] : angles[0] + 2 * kPi};
    _YX_EDGE* lower = NewEdge(nurbs::Arc(centre + low * kZ, kX, kY, radius, span), st_StartOf(from), st_StartOf(to));
    wall.bottom.push_back({lower});
    std::vector<double> breaks = {span.first, span.last};
    for (const double split : splits) {
      const double within = span.first + std::fmod(std::fmod(split - span.first, 2 * kPi) + 2 * kPi, 2 * kPi);
      if (within > span.first + 1e-9 && within < span.last - 1e-9) breaks.push_back(within);
    }
    std::ranges::sort(breaks);
    Sides upper;
    _YX_VERTEX* start = Get(yx_GetEdgeEndVertex, from);
    for (std::size_t j = 0; j + 1 < breaks.size(); ++j) {
      _YX_VERTEX* end = j + 2 < breaks.size() ? NewVertex(at(breaks[j + 1]) + high * kZ) : Get(yx_GetEdgeEndVertex, to);
      upper.push_back(
          {NewEdge(nurbs::Arc(centre + high * kZ, kX, kY, radius, {breaks[j], breaks[j + 1]}), start, end)});
      wall.topStarts.push_back(breaks[j]);
      start = end;
    }
    wall.top.insert(wall.top.end(), upper.begin(), upper.end());
    Sides loop = {{lower}, {to}};
    for (const Side& side : st_Reversed(upper)) loop.push_back(side);
    loop.push_back({from, YX_DIR_AGAINST});
    wall.loops.push_back(loop);
  }
  return wall;
}

/// The arcs of a wall's upper circle that lie between two angles, from the first.
Sides st_TopArcsBetween(const RoundWallFaces& wall, double from, double to) {
  std::vector<std::pair<double, Side>> arcs;
  for (std::size_t k = 0; k < wall.top.size(); ++k) {
    const double start =
        from + std::fmod(std::fmod(wall.topStarts[k] - from, 2 * kPi) + 2 * kPi + 1e-9, 2 * kPi) - 1e-9;
    if (start < to - 1e-9) arcs.emplace_back(start, wall.top[k]);
  }
  std::ranges::sort(arcs, {}, &std::pair<double, Side>::first);
  Sides sides;
  for (const auto& [start, side] : arcs) sides.push_back(side);
  return sides;
}

}  // namespace

Faces CupBody(double radius, double height, const Vec3& pocketCentre, double pocketRadius, double depth,
              const std::vector<double>& wallAngles, const std::vector<double>& pocketAngles,
              const std::vector<double>& topCuts) {
  const RoundWallFaces wall = st_RoundWallIn({}, radius, 0, height, wallAngles, topCuts);
  const RoundWallFaces pocket =
      st_RoundWallIn(pocketCentre, pocketRadius, height - depth, height, pocketAngles, topCuts);
  Faces faces;
  for (const Sides& loop : wall.loops)
    faces.push_back(NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {loop}));
  for (const Sides& loop : pocket.loops) {
    faces.push_back(
        NewFace(AboutZ(nurbs::kCylinder, pocketCentre, pocketRadius, {height - depth - 1, height + 1}, false),
                {st_Reversed(loop)}));
  }
  faces.push_back(NewFace(PlaneThrough({}, kY, kX), {st_Reversed(wall.bottom)}));
  if (topCuts.empty()) {
    faces.push_back(NewFace(PlaneThrough(height * kZ, kX, kY), {wall.top, st_Reversed(pocket.top)}));
  } else {
    // A line at each angle from the wall's upper circle to the pocket's, and a sector between each two.
    std::vector<_YX_EDGE*> lines;
    for (const double angle : topCuts) {
      lines.push_back(NewLine(st_StartOf(st_TopArcsBetween(wall, angle, angle + 1e-6).front().edge),
                              st_StartOf(st_TopArcsBetween(pocket, angle, angle + 1e-6).front().edge)));
    }
    for (std::size_t k = 0; k < topCuts.size(); ++k) {
      const double to = k + 1 < topCuts.size() ? topCuts[k + 1] : topCuts[0] + 2 * kPi;
      Sides loop = st_TopArcsBetween(wall, topCuts[k], to);
      loop.push_back({lines[(k + 1) % lines.size()]});
      for (const Side& side : st_Reversed(st_TopArcsBetween(pocket, topCuts[k], to))) loop.push_back(side);
      loop.push_back({lines[k], YX_DIR_AGAINST});
      faces.push_back(NewFace(PlaneThrough(height * kZ, kX, kY), {loop}));
    }
  }
  faces.push_back(NewFace(PlaneThrough((height - depth) * kZ, kX, kY), {pocket.bottom}));
  return faces;
}

Faces FlangeBody(double radius, double boreRadius, double boltCircle, double boltRadius, int bolts, double height) {
  std::vector<Vec3> centres = {{}};
  std::vector<double> radii = {boreRadius};
  for (int k = 0; k < bolts; ++k) {
    const double angle = 2 * kPi * k / bolts;
    centres.push_back(boltCircle * Vec3{std::cos(angle), std::sin(angle), 0});
    radii.push_back(boltRadius);
  }
  _YX_EDGE* bottom = NewCircle({}, radius);
  _YX_EDGE* top = NewCircle(height * kZ, radius);
  Faces faces = {NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {st_RoundWall(bottom, top)})};
  std::vector<Sides> bottomLoops = {{{bottom, YX_DIR_AGAINST}}}, topLoops = {{{top}}};
  for (std::size_t k = 0; k < centres.size(); ++k) {
    _YX_EDGE* lower = NewCircle(centres[k], radii[k]);
    _YX_EDGE* upper = NewCircle(centres[k] + height * kZ, radii[k]);
    faces.push_back(NewFace(AboutZ(nurbs::kCylinder, centres[k], radii[k], {-1, height + 1}, false),
                            {st_Reversed(st_RoundWall(lower, upper))}));
    bottomLoops.push_back({{lower}});
    topLoops.push_back({{upper, YX_DIR_AGAINST}});
  }
  faces.push_back(NewFace(PlaneThrough({}, kY, kX), bottomLoops));
  faces.push_back(NewFace(PlaneThrough(height * kZ, kX, kY), topLoops));
  return faces;
}

namespace {

/// Where the fillets of a lever lie: for each hub, the angle about its axis from the arm's side to where they touch
/// it, and the axes of the fillets in the order of the outline.
struct LeverFillets {
  double touch[2];
  Vec3 axes[4];
};

LeverFillets st_LeverFillets(const Lever& lever) {
  const double across = lever.armHalfWidth + lever.fillet;
  LeverFillets fillets{};
  double offsets[2] = {};
  for (int hub = 0; hub < 2; ++hub) {
    const double reach = lever.hubRadius[hub] + lever.fillet;
    offsets[hub] = std::sqrt(reach * reach - across * across);
    fillets.touch[hub] = std::atan2(across, offsets[hub]);
  }
  const double near = offsets[0], far = lever.spacing - offsets[1];
  fillets.axes[0] = {near, -across, 0};
  fillets.axes[1] = {far, -across, 0};
  fillets.axes[2] = {far, across, 0};
  fillets.axes[3] = {near, across, 0};
  return fillets;
}

/// The curves of a lever's outline that lie on its hubs, and those of the fillets, in the order of the outline.
constexpr std::size_t kFirstHubArc = 0, kSecondHubArcs[2] = {4, 5};
constexpr std::size_t kFilletArcs[4] = {1, 3, 6, 8};

}  // namespace

std::vector<_nw_curv> LeverOutline(const Lever& lever) {
  const LeverFillets fillets = st_LeverFillets(lever);
  const double a = fillets.touch[0], b = fillets.touch[1], f = lever.fillet, w = lever.armHalfWidth;
  const Vec3 hub = lever.spacing * kX;
  // The fillets turn the other way, clockwise about their axes.
  return {nurbs::Arc({}, kX, kY, lever.hubRadius[0], {a, 2 * kPi - a}),
          nurbs::Arc(fillets.axes[0], kX, -kY, f, {a - kPi, -kPi / 2}),
          nurbs::Line(fillets.axes[0] + f * kY, fillets.axes[1] + f * kY),
          nurbs::Arc(fillets.axes[1], kX, -kY, f, {-kPi / 2, -b}),
          nurbs::Arc(hub, kX, kY, lever.hubRadius[1], {kPi + b, 2 * kPi}),
          nurbs::Arc(hub, kX, kY, lever.hubRadius[1], {0, kPi - b}),
          nurbs::Arc(fillets.axes[2], kX, -kY, f, {b, kPi / 2}),
          nurbs::Line(fillets.axes[2] - f * kY, {fillets.axes[3].x, w, 0}),
          nurbs::Arc(fillets.axes[3], kX, -kY, f, {kPi / 2, kPi - a})};
}

Faces LeverPlateBody(const Lever& lever, double height) {
  const std::vector<_nw_curv> outline = LeverOutline(lever);
  const std::vector<Sides> loops = st_PrismLoops(outline, height);
  const LeverFillets fillets = st_LeverFillets(lever);
  std::vector<Sides> bottom = {loops[0]}, top = {loops[1]};
  Faces walls;
  for (std::size_t k = 0; k < outline.size(); ++k) {
    const auto fillet = std::ranges::find(kFilletArcs, k);
    const _nf_surf surface =
        k == kFirstHubArc ? AboutZ(nurbs::kCylinder, {}, lever.hubRadius[0], {0, height})
        : k == kSecondHubArcs[0] || k == kSecondHubArcs[1]
            ? AboutZ(nurbs::kCylinder, lever.spacing * kX, lever.hubRadius[1], {0, height})
        : fillet != std::end(kFilletArcs)
            ? AboutZ(nurbs::kCylinder, fillets.axes[fillet - std::begin(kFilletArcs)], lever.fillet, {0, height}, false)
            : st_WallPlane(outline[k], height);
    walls.push_back(NewFace(surface, {loops[2 + k]}));
  }
  // Each bore's profile runs clockwise, so that its walls face its axis.
  for (int hub = 0; hub < 2; ++hub) {
    const Vec3 centre = hub * lever.spacing * kX;
    const double radius = lever.boreRadius[hub];
    const std::vector<Sides> bore = st_PrismLoops(
        {nurbs::Arc(centre, kX, -kY, radius, {0, kPi}), nurbs::Arc(centre, kX, -kY, radius, {kPi, 2 * kPi})}, height);
    bottom.push_back(bore[0]);
    top.push_back(bore[1]);
    for (std::size_t k = 2; k < bore.size(); ++k)
      walls.push_back(NewFace(AboutZ(nurbs::kCylinder, centre, radius, {0, height}, false), {bore[k]}));
  }
  Faces faces = {NewFace(PlaneThrough({lever.spacing / 2, 0, 0}, kY, kX, lever.spacing), bottom),
                 NewFace(PlaneThrough({lever.spacing / 2, 0, height}, kX, kY, lever.spacing), top)};
  faces.insert(faces.end(), walls.begin(), walls.end());
  return faces;
}

Faces NotchedTubeBody(double radius, double boreRadius, double height, double floor) {
  // Each wall's arcs: along the bottom behind the notch, and over the notch in two at the seam on the x axis.
  struct Wall {
    _YX_EDGE *back, *posts[2], *front[2], *seam, *top;
  };
  const auto wall = [&](double r) {
    Wall made{};
    _YX_VERTEX* feet[2] = {NewVertex(-r * kY), NewVertex(r * kY)};
    _YX_VERTEX* heads[2] = {NewVertex(-r * kY + floor * kZ), NewVertex(r * kY + floor * kZ)};
    _YX_VERTEX* onSeam = NewVertex(r * kX + floor * kZ);
    made.back = NewEdge(nurbs::Arc({}, kX, kY, r, {kPi / 2, 1.5 * kPi}), feet[1], feet[0]);
    for (int k = 0; k < 2; ++k) made.posts[k] = NewLine(feet[k], heads[k]);
    made.front[0] = NewEdge(nurbs::Arc(floor * kZ, kX, kY, r, {-kPi / 2, 0}), heads[0], onSeam);
    made.front[1] = NewEdge(nurbs::Arc(floor * kZ, kX, kY, r, {0, kPi / 2}), onSeam, heads[1]);
    made.top = NewCircle(height * kZ, r);
    made.seam = NewLine(onSeam, st_StartOf(made.top));
    return made;
  };
  const Wall outer = wall(radius), bore = wall(boreRadius);
  // Round each wall the way its parameters run, from the back of the bottom on.
  const auto round = [](const Wall& w) -> Sides {
    return {{w.back},
            {w.posts[0]},
            {w.front[0]},
            {w.seam},
            {w.top, YX_DIR_AGAINST},
            {w.seam, YX_DIR_AGAINST},
            {w.front[1]},
            {w.posts[1], YX_DIR_AGAINST}};
  };
  // The lines in the plane x = 0 from the bore out, on the side of -y and of +y, along the bottom and the notch's top.
  _YX_EDGE* bottomLines[2] = {
      NewLine(Get(yx_GetEdgeStartVertex, outer.posts[0]), Get(yx_GetEdgeStartVertex, bore.posts[0])),
      NewLine(Get(yx_GetEdgeStartVertex, bore.posts[1]), Get(yx_GetEdgeStartVertex, outer.posts[1]))};
  _YX_EDGE* ceilingLines[2] = {
      NewLine(Get(yx_GetEdgeEndVertex, outer.posts[0]), Get(yx_GetEdgeEndVertex, bore.posts[0])),
      NewLine(Get(yx_GetEdgeEndVertex, bore.posts[1]), Get(yx_GetEdgeEndVertex, outer.posts[1]))};
  return {
      NewFace(AboutZ(nurbs::kCylinder, {}, radius, {0, height}), {round(outer)}),
      NewFace(AboutZ(nurbs::kCylinder, {}, boreRadius, {-1, height + 1}, false), {st_Reversed(round(bore))}),
      NewFace(PlaneThrough(height * kZ, kX, kY), {{{outer.top}}, {{bore.top, YX_DIR_AGAINST}}}),
      NewFace(PlaneThrough({}, kY, kX), {{{outer.back, YX_DIR_AGAINST},
                                          {bottomLines[1], YX_DIR_AGAINST},
                                          {bore.back},
                                          {bottomLines[0], YX_DIR_AGAINST}}}),
      NewFace(PlaneThrough(floor * kZ, kY, kX), {{{outer.front[1], YX_DIR_AGAINST},
                                                  {outer.front[0], YX_DIR_AGAINST},
                                                  {ceilingLines[0]},
                                                  {bore.front[0]},
                                                  {bore.front[1]},
                                                  {ceilingLines[1]}}}),
      NewFace(
          PlaneThrough({}, kY, kZ),
          {{{bottomLines[1]}, {outer.posts[1]}, {ceilingLines[1], YX_DIR_AGAINST}, {bore.posts[1], YX_DIR_AGAINST}}}),
      NewFace(
          PlaneThrough({}, kY, kZ),
          {{{bottomLines[0]}, {bore.posts[0]}, {ceilingLines[0], YX_DIR_AGAINST}, {outer.posts[0], YX_DIR_AGAINST}}})};
}

Faces ConeBody(double radius, double height) {
  _YX_EDGE* rim = NewCircle(height * kZ, radius);
  _YX_EDGE* seam = NewLine(NewVertex({}), st_StartOf(rim));
  return {NewFace(AboutZ(nurbs::kCone, {}, std::atan2(radius, height), {0, height}),
                  {{{seam}, {rim, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}}}),
          NewFace(PlaneThrough(height * kZ, kX, kY), {{{rim}}})};
}

Faces SphereBody(double radius, bool withPoleEdges) {
  _YX_VERTEX* south = NewVertex(-radius * kZ);
  _YX_VERTEX* north = NewVertex(radius * kZ);
  _YX_EDGE* seam = NewEdge(nurbs::Arc({}, -kZ, kX, radius, {0, kPi}), south, north);
  Sides loop = {{seam}, {seam, YX_DIR_AGAINST}};
  if (withPoleEdges) loop = {{NewLine(south, south)}, loop[0], {NewLine(north, north), YX_DIR_AGAINST}, loop[1]};
  return {NewFace(AboutZ(nurbs::kSphere, {}, radius, {0, kPi}), {loop})};
}

namespace {

/// The band of a torus between two circles of its tube, along one seam: its arc of the tube.
_YX_FACE* st_TorusBand(const _nf_surf& surface, double ringRadius, double tubeRadius, nurbs::Interval tubeAngles) {
  const _nw_curv arc = nurbs::Arc(ringRadius * kX, kX, kZ, tubeRadius, tubeAngles);
  _YX_EDGE* low = NewCircle(arc.start().z * kZ, arc.start().x);
  _YX_EDGE* high = NewCircle(arc.end().z * kZ, arc.end().x);
  _YX_EDGE* meridian = NewEdge(arc, st_StartOf(low), st_StartOf(high));
  return NewFace(surface, {{{low}, {meridian}, {high, YX_DIR_AGAINST}, {meridian, YX_DIR_AGAINST}}});
}

}  // namespace

_nf_surf TorusSurface(double ringRadius, double tubeRadius, nurbs::Interval tubeAngles) {
  const _nw_curv ring = nurbs::Arc({}, kX, kY, 1, {0, 2 * kPi});
  const _nw_curv tube = nurbs::Arc(ringRadius * kX, kX, kZ, tubeRadius, tubeAngles);
  std::vector<nurbs::Weighted> net;
  for (const nurbs::Weighted& radial : ring.controlPoints()) {
    for (const nurbs::Weighted& section : tube.controlPoints()) {
      net.push_back(
          nurbs::Weighted::From(section.point().x * radial.point() + section.point().z * kZ, radial.w * section.w));
    }
  }
  return {ring.basis(), tube.basis(), net};
}

Faces TorusBody(double ringRadius, double tubeRadius, double tubeTurn) {
  const _nf_surf surface = TorusSurface(ringRadius, tubeRadius, {0, std::min(tubeTurn, 2 * kPi)});
  if (tubeTurn < 2 * kPi) return {st_TorusBand(surface, ringRadius, tubeRadius, {0, tubeTurn})};
  _YX_EDGE* equator = NewCircle({}, ringRadius + tubeRadius);
  const _nw_curv tube = nurbs::Arc(ringRadius * kX, kX, kZ, tubeRadius, {0, 2 * kPi});
  _YX_EDGE* meridian = NewEdge(tube, st_StartOf(equator), st_StartOf(equator));
  return {NewFace(surface, {{{equator}, {meridian}, {equator, YX_DIR_AGAINST}, {meridian, YX_DIR_AGAINST}}})};
}

Faces TorusBandAcrossSeam(double ringRadius, double tubeRadius, double halfTurn) {
  return {
      st_TorusBand(TorusSurface(ringRadius, tubeRadius, {0, 2 * kPi}), ringRadius, tubeRadius, {-halfTurn, halfTurn})};
}

Shape Tessellated(const Faces& faces, double chord, double degrees) {
  long sets = 0;
  KernelArray<long> pointCounts, triangleCounts;
  ov_TzTessPoint** points = nullptr;
  ov_TzTessPolygon** triangles = nullptr;
  yx_TessellateBodyPolygonSetsForFaces(chord, degrees, 0.1 * chord, 1, 0, std::ssize(faces), faces.data(), &sets,
                                       nullptr, pointCounts.out(), &points, nullptr, nullptr, triangleCounts.out(),
                                       &triangles);
  Shape whole;
  for (long set = 0; set < sets; ++set) {
    Shape part;
    for (const auto& [x, y, z] : std::span(points[set], pointCounts[set])) part.points.push_back({x, y, z});
    for (const auto& [corners] : std::span(triangles[set], triangleCounts[set]))
      part.triangles.push_back(std::to_array(corners));
    whole = Joined(std::move(whole), part);
  }
  tbx::TbzFreeDoubleArray(sets, &points);
  tbx::TbzFreeDoubleArray(sets, &triangles);
  return Welded(whole);
}

Vec3 PointOf(const _YX_VERTEX* vertex) {
  Vec3 point{};
  EXPECT_EQ(yx_GetVertexGeometry(vertex, point), 0);
  return point;
}

std::vector<void*> AllBelow(const void* owner, long kind) {
  KernelArray<void*> elements;
  EXPECT_EQ(yx_GetAllElement(owner, kind, elements.countOut(), elements.out()), 0);
  return std::vector<void*>(elements.begin(), elements.end());
}

void DropUvCurves(const Faces& faces) {
  for (_YX_FACE* face : faces) {
    for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
      for (void* use : AllBelow(loop, YX_ALL_LOOP_UVC))
        EXPECT_EQ(yx_RemoveUvc2DGeometry(static_cast<_YX_UVC*>(use)), 0);
    }
  }
}

std::vector<void*> MembersOf(const _YX_ATTR* attribute) {
  KernelArray<void*> members;
  EXPECT_EQ(yx_GetAttrAllElements(attribute, members.countOut(), members.out()), 0);
  return std::vector<void*>(members.begin(), members.end());
}

bool IsClosedChain(const _YX_LOOP* loop) {
  const auto endOf = [](const _YX_UVC* use, bool head) {
    const bool atEnd = head == (Get(yx_getdir, use) == YX_DIR_FORWARD);
    return Get(atEnd ? yx_GetEdgeEndVertex : yx_GetEdgeStartVertex, Get(yx_GetUvcEdge, use));
  };
  return std::ranges::all_of(List(yx_GetLoopAllUVc, loop), [&](const _YX_UVC* use) {
    return endOf(use, true) && endOf(use, true) == endOf(Get(yx_GetUvcNextInLoop, use), false);
  });
}

long CountErrors(_YX_BODY* body, long item, std::optional<double> threshold) {
  long count = -1;
  EXPECT_EQ(ck_InitControlData2(1), 0);
  EXPECT_EQ(ck_SetCheckSwitch(item, 1), 0);
  if (threshold) {
    EXPECT_EQ(ck_SetThresholdDouble(item, *threshold), 0);
  }
  EXPECT_EQ(ck_CheckBody(body), 0);
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(body, item, &count, nullptr), 0);
  return count;
}

std::vector<double> KnotsOf(const _nw_curv* curve) {
  int order = 0, count = 0, knotCount = 0;
  EXPECT_EQ(nwGetInt(curve, &order, &count, &knotCount), 0);
  std::vector<double> controlPoints(4 * count), knots(knotCount);
  EXPECT_EQ(nwGetDbl(curve, controlPoints.data(), knots.data()), 0);
  return knots;
}

bool Folds(const _nf_surf& surface, int samples) {
  const nurbs::Interval u = surface.range(nurbs::kU), v = surface.range(nurbs::kV);
  const auto normalAt = [&](int i, int j) {
    return surface.NormalAt({u.At(static_cast<double>(i) / samples), v.At(static_cast<double>(j) / samples)});
  };
  for (int i = 0; i < samples; ++i) {
    for (int j = 0; j < samples; ++j) {
      if (Dot(normalAt(i, j), normalAt(i + 1, j)) < 0 || Dot(normalAt(i, j), normalAt(i, j + 1)) < 0) return true;
    }
  }
  return false;
}

}  // namespace mhtest
