#include "reverse/iga_sweep/Sweep.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga_sweep/Rails.h"
#include "vector/vm.h"

namespace mhns {
namespace {

constexpr LogSource kLog("reverse/IgaVolumeNurbsUtil");
constexpr const char* kFunction = "IgaVolumeNurbsUtil::CreateSweptVolumeNurbs";

/// Every volume is cubic in all three directions.
constexpr int kOrder = 4;

using RailPiece = std::vector<RailSegment>;

/// The control net of one volume, four doubles a point with u running fastest, then v, then w.
struct VolumeControlGrid {
  VolumeControlGrid(int countU, int countV, int countW)
      : nu(countU), nv(countV), nw(countW), coordinates(4 * static_cast<std::size_t>(nu) * nv * nw, 0.0) {}

  /// Writes the column of control points along w at (i, j), with weight 1.
  void SetControlPoints(int i, int j, const std::vector<Vec3>& column) {
    const bool inU = kLog.Assert(i >= 0 && i < nu);
    const bool inV = kLog.Assert(j >= 0 && j < nv);
    const bool whole = kLog.Assert(static_cast<int>(column.size()) == nw);
    if (!inU || !inV || !whole) return;
    for (int k = 0; k < nw; ++k) {
      double* point = &coordinates[4 * ((static_cast<std::size_t>(k) * nv + j) * nu + i)];
      column[k].CopyTo(point);
      point[3] = 1.0;
    }
  }

  int nu, nv, nw;
  std::vector<double> coordinates;
};

long CreateVolumeNurbs(const VolumeControlGrid& grid, _nv_volume** volume) {
  std::vector<double> knotsU, knotsV, knotsW;
  st_CreateUniformKnots(grid.nu, &knotsU);
  st_CreateUniformKnots(grid.nv, &knotsV);
  st_CreateUniformKnots(grid.nw, &knotsW);
  return nvStNURB(kOrder, kOrder, kOrder, grid.nu, grid.nv, grid.nw, grid.coordinates.data(), knotsU.data(),
                  knotsV.data(), knotsW.data(), volume);
}

/// The cubic Bezier segment from p0 along a to p1 along b whose speed is the same at its start, its middle and its
/// end. That speed s solves (16 - |a + b|^2) s^2 + 12 (d . (a + b)) s - 36 |d|^2 = 0 with d = p1 - p0.
long st_CalcCtrlPntsFromTwoPassPnts(const double* tolerances, const Vec3& p0, const Vec3& p1, const Vec3& a,
                                    const Vec3& b, std::vector<Vec3>* controlPoints) {
  const Vec3 chord = p1 - p0;
  const Vec3 sum = a + b;
  const double coefficients[4] = {0.0, 16.0 - Dot(sum, sum), 12.0 * Dot(chord, sum), -36.0 * Dot(chord, chord)};
  int rootCount = 0;
  double roots[3] = {-1.0, -1.0, -1.0};
  if (vmSolEqu3(tolerances[1], coefficients, &rootCount, roots) != 0) return 1;
  if (rootCount != 2) return 2;
  double speed = -1.0;
  for (int i = 0; i < 2 && speed < 0.0; ++i) {
    if (roots[i] > tolerances[1]) speed = roots[i];
  }
  if (speed < 0.0) return 3;
  controlPoints->insert(controlPoints->end(), {p0, p0 + (speed / 3.0) * a, p1 - (speed / 3.0) * b, p1});
  return 0;
}

/// The segment count of a length: the nearest whole number of segment lengths, and at least one. 0 when the ratio is
/// no number or past the range of a count, as for a segment length of zero.
int st_SegmentCountOf(double length, double segmentLength) {
  const double ratio = length / segmentLength;
  if (std::isnan(ratio) || ratio >= std::numeric_limits<int>::max()) return 0;
  if (ratio < 1.0) return 1;
  double remainder = 0.0;
  return static_cast<int>(g_RoundToNearestInteger(ratio, &remainder));
}

/// A copy of the edge's curve that runs the way the chain uses the edge.
tbx::TbmAutoNwCurvPtr st_DirectedCurve(const ZarEdgeDir& edge) {
  _nw_curv* geometry = nullptr;
  if (yx_GetEdgeGeometryPtr(edge.GetEdge(), &geometry) != 0 || geometry == nullptr)
    throw tbx::TbuRuntimeError("yx_GetEdgeGeometryPtr");
  tbx::TbmAutoNwCurvPtr copy;
  if (edge.m_dir == YX_DIR_FORWARD) {
    if (nwCpyNbs(geometry, copy.Out()) != 0) throw tbx::TbuRuntimeError("nwCpyNbs");
  } else if (nwRevNbs(geometry, copy.Out()) != 0) {
    throw tbx::TbuRuntimeError("nwRevNbs");
  }
  return copy;
}

double st_NearestDistance(const Vec3& point, const std::vector<Vec3>& candidates) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const Vec3& candidate : candidates) nearest = std::min(nearest, Distance(candidate, point));
  return nearest;
}

