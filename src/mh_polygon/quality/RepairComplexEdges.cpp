// The repair of edges with more than two triangles.

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::COMPLEX_EDGE_REPAIR_TYPE;
using TrianglePair = std::array<MhwTriangleP, 2>;

/// The stretches of the process meter after a deleting repair: where the deletion ends, and where the fills begin.
constexpr double kDeletedFraction = 0.2;
constexpr double kFillingFraction = 0.3;

// ---- Dissolving an edge ----

/// Splits two triangles of the edge from `a` to `b` at one new vertex, which parts them from the others of that edge.
void st_SplitEdgeTrianglePair(const Rebuilder& rebuilder, const TrianglePair& pair, const MhwVertexP& a,
                              const MhwVertexP& b, const Vec3& point) {
  const MhwVertexP middle = rebuilder.mesh().AddPoint(point);
  for (const MhwTriangleP& triangle : pair) {
    for (const MhwVertexP& corner : triangle.vertices()) {
      if (corner == a || corner == b) rebuilder.AddLike(triangle, triangle.VerticesWith(corner, middle));
    }
    rebuilder.mesh().DeleteTriangle(triangle);
  }
}

/// The triangles of an edge within one fan of one of its ends; either may be empty.
struct FanEnds {
  MhwTriangleP forwards;
  MhwTriangleP backwards;
};

std::vector<FanEnds> st_FanEndsOn(const MhwEdgeP& edge) {
  const auto [a, b] = edge.vertices();
  const auto complexEdgesAt = [](const MhwVertexP& end) {
    return std::ranges::count_if(end.edges(), &MhwEdgeP::IsComplex);
  };
  Fans fans;
  (complexEdgesAt(b) < complexEdgesAt(a) ? b : a).GetConnectedComponentsByNormalEdges(fans);

  std::vector<FanEnds> allEnds;
  for (const std::set<MhwTriangleP>& fan : fans) {
    FanEnds& ends = allEnds.emplace_back();
    for (const MhwTriangleP& triangle : fan) {
      if (triangle.SideOf(edge) >= 0) (RunsFromTo(triangle, a, b) ? ends.forwards : ends.backwards) = triangle;
    }
  }
  return allEnds;
}

/// Pairs triangles that run against each other, so that the fans that start and end on the edge are chained into one.
/// Empty when the directions do not balance.
std::vector<TrianglePair> st_PairTriangles(const MhwEdgeP& edge) {
  std::vector<FanEnds> closed;
  std::vector<MhwTriangleP> forwards, backwards;
  for (const FanEnds& ends : st_FanEndsOn(edge)) {
    if (ends.forwards && ends.backwards) {
      closed.push_back(ends);
    } else if (ends.forwards) {
      forwards.push_back(ends.forwards);
    } else if (ends.backwards) {
      backwards.push_back(ends.backwards);
    }
  }
  if (forwards.size() != backwards.size()) return {};

  std::vector<TrianglePair> pairs;
  for (std::size_t i = 1; i < closed.size(); ++i) pairs.push_back({closed[i - 1].backwards, closed[i].forwards});
  for (std::size_t i = 0; i < forwards.size(); ++i) pairs.push_back({forwards[i], backwards[i]});
  if (closed.empty()) return pairs;
  if (forwards.empty()) {
    pairs.push_back({closed.back().backwards, closed.front().forwards});
  } else {
    pairs.back()[1] = closed.back().backwards;
    pairs.push_back({backwards.back(), closed.front().forwards});
  }
  return pairs;
}

/// @return whether the edge is gone.
bool st_DissolveEdge(const Rebuilder& rebuilder, const MhwEdgeP& edge) {
  if (!edge) return true;
  const auto [a, b] = edge.vertices();
  const Vec3 middle = edge.centre();
  for (const TrianglePair& pair : st_PairTriangles(edge)) st_SplitEdgeTrianglePair(rebuilder, pair, a, b, middle);
  return !edge;
}

// ---- Whole lists ----

void st_CutAndStitchShells(MhPDQ& quality, MhDecomposition& decomposition, mhns::TriangleLabels* labels,
                           Origins* origins) {
  const mhns::TriangleWorkDataManager<std::uint8_t> visited(quality.mesh());
  unsigned long slot = visited.slot();
  if (!kLog.Assert(visited.IsAttached() && decomposition.Decompose(&slot) && quality.mesh().AttachTriangleNormalData()))
    return;
  for (MhConnectedComponent* shell : decomposition.shells()) {
    if (shell->GetManifoldType() != MhConnectedComponent::MH_NON_MANIFOLD) continue;
    if (!kLog.Assert(quality.RepairComplexEdge(shell, &slot, labels, origins))) return;
  }
}

