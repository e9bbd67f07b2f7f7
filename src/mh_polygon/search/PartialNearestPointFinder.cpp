#include <algorithm>
#include <cmath>
#include <limits>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwNearestPointFinder");
constexpr float kFar = std::numeric_limits<float>::infinity();

/// The nearest point of one triangle. The finders only read the mesh, but a simplex has no read-only form.
double st_CalcDistBetweenTriangleAndPoint(double tolerance, const tbx::TbmTriangleSet* mesh, int index,
                                          const Vec3& point, MhwPolygonPoint* nearest) {
  return kLog.Traced("st_CalcDistBetweenTriangleAndPoint", [&] {
    const MhwTriangleP triangle(const_cast<tbx::TbmTriangleSet*>(mesh), index);
    double corners[3][3];
    if (!triangle.GetCoord(corners)) kLog.Throw("GetCoord");
    double distance = 0.0;
    double foot[3];
    double weights[3];
    if (!MhwTriangleP::CalcNearestPoint(tolerance, corners, point.data(), &distance, foot, weights, nullptr, nullptr)) {
      kLog.Throw("MhwTriangleP::CalcNearestPoint");
    }
    if (nearest) *nearest = {triangle, weights[1], weights[2], foot};
    return distance;
  });
}

double st_CalcSqDistBetweenTriangleVtxAndPoint(const tbx::TbmTriangleSet* mesh, int triangle, const Vec3& point,
                                               int& nearest) {
  return kLog.Traced("st_CalcSqDistBetweenTriangleVtxAndPoint", [&] {
    if (!mesh->IsValidTriangle(triangle)) kLog.Throw("GetVertexFromTriangle");
    double best = kFar;
    for (const int corner : mesh->Corners(triangle)) {
      const double squaredDistance = SquaredDistance(mhns::PointOfLiveVertex(*mesh, corner), point);
      if (!(squaredDistance < best)) continue;
      best = squaredDistance;
      nearest = corner;
    }
    if (best == kFar) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0 <= iMinSqDistVtx");
    return best;
  });
}

/// The state of a search for the nearest element.
struct NearestSoFar {
  double SquaredDistanceTo(const std::array<float, 6>& box) const {
    return Box3{Vec3::From(&box[0]), Vec3::From(&box[3])}.SquaredDistanceTo(point);
  }
  bool IsBoxInRange(const std::array<float, 6>& box) const { return SquaredDistanceTo(box) < squaredDistance; }
  void Offer(int candidate, double candidateSquaredDistance) {
    if (!(candidateSquaredDistance < squaredDistance)) return;
    index = candidate;
    squaredDistance = candidateSquaredDistance;
  }

  const tbx::TbmTriangleSet* mesh;
  Vec3 point;
  double squaredDistance = kFar;
  int index = -1;
};

struct st_NearestTriangleVisitor : NearestSoFar {
  void Visit(int triangle) {
    const double distance = st_CalcDistBetweenTriangleAndPoint(tolerance, mesh, triangle, point, nullptr);
    Offer(triangle, distance * distance);
  }
  double tolerance;
};

struct st_NearestTriangleVertexVisitor : NearestSoFar {
  void Visit(int triangle) {
    int corner = -1;
    const double cornerSquaredDistance = st_CalcSqDistBetweenTriangleVtxAndPoint(mesh, triangle, point, corner);
    Offer(corner, cornerSquaredDistance);
  }
};

size_t st_Middle(size_t first, size_t last) { return first + (last - first) / 2; }

}  // namespace

MhwPartialMTNearestPointFinder::Region::Region() {
  lower.fill(kFar);
  upper.fill(-kFar);
}

void MhwPartialMTNearestPointFinder::Region::Add(const Key& key) {
  for (size_t axis = 0; axis < key.size(); ++axis) {
    lower[axis] = std::min(lower[axis], key[axis]);
    upper[axis] = std::max(upper[axis], key[axis]);
  }
}

size_t MhwPartialMTNearestPointFinder::Region::WidestAxis() const {
  size_t widest = 0;
  for (size_t axis = 1; axis < lower.size(); ++axis) {
    if (upper[axis] - lower[axis] > upper[widest] - lower[widest]) widest = axis;
  }
  return widest;
}

