// Boundary simplification: its entry point, and the driver of its stages.
#include <map>
#include <set>

#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/boundary/Stages.h"

namespace mhns::boundary {
namespace {

constexpr const char* kSimplifyAll = "MhSimplifyPolygonBoundary::SimplifyAll";
constexpr const char* kSimplifyLoops = "MhSimplifyPolygonBoundary::SimplifyLoops";
/// A loop of free edges is simplified by default within this many mean edge lengths.
constexpr double kDefaultEpsPerEdge = 2.5;

/// Writes the mesh, and the loops, into the folder of the dumps when they are asked for.
class Dumps {
 public:
  Dumps(long level, const std::string& folder) : m_folder(level > 1 ? folder : std::string()) {}

  void Mesh(const tbx::TbmTriangleSet* mesh, const char* name) const {
    if (!m_folder.empty()) MhwMt2Obj(mesh).Write((m_folder + "/" + name).c_str(), false);
  }
  void Loops(const char* name, double eps, double meanEdgeLength, const std::vector<Loop>& loops) const {
    if (!m_folder.empty())
      MhSimplifyPolygonBoundary::WriteLoops((m_folder + "/" + name).c_str(), eps, meanEdgeLength, loops);
  }

 private:
  std::string m_folder;
};

/// Repairs what the cuts and fills have left of the topology.
void st_RepairMesh(tbx::TbmTriangleSet* mesh) {
  MhwMultiTriangle wrapper(mesh);
  MhPDQ quality(wrapper);
  for (const MhPDQ::CATEGORY_ID category : {MhPDQ::MH_CAT_COMPLEX_EDGE, MhPDQ::MH_CAT_SINGULAR_VERTEX,
                                            MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, MhPDQ::MH_CAT_INCONSISTENT_NORMAL}) {
    quality.AddCheckCategory(category, nullptr);
  }
  quality.RepairAll(nullptr, true);
}

/// The loops with their pieces of two steps or more; the others are passed over with a warning.
std::vector<Loop> st_TargetLoops(const std::vector<Loop>& loops) {
  std::vector<Loop> targets;
  for (const Loop& loop : loops) {
    Loop target{loop.zPolyline, {}};
    for (const Segment& piece : loop.vzSegment) {
      if (piece.nEnd - piece.nStart >= 2) {
        target.vzSegment.push_back(piece);
      } else {
        kLog.Clear(MH_LOG_WARNING, kSimplifyLoops, 0, "0 or 1 length segment was skipped");
      }
    }
    if (!target.vzSegment.empty()) targets.push_back(std::move(target));
  }
  return targets;
}

/// Whether the pieces fit their loop: a step at least, within its points, which are vertices of the mesh.
bool st_PiecesFit(const std::vector<Loop>& loops) {
  for (const Loop& loop : loops) {
    for (const Segment& piece : loop.vzSegment) {
      if (piece.nStart < 0 || piece.nEnd >= static_cast<int>(loop.zPolyline.size())) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace mhns::boundary

long MhSimplifyPolygonBoundary::SimplifyLoops(const double* tolerances, double eps, double meanEdgeLength,
                                              tbx::TbmTriangleSet* mesh, std::vector<LOOP>& loops, long debugLevel,
                                              const std::string& debugDir) {
  using namespace mhns;
  using namespace mhns::boundary;
  return kLog.Guarded(kSimplifyLoops, 99L, [&]() -> long {
    const Dumps dumps(debugLevel, debugDir);
    dumps.Mesh(mesh, "input.obj");
    dumps.Loops("input", eps, meanEdgeLength, loops);

    std::vector<Loop> targets = st_TargetLoops(loops);
    if (targets.empty()) {
      kLog.Clear(MH_LOG_WARNING, kSimplifyLoops, 0, "No target segments to be simplified");
      return 0L;
    }
    // Both lengths set radii that widen until something is found.
    if (!(eps > 0) || !(meanEdgeLength > 0) || !st_PiecesFit(targets)) {
      kLog.Clear(MH_LOG_ERROR, kSimplifyLoops, 0, "invalid tolerance, mean edge length or pieces");
      return 3L;
    }

    // The cuts of every piece are made before the mesh is divided along all of them at once.
    std::vector<MhwPolyline> cuts;
    std::multimap<std::pair<std::size_t, std::size_t>, std::size_t> cutsOfPiece;
    for (std::size_t l = 0; l < targets.size(); ++l) {
      for (std::size_t p = 0; p < targets[l].vzSegment.size(); ++p) {
        std::vector<MhwPolyline> found;
        if (const long code = SimplifySegment(tolerances, eps, mesh, targets[l], targets[l].vzSegment[p], found)) {
          kLog.Clear(MH_LOG_ERROR, kSimplifyLoops, code, "st_MakeCuttingSegments");
          continue;
        }
        for (MhwPolyline& cut : found) {
          cutsOfPiece.emplace(std::pair(l, p), cuts.size());
          cuts.push_back(std::move(cut));
        }
      }
    }

    std::vector<MhwPolyline> divided;
    if (const long code = g_DividePolygonAlongMultiPolyline2(tolerances, mesh, cuts, divided)) {
      kLog.Clear(MH_LOG_ERROR, kSimplifyLoops, code, "g_DividePolygonAlongMultiPolyline2");
      return 1L;
    }
    for (const MhwPolyline& cut : divided) {
      if (const long code = CutRightSide(tolerances, eps, mesh, cut)) {
        kLog.Clear(MH_LOG_ERROR, kSimplifyLoops, code, "st_CutRightSide");
      }
    }
    dumps.Mesh(mesh, "cut.obj");

    std::vector<NewTriangle> added;
    for (std::size_t l = 0; l < targets.size(); ++l) {
      for (std::size_t p = 0; p < targets[l].vzSegment.size(); ++p) {
        std::vector<MhwPolyline> pieceCuts;
        const auto [from, to] = cutsOfPiece.equal_range(std::pair(l, p));
        for (auto entry = from; entry != to; ++entry) {
          if (entry->second < divided.size()) pieceCuts.push_back(divided[entry->second]);
        }
        if (const long code = FillGapSegments(tolerances, mesh, targets[l], meanEdgeLength, eps,
                                              targets[l].vzSegment[p], pieceCuts, added)) {
          kLog.Clear(MH_LOG_ERROR, kSimplifyLoops, code, "st_FillGapSegments");
        }
      }
    }
    dumps.Mesh(mesh, "filled.obj");

    const BulkEdit bulkEdit(*mesh);
    for (const NewTriangle& triangle : added) {
      tbx::TbmIndex index = -1;
      mesh->AddTriangle(triangle.data(), &index);
    }
    st_RepairMesh(mesh);
    dumps.Mesh(mesh, "result.obj");
    return 0L;
  });
}

long MhSimplifyPolygonBoundary::SimplifyAll(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh,
                                            long debugLevel, const std::string& debugDir) {
  using namespace mhns;
  using namespace mhns::boundary;
  return kLog.Guarded(kSimplifyAll, 99L, [&]() -> long {
    double meanEdgeLength = 0;
    if (const long code = mhns::g_CalcMeanEdgeLength(mesh, &meanEdgeLength)) {
      kLog.Clear(MH_LOG_WARNING, kSimplifyAll, code, "g_CalcMeanEdgeLength");
    }
    if (eps < 0) eps = kDefaultEpsPerEdge * meanEdgeLength;

    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
    std::vector<MhwPolyline> polylines;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, polylines)) {
      kLog.Clear(MH_LOG_ERROR, kSimplifyAll, code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    if (polylines.empty()) return 0L;

    std::vector<Loop> loops;
    for (const MhwPolyline& polyline : polylines) {
      Loop& loop = loops.emplace_back(Loop{polyline, {}});
      GetDPPointsInPolyline(tolerances[1], polyline, eps, loop.vzSegment);
    }
    if (const long code = SimplifyLoops(tolerances, eps, meanEdgeLength, mesh, loops, debugLevel, debugDir)) {
      kLog.Clear(MH_LOG_ERROR, kSimplifyAll, code, kSimplifyLoops);
      return 2L;
    }
    return 0L;
  });
}
