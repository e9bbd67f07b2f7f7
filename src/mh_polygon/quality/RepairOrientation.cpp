// The repair of neighbours that are wound against each other.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <queue>
#include <tuple>

#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::INCONSISTENT_NORMAL_REPAIR_TYPE;

/// Below every cosine, so that an orientation spreads last through triangles without a normal.
constexpr float kNoFlatness = -9.01F;
/// A triangle that stands steeper than this to an axis says nothing about the outside along it.
constexpr float kSmallestVotingComponent = 0.1F;

/// A triangle, and whether it is wound like some other.
struct Oriented {
  MhwTriangleP triangle;
  bool agrees = true;
};

/// The smallest cosine between any two of the triangles, were they all wound alike.
float st_Flatness(const std::vector<Oriented>& neighbourhood) {
  constexpr std::size_t kMaxNeighbourhood = 10;
  std::array<std::array<float, 3>, kMaxNeighbourhood> normals;
  float flatness = FLT_MAX;
  for (std::size_t i = 0; i < neighbourhood.size(); ++i) {
    std::array<float, 3>& a = normals[i];
    if (!neighbourhood[i].triangle.GetNormal(a.data(), false)) return kNoFlatness;
    if (!neighbourhood[i].agrees) a = {-a[0], -a[1], -a[2]};
    for (std::size_t j = 0; j <= i; ++j) {
      flatness = std::min(flatness, a[0] * normals[j][0] + a[1] * normals[j][1] + a[2] * normals[j][2]);
    }
  }
  return flatness;
}

/// Tells which way a closed region faces, from its outermost triangle in each of the six axis directions.
class OutsideVote {
 public:
  struct Verdict {
    MhwTriangleP witness;  ///< Empty when no triangle could vote.
    bool facesOutwards = false;
  };

  void Add(const MhwTriangleP& triangle) {
    float normal[3], corners[3][3];
    if (!triangle.GetNormal(normal, false) || !triangle.GetCoord(corners)) return;
    for (int axis = 0; axis < 3; ++axis) {
      if (std::abs(normal[axis]) <= kSmallestVotingComponent) continue;
      std::array<float, 3> along{corners[0][axis], corners[1][axis], corners[2][axis]};
      std::ranges::sort(along);
      m_voters[2 * axis].Offer({{-along[0], -along[1], -along[2]}, -normal[axis], triangle});
      m_voters[2 * axis + 1].Offer({{along[2], along[1], along[0]}, normal[axis], triangle});
    }
  }

  /// The majority wins, and in a tie the most decided voter.
  Verdict Count() const {
    Voter outward, inward;
    int lead = 0;
    for (const Voter& voter : m_voters) {
      lead += voter.facing > 0 ? 1 : -1;
      if (voter.facing > outward.facing) outward = voter;
      if (voter.facing < inward.facing) inward = voter;
    }
    const bool outwards = lead > 0 || (lead == 0 && outward.facing >= -inward.facing);
    return {outwards ? outward.triangle : inward.triangle, outwards};
  }

 private:
  struct Voter {
    std::array<float, 3> reach{-FLT_MAX, -FLT_MAX, -FLT_MAX};  ///< Of the corners in the direction, farthest first.
    float facing = 0;                                          ///< The normal's component in the direction.
    MhwTriangleP triangle;

    void Offer(const Voter& rival) {
      if (rival.reach > reach) *this = rival;
    }
  };

  std::array<Voter, 6> m_voters;
};

/// Winds regions alike. A region hangs together across edges of two triangles.
class Reorienter {
 public:
  Reorienter(MhwMultiTriangle& mesh, mhns::TriangleLabels* labels, bool facesOutwards)
      : m_rebuilder(mesh, labels), m_marks(mesh), m_flatness(mesh), m_facesOutwards(facesOutwards) {}

  bool IsReady() const { return m_marks.IsAttached() && m_flatness.IsAttached(); }

  /// Does nothing for a region that it has seen before.
  bool OrientRegionOf(const MhwTriangleP& seed) {
    if (m_marks.Has(seed)) return true;
    Region region = Survey(seed);
    const bool keepsSeed = region.signedArea > 0;
    Spread(region.flattest.triangle, keepsSeed == region.flattest.agrees);
    return TurnOver(region.triangles, MarkToTurn(region));
  }

  /// The edges of the regions so far that could not be made consistent, by ascending index.
  const std::set<MhwEdgeP>& conflicts() const { return m_conflicts; }

 private:
  enum Mark : std::uint8_t { kReached, kLargerClass, kSmallerClass };

