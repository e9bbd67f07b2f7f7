// The analytic patch of a region. The extractors hand out cylinders and cones whole about their axis and spheres whole
// about the model's z axis; here they are refused where the axis runs through the region, a sphere's poles are moved
// out of it, and each surface is cut to what the region covers.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/TbmTriangleSet.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhExtractAnalyticSurface.h"
#include "reverse/MhExtractSweptSurface.h"
#include "reverse/RvCreateAnalyticSurface.h"
#include "reverse/analytic/AnalyticPatch.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::analytic_patch {
namespace {

constexpr LogSource kLog("reverse/RvCreateAnalyticSurface");
constexpr const char* kEntry = "RvCreateAnalyticSurface::CreateNbfFromTriangles";

/// A sphere's band keeps a pole that lies within this polar angle of the boundary, and reaches this far beyond it.
constexpr double kKeptPoleDegrees = 10.0, kBandMarginDegrees = 5.0;

/// The segment through the origin along the axis, 1.5 half-lengths each way, tested against every triangle in order.
bool st_IsSegmentCrossingMesh(const double* tolerances, tbx::TbmTriangleSet* mesh, const Vec3& origin, const Vec3& axis,
                              double halfLength, Vec3* hit) {
  constexpr double kReach = 1.5;
  const Vec3 start = origin + kReach * halfLength * axis, end = origin - kReach * halfLength * axis;
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    double corners[3][3] = {};
    if (!triangle.GetCoord(corners)) continue;
    Vec3 crossing{};
    if (gm_CheckIntersectionOfSegmentAndTriangle(tolerances[1], tolerances[0], start, end, corners[0], corners[1],
                                                 corners[2], crossing, nullptr) == 0) {
      if (hit != nullptr) *hit = crossing;
      return true;
    }
  }
  return false;
}

long st_IsConicPassingPole(const double* tolerances, tbx::TbmTriangleSet* mesh, const _nf_surf* surface,
                           bool* passing) {
  Record record;
  const long code = st_ReadRecord(surface, {nurbs::kCylinder, nurbs::kCone}, record);
  if (code != 0) return code >= 10 ? 4L : code;
  const double halfLength = std::max(std::abs(record.along[0]), std::abs(record.along[1]));
  *passing = st_IsSegmentCrossingMesh(tolerances, mesh, record.origin, record.axis, halfLength, nullptr);
  return 0;
}

/// The vertices of all free edges, ascending.
std::set<int> st_BoundaryVertices(tbx::TbmTriangleSet* mesh) {
  std::set<int> boundary;
  for (const MhwEdgeP edge : EdgesOf(mesh)) {
    if (!mesh->IsEdgeFree(edge.GetIndex())) continue;
    for (const MhwVertexP& end : edge.vertices()) boundary.insert(static_cast<int>(end.GetIndex()));
  }
  return boundary;
}

/// The distance from the origin, the longitude from x towards y in [0, 2 pi) and the polar angle from the axis.
/// @return 0; 2 for a point on the axis, which has no longitude; 3 for the origin, which has no polar angle.
long st_CalcSphericalCoord(double zeroTolerance, const Vec3& origin, const Vec3& x, const Vec3& y, const Vec3& axis,
                           const Vec3& point, double* distance, double* longitude, double* polar) {
  const Vec3 offset = point - origin;
  const double local[3] = {Dot(offset, x), Dot(offset, y), Dot(offset, axis)};
  SetIfWanted(distance, std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]));
  const double planar[2] = {local[0], local[1]};
  if (hxVecUnt2D(zeroTolerance, planar, nullptr) != 0) return 2;
  double turn = std::atan2(local[1], local[0]);
  if (turn < 0.0) turn += 2.0 * std::numbers::pi;
  SetIfWanted(longitude, turn);
  const double radial = std::hypot(local[0], local[1]);
  const double meridian[2] = {radial, local[2]};
  if (hxVecUnt2D(zeroTolerance, meridian, nullptr) != 0) return 3;
  SetIfWanted(polar, std::atan2(radial, local[2]));
  return 0;
}

