#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <map>
#include <set>
#include <utility>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Handles.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"

class MhwNearestPointFinder;
class MhwReverseSettings;
namespace mhns {
class DebugFileOpen;
}
class ZarEdgeSequence;
struct _nf_surf;

class MH_API MhwReverseUtil {
 public:
  // ---- Ids of boundary edges in the records that name them ----

  /// Replaces every reference to a boundary edge, in the border edges, the sides and terminals of the fillets and the
  /// loops of the vertex blends and base regions, by references to its replacements. An oriented reference that
  /// runs against the old edge takes the replacements in reverse order, each turned round. Edges and boundary
  /// vertices are left as they are.
  /// @param newIds none when the edge goes without a replacement.
  /// @param newForward for each new edge, whether it runs as the old one did; empty when all do.
  /// @return 0; 1, with only the border edges updated, when `newForward` is neither empty nor as long as `newIds`; 99
  ///   after an exception.
  static long MaintenanceBoundaryEdgeID(MhwReverseData& model, long oldId, const std::vector<long>& newIds,
                                        const std::vector<bool>& newForward);
  /// Folds edges that duplicate a kept one, between the same two boundary vertices, into it: their references move
  /// to it, they are removed with their kernel edges, and the kept edge takes from them a fillet or vertex blend on a
  /// side where it had none, and the Border kind. @return 0; 99 after an exception.
  static long MergeBoundaryEdges(MhwReverseData& model, long keepId, const std::vector<long>& mergedIds);

  // ---- Polylines round a point ----