  struct Region {
    std::vector<MhwTriangleP> triangles;
    double signedArea = 0;  ///< What is wound like the seed, minus the rest.
    bool isClosed = true;
    Oriented flattest;
    OutsideVote vote;
  };

  Region Survey(const MhwTriangleP& seed) {
    Region region;
    float greatestFlatness = -FLT_MAX;
    Reach({seed, true});
    region.flattest = {seed, true};
    while (!m_pending.empty()) {
      const Oriented current = m_pending.back();
      m_pending.pop_back();
      region.triangles.push_back(current.triangle);
      region.signedArea += current.agrees ? current.triangle.area() : -current.triangle.area();
      region.isClosed &= std::ranges::all_of(current.triangle.edges(), &MhwEdgeP::IsInnerNormal);
      if (m_facesOutwards) region.vote.Add(current.triangle);

      ExploreRound(current);
      const float flatness = st_Flatness(m_neighbourhood);
      m_flatness.Set(current.triangle, flatness);
      if (flatness > greatestFlatness) {
        greatestFlatness = flatness;
        region.flattest = current;
      }
    }
    return region;
  }

  void Reach(const Oriented& found) {
    if (m_marks.Has(found.triangle)) return;
    m_marks.Set(found.triangle, kReached);
    m_pending.push_back(found);
  }

  /// Lists a triangle with those up to two edges away, each as it is wound against the centre, and reaches them.
  void ExploreRound(const Oriented& centre) {
    const auto note = [&](const MhwTriangleP& triangle, bool agrees) {
      m_neighbourhood.push_back({triangle, agrees});
      Reach({triangle, agrees == centre.agrees});
    };
    m_neighbourhood.assign(1, {centre.triangle, true});
    for (const MhwEdgeP& side : centre.triangle.edges()) {
      kLog.Assert(!side.IsComplex());
      if (!side.IsInnerNormal()) continue;
      const MhwTriangleP neighbour = side.OtherTriangle(centre.triangle);
      const bool agrees = !side.IsInconsistentNormalEdge();
      note(neighbour, agrees);
      for (const MhwEdgeP& farSide : neighbour.edges()) {
        if (farSide == side || !farSide.IsInnerNormal()) continue;
        const MhwTriangleP beyond = farSide.OtherTriangle(neighbour);
        if (beyond != centre.triangle) note(beyond, agrees != farSide.IsInconsistentNormalEdge());
      }
    }
  }

  /// Sorts the region into its two classes, flattest places first: where it cannot be oriented, the conflict ends up
  /// where the surface is roughest.
  void Spread(const MhwTriangleP& start, bool startIsInLargerClass) {
    std::priority_queue<std::tuple<float, bool, MhwTriangleP>> front;
    front.emplace(0.0F, startIsInLargerClass, start);
    while (!front.empty()) {
      const auto [flatness, isInLargerClass, triangle] = front.top();
      front.pop();
      if (m_marks.Get(triangle) != kReached) continue;
      const Mark mark = isInLargerClass ? kLargerClass : kSmallerClass;
      m_marks.Set(triangle, mark);
      for (const MhwEdgeP& side : triangle.edges()) {
        if (!side.IsInnerNormal()) continue;
        const MhwTriangleP neighbour = side.OtherTriangle(triangle);
        const bool changesClass = side.IsInconsistentNormalEdge();
        if (const Mark other = m_marks.Get(neighbour); other == kReached) {
          front.emplace(m_flatness.Get(neighbour), isInLargerClass != changesClass, neighbour);
        } else if ((other != mark) != changesClass) {
          m_conflicts.insert(side);
        }
      }
    }
  }

  Mark MarkToTurn(const Region& region) const {
    if (!m_facesOutwards || !region.isClosed) return kSmallerClass;
    const auto [witness, facesOutwards] = region.vote.Count();
    if (!witness) return kSmallerClass;
    return (m_marks.Get(witness) == kLargerClass) == facesOutwards ? kSmallerClass : kLargerClass;
  }

  bool TurnOver(std::vector<MhwTriangleP>& triangles, Mark turned) {
    std::erase_if(triangles, [&](const MhwTriangleP& triangle) { return m_marks.Get(triangle) != turned; });
    std::ranges::sort(triangles);
    return std::ranges::all_of(triangles, [&](const MhwTriangleP& triangle) {
      const auto [a, b, c] = triangle.vertices();
      const MhwTriangleP reversed = m_rebuilder.Replace(triangle, {b, a, c});
      return reversed && m_marks.Set(reversed, turned);
    });
  }

