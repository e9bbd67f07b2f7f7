// The outer lattice: the positions of the index rectangle that the region does not reach, each extrapolated from its
// known neighbours, the best supported first, and pulled onto the mesh's iso-parameter lines where one runs along its
// lattice edges.

#include <algorithm>
#include <optional>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/cross_field/CrossFieldStages.h"
#include "vector/Angle.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");
constexpr const char* kCalcPoint = "LC_LatticeData::CalcPoint";
constexpr int kMostSteps = 100000;
/// A step takes some ten microseconds; a lattice far from the region's triangles can take all of them.
constexpr int kStepsPerPoll = 4096;
/// The positions looked at between polls where the growth starts, at a fraction of a microsecond each.
constexpr std::size_t kPositionsPerPoll = std::size_t{1} << 16;

std::optional<LC_LatticePoint> st_Find(const Lattice& lattice, int i, int j) {
  const auto column = lattice.find(i);
  if (column == lattice.end()) return std::nullopt;
  const auto found = column->second.find(j);
  if (found == column->second.end()) return std::nullopt;
  return found->second;
}

/// The scaled parameters of a triangle's corners, with their points.
bool st_CornersOf(tbx::TbmTriangleSet* mesh, const VertexParams& scaled, int triangleIndex, Vec3 points[3], double u[3],
                  double v[3]) {
  const MhwTriangleP triangle(mesh, triangleIndex);
  if (!triangle.IsValid()) {
    kLog.Assert(false);
    return false;
  }
  int k = 0;
  for (const MhwVertexP& corner : triangle.vertices()) {
    const auto found = scaled.find(corner.index());
    if (found == scaled.end() || found->second.size() < 2) return false;
    points[k] = corner.point();
    u[k] = found->second[0];
    v[k] = found->second[1];
    ++k;
  }
  return true;
}

