#pragma once

// A fillet between two planar faces at right angles, with its strip of triangles, for the tests of fillet faces.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/Brep.h"
#include "nurbs/Analytic.h"
#include "reverse/RvCreateFillet.h"
#include "support/Breps.h"
#include "support/Meshes.h"

namespace mhtest {

inline constexpr double kRadius = 5.0;
inline constexpr double kLength = 50.0;
inline const double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// Hands out copies of one surface, and asks for a refit, within the given gap if any, when told to.
class FixedSurfaceCreator : public RvCreateFillet::FilletSurfaceCreator {
 public:
  explicit FixedSurfaceCreator(const _nf_surf& surface, bool fit = false, double refitTolerance = -1.0)
      : m_surface(surface), m_fit(fit) {
    m_dRefitTolerance = refitTolerance;
  }
  int calls = 0;

 protected:
  _nf_surf* OnCreateNbf() override {
    ++calls;
    m_bFitSurfaceToEdges = m_fit;
    return new _nf_surf(m_surface);
  }

 private:
  _nf_surf m_surface;
  bool m_fit;
};

/// Throws after asking for a refit, which the next call must forget.
class ThrowingCreator : public RvCreateFillet::FilletSurfaceCreator {
 protected:
  _nf_surf* OnCreateNbf() override {
    m_bFitSurfaceToEdges = true;
    throw std::runtime_error("no surface here");
  }
};

class NullSurfaceCreator : public RvCreateFillet::FilletSurfaceCreator {
 protected:
  _nf_surf* OnCreateNbf() override { return nullptr; }
};

/// The quarter cylinder of radius 5 about y through (0, 0, -5), from the top plane z = 0 to the side plane x = 5; or
/// through (`shift`, 0, -5).
inline _nf_surf TrueFillet(double shift = 0.0) {
  return nurbs::ToSurface({nurbs::kCylinder,
                           {shift, 0, -kRadius},
                           {0, 0, 1},
                           {1, 0, 0},
                           {0, 1, 0},
                           kRadius,
                           {0, std::numbers::pi / 2},
                           {0, kLength}});
}

inline double DistanceFromAxis(const Vec3& point) { return std::hypot(point.x, point.z + kRadius); }

/// Two planar faces at right angles with a gap for a fillet of radius 5 along y: the top (z = 0, x <= 0) and the side
/// (x = 5, z <= -5). The fillet's sides are their edges along the gap, its ends chords across it.
class FilletGap : public BrepTest {
 protected:
  FilletGap() {
    _YX_VERTEX* a0 = NewVertex({0, 0, 0});
    _YX_VERTEX* a1 = NewVertex({0, kLength, 0});
    _YX_VERTEX* b0 = NewVertex({kRadius, 0, -kRadius});
    _YX_VERTEX* b1 = NewVertex({kRadius, kLength, -kRadius});
    m_side[0] = NewLine(a0, a1);
    m_side[1] = NewLine(b0, b1);
    m_end[0] = NewLine(a0, b0);
    m_end[1] = NewLine(a1, b1);

    _YX_VERTEX* t0 = NewVertex({-20, 0, 0});
    _YX_VERTEX* t1 = NewVertex({-20, kLength, 0});
    m_top = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 100),
                    {{{m_side[0]}, {NewLine(a1, t1)}, {NewLine(t1, t0)}, {NewLine(t0, a0)}}});
    _YX_VERTEX* s0 = NewVertex({kRadius, 0, -25});
    _YX_VERTEX* s1 = NewVertex({kRadius, kLength, -25});
    m_wall = NewFace(PlaneThrough({kRadius, 0, 0}, {0, 1, 0}, {0, 0, 1}, 100),
                     {{{m_side[1], YX_DIR_AGAINST}, {NewLine(b0, s0)}, {NewLine(s0, s1)}, {NewLine(s1, b1)}}});

