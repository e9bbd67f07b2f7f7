// Walking along the passed points of a section's side, and the geometry of sections and traces built on that walk.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "mh_util/SortUnique.h"
#include "reverse/MhwReverseData.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

/// Below this a triangle's frame, a step's crossing or a step's length counts as none.
constexpr double kZero = 1e-12;
/// How many passed edges ahead of the one it reads a walk along them asks for the record of.
constexpr long kEdgesAhead = 4;

using AreaIndex = MhwReverseData::TriangleAreaIndex;
using AreaLists = MhwReverseData::TriangleAreaLists;
using PassedPoints = MhwReverseData::PassedPointsOnSection;

/// The least-squares coordinates (s, t) of a point's projection in the frame of a triangle's first corner and its two
/// sides from there. @return false for a triangle without area.
bool st_AffineParameters(const Vec3* corners, const Vec3& point, double& s, double& t) {
  const Vec3 first = corners[1] - corners[0];
  const Vec3 second = corners[2] - corners[0];
  const Vec3 offset = point - corners[0];
  const double ff = Dot(first, first);
  const double fs = Dot(first, second);
  const double ss = Dot(second, second);
  const double det = ff * ss - fs * fs;
  if (det < kZero) return false;
  s = (ss * Dot(offset, first) - fs * Dot(offset, second)) / det;
  t = (ff * Dot(offset, second) - fs * Dot(offset, first)) / det;
  return true;
}

/// The fraction of the step from (sA, tA) to (sB, tB) at which its line meets that of the area piece; only whether it
/// lies within the step is tested, not whether it lies within the piece. @return false for parallel lines.
bool st_CrossingFraction(const double* from, const double* to, const double* piece, double& fraction) {
  const double den = (from[0] - to[0]) * (piece[1] - piece[3]) - (piece[0] - piece[2]) * (from[1] - to[1]);
  if (std::fabs(den) < kZero) return false;
  fraction =
      ((from[1] - piece[1]) * piece[2] + (piece[3] - from[1]) * piece[0] + (piece[1] - piece[3]) * from[0]) / den;
  return true;
}

/// The triangle's list of area pieces: null when it has none; false for an index out of range.
bool st_AreaList(const AreaIndex& areaIndex, const AreaLists& areas, long long triangle,
                 const std::vector<MhwReverseData::TriangleAreaInfo>*& list) {
  list = nullptr;
  // Every index of a triangle names a list, so while there are none no triangle has one to look up.
  if (areas.empty()) return true;
  const std::optional<long> index = areaIndex.Find(static_cast<int>(triangle));
  if (!index) return true;
  if (*index < 0 || static_cast<std::size_t>(*index) >= areas.size()) return kLog.Failed("");
  list = &areas[static_cast<std::size_t>(*index)];
  return true;
}

/// The corners of a triangle. @return false when they cannot be read.
bool st_Corners(const tbx::TbmTriangleSet& mesh, long long triangle, Vec3* corners) {
  tbx::TbmIndex vertices[3];
  if (!mesh.GetVertexFromTriangle(static_cast<int>(triangle), vertices)) return kLog.Failed("");
  for (int k = 0; k < 3; ++k) {
    if (!mesh.GetVertexCoord(vertices[k], corners[k].data())) return kLog.Failed("");
  }
  return true;
}

/// The parameters of both ends of a step in the triangle; false when either has none.
bool st_StepParameters(const Vec3* corners, const Vec3& from, const Vec3& to, double* fromUv, double* toUv) {
  return st_AffineParameters(corners, from, fromUv[0], fromUv[1]) && st_AffineParameters(corners, to, toUv[0], toUv[1]);
}

/// What a step crosses of the area pieces in its triangle.
struct st_Crossing {
  bool found = false;
  /// The nearest crossing, as a fraction of the step.
  double nearest = 1.0;
};

}  // namespace

// ==== Walking along the passed points ====

