// The filling of one closed loop of kernel edges, such as a vertex blend: the mesh it follows, its division into
// loops of three or four sides, a tangent filling face for each, and the recovery of those that got none.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "mh_util/MhVector.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhDividedPolygon.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/RvCreateFillingFaces.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/ZarAutoNewElementDeleter.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarTempElementGroup.h"
#include "reverse/filling/LoopFaces.h"
#include "reverse/filling/ScanSurface.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");
constexpr const char* kFunction = "RvCreateFillingFaces::CreateLoopFillingFaces";
/// What the filling gives when the job is cancelled, as the filling of a region does.
constexpr long kCancelled = -1;

/// Corners of sides turn by more than this, in degrees; the layout keeps joints that turn by as much.
constexpr double kCornerDegrees = 7.5;
/// A loop with fewer corners is not worth a cross-field layout.
constexpr long kLeastCornersToSubdivide = 5;
/// The implicit surface's polygon is cut out with at most this many vertices.
constexpr long kCutVertexLimit = 10000;
/// Far points count down to this share of the farthest one's distance.
constexpr double kFarPointShare = 0.1;
/// A polygon vertex farther than this many mean edge lengths from the mesh's box shows a runaway surface.
constexpr double kStrayEdgeLengths = 10.0;
/// A polygon stands for the mesh where it keeps within this many mean edge lengths of it: on scans of the corpus parts
/// the polygons kept within 0.73 of their meshes, and with noise within 0.96 but for two: one laid over a chamfered end
/// of a shaft from too few points cut its corners by 2.9, and one of a corner of a free-form top strayed by 1.3.
constexpr double kNearMeshEdgeLengths = 1.0;
/// How far round a place the scan is fitted to follow it, in mean edge lengths of the scan.
constexpr double kScanReachEdgeLengths = 4.0;
/// The element kind of edges for the body's largest index.
constexpr long kEdgeKind = 2;

/// Points along each edge of a loop, for the fillets' axes at a rounded corner.
constexpr int kEdgeSamples = 16;

void st_Report(long code, const char* what) { kLog.Clear(MH_LOG_WARNING, kFunction, code, what); }

using SidePoints = std::vector<std::vector<Vec3>>;

/// Points along the curve of each edge of the loop, ends included; an edge whose curve cannot be read gives none.
SidePoints st_SampleLoopEdges(const double* tolerances, const ZarEdgeSequence& loop) {
  SidePoints sides;
  for (const ZarEdgeDir& directed : loop) {
    _nw_curv* curve = nullptr;
    double start = 0.0, end = 1.0;
    if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve) != 0 || !curve) continue;
    if (gm_GetCurveParamRange(curve, &start, &end) != 0) continue;
    std::vector<Vec3> points;
    for (int k = 0; k <= kEdgeSamples; ++k) {
      Vec3 point;
      if (nwGtPtVc(tolerances, 0, start + (end - start) * k / kEdgeSamples, curve, point) == 0) points.push_back(point);
    }
    sides.push_back(std::move(points));
  }
  return sides;
}

}  // namespace

long st_DeleteNewIsolatedEdges(_YX_BODY* body, long maxIndex) {
  KernelArray<_YX_EDGE*> isolated;
  if (yx_CollectIsolateEdgeInBody(body, isolated.countOut(), isolated.out()) != 0) return 1L;
  std::vector<_YX_EDGE*> doomed;
  for (_YX_EDGE* edge : isolated) {
    long index = 0;
    if (yx_getidx(edge, &index) != 0) return 2L;
    if (index > maxIndex) doomed.push_back(edge);
  }
  for (_YX_EDGE* edge : doomed) yx_dlegal(edge);
  return 0L;
}

std::vector<std::pair<Vec3, Vec3>> st_CollectFarPointConstraints(tbx::TbmTriangleSet* mesh,
                                                                 const std::multimap<double, long long>& farPoints,
                                                                 double share, const char* function) {
  std::vector<std::pair<Vec3, Vec3>> constraints;
  if (farPoints.empty()) return constraints;
  const double threshold = share * farPoints.rbegin()->first;
  for (auto it = farPoints.rbegin(); it != farPoints.rend() && it->first >= threshold; ++it) {
    const MhwVertexP vertex(mesh, it->second);
    Vec3 point, normal;
    if (!vertex.GetPoint(point.data())) {
      kLog.Clear(MH_LOG_WARNING, function, 0, "GetPoint");
      continue;
    }
    if (!vertex.CalcNormal(normal.data(), true)) {
      kLog.Clear(MH_LOG_WARNING, function, 0, "GetVertexPoint");
      continue;
    }
    constraints.emplace_back(point, normal);
  }
  return constraints;
}

