#pragma once

// The stages of the cross-field fit and the records they hand each other.

#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "nurbs/Holders.h"
#include "vector/hx.h"

class MhwNearestPointFinder;

namespace mhns::cross_field {

using Curvatures = VertexWorkDataManager<MhwPartition::CurvatureInfo>;
/// Vertex index to its parameters: u first, then v. Producers append; readers take the first two.
using VertexParams = std::map<int, std::vector<double>>;

/// The sample at one lattice position.
struct LC_LatticePoint {
  Vec3 m_point{};
  int m_triangle = -1;  ///< the mesh triangle the point lies on; -1 when it is not on the mesh
  Vec3 m_normal{};
  bool m_inner = false;  ///< found on the mesh, not extrapolated

  /// The triangle's normal for a point on the mesh, else the stored one.
  Vec3 GetNormal(tbx::TbmTriangleSet* mesh) const;
};

/// i to j to the sample there.
using Lattice = std::map<int, std::map<int, LC_LatticePoint>>;
/// i to j to a straight curve along a lattice edge: a u-line (i, j) runs from (i, j) to (i, j + 1), a v-line (i, j)
/// from (i, j) to (i + 1, j). The maps own their curves until the driver frees them.
using IsoLines = std::map<int, std::map<int, _nw_curv*>>;

/// imin, imax, jmin, jmax; both bounds belong to the rectangle.
using IndexRectangle = int[4];

/// What the inner lattice leaves for the outer one.
struct LatticeData {
  int rectangle[4] = {0, 0, 0, 0};
  VertexParams scaledParams;
  Lattice lattice;
  IsoLines uLines, vLines;

  void Clear();
  /// Frees the curves of both line maps.
  void FreeLines();
};

inline bool Contains(const Lattice& lattice, int i, int j) {
  const auto column = lattice.find(i);
  return column != lattice.end() && column->second.contains(j);
}

/// The lattice step of a direction id: 0 +u, 1 +v, 2 -u, 3 -v.
inline constexpr int kStepI[4] = {1, 0, -1, 0};
inline constexpr int kStepJ[4] = {0, 1, 0, -1};

// ---- The cross field ----

/// The grouping of the reliable crosses asks whether the job is cancelled. @return 0; kCancelled; another code when
/// the field cannot be made.
long st_CreateCrossField(double meanEdgeLength, tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                         const std::vector<int>& triangles, const Curvatures& curvature,
                         std::vector<MhDirectedVertex>& crosses, MhDirectedVertex& startVertex,
                         const MhDirectedVertex& reference);

long st_ExtendDirectionGeneral(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                               const std::vector<int>& triangles, const Curvatures& curvature, double spacing,
                               const std::vector<MhDirectedVertex>& seeds,
                               const std::map<int, MhDirectedVertex>& fixedCrosses,
                               std::vector<MhDirectedVertex>& crosses, std::vector<MhDirectedVertex>& conflicts);

// ---- The parameters ----

long CreateUVParamRecursive(int regionId, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                            const std::vector<int>& vertices, const std::vector<int>& edges,
                            const std::vector<int>& triangles, const std::vector<MhDirectedVertex>& crosses,
                            bool planeOnly, VertexParams& params);

/// The system A x = b by conjugate gradients; x holds the start. @return 0 converged; 1 otherwise.
long st_SolveLinearEquation(const double* tolerances, int order, int nonZeros, const hxSMtx& matrix,
                            const std::vector<double>& b, std::vector<double>& x);

// ---- The lattice ----

/// What the stages of the lattice return when they see a cancel, which they poll for as they go.
constexpr long kCancelled = -1;

/// @return 0; 1 when no dense enough lattice can be had; kCancelled.
long st_CreateInnerLatticeByVertexParameterization(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                                   double latticeRatio, const VertexParams& params,
                                                   const std::set<int>& noiseVertices, LatticeData& data);

/// Completes the lattice, fits the surface and measures its gaps.
/// @return 0; 1 projection failed; 2 lattice incomplete; 3 interpolation failed; 4 no fit or fairing failed;
///   10 empty lattice, too many steps or a distorted surface; 11 the surface meets itself; kCancelled; 99 after an
///   exception.
long st_CreateOuterLattice(int regionId, double fitTolerance, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                           const std::vector<int>& triangles, const Curvatures& curvature,
                           const std::set<int>& noiseVertices, LatticeData& data, bool smooth, bool checkDistortion,
                           bool* refineLattice, _nf_surf** surface, double* maxGap);

/// Grows the lattice over the whole rectangle. @return 0; 2 incomplete; 10 too many steps; kCancelled. Throws when a
/// point cannot be placed.
long st_GrowLattice(tbx::TbmTriangleSet* mesh, double fitTolerance, LatticeData& data);

/// Fairs a fitted surface towards the mesh. @return 0 with the faired surface in `faired`; a code per failing call.
long st_SmoothBaseSurface(const double* tolerances, double fitTolerance, const MhwNearestPointFinder* finder,
                          const _nf_surf* surface, _nf_surf** faired);

}  // namespace mhns::cross_field
