// The sides of a loop of kernel edges, split at its corners.
#include <numbers>
#include <set>
#include <vector>

#include "foundation/TbuException.h"
#include "foundation/TbzMemory.h"
#include "kernel/Construction.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/CurveCalls.h"
#include "reverse/LoopCorners.h"
#include "reverse/ZarAutoTempElement.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

using mhns::kGeomUtilLog;

/// Where a loop of the model, or the border of faces, is split when its turns alone decide.
constexpr double kDefaultSplitDegrees = mhns::kSideSplitDegrees;
constexpr double kDefaultSharpDegrees = mhns::kSharpCornerDegrees;

/// Gives up in the foundation's manner unless a kernel query answered 0.
void st_Require(long result, const char* query, std::source_location where = std::source_location::current()) {
  if (result != 0) throw tbx::TbuRuntimeError(query, where);
}

/// A use of an edge in the loop, as the loop runs.
struct st_Use {
  _YX_EDGE* edge = nullptr;
  long direction = 0;
  Vec3 startTangent, endTangent;
  _YX_VERTEX* start = nullptr;
};

/// Where a side begins, and the angle inside the loop there.
struct st_Corner {
  std::size_t use = 0;
  double angle = -1.0;
};

std::vector<st_Use> st_ReadUses(const double* tolerances, const _YX_LOOP* loop) {
  KernelArray<_YX_UVC*> uses;
  st_Require(yx_GetAllNonDegenUvcInLoop(loop, uses.countOut(), uses.out()), "yx_GetAllNonDegenUvcInLoop");
  std::vector<st_Use> read;
  for (_YX_UVC* use : uses) {
    st_Use& entry = read.emplace_back();
    st_Require(yx_GetUvcDirectionFlag(use, &entry.direction), "yx_GetUvcDirectionFlag");
    _nw_curv* curve = nullptr;
    st_Require(yx_GetUvc3DCurveGeometryPtr(use, &curve), "yx_GetUvc3DCurveGeometryPtr");
    Vec3 start, end, startTangent, endTangent;
    st_Require(gm_GetNbcTerminals(tolerances, curve, 1, start, end, startTangent, endTangent), "gm_GetNbcTerminals");
    const bool along = entry.direction == 1;
    entry.startTangent = along ? startTangent : -endTangent;
    entry.endTangent = along ? endTangent : -startTangent;
    st_Require(yx_GetUvcEdge(use, &entry.edge), "yx_GetUvcEdge");
    _YX_VERTEX *first = nullptr, *second = nullptr;
    st_Require(yx_GetEdgeVertices(entry.edge, &first, &second), "yx_GetEdgeVertices");
    entry.start = along ? first : second;
  }
  return read;
}

/// The corners in the order of the uses, or the single record of a loop without any.
std::vector<st_Corner> st_FindCorners(const double* tolerances, double splitDegrees, const Vec3& normal,
                                      const std::vector<st_Use>& uses, const std::set<_YX_VERTEX*>& marked) {
  std::vector<st_Corner> corners;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const st_Use& previous = uses[i == 0 ? uses.size() - 1 : i - 1];
    const double turn = hxVecAng(tolerances[1], previous.endTangent, uses[i].startTangent);
    if (!(turn > ToRadians(splitDegrees)) && !marked.contains(uses[i].start)) continue;
    const bool left = Dot(Cross(previous.endTangent, uses[i].startTangent), normal) > 0;
    corners.push_back({i, left ? std::numbers::pi - turn : std::numbers::pi + turn});
  }
  if (corners.empty()) corners.push_back({0, -1.0});
  return corners;
}

/// The end vertices of the edges that carry the mark of a vertex where loops are always split.
std::set<_YX_VERTEX*> st_SeparatingVertices(const _YX_EDGE* const* edges, std::size_t count) {
  std::set<_YX_VERTEX*> marked;
  for (std::size_t i = 0; i < count; ++i) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    yx_GetEdgeVertices(edges[i], &start, &end);
    for (_YX_VERTEX* vertex : {start, end}) {
      if (vertex && ZarGeomUtil::GetVertexSeparateFlag(vertex)) marked.insert(vertex);
    }
  }
  return marked;
}

/// Appends the sides of the uses of a loop, in their order, split at the corners.
void st_SplitUses(const double* tolerances, double splitDegrees, double sharpDegrees, const Vec3& normal,
                  const std::vector<st_Use>& uses, const std::set<_YX_VERTEX*>& cornerVertices,
                  std::vector<ZarEdgeSequence>& sequences, std::vector<long>* sharpCorners,
                  std::vector<long>* concaveCorners) {
  if (uses.empty()) return;
  const std::vector<st_Corner> corners = st_FindCorners(tolerances, splitDegrees, normal, uses, cornerVertices);

  for (std::size_t k = 0; k < corners.size(); ++k) {
    const std::size_t end = k + 1 < corners.size() ? corners[k + 1].use : corners[0].use + uses.size();
    ZarEdgeSequence side;
    for (std::size_t i = corners[k].use; i < end; ++i) {
      const st_Use& use = uses[i % uses.size()];
      side.AddEdge(ZarEdgeDir(use.edge, use.direction));
    }
    sequences.push_back(side);
  }
  if (sharpCorners) {
    sharpCorners->clear();
    for (std::size_t k = 0; k < corners.size(); ++k) {
      if (corners[k].angle < ToRadians(sharpDegrees)) sharpCorners->push_back(static_cast<long>(k));
    }
  }
  if (concaveCorners) {
    concaveCorners->clear();
    for (const st_Corner& corner : corners) concaveCorners->push_back(corner.angle > std::numbers::pi ? 1 : 0);
  }
}

}  // namespace