Vec3 st_PointOf(const _YX_VERTEX* vertex) {
  Vec3 point;
  if (yx_GetVertexGeometry(vertex, point) != 0) throw tbx::TbuRuntimeError("yx_GetVertexGeometry");
  return point;
}

}  // namespace

void st_CreateUniformKnots(int count, std::vector<double>* knots) {
  knots->assign(static_cast<std::size_t>(std::max(count, 0) + kOrder), 0.0);
  for (int i = count; i < count + kOrder; ++i) (*knots)[i] = 1.0;
  for (int j = 1; j <= count - kOrder; ++j) (*knots)[3 + j] = static_cast<double>(j) / (count - 3);
}

long st_CalcCtrlPntsFromPassPnts(const double* tolerances, const std::vector<Vec3>& passPoints, const Vec3& startDir,
                                 const Vec3& endDir, std::vector<Vec3>* controlPoints) {
  const long count = static_cast<long>(passPoints.size());
  if (count == 2) {
    return st_CalcCtrlPntsFromTwoPassPnts(tolerances, passPoints[0], passPoints[1], startDir, endDir, controlPoints)
               ? 1
               : 0;
  }
  std::vector<double> parameters(passPoints.size());
  for (long i = 0; i < count; ++i) parameters[i] = static_cast<double>(i) / static_cast<double>(count - 1);
  Vec3 startTangent, endTangent;
  if (gm_CalcBesselTangentsFromPassingPoints(count, passPoints.data(), parameters.data(), startTangent, endTangent))
    return 2;
  // The directions are the rail's; only the speeds come from the points.
  const Vec3 startDerivative = Length(startTangent) * startDir;
  const Vec3 endDerivative = Length(endTangent) * endDir;
  tbx::TbmAutoNwCurvPtr curve;
  if (ZarGeomUtil::mcCrNbCv(tolerances, count, passPoints.data(), parameters.data(), startDerivative, endDerivative,
                            curve.Out()) != 0)
    return 11;
  std::vector<double> homogeneous(4 * static_cast<std::size_t>(count + 2));
  int controlCount = 0;
  if (nwGetInt(curve.Get(), nullptr, &controlCount) != 0 || controlCount != count + 2 ||
      nwGetDbl(curve.Get(), homogeneous.data(), nullptr) != 0)
    return 12;
  for (int i = 0; i < controlCount; ++i) controlPoints->push_back(Vec3::From(&homogeneous[4 * i]));
  return 0;
}

