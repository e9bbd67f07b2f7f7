// The trace stage: a trace from each start vertex, strongest first, filed when it looks like a fillet.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "kernel/ErrorStack.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhLog.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
#include "system/System.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

/// A trace with a mean angle below this may be noise or a parallel duplicate.
constexpr double kNarrowAngle = 45.0;
/// Fewer sections than this make no fillet.
constexpr int kMinSections = 10;
/// |cos| of section planes that run along each other, and the gap of sections that ends a run of such.
constexpr double kParallelCos = 0.9848;
constexpr int kParallelGap = 5;
/// The sections of a round between two faces sweep less than a half turn, in degrees, and their radii spread over no
/// more than this share of their median.
constexpr double kWidestRoundAngle = 180.0;
constexpr double kOneRadiusSpread = 0.1;

using Section = MhwReverseData::Section;

void WriteNotTraceSections(const std::deque<Section>& sections, std::size_t count, const char* reason) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const mhns::DebugFileOpen file(mhns::Format("NotTrace_%s.txt", reason).c_str());
  for (std::size_t i = 0; i < count && i < sections.size(); ++i) {
    for (const Vec3& point : {sections[i].terminalPoint(0), sections[i].terminalPoint(1), sections[i].centre()}) {
      file.Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
    }
  }
}

/// The most starts that each thread is given at once to trace ahead of their turn.
constexpr std::size_t kMostStartsPerThread = 64;
/// A round of traces made ahead halves the next when more than this share of them found their starts covered.
constexpr std::size_t kDroppedShare = 8;
/// Traces are made ahead only once this many in a row have not been filed.
constexpr std::size_t kUnfiledBeforeAhead = 8;
/// Traces are made ahead no more once more than this share of at least the count below was lost to covered starts.
constexpr std::size_t kWastefulShare = 4, kLeastMadeToJudge = 64;

/// Why a trace is not filed, where it is not.
struct Verdict {
  /// Nothing for a trace that looks like a fillet.
  const char* reason = nullptr;
  /// A test could not be made, which fails the stage.
  bool failed = false;
};

/// The reason of a trace left without sections by the overlaps of its ends, for which nothing is written.
constexpr const char* kNoSections = "NoSections";

/// The trace of one start as `TraceOneSection` makes it, with its overlapping ends solved and the verdict of the
/// tests, or what it threw.
struct StartTrace {
  long start = -1;
  /// Made before the turn of its start, for a start later in line than the one whose turn it was.
  bool early = false;
  /// Made past the starts of its round, by a thread that would have waited for the round's last trace.
  bool extra = false;
  bool made = false;
  /// Given up, or never begun, as its turn was known never to come.
  bool givenUp = false;
  std::deque<Section> sections;
  std::set<long long> covered;
  double width = 0.0;
  bool closed = false, convex = true;
  /// The mean angle that its sections sweep, once it has sections.
  double meanAngle = 0.0;
  Verdict verdict;
  std::exception_ptr thrown;
};

/// The flag that the traces made on this thread read, while a watch is set.
thread_local const std::atomic<bool>* t_giveUp = nullptr;

/// Whether the trace ends the round of traces made ahead, once its turn comes: one that threw, or that was made and
/// either passes the tests, so that the bookkeeping changes, or could not be tested, which fails the stage. Others go
/// on to the next turn.
bool EndsRound(const StartTrace& trace) {
  return trace.thrown || (trace.made && (trace.verdict.failed || !trace.verdict.reason));
}

/// The start vertices, strongest |kmax| - |kmin| first and by index among equals; those without a comparable
/// value last, by index, as the first vertex left is taken when none can be picked.
struct StartOrder {
  std::vector<std::pair<double, long>> ranked;
  std::size_t next = 0;
};

