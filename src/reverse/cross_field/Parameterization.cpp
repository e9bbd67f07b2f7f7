// Two parameters over the region whose gradients follow the cross field: each minimises an energy over the region's
// triangles that weighs the gradient's part along its cross direction fully and the part across it by 0.3, which gives
// one sparse symmetric system per parameter. Where the two gradient fields fail to cross at about right angles, the
// region's projection onto its best plane gives the parameters instead.

#include <Eigen/SparseCholesky>
#include <algorithm>
#include <array>

#include "foundation/TbuParallelFor.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhSparseSolver.h"
#include "mh_util/MhText.h"
#include "mh_util/MhUnionFind.h"
#include "mh_util/MhVector.h"
#include "nurbs/AnalyticCalls.h"
#include "reverse/MhExtractAnalyticSurface.h"
#include "reverse/cross_field/CrossFieldStages.h"
#include "vector/Angle.h"

namespace mhns::cross_field {
namespace {

constexpr LogSource kLog("reverse/RvCreateSurfaceByCrossField");
constexpr const char* kSolveName = "st_CreateParameterizationBySolvingEquation";

/// The weight of a gradient's part across its cross direction, and the length the gradient is pulled to.
constexpr double kAcrossWeight = 0.3;
constexpr double kGradientLength = 0.3;
/// Gradients of u and v must cross within these angles on a triangle ...
constexpr double kLeastCrossingDegrees = 45.0, kLargestCrossingDegrees = 135.0;
/// ... on all but this share of the triangles, and those must not hang together in larger groups.
constexpr double kMostErrorShare = 0.1;
constexpr std::size_t kLargestErrorGroup = 10;

/// Positions of elements in a list by their index, -1 for those not in it.
class st_Positions {
 public:
  explicit st_Positions(const std::vector<int>& indices) {
    const int largest = indices.empty() ? -1 : *std::ranges::max_element(indices);
    m_positions.assign(static_cast<std::size_t>(largest + 1), -1);
    for (int k = 0; k < static_cast<int>(indices.size()); ++k) {
      if (indices[k] >= 0 && m_positions[indices[k]] < 0) m_positions[indices[k]] = k;
    }
  }
  int operator[](int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_positions.size() ? m_positions[index] : -1;
  }

 private:
  std::vector<int> m_positions;
};

/// A factorisation kept for a second system of the same pattern, which then needs no new ordering.
struct st_DirectSolver {
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> factors;
  std::vector<int> outer, inner;
  bool analysed = false;
};

long st_SolveDirectly(const double* tolerances, int order, int nonZeros, const hxSMtx& matrix,
                      const std::vector<double>& b, std::vector<double>& x, st_DirectSolver& solver);

/// The anisotropic product of two gradients on a triangle with cross direction d and normal N.
double st_CalcCrossWeightedProduct(double weight, const Vec3& g1, const Vec3& g2, const Vec3& direction,
                                   const Vec3& normal) {
  const Vec3 across = Cross(normal, direction);
  Vec3 alongFirst{}, alongSecond{}, acrossFirst{}, acrossSecond{};
  g_ProjectVectorOnNormalPlane(g1.data(), direction.data(), alongFirst.data());
  g_ProjectVectorOnNormalPlane(g2.data(), direction.data(), alongSecond.data());
  g_ProjectVectorOnNormalPlane(g1.data(), across.data(), acrossFirst.data());
  g_ProjectVectorOnNormalPlane(g2.data(), across.data(), acrossSecond.data());
  return weight * Dot(alongFirst, alongSecond) + Dot(acrossFirst, acrossSecond);
}

/// The gradient of a vertex's hat function on a triangle: towards the vertex, of length one over its height above the
/// opposite edge.
Vec3 st_GetGradientOfBasisOnTriangle(const MhwVertexP& vertex, const MhwTriangleP& triangle) {
  if (!vertex.IsValid()) {
    kLog.Failed("st_GetGradientOfBasisOnTriangle");
    return {};
  }
  if (!triangle.IsValid()) {
    kLog.Failed("null");
    return {};
  }
  Vec3 others[2];
  int found = 0;
  for (const MhwVertexP& corner : triangle.vertices()) {
    if (corner != vertex && found < 2) others[found++] = corner.point();
  }
  if (found < 2) {
    kLog.Failed("not bFoundBoth");
    return {};
  }
  const Vec3 across = Cross(triangle.normal(), others[1] - others[0]);
  const Vec3 offset = vertex.point() - others[0];
  Vec3 rest{};
  g_ProjectVectorOnNormalPlane(offset.data(), across.data(), rest.data());
  Vec3 height = offset - rest;
  const double length = hxVecNrm(1e-5, height, height);
  return length > 0.0 ? height / length : Vec3{};
}

/// The gradients of the hat functions of the listed triangles' corners. Each row of the systems reads those of the
/// triangles round its vertex, and the check of the crossing those of every corner again, so they are worked out once.
class st_CornerGradients {
 public:
  st_CornerGradients(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles)
      : m_corners(triangles.size(), {-1, -1, -1}) {
    m_gradients.resize(triangles.size());
    for (std::size_t p = 0; p < triangles.size(); ++p) {
      const MhwTriangleP triangle(mesh, triangles[p]);
      if (!triangle.IsValid()) continue;
      int k = 0;
      for (const MhwVertexP& corner : triangle.vertices()) {
        m_corners[p][k] = corner.index();
        m_gradients[p][k++] = st_GetGradientOfBasisOnTriangle(corner, triangle);
      }
    }
  }

