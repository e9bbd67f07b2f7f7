#include "reverse/iga_nside/GroupFixture.h"

namespace mhtest {
namespace {

/// The saddle over a square of the plane: bilinear, so exactly z = kBend x y.
_nf_surf st_Saddle(double bend, double half) {
  std::vector<nurbs::Weighted> points;
  for (const double x : {-half, half}) {
    for (const double y : {-half, half}) points.push_back(nurbs::Weighted::From({x, y, bend * x * y}));
  }
  return _nf_surf(nurbs::Basis(), nurbs::Basis(), std::move(points));
}

/// The image on the saddle of a straight segment of the plane: a quadratic, whose middle point is the blossom.
_nw_curv st_OnSaddle(double bend, const Vec3& from, const Vec3& to) {
  const Vec3 middle = {(from.x + to.x) / 2, (from.y + to.y) / 2, bend * (from.x * to.y + to.x * from.y) / 2};
  return _nw_curv(nurbs::Basis(3, {0, 0, 0, 1, 1, 1}),
                  {nurbs::Weighted::From(from), nurbs::Weighted::From(middle), nurbs::Weighted::From(to)});
}

}  // namespace

FaceGroupTest::FaceGroupTest(bool withHole) {
  // The outline runs A B C D E F G H I; the corner at (40, 30) is cut off between E and F.
  const std::vector<std::pair<double, double>> plane = {{-40, -30}, {-5, -30}, {20, -30}, {40, -30}, {40, 15},
                                                        {25, 30},   {20, 30},  {-5, 30},  {-40, 30}};
  std::vector<Vec3> points;
  std::vector<_YX_VERTEX*> corners;
  for (const auto& [x, y] : plane) {
    points.push_back({x, y, HeightAt(x, y)});
    corners.push_back(NewVertex(points.back()));
  }
  const auto edge = [&](std::size_t a, std::size_t b) {
    return NewEdge(st_OnSaddle(kBend, points[a], points[b]), corners[a], corners[b]);
  };
  for (std::size_t k = 0; k < plane.size(); ++k) m_rim.push_back(edge(k, (k + 1) % plane.size()));
  _YX_EDGE* left = edge(1, 7);   // B H
  _YX_EDGE* right = edge(2, 6);  // C G

  const _nf_surf saddle = st_Saddle(kBend, 2 * kHalfWidth);
  const auto& r = m_rim;
  std::vector<Sides> first = {{{r[0]}, {left}, {r[7]}, {r[8]}}};
  if (withHole) {
    // Clockwise, against the outline.
    const std::vector<std::pair<double, double>> square = {{-25, -10}, {-25, 10}, {-15, 10}, {-15, -10}};
    std::vector<Vec3> at;
    std::vector<_YX_VERTEX*> ends;
    for (const auto& [x, y] : square) {
      at.push_back({x, y, HeightAt(x, y)});
      ends.push_back(NewVertex(at.back()));
    }
    Sides hole;
    for (std::size_t k = 0; k < 4; ++k) {
      m_hole.push_back(NewEdge(st_OnSaddle(kBend, at[k], at[(k + 1) % 4]), ends[k], ends[(k + 1) % 4]));
      hole.push_back({m_hole.back()});
    }
    first.push_back(hole);
  }
  m_faces.push_back(NewFace(saddle, first));
  m_faces.push_back(NewFace(saddle, {{{r[1]}, {right}, {r[6]}, {left, YX_DIR_AGAINST}}}));
  m_faces.push_back(NewFace(saddle, {{{r[2]}, {r[3]}, {r[4]}, {r[5]}, {right, YX_DIR_AGAINST}}}));
}

}  // namespace mhtest
