// The skin of a classified octree. It is dual to the tree: a face across each pin edge, and a vertex in each leaf for
// every ring of such faces that passes through it.
#include <span>
#include <tuple>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbuParallelFor.h"
#include "mh_polygon/search/OctreeGeometry.h"
#include "mh_util/MhProgress.h"

using namespace mhns::octree;

namespace {

using PinEdge = MhOctree::PinEdge;
using CutLoop = MhOctree::CutLoop;
using CutLoopInfo = MhOctree::CutLoopInfo;
using Pin = CutLoopInfo::Pin;

CutLoopInfo* st_RecordOf(const NodeBase& leaf) { return leaf.AsNode() ? leaf.AsNode()->GetCutLoopInfo() : nullptr; }

Pin* st_FindPin(CutLoopInfo& record, int edge) {
  const auto found = std::ranges::lower_bound(record.pins, edge, {}, &Pin::edge);
  return found != record.pins.end() && found->edge == edge ? &*found : nullptr;
}

/// Hands the items of a walk, which must be serial, to all cores batch by batch, and the results back in order.
template <class Item>
void st_ProcessInOrder(const auto& walk, const auto& compute, const auto& consume) {
  constexpr std::size_t kBatchSize = 1 << 16;
  std::vector<Item> batch;
  const auto flush = [&] {
    tbx::ParallelFor(
        batch.size(), [&](std::size_t i) { compute(batch[i]); }, 256);
    std::ranges::for_each(batch, consume);
    batch.clear();
  };
  walk([&](const Item& item) {
    batch.push_back(item);
    if (batch.size() == kBatchSize) flush();
  });
  flush();
}

// ---- Pin edges ----

/// An edge between leaves of which none is outside.
struct InnerEdge {
  Ring ring;
  int axis;
  PinEdge segment{};
  bool startTouchesOutside = false, endTouchesOutside = false;
};

/// What the boxes of a ring have in common, from the lower to the upper end.
PinEdge st_SharedEdge(const Ring& ring, int axis) {
  Box3 common = ring[0]->box();
  for (const NodeBase* leaf : ring) common = {Max(common.min, leaf->box().min), Min(common.max, leaf->box().max)};
  PinEdge edge{common.centre(), common.centre()};
  edge.start[axis] = common.min[axis];
  edge.end[axis] = common.max[axis];
  return edge;
}

// ---- Cut loops ----

/// Orders the pin edges on the border of a face round it, beginning in a stretch of the border that is outside. Each
/// odd one and its successor then flank such a stretch.
void st_PairPinEdgesOnFace(std::vector<int>& edges, const std::vector<PinEdge>& pinEdges, const Vec3& faceCentre,
                           int axis) {
  if (edges.size() <= 2) return;
  const auto inFace = [&](const Vec3& point) {
    return Vec2{(point - faceCentre)[NextAxis(axis)], (point - faceCentre)[PreviousAxis(axis)]};
  };
  const Vec2 reference = inFace(pinEdges[edges.front()].start);
  std::ranges::stable_sort(edges, {}, [&](int edge) {
    const Vec2 key = inFace(Lerp(pinEdges[edge].start, pinEdges[edge].end, 1.0 / 3));
    const double angle = std::atan2(Cross(key, reference), Dot(key, reference));
    return std::pair(angle < 0, angle);
  });
}

void st_MergePinEdgePairs(CutLoopInfo& record, const std::vector<int>& ordered) {
  for (std::size_t i = 1; i < ordered.size(); i += 2) {
    int& first = st_FindPin(record, ordered[i])->loop;
    int& second = st_FindPin(record, ordered[(i + 1) % ordered.size()])->loop;
    if (first == CutLoopInfo::kNoLoop && second == CutLoopInfo::kNoLoop) {
      first = second = static_cast<int>(record.loops.size());
      record.loops.emplace_back();
    } else if (first == CutLoopInfo::kNoLoop || second == CutLoopInfo::kNoLoop) {
      first = second = std::max(first, second);
    } else if (first != second) {
      RemoveLoop(record, second, first);
    }
  }
}

/// @param shared is only storage.
void st_LinkCutLoopsOnFace(const NodeBase& a, const NodeBase& b, int axis, const std::vector<PinEdge>& pinEdges,
                           std::vector<int>& shared) {
  const auto [smaller, larger] = a.halfWidth() <= b.halfWidth() ? std::pair(&a, &b) : std::pair(&b, &a);
  CutLoopInfo *own = st_RecordOf(*smaller), *other = st_RecordOf(*larger);
  if (!own || !other) return;
  shared.clear();
  for (const Pin& pin : own->pins) {
    if (st_FindPin(*other, pin.edge)) shared.push_back(pin.edge);
  }
  kLog.Assert(shared.size() % 2 == 0);
  st_PairPinEdgesOnFace(shared, pinEdges, smaller->centre(), axis);
  st_MergePinEdgePairs(*own, shared);
  st_MergePinEdgePairs(*other, shared);
}

// ---- Faces ----

/// The face across one pin edge.
struct Face {
  bool HasSameCorners(const Face& other) const { return corners == other.corners; }
  auto key() const {
    std::array<int, 4> vertices{};
    for (int i = 0; i < count; ++i) vertices[i] = corners[i]->vertex;
    return std::pair(count, vertices);
  }

