// Decimation: a queue of edges by the deviation that their collapse would leave.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/mesh/CollapsePlacement.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhDistance.h"
#include "mh_util/MhRealDef.h"

namespace {

constexpr float kNever = std::numeric_limits<float>::max();

/// What an estimate reads of a triangle.
struct TriangleFacts {
  mhns::Float3 normal;
  float deviation = 0;

  Vec3 Normal() const { return Vec3::From(normal.data()); }
};

/// What the estimates know of a vertex, in one place: when it last changed, and what they read of it then: its point,
/// and the facts of its triangles in the order of the mesh. Most vertices have no more than this many triangles; the
/// others are read afresh each time.
struct RingFacts {
  static constexpr int kMaxTriangles = 8;
  int changedAt = 0;  ///< The change clock when the vertex or a neighbour was last an end of a collapse.
  int readAt = -1;    ///< The change clock when the rest was read; it holds while the vertex has not changed since.
  std::uint8_t count = kMaxTriangles + 1;
  bool isOnFeature = false;
  mhns::Float3 point;
  std::array<TriangleFacts, kMaxTriangles> triangles;
};

/// A copy of what the estimates read of each ring, laid out so that a ring costs a few looks instead of several for
/// each triangle. Only a collapse changes it, and only round its two ends: the ring of a vertex changes only when the
/// vertex or a neighbour is an end of the collapse. Single triangles are read from the mesh: a copy of them all would
/// cost as much memory as the mesh's own triangles, for every index that a collapse has ever made, and save no time.
/// The rings of vertices that have gone are dropped now and then, so that the copy shrinks with the mesh.
class MeshFacts {
 public:
  /// Reads every ring of the mesh, as of the change clock 0, so that the threads that estimate all
  /// edges at first only look.
  MeshFacts(const MhPDQ& quality, const mhns::TriangleLabels* labels)
      : m_quality(quality),
        m_labels(labels),
        m_places(static_cast<std::size_t>(quality.mesh().VertexIndexLimit())),
        m_rings(m_places.size()) {
    const MhwMultiTriangle& mesh = quality.mesh();
    std::iota(m_places.begin(), m_places.end(), 0);
    tbx::ParallelFor(m_rings.size(), [&](std::size_t i) {
      const MhwVertexP vertex = mesh.vertex(static_cast<int>(i));
      m_rings[i].isOnFeature = mhns::IsFeatureVertex(labels, vertex);
      if (vertex) Remember(vertex, 0);
    });
  }

  int ChangedAt(const MhwVertexP& vertex) const { return RingOf(vertex).changedAt; }
  /// Any index will do: that of an edge which has gone may name a vertex which has gone too. Inlined by force: the
  /// optimiser takes a function whose only effect is such a request for one without effects, and drops the call.
  [[gnu::always_inline]] void Prefetch(int vertex) const {
    if (vertex < 0 || std::cmp_greater_equal(vertex, m_places.size())) return;
    if (const int place = m_places[static_cast<std::size_t>(vertex)]; place != kNoPlace) {
      __builtin_prefetch(m_rings.data() + place);
    }
  }
  void NoteChange(const MhwVertexP& vertex, int clock) { RingOf(vertex).changedAt = clock; }
  /// For the vertex that a collapse keeps: whether it now lies on a feature.
  void LookAgainAtFeatures(const MhwVertexP& vertex) {
    RingOf(vertex).isOnFeature = mhns::IsFeatureVertex(m_labels, vertex);
  }

  /// Once most of the vertices whose rings are kept have gone, keeps only those of the living ones.
  void DropDeadRings() {
    constexpr std::size_t kFewestToDrop = 1 << 16;
    const MhwMultiTriangle& mesh = m_quality.mesh();
    const auto living = static_cast<std::size_t>(mesh.GetPointNum());
    if (m_rings.size() < kFewestToDrop || 2 * living > m_rings.size()) return;
    std::vector<RingFacts> kept;
    kept.reserve(living);
    for (std::size_t vertex = 0; vertex < m_places.size(); ++vertex) {
      int& place = m_places[vertex];
      if (place == kNoPlace) continue;
      if (!mesh.vertex(static_cast<long long>(vertex))) {
        place = kNoPlace;
        continue;
      }
      kept.push_back(m_rings[static_cast<std::size_t>(place)]);
      place = static_cast<int>(kept.size() - 1);
    }
    m_rings.swap(kept);
  }

  TriangleFacts Of(const MhwTriangleP& triangle) const { return Read(triangle); }

