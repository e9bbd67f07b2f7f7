// Slivers go by one of three edits, tried in this order: a swap, the move of a corner, a collapse.

#include <algorithm>
#include <cmath>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/RecordCursor.h"
#include "mh_polygon/quality/Region.h"
#include "mh_polygon/quality/RepairPasses.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;
/// The only type with which the repair of a single record collapses.
constexpr int kCollapseOnlyFreeEdges = 24;

/// A moved triangle is spoilt when its normal turns by a right angle, or its moved corner falls below about 0.8
/// degrees.
constexpr double kFlipCosine = 0.0;
constexpr double kNeedleCosine = 0.9999;
/// The share of the deviation limit that one move may use up.
constexpr double kMoveShareOfLimit = 0.1;

/// A swap knows IncreaseMinAng by its address, and then also guards against folds. Under this name it does not.
bool st_IncreaseMinAngle(const MhwEdgeP& edge, bool useStoredNormals) {
  return MhwMultiTriangle::IncreaseMinAng(edge, useStoredNormals);
}

double st_WorstCosineAround(const MhwVertexP& vertex) {
  double worst = 0;
  for (const MhwTriangleP triangle : vertex.triangles()) worst = std::max(worst, triangle.GetMaxCos());
  return worst;
}

/// Moves the vertex if that improves the worst of its triangles, and keeps within the limit.
bool st_MoveVertexToTriangleCenter(int type, double limit, const MhwVertexP& vertex, const MhwTriangleP& triangle,
                                   MhPDQ* quality, bool keepVertexNormals) {
  const Vec3 start = vertex.point(), target = triangle.centre();
  const Vec3 shift = target - start;
  if (SquaredLength(shift) >= limit && vertex.OnBoundary()) return false;
  const auto wouldTurnOver = [&](const MhwTriangleP& moved) {
    return moved.TurnOver(vertex, target.data(), kFlipCosine, kNeedleCosine);
  };
  if (std::ranges::any_of(vertex.triangles(), wouldTurnOver)) return false;

  const double worstBefore = st_WorstCosineAround(vertex);
  if (!kLog.Assert(vertex.SetPoint(target, keepVertexNormals))) return false;

  const bool tracksDeviation = type < Type::kIgnoreDeviation;
  const auto strayOf = [&](const MhwTriangleP& moved) {
    return static_cast<float>(std::abs(Dot(moved.normal(), shift)));
  };
  const auto deviationOf = [&](const MhwTriangleP& moved) {
    return strayOf(moved) + quality->GetTriangleDeviation(moved);
  };
  const auto straysTooFar = [&](const MhwTriangleP& moved) {
    return strayOf(moved) > kMoveShareOfLimit * limit || deviationOf(moved) > limit;
  };
  if (!(st_WorstCosineAround(vertex) < worstBefore) ||
      (tracksDeviation && std::ranges::any_of(vertex.triangles(), straysTooFar))) {
    kLog.Assert(vertex.SetPoint(start, keepVertexNormals));
    return false;
  }
  return !tracksDeviation || kLog.Assert(std::ranges::all_of(vertex.triangles(), [&](const MhwTriangleP& moved) {
    return quality->SetTriangleDeviation(moved, deviationOf(moved));
  }));
}

struct Sliver {
  explicit Sliver(const MhwTriangleP& sliver) : triangle(sliver) {
    const std::array<MhwEdgeP, 3> sides = sliver.edges();
    const double lengths[3] = {sides[0].length(), sides[1].length(), sides[2].length()};
    const auto [least, most] = std::minmax_element(lengths, lengths + 3);
    shortest = sides[least - lengths];
    longest = sides[most - lengths];
  }

  MhwTriangleP triangle;
  MhwEdgeP shortest, longest;
};

