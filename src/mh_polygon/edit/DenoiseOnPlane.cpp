#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numeric>
#include <optional>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhDeviationStore.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/edit/WorkArea.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// How much of the way to its neighbours' centre a vertex goes at one visit.
constexpr double kStepFraction = 0.5;
constexpr double kMinWeightSum = 1e-12;

/// Fewer vertices are relaxed on one core.
constexpr std::size_t kLeastVerticesToShare = 10000;

/// The vertices that may move, each with its edges in their order round it. Moving points changes no fan, so these are
/// read once, on all cores, before the sweeps begin.
class MovableFans {
 public:
  MovableFans(const std::vector<MhwVertexP>& candidates, const mhns::WorkArea& area) {
    const auto isInArea = [&](const MhwTriangleP& triangle) { return area.Contains(triangle); };
    std::vector<int> valences(candidates.size());
    std::vector<std::uint8_t> hasComplexEdge(candidates.size());
    tbx::ParallelFor(candidates.size(), [&](std::size_t i) {
      const MhwVertexP& vertex = candidates[i];
      bool isOnBoundary = false;
      for (const MhwEdgeP edge : vertex.edges()) {
        isOnBoundary |= edge.IsFree();
        hasComplexEdge[i] |= edge.IsComplex();
      }
      const bool isMovable = !isOnBoundary && std::ranges::all_of(vertex.triangles(), isInArea);
      valences[i] = isMovable ? vertex.valence() : kFixed;
    });

    m_offsets.push_back(0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (valences[i] == kFixed) continue;
      m_vertices.push_back(candidates[i]);
      m_offsets.push_back(m_offsets.back() + valences[i]);
      m_counts.push_back(hasComplexEdge[i] ? kUnread : 0);
      m_hasComplexEdge |= hasComplexEdge[i] != 0;
    }
    m_spokes.resize(m_offsets.back());
    tbx::ParallelFor(m_vertices.size(), [&](std::size_t i) {
      if (m_counts[i] != kUnread) m_counts[i] = ReadSpokes(i);
    });
  }

  const std::vector<MhwVertexP>& vertices() const { return m_vertices; }
  /// Whether a fan has an edge of more than two triangles, which the sweep may fail on when it gets there.
  bool HasComplexEdge() const { return m_hasComplexEdge; }

  /// False when the fan could not be walked.
  bool CopySpokes(std::size_t i, std::vector<MhwEdgeP>& spokes) const {
    spokes.clear();
    if (m_counts[i] == kUnread) return kLog.Assert(m_vertices[i].GetEdgesInOrder(spokes));
    tbx::TbmTriangleSet* container = m_vertices[i].container();
    const auto first = m_spokes.begin() + static_cast<std::ptrdiff_t>(m_offsets[i]);
    for (auto edge = first; edge != first + m_counts[i]; ++edge) spokes.emplace_back(container, *edge);
    return true;
  }

 private:
  static constexpr int kFixed = -1;
  /// The fan is walked in the sweep, so that whatever goes wrong there is reported in its place.
  static constexpr int kUnread = -2;

  /// Walks a fan with neither a free nor a complex edge from where the walk without a start begins.
  int ReadSpokes(std::size_t i) {
    thread_local std::vector<MhwEdgeP> spokes;  // Kept from call to call for its capacity.
    const MhwVertexP& vertex = m_vertices[i];
    if (vertex.edges().empty()) return kUnread;
    const MhwEdgeP first = vertex.edges().front();
    const MhwTriangleP triangle = first.triangles().front();
    const MhwHalfEdgeP start(vertex.container(), triangle.index(), triangle.SideOf(first));
    if (!vertex.GetEdgesInOrder(spokes, &start)) return kUnread;
    std::ranges::transform(spokes, m_spokes.begin() + static_cast<std::ptrdiff_t>(m_offsets[i]), &MhwEdgeP::index);
    return static_cast<int>(spokes.size());
  }

  std::vector<MhwVertexP> m_vertices;
  std::vector<std::size_t> m_offsets;
  std::vector<int> m_counts;  ///< Of spokes, or kUnread.
  std::vector<int> m_spokes;
  bool m_hasComplexEdge = false;
};

