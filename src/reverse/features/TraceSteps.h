#pragma once

// The steps of fillet tracing that live in one source file each but are tested on their own.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeTrace.h"

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::trace {

using PassedPoints = MhwReverseData::PassedPointsOnSection;

/// The first point that an arm passes, or its terminal when it passes none.
inline Vec3 FirstPointOf(const PassedPoints& side) {
  Vec3 point;
  if (side.GetPassedPointNum() > 0) {
    side.GetPassedPoint(0, point.data());
  } else {
    point = side.terminalPoint();
  }
  return point;
}

/// A set of the mesh's indices of edges or triangles, as the walks of the traces gather them one by one and ask for
/// them as they go: a table by hash, open at the next slot and kept at most half full, which grows as the set does,
/// where a tree took a node for each index and a search through several of them for each question.
class IndexSet {
 public:
  IndexSet() : m_slots(kFirstSize, kEmpty) {}

  /// @return whether the index was not in the set; one that no element of a mesh has is refused and never in it.
  bool insert(long long index) {
    if (!IsIndex(index)) return false;
    if (2 * (m_count + 1) > m_slots.size()) Grow();
    std::size_t slot = Home(index);
    while (m_slots[slot] != kEmpty) {
      if (m_slots[slot] == index) return false;
      slot = (slot + 1) & (m_slots.size() - 1);
    }
    m_slots[slot] = static_cast<int>(index);
    ++m_count;
    return true;
  }
  /// Empties the set and keeps its room, for a walk after another.
  void clear() {
    std::fill(m_slots.begin(), m_slots.end(), kEmpty);
    m_count = 0;
  }
  bool contains(long long index) const {
    if (!IsIndex(index)) return false;
    for (std::size_t slot = Home(index);; slot = (slot + 1) & (m_slots.size() - 1)) {
      if (m_slots[slot] == index) return true;
      if (m_slots[slot] == kEmpty) return false;
    }
  }

 private:
  /// Room for the few hundred edges round a fillet of most sizes.
  static constexpr std::size_t kFirstSize = 1024;
  static constexpr int kEmpty = -1;

  static bool IsIndex(long long index) { return index >= 0 && index <= INT32_MAX; }
  std::size_t Home(long long index) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull) >> 32) &
           (m_slots.size() - 1);
  }
  void Grow() {
    std::vector<int> kept;
    kept.reserve(m_count);
    for (const int index : m_slots) {
      if (index != kEmpty) kept.push_back(index);
    }
    m_slots.assign(2 * m_slots.size(), kEmpty);
    m_count = 0;
    for (const int index : kept) insert(index);
  }

  std::vector<int> m_slots;
  std::size_t m_count = 0;
};

/// The first two sections of a trace. Both runs of a trace build them from the start vertex with the same inputs
/// and nothing that the forward run changes is read by a build, so the backward run takes them as the forward run
/// left them instead of walking them again. A build that fails is not kept: the backward run repeats it, with what
/// it writes of the stop.
struct FirstSections {
  /// The start section, in the middle of the fillet's arc: where the run begins, and its threshold and across
  /// direction.
  struct Start {
    Vec3 base;
    long long triangle = -30001;
    double threshold = 0.0;
    Vec3 across;
  };
  /// The section at step 0, as the build gave it, with the across direction that the build turned.
  struct First {
    Vec3 centre;
    int triangle = -30001;
    MhwPartition::CurvatureInfo record;
    PassedPoints side0, side1;
    double stepWidth = 0.0, circleCurvature = 0.0, radius = 0.0, peak = 0.0, closedLength = 0.0;
    double directions[3][3] = {};
    bool closed = false;
    int status = 0;
    Vec3 across;
  };
  std::optional<Start> start;
  std::optional<First> first;
};

/// What a walk from edge to edge reads at the two ends of each edge it crosses. Two edges crossed one after the other
/// are sides of one triangle and share an end, whose values are taken over instead of read again.
template <class Values>
class SharedEnds {
 public:
  /// The values of both ends, named by `vertices`, by `read(end, values)` for an end that the edge before did not
  /// have. @return false as soon as a read fails.
  template <class Read>
  bool Take(const std::array<long long, 2>& vertices, std::array<Values, 2>& values, Read&& read) {
    for (int end = 0; end < 2; ++end) {
      if (vertices[end] == m_vertices[0]) {
        values[end] = m_values[0];
      } else if (vertices[end] == m_vertices[1]) {
        values[end] = m_values[1];
      } else if (!read(end, values[end])) {
        return false;
      }
    }
    m_vertices = vertices;
    m_values = values;
    return true;
  }
  /// The same for the ends of `edge`, by `read(vertex, values)`.
  template <class Read>
  bool Take(const MhwEdgeP& edge, std::array<Values, 2>& values, Read&& read) {
    const std::array<MhwVertexP, 2> ends = edge.vertices();
    return Take({ends[0].index(), ends[1].index()}, values,
                [&](int end, Values& value) { return read(ends[end], value); });
  }

