#pragma once

#include <array>
#include <cfloat>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwUtil.h"

namespace tbx {
class TbmPointCloud;
}

/// The editable view of a mesh, through which nearly all mesh code works. It does not own the container, which must
/// outlive it. Several wrappers may share a container if they are destroyed in reverse order; the first to go takes the
/// stored normals with it.
///
/// A member that is given a null handle or a null pointer logs a soft assertion and returns false. Edits are not
/// synchronised.
class MH_API MhwMultiTriangle {
 public:
  explicit MhwMultiTriangle(tbx::TbmTriangleSet* container);
  explicit MhwMultiTriangle(tbx::TbmTriangleSet& container) : MhwMultiTriangle(&container) {}
  MhwMultiTriangle(const MhwMultiTriangle&) = delete;
  MhwMultiTriangle& operator=(const MhwMultiTriangle&) = delete;
  virtual ~MhwMultiTriangle();

  tbx::TbmTriangleSet* container() const { return m_container; }
  tbx::TbmTriangleSet* GetWpDefMultiTriangle() const { return m_container; }
  /// Lets go of the container as the destructor does, and wraps another. Work-data slots stay where they are.
  void SwapTbmTriangleSet(tbx::TbmTriangleSet* container);

  // ---- Elements ----

  /// The live elements by ascending index. A loop may edit the mesh: it skips what is deleted and reaches what is
  /// added.
  mhns::MeshRange<MhwVertexP> vertices() const { return mhns::VerticesOf(m_container); }
  mhns::MeshRange<MhwEdgeP> edges() const { return mhns::EdgesOf(m_container); }
  mhns::MeshRange<MhwTriangleP> triangles() const { return mhns::TrianglesOf(m_container); }

  /// The handle for any index, alive or not.
  MhwVertexP vertex(long long index) const { return {m_container, index}; }
  MhwEdgeP edge(long long index) const { return {m_container, index}; }
  MhwTriangleP triangle(long long index) const { return {m_container, index}; }

  int GetPointNum() const { return m_container ? static_cast<int>(m_container->GetValidVertexCount()) : 0; }
  int GetEdgeNum() const { return m_container ? static_cast<int>(m_container->GetValidEdgeCount()) : 0; }
  int GetTriangleNum() const { return m_container ? static_cast<int>(m_container->GetValidTriangleCount()) : 0; }

  /// The size of an array that is indexed by element: one more than the largest index so far.
  int VertexIndexLimit() const { return m_container ? m_container->VertexIndexLimit() : 0; }
  int EdgeIndexLimit() const { return m_container ? m_container->EdgeIndexLimit() : 0; }
  int TriangleIndexLimit() const { return m_container ? m_container->TriangleIndexLimit() : 0; }

  MhwVertexP v_begin() const { return *vertices().begin(); }
  MhwVertexP v_end() const { return *vertices().end(); }
  MhwEdgeP e_begin() const { return *edges().begin(); }
  MhwEdgeP e_end() const { return *edges().end(); }
  MhwTriangleP t_begin() const { return *triangles().begin(); }
  MhwTriangleP t_end() const { return *triangles().end(); }

  /// The edge between two vertices; empty when there is none.
  MhwEdgeP GetEdgeP(const MhwVertexP& from, const MhwVertexP& to) const;
  /// The first triangle on three vertices, in any order and winding; empty when there is none.
  MhwTriangleP GetTriangleP(const MhwVertexP* corners) const;
  MhwTriangleP GetTriangleP(const MhwVertexP& a, const MhwVertexP& b, const MhwVertexP& c) const;

  // ---- Stored normals. Vertex normals come only together with triangle normals. ----

  bool AttachVertexNormalData();
  bool AttachTriangleNormalData();
  bool DetachVertexNormalData();
  bool DetachTriangleNormalData();
  bool HasVertexNormalData() const;
  bool HasTriangleNormalData() const;

  // ---- Work data by slot id. The managers of MhwUtil.h do the same with a scope and a type. ----