/// Moves a vertex part of the way to the weighted centre of its neighbours, within the plane of its fan. It works on
/// a copy of the points, so that threads may relax vertices that do not meet, and stores only what threads may store
/// for different triangles at once: their normals and, in a slot, their deviations.
class PlanarRelaxation {
 public:
  PlanarRelaxation(const MovableFans& fans, double flatCosine, double deviationLimit, MhDeviationStore* deviations)
      : m_fans(fans),
        m_container(*fans.vertices().front().container()),
        m_flatCosine(flatCosine),
        m_deviationLimit(deviationLimit),
        m_deviations(deviations),
        m_points(m_container.VertexIndexLimit()),
        m_isMoved(fans.vertices().size()) {
    tbx::ParallelFor(m_points.size(), [&](std::size_t vertex) {
      if (m_container.IsValidVertex(static_cast<int>(vertex))) m_points[vertex] = m_container.Point(vertex);
    });
  }

  /// False on failure; a vertex that has to stay is none.
  bool Relax(std::size_t movable) {
    thread_local Fan fan;  // Kept from call to call for its capacity.
    const MhwVertexP& vertex = m_fans.vertices()[movable];
    if (!ReadFan(vertex, fan) || IsOnCrease(vertex, fan)) return true;
    if (!m_fans.CopySpokes(movable, fan.spokes)) return false;
    const std::optional<Vec3> shift = TangentialShift(vertex, fan);
    if (!shift || !FitsBudget(*shift, fan)) return true;

    std::array<float, 3> target;
    (PointOf(vertex.index()) + *shift).CopyTo(target.data());
    if (!kLog.Assert(IsFinite(Vec3::From(target.data())))) return false;
    const auto forgetNormal = [&](const MhwTriangleP& triangle) {
      return m_container.InvalidateTriangleNormal(triangle.index());
    };
    // A move that spoils the fan is undone, and leaves it without stored normals.
    if (IsFanSpoilt(vertex, target, fan)) return std::ranges::all_of(vertex.triangles(), forgetNormal);
    for (const MovedTriangle& moved : fan.moved) {
      const bool isStored =
          moved.hasNormal ? moved.triangle.SetNormal(moved.normal.data()) : forgetNormal(moved.triangle);
      if (!kLog.Assert(isStored)) return false;
    }
    m_points[vertex.index()] = target;
    m_isMoved[movable] = true;
    return kLog.Assert(RecordDeviations(fan));
  }

  /// Gives the mesh the points that the vertices have been moved to. The normals are in place already.
  bool MoveVertices() const {
    constexpr bool kKeepVertexNormals = true;
    constexpr bool kKeepTriangleNormals = true;
    for (std::size_t movable = 0; movable < m_isMoved.size(); ++movable) {
      const MhwVertexP& vertex = m_fans.vertices()[movable];
      if (m_isMoved[movable] &&
          !kLog.Assert(vertex.SetPoint(m_points[vertex.index()].data(), kKeepVertexNormals, kKeepTriangleNormals))) {
        return false;
      }
    }
    return true;
  }

 private:
  struct Facet {
    MhwTriangleP triangle;
    Vec3 normal;
    float deviationAfterMove = 0;
  };
  struct MovedTriangle {
    MhwTriangleP triangle;
    std::array<float, 3> normal{};  ///< As the store keeps it.
    bool hasNormal = false;
  };
  /// The buffers for one vertex.
  struct Fan {
    std::vector<Facet> facets;  ///< The triangles of the vertex that have a normal.
    Vec3 normal{};
    std::vector<MhwEdgeP> spokes;
    std::vector<MovedTriangle> moved;  ///< The triangles of the vertex, with their normals at its new place.
  };

  Vec3 PointOf(int vertex) const { return Vec3::From(m_points[vertex].data()); }

  /// The stored normal or else, as the mesh itself gives it, the one of the present corners, which is then stored.
  bool ReadNormal(const MhwTriangleP& triangle, Vec3& normal) const {
    float stored[3];
    if (m_container.GetTriangleNormal(triangle.index(), stored)) {
      normal = Vec3::From(stored);
      return true;
    }
    double corners[3][3];
    for (int k = 0; k < 3; ++k) std::ranges::copy(m_points[m_container.Corners(triangle.index())[k]], corners[k]);
    Vec3 computed;
    const bool hasNormal = MhwTriangleP::CalcNormal(corners, computed.data());
    computed.CopyTo(stored);
    if (hasNormal) m_container.SetTriangleNormal(triangle.index(), stored);
    normal = Vec3::From(stored);
    return hasNormal;
  }

