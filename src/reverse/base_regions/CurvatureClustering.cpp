#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "reverse/base_regions/Segmentation.h"
#include "vector/Angle.h"
#include "vector/hx.h"

// The first grouping of a region's vertices: neighbours whose lines of largest curvature and whose normals agree.

namespace mhns::segmentation {
namespace {

constexpr LogSource kLog("reverse/RvSegmentation");

/// How far the repair of the region mesh goes before its curvature is measured: tiny shells and edges below this.
constexpr double kTinyRepairThreshold = 0.001;
/// The neighbourhood of the curvature estimate, in mean edge lengths, and the measure it writes.
constexpr double kCurvatureRadiusFactor = 1.5;
constexpr long kCurvatureMeasure = MhwPartition::kMaxCurvature;
/// Two neighbours' lines of curvature may turn by this many degrees for each mean edge length between them.
constexpr double kDegreesPerEdgeLength = 3.0;
/// Neighbours whose normals differ by more than this, in degrees, stay apart.
constexpr double kLargestNormalAngle = 30.0;
/// Below this level vertices are not joined, so that every vertex starts a domain of its own.
constexpr int kFinestJoiningLevel = 5;
/// A vertex whose two principal curvatures bend the same way and differ by less than this share of the larger is
/// bent evenly, as on a sphere: its lines of curvature are those of the mesh's noise. Our choice: on the scan of a
/// capsule of 85,000 triangles, shares from 0.15 to 0.2 part both ends from the tube; at 0.1 the noise leaves specks of
/// an end out of it, and from 0.25 on the ends reach over onto the tube.
constexpr double kEvenBendShare = 0.2;

/// Whether a vertex with these principal curvatures is bent alike in every direction.
bool st_BentEvenly(double largest, double smallest) {
  const double larger = std::max(std::abs(largest), std::abs(smallest));
  return largest * smallest > 0 && std::abs(largest - smallest) < kEvenBendShare * larger;
}

/// Mends what the curvature estimate cannot bear: complex edges, pinched vertices, duplicated triangles, wrongly wound
/// neighbours, tiny shells and edges of next to no length.
void st_RepairRegionMesh(MhPDQ& quality) {
  for (const MhPDQ::CATEGORY_ID category : {MhPDQ::MH_CAT_COMPLEX_EDGE, MhPDQ::MH_CAT_SINGULAR_VERTEX,
                                            MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, MhPDQ::MH_CAT_INCONSISTENT_NORMAL})
    quality.AddCheckCategory(category, nullptr);
  quality.RepairAll(nullptr, true);
  const MhThresholdDouble tiny(kTinyRepairThreshold);
  quality.AddCheckCategory(MhPDQ::MH_CAT_TINY_SHELL, &tiny);
  quality.AddRepairParam(MhPDQ::MH_CAT_TINY_SHELL, &tiny);
  quality.DoCheck(true);
  quality.RepairAllTinyShell(true, nullptr, nullptr);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHORT_EDGE, &tiny);
  quality.AddRepairParam(MhPDQ::MH_CAT_SHORT_EDGE, &tiny);
  quality.DoCheck(true);
  quality.RepairAllShortEdge(true, nullptr, nullptr);
}

}  // namespace

int st_CalcCurvatureInfo(tbx::TbmTriangleSet* mesh, std::vector<MhDirectedVertex>& directedVertices,
                         std::map<MhwVertexP, unsigned long long>& positionOf, std::vector<char>* evenlyBent) {
  MhwMultiTriangle wrapper(mesh);
  MhwPartition partition(wrapper);
  // The slots go with their managers on every way out.
  VertexWorkDataManager<float> measures(wrapper);
  VertexWorkDataManager<MhwPartition::CurvatureInfo> curvatures(wrapper);
  VertexWorkDataManager<int> featureTypes(wrapper);
  double radius = 0.0;
  double meanBendRadius = 1e12;
  if (!partition.CalcCurvatureInfo(measures.slot(), kCurvatureMeasure, curvatures, featureTypes, kCurvatureRadiusFactor,
                                   JudgeEdgeBorder(), radius, false, meanBendRadius, false))
    return 1;
  for (const MhwVertexP vertex : wrapper.vertices()) {
    const std::optional<MhwPartition::CurvatureInfo> record = curvatures.Find(vertex);
    if (!record) return 3;
    const Vec3 largest = record->maxDirection();
    const Vec3 smallest = record->minDirection();
    positionOf[vertex] = directedVertices.size();
    MhDirectedVertex& directed = directedVertices.emplace_back(vertex);
    directed.SetExtendDir(largest.data(), smallest.data());
    if (evenlyBent) evenlyBent->push_back(st_BentEvenly(record->GetMaxCurvature(), record->GetMinCurvature()));
  }
  return 0;
}

