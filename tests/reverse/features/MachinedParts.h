#pragma once

// Machined parts with known fillets, meshed as a scanner would: even triangles of about a two-hundredth of the
// diagonal, every vertex on the exact surface.
//
// A part is a profile in the (w, z) half plane, a polygon with rounded corners, swept round a core rectangle of the
// xy plane: w is the distance from the core, so a core of no size makes a solid of revolution, and one with sides
// makes a rounded box, a tray or a pocket. Points inside the core have w = 0, where the profile must run flat.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Measures.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace mhtest {

inline Vec2 UnitOf(const Vec2& v) { return v / Length(v); }

/// A corner of the profile and the radius that rounds it off (0: sharp).
struct ProfileCorner {
  double w = 0, z = 0, radius = 0;
};

/// The pieces of the profile's boundary: segments and the arcs that round its corners.
struct ProfileElement {
  bool isArc = false;
  Vec2 from, to;      ///< Along the boundary, which runs counter-clockwise.
  Vec2 centre;        ///< Of an arc.
  double radius = 0;  ///< Of an arc.
  bool convex = false;
  bool onAxis = false;  ///< A segment on w = 0, which is no surface.
};

class ProfilePart : public MhImplicitSurface {
 public:
  /// @param corners counter-clockwise in (w, z), starting anywhere; sides along w = 0 lie on the core.
  ProfilePart(double coreX, double coreY, const std::vector<ProfileCorner>& corners) : m_coreX(coreX), m_coreY(coreY) {
    const std::size_t count = corners.size();
    struct Rounded {
      Vec2 in, out, centre;
      double radius;
      bool convex;
    };
    std::vector<Rounded> rounded;
    for (std::size_t i = 0; i < count; ++i) {
      const ProfileCorner& c = corners[i];
      const ProfileCorner& before = corners[(i + count - 1) % count];
      const ProfileCorner& after = corners[(i + 1) % count];
      const Vec2 p{c.w, c.z};
      const Vec2 u = UnitOf(Vec2{before.w, before.z} - p), v = UnitOf(Vec2{after.w, after.z} - p);
      const double half = std::acos(std::clamp(Dot(u, v), -1.0, 1.0)) / 2;
      const double tangent = c.radius / std::tan(half);
      const bool convex = Cross(p - Vec2{before.w, before.z}, Vec2{after.w, after.z} - p) > 0;
      rounded.push_back(
          {p + tangent * u, p + tangent * v, p + c.radius / std::sin(half) * UnitOf(u + v), c.radius, convex});
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Rounded& here = rounded[i];
      const Rounded& next = rounded[(i + 1) % count];
      if (here.radius > 0)
        m_elements.push_back({true, here.in, here.out, here.centre, here.radius, here.convex, false});
      if (Length(next.in - here.out) < 1e-12) continue;
      ProfileElement segment{false, here.out, next.in, {}, 0, false, false};
      segment.onAxis = std::abs(here.out.x) < 1e-12 && std::abs(next.in.x) < 1e-12;
      m_elements.push_back(segment);
    }
  }

  const std::vector<ProfileElement>& elements() const { return m_elements; }

  /// Where a point lies in the profile's plane, and the outward direction in xy with its foot on the core.
  struct Frame {
    Vec2 wz;
    double x0 = 0, y0 = 0, dx = 1, dy = 0;
    /// 0 to 3 along the sides +x, +y, -x, -y of the core, 4 to 7 round its corners, 8 inside it.
    int region = 8;
  };

  Frame FrameOf(const Vec3& p) const {
    Frame frame;
    frame.x0 = std::clamp(p.x, -m_coreX, m_coreX);
    frame.y0 = std::clamp(p.y, -m_coreY, m_coreY);
    const double ox = p.x - frame.x0, oy = p.y - frame.y0;
    const double w = std::hypot(ox, oy);
    if (w > 0) {
      frame.dx = ox / w;
      frame.dy = oy / w;
    }
    frame.wz = {w, p.z};
    const bool beyondX = std::abs(p.x) > m_coreX, beyondY = std::abs(p.y) > m_coreY;
    if (beyondX && beyondY) {
      frame.region = 4 + (p.x > 0 ? (p.y > 0 ? 0 : 3) : (p.y > 0 ? 1 : 2));
    } else if (beyondX) {
      frame.region = p.x > 0 ? 0 : 2;
    } else if (beyondY) {
      frame.region = p.y > 0 ? 1 : 3;
    }
    return frame;
  }