double st_Determinant(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

/// The direction in space of one lattice step along `dir` at a known position.
long st_CalcExtendDirAtLattice(tbx::TbmTriangleSet* mesh, const Lattice& lattice, const VertexParams& scaled, int i,
                               int j, const LC_LatticePoint& at, int dir, Vec3& out) {
  out = {};
  if (!at.m_inner) {
    Vec3 sum{};
    bool any = false;
    for (const int turn : {1, 3}) {
      const int p = (dir + turn) % 4;
      const std::optional<LC_LatticePoint> neighbour = st_Find(lattice, i + kStepI[p], j + kStepJ[p]);
      if (!neighbour) continue;
      Vec3 towards = neighbour->m_point - at.m_point;
      hxVecNrm(1e-5, towards, towards);
      sum += turn == 1 ? towards : -towards;
      any = true;
    }
    if (!any) return kLog.Error("exceptional case at st_CalcExtendDirAtLattice");
    out = Cross(sum, at.GetNormal(mesh));
    return 0;
  }
  Vec3 points[3];
  double u[3], v[3];
  if (!st_CornersOf(mesh, scaled, at.m_triangle, points, u, v)) {
    return kLog.Error("exceptional case at st_CalcExtendDirAtLattice");
  }
  const Vec3 normal = at.GetNormal(mesh);
  const Vec3 e1 = points[1] - points[0], e2 = points[2] - points[0];
  const double space[9] = {e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, normal.x, normal.y, normal.z};
  double parameters[9] = {u[1] - u[0], v[1] - v[0], 0.0, u[2] - u[0], v[2] - v[0], 0.0, 0.0, 0.0, 1.0};
  if (st_Determinant(space) * st_Determinant(parameters) < 0.0) parameters[8] = -1.0;
  double inverse[9] = {};
  if (hxMtxInv(1e-5, 3, parameters, inverse) != 0) return kLog.Error("exceptional case at st_CalcExtendDirAtLattice");
  const double step[3] = {static_cast<double>(kStepI[dir]), static_cast<double>(kStepJ[dir]), 0.0};
  double coefficients[3] = {}, result[3] = {};
  hxMtxPrd(1, 3, 3, step, inverse, coefficients);
  hxMtxPrd(1, 3, 3, coefficients, space, result);
  out = Vec3::From(result);
  return 0;
}

/// The length in space of one lattice step at a known position: added for an extrapolated one, set for one on the
/// mesh.
long st_CalcNextWidth(tbx::TbmTriangleSet* mesh, const Lattice& lattice, const VertexParams& scaled, int i, int j,
                      const LC_LatticePoint& at, int dir, double* width) {
  if (!at.m_inner) {
    double sum = 0.0;
    bool any = false;
    for (const int turn : {1, 3}) {
      const int p = (dir + turn) % 4;
      const std::optional<LC_LatticePoint> neighbour = st_Find(lattice, i + kStepI[p], j + kStepJ[p]);
      if (!neighbour) continue;
      sum += Distance(at.m_point, neighbour->m_point);
      any = true;
    }
    if (!any) return kLog.Error("exceptional case 3 at st_CalcNextWidth");
    *width += sum;
    return 0;
  }
  Vec3 points[3];
  double u[3], v[3];
  if (!st_CornersOf(mesh, scaled, at.m_triangle, points, u, v))
    return kLog.Error("exceptional case at st_CalcNextWidth");
  const double length = Distance(points[1], points[0]);
  const double parameterLength = std::hypot(u[1] - u[0], v[1] - v[0]);
  if (!(parameterLength >= 1e-5)) {
    kLog.Assert(false);
    return kLog.Error("exceptional case 2 at st_CalcNextWidth");
  }
  *width = length / parameterLength;
  return 0;
}

/// The work record of one position under construction.
class LC_LatticeData {
 public:
  LC_LatticeData(int i, int j, const LC_LatticePoint& point) : m_aiParam{i, j}, m_Point(point) {}

  void SetAdjacentData(const Lattice& lattice, const IsoLines& uLines, const IsoLines& vLines) {
    m_viOffsetDirId.clear();
    m_vAdjacentPoint.clear();
    m_vpIsoCurve.clear();
    const auto [i, j] = m_aiParam;
    for (int d = 0; d < 4; ++d) {
      const int ni = i + kStepI[d], nj = j + kStepJ[d];
      const std::optional<LC_LatticePoint> neighbour = st_Find(lattice, ni, nj);
      if (!neighbour) continue;
      const IsoLines& lines = i == ni ? uLines : vLines;
      if (const auto column = lines.find(std::min(i, ni)); column != lines.end()) {
        if (const auto line = column->second.find(std::min(j, nj)); line != column->second.end()) {
          m_vpIsoCurve.push_back(line->second);
        }
      }
      m_viOffsetDirId.push_back(d);
      m_vAdjacentPoint.push_back(*neighbour);
    }
  }

  void SetPriority(const Lattice& lattice) {
    m_vRefPoint.clear();
    const auto [i, j] = m_aiParam;
    const auto at = [&](int di, int dj) { return st_Find(lattice, i + di, j + dj); };
    const auto twoAlong = [&](int d) { return at(2 * kStepI[d], 2 * kStepJ[d]); };
    const std::size_t n = m_viOffsetDirId.size();
    int code = 0;
    if (n == 1) {
      const auto beyond = twoAlong(m_viOffsetDirId[0]);
      if (beyond) m_vRefPoint.push_back(beyond->m_point);
      code = beyond ? 11 : 10;
    } else if (n == 2 && (m_viOffsetDirId[0] + m_viOffsetDirId[1]) % 2 == 0) {
      code = 25;
    } else if (n == 2) {
      const int d0 = m_viOffsetDirId[0], d1 = m_viOffsetDirId[1];
      if (const auto corner = at(kStepI[d0] + kStepI[d1], kStepJ[d0] + kStepJ[d1])) {
        m_vRefPoint.push_back(corner->m_point);
        code = 23;
      } else {
        const auto first = twoAlong(d0), second = twoAlong(d1);
        if (first) m_vRefPoint.push_back(first->m_point);
        if (second) m_vRefPoint.push_back(second->m_point);
        code = first && second ? 22 : first || second ? 21 : 20;
        if (!first && second) {
          std::swap(m_viOffsetDirId[0], m_viOffsetDirId[1]);
          std::swap(m_vAdjacentPoint[0], m_vAdjacentPoint[1]);
        }
      }
    } else if (n == 3) {
      int missing = 3;
      for (int k = 0; k < 3; ++k) {
        if (m_viOffsetDirId[k] != k) {
          missing = k;
          break;
        }
      }
      const auto beyond = twoAlong(missing);
      if (beyond) m_vRefPoint.push_back(beyond->m_point);
      code = beyond ? 31 : 30;
      Reorder({(missing + 3) % 4, (missing + 1) % 4, (missing + 2) % 4});
    } else if (n == 4) {
      code = 40;
      Reorder({0, 2, 1, 3});
    }
    const bool supported = !m_vpIsoCurve.empty() || std::ranges::any_of(m_vAdjacentPoint, &LC_LatticePoint::m_inner);
    m_iPriority = code + (supported ? 100 : 0);
  }

  long CalcPoint(tbx::TbmTriangleSet* mesh, const Lattice& lattice, const VertexParams& scaled) {
    return kLog.Guarded(kCalcPoint, kUnexpectedException, [&]() -> long { return Calculate(mesh, lattice, scaled); });
  }

  int m_aiParam[2];
  LC_LatticePoint m_Point;
  std::vector<int> m_viOffsetDirId;
  std::vector<LC_LatticePoint> m_vAdjacentPoint;
  std::vector<_nw_curv*> m_vpIsoCurve;  ///< not owned
  std::vector<Vec3> m_vRefPoint;
  int m_iPriority = 0;

 private:
  void Reorder(const std::vector<int>& directions) {
    std::vector<LC_LatticePoint> points;
    for (const int d : directions) {
      const auto k = std::ranges::find(m_viOffsetDirId, d) - m_viOffsetDirId.begin();
      points.push_back(m_vAdjacentPoint[k]);
    }
    m_viOffsetDirId = directions;
    m_vAdjacentPoint = std::move(points);
  }

  /// The unit sum of the unit normals of the first `count` adjacent points; nullopt when it has no direction.
  std::optional<Vec3> MeanNormal(tbx::TbmTriangleSet* mesh, std::size_t count) const {
    Vec3 sum{};
    for (std::size_t k = 0; k < count; ++k) {
      Vec3 unit{};
      if (const long code = hxVecUnt(1e-12, m_vAdjacentPoint[k].GetNormal(mesh), unit)) {
        kLog.Clear(MH_LOG_WARNING, kCalcPoint, code, "hxVecUnt");
        continue;
      }
      sum += unit;
    }
    if (hxVecUnt(1e-12, sum, sum) != 0) return std::nullopt;
    return sum;
  }

  Vec3 RequiredMeanNormal(tbx::TbmTriangleSet* mesh, std::size_t count) const {
    const std::optional<Vec3> normal = MeanNormal(mesh, count);
    if (!normal) kLog.Throw("hxVecUnt");
    return *normal;
  }

  /// The direction back towards this position at the adjacent point k.
  Vec3 StepTowardsHere(tbx::TbmTriangleSet* mesh, const Lattice& lattice, const VertexParams& scaled,
                       std::size_t k) const {
    const int d = m_viOffsetDirId[k];
    Vec3 direction{};
    st_CalcExtendDirAtLattice(mesh, lattice, scaled, m_aiParam[0] + kStepI[d], m_aiParam[1] + kStepJ[d],
                              m_vAdjacentPoint[k], (d + 2) % 4, direction);
    return direction;
  }

  /// The midpoint of the nearest points of two lines. @return false, logged, for parallel ones.
  static bool CrossOfLines(const Vec3& a, const Vec3& along, const Vec3& b, const Vec3& otherAlong, Vec3& point) {
    int parallel = 0;
    Vec3 first{}, second{};
    if (gm_CalcDistBetweenTwoInfLines(1e-4, a, along, b, otherAlong, &parallel, nullptr, nullptr, first, second,
                                      nullptr) != 0 ||
        parallel != 0) {
      return kLog.Failed("parallel");
    }
    point = Midpoint(first, second);
    return true;
  }

  long Calculate(tbx::TbmTriangleSet* mesh, const Lattice& lattice, const VertexParams& scaled) {
    const int kind = (m_iPriority % 100) / 10, reference = m_iPriority % 10;
    const std::vector<LC_LatticePoint>& adjacent = m_vAdjacentPoint;
    Vec3 point = m_Point.m_point, normal = m_Point.m_normal;
    if (kind == 1) {
      const LC_LatticePoint& a0 = adjacent[0];
      if (reference == 1) {
        if (m_vRefPoint.size() != 1) return kLog.Error("exceptional case at CalcPoint");
        point = a0.m_point + (a0.m_point - m_vRefPoint[0]);
      } else {
        const int d0 = m_viOffsetDirId[0], back = (d0 + 2) % 4;
        const int ni = m_aiParam[0] + kStepI[d0], nj = m_aiParam[1] + kStepJ[d0];
        Vec3 direction{};
        st_CalcExtendDirAtLattice(mesh, lattice, scaled, ni, nj, a0, back, direction);
        hxVecNrm(1e-5, direction, direction);
        double width = 0.0;
        st_CalcNextWidth(mesh, lattice, scaled, ni, nj, a0, back, &width);
        point = a0.m_point + width * direction;
      }
      normal = a0.GetNormal(mesh);
    } else if (kind == 2 && reference == 5) {
      point = Midpoint(adjacent[0].m_point, adjacent[1].m_point);
      normal = RequiredMeanNormal(mesh, 2);
    } else if (kind == 2 && reference == 3) {
      point = adjacent[0].m_point + adjacent[1].m_point - m_vRefPoint[0];
      normal = RequiredMeanNormal(mesh, 2);
    } else if (kind == 2) {
      const int d0 = m_viOffsetDirId[0], d1 = m_viOffsetDirId[1];
      if (!((d0 + 1) % 4 == d1 || (d1 + 1) % 4 == d0)) {
        kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                   "Verification failed: !( (m_viOffsetDirId[0]+1)%4 == m_viOffsetDirId[1] ) || ( "
                   "(m_viOffsetDirId[1]+1)%4 == m_viOffsetDirId[0] )");
      }
      Vec3 along[2];
      if (reference == 2) {
        if (m_vRefPoint.size() != 2) return kLog.Error("exceptional case at CalcPoint");
        along[0] = adjacent[0].m_point - m_vRefPoint[0];
        along[1] = adjacent[1].m_point - m_vRefPoint[1];
      } else if (reference == 1) {
        if (m_vRefPoint.size() != 1) return kLog.Error("exceptional case at CalcPoint");
        along[0] = adjacent[0].m_point - m_vRefPoint[0];
        along[1] = StepTowardsHere(mesh, lattice, scaled, 1);
      } else if (reference == 0) {
        along[0] = StepTowardsHere(mesh, lattice, scaled, 0);
        along[1] = StepTowardsHere(mesh, lattice, scaled, 1);
      } else {
        kLog.Throw("unspuported case");
      }
      if (!CrossOfLines(adjacent[0].m_point, along[0], adjacent[1].m_point, along[1], point)) return 1;
      if (const std::optional<Vec3> mean = MeanNormal(mesh, 2)) {
        normal = *mean;
      } else {
        const double lengths[2] = {Length(along[0]), Length(along[1])};
        if (!(1e-12 < lengths[0] && 1e-12 < lengths[1])) {
          kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                     "Verification failed: !dTolZero < adLen[0] && dTolZero < adLen[1]");
        }
        normal = Cross(along[0], along[1]) / (lengths[0] * lengths[1]);
        if ((d1 + 1) % 4 == d0) normal = -normal;
        if (hxVecUnt(1e-12, normal, normal) != 0) {
          kLog.Throw("failed to calculate normal vector");
        }
      }
    } else if (kind == 3) {
      Vec3 across{};
      if (reference == 1) {
        if (m_vRefPoint.empty()) return kLog.Error("empty");
        across = adjacent[2].m_point - m_vRefPoint[0];
      } else {
        across = StepTowardsHere(mesh, lattice, scaled, 2);
      }
      if (!CrossOfLines(adjacent[0].m_point, adjacent[1].m_point - adjacent[0].m_point, adjacent[2].m_point, across,
                        point)) {
        return 1;
      }
      normal = RequiredMeanNormal(mesh, 3);
    } else if (kind == 4) {
      point = {};
      for (const LC_LatticePoint& a : adjacent) point += a.m_point / 4.0;
      normal = RequiredMeanNormal(mesh, 4);
    } else {
      return 0;
    }
    m_Point = {point, -1, normal, false};
    return 0;
  }
};

