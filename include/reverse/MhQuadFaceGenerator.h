#pragma once

// The quad layout of a region: a network of lines on the region's mesh that follows a four-direction field and cuts
// the region into four-sided patches. The field comes from an outside program; the network is kept in a polygon B-rep.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/RvPolygonBrep.h"
#include "vector/Vec3.h"

namespace tbx {
class TbmTriangleSet;
}
class MhDirectedVertex;
class MhwPolyline;
struct _nw_curv;

class MH_API MhQuadFaceGenerator {
 public:
  /// What the field's optimisation gives when the job is cancelled.
  static constexpr long kCrossFieldCancelled = -1;

  /// What a vertex of the network stands for. Stored 32 bits wide.
  enum BV_TYPE : std::int32_t {
    BV_EV3 = 0,                ///< a singular point with three lines, away from the border
    BV_EV5 = 1,                ///< a singular point with five lines, away from the border
    BV_BOUNDARY = 2,           ///< a point of the region's outline
    BV_CROSSING = 3,           ///< where two lines cross
    BV_EV3_NEAR_BOUNDARY = 4,  ///< a three-line singular point whose shortest line soon meets the outline
    BV_EV5_NEAR_BOUNDARY = 5,  ///< a five-line singular point near the outline
    BV_CONCAVE_CORNER = 6,     ///< a concave corner of the outline, where lines start
    BV_T_CONNECTION = 7,       ///< a point of the outline where one line starts
    BV_UNSET = 8,              ///< anything else, such as the end of a line that stops inside the region
  };

  /// The outline of the region that the layout divides: the mesh's own free-edge loops, curves or polylines.
  struct MH_API InputBoundary {
    InputBoundary() = default;
    InputBoundary(const InputBoundary&) = default;
    InputBoundary& operator=(const InputBoundary&) = default;
    /// The curves are borrowed and stay.
    ~InputBoundary() = default;

    /// Writes the outline as text to `path` and, for curves, each curve beside it as "PATH_LOOP_CURVE.nbc".
    /// @return 0; 1 when the file cannot be written; 2 when a curve file cannot be.
    long Save(const char* path) const;
    /// Reads what Save wrote into this structure, which should be empty; the lists are appended to. Curves read here
    /// belong to the caller, who frees them with nwFreNbs. The ids of curves are not read back, so that their edges
    /// take their own ids.
    /// @return 0; 1 when the file cannot be read or a count, direction, point or id is missing or malformed; 2 when a
    /// curve file cannot be read. On failure the structure is left as it was.
    long Load(const char* path);

    /// 0: the free-edge loops of the mesh; 1: curves; 2: polylines.
    std::int32_t lCreateMethod = 0;
    /// For curves: the curves of each loop in loop order, with the direction in which the loop uses each.
    std::vector<std::vector<_nw_curv*>> vvBndCurve;
    std::vector<std::vector<GR_DIR>> vvBndCurveDir;
    /// For polylines: the points of each polyline of each loop.
    std::vector<std::vector<std::vector<_fw_vec>>> vvzBndPoly;
    /// An id for each curve or polyline, which the edges made from it carry; for curves it may be left empty.
    std::vector<std::vector<std::int32_t>> vvBndID;
  };

  MhQuadFaceGenerator() = default;
  MhQuadFaceGenerator(const MhQuadFaceGenerator&) = default;
  MhQuadFaceGenerator& operator=(const MhQuadFaceGenerator&) = default;
  virtual ~MhQuadFaceGenerator();

  /// The field program and its work directory. The program is "CRV_REVERSE_QUAD_OPT_EXE" when that is set and not
  /// empty, else "Reverse/VODur.exe" beside the running program; the directory is "CRV_REVERSE_QUAD_OPT_WORK", or
  /// empty. Either pointer may be null. @throws MhException (code 4) when the running program cannot be found.
  static void GetParameters(std::string* exe, std::string* workDir);

  /// Runs the field program on a region's mesh and reads its result back: a mesh, the field at its vertices, the
  /// triangles where the field is singular and, with `bBoundary`, the concave corners of its border (above 225
  /// degrees). The program runs in `strWorkDir`, or in a fresh temporary directory when that is empty, and gets its
  /// paths as arguments, each as it is; the results of an earlier run there are removed first.
  /// The output containers are appended to; `pOutputMesh` should be empty.
  /// @return 0; 1 when the input cannot be written or the program fails; 2 when its output is missing, short or
  /// inconsistent (the outputs are then untouched); kCrossFieldCancelled, with nothing logged, when the job is
  /// cancelled before or while the program runs; 99 after an exception.
  static long OptimizeCrossField(tbx::TbmTriangleSet* pInputMesh, const std::string& strExe,
                                 const std::string& strWorkDir, tbx::TbmTriangleSet* pOutputMesh, bool bBoundary,
                                 std::vector<MhDirectedVertex>& vDV, std::map<int, long>& mapVtx2DV,
                                 std::vector<std::pair<int, int>>& vEV, std::vector<int>& vConcaveVtx);