  std::array<const Node*, 4> leaves{};
  std::array<const CutLoop*, 4> corners{};
  int count = 0;
  bool followsRing = false;   ///< Whether it faces outwards with its corners in this order.
  bool splitsAtFirst = true;  ///< Of a quadrilateral: whether the diagonal joins corners 0 and 2.
};

/// The three or four different leaves of a ring; none unless all have pin edges.
std::size_t st_DistinctLeaves(const Ring& ring, std::array<const Node*, 4>& leaves) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (!st_RecordOf(*ring[i])) return 0;
    if (i == 0 || (ring[i] != ring[i - 1] && ring[i] != ring[0])) leaves[count++] = ring[i]->AsNode();
  }
  return count;
}

/// An edge has a pin edge for each end that touches the outside. Two faces on the same corners cancel.
void st_CreateFacesAroundEdge(const Ring& ring, int axis, const std::vector<PinEdge>& pinEdges, const auto& emit) {
  std::array<const Node*, 4> distinct{};
  const std::span<const Node* const> leaves(distinct.data(), st_DistinctLeaves(ring, distinct));
  if (leaves.size() < 3) return;
  const Vec3 ringNormal = Cross(leaves[1]->centre() - leaves[0]->centre(), leaves[2]->centre() - leaves[0]->centre());

  std::array<Face, 2> faces;
  std::size_t faceCount = 0;
  for (const Pin& pin : std::ranges::min(leaves, {}, &Node::halfWidth)->GetCutLoopInfo()->pins) {
    const auto holdsPin = [&](const Node* leaf) { return st_FindPin(*leaf->GetCutLoopInfo(), pin.edge) != nullptr; };
    if (faceCount == faces.size() || !std::ranges::all_of(leaves, holdsPin)) continue;
    Face& face = faces[faceCount++];
    face.leaves = distinct;
    face.followsRing = (ringNormal[axis] > 0) != (pinEdges[pin.edge].end[axis] >= pinEdges[pin.edge].start[axis]);
    for (const Node* leaf : leaves) {
      CutLoopInfo& record = *leaf->GetCutLoopInfo();
      const int loop = st_FindPin(record, pin.edge)->loop;
      if (loop != CutLoopInfo::kNoLoop && record.loops[loop].vertex >= 0)
        face.corners[face.count++] = &record.loops[loop];
    }
  }

  if (faceCount == 2 && faces[0].HasSameCorners(faces[1])) return;
  if (faceCount == 2 && faces[1].key() < faces[0].key()) std::swap(faces[0], faces[1]);
  for (const Face& face : faces) {
    if (face.count >= 3) emit(face);
  }
}