  /// @return the id of a new slot in which no element has a value yet, or mhns::kNoSlot.
  unsigned long AttachVertexWorkData(unsigned long bytesPerElement);
  unsigned long AttachEdgeWorkData(unsigned long bytesPerElement);
  unsigned long AttachTriangleWorkData(unsigned long bytesPerElement);
  bool DetachVertexWorkData(unsigned long slot);
  bool DetachEdgeWorkData(unsigned long slot);
  bool DetachTriangleWorkData(unsigned long slot);

  /// The slot must have the size mhns::kWorkDataSize<T>, unless T is void; pass an array by its address. Reading a
  /// value that was never written gives false and leaves the buffer alone.
  template <class T>
  bool SetVertexWorkData(const MhwVertexP& vertex, unsigned long slot, const T* value) {
    return CheckElement(vertex.IsValid()) && mhns::WriteWorkData(vertex, slot, value);
  }
  template <class T>
  bool SetEdgeWorkData(const MhwEdgeP& edge, unsigned long slot, const T* value) {
    return CheckElement(edge.IsValid()) && mhns::WriteWorkData(edge, slot, value);
  }
  template <class T>
  bool SetTriangleWorkData(const MhwTriangleP& triangle, unsigned long slot, const T* value) {
    return CheckElement(triangle.IsValid()) && mhns::WriteWorkData(triangle, slot, value);
  }
  template <class T>
  bool GetVertexWorkData(const MhwVertexP& vertex, unsigned long slot, T* value) const {
    return CheckElement(vertex.IsValid()) && mhns::ReadWorkData(vertex, slot, value);
  }
  template <class T>
  bool GetEdgeWorkData(const MhwEdgeP& edge, unsigned long slot, T* value) const {
    return CheckElement(edge.IsValid()) && mhns::ReadWorkData(edge, slot, value);
  }
  template <class T>
  bool GetTriangleWorkData(const MhwTriangleP& triangle, unsigned long slot, T* value) const {
    return CheckElement(triangle.IsValid()) && mhns::ReadWorkData(triangle, slot, value);
  }

  // ---- Geometry of one element; the handles say more ----

  bool GetPoint(const MhwVertexP& vertex, float* point) const;
  bool GetPoint(const MhwVertexP& vertex, double* point) const;
  bool SetPoint(const MhwVertexP& vertex, const float* point, bool keepVertexNormals, bool keepAllNormals);
  bool SetPoint(const MhwVertexP& vertex, const double* point, bool keepVertexNormals, bool keepAllNormals);
  bool GetTriangleVertex(const MhwTriangleP& triangle, MhwVertexP* corners) const;
  bool GetTriangleCoord(const MhwTriangleP& triangle, float (*corners)[3]) const;
  bool GetTriangleCoord(const MhwTriangleP& triangle, double (*corners)[3]) const;
  double GetTriangleArea(const MhwTriangleP& triangle) const;
  bool GetTriangleCenter(const MhwTriangleP& triangle, float* center) const;
  bool GetTriangleCenter(const MhwTriangleP& triangle, double* center) const;
  /// The stored normal when the mesh has normal data, else a computed one. The flag has no effect.
  bool GetTriangleNormal(const MhwTriangleP& triangle, float* normal, bool = false) const;
  bool GetTriangleNormal(const MhwTriangleP& triangle, double* normal, bool = false) const;

  // ---- Measures of the whole mesh ----

  /// Empty for a mesh without vertices.
  Box3 bounds() const;
  /// The lower and the upper corner of the bounding box; false, with an inverted box, for an empty mesh.
  bool GetMinMaxBox(float (*box)[3]) const;
  bool GetMinMaxBox(double (*box)[3]) const;
  /// 0 for a mesh without edges.
  double CalcAverageEdgeLength() const;
  /// The signed volume of the cones from a point (by default the origin) over all triangles: for a closed mesh that
  /// faces outwards, the volume it encloses.
  double CalcPseudoVolume(const double* reference = nullptr) const;
  /// Whether both meshes have the same corner coordinates, triangle by triangle and corner by corner.
  bool IsSameData(const MhwMultiTriangle& other) const;

