#pragma once

// Small vectors, boxes and matrices. Matrices are row-major, angles are in radians, and a `long` result is 0 on success
// unless stated otherwise. `tolerance` is the length up to which a vector counts as zero. Outputs may share storage
// with inputs, and any output vector or single number may be null.

#include <vector>

#include "mh_export.h"
#include "vector/VecArg.h"

// ---- Vectors ----

/// Scales a vector to length 1 and returns its former length. A vector that counts as zero stays as it is when it is
/// scaled in place, and gives the zero vector otherwise.
MH_API double hxVecNrm(double tolerance, Vec3In vector, Vec3Out unit);
MH_API double hxVecNrm2D(double tolerance, const double vector[2], double unit[2]);

/// As `hxVecNrm`, but returns 0, or 1 for a vector that counts as zero or is not finite.
MH_API long hxVecUnt(double tolerance, Vec3In vector, Vec3Out unit);
MH_API long hxVecUnt2D(double tolerance, const double vector[2], double unit[2]);

/// Sets the unit vector along the axis 'x', 'y' or 'z', and the zero vector for any other `axis`.
MH_API void hxVecIni(Vec3Out vector, char axis);

/// Copies three coordinates from double to float, and from float to double.
MH_API void hxVdfCpy(Vec3In source, float target[3]);
MH_API void hxVfdCpy(const float source[3], Vec3Out target);

/// Two unit axes that form the right-handed frame (xAxis, yAxis, normal). The normal need not be a unit vector.
MH_API long hxCalcLocalAxisSystemFromNormalVector(double tolerance, Vec3In normal, Vec3Out xAxis, Vec3Out yAxis);

// ---- Angles ----

/// The angle between two vectors, in [0, pi] and accurate at both ends. Fails when either counts as zero.
MH_API long hxVecRad(double tolerance, Vec3In a, Vec3In b, double* angle);

/// The angle of `hxVecRad` as the result; 0 where that fails.
MH_API double hxVecAng(double tolerance, Vec3In a, Vec3In b);

/// The angle of `vector` in the plane of `from` and `towards`, counted from the first in the direction of the second,
/// in [0, 2 pi). Fails when the two span no plane or the vector has no extent in it.
MH_API long hxVecRad2(double tolerance, Vec3In vector, Vec3In from, Vec3In towards, double* angle);

/// The counter-clockwise angle from `a` to `b`, in [0, 2 pi). Fails when either counts as zero.
MH_API long hxVecRad2_2D(double tolerance, const double a[2], const double b[2], double* angle);

/// `value` shifted by whole periods `high - low` into [low, high].
MH_API double hxFNormalizePeriodic(double value, double low, double high);

// ---- Nearest points ----
// A segment's parameter is 0 at its start and 1 at its end; a segment may have no length. A line's parameter counts in
// multiples of its direction. All of these fail on coordinates that are not finite.

/// The foot of a point on an infinite line. Fails when the direction counts as zero.
MH_API long hxVecPtL(double tolerance, Vec3In point, Vec3In origin, Vec3In direction, Vec3Out foot, double* distance);

MH_API long hxVecPointToLineSegment(double tolerance, Vec3In point, Vec3In start, Vec3In end, Vec3Out nearest,
                                    double* distance, double* parameter);

/// Parallel segments give one of their nearest pairs.
MH_API long hxVecLineSegmentToLineSegment(double tolerance, Vec3In start1, Vec3In end1, Vec3In start2, Vec3In end2,
                                          double* parameter1, double* parameter2, Vec3Out nearest1, Vec3Out nearest2,
                                          double* distance);

/// @return 0; 1 for a direction that counts as zero; 2 for parallel lines: the sine of their angle is within tolerance.
MH_API long hxVecInfLineToInfLine(double tolerance, Vec3In origin1, Vec3In direction1, Vec3In origin2,
                                  Vec3In direction2, double* parameter1, double* parameter2, Vec3Out nearest1,
                                  Vec3Out nearest2, double* distance);

// ---- Boxes: minimum x, y, z, then maximum x, y, z ----

/// @return non-zero when the boxes overlap, touch, or are at most `tolerance` apart on every axis.
MH_API long hxBoxChk(double tolerance, const double a[6], const double b[6]);

/// @return non-zero when the segment meets the box grown by `tolerance`.
MH_API long hxBoxLinChk(double tolerance, const double box[6], Vec3In start, Vec3In end);

// ---- Dense matrices ----

MH_API void hxMtxCpy(long rows, long columns, const double* a, double* copy);
MH_API void hxMtxSub(long rows, long columns, const double* a, const double* b, double* difference);

/// `a` has the given rows and columns.
MH_API void hxMtxTrn(long rows, long columns, const double* a, double* transposed);

/// `a` is rows x inner, `b` is inner x columns.
MH_API void hxMtxPrd(long rows, long inner, long columns, const double* a, const double* b, double* product);

/// The 4 x 4 matrix that takes a world point, as the column (x, y, z, 1), to its coordinates in the given frame. The
/// axes are perpendicular to each other and are scaled to length 1; an axis that counts as zero fails.
MH_API long hxAfnTrs(double tolerance, Vec3In origin, Vec3In xAxis, Vec3In yAxis, Vec3In zAxis, double matrix[16]);

/// Solves a x = b by elimination with pivoting; `b` and `x` are order x `rightSides`. The test for a singular matrix is
/// relative, so it does not depend on the unit of length.
/// @return 0; 1 for bad arguments or entries that are not finite; 2 when singular. `x` is written only on success.
MH_API long hxLEqGauss(long order, long rightSides, const double* a, const double* b, double* x);

/// `hxLEqGauss` with the solution replacing `b`.
MH_API long hxSolveLEqGauss(long order, long rightSides, const double* a, double* b);

/// Inverts a matrix, with the results of `hxLEqGauss`. A pivot up to `tolerance` makes it singular too.
MH_API long hxMtxInv(double tolerance, long order, const double* a, double* inverse);

// ---- Sparse matrices ----

/// A square sparse matrix of order n in row-indexed storage. value[0] to value[n - 1] are the diagonal, and index[0] is
/// n + 1. The other entries of row i lie at the positions from index[i] up to index[i + 1], where `index` holds their
/// columns in ascending order and `value` their values. value[n] is unused.
struct hxSMtx {
  std::vector<int> index;
  std::vector<double> value;

  int GetOrder() const { return index.empty() ? 0 : index.front() - 1; }
};

/// Makes both arrays `capacity` zeros long. They grow by themselves when rows need more.
MH_API long hxSMtxAlloc(long capacity, hxSMtx* matrix);
MH_API void hxSMtxFree(hxSMtx* matrix);

/// Stores a row given in full, leaving out zeros and values below `tolerance` in magnitude off the diagonal. Rows are
/// stored in ascending order, starting with row 0.
MH_API long hxSMtxSet1Row(double tolerance, long order, long row, const double* values, hxSMtx* matrix);

/// `product` must not be `x`.
MH_API long hxSMtxPrdVec(const hxSMtx& matrix, const double* x, double* product);
MH_API long hxSMtxTrn(const hxSMtx& matrix, hxSMtx* transposed);