long st_CreateSweptVolumeNurbs(double segmentLength, bool useRailKnots, bool joinRailEdges,
                               const std::vector<_YX_FACE*>& baseFaces, const std::vector<_YX_EDGE*>& railEdges,
                               std::vector<_nv_volume*>* volumes, long debugLevel, const std::string& debugDir) {
  return kLog.Guarded(kFunction, kUnexpectedException, [&]() -> long {
    // A failed step is logged with the callee's own result and answers with the step's code.
    const auto fail = [](long code, long calleeResult, const char* message, int line = __builtin_LINE()) {
      kLog.Clear(MH_LOG_ERROR, kFunction, calleeResult, message, line);
      return code;
    };
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    const bool dumping = debugLevel > 1 && !debugDir.empty();

    if (dumping) {
      std::vector<void*> entities(baseFaces.begin(), baseFaces.end());
      entities.insert(entities.end(), railEdges.begin(), railEdges.end());
      g_WriteEntitiesToWnfForDebug(static_cast<long>(entities.size()), entities.data(),
                                   Format("%s/input.wnf", debugDir.c_str()).c_str());
    }

    // Segment counts of the rail edges, by kernel index; only the per-edge pieces use them.
    std::map<long, int> segmentCounts;
    for (_YX_EDGE* edge : railEdges) {
      _YX_CURVE* curve = nullptr;
      double length = 0.0;
      long result = yx_GetEdgeCurve(edge, &curve);
      if (result == 0) result = yx_clcvln(curve, &length);
      if (result != 0) return fail(6, result, "yx_clcvln");
      long index = -1;
      yx_getidx(edge, &index);
      int count = 0;
      if (!useRailKnots) {
        count = st_SegmentCountOf(length, segmentLength);
      } else {
        _nw_curv* geometry = nullptr;
        long knotCount = 0;
        if (yx_GetEdgeGeometryPtr(edge, &geometry) == 0 && geometry != nullptr)
          gm_GetNbcKnots(tolerances[1], geometry, &knotCount, nullptr);
        count = static_cast<int>(knotCount - 1);
      }
      segmentCounts[index] = count;
    }

    // The rail as one chain, running away from the base faces.
    std::vector<ZarEdgeSequence> chains;
    if (const long result = st_CreateEdgeSequenceFromEdges(tolerances, railEdges, &chains))
      return fail(7, result, "st_CreateEdgeSequenceFromEdges");
    if (chains.size() != 1) return fail(8, 0, "vzEdgeSeq.size() != 1");
    ZarEdgeSequence& rail = chains.front();

    std::set<_YX_VERTEX*, HandleLess> faceVertexSet;
    for (_YX_FACE* face : baseFaces) {
      KernelArray<_YX_EDGE*> edges;
      if (const long result = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()))
        return fail(9, result, "yx_CollectAllEdgeInFaces");
      for (_YX_EDGE* edge : edges) {
        _YX_VERTEX* start = nullptr;
        _YX_VERTEX* end = nullptr;
        if (const long result = yx_GetEdgeVertices(edge, &start, &end)) return fail(10, result, "yx_GetEdgeVertices");
        if (start) faceVertexSet.insert(start);
        if (end) faceVertexSet.insert(end);
      }
    }
    std::vector<Vec3> facePoints;
    for (const _YX_VERTEX* vertex : faceVertexSet) facePoints.push_back(st_PointOf(vertex));
    const double startDistance = st_NearestDistance(st_PointOf(rail.GetStartVertex()), facePoints);
    const double endDistance = st_NearestDistance(st_PointOf(rail.GetEndVertex()), facePoints);
    if (startDistance > endDistance) rail.Reverse();

    // The rail pieces: one per edge, or one for the curve of all edges joined.
    std::vector<RailPiece> pieces;
    if (!joinRailEdges) {
      for (const ZarEdgeDir& edge : rail) {
        const tbx::TbmAutoNwCurvPtr curve = st_DirectedCurve(edge);
        long index = -1;
        yx_getidx(edge.GetEdge(), &index);
        const int count = segmentCounts[index];
        RailPiece segments;
        // A curve whose knots give no segment cannot carry a volume.
        const long result = count < 1 ? 12 : st_GetRailEdgeFromCurve(tolerances, curve.Get(), count, &segments);
        if (result != 0) return fail(11, result, "st_GetRailEdgeFromCurve");
        pieces.push_back(std::move(segments));
      }
    } else {
      tbx::TbmAutoNwCurvPtr joined;
      for (const ZarEdgeDir& edge : rail) {
        tbx::TbmAutoNwCurvPtr curve = st_DirectedCurve(edge);
        if (!joined) {
          joined = std::move(curve);
          continue;
        }
        tbx::TbmAutoNwCurvPtr longer;
        if (const long result = gm_ForceToConnect2Nbs(tolerances, joined.Get(), curve.Get(), longer.Out()))
          return fail(20, result, "gm_ForceToConnect2Nbs");
        joined = std::move(longer);
      }
      int isShort = 0;
      const int exact = 1;
      double length = 0.0;
      if (const long result =
              gm_IsShortCurve(tolerances, tolerances[0], joined.Get(), 1, 0.0, 1.0, &isShort, &length, &exact))
        return fail(21, result, "gm_IsShortCurve");
      RailPiece segments;
      const int count = st_SegmentCountOf(length, segmentLength);
      const long result = count < 1 ? 12 : st_GetRailEdgeFromCurve(tolerances, joined.Get(), count, &segments);
      if (result != 0) return fail(11, result, "st_GetRailEdgeFromCurve");
      pieces.push_back(std::move(segments));
    }
    const Vec3 railStartTangent = Vec3::From(pieces.front().front().start.tangent.data());

    // The volumes, face after face and piece after piece.
    std::vector<tbx::TbmAutoNvVolumePtr> made;
    for (_YX_FACE* face : baseFaces) {
      _nf_surf* surface = nullptr;
      if (const long result = yx_GetFaceSurfGeometryPtr(face, &surface))
        return fail(21, result, "yx_GetFaceSurfGeometryPtr");
      const double middle[2] = {0.5, 0.5};
      Vec3 normal;
      if (const long result = gm_GetVectorsOnSrf(tolerances, surface, middle, nullptr, nullptr, nullptr, normal))
        return fail(22, result, "gm_GetVectorsOnSrf");
      // The base's normal must not point against the sweep, or the volume would be left-handed.
      tbx::TbmAutoNfSurfPtr base;
      if (Dot(normal, railStartTangent) < 0.0) {
        if (const long result = gm_TurnNbf(0, surface, base.Out())) return fail(23, result, "gm_TurnNbf");
      } else if (const long result = nfCpyNbf(surface, base.Out())) {
        return fail(24, result, "nfCpyNbf");
      }
      int nu = 0, nv = 0;
      if (const long result = nfGetInt(base.Get(), nullptr, nullptr, &nu, &nv, nullptr, nullptr))
        return fail(25, result, "nfGetInt");

      std::vector<VolumeControlGrid> grids;
      for (const RailPiece& piece : pieces) grids.emplace_back(nu, nv, static_cast<int>(piece.size()) + 3);
      for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
          Vec3 current;
          if (const long result = yc_GetNbfCptOrd(tolerances[1], base.Get(), i, j, current))
            return fail(31, result, "yc_GetNbfCptOrd");
          // Each piece goes on from where the point ended on the one before.
          for (std::size_t p = 0; p < pieces.size(); ++p) {
            std::vector<Vec3> passPoints = {current};
            for (const RailSegment& segment : pieces[p]) {
              st_TransformPoint(segment, current.data(), current.data());
              passPoints.push_back(current);
            }
            const Vec3 startTangent = Vec3::From(pieces[p].front().start.tangent.data());
            const Vec3 endTangent = Vec3::From(pieces[p].back().end.tangent.data());
            std::vector<Vec3> column;
            if (const long result =
                    st_CalcCtrlPntsFromPassPnts(tolerances, passPoints, startTangent, endTangent, &column))
              return fail(32, result, "st_CalcCtrlPntsFromPassPnts");
            grids[p].SetControlPoints(i, j, column);
          }
        }
      }
      for (const VolumeControlGrid& grid : grids) {
        tbx::TbmAutoNvVolumePtr volume;
        if (const long result = CreateVolumeNurbs(grid, volume.Out())) return fail(40, result, "CreateVolumeNurbs");
        made.push_back(std::move(volume));
      }
    }

    if (dumping) {
      for (std::size_t k = 0; k < made.size(); ++k) {
        const std::string path = Format("%s/vol_%ld.nbv", debugDir.c_str(), static_cast<long>(k));
        if (const long result = nvDbgNbv(path.c_str(), made[k].Get()))
          kLog.Clear(MH_LOG_ERROR, kFunction, result, "nvDbgNbv");
      }
    }

    std::vector<_nv_volume*> result;
    result.reserve(made.size());
    for (tbx::TbmAutoNvVolumePtr& volume : made) result.push_back(volume.Detach());
    *volumes = std::move(result);
    return 0L;
  });
}

}  // namespace mhns

long IgaVolumeNurbsUtil::CreateSweptVolumeNurbs(double segmentLength, bool useRailKnots, bool joinRailEdges,
                                                const std::vector<_YX_FACE*>& baseFaces,
                                                const std::vector<_YX_EDGE*>& railEdges,
                                                std::vector<_nv_volume*>* volumes, long debugLevel,
                                                const std::string& debugDir) {
  return mhns::st_CreateSweptVolumeNurbs(segmentLength, useRailKnots, joinRailEdges, baseFaces, railEdges, volumes,
                                         debugLevel, debugDir);
}