bool st_StaysNearMesh(tbx::TbmTriangleSet* mesh, tbx::TbmTriangleSet* polygon, const char* function) {
  double box[6] = {std::numeric_limits<double>::infinity(),  std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity(),  -std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const int vertex : mesh->Vertices()) {
    double point[3];
    if (mesh->GetVertexCoord(vertex, point)) mhns::g_ExtendBoundingBox3D(box, point);
  }
  double meanEdge = 1.0;
  if (const long code = mhns::g_CalcMeanEdgeLength(mesh, &meanEdge)) {
    kLog.Clear(MH_LOG_WARNING, function, code, "g_CalcMeanEdgeLength");
  }
  for (const int vertex : polygon->Vertices()) {
    Vec3 point;
    polygon->GetVertexCoord(vertex, point.data());
    double distance = 0.0;
    if (gm_CalcDistPointBox(point, box, &distance, nullptr) != 0) continue;
    if (distance > kStrayEdgeLengths * meanEdge) return kLog.Failed("Bad implicit surface");
  }
  // The box passes a polygon that cuts across the mesh inside it, so each vertex is also held to the mesh itself.
  MhwNearestPointFinder finder;
  finder.SetTarget(mesh);
  for (const int vertex : polygon->Vertices()) {
    Vec3 point;
    polygon->GetVertexCoord(vertex, point.data());
    MhwPolygonPoint nearest;
    double distance = 0.0;
    if (!finder.FindNearestPoint(0.0, point, nearest, &distance)) continue;
    if (distance > kNearMeshEdgeLengths * meanEdge) return kLog.Failed("Bad implicit surface");
  }
  return true;
}

}  // namespace mhns::filling

using namespace mhns::filling;

namespace mhns {

namespace {

/// The loop's edge curves made ready: normalised to [0, 1], and cleared of small segments unless short as a whole.
/// @return 0 with the body; 10 or 11 as the entry point answers.
long st_PrepareLoopCurves(const double* tolerances, const ZarEdgeSequence& loop, _YX_BODY** body) {
  long lastCode = 0;
  for (const ZarEdgeDir& directed : loop) {
    _YX_EDGE* edge = directed.GetEdge();
    if (!*body) lastCode = yx_GetElementBody(edge, body);
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve))
      return kLog.FailedWith(code, "yx_GetEdgeGeometryPtr"), 10L;
    if (const long code = yx_NormalizeCurve(curve)) return kLog.FailedWith(code, "yx_NormalizeCurve"), 11L;
    int isShort = 0;
    if (const long code = nwIsShortCurve(tolerances, tolerances[2], curve, 1, 0.0, 1.0, &isShort, nullptr, nullptr)) {
      st_Report(code, "nwIsShortCurve");
      isShort = 0;
    }
    if (!isShort) {
      if (const long code = yx_RemoveSmallSegment(tolerances, edge)) st_Report(code, "yx_RemoveSmallSegment");
    }
  }
  if (!*body) return kLog.FailedWith(lastCode, "pzBody == NULL"), 10L;
  return 0L;
}

/// The faces beside the loop, those to join tangentially and the others.
/// @return 0; 21 when the faces of an edge cannot be read.
long st_CollectNeighbourFaces(const ZarEdgeSequence& loop, const std::vector<_YX_EDGE*>& notG1Edges,
                              std::vector<_YX_FACE*>& g1Faces, std::vector<_YX_FACE*>& otherFaces) {
  for (const ZarEdgeDir& directed : loop) {
    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetEdgeAllFace(directed.GetEdge(), faces.countOut(), faces.out())) {
      return kLog.FailedWith(code, "yx_GetEdgeAllFace"), 21L;
    }
    if (faces.size() >= 2) {
      kLog.Failed("nFace >= 2");
      continue;
    }
    const bool notG1 = std::find(notG1Edges.begin(), notG1Edges.end(), directed.GetEdge()) != notG1Edges.end();
    for (_YX_FACE* face : faces) (notG1 ? otherFaces : g1Faces).push_back(face);
  }
  return 0L;
}