  /// The gradient of a vertex's hat function on the triangle at `position` in the list.
  Vec3 Of(const MhwVertexP& vertex, const MhwTriangleP& triangle, int position) const {
    for (int k = 0; k < 3; ++k) {
      if (m_corners[position][k] == vertex.index()) return m_gradients[position][k];
    }
    return st_GetGradientOfBasisOnTriangle(vertex, triangle);
  }

 private:
  std::vector<std::array<int, 3>> m_corners;
  std::vector<std::array<Vec3, 3>> m_gradients;
};

/// Row-indexed storage of one more row, leaving out off-diagonal entries below `tolerance` in magnitude.
void st_StoreRow(double tolerance, int row, double diagonal, const std::map<int, double>& offDiagonal, hxSMtx& matrix) {
  matrix.value[row] = diagonal;
  for (const auto& [column, value] : offDiagonal) {
    if (column == row || value == 0.0 || std::abs(value) < tolerance) continue;
    matrix.index.push_back(column);
    matrix.value.push_back(value);
  }
  matrix.index[row + 1] = static_cast<int>(matrix.index.size());
}

/// Row-indexed storage to compressed rows counted from 1, both triangles, with the diagonal in its place and left out
/// below the drop tolerance.
void st_ConvertSMtxToCsr(double dropTolerance, const hxSMtx& matrix, std::vector<double>& values,
                         std::vector<int>& columns, std::vector<int>& rowStarts) {
  const int order = matrix.index[0] - 1;
  rowStarts.assign(static_cast<std::size_t>(order) + 1, 0);
  rowStarts[0] = 1;
  values.clear();
  columns.clear();
  for (int row = 0; row < order; ++row) {
    bool placed = false;
    const auto placeDiagonal = [&] {
      placed = true;
      if (std::abs(matrix.value[row]) < dropTolerance) return;
      values.push_back(matrix.value[row]);
      columns.push_back(row + 1);
    };
    for (int k = matrix.index[row]; k < matrix.index[row + 1]; ++k) {
      if (!placed && matrix.index[k] > row) placeDiagonal();
      values.push_back(matrix.value[k]);
      columns.push_back(matrix.index[k] + 1);
    }
    if (!placed) placeDiagonal();
    rowStarts[row + 1] = static_cast<int>(values.size()) + 1;
  }
}

long st_CreateParameterizationBySolvingEquation(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                                                const std::vector<int>& edges, const std::vector<int>& triangles,
                                                const std::vector<MhDirectedVertex>& crosses, VertexParams& params,
                                                std::vector<std::vector<int>>& errorGroups) {
  return kLog.Guarded(kSolveName, kUnexpectedException, [&]() -> long {
    // The cross of a triangle is that of the first of its corners that has one.
    std::map<MhwVertexP, const MhDirectedVertex*> crossAt;
    for (const MhDirectedVertex& cross : crosses) crossAt.emplace(cross.m_vertex, &cross);
    std::vector<Vec3> first(triangles.size()), second(triangles.size());
    for (std::size_t p = 0; p < triangles.size(); ++p) {
      const MhwTriangleP triangle(mesh, triangles[p]);
      if (!kLog.Assert(triangle.IsValid())) continue;
      for (const MhwVertexP& corner : triangle.vertices()) {
        const auto found = crossAt.find(corner);
        if (found == crossAt.end()) continue;
        first[p] = found->second->m_directions[0];
        second[p] = found->second->m_directions[1];
        break;
      }
    }

    double tolerances[3] = {};
    yx_GetTol(tolerances);
    const double zero = tolerances[YX_TOL_ZERO];
    const int order = static_cast<int>(vertices.size());
    const int nonZeros = order + 2 * static_cast<int>(edges.size());
    const st_Positions vertexPosition(vertices), trianglePosition(triangles);
    const st_CornerGradients cornerGradients(mesh, triangles);

    hxSMtx matrices[2];
    for (hxSMtx& matrix : matrices) {
      hxSMtxAlloc(0, &matrix);
      matrix.index.assign(static_cast<std::size_t>(order) + 1, 0);
      matrix.value.assign(static_cast<std::size_t>(order) + 1, 0.0);
      matrix.index.reserve(static_cast<std::size_t>(nonZeros));
      matrix.value.reserve(static_cast<std::size_t>(nonZeros));
      matrix.index[0] = order + 1;
      matrix.value[order] = 999.0;
    }
    std::vector<double> rightSides[2] = {std::vector<double>(order, 0.0), std::vector<double>(order, 0.0)};

    // Each row gathers the few entries of its vertex's neighbours, which is what a dense row would hold after the
    // same drop rule. The rows are worked out on all threads, each as before, and stored in their order.
    struct Row {
      bool isValid = false;
      double diagonal[2] = {0.0, 0.0};
      std::map<int, double> offDiagonal[2];
    };
    std::vector<Row> rows(static_cast<std::size_t>(order));
    tbx::ParallelFor(rows.size(), [&](std::size_t i) {
      const MhwVertexP vertex(mesh, vertices[i]);
      if (!vertex.IsValid()) return;
      Row& row = rows[i];
      row.isValid = true;
      std::vector<MhwTriangleP> around;
      vertex.GetAllTriangle(around);
      for (const MhwTriangleP& triangle : around) {
        const int position = trianglePosition[triangle.index()];
        if (position < 0) continue;
        const Vec3 gradient = cornerGradients.Of(vertex, triangle, position), normal = triangle.normal();
        const double area = triangle.GetArea();
        const Vec3* directions[2] = {&first[position], &second[position]};
        for (int k = 0; k < 2; ++k) {
          row.diagonal[k] +=
              st_CalcCrossWeightedProduct(kAcrossWeight, gradient, gradient, *directions[k], normal) * area;
          rightSides[k][i] += Dot(gradient, *directions[k]) * kGradientLength * area;
        }
      }
      std::vector<MhwEdgeP> edgesAround;
      vertex.GetAllEdge(edgesAround);
      for (const MhwEdgeP& edge : edgesAround) {
        if (!edge.IsValid()) continue;
        const auto [a, b] = edge.GetVertices();
        const MhwVertexP other = a == vertex ? b : a;
        const int column = vertexPosition[other.index()];
        if (column < 0) continue;
        for (const MhwTriangleP triangle : edge.triangles()) {
          const int position = trianglePosition[triangle.index()];
          if (position < 0) continue;
          const Vec3 own = cornerGradients.Of(vertex, triangle, position);
          const Vec3 theirs = cornerGradients.Of(other, triangle, position);
          const Vec3 normal = triangle.normal();
          const double area = triangle.GetArea();
          const Vec3* directions[2] = {&first[position], &second[position]};
          for (int k = 0; k < 2; ++k) {
            row.offDiagonal[k][column] +=
                st_CalcCrossWeightedProduct(kAcrossWeight, own, theirs, *directions[k], normal) * area;
          }
        }
      }
    });
    for (int i = 0; i < order; ++i) {
      Row& row = rows[static_cast<std::size_t>(i)];
      for (int k = 0; k < 2; ++k) {
        if (row.isValid) {
          st_StoreRow(zero, i, row.diagonal[k], row.offDiagonal[k], matrices[k]);
        } else {
          matrices[k].index[i + 1] = static_cast<int>(matrices[k].index.size());
        }
        row.offDiagonal[k].clear();
      }
    }

    std::vector<double> solutions[2] = {std::vector<double>(order, 0.0), std::vector<double>(order, 0.0)};
    st_DirectSolver solver;
    const long solvedU =
        st_SolveDirectly(tolerances, order, nonZeros, matrices[0], rightSides[0], solutions[0], solver);
    const long solvedV =
        st_SolveDirectly(tolerances, order, nonZeros, matrices[1], rightSides[1], solutions[1], solver);
    if (solvedU != 0 || solvedV != 0)
      kLog.Clear(MH_LOG_WARNING, kSolveName, solvedU | solvedV, "st_SolveLinearEquation");
    for (hxSMtx& matrix : matrices) hxSMtxFree(&matrix);

    // The two gradients must cross at about right angles.
    std::vector<int> errorTriangles;
    for (std::size_t p = 0; p < triangles.size(); ++p) {
      const int index = triangles[p];
      const MhwTriangleP triangle(mesh, index);
      if (!kLog.Assert(triangle.IsValid())) continue;
      Vec3 gradients[2] = {};
      bool inRegion = true;
      for (const MhwVertexP& corner : triangle.vertices()) {
        const int position = vertexPosition[corner.index()];
        if (position < 0) {
          inRegion = false;
          break;
        }
        const Vec3 gradient = cornerGradients.Of(corner, triangle, static_cast<int>(p));
        for (int k = 0; k < 2; ++k) gradients[k] += solutions[k][position] * gradient;
      }
      if (!inRegion) continue;
      const double degrees = hxVecAng(1e-5, gradients[0], gradients[1]) * kDegreesPerRadian;
      if (degrees < kLeastCrossingDegrees || degrees > kLargestCrossingDegrees) errorTriangles.push_back(index);
    }
    long result = 0;
    if (static_cast<double>(errorTriangles.size()) > kMostErrorShare * static_cast<double>(triangles.size())) {
      result = 1;
    } else {
      g_GroupingTriangles(mesh, std::vector<int>(errorTriangles), errorGroups);
      if (std::ranges::any_of(errorGroups, [](const auto& group) { return group.size() > kLargestErrorGroup; })) {
        result = 2;
      }
    }

    for (int i = 0; i < order; ++i) {
      if (!MhwVertexP(mesh, vertices[i]).IsValid()) continue;
      std::vector<double>& values = params[vertices[i]];
      values.push_back(solutions[0][i]);
      values.push_back(solutions[1][i]);
    }
    if (result != 0) kLog.Push(kSolveName, result, kSolveName);
    return result;
  });
}

/// The parameters as coordinates in the region's best plane.
long st_CalcInnerParamFromApxPlane(double meanEdgeLength, tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices,
                                   VertexParams& params) {
  constexpr double kToleranceScale = 100.0, kOutRatio = 0.2;
  constexpr double kLeastShare = 0.05, kLargestShare = 0.95;
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  const double zero = tolerances[YX_TOL_ZERO];
  MhExtractAnalyticSurface::PointNormals points;
  for (const int index : vertices) {
    const MhwVertexP vertex(mesh, index);
    points.emplace_back(vertex.point(), vertex.normal());
  }
  bool found = false;
  tbx::TbmAutoNfSurfPtr surface;
  if (!MhExtractPlane(kToleranceScale * meanEdgeLength, kOutRatio, -1.0, points)
           .Extract(&found, surface.Out(), nullptr, nullptr) ||
      !found) {
    return kLog.Error("MhExtractPlane::Extract");
  }
  params.clear();
  const _nf_geom* plane = nullptr;
  if (yc_GetNbfPlane(surface.Get(), &plane) != 0) return kLog.Error("yc_GetNbfPlane");
  Vec3 origin{}, xAxis{}, yAxis{}, normal{};
  if (yc_GetPlaneAll(plane, origin, xAxis, yAxis, normal) != 0) return kLog.Error("yc_GetPlaneAll");

  // The parameters must not be mirrored for the side on which most normals lie.
  bool onNormalSide = !points.empty() && Dot(normal, points.front().second) >= 0.0;
  int same = 0, differ = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    ((Dot(normal, points[k].second) >= 0.0) == onNormalSide ? same : differ)++;
  }
  if (same + differ > 0) {
    const double share = static_cast<double>(same) / (same + differ);
    if (share > kLeastShare && share < kLargestShare) return kLog.Error("invalid projection");
    if (share < 0.5) onNormalSide = !onNormalSide;
  }
  if (!onNormalSide) yAxis = -yAxis;
  hxVecNrm(zero, xAxis, xAxis);
  hxVecNrm(zero, yAxis, yAxis);
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    const Vec3 offset = points[k].first - origin;
    std::vector<double>& values = params[vertices[k]];
    values.push_back(Dot(offset, xAxis));
    values.push_back(Dot(offset, yAxis));
  }
  return 0;
}

}  // namespace

