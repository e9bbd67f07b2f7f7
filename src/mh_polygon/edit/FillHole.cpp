#include <algorithm>
#include <queue>
#include <unordered_map>

#include "mh_polygon/edit/HoleFilling.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// How much of the work is done after each stage.
constexpr double kTriangulatedShare = 0.3;
constexpr double kSmoothedShare = 0.51;

constexpr int kMaxSmoothingPasses = 5;
constexpr double kSteepDegrees = 90.0;

constexpr int kMaxRefinementCycles = 9;
constexpr int kStagesPerCycle = 3;
constexpr int kMaxSplitsPerCycle = 223;
constexpr int kMaxPassesPerCycle = 3;
/// A triangle is split when this multiple of the way from its centroid to each corner is a whole edge length there.
constexpr double kDensityFactor = 1.41421356;
constexpr double kMinEdgeLength = 1e-9f;
/// A sliver has a corner within about 8 degrees of flat or closed; a needle is one with a side this many times shorter
/// than another.
constexpr double kSliverCosine = 0.99;
constexpr double kNeedleRatio = 5.0;

/// A hole of no more vertices lies between the points of any scan.
constexpr std::size_t kMaxUncheckedLoopSize = 6;
constexpr double kDenoiseAttenuation = 0.6;

double st_CalcTrianglePerimeter(const MhwTriangleP& triangle) {
  const auto [first, second, third] = triangle.edges();
  return first.length() + second.length() + third.length();
}

MhwEdgeP st_LoopEdge(const std::vector<MhwVertexP>& loop, std::size_t index) {
  return loop[index].EdgeTo(loop[(index + 1) % loop.size()]);
}

