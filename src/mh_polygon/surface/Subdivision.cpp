#include "mh_polygon/MhwSubdivision.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/surface/SubdivisionSupport.h"

namespace {

using mhns::kSubdivisionLog;
using SdVertex = MhwSubdivision::SdVertex;

constexpr int kMaxStepsAroundVertex = 1000;
constexpr std::size_t kRegularValence = 6;

/// The six grid neighbours of (k, m) in "next" order.
constexpr std::array<std::array<int, 2>, 6> kNeighbourOffsets{{{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}}};

bool st_IsInGrid(int k, int m, int size) { return 0 <= m && m <= k && k <= size; }

/// The position of `current` in the neighbour cycle of `center`; -1 when it is none of them.
int st_NeighbourPosition(const SdVertex& center, const SdVertex& current) {
  for (int i = 0; i < 6; ++i) {
    if (current.GetK() == center.GetK() + kNeighbourOffsets[i][0] &&
        current.GetM() == center.GetM() + kNeighbourOffsets[i][1]) {
      return i;
    }
  }
  return -1;
}

SdVertex st_Offset(const SdVertex& center, int position) {
  return {center.GetOrgTriangle(), center.GetLevel(), center.GetK() + kNeighbourOffsets[position][0],
          center.GetM() + kNeighbourOffsets[position][1]};
}

/// The side of the triangle that holds both grid points: 0 for m = 0, 1 for k = N, 2 for k = m; -1 for none.
int st_CommonSide(const SdVertex& a, const SdVertex& b, int size) {
  if (a.GetM() == 0 && b.GetM() == 0) return 0;
  if (a.GetK() == size && b.GetK() == size) return 1;
  if (a.GetK() == a.GetM() && b.GetK() == b.GetM()) return 2;
  return -1;
}

/// The barycentric weights, times N, of a grid point on the corners of its triangle.
std::array<int, 3> st_CornerWeights(const SdVertex& vertex, int size) {
  return {size - vertex.GetK(), vertex.GetK() - vertex.GetM(), vertex.GetM()};
}

}  // namespace

bool MhwSubdivision::SdVertex::operator<(const SdVertex& other) const {
  return std::tie(m_triangle, m_level, m_k, m_m) < std::tie(other.m_triangle, other.m_level, other.m_k, other.m_m);
}

double MhwSubdivision::SdPoint::CalcDistanceSquare(const double point[3]) const {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const double difference = static_cast<double>(m_coordinates[i]) - point[i];
    sum += difference * difference;
  }
  return sum;
}

MhwSubdivision::SdVector::SdVector(const SdPoint& from, const SdPoint& to)
    : m_components{to[0] - from[0], to[1] - from[1], to[2] - from[2]} {}

double MhwSubdivision::SdVector::CalcLengthSquare() const {
  const float sum =
      m_components[0] * m_components[0] + m_components[1] * m_components[1] + m_components[2] * m_components[2];
  return sum;
}

MhwSubdivision::MhwSubdivision(MhwMultiTriangle& mesh, Scheme scheme)
    : m_mesh(mesh),
      m_set(mesh.container()),
      m_scheme(scheme),
      m_judge(&m_defaultJudge),
      m_targetEdgeSlot(mhns::kNoSlot) {}

MhwSubdivision::MhwSubdivision(MhwMultiTriangle& mesh, Scheme scheme, const mhns::JudgeEdgeBorder& judge)
    : MhwSubdivision(mesh, scheme) {
  m_judge = &judge;
}

MhwSubdivision::~MhwSubdivision() { ResetTargetEdgesForCalcClosestPoint(); }

int MhwSubdivision::CalcPower(int base, int exponent) {
  int power = 1;
  for (int i = 0; i < exponent; ++i) power *= base;
  return power;
}

bool MhwSubdivision::IsOnTriangleBorder(const SdVertex& vertex) const {
  const int size = GridSize(vertex.GetLevel());
  return vertex.GetK() == 0 || vertex.GetM() == 0 || vertex.GetM() == vertex.GetK() || vertex.GetK() == size;
}

SdVertex MhwSubdivision::StartNeighbour(const SdVertex& vertex) const {
  const int size = GridSize(vertex.GetLevel());
  const long long triangle = vertex.GetOrgTriangle();
  if (vertex.GetK() < size) return {triangle, vertex.GetLevel(), vertex.GetK() + 1, vertex.GetM()};
  if (vertex.GetM() > 0) return {triangle, vertex.GetLevel(), size, vertex.GetM() - 1};
  return {triangle, vertex.GetLevel(), size, 1};
}

long MhwSubdivision::GetNextVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& current,
                                               SdVertex& centerOut, SdVertex& nextOut) const {
  return StepAroundVertex(true, ignoreJudge, center, current, centerOut, nextOut);
}

long MhwSubdivision::GetPrevVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& current,
                                               SdVertex& centerOut, SdVertex& nextOut) const {
  return StepAroundVertex(false, ignoreJudge, center, current, centerOut, nextOut);
}

