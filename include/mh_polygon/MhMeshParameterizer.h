#pragma once

#include <map>
#include <set>
#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwPolyline.h"

namespace mhns {
class Progress;
}

/// A smooth scalar field over a region of a mesh. Some vertices are given values; every other one becomes the average
/// of its neighbours, with mean-value weights. Set the target, add the constraints, call Parameterize, and then read
/// values or contour lines.
class MH_API MhMeshParameterizer {
 public:
  /// The mesh is not owned. Values that are already there stay.
  void SetTarget(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles);
  void SetTarget(tbx::TbmTriangleSet* mesh, const std::set<int>& triangles);
  void AddConstraint(int vertex, double value) { m_parameters[vertex] = value; }

  void SetFgmresRelativeTol(double tolerance) { m_relativeTolerance = tolerance; }
  void SetFgmresMaxIteration(int count) { m_maxIterations = count; }

  /// Solves for the region's vertices that have no value yet.
  /// @return false, with nothing solved, without a target, when such a vertex has no edge of two triangles, and when
  ///         the solver does not converge.
  bool Parameterize();
  /// The same, asking `progress` every few iterations of the solver whether to go on; false also when it says stop.
  bool Parameterize(const mhns::Progress& progress);

  /// False for a vertex without a value.
  bool GetParameter(int vertex, double* value) const;

  /// Appends the lines on which the field has the given level. They pass through the vertices whose values are within
  /// the tolerance of it. Vertices outside the region count as 0, so constrain its border to keep the lines inside.
  /// @return 0; 1 before Parameterize, or when a line does not end.
  long GetContourLines(double tolerance, double level, std::vector<MhwPolyline>& lines) const;

  /// Writes a line "x y z value" for each vertex with a value or, for display, "x, y, z, red, green, blue". A file that
  /// cannot be opened is passed over in silence.
  void WriteParameter(const char* path, bool withColor) const;
  /// Replaces all values by constraints from such a file without colour, each at the vertex nearest to its point.
  void ReadParameter(const char* path);

 private:
  bool Solve(const mhns::Progress* progress);

  tbx::TbmTriangleSet* m_mesh = nullptr;
  std::vector<int> m_triangles;
  bool m_parameterized = false;
  std::map<int, double> m_parameters;
  double m_relativeTolerance = 1e-10;
  int m_maxIterations = 10000;
};

namespace mhns {

/// Writes the middle of two points. @return 0; 1, writing nothing, when a pointer is null.
MH_API long g_CalcMidPoint(const double* a, const double* b, double* middle);

}  // namespace mhns