bool RankStarts(const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature, const std::set<long>& starts,
                StartOrder& order) {
  for (const long vertex : starts) {
    const auto record = curvature.Find(vertex);
    if (!record) return kLog.Failed(nullptr);
    const double strength = std::abs(static_cast<double>(record->GetMaxCurvature())) -
                            std::abs(static_cast<double>(record->GetMinCurvature()));
    order.ranked.emplace_back(strength, vertex);
  }
  std::stable_sort(order.ranked.begin(), order.ranked.end(), [](const auto& a, const auto& b) {
    const bool aRanked = !std::isnan(a.first), bRanked = !std::isnan(b.first);
    if (aRanked != bRanked) return aRanked;
    if (aRanked && a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  });
  return true;
}

/// Whether more than half of a side's sections run along sections of an earlier trace of the same convexity.
bool RunsAlongParallelTrace(const MhwReverseData& data, const std::deque<Section>& sections, bool convex) {
  const auto& traces = data.GetTraceArray();
  const int n = static_cast<int>(sections.size());
  for (int side = 0; side < 2; ++side) {
    int count = 0, last = -1;
    bool ended = false;
    for (int i = 0; i < n && !ended; ++i) {
      const auto& touches = sections[i].GetPassedPoints(side).GetTouchTraceSectionInfo();
      bool qualifies = false;
      if (!touches.empty()) {
        const long trace = touches.front().GetTraceID(), section = touches.front().GetSectionID();
        if (trace < 0 || trace >= static_cast<long>(traces.size())) {
          kLog.Failed(nullptr);
          continue;
        }
        if (section < 0 || section >= traces[trace].GetSectionNum()) {
          kLog.Failed(nullptr);
          continue;
        }
        Vec3 own, other;
        sections[i].GetPlaneNormal(own.data());
        traces[trace].GetSection(static_cast<int>(section)).GetPlaneNormal(other.data());
        qualifies = traces[trace].IsConvex() == convex && std::abs(Dot(own, other)) > kParallelCos;
      }
      if (qualifies) {
        last = i;
        ++count;
      } else if (i - last >= kParallelGap) {
        ended = true;
      }
    }
    if (!ended && 2 * count > n) return true;
  }
  return false;
}

/// How many vertices along the trace's arms are of fillet areas (bent one way) and how many of corners (both ways).
struct AreaCounts {
  int fillet = 0;
  int corner = 0;
};

AreaCounts CountAreaTypes(const MhwMultiTriangle& mesh, const mhns::VertexWorkDataManager<int>& areaType,
                          const std::deque<Section>& sections, bool& failed) {
  std::set<long long> vertices;
  for (const Section& section : sections) {
    for (int side = 0; side < 2; ++side) {
      const auto& arm = section.GetPassedPoints(side);
      for (long i = 0; i <= arm.GetTerminalIndex() && i < arm.GetPassedPointNum(); ++i) {
        int edgeIndex = -1;
        arm.GetPassedEdge(i, edgeIndex);
        const MhwEdgeP edge = mesh.edge(edgeIndex);
        if (!edge.IsValid()) {
          failed = true;
          kLog.Failed(nullptr);
          return {};
        }
        for (const MhwVertexP& end : edge.vertices()) vertices.insert(end.index());
      }
    }
  }
  AreaCounts counts;
  for (const long long vertex : vertices) {
    const auto type = areaType.Find(vertex);
    if (!type) continue;
    if (*type == 1) ++counts.fillet;
    if (*type == 2) ++counts.corner;
  }
  return counts;
}

/// What lies round the end of a trace, in rising rank.
enum class EndBound { kNothing, kFiledTrace, kBorder };

/// What lies within `reach` of the centre of a trace's end section: a border edge, or a triangle of a filed trace. The
/// search spreads from the centre triangle over the triangles with a corner in reach.
EndBound BoundOfEnd(const mhns::WalkMesh& walkMesh, const RvMakeTrace::TriangleFlags& traced, const Section& end,
                    double reach) {
  const Vec3 centre = end.centre();
  // A corner in reach, and whether it lies on a border edge.
  struct Corner {
    bool near = false, border = false;
  };
  const auto corner = [&](int place) {
    const mhns::WalkMesh::Vertex* vertex = walkMesh.vertex(place);
    if (!vertex || Distance(Vec3::From(vertex->point.data()), centre) > reach) return Corner{};
    return Corner{true, vertex->border};
  };
  const mhns::WalkMesh::Triangle* first = walkMesh.triangleOf(end.GetCenterTri());
  if (!first) return EndBound::kNothing;
  std::vector<const mhns::WalkMesh::Triangle*> reached{first};
  mhns::trace::IndexSet seen;
  seen.insert(first->index);
  EndBound bound = EndBound::kNothing;
  for (std::size_t i = 0; i < reached.size(); ++i) {
    if (traced.Has(reached[i]->index)) bound = EndBound::kFiledTrace;
    for (const mhns::WalkMesh::Side& side : reached[i]->sides) {
      const Corner end0 = corner(side.ends[0]), end1 = corner(side.ends[1]);
      if (!end0.near && !end1.near) continue;
      if (side.border || end0.border || end1.border) return EndBound::kBorder;
      const mhns::WalkMesh::Triangle* next = walkMesh.triangle(side.across);
      if (next && seen.insert(next->index)) reached.push_back(next);
    }
  }
  return bound;
}

/// Whether a trace shorter than it is wide is yet a whole round between two faces, as a thin part leaves at a rounded
/// corner: no cylinder, its sections sweep a real corner, less than a half turn, at one radius, and it runs from edge
/// to edge of the part. One end lies within reach of a border edge and the other of one too or of a filed trace; the
/// reach is the radius over which the curvature is taken, within which a section no longer finds its arc, and a step.
/// A short trace between two filed traces is where their vertex blend belongs, and stays out, as does one that runs
/// off the mesh where a scan ends.
bool IsWholeShortRound(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                       const RvMakeTrace::TriangleFlags& traced, const StartTrace& trace) {
  const std::deque<Section>& sections = trace.sections;
  if (trace.closed || sections.empty() || trace.meanAngle < kNarrowAngle || trace.meanAngle >= kWidestRoundAngle) {
    return false;
  }
  std::vector<double> radii;
  radii.reserve(sections.size());
  for (const Section& section : sections) radii.push_back(section.GetRadius());
  const auto [least, most] = std::minmax_element(radii.begin(), radii.end());
  const double spread = *most - *least;
  const auto middle = radii.begin() + static_cast<std::ptrdiff_t>((radii.size() - 1) / 2);
  std::nth_element(radii.begin(), middle, radii.end());
  if (!(*middle > 0.0) || spread > kOneRadiusSpread * *middle) return false;
  const double reach = data.GetRadiusToCalcCurvature() + data.GetTraceStep();
  const EndBound first = BoundOfEnd(walkMesh, traced, sections.front(), reach);
  if (first == EndBound::kNothing) return false;
  const EndBound last = BoundOfEnd(walkMesh, traced, sections.back(), reach);
  return last != EndBound::kNothing && (first == EndBound::kBorder || last == EndBound::kBorder);
}

/// Solves the overlaps of the ends of a trace that is no cylinder, and tests whether it looks like a fillet. The tests
/// read the trace, the mesh and the traces filed before it, as a trace does.
Verdict JudgeTrace(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                   const mhns::VertexWorkDataManager<int>& areaType, const RvMakeTrace::TriangleFlags& traced,
                   double minAngle, StartTrace& trace) {
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  std::deque<Section>& sections = trace.sections;
  if (!trace.closed) RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, sections);
  const std::size_t n = sections.size();
  if (n == 0) return {kNoSections};

  double& meanAngle = trace.meanAngle;
  for (const Section& section : sections) meanAngle += std::clamp(section.GetAngle(), 0.0, 360.0);
  meanAngle /= static_cast<double>(n);
  if (minAngle > meanAngle) return {"SmallAngle"};
  if (meanAngle < kNarrowAngle) {
    bool failed = false;
    const AreaCounts counts = CountAreaTypes(mesh, areaType, sections, failed);
    if (failed) return {nullptr, true};
    // A narrow trace is noise when its arms bend both ways as often as one way. A wide one is held to less: it is no
    // fillet only when not one vertex along its arms bends one way, as across a sphere, whose directions of largest
    // curvature are those of its noise; under the noise of a scan a real round keeps some of those vertices.
    const bool narrow = data.GetRadiusToCalcCurvature() > trace.width;
    if (narrow ? counts.fillet <= counts.corner : counts.fillet == 0 && counts.corner > 0) return {"NoisyArea"};
  }
  if (trace.width > static_cast<double>(n) * data.GetTraceStep() && !IsWholeShortRound(data, walkMesh, traced, trace)) {
    return {"TooShort_1"};
  }
  if (n < static_cast<std::size_t>(kMinSections)) return {"TooShort_2"};
  if (meanAngle < kNarrowAngle && RunsAlongParallelTrace(data, sections, trace.convex)) return {"InvalidParallel"};
  return {};
}

