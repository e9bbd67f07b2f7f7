// A smooth implicit surface in place of a face group's mesh, and its own mesh in the frame of the group's box.

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhReport.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/iga_nside/NSideSteps.h"

namespace mhns::nside {
namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");
constexpr const char* kFunction = "st_CreateImplicitSurface";

// The offset points lie this share of a mean edge length along the normals.
constexpr double kOffsetInEdges = 0.5;
// The coarse copy whose triangle centres give the inner samples keeps this share of the triangles, within these
// deviations in mean edge lengths.
constexpr double kDecimationRatio = 0.05;
constexpr double kDecimationDeviation = 0.3;
constexpr double kDecimationBorderDeviation = 0.1;
// Cells of the polygoniser, as a share of the largest half extent of the box.
constexpr double kCellShare = 0.05;
// Edges shorter than this many times tolerance 0 are collapsed in the implicit mesh.
constexpr double kShortEdgeInTolerances = 10.0;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// Points on the mesh nearest to the centres of the inner triangles of a coarse copy of it.
std::vector<MhwPolygonPoint> st_InnerSamples(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                             tbx::TbmTriangleSet* copy, long debugLevel, const char* debugDir) {
  double meanEdge = 1.0;
  g_CalcMeanEdgeLength(mesh, &meanEdge);
  MhwMultiTriangle coarse(copy);
  {
    const tbx::TbmWpAvoidFrequentlyMinMaxBoxUpdate boxGuard(copy);
    const tbx::TbmWpStatusNotificationCache notificationGuard(copy);
    MhPDQ quality(coarse);
    quality.Decimate(kDecimationRatio, kDecimationDeviation * meanEdge, kDecimationBorderDeviation * meanEdge, nullptr,
                     false);
  }
  if (const std::string path = debugLevel > 2 ? DirectoryPath(debugDir, "decimate.obj") : ""; !path.empty()) {
    MhwMt2Obj(copy).Write(path.c_str(), false);
  }

  MhwNearestPointFinder finder;
  finder.SetTarget(mesh);
  std::vector<MhwPolygonPoint> samples;
  for (const MhwTriangleP triangle : TrianglesOf(copy)) {
    bool onBorder = false;
    for (const MhwEdgeP edge : triangle.edges()) onBorder = onBorder || (edge && edge.IsFree());
    if (onBorder) continue;
    MhwPolygonPoint nearest;
    if (finder.FindNearestPoint(tolerances[0], triangle.centre(), nearest, nullptr)) samples.push_back(nearest);
  }
  return samples;
}

/// The surface point nearest to the origin of the frame, the box's centre, or the origin itself.
Vec3 st_StartPoint(const std::vector<Constraint>& constraints, double zeroTolerance) {
  Vec3 start{};
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& [point, value] : constraints) {
    if (!(std::abs(value) < zeroTolerance)) continue;
    if (const double distance = Length(point); distance < nearest) {
      nearest = distance;
      start = point;
    }
  }
  return start;
}

}  // namespace

int PolygonizerBound(double largestHalfExtent) {
  return 2 * static_cast<int>(largestHalfExtent / (kCellShare * largestHalfExtent));
}

