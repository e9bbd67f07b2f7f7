#include "mh_polygon/MhMeshParameterizer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhSparseSolver.h"
#include "mh_util/MhText.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhMeshParameterizer");

/// How strongly the far end of an edge pulls at `vertex`; 0 unless the edge has two triangles.
double st_MeanValueWeight(const MhwEdgeP& edge, const MhwVertexP& vertex) {
  if (!edge.IsInnerNormal()) return 0;
  kLog.Assert(!edge.IsInconsistentNormalEdge());
  const Vec3 along = edge.GetAnotherVertex(vertex).point() - vertex.point();
  double tangents = 0;
  for (const MhwTriangleP triangle : edge.triangles()) {
    tangents += std::tan(Angle(along, triangle.GetOppositeVertex(edge).point() - vertex.point()) / 2);
  }
  return tangents / Length(along);
}

/// "Each unknown is the weighted average of its neighbours", in compressed rows that count from 1.
class AveragingSystem {
 public:
  /// Both lists are ascending.
  AveragingSystem(const std::vector<int>& unknowns, const std::vector<int>& regionEdges,
                  const std::map<int, double>& known)
      : m_unknowns(unknowns), m_regionEdges(regionEdges), m_known(known) {}

  /// False when the vertex has no usable weights.
  bool AddRow(const MhwVertexP& vertex) {
    std::map<int, double> weightOfNeighbour;
    double weightSum = 0;
    for (const MhwEdgeP edge : vertex.edges()) {
      if (!std::ranges::binary_search(m_regionEdges, edge.index())) continue;
      weightSum += weightOfNeighbour[edge.GetAnotherVertex(vertex).index()] = st_MeanValueWeight(edge, vertex);
    }
    if (!(weightSum > 0 && std::isfinite(weightSum))) return false;

    weightOfNeighbour[vertex.index()] = -weightSum;
    double rightSide = 0;
    for (const auto& [neighbour, weight] : weightOfNeighbour) {
      const double share = weight / weightSum;
      if (const auto value = m_known.find(neighbour); value != m_known.end()) {
        rightSide += value->second * share;
      } else {
        m_values.push_back(-share);
        m_columns.push_back(static_cast<int>(std::ranges::lower_bound(m_unknowns, neighbour) - m_unknowns.begin()) + 1);
      }
    }
    m_rightSides.push_back(rightSide);
    m_rowStarts.push_back(static_cast<int>(m_values.size()) + 1);
    return true;
  }

  /// Nothing also when `progress`, if given, says stop.
  std::optional<std::vector<double>> Solve(double tolerance, int maxIterations, const mhns::Progress* progress) const {
    const mhns::CsrMatrixView matrix{m_values.data(), m_columns.data(), m_rowStarts.data()};
    std::vector<double> solution(m_rightSides.size());
    int iterations = 0;
    // Fine meshes make the system ill-conditioned: plain GMRES takes about a thousand iterations on 40,000 vertices,
    // the preconditioned one a few dozen.
    const int order = static_cast<int>(solution.size());
    const int result =
        progress != nullptr
            ? mhns::g_SolveSparseByPreconditionedGMRES(tolerance, maxIterations, order, &matrix, m_rightSides.data(),
                                                       solution.data(), &iterations, *progress)
            : mhns::g_SolveSparseByPreconditionedGMRES(tolerance, maxIterations, order, &matrix, m_rightSides.data(),
                                                       solution.data(), &iterations);
    if (result == mhns::kSparseCancelled) return std::nullopt;
    kLog.Info(mhns::Format("ITERATION COUNT, %d", iterations).c_str());
    if (result != mhns::kSparseConverged) {
      kLog.FailedWith(result, "fgmres NG..");
      return std::nullopt;
    }
    kLog.Info("fgmres OK");
    return solution;
  }

 private:
  const std::vector<int>& m_unknowns;
  const std::vector<int>& m_regionEdges;
  const std::map<int, double>& m_known;
  std::vector<double> m_values;
  std::vector<int> m_columns;
  std::vector<int> m_rowStarts{1};
  std::vector<double> m_rightSides;
};

}  // namespace

void MhMeshParameterizer::SetTarget(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles) {
  m_mesh = mesh;
  m_triangles = triangles;
}

void MhMeshParameterizer::SetTarget(tbx::TbmTriangleSet* mesh, const std::set<int>& triangles) {
  SetTarget(mesh, std::vector<int>(triangles.begin(), triangles.end()));
}

bool MhMeshParameterizer::Parameterize() { return Solve(nullptr); }

bool MhMeshParameterizer::Parameterize(const mhns::Progress& progress) { return Solve(&progress); }

bool MhMeshParameterizer::Solve(const mhns::Progress* progress) {
  if (!m_mesh || m_triangles.empty()) return false;

  std::vector<int> unknowns, edges;
  mhns::g_CollectVertexAndEdge(m_mesh, m_triangles, unknowns, edges);
  std::erase_if(unknowns, [&](int vertex) { return m_parameters.contains(vertex); });

  if (!unknowns.empty()) {
    AveragingSystem system(unknowns, edges, m_parameters);
    for (const int vertex : unknowns) {
      if (!kLog.Assert(system.AddRow(MhwVertexP(m_mesh, vertex)))) return false;
    }
    const std::optional<std::vector<double>> solution = system.Solve(m_relativeTolerance, m_maxIterations, progress);
    if (!solution) return false;
    for (std::size_t i = 0; i < unknowns.size(); ++i) m_parameters[unknowns[i]] = (*solution)[i];
  }
  m_parameterized = true;
  return true;
}

bool MhMeshParameterizer::GetParameter(int vertex, double* value) const {
  const auto found = m_parameters.find(vertex);
  if (found == m_parameters.end() || !value) return false;
  *value = found->second;
  return true;
}

void MhMeshParameterizer::WriteParameter(const char* path, bool withColor) const {
  std::ofstream file(path ? path : "");
  for (const auto& [vertex, value] : m_parameters) {
    const auto [x, y, z] = MhwVertexP(m_mesh, vertex).point();
    if (withColor) {
      long rgb[3];
      mhns::g_GetIndicatorColor(value, rgb);
      file << mhns::Format("%lf, %lf, %lf, %ld, %ld, %ld\n", x, y, z, rgb[0], rgb[1], rgb[2]);
    } else {
      file << mhns::Format("%.15e %.15e %.15e %.15e\n", x, y, z, value);
    }
  }
}

void MhMeshParameterizer::ReadParameter(const char* path) {
  m_parameterized = false;
  m_parameters.clear();
  MhwNearestPointFinder finder;
  finder.SetTarget(m_mesh);

  std::ifstream file(path ? path : "");
  for (std::string line; mhns::ReadLine(file, line);) {
    std::string_view rest = line;
    if (rest.empty()) continue;
    Vec3 point{};
    double value = 0;
    if (!mhns::NextNumbers(rest, point.x, point.y, point.z, value)) return;
    int vertex = -1;
    double distance = 0;
    if (finder.FindNearestVertex(point, vertex, &distance)) AddConstraint(vertex, value);
  }
}