long ZarGeomUtil::ExtractBoundaryFromLoop(const double* tolerances, double, double splitDegrees, double sharpDegrees,
                                          _fw_vec normal, long count, _YX_EDGE* const* edges,
                                          const std::set<_YX_VERTEX*>& cornerVertices,
                                          std::vector<ZarEdgeSequence>* sequences, std::vector<long>* sharpCorners,
                                          std::vector<long>* concaveCorners) {
  return kGeomUtilLog.Guarded("ExtractBoundaryFromLoop", 99L, [&] {
    if (!sequences) throw tbx::TbuRuntimeError("sequences != NULL");
    ZarAutoTempElement<_YX_LOOP*> loop;
    st_Require(yx_CreateTemporaryLoop(count, edges, loop.Out()), "yx_CreateTemporaryLoop");
    st_SplitUses(tolerances, splitDegrees, sharpDegrees, normal, st_ReadUses(tolerances, loop.Get()), cornerVertices,
                 *sequences, sharpCorners, concaveCorners);
    return 0L;
  });
}

long ZarGeomUtil::ExtractBoundaryFromLoop(const _YX_LOOP* loop, std::vector<ZarEdgeSequence>* sequences) {
  return kGeomUtilLog.Guarded("ZarGeomUtil::ExtractBoundaryFromLoop", 99L, [&] {
    double tolerances[3] = {kKernelTolerances[0], kKernelTolerances[1], kKernelTolerances[2]};
    if (yx_GetTol(tolerances) != 0) return 1L;
    double gapTol = 0.01;
    if (yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gapTol) != 0) return 2L;
    if (!sequences) throw tbx::TbuRuntimeError("sequences != NULL");
    KernelArray<_YX_EDGE*> edges;
    st_Require(yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()), "yx_GetLoopAllEdge");
    const std::set<_YX_VERTEX*> marked = st_SeparatingVertices(edges.data(), edges.size());
    // The loop's own uses, in its order and directions: chaining its edges afresh could not tell which way a closed
    // edge runs, nor keep the loop's sense.
    st_SplitUses(tolerances, kDefaultSplitDegrees, kDefaultSharpDegrees, Vec3{0, 0, 0}, st_ReadUses(tolerances, loop),
                 marked, *sequences, nullptr, nullptr);
    return 0L;
  });
}

long ZarGeomUtil::GetBoundayLoopsOfConnectedFaces(const double* tolerances, double distance, long count,
                                                  _YX_FACE* const* faces, std::vector<ZarEdgeSequence>& outerSequences,
                                                  std::vector<std::vector<_YX_EDGE*>>& innerLoops) {
  return kGeomUtilLog.Guarded("ZarGeomUtil::GetBoundayLoopsOfConnectedFaces", 99L, [&] {
    long loopCount = 0;
    long* sizes = nullptr;
    _YX_EDGE*** loops = nullptr;
    if (yx_GetBoundayLoopsOfConnectedFaces(count, faces, &loopCount, &sizes, &loops) != 0) return 1L;
    const mhns::ScopeExit release([&] {
      tbx::TbzFreeDoubleArray(loopCount, &loops);
      tbx::TbzFreeMemory(&sizes);
    });
    // Faces without a border have no outer loop to split.
    if (loopCount <= 0) return 1L;

    std::size_t outer = 0;
    if (loopCount > 1) {
      double longest = -1;
      for (long i = 0; i < loopCount; ++i) {
        double length = 0;
        for (long j = 0; j < sizes[i]; ++j) {
          _YX_CURVE* curve = nullptr;
          double edgeLength = 0;
          st_Require(yx_GetEdgeCurve(loops[i][j], &curve), "yx_GetEdgeCurve");
          st_Require(yx_clcvln(curve, &edgeLength), "yx_clcvln");
          length += edgeLength;
        }
        if (length > longest) {
          longest = length;
          outer = static_cast<std::size_t>(i);
        }
      }
    }
    for (long i = 0; i < loopCount; ++i) {
      if (static_cast<std::size_t>(i) != outer) innerLoops.emplace_back(loops[i], loops[i] + sizes[i]);
    }

    const std::set<_YX_VERTEX*> marked = st_SeparatingVertices(loops[outer], static_cast<std::size_t>(sizes[outer]));
    std::vector<long> sharp, concave;
    if (ExtractBoundaryFromLoop(tolerances, distance, kDefaultSplitDegrees, kDefaultSharpDegrees, Vec3{0, 0, 0},
                                sizes[outer], loops[outer], marked, &outerSequences, &sharp, &concave) != 0) {
      return 10L;
    }
    return 0L;
  });
}
