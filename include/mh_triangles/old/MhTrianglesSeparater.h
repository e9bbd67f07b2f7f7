#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiTriangle.h"

/// Cuts the wall of a void out of a legacy mesh and caps both sides of the cut, or only caps the void.
///
/// A cap is the constrained Delaunay triangulation of its loop, as seen along the loop's mean normal. A loop that
/// crosses itself in that view can be capped by a fan around its centroid instead. Each cap is modelled on copies of
/// its vertices, which stay in the mesh as isolated elements. Where a cap joins two vertices that an edge
/// beside the loop joins already, that edge gets four triangles.
class MH_API MhTrianglesSeparater {
 public:
  MhTrianglesSeparater(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles);
  MhTrianglesSeparater(const MhTrianglesSeparater&) = delete;
  MhTrianglesSeparater& operator=(const MhTrianglesSeparater&) = delete;
  virtual ~MhTrianglesSeparater() = default;

  /// Moves the void onto vertices of its own and closes both it and the product.
  /// @throws MhException, with the mesh unchanged, when the border of the void is not a set of closed loops, when the
  /// product hangs on the void elsewhere too, or when a loop has no triangulation and `fallbackToFan` is false.
  void Separate(bool fallbackToFan);
  /// Closes the void on the vertices that it has. Fails as Separate does.
  void FillVoidBoundaries(bool fallbackToFan);

  /// Both append to `out`.
  void GetCapTrianglesOfVoid(std::vector<MhTriangle*>& out) const;
  void GetCapTrianglesOfProductShape(std::vector<MhTriangle*>& out) const;

 private:
  using Loop = std::vector<MhHalfEdge*>;
  using VertexMap = MhMultiTriangle::VertexMap;

  static MhVertex* GetHeadVertex(const MhHalfEdge* h) { return h->GetStartVertex(); }
  static MhVertex* GetTailVertex(const MhHalfEdge* h) { return h->GetEndVertex(); }

  MhHalfEdge* FindHalfEdgeInVoidFaceGroup(MhEdge* e) const;
  void ExtractBoundaryOfTriangles4Void();
  void RequireContactAlongBoundariesOnly() const;
  void CreateCapTriangles4AllFaces(bool separate, bool fallbackToFan);
  /// Tears the void off along all loops, and gives its own vertex for each one that it shared.
  VertexMap DetachVoid();
  /// `separation` is null when the void has not been detached.
  void SetCapTriangles4Void(const std::vector<MhTriangle*>& templates, const VertexMap& vertexMap,
                            VertexMap* separation);
  void SetCapTriangles4ProductShape(const std::vector<MhTriangle*>& templates, const VertexMap& vertexMap);

  MhMultiTriangle* m_mesh;
  MhIdSet<MhTriangle> m_voidTriangles;
  std::vector<Loop> m_boundaries;  ///< Sides of void triangles, each ending where the next begins.
  std::vector<MhTriangle*> m_voidCaps;
  std::vector<MhTriangle*> m_productCaps;
};

/// MhTrianglesSeparater::Separate in one call; the caps are appended to the two lists.
/// @return 0; 99 on any failure, with the lists unchanged.
MH_API long MhSeparateTrianglesAsVoid(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles,
                                      std::vector<MhTriangle*>& voidCaps, std::vector<MhTriangle*>& productCaps,
                                      bool fallbackToFan);
