// The curvature where a line through a point meets the nearest triangle around it.

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory_resource>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/model/WalkMesh.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kLineTolerance = 1e-12;
constexpr double kShortVector = 1e-12;
/// A hit nearer than this ends the search at once.
constexpr double kOnMesh = 1e-6;
/// Bytes on the stack for the search's queue and set, enough for some fifty triangles.
constexpr std::size_t kSearchBuffer = 4096;

using CurvatureInfo = MhwPartition::CurvatureInfo;

/// The index of the largest weight, the first of equal ones; -1 when none is above the lowest double.
int HeaviestOf(const double* weights) {
  int heaviest = -1;
  double largest = -DBL_MAX;
  for (int i = 0; i < 3; ++i) {
    if (weights[i] > largest) {
      largest = weights[i];
      heaviest = i;
    }
  }
  return heaviest;
}

/// The weighted mean of three directions, each turned to agree with that of the heaviest weight.
bool CalcWeightedDirection(const Vec3* directions, const double* weights, Vec3& mean) {
  const int heaviest = HeaviestOf(weights);
  if (heaviest < 0) return kLog.Failed(nullptr);
  Vec3 sum{};
  for (int i = 0; i < 3; ++i) {
    const double sign = i != heaviest && Dot(directions[i], directions[heaviest]) < 0.0 ? -1.0 : 1.0;
    sum += sign * weights[i] * directions[i];
  }
  const double length = Length(sum);
  if (length < kShortVector) return false;
  mean = sum / length;
  return true;
}

/// Blends three curvature records; where the directions give no plane, the heaviest record is taken whole.
bool InterpolateCurvatureInfo(const CurvatureInfo* records, const double* weights, CurvatureInfo& blended) {
  double maxCurvature = 0.0, minCurvature = 0.0;
  Vec3 maxDirections[3], minDirections[3], normals[3];
  double directionWeights[3];
  double magnitudeSum = 0.0;
  for (int i = 0; i < 3; ++i) {
    maxCurvature += weights[i] * records[i].GetMaxCurvature();
    minCurvature += weights[i] * records[i].GetMinCurvature();
    maxDirections[i] = records[i].maxDirection();
    minDirections[i] = records[i].minDirection();
    normals[i] = Cross(maxDirections[i], minDirections[i]);
    directionWeights[i] = std::abs(weights[i] * records[i].GetMaxCurvature());
    magnitudeSum += directionWeights[i];
  }
  for (int i = 0; i < 3; ++i)
    directionWeights[i] = magnitudeSum > 1e-12 ? directionWeights[i] / magnitudeSum : weights[i];

  const auto blend = [&]() {
    Vec3 maxDirection, minDirection;
    if (!CalcWeightedDirection(maxDirections, directionWeights, maxDirection) ||
        !CalcWeightedDirection(minDirections, directionWeights, minDirection)) {
      return false;
    }
    Vec3 normal = Cross(maxDirection, minDirection);
    if (Length(normal) < kShortVector) {
      if (!CalcWeightedDirection(normals, weights, normal) || Length(normal) < kShortVector) return false;
    }
    Vec3 across = Cross(normal, maxDirection);
    const double length = Length(across);
    if (length < kShortVector) return false;
    across /= length;
    blended = CurvatureInfo(maxCurvature, minCurvature, maxDirection.data(), across.data());
    return true;
  };
  if (blend()) return true;

  const int heaviest = HeaviestOf(weights);
  if (heaviest < 0) return kLog.Failed(nullptr);
  blended = records[heaviest];
  return true;
}

}  // namespace

