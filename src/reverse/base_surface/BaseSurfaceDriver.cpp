#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/JudgeEdgeBorder.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"
#include "reverse/RvCreateAnalyticSurface.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/LoopEdgeGraph.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// Mean edge length of a mesh without edges, for the attach of loops (mm).
constexpr double kAttachDefaultEdgeLength = 2.5;
/// Mean edge length of a working copy without edges, for its remeshing (mm).
constexpr double kRemeshDefaultEdgeLength = 25.0;
/// A pole farther than this from the seam is not used (mm).
constexpr double kPoleDistance = 0.005;
/// Added to the mean edge length for the gaps of the seam division and the projection (mm).
constexpr double kAttachGapMargin = 1.0;

constexpr int kPlane = 1, kCylinder = 2, kCone = 3, kSphere = 4;

/// One sequence per loop: the loop's runs one after the other.
std::vector<ZarEdgeSequence> st_JoinLoops(const std::vector<std::vector<ZarEdgeSequence>>& loops) {
  std::vector<ZarEdgeSequence> joined;
  for (const std::vector<ZarEdgeSequence>& loop : loops) {
    ZarEdgeSequence& sequence = joined.emplace_back();
    for (const ZarEdgeSequence& run : loop) sequence.PushBack(run);
  }
  return joined;
}

void st_DeleteFaces(std::vector<_YX_FACE*>& faces) {
  for (_YX_FACE* face : faces) {
    if (face) yx_delfac(0, face);
  }
  faces.clear();
}

/// The machine-readable line of a region's outcome.
void st_WriteCsvLine(long regionId, double area, bool failed, const char* reason, long code = 0,
                     bool withCode = false) {
  std::ostringstream line;
  line << "CSVINFO :" << regionId << ", " << area << ", " << (failed ? 1 : 0) << ", " << reason;
  mhns::g_WriteLog(failed ? mhns::MH_LOG_ERROR : mhns::MH_LOG_INFO, line.str().c_str(), code, withCode, kLog.module(),
                   __LINE__);
}

// ---- The debug input dump ----

void st_WriteNumbers(const std::string& path, const std::vector<_fw_vec>& points) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return;
  for (const _fw_vec& point : points) std::fprintf(file, "%.20lf\n%.20lf\n%.20lf\n", point.x, point.y, point.z);
  std::fclose(file);
}

struct st_DumpSettings {
  double averageEdgeLength, radiusToCalcCurvature, curvatureParam;
  long iCurvatureParam;
  double radiusFactor;
  bool calcAverageRadius;
  double tolGap, tolOffset;
  bool sharpEdgeConstraint;
  double analyticTol, acceptableErrorRatio, tolGapMax;
};

void st_WriteDebugInput(tbx::TbmTriangleSet* mesh, const std::vector<std::vector<ZarEdgeSequence>>& loops,
                        std::vector<_fw_vec> branchCuts, std::vector<_fw_vec> filletCorners,
                        const st_DumpSettings& settings) {
  if (!MhwBaseSurface::s_bWriteDebugInput || MhwBaseSurface::s_strDebugLogDir.empty()) return;
  kLog.Guarded("st_WriteDebugInput", [&] {
    const std::string folder = MhwBaseSurface::s_strDebugLogDir + "/";
    const std::string id = std::to_string(mhns::base_surface::CurrentRegionId());
    mhns::g_SaveMultiTriangle((folder + "input" + id + ".wdmt").c_str(), mesh);
    MhwMt2Obj(mesh).Write((folder + "input" + id + ".obj").c_str(), false);

    std::vector<_YX_EDGE*> edges;
    if (std::FILE* file = std::fopen((folder + "loopdata" + id + ".txt").c_str(), "w")) {
      for (const std::vector<ZarEdgeSequence>& loop : loops) {
        std::fprintf(file, "%zu\n", loop.size());
        for (const ZarEdgeSequence& run : loop) {
          std::fprintf(file, "%zu\n", run.size());
          for (const ZarEdgeDir& directed : run) {
            std::fprintf(file, "%d\n",
                         directed.m_dir == YX_DIR_FORWARD   ? 1
                         : directed.m_dir == YX_DIR_AGAINST ? -1
                                                            : 0);
            edges.push_back(directed.GetEdge());
          }
        }
      }
      std::fclose(file);
    }
    if (!edges.empty()) MhwBaseSurfaceTestUtil::WriteInputVer2Wnf(folder + "input" + id + "_v2.wnf", edges);
    st_WriteNumbers(folder + "BranchCut" + id + ".txt", branchCuts);
    st_WriteNumbers(folder + "FilletCorner" + id + ".txt", filletCorners);
    branchCuts.clear();
    filletCorners.clear();
    if (std::FILE* file = std::fopen((folder + "input" + id + ".txt").c_str(), "w")) {
      std::fprintf(
          file,
          "%.20lf\n%.20lf\n%.20lf\n%ld\n%.20lf\n%ld\n%ld\n%.20lf\n%ld\n%.20lf\n%.20lf\n%ld\n%.20lf\n%.20lf\n%.20lf\n",
          settings.averageEdgeLength, settings.radiusToCalcCurvature, settings.curvatureParam, settings.iCurvatureParam,
          settings.radiusFactor, settings.calcAverageRadius ? 1L : 0L, 0L, 0.0, 0L, settings.tolGap, settings.tolOffset,
          settings.sharpEdgeConstraint ? 1L : 0L, settings.analyticTol, settings.acceptableErrorRatio,
          settings.tolGapMax);
      std::fclose(file);
    }
  });
}