/// Whether the triangle that a diagonal cuts off at a corner opens towards the opposite corner, and is not flat.
bool st_IsSoundEar(const Face& quad, int corner) {
  constexpr double kStraightCos = -0.999;
  const auto towards = [&](int step) { return quad.corners[(corner + step) % 4]->point - quad.corners[corner]->point; };
  const Vec3 a = towards(1), b = towards(3), opposite = towards(2);
  const double lengthA = Length(a), lengthB = Length(b);
  return Dot(b, opposite) * lengthA + Dot(a, opposite) * lengthB >= 0 && Dot(a, b) >= kStraightCos * lengthA * lengthB;
}

/// Where shape does not decide, the diagonal wins whose middle is nearest to the plane of a triangle of the mesh.
bool st_SplitsAtFirst(const Face& quad) {
  const bool firstIsSound = st_IsSoundEar(quad, 1) && st_IsSoundEar(quad, 3);
  const bool secondIsSound = st_IsSoundEar(quad, 0) && st_IsSoundEar(quad, 2);
  if (firstIsSound != secondIsSound) return firstIsSound;

  const Vec3 firstMiddle = Midpoint(quad.corners[0]->point, quad.corners[2]->point);
  const Vec3 secondMiddle = Midpoint(quad.corners[1]->point, quad.corners[3]->point);
  std::tuple<double, int, bool> best{DBL_MAX, 0, !firstIsSound};  // Distance, triangle, and whether it is the second.
  for (const Node* leaf : quad.leaves) {
    for (const MhwTriangleP triangle : leaf->triangles()) {
      const std::optional<Vec3> normal = NormalOf(triangle);
      if (!normal) continue;
      const Vec3 centre = triangle.centre();
      best = std::min(best, {std::abs(Dot(*normal, firstMiddle - centre)), triangle.index(), false});
      best = std::min(best, {std::abs(Dot(*normal, secondMiddle - centre)), triangle.index(), true});
    }
  }
  return !std::get<bool>(best);
}

void st_AddFace(const Face& face, tbx::TbmWpMultiTriangleCreator& creator) {
  const auto add = [&](int a, int b, int c) {
    if (!face.followsRing) std::swap(b, c);
    creator.AddTriangle(face.corners[a]->vertex, face.corners[b]->vertex, face.corners[c]->vertex);
  };
  add(0, 1, face.splitsAtFirst ? 2 : 3);
  if (face.count == 4) add(face.splitsAtFirst ? 0 : 1, 2, 3);
}

void st_AddVertices(CutLoopInfo& record, tbx::TbmWpMultiTriangleCreator& creator) {
  for (CutLoop& loop : record.loops) {
    float point[3];
    loop.point.CopyTo(point);
    tbx::TbmIndex vertex = -1;
    if (creator.AddPoint(point[0], point[1], point[2], &vertex)) loop.vertex = static_cast<int>(vertex);
  }
}

void st_MarkUncertainVertices(CutLoopInfo& record, mhns::VertexWorkDataManager<bool>& isUncertain) {
  for (CutLoop& loop : record.loops) {
    if (std::exchange(loop.uncertain, false) && loop.vertex >= 0) isUncertain.Set(loop.vertex, true);
  }
}

}  // namespace