  // ---- Elementary edits. Every output pointer may be null. ----

  bool AddPoint(const float* point, MhwVertexP* added);
  bool AddPoint(const double* point, MhwVertexP* added);
  /// @return the new vertex; empty on failure.
  MhwVertexP AddPoint(const Vec3& point);
  bool DeleteVertex(const MhwVertexP& vertex);

  /// Refuses only a dead or repeated corner: duplicates and a third triangle on an edge are accepted.
  bool AddTriangle(const MhwVertexP* corners, MhwTriangleP* added);
  /// @return the new triangle; empty on failure.
  MhwTriangleP AddTriangle(const std::array<MhwVertexP, 3>& corners);
  MhwTriangleP AddTriangle(const MhwVertexP& a, const MhwVertexP& b, const MhwVertexP& c) {
    return AddTriangle({a, b, c});
  }
  /// Edges and vertices go with their last triangle, so add a replacement before deleting what it replaces.
  bool DeleteTriangle(const MhwTriangleP& triangle);
  bool DeleteTriangle(int index);
  /// Stops at the first triangle that is null.
  bool DeleteTriangles(const std::vector<MhwTriangleP>& triangles);
  bool ReverseTriangle(const MhwTriangleP& triangle);

  // ---- Local edits ----

  /// Splits a triangle into three at its centroid. They inherit no work data.
  bool Tripartition(const MhwTriangleP& triangle, MhwVertexP* centroid = nullptr);

  /// Puts a vertex on the edge and replaces each of its triangles by two. Every pointer may be null.
  /// @param deviations usually an MhPDQ; the halves of the edge and of each triangle inherit its value.
  /// @param ratio where to split: 0 at the edge's first vertex, 1 at its second.
  /// @param tracked loses the split triangles and gains all the new ones.
  /// @param labels a mhns::TriangleWorkDataManager of any type; the halves inherit their triangle's value.
  /// @return false, with the mesh unchanged, also for an edge whose two triangles have the same corners.
  bool SplitEdge(const MhwEdgeP& edge, MhwVertexP* added, MhDeviationStore* deviations = nullptr, double ratio = 0.5,
                 std::set<MhwTriangleP>* tracked = nullptr, void* labels = nullptr);

  /// Turns an edge of two triangles into the other diagonal of their quadrilateral, whatever its shape and even when
  /// that diagonal exists already. The new triangles inherit no work data.
  /// @return false, with the mesh unchanged, for any other edge and when the triangles have the same corners.
  bool SwapEdgeSimple(MhwEdgeP edge, MhwEdgeP* diagonal = nullptr);

  /// Adds a triangle with the given apex on the free edge between `from` and `to`, wound like the one already there.
  bool MakeTriangleOnFreeEdge(const MhwVertexP& from, const MhwVertexP& to, const MhwVertexP& apex,
                              MhwTriangleP* added = nullptr);

  // ---- Swap criteria: whether swapping an edge of two triangles would improve the mesh. False when in doubt. ----

  using SwapCriterion = bool (*)(const MhwEdgeP& edge, bool useStoredNormals);

  /// The smallest corner angle of the two triangles grows.
  static bool IncreaseMinAng(const MhwEdgeP& edge, bool useStoredNormals);
  /// The largest dihedral angle over the diagonal and the four outer edges shrinks.
  static bool ConnectSmoothly(const MhwEdgeP& edge, bool useStoredNormals);
  /// No dihedral angle at the four outer edges grows.
  static bool ConnectSmoothlyWithAdjacentTriangle(const MhwEdgeP& edge, bool useStoredNormals);
  /// No dihedral angle at the four outer edges grows to more than 90 degrees.
  static bool ConnectNotSharply(const MhwEdgeP& edge, bool useStoredNormals);

  // ---- Neighbourhoods and loops ----

