#include "reverse/ZarEdgeSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "foundation/TbzMemory.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"

namespace {

constexpr mhns::LogSource kLog("reverse/ZarEdgeSequence");
constexpr long kNoTerminal = -1;
constexpr long kTooShortToSplit = -1;

double st_ModelTolerance(int index) {
  double value = 0.0;
  yx_GetTolByIndex(index, &value);
  return value;
}

/// Null, with a log line, when the edge has none.
const _nw_curv* st_CurveOf(const _YX_EDGE* edge) {
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) == 0) return curve;
  kLog.Failed("yx_GetEdgeGeometryPtr");
  return nullptr;
}

struct Foot {
  long index = 0;
  double parameter = 0.0;
  Vec3 point{};
  double distance = std::numeric_limits<double>::infinity();
  long terminal = kNoTerminal;
};

long st_FindNearestFoot(const ZarEdgeSequence& sequence, const Vec3& query, Foot& best) {
  const double* tolerances = kKernelTolerances.data();
  const double gap = st_ModelTolerance(YX_MODEL_TOL_GAP);
  for (long i = 0; i < sequence.CountEdge(); ++i) {
    const _nw_curv* curve = st_CurveOf(sequence[i].GetEdge());
    if (!curve) return 1;
    if (i > 0) {
      double box[6];
      if (gm_Get3DBoxOfCurveCpt(tolerances[YX_TOL_ZERO], gap, curve, box) != 0) {
        return kLog.Error("gm_Get3DBoxOfCurveCpt", 2);
      }
      if (!Box3{Vec3::From(box), Vec3::From(box + 3)}.Inflated(best.distance).Contains(query)) continue;
    }
    Foot foot{.index = i};
    if (yx_cvprp0(tolerances, tolerances[YX_TOL_APPROXIMATION], curve, query, &foot.parameter, foot.point.data(),
                  &foot.distance) != 0) {
      return kLog.Error("yx_cvprp0", 3);
    }
    if (foot.distance < best.distance) best = foot;
  }
  return 0;
}

long st_SnapToTerminal(const _YX_EDGE* edge, const Vec3& query, double radius, Foot& foot) {
  const _nw_curv* curve = st_CurveOf(edge);
  if (!curve) return 4;
  double range[2];
  if (gm_GetCurveParamRange(curve, &range[0], &range[1]) != 0) return kLog.Error("gm_GetCurveParamRange", 5);
  Vec3 ends[2];
  if (gm_GetNbcTerminals(kKernelTolerances.data(), curve, 0, ends[0].data(), ends[1].data()) != 0) {
    return kLog.Error("gm_GetNbcTerminals", 6);
  }
  const long nearer = Distance(foot.point, ends[1]) <= Distance(foot.point, ends[0]) ? 1 : 0;
  if (Distance(foot.point, ends[nearer]) < radius) {
    foot = {foot.index, range[nearer], ends[nearer], Distance(query, ends[nearer]), nearer};
  }
  return 0;
}

/// The end of the edge that is nearer to the parameter.
long st_NearerVertex(const _YX_EDGE* edge, double parameter, _YX_VERTEX*& vertex) {
  const _nw_curv* curve = st_CurveOf(edge);
  if (!curve) return 1;
  double first = 0.0, last = 0.0;
  if (gm_GetCurveParamRange(curve, &first, &last) != 0) return kLog.Error("gm_GetCurveParamRange", 2);
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeVertices(edge, &start, &end) != 0) return kLog.Error("yx_GetEdgeVertices", 3);
  vertex = std::abs(parameter - last) > std::abs(parameter - first) ? start : end;
  return 0;
}

bool st_AreApart(const ZarEdgeDir& edge, const ZarEdgeDir& next) {
  return edge.GetEndVertex() != next.GetStartVertex();
}

}  // namespace

ZarEdgeSequence::~ZarEdgeSequence() = default;

ZarEdgeDir ZarEdgeSequence::GetDirectedEdge(long index) const {
  if (index < 0 || index >= CountEdge()) throw std::out_of_range("vector");
  return m_edges[index];
}

_YX_VERTEX* ZarEdgeSequence::GetStartVertex() const { return IsEmpty() ? nullptr : m_edges.front().GetStartVertex(); }