  /// False when the fan has no mean normal.
  bool ReadFan(const MhwVertexP& vertex, Fan& fan) const {
    fan.facets.clear();
    fan.normal = {};
    for (const MhwTriangleP triangle : vertex.triangles()) {
      Vec3 normal;
      if (!ReadNormal(triangle, normal)) continue;
      fan.facets.push_back({triangle, normal});
      fan.normal += normal;
    }
    return Normalize(fan.normal, mhns::kZeroLength);
  }

  bool IsFlat(const MhwEdgeP& edge) const {
    Vec3 first, second;
    return edge.IsInnerNormal() && ReadNormal(edge.triangles()[0], first) && ReadNormal(edge.triangles()[1], second) &&
           Dot(first, second) >= m_flatCosine;
  }

  /// A bent fan is a feature where it continues a flat area, and mere noise where its whole rim is bent too.
  bool IsOnCrease(const MhwVertexP& vertex, const Fan& fan) const {
    const auto isTilted = [&](const Facet& facet) { return Dot(facet.normal, fan.normal) < m_flatCosine; };
    const auto continuesFlat = [&](const Facet& facet) { return IsFlat(facet.triangle.GetOppositeEdge(vertex)); };
    return std::ranges::any_of(fan.facets, isTilted) && std::ranges::any_of(fan.facets, continuesFlat);
  }

  /// A neighbour weighs as much as the square roots of the areas on both sides of its edge.
  std::optional<Vec3> TangentialShift(const MhwVertexP& vertex, const Fan& fan) const {
    const std::vector<MhwEdgeP>& spokes = fan.spokes;
    if (spokes.empty()) return std::nullopt;
    const auto spokeVector = [&](std::size_t spoke) {
      const auto [first, second] = m_container.Ends(spokes[spoke % spokes.size()].index());
      return PointOf(second) - PointOf(first);
    };
    const auto sectorWeight = [&](std::size_t spoke) {
      return std::sqrt(Length(Cross(spokeVector(spoke), spokeVector(spoke + 1))));
    };

    const Vec3 centre = PointOf(vertex.index());
    Vec3 pull{};
    double weightSum = 0;
    double sectorBefore = sectorWeight(spokes.size() - 1);
    for (std::size_t spoke = 0; spoke < spokes.size(); ++spoke) {
      const double sectorAfter = sectorWeight(spoke);
      const double weight = sectorBefore + sectorAfter;
      pull += weight * (PointOf(m_container.OtherEnd(spokes[spoke].index(), vertex.index())) - centre);
      weightSum += weight;
      sectorBefore = sectorAfter;
    }
    if (!(weightSum >= kMinWeightSum)) return std::nullopt;
    return Rejected(kStepFraction / weightSum * pull, fan.normal);
  }

  bool FitsBudget(const Vec3& shift, Fan& fan) const {
    if (!m_deviations) return true;
    for (Facet& facet : fan.facets) {
      facet.deviationAfterMove =
          m_deviations->GetTriangleDeviation(facet.triangle) + static_cast<float>(std::abs(Dot(facet.normal, shift)));
      if (facet.deviationAfterMove > m_deviationLimit) return false;
    }
    return true;
  }

  /// Whether the vertex at `target` turns a triangle over or takes its area. Gives `fan.moved` the normals there, up
  /// to the first triangle that turns over.
  bool IsFanSpoilt(const MhwVertexP& vertex, const std::array<float, 3>& target, Fan& fan) const {
    fan.moved.clear();
    for (const MhwTriangleP triangle : vertex.triangles()) {
      double corners[3][3];
      const std::array<int, 3> cornerVertices = m_container.Corners(triangle.index());
      for (int k = 0; k < 3; ++k) {
        std::ranges::copy(cornerVertices[k] == vertex.index() ? target : m_points[cornerVertices[k]], corners[k]);
      }
      Vec3 normal;
      MovedTriangle& moved = fan.moved.emplace_back(MovedTriangle{triangle});
      moved.hasNormal = MhwTriangleP::CalcNormal(corners, normal.data());
      normal.CopyTo(moved.normal.data());
      if (Dot(Vec3::From(moved.normal.data()), fan.normal) < 0) return true;
    }
    const auto isCollapsed = [&](const Facet& facet) {
      return !std::ranges::find(fan.moved, facet.triangle, &MovedTriangle::triangle)->hasNormal;
    };
    return std::ranges::any_of(fan.facets, isCollapsed);
  }