/// The key of a pending position: more support first, then nearer the centre, then the larger indices.
struct LC_LatticePriority {
  LC_LatticePriority(int code, int i, int j, const int rectangle[4]) : m_code(code), m_i(i), m_j(j) {
    const auto [imin, imax, jmin, jmax] = std::array{rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
    if (imax != imin) m_centrality = std::max(m_centrality, 1.0 - std::abs((i - (imin + imax) * 0.5) / (imax - imin)));
    if (jmax != jmin) m_centrality = std::max(m_centrality, 1.0 - std::abs((j - (jmin + jmax) * 0.5) / (jmax - jmin)));
  }
  auto operator<=>(const LC_LatticePriority&) const = default;

  int m_code;
  double m_centrality = 0.0;
  int m_i, m_j;
};

Vec3 st_Tangential(const Vec3& vector, const Vec3& normal) {
  Vec3 foot = vector;
  yx_PntProjPln(vector, Vec3{}, normal, foot, nullptr);
  return foot;
}

std::pair<Vec3, Vec3> st_FirstTwoControlPoints(const _nw_curv& curve) {
  const auto& points = curve.controlPoints();
  return {{points[0].x, points[0].y, points[0].z}, {points[1].x, points[1].y, points[1].z}};
}

/// The foot of a point on the line where the planes of two iso-lines meet, each plane holding its line and the normal.
long st_CalcCrossPointOfIsoLines(const double* tolerances, const Vec3& point, const Vec3& normal,
                                 const std::vector<_nw_curv*>& curves, Vec3& out) {
  if (curves.empty()) return kLog.Error("empty nbc");
  std::vector<std::pair<Vec3, Vec3>> planes;
  for (const _nw_curv* curve : curves) {
    if (curve == nullptr || curve->controlPoints().size() < 2) return kLog.Error("nwGetDbl", 2);
    const auto [a, b] = st_FirstTwoControlPoints(*curve);
    Vec3 planeNormal{};
    if (hxVecUnt(1e-12, Cross(b - a, normal), planeNormal) != 0) return kLog.Error("hxVecUnt", 3);
    planes.emplace_back(a, planeNormal);
  }
  constexpr double kWidestDegrees = 120.0;
  for (std::size_t a = 0; a < planes.size(); ++a) {
    for (std::size_t b = a + 1; b < planes.size(); ++b) {
      if (hxVecAng(tolerances[YX_TOL_ZERO], planes[a].second, planes[b].second) * kDegreesPerRadian >= kWidestDegrees) {
        continue;
      }
      Vec3 onLine{}, direction{};
      if (gm_IntPlnPln(tolerances, planes[a].first, planes[a].second, planes[b].first, planes[b].second, onLine,
                       direction) != 0) {
        return kLog.Error("gm_IntPlnPln");
      }
      hxVecNrm(tolerances[YX_TOL_ZERO], direction, direction);
      out = onLine + direction * Dot(point - onLine, direction);
      return 0;
    }
  }
  // No two planes meet at a usable angle: the nearest of the projections onto each.
  double nearest = HUGE_VAL;
  bool found = false;
  for (const auto& [origin, planeNormal] : planes) {
    Vec3 foot{};
    double distance = 0.0;
    if (yx_PntProjPln(point, origin, planeNormal, foot, &distance) != 0) return kLog.Error("yx_PntProjPln");
    if (std::abs(distance) < nearest) {
      nearest = std::abs(distance);
      out = foot;
      found = true;
    }
  }
  return found ? 0 : 1;
}

/// Pulls a new point onto the iso-lines along its lattice edges, unless that moves it along the surface by twice the
/// fit tolerance or more.
void st_ReCalcLatticePoint(const double* tolerances, double fitTolerance, LC_LatticeData& record) {
  Vec3& point = record.m_Point.m_point;
  const Vec3 normal = record.m_Point.m_normal;
  const double limit = 2.0 * fitTolerance;
  if (record.m_vpIsoCurve.size() < 2) {
    for (const _nw_curv* curve : record.m_vpIsoCurve) {
      if (curve == nullptr || curve->controlPoints().size() < 2) continue;
      const auto [a, b] = st_FirstTwoControlPoints(*curve);
      if (Distance(a, b) < tolerances[YX_TOL_POINT]) continue;
      Vec3 along{};
      hxVecUnt(tolerances[YX_TOL_ZERO], b - a, along);
      const Vec3 foot = a + along * Dot(point - a, along);
      if (Length(st_Tangential(foot - point, normal)) < limit) point = foot;
      break;
    }
    return;
  }
  Vec3 crossing{};
  if (st_CalcCrossPointOfIsoLines(tolerances, point, normal, record.m_vpIsoCurve, crossing) != 0) {
    kLog.FailedWith(0, "st_ReCalcLatticePoint");
    return;
  }
  if (Length(st_Tangential(crossing - point, normal)) < limit) point = crossing;
}

bool st_InRectangle(const int rectangle[4], int i, int j) {
  return i >= rectangle[0] && i <= rectangle[1] && j >= rectangle[2] && j <= rectangle[3];
}

}  // namespace