void DumpFiledTrace(const std::deque<Section>& sections, long traceCounter, bool closed) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const mhns::DebugFileOpen all("Trace_Point.txt"), ascend("Trace_Point_Ascend.txt"),
      descend("Trace_Point_Descend.txt"), cylinder("Cylinder_Point.txt");
  all.Print("******TraceID = %d******\n", static_cast<int>(traceCounter));
  const auto print = [](const mhns::DebugFileOpen& file, const Vec3& p) {
    file.Print("%lf, %lf, %lf\n", p.x, p.y, p.z);
  };
  for (const Section& section : sections) {
    for (int side = 0; side < 2; ++side) {
      const Vec3 terminal = section.terminalPoint(side);
      if (closed) {
        print(cylinder, terminal);
      } else {
        print(all, terminal);
        print(side == 0 ? ascend : descend, terminal);
      }
    }
    print(closed ? cylinder : all, section.centre());
  }
}

void DumpTerminalAreas(MhwMultiTriangle& mesh, const RvMakeTrace::AreaIndex& areaIndex,
                       const RvMakeTrace::AreaTable& areaTable) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const mhns::DebugFileOpen file("RTerminalPass.txt");
  if (!file.GetFileP()) return;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const auto index = areaIndex.Find(triangle);
    if (!index) continue;
    if (*index < 0 || *index >= static_cast<long>(areaTable.size())) {
      kLog.Failed(nullptr);
      continue;
    }
    const auto [p0, p1, p2] = triangle.points();
    for (const MhwReverseData::TriangleAreaInfo& info : areaTable[*index]) {
      double segment[4];
      bool inner = false;
      info.GetAllData(segment, inner);
      for (int end = 0; end < 2; ++end) {
        const double a = segment[2 * end], b = segment[2 * end + 1];
        const Vec3 p = (1 - a - b) * p0 + a * p1 + b * p2;
        file.Print("%lf, %lf, %lf\n", p.x, p.y, p.z);
      }
    }
  }
}

