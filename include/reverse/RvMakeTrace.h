#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhIndexMap.h"
#include "reverse/MhwReverseData.h"

class MhwMultiTriangle;
struct _YX_BODY;
namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
template <class T>
class TriangleWorkDataManager;
template <class T>
class VertexWorkDataManager;
class DisplacedPoints;
class WalkMesh;
namespace trace {
struct FirstSections;
}
}  // namespace mhns

/// Traces fillets over a mesh, section by section. Each section is a cut of the mesh by a plane across the fillet:
/// a centre on the fillet's middle line and two arms that run along the direction of maximum curvature to the rims of
/// the fillet. A trace is the ordered run of such sections along the fillet; a run whose sections close into rings
/// is a cylinder. The class keeps no state: everything comes in and goes out through the arguments.
///
/// The trace tolerance array has 13 entries; the tracer reads entry 1 (the smallest curvature of a fillet section),
/// 2 (the smallest |cos| between section directions), 5 and 6 (weights of re-centring), 11 (the largest radius of a
/// fillet) and 12 (the smallest angle a section sweeps, in degrees). Every call that reads them refuses a shorter
/// array.
class MH_API RvMakeTrace {
 public:
  using Section = MhwReverseData::Section;
  using PassedPoints = MhwReverseData::PassedPointsOnSection;
  /// The curvature record of each vertex, by vertex index.
  using CurvatureMap = mhns::IndexMap<MhwPartition::CurvatureInfo>;
  using AreaIndex = mhns::TriangleWorkDataManager<long>;
  using AreaTable = std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>;
  using SectionLabels = mhns::TriangleWorkDataManager<long[2]>;
  using TriangleFlags = mhns::TriangleWorkDataManager<bool>;

  /// The first and the last step of the trace being built at which its sections passed each triangle, by triangle
  /// index: the part of a map that the tracer asks of it at every triangle of every section, in an array that the
  /// index addresses. One table serves every trace of a mesh: `clear` empties only the slots that it filled. Each
  /// thread that traces keeps a table as long as the mesh, so a slot holds its two steps in 32 bits each, which a
  /// run's steps never leave: a run stops after 10,000.
  class StepMap {
   public:
    using Steps = std::pair<long, long>;

    /// The steps of the triangle; nothing when it has none. A bit for each triangle, which stays in the caches, tells
    /// first whether it has a slot that is filled.
    std::optional<Steps> find(long long triangle) const {
      if (triangle < 0 || static_cast<std::size_t>(triangle) >= m_slots.size()) return std::nullopt;
      const auto index = static_cast<std::size_t>(triangle);
      if (!(m_filledBits[index / kBitsPerWord] >> (index % kBitsPerWord) & 1U)) return std::nullopt;
      const Slot& slot = m_slots[index];
      return Steps{slot.first, slot.last};
    }
    bool contains(long long triangle) const { return find(triangle).has_value(); }
    /// Widens the steps of each triangle that the section passed to take in `step`, as
    /// `Section::GetPassedTriangleAndAdd` does on a map; a negative index names no triangle and is left out.
    void Add(const Section& section, long step) {
      const auto stored = static_cast<std::int32_t>(step);
      for (const long long triangle : section.GetPassedTriangle()) {
        if (triangle < 0) continue;
        const auto index = static_cast<std::size_t>(triangle);
        if (index >= m_slots.size()) {
          m_slots.resize(index + 1);
          m_filledBits.resize(index / kBitsPerWord + 1, 0U);
        }
        Slot& slot = m_slots[index];
        if (slot.first == kEmpty) {
          slot = {stored, stored};
          m_filled.push_back(index);
          m_filledBits[index / kBitsPerWord] |= std::uint64_t{1} << (index % kBitsPerWord);
        } else {
          slot = {std::min(slot.first, stored), std::max(slot.last, stored)};
        }
      }
    }
    std::size_t size() const { return m_filled.size(); }
    bool empty() const { return m_filled.empty(); }
    void clear() {
      for (const std::size_t index : m_filled) {
        m_slots[index].first = kEmpty;
        m_filledBits[index / kBitsPerWord] = 0U;
      }
      m_filled.clear();
    }