 private:
  std::array<long long, 2> m_vertices{-1, -1};
  std::array<Values, 2> m_values{};
};

/// Whether the trace being made on this thread has been given up: a trace made ahead of its turn is given up as soon
/// as the traces before it in line show that its turn will never come, and then stops at its next step as a cancelled
/// one does. False on a thread that no `GiveUpWatch` watches.
bool GivenUp();

/// Watches a flag for the traces made on this thread while it lives, which `GivenUp` reads.
class GiveUpWatch {
 public:
  explicit GiveUpWatch(const std::atomic<bool>& flag);
  ~GiveUpWatch();
  GiveUpWatch(const GiveUpWatch&) = delete;
  GiveUpWatch& operator=(const GiveUpWatch&) = delete;

 private:
  const std::atomic<bool>* m_outer;
};

/// What the traces of one round made ahead show of each other's fates, as they are made, on any thread. The start whose
/// turn it is takes its trace, which removes the starts that it covers from the line, and a trace that ends the round
/// leaves no turn to any after it. The traces are settled in the order of their turns, each once all before it are
/// made, and those left without a turn are flagged at once, where they would have been made whole only to be thrown
/// away. The first in line is never flagged.
class RoundFates {
 public:
  /// The starts of the round, the one whose turn it is first.
  explicit RoundFates(std::vector<long> line);

  /// The flag of the trace at `i` in line, for a `GiveUpWatch`.
  const std::atomic<bool>& Flag(std::size_t i) const { return m_giveUp[i]; }
  /// Whether the trace at `i` in line is known to have no turn.
  bool GivenUp(std::size_t i) const { return m_giveUp[i].load(std::memory_order_relaxed); }

  /// The start at `i` in line is taken, before its trace is begun: flagged at once if a trace settled already leaves
  /// it no turn.
  void Take(std::size_t i);
  /// The trace at `i` in line, taken, is made: at its turn it would end the round, or else remove the starts in
  /// `covered` (none where it was not made), which must last as long as this. Settles what follows from it and those
  /// before, for the starts taken so far.
  void Made(std::size_t i, bool endsRound, const std::set<long long>* covered);

 private:
  struct Fate {
    bool done = false, doomed = false, endsRound = false;
    const std::set<long long>* covered = nullptr;
  };
  void Doom(std::size_t j);

  std::vector<long> m_line;
  std::mutex m_lock;
  std::vector<Fate> m_fates;
  std::unique_ptr<std::atomic<bool>[]> m_giveUp;
  // The starts of the settled traces that had their turns, for those taken after them.
  std::vector<const std::set<long long>*> m_removed;
  std::size_t m_settled = 0, m_taken = 0;
  bool m_ended = false;
};

/// Makes the traces of a round side by side, `make(round, i)` for the start at `i` in line, with the fates of all in
/// `round`: the first `own` of them, and after those, while one of them is still being made, the next ones for the
/// threads that would otherwise wait for it. The traces are taken in their order in line, so those made are always its
/// first ones, at least `own`. If calls throw, one of the exceptions is thrown again once all calls have ended.
/// @return how many were made.
std::size_t MakeRound(const std::vector<long>& line, std::size_t own,
                      const std::function<void(RoundFates&, std::size_t)>& make);

/// The number of extra samples that a section profile takes beyond each terminal.
inline constexpr int kProfileExtraSamples = 20;

/// A trace's arm lengths after their robust smoothing differ by less than this share between neighbouring sections
/// of a fillet of a clean scan (by 0.5 % along the hollow box's rounds), and by far more where the trace runs into a
/// corner and its arms shorten to the corner's blend (by 33 % from one section to the next there).
inline constexpr double kArmStepShare = 0.1;

/// The moving average of a trace's arm lengths, `passes` times: each length becomes the mean of itself three times
/// and, once each, the others within `reach` - 1 sections on either side. With `stopAtSteps` a section averages on
/// each side only up to the first section whose length, as given, differs from its own by more than kArmStepShare of
/// it, so that the short arms of a corner do not pull those of the fillet before it in, where the average spread them
/// over some 40 sections.
void AverageArmLengths(std::vector<double>& lengths, long reach, int passes, bool stopAtSteps);

/// Cumulative length and signed turning angle along a polyline projected into the plane of `normal`, made a unit
/// vector in place: an entry for each inner point. @return false for fewer than 4 points or a normal without length.
bool CalcSectionAngleProfile(const std::deque<double>& points, double* normal, std::vector<double>& lengths,
                             std::vector<double>& angles);

/// The centre-weighted median of each slope: the slope itself three times and up to four neighbours on each side,
/// sorted, and of the middle three the middle one twice and the others once, over four.
void SmoothProfile(const std::vector<double>& slopes, std::vector<double>& profile);