namespace {

/// Whether the step from `from` to `to` in `triangle` crosses an area piece, and where first. With `touches` the side's
/// touch information follows the nearest piece so far. @return false for an area index out of range or corners that
/// cannot be read.
bool st_TestAreaBoundary(const MhwReverseData& data, const AreaIndex& areaIndex, const AreaLists& areas,
                         long long triangle, const Vec3& from, const Vec3& to, PassedPoints* touches,
                         st_Crossing& crossing) {
  crossing = {};
  const std::vector<MhwReverseData::TriangleAreaInfo>* list = nullptr;
  if (!st_AreaList(areaIndex, areas, triangle, list)) return false;
  if (list == nullptr) return true;
  Vec3 corners[3];
  if (!st_Corners(*data.GetMultiTriangle()->container(), triangle, corners)) return false;
  double fromUv[2];
  double toUv[2];
  if (!st_StepParameters(corners, from, to, fromUv, toUv)) return true;

  const std::vector<MhwReverseData::Trace>& traces = data.GetTraceArray();
  for (const MhwReverseData::TriangleAreaInfo& area : *list) {
    double piece[4];
    bool pieceFlag = false;
    area.GetAllData(piece, pieceFlag);
    double fraction = 0.0;
    if (!st_CrossingFraction(fromUv, toUv, piece, fraction) || fraction < 0.0 || fraction > 1.0) continue;
    crossing.found = true;
    if (fraction >= crossing.nearest) continue;
    crossing.nearest = fraction;
    if (touches == nullptr) continue;
    if (area.IsCylinder()) {
      touches->ModifyTouchTraceSectionInfo().clear();
      touches->SetTouchParallelTrace(false);
      continue;
    }
    // Of the sections touched so far only the ends of existing traces are kept, then the one of this piece.
    std::vector<MhwReverseData::TraceSectionInfo> kept;
    for (const MhwReverseData::TraceSectionInfo& touched : touches->GetTouchTraceSectionInfo()) {
      const long traceId = touched.GetTraceID();
      if (traceId < 0 || static_cast<std::size_t>(traceId) >= traces.size()) continue;
      const long last = traces[static_cast<std::size_t>(traceId)].GetSectionNum() - 1;
      if (touched.GetSectionID() == 0 || touched.GetSectionID() == last) kept.push_back(touched);
    }
    kept.push_back(area.GetTraceSectionInfo());
    touches->SetTouchTraceSectionInfo(kept);
    touches->SetTouchParallelTrace(true);
  }
  return true;
}

}  // namespace

bool MhwReverseData::PassedPointsOnSection::GetPointByDistance(const MhwReverseData& data, const double* startPoint,
                                                               long long startTriangle, double distance, double* point,
                                                               long& index, std::vector<long long>& triangles,
                                                               long long& triangle, bool& reached,
                                                               const TriangleAreaIndex& areaIndex,
                                                               const TriangleAreaLists& areas, bool stopAtAreaBoundary,
                                                               bool collectTouchInfo, const mhns::WalkMesh* walkMesh) {
  reached = true;
  // A triangle at most for each passed point, after the start's.
  triangles.clear();
  triangles.reserve(m_viPassedEdge.size() + 1);
  triangles.push_back(startTriangle);
  index = -1;
  triangle = startTriangle;
  if (distance < 0.0) return kLog.Failed("");
  const tbx::TbmTriangleSet& mesh = *data.GetMultiTriangle()->container();
  const JudgeEdgeBorder& judge = data.GetJudgeEdgeBorder();
  PassedPoints* touches = collectTouchInfo ? this : nullptr;

  double walked = 0.0;
  Vec3 previous = Vec3::From(startPoint);
  const long count = GetPassedPointNum();
  // The first two triangles of a passed edge's list, -1 for a second that it lacks, and whether the judge calls it a
  // border edge: from the flat copy of the mesh when there is one, a record in one place, else from the container's
  // list and the judge's slot.
  const mhns::WalkMesh* copy = walkMesh && walkMesh->mesh().container() == &mesh ? walkMesh : nullptr;
  std::vector<tbx::TbmIndex> edgeTriangles;
  const auto readEdge = [&](long edge, std::array<long long, 2>& first, bool& border) {
    if (copy) {
      const mhns::WalkMesh::Edge* record = copy->edge(edge);
      if (!record || record->triangles[0] < 0) return false;
      first = {record->triangles[0], record->triangles[1]};
      border = copy->borderEdge(edge);
      return true;
    }
    if (!mesh.GetAllTriangleFromEdge(static_cast<int>(edge), edgeTriangles) || edgeTriangles.empty()) return false;
    first = {edgeTriangles[0], edgeTriangles.size() >= 2 ? edgeTriangles[1] : -1};
    border = judge.IsEdgeBorder(edge);
    return true;
  };
  for (long i = 0; i < count; ++i) {
    // The edges lie anywhere in the copy's table: the record of one a few steps on is asked for now.
    if (copy && i + kEdgesAhead < count) copy->PrefetchEdge(m_viPassedEdge[static_cast<std::size_t>(i + kEdgesAhead)]);
    const Vec3 passed = Vec3::From(&m_vdPassedPoint[3 * static_cast<std::size_t>(i)]);
    const long edge = m_viPassedEdge[static_cast<std::size_t>(i)];
    std::array<long long, 2> first{};
    bool border = false;
    if (!readEdge(edge, first, border)) return false;
    long long next = first[0];
    if (first[1] >= 0 && next == triangles.back()) next = first[1];

    st_Crossing crossing;
    if (!st_TestAreaBoundary(data, areaIndex, areas, triangle, previous, passed, touches, crossing)) return false;
    const double step = Distance(passed, previous);
    if ((step > kZero && walked + step >= distance) || (stopAtAreaBoundary && crossing.found)) {
      double fraction = (distance - walked) / step;
      if (crossing.found && (fraction < 0.0 || fraction > crossing.nearest)) {
        // The point stops on the nearest piece crossed, and the touch information stays.
        fraction = crossing.nearest;
      } else if (touches != nullptr) {
        ModifyTouchTraceSectionInfo().clear();
        SetTouchParallelTrace(false);
      }
      ((1.0 - fraction) * previous + fraction * passed).CopyTo(point);
      index = i - 1;
      return true;
    }
    if (border) {
      index = i;
      passed.CopyTo(point);
      return true;
    }
    if (next != triangles.back()) triangles.push_back(next);
    triangle = next;
    walked += step;
    previous = passed;
  }

  // Past the last passed point, on towards the terminal point when it follows them.
  index = count - 1;
  if (!IsSetTerminalPoint() || m_iTerminalIndex != count - 1) {
    previous.CopyTo(point);
    reached = false;
    return true;
  }
  const Vec3 terminal = Vec3::From(m_adTerminalPoint);
  const double step = Distance(terminal, previous);
  if (step <= kZero || walked + step < distance) {
    terminal.CopyTo(point);
    reached = false;
    return true;
  }
  double fraction = (distance - walked) / step;
  const std::vector<TriangleAreaInfo>* list = nullptr;
  if (!st_AreaList(areaIndex, areas, triangle, list)) return false;
  if (list != nullptr) {
    Vec3 corners[3];
    if (!st_Corners(mesh, triangle, corners)) return false;
    double fromUv[2];
    double toUv[2];
    if (st_StepParameters(corners, previous, terminal, fromUv, toUv)) {
      for (const TriangleAreaInfo& area : *list) {
        double piece[4];
        bool pieceFlag = false;
        area.GetAllData(piece, pieceFlag);
        double crossing = 0.0;
        if (st_CrossingFraction(fromUv, toUv, piece, crossing) && crossing >= 0.0 && crossing <= 1.0 &&
            crossing < fraction) {
          fraction = crossing;
        }
      }
    }
  }
  ((1.0 - fraction) * previous + fraction * terminal).CopyTo(point);
  return true;
}