  bool RecordDeviations(const Fan& fan) const {
    return !m_deviations || std::ranges::all_of(fan.facets, [&](const Facet& facet) {
      return m_deviations->SetTriangleDeviation(facet.triangle, facet.deviationAfterMove);
    });
  }

  const MovableFans& m_fans;
  tbx::TbmTriangleSet& m_container;
  double m_flatCosine;
  double m_deviationLimit;
  MhDeviationStore* m_deviations;
  std::vector<std::array<float, 3>> m_points;  ///< By vertex: the mesh's, as the relaxation has moved them so far.
  std::vector<std::uint8_t> m_isMoved;         ///< By movable vertex.
};

/// An order of the sweep on all cores that gives what the sweep one vertex after another gives. Relaxing a vertex
/// reads its ring and the triangles beyond it, and writes in its own fan, so two vertices meet only when their closed
/// rings share a vertex. So each vertex of the mesh keeps a queue of the movable vertices of its closed ring, by their
/// place in the sweep, and a vertex is relaxed once it heads the queues of all vertices of its own closed ring.
class SharedSweep {
 public:
  explicit SharedSweep(const std::vector<MhwVertexP>& vertices)
      : m_container(*vertices.front().container()),
        m_vertices(vertices),
        m_queueOffsets(m_container.VertexIndexLimit() + 1),
        m_waits(vertices.size()) {
    std::vector<int> positions(m_container.VertexIndexLimit(), -1);
    for (std::size_t i = 0; i < vertices.size(); ++i) positions[vertices[i].index()] = static_cast<int>(i);
    const auto forEachInQueue = [&](int vertex, auto&& visit) {
      if (!m_container.IsValidVertex(vertex)) return;
      if (positions[vertex] >= 0) visit(positions[vertex]);
      for (const int neighbour : m_container.NeighborsOfVertex(vertex)) {
        if (positions[neighbour] >= 0) visit(positions[neighbour]);
      }
    };

    tbx::ParallelFor(positions.size(), [&](std::size_t vertex) {
      int count = 0;
      forEachInQueue(static_cast<int>(vertex), [&](int) { ++count; });
      m_queueOffsets[vertex + 1] = count;
    });
    std::partial_sum(m_queueOffsets.begin(), m_queueOffsets.end(), m_queueOffsets.begin());
    m_queues.resize(m_queueOffsets.back());
    tbx::ParallelFor(positions.size(), [&](std::size_t vertex) {
      const auto begin = m_queues.begin() + m_queueOffsets[vertex];
      auto end = begin;
      forEachInQueue(static_cast<int>(vertex), [&](int position) { *end++ = position; });
      std::sort(begin, end);
    });
    // A vertex waits once for each queue that it does not head.
    for (std::size_t vertex = 0; vertex < positions.size(); ++vertex) {
      for (int k = m_queueOffsets[vertex] + 1; k < m_queueOffsets[vertex + 1]; ++k) ++m_waits[m_queues[k]];
    }
  }

  /// Calls `relax(i)` once for every vertex. False as soon as a call has failed; an exception is thrown again.
  template <class Relax>
  bool Run(const Relax& relax) const {
    const std::size_t count = m_waits.size();
    std::vector<std::atomic<int>> waits(count);
    std::vector<std::atomic<int>> ready(count);  // Vertices by the order in which they became ready.
    std::atomic<std::size_t> readyCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
      waits[i].store(m_waits[i], std::memory_order_relaxed);
      ready[i].store(kEmpty, std::memory_order_relaxed);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (m_waits[i] == 0) ready[readyCount++].store(static_cast<int>(i), std::memory_order_relaxed);
    }

