// The curvature of a whole mesh, in two passes: the second needs what the first found at the neighbours.

#include <omp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/partition/CurvatureTensor.h"
#include "mh_polygon/partition/Indicator.h"
#include "mh_util/MhKdTree.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhText.h"
#include "mh_util/PolledParallelFor.h"
#include "mh_util/SpatialOrder.h"

namespace {

constexpr mhns::LogSource kLog = mhns::kPartitionLog;

constexpr char kDebugFile[] = "Basic_Info.txt";
constexpr int kPercentAfterFirstPass = 50;
constexpr int kPercentAfterSecondPass = 90;
/// How many of its own vertices the calling thread visits between two polls.
constexpr std::size_t kVisitsPerPoll = 256;
/// A vertex with no more curvature than this does not count towards the mean.
constexpr double kZeroCurvature = 1e-15;
constexpr double kMinMeanCurvature = 1e-12;

std::vector<double> st_CalcBends(const MhwMultiTriangle& mesh) {
  std::vector<double> bends(mesh.EdgeIndexLimit());
  constexpr std::size_t kEdgesPerTask = 4096;
  const auto calcBend = [&](std::size_t index) {
    const MhwEdgeP edge = mesh.edge(static_cast<long long>(index));
    double degrees = 0;
    if (edge && edge.CalcAngle(&degrees, false)) bends[index] = edge.IsConvex(false) ? degrees : -degrees;
  };
  tbx::ParallelFor(bends.size(), calcBend, kEdgesPerTask);
  return bends;
}

std::vector<mhns::BallTriangle> st_CalcBallTriangles(const MhwMultiTriangle& mesh) {
  std::vector<mhns::BallTriangle> triangles(static_cast<std::size_t>(std::max(mesh.TriangleIndexLimit(), 0)));
  constexpr std::size_t kTrianglesPerTask = 4096;
  tbx::ParallelFor(
      triangles.size(),
      [&](std::size_t index) {
        const MhwTriangleP triangle = mesh.triangle(static_cast<long long>(index));
        if (triangle) triangles[index] = {triangle.area(), triangle.ComputedNormal(), triangle.centre()};
      },
      kTrianglesPerTask);
  return triangles;
}

std::vector<bool> st_MarkBorderVertices(const MhwMultiTriangle& mesh, const mhns::JudgeEdgeBorder& borders) {
  std::set<long long> vertices;
  borders.CollectVertexOnBorderEdge(vertices);
  std::vector<bool> isBorder(mesh.VertexIndexLimit());
  for (const long long vertex : vertices) {
    if (vertex >= 0 && vertex < std::ssize(isBorder)) isBorder[vertex] = true;
  }
  return isBorder;
}

/// Whether an edge that bends may lie in the ball of each vertex, by vertex index. The first estimate at a vertex sums
/// the edges of the vertices within the radius, each times its bend, and finds nothing where that sum is zero; an edge
/// that bends there has an end inside the ball, so a vertex with no such end at it or within the radius has none. The
/// test reaches a millionth of the radius farther, so that rounding cannot hide a vertex of the ball from it.
std::vector<char> st_MarkVerticesNearBends(const MhwMultiTriangle& mesh, const std::vector<double>& bends,
                                           double radius) {
  const tbx::TbmTriangleSet* container = mesh.container();
  const std::size_t vertexCount = static_cast<std::size_t>(std::max(mesh.VertexIndexLimit(), 0));
  std::vector<char> nearBend(vertexCount, 1);
  if (!(radius > 0 && radius < std::numeric_limits<double>::max())) return nearBend;

  std::vector<char> atBend(vertexCount, 0);
  for (std::size_t edge = 0; edge < bends.size(); ++edge) {
    if (bends[edge] == 0 || !container->IsValidEdge(static_cast<long long>(edge))) continue;
    for (const int end : container->Ends(static_cast<long long>(edge))) atBend[end] = 1;
  }
  mhns::KdTree ends;
  for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
    double point[3];
    if (atBend[vertex] && container->GetVertexCoord(static_cast<long long>(vertex), point))
      ends.Add(Vec3::From(point), vertex);
  }
  ends.Build();

