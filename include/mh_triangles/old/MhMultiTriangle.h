#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhEdge.h"
#include "mh_triangles/old/MhPtrIdLess.h"
#include "mh_triangles/old/MhTriangle.h"
#include "mh_triangles/old/MhVertex.h"
#include "mh_triangles/old/mh_utility_old.h"

class MhRegion;

/// The shape of the surface across an edge, seen from the side that the normals point to.
enum ST_EDGE_CONVEXITY : std::int32_t {
  ST_EDGE_CONVEX = 0,
  ST_EDGE_CONCAVE = 1,
  ST_EDGE_FOLDED = 2,  ///< A valley that is almost closed.
  ST_EDGE_FLAT = 3,
  ST_EDGE_UNDETERMINED = 4,  ///< Not two triangles, or one without a normal.
};

/// The legacy mesh: a half-edge mesh of separately allocated elements, all owned by this container.
///
/// It accepts duplicate, degenerate and non-manifold triangles. Deleting a triangle leaves its edges and vertices in
/// the lists and the counts; only remeshing and Clear free them. Positions are stored in single precision.
/// Const queries fill the normal caches, so a mesh belongs to one thread at a time.
/// A null argument is logged as a failed assertion, and the call does nothing.
class MH_API MhMultiTriangle {
 public:
  using TriangleSet = MhIdSet<MhTriangle>;
  using EdgeSet = MhIdSet<MhEdge>;
  using VertexMap = std::map<MhVertex*, MhVertex*>;
  /// How far the edits that made each triangle may have moved the surface; no entry means 0.
  using DeviationMap = std::map<MhTriangle*, double>;

  MhMultiTriangle() = default;
  MhMultiTriangle(const MhMultiTriangle&) = delete;
  MhMultiTriangle& operator=(const MhMultiTriangle&) = delete;
  virtual ~MhMultiTriangle();

  /// Frees every element; ids start again at 0.
  void Clear();

  // ---- Counts and iteration, in order of creation

  std::size_t GetPointNum() const { return m_vertices.size(); }
  std::size_t GetEdgeNum() const { return m_edges.size(); }
  std::size_t GetTriangleNum() const { return m_triangles.size(); }
  std::size_t GetHalfEdgeNum() const { return 3 * m_triangles.size(); }
  /// One more than the id of the next triangle: a safe size for a table by triangle id.
  std::size_t GetMinUnusedTriangleId() const { return m_nextTriangleId + 1; }

  const std::vector<MhVertex*>& vertices() const { return m_vertices; }
  const std::vector<MhEdge*>& edges() const { return m_edges; }
  const TriangleSet& triangles() const { return m_triangles; }
  MhVertex** v_begin() { return m_vertices.data(); }
  MhVertex** v_end() { return m_vertices.data() + m_vertices.size(); }
  MhVertex* const* v_begin() const { return m_vertices.data(); }
  MhVertex* const* v_end() const { return m_vertices.data() + m_vertices.size(); }
  TriangleSet::const_iterator t_begin() const { return m_triangles.begin(); }
  TriangleSet::const_iterator t_end() const { return m_triangles.end(); }

  // ---- Building and editing

  MhVertex* AddPoint(const Vec3& point);
  void AddPoint(const double* p, MhVertex** out);
  void AddPoint(const float* p, MhVertex** out);
  /// Shares the edges that exist and creates the others in the direction of the triangle.
  MhTriangle* AddTriangle(const std::array<MhVertex*, 3>& corners);
  /// `out` may be null.
  void AddTriangle(MhVertex* const* v, MhTriangle** out);

  void DeleteTriangle(MhTriangle* t);
  /// Takes `t` out of the mesh, but keeps its id and cached normal readable until CommitDeleteTriangle.
  void ReserveDeleteTriangle(MhTriangle* t);
  void CommitDeleteTriangle();

