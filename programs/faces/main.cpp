// mh-faces MODEL OUT.obj [--chord C]
//
// Triangulates every face of the body in a model file and writes them as OBJ, one group for each face, with the
// kind of its surface as its material: plane, cylinder, cone, sphere or freeform. The figures of the guide are drawn
// from such files. The chord height defaults to a thousandth of the diagonal of the faces' points.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Handles.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tessellation.h"
#include "nurbs/Analytic.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr double kDefaultChordShare = 1e-3;
constexpr double kTurnDegrees = 10.0;

const char* st_KindOf(_YX_FACE* face) {
  _nf_surf* surface = nullptr;
  int type = nurbs::kFreeForm;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) yc_GetNbfType(surface, &type);
  switch (type) {
    case nurbs::kPlane: return "plane";
    case nurbs::kCylinder: return "cylinder";
    case nurbs::kCone: return "cone";
    case nurbs::kSphere: return "sphere";
    default: return "freeform";
  }
}

struct st_Tessellation {
  std::vector<long> pointCounts, polygonCounts;
  std::vector<std::vector<ov_TzTessPoint>> points;
  std::vector<std::vector<ov_TzTessVec>> normals;
  std::vector<std::vector<ov_TzTessUVPnt>> uvs;
  std::vector<std::vector<ov_TzTessPolygon>> polygons;

  bool Make(double chord, const std::vector<_YX_FACE*>& faces) {
    return ZarGeomUtil::TessellateFaces(chord, kTurnDegrees, faces, pointCounts, points, normals, uvs, polygonCounts,
                                        polygons) &&
           points.size() == faces.size() && polygons.size() == faces.size();
  }
};

double st_Diagonal(const st_Tessellation& tessellation) {
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const auto& face : tessellation.points)
    for (const ov_TzTessPoint& p : face) {
      const double xyz[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], xyz[k]);
        high[k] = std::max(high[k], xyz[k]);
      }
    }
  if (!(high[0] >= low[0])) return 0;
  return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

int st_Fail(const std::string& message) {
  std::cerr << "mh-faces: " << message << "\n";
  return 1;
}

}  // namespace

/// The translator behind the model-file reader keeps a few blocks of its own to the end; a sanitized build's leak check
/// finds this function by name and leaves them out, so that the exit code stays this program's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libTKernel\nleak:libTKXSBase\nleak:libTKSTEP\n";
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--chord")) {
    std::cerr << "usage: mh-faces MODEL OUT.obj [--chord C]\n";
    return 2;
  }
  double chord = argc == 5 ? std::strtod(argv[4], nullptr) : 0;
  if (argc == 5 && !(chord > 0)) return st_Fail("the chord height must be positive");

  yx_clrall();
  _YX_BODY* body = nullptr;
  if (const long code = yx_ReadEntitiesFromWNF(argv[1], &body); code != 0 || !body)
    return st_Fail(std::string(argv[1]) + " cannot be read as a model file (" + std::to_string(code) + ")");

  KernelArray<_YX_FACE*> all;
  yx_GetAllElement(body, YX_ALL_FACE, all.countOut(), all.out());
  const std::vector<_YX_FACE*> faces(all.begin(), all.begin() + all.size());
  if (faces.empty()) return st_Fail(std::string(argv[1]) + " holds no face");

  st_Tessellation tessellation;
  if (chord == 0) {
    // A coarse pass gives the size of the part, from which the chord is taken.
    st_Tessellation rough;
    if (!rough.Make(1.0, faces)) return st_Fail("the faces cannot be triangulated");
    chord = kDefaultChordShare * st_Diagonal(rough);
    if (!(chord > 0)) return st_Fail("the faces have no extent");
  }
  if (!tessellation.Make(chord, faces)) return st_Fail("the faces cannot be triangulated");

  const std::string temporary = std::string(argv[2]) + ".part";
  {
    std::ofstream out(temporary);
    out << std::setprecision(9);
    long base = 1;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      out << "g face" << f + 1 << "\nusemtl " << st_KindOf(faces[f]) << "\n";
      for (const ov_TzTessPoint& p : tessellation.points[f]) out << "v " << p.x << ' ' << p.y << ' ' << p.z << "\n";
      for (const ov_TzTessPolygon& t : tessellation.polygons[f]) {
        const auto& c = t.index;
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
        out << "f " << base + c[0] << ' ' << base + c[1] << ' ' << base + c[2] << "\n";
      }
      base += static_cast<long>(tessellation.points[f].size());
    }
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return st_Fail(std::string(argv[2]) + " cannot be written");
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::remove(temporary.c_str());
    return st_Fail(std::string(argv[2]) + " cannot be written");
  }
  std::cout << "faces " << faces.size() << "\nchord " << chord << "\n";
  return 0;
}