  /// The triangles that share an edge with the given one. Here and below, lists are replaced.
  bool GetAdjacentTriangle(const MhwTriangleP& triangle, std::vector<MhwTriangleP>& adjacent) const;
  /// The elements no farther than `radius` from a point, by ascending index.
  bool GetNeighborVertex(const float* point, float radius, std::vector<MhwVertexP>& vertices) const;
  bool GetNeighborTriangle(const float* point, float radius, std::vector<MhwTriangleP>& triangles) const;
  /// The elements nearest to a point, nearest first, as many as the larger count.
  bool GetNeighborVertex(const float* point, unsigned long firstCount, unsigned long secondCount,
                         std::vector<MhwVertexP>& vertices) const;
  bool GetNeighborTriangle(const float* point, unsigned long firstCount, unsigned long secondCount,
                           std::vector<MhwTriangleP>& triangles) const;

  /// Of an even number of edges, the upper of the two middle lengths; 0 without edges.
  double CalcMedianEdgeLength() const;

  /// The n + 1 vertices along a chain of n edges; a closed chain ends with its first vertex.
  /// @return false, with the vertices so far, at an edge that does not continue the chain.
  bool GetVertexOrderOfEdges(const std::vector<MhwEdgeP>& chain, std::vector<MhwVertexP>& vertices) const;

  static constexpr unsigned int kNoEdgeLimit = 0xFFFFFFFF;

  /// Walks along free edges until they close a loop through the given one, which comes first in `loop`. Dead ends and
  /// loops on the way are left out. On failure `loop` holds the walk so far.
  /// @param requireTwoFreeEdges pass only vertices with exactly two free edges. From any other vertex the walk starts
  ///        again backwards, and finds a loop that begins and ends there.
  /// @param excluded edges not to take; may be null.
  bool FindLoop(const MhwEdgeP& edge, std::vector<MhwEdgeP>& loop, bool requireTwoFreeEdges,
                const std::set<MhwEdgeP>* excluded = nullptr) const {
    return FindLoopInternal(edge, loop, requireTwoFreeEdges, true, excluded, kNoEdgeLimit);
  }
  /// FindLoop for the repairs, which may forbid the second start and give up beyond `maxEdges`.
  bool FindLoopInternal(MhwEdgeP edge, std::vector<MhwEdgeP>& loop, bool requireTwoFreeEdges, bool allowRestart,
                        const std::set<MhwEdgeP>* excluded, unsigned int maxEdges) const;

  /// Moves triangles of this mesh into another container, whose content they replace. Only points and corners are
  /// carried over. @return false, with nothing changed, for a dead triangle or an unusable target.
  bool SeparateMultiTriangle(const std::set<MhwTriangleP>& triangles, tbx::TbmTriangleSet* target);

  // ---- Edge swap and collapse. Every pointer may be null: `deviations` is usually an MhPDQ, without which the limits
  // on deviation do not apply, and `labels` is a mhns::TriangleLabels. New triangles inherit label and deviation. ----

  /// Turns an edge of two equally labelled triangles into the other diagonal of their quadrilateral, if the criterion
  /// wants it, that diagonal does not exist yet and the surface does not fold over.
  /// @param criterion by default IncreaseMinAng, which in turn needs the consent of ConnectNotSharply.
  /// @return false, with nothing changed, when the swap is refused.
  bool SwapEdge(const MhwEdgeP& edge, SwapCriterion criterion = nullptr);
  bool SwapEdge(const MhwEdgeP& edge, MhwEdgeP* diagonal, SwapCriterion criterion);
  /// @param deviationLimit the new triangles must stay below it. An edge with a deviation of its own is not swapped.
  bool SwapEdge(const MhwEdgeP& edge, MhwEdgeP* diagonal, double deviationLimit, MhDeviationStore* deviations,
                SwapCriterion criterion, void* labels);
  /// @param newEdges the diagonal is appended.
  /// @param region must hold both triangles, and then holds the new ones in their place.
  bool SwapEdge(const MhwEdgeP& edge, std::vector<MhwEdgeP>* newEdges, std::set<MhwTriangleP>& region,
                double deviationLimit, MhDeviationStore* deviations, SwapCriterion criterion, void* labels);