/// The edits as the settings allow them. Each gives an empty handle when it is not allowed or is refused.
class SliverEdits {
 public:
  /// The labels and the region may be null.
  SliverEdits(MhPDQ& quality, mhns::TriangleLabels* labels, Region* region)
      : m_quality(quality),
        m_mesh(quality.mesh()),
        m_settings(quality.settings()),
        m_labels(labels),
        m_region(region),
        m_cosine(SliverCosine(m_settings.sliverAngle)),
        m_edits(m_settings.sliverTriangleRepairType % Type::kIgnoreDeviation),
        m_deviations(m_settings.sliverTriangleRepairType < Type::kIgnoreDeviation ? &quality : nullptr) {}

  int edits() const { return m_edits; }
  bool Allows(int edit) const { return m_edits == 0 || m_edits & edit; }

  /// @return the new diagonal.
  MhwEdgeP Swap(const Sliver& sliver) {
    if (!Allows(Type::kSwap)) return {};
    const MhwMultiTriangle::SwapCriterion criterion = m_edits & Type::kSwapByAngleAlone ? st_IncreaseMinAngle : nullptr;
    if (m_region) {
      std::vector<MhwEdgeP> diagonals;
      m_mesh.SwapEdge(sliver.longest, &diagonals, *m_region, m_settings.repairValue1, m_deviations, criterion,
                      m_labels);
      return diagonals.empty() ? MhwEdgeP() : diagonals.front();
    }
    MhwEdgeP diagonal;
    m_mesh.SwapEdge(sliver.longest, &diagonal, m_settings.repairValue1, m_deviations, criterion, m_labels);
    return diagonal;
  }

  /// @return the vertex that has moved.
  MhwVertexP Move(const Sliver& sliver) {
    if (!Allows(Type::kMove)) return {};
    const MhwVertexP tip = sliver.triangle.GetOppositeVertex(sliver.shortest);
    const bool moved = st_MoveVertexToTriangleCenter(m_settings.sliverTriangleRepairType, m_settings.repairValue1, tip,
                                                     sliver.triangle, &m_quality, !m_mesh.HasVertexNormalData());
    return moved ? tip : MhwVertexP();
  }

  /// Does not ask whether the type allows it. @return the vertex that is left.
  MhwVertexP Collapse(const Sliver& sliver, double maxEdgeLength) {
    const auto [a, b] = sliver.shortest.vertices();
    if (!m_mesh.CollapseEdge(sliver.shortest, maxEdgeLength, m_deviations ? m_settings.repairValue1 : DBL_MAX,
                             m_deviations ? m_settings.repairValue2 : DBL_MAX, m_deviations, m_region, nullptr, nullptr,
                             m_labels)) {
      return {};
    }
    return a ? a : b;
  }

  // For RepairInPasses.

  bool IsDefective(const MhwTriangleP& triangle) const { return triangle.IsSliver(m_cosine); }

  std::optional<double> RankOf(const MhwTriangleP& triangle) const {
    if (!triangle) return std::nullopt;
    const double cosine = triangle.GetMaxCos();
    if (!(cosine > m_cosine) || (m_region && !HasAllVerticesInside(triangle, *m_region))) return std::nullopt;
    return -cosine;
  }

  MendResult Mend(const MhwTriangleP& triangle, std::vector<MhwTriangleP>& made) {
    const auto collectAround = [&](const auto& edited) {
      std::ranges::copy_if(edited.triangles(), std::back_inserter(made),
                           [&](const MhwTriangleP& changed) { return IsDefective(changed); });
      return edited.IsValid();
    };
    const Sliver sliver(triangle);
    if (collectAround(Swap(sliver))) return {true, {}};
    MhwVertexP moved = Move(sliver);
    if (!moved && Allows(Type::kCollapse) && !(m_edits & Type::kKeepFreeEdges && sliver.shortest.IsFree())) {
      moved = Collapse(sliver, m_settings.longEdgeLength);
    }
    return {collectAround(moved), moved};
  }

 private:
  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  const MhPDQ::Settings& m_settings;
  mhns::TriangleLabels* const m_labels;
  Region* const m_region;
  const double m_cosine;
  const int m_edits;
  MhDeviationStore* const m_deviations;
};

// ---- One record. Each step that answers true has left the cursor where the walk goes on. ----

using Cursor = RecordCursor<MhErrorSliverTriangle>;