  /// Replaces `t` by three triangles around its centroid; `out`, which may be null, receives the new vertex.
  void Tripartition(MhTriangle* t, MhVertex** out);
  /// Deletes the triangles on `e` and merges its start into its end (`side` 1) or its end into its start (otherwise).
  /// The vertex that stays does not move, and nothing checks that the mesh stays manifold.
  /// @throws MhException when a triangle on `e` lacks one of its other sides.
  void CollapseEdge(MhEdge* e, long side);
  /// Puts side `h` on an edge of its own, between the vertices that `copies` gives for its ends, or else new ones.
  /// `h` is freed and set to null. The triangle is torn until CleanSeparatedVertices has moved its other sides.
  /// @return The side that replaces `h`; null when `h` is not a side of its triangle.
  MhHalfEdge* SeparateHalfEdge(MhHalfEdge*& h, VertexMap& copies);
  /// Moves every end of an edge of `tris` that is a key of `copies` to the mapped vertex.
  void CleanSeparatedVertices(std::vector<MhTriangle*>& tris, VertexMap& copies);

  // ---- Adjacency

  bool IsFreeEdge(const MhEdge* e) const;
  void GetEdgeTriangleP(const MhEdge* e, std::vector<MhTriangle*>& out) const;
  MhEdge* GetTriangleEdgeP(const MhTriangle* t, int i) const;
  MhVertex* GetTriangleVertexP(const MhTriangle* t, int i) const;
  MhVertex* GetEdgeVertexP(const MhEdge* e, int i) const;
  /// An edge between the two vertices, with or without triangles; null when there is none.
  MhEdge* GetEdgeP(MhVertex* a, MhVertex* b) const;
  /// Writes three vertices.
  void GetTriangleVertex(const MhTriangle* t, MhVertex** out) const;
  /// Writes nine coordinates.
  void GetTriangleCoord(const MhTriangle* t, double* out) const;
  /// For each side, the last other triangle on its edge (null when free) and the number of other sides there.
  void GetAdjacentTriangle(const MhTriangle* t, MhTriangle** adj, std::size_t* count) const;
  /// Adds the free edges to `out`.
  void GetAllFreeEdge(EdgeSet& out) const;
  /// Appends the loop of free edges through `e`, with the start vertex and the triangle of each edge.
  /// @return False when `e` is not free or the walk does not lead back to it; what was walked stays appended.
  bool FindLoop(MhEdge* e, std::vector<MhEdge*>& edges, std::vector<MhVertex*>& verts,
                std::vector<MhTriangle*>& tris) const;
  /// The triangles reached from `t` across edges, by id. The search stops once it has `limit`, or up to two more.
  void GetAllConnectedTriangle(const MhTriangle* t, std::vector<const MhTriangle*>& out, std::size_t limit) const;
  /// Replaces `out` by the edges that exactly one triangle of the range uses.
  template <class TriangleIterator>
  void GetRegionEdges(TriangleIterator first, TriangleIterator last, EdgeSet& out) const {
    TriangleSet region(first, last);
    kLog.Assert(region.erase(nullptr) == 0);
    out = g_BorderEdges(region);
  }

  // ---- Geometry

  /// The unit normal, from the cache when that is current; nothing for a degenerate triangle.
  static std::optional<Vec3> NormalOf(const MhTriangle* t);
  /// The unit mean of the normals around `v`, weighted by area and cached likewise; nothing when they cancel.
  static std::optional<Vec3> NormalOf(const MhVertex* v);
  /// NormalOf; where there is none, `n` becomes zero and the result is false.
  bool GetTriangleNormal(const MhTriangle* t, double* n) const;
  bool GetVertexNormal(const MhVertex* v, double* n) const;
  double GetTriangleArea(const MhTriangle* t) const;
  void GetTriangleCenter(const MhTriangle* t, double* c) const;
  /// The dot product of two unit normals. False, with `d` untouched, when one of them is missing.
  bool CalcInnerProduct(const MhTriangle* a, const MhTriangle* b, double* d) const;
  bool CalcInnerProduct(const MhEdge* e, double* d) const;
  /// Whether `e` is a ridge or flat. It relies on the first triangle of `e` running along it, as AddTriangle leaves it.
  bool IsConvexEdge(const MhEdge* e) const;
  /// Normals within `thresholdDeg` of parallel make an edge flat; a valley as near to opposite is folded.
  ST_EDGE_CONVEXITY GetEdgeConvexity(MhEdge* e, double thresholdDeg) const;
  /// Whether each end of `e` has a convex edge at itself or at a neighbour.
  bool IsBetweenConvexEdges(MhEdge* e, double thresholdDeg) const;
  /// The signed volume; for an open mesh it depends on the first vertex, which closes it as an apex.
  double GetPseudoVolume() const;
  /// Adds to `out` the edges without exactly two triangles, and those sharper than `angleDeg` that another sharp edge
  /// continues at both ends.
  void DetectFeatures(EdgeSet& out, double angleDeg) const;