    // The head of each queue, which only the vertex that heads it moves on.
    std::vector<int> heads(m_queueOffsets.begin(), m_queueOffsets.end() - 1);
    std::atomic<std::size_t> taken = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    const auto fail = [&] {
      failed = true;
      // Wakes the threads that wait for a place that will not be filled now.
      for (std::size_t place = 0; place < count; ++place) {
        int empty = kEmpty;
        if (ready[place].compare_exchange_strong(empty, kAbandoned)) ready[place].notify_all();
      }
    };
#pragma omp parallel
    while (!failed.load(std::memory_order_relaxed)) {
      // Every vertex becomes ready once those before it are done, and threads take the places in turn, so a wait
      // ends, also when another thread fails.
      const std::size_t place = taken++;
      if (place >= count) break;
      ready[place].wait(kEmpty, std::memory_order_acquire);
      const int vertex = ready[place].load(std::memory_order_acquire);
      if (vertex == kAbandoned) break;
      bool isRelaxed = false;
      try {
        isRelaxed = relax(static_cast<std::size_t>(vertex));
      } catch (...) {
#pragma omp critical(MhSharedSweepFailure)
        failure = std::current_exception();
      }
      if (!isRelaxed) {
        fail();
        break;
      }
      const auto leaveQueue = [&](int queue) {
        if (++heads[queue] == m_queueOffsets[queue + 1]) return;
        const int next = m_queues[heads[queue]];
        if (waits[next].fetch_sub(1, std::memory_order_acq_rel) == 1) {
          std::atomic<int>& slot = ready[readyCount++];
          slot.store(next, std::memory_order_release);
          slot.notify_one();
        }
      };
      const int index = m_vertices[vertex].index();
      leaveQueue(index);
      for (const int neighbour : m_container.NeighborsOfVertex(index)) leaveQueue(neighbour);
    }
    if (failure) std::rethrow_exception(failure);
    return !failed;
  }

 private:
  /// What a place in the list of ready vertices holds before a vertex, and after a failure.
  static constexpr int kEmpty = -1;
  static constexpr int kAbandoned = -2;

  const tbx::TbmTriangleSet& m_container;
  const std::vector<MhwVertexP>& m_vertices;
  std::vector<int> m_queueOffsets;  ///< By vertex of the mesh: its queue runs from its offset to the next one.
  std::vector<int> m_queues;        ///< Places in the sweep.
  std::vector<int> m_waits;         ///< By place in the sweep: how many queues the vertex does not head at first.
};

}  // namespace

bool MhwMultiTriangle::DenoiseOnPlane(int iterations, double flatCosine, double deviationLimit,
                                      MhDeviationStore* deviations, const std::set<MhwTriangleP>* region) {
  const mhns::BulkEdit bulkEdit(*this);
  if (!kLog.Assert(AttachTriangleNormalData())) return false;

  const mhns::WorkArea area(*this, region);
  const MovableFans fans(area.vertices(), area);
  if (fans.vertices().empty()) return true;
  PlanarRelaxation relaxation(fans, flatCosine, deviationLimit, deviations);
  const auto relax = [&](std::size_t movable) { return relaxation.Relax(movable); };
  // Threads may not share deviations that are kept in a map. A sweep that fails keeps the moves before the vertex that
  // it failed on and no others, which only one vertex after another gives.
  const bool isShared = (!deviations || deviations->KeepsTriangleDeviationsInSlot()) && !fans.HasComplexEdge() &&
                        omp_get_max_threads() > 1 && fans.vertices().size() >= kLeastVerticesToShare;
  const std::optional<SharedSweep> sharedSweep = isShared ? std::optional<SharedSweep>(fans.vertices()) : std::nullopt;
  const auto sweep = [&] {
    if (sharedSweep) return sharedSweep->Run(relax);
    for (std::size_t movable = 0; movable < fans.vertices().size(); ++movable) {
      if (!relax(movable)) return false;
    }
    return true;
  };

  bool isSwept = true;
  for (int round = 0; round < iterations && isSwept; ++round) isSwept = sweep();
  // What a failed sweep has moved stays moved, with the normals and deviations that it has stored.
  return relaxation.MoveVertices() && isSwept;
}
