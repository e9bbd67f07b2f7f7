// Where a base region is to be cut before its surfaces are fitted: the detectors run in a fixed order, each adding
// cutting lines, and the boundary network's judge then keeps the ones that are needed. Also the cuts across a band
// closed round an axis, and the interior angles at the ends of the cuts that the judge weighs.

#include <algorithm>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/base_surface/CuttingLineStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");
using namespace mhns::base_surface;

/// Dihedral angle (degrees) above which an inner edge is sharp.
constexpr double kSharpEdgeAngle = 40.0;
/// Dihedral angle (degrees) up to which triangles make one planar area.
constexpr double kPlanarAngle = 3.0;
/// The smallest piece, in triangles, that a cut may leave.
constexpr long kSmallestPiece = 50;
/// The cuts across a closed band.
constexpr int kBandCuts = 6;

enum DetectionMark : long {
  kVertexPairsFailed = 1,
  kGroupTerminalsFailed = 2,
  kClosedBandFailed = 4,
  kRemovalFailed = 8,
};

}  // namespace

namespace mhns::base_surface {

long CreateBoundaryConstraintByCuttingClosedSurface(tbx::TbmTriangleSet* mesh,
                                                    std::vector<st_BoundaryConstraint>& constraints) {
  constexpr const char* kSelf = "st_CreateBoundaryConstraintByCuttingClosedSurface";
  constexpr const char* kExceptional = "exceptional case at st_CreateBoundaryConstraintByCuttingClosedSurface";
  std::vector<std::vector<int>> loops;
  CollectConnectedEdgeGroups(mesh, CollectFreeEdges(mesh), loops);
  if (loops.size() != 2) return kLog.Error(kExceptional, 2);
  VertexToEdges map;
  if (const long code = MakeVertexToEdgeMapFromEdges(mesh, loops[0], &map, nullptr))
    return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_MakeVertexToEdgeMapFromEdges"), 3;
  if (map.empty()) return kLog.Error(kExceptional, 3);
  LoopParameters parameters;
  double length = 0.0;
  if (const long code = CalculateLoopVertexParameterByDistance(mesh, loops[0].size(), map, &parameters, &length))
    return kLog.Clear(MH_LOG_ERROR, kSelf, code, "st_CalculateLoopVertexParameterByDistance"), 11;
  std::vector<std::pair<double, int>> byParameter;
  for (const auto& [vertex, parameter] : parameters) byParameter.emplace_back(parameter, vertex);
  std::stable_sort(byParameter.begin(), byParameter.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  const double step = length / kBandCuts;
  std::vector<NearPair> pairs;
  for (int i = 0; i < kBandCuts; ++i) {
    const double middle = i * step + 0.5 * step;
    const auto sample =
        std::find_if(byParameter.begin(), byParameter.end(), [&](const auto& entry) { return entry.first >= middle; });
    // A loop of few long edges may end before the last middles: those places get no cut.
    if (sample == byParameter.end()) continue;
    const MhwVertexP vertex(mesh, sample->second);
    if (!vertex.IsValid()) return kLog.Error("null", 1);
    double best = HUGE_VAL;
    int partner = -1;
    for (const int index : loops[1]) {
      const MhwEdgeP edge(mesh, index);
      if (!edge.IsValid()) continue;
      const MhwVertexP candidate = edge.vertices()[0];
      if (!candidate.IsValid()) continue;
      const double distance = Distance(candidate.point(), vertex.point());
      if (distance < best) {
        best = distance;
        partner = candidate.index();
      }
    }
    pairs.emplace_back(vertex.index(), partner);
  }
  for (const NearPair& pair : pairs) {
    st_BoundaryConstraint constraint;
    if (CreateConstraintFromVertexPair(mesh, pair, constraint) == 0) constraints.push_back(std::move(constraint));
  }
  if (constraints.size() < 2) return kLog.Error(kExceptional, 3);
  return 0;
}

void CollectConstraintTerminalInnerAngles(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                          const std::vector<st_BoundaryConstraint>& constraints,
                                          std::map<int, double>& angles) {
  FreeEdgeLoops loops;
  ConstructFreeEdgeForCreatingBoundaryConstraint(mesh, loops);
  for (const st_BoundaryConstraint& constraint : constraints) {
    for (const int vertex : constraint.m_aiVertexId) {
      if (angles.count(vertex) != 0) continue;
      std::size_t loop = 0;
      while (loop < loops.parameters.size() && loops.parameters[loop].count(vertex) == 0) ++loop;
      if (loop == loops.parameters.size() || loop >= loops.vertexToEdges.size()) continue;
      double inner[3] = {}, half = 0.0;
      if (CalcInnerDirAtBoundaryVertex(tolerances, mesh, loops.vertexToEdges[loop], vertex, inner, &half) == 0)
        angles[vertex] = 2.0 * half;
    }
  }
}

long DetectBaseRegionCuttingLine(const double* tolerances, double averageEdgeLength, tbx::TbmTriangleSet* mesh,
                                 const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                 std::int32_t cuttingMode, bool sharpEdgeConstraint,
                                 const std::vector<_fw_vec>& filletCorners, const std::vector<_nw_curv*>& curves,
                                 std::vector<st_BoundaryConstraint>& constraints) {
  std::vector<unsigned long> triangles;
  for (const MhwTriangleP triangle : TrianglesOf(mesh))
    if (triangle.IsValid()) triangles.push_back(static_cast<unsigned long>(triangle.index()));
  std::vector<unsigned long> vertexIndices, edgeIndices;
  g_CollectVertexAndEdge(mesh, triangles, vertexIndices, edgeIndices);
  const std::vector<std::uint32_t> regionTriangles(triangles.begin(), triangles.end());
  const std::vector<int> vertices(vertexIndices.begin(), vertexIndices.end());

  long marks = 0;
  if (const long code = AddBoundaryConstraintGeneral(tolerances, mesh, averageEdgeLength, filletCorners, constraints))
    kLog.InfoWith(code, "st_AddBoundaryConstraintGeneral");
  if (sharpEdgeConstraint) {
    if (const long code = AddBoundaryConstraintSharpEdge(tolerances, kSharpEdgeAngle, mesh, constraints))
      kLog.InfoWith(code, "st_AddBoundaryConstraintSahrpEdge");
    if (const long code = AddBoundaryConstraintPlanarBoundary(tolerances, kPlanarAngle, mesh, constraints))
      kLog.InfoWith(code, "st_AddBoundaryConstraintPlanarBoundary");
  }
  if (cuttingMode == 1) {
    std::vector<NearPair> nearPairs;
    if (FindCuttingBoundaryVertexPair(tolerances, mesh, averageEdgeLength, nearPairs, constraints) != 0) {
      kLog.Info("st_FindCuttingBoundaryVertexPair");
      marks += kVertexPairsFailed;
    }
    if (FindCuttingGroupTerminalVertex(mesh, curvature, averageEdgeLength, vertices, nearPairs, constraints) != 0) {
      // Cancelled, the search leaves the rest to the caller, who looks for the cancel too.
      if (mhns::Cancelled()) return marks + kGroupTerminalsFailed;
      kLog.Info("st_FindCuttingGroupTerminalVertex");
      marks += kGroupTerminalsFailed;
    }
    if (!nearPairs.empty())
      if (const long code =
              FindCuttingCurvedCase(mesh, averageEdgeLength, regionTriangles, vertices, nearPairs, constraints))
        kLog.InfoWith(code, "st_FindCuttingCurvedCase");
  } else if (cuttingMode == 2) {
    if (const long code = CreateBoundaryConstraintByCuttingClosedSurface(mesh, constraints)) {
      kLog.FailedWith(code, "st_CreateBoundaryConstraintByCuttingClosedSurface");
      marks = kClosedBandFailed;
    }
  }

  std::vector<std::pair<int, int>> cutPairs;
  std::vector<std::set<int>> cutTriangles;
  std::vector<MhwPolyline> polylines;
  std::vector<bool> alongSharpEdge, alongPlanarBorder;
  for (const st_BoundaryConstraint& constraint : constraints) {
    cutPairs.emplace_back(constraint.m_aiVertexId[0], constraint.m_aiVertexId[1]);
    std::set<int> passing;
    constraint.m_zPolyline.CollectPassingTriangle(passing);
    cutTriangles.push_back(std::move(passing));
    polylines.push_back(constraint.m_zPolyline);
    alongSharpEdge.push_back(constraint.m_bSharpEdge);
    alongPlanarBorder.push_back(constraint.m_bPlanarBoundary);
  }
  std::map<int, double> terminalAngles;
  CollectConstraintTerminalInnerAngles(tolerances, mesh, constraints, terminalAngles);
  std::vector<std::uint64_t> kept;
  if (const long code = MhwReverseUtil::RemoveNeedlessBoundaryConstraint(
          tolerances, mesh, averageEdgeLength, kSmallestPiece, regionTriangles, cutPairs, cutTriangles, polylines,
          alongSharpEdge, alongPlanarBorder, terminalAngles, curves, kept)) {
    kLog.FailedWith(code, "MhwReverseUtil::RemoveNeedlessBoundaryConstraint");
    marks += kRemovalFailed;
  }
  // A crease or flat border that runs from boundary to boundary a triangle or two inside it would cut off a sliver,
  // whose face has hardly an inside and whose loop a reader turns round. The judge weighs it all the same, as the
  // feature that it is, against the weaker cuts beside it; only its own cut goes.
  std::vector<st_BoundaryConstraint> needed;
  for (const std::uint64_t index : kept) {
    if (index >= constraints.size()) continue;
    const st_BoundaryConstraint& constraint = constraints[index];
    if ((constraint.m_bSharpEdge || constraint.m_bPlanarBoundary) && CutsOffSliver(mesh, constraint.m_zPolyline))
      continue;
    needed.push_back(constraint);
  }
  constraints = std::move(needed);
  return marks;
}

}  // namespace mhns::base_surface