/// The vertices of the set nearest to each pole: slot 0 has the smallest polar angle, slot 1 the largest.
/// @return 0; 20 when a point cannot be read; -1 when no vertex has coordinates.
long st_FindPolarExtremes(double zeroTolerance, const Vec3& centre, const Vec3& x, const Vec3& y, const Vec3& axis,
                          tbx::TbmTriangleSet* mesh, const std::set<int>& vertices, int index[2], double polar[2],
                          double longitude[2]) {
  index[0] = index[1] = -1;
  polar[0] = HUGE_VAL;
  polar[1] = -HUGE_VAL;
  for (const int vertex : vertices) {
    float coordinates[3] = {};
    if (!mesh->GetVertexPoint(vertex, coordinates)) return 20;
    double turn = 0.0, angle = 0.0;
    if (st_CalcSphericalCoord(zeroTolerance, centre, x, y, axis, Vec3::From(coordinates), nullptr, &turn, &angle) !=
        0) {
      continue;
    }
    if (angle > polar[1]) {
      polar[1] = angle;
      longitude[1] = turn;
      index[1] = vertex;
    }
    if (angle < polar[0]) {
      polar[0] = angle;
      longitude[0] = turn;
      index[0] = vertex;
    }
  }
  return index[0] == -1 && index[1] == -1 ? -1L : 0L;
}

/// The same sphere with its axis turned onto the direction from the centre to `polePoint`, reversed when asked.
long st_RebuildSphereAroundAxis(const double* tolerances, const _nf_surf* surface, int reverse, const Vec3& polePoint,
                                _nf_surf** result) {
  constexpr const char* kName = "st_RebuildSphereAroundAxis";
  const auto failed = [&](long code, const char* callee) {
    kLog.Clear(MH_LOG_ERROR, kName, 0, callee);
    return code;
  };
  const _nf_geom* record = nullptr;
  if (yc_GetNbfSphere(surface, &record) != 0) return failed(11, "yc_GetNbfSphere");
  Vec3 centre{}, x{}, y{}, axis{};
  double radius = 0.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
  if (yc_GetSphereAll(record, centre, x, y, axis, &radius, &a1, &a2, &b1, &b2) != 0) {
    return failed(12, "yc_GetSphereAll");
  }
  const double zero = tolerances[1];
  Vec3 direction{};
  hxVecUnt(zero, polePoint - centre, direction);
  if (reverse == 1) direction = -direction;
  Vec3 hinge = Cross(axis, direction);
  if (hxVecNrm(zero, hinge, hinge) < zero) return failed(21, "Invalid definition of sphere");
  const Vec3 towards = Cross(hinge, axis);
  double tilt = 0.0;
  hxVecRad2(zero, direction, axis, towards, &tilt);

  Vec3 tiltedX{}, tiltedY{}, newX{}, newY{};
  if (yx_RotateVec(zero, x, hinge, tilt, tiltedX) != 0) return failed(22, "yx_RotateVec");
  if (yx_RotateVec(zero, y, hinge, tilt, tiltedY) != 0) return failed(23, "yx_RotateVec");
  if (gm_RotateLocalAxis(a1 - tilt, tiltedX, tiltedY, direction, newX, newY) != 0) {
    return failed(24, "gm_RotateLocalAxis");
  }
  tbx::TbmAutoNfGeomPtr turned;
  if (yc_CreateSphere(centre, newX, newY, direction, radius, 0.0,
                      std::min(a2 - a1 + 2.0 * tilt, 2.0 * std::numbers::pi), std::max(b2 - tilt, 0.0),
                      std::min(b1 + tilt, std::numbers::pi), turned.Out()) != 0) {
    return failed(23, "yc_CreateSphere");
  }
  int rotationParameter = 1, outward = 1;
  if (yc_GetNbfRotationParam(surface, &rotationParameter) != 0) return failed(31, "yc_GetNbfRotationParam");
  if (yc_GetNbfNormalDirection(surface, &outward) != 0) return failed(32, "yc_GetNbfNormalDirection");
  if (gm_CnvSphereToNURB(rotationParameter, outward, turned.Get(), result) != 0) {
    return failed(33, "gm_CnvSphereToNURB");
  }
  return 0;
}