  /// The vertex as of `clock`, read afresh unless it has not changed since it was last read; the fresh one is
  /// remembered, which threads never need, as nothing changes while they share this.
  void ReadEnd(const MhwVertexP& vertex, int clock, mhns::CollapseEnd& end, std::vector<float>& deviations) {
    end.vertex = vertex;
    const RingFacts* ring = &RingOf(vertex);
    end.isPinned = ring->isOnFeature;
    if (ring->readAt < ring->changedAt) ring = &Remember(vertex, clock);
    if (ring->count <= RingFacts::kMaxTriangles) {
      // Resized from the last ring, which has about as many triangles, so that they seldom grow.
      end.point = Vec3::From(ring->point.data());
      end.normals.resize(ring->count);
      deviations.resize(ring->count);
      for (std::size_t i = 0; i < deviations.size(); ++i) {
        end.normals[i] = ring->triangles[i].Normal();
        deviations[i] = ring->triangles[i].deviation;
      }
      return;
    }
    end.normals.clear();
    deviations.clear();
    end.point = vertex.point();
    for (const MhwTriangleP triangle : vertex.triangles()) {
      const TriangleFacts facts = Of(triangle);
      end.normals.push_back(facts.Normal());
      deviations.push_back(facts.deviation);
    }
  }

 private:
  TriangleFacts Read(const MhwTriangleP& triangle) const {
    return {mhns::Float3::From(triangle.normal()), m_quality.GetTriangleDeviation(triangle)};
  }

  static constexpr int kNoPlace = -1;

  RingFacts& RingOf(const MhwVertexP& vertex) {
    return m_rings[static_cast<std::size_t>(m_places[static_cast<std::size_t>(vertex.index())])];
  }
  const RingFacts& RingOf(const MhwVertexP& vertex) const {
    return m_rings[static_cast<std::size_t>(m_places[static_cast<std::size_t>(vertex.index())])];
  }

  const RingFacts& Remember(const MhwVertexP& vertex, int clock) {
    RingFacts& ring = RingOf(vertex);
    ring.readAt = clock;
    const std::size_t count = vertex.triangles().size();
    ring.count = static_cast<std::uint8_t>(std::min<std::size_t>(count, RingFacts::kMaxTriangles + 1));
    if (count > RingFacts::kMaxTriangles) return ring;
    ring.point = mhns::Float3::From(vertex.point());
    int i = 0;
    for (const MhwTriangleP triangle : vertex.triangles()) ring.triangles[i++] = Of(triangle);
    return ring;
  }

  const MhPDQ& m_quality;
  const mhns::TriangleLabels* m_labels;
  std::vector<int> m_places;  ///< For each vertex, where its ring is kept; kNoPlace once it has gone.
  std::vector<RingFacts> m_rings;
};

/// One end of an edge, with the deviations that its triangles have so far.
struct End : mhns::CollapseEnd {
  std::vector<float> deviations;

  /// Where every triangle faces away from one of the edge's, their planes say nothing of where the surface is.
  bool IsFolded(const std::vector<Vec3>& edgeNormals) const {
    return std::ranges::none_of(normals, [&](const Vec3& normal) {
      const auto opposes = [&](const Vec3& other) { return Dot(normal, other) < 0; };
      return normal != Vec3{} && std::ranges::none_of(edgeNormals, opposes);
    });
  }

  float SurfaceError(const Vec3& merged) const {
    const Vec3 shift = merged - point;
    float error = 0;
    for (std::size_t i = 0; i < normals.size(); ++i) {
      if (!fitPoint && normals[i] == Vec3{}) continue;
      const double distance = fitPoint ? Length(shift) : std::abs(Dot(shift, normals[i]));
      error = std::max(error, deviations[i] + static_cast<float>(distance));
    }
    return error;
  }

  /// How far the feature line that runs along `edge` would pass from this end.
  float FeatureError(const MhwEdgeP& edge, const Vec3& merged, const mhns::TriangleLabels* labels) const {
    MhwVertexP next;
    for (const MhwEdgeP other : vertex.edges()) {
      if (other == edge || !mhns::IsFeatureEdge(labels, other)) continue;
      if (next) return kNever;
      next = other.GetAnotherVertex(vertex);
    }
    if (!next) return 0;
    Vec3 foot{};
    return static_cast<float>(mhns::g_MhCalcDistanceBetweenPointAndSegment(point, merged, next.point() - merged, foot));
  }
};

/// The deviation that a collapse would leave; kNever when it would move a corner of a feature. `first` and `second` are
/// the ends in the order of the edge.
float EstimateDecimationError(const MhwEdgeP& edge, End& first, End& second, std::vector<Vec3>& edgeNormals,
                              const MeshFacts& facts, const mhns::TriangleLabels* labels) {
  edgeNormals.clear();
  for (const MhwTriangleP triangle : edge.triangles()) edgeNormals.push_back(facts.Of(triangle).Normal());
  first.fitPoint = first.IsFolded(edgeNormals);
  second.fitPoint = second.IsFolded(edgeNormals);

  const bool isFeature = mhns::IsFeatureEdge(labels, edge);
  const Vec3 merged = mhns::PlaceMergedVertex(edge, isFeature, first, second, labels);
  const float error = std::max(first.SurfaceError(merged), second.SurfaceError(merged));
  if (!isFeature) return error;
  return std::max({error, first.FeatureError(edge, merged, labels), second.FeatureError(edge, merged, labels)});
}

/// The lists that an estimate fills, kept from one to the next for their capacity.
struct Workspace {
  End first, second;
  std::vector<Vec3> edgeNormals;
};

constexpr std::uint32_t kSignBit = 0x80000000u;

/// The bits of a number, which must not be NaN, turned so that they count up with it; -0 counts as 0.
std::uint32_t st_SortableBits(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value + 0.0f);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

float st_FromSortableBits(std::uint32_t bits) {
  return std::bit_cast<float>((bits & kSignBit) != 0 ? bits & ~kSignBit : ~bits);
}

/// An edge and its error, packed into one number by which candidates compare: the least error comes first, and of
/// equal ones the youngest edge.
class Candidate {
 public:
  Candidate() = default;
  Candidate(float error, int edge)
      : m_order(std::uint64_t{~st_SortableBits(error)} << 32 | static_cast<std::uint32_t>(edge)) {}

