#pragma once

// Four-sided faces for analysis, laid over one region of a model by the quad layout.

#include <map>
#include <utility>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/MhQuadFaceGenerator.h"

namespace tbx {
class TbmTriangleSet;
}
class MhDirectedVertex;

/// Turns a region, given as its triangle mesh and the loops of curves round it, into four-sided faces of a kernel body.
/// The object holds nothing; calls must not overlap, since they change the kernel's current body for their duration.
class MH_API IgaAutoQuadrangulation {
 public:
  IgaAutoQuadrangulation() = default;
  IgaAutoQuadrangulation(const IgaAutoQuadrangulation&) = default;
  IgaAutoQuadrangulation& operator=(const IgaAutoQuadrangulation&) = default;
  virtual ~IgaAutoQuadrangulation();

  /// The surface of the single face that a region without singular points becomes: a lofted surface when true, else a
  /// free-form fit through a cross field. Only the host changes it.
  static bool s_bUseLoftedSurf;

  /// Makes kernel edges of the boundary curves (closed ones split in two) and then, when `singular` is empty, one face
  /// of the whole region; otherwise the quad layout of the mesh and one face for each of its four-sided cells, tied to
  /// those edges. Boundary edges that no face takes over are deleted again. The caller's boundary is not changed.
  /// @param tolerances the model's three tolerances. @param length the layout's length tolerance; ten times it is the
  ///        gap of the single face's fit. @param singular the singular points of the field, each a triangle of `mesh`
  ///        and its sign; those near a listed vertex or near a partner of the other sign are taken out of it.
  /// @param vertices mesh vertices near which singular points are dropped. @param boundary its id lists must be empty.
  /// @param body may be null for the current body; it is made current for the call.
  /// @param faces the single face is appended; the cells' faces replace the content, in the order of the cells.
  /// @param tMesh let the layout end in a T-mesh.
  /// @return 0, also when cells gave no face (they are left out); 1 when a closed curve cannot be split; 2 when the
  ///         boundary edges cannot be made or the singular points not thinned; 5 when the single face fails; 10 to 13
  ///         when the layout, its cells, their ties to the boundary edges or their inner edges fail; -1 when a cancel
  ///         stops the call, between its stages or at the face of a cell, with `faces` as it was; 99 after an
  ///         exception. What was made before a
  ///         failure or a cancel stays in the body, but for unused boundary edges.
  long Execute(const double* const tolerances, double length, tbx::TbmTriangleSet* mesh,
               std::vector<std::pair<int, int>>& singular, std::vector<MhDirectedVertex>& directedVertices,
               std::map<int, long>& vertexToDirected, std::vector<int>& vertices,
               const MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body, std::vector<_YX_FACE*>& faces,
               long debugLevel, const char* debugDirectory, bool tMesh);

  /// One face on a free-form surface fitted to the whole mesh, bounded by the boundary curves laid onto the mesh. The
  /// boundary's id lists must name kernel edges (they are laid afresh; the named edges are not used).
  /// @return 0; 1 when no surface can be fitted; 2 when the curves cannot be laid on the mesh; 3 when the face's loops
  ///         cannot be collected; 4 for a bad body; 7, 11, 12 when a vertex or an edge cannot be made; 10 for a
  ///         boundary that is not of curves, or an edge whose polyline gives no curve; 13 to 18 when the surface, the
  ///         face, a loop or a use cannot be made; -1 when a cancel stops it between its stages, with `faces` as it
  ///         was; 99 after an exception. Elements already made stay in the body.
  long Make1Face(const double* const tolerances, double length, tbx::TbmTriangleSet* mesh,
                 std::vector<MhDirectedVertex>& directedVertices, std::map<int, long>& vertexToDirected,
                 const MhQuadFaceGenerator::InputBoundary& boundary, _YX_BODY* body, std::vector<_YX_FACE*>& faces,
                 long debugLevel, const char* debugDirectory);

  /// Tessellates every face of the body into one mesh, remeshed to 2.5 times the 35th percentile of its edge lengths
  /// (and no shorter than 0.3 times it), with its slivers repaired.
  /// @param mesh receives a new mesh for the caller to delete; untouched on failure.
  /// @param debugLevel above 1 writes the tessellation's stages into `debugDirectory` (if not null and not empty).
  /// @return 0; 10 when the faces cannot be listed; 20 when the faces give no mesh; 99 after an exception.
  static long PrepareMesh(_YX_BODY* body, tbx::TbmTriangleSet** mesh, long debugLevel, const char* debugDirectory);
};