    for (int i = 0; i < 2; ++i) {
      m_rim[i].zZarEdgeSequence.AddEdge(ZarEdgeDir(m_side[i], YX_DIR_FORWARD));
      m_rim[i].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Network};
      m_front[i].zZarEdgeSequence.AddEdge(ZarEdgeDir(m_end[i], YX_DIR_FORWARD));
      m_front[i].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Network};
      m_front[i].veNeighborRegionType = {MhwReverseData::RegionType_BaseRegion};
      m_front[i].vbIsFreeEdge = {false};
    }
  }

  bool Build(RvCreateFillet::FilletSurfaceCreator& creator, _YX_BODY* body = nullptr) {
    m_faces = {reinterpret_cast<_YX_FACE*>(this)};
    m_failed = 7;
    return RvCreateFillet::CreateZarFilletFace(kTolerances, false, 3, creator, m_rim, m_front, body, &m_faces,
                                               &m_failed);
  }

  /// Within the tolerance of projections: the largest distance of points along the edge's curve from the true fillet's
  /// radius.
  static double LargestRadiusError(_YX_EDGE* edge) {
    const _nw_curv* curve = nullptr;
    EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, const_cast<_nw_curv**>(&curve)), 0);
    double largest = 0;
    for (int i = 0; i <= 20; ++i)
      largest = std::max(largest, std::abs(DistanceFromAxis(curve->PointAt(i / 20.0)) - kRadius));
    return largest;
  }

  _YX_EDGE* m_side[2] = {};
  _YX_EDGE* m_end[2] = {};
  _YX_FACE* m_top = nullptr;
  _YX_FACE* m_wall = nullptr;
  RvCreateFillet::RTermBoundaryInfo m_rim[2];
  RvCreateFillet::FTermBoundaryInfo m_front[2];
  std::vector<_YX_FACE*> m_faces;
  std::uint64_t m_failed = 0;
};

/// The fillet's strip: the quarter cylinder in `across` by 50 cells, from side 0 (the top) to side 1 (the wall).
inline Shape FilletStrip(int across = 8) {
  return Mapped(Grid(across, static_cast<int>(kLength)), [&](const Vec3& p) {
    const double angle = p.x / across * std::numbers::pi / 2;
    return Vec3{kRadius * std::sin(angle), p.y, kRadius * std::cos(angle) - kRadius};
  });
}

inline constexpr double kStep = 0.5;
inline constexpr int kControlPoints = 5;

inline Vec3 ArcPoint(double angle, double y) {
  return {kRadius * std::sin(angle), y, kRadius * std::cos(angle) - kRadius};
}

/// The strip of a noisy scan's fillet: the quarter cylinder 8 cells across with `onto` more on each face, every
/// coordinate moved by up to `noise`.
inline Shape NoisyStripOntoFaces(int onto = 3, double noise = 0.1) {
  constexpr int kAcross = 8;
  return Noisy(Mapped(Grid(kAcross + 2 * onto, static_cast<int>(kLength)),
                      [onto](const Vec3& p) {
                        if (p.x <= onto) return Vec3{p.x - onto, p.y, 0.0};
                        if (p.x >= onto + kAcross) return Vec3{kRadius, p.y, -kRadius - (p.x - onto - kAcross)};
                        return ArcPoint((p.x - onto) / kAcross * std::numbers::pi / 2, p.y);
                      }),
               noise);
}

/// A trace section across the gap at y: its control points on the true arc, its pass points a little short of the
/// sides, as a trace leaves them.
inline MhwReverseData::Section ArcSection(double y) {
  MhwReverseData::Section section;
  section.SetCenter(ArcPoint(std::numbers::pi / 4, y).data());
  section.SetPlaneNormal(Vec3{0, 1, 0}.data());
  // A quarter turn, as the trace of the fillet's strip records it.
  section.SetAngle(90.0);
  for (int k = 0; k < kControlPoints; ++k) {
    section.AddControlPoint(ArcPoint(k * std::numbers::pi / 2 / (kControlPoints - 1), y));
  }
  section.ModifyPassedPoints(0).SetTerminalPoint(ArcPoint(0.02, y).data());
  section.ModifyPassedPoints(1).SetTerminalPoint(ArcPoint(std::numbers::pi / 2 - 0.02, y).data());
  return section;
}

}  // namespace mhtest
