// Leaving each vertex of a generated mesh with its flattest umbrella, flattest vertices first.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <queue>

#include "mh_polygon/generated/UmbrellaLoops.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using mhns::generated::EdgeLoop;

// Scores are cosines; these lie outside their range, and are single precision like the scores they are compared to.
constexpr float kNoUmbrella = -8.3f;
constexpr float kProcessed = FLT_MAX;
constexpr float kScoreError = -9.01f;

constexpr double kUnitTolerance = 1e-12;

/// The ring of vertices that a loop visits, starting after the vertex that its last and first edges share.
bool st_RingOf(const EdgeLoop& loop, std::vector<MhwVertexP>& ring) {
  ring.clear();
  const auto [first, second] = loop.front().vertices();
  MhwVertexP vertex = loop.back().Contains(first) ? first : second;
  for (const MhwEdgeP& edge : loop) {
    vertex = edge.GetAnotherVertex(vertex);
    if (!kLog.Assert(vertex.IsValid())) return false;
    ring.push_back(vertex);
  }
  return true;
}

/// The least cosine between neighbouring triangles of the fan that the ring would make round `centre`; no value when
/// a triangle of it has no normal.
std::optional<double> st_FanFlatness(const Vec3& centre, const std::vector<MhwVertexP>& ring) {
  const std::size_t count = ring.size();
  std::vector<Vec3> normals(count);
  for (std::size_t j = 0; j < count; ++j) {
    const Vec3 normal = Cross(ring[j].point() - centre, ring[(j + 1) % count].point() - centre);
    if (hxVecUnt(kUnitTolerance, normal, normals[j]) != 0) return std::nullopt;
  }
  double least = DBL_MAX;
  for (std::size_t j = 0; j < count; ++j) least = std::min(least, Dot(normals[j], normals[(j + 1) % count]));
  return least;
}

/// The flatness of the flattest candidate umbrella of the vertex; kNoUmbrella without one. `kept`, if given, receives
/// the triangles of the vertex that belong to that umbrella.
float st_CalcUmbrellaScore(const MhwVertexP& vertex, std::set<MhwTriangleP>* kept) {
  if (kept) kept->clear();
  if (!vertex.IsValid()) return kNoUmbrella;
  std::vector<EdgeLoop> loops;
  if (!kLog.Assert(mhns::generated::CollectUmbrellaLoops(vertex, loops))) return kScoreError;
  if (loops.empty()) return kNoUmbrella;

  const Vec3 centre = vertex.point();
  double best = -2.0;
  const EdgeLoop* winner = nullptr;
  std::vector<MhwVertexP> ring;
  for (const EdgeLoop& loop : loops) {
    if (loop.size() < 3) continue;
    if (!st_RingOf(loop, ring)) return kScoreError;
    const std::optional<double> flatness = st_FanFlatness(centre, ring);
    if (flatness && *flatness > best) {
      best = *flatness;
      winner = &loop;
    }
  }
  if (!winner) return kNoUmbrella;

  if (kept) {
    const std::set<MhwEdgeP> rim(winner->begin(), winner->end());
    for (const MhwTriangleP triangle : vertex.triangles()) {
      if (rim.contains(triangle.GetOppositeEdge(vertex))) kept->insert(triangle);
    }
  }
  return static_cast<float>(best);
}

/// A corner of a deleted triangle, to be added again as a lone point should it go with it.
struct RestoredCorner {
  MhwVertexP vertex;
  Vec3 point;
  std::uint32_t value = 0;
};

/// The greedy pass: the vertex of the best score decides first, and the neighbours of its umbrella follow. A score
/// that turns out stale is refreshed before its vertex is taken.
class RedundancyRemoval {
 public:
  RedundancyRemoval(MhwMultiTriangle& mesh, bool restoreVertices, unsigned long restoreSlot)
      : m_mesh(mesh), m_scores(mesh), m_restore(restoreVertices), m_restoreSlot(restoreSlot) {}

  bool Run(long progressStart, long progressEnd) {
    if (!kLog.Assert(m_scores.IsAttached()) || !ScoreAll()) return false;
    if (m_candidates.empty()) return true;
    m_count = m_candidates.size();
    std::ranges::stable_sort(m_candidates, std::ranges::greater(), [&](int index) { return m_scores.Get(index); });
    m_progressStart = static_cast<double>(progressStart);
    m_progressStep = static_cast<double>(progressEnd - progressStart) / static_cast<double>(m_count);
    m_queue.emplace(m_firstScore, m_firstVertex);

    for (;;) {
      if (m_queue.empty()) {
        const std::optional<MhwVertexP> next = NextCandidate();
        if (!next) return true;
        m_queue.emplace(m_scores.Get(*next), *next);
      }
      const auto [score, vertex] = m_queue.top();
      while (!m_queue.empty() && m_queue.top().second == vertex) m_queue.pop();
      if (!vertex.IsValid() || m_scores.Get(vertex) == kProcessed) continue;

      std::set<MhwTriangleP> kept;
      const float fresh = st_CalcUmbrellaScore(vertex, &kept);
      if (!kLog.Assert(fresh != kScoreError)) return false;
      if (fresh != score) {
        if (!kLog.Assert(m_scores.Set(vertex, fresh))) return false;
        if (fresh != kNoUmbrella) m_queue.emplace(fresh, vertex);
        continue;
      }
      if (!Process(vertex, kept)) return false;
    }
  }