void DumpTouchesAndOverlaps(const MhwReverseData& data) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  for (const MhwReverseData::Trace& trace : data.GetTraceArray()) {
    if (trace.GetID() < 0) continue;
    const mhns::DebugFileOpen touching("TouchParallelTrace.txt"), overlap("SelfOverlapRTerminal.txt");
    for (const Section& section : trace.GetSectionArray()) {
      for (int side = 0; side < 2; ++side) {
        const Vec3 t = section.terminalPoint(side);
        if (section.GetPassedPoints(side).IsTouchParallelTrace()) touching.Print("%lf, %lf, %lf\n", t.x, t.y, t.z);
        if (section.IsFake() && section.GetPassedPoints(side).IsOverlap()) {
          overlap.Print("%lf, %lf, %lf\n", t.x, t.y, t.z);
        }
      }
    }
  }
}

}  // namespace

namespace mhns::trace {

RoundFates::RoundFates(std::vector<long> line)
    : m_line(std::move(line)), m_fates(m_line.size()), m_giveUp(std::make_unique<std::atomic<bool>[]>(m_line.size())) {}

void RoundFates::Take(std::size_t i) {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_taken = std::max(m_taken, i + 1);
  // Every trace settled so far lies before this start in line, for it was made, and so this start was taken, first.
  if (m_ended || std::ranges::any_of(m_removed, [&](const auto* removed) { return removed->contains(m_line[i]); })) {
    Doom(i);
  }
}

void RoundFates::Made(std::size_t i, bool endsRound, const std::set<long long>* covered) {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_fates[i] = {true, m_fates[i].doomed, endsRound, covered};
  // Only the starts taken so far can be flagged here; those taken later are flagged as they are taken, from the same
  // settled traces, so that a start gets the same flag either way.
  for (; m_settled < m_line.size() && m_fates[m_settled].done; ++m_settled) {
    // A trace without a turn covers nothing.
    const Fate& taken = m_fates[m_settled];
    if (m_ended || taken.doomed) continue;
    if (taken.endsRound) {
      m_ended = true;
      for (std::size_t j = m_settled + 1; j < m_taken; ++j) Doom(j);
    } else if (taken.covered) {
      m_removed.push_back(taken.covered);
      for (std::size_t j = m_settled + 1; j < m_taken; ++j) {
        if (taken.covered->contains(m_line[j])) Doom(j);
      }
    }
  }
}

void RoundFates::Doom(std::size_t j) {
  m_fates[j].doomed = true;
  m_giveUp[j].store(true, std::memory_order_relaxed);
}

std::size_t MakeRound(const std::vector<long>& line, std::size_t own,
                      const std::function<void(RoundFates&, std::size_t)>& make) {
  RoundFates round(line);
  // The round's own traces not yet made, counted from the start: one that a thread has taken but not yet begun keeps
  // the others at work as one being made does.
  std::atomic<std::size_t> next{0}, ownLeft{own};
  std::exception_ptr failure;
  // Each thread takes the next start in line: one of the round's own while any are left, and one past them only while
  // one of the round's own traces is still being made, which the round waits for. A start is taken only by the thread
  // that moves the count past it, so those taken are always the first of the line.
#pragma omp parallel
  while (true) {
    std::size_t i = next.load();
    if (i >= line.size() || (i >= own && ownLeft.load() == 0)) break;
    if (!next.compare_exchange_weak(i, i + 1)) continue;
    try {
      round.Take(i);
      make(round, i);
    } catch (...) {
#pragma omp critical(MhTraceRoundFailure)
      failure = std::current_exception();
    }
    if (i < own) --ownLeft;
  }
  if (failure) std::rethrow_exception(failure);
  return std::min(next.load(), line.size());
}

bool GivenUp() { return t_giveUp && t_giveUp->load(std::memory_order_relaxed); }

GiveUpWatch::GiveUpWatch(const std::atomic<bool>& flag) : m_outer(t_giveUp) { t_giveUp = &flag; }

GiveUpWatch::~GiveUpWatch() { t_giveUp = m_outer; }

bool RunTraceStage(MhwReverseData& data, MhwMultiTriangle& mesh,
                   const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                   RvMakeTrace::SectionLabels& labels, RvMakeTrace::TriangleFlags& traced,
                   RvMakeTrace::TriangleFlags& cylinderFlags, RvMakeTrace::AreaIndex& areaIndex,
                   const mhns::VertexWorkDataManager<int>& areaType, RvMakeTrace::AreaTable& areaTable,
                   std::set<long>& startVertices, const std::vector<double>& tolerances,
                   const std::function<bool(const RvMakeTrace::CurvatureMap&, const std::set<long long>&,
                                            const std::set<long long>&)>& connect,
                   AheadCounts* counts) {
  kLog.Info("MhwReverse::MakeTrace Start");
  const double step = data.GetTraceStep();
  // The step divides lengths into counts, and the checks read entries 11 and 12.
  if (!(std::isfinite(step) && step > 0.0) || tolerances.size() < RvMakeTrace::kToleranceCount) {
    return kLog.Failed(nullptr);
  }
  const double maxRadius = tolerances[11], minAngle = tolerances[12];
  // How far the sections of a noisy scan reach depends on it.
  data.CalcScanNoise();

  std::set<long long> borderVertices, borderEdges;
  data.GetJudgeEdgeBorder().CollectVertexOnBorderEdge(borderVertices);
  data.GetJudgeEdgeBorder().CollectBorderEdge(borderEdges);
  RvMakeTrace::CurvatureMap curvatureMap;
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (const auto record = curvature.Find(vertex)) curvatureMap.emplace(vertex.index(), *record);
  }
  // What the arms of the sections read at every crossing, in one flat copy, with the kinds of the areas that the
  // sections count their corners by.
  const mhns::WalkMesh walkMesh(mesh, curvatureMap, borderVertices, borderEdges, &areaType);