   private:
    static constexpr std::int32_t kEmpty = std::numeric_limits<std::int32_t>::min();
    static constexpr std::size_t kBitsPerWord = 64;
    struct Slot {
      std::int32_t first = kEmpty, last = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_filled;
    /// A bit for each slot, set while it is filled.
    std::vector<std::uint64_t> m_filledBits;
  };

  /// The number of entries of the trace tolerance array.
  static constexpr std::size_t kToleranceCount = 13;

  // ==== The driver ====

  /// Grows a trace from each start vertex, strongest |kmax| - |kmin| first, drops those that do not look like
  /// fillets and files the others as traces or cylinders, with their triangle bookkeeping; then the connection
  /// information. In partial mode the saved traces are restored instead.
  /// @param startVertices consumed: each start and every vertex that a trace covers is removed.
  /// @return false when cancelled, for a tolerance array of fewer than 13 entries or a trace step that is not finite
  ///   and positive, and when a step fails; what was filed stays.
  static bool MakeTrace(MhwReverseData& data, MhwMultiTriangle& mesh, const _YX_BODY* body,
                        const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                        SectionLabels& labels, TriangleFlags& traced, TriangleFlags& cylinderFlags,
                        AreaIndex& areaIndex, const mhns::VertexWorkDataManager<int>& areaType, AreaTable& areaTable,
                        std::set<long>& startVertices, const std::vector<double>& tolerances);

  // ==== Section geometry, for the later stages too ====

  /// Fits a circle, by least squares, to the points projected into the plane through `origin` with normal
  /// `planeNormal`. The normal is made a unit vector in place, and `inPlaneDir` becomes n x (n x u): the part of u in
  /// the plane, reversed, of unit length. @return false for fewer than 3 points, a singular system or no real circle.
  static bool CalcCircularApproximation(const std::deque<double>& points, double* planeNormal, double* inPlaneDir,
                                        const double* origin, double& radius, double* centre);

  /// Resamples a section at `intervals` equal steps of arc length, from arm 0's terminal through `sectionPoint` to
  /// arm 1's, with `extra` more steps beyond each terminal along the points the arms walked past it.
  /// @param complete false when the arms did not reach far enough for every point.
  /// @return false for bad counts, a section without length, or the section point at or beyond the last sample.
  static bool GetPointsArrayInSection(const double* sectionPoint, tbx::TbmTriangleSet* mesh, int intervals, int extra,
                                      const PassedPoints& arm0, const PassedPoints& arm1, std::deque<double>& points,
                                      bool& complete);
  /// The same for arms whose lengths from `sectionPoint`, as CalcTotalLength gives them, the caller has at hand.
  static bool GetPointsArrayInSection(const double* sectionPoint, int intervals, int extra, const PassedPoints& arm0,
                                      const PassedPoints& arm1, const double* armLengths, std::deque<double>& points,
                                      bool& complete);

  /// The triangles covered by the triangle of three points on the mesh: those that its sides pass, and those
  /// reached from them across edges that are neither free nor border edges into triangles with a vertex inside it.
  /// @param direction the view of the inside test, and in the plane of each side walk.
  /// @param reference a point on the covered surface: vertices across the point triangle's plane from it are outside.
  /// @param triangles ascending, each once, on success; after a failure as collected, with repeats and in no order.
  /// @param walkMesh a flat copy of the mesh, when the caller has one, which the walks and the flood read instead.
  /// @return false when a side walk fails or the flood does not end.
  static bool PickTriangleIn3Points(const MhwMultiTriangle& mesh, const MhwReverseData& data, const double* p0,
                                    const double* p1, const double* p2, const double* side01, const double* side12,
                                    const double* side20, long long t0, long long t1, long long t2,
                                    const double* direction, std::vector<long long>& triangles, const double* reference,
                                    const mhns::WalkMesh* walkMesh = nullptr);

  /// Projects `point` along `direction` onto the nearest triangle found from `triangle` within twice the trace step,
  /// without crossing border edges, and blends the curvature of its corners there, leaving out corners on border
  /// edges. @return false when no triangle is hit or the blend fails; `hit` and `hitTriangle` keep the best hit.
  /// @param walkMesh a flat copy of the mesh made with `borderEdges`, when the caller has one, to read the corners,
  ///   sides and neighbours of the triangles from in place of the container's lists and the set.
  static bool GetValueOnNearestTri(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                   const CurvatureMap& curvature, const std::set<long long>& borderVertices,
                                   const std::set<long long>& borderEdges, const double* point, const double* direction,
                                   int triangle, double* hit, int& hitTriangle, double& maxCurvature,
                                   MhwPartition::CurvatureInfo& info, const mhns::WalkMesh* walkMesh = nullptr);