_YX_VERTEX* ZarEdgeSequence::GetEndVertex() const { return IsEmpty() ? nullptr : m_edges.back().GetEndVertex(); }

std::vector<_YX_EDGE*> ZarEdgeSequence::EdgeHandles() const {
  std::vector<_YX_EDGE*> handles;
  for (const ZarEdgeDir& edge : m_edges) handles.push_back(edge.GetEdge());
  return handles;
}

void ZarEdgeSequence::GetEdges(long* count, _YX_EDGE*** edges) const {
  if (kLog.Assert(count != nullptr)) *count = CountEdge();
  if (!edges) return;
  *edges = nullptr;
  if (IsEmpty()) return;
  const std::vector<_YX_EDGE*> handles = EdgeHandles();
  *edges = tbx::TbzCallocMemory<_YX_EDGE*>(handles.size());
  if (!*edges) throw std::bad_alloc();
  std::ranges::copy(handles, *edges);
}

std::vector<ZarEdgeDir>::const_iterator ZarEdgeSequence::Find(const _YX_VERTEX* vertex) const {
  return std::ranges::find(m_edges, vertex, &ZarEdgeDir::GetStartVertex);
}

long ZarEdgeSequence::GetVertexId(const _YX_VERTEX* vertex) const {
  if (const auto found = Find(vertex); found != end()) return found - begin();
  return !IsEmpty() && GetEndVertex() == vertex ? CountEdge() : -1;
}

bool ZarEdgeSequence::Validate() const { return std::ranges::adjacent_find(m_edges, st_AreApart) == end(); }

bool ZarEdgeSequence::IsValidLoop() const { return Validate() && GetEndVertex() == GetStartVertex(); }

bool ZarEdgeSequence::IsDegen() const {
  if (size() != 1) return false;
  _YX_CURVE* curve = nullptr;
  if (yx_GetEdgeCurve(m_edges.front().GetEdge(), &curve) != 0) return kLog.Failed("yx_GetEdgeCurve");
  long flag = YX_CURVE_NOT_DEGEN;
  if (yx_GetCurveDegenFlag(curve, &flag) != 0) return kLog.Failed("yx_GetCurveDegenFlag");
  return flag == YX_CURVE_DEGEN;
}

bool ZarEdgeSequence::IsClosed() const {
  const _YX_VERTEX* start = GetStartVertex();
  return start && start == GetEndVertex() && !IsDegen();
}

long ZarEdgeSequence::CalcNearestPoint(const double* query, double snapDistance, bool snapByDistance, long* index,
                                       double* parameter, double* nearest, double* distance, long* terminal) const {
  if (IsEmpty()) return kLog.Error("no element");
  if (!kLog.Assert(query != nullptr)) return 1;
  const Vec3 point = Vec3::From(query);
  Foot foot;
  if (const long code = st_FindNearestFoot(*this, point, foot)) return code;
  if (const double radius = snapByDistance ? foot.distance : snapDistance; radius > 0.0) {
    if (const long code = st_SnapToTerminal(m_edges[foot.index].GetEdge(), point, radius, foot)) return code;
  }

  if (index) *index = foot.index;
  if (parameter) *parameter = foot.parameter;
  if (nearest) foot.point.CopyTo(nearest);
  if (distance) *distance = foot.distance;
  if (terminal) *terminal = foot.terminal;
  return 0;
}

long ZarEdgeSequence::GetTerminalTangentDir(const double* tolerances, long terminal, double* tangent) const {
  if ((terminal != 0 && terminal != 1) || IsEmpty() || !tangent) return kLog.Error("invalid input");
  const ZarEdgeDir& edge = terminal == 0 ? m_edges.front() : m_edges.back();
  const _nw_curv* curve = st_CurveOf(edge.GetEdge());
  if (!curve) return 1;
  const bool atCurveStart = (terminal == 0) == (edge.m_dir == YX_DIR_FORWARD);
  Vec3 derivative{};
  if (yx_gtptvc(tolerances, 1, atCurveStart ? 0.0 : 1.0, curve, nullptr, derivative.data()) != 0) {
    return kLog.Error("yx_gtptvc", 2);
  }
  (edge.m_dir == YX_DIR_AGAINST ? -derivative : derivative).CopyTo(tangent);
  return 0;
}