void st_RevisitSlivers(const mhns::TriangleRange& triangles, const SliverEdits& edits, Cursor& cursor) {
  for (const MhwTriangleP triangle : triangles) {
    if (edits.IsDefective(triangle)) cursor.Revisit({triangle});
  }
}

/// Brings the records of triangles up to date, which may be gone.
void st_UpdateRecords(const std::vector<MhwTriangleP>& triangles, const SliverEdits& edits, Cursor& cursor) {
  for (const MhwTriangleP& triangle : triangles) {
    if (edits.IsDefective(triangle)) {
      cursor.Insert({triangle});
    } else {
      cursor.Erase({triangle});
    }
  }
}

bool st_SwapRecorded(const Sliver& sliver, SliverEdits& edits, Cursor& cursor) {
  if (!edits.Allows(Type::kSwap)) return false;
  const std::vector<MhwTriangleP> pair = sliver.longest.triangles().ToVector();
  const MhwEdgeP diagonal = edits.Swap(sliver);
  st_UpdateRecords(pair, edits, cursor);
  st_RevisitSlivers(diagonal.triangles(), edits, cursor);
  return diagonal.IsValid();
}

bool st_MoveRecorded(const Sliver& sliver, SliverEdits& edits, Cursor& cursor) {
  const MhwVertexP moved = edits.Move(sliver);
  if (!moved) return false;
  cursor.Erase({sliver.triangle});
  for (const MhwTriangleP triangle : moved.triangles()) {
    if (!edits.IsDefective(triangle)) cursor.Erase({triangle});
    if (cursor.Contains({triangle})) cursor.Revisit({triangle});
  }
  return true;
}

bool st_CollapseRecorded(const Sliver& sliver, SliverEdits& edits, Cursor& cursor) {
  if (edits.edits() != kCollapseOnlyFreeEdges || !sliver.shortest.IsFree()) return false;
  std::vector<MhwTriangleP> around;
  for (const MhwVertexP& end : sliver.shortest.vertices()) {
    std::ranges::remove_copy(end.triangles(), std::back_inserter(around), sliver.triangle);
  }
  const MhwVertexP merged = edits.Collapse(sliver, DBL_MAX);
  st_UpdateRecords(around, edits, cursor);
  if (!merged) return false;
  cursor.Erase({sliver.triangle});
  st_RevisitSlivers(merged.triangles(), edits, cursor);
  return true;
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorSliverTriangle> MhPDQ::Repair(ErrorIterator<MhErrorSliverTriangle> position,
                                                          bool withProgress, double* progressStep,
                                                          double* progressValue, void*) {
  Errors<MhErrorSliverTriangle>& records = m_errors.sliverTriangleErrors;
  if (!BeginRepair(withProgress, progressStep, progressValue) || position == records.end()) return records.end();
  if (m_settings.sliverTriangleRepairType < 0 || !kLog.Assert(m_mesh.AttachTriangleNormalData())) {
    return std::next(position);
  }
  SliverEdits edits(*this, nullptr, nullptr);
  if (!edits.IsDefective(position->triangle)) return records.erase(position);

  const Sliver sliver(position->triangle);
  Cursor cursor(records, position);
  if (!st_SwapRecorded(sliver, edits, cursor) && !st_MoveRecorded(sliver, edits, cursor) &&
      !st_CollapseRecorded(sliver, edits, cursor)) {
    cursor.Advance();
  }
  return cursor.Replan(withProgress, progressStep, progressValue);
}

void MhPDQ::RepairAllSliverTriangle(bool withProgress, mhns::TriangleLabels* labels, void* region) {
  const int type = m_settings.sliverTriangleRepairType;
  if (type < 0) return;
  const mhns::BulkEdit bulkEdit(m_mesh);
  m_mesh.AttachTriangleNormalData();
  const bool isConfined = type % Type::kIgnoreDeviation & Type::kInRegion;
  if (isConfined && !region) return;
  SliverEdits edits(*this, labels, isConfined ? AsRegion(region) : nullptr);
  RepairInPasses<MhwTriangleP>(m_mesh, m_errors.sliverTriangleErrors, edits, withProgress);
}