long st_SolveLinearEquation(const double* tolerances, int order, int nonZeros, const hxSMtx& matrix,
                            const std::vector<double>& b, std::vector<double>& x) {
  st_DirectSolver solver;
  return st_SolveDirectly(tolerances, order, nonZeros, matrix, b, x, solver);
}

namespace {

long st_SolveDirectly(const double* tolerances, int order, int nonZeros, const hxSMtx& matrix,
                      const std::vector<double>& b, std::vector<double>& x, st_DirectSolver& solver) {
  std::vector<double> values;
  std::vector<int> columns, rowStarts;
  values.reserve(static_cast<std::size_t>(std::max(nonZeros, 0)));
  columns.reserve(values.capacity());
  st_ConvertSMtxToCsr(tolerances[YX_TOL_ZERO], matrix, values, columns, rowStarts);

  // Conjugate gradients from zero converge to the solution that has no part in the matrix's kernel: here the
  // constants on each connected part of the region, since every row sums to zero. That solution is found directly,
  // in time nearly linear in the vertices where the iterations would grow with the mesh's resolution: each part is
  // pinned at its first vertex, factorised, and the mean of the part subtracted again.
  MhArrayUnionFind parts(order);
  for (int row = 0; row < order; ++row) {
    for (int k = rowStarts[row] - 1; k < rowStarts[row + 1] - 1; ++k) parts.Unite(row, columns[k] - 1);
  }
  std::vector<std::vector<int>> groups;
  parts.GetGroups(groups);
  std::vector<char> pinned(static_cast<std::size_t>(order), 0);
  for (const std::vector<int>& group : groups) pinned[group.front()] = 1;

  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(values.size());
  Eigen::VectorXd rightSide(order);
  for (int row = 0; row < order; ++row) {
    rightSide[row] = pinned[row] != 0 ? 0.0 : b[row];
    if (pinned[row] != 0) {
      entries.emplace_back(row, row, 1.0);
      continue;
    }
    for (int k = rowStarts[row] - 1; k < rowStarts[row + 1] - 1; ++k) {
      const int column = columns[k] - 1;
      if (pinned[column] == 0 && column <= row) entries.emplace_back(row, column, values[k]);
    }
  }
  Eigen::SparseMatrix<double> lower(order, order);
  lower.setFromTriplets(entries.begin(), entries.end());
  lower.makeCompressed();
  const std::vector<int> outer(lower.outerIndexPtr(), lower.outerIndexPtr() + order + 1);
  const std::vector<int> inner(lower.innerIndexPtr(), lower.innerIndexPtr() + lower.nonZeros());
  auto& factors = solver.factors;
  if (!solver.analysed || outer != solver.outer || inner != solver.inner) {
    factors.analyzePattern(lower);
    solver.outer = outer;
    solver.inner = inner;
    solver.analysed = true;
  }
  factors.factorize(lower);
  if (factors.info() != Eigen::Success) {
    kLog.FailedWith(static_cast<long>(factors.info()), "dcg NG..");
    return 1;
  }
  const Eigen::VectorXd solution = factors.solve(rightSide);
  if (factors.info() != Eigen::Success || !solution.allFinite()) {
    kLog.FailedWith(static_cast<long>(factors.info()), "dcg NG..");
    return 1;
  }
  for (const std::vector<int>& group : groups) {
    double mean = 0.0;
    for (const int row : group) mean += solution[row] / static_cast<double>(group.size());
    for (const int row : group) x[row] = solution[row] - mean;
  }
  kLog.Info("dcg OK");
  return 0;
}

}  // namespace

long CreateUVParamRecursive(int /*regionId*/, double meanEdgeLength, tbx::TbmTriangleSet* mesh,
                            const std::vector<int>& vertices, const std::vector<int>& edges,
                            const std::vector<int>& triangles, const std::vector<MhDirectedVertex>& crosses,
                            bool planeOnly, VertexParams& params) {
  if (!planeOnly) {
    std::vector<std::vector<int>> errorGroups;
    if (st_CreateParameterizationBySolvingEquation(mesh, vertices, edges, triangles, crosses, params, errorGroups) ==
        0) {
      return 0;
    }
  }
  if (const long code = st_CalcInnerParamFromApxPlane(meanEdgeLength, mesh, vertices, params)) {
    return kLog.FailedWith(code, "st_CalcInnerParamFromApxPlane");
  }
  return 0;
}

}  // namespace mhns::cross_field
