#pragma once

#include <numbers>
#include <ostream>

#include "support/Breps.h"

namespace mhtest {

/// A closed body with its true measures.
struct Solid {
  const char* name;
  Faces (*make)();
  double area;
  double volume;
  int euler;
  const char* surfaceInStep;
};

inline void PrintTo(const Solid& solid, std::ostream* out) { *out << solid.name; }

class Solids : public BrepTest, public testing::WithParamInterface<Solid> {};

/// Turns the parameters of the first face a quarter, so that its seam lies along u and its poles on the u sides.
inline Faces Transposed(Faces faces) {
  const _nf_surf turned = nurbs::Reversed(nurbs::Transposed(*Get(yx_GetFaceSurfGeometryPtr, faces[0])), nurbs::kU);
  EXPECT_EQ(yx_ReplaceFaceBaseSurface(faces[0], &turned), 0);
  return faces;
}

inline std::vector<Solid> AllSolids() {
  constexpr double kPi = std::numbers::pi;
  return {
      {"BoxWithHole",
       [] {
         return BoxBody({20, 15, 10}, 4);
       },
       1300 + 48 * kPi, 3000 - 160 * kPi, 0, "CYLINDRICAL_SURFACE"},
      {"Cylinder", [] { return CylinderBody(5, 12); }, 170 * kPi, 300 * kPi, 2, "CYLINDRICAL_SURFACE"},
      {"Cone", [] { return ConeBody(6, 8); }, 96 * kPi, 96 * kPi, 2, "CONICAL_SURFACE"},
      {"Sphere", [] { return SphereBody(6); }, 144 * kPi, 288 * kPi, 2, "SPHERICAL_SURFACE"},
      {"SphereWithPoleEdges", [] { return SphereBody(6, true); }, 144 * kPi, 288 * kPi, 2, "SPHERICAL_SURFACE"},
      {"TransposedSphere", [] { return Transposed(SphereBody(6)); }, 144 * kPi, 288 * kPi, 2, "SPHERICAL_SURFACE"},
      {"Torus", [] { return TorusBody(6, 2); }, 48 * kPi * kPi, 48 * kPi * kPi, 0, "B_SPLINE_SURFACE"},
      // 80 square and 10 thick, four holes of radius 8 whose rims are rounded by 2: each round takes a quarter
      // circle's profile less than its square from the plate.
      {"FilletedHolePlate", [] { return FilletedHolePlateBody(2, 40, 10, 8, 2); }, 16000 - 480 * kPi + 160 * kPi * kPi,
       64000 - 9536.0 / 3 * kPi + 160 * kPi * kPi, -6, "B_SPLINE_SURFACE"},
  };
}

}  // namespace mhtest
