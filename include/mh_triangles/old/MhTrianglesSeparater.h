#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhMultiTriangle.h"

struct _YX_BODY;
struct _YX_FACE;

/// Cuts the wall of a void out of a legacy mesh and caps both sides of the cut, or only caps the void.
///
/// A cap is the constrained Delaunay triangulation of its loop in the loop's mean plane or, where that plane folds the
/// loop over, in the parameter plane of a four-sided surface that the B-rep kernel fits to the loop. A loop whose
/// parameter polygon crosses itself there too can be capped by a fan around its centroid instead. Each cap is modelled
/// on copies of its vertices, which stay in the mesh as isolated elements. Where a cap joins two vertices that an edge
/// beside the loop joins already, that edge gets four triangles.
///
/// The surfaces are made in a body of the separator's own, which becomes the current body while the separator lives
/// and is deleted with it; the other bodies of the model are left alone. Separators must not work on several threads
/// at once.
class MH_API MhTrianglesSeparater {
 public:
  /// @throws MhException when the kernel refuses the work body.
  MhTrianglesSeparater(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles);
  MhTrianglesSeparater(const MhTrianglesSeparater&) = delete;
  MhTrianglesSeparater& operator=(const MhTrianglesSeparater&) = delete;
  virtual ~MhTrianglesSeparater();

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

  void InitializeZAR();
  void FinalizeZAR();

  static MhVertex* GetHeadVertex(const MhHalfEdge* h) { return h->GetStartVertex(); }
  static MhVertex* GetTailVertex(const MhHalfEdge* h) { return h->GetEndVertex(); }

  MhHalfEdge* FindHalfEdgeInVoidFaceGroup(MhEdge* e) const;
  void ExtractBoundaryOfTriangles4Void();
  void RequireContactAlongBoundariesOnly() const;
  /// A face of the work body on a surface spanning `loop`, bounded by straight edges along it.
  void CreateFace4Tessellation(const Loop& loop, _YX_FACE** face);
  /// Where the loop's vertices lie in the parameter plane of `face`, as found at the starts of its edges.
  static std::vector<Vec2> GetLoopParameters(const _YX_FACE* face, std::size_t count);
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
  bool m_kernelReady = true;  ///< The kernel was running before the separator; it is then left running.
  _YX_BODY* m_workBody = nullptr;
};

/// MhTrianglesSeparater::Separate in one call; the caps are appended to the two lists.
/// @return 0; 99 on any failure, with the lists unchanged.
MH_API long MhSeparateTrianglesAsVoid(MhMultiTriangle* mesh, const std::vector<MhTriangle*>& voidTriangles,
                                      std::vector<MhTriangle*>& voidCaps, std::vector<MhTriangle*>& productCaps,
                                      bool fallbackToFan);