/// The triangles that fill a hole, and the edits that improve them.
class Patch {
 public:
  Patch(MhwMultiTriangle& mesh, const std::vector<MhwVertexP>& loop)
      : m_mesh(mesh), m_rimVertices(loop.begin(), loop.end()) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      m_rimEdges.insert(st_LoopEdge(loop, i));
      m_edgeLengthAt[loop[i]] = std::max(loop[i].GetAverageEdgeLength(), kMinEdgeLength);
    }
  }

  std::set<MhwTriangleP>& triangles() { return m_triangles; }
  std::set<MhwEdgeP>& rimEdges() { return m_rimEdges; }
  const std::vector<MhwVertexP>& newVertices() const { return m_newVertices; }

  /// Takes the patch out of the mesh. @return false.
  bool Reject() {
    for (const MhwTriangleP& triangle : m_triangles) kLog.Assert(m_mesh.DeleteTriangle(triangle));
    return false;
  }

  void Smooth() { SwapEdges(kMaxSmoothingPasses, &MhwMultiTriangle::ConnectSmoothly); }

  /// An angle that cannot be measured counts as too large.
  bool FoldsBeyond(const MhwEdgeP& edge, double limitDegrees) const {
    double degrees = 0.0;
    return !edge.CalcAngle(&degrees, m_mesh.HasTriangleNormalData()) || degrees > limitDegrees;
  }

  bool FoldsBeyond(double limitDegrees) const {
    return std::ranges::any_of(m_triangles, [&](const MhwTriangleP& triangle) {
      return std::ranges::any_of(triangle.edges(),
                                 [&](const MhwEdgeP& side) { return FoldsBeyond(side, limitDegrees); });
    });
  }

  /// Brings the patch to the density of the mesh round it. @return false when cancelled.
  bool Refine(const mhns::Progress& progress) {
    std::size_t stage = 0;
    const auto goesOn = [&] { return progress.Continue(stage++, kMaxRefinementCycles * kStagesPerCycle); };
    bool changed = true;
    for (int cycle = 0; changed && cycle < kMaxRefinementCycles; ++cycle) {
      changed = SplitLargeTriangles();
      if (!goesOn()) return false;
      changed |= SwapEdges(kMaxPassesPerCycle, &MhwMultiTriangle::IncreaseMinAng);
      if (!goesOn()) return false;
      changed |= Sweep(kMaxPassesPerCycle, [&](const MhwTriangleP& triangle) { return CollapseNeedle(triangle); });
      if (!goesOn()) return false;
    }
    return true;
  }

 private:
  /// Offers each triangle to an edit, pass after pass until none changes anything. @return whether one did.
  template <class Edit>
  bool Sweep(int maxPasses, Edit edit) {
    for (int pass = 0; pass < maxPasses; ++pass) {
      bool changed = false;
      for (const MhwTriangleP& triangle : std::vector(m_triangles.begin(), m_triangles.end())) {
        changed |= triangle && edit(triangle);
      }
      if (!changed) return pass > 0;
    }
    return true;
  }

  bool Swap(const MhwEdgeP& edge, MhwMultiTriangle::SwapCriterion criterion) {
    return !m_rimEdges.contains(edge) &&
           m_mesh.SwapEdge(edge, nullptr, m_triangles, DBL_MAX, nullptr, criterion, nullptr);
  }

  bool SwapEdges(int maxPasses, MhwMultiTriangle::SwapCriterion criterion) {
    return Sweep(maxPasses, [&](const MhwTriangleP& triangle) {
      return std::ranges::any_of(triangle.edges(), [&](const MhwEdgeP& side) { return Swap(side, criterion); });
    });
  }

  bool CollapseNeedle(const MhwTriangleP& triangle) {
    if (triangle.GetMaxCos() < kSliverCosine) return false;
    const auto [shortest, longest] = std::ranges::minmax(triangle.edges(), {}, &MhwEdgeP::length);
    return kNeedleRatio * shortest.length() <= longest.length() &&
           m_mesh.CollapseEdge(shortest, DBL_MAX, DBL_MAX, DBL_MAX, nullptr, &m_triangles, nullptr, &m_rimVertices);
  }

  /// Largest first, so that what the budget leaves for the next cycle is of even size.
  bool SplitLargeTriangles() {
    std::priority_queue<std::pair<double, MhwTriangleP>> queue;
    for (const MhwTriangleP& triangle : m_triangles) queue.emplace(st_CalcTrianglePerimeter(triangle), triangle);

    int splits = 0;
    while (!queue.empty() && splits < kMaxSplitsPerCycle) {
      const MhwTriangleP triangle = queue.top().second;
      queue.pop();
      if (!triangle || !IsTooLarge(triangle)) continue;
      const std::array<MhwEdgeP, 3> sides = triangle.edges();
      const MhwVertexP added =
          triangle.IsSliver(kSliverCosine) ? SplitLongestSide(triangle) : SplitAtCentroid(triangle);
      if (!added) continue;

      ++splits;
      m_newVertices.push_back(added);
      for (const MhwEdgeP& side : sides) Swap(side, &MhwMultiTriangle::IncreaseMinAng);
      for (const MhwTriangleP piece : added.triangles()) queue.emplace(st_CalcTrianglePerimeter(piece), piece);
    }
    return splits > 0;
  }

  template <std::size_t Count>
  double EdgeLengthBetween(const std::array<MhwVertexP, Count>& vertices) {
    double total = 0.0;
    for (const MhwVertexP& vertex : vertices) total += m_edgeLengthAt[vertex];
    return total / Count;
  }

  bool IsTooLarge(const MhwTriangleP& triangle) {
    const auto [a, b, c] = triangle.points();
    const Vec3 centroid = (a + b + c) * (1.0 / 3.0);
    const double lengthAtCentroid = EdgeLengthBetween(triangle.vertices());
    return std::ranges::all_of(triangle.vertices(), [&](const MhwVertexP& corner) {
      return Distance(centroid, corner.point()) * kDensityFactor >= std::max(lengthAtCentroid, m_edgeLengthAt[corner]);
    });
  }

  /// Both splits answer the new vertex, or an empty handle.
  MhwVertexP SplitAtCentroid(const MhwTriangleP& triangle) {
    const double length = EdgeLengthBetween(triangle.vertices());
    MhwVertexP added;
    if (!kLog.Assert(m_mesh.Tripartition(triangle, &added))) return {};
    m_triangles.erase(triangle);
    m_triangles.insert(added.triangles().begin(), added.triangles().end());
    m_edgeLengthAt[added] = length;
    return added;
  }

  MhwVertexP SplitLongestSide(const MhwTriangleP& triangle) {
    const MhwEdgeP longest = std::ranges::max(triangle.edges(), {}, &MhwEdgeP::length);
    const double length = EdgeLengthBetween(longest.vertices());
    MhwVertexP added;
    if (m_rimEdges.contains(longest) || !m_mesh.SplitEdge(longest, &added, nullptr, 0.5, &m_triangles)) return {};
    m_edgeLengthAt[added] = length;
    return added;
  }

  MhwMultiTriangle& m_mesh;
  std::set<MhwTriangleP> m_triangles;
  std::set<MhwVertexP> m_rimVertices;
  std::set<MhwEdgeP> m_rimEdges;
  std::unordered_map<MhwVertexP, double> m_edgeLengthAt;  ///< How long the edges at each vertex should be.
  std::vector<MhwVertexP> m_newVertices;
};