  const double reach = radius * (1 + 1e-6);
  tbx::ParallelFor(vertexCount, [&](std::size_t vertex) {
    double point[3];
    if (atBend[vertex] || !container->GetVertexCoord(static_cast<long long>(vertex), point)) return;
    nearBend[vertex] = !ends.SearchInRadius(Vec3::From(point), reach).empty();
  });
  return nearBend;
}

/// Fills in the stored normals, if the mesh keeps any, so that the threads have nothing to write to it.
void st_StoreNormals(const MhwMultiTriangle& mesh) {
  if (mesh.HasVertexNormalData()) {
    for (const MhwVertexP vertex : mesh.vertices()) vertex.normal();
  }
  if (mesh.HasTriangleNormalData()) {
    for (const MhwTriangleP triangle : mesh.triangles()) triangle.normal();
  }
}

void st_LogThreads() {
  kLog.Info(mhns::Format("thread_id %d num_threads %d max_threads %d num_procs %d", omp_get_thread_num(),
                         omp_get_num_threads(), omp_get_max_threads(), omp_get_num_procs())
                .c_str());
}

/// The live vertices in an order through space, so that the ball of each vertex mostly lies in the caches from the
/// vertex before: in the order of the indices, neighbours may be far apart in memory.
std::vector<int> st_OrderOfVisits(const MhwMultiTriangle& mesh) {
  const tbx::TbmTriangleSet* container = mesh.container();
  return mhns::SpatialOrder(mesh.VertexIndexLimit(), [&](std::size_t index, std::array<double, 3>& point) {
    return container->GetVertexCoord(static_cast<long long>(index), point.data());
  });
}

/// Visits the vertices on all cores, in the given order or any other: each visit may write only what belongs to its
/// vertex. The calling thread moves the meter from `startPercent` to `endPercent` as the visits begin and looks for a
/// request to cancel as it does; the vertices not yet begun are then left.
/// @return false when cancelled.
template <class Visit>
bool st_RunPass(const MhwMultiTriangle& mesh, const std::vector<int>& order, int startPercent, int endPercent,
                const Visit& visit) {
  const mhns::Progress pass(true, startPercent, endPercent - startPercent);
  return mhns::PolledParallelFor(order.size(), pass, kVisitsPerPoll, [&](std::size_t position) {
    if (const MhwVertexP vertex = mesh.vertex(order[position])) visit(vertex);
  });
}

/// The inverse of the mean magnitude, over the vertices that are curved at all; nothing for a flat mesh.
std::optional<double> st_CalcMeanBendRadius(const std::vector<double>& curvatures) {
  double sum = 0;
  std::size_t curved = 0;
  for (const double curvature : curvatures) {
    sum += std::abs(curvature);
    curved += std::abs(curvature) > kZeroCurvature;
  }
  const double mean = curved > 0 ? sum / static_cast<double>(curved) : sum;

  const mhns::DebugFileOpen debugFile(kDebugFile);
  if (mean > kMinMeanCurvature) {
    debugFile.Print("1.0 / AverageMaxCurvature = %lf\n", 1 / mean);
    return 1 / mean;
  }
  debugFile.Print("1.0 / AverageMaxCurvature = Cannot calculate\n");
  return std::nullopt;
}

double st_Measure(long measure, double k1, double k2) {
  const double mean = (k1 + k2) / 2;
  const bool firstIsLarger = std::abs(k1) > std::abs(k2);
  switch (measure) {
    case MhwPartition::kMeanCurvature: return mean;
    case MhwPartition::kGaussianCurvature: return k1 * k2;
    case MhwPartition::kLargerCurvature:
    case MhwPartition::kMaxCurvature: return firstIsLarger ? k1 : k2;
    case MhwPartition::kSmallerCurvature: return firstIsLarger ? k2 : k1;
    case MhwPartition::kRootSumOfSquares: return std::hypot(k1, k2);
    case MhwPartition::kSumOfMagnitudes: return std::abs(k1) + std::abs(k2);
    default: return 0;
  }
}

}  // namespace