  Rebuilder m_rebuilder;
  mhns::TriangleWorkDataManager<Mark> m_marks;
  mhns::TriangleWorkDataManager<float> m_flatness;
  bool m_facesOutwards;
  std::vector<Oriented> m_pending, m_neighbourhood;
  std::set<MhwEdgeP> m_conflicts;
};

/// Keeps one consistently wound fan at each end of the edges, then deletes what hangs on by a vertex alone.
bool st_DeleteAtConflicts(MhPDQ& quality, const std::set<MhwEdgeP>& conflicts, mhns::TriangleLabels* labels,
                          void* restoreSlot) {
  Eraser eraser(quality.mesh(), restoreSlot);
  for (const MhwEdgeP& edge : conflicts) {
    for (const MhwVertexP& end : edge.vertices()) {
      Fans fans;
      if (end && !(end.GetConnectedComponentsByNormalEdges(fans) && eraser.DeleteFurtherFans(end, fans))) return false;
    }
  }
  for (const MhwVertexP& pinched : eraser.TakePinchedCorners()) quality.PushError(new MhErrorSingularVertex{pinched});

  const int chosenType = quality.settings().singularVertexRepairType;
  const mhns::ScopeExit putBack([&] { quality.SetSingularVertexRepairType(chosenType); });
  quality.SetSingularVertexRepairType(restoreSlot ? MhPDQ::SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_DEL_RESTORE_VTX
                                                  : MhPDQ::SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_DEL);
  quality.RepairAllSingularVertex(false, labels, restoreSlot);
  return true;
}

bool st_TurnOverRegions(MhPDQ& quality, const std::vector<MhwEdgeP>& edges, mhns::Progress progress,
                        mhns::TriangleLabels* labels, void* restoreSlot) {
  const int type = quality.settings().inconsistentNormalRepairType;
  if (!kLog.Assert(quality.mesh().AttachTriangleNormalData())) return false;
  Reorienter reorienter(quality.mesh(), labels, type != Type::MH_RT_TURN_OVER_SMALL_AREA);
  if (!reorienter.IsReady()) return false;
  const mhns::ScopeExit finish([&] { progress.Report(1.0); });

  for (const MhwEdgeP& edge : edges) {
    if (!kLog.Assert(edge.IsInnerNormal()) || !reorienter.OrientRegionOf(edge.triangles().front())) return false;
  }
  progress.Report(0.85);
  // Only acknowledged: the caller stops at its next poll.
  if (progress.enabled()) mhns::CancelRequested();

  const bool restores = type == Type::MH_RT_TURN_OVER_OUTWARD_RESTORE_VTX;
  return st_DeleteAtConflicts(quality, reorienter.conflicts(), labels, restores ? restoreSlot : nullptr);
}

}  // namespace

bool MhPDQ::RepairInconsistentNormals(ErrorIterator<MhErrorInconsistentNormal> position, bool all, bool withProgress,
                                      mhns::TriangleLabels* labels, void* restoreSlot) {
  if (position == GetEndInconsistentNormal()) return false;
  std::vector<MhwEdgeP> edges;
  if (all) {
    for (const MhErrorInconsistentNormal* record : m_errors.inconsistentNormalErrors) {
      if (record) edges.insert(edges.end(), record->edges.begin(), record->edges.end());
    }
  } else {
    edges.swap((*position)->edges);
  }
  if (edges.empty()) return false;

  if (m_settings.inconsistentNormalRepairType == Type::MH_RT_CUT) return Rebuilder(m_mesh, labels).CutAlong(edges);
  return st_TurnOverRegions(*this, edges, mhns::Progress(withProgress), labels, restoreSlot);
}

MhPDQ::ErrorIterator<MhErrorInconsistentNormal> MhPDQ::Repair(ErrorIterator<MhErrorInconsistentNormal> position,
                                                              bool withProgress, double* progressStep,
                                                              double* progressValue, mhns::TriangleLabels* labels,
                                                              void* /*option*/) {
  const auto mend = [&](const MhErrorInconsistentNormal&) {
    return RepairInconsistentNormals(position, false, withProgress, labels, nullptr);
  };
  return RepairRecord(m_errors.inconsistentNormalErrors, position, withProgress, progressStep, progressValue, mend);
}

void MhPDQ::RepairAllInconsistentNormal(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  if (RepairInconsistentNormals(GetBeginInconsistentNormal(), true, withProgress, labels, option)) {
    st_DeleteAllErrors(m_errors.inconsistentNormalErrors);
  }
}