  // Counters start at the sizes of the arrays, so that an id is always the index of its record.
  long traceCounter = static_cast<long>(data.GetTraceArray().size());
  long cylinderCounter = static_cast<long>(data.ModifyCylinderArray().size());
  std::set<std::set<long long>> unusedSets;
  std::set<long long> unusedVertices;
  StartOrder order;
  if (!data.IsPartialReverseMode() && !RankStarts(curvature, startVertices, order)) return false;
  // A trace reads the mesh, the traces filed before it and their bookkeeping on the triangles, and changes none of
  // them, as it takes them all as read only; only a trace that passes the tests below changes the bookkeeping. Most do
  // not, so the traces of the next starts in line are made side by side on the bookkeeping as it stands, and each is
  // taken at its turn while no trace has changed it since: it is then the trace that its turn would have made, whatever
  // the threads. The start whose turn it is is always the first of those left, since starts only ever leave. Traces
  // made ahead of their turn would log what their turn may never log, so they are made so only while nothing is logged.
  const bool quiet = !mhns::g_IsLogOn() && yx_GetDebugLevel() <= 0 && mhns::DebugFileOpen::GetDebugLogDir().empty();
  const auto threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
  const std::size_t most = quiet && threads > 1 ? kMostStartsPerThread * threads : 1;
  // Each trace starts with an empty table of steps; one table for each thread serves all of its traces.
  std::vector<RvMakeTrace::StepMap> steps(threads);
  // A trace is judged as soon as it is made, on what it read; at its turn all of that is as it was. The sections of
  // one that is not filed are kept only for the file that its reason names, so that the traces made ahead, which are
  // mostly not filed, hold little while they wait for their turns.
  const auto makeTrace = [&](long start, RvMakeTrace::StepMap& table, StartTrace& made) {
    made.start = start;
    table.clear();
    try {
      made.made = RvMakeTrace::TraceOneSection(data, walkMesh, areaType, start, made.sections, 0, tolerances,
                                               made.covered, made.width, made.closed, made.convex, table, traced,
                                               labels, areaIndex, areaTable, unusedSets, unusedVertices);
      made.givenUp = GivenUp();
      made.made = made.made && !made.givenUp;
      if (made.made) made.verdict = JudgeTrace(data, walkMesh, areaType, traced, minAngle, made);
      if (made.givenUp || (made.verdict.reason && quiet)) made.sections = {};
    } catch (...) {
      made.thrown = std::current_exception();
    }
  };
  // Where traces are filed one after another, as along the fillets of a machined part, those made ahead would mostly
  // be made again, so a round of traces made ahead is a single start, whose trace sweeps its sections on all threads,
  // until a run of traces has gone unfiled. It grows by a start for each thread after a round whose traces all had
  // their turns, up to the most, so that the threads seldom wait for each other, and halves after one that lost many
  // to covered starts; where many are lost in all, no more are made ahead. A trace lost so counts only where it was
  // made whole before the traces before it showed that it would be.
  std::deque<StartTrace> ahead;
  std::size_t roundSize = 1, lastRound = 0, dropped = 0, unfiled = 0, madeAhead = 0, lostAhead = 0;
  AheadCounts fates;
  while (!data.IsPartialReverseMode() && !startVertices.empty()) {
    // Every start polls, for most traces are not filed; the trace itself polls at every step.
    if (mhns::Cancelled()) return false;
    // The strongest vertex left.
    while (order.next < order.ranked.size() && !startVertices.contains(order.ranked[order.next].second)) {
      ++order.next;
    }
    long start = *startVertices.begin();
    const bool ranked = order.next < order.ranked.size() && !std::isnan(order.ranked[order.next].first);
    if (ranked) {
      start = order.ranked[order.next].second;
    } else {
      kLog.Failed(nullptr);
    }
    startVertices.erase(start);
    if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
      const mhns::DebugFileOpen remaining("VtxNumRem.txt"), used("TraceStartPointUsed.txt");
      remaining.Print("%d\n", static_cast<int>(startVertices.size()));
      const Vec3 p = mesh.vertex(start).point();
      used.Print("%lf, %lf, %lf\n", p.x, p.y, p.z);
    }