bool MhwPartition::CalcCurvatureInfo(unsigned long measureSlot, long measure,
                                     mhns::VertexWorkDataManager<CurvatureInfo>& curvatures,
                                     mhns::VertexWorkDataManager<int>& featureTypes, double radiusFactor,
                                     const mhns::JudgeEdgeBorder& borders, double& radius, bool calcMeanBendRadius,
                                     double& meanBendRadius, bool sharpFalloff) {
  if (!kLog.Assert(m_mesh.container() != nullptr)) return false;
  const double meanEdgeLength = m_mesh.CalcAverageEdgeLength();
  radius = meanEdgeLength * radiusFactor;
  mhns::DebugFileOpen(kDebugFile).Print("AverageEdgeLength = %lf\n", meanEdgeLength);

  mhns::CurvatureTables tables;
  tables.radius = radius;
  tables.sharpFalloff = sharpFalloff;
  tables.isBorder = st_MarkBorderVertices(m_mesh, borders);
  tables.bends = st_CalcBends(m_mesh);
  tables.triangles = st_CalcBallTriangles(m_mesh);
  st_LogThreads();
  st_StoreNormals(m_mesh);

  const std::vector<int> order = st_OrderOfVisits(m_mesh);
  std::vector<std::optional<Vec3>> axes(m_mesh.VertexIndexLimit());
  std::vector<double> firstPassCurvatures(axes.size());
  // Most of a machined part is flat, and its balls need not be gathered to find so.
  const std::vector<char> nearBend = st_MarkVerticesNearBends(m_mesh, tables.bends, radius);
  // The second pass reads the same balls, which the first keeps where its members can be numbered and its record is
  // small.
  std::vector<mhns::BallMembers> balls(m_mesh.EdgeIndexLimit() < mhns::BallMembers::kEdgeIndexLimit ? axes.size() : 0);
  const auto ballOf = [&](const MhwVertexP& vertex) { return balls.empty() ? nullptr : &balls[vertex.index()]; };
  const bool firstPassDone = st_RunPass(m_mesh, order, 0, kPercentAfterFirstPass, [&](const MhwVertexP& vertex) {
    if (!nearBend[vertex.index()]) return;
    mhns::CurvatureEstimate estimate;
    if (!CalcPrincipalCurvatureDirection(vertex, tables, nullptr, estimate, ballOf(vertex))) return;
    axes[vertex.index()] = estimate.minDirection;
    firstPassCurvatures[vertex.index()] = estimate.maxCurvature;
  });
  if (!firstPassDone) return false;

  const std::optional<double> measuredBendRadius = st_CalcMeanBendRadius(firstPassCurvatures);
  if (calcMeanBendRadius && measuredBendRadius) meanBendRadius = *measuredBendRadius;
  tables.meanBendRadius = meanBendRadius;
  tables.firstPassCurvatures = std::move(firstPassCurvatures);

  std::vector<mhns::CurvatureEstimate> estimates(axes.size());
  const bool secondPassDone =
      st_RunPass(m_mesh, order, kPercentAfterFirstPass, kPercentAfterSecondPass, [&](const MhwVertexP& vertex) {
        // A degenerate estimate is kept: at an umbilic point its curvatures are sound.
        const std::optional<Vec3>& axis = axes[vertex.index()];
        if (axis) CalcPrincipalCurvatureDirection(vertex, tables, &*axis, estimates[vertex.index()], ballOf(vertex));
      });
  if (!secondPassDone) return false;

  for (const MhwVertexP vertex : m_mesh.vertices()) {
    const auto& [k1, k2, maxDirection, minDirection, featureType] = estimates[vertex.index()];
    curvatures.Set(vertex, CurvatureInfo(k1, k2, maxDirection.data(), minDirection.data()));
    if (!mhns::WriteValue(vertex, measureSlot, static_cast<float>(st_Measure(measure, k1, k2)))) return false;
    featureTypes.Set(vertex, featureType);
  }
  return true;
}