/// Tilts a sphere's axis in steps of ten degrees towards the boundary vertex nearest the covered pole, until no pole
/// lies in the region. `*passing` stays true when ninety degrees do not bring it out, or nothing guides the tilt.
long st_RotateSphereSurface(const double* tolerances, tbx::TbmTriangleSet* mesh, const _nf_surf* surface, bool* passing,
                            _nf_surf** result) {
  Record record;
  if (const long code = st_ReadRecord(surface, {nurbs::kSphere}, record)) return code;
  Vec3 hit{};
  *passing = st_IsSegmentCrossingMesh(tolerances, mesh, record.origin, record.axis, record.size, &hit);
  if (!*passing) return nfCpyNbf(surface, result) == 0 ? 0L : 11L;

  const int side = Dot(hit - record.origin, record.axis) > 0.0 ? 1 : -1;
  const std::set<int> boundary = st_BoundaryVertices(mesh);
  if (boundary.empty()) return 0;
  int index[2] = {};
  double polar[2] = {}, longitude[2] = {};
  if (const long code = st_FindPolarExtremes(tolerances[1], record.origin, record.x, record.y, record.axis, mesh,
                                             boundary, index, polar, longitude)) {
    return code;
  }
  const double towards = longitude[side == 1 ? 0 : 1];
  Vec3 turnedX{};
  if (yx_RotateVec(tolerances[1], record.x, record.axis, towards, turnedX) != 0) return 31;
  Vec3 hinge = Cross(record.axis, turnedX);
  if (side == -1) hinge = -hinge;

  constexpr int kSteps = 9;
  constexpr double kStep = std::numbers::pi / 18.0;  // 10 degrees
  for (int step = 1; step <= kSteps; ++step) {
    Vec3 tilted{};
    if (yx_RotateVec(tolerances[1], record.axis, hinge, step * kStep, tilted) != 0) return 32;
    *passing = st_IsSegmentCrossingMesh(tolerances, mesh, record.origin, tilted, record.size, nullptr);
    if (*passing) continue;
    return st_RebuildSphereAroundAxis(tolerances, surface, 0, record.origin + record.size * tilted, result) == 0 ? 0L
                                                                                                                 : 33L;
  }
  return 0;
}

/// Cuts a sphere's latitude band to the polar range of the region's boundary, five degrees wider each way; a pole
/// within ten degrees of the boundary stays in the band.
long st_TrimSphereHeight(const double* tolerances, tbx::TbmTriangleSet* mesh, const _nf_surf* surface,
                         _nf_surf** result) {
  Record record;
  if (const long code = st_ReadRecord(surface, {nurbs::kSphere}, record)) return code;
  const std::set<int> boundary = st_BoundaryVertices(mesh);
  if (boundary.empty()) return 10;

  double lower = 0.0, upper = std::numbers::pi;
  int index[2] = {};
  double polar[2] = {}, longitude[2] = {};
  if (st_FindPolarExtremes(tolerances[1], record.origin, record.x, record.y, record.axis, mesh, boundary, index, polar,
                           longitude) == 0) {
    if (polar[0] > ToRadians(kKeptPoleDegrees)) lower = polar[0] - ToRadians(kBandMarginDegrees);
    if (polar[1] < ToRadians(180.0 - kKeptPoleDegrees)) upper = polar[1] + ToRadians(kBandMarginDegrees);
  }
  tbx::TbmAutoNfGeomPtr banded;
  if (nfSetSph(record.origin, record.x, record.y, record.axis, record.size, record.around[0], record.around[1], upper,
               lower, banded.Out()) != 0) {
    return 30;
  }
  if (gm_CnvSphereToNURB(record.rotationParameter, record.outward, banded.Get(), result) != 0) return 31;
  return 0;
}

/// The poles of a surface closed in one direction: the points at (0, 0) and (1, 1) where the other direction's ends
/// collapse.
long st_CalculateClosedNbfPolePoints(const _nf_surf* surface, std::vector<Vec3>* polePoints) {
  constexpr const char* kName = "st_CalculateClosedNbfPolePoints";
  return kLog.Guarded(kName, kUnexpectedException, [&]() -> long {
    std::vector<Vec3> poles;
    for (int direction = 0; direction < 2; ++direction) {
      int closed = 0;
      if (yc_GetNbfOpnCls(surface, direction, &closed) != 0) return kLog.Push(kName, 10, "yc_GetNbfOpnCls");
      kLog.Assert(closed == 0 || closed == 1);
      if (closed != 1) continue;
      int flags = 0;
      if (yc_GetNbfPoleFlag(surface, 1 - direction, &flags) != 0) return kLog.Push(kName, 11, "yc_GetNbfPoleFlag");
      for (const auto& [flag, uv] : {std::pair{1, 0.0}, std::pair{2, 1.0}}) {
        if ((flags & flag) == 0) continue;
        Vec3 point{};
        if (nfSfVect(surface, uv, uv, 0, point) != 0) return kLog.Push(kName, 12, "nfSfVect");
        poles.push_back(point);
      }
      break;
    }
    if (polePoints != nullptr) *polePoints = std::move(poles);
    return 0L;
  });
}