void MhwPartialMTNearestPointFinder::SetTarget(const tbx::TbmTriangleSet* mesh,
                                               const std::vector<long long>& triangles) {
  kLog.Traced("MhwPartialMTNearestPointFinder::SetTarget", [&] {
    InitTreeBounds();
    m_isBuilt = false;
    m_nodes.clear();
    m_nodes.reserve(triangles.size());
    for (const long long triangle : triangles) {
      if (!mesh || !mesh->IsValidTriangle(triangle)) kLog.Throw("GetVertexFromTriangle");
      Box3 box;
      for (const int corner : mesh->Corners(triangle)) box.Add(mhns::PointOfLiveVertex(*mesh, corner));
      TreeNode node{.triangle = static_cast<int>(triangle)};
      box.min.CopyTo(&node.key[0]);
      box.max.CopyTo(&node.key[3]);
      AddTreeNode(node);
    }
    BuildTree();
    m_mesh = mesh;
  });
}

void MhwPartialMTNearestPointFinder::AddTreeNode(const TreeNode& node) {
  m_bounds.Add(node.key);
  m_nodes.push_back(node);
  m_isBuilt = false;
}

void MhwPartialMTNearestPointFinder::BuildTree() {
  BuildSubtree(0, m_nodes.size(), m_bounds);
  m_isBuilt = true;
}

void MhwPartialMTNearestPointFinder::BuildSubtree(size_t first, size_t last, const Region& region) {
  if (first == last) return;
  const size_t middle = st_Middle(first, last);
  const size_t axis = region.WidestAxis();
  // Ties go by index, so the tree does not depend on how the selection is carried out.
  std::nth_element(m_nodes.begin() + first, m_nodes.begin() + middle, m_nodes.begin() + last,
                   [axis](const TreeNode& a, const TreeNode& b) {
                     return a.key[axis] != b.key[axis] ? a.key[axis] < b.key[axis] : a.triangle < b.triangle;
                   });
  const auto& [lower, upper] = region;
  m_nodes[middle].subtreeBox = {lower[0], lower[1], lower[2], upper[3], upper[4], upper[5]};

  for (const auto& [begin, end] : {std::pair(first, middle), std::pair(middle + 1, last)}) {
    Region half;
    for (size_t i = begin; i < end; ++i) half.Add(m_nodes[i].key);
    BuildSubtree(begin, end, half);
  }
}

template <class Visitor>
void MhwPartialMTNearestPointFinder::SearchTree(Visitor& visitor) const {
  if (m_isBuilt && !m_nodes.empty() && IsFinite(visitor.point)) SearchSubtree(visitor, 0, m_nodes.size());
}

template <class Visitor>
void MhwPartialMTNearestPointFinder::SearchSubtree(Visitor& visitor, size_t first, size_t last) const {
  struct Child {
    size_t first;
    size_t last;
    double squaredDistance;
  };
  const auto child = [&](size_t begin, size_t end) {
    return Child{begin, end,
                 begin == end ? kFar : visitor.SquaredDistanceTo(m_nodes[st_Middle(begin, end)].subtreeBox)};
  };
  const auto search = [&](const Child& subtree) {
    if (subtree.squaredDistance < visitor.squaredDistance) SearchSubtree(visitor, subtree.first, subtree.last);
  };

  const size_t middle = st_Middle(first, last);
  Child nearer = child(first, middle);
  Child farther = child(middle + 1, last);
  if (farther.squaredDistance < nearer.squaredDistance) std::swap(nearer, farther);
  // The nearer half usually brings the range down so far that the node's own triangle need not be measured.
  search(nearer);
  if (visitor.IsBoxInRange(m_nodes[middle].key)) visitor.Visit(m_nodes[middle].triangle);
  search(farther);
}

bool MhwPartialMTNearestPointFinder::FindNearestPoint(double tolerance, _fw_vec point, MhwPolygonPoint& nearest,
                                                      double* distance) const {
  return kLog.Guarded("MhwPartialMTNearestPointFinder::FindNearestPoint", false, [&] {
    st_NearestTriangleVisitor visitor{{m_mesh, point}, tolerance};
    SearchTree(visitor);
    if (visitor.index < 0) return false;
    const double gap = st_CalcDistBetweenTriangleAndPoint(tolerance, m_mesh, visitor.index, point, &nearest);
    if (distance) *distance = gap;
    return true;
  });
}

bool MhwPartialMTNearestPointFinder::FindNearestVertex(_fw_vec point, int& vertex, double* distance) const {
  return kLog.Guarded("MhwPartialMTNearestPointFinder::FindNearestVertex", false, [&] {
    st_NearestTriangleVertexVisitor visitor{{m_mesh, point}};
    SearchTree(visitor);
    if (visitor.index < 0) return false;
    vertex = visitor.index;
    if (distance) *distance = std::sqrt(visitor.squaredDistance);
    return true;
  });
}