int st_GroupingDirectedVertices(const double* tol, int level, const std::vector<MhDirectedVertex>& directedVertices,
                                const std::map<MhwVertexP, unsigned long long>& positionOf, double meanEdgeLength,
                                std::vector<std::vector<unsigned long long>>& groups,
                                const std::vector<char>* evenlyBent) {
  if (directedVertices.size() != positionOf.size()) return kLog.Error("invalid input");
  MhLongUnionFind sets;
  for (std::size_t i = 0; i < directedVertices.size(); ++i) {
    if (!directedVertices[i].m_vertex.IsValid()) return kLog.Error("invalid input");
    sets.MakeSet(i);
  }
  VertexNormals normals(directedVertices.empty() ? nullptr : directedVertices.front().m_vertex.container());
  {
    std::vector<int> indices;
    for (const MhDirectedVertex& directed : directedVertices) indices.push_back(directed.m_vertex.index());
    normals.Prepare(indices);
  }
  // The test of two crosses asks both for their normals, at every pair. A cross whose normal is kept here takes part
  // detached from its vertex and holding that normal, so that it answers alike without working it out again.
  std::vector<MhDirectedVertex> crosses(directedVertices);
  for (MhDirectedVertex& cross : crosses) {
    if (!normals.Keeps(cross.m_vertex)) continue;
    double normal[3];
    normals.Get(cross.m_vertex, normal);
    cross.SetNormal(normal);
    cross.m_vertex = {};
  }
  // Each pair of neighbours is looked at once, from the one that comes first. The tests only read, and are made on
  // all cores; the sets are then joined in the order in which one pass over the vertices would join them, and a vertex
  // whose tests failed ends the grouping there.
  const bool joins = st_JoinsVerticesAtLevel(level);
  std::vector<std::vector<std::size_t>> joinedOf(directedVertices.size());
  std::vector<const char*> failureOf(directedVertices.size(), nullptr);
  tbx::ParallelFor(directedVertices.size(), [&](std::size_t i) {
    const MhDirectedVertex& here = directedVertices[i];
    std::set<MhwVertexP> adjacent;
    here.m_vertex.CollectAdjacentVertices(adjacent);
    double normalHere[3];
    normals.Get(here.m_vertex, normalHere);
    for (const MhwVertexP& neighbour : adjacent) {
      if (!neighbour.IsValid()) {
        failureOf[i] = "invalid input";
        return;
      }
      const auto found = positionOf.find(neighbour);
      if (found == positionOf.end() || found->second <= i) continue;
      const std::size_t j = found->second;
      bool close = false;
      // The lines of curvature of a vertex bent evenly point anywhere: two such neighbours agree whatever they say,
      // and one agrees with no vertex of another shape. Else a sphere beside a cylinder comes apart into specks, each
      // joined to the cylinder or to a neighbour by chance, and the specks are merged into the cylinder's domain.
      const bool evenHere = evenlyBent && (*evenlyBent)[i], evenThere = evenlyBent && (*evenlyBent)[j];
      if (evenHere || evenThere) {
        close = evenHere && evenThere;
      } else if (crosses[i].HaveCloseCross(tol, meanEdgeLength, kDegreesPerEdgeLength, crosses[j], &close) != 0) {
        failureOf[i] = "DirectedVertex::HaveCloseCross";
        return;
      }
      if (!close) continue;
      double normalThere[3];
      normals.Get(neighbour, normalThere);
      const double degrees = hxVecAng(tol[1], normalHere, normalThere) * kDegreesPerRadian;
      if (degrees <= kLargestNormalAngle && joins) joinedOf[i].push_back(j);
    }
  });
  for (std::size_t i = 0; i < directedVertices.size(); ++i) {
    for (const std::size_t j : joinedOf[i]) sets.Unite(i, j);
    if (failureOf[i]) return kLog.Error(failureOf[i]);
  }
  sets.GetGroups(groups);
  return 0;
}