  /// Removes the singular points that would only start lines of tiny patches: pairs of opposite index closer than
  /// `dDist` (each point with the first partner in list order), then points closer than that to a concave corner.
  /// Of the T-connections (when a list is given) it removes those closer than `dDist` to a remaining singular point,
  /// and of two close ones whose lines leave within 60 degrees of each other the later. Distances are straight; the
  /// callers pass 2.5 mean edge lengths. The lists keep their order.
  /// @return 0; 99 after an exception, with the lists unchanged.
  static long ReducePairingEV(const double* adTole, tbx::TbmTriangleSet* mesh, double dDist,
                              std::vector<std::pair<int, int>>& vEV, const std::vector<int>& vConcaveVtx,
                              std::vector<int>* pvTConnectionVtx);

  // ---- Stages of the layout ----

  /// Traces the lines of the layout over `mesh` along the field: from each singular point of `vEV` as many lines as
  /// 4 minus its index, after choosing their directions from the crosses round it (a point whose directions cannot be
  /// told apart is dropped from `vEV`); two from each concave corner; one from each T-connection. `vvTracePolyline`
  /// gets the lines of each origin, in that order, and `vOriginType` what each origin becomes; a three-line point
  /// close to the border keeps only its line to the border, and a five-line point close to it passes its lines on to
  /// the border. `vOnVertexBV` is sorted. With `lDebugLevel` above 0 the steps are written to `pszDebugDir`.
  /// @return 0; 1, 2 or 3 when a debug file cannot be written; 11 when a point has fewer crosses round it than lines
  /// to draw; 99 after an exception.
  static long CreateTraceLineFromEV(const double* adTole, tbx::TbmTriangleSet* mesh,
                                    std::vector<std::pair<int, int>>& vEV, const std::vector<MhDirectedVertex>& vDV,
                                    const std::map<int, long>& mapVtx2DV, std::vector<int>& vOnVertexBV,
                                    const std::vector<int>& vConcaveVtx, const std::vector<int>& vTConnectionVtx,
                                    double dMeanEdgeLength, std::vector<BV_TYPE>& vOriginType,
                                    std::vector<std::vector<MhwPolyline>>& vvTracePolyline, long lDebugLevel,
                                    const char* pszDebugDir);

  /// Puts each free-edge loop of the B-rep's mesh into the B-rep as one closed border edge with its own id as user
  /// id. @return 0; 1 when the loops cannot be collected; 99 after an exception.
  static long CreateBoundaryBEFromPolygon(const double* adTole, double dTol, tbx::TbmTriangleSet* pTriSet,
                                          mhns::RvPbrep* pzPbrep, std::map<long, BV_TYPE>& mapBV2Type, long lDebugLevel,
                                          const char* pszDebugDir);

  /// Cuts the free-edge loop nearest to each loop of curves into one border edge per curve, with the curve's id (or
  /// its own, for a negative or missing id); where the cut fails the loop becomes one closed edge, and with a debug
  /// level the loop is dumped. Anchor vertices already in the B-rep are reused where a piece starts on them.
  /// @return 0; 1 when the loops cannot be collected; 10 when no free-edge loop lies within `dTolGapAtLoop` of a
  /// curve loop; 11 when a curve has no ends; 99 after an exception, also for a gap not above `adTole[1]`.
  static long CreateBoundaryBEFromCurve(const double* adTole, double dTol, double dTolGapAtLoop,
                                        tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                        std::map<long, BV_TYPE>& mapBV2Type,
                                        const std::vector<std::vector<_nw_curv*>>& vvBndCurve,
                                        const std::vector<std::vector<GR_DIR>>& vvBndCurveDir,
                                        const std::vector<std::vector<std::int32_t>>& vvBndID, long lDebugLevel,
                                        const char* pszDebugDir);

