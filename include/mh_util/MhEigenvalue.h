#pragma once

// Eigenvalues and singular values of small row-major matrices. A null argument gives a soft assertion and false; an
// entry that is not finite gives false. All are safe to call from several threads.

#include "mh_export.h"

namespace mhns {

/// The eigenpairs of a general real matrix, unsorted. Row i of `vectors` is the unit eigenvector, of either sign, of
/// `values[i]`. Of a complex pair the values are the real part, and the two rows the vector's real and imaginary part.
MH_API bool g_MhGetEigenvectorAndEigenvalue(const double matrix[3][3], double vectors[3][3], double* values);
MH_API bool g_MhGetEigenvectorAndEigenvalue(const double matrix[6][6], double vectors[6][6], double* values);

/// The eigenvector of the largest, or the smallest, signed eigenvalue; the first of equal ones.
MH_API bool g_MhGetMaxEigenvector(const double matrix[3][3], double vector[3]);
MH_API bool g_MhGetMinEigenvector(const double matrix[3][3], double vector[3]);

/// The eigenpairs from the characteristic polynomial, by rising magnitude of the value. False when an eigenvalue has no
/// single direction. A matrix with a very short row is magnified first, and is left so.
MH_API bool g_MhGetEigenvectorAndEigenvalueOld(double matrix[3][3], double vectors[3][3], double* values);

/// The decomposition matrix = u * diag(values) * transpose(w), with the values falling.
MH_API bool g_MhSVD2(const double matrix[2][2], double u[2][2], double* values, double w[2][2]);
MH_API bool g_MhSVD3(const double matrix[3][3], double u[3][3], double* values, double w[3][3]);

}  // namespace mhns