void MhOctree::CollectPinEdge() {
  if (!kLog.Assert(m_root && m_root->AsNode() && m_pinEdges.empty())) return;
  // Small enough to meet only the leaves that touch a point.
  const double probeRadius = std::min(1e-4, GetMinNodeWidth() / 4);
  const auto touchesOutside = [&](const Vec3& p) { return ReachesOutside(*m_root, Box3{p, p}.Inflated(probeRadius)); };
  const auto addPinEdge = [&](const PinEdge& edge, const Ring& ring) {
    constexpr std::size_t kUsualPinCount = 6;
    const int index = static_cast<int>(m_pinEdges.size());
    m_pinEdges.push_back(edge);
    for (NodeBase* leaf : ring) {
      std::vector<Pin>& pins = leaf->AsNode()->CreateCutLoopInfo()->pins;
      pins.reserve(kUsualPinCount);
      if (pins.empty() || pins.back().edge != index) pins.push_back({index});
    }
  };

  st_ProcessInOrder<InnerEdge>(
      [&](const auto& emit) {
        ForEachEdge(*m_root, [&](const Ring& ring, int axis) {
          if (std::ranges::none_of(ring, &NodeBase::IsOutside)) emit({ring, axis});
        });
      },
      [&](InnerEdge& edge) {
        edge.segment = st_SharedEdge(edge.ring, edge.axis);
        edge.startTouchesOutside = touchesOutside(edge.segment.start);
        edge.endTouchesOutside = touchesOutside(edge.segment.end);
      },
      [&](const InnerEdge& edge) {
        if (edge.startTouchesOutside) addPinEdge(edge.segment, edge.ring);
        if (edge.endTouchesOutside) addPinEdge({edge.segment.end, edge.segment.start}, edge.ring);
      });
}

bool MhOctree::CreateMultiTriangle(tbx::TbmTriangleSet& skin, unsigned long* uncertainSlot, double cosTol,
                                   double distTol) const {
  if (!kLog.Assert(m_root && uncertainSlot)) return false;

  // Each step takes long on a large tree, so they poll; the walks on the way.
  constexpr std::size_t kFacesPerPoll = 4096;
  bool cancelled = false;
  std::size_t faces = 0;
  std::vector<int> sharedPins;
  ForEachFace(*m_root, [&](const NodeBase& negative, const NodeBase& positive, int axis) {
    cancelled = cancelled || (++faces % kFacesPerPoll == 0 && mhns::Cancelled());
    if (!cancelled) st_LinkCutLoopsOnFace(negative, positive, axis, m_pinEdges, sharedPins);
  });
  if (cancelled || mhns::Cancelled()) return false;

  std::vector<const Node*> cutLeaves;
  if (kLog.Assert(distTol >= 0 && cosTol <= 1)) {
    ForEachLeaf(*m_root, [&](const NodeBase& leaf) {
      if (st_RecordOf(leaf)) cutLeaves.push_back(leaf.AsNode());
    });
  }
  tbx::ParallelFor(cutLeaves.size(), [&](std::size_t i) {
    st_PlaceCutLoopVertices(*cutLeaves[i]->GetCutLoopInfo(), *cutLeaves[i], m_pinEdges, cosTol, distTol);
  });
  if (mhns::Cancelled()) return false;
  tbx::TbmWpMultiTriangleCreator creator(false, 2 * std::ssize(m_pinEdges), std::ssize(cutLeaves));
  for (const Node* leaf : cutLeaves) st_AddVertices(*leaf->GetCutLoopInfo(), creator);

  st_ProcessInOrder<Face>(
      [&](const auto& emit) {
        ForEachEdge(*m_root, [&](const Ring& ring, int axis) {
          cancelled = cancelled || (++faces % kFacesPerPoll == 0 && mhns::Cancelled());
          if (!cancelled) st_CreateFacesAroundEdge(ring, axis, m_pinEdges, emit);
        });
      },
      [](Face& face) { face.splitsAtFirst = face.count == 3 || st_SplitsAtFirst(face); },
      [&](const Face& face) { st_AddFace(face, creator); });
  if (cancelled || mhns::Cancelled()) return false;
  creator.Create(&skin);

  mhns::VertexWorkDataManager<bool> isUncertain(skin);
  if (kLog.Assert(isUncertain.IsAttached())) {
    for (const Node* leaf : cutLeaves) st_MarkUncertainVertices(*leaf->GetCutLoopInfo(), isUncertain);
  }
  *uncertainSlot = isUncertain.Release();
  return *uncertainSlot != mhns::kNoSlot;
}