  /// The nearest point of the boundary of the profile, the element it lies on and the signed distance to it.
  struct Foot {
    Vec2 point;
    int element = -1;
    double distance = std::numeric_limits<double>::max();
  };

  Foot FootOf(const Vec2& q) const {
    Foot best;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
      const ProfileElement& e = m_elements[i];
      if (e.onAxis) continue;
      Vec2 foot, outward;
      if (e.isArc) {
        const Vec2 ray = q - e.centre;
        const double length = std::hypot(ray.x, ray.y);
        const Vec2 onCircle = length > 0 ? e.centre + e.radius / length * ray : e.from;
        const double span = Cross(e.from - e.centre, e.to - e.centre);
        const bool inside = Cross(e.from - e.centre, onCircle - e.centre) * span >= 0 &&
                            Cross(onCircle - e.centre, e.to - e.centre) * span >= 0;
        foot = inside ? onCircle : (Length(q - e.from) < Length(q - e.to) ? e.from : e.to);
        outward = (e.convex ? 1.0 : -1.0) / e.radius * (foot - e.centre);
      } else {
        const Vec2 along = e.to - e.from;
        const double t = std::clamp(Dot(q - e.from, along) / Dot(along, along), 0.0, 1.0);
        foot = e.from + t * along;
        outward = UnitOf(Vec2{along.y, -along.x});
      }
      const double distance = Length(q - foot);
      if (distance < std::abs(best.distance)) {
        best.point = foot;
        best.element = static_cast<int>(i);
        best.distance = Dot(q - foot, outward) < 0 ? -distance : distance;
      }
    }
    return best;
  }

  double eval(double x, double y, double z) const override { return FootOf(FrameOf({x, y, z}).wz).distance; }

  Vec3 Project(const Vec3& p) const {
    const Frame frame = FrameOf(p);
    const Vec2 foot = FootOf(frame.wz).point;
    return {frame.x0 + foot.x * frame.dx, frame.y0 + foot.x * frame.dy, foot.y};
  }

  /// The element of the boundary under a point near the surface and the region of the sweep it lies in.
  struct Piece {
    int element = -1, region = 8;
    double distance = 0;
  };

  Piece PieceOf(const Vec3& p) const {
    const Frame frame = FrameOf(p);
    const Foot foot = FootOf(frame.wz);
    // Inside the core the profile runs flat, though its foot may be the end of an arc.
    const int element = frame.region == 8 && foot.point.x < 1e-9 ? -1 : foot.element;
    return {element, frame.region, std::abs(foot.distance)};
  }

  /// The radius of curvature across the sweep at a piece, 0 where it is flat that way: an arc's own radius, or
  /// that of a wall segment swept round a corner of the core.
  double RadiusOf(const Piece& piece) const {
    if (piece.element < 0) return 0;
    const ProfileElement& e = m_elements[piece.element];
    if (e.isArc) return e.radius;
    const bool upright = std::abs(e.from.x - e.to.x) < 1e-12;
    return upright && piece.region >= 4 && piece.region < 8 ? e.from.x : 0.0;
  }

  /// Whether the piece bends outwards: arcs by the profile, walls round a corner when they face away from the core.
  bool IsConvex(const Piece& piece) const {
    if (piece.element < 0) return false;
    const ProfileElement& e = m_elements[piece.element];
    return e.isArc ? e.convex : e.to.y > e.from.y;
  }

  Box3 bounds() const {
    double w = 0, low = std::numeric_limits<double>::max(), high = -low;
    for (const ProfileElement& e : m_elements) {
      for (const Vec2& p : {e.from, e.to}) {
        w = std::max(w, p.x);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
    }
    return {{-m_coreX - w, -m_coreY - w, low}, {m_coreX + w, m_coreY + w, high}};
  }

  double diagonal() const {
    const Box3 box = bounds();
    return Length(box.max - box.min);
  }

  /// An even mesh of the part with edges of about `edge`, every vertex on the surface.
  Shape Mesh(double edge) const {
    constexpr double kLongest = 1.4, kShortest = 0.69, kDeviation = 0.2, kFlatCosine = 0.95;
    constexpr int kRounds = 3;
    MhImplicitSurfacePolygonizer polygonizer(this, edge, 100000);
    if (polygonizer.march(0, 0, bounds().max.z) != 0) return {};
    tbx::TbmTriangleSet container;
    if (polygonizer.Store(&container) != 0) return {};
    MhwMultiTriangle mesh(container);
    for (int pass = 0; pass < 1; ++pass) {
      MhPDQ(mesh).Remesh(kLongest * edge, kShortest * edge, kDeviation * edge, kDeviation * edge, kFlatCosine, kRounds,
                         nullptr, nullptr);
      for (const MhwVertexP vertex : mesh.vertices()) {
        const Vec3 onSurface = Project(vertex.point());
        mesh.SetPoint(vertex, onSurface.data(), false, false);
      }
    }
    Shape shape = ShapeOf(container);
    if (Volume(shape) < 0) {
      for (auto& triangle : shape.triangles) std::swap(triangle[1], triangle[2]);
    }
    return shape;
  }

 private:
  double m_coreX, m_coreY;
  std::vector<ProfileElement> m_elements;
};