 private:
  using Entry = std::pair<float, MhwVertexP>;

  bool ScoreAll() {
    m_firstScore = kScoreError;
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      const float score = st_CalcUmbrellaScore(vertex, nullptr);
      if (!kLog.Assert(score != kScoreError) || !kLog.Assert(m_scores.Set(vertex, score))) return false;
      if (score == kNoUmbrella) continue;
      m_candidates.push_back(vertex.index());
      if (score > m_firstScore) {
        m_firstScore = score;
        m_firstVertex = vertex;
      }
    }
    return true;
  }

  bool IsSettled(int index) const {
    const float score = m_scores.Get(index, kNoUmbrella);
    return score == kNoUmbrella || score == kProcessed;
  }

  /// The listed vertex of the best stored score, the first of equal ones, once the queue has run dry. By then every
  /// vertex that has been queued is processed or has no umbrella, so the others still have their first score: the
  /// list needs sorting only once, which `Run` does.
  std::optional<MhwVertexP> NextCandidate() {
    for (; m_next < m_candidates.size(); ++m_next) {
      const int index = m_candidates[m_next];
      if (m_mesh.vertex(index).IsValid() && !IsSettled(index)) return m_mesh.vertex(m_candidates[m_next++]);
    }
    return std::nullopt;
  }

  bool Process(const MhwVertexP& vertex, const std::set<MhwTriangleP>& kept) {
    if (!kLog.Assert(m_scores.Set(vertex, kProcessed))) return false;
    ++m_processed;
    yx_SetProcessMeterSub(static_cast<int>(static_cast<double>(m_processed) * m_progressStep + m_progressStart));
    if (mhns::CancelRequested()) return false;

    std::set<MhwVertexP> neighbours;
    for (const MhwTriangleP triangle : vertex.triangles().ToVector()) {
      if (kept.contains(triangle)) {
        for (const MhwVertexP& corner : triangle.vertices()) {
          if (corner != vertex) neighbours.insert(corner);
        }
      } else if (!DeleteRedundant(vertex, triangle)) {
        return false;
      }
    }
    for (const MhwVertexP& neighbour : neighbours) {
      const std::optional<float> score = m_scores.Find(neighbour);
      if (!kLog.Assert(score.has_value())) return false;
      if (*score != kProcessed && *score != kNoUmbrella) m_queue.emplace(*score, neighbour);
    }
    return true;
  }

  bool DeleteRedundant(const MhwVertexP& vertex, const MhwTriangleP& triangle) {
    std::vector<RestoredCorner> corners;
    if (m_restore) {
      for (const MhwVertexP& corner : triangle.vertices()) {
        if (corner == vertex) continue;
        RestoredCorner& restored = corners.emplace_back(RestoredCorner{corner, corner.point()});
        if (!kLog.Assert(mhns::ReadWorkData(corner, m_restoreSlot, &restored.value))) return false;
      }
    }
    if (!kLog.Assert(m_mesh.DeleteTriangle(triangle))) return false;
    for (const RestoredCorner& restored : corners) {
      if (restored.vertex.IsValid()) continue;
      const MhwVertexP added = m_mesh.AddPoint(restored.point);
      if (!kLog.Assert(added.IsValid()) || !kLog.Assert(mhns::WriteWorkData(added, m_restoreSlot, &restored.value)) ||
          !kLog.Assert(m_scores.Set(added, kNoUmbrella))) {
        return false;
      }
    }
    return true;
  }

  MhwMultiTriangle& m_mesh;
  mhns::VertexWorkDataManager<float> m_scores;
  bool m_restore;
  unsigned long m_restoreSlot;

  std::vector<int> m_candidates;
  std::size_t m_next = 0;
  std::size_t m_count = 0;
  std::size_t m_processed = 0;
  float m_firstScore = kScoreError;
  MhwVertexP m_firstVertex;
  double m_progressStart = 0;
  double m_progressStep = 0;
  /// The highest score on top, and of equal ones the higher vertex.
  std::priority_queue<Entry> m_queue;
};

}  // namespace

bool MhPDQ::RemoveRedunduntTriangles(long progressStart, long progressEnd, bool restoreVertices,
                                     unsigned long restoreSlot) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  return RedundancyRemoval(m_mesh, restoreVertices, restoreSlot).Run(progressStart, progressEnd);
}
