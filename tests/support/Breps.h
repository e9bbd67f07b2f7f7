#pragma once

// B-rep bodies to test with. They are put together from wire edges, call by call, the way the library does it.

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "nurbs/Surface.h"
#include "support/Shapes.h"

namespace mhtest {

/// Gives each test an empty model with one current body.
class BrepTest : public testing::Test {
 protected:
  BrepTest();
  ~BrepTest() override;

  _YX_BODY* m_body = nullptr;
};

/// An edge and the direction in which a loop runs along it.
struct Side {
  _YX_EDGE* edge;
  long direction = YX_DIR_FORWARD;
};
using Sides = std::vector<Side>;

_YX_VERTEX* NewVertex(const Vec3& point);
_YX_EDGE* NewEdge(const _nw_curv& curve, _YX_VERTEX* start, _YX_VERTEX* end);
_YX_EDGE* NewLine(_YX_VERTEX* start, _YX_VERTEX* end);
/// Counter-clockwise about z, from a new vertex in the x direction.
_YX_EDGE* NewCircle(const Vec3& centre, double radius);
/// New lines and vertices through the corners, and back to the first.
Sides NewPolygon(const std::vector<Vec3>& corners);
_YX_FACE* NewFace(const _nf_surf& surface, const std::vector<Sides>& loops);

/// A square of the given half width; its normal is x cross y.
_nf_surf PlaneThrough(const Vec3& origin, const Vec3& x, const Vec3& y, double halfWidth = 50);
/// A full turn about the z axis, from the x direction. See `nurbs::Analytic` for `size` and `along`.
_nf_surf AboutZ(nurbs::SurfaceType type, const Vec3& origin, double size, nurbs::Interval along, bool outward = true);

using Faces = std::vector<_YX_FACE*>;

/// From the origin to `size`, with a hole of this radius through its middle along z, unless the radius is 0.
/// The bottom and the top come first.
Faces BoxBody(const Vec3& size, double holeRadius = 0);
/// A flat ring of four faces round a square hole, each from a side of the outer square to the side of the hole
/// inside it. The bottom face reaches past the right face's corner at the hole by a spur of 0.1, and the top face past
/// its corner at the outer square by one of 10: going round the ring, the counts of the cuts between the faces come
/// back to the bottom face short by the difference of the spurs' counts, which only the spurs can make up, and the
/// breaks, carried round from the inner end on one side and from the outer end on the other, come back shifted by a
/// spur. The bottom face's outer side is of 25 edges, so that it breaks both ways.
struct TwistedRingFaces {
  /// The bottom, right, top and left faces.
  Faces faces;
  _YX_EDGE* spur = nullptr;
};
TwistedRingFaces TwistedRingBody();
/// A square plate of `perSide` x `perSide` cells of `pitch`, `height` thick, with a hole of `holeRadius` through the
/// middle of each cell, both of whose rims are rounded by `fillet`. The bottom and the top come first, then the four
/// sides, then for each hole its wall and its lower and upper fillet, each of them closed with a seam.
Faces FilletedHolePlateBody(int perSide, double pitch, double height, double holeRadius, double fillet);
/// The outline of a comb, counter-clockwise in the plane z = 0 from the origin along x: its teeth, 3 wide and 12 long,
/// stand 2 apart on a back 10 deep.
std::vector<Vec3> CombOutline(int teeth);
/// A straight prism over the polygon of `corners`, counter-clockwise in the plane z = 0, up to z = `height`, with a
/// round hole through it where `holeRadius` is positive. The bottom and the top come first, then the walls in the
/// order of the polygon's sides, then the hole's wall in two halves without a seam.
Faces PrismBody(const std::vector<Vec3>& corners, double height, const Vec3& holeCentre = {}, double holeRadius = 0);
/// A piece of the profile of a prism: a line, or an arc counter-clockwise about z round its centre.
struct ProfileCurve {
  _nw_curv curve;
  std::optional<Vec3> arcCentre = std::nullopt;
};
/// The same over a profile of lines and arcs, whose walls are planes and cylinders.
Faces ProfilePrismBody(const std::vector<ProfileCurve>& profile, double height, const Vec3& holeCentre = {},
                       double holeRadius = 0);
/// A body of plane faces, each a loop of indices into `corners`, counter-clockwise seen from outside and turning left
/// at its second corner; neighbouring faces share their edges.
Faces PolyhedronBody(const std::vector<Vec3>& corners, const std::vector<std::vector<int>>& faces);
/// A cube whose edge along z through (size, size) is rounded; the fillet is the last face.
Faces RoundedCubeBody(double size, double radius);
/// Along z from 0 about the z axis: the caps, each bounded by two half circles, then the wall in two halves without a
/// seam.
Faces HalvedCylinderBody(double radius, double height);
/// Along z from 0: the wall with a seam, then the caps.
Faces CylinderBody(double radius, double height);
/// A cylinder along z from 0 to `length` with a hemisphere at each end, each closed round its pole along a seam from
/// the start of its rim: the wall comes first, with a seam or, if asked for, in two halves without one, whose rims
/// the caps share in two arcs; then the lower and the upper cap.
Faces CapsuleBody(double radius, double length, bool halvedWall = false);
/// A cylinder along z from 0 to `height` without its half on the side of x > 0 above `floor`: the wall, whose seam runs
/// under the notch from the bottom to its floor, comes first; then the bottom, the notch's floor, the top in two
/// quarters, and the notch's wall in two halves, either side of the axis.
Faces NotchedCylinderBody(double radius, double height, double floor);
/// A tube along z from 0 with a bore of `boreRadius`: the wall and the bore's wall, each with a seam, then the caps,
/// each a ring between two circles.
Faces TubeBody(double radius, double boreRadius, double height);
/// A cylinder along z from 0 to `height` about the z axis with a round pocket of `pocketRadius` about `pocketCentre` in
/// its top, `depth` deep. Its wall and the pocket's come in a face between each two of their angles, ascending from 0
/// about their axes, or with one angle in one face along a seam there; they come first, then the bottom, the top (a
/// ring round the pocket) and the pocket's floor. With `topCuts`, ascending from 0, the top comes in four-sided
/// sectors instead, between lines from the wall's upper circle to the pocket's at those angles.
Faces CupBody(double radius, double height, const Vec3& pocketCentre, double pocketRadius, double depth,
              const std::vector<double>& wallAngles = {0}, const std::vector<double>& pocketAngles = {0},
              const std::vector<double>& topCuts = {});
/// A prism along z from 0 to `height` over the sector of a disc about the z axis from the angle `mouth` / 2 round to
/// -`mouth` / 2: the bottom and the top come first, then the walls in the order of the profile, from the axis out.
Faces SectorPrismBody(double radius, double height, double mouth);
/// A flange along z from 0: a disc with a bore of `boreRadius` and `bolts` holes of `boltRadius` evenly round a
/// circle of `boltCircle`, the first on the x axis. The outer wall, the bore's wall and the bolt holes' walls, each
/// with a seam, come first, then the caps.
Faces FlangeBody(double radius, double boreRadius, double boltCircle, double boltRadius, int bolts, double height);
/// The outline of a lever: two round hubs, the first about the z axis and the second `spacing` along x, joined by a
/// straight arm along x whose sides run into them along fillets about z.
struct Lever {
  double hubRadius[2], boreRadius[2];
  double spacing, armHalfWidth, fillet;
};
/// The outline of a lever in the plane z = 0, counter-clockwise: the first hub's arc, a fillet, the arm's side, a
/// fillet, the second hub's arc in two where it crosses the x axis, a fillet, the arm's other side and a fillet.
std::vector<_nw_curv> LeverOutline(const Lever& lever);
/// A plate over a lever's outline along z from 0, with a bore through each hub: the bottom and the top, which hold
/// both bores, come first, then the walls in the order of the outline, then the bores' walls, each in two halves.
Faces LeverPlateBody(const Lever& lever, double height);
/// A tube along z from 0 with a bore of `boreRadius`, without its half on the side of x > 0 below `floor`: the wall and
/// the bore's wall, each eight-sided with its seam over the notch, come first; then the top, a ring, the bottom and the
/// notch's top, each half a ring, and the notch's walls, either side of the bore.
Faces NotchedTubeBody(double radius, double boreRadius, double height, double floor);
/// With its apex at the origin and its base above.
Faces ConeBody(double radius, double height);
/// One face about the origin, whose loop is its seam there and back, and, if asked for, degenerate edges at the poles.
Faces SphereBody(double radius, bool withPoleEdges = false);
/// The surface of the torus about z whose tube, centred on the ring, runs through the given angles from the outer
/// equator up; u runs round the ring from x.
_nf_surf TorusSurface(double ringRadius, double tubeRadius, nurbs::Interval tubeAngles);
/// One free-form face with two seams. With a `tubeTurn` of less than a full turn, the face is a band from the outer
/// equator up round the tube by that angle, between two circles and along one seam.
Faces TorusBody(double ringRadius, double tubeRadius, double tubeTurn = 2 * std::numbers::pi);
/// A band round the ring between the tube's angles -`halfTurn` and `halfTurn` from the outer equator, on the surface
/// of the whole torus: it crosses the seam of the surface's parameters that lies along the outer equator.
Faces TorusBandAcrossSeam(double ringRadius, double tubeRadius, double halfTurn);

/// The whole knot vector of a curve, repeated knots included.
std::vector<double> KnotsOf(const _nw_curv* curve);

/// The triangles of the faces, with equal points welded; none when tessellation fails.
Shape Tessellated(const Faces& faces, double chord, double degrees);

/// The result of a query that gives a list.
template <class Owner, class Item>
std::vector<Item> List(long (*query)(const Owner*, long*, Item**), const std::type_identity_t<Owner>* owner) {
  KernelArray<Item> items;
  EXPECT_EQ(query(owner, items.countOut(), items.out()), 0);
  return {items.begin(), items.end()};
}

/// The result of a query that gives one value.
template <class Owner, class Value>
Value Get(long (*query)(const Owner*, Value*), const std::type_identity_t<Owner>* owner) {
  Value value{};
  EXPECT_EQ(query(owner, &value), 0);
  return value;
}

Vec3 PointOf(const _YX_VERTEX* vertex);
/// The elements of a `YX_TRAVERSAL` kind under an element.
std::vector<void*> AllBelow(const void* owner, long kind);
/// Takes the uv curves from every use of the faces, so that whatever traces the faces next traces all their loops.
void DropUvCurves(const Faces& faces);
std::vector<void*> MembersOf(const _YX_ATTR* attribute);
/// Whether each use of the loop ends at the vertex where the next begins.
bool IsClosedChain(const _YX_LOOP* loop);
/// The number of errors that the checker finds for one item, at its default threshold unless one is given.
long CountErrors(_YX_BODY* body, long item, std::optional<double> threshold = std::nullopt);

/// Whether the surface turns its normal over between neighbouring points of a grid of `samples` steps along each of
/// its parameters, as where a patch spans a corner that opens more than a half turn, so that its parameters run
/// backwards over part of it.
bool Folds(const _nf_surf& surface, int samples = 24);

}  // namespace mhtest