/// What an extractor said.
struct st_Fit {
  bool result = false, found = false;
  tbx::TbmAutoNfSurfPtr surface;
};

template <class Extractor>
st_Fit st_Run(double tolerance, double outlierRatio, double maxDistance,
              const MhExtractAnalyticSurface::PointNormals& points, double* maxError, double* outlierError) {
  st_Fit fit;
  fit.result = Extractor(tolerance, outlierRatio, maxDistance, points)
                   .Extract(&fit.found, fit.surface.Out(), maxError, outlierError);
  return fit;
}

/// Cuts an accepted surface about its axis and hands it out.
bool st_HandTrimmed(double axisTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                    const std::set<int>& vertices, const _nf_surf* accepted, _nf_surf** surface,
                    std::vector<Vec3>* polePoints = nullptr) {
  tbx::TbmAutoNfSurfPtr trimmed;
  if (const long code = st_TrimConicSurface(axisTolerance, zeroTolerance, mesh, vertices, accepted, trimmed.Out())) {
    kLog.Clear(MH_LOG_ERROR, kEntry, code, "st_TrimConicSurface");
    return false;
  }
  if (polePoints != nullptr) {
    if (const long code = st_CalculateClosedNbfPolePoints(trimmed.Get(), polePoints)) {
      kLog.Clear(MH_LOG_WARNING, kEntry, code, "st_CalculateClosedNbfPolePoints");
    }
  }
  *surface = trimmed.Detach();
  return true;
}

}  // namespace

long st_ReadRecord(const _nf_surf* surface, std::initializer_list<int> types, Record& record) {
  if (yc_GetNbfType(surface, &record.type) != 0) return 1;
  if (std::ranges::find(types, record.type) == types.end()) return 2;
  const _nf_geom* shape = nullptr;
  if (yc_GetNbfAnalytic(surface, &shape) != 0) return 3;
  if (yc_GetNbfRotationParam(surface, &record.rotationParameter) != 0) return 10;
  if (yc_GetNbfNormalDirection(surface, &record.outward) != 0) return 11;
  const auto read = record.type == nurbs::kCylinder ? yc_GetCylinderAll
                    : record.type == nurbs::kCone   ? yc_GetConeAll
                                                    : yc_GetSphereAll;
  if (read(shape, record.origin, record.x, record.y, record.axis, &record.size, &record.around[0], &record.around[1],
           &record.along[0], &record.along[1]) != 0) {
    return 4;
  }
  return 0;
}

}  // namespace mhns::analytic_patch

using namespace mhns::analytic_patch;

RvCreateAnalyticSurface::SurfaceTypeFlags::SurfaceTypeFlags()
    : m_bPlane(false), m_bCylinder(false), m_bCone(false), m_bSphere(false), m_bSwept(false), m_bAllowConePole(false) {}

