#pragma once

// Iterative solvers for large sparse systems A x = b. Those without a preconditioner do not copy the matrix. Each comes
// also with a progress, which it asks every few iterations whether to go on: a solve can be long, and a cancel then
// stops it at once.

#include "mh_export.h"

namespace mhns {

class Progress;

/// A square matrix in compressed rows that belongs to the caller. Columns and row starts count from 1, and there is one
/// row start more than there are rows.
struct CsrMatrixView {
  const double* values = nullptr;
  const int* columns = nullptr;
  const int* rowStarts = nullptr;
};

/// Fills `view` and returns it.
MH_API CsrMatrixView* g_MakeCsrMatrix(CsrMatrixView* view, const double* values, const int* columns,
                                      const int* rowStarts);

enum SparseSolverResult : int {
  kSparseConverged = 0,
  kSparseBadArgument = 1,  ///< b or x is null, or the order is below 1. Nothing is written.
  kSparseOutOfMemory = 2,
  kSparseBadMatrix = 3,     ///< The matrix is null, or its indices lie outside it.
  kSparseBadParameter = 4,  ///< The tolerance is negative, or the iteration limit is below 1.
  kSparseNotConverged = 5,  ///< x holds the last iterate, if that is finite.
  kSparseCancelled = 6,     ///< The progress said stop: x holds the first guess again.
};

/// Conjugate gradients for a symmetric positive definite matrix. Entries below the diagonal are ignored.
/// @param tolerance the residual to reach, as a share of |b|.
/// @param x the first guess, then the solution.
/// @param iterations if not null, receives the number of iterations, or 0 after a failure.
/// @return a `SparseSolverResult`.
MH_API int g_SolveSparseSymmetricByCG(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                      const double* b, double* x, int* iterations);
/// The same, asking `progress` every few iterations whether to go on; it reports no share, since a solve cannot tell
/// how far it has come. A cancel then gives `kSparseCancelled`.
MH_API int g_SolveSparseSymmetricByCG(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                      const double* b, double* x, int* iterations, const Progress& progress);

/// Restarted GMRES for a general matrix, with the same arguments and results. The tolerance is a share of the first
/// guess's residual. Memory grows with the order alone.
MH_API int g_SolveSparseByFGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                 const double* b, double* x, int* iterations);
/// The same, asking `progress` as above.
MH_API int g_SolveSparseByFGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                 const double* b, double* x, int* iterations, const Progress& progress);

/// Restarted GMRES as above, left-preconditioned by incomplete LU factors on the matrix's own pattern with the dropped
/// fill moved onto the diagonal: far fewer iterations on the ill-conditioned systems of fine meshes, for a copy of the
/// matrix. The tolerance bounds the preconditioned residual, as a share of the first guess's; convergence is granted
/// only when the true residual is also small, as for the solvers above. When that fails, the plain method above runs
/// again from the same first guess, so that the result is never worse than its own. Factors that stall the iterations
/// are given up on as soon as the residual falls too slowly to reach the tolerance within the limit, and made again
/// with the rows and unknowns in reverse Cuthill-McKee order, since the order of a scan's vertices can stall them
/// where one that keeps neighbours together does not; where those do not converge either, the plain method takes
/// over, and where it fails as well, the preconditioned one runs on to the limit in the caller's order after all,
/// since it may still speed up.
MH_API int g_SolveSparseByPreconditionedGMRES(double tolerance, int maxIterations, int order,
                                              const CsrMatrixView* matrix, const double* b, double* x, int* iterations);
/// The same, asking `progress` as above through every attempt.
MH_API int g_SolveSparseByPreconditionedGMRES(double tolerance, int maxIterations, int order,
                                              const CsrMatrixView* matrix, const double* b, double* x, int* iterations,
                                              const Progress& progress);

}  // namespace mhns