/// A box of `size` with all edges rounded to `radius`: quarter rounds along the horizontal edges, walls swept round
/// the vertical ones, spheres at the corners.
inline ProfilePart RoundedBoxPart(const Vec3& size, double radius) {
  return ProfilePart(size.x / 2 - radius, size.y / 2 - radius,
                     {{0, 0, 0}, {radius, 0, radius}, {radius, size.z, radius}, {0, size.z, 0}});
}

/// A round plate with rounded rims and a boss on it: a concave fillet at the boss's foot, a convex round on its rim.
struct BossPlateSizes {
  double plateRadius = 40, plateThickness = 8, rimRound = 3;
  double bossRadius = 12, bossHeight = 15, footFillet = 5, bossRound = 3;
};

inline ProfilePart BossPlatePart(const BossPlateSizes& s = {}) {
  const double top = s.plateThickness, tip = s.plateThickness + s.bossHeight;
  return ProfilePart(0, 0,
                     {{0, 0, 0},
                      {s.plateRadius, 0, s.rimRound},
                      {s.plateRadius, top, s.rimRound},
                      {s.bossRadius, top, s.footFillet},
                      {s.bossRadius, tip, s.bossRound},
                      {0, tip, 0}});
}

/// A tray: a pocket with rounded corners sunk into a block with rounded edges, its floor meeting the walls in a
/// concave fillet and its rim rounded.
struct PocketSizes {
  double coreX = 20, coreY = 12;       ///< Half the straight sides of the pocket.
  double pocketCorner = 8, wall = 10;  ///< The pocket's corner radius, the thickness of its walls.
  double floor = 6, height = 20;       ///< The pocket's floor and the block's top.
  double floorFillet = 4, rimRound = 3, outerRound = 4;
};

inline ProfilePart PocketPart(const PocketSizes& s = {}) {
  const double outer = s.pocketCorner + s.wall;
  return ProfilePart(s.coreX, s.coreY,
                     {{0, 0, 0},
                      {outer, 0, s.outerRound},
                      {outer, s.height, s.outerRound},
                      {s.pocketCorner, s.height, s.rimRound},
                      {s.pocketCorner, s.floor, s.floorFillet},
                      {0, s.floor, 0}});
}

}  // namespace mhtest