  float error() const { return st_FromSortableBits(~static_cast<std::uint32_t>(m_order >> 32)); }
  int edge() const { return static_cast<int>(m_order & 0xffffffffu); }

  /// Whether it has to wait for the other.
  bool operator<(const Candidate& other) const { return m_order < other.m_order; }

 private:
  std::uint64_t m_order = 0;
};

/// A priority queue that keeps only its front in a heap, small enough for the cache. The rest waits unsorted, and most
/// of it has died by the time it is looked at again.
class CandidateQueue {
 public:
  explicit CandidateQueue(const MhwMultiTriangle& mesh) : m_mesh(mesh) {}

  void Push(const Candidate& candidate) {
    if (m_front.empty() || candidate < m_lastOfFront) {
      m_rest.push_back(candidate);
    } else {
      m_front.push_back(candidate);
      std::push_heap(m_front.begin(), m_front.end());
    }
  }

  /// The candidate that comes up next unless a new one goes before it; null when the front is empty.
  const Candidate* Front() const { return m_front.empty() ? nullptr : &m_front.front(); }

  /// The first candidate whose edge is alive; false when there is none.
  bool Pop(Candidate& first) {
    do {
      if (m_front.empty() && !Refill()) return false;
      std::pop_heap(m_front.begin(), m_front.end());
      first = m_front.back();
      m_front.pop_back();
    } while (!m_mesh.edge(first.edge()));
    return true;
  }

 private:
  bool Refill() {
    constexpr std::ptrdiff_t kRestPerFront = 16;
    std::erase_if(m_rest, [&](const Candidate& candidate) { return !m_mesh.edge(candidate.edge()); });
    if (m_rest.empty()) return false;
    const auto border = m_rest.end() - (std::ssize(m_rest) / kRestPerFront + 1);
    std::nth_element(m_rest.begin(), border, m_rest.end());
    m_lastOfFront = *border;
    m_front.assign(border, m_rest.end());
    m_rest.erase(border, m_rest.end());
    std::make_heap(m_front.begin(), m_front.end());
    return true;
  }

  const MhwMultiTriangle& m_mesh;
  std::vector<Candidate> m_front;
  std::vector<Candidate> m_rest;
  Candidate m_lastOfFront{};
};

/// The edges in the order of their errors. An error is brought up to date only when its edge comes up, or ends at the
/// survivor of a collapse; an edge can therefore wait under several errors at once.
class CollapseOrder {
 public:
  CollapseOrder(const MhPDQ& quality, const mhns::TriangleLabels* labels)
      : m_quality(quality),
        m_labels(labels),
        m_queue(quality.mesh()),
        m_facts(quality, labels),
        m_edges(quality.mesh().EdgeIndexLimit()) {
    const MhwMultiTriangle& mesh = quality.mesh();
    tbx::ParallelFor(m_edges.size(), [&](std::size_t i) {
      thread_local Workspace work;
      if (mesh.edge(i)) m_edges[i].error = Estimate(mesh.edge(i), work);
    });
    for (const MhwEdgeP edge : mesh.edges()) Enqueue(edge, m_edges[edge.index()].error);
  }