long st_GrowLattice(tbx::TbmTriangleSet* mesh, double fitTolerance, LatticeData& data) {
  Lattice& lattice = data.lattice;
  const int* rectangle = data.rectangle;
  std::map<int, std::map<int, LC_LatticeData>> pending;
  std::set<LC_LatticePriority> queue;
  const auto isPending = [&](int i, int j) {
    const auto column = pending.find(i);
    return column != pending.end() && column->second.contains(j);
  };
  const auto enqueue = [&](int i, int j) {
    LC_LatticeData record(i, j, {});
    record.SetAdjacentData(lattice, data.uLines, data.vLines);
    record.SetPriority(lattice);
    if (record.m_iPriority == 0) return;
    queue.emplace(record.m_iPriority, i, j, rectangle);
    pending[i].insert_or_assign(j, std::move(record));
  };

  // Every position of the region is looked at to find where to start, which takes a while on a large lattice.
  std::size_t looked = 0;
  for (const auto& [i, column] : lattice) {
    for (const auto& [j, point] : column) {
      if (++looked % kPositionsPerPoll == 0 && mhns::Cancelled()) return kCancelled;
      for (int d = 0; d < 4; ++d) {
        const int ni = i + kStepI[d], nj = j + kStepJ[d];
        if (st_InRectangle(rectangle, ni, nj) && !Contains(lattice, ni, nj) && !isPending(ni, nj)) enqueue(ni, nj);
      }
    }
  }
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  for (int steps = 0;; ++steps) {
    if (steps >= kMostSteps) return kLog.Error("Reach Max Iteration", 10);
    if ((steps + 1) % kStepsPerPoll == 0 && mhns::Cancelled()) return kCancelled;
    if (queue.empty()) break;
    const LC_LatticePriority best = *queue.rbegin();
    LC_LatticeData& record = pending.at(best.m_i).at(best.m_j);
    if (record.CalcPoint(mesh, lattice, data.scaledParams) != 0) {
      kLog.Throw("CalcPoint");
    }
    st_ReCalcLatticePoint(tolerances, fitTolerance, record);
    lattice[best.m_i][best.m_j] = record.m_Point;
    queue.erase(best);

    for (int k = 0; k < 8; ++k) {
      const int d = k % 4, reach = k < 4 ? 1 : 2;
      const int ni = best.m_i + reach * kStepI[d], nj = best.m_j + reach * kStepJ[d];
      if (!st_InRectangle(rectangle, ni, nj) || Contains(lattice, ni, nj)) continue;
      if (isPending(ni, nj)) {
        LC_LatticeData& neighbour = pending.at(ni).at(nj);
        const int oldCode = neighbour.m_iPriority;
        neighbour.SetAdjacentData(lattice, data.uLines, data.vLines);
        neighbour.SetPriority(lattice);
        if (neighbour.m_iPriority != 0) {
          queue.erase(LC_LatticePriority(oldCode, ni, nj, rectangle));
          queue.emplace(neighbour.m_iPriority, ni, nj, rectangle);
        }
      } else if (k < 4) {
        enqueue(ni, nj);
      }
    }
  }

  for (int i = rectangle[0]; i <= rectangle[1]; ++i) {
    for (int j = rectangle[2]; j <= rectangle[3]; ++j) {
      if (!Contains(lattice, i, j)) return kLog.FailedWith(2, "exceptional case at st_CreateOuterLattice");
    }
  }
  return 0;
}

}  // namespace mhns::cross_field