bool MhwReverseData::PassedPointsOnSection::MoveTerminalPointByDistance(
    const MhwReverseData& data, const double* startPoint, long long startTriangle, double distance, double* point,
    bool& reached, const TriangleAreaIndex& areaIndex, const TriangleAreaLists& areas, bool stopAtAreaBoundary,
    const mhns::WalkMesh* walkMesh) {
  const bool extractSharpEdge = data.IsExtractSharpEdge();
  SetTouchParallelTrace(false);
  ModifyTouchTraceSectionInfo().clear();
  reached = true;

  long index = -1;
  std::vector<long long> triangles;
  long long triangle = -30001;
  if (!GetPointByDistance(data, startPoint, startTriangle, distance, point, index, triangles, triangle, reached,
                          areaIndex, areas, stopAtAreaBoundary, true, walkMesh)) {
    return false;
  }
  // The passed points stay; the terminal index says how many of them lie before the new terminal.
  m_iTerminalIndex = index;
  SetTerminalPoint(point);
  m_vllPassedTriangle = std::move(triangles);
  m_llTerminalTriangle = triangle;

  const tbx::TbmTriangleSet& mesh = *data.GetMultiTriangle()->container();
  const bool judgeBoundary = m_bOnBoundary;
  const bool judgeSharpEdge = extractSharpEdge && m_bOnSharpEdge;
  if (!judgeBoundary && !judgeSharpEdge) return true;
  tbx::TbmIndex edges[3];
  if (!mesh.GetEdgeFromTriangle(static_cast<int>(triangle), edges)) return kLog.Failed("");
  if (judgeBoundary) {
    m_bOnBoundary = false;
    std::vector<tbx::TbmIndex> edgeTriangles;
    for (const tbx::TbmIndex edge : edges) {
      if (!mesh.GetAllTriangleFromEdge(edge, edgeTriangles)) return kLog.Failed("");
      if (edgeTriangles.size() == 1) {
        m_bOnBoundary = true;
        break;
      }
    }
  }
  if (judgeSharpEdge) {
    const JudgeEdgeBorder& judge = data.GetJudgeEdgeBorder();
    m_bOnSharpEdge =
        std::any_of(std::begin(edges), std::end(edges), [&](tbx::TbmIndex edge) { return judge.IsEdgeBorder(edge); });
  }
  return true;
}

// ==== Sections ====

