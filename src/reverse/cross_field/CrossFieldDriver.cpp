// The driver of the cross-field fit: the stages in order, a second pass with a lattice twice as fine where the first
// surface leaves a gap on a small region, and a second try with the plane's parameters where the lattice cannot be
// completed.

#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhSparseSolver.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/RvCreateSurfaceByCrossField.h"
#include "reverse/cross_field/CrossFieldStages.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");
/// Regions with more triangles are fitted once per try.
constexpr std::size_t kMostTrianglesToRefine = 1000;
/// A lattice step spans about this many mean edge lengths.
constexpr double kEdgesPerStep = 3.0;

enum class st_RatioRule { kMeanEdgeLength, kWidth };

/// Lattice lines per unit of parameter, so that one step spans `factor` mean edge lengths, or the width `factor`.
long st_CalcLatticeRatio(st_RatioRule rule, double zero, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                         const std::vector<int>& edges, const VertexParams& params, double factor, double& ratio) {
  double parameterSum = 0.0, spaceSum = 0.0;
  int counted = 0, valid = 0;
  for (const int index : edges) {
    const MhwEdgeP edge(mesh, index);
    if (!edge.IsValid()) continue;
    ++valid;
    spaceSum += edge.length();
    const auto [a, b] = edge.GetVertices();
    const auto first = params.find(a.index()), second = params.find(b.index());
    if (first == params.end() || second == params.end()) continue;
    parameterSum += std::hypot(first->second[0] - second->second[0], first->second[1] - second->second[1]);
    ++counted;
  }
  if (zero > parameterSum) return 1;
  const double meanParameter = counted > 0 ? parameterSum / counted : 0.0;
  const double meanSpace = valid > 0 ? spaceSum / valid : meanEdgeLength;
  ratio = rule == st_RatioRule::kMeanEdgeLength ? meanSpace / (meanParameter * factor * meanEdgeLength)
                                                : meanSpace / (meanParameter * factor);
  return 0;
}

/// Whether a cross is tied to a live vertex of a mesh.
bool st_IsTied(const MhDirectedVertex& cross) { return cross.m_vertex.IsValid(); }

}  // namespace

void LatticeData::Clear() {
  FreeLines();
  *this = LatticeData{};
}

void LatticeData::FreeLines() {
  for (IsoLines* lines : {&uLines, &vLines}) {
    for (auto& [i, column] : *lines) {
      for (auto& [j, curve] : column) nwFreNbs(&curve);
    }
    lines->clear();
  }
}

}  // namespace mhns::cross_field

using namespace mhns::cross_field;

long RvCreateSurfaceByCrossField::CreateNbf(long /*unused1*/, long regionId, const double* tolerances,
                                            double fitTolerance, double /*unused5*/, double latticeWidth,
                                            double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                                            const std::vector<int>& triangles, const std::set<int>& noiseVertices,
                                            const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                            const MhDirectedVertex& reference, bool smooth, bool checkDistortion,
                                            _nf_surf** surface, double* maxGap) {
  return kLog.Guarded("RvCreateSurfaceByCrossField::CreateNbf", mhns::kUnexpectedException, [&]() -> long {
    if (!kLog.Assert(mesh != nullptr && tolerances != nullptr)) return 2L;
    // The stages read stored normals; the wrapper takes the data off again when it goes.
    MhwMultiTriangle wrapper(mesh);
    wrapper.AttachVertexNormalData();
    std::vector<int> vertices, edges;
    mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, edges);

    std::vector<MhDirectedVertex> crosses;
    MhDirectedVertex startVertex;
    if (const long code = st_CreateCrossField(meanEdgeLength, mesh, vertices, triangles, curvature, crosses,
                                              startVertex, reference)) {
      if (code == kCancelled) return kCancelled;
      kLog.FailedWith(code, "st_CreateCrossField");
      return 2L;
    }

    // A large region takes seconds to parameterise and fit, so the steps poll.
    VertexParams params;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (mhns::Cancelled()) return kCancelled;
      if (CreateUVParamRecursive(static_cast<int>(regionId), meanEdgeLength, mesh, vertices, edges, triangles, crosses,
                                 attempt == 1, params) != 0) {
        kLog.Failed("CreateUVParamRecursive");
        return 3L;
      }
      bool refineLattice = false;
      long outer = 0;
      for (int pass = 0; pass < 2; ++pass) {
        if (mhns::Cancelled()) return kCancelled;
        double ratio = 1.0;
        const bool byWidth = latticeWidth >= 0.0;
        if (const long code = st_CalcLatticeRatio(byWidth ? st_RatioRule::kWidth : st_RatioRule::kMeanEdgeLength,
                                                  tolerances[YX_TOL_ZERO], meanEdgeLength, mesh, edges, params,
                                                  byWidth ? latticeWidth : kEdgesPerStep, ratio)) {
          kLog.FailedWith(code, byWidth ? "st_CalcLatticeRatioByWidth" : "st_CalcLatticeRatioByMeanEdgeLen");
          return 2L;
        }
        if (refineLattice) ratio *= 2.0;

        LatticeData data;
        const mhns::ScopeExit freeLines([&] { data.FreeLines(); });
        if (st_CreateInnerLatticeByVertexParameterization(mesh, triangles, ratio, params, noiseVertices, data) ==
            kCancelled) {
          return kCancelled;
        }
        double gap = 0.0;
        tbx::TbmAutoNfSurfPtr fitted;
        outer =
            st_CreateOuterLattice(static_cast<int>(regionId), fitTolerance, meanEdgeLength, mesh, triangles, curvature,
                                  noiseVertices, data, smooth, checkDistortion, &refineLattice, fitted.Out(), &gap);
        if (outer == kCancelled) return kCancelled;
        if (outer != 0) {
          kLog.FailedWith(outer, "st_CreateOuterLattice");
          break;
        }
        if (surface != nullptr) {
          nfFreNbf(surface);
          *surface = fitted.Detach();
          SetIfWanted(maxGap, gap);
        }
        if (triangles.size() > kMostTrianglesToRefine || !refineLattice) return 0L;
      }
      if (outer == 0) return 0L;
      if (attempt == 0 && !st_IsTied(reference)) {
        kLog.InfoWith(outer, "try again!");
        continue;
      }
      return 0L;
    }
    return 0L;
  });
}

long RvCreateSurfaceByCrossField::ClassForMhTests::SolveLinearEquation(int order, int /*nonZeros*/, double* values,
                                                                       int* rowStarts, int* columns, double* b,
                                                                       double* x) {
  mhns::CsrMatrixView view;
  mhns::g_MakeCsrMatrix(&view, values, columns, rowStarts);
  return mhns::g_SolveSparseSymmetricByCG(1e-10, 10000, order, &view, b, x, nullptr);
}