void st_DumpLoop(const RvDebugLog& debugLog, const std::string& name, const ZarEdgeSequence& loop,
                 const std::vector<_YX_EDGE*>& notG1Edges, const std::vector<_YX_FACE*>& g1Faces,
                 const std::vector<_YX_FACE*>& otherFaces) {
  std::vector<void*> entities(g1Faces.begin(), g1Faces.end());
  entities.insert(entities.end(), otherFaces.begin(), otherFaces.end());
  const std::vector<_YX_EDGE*> edges = loop.EdgeHandles();
  entities.insert(entities.end(), edges.begin(), edges.end());
  _YX_ATTR* group = nullptr;
  if (yx_CreateBodyGroup(static_cast<long>(edges.size()), edges.data(), "BoundaryEdge", &group) == 0) {
    entities.push_back(group);
  }
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (!loop.IsEmpty()) {
    const ZarEdgeDir first = loop.GetDirectedEdge(0);
    yx_GetEdgeVertices(first.GetEdge(), &start, &end);
    _YX_VERTEX* startVertex = first.m_dir == YX_DIR_FORWARD ? start : end;
    if (yx_CreateBodyGroup(1, &startVertex, "StartVertex", &group) == 0) entities.push_back(group);
  }
  if (!notG1Edges.empty() &&
      yx_CreateBodyGroup(static_cast<long>(notG1Edges.size()), notG1Edges.data(), "NotG1Edge", &group) == 0) {
    entities.push_back(group);
  }
  if (entities.empty()) return;
  g_WriteEntitiesToWnfForDebug(static_cast<long>(entities.size()), entities.data(),
                               debugLog.MakeFilePath("vb" + name + ".wnf").c_str());
}

}  // namespace

