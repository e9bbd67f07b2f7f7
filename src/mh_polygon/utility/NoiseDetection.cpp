#include <algorithm>
#include <limits>

#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhDebugFile.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr double kMaxNormalRadians = ToRadians(30);

/// Marks both ends of each edge at the vertex along which the normal turns too far. @return whether there was one.
bool st_MarkKinks(double tolerance, const MhwVertexP& vertex, const std::vector<Vec3>& normals, std::set<int>& noise) {
  bool hasKink = false;
  for (const MhwVertexP neighbour : vertex.neighbours()) {
    if (hxVecAng(tolerance, normals[vertex.index()], normals[neighbour.index()]) > kMaxNormalRadians) {
      noise.insert({vertex.index(), neighbour.index()});
      hasKink = true;
    }
  }
  return hasKink;
}

/// How far the neighbours that are not noise stand off the vertex's tangent plane; minus infinity without any.
double st_HeightOfRing(const MhwVertexP& vertex, const Vec3& unitNormal, const std::set<int>& noise) {
  double height = -std::numeric_limits<double>::infinity();
  for (const MhwVertexP neighbour : vertex.neighbours()) {
    if (noise.contains(neighbour.index())) continue;
    height = std::max(height, std::abs(st_CalcSignedDistFromPlane(neighbour.point(), vertex.point(), unitNormal)));
  }
  return height;
}

}  // namespace

long g_DetectNoise(const double* tolerances, double maxHeight, tbx::TbmTriangleSet* mesh,
                   const VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatures, std::set<int>& noise) {
  if (!kLog.Assert(tolerances && mesh)) return 0;
  std::vector<Vec3> normals(mesh->VertexIndexLimit());
  for (const MhwVertexP vertex : VerticesOf(mesh)) normals[vertex.index()] = Normalized(vertex.normal(), tolerances[1]);

  const DebugFileOpen heightFile("PolyNoise.csv");
  for (const MhwVertexP vertex : VerticesOf(mesh)) {
    if (st_MarkKinks(tolerances[1], vertex, normals, noise)) continue;
    const double height = st_HeightOfRing(vertex, normals[vertex.index()], noise);
    if (height > maxHeight) noise.insert(vertex.index());

    const auto [x, y, z] = vertex.point();
    heightFile.Print("%f, %f, %f, %f, %f\n", std::abs(curvatures.Get(vertex).GetMaxCurvature()), height, x, y, z);
  }

  const DebugFileOpen noiseFile("NoiseVtx.txt");
  for (const int vertex : noise) {
    const auto [x, y, z] = MhwVertexP(mesh, vertex).point();
    noiseFile.Print("%f, %f, %f\n", x, y, z);
  }
  return 0;
}

}  // namespace mhns