long MhwSubdivision::StepAroundVertex(bool forward, bool ignoreJudge, const SdVertex& center, const SdVertex& current,
                                      SdVertex& centerOut, SdVertex& nextOut) const {
  constexpr long kDone = 0, kError = 1, kFreeEdge = -1, kJudgedBorder = -2;
  if (!m_set || center.GetOrgTriangle() != current.GetOrgTriangle() || center.GetLevel() != current.GetLevel() ||
      !mhns::IsAddressableLevel(center.GetLevel())) {
    return kError;
  }
  const int size = GridSize(center.GetLevel());
  const int position = st_NeighbourPosition(center, current);
  if (position < 0 || !st_IsInGrid(center.GetK(), center.GetM(), size) ||
      !st_IsInGrid(current.GetK(), current.GetM(), size)) {
    return kError;
  }
  const int turn = forward ? 1 : 5;
  const SdVertex following = st_Offset(center, (position + turn) % 6);
  if (st_IsInGrid(following.GetK(), following.GetM(), size)) {
    centerOut = center;
    nextOut = following;
    return kDone;
  }

  // The step leaves the triangle across the side that holds both points.
  const int side = st_CommonSide(center, current, size);
  tbx::TbmIndex sides[3], corners[3];
  if (side < 0 || !m_set->GetEdgeFromTriangle(center.GetOrgTriangle(), sides) ||
      !m_set->GetVertexFromTriangle(center.GetOrgTriangle(), corners)) {
    return kError;
  }
  const tbx::TbmIndex edge = sides[side];
  if (!ignoreJudge && m_judge->IsEdgeBorder(edge)) return kJudgedBorder;
  const auto triangles = m_set->TrianglesOfEdge(edge);
  if (triangles.size() == 1) return kFreeEdge;
  if (triangles.size() != 2) return kError;
  tbx::TbmIndex other = -1;
  for (const int triangle : triangles) {
    if (triangle != center.GetOrgTriangle()) other = triangle;
  }
  tbx::TbmIndex otherCorners[3];
  if (other < 0 || !m_set->GetVertexFromTriangle(other, otherCorners)) return kError;

  // A point on the shared side has the same weights on its two ends in both triangles.
  const auto mapped = [&](const SdVertex& vertex, SdVertex& inOther) {
    const std::array<int, 3> weights = st_CornerWeights(vertex, size);
    std::array<int, 3> otherWeights{0, 0, 0};
    for (const int end : {side, (side + 1) % 3}) {
      const auto found = std::ranges::find(otherCorners, corners[end]);
      if (found == std::end(otherCorners)) return false;
      otherWeights[found - std::begin(otherCorners)] = weights[end];
    }
    inOther = {other, vertex.GetLevel(), size - otherWeights[0], otherWeights[2]};
    return true;
  };
  SdVertex otherCenter, otherCurrent;
  if (!mapped(center, otherCenter) || !mapped(current, otherCurrent)) return kError;
  const int otherPosition = st_NeighbourPosition(otherCenter, otherCurrent);
  if (otherPosition < 0) return kError;
  const SdVertex otherFollowing = st_Offset(otherCenter, (otherPosition + turn) % 6);
  // Only a triangle of the opposite winding leaves the step outside.
  if (!st_IsInGrid(otherFollowing.GetK(), otherFollowing.GetM(), size)) return kError;
  centerOut = otherCenter;
  nextOut = otherFollowing;
  return kDone;
}

bool MhwSubdivision::GetAllVertexAroundVertex(bool ignoreJudge, const SdVertex& center, const SdVertex& start,
                                              SdVertex& canonicalCenter, std::vector<SdVertex>& forward,
                                              std::vector<SdVertex>& backward, bool& open) const {
  forward.reserve(kRegularValence);
  canonicalCenter = center;
  open = true;

  SdVertex c = center, p = start;
  for (int steps = 0;; ++steps) {
    if (steps > kMaxStepsAroundVertex) return kSubdivisionLog.Failed("");
    forward.push_back(p);
    if (c < canonicalCenter) canonicalCenter = c;
    const long result = GetNextVertexAroundVertex(ignoreJudge, c, p, c, p);
    if (result == 1) return kSubdivisionLog.Failed("");
    if (result != 0) break;
    if (p == start) {
      open = false;
      return true;
    }
    // Round again, but addressed in another triangle than the start.
    if (forward.size() > 1 && p == forward[1]) {
      forward.pop_back();
      open = false;
      return true;
    }
  }

  c = center;
  p = start;
  for (int steps = 0;; ++steps) {
    if (steps > kMaxStepsAroundVertex) return kSubdivisionLog.Failed("");
    const long result = GetPrevVertexAroundVertex(ignoreJudge, c, p, c, p);
    if (result == -1 || result == -2) return true;
    if (result != 0) return kSubdivisionLog.Failed("");
    // The forward walk met a border, so the backward one must meet another before it comes round.
    if (p == start) return kSubdivisionLog.Failed("");
    backward.push_back(p);
    if (c < canonicalCenter) canonicalCenter = c;
  }
}
