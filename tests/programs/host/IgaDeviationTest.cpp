#include <gtest/gtest.h>

#include "IgaDeviation.h"
#include "kernel/Editing.h"
#include "support/Breps.h"

namespace mhtest {
namespace {

using IgaDeviation = BrepTest;

/// A cubic patch over the rectangle from `corner` of `width` by `depth` in the plane z = 0, whose middle lies `sag`
/// below it, while its border stays in the plane.
_nf_surf SaggingPatch(const Vec3& corner, double width, double depth, double sag) {
  // The middle of a cubic Bezier patch takes 9/16 of the lift of its four inner control points.
  const double lift = sag * 16 / 9;
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const bool inner = i % 3 != 0 && j % 3 != 0;
      points.push_back(nurbs::Weighted::From(corner + Vec3{width * i / 3, depth * j / 3, inner ? -lift : 0}));
    }
  }
  const nurbs::Basis basis(4, {0, 0, 0, 0, 1, 1, 1, 1});
  return {basis, basis, std::move(points)};
}

// A sheet of 20 by 10 as it was, and then a piece over half of it without an old face of its own, as one cut at a
// T-joint, whose middle sags off the sheet: the figure is the sag, though every point of the old sheet lies on its own
// surface still.
TEST_F(IgaDeviation, SeesAPieceWithoutAnOldFaceThatSags) {
  for (const double sag : {0.0, 0.4}) {
    _YX_FACE* sheet = NewFace(SaggingPatch({0, 0, 0}, 20, 10, 0), {});
    const double chord = 0.002 * std::hypot(20.0, 10.0);
    const std::map<long, host::OldFace> old = host::OldFacesOf(m_body, chord);
    ASSERT_EQ(old.size(), 1u);
    _YX_FACE* piece = NewFace(SaggingPatch({10, 0, 0}, 10, 10, sag), {});

    const double deviation = host::LargestDeviation(m_body, old, {}, chord, [] {});
    EXPECT_LE(deviation, sag + 1e-9) << sag;
    EXPECT_GE(deviation, 0.98 * sag) << sag;
    ASSERT_EQ(yx_dlfcal(0, piece), 0);
    ASSERT_EQ(yx_dlfcal(0, sheet), 0);
  }
}

}  // namespace
}  // namespace mhtest