void ZarEdgeSequence::ReplaceAt(long index, ZarEdgeSequence replacement) {
  if (index < 0 || index >= CountEdge()) return;
  m_edges.insert(m_edges.erase(m_edges.begin() + index), replacement.begin(), replacement.end());
}

long ZarEdgeSequence::BreakEdge(long index, double parameter, double tolerance, _YX_VERTEX** vertex, bool* isSplit) {
  if (!kLog.Assert(index >= 0 && index < CountEdge())) return 1;
  if (tolerance < 0.0) {
    tolerance = std::max(st_ModelTolerance(YX_MODEL_TOL_GAP), st_ModelTolerance(YX_MODEL_TOL_SHORT_CURVE));
  }
  // Taken beforehand, since the split deletes the edge.
  const std::vector<_YX_EDGE*> handles = EdgeHandles();
  _YX_EDGE* const edge = handles[index];

  _YX_EDGE *first = nullptr, *second = nullptr;
  _YX_VERTEX* atBreak = nullptr;
  const long result = yx_Break1EdgeTo2_2(edge, parameter, tolerance, &first, &second);
  if (result == kTooShortToSplit) {
    if (const long code = st_NearerVertex(edge, parameter, atBreak)) return code;
  } else if (result != 0) {
    return kLog.Error("yx_Break1EdgeTo2", 10);
  } else {
    if (yx_GetEdgeEndVertex(first, &atBreak) != 0) return kLog.Error("yx_GetEdgeEndVertex", 11);
    for (long i = CountEdge() - 1; i >= 0; --i) {
      if (handles[i] != edge) continue;
      const long direction = m_edges[i].m_dir;
      std::vector<ZarEdgeDir> pieces{{first, direction}, {second, direction}};
      if (direction == YX_DIR_AGAINST) std::ranges::reverse(pieces);
      ReplaceAt(i, pieces);
    }
  }
  if (vertex) *vertex = atBreak;
  if (isSplit) *isSplit = result == 0;
  return 0;
}

bool ZarEdgeSequence::Rotate(const _YX_VERTEX* vertex) {
  const auto found = Find(vertex);
  if (found == end()) return false;
  std::ranges::rotate(m_edges, m_edges.begin() + (found - begin()));
  return true;
}

void ZarEdgeSequence::Reverse() {
  std::ranges::reverse(m_edges);
  for (ZarEdgeDir& edge : m_edges) edge = edge.Reversed();
}

bool ZarEdgeSequence::Separate(long index, ZarEdgeSequence* head, ZarEdgeSequence* tail) const {
  const long cut = std::clamp(index, 0L, CountEdge());
  // Both parts come first, since either output may be this sequence.
  ZarEdgeSequence before = Trim(0, cut);
  ZarEdgeSequence after = Trim(cut, CountEdge());
  const bool isInside = !before.IsEmpty() && !after.IsEmpty();
  if (head) *head = std::move(before);
  if (tail) *tail = std::move(after);
  return isInside;
}

ZarEdgeSequence ZarEdgeSequence::Trim(long from, long to) const {
  for (long* bound : {&from, &to}) {
    if (!kLog.Assert(*bound >= 0 && *bound <= CountEdge())) *bound = std::clamp(*bound, 0L, CountEdge());
  }
  ZarEdgeSequence part;
  if (from < to) part.m_edges.assign(begin() + from, begin() + to);
  return part;
}

void ZarEdgeSequence::WriteWnf(const char* path) const {
  if (!IsEmpty()) yx_WriteEntitiesToWNF(CountEdge(), EdgeHandles().data(), path);
}

bool ZarEdgeSequence::WriteSequencesToWnf(const char* path, const std::vector<ZarEdgeSequence>& sequences) {
  return kLog.Guarded("ZarEdgeSequence::WriteSequencesToWnf", false, [&] {
    ZarEdgeSequence all;
    for (const ZarEdgeSequence& sequence : sequences) all.PushBack(sequence);
    if (all.IsEmpty()) return false;
    mhns::g_WriteEntitiesToWnfForDebug(all.CountEdge(), all.EdgeHandles().data(), path);
    return true;
  });
}
