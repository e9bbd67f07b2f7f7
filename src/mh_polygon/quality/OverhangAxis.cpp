// The search for the build direction with the least overhang: a grid of whole degrees over the sphere, then a grid of
// tenths round its best directions.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "vector/Angle.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

constexpr std::size_t kCandidateCount = 5;
constexpr int kFineSteps = 10;
constexpr double kFineStepDegrees = 0.1;
/// Few enough to stay in the cache while all directions pass over them.
constexpr std::size_t kTrianglesPerBatch = 512;

struct Direction {
  double polarDegrees;
  double azimuthDegrees;
  Vec3 up;
  double floor = 0;  ///< The height of the mesh's lowest point.
  double score = 0;
};

struct Facet {
  Vec3 normal;
  Vec3 centre;
  double area;
  LowPointTest lowPoint;
};

Vec3 st_OnSphere(double polarDegrees, double azimuthDegrees) {
  const double polar = ToRadians(polarDegrees), azimuth = ToRadians(azimuthDegrees);
  return {std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar)};
}

/// The poles come first, so that they win ties.
std::vector<Direction> st_CoarseDirections() {
  std::vector<Direction> directions{{0, 0, {0, 0, 1}}, {180, 0, {0, 0, -1}}};
  for (int row = 1; row < 180; ++row) {
    for (int column = 0; column < 360; ++column) {
      directions.push_back({static_cast<double>(row), static_cast<double>(column), st_OnSphere(row, column)});
    }
  }
  return directions;
}

void st_AppendFineDirections(const Direction& coarse, std::vector<Direction>& fine) {
  // The grid degenerates at the poles, so their patches are laid out on the equator and turned up or down.
  const bool isPole = coarse.polarDegrees == 0 || coarse.polarDegrees == 180;
  for (int k = 0; k < kFineSteps; ++k) {
    for (int l = 0; l < kFineSteps; ++l) {
      const double polar = (isPole ? 90 : coarse.polarDegrees) - 0.5 + kFineStepDegrees * k;
      const double azimuth = (isPole ? 90 : coarse.azimuthDegrees) - 0.5 + kFineStepDegrees * l;
      const Vec3 up = st_OnSphere(polar, azimuth);
      fine.push_back({polar, azimuth, isPole ? Vec3{up.x, -coarse.up.z * up.z, coarse.up.z * up.y} : up, coarse.floor});
    }
  }
}

class OverhangScorer {
 public:
  OverhangScorer(const MhwMultiTriangle& mesh, double overhangDegrees, bool bySupportVolume)
      : m_mesh(mesh), m_limit(OverhangLimit(overhangDegrees)), m_bySupportVolume(bySupportVolume) {}

  /// Heights count from the middle of the mesh, which keeps them small.
  bool FindFloors(std::vector<Direction>& directions) {
    if (!m_bySupportVolume) return true;
    double box[2][3];
    if (!kLog.Assert(m_mesh.GetMinMaxBox(box))) return false;
    m_origin = Midpoint(Vec3::From(box[0]), Vec3::From(box[1]));

    std::vector<Vec3> points;
    for (const MhwVertexP vertex : m_mesh.vertices()) points.push_back(vertex.point() - m_origin);
    tbx::ParallelFor(directions.size(), [&](std::size_t i) {
      Direction& direction = directions[i];
      double floor = std::numeric_limits<double>::max();
      for (const Vec3& point : points) floor = std::min(floor, Dot(point, direction.up));
      direction.floor = floor;
    });
    return true;
  }

  /// Each direction sums its triangles in index order, so the scores do not depend on the number of threads.
  void Score(std::vector<Direction>& directions) const {
    std::vector<Facet> batch;
    for (const MhwTriangleP triangle : m_mesh.triangles()) {
      Vec3 normal{};
      if (!triangle.GetNormal(normal.data(), false)) continue;
      batch.push_back({normal, triangle.centre() - m_origin, triangle.area(), LowPointTest(triangle)});
      if (batch.size() < kTrianglesPerBatch) continue;
      AddScores(batch, directions);
      batch.clear();
    }
    AddScores(batch, directions);
  }

 private:
  void AddScores(const std::vector<Facet>& facets, std::vector<Direction>& directions) const {
    tbx::ParallelFor(directions.size(), [&](std::size_t i) {
      Direction& direction = directions[i];
      for (const Facet& facet : facets) {
        const double facing = Dot(facet.normal, direction.up);
        if (facing >= 0 || (facing >= m_limit && !facet.lowPoint.IsLocalMinimum(direction.up))) continue;
        const double shadow = -facing * facet.area;
        direction.score += m_bySupportVolume ? shadow * (Dot(facet.centre, direction.up) - direction.floor) : shadow;
      }
    });
  }

  const MhwMultiTriangle& m_mesh;
  double m_limit;
  bool m_bySupportVolume;
  Vec3 m_origin{};
};

}  // namespace

bool MhPDQ::CalcAppropriateAxis(double overhangDegrees, double* up, MH_OVERHANG_CRITERION criterion) const {
  if (!kLog.Assert(up && m_mesh.AttachTriangleNormalData())) return false;

  OverhangScorer scorer(m_mesh, overhangDegrees, criterion == MH_OVERHANG_SUPPORT_VOLUME);
  std::vector<Direction> coarse = st_CoarseDirections();
  if (!scorer.FindFloors(coarse)) return false;
  scorer.Score(coarse);
  std::ranges::stable_sort(coarse, {}, &Direction::score);

  std::vector<Direction> fine;
  for (std::size_t i = 0; i < kCandidateCount; ++i) st_AppendFineDirections(coarse[i], fine);
  scorer.Score(fine);
  std::ranges::min_element(fine, {}, &Direction::score)->up.CopyTo(up);
  return true;
}