// ---- Attaching the loops to an analytic surface ----

long st_AttachLoops2AnalyticSurface(tbx::TbmTriangleSet* mesh, MhwBaseSurface& builder, const _nf_surf* surface,
                                    const std::vector<_fw_vec>& poles, std::vector<_YX_FACE*>& output,
                                    bool keepBoundaryEdge) {
  return kLog.Guarded("st_AttachLoops2AnalyticSurface", 99L, [&]() -> long {
    std::vector<long long> triangles;
    const MhwMultiTriangle wrapper(mesh);
    for (const MhwTriangleP triangle : wrapper.triangles()) triangles.push_back(triangle.index());
    tbx::TbmAutoNfSurfPtr copy;
    if (nfCpyNbf(surface, copy.Out())) return kLog.Error("nfCpyNbf", 1);
    std::vector<ZarEdgeSequence> loops = st_JoinLoops(MhwBaseSurfaceAccess::Loops(builder));

    std::vector<long long> vertices, edges;
    mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);
    double lengthSum = 0.0;
    long validEdges = 0;
    for (const long long index : edges) {
      const MhwEdgeP edge = wrapper.edge(index);
      if (!edge.IsValid()) continue;
      lengthSum += edge.CalcLength();
      ++validEdges;
    }
    const double meanEdgeLength = validEdges == 0 ? kAttachDefaultEdgeLength : lengthSum / validEdges;
    const double tolerances[3] = {1e-5, 1e-12, kPoleDistance};

    int closedU = -1, closedV = -1;
    if (gm_CheckNbfOpnClsForDiv(tolerances, copy.Get(), &closedU, &closedV))
      return kLog.Error("gm_CheckNbfOpnClsForDiv", 2);
    if (closedU == 1 || closedV == 1) {
      if (closedU == 1 && closedV == 1)
        return kLog.Error("This surface is closed for both directions (not supported)", 3);
      tbx::TbmAutoNwCurvPtr seam;
      if ((closedU == 1 ? nfVisoCv(copy.Get(), 0.0, seam.Out()) : nfUisoCv(copy.Get(), 0.0, seam.Out())) != 0)
        return kLog.Error("err in nfVisoCv or nfUisoCv", 4);
      std::vector<_fw_vec> feet;
      for (const _fw_vec& pole : poles) {
        Vec3 foot;
        double t = 0.0, distance = 0.0;
        if (const long code = nwCvPrp0(seam.Get(), pole, foot, &t, &distance)) {
          kLog.Push("st_AttachLoops2AnalyticSurface", code, "nwCvPrp0");
          continue;
        }
        if (distance > kPoleDistance) {
          kLog.Push("st_AttachLoops2AnalyticSurface", 0, "Ignore a given pole.");
          continue;
        }
        feet.push_back(foot);
      }
      bool divided = false;
      MapZarEdgeToPolygonFreeEdge noFreeEdges;
      std::vector<_YX_EDGE*> createdEdges;
      const long result = mhns::base_surface::DivideLoopsByCurve(
          tolerances, meanEdgeLength + kAttachGapMargin, mesh, MhwBaseSurfaceAccess::Loops(builder), loops, copy.Get(),
          seam.Get(), nullptr, noFreeEdges, true, feet, createdEdges, &divided);
      if (result != 0 || !divided) return kLog.Error("st_DivideLoopsByCurve", 5);
    }

    if (!keepBoundaryEdge) {
      for (const ZarEdgeSequence& loop : loops) {
        if (const long code = mhns::base_surface::FitEdgeToVertexInLoop(loop))
          kLog.FailedWith(code, "st_FitEdgeToVertexInLoop");
      }
    }
    std::vector<_YX_FACE*> faces;
    if (mhns::base_surface::CreateSurfaceWithBoundaryLoop(copy.Get(), loops, faces)) {
      st_DeleteFaces(faces);
      return kLog.Error("st_CreateSurfaceWithBoundaryLoop", 6);
    }
    if (!keepBoundaryEdge) {
      for (const ZarEdgeSequence& loop : loops) {
        const long code = mhns::base_surface::ProjectLoopOntoSurface(
            meanEdgeLength + kAttachGapMargin, faces.size() == 1 ? faces[0] : nullptr, copy.Get(), loop);
        if (code != 0) {
          kLog.FailedWith(code, "st_ProjectLoopOntoSurface");
          st_DeleteFaces(faces);
          return 7L;
        }
      }
      for (const ZarEdgeSequence& loop : loops) {
        if (const long code = mhns::base_surface::FitEdgeToVertexInLoop(loop))
          kLog.FailedWith(code, "st_FitEdgeToVertexInLoop");
      }
    }
    for (_YX_FACE* face : output) yx_dlfcal(0, face);
    output.swap(faces);
    return 0L;
  });
}

}  // namespace