bool st_IsLoopOf(const MhwMultiTriangle& mesh, const std::vector<MhwVertexP>& loop) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    if (loop[i].container() != mesh.container() || !st_LoopEdge(loop, i)) return false;
  }
  return true;
}

}  // namespace

bool MhwMultiTriangle::FillHole(std::vector<MhwVertexP>& loop, std::vector<MhwTriangleP>& rimTriangles, bool refine,
                                int threads, bool allOrNothing, std::set<MhwTriangleP>* patch, bool reportProgress,
                                double progressSpan, double progressStart, std::vector<MhwEdgeP>* steepEdges,
                                double foldLimit, bool continueCurvature, double curvatureWeight,
                                tbx::TbmPointCloud* cloud, std::map<MhwVertexP, int>* vertexIndices) {
  if (loop.size() < 3) return false;
  if (!kLog.Assert(rimTriangles.size() == loop.size() && rimTriangles[0] && st_IsLoopOf(*this, loop))) return false;
  if (reportProgress && !kLog.Assert(AttachTriangleNormalData())) return false;
  const mhns::BulkEdit bulkEdit(*this);
  const mhns::Progress progress(reportProgress, progressStart, progressSpan);

  Patch filling(*this, loop);
  const bool closed =
      st_TriangulateHole(*this, loop, rimTriangles, mhns::RunsWithItsTriangles(loop, rimTriangles[0]), /*split=*/true,
                         threads, allOrNothing, &filling.triangles(), &filling.rimEdges(), vertexIndices);
  if (!closed && allOrNothing) return filling.Reject();
  if (!progress.Continue(kTriangulatedShare)) return false;
  filling.Smooth();
  if (!progress.Continue(kSmoothedShare)) return false;

  if (steepEdges) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      if (filling.FoldsBeyond(st_LoopEdge(loop, i), kSteepDegrees)) steepEdges->push_back(st_LoopEdge(loop, i));
    }
    if (!steepEdges->empty()) return filling.Reject();
  }
  if (foldLimit > 0.0 && filling.FoldsBeyond(foldLimit)) return filling.Reject();

  if (refine && !filling.Refine(progress.Stage(kSmoothedShare, 1.0))) return false;
  if (cloud && loop.size() > kMaxUncheckedLoopSize &&
      !st_IsHolePatchCoveredByPointCloud(cloud, filling.newVertices(), filling.triangles())) {
    return filling.Reject();
  }

  if (continueCurvature) {
    // The uniform pass evens out the areas by which the second one weighs.
    for (const long mode : {1, 2}) ModifyCurvature(&filling.triangles(), &filling.rimEdges(), mode, curvatureWeight);
  } else {
    Denoise(1, kDenoiseAttenuation, false, false, &filling.triangles(), nullptr);
  }
  if (patch) patch->swap(filling.triangles());
  return closed;
}

bool MhwMultiTriangle::FillHole(std::vector<MhwEdgeP>& loop, bool refine, int threads, bool allOrNothing,
                                std::set<MhwTriangleP>* patch, bool reportProgress, double progressSpan,
                                double progressStart, std::vector<MhwEdgeP>* steepEdges, double foldLimit,
                                bool continueCurvature, double curvatureWeight, tbx::TbmPointCloud* cloud,
                                std::map<MhwVertexP, int>* vertexIndices) {
  if (loop.size() < 3) return false;
  std::vector<MhwVertexP> vertices;
  if (!GetVertexOrderOfEdges(loop, vertices) || !kLog.Assert(vertices.front() == vertices.back())) return false;
  vertices.pop_back();
  std::vector<MhwTriangleP> rimTriangles;
  for (const MhwEdgeP& edge : loop) rimTriangles.push_back(edge.triangles().front());

  const bool filled =
      FillHole(vertices, rimTriangles, refine, threads, allOrNothing, patch, reportProgress, progressSpan,
               progressStart, steepEdges, foldLimit, continueCurvature, curvatureWeight, cloud, vertexIndices);
  for (std::size_t i = 0; i < loop.size(); ++i) loop[i] = st_LoopEdge(vertices, i);
  return filled;
}