void WriteColoredPoints(const std::string& path, const std::vector<Constraint>& constraints) {
  double smallest = HUGE_VAL, largest = -HUGE_VAL;
  for (const auto& [point, value] : constraints) {
    smallest = std::min(smallest, value);
    largest = std::max(largest, value);
  }
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return;
  for (const auto& [point, value] : constraints) {
    const double share = largest - smallest > 1e-12 ? (value - smallest) / (largest - smallest) : 0.5;
    long rgb[3] = {};
    g_GetIndicatorColor(share, rgb);
    std::fprintf(file.get(), "%lf, %lf, %lf, %d, %d, %d\n", point.x, point.y, point.z, static_cast<int>(rgb[0]),
                 static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
  }
}

long CreateImplicitSurface(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                           const _fw_obb& box, VariationalRBF& function, tbx::TbmTriangleSet* implicitMesh,
                           long debugLevel, const char* debugDir) {
  return kLog.Guarded(kFunction, 99L, [&]() -> long {
    double largestHalfExtent = 0.0;
    for (const double half : box.halfExtent) largestHalfExtent = std::max(largestHalfExtent, half);

    // The boundary holds the surface where the faces end.
    std::vector<int> boundary;
    if (const long code = GetBoundaryVtx(tolerances, mesh, boundary)) {
      return kLog.Clear(MH_LOG_ERROR, kFunction, code, "st_GetBoundaryVtx"), 1L;
    }
    const double offset = kOffsetInEdges * meanEdgeLength;
    std::vector<Constraint> constraints;
    for (const int index : boundary) {
      const MhwVertexP vertex(mesh, index);
      Vec3 point{}, normal{};
      MH_VERIFY(vertex.GetPoint(point.data()));
      MH_VERIFY(vertex.CalcNormal(normal.data(), false));
      constraints.emplace_back(point, 0.0);
      constraints.emplace_back(point + offset * normal, offset);
    }

    // Inside, as many samples as the boundary has constraints at most, so that the boundary is not outweighed.
    tbx::TbmTriangleSet* copied = nullptr;
    if (const long code = g_CopyMultiTriangle(mesh, &copied)) return kLog.FailedWith(code, "g_CopyMultiTriangle"), 8L;
    std::vector<MhwPolygonPoint> samples;
    {
      const std::unique_ptr<tbx::TbmTriangleSet> copy(copied);
      samples = st_InnerSamples(tolerances, mesh, copy.get(), debugLevel, debugDir);
    }
    const std::size_t boundaryCount = constraints.size();
    if (samples.size() > boundaryCount + 1) {
      std::set<unsigned> drawn;
      g_GenerateUniqueRandomNumbers(static_cast<int>(boundaryCount), 0, static_cast<unsigned>(samples.size() - 1),
                                    drawn, nullptr);
      std::vector<MhwPolygonPoint> kept;
      for (const unsigned index : drawn) kept.push_back(samples[index]);
      samples = std::move(kept);
    }
    for (const MhwPolygonPoint& sample : samples) {
      Vec3 normal{};
      if (const long code = sample.simplex().GetNormal(normal.data())) {
        kLog.Clear(MH_LOG_WARNING, kFunction, code, "GetSimplex().GetNormal");
        continue;
      }
      constraints.emplace_back(sample.point(), 0.0);
      constraints.emplace_back(sample.point() + offset * normal, offset);
    }

    for (auto& [point, value] : constraints) point = TransformPointToOBB(box, point);
    if (const std::string path = DumpPath(debugLevel, debugDir, "rbf_constraint.txt"); !path.empty()) {
      WriteColoredPoints(path, constraints);
    }

    std::vector<VariationalRBF::Constraint> fitted(constraints.begin(), constraints.end());
    if (const long code = function.SetConstraints(fitted)) {
      return kLog.InfoWith(code, "Fail Construct S !"), 31L;
    }

    MhImplicitSurfacePolygonizer polygonizer(&function, kCellShare * largestHalfExtent,
                                             PolygonizerBound(largestHalfExtent));
    const Vec3 start = st_StartPoint(constraints, tolerances[1]);
    if (const long code = polygonizer.march(start.x, start.y, start.z)) {
      return kLog.InfoWith(code, "Fail Polygonize S !"), 32L;
    }
    if (polygonizer.no_triangles() == 0) return kLog.Info("Failed to polygonize"), 33L;
    if (const long code = polygonizer.Store(implicitMesh)) {
      return kLog.InfoWith(code, "pol.Store"), 40L;
    }
    RvPolygonUtil::RepairShortEdge(kShortEdgeInTolerances * tolerances[0], implicitMesh);

    if (const std::string path = DirectoryPath(debugDir, "im.obj"); !path.empty()) {
      MhwMt2Obj(implicitMesh).Write(path.c_str(), false);
    }
    return 0L;
  });
}

}  // namespace mhns::nside