  /// Puts polylines that leave one point of the mesh into their circular order around it. Polylines that leave along
  /// the same path are told apart where their paths part; those that never part stay together in input order, with a
  /// warning.
  /// @param tolerances [0] the distance within which two points coincide, [1] the zero of normalisation and angles.
  /// @param reversed one flag a polyline, 1 when it is to be read backwards. Read so, all must start at one point.
  /// @param order every index once, in circular order; left alone on failure.
  /// @return 0; 1 when the polylines do not start at one point or one has a degenerate first segment; 10 when a
  ///   separation fails; 99 after an exception.
  static long SortPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh,
                            const std::vector<MhwPolyline>& polylines, const std::vector<std::int32_t>& reversed,
                            std::vector<std::uint64_t>& order);

  // ==== Mosaic faces, loops of base regions and the kernel edges of the network ====

  // ---- Boundary loops of a base region ----

  /// Joins the polylines of one loop of a base region into one polyline; a use against an edge takes its polyline
  /// backwards. @param interference appended to (not emptied): the indices of the joined points that come from
  ///   interfering edges. @return 0; 1 for an empty loop or a joined polyline that leaves the mesh; 99 after an
  ///   exception.
  static long GetBoundaryEdgePolyLoop(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                      const std::vector<MhwBaseRegion::BoundaryEdgeIDDir>& loop,
                                      const MhwReverseData& model, MhwPolyline& polyline,
                                      std::vector<std::uint64_t>& interference);
  /// Appends, for each loop of the region, one sequence of kernel edges per use, in the loop's direction.
  /// @return 0; 99 after an exception.
  static long TransformBoundaryEdgeLoop2EdgeSequenceArray(const MhwBaseRegion& region,
                                                          const std::vector<MhwReverseData::BoundaryEdge>& edges,
                                                          std::vector<std::vector<ZarEdgeSequence>>& loops);

  // ---- Dividing kernel edges and writing loops back ----

  /// Splits a kernel edge at a parameter of its curve and puts the two halves in its place wherever it is used in
  /// both containers. @param halves the half from the old start, then the half to the old end.
  /// @return 0; 1, with nothing changed, when either container does not use the edge; 2 when the kernel cannot split
  ///   it; 99 after an exception.
  static long DivideEdgeWithMaintainance(const double* tolerances, std::vector<std::vector<ZarEdgeSequence>>& loops,
                                         std::vector<ZarEdgeSequence>& flatLoops, _YX_EDGE* edge, double parameter,
                                         _YX_EDGE* halves[2]);
  /// Stores each sequence of the loops as the kernel edges of the boundary edge of its use, in that edge's own
  /// direction. The loops must have the region's shape. @return 0; 99 after an exception.
  static long UpdateBoundaryEdgeLoopByEdgeSequenceArray(const std::vector<std::vector<ZarEdgeSequence>>& loops,
                                                        const MhwBaseRegion& region,
                                                        std::vector<MhwReverseData::BoundaryEdge>& edges);

  // ---- Kernel faces from loops of edges ----

  /// Gives a face loops of existing edges: with a null face, a new face on the surface, returned through `face`. The
  /// largest loop becomes the outer one, first in the face with a positive area; the others are holes.
  /// @return 0; 1 when the kernel fails or an edge is null; 10 without loops; 11 when the loop ids cannot be read; 12
  ///   for a loop without edges; 99 after an exception.
  static long AttachLoops2Surface(_nf_surf* const& surface, const std::vector<ZarEdgeSequence>& loops, _YX_FACE*& face);
  /// Refits the curve of every edge at the vertex so that it ends at the vertex's point; the far ends stay.
  /// @return 0; 1 when a call fails, the edges before it refitted; 99 after an exception.
  static long FitConnectedEdgeToVertex(_YX_VERTEX* vertex);

  // ---- Connecting a mosaic of faces to the network ----

  /// Connects the faces that the sub-regions of a base region made (the region's face array) to the kernel edges of
  /// the region's boundary edges: their outer vertices are merged into vertices of the network, network edges split
  /// where needed, and the free edges of the faces replaced by the network's. A single face without junctions gets
  /// the region's loops in place of its own.
  /// @param debugLevel 1 or more writes dumps when a debug directory is set.
  /// @return 0, also when some runs could not be stitched; 1 when the loops or the junctions cannot be found; 2 for
  ///   no junction among several faces; 3 when the stitching fails, also after the single face lost its loops; 4
  ///   when the loops cannot be written back; 99 after an exception.
  static long ConnectMosaicFaceBoundary(const double* tolerances, MhwReverseData& model, MhwBaseRegion& region,
                                        const std::vector<long>& subRegionIds, long debugLevel);

  // ---- What the surface of a base region is fitted from ----

  /// Fits the faces of one base region from its own mesh, its loops and the corners and fillet ends along them, with
  /// the settings' kinds of surface, and stores them in the region, whose mesh it then lets go. The loops' kernel
  /// edges are written back into the boundary edges whatever the outcome.
  /// @return 0; 1 for a region without a mesh of its own, or without loops and with fewer than 100 triangles, and
  ///   when the fit fails; 99 after an exception.
  static long CreateBaseSurfaceFromBaseRegion(const double* tolerances, double gapTolerance,
                                              const MhwReverseSettings& settings, MhwReverseData& model,
                                              long regionIndex);

  /// Appends to `corners` the end points of the region's boundary edges and the corners of their curves, and to
  /// `filletEnds` the ends of the front edges of fillets that stop inside the region, between rim edges of the same
  /// fillet on both sides. `offsetTolerance` becomes half the smallest section radius of the fillets along the
  /// region's rim edges, or -1 without any. @return 0; 1 when a curve cannot be read; 99 after an exception.
  static long CollectFilletInfo(const MhwReverseData& model, const MhwBaseRegion& region,
                                const std::vector<MhwReverseData::BoundaryEdge>& edges,
                                std::vector<_fw_vec>& filletEnds, std::vector<_fw_vec>& corners,
                                double& offsetTolerance);
  /// Replaces `faces` by the faces of the regions made by segmentation, region by region. @return 0.
  static long CollectSegmentRegionFaces(const MhwReverseData& model, std::vector<_YX_FACE*>& faces);
  /// The same for the error regions. @return 0.
  static long CollectErrorRegionFaces(const MhwReverseData& model, std::vector<_YX_FACE*>& faces);
  /// Splits each triangle whose three corners lie on border edges at its centroid. @return 0; 1 when that fails; 99
  ///   after an exception.
  static long SubdivideTriangleNearBorder(tbx::TbmTriangleSet* mesh, const MhwReverseData& model);

  // ---- Kernel edges recomputed from their faces ----

  /// Heals the kernel edges of the boundary edges of the given types from their faces, then their vertices and the
  /// ends of the curves there; edges beside a locked face are left alone, and locked faces are kept as they are.
  /// @param segmentRegions false to lock the faces of the regions made by segmentation as well.
  /// Polls for a cancel before each edge.
  /// @param singleFaceEdges false to leave edges with one face alone. @return 0; 1 when healing fails; -1 when
  ///   cancelled, with the edges before it healed; 99 after an exception.
  static long RecalcEdge(const double* tolerances, const std::vector<MhwReverseData::BoundaryEdge::Type>& types,
                         const MhwReverseData& model, bool segmentRegions, bool singleFaceEdges,
                         const std::set<_YX_FACE*>& lockedFaces);
  /// The same for the given kernel edges, with no face locked.
  static long RecalcEdge(const double* tolerances, const std::vector<_YX_EDGE*>& edges);
  /// The same for the kernel edges of Border edges beside a fillet.
  static long RecalcFilletFTerminalEdge(const double* tolerances, const MhwReverseData& model);
  /// Gives the kernel edge of every boundary edge that has exactly one a curve through the edge's polyline.
  /// @return 0; 99 after an exception.
  static long ReplaceBrepEdgeGeometryByPolyline(const double* tolerances, const MhwReverseData& model);

  /// Makes the curve of the second kernel edge of each joint leave it along the first one's arriving tangent, where
  /// the two turn by 20 degrees or less and the second lies on at most one face, whose surface it is pulled back
  /// onto: the joints inside each boundary edge, and between the rim edges of each fillet. Curves below cubic are
  /// raised to cubic on the way. @return 0; 99 after an exception.
  static long MaintainNbcBoundaryContinuityOnBoundaryEdge(const double* tolerances, const MhwReverseData& model);
  /// Fairs the curves of the kernel edges of every boundary edge but those on sharp edges of the mesh, by at most
  /// `maxFairDistance` and a share of the narrowest fillet or vertex blend beside it; where an edge has a face, the
  /// result lies on its surface and keeps the old ends. @return 0; 99 after an exception.
  static long SmoothingBoundaryEdge(const double* tolerances, double maxFairDistance, const MhwReverseData& model);
  /// Where two chains of boundary edges leave two vertices, joins the closest pair of their vertices by a new edge
  /// traced on the mesh when that pair is clearly closer than the two starts, and appends the chain from the first
  /// start over the new edge back to the second start.
  /// @param connected may be null. @param newEdgeId required: the new edge, or -1.
  /// @return 0, connected or not; 1 when the new edge is not made.
  /// @throws MhException for a null `newEdgeId`.
  static long ConnectNearestBVBetweenBEArrays(const double* tolerances, MhwReverseData& model,
                                              const RvBoundaryVertex& first, const RvBoundaryVertex& second,
                                              const std::vector<std::pair<long, bool>>& firstChain,
                                              const std::vector<std::pair<long, bool>>& secondChain,
                                              MhwReverseData::BoundaryEdge::Type type, bool* connected, long* newEdgeId,
                                              std::vector<std::pair<long, bool>>& result);

  // ---- Vertex blends ----

  /// Cuts out, for each vertex blend without one, the piece of mesh inside its loop, which does not reach across
  /// the mesh vertices and edges of boundary edges. Composite blends and failed cuts are appended to the error ids,
  /// which end sorted and without repeats. Blends without exactly one loop are left alone. Polls for a cancel before
  /// each blend. @return 0; -1 when cancelled, with the blends before it cut out; 99 after an exception.
  static long CollectVertexBlendTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                         MhwNearestPointFinder& finder, std::vector<long>& errorVertexBlendIds);

  /// Closes each run of front edges of a fillet that opens onto nothing with a triangular vertex blend: the run and
  /// two sides that meet at an apex beyond the fillet's end, each a new Spring edge on the mesh or the free border
  /// that leads there. Runs that cannot be closed are logged and left open. The mesh is the model's.
  /// @return 0; 99 after an exception.
  static long CreateVertexBlendAtFilletFTerm(tbx::TbmTriangleSet* mesh, MhwReverseData& model);

  // ---- Connection of the target trace in partial mode ----

  /// Fills the sets with the fillets and vertex blends that the last trace touches, and stores in the model the runs
  /// of (old) section ids that they cover, which run ends are free fillet terminals, and the fillet at each end.
  /// @return 0, also without traces; 1 when the related elements cannot be found.
  static long CollectConnectionInfo(MhwReverseData& model, std::set<long>& filletIds, std::set<long>& vertexBlendIds);
  /// Sets the related flag of the fillets and vertex blends; an unknown vertex blend is logged. @return 0.
  static long MarkRelatedFilletAndVertexBlend(MhwReverseData& model, const std::set<long>& filletIds,
                                              const std::set<long>& vertexBlendIds);

  // ---- Clean-up of boundary vertices and edges ----

  /// Merges each boundary vertex into the first later one closer than `tolerances[0]`, one pair per vertex and no
  /// vertex twice. @return 0; 99 after an exception.
  static long MergeBoundaryVertexAll(const double* tolerances, MhwReverseData& model);
  /// Removes the closed boundary edges whose polylines have no length. @return 0; 99 after an exception.
  static long RemoveLengthZeroBoundaryEdgeAll(const double* tolerances, MhwReverseData& model);
  /// Splits each closed boundary edge with length at its middle point, into two edges on a new vertex.
  /// @return 0; 99 after an exception.
  static long DivideClosedBoundaryEdge(const double* tolerances, MhwReverseData& model);

  // ---- Paths through the network ----

  /// A chain of permitted edges from one edge (`ids[0]`) to another (`ids[1]`): the first one found, not the shortest.
  /// @param path expected empty; start, ..., goal when found. @return 0; 1 for an id -1; 99 after an exception.
  static long CalcPathConnectingTwoBoundaryEdge(const MhwReverseData& model, const long* ids,
                                                const std::vector<long>& permitted, bool& found,
                                                std::vector<long>& path);
  /// The shortest chain of permitted edges from one boundary vertex to another, with one flag per edge: true when it
  /// is passed from its start to its end. @return 0; 1 when a search fails; 99 after an exception.
  static long CalcPathConnectingTwoBoundaryVertex(const MhwReverseData& model, const long* ids,
                                                  const std::vector<long>& permitted, bool& found,
                                                  std::vector<long>& path, std::vector<bool>& forward);

  // ---- Breaking a boundary edge ----

  /// Splits a boundary edge at a point of its polyline into two on a new boundary vertex; the records that named it
  /// name both halves. A point within `distance` of an end splits nothing and gives that end's vertex.
  /// @param edgeId in: the edge; out: -1 when it was split. @param vertexId, newIds may be null.
  /// @return 0; 1 when the polyline cannot be broken, 2 when it is not; 3 when a half is not made; 99 after an
  ///   exception, also for a null or negative edge or a null `broken`.
  static long BreakBoundaryEdgeByPolygonPoint(const double* tolerances, double distance, MhwReverseData& model,
                                              long* edgeId, const MhwPolygonPoint& point,
                                              RvBoundaryVertex::Type vertexType, bool* broken, long* vertexId,
                                              long* const newIds);

  // ---- Regions on the sides of edges, the order round vertices, and small queries ----

  /// Orders the edges round every boundary vertex by their polylines; a vertex that fails is logged. @return 0; 99
  ///   after an exception.
  static long SortAroundBoundaryVertexAll(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model);
  /// Removes the edges of every fillet that touches no edge of another region at its vertices; the fillet keeps its
  /// record with empty lists. @return 0; 99 after an exception.
  static long RemoveIsolatedFillet(MhwReverseData& model);
  /// Gives every undefined side a base region (only the side with mesh along a free border), frees the sides of
  /// composite vertex blends and deletes fillets without both rims, freeing their sides. @return 0; 99 after an
  ///   exception.
  static long MaintenanceRegionType(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model);
  /// Swaps a rim edge and a front edge of a fillet that stand in the wrong order round a vertex. @return 0; 99 after
  ///   an exception.
  static long CorrectSortOrderInFillet(MhwReverseData& model);
  /// Gives up the listed fillets and vertex blends: the sides that name them become base regions without id and are
  /// recorded as error sides. An unknown vertex blend is logged. @return 0; 99 after an exception.
  static long ChangeErrorRegion2BaseRegion(tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                           const std::vector<long>& filletIds, const std::vector<long>& vertexBlendIds);
  /// The smallest arc length of each fillet, and of the fillets of each vertex blend. @return 0; 99 after an
  ///   exception.
  static long CalcFilletMinArcLength(const double* tolerances, MhwReverseData& model);
  /// Whether the edge lies on a border edge that is sharp; false too for a border edge out of range.
  static bool IsBoundarySharpBorderEdge(const MhwReverseData& model, const MhwReverseData::BoundaryEdge& edge);
  /// The boundary vertices at both ends, into the pointers that are not null. @return true.
  static bool GetEdgeVertices(const MhwReverseData& model, long edgeId, int* start, int* end);
  /// The boundary vertices that both edges end at, ascending, at most two. @return false when an output is null.
  static bool GetCommonVertexBetweenEdges(const MhwReverseData& model, long edgeA, long edgeB, int* vertices,
                                          int* count);
  /// The boundary vertex at a position of a chain of oriented edges: the start of edge k for k below the count, the
  /// end of the last for the count. @return -1 past the end or for an empty chain.
  static long GetBVInBESeq(const MhwReverseData& model, std::size_t position,
                           const std::vector<std::pair<long, bool>>& sequence);
  /// Appends the part of the chain between two vertex positions, walked backwards with every edge turned when `from`
  /// lies after `to`.
  static void ExtractBEDirSeq(const std::vector<std::pair<long, bool>>& sequence, std::size_t from, std::size_t to,
                              std::vector<std::pair<long, bool>>& out);

  // ---- Topological errors ----

  /// Checks that every fillet that is not short and every vertex blend is enclosed by a closed ring of edges that
  /// face it with one side, ordered round each vertex, and that edges and vertices refer to each other; the findings
  /// go to a debug file named after `dumpNumber`. Appends the broken fillets and vertex blends and sorts the lists
  /// without repeats. @return 0; 99 after an exception.
  static long DetectTopologicalError(const MhwReverseData& model, long dumpNumber, std::vector<long>& filletIds,
                                     std::vector<long>& vertexBlendIds);

  // ---- Traces kept in a kernel body ----

  /// Stores each trace with sections as a trace attribute of the body over section attributes, named by its index in
  /// `traces`; what is kept is listed in the kernel's ReverseRecords.h. A section or trace that the kernel refuses is
  /// logged and left out. @return 0; 99 after an exception.
  static long ConvertTrace2TraceAttr(_YX_BODY* body, const std::vector<MhwReverseData::Trace>& traces);
  /// Appends the traces stored in the body, in the kernel's order, with the id stored; a trace or section that
  /// cannot be read is logged and skipped. @return 0; 1 when the body's traces cannot be listed; 99 after an exception.
  static long ConvertTraceAttr2Trace(_YX_BODY* body, std::vector<MhwReverseData::Trace>& traces);
  /// Deletes every stored section and trace of the body. @return 0; 99 after an exception.
  static long DeleteTraceAttrAll(_YX_BODY* body);
  /// A trace along a curve on the mesh: a section every `step` of its length (ten sections' worth when `step` is not
  /// above `tolerances[0]`, and at least two), across the curve in the plane normal to it, half `width` to each side.
  /// Samples that cannot be placed on the mesh are dropped. @return 0; 99 after an exception.
  static long MakeOneTraceFromCurve(const double* tolerances, tbx::TbmTriangleSet* mesh, _nw_curv* curve, long traceId,
                                    double step, double width, MhwReverseData::Trace& trace);

  // ---- Debug dumps of the model; nothing is written without a debug directory ----

  /// Writes the edges, vertices, fillets and vertex blends to "ReverseDataStructure<n>.txt" and the edges' polylines
  /// to "BE_PolylineINFO<n>.txt". @return 0; 1 when a file is not open; 99 after an exception.
  static long ShowReverseDataStructure(const MhwReverseData& model, long number);
  /// Writes the section centres and passed points of the traces to a file numbered by a count of the calls and by
  /// `number`. @return 0; 1 when the file is not open; 99 after an exception.
  static long ShowTraceSectionInfo(const std::vector<MhwReverseData::Trace>& traces, long number);
  /// Writes the passed points of one side as coloured points: in `colour` (red, green, blue) when given, else the last
  /// in blue and the others in yellow. @return 0; 1 when the file is not open.
  static long ShowPassedPointsInfo(const MhwReverseData::PassedPointsOnSection& passed, const mhns::DebugFileOpen& file,
                                   const std::int32_t* colour);
  /// Writes the kinds and points of the edges and the vertices whose edges end farther apart than `gap`, and marks
  /// the kernel edges of edges that interfere for display.
  static void WriteBoundaryEdgePolylineInfo(const double* tolerances, double gap, MhwReverseData& model);

  // ---- Division of boundary edges at border edges, and the repairs after it ----

  /// Divides the Border edges where edges of the type meet them, so that a boundary vertex stands there, and replaces
  /// each such edge by its pieces off the border and the Border edges it runs along; merges the vertices that then
  /// coincide and sorts the edges round every vertex touched. Adds the fillets and vertex blends beside a replaced
  /// edge to the sets. @return 0, also when nothing meets a border; 1 after a logged failure, with what was changed
  ///   left; 99 after an exception.
  static long DivideIntersectingBoundaryEdgesWithBorder(const double* tolerances, MhwReverseData& model,
                                                        MhwReverseData::BoundaryEdge::Type type,
                                                        std::set<long>& filletIds, std::set<long>& vertexBlendIds);
  /// Replaces an edge by the pieces of `polyline` between consecutive dividing indices, with new boundary vertices
  /// of the Divided kind between them; appends the new edges, the vertices along the edge from its start, and a pair
  /// for each dividing point. @return 0; 1 when a piece cannot be made, with the pieces so far and the old edge left;
  ///   99 after an exception.
  static long DivideBorderEdgeAtIntPnt(const double* tolerances, MhwReverseData& model, long& edgeId,
                                       MhwReverseData::BoundaryEdge::Type type, MhwPolyline polyline,
                                       const std::set<std::size_t>& dividingIndices,
                                       std::vector<std::pair<MhwPolygonPoint, long>>& pointVertices,
                                       std::vector<long>& newIds, std::vector<long>& vertices);
  /// Divides the rims of fillets at border edges and walks the rims of the fillets beside them again, dropping the
  /// edges of detours. @return 0; 10 when the division fails; 99 after an exception.
  static long RepairBoundaryEdgeInterfereBorderAndR(const double* tolerances, MhwReverseData& model);
  /// The same for the cross curves and the single loops of the vertex blends beside them.
  static long RepairBoundaryEdgeInterfereBorderAndSpring(const double* tolerances, MhwReverseData& model);
  /// Walks an array of oriented edges round the region's side of each vertex (`side` 0 the next edge round it, else
  /// the previous), replacing the pairs that a walk skips by the walked edges. A walk gives up after twice the length
  /// of the pairs after the first, or after twice as many steps as the network has edges.
  /// @param changed false also when the walk found no way on; `result` is then incomplete. @return 0; 99 after an
  ///   exception.
  static long TraverseInsideBEArray(MhwReverseData& model, const std::vector<std::pair<long, bool>>& edges, long side,
                                    bool* changed, std::vector<std::pair<long, bool>>& result);

  // ---- Removal of fake fillets and of excess border edges ----

  /// Marks short every fillet of at most one section whose rims are no longer than `tolerances[0]`, and takes its
  /// fronts out of the network: a front at a vertex blend becomes a cross curve of it, the others are removed.
  /// @return 0; 99 after an exception.
  static long RemoveFakeFilletAll(const double* tolerances, MhwReverseData& model);
  /// Removes each Border edge that another edge between the same two vertices follows within the mean edge length;
  /// that edge, unless a Border edge itself, takes over its polyline, kind, border edge and defined regions.
  /// @return 0; 99 after an exception.
  static long RemoveExcessiveBorderEdge(const double* tolerances, MhwReverseData& model);
  /// Deletes from the body the kernel edges without faces of the Border edges beside a region that is not being
  /// rebuilt; the boundary edges stay. @return 0; 99 after an exception.
  static long RemoveUnnecessaryBorderEdge(MhwReverseData& model);

  // ---- Needless constraints across a region ----

  /// Chooses, among the constraint curves that join pairs of mesh vertices across a region, those to keep: drops in
  /// turn the unprotected ones closer than `distanceLimit` to a hole, the weaker or longer of two whose cut segments
  /// lie within it or whose polylines touch, the unprotected ones that cut off a piece of fewer than `minimumPiece`
  /// triangles (a fifth of that at a vertex whose measure exceeds 330), all but the shortest of nearly parallel
  /// neighbours, and the longer of two that cross. Each drop is logged.
  /// @param kept the indices kept, ascending. @return 0; 1, with `kept` untouched, when the numbers of cut pairs and of
  ///   cut-triangle sets differ; 99 after an exception.
  static long RemoveNeedlessBoundaryConstraint(
      const double* tolerances, tbx::TbmTriangleSet* mesh, double distanceLimit, long minimumPiece,
      const std::vector<std::uint32_t>& regionTriangles, const std::vector<std::pair<int, int>>& cutPairs,
      const std::vector<std::set<int>>& cutTriangles, const std::vector<MhwPolyline>& polylines,
      const std::vector<bool>& firstPriority, const std::vector<bool>& secondPriority,
      std::map<int, double>& vertexMeasure, const std::vector<_nw_curv*>& holes, std::vector<std::uint64_t>& kept);

  // ---- Properties of kernel faces and edges ----

  /// Marks the kernel faces of fillets as fillet faces and those of vertex blends that are not composite as
  /// vertex-blend faces; in partial mode only those related to the run. @return 0; 99 after an exception.
  static long AttachTypeProperty2Face(const MhwReverseData& model);
  /// Marks the kernel edges of the fronts of fillets with the fillet's original trace id and which end they close;
  /// an edge is looked at only for the first fillet on its sides. @return 0; 99 after an exception.
  static long AttachBoundaryEdgeInfoProperty2Edge(const MhwReverseData& model);
  /// Writes on each fillet face of one face the trace and sections it was built on and its four corners, and on the
  /// faces of each vertex blend its ranges of traces; in partial mode with the original ids, made consecutive. The ids
  /// are dumped. @return 0; 99 after an exception.
  static long AttachTraceInfoProperty2Face(const MhwReverseData& model);
  /// Writes the sections of each trace, ten to a line, to "TraceSectionId_<n>.txt". @return 0; 1 without a debug
  ///   directory.
  static long ShowTraceSectionId(const std::map<long, std::multiset<long>>& sections, long number);
  /// Gives the fillets named at each index of the first list (end 0) and of the second (end 1) the pair of corners at
  /// that index of the matching list; -1 names none.
  /// @return 0; 99, with the fillets before it changed, for a list shorter than the first or an id that names no
  ///   fillet.
  static long SetConnectPoint2FilletFace(MhwReverseData& model, const std::vector<long>& filletsAtEnd0,
                                         const std::vector<long>& filletsAtEnd1,
                                         const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& pairs0,
                                         const std::vector<std::pair<RvConnectPoint, RvConnectPoint>>& pairs1);
  /// Dumps the trace information of the faces and edges of a body to "FaceTraceInfo.txt". @return 0; 1 without a
  ///   debug directory.
  static long ShowBrepPropertyInfo(_YX_BODY* body, long unused);
  /// Gives the kernel edges of a boundary edge a colour; an edge that refuses it is logged.
  /// @return 0; 99 for a negative id or after an exception.
  static long SetBoundaryEdgeZarEdgeColor(const MhwReverseData& model, long edgeId, long colour);

  // ---- Crossings at fillet corners and of an edge with itself ----

  /// At every boundary vertex, lays the first stretches of each two of its edges that interfere again as planar
  /// paths on the mesh, from the vertex to one point past their crossing nearest to it, moving that point out until
  /// they no longer cross; Border edges keep their polylines. Pairs that cannot be parted are logged and left.
  /// @return 0; 99 after an exception.
  static long RepairBoundaryEdgeInterfereAtFilletCorner(const double* tolerances, MhwReverseData& model);
  /// Gives every edge whose polyline crosses itself the polyline without the loops, and its kernel edge a curve
  /// through it. @return 0; 99 after an exception.
  static long RepairBoundaryEdgeSelfInterference(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                 MhwReverseData& model);
  /// Logs, for every edge, whether its recorded interference matches the crossings of the polylines.
  /// @return 0; 1 when a crossing test fails; 99 after an exception.
  static long ValidateInterferenceFlag(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                       const MhwReverseData& model);

  // ---- A planned edge that cuts through the network ----

  /// Replaces a planned edge of a region that crosses existing edges by a route from its start along the plan to the
  /// first crossing, along the crossed edges to the last, and along the plan to its end: the crossed edges are divided
  /// at the crossings, the two stretches of the plan become edges, every edge of the route gets the region on the
  /// side facing it, and the planned edge is removed. A crossed edge that ends at an end of the plan is not divided
  /// there.
  /// @param path the route, from the planned edge's start. @return 0; 1 after a logged failure, with the divisions and
  ///   edges made so far left; 99 after an exception.
  static long RepairInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                 MhwReverseDataDef::RegionType regionType, long regionId, long targetId,
                                 const MhwPolyline& planned, const std::vector<long>& crossedIds,
                                 std::vector<long>& path);
};