bool st_JoinsVerticesAtLevel(int level) { return level > kFinestJoiningLevel; }

double st_RepairForClustering(tbx::TbmTriangleSet* mesh, ClusteringMemo* memo) {
  // The scale of the test of directions comes from the mesh as it was given.
  double lengthSum = 0.0;
  std::size_t edgeCount = 0;
  for (const MhwEdgeP edge : EdgesOf(mesh)) {
    lengthSum += edge.CalcLength();
    ++edgeCount;
  }
  const double meanEdgeLength = edgeCount > 0 ? lengthSum / static_cast<double>(edgeCount) : 0.0;
  // The repair reads nothing but the mesh, so one that left it as it was does so again at the same revision. That
  // holds only where the mesh keeps no normals, which the revision does not follow, before and after the repair.
  if (!ClusteringMemo::Serves(mesh)) memo = nullptr;
  if (memo && memo->RepairedIdly(mesh)) return meanEdgeLength;
  const tbx::TbmRevision before = mesh->Revision();
  {
    // The normals that the repair attaches go with it.
    MhwMultiTriangle wrapper(mesh);
    MhPDQ quality(wrapper);
    st_RepairRegionMesh(quality);
  }
  if (memo && !Cancelled() && mesh->Revision() == before && ClusteringMemo::Serves(mesh)) memo->KeepIdleRepair(mesh);
  return meanEdgeLength;
}

int st_ClusteringByCurvatureDirection(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                      VertexLabelMap& vertexLabels, int& labelBound) {
  const double meanEdgeLength = st_RepairForClustering(mesh, nullptr);
  return st_ClusteringRepairedByCurvatureDirection(tol, mesh, level, meanEdgeLength, vertexLabels, labelBound, nullptr);
}

int st_ClusteringRepairedByCurvatureDirection(const double* tol, tbx::TbmTriangleSet* mesh, int level,
                                              double meanEdgeLength, VertexLabelMap& vertexLabels, int& labelBound,
                                              ClusteringMemo* memo) {
  // The principal directions depend on nothing but the mesh, which every level of a region repairs alike.
  if (!ClusteringMemo::Serves(mesh)) memo = nullptr;
  const ClusteringMemo::Curvature* known = memo ? memo->FindCurvature(mesh) : nullptr;
  ClusteringMemo::Curvature found;
  if (!known) {
    if (st_CalcCurvatureInfo(mesh, found.directedVertices, found.positionOf, &found.evenlyBent) != 0)
      return kLog.Error("st_CalcCurvatureInfo");
    if (memo) {
      memo->KeepCurvature(mesh, std::move(found));
      known = memo->FindCurvature(mesh);
    }
  }
  const ClusteringMemo::Curvature& curvature = known ? *known : found;
  const std::vector<MhDirectedVertex>& directedVertices = curvature.directedVertices;
  std::vector<std::vector<unsigned long long>> groups;
  if (st_GroupingDirectedVertices(tol, level, directedVertices, curvature.positionOf, meanEdgeLength, groups,
                                  &curvature.evenlyBent) != 0)
    return kLog.Error("st_GroupingDirectedVertices");

  labelBound = static_cast<int>(groups.size());
  for (std::size_t group = 0; group < groups.size(); ++group) {
    for (const unsigned long long position : groups[group])
      vertexLabels[directedVertices[position].m_vertex.index()] = static_cast<int>(group);
  }
  return 0;
}

}  // namespace mhns::segmentation