  // ---- Denoising: smooth the normals first, then move the vertices along them

  /// Smooths the cached triangle normals, sparing creases; no vertex moves. Each iteration is `damping` times as
  /// strong as the one before.
  void SmoothTriangleNormal(int iterations, double damping);
  /// The same, leaving the normals of `fixed` (may be null) alone.
  void ConstrainedSmoothTriangleNormal(const TriangleSet* fixed, int iterations, double damping);

  /// @name Moving each vertex to the weighted mean height of its neighbours
  /// "MS" pulls rough places back towards where they began and weakens each iteration by `alpha` in [0, 1].
  /// "AL" weighs neighbours by height; "BF" also by distance, which on an even mesh leaves only the nearest.
  /// @return 0; 32 or 48 for broken adjacency; 51 or 64 without memory.
  /// @{
  unsigned long Denoise(int iterations, double alpha);  ///< DenoiseByMSAL.
  unsigned long DenoiseByMSAL(int iterations, double alpha);
  unsigned long DenoiseByMSBF(int iterations, double alpha);
  unsigned long DenoiseByAL(int iterations);
  unsigned long DenoiseByBF(int iterations);
  /// DenoiseByMSAL, holding the corners of `fixed` (may be null).
  unsigned long ConstrainedDenoise(const std::vector<MhTriangle*>* fixed, int iterations, double alpha);
  /// @}

  // ---- Remeshing. A null deviation map turns the deviation tests off. All but SwapEdge free isolated elements.

  /// Splits, collapses, swaps and smooths towards edges of `length`. The smoothing moves open borders, and it shrinks
  /// the shape, markedly so where `length` is large for the curvature.
  /// @throws MhException, before any edit, when `length` is not positive.
  void Remesh(double length, int iterations);
  /// The same between two lengths. `maxDeviation` holds the collapses and swaps, but not the smoothing.
  /// @throws MhException, before any edit, when a value is not positive or `minLength` is above half `maxLength`.
  void Remesh(double maxLength, double minLength, double maxDeviation, int iterations);
  /// Remesh towards a length sampled from the mesh's own edges.
  void AutoRemesh(int iterations);
  /// Halves edges until none is longer than `maxLength`; does nothing unless that is positive.
  void SplitLongEdges(double maxLength, DeviationMap* deviation);
  /// Collapses edges shorter than `minLength` onto their middle, unless one next to them is longer than `maxLength`.
  void CollapseShortEdges(double minLength, double maxLength, double maxDeviation, DeviationMap* deviation);
  /// Swaps edges while that brings the valences nearer to 6, or 4 on a border.
  void EqualizeValences(double maxDeviation, DeviationMap* deviation);
  /// Swaps `e` unless that makes the smallest angle smaller, folds the surface or repeats an edge. The triangles on
  /// `e` join `candidates`, where the new pair replaces them.
  bool SwapEdge(MhEdge* e, TriangleSet& candidates, double maxDeviation, DeviationMap* deviation);

  // ---- Hole filling. The cost is cubic in the length of the loop.

  /// Closes the loop of free `edges`, listed in either direction, with triangles of the size of those around it.
  /// `created`, which may be null, is replaced by them.
  /// @return False, with the mesh unchanged, when the edges are not such a loop.
  bool FillHole(const std::vector<MhEdge*>& edges, TriangleSet* created);
  /// The same for a loop of vertices, where `sides[i]` lies on the edge from `loop[i]` to the next vertex. A loop that
  /// runs against its triangles is turned round in place.
  /// @return False for fewer than three vertices or lists of different length.
  bool FillHole(std::vector<MhVertex*>& loop, std::vector<MhTriangle*>& sides, TriangleSet* created);

  // ---- Void analysis. Its lengths are in millimetres.

