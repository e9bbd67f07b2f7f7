#pragma once

// Rigid transforms that bring sets of a few dozen points, such as the targets seen in scanner shots, onto each other.

#include <string>
#include <utility>
#include <vector>

#include "foundation/WMatrix4.h"

namespace mhns {

/// A point only matches points in the group of the same number.
using PointGroups = std::vector<std::vector<WCoord3>>;
/// A transform from the moving to the reference points; its pivot; the number of matched points; the squared error.
using BestFit = std::pair<WMatrix4, std::pair<WVector3, std::pair<int, double>>>;
/// For each shot, its points with the identifiers that they have in all shots.
using ShotPoints = std::vector<std::vector<std::pair<int, WCoord3>>>;

/// Finds all transforms that bring at least three moving points within their tolerance of reference points. The cost is
/// cubic in the number of points. Both lists are replaced, most points first and then least error; a transform occurs
/// once for each triangle that leads to it. They are empty when the lists given do not fit each other or a point is not
/// finite.
/// @param matches empty, or for each moving point the index, within its group, of the reference point that it must
///        match; negative for any. Every triangle then has to use up to three of those that are given.
/// @param isZFixed the sets share their vertical, so that they turn about z only and two points suffice.
/// @param rotateFreely let three or more points turn about any axis even so.
/// @param tolerances one for each reference point.
/// @param logPath a summary is appended to this file; empty for none.
/// @param byTriangles the error is that of the worst point, and the pivot is zero.
/// @param byPairs only with `isZFixed`, and regardless of groups; the pivot lies between the two reference points.
/// @param anchor make the first of `matches` exact, wherever the tolerances allow.
MH_API void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving,
                                  const std::vector<std::vector<long>>& matches, bool isZFixed, bool rotateFreely,
                                  const std::vector<std::vector<double>>& tolerances, const std::string& logPath,
                                  std::vector<BestFit>& byTriangles, std::vector<BestFit>& byPairs, bool anchor);
/// The same with one tolerance for all points.
MH_API void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving,
                                  const std::vector<std::vector<long>>& matches, bool isZFixed, bool rotateFreely,
                                  double tolerance, const std::string& logPath, std::vector<BestFit>& byTriangles,
                                  std::vector<BestFit>& byPairs, bool anchor);
/// The same without known matches.
MH_API void g_CalcBestFitTransMat(const PointGroups& reference, const PointGroups& moving, bool isZFixed,
                                  bool rotateFreely, double tolerance, const std::string& logPath,
                                  std::vector<BestFit>& byTriangles, std::vector<BestFit>& byPairs);

/// The transform of each shot into the frame of the base shot, or of shot 0 when that is out of range.
/// @return false for fewer than two shots; and, with `transforms` only resized, when they cannot be registered.
MH_API bool g_CalcBestFitTransMatAll(int shotCount, const ShotPoints& points, int baseShot,
                                     std::vector<WMatrix4>& transforms);

}  // namespace mhns

/// Registers several shots at once.
class MH_API MhCalcMatrixForBestfitAllPolygons {
 public:
  /// Replaces `transforms` by the rigid transform of each shot into a common frame, in which the sightings of each
  /// point have the least sum of squared distances from their mean. The flags are not read.
  /// @param tolerances points within entry 0 of a line cannot stop a shot from turning about it.
  /// @param threshold the refinement stops once no point moves farther than this.
  /// @return 0; 1 when there are no points, or fewer lists than shots; 2 unless the shots can be added one after
  /// another,
  ///         each sharing three points that are not on a line with those before it; 3 when the refinement breaks down.
  static long CalcTranslateMatrixRefPoint(const double* tolerances, int shotCount, const mhns::ShotPoints& points,
                                          std::vector<WMatrix4>& transforms, int iterationLimit, double threshold, bool,
                                          bool);
};
