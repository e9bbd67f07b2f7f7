#pragma once

// A NURBS surface over a free-form region of a mesh. A cross field is laid over the region from its principal
// curvature directions, two parameters are solved for whose gradients follow the field, an integer lattice of those
// parameters is filled on the region and extrapolated over a rectangle around it, and a surface through the lattice is
// fitted to the region's vertices. Regions like a disc, holes allowed, are what it is for: not tubes or closed shapes.

#include <set>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPartition.h"

struct _nf_surf;

class MH_API RvCreateSurfaceByCrossField {
 public:
  /// Fits a surface to the region's triangles.
  /// @param regionId only for messages
  /// @param tolerances the kernel's; the second is the parameter length below which the parameters have collapsed
  /// @param fitTolerance how near the surface is to come to the vertices
  /// @param latticeWidth the spacing of the lattice on the mesh; negative for three mean edge lengths
  /// @param meanEdgeLength of the mesh; a vertex farther than half of it from the surface leaves a gap
  /// @param noiseVertices take no part in the fit
  /// @param curvature the principal curvatures and directions of the vertices
  /// @param reference a cross that the field is to follow; default-constructed for none
  /// @param smooth fair the surface; @param checkDistortion refuse a surface whose net folds or that meets itself
  /// @param surface if not null, receives a new surface, owned by the caller, when one is fitted; else stays as it is
  /// @param maxGap receives the largest distance of a vertex from that surface; must be given with `surface`
  /// @return 0 when done, whether or not a surface was fitted; 2 when the cross field or the lattice's density cannot
  ///   be had; 3 when no parameters can be had; -1 when cancelled, which it polls for between its steps; 99 after an
  ///   exception.
  static long CreateNbf(long unused1, long regionId, const double* tolerances, double fitTolerance, double unused5,
                        double latticeWidth, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                        const std::vector<int>& triangles, const std::set<int>& noiseVertices,
                        const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                        const MhDirectedVertex& reference, bool smooth, bool checkDistortion, _nf_surf** surface,
                        double* maxGap);

  class MH_API ClassForMhTests {
   public:
    /// Solves the symmetric system of compressed rows by conjugate gradients, to 1e-10 in at most 10,000 steps.
    /// @param rowStarts, columns count from 1; `nonZeros` is not read. @param x the start, then the solution.
    /// @return the solver's code: 0 when it converged.
    static long SolveLinearEquation(int order, int nonZeros, double* values, int* rowStarts, int* columns, double* b,
                                    double* x);
  };
};