  /// Denoises the mesh, then peels off border triangles that lie in the plane of their border. These are added to
  /// `removed` and await CommitDeleteTriangle. Steep flaps left on the border are added too, but stay in the mesh.
  void Shrink(TriangleSet& removed);
  /// Appends the border loops of `region`, as sides of its own triangles; none for a TYUSU_NOT_BLOWHOLE.
  /// @throws MhException when a loop does not close.
  void GetOuterLoopOfRegion(MhRegion* region, std::vector<std::vector<MhHalfEdge*>>& loops) const;
  /// Whether the section through `region`, square to `loop` at the start of `loop[index]`, sags more than 0.5 below
  /// its chord.
  bool CheckSectionShape(MhRegion* region, std::vector<MhHalfEdge*>& loop, unsigned long index) const;

 private:
  friend struct MhLegacyTestAccess;

  static constexpr mhns::LogSource kLog{"mh_triangles/old/MhMultiTriangle"};

  struct ElementDeleter {
    template <class Element>
    void operator()(Element* element) const {
      delete element;
    }
  };
  /// An element that the lists do not hold yet.
  template <class Element>
  using Owned = std::unique_ptr<Element, ElementDeleter>;

  MhEdge* AddEdge(MhVertex* start, MhVertex* end);
  void AttachSide(MhTriangle* t, std::size_t slot, MhEdge* edge, bool orientation);
  void DetachSide(MhTriangle* t, std::size_t slot);
  void Unlink(MhTriangle* t);
  void RemoveIsolatedElements();
  void InvalidateNormals();
  bool HasTriangle(MhVertex* a, MhVertex* b, MhVertex* c) const;
  bool SplitBoundary(EdgeSet& remaining, std::vector<MhEdge*>& chain, std::vector<MhEdge*>& corners) const;

  /// The best total sharpness of a path of up to `depth` edges that starts with `h`, and its second half-edge.
  std::pair<double, MhHalfEdge*> FindSharpestString(MhHalfEdge* h, unsigned int depth,
                                                    const std::map<MhEdge*, double>& sharpness, EdgeSet& visited) const;

  unsigned long Denoise(bool pullBack, bool bilateral, int iterations, double alpha,
                        const std::vector<MhTriangle*>* fixed);

  /// What a swap does when both diagonals give the same smallest angle.
  enum class OnTie { kSwap, kKeep };

  void RemeshOnce(double maxLength, double minLength, double maxDeviation, DeviationMap* deviation);
  void SplitEdge(MhEdge* e, DeviationMap* deviation);
  bool SwapEdge(MhEdge* e, std::vector<MhEdge*>& removed, std::vector<MhEdge*>& added, TriangleSet& candidates,
                double maxDeviation, DeviationMap* deviation, OnTie onTie = OnTie::kSwap);
  bool SwapEdge(MhEdge* e, TriangleSet& candidates);
  void SwapForValence(MhEdge* e, double maxDeviation, DeviationMap* deviation, EdgeSet& touched);
  bool CollapseEdge(MhEdge* e, double maxLength, double maxDeviation, DeviationMap* deviation, TriangleSet* candidates);
  static void BackOffFromFolds(MhVertex* moved, const Vec3& origin, const std::optional<Vec3>& facing);
  void SmoothTangentially();

  /// The worst fold (as -cos) that hole triangle (i, j, k) makes with its neighbours, and its squared double area.
  std::pair<double, double> GetWeight(unsigned long i, unsigned long j, unsigned long k, std::vector<MhVertex*>& loop,
                                      std::vector<MhTriangle*>& tris, std::vector<unsigned long>& split) const;
  std::vector<unsigned long> TriangulateHole(std::vector<MhVertex*>& loop, std::vector<MhTriangle*>& sides) const;
  void AddTriangleRecursive(unsigned long i, unsigned long j, std::vector<MhVertex*>& loop,
                            std::vector<unsigned long>& split, TriangleSet& added);
  bool RefinePatch(TriangleSet& patch, std::map<MhVertex*, double>& spacing);
  void RelaxPatch(TriangleSet& patch);

  void PeelBorder(TriangleSet& removed);

  std::vector<MhVertex*> m_vertices;
  TriangleSet m_triangles;  ///< Each owns its three half-edges.
  std::vector<MhEdge*> m_edges;
  TriangleSet m_reserved;
  std::uint64_t m_nextVertexId = 0;
  std::uint64_t m_nextTriangleId = 0;
  std::uint64_t m_nextEdgeId = 0;
};