  /// Merges the ends of an edge: one of them, by default the first, goes and its triangles are rebuilt on the other,
  /// which moves to where it changes the shape least. Refuses to pinch the surface, to turn a triangle over, and to
  /// join or cut features (free edges and label borders). Attaches triangle normal data.
  /// @param maxEdgeLength for the edges at the merged vertex.
  /// @param maxTriangleDeviation, maxBorderDeviation for what the triangles and feature edges have accumulated.
  /// @param triangles loses what is deleted; a rebuilt triangle takes the place of its original.
  /// @param edges loses the edges of the vertex that goes.
  /// @param keep vertices that must not go. They may move.
  /// @return false when the collapse is refused. Replace3Triangles runs first, and what it did stays.
  bool CollapseEdge(const MhwEdgeP& edge, double maxEdgeLength = DBL_MAX, double maxTriangleDeviation = DBL_MAX,
                    double maxBorderDeviation = DBL_MAX, MhDeviationStore* deviations = nullptr,
                    std::set<MhwTriangleP>* triangles = nullptr, std::set<MhwEdgeP>* edges = nullptr,
                    const std::set<MhwVertexP>* keep = nullptr, void* labels = nullptr);

  /// Removes every corner that faces the edge and has just three equally labelled triangles round it, putting one
  /// triangle in their place, until none is left. The edge survives.
  /// @param replaced whether anything was replaced, also when the result is false.
  /// @param triangles loses the three and gains the new one.
  /// @param edges loses the edges of the removed corner.
  /// @return false at a replacement that would duplicate a triangle or exceed the deviation, or whose removed or far
  ///         corner is in `keep`. Earlier replacements stay.
  bool Replace3Triangles(const MhwEdgeP& edge, bool* replaced, double maxTriangleDeviation = DBL_MAX,
                         MhDeviationStore* deviations = nullptr, std::set<MhwTriangleP>* triangles = nullptr,
                         std::set<MhwEdgeP>* edges = nullptr, const std::set<MhwVertexP>* keep = nullptr,
                         void* labels = nullptr);

  /// Where on an edge its two ends should merge. An end on a feature (a free edge or a label border) stays; an edge
  /// along a feature follows the feature's neighbouring edges; elsewhere the point best fits the planes round both
  /// ends. Wherever that is undetermined, it is the midpoint. The mesh is not changed.
  /// @param fitPoint0, fitPoint1 let that end pull towards its own point instead of its planes.
  /// @param edges0, edges1 receive all edges of each end.
  /// @param triangles0, triangles1 the triangles whose planes stand for each end.
  /// @param labels a mhns::TriangleLabels, or null.
  bool CalcNewPointAfterEdgeCollapse(const MhwEdgeP& edge, const MhwVertexP& end0, const MhwVertexP& end1,
                                     const double* point0, const double* point1, bool fitPoint0, bool fitPoint1,
                                     std::vector<MhwEdgeP>& edges0, std::vector<MhwEdgeP>& edges1,
                                     const std::vector<MhwTriangleP>& triangles0,
                                     const std::vector<MhwTriangleP>& triangles1,
                                     const std::vector<MhwTriangleP>& edgeTriangles, double* merged,
                                     const void* labels) const;

  // ---- Hole filling and bridges ----