  /// Walks straight across the mesh in the plane of `point` and the two directions, towards `firstDir`, and records a
  /// point every trace step. It stops at a free or border edge, at another trace (or a far part of its own), at a
  /// flagged triangle when it starts from a trace, in a flat region reached far enough, or beyond `maxLength`.
  /// Arguments as the connection stage passes them; `traceId`, `end` and `side` -1 for a walk from no trace.
  /// @return true on a stop event; false for a negative length, parallel directions or a failed step.
  static bool TraceAndGetPoints(MhwReverseData& data, MhwMultiTriangle& mesh, const double* point, long triangle,
                                const double* firstDir, const double* secondDir, const SectionLabels& labels,
                                const TriangleFlags& flags, double maxLength, double minFlatLength, bool stopInFlat,
                                long traceId, long sectionId, const CurvatureMap& curvature,
                                const std::set<long long>& borderVertices, const std::set<long long>& borderEdges,
                                double flatCurvature, bool fromCentre, long end, long side, std::vector<double>& points,
                                std::vector<long>& pointTriangles, std::set<long>& enteredTriangles, bool& reachedTrace,
                                long& reachedTraceId, long& reachedSectionId, bool& reachedFreeEdge, long& freeEdge,
                                double* freeEdgePoint, bool& reachedBorderEdge, long& borderEdge,
                                double* borderEdgePoint, bool& inFlat, long& lastTriangle, double* lastPoint);

  // ==== Steps of tracing, public for their tests ====

  /// Repairs a trace whose arms on one side fold over where it turns tightly: the terminals between the two closest
  /// ones of a run are moved onto the first, their sections marked fake, and such sections at both ends dropped. On a
  /// clean scan, a run opened by sections whose planes swung round at an end of the trace, with its closest terminals
  /// far apart, is left as it is: there the trace ran on into a corner sphere, and its terminal line does not fold.
  static void SolveRTerminalOverlapAndMakeFakeSection(const MhwReverseData& data, std::deque<Section>& sections);

  /// Records the segments in which one side's terminal line from `p` (section i - 1) to `q` (section i) crosses
  /// triangles, walking in the plane of the line and `direction`; `centre` marks the inside.
  static bool AddRTerminalTriangleInfo(MhwReverseData& data, MhwMultiTriangle& mesh, AreaIndex& areaIndex,
                                       AreaTable& areaTable, const double* p, const double* q, const double* centre,
                                       long tp, long tq, const double* direction, long traceId, std::size_t i,
                                       long side, bool isCylinder);
  /// Records the segments of both arms of the first and the last section of trace (or cylinder) `id`.
  static bool AddFTerminalTriangleInfo(MhwReverseData& data, MhwMultiTriangle& mesh, AreaIndex& areaIndex,
                                       AreaTable& areaTable, long id, bool isCylinder);
  /// Labels each triangle that the sections pass with the section farthest from the trace's ends.
  static void AttachTraceSectionLabelToTriangle(MhwReverseData& data, const std::deque<Section>& sections,
                                                SectionLabels& labels, long traceId);
  /// All of the triangle bookkeeping again for every stored trace; in partial mode the target is trimmed to its
  /// longest run off other traces first. @return 0; 1 when that trimming fails.
  static long AttachWorkData2Trace(MhwReverseData& data, MhwMultiTriangle& mesh, TriangleFlags& traced,
                                   AreaTable& areaTable, AreaIndex& areaIndex, SectionLabels& labels);