  /// Empty when no edge is left.
  MhwEdgeP Next() {
    for (Candidate candidate{}; m_queue.Pop(candidate);) {
      // What the next one will need is fetched from memory while this one is weighed.
      if (const Candidate* next = m_queue.Front()) {
        __builtin_prefetch(&m_edges[static_cast<std::size_t>(next->edge())]);
        for (const int end : m_quality.mesh().container()->Ends(next->edge())) m_facts.Prefetch(end);
      }
      const MhwEdgeP edge = m_quality.mesh().edge(candidate.edge());
      EdgeState& state = m_edges[candidate.edge()];
      if (state.error == candidate.error()) state.isQueued = false;
      const auto [first, second] = edge.vertices();
      const bool isCurrent = state.estimatedAt >= std::max(m_facts.ChangedAt(first), m_facts.ChangedAt(second));
      const float error = isCurrent ? state.error : Estimate(edge, m_work);
      if (!(candidate.error() < error)) return edge;
      Enqueue(edge, error);
    }
    return {};
  }

  /// To be called for both ends of an edge before it is collapsed.
  void NoteChangeAround(const MhwVertexP& vertex) {
    m_facts.NoteChange(vertex, ++m_clock);
    for (const MhwVertexP neighbour : vertex.neighbours()) m_facts.NoteChange(neighbour, m_clock);
  }

  /// To be called after a collapse.
  void DropDeadRings() { m_facts.DropDeadRings(); }

  void EnqueueEdgesOf(const MhwVertexP& survivor) {
    m_edges.resize(m_quality.mesh().EdgeIndexLimit());
    m_facts.LookAgainAtFeatures(survivor);
    End& hub = m_work.first;
    End& rim = m_work.second;
    Read(hub, survivor);
    for (const MhwEdgeP spoke : survivor.edges()) {
      Read(rim, spoke.GetAnotherVertex(survivor));
      const bool outwards = spoke.vertices()[0] == survivor;
      Enqueue(spoke, EstimateDecimationError(spoke, outwards ? hub : rim, outwards ? rim : hub, m_work.edgeNormals,
                                             m_facts, m_labels));
    }
  }

 private:
  /// The last estimate of an edge.
  struct EdgeState {
    float error = 0;
    int estimatedAt : 31 = 0;
    bool isQueued : 1 = false;
  };
  static_assert(sizeof(EdgeState) == 8);

  void Read(End& end, const MhwVertexP& vertex) { m_facts.ReadEnd(vertex, m_clock, end, end.deviations); }

  /// Threads may estimate at once while nothing changes.
  float Estimate(const MhwEdgeP& edge, Workspace& work) {
    Read(work.first, edge.vertices()[0]);
    Read(work.second, edge.vertices()[1]);
    return EstimateDecimationError(edge, work.first, work.second, work.edgeNormals, m_facts, m_labels);
  }

  void Enqueue(const MhwEdgeP& edge, float error) {
    EdgeState& state = m_edges[edge.index()];
    if (!state.isQueued || state.error != error) m_queue.Push({error, edge.index()});
    state = {error, m_clock, true};
  }

  const MhPDQ& m_quality;
  const mhns::TriangleLabels* m_labels;
  CandidateQueue m_queue;
  MeshFacts m_facts;
  std::vector<EdgeState> m_edges;
  int m_clock = 0;
  Workspace m_work;
};

}  // namespace

bool MhPDQ::Decimate(double ratio, double maxDeviation, double maxBorderDeviation, void* labels, bool withProgress) {
  if (!(ratio > 0 && ratio < 1)) return false;
  const auto targetCount = static_cast<int>(m_mesh.GetTriangleNum() * ratio);
  return Decimate(targetCount, maxDeviation, maxBorderDeviation, labels, withProgress);
}

bool MhPDQ::Decimate(int targetCount, double maxDeviation, double maxBorderDeviation, void* labels, bool withProgress) {
  if (targetCount < 0) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);
  m_mesh.AttachTriangleNormalData();
  UseWorkDataForTriangleDeviation();
  UseWorkDataForEdgeDeviation();
  CollapseOrder order(*this, mhns::AsLabels(labels));

  const mhns::Progress progress(withProgress, 1, 99);
  progress.Report(0.0);
  if (mhns::CancelRequested()) return false;

  const int startCount = m_mesh.GetTriangleNum();
  while (m_mesh.GetTriangleNum() > targetCount) {
    const MhwEdgeP edge = order.Next();
    if (!edge) break;
    const std::array<MhwVertexP, 2> ends = edge.vertices();
    for (const MhwVertexP& end : ends) order.NoteChangeAround(end);
    const bool collapsed = m_mesh.CollapseEdge(edge, Settings::kUnlimited, maxDeviation, maxBorderDeviation, this,
                                               nullptr, nullptr, nullptr, labels);
    if (!collapsed) continue;
    for (const MhwVertexP& end : ends) {
      if (end) order.EnqueueEdgesOf(end);
    }
    order.DropDeadRings();
    progress.Report(
        std::min(1.0, static_cast<double>(startCount - m_mesh.GetTriangleNum()) / (startCount - targetCount)));
    if (withProgress && mhns::CancelRequested()) return false;
  }
  progress.Report(1.0);
  return !(withProgress && mhns::CancelRequested());
}