    // The traces made ahead for starts that a trace has covered since have no turn.
    // Only those made whole count as lost: one given up stopped once the trace that covered its start was made.
    // Those made past the starts of their round were made while the threads would have waited, and count not.
    for (; !ahead.empty() && ahead.front().start != start; ahead.pop_front()) {
      ++fates.thrownAway;
      if (ahead.front().givenUp) {
        ++fates.givenUp;
      } else if (!ahead.front().extra) {
        ++dropped;
      }
    }
    if (ahead.empty()) {
      madeAhead += lastRound > 1 ? lastRound : 0;
      lostAhead += dropped;
      if (unfiled < kUnfiledBeforeAhead || (madeAhead >= kLeastMadeToJudge && kWastefulShare * lostAhead > madeAhead)) {
        roundSize = 1;
      } else if (dropped == 0) {
        roundSize = std::min(roundSize + threads, most);
      } else if (kDroppedShare * dropped > lastRound) {
        roundSize = std::max<std::size_t>(roundSize / 2, 1);
      }
      dropped = 0;
      // A round's own starts, and after them, for a round of more than one, those that its idle threads may take.
      std::vector<long> line{start};
      const std::size_t lineSize = roundSize > 1 ? most : 1;
      for (std::size_t j = order.next + 1; ranked && j < order.ranked.size() && line.size() < lineSize; ++j) {
        if (std::isnan(order.ranked[j].first)) break;
        if (startVertices.contains(order.ranked[j].second)) line.push_back(order.ranked[j].second);
      }
      const std::size_t own = std::min(roundSize, line.size());
      std::vector<StartTrace> made(line.size());
      for (std::size_t i = 1; i < made.size(); ++i) {
        made[i].early = true;
        made[i].extra = i >= own;
      }
      std::size_t taken = 1;
      if (own == 1) {
        makeTrace(start, steps.front(), made.front());
      } else {
        taken = MakeRound(line, own, [&](RoundFates& round, std::size_t i) {
          if (round.GivenUp(i)) {
            made[i].start = line[i];
            made[i].givenUp = true;
          } else {
            const GiveUpWatch watch(round.Flag(i));
            makeTrace(line[i], steps[static_cast<std::size_t>(omp_get_thread_num())], made[i]);
          }
          round.Made(i, EndsRound(made[i]), made[i].made ? &made[i].covered : nullptr);
        });
      }
      lastRound = own;
      fates.made += taken - 1;
      ahead.assign(std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.begin() + static_cast<std::ptrdiff_t>(taken)));
    }
    StartTrace trace = std::move(ahead.front());
    ahead.pop_front();
    ++unfiled;
    fates.taken += trace.early ? 1 : 0;
    if (trace.thrown) std::rethrow_exception(trace.thrown);
    if (!trace.made) {
      if (mhns::Cancelled()) return false;
      kLog.Failed(nullptr);
      continue;
    }
    const std::deque<Section>& sections = trace.sections;
    const double width = trace.width, meanAngle = trace.meanAngle;
    const bool closed = trace.closed, convex = trace.convex;
    for (const long long vertex : trace.covered) startVertices.erase(static_cast<long>(vertex));
    // Does it look like a fillet?
    if (trace.verdict.failed) return false;
    if (const char* reason = trace.verdict.reason) {
      if (reason != kNoSections) WriteNotTraceSections(sections, sections.size(), reason);
      continue;
    }
    const std::size_t n = sections.size();
    // From here the bookkeeping changes, and the traces made ahead on it are made again at their turns.
    fates.thrownAway += ahead.size();
    fates.givenUp += static_cast<std::size_t>(
        std::count_if(ahead.begin(), ahead.end(), [](const StartTrace& left) { return left.givenUp; }));
    ahead.clear();
    unfiled = 0;
    for (const Section& section : sections) {
      for (const long long triangle : section.GetPassedTriangle()) {
        traced.Set(triangle, true);
        if (closed) cylinderFlags.Set(triangle, true);
      }
    }
    std::vector<double> radii;
    for (const Section& section : sections) {
      if (section.GetRadius() > 0.0) radii.push_back(section.GetRadius());
    }
    std::sort(radii.begin(), radii.end());
    const double median = radii.empty() ? 0.0 : radii[(radii.size() - 1) / 2];
    const Vec3 reference = sections.front().terminalPoint(0);
    if (median > maxRadius) {
      WriteNotTraceSections(sections, n, "LargeRadius");
      if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
        const mhns::DebugFileOpen info("NotTrace_LargeRadius_Info.txt");
        info.Print("Radius = %lf,    RefCoord = (%lf, %lf, %lf)\n", median, reference.x, reference.y, reference.z);
      }
      continue;
    }
    if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
      const mhns::DebugFileOpen report("Trace_Radius_Angle.txt");
      if (closed) {
        report.Print("Cylinder ID=%ld :  ", cylinderCounter);
      } else {
        report.Print("Trace    ID=%ld :  ", traceCounter);
      }
      report.Print("Radius = %lf,    Width = %lf    Angle = %lf    ", median, width, meanAngle);
      report.Print("RefCoord = (%lf, %lf, %lf)\n", reference.x, reference.y, reference.z);
    }

    // File it, with its bookkeeping on the triangles.
    const long id = closed ? cylinderCounter : traceCounter;
    if (closed) {
      MhwReverseData::Cylinder cylinder;
      cylinder.SetID(id);
      cylinder.SetSection(sections);
      data.ModifyCylinderArray().push_back(cylinder);
    } else {
      MhwReverseData::Trace trace;
      trace.SetID(id);
      trace.SetConvex(convex);
      trace.SetSection(sections);
      data.ModifyTraceArray().push_back(trace);
    }
    if (!RvMakeTrace::AddFTerminalTriangleInfo(data, mesh, areaIndex, areaTable, id, closed)) kLog.Failed(nullptr);
    if (!closed) {
      const std::deque<Section>& filed = data.GetTraceArray()[id].GetSectionArray();
      AddTerminalLines(data, mesh, areaIndex, areaTable, filed, id);
      RvMakeTrace::AttachTraceSectionLabelToTriangle(data, data.GetTraceArray()[id].GetSectionArray(), labels, id);
    }
    DumpFiledTrace(
        closed ? data.ModifyCylinderArray()[id].GetSectionArray() : data.GetTraceArray()[id].GetSectionArray(),
        traceCounter, closed);
    ++(closed ? cylinderCounter : traceCounter);
  }
  if (counts) *counts = fates;
  // The traces made ahead were made in the memory pools of the threads that made them, which keep what they held.
  if (fates.made > 0) sys::ReleaseFreeMemory();
  // A trace made ahead of a turn that never came may have been the one to see the request to cancel.
  if (yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED) return false;

  if (data.IsPartialReverseMode()) {
    data.ModifyTraceArray() = data.GetSavedTrace();
    // Fresh bookkeeping: the slots are emptied, as detached and attached again.
    for (const MhwTriangleP triangle : mesh.triangles()) {
      traced.Erase(triangle);
      labels.Erase(triangle);
      areaIndex.Erase(triangle);
    }
    areaTable.clear();
    if (!data.GetTraceArray().empty()) data.ModifyTraceArray().back().SetTarget();
    if (RvMakeTrace::AttachWorkData2Trace(data, mesh, traced, areaTable, areaIndex, labels) != 0) {
      return kLog.Failed("AttachWorkData2Trace");
    }
  }
  for (MhwReverseData::Trace& trace : data.ModifyTraceArray()) trace.SetOldId();
  kLog.Info("MhwReverse::MakeTrace End");
  DumpTerminalAreas(mesh, areaIndex, areaTable);
  if (!connect(curvatureMap, borderVertices, borderEdges)) {
    return kLog.Failed("MhwReverse::Fail to Make Connection Info and Vertex Blend");
  }
  if (!data.IsPartialReverseMode()) {
    data.SetSavedTrace(data.GetTraceArray());
  } else {
    if (data.GetTraceArray().empty()) return false;
    MhwReverseData::Trace& target = data.ModifyTraceArray().back();
    for (int i = 0; i < target.GetSectionNum(); ++i) target.ModifySection(i).SetOrgId(i);
  }
  DumpTouchesAndOverlaps(data);
  return true;
}

}  // namespace mhns::trace