bool RvMakeTrace::GetValueOnNearestTri(const MhwMultiTriangle& mesh, const MhwReverseData& data,
                                       const CurvatureMap& curvature, const std::set<long long>& borderVertices,
                                       const std::set<long long>& borderEdges, const double* point,
                                       const double* direction, int triangle, double* hit, int& hitTriangle,
                                       double& maxCurvature, MhwPartition::CurvatureInfo& info,
                                       const mhns::WalkMesh* walkMesh) {
  tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return kLog.Failed(nullptr);
  const double radius = 2.0 * data.GetTraceStep();
  hit[0] = hit[1] = hit[2] = 0.0;
  hitTriangle = -30001;
  double best = DBL_MAX;
  double weights[3] = {0.0, 0.0, 0.0};
  // The copy answers for the triangles it has a record of, with their sides' border marks made of these border edges.
  const mhns::WalkMesh* copy =
      walkMesh && walkMesh->mesh().container() == container && &walkMesh->borderEdges() == &borderEdges ? walkMesh
                                                                                                        : nullptr;
  const auto recordOf = [&](int index) { return copy ? copy->triangleOf(index) : nullptr; };
  const auto cornersOf = [&](int index, const mhns::WalkMesh::Triangle* record, double(*corners)[3]) {
    return record ? copy->corners(*record, corners) : MhwTriangleP(container, index).GetCoord(corners);
  };

  // Breadth first over the triangles within the radius, without crossing a border edge. The radius is about an edge
  // long, so the queue and the set of triangles seen take their memory from a buffer on the stack until it runs out,
  // and the queue is a list read from the front.
  std::array<std::byte, kSearchBuffer> buffer;
  std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
  std::pmr::vector<int> queue({triangle}, &memory);
  std::pmr::set<int> visited(&memory);
  std::vector<MhwTriangleP> neighbours;
  // A neighbour not seen before joins the queue when it comes within the radius.
  const auto reach = [&](int neighbour, const mhns::WalkMesh::Triangle* record) {
    if (!visited.insert(neighbour).second) return true;
    double neighbourCorners[3][3];
    if (!cornersOf(neighbour, record, neighbourCorners)) return kLog.Failed(nullptr);
    double distance = 0.0;
    if (!MhwTriangleP::CalcNearestPoint(kLineTolerance, neighbourCorners, point, &distance, nullptr, nullptr, nullptr,
                                        nullptr)) {
      kLog.Failed(nullptr);
      return true;
    }
    if (distance < radius) queue.push_back(neighbour);
    return true;
  };
  // All the triangles of a side, from the container's list; the one being left is among them and seen.
  const auto reachAcross = [&](const MhwEdgeP& edge) {
    if (!edge.GetAllTriangle(neighbours)) return kLog.Failed(nullptr);
    for (const MhwTriangleP& neighbour : neighbours) {
      if (!reach(static_cast<int>(neighbour.index()), recordOf(static_cast<int>(neighbour.index())))) return false;
    }
    return true;
  };
  for (std::size_t next = 0; next < queue.size();) {
    const int current = queue[next++];
    visited.insert(current);
    const mhns::WalkMesh::Triangle* record = recordOf(current);
    double corners[3][3];
    if (!cornersOf(current, record, corners)) return kLog.Failed(nullptr);
    double crossing[3], crossingWeights[3];
    bool inside = false;
    if (!MhwTriangleP::CalcIntersectionWithLine(kLineTolerance, corners, point, direction, crossing, crossingWeights,
                                                &inside)) {
      continue;
    }
    if (inside) {
      const double distance = Distance(Vec3::From(point), Vec3::From(crossing));
      if (distance < best) {
        best = distance;
        Vec3::From(crossing).CopyTo(hit);
        hitTriangle = current;
        for (int i = 0; i < 3; ++i) weights[i] = crossingWeights[i];
        if (distance < kOnMesh) break;
      }
    }
    if (record) {
      // A side of this triangle and one other has that one beyond it; the others are listed by the container.
      for (const mhns::WalkMesh::Side& side : record->sides) {
        if (side.border) continue;
        if (!side.plain) {
          if (!reachAcross(MhwEdgeP(container, side.edge))) return false;
          continue;
        }
        if (const mhns::WalkMesh::Triangle* beyond = copy->triangle(side.across)) {
          if (!reach(beyond->index, beyond)) return false;
        }
      }
      continue;
    }
    const MhwTriangleP handle(container, current);
    if (!handle.IsValid()) return kLog.Failed(nullptr);
    for (const MhwEdgeP& edge : handle.edges()) {
      if (borderEdges.contains(edge.index())) continue;
      if (!reachAcross(edge)) return false;
    }
  }
  if (hitTriangle == -30001) return false;

  // Blend the corners' curvature, leaving out corners on border edges.
  const MhwTriangleP found(container, hitTriangle);
  if (!found.IsValid()) return kLog.Failed(nullptr);
  CurvatureInfo records[3];
  bool anyOnBorder = false;
  int corner = 0;
  for (const MhwVertexP& vertex : found.vertices()) {
    const auto record = curvature.find(vertex.index());
    if (record == curvature.end()) return kLog.Failed(nullptr);
    records[corner] = record->second;
    if (borderVertices.contains(vertex.index())) {
      weights[corner] = 0.0;
      anyOnBorder = true;
    }
    ++corner;
  }
  if (anyOnBorder) {
    const double sum = weights[0] + weights[1] + weights[2];
    for (double& weight : weights) weight = sum > 1e-12 ? weight / sum : 1.0 / 3.0;
  }
  if (!InterpolateCurvatureInfo(records, weights, info)) return kLog.Failed(nullptr);
  maxCurvature = info.GetMaxCurvature();
  return true;
}