bool st_DeleteAtEdges(Eraser& eraser, const std::list<MhErrorComplexEdge*>& records, bool roundTheEnds) {
  for (const MhErrorComplexEdge* record : records) {
    if (!record) continue;
    for (const MhwEdgeP& edge : record->edges) {
      if (!(roundTheEnds ? eraser.DeleteAtEnds(edge) : eraser.Delete(edge.triangles().ToVector()))) return false;
    }
  }
  return true;
}

/// Deletes all fans but one wherever the eraser has pinched the surface, also by doing so.
bool st_DeletePinchedFans(Eraser& eraser) {
  for (std::vector<MhwVertexP> corners; !(corners = eraser.TakeCorners()).empty();) {
    for (const MhwVertexP& corner : corners) {
      Fans fans;
      if (corner && st_CountVertexComponents(corner, &fans) > 1 && !eraser.DeleteFurtherFans(corner, fans))
        return false;
    }
  }
  return true;
}

}  // namespace

void MhPDQ::FillHolesAlong(const std::vector<MhwEdgeP>& edges, const mhns::Progress& progress) {
  std::set<MhwEdgeP> freeEdges;
  std::ranges::copy_if(edges, std::inserter(freeEdges, freeEdges.end()), &MhwEdgeP::IsFree);
  if (freeEdges.empty()) return;

  auto& records = m_errors.freeEdgeErrors;
  const auto earlierRecords = std::ssize(records);
  st_CollectFreeEdgeLoops(m_mesh, freeEdges, records);
  const auto holes = std::ssize(records) - earlierRecords;

  const int chosenType = std::exchange(m_settings.freeEdgeRepairType, FREE_EDGE_REPAIR_TYPE::MH_RT_NORMAL);
  const mhns::ScopeExit putBack([&] { m_settings.freeEdgeRepairType = chosenType; });
  double percent = progress.start();
  for (auto hole = std::prev(records.end(), holes);
       mhns::Progress(progress.enabled(), percent).Continue(0.0) && hole != records.end();
       percent += progress.span() / static_cast<double>(holes)) {
    hole = RepairInternal(hole, SIZE_MAX, -DBL_MAX, nullptr, false, nullptr, nullptr);
  }
}

MhPDQ::ErrorIterator<MhErrorComplexEdge> MhPDQ::Repair(ErrorIterator<MhErrorComplexEdge> position, bool withProgress,
                                                       double* progressStep, double* progressValue,
                                                       mhns::TriangleLabels* labels, void* /*option*/) {
  const int type = m_settings.complexEdgeRepairType;
  const Rebuilder rebuilder(m_mesh, labels);
  const auto mend = [&](MhErrorComplexEdge& record) {
    if (type == Type::MH_RT_CUT) return rebuilder.CutAlong(record.edges);
    if (type == Type::MH_RT_INSERT_VTX) {
      std::erase_if(record.edges, [&](const MhwEdgeP& edge) { return st_DissolveEdge(rebuilder, edge); });
      return record.edges.empty();
    }
    Eraser eraser(m_mesh);
    for (const MhwEdgeP& edge : record.edges) eraser.DeleteAtEnds(edge);
    if (type != Type::MH_RT_DEL_AROUND_VTX) FillHolesAlong(eraser.sides(), {});
    return true;
  };
  return RepairRecord(m_errors.complexEdgeErrors, position, withProgress, progressStep, progressValue, mend);
}

void MhPDQ::RepairAllComplexEdge(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  auto& records = m_errors.complexEdgeErrors;
  if (records.empty()) return;
  const int type = m_settings.complexEdgeRepairType;

  if (type == Type::MH_RT_CUT || type == Type::MH_RT_INSERT_VTX) {
    RepairAllRecords(*this, records, withProgress, labels, nullptr);
    return;
  }
  if (type == Type::MH_RT_CUT_AND_STITCH || type == Type::MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED) {
    st_DeleteAllErrors(records);
    st_CutAndStitchShells(*this, m_decomposition, labels, static_cast<Origins*>(option));
    return;
  }

  // The deleting types, named or not: those below 2 clear the ends of an edge, and the odd ones leave the holes open.
  const mhns::BulkEdit bulkEdit(m_mesh);
  Eraser eraser(m_mesh, type == Type::MH_RT_DEL_AROUND_EDGE_RESTORE_VTX ? option : nullptr);
  if (!st_DeleteAtEdges(eraser, records, type < 2) || !st_DeletePinchedFans(eraser)) return;
  st_DeleteAllErrors(records);
  const mhns::Progress progress(withProgress);
  if (progress.Continue(kDeletedFraction) && type % 2 != 1) {
    FillHolesAlong(eraser.sides(), progress.Stage(kFillingFraction, 1));
  }
}
