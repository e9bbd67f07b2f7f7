#pragma once

// Regions of a mesh bounded by the edges of a polygon B-rep: cutting the mesh along the edges and making a face of
// each piece, the loops of those faces, and the kernel edges and vertices that the edges and vertices stand for.

#include <memory>
#include <string>
#include <vector>

#include "reverse/RvPbrepApi.h"

namespace mhns {

/// Deletes an array of region meshes made with array new, with every mesh in it, and nulls `*meshes`. Nothing for null.
MH_API void g_DeleteMeshArray(std::unique_ptr<tbx::TbmTriangleSet>** meshes);

}  // namespace mhns

class MH_API RvRegions {
 public:
  using Pbrep = mhns::RvPbrep;
  using Face = mhns::RvPbrepFace;
  using Edge = mhns::RvPbrepEdge;

  /// What a step that asks whether the job is cancelled answers when it is.
  static constexpr long kCancelled = -1;

  // ---- Regions ----

  /// Cuts the B-rep's mesh along the polylines of all its edges, makes a face of each piece between them with its
  /// loops, and deletes faces that only repeat others. The B-rep moves onto the divided mesh and loses its links to
  /// kernel edges and vertices. Every edge end needs its ring sorted round its vertex, and every border of the mesh
  /// an edge along it.
  /// @param debugLevel above 0 with a directory: dumps and progress lines.
  /// @param faces the surviving faces in creation order; emptied first. May be null.
  /// @param meshes a new array of the faces' meshes, index-aligned with `faces`, for `mhns::g_DeleteMeshArray`; null
  ///   on failure. May be null.
  /// It asks whether the job is cancelled before grouping the triangles and before each region's mesh and loops.
  /// @return 0; kCancelled when cancelled; 1 without a mesh; 8 when the mesh cannot be divided; 9 when the triangles
  ///   cannot be grouped; 10 or 11 when a region mesh cannot be made; 20 when a face's loops cannot be found; 25 when
  ///   duplicates cannot be deleted; 99 after an exception. Past 8, and after a cancel, the mesh stays divided and
  ///   the faces made stay in the B-rep.
  static long ExtractRegion(Pbrep* pbrep, long debugLevel, const char* debugDirectory, std::vector<Face*>* faces,
                            std::unique_ptr<tbx::TbmTriangleSet>** meshes);
  static long ExtractRegion(Pbrep* pbrep, long debugLevel, const char* debugDirectory, std::vector<Face*>& faces);

  /// Gives `face` one loop for each boundary of the region's triangles, longest first, walking from edge to edge
  /// round the sorted rings and dropping edges that the walk passes both ways.
  /// @param regionTriangles ascending.
  /// @return 0; 1 when the boundary cannot be collected or a walk does not close; 2 when a boundary is no polyline or
  ///   no edge along it is found; 4 when a closed edge's direction cannot be told; 10 when seams cannot be removed;
  ///   99 after an exception. Loops completed before a failure stay.
  static long CollectRegionLoop(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                const std::vector<int>& regionTriangles, Pbrep* pbrep, Face* face, long debugLevel,
                                const char* debugDirectory);

  // ---- Kernel edges ----

  /// Gives each edge that the faces' loops use a kernel edge approximating its polyline, unless it has some already,
  /// and each vertex at their ends a kernel vertex. With `fitEndsToVertices` the new curves are bent to end at their
  /// vertices. @param body the current body, which numbers the new elements.
  /// @return 0; 51, 53 or 54 when a vertex, an edge or its bounds cannot be made; 60 to 62 when an end cannot be
  ///   read; 99 after an exception. What was made before a failure stays.
  static long CreateEdgesFromBE(Pbrep* pbrep, long debugLevel, const std::vector<Face*>& faces, _YX_BODY* body,
                                bool fitEndsToVertices);

  /// Divides each kernel edge of the loops at the junctions of the border edges cut from it (their user id is its
  /// id), and gives the border edges the pieces and the junction vertices the new kernel vertices.
  /// @param skipFailedEdges go on past a kernel edge that cannot be divided. @param edgeDirLoops the way each loop
  ///   runs along its kernel edges, one for each id; it turns round a chain that the curve could not orient, or
  ///   oriented against the chains beside it in the loop.
  /// @return 0; 1 when the border edges of an id do not chain or the id names no edge; 10 when an edge cannot be
  ///   divided; 99 after an exception.
  static long ConnectRegionBEToZarEdgeLoops(long debugLevel, const std::string& debugDirectory, Pbrep* pbrep,
                                            const std::vector<Face*>& faces, bool skipFailedEdges, _YX_BODY* body,
                                            std::vector<std::vector<long>>& edgeIdLoops,
                                            std::vector<std::vector<GR_DIR>>& edgeDirLoops);

  // ---- Dumps for inspection; an unopenable file is passed over ----

  /// The coordinates of each vertex.
  static void DebugBV(const char* path, const Pbrep* pbrep);
  /// The edges at each vertex, in ring order.
  static void DebugBVBE(const char* path, const Pbrep* pbrep);
  /// Each loop with its edge uses.
  static void DebugLoop(const char* path, const Pbrep* pbrep);
  /// Each edge with its ends and points; " BAD!!" where the polyline misses a vertex.
  static void DebugBE(const char* path, const Pbrep* pbrep);
  /// The points of each face's loops, one file a face.
  static void DebugRegionLoop(const std::vector<Face*>& faces, const char* directory);
  /// The centres of each region's triangles in a colour of its own, and with `writeObj` a mesh file a region.
  static void DebugRegionArea(const std::vector<Face*>& faces, const std::vector<std::vector<int>>& groups,
                              tbx::TbmTriangleSet* mesh, bool writeObj, const char* directory);
};