bool MhwBaseSurface::DoExecute() {
  return kLog.Guarded("MhwBaseSurface::DoExecute", false, [&]() -> bool {
    if (m_pWDMT == nullptr) return kLog.Failed("m_pWDMT is NULL");
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    if (const long code = yx_GetTol(tolerances)) kLog.FailedWith(code, "yx_GetTol");
    kLog.Info(
        mhns::Format("GapTol = %.14lf  GapTolMax = %.14lf  TolOffset = %.14lf", m_dTolGap, m_dTolGapMax, m_dTolOffset)
            .c_str());
    s_strDebugLogDir = mhns::DebugFileOpen::GetDebugLogDir();
    mhns::base_surface::SetCurrentRegionId(m_iBaseRegionId);
    st_WriteDebugInput(m_pWDMT, m_vvzZarEdgeSequence, m_vzBranchCut, m_vzFilletCorner,
                       {m_dAverageEdgeLength, m_dRadiusToCalcCurvature, m_dCurvatureParam, m_iCurvatureParam,
                        m_dRadiusFactor, m_bCalcAverageRadius, m_dTolGap, m_dTolOffset, m_bSharpEdgeConstraint,
                        m_dAnalyticTol, m_dAcceptableErrorRatio, m_dTolGapMax});

    const MhwMultiTriangle region(m_pWDMT);
    double area = 0.0;
    for (const MhwTriangleP triangle : region.triangles()) area += triangle.GetArea();
    const auto csv = [&](bool failed, const char* reason) { st_WriteCsvLine(m_iBaseRegionId, area, failed, reason); };
    const double workingGapMax = std::max(m_dTolGapMax, 2.0 * m_dAnalyticTol);

    std::vector<MhwTriangleP> edgeTriangles;
    for (const MhwEdgeP edge : region.edges()) {
      edge.GetAllTriangle(edgeTriangles);
      if (edgeTriangles.size() > 2) {
        csv(true, "Non Manifold Edge");
        return false;
      }
    }
    kLog.Info(("BaseRegionID = " + std::to_string(m_iBaseRegionId) + ":").c_str());

    // The analytic fit, without a swept surface first.
    RvCreateAnalyticSurface::SurfaceTypeFlags options =
        mhns::base_surface::ConvertSurfaceTypeFlags(m_zSurfaceTypeFlags, true);
    options.m_bSwept = false;
    bool found = false;
    tbx::TbmAutoNfSurfPtr surface;
    std::vector<_fw_vec> poles;
    double maxDistance = -1.0, errorRatio = -1.0;
    if (!RvCreateAnalyticSurface::CreateNbfFromTriangles(tolerances, m_pWDMT, options, m_dAnalyticTol,
                                                         m_dAcceptableErrorRatio, workingGapMax, &found, surface.Out(),
                                                         &poles, &maxDistance, &errorRatio)) {
      found = false;
      kLog.Info("RvCreateAnalyticSurface::CreateNbfFromTriangles");
    }
    if (!found && m_zSurfaceTypeFlags.m_bSwept) {
      poles.clear();
      surface.Reset();
      if (!RvCreateAnalyticSurface::CreateSweptNbfFromTriangles(tolerances, m_pWDMT, m_dTolGap, &found, surface.Out(),
                                                                &maxDistance, &errorRatio)) {
        found = false;
        kLog.Info("RvCreateAnalyticSurface::CreateSweptNbfFromTriangles");
      }
    }
    if (m_bSurfaceOnly) found = false;
    if (m_vvzZarEdgeSequence.empty() && !m_bSurfaceOnly) {
      csv(true, "empty brep edge!");
      return false;
    }

    if (found && surface) {
      int type = 0;
      yc_GetNbfType(surface.Get(), &type);
      const char* kind = type == kPlane      ? "PLANE"
                         : type == kCylinder ? "CYLINDER"
                         : type == kCone     ? "CONE"
                         : type == kSphere   ? "SPHERE"
                                             : "SWEPT";
      kLog.Info(mhns::Format("[%ld] Extracted Analytic Type = (%s) EdgeLength = (%f) Tol = (%f) TolMax = (%f) "
                             "Acceptable ErrorRatio = (%f) MaxDist = (%f) ErrotRatio = (%f)",
                             static_cast<long>(m_iBaseRegionId), kind, m_dAverageEdgeLength, m_dAnalyticTol,
                             workingGapMax, m_dAcceptableErrorRatio, maxDistance, errorRatio)
                    .c_str());
      const double threshold = 2.0 * (m_dAverageEdgeLength + m_dAnalyticTol);
      const std::vector<ZarEdgeSequence> joined = st_JoinLoops(m_vvzZarEdgeSequence);
      bool accepted = false;
      double point[3] = {0, 0, 0}, gap = 0.0;
      if (mhns::base_surface::CheckLoopOnDividedSurf(tolerances, threshold, joined, surface.Get(), &accepted, point,
                                                     &gap))
        kLog.Failed("st_CheckLoopOnDividedSurf");
      if (!accepted) {
        kLog.Failed(mhns::Format("Bad analytic surface : constraint at (%lf, %lf, %lf); gap = (%lf) > Threshold (%lf)",
                                 point[0], point[1], point[2], gap, threshold)
                        .c_str());
        surface.Reset();
        found = false;
      }
    }
    if (found && surface) {
      const long result =
          st_AttachLoops2AnalyticSurface(m_pWDMT, *this, surface.Get(), poles, m_vpCreatedZarFace, m_bKeepBoundaryEdge);
      if (result == 0) {
        csv(false, "Succeeded in Creating Analytic Surface");
        WriteResultLog();
        return true;
      }
      csv(true, result == 5   ? "st_DivideLoopsByCurve : analytic case"
                : result == 7 ? "st_ProjectLoopOntoSurface"
                              : "other reason");
      st_DeleteFaces(m_vpCreatedZarFace);
      surface.Reset();
    }

    // The general path, on a repaired and remeshed copy of the region.
    tbx::TbmTriangleSet* copied = nullptr;
    std::map<int, int> triangleMap, vertexMap;
    if (mhns::g_CopyMultiTriangle(m_pWDMT, &copied, triangleMap, vertexMap) != 0) {
      delete copied;
      kLog.Failed("g_CopyMultiTriangle");
      csv(true, "g_CopyMultiTriangle");
      return false;
    }
    const std::unique_ptr<tbx::TbmTriangleSet> copy(copied);
    MhwMultiTriangle working(copy.get());
    double meanEdgeLength = kRemeshDefaultEdgeLength;
    MapZarEdgeToPolygonFreeEdge freeEdgeMap;
    const mhns::ScopeExit releaseMap([&] { mhns::base_surface::ReleaseFreeEdgeMap(freeEdgeMap); });
    {
      MhPDQ quality(working);
      quality.AddCheckCategory(MhPDQ::MH_CAT_SINGULAR_VERTEX, nullptr);
      quality.RepairAll(nullptr, true);
      double sum = 0.0;
      long count = 0;
      for (const MhwEdgeP edge : working.edges()) {
        if (!edge.IsValid()) continue;
        sum += edge.CalcLength();
        ++count;
      }
      if (count > 0) meanEdgeLength = sum / static_cast<double>(count);
      quality.Remesh(1.5 * meanEdgeLength, 0.7 * meanEdgeLength, 0.1, 0.05, 0.999, 3, nullptr, nullptr);
    }
    // The repair and the remeshing can stop for a cancel, and the corners take seconds on a fine region.
    if (mhns::Cancelled()) return false;
    mhns::base_surface::InsertFilletCornerToFreeEdge(copy.get(), m_vzFilletCorner, meanEdgeLength);
    if (mhns::Cancelled()) return false;
    bool assigned = false;
    if (const long code = mhns::base_surface::AssignFreeEdgeToZarEdgeLoops(freeEdgeMap, tolerances, copy.get(),
                                                                           m_vvzZarEdgeSequence, &assigned))
      kLog.Clear(mhns::MH_LOG_WARNING, "MhwBaseSurface::DoExecute", code, "AssignFreeEdgeToZarEdgeLoops");

    MhwPartition partition(working);
    mhns::VertexWorkDataManager<float> measures(working);
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature(working);
    mhns::VertexWorkDataManager<int> featureTypes(working);
    kLog.Info("start : calc curvature");
    double curvatureParam = m_dCurvatureParam;
    if (!partition.CalcCurvatureInfo(measures.slot(), m_iCurvatureParam, curvature, featureTypes, m_dRadiusFactor,
                                     mhns::JudgeEdgeBorder(), m_dRadiusToCalcCurvature, m_bCalcAverageRadius,
                                     curvatureParam, false)) {
      kLog.Failed("MhwReverse::Fail to Calculate CurvatureInfo");
      csv(true, "CalcCurvatureInfo");
      return false;
    }
    kLog.Info("end : calc curvature");
    kLog.Info("start : write curvature");
    kLog.Info("end : write curvature");
    double noiseTolerances[3] = {0.0, 0.0, 0.0};
    yx_GetTol(noiseTolerances);
    std::set<int> noise;
    mhns::g_DetectNoise(noiseTolerances, m_dTolGap, copy.get(), curvature, noise);

    std::vector<_YX_FACE*> faces;
    std::uint64_t failed = 0;
    const long result = CreateMultiSurfaceByCrossField(copy.get(), curvature, {}, noise, m_vvzZarEdgeSequence,
                                                       m_vzFilletCorner, freeEdgeMap, faces, &failed);
    if (result != 0)
      kLog.Clear(mhns::MH_LOG_WARNING, "MhwBaseSurface::DoExecute", result, "CreateMultiSurfaceByCrossField");
    if (std::find(faces.begin(), faces.end(), nullptr) != faces.end()) {
      kLog.Failed("MhwBaseSurface::CreateMultiSurfaceByCrossField");
      csv(true, "CreateMultiSurfaceByCrossField");
      return false;
    }
    if (result == 0) {
      for (_YX_FACE* face : m_vpCreatedZarFace) yx_dlfcal(0, face);
      SetCreatedZarFaces(faces, failed);
      csv(false, "Succeeded To Create General Surface");
      WriteResultLog();
      return true;
    }
    switch (result) {
      case 10: csv(true, "st_CreateBasePatchTree"); break;
      case 20: csv(true, "st_CreateBasePatchSurface"); break;
      case 31: csv(true, "DivideError"); break;
      case 32: csv(true, "NoLoopError"); break;
      case 33: csv(true, "st_CreateOneBaseSurfaceTopology"); break;
      default: st_WriteCsvLine(m_iBaseRegionId, area, true, "other reason at general surface", result, true);
    }
    return false;
  });
}