  /// The same with point lists; a loop that lies further than two mean edge lengths from every free-edge loop is
  /// passed over. @return 0; 1; 2 when the ids do not match the lists; 3 for a list of one point or a failed cut; 4
  /// when the pieces do not follow each other; 99 after an exception.
  static long CreateBoundaryBEFromPolyline(const double* adTole, double dTol, tbx::TbmTriangleSet* pTriSet,
                                           mhns::RvPbrep* pzPbrep, double dMeanEdgeLength,
                                           std::map<long, BV_TYPE>& mapBV2Type,
                                           const std::vector<std::vector<std::vector<_fw_vec>>>& vvzBndPoly,
                                           const std::vector<std::vector<std::int32_t>>& vvBndID, long lDebugLevel,
                                           const char* pszDebugDir);

  /// Puts the traced lines into the B-rep: a vertex per origin (an anchor already there is reused), an edge and an
  /// open loop per line, each with the edge's id as user id, and, when given, the loops by that id. A line that
  /// repeats one made here before, the same way, is left out; a three-line point merged with the border only moves
  /// to the end of its line. @return 0; 99 after an exception.
  static long CreateTraceLineBE(const double* adTole, tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                std::map<long, BV_TYPE>& mapBV2Type, const std::vector<BV_TYPE>& vOriginType,
                                const std::vector<std::vector<MhwPolyline>>& vvTracePolyline,
                                std::map<long, mhns::RvPbrepLoop*>* pmapTraceLoop);

  /// Splits every edge where it meets another and where a three-line point merged with the border lies on it, with
  /// one vertex at each such place (new ones are crossings); then drops closed edges no longer than the mean edge
  /// length and one of each pair of duplicated edges (never a border edge), and sorts the edges round each vertex.
  /// @return 0; 99 after an exception.
  static long BreakBEAtIntersections(const double* adTole, double dMeanEdgeLength, tbx::TbmTriangleSet* pTriSet,
                                     mhns::RvPbrep* pzPbrep, std::map<long, BV_TYPE>& mapBV2Type);

  /// Makes a line that passes within `dCaptureRadius` of another origin end there, keeps one of several lines between
  /// two origins, and removes hanging edges. @return 0; 1 or 2 when a trace line cannot be read; 10 when one cannot be
  /// found again by its id; 20 when its edges do not follow each other; 99 after an exception.
  static long SimplifyTraceLineAroundEV(const double* adTole, tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                        double dMeanEdgeLength, std::map<long, BV_TYPE>& mapBV2Type,
                                        double dCaptureRadius, const std::map<long, mhns::RvPbrepLoop*>& mapTraceLoop,
                                        long lDebugLevel, const char* pszDebugDir);

  /// Moves the end of a line that meets the border just beside another border vertex onto that vertex, and joins the
  /// border edges where the line left. @return 0; 99 after an exception.
  static long RemoveShortBoundaryBE(const double* adTole, double dTol, tbx::TbmTriangleSet* pTriSet,
                                    mhns::RvPbrep* pzPbrep, double dMeanEdgeLength, std::map<long, BV_TYPE>& mapBV2Type,
                                    long lDebugLevel, const char* pszDebugDir);

  /// Grows all lines from their origins at once and stops each at the first vertex that another has reached, deleting
  /// the rest of it: a T-mesh. @return 0; 1 when a trace line cannot be read; 99 after an exception.
  static long ExtractTmesh(const double* adTole, tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                           std::map<long, BV_TYPE>& mapBV2Type);

  /// Builds the layout of a region in the empty B-rep `pzPbrep` on the field's mesh: the border from `zInputBoundary`,
  /// the lines from the singular points of `vEV`, the concave corners and the T-connections, split where they cross,
  /// simplified round the singular points, cleaned of short border edges and, with `bExtractTmesh`, cut back to a
  /// T-mesh. `mapBV2Type` gets the kind of every vertex. With `lDebugLevel` above 0 the stages are written to
  /// `pszDebugDir`.
  /// @return 0; 1 to 7 for the stage that failed (tracing, trace edges, border, no border or first split,
  /// simplification, short border edges, second split or T-mesh); 11 or 12 when the network fails its check after the
  /// trace edges or a split; 99 after an exception.
  static long MakeLayout(const double* adTole, double dTol, double dTolGapAtLoop, double dSimplifyRadius,
                         mhns::RvPbrep* pzPbrep, std::vector<std::pair<int, int>>& vEV,
                         const std::vector<MhDirectedVertex>& vDV, const std::map<int, long>& mapVtx2DV,
                         const std::vector<int>& vConcaveVtx, const std::vector<int>& vTConnectionVtx,
                         const InputBoundary& zInputBoundary, std::map<long, BV_TYPE>& mapBV2Type, bool bExtractTmesh,
                         long lDebugLevel, const char* pszDebugDir);
};