  /// Closes a hole with a patch that is wound like the mesh round it: triangulates the loop, then smooths, refines and
  /// fairs the patch. The choices are greedy, so a patch may cross itself or the mesh. Loop vertices at one place are
  /// welded for good, whatever comes of the fill. Every pointer may be null.
  /// @param loop, rimTriangles the hole's vertices in order, and the triangle on the edge from each to the next. Both
  ///        follow the welds.
  /// @param refine add vertices until the patch is as dense as the mesh round it.
  /// @param threads how many edges compete for each triangle, in parallel; below 1 a sequential rule decides. The patch
  ///        depends on this number, but not on the machine.
  /// @param allOrNothing take the patch out again when a part of the hole cannot be closed.
  /// @param patch its content is replaced by the new triangles, unless the fill is rejected or cancelled.
  /// @param reportProgress move the process meter from `progressStart` on by `progressSpan`, and attach triangle
  ///        normal data.
  /// @param steepEdges gains the loop edges at which the patch turns by more than 90 degrees; unless it is then empty,
  ///        the patch is rejected.
  /// @param foldLimit if above 0, a larger dihedral angle in degrees at any edge of the patch rejects it.
  /// @param continueCurvature fair the patch so that it continues the surface, instead of just denoising it.
  /// @param curvatureWeight how strongly that surface then pulls; 1 is neutral.
  /// @param cloud a patch in a loop of more than six vertices is rejected unless half of it lies near these points.
  /// @param vertexIndices its values, indices of this mesh's vertices, follow the welds.
  /// @return false when the patch is rejected and removed, when a part of the hole stays open, and after a cancel
  ///         request, which leaves the patch as far as it got.
  bool FillHole(std::vector<MhwVertexP>& loop, std::vector<MhwTriangleP>& rimTriangles, bool refine, int threads,
                bool allOrNothing, std::set<MhwTriangleP>* patch, bool reportProgress = false, double progressSpan = 0,
                double progressStart = 0, std::vector<MhwEdgeP>* steepEdges = nullptr, double foldLimit = 0,
                bool continueCurvature = false, double curvatureWeight = 1, tbx::TbmPointCloud* cloud = nullptr,
                std::map<MhwVertexP, int>* vertexIndices = nullptr);
  /// The same for a closed chain of free edges, whose handles follow the welds.
  bool FillHole(std::vector<MhwEdgeP>& loop, bool refine, int threads, bool allOrNothing, std::set<MhwTriangleP>* patch,
                bool reportProgress = false, double progressSpan = 0, double progressStart = 0,
                std::vector<MhwEdgeP>* steepEdges = nullptr, double foldLimit = 0, bool continueCurvature = false,
                double curvatureWeight = 1, tbx::TbmPointCloud* cloud = nullptr,
                std::map<MhwVertexP, int>* vertexIndices = nullptr);

  /// Reroutes the border of the mesh: between each chain of border vertices and the next it fills the area between the
  /// present border and a polyline, which becomes the border.
  /// @param chains one more than there are bridges, each of at least two vertices.
  /// @param bridgePoints for each bridge the points between the end of one chain and the start of the next, if any.
  /// @param bridgeTriangles receives the new triangles of each bridge.
  /// @return false at the first bridge that cannot be built. Those before it stay.
  bool BuildBridges(const std::vector<std::vector<MhwVertexP>>& chains,
                    const std::vector<std::vector<_fw_vec>>& bridgePoints,
                    std::vector<std::set<MhwTriangleP>>& bridgeTriangles);

  /// Moves vertices along their normals by a bilateral mean of their neighbours' heights. Vertices on free edges stay.
  /// Without a set it takes the whole mesh, attaches normal data, reports progress and can be cancelled.
  /// @param attenuation from 0 to 1; with `preserveFeatures`, each iteration moves by this factor less than the last.
  /// @param preserveFeatures pull a vertex back to where it began, the more so the rougher its surroundings are.
  /// @param weighByDistance let far neighbours count less.
  /// @param region move only the inner vertices of these triangles; may be null.
  /// @param movable move only these vertices, whatever the region; may be null.
  bool Denoise(int iterations, double attenuation, bool preserveFeatures, bool weighByDistance,
               const std::set<MhwTriangleP>* region, const std::set<MhwVertexP>* movable);

  // ---- Denoising and sharpening. A null region means the whole mesh, which then gets triangle normal data. ----

  /// Evens out the triangles of flat areas: pulls each inner vertex half way to the weighted centre of its neighbours,
  /// within its tangent plane. Creases stay, and so does a vertex whose move would fold or flatten a triangle. Always
  /// attaches triangle normal data.
  /// @param flatCosine two normals with at least this dot product lie in one plane.
  /// @param deviations usually an MhPDQ. Each move is charged to its triangles, up to the limit. May be null.
  /// @param region only vertices with all their triangles in it move.
  /// @return false at a vertex to be moved that has an edge of more than two triangles. Earlier moves stay.
  bool DenoiseOnPlane(int iterations, double flatCosine, double deviationLimit, MhDeviationStore* deviations,
                      const std::set<MhwTriangleP>* region);