/// The smoothed curvature profile of a section sampled at `intervals` steps, one value per sample: the least-squares
/// slope of the turning angle over the length in a window, then a centre-weighted median.
/// @param extended the samples carry kProfileExtraSamples more at each end.
bool CalcSectionProfile(const std::deque<double>& samples, double* normal, int intervals, bool extended,
                        std::vector<double>& profile);

/// Radius and swept angle, in degrees, of a polyline about `axis` (made a unit vector in place): the inverse slope and
/// the slope times the length of a line fitted to the turning angle over the length. A straight polyline has the
/// radius 1e12. @return false, with the outputs untouched, for fewer than 4 points or no usable step.
bool CalcSectionRadiusAndAngle(const std::deque<double>& points, double* axis, double* radius, double* angle);

/// What the profile says of a section's arm lengths.
struct ArmLengthResult {
  bool ok = true;
  double length0 = 0.0;
  double length1 = 0.0;
  bool faceTrimmed = false;
};

/// Grows the fillet's stretch of the profile from the section point, falls back to threshold searches where it runs
/// into a neighbouring feature, widens or narrows it against the faces at the terminal triangles, and gives the new
/// arm lengths. On a noisy scan the stretch of a round that met no neighbouring feature then reaches on to half its
/// typical height.
/// @param scanNoise the scan's noise as `MhwReverseData::GetScanNoise` measures it.
/// @param beyondBends for arm 0 and arm 1, the curvature of the face beyond the rim where it bends the other way from
///   the fillet, as a value below 0, else 0: an end stops half way between the profile's height and that curvature,
///   where it stops at half the height beside a flat face. Null: flat faces on both sides.
/// @return false only when the section point lies outside the samples.
bool RecalcSectionArmLength(tbx::TbmTriangleSet* mesh, const std::set<long long>& borderEdges,
                            const double* sectionPoint, const double* planeNormal, const PassedPoints& arm0,
                            const PassedPoints& arm1, double length0, double length1, const bool* touched,
                            const double* touchLengths, bool midPointMode, bool quiet, bool givenPlane, bool trimmed,
                            int intervals, const std::deque<double>& samples, const std::vector<double>& profile,
                            double scanNoise, bool& closedSection, double& radius, int& status, ArmLengthResult& result,
                            const double* beyondBends = nullptr);

/// Appends the point to the debug files of trace stops: under its label, and with its colour in the common file.
void WriteTraceStopPoint(const double* point, int red, int green, int blue, const char* label, bool toAll);

/// The barycentric parameters (s, t) of `point` projected into the plane of the triangle. @return false for a
/// triangle whose Gram determinant is below 1e-12.
bool CalcTriangleParam(const double* p0, const double* p1, const double* p2, const double* point, double* params);

/// The rims of a filed trace between each pair of neighbouring sections, on both sides, walked in the plane of the
/// mean normal of the two terminal triangles; a pair without such a normal is skipped.
void AddTerminalLines(MhwReverseData& data, MhwMultiTriangle& mesh, RvMakeTrace::AreaIndex& areaIndex,
                      RvMakeTrace::AreaTable& areaTable, const std::deque<MhwReverseData::Section>& sections,
                      long traceId);

}  // namespace mhns::trace

#include <functional>

namespace mhns::trace {

/// What became of the traces that the trace stage made ahead of their turns, from which a test tells that it made
/// any: those taken at their turns, and those thrown away because a trace covered their starts or was filed before
/// their turns. Others may be left when the starts run out.
struct AheadCounts {
  std::size_t made = 0, taken = 0, thrownAway = 0;
  /// Of those thrown away, the ones given up before they were made whole, as soon as their fates were known.
  std::size_t givenUp = 0;
};

/// The trace stage without its last step: the connections of the filed traces, which `connect` makes, between the
/// terminal dump and the saved copy of the traces. The arguments are those of RvMakeTrace::MakeTrace, which is this
/// with RvMakeFeature::MakeConnectionInfoAndVertexBlend as `connect`, given a fresh triangle step map and the
/// model's, mesh's and stage's own arguments; `connect` gets the curvature map and the border sets of the run.
/// @param counts when given, what became of the traces made ahead.
bool RunTraceStage(MhwReverseData& data, MhwMultiTriangle& mesh,
                   const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                   RvMakeTrace::SectionLabels& labels, RvMakeTrace::TriangleFlags& traced,
                   RvMakeTrace::TriangleFlags& cylinderFlags, RvMakeTrace::AreaIndex& areaIndex,
                   const mhns::VertexWorkDataManager<int>& areaType, RvMakeTrace::AreaTable& areaTable,
                   std::set<long>& startVertices, const std::vector<double>& tolerances,
                   const std::function<bool(const RvMakeTrace::CurvatureMap&, const std::set<long long>&,
                                            const std::set<long long>&)>& connect,
                   AheadCounts* counts = nullptr);

}  // namespace mhns::trace