  /// One section at `basePoint`: its plane, both arms walked to the rims of the fillet, its circle and its profile.
  /// @param thresholds {smallest curvature, smallest |cos| of directions, smallest angle, largest radius}.
  /// @param directions rows: trace direction, along-fillet directions of arm 0 and arm 1.
  /// @param status 4 for a radius above the largest; 1 to 3 when the profile rejected an end of the fillet.
  static bool CalcPointsOnSection(const mhns::WalkMesh& walkMesh, const MhwReverseData& data,
                                  const mhns::VertexWorkDataManager<int>& areaType, const double* basePoint,
                                  const double* surfaceNormal, int baseTriangle, const double* thresholds,
                                  const double* givenMaxDir, double* sectionPoint, int& sectionTriangle,
                                  MhwPartition::CurvatureInfo& sectionCurvature, PassedPoints& arm0, PassedPoints& arm1,
                                  double& width, double& circleCurvature, double& circleRadius,
                                  const AreaIndex& areaIndex, const AreaTable& areaTable, double (*directions)[3],
                                  bool midPointMode, double* referenceDir, double& peakCurvature, bool fixedLength,
                                  const double* armLengths, bool givenPlane, double* givenPlaneNormal,
                                  bool recordTouches, bool& closedSection, double& closedLength, int& status);

  /// The |kmax| at each point that an arm passed, blended along the passed edge between its ends, as the walk of the
  /// arm reads it at the crossing: the search for the largest curvature along the arm takes it from here instead of
  /// reading every edge and its ends again. `missing` is the first point with an end without curvature, -1 for none.
  /// `weakEnd` says that the arm ended where the curvature across the section fell below the threshold, and `beyond`
  /// is that curvature at the last crossing of the walk, with the sign that the curvature at the section point has,
  /// and `beyondDistance` how far that crossing lies past the terminal: 0 where the walk went no further. `reach` is
  /// that curvature, signed the same way, at the first crossing at least the curvature's reach past the terminal, or
  /// at the last crossing where the walk went no further: there the curvature stage's fit no longer takes in the
  /// fillet of a rim that lies on its tangent line.
  struct PassedCurvatures {
    std::vector<double> values;
    long missing = -1;
    bool weakEnd = false;
    double beyond = 0.0;
    double beyondDistance = 0.0;
    double reach = 0.0;
  };

  /// Walks one arm of a section from its first crossing to the rim of the fillet, and on beyond it for a while.
  /// @param lengths out: to the terminal, to the last crossing without an end condition, to the first touch.
  /// @param curvatures out: the |kmax| at each passed point.
  static bool CalcOneMaxCurvaturePath(const mhns::WalkMesh& walkMesh, const MhwReverseData& data,
                                      const double* planeNormal, const double* sectionPoint, double curvatureValue,
                                      double maxCurvature, const double* minDirection, int sectionTriangle,
                                      int firstEdge, double firstParameter, const double* firstPoint, double threshold,
                                      double directionLimit, double* lengths, bool& touched, bool& touchedConvexity,
                                      PassedPoints& arm, mhns::DisplacedPoints& cache, const AreaIndex& areaIndex,
                                      const AreaTable& areaTable, double* traceDirection, double* armDirection,
                                      double& peakCurvature, bool midPointMode, bool fixedLength, double lengthLimit,
                                      bool givenPlane, bool recordTouches, bool& closedSection, double& closingDistance,
                                      PassedCurvatures& curvatures);

  /// Follows a fillet from a start vertex in one direction, a section each trace step, until a test fails.
  /// @param firstSections the sections that both runs of one trace build first: the forward run keeps them there and
  ///   the backward run takes them from there.
  static bool TraceOneSectionOneDir(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                                    const mhns::VertexWorkDataManager<int>& areaType, long startVertex, bool forward,
                                    std::vector<Section>& sections, long unused, const std::vector<double>& tolerances,
                                    double& width, bool& closedSection, bool& convex, StepMap& steps,
                                    const TriangleFlags& traced, const SectionLabels& labels,
                                    const AreaIndex& areaIndex, const AreaTable& areaTable,
                                    mhns::trace::FirstSections& firstSections);

  /// One whole trace from a start vertex: both directions joined and regularised.
  /// @param covered out: every vertex of every triangle the trace covers.
  /// @param unusedSets, unusedVertices the stage's sets, which no trace reads; read only, as the traces made side by
  ///   side are all given them.
  static bool TraceOneSection(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                              const mhns::VertexWorkDataManager<int>& areaType, long startVertex,
                              std::deque<Section>& sections, long unused, const std::vector<double>& tolerances,
                              std::set<long long>& covered, double& width, bool& closedSection, bool& convex,
                              StepMap& steps, const TriangleFlags& traced, const SectionLabels& labels,
                              const AreaIndex& areaIndex, const AreaTable& areaTable,
                              const std::set<std::set<long long>>& unusedSets,
                              const std::set<long long>& unusedVertices);
};