  /// How a triangle's new normal comes from those of the two rings round it, and from their angles to its own.
  enum NORMAL_FILTERING : int {
    NF_GAUSSIAN = 0,  ///< Their mean, in which large angles count little. It keeps creases.
    NF_MEAN = 1,
    NF_MEDIAN = 2,  ///< The one of median angle.
    NF_MIN_ANGLE = 3,
    NF_MAX_ANGLE = 4,
  };

  /// Filters the triangle normals, without moving a vertex. A triangle without area gets none.
  /// @param filtered receives the normals of a region, which requires it. Those of the whole mesh are stored instead.
  /// @return false for a mesh without vertices and for an unknown filter.
  bool SmoothNormal(const std::set<MhwTriangleP>* region, std::map<MhwTriangleP, _fw_vec>* filtered,
                    NORMAL_FILTERING filter);
  /// Filters the normals and moves the inner vertices so that the triangles follow them, again and again; then runs
  /// SmoothEdge at 30 degrees. Curved shapes shrink. On the whole mesh it reports progress and can be cancelled.
  /// @param region all corners of its triangles move.
  bool DenoiseByNormalFiltering(int iterations, const std::set<MhwTriangleP>* region, NORMAL_FILTERING filter);
  /// Straightens creases: a vertex on just two edges that bend by more than the angle moves to the mean of itself and
  /// their far ends.
  bool SmoothEdge(double sharpDegrees, const std::set<MhwTriangleP>* region);

  /// Restores creases that have been rounded into a narrow band between smooth areas, by swapping the edges that cross
  /// the band.
  /// @param automaticAngle take twice the mean dihedral angle for `smoothDegrees`.
  /// @param smoothDegrees an edge that bends by less is smooth.
  /// @param reconstruct also move and add vertices, onto the lines and corners where the areas' planes meet. Bends of
  ///        less than about 26 degrees are left as they are.
  /// @param region follows the edits.
  /// @return false, with nothing changed, when no edge has a dihedral angle.
  bool SharpenEdge(bool automaticAngle, double smoothDegrees, bool reconstruct, std::set<MhwTriangleP>* region);
  /// SharpenEdge without reconstruction, then DenoiseByNormalFiltering.
  bool Sharpen(int iterations, std::set<MhwTriangleP>* region, NORMAL_FILTERING filter, bool automaticAngle,
               double smoothDegrees);

  // ---- Mid-curves ----

  /// Appends the lines that run along the middle of a strip of triangles, as polylines. This is its medial axis without
  /// the spurs into corners, so a curve stops short of the end of a band, and a strip that is about as wide as it is
  /// long has none. The strip needs inner vertices. Many points come twice in a row.
  /// @return false, with nothing appended, when the curves close into a ring or a triangle is dead.
  bool CalcMidCurve(const std::set<MhwTriangleP>& strip, std::list<std::vector<_fw_vec>>& curves) const;

 private:
  friend class MhPDQ;

  /// Relates, both ways, the vertices of each group that are at most the tolerance apart. False when cancelled.
  bool CollectNearVertices(const std::vector<std::pair<std::set<MhwVertexP>, std::set<MhwEdgeP>>>& groups,
                           double tolerance, double* const progressRange,
                           std::map<MhwVertexP, std::set<MhwVertexP>>& nearVertices);

  /// Moves the vertices of a patch that are on no fixed edge so that it continues the curvature of the surface.
  /// @param mode 1 weighs all vertices alike, 2 by the area round them.
  /// @return false, with nothing moved, when no vertex is free, an area vanishes or the solver does not converge.
  bool ModifyCurvature(const std::set<MhwTriangleP>* patch, const std::set<MhwEdgeP>* fixedEdges, long mode,
                       double weightBase);

  void ReleaseTbmTriangleSet();
  /// Passes the flag on, with a soft assertion when it is false.
  static bool CheckElement(bool isValid);

  tbx::TbmTriangleSet* m_container;
};
