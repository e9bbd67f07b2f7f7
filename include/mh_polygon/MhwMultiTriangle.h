#pragma once

#include <array>
#include <set>
#include <vector>

#include "mh_polygon/MhwUtil.h"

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

  // ---- Edge swap and collapse ----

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

  // ---- Denoising and sharpening ----

  // ---- Mid-curves ----

 private:
  void ReleaseTbmTriangleSet();
  /// Passes the flag on, with a soft assertion when it is false.
  static bool CheckElement(bool isValid);

  tbx::TbmTriangleSet* m_container;
};