bool RvCreateAnalyticSurface::CreateNbfFromTriangles(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                     const SurfaceTypeFlags& flags, double tolerance,
                                                     double outlierRatio, double maxDistance, bool* found,
                                                     _nf_surf** surface, std::vector<_fw_vec>* polePoints,
                                                     double* maxError, double* outlierError) {
  return kLog.Guarded(kEntry, false, [&] {
    if (!kLog.Assert(found != nullptr && surface != nullptr && tolerances != nullptr && mesh != nullptr)) return false;
    *found = false;
    *surface = nullptr;
    if (polePoints != nullptr) polePoints->clear();
    if (!flags.m_bPlane && !flags.m_bCylinder && !flags.m_bCone && !flags.m_bSphere && !flags.m_bSwept) return true;

    MhExtractAnalyticSurface::PointNormals points;
    std::set<int> vertices;
    for (const MhwVertexP vertex : mhns::VerticesOf(mesh)) {
      points.emplace_back(vertex.point(), vertex.normal());
      vertices.insert(static_cast<int>(vertex.GetIndex()));
    }
    const double axisTolerance = std::max(100.0 * tolerances[0], 2.0 * tolerances[2]);
    const double zero = tolerances[1];

    if (flags.m_bPlane) {
      st_Fit plane = st_Run<MhExtractPlane>(tolerance, outlierRatio, maxDistance, points, maxError, outlierError);
      if (plane.result && plane.found) {
        *found = true;
        *surface = plane.surface.Detach();
        return true;
      }
    }

    if (flags.m_bCylinder) {
      st_Fit cylinder = st_Run<MhExtractCylinder>(tolerance, outlierRatio, maxDistance, points, maxError, outlierError);
      if (cylinder.result && cylinder.found) {
        bool passing = false;
        if (const long code = st_IsConicPassingPole(tolerances, mesh, cylinder.surface.Get(), &passing)) {
          kLog.FailedWith(code, "st_IsConicPassingPole");
          return false;
        }
        if (passing) return false;
        *found = st_HandTrimmed(axisTolerance, zero, mesh, vertices, cylinder.surface.Get(), surface);
        return *found;
      }
    }

    if (flags.m_bCone) {
      st_Fit cone = st_Run<MhExtractCone>(tolerance, outlierRatio, maxDistance, points, maxError, outlierError);
      if (cone.result && cone.found) {
        bool passing = false;
        if (const long code = st_IsConicPassingPole(tolerances, mesh, cone.surface.Get(), &passing)) {
          kLog.FailedWith(code, "st_IsConicPassingPole");
          return false;
        }
        if (passing && !flags.m_bAllowConePole) return false;
        *found = st_HandTrimmed(axisTolerance, zero, mesh, vertices, cone.surface.Get(), surface,
                                passing ? polePoints : nullptr);
        return *found;
      }
    }

    if (flags.m_bSphere) {
      st_Fit sphere = st_Run<MhExtractSphere>(tolerance, outlierRatio, maxDistance, points, maxError, outlierError);
      if (sphere.result && sphere.found) {
        bool passing = false;
        tbx::TbmAutoNfSurfPtr turned, banded;
        if (const long code = st_RotateSphereSurface(tolerances, mesh, sphere.surface.Get(), &passing, turned.Out())) {
          kLog.FailedWith(code, "st_RotateSphereSurface");
          return false;
        }
        if (passing) return false;
        if (const long code = st_TrimSphereHeight(tolerances, mesh, turned.Get(), banded.Out())) {
          kLog.FailedWith(code, "st_TrimSphereHeight");
          return false;
        }
        *found = st_HandTrimmed(axisTolerance, zero, mesh, vertices, banded.Get(), surface);
        return *found;
      }
    }

    if (flags.m_bSwept) {
      bool swept = false;
      tbx::TbmAutoNfSurfPtr sweptSurface;
      if (!CreateSweptNbfFromTriangles(tolerances, mesh, tolerance, &swept, sweptSurface.Out(), maxError,
                                       outlierError)) {
        kLog.Failed("CreateSweptNbfFromTriangles");
        return false;
      }
      if (swept) {
        *found = true;
        *surface = sweptSurface.Detach();
      }
    }
    return true;
  });
}

bool RvCreateAnalyticSurface::CreateSweptNbfFromTriangles(const double* /*tolerances*/, tbx::TbmTriangleSet* mesh,
                                                          double tolerance, bool* found, _nf_surf** surface,
                                                          double* maxError, double* outlierError) {
  return kLog.Guarded("RvCreateAnalyticSurface::CreateSweptNbfFromTriangles", false, [&] {
    if (!kLog.Assert(found != nullptr && surface != nullptr)) return false;
    *found = false;
    *surface = nullptr;
    constexpr double kLargestErrorRatio = 0.15;
    MhExtractSweptSurface swept(tolerance, kLargestErrorRatio, mesh);
    MhExtractSweptSurface::SetDebugLogDir(mhns::DebugFileOpen::GetDebugLogDir().c_str());
    MhExtractSweptSurface::Type type{};
    tbx::TbmAutoNfSurfPtr local;
    if (const std::int32_t code = swept.Extract(found, &type, local.Out(), maxError, outlierError)) {
      kLog.FailedWith(code, "zSwept.Extract");
      return false;
    }
    if (*found) *surface = local.Detach();
    return true;
  });
}