long RvCreateFillingFaces::CreateLoopFillingFaces(const double* tolerances, double loopGap, const RvDebugLog& debugLog,
                                                  const std::string& name, ZarEdgeSequence loop,
                                                  tbx::TbmTriangleSet* mesh, const std::vector<_YX_EDGE*>& notG1Edges,
                                                  bool subdivide, const MhwReverseInternalSettings& settings,
                                                  std::vector<_YX_FACE*>* faces, unsigned long long* failed,
                                                  unsigned long long* recovered, bool* implicitUsed,
                                                  bool* subdivisionError, double scanError) {
  if (implicitUsed) *implicitUsed = false;
  if (subdivisionError) *subdivisionError = false;
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    if (!mesh) return kLog.Failed("pWDMT is NULL"), 3L;

    // Test input.
    if (debugLog.IsEnableDebugInput()) {
      MhwMt2Obj(mesh).Write(debugLog.MakeFilePath("vb" + name + ".obj").c_str(), false);
      if (const long code = MhwBaseSurfaceTestUtil::WriteFillingFacesInputData(
              debugLog.MakeFilePath("vb" + name + "_filling_faces.txt"), -1.0, loopGap)) {
        st_Report(code, "MhwBaseSurfaceTestUtil::WriteFillingFacesInputData");
      }
    }
    const bool recoverByOwnCurves =
        settings.GetBoolOption(MhwReverseInternalSettings::RECOVER_VB_BY_RECT_SURFACE_FROM_LOOP);
    const double cellSizeCoefficient =
        settings.GetDoubleOption(MhwReverseInternalSettings::VB_POLYGONIZER_CELL_SIZE_COEF);

    _YX_BODY* body = nullptr;
    if (const long code = st_PrepareLoopCurves(tolerances, loop, &body)) return code;
    std::vector<_YX_FACE*> g1Faces, otherFaces;
    if (const long code = st_CollectNeighbourFaces(loop, notG1Edges, g1Faces, otherFaces)) return code;
    // Elements made from here on have larger indices.
    long maxEdgeIndex = 0;
    if (yx_GetBodyMaxElementIndex(body, kEdgeKind, &maxEdgeIndex) != 0) maxEdgeIndex = 0;

    kLog.Info(("Writing debug information(" + name + ")").c_str());
    double tol0 = 0.01;
    yx_GetTolByIndex(0, &tol0);
    if (debugLog.IsEnableDebugInput()) st_DumpLoop(debugLog, name, loop, notG1Edges, g1Faces, otherFaces);

    // The implicit surface, fitted to the loop, its faces and the mesh's far points.
    std::multimap<double, long long> farPoints;
    if (const long code = st_CollectPointsFarFromFreeEdge(tol0, mesh, &farPoints)) {
      st_Report(code, "st_CollectPointsFarFromFreeEdge");
      farPoints.clear();
    }
    const std::vector<std::pair<Vec3, Vec3>> constraints =
        st_CollectFarPointConstraints(mesh, farPoints, kFarPointShare, kFunction);
    kLog.Info("Start preparing implicit surface");
    VariationalRBF rbf;
    RvAutoDeletePtr<tbx::TbmTriangleSet> polygonised(new tbx::TbmTriangleSet());
    bool haveImplicit = true;
    if (const long code = ZarGeomUtil::CreateImplicitSurfaceFromLoop(
            tolerances, tol0, cellSizeCoefficient, name, {loop}, g1Faces, constraints, rbf, polygonised.get())) {
      kLog.FailedWith(code, "CreateImplicitSurfaceFromLoop");
      haveImplicit = false;
    }
    RvAutoDeletePtr<tbx::TbmTriangleSet> working;
    double cutGap = -1.0;
    if (haveImplicit) {
      MhwNearestPointFinder finder;
      finder.SetTarget(polygonised.get());
      if (debugLog.IsEnableDetailInfo()) {
        MhwMt2Obj(polygonised.get()).Write(debugLog.MakeFilePath("vb_is_raw" + name + ".obj").c_str(), false);
      }
      tbx::TbmTriangleSet* cut = nullptr;
      const long code = g_PrepareDividedPolygonFromZarEdgeSequence(tolerances, loop, finder, polygonised.get(),
                                                                   kCutVertexLimit, false, &cut, &cutGap);
      RvAutoDeletePtr<tbx::TbmTriangleSet> cutMesh(cut);
      if (code != 0 || !cutMesh) {
        kLog.FailedWith(code, "g_PrepareDividedPolygonFromZarEdgeSequence");
      } else {
        RvPolygonUtil::RepairShortEdge(10.0 * tolerances[0], cutMesh.get());
        if (st_StaysNearMesh(mesh, cutMesh.get(), kFunction)) working = std::move(cutMesh);
      }
    }
    const bool useImplicit = static_cast<bool>(working);
    // The layout and the division run on the implicit surface's polygon, but what the new edges and the faces' insides
    // are pulled onto follows the scan: the interpolant through the loop and its far points alone comes out flatter
    // than the scan (on the corner spheres of a box, its radii there were 1.10 to 1.18 times theirs).
    double meanEdge = 1.0;
    if (useImplicit) {
      if (const long code = g_CalcMeanEdgeLength(mesh, &meanEdge)) st_Report(code, "g_CalcMeanEdgeLength");
    }
    const ScanFollowingSurface scanSurface(useImplicit ? mesh : nullptr, kScanReachEdgeLengths * meanEdge,
                                           useImplicit ? st_SampleLoopEdges(tolerances, loop) : SidePoints{},
                                           scanError);
    const MhImplicitSurface* implicit = useImplicit ? static_cast<const MhImplicitSurface*>(&scanSurface) : nullptr;
    const double gapForLayout = useImplicit ? cutGap : (loopGap > tolerances[0] ? loopGap : -1.0);
    if (implicitUsed) *implicitUsed = useImplicit;

    if (!working) {
      tbx::TbmTriangleSet* copy = nullptr;
      std::map<int, int> triangleMap, vertexMap;
      if (const long code = g_CopyMultiTriangle(mesh, &copy, triangleMap, vertexMap)) {
        delete copy;
        return kLog.FailedWith(code, "g_CopyMultiTriangle"), 10L;
      }
      working.reset(copy);
      kLog.Info("Using original polygons.");
    } else {
      kLog.Info("Using implicit surface.");
    }

    // One rough surface through all vertices of the working mesh, the reference of the division.
    std::vector<Vec3> points, normals;
    {
      const MhwMultiTriangle wrapped(working.get());
      for (const MhwVertexP vertex : wrapped.vertices()) {
        Vec3 point, normal;
        vertex.GetPoint(point.data());
        vertex.GetNormal(normal.data(), false);
        points.push_back(point);
        normals.push_back(normal);
      }
    }
    tbx::TbmAutoNfSurfPtr rough;
    std::vector<double> distances(points.size(), 0.0), parameters(2 * points.size(), 0.0);
    if (const long code = yx_CalcSurfaceFromPoints(static_cast<long>(points.size()), points.data(), normals.data(),
                                                   rough.Out(), distances.data(), parameters.data())) {
      return st_Report(code, "yx_CalcSurfaceFromPoints"), 31L;
    }
    if (useImplicit && debugLog.IsEnableDetailInfo()) {
      MhwMt2Obj(working.get()).Write(debugLog.MakeFilePath("vbi" + name + ".obj").c_str(), false);
    }

    _YX_SHELL* shell = ZarGeomUtil::GetZarShellFromEdges(loop.EdgeHandles());
    MhwNearestPointFinder finder;
    finder.SetTarget(working.get());
    const ZarAutoNewElementDeleter<ZarAutoUnknownIsoEdgeDeleterPolicy> dropUnusedEdges;

    // The loops to divide: the cells of a cross-field layout, or the loop itself.
    std::vector<ZarEdgeSequence> loopsToDivide;
    if (!subdivide) {
      loopsToDivide.push_back(loop);
    } else {
      const TempZarEdgeSequence marked(loop);
      std::vector<std::vector<ZarEdgeSequence>> cells;
      const long code = SubdivideByOptimizedCrossField(debugLog, kCornerDegrees, kLeastCornersToSubdivide, gapForLayout,
                                                       settings, {loop}, working.get(), finder, cells, nullptr);
      // The layout stops for a cancel with a code of its own; filling the loop whole instead would only hold it up.
      if (mhns::Cancelled()) return kCancelled;
      if (code == 0) {
        for (const std::vector<ZarEdgeSequence>& cell : cells) {
          if (cell.size() != 1) return kLog.Failed("vvzLoopNew[i].size() != 1"), 32L;
          loopsToDivide.push_back(cell[0]);
        }
        if (useImplicit) {
          if (const long projection = st_ProjectInnerEdgeOntoImplicitSrf(tolerances, loopsToDivide, implicit)) {
            kLog.FailedWith(projection, "st_ProjectInnerEdgeOntoImplicitSrf");
          }
        }
      } else {
        if (code > 0) {
          if (subdivisionError) *subdivisionError = true;
          kLog.FailedWith(code, "SubdivideByOptimizedCrossField");
        }
        std::vector<ZarEdgeSequence> modified;
        marked.Get(&modified);
        if (modified.size() != 1) return kLog.Failed("vzLoopModified.size() != 1"), 31L;
        if (!modified[0].IsClosed()) return kLog.Failed("!vzLoopModified[0].IsClosed()"), 32L;
        loopsToDivide.push_back(modified[0]);
      }
    }
    if (debugLog.IsEnableDetailInfo()) {
      ZarEdgeSequence::WriteSequencesToWnf(debugLog.MakeFilePath("VertexBlend_AfterSeg" + name + ".wnf").c_str(),
                                           loopsToDivide);
    }

    // Division into loops of three or four sides. A loop that gives none stays whole and counts as failed, so that
    // the recovery passes see it and the hole never goes unreported.
    VertexNormalMap vertexNormals;
    st_EdgeCurveMap edgeNormals;
    std::vector<ZarEdgeSequence> subLoops;
    std::vector<long> failedLoops;
    std::vector<ZarEdgeSequence> undivided;
    for (std::size_t i = 0; i < loopsToDivide.size(); ++i) {
      const std::size_t before = subLoops.size();
      if (const long code = st_DivideVertexBlend(loopsToDivide[i], g1Faces, working.get(), finder, implicit,
                                                 rough.Get(), kCornerDegrees, &subLoops, vertexNormals, edgeNormals)) {
        kLog.FailedWith(code, "DivideVertexBlend");
        if (subLoops.size() == before) undivided.push_back(loopsToDivide[i]);
        continue;
      }
      if (debugLog.IsEnableDetailInfo()) {
        ZarEdgeSequence::WriteSequencesToWnf(
            debugLog.MakeFilePath("VertexBlend_BoundaryEdge_After" + name + "_" + std::to_string(i) + ".wnf").c_str(),
            subLoops);
      }
    }
    if (subLoops.empty()) {
      st_DeleteNewIsolatedEdges(body, maxEdgeIndex);
      return kLog.Failed("No loop was successfully subdivided"), 30L;
    }
    const std::size_t divided = subLoops.size();
    for (ZarEdgeSequence& whole : undivided) subLoops.push_back(std::move(whole));

    // One tangent filling face per sub-loop. The faces made before a cancel would be neither handed out nor taken
    // away: they go.
    std::vector<_YX_FACE*> made;
    const auto cancelled = [&] {
      if (!mhns::Cancelled()) return false;
      if (!made.empty())
        ZarTempElementGroupBase::DeleteAllFaceImpl(static_cast<long>(made.size()), made.data(), true, 0);
      return true;
    };
    for (std::size_t j = 0; j < subLoops.size(); ++j) {
      if (cancelled()) return kCancelled;
      if (j >= divided) {
        failedLoops.push_back(static_cast<long>(j));
        continue;
      }
      std::vector<ZarEdgeSequence> sides;
      if (const long code = st_GetBoundaryFromLoop(tolerances, tol0, kCornerDegrees, subLoops[j], &sides)) {
        kLog.FailedWith(code, "st_GetBoundaryFromLoop");
        failedLoops.push_back(static_cast<long>(j));
        continue;
      }
      if (sides.size() < 3 || sides.size() > 4) {
        kLog.Info("not 3 or 4 sided patch");
        failedLoops.push_back(static_cast<long>(j));
        continue;
      }
      _YX_FACE* face = nullptr;
      if (const long code =
              st_MakeFillingFace(sides, vertexNormals, edgeNormals, implicit, working.get(), shell, &face)) {
        kLog.WarningWith(code, "MakeFillingFace");
        failedLoops.push_back(static_cast<long>(j));
        continue;
      }
      made.push_back(face);
    }
    const std::size_t mainCount = made.size();
    if (mainCount == 0) {
      kLog.Info("No patch was successfully calculated");
    } else {
      kLog.Info(mhns::Format("%ld faces calculated.", static_cast<long>(mainCount)).c_str());
    }

    if (cancelled()) return kCancelled;

    // Recovery: a fitted surface first, then the loop's own curves.
    if (!failedLoops.empty()) {
      std::vector<_YX_FACE*> newFaces;
      std::vector<long> stillFailed;
      st_CreateFacesFromFailedLoops(tolerances, 10.0 * tol0, working.get(), finder, failedLoops, subLoops, shell,
                                    &newFaces, &stillFailed);
      if (debugLog.GetLevel() >= 2) {
        kLog.Info(
            mhns::Format("%ld faces recovered in st_CreateFacesFromFailedLoops.", static_cast<long>(newFaces.size()))
                .c_str());
      }
      made.insert(made.end(), newFaces.begin(), newFaces.end());
      failedLoops.swap(stillFailed);
      if (!failedLoops.empty() && recoverByOwnCurves) {
        st_CreateG0FacesFromFailedLoops(tolerances, failedLoops, subLoops, shell, &newFaces, &stillFailed);
        if (debugLog.GetLevel() >= 2) {
          kLog.Info(mhns::Format("%ld faces recovered in st_CreateG0FacesFromFailedLoops.",
                                 static_cast<long>(newFaces.size()))
                        .c_str());
        }
        made.insert(made.end(), newFaces.begin(), newFaces.end());
        failedLoops.swap(stillFailed);
      }
    }
    if (cancelled()) return kCancelled;
    if (failed) *failed = failedLoops.size();
    if (recovered) *recovered = made.size() - mainCount;
    if (faces) faces->swap(made);
    return 0L;
  });
}

}  // namespace mhns