bool MhwReverseData::Section::GetPointByParameter(const MhwReverseData& data, double parameter, double* point,
                                                  const TriangleAreaIndex& areaIndex, const TriangleAreaLists& areas) {
  if (m_vzPassedPoints.size() != 2 || parameter < 0.0 || parameter > 1.0) return kLog.Failed("");
  const double lengths[2] = {m_vzPassedPoints[0].CalcTotalLength(m_adCenter),
                             m_vzPassedPoints[1].CalcTotalLength(m_adCenter)};
  const double total = lengths[0] + lengths[1];
  if (total < kZero) {
    // A section without extent: the first end point that either side has.
    for (const PassedPoints& side : m_vzPassedPoints) {
      if (side.IsSetTerminalPoint()) {
        side.GetTerminalPoint(point);
        return true;
      }
      if (side.GetPassedPointNum() > 0) {
        side.GetPassedPoint(0, point);
        return true;
      }
    }
    return false;
  }

  // The centre lies at the share of side 0 in the whole length; side 0 runs from there to parameter 0.
  const double centre = lengths[0] / total;
  const int side = centre > parameter ? 0 : 1;
  double distance = side == 0 ? lengths[0] - total * parameter : total * parameter - lengths[0];
  distance = lengths[side] <= kZero ? 0.0 : std::clamp(distance, 0.0, lengths[side]);

  long index = -1;
  std::vector<long long> triangles;
  long long triangle = -30001;
  bool reached = false;
  if (!m_vzPassedPoints[side].GetPointByDistance(data, m_adCenter, m_llCenterTri, distance, point, index, triangles,
                                                 triangle, reached, areaIndex, areas, false, false)) {
    return kLog.Failed("");
  }
  return true;
}

std::vector<_fw_vec> MhwReverseData::Section::GetModifiedControlPoint(int count, const double* newStart,
                                                                      const double* newEnd) const {
  const std::vector<_fw_vec>& points = m_vzControlPoint;
  if (count < 3 || static_cast<std::size_t>(count) != points.size()) {
    kLog.Failed("");
    return points;
  }
  Vec3 normal;
  Vec3 chord = points[static_cast<std::size_t>(count) - 1] - points[0];
  const double length = Length(chord);
  const Vec3 start = Vec3::From(newStart);
  Vec3 newChord = Vec3::From(newEnd) - start;
  const double newLength = Length(newChord);
  if (hxVecUnt(kZero, m_adPlaneNormal, normal.data()) != 0 || hxVecUnt(kZero, chord, chord.data()) != 0 ||
      hxVecUnt(kZero, newChord, newChord.data()) != 0) {
    kLog.Failed("");
    return points;
  }
  const Vec3 across = Cross(normal, chord);
  const Vec3 newAcross = Cross(normal, newChord);
  const double scale = newLength / length;

  std::vector<_fw_vec> moved(points.size());
  moved.front() = start;
  moved.back() = Vec3::From(newEnd);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec3 offset = points[i] - points[0];
    moved[i] = start + (Dot(offset, chord) * scale) * newChord + (Dot(offset, across) * scale) * newAcross;
  }
  return moved;
}

void MhwReverseData::Section::SetPassedTriangle() {
  // An arm lists most triangles twice in a row; those repeats go as they come, before the sort.
  m_setPassedTriangle.clear();
  std::size_t listed = 0;
  for (const PassedPoints& side : m_vzPassedPoints) listed += side.GetPassedTriangleArray().size();
  m_setPassedTriangle.reserve(listed);
  for (const PassedPoints& side : m_vzPassedPoints) {
    for (const long long triangle : side.GetPassedTriangleArray()) {
      if (triangle != -30001 && (m_setPassedTriangle.empty() || m_setPassedTriangle.back() != triangle)) {
        m_setPassedTriangle.push_back(triangle);
      }
    }
  }
  mhns::SortUnique(m_setPassedTriangle);
}

void MhwReverseData::Section::ResetPassedTriangle(std::vector<long long> triangles) {
  mhns::SortUnique(triangles);
  m_setPassedTriangle = std::move(triangles);
}

void MhwReverseData::Section::AddPassedTriangle(long long triangle) {
  const auto place = std::lower_bound(m_setPassedTriangle.begin(), m_setPassedTriangle.end(), triangle);
  if (place == m_setPassedTriangle.end() || *place != triangle) m_setPassedTriangle.insert(place, triangle);
}

void MhwReverseData::Section::AddPassedTriangle(const std::set<long long>& triangles) {
  std::vector<long long> merged;
  merged.reserve(m_setPassedTriangle.size() + triangles.size());
  std::set_union(m_setPassedTriangle.begin(), m_setPassedTriangle.end(), triangles.begin(), triangles.end(),
                 std::back_inserter(merged));
  m_setPassedTriangle = std::move(merged);
}

// ==== Traces ====

void MhwReverseData::Trace::CollectPassedTriangle(std::set<int>& triangles) const {
  for (const Section& section : m_dqSection) {
    for (const long long triangle : section.GetPassedTriangle()) triangles.insert(static_cast<int>(triangle));
  }
}
