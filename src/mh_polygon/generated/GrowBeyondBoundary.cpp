// Growing a generated mesh from its free edges, as a ball pivots from the balls of an edge's ends to a third one.
#include <array>
#include <cfloat>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhRealDef.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using Region = unsigned long long;
using Corners = std::array<MhwVertexP, 3>;

/// The free edges that the growth may handle for each vertex of the mesh before it is taken for a runaway.
constexpr std::size_t kEdgesPerVertex = 64;

struct Ball {
  Vec3 centre;
  double radius = 0;
};

bool st_BallsMeet(const Ball& a, const Ball& b) {
  const double squared = SquaredDistance(a.centre, b.centre);
  const double gap = a.radius - b.radius, reach = a.radius + b.radius;
  return gap * gap <= squared && squared <= reach * reach;
}

/// The normal of three corners, in the single precision in which the mesh keeps them, not scaled.
Vec3 st_Normal(const Corners& corners) {
  const auto at = [&](int k) { return mhns::Float3::From(corners[k].point()); };
  return Cross(at(1) - at(0), at(2) - at(0)).ToVec3();
}

Corners st_Swapped(Corners corners) {
  std::swap(corners[0], corners[1]);
  return corners;
}

Corners st_Replaced(Corners corners, const MhwVertexP& replaced, const MhwVertexP& replacement) {
  for (MhwVertexP& corner : corners) {
    if (corner == replaced) corner = replacement;
  }
  return corners;
}

/// A candidate flatter than all before, and the free edge along which its second triangle would close the gap.
struct Choice {
  MhwVertexP target;
  MhwEdgeP partner;
  bool consistent = true;
  MhwVertexP side;  ///< The end of the grown edge that the second triangle keeps.
  Region ownRegion = 0, partnerRegion = 0;
  double numerator = -FLT_MAX, denominator = FLT_MAX;

  /// Whether d^2 / (n . n) beats the best score, compared without a division.
  bool IsBeatenBy(double dot, double squaredNormal) const {
    return squaredNormal * numerator < dot * dot * denominator;
  }
};

class BoundaryGrowth {
 public:
  BoundaryGrowth(MhwMultiTriangle& mesh, unsigned long radiusSlot) : m_mesh(mesh), m_radiusSlot(radiusSlot) {}

  bool Run() {
    if (!kLog.Assert(m_labels.Attach(m_mesh)) || !LabelRegions()) return false;
    const std::size_t limit = kEdgesPerVertex * (static_cast<std::size_t>(m_mesh.VertexIndexLimit()) + 1);
    for (std::size_t handled = 0; !m_queue.empty(); ++handled) {
      if (!kLog.Assert(handled < limit)) return false;
      const MhwEdgeP edge = m_queue.back();
      m_queue.pop_back();
      if (!Grow(edge)) return false;
    }
    return true;
  }

 private:
  std::optional<Ball> BallOf(const MhwVertexP& vertex) const {
    float radius = 0;
    if (!kLog.Assert(mhns::ReadWorkData(vertex, m_radiusSlot, &radius))) return std::nullopt;
    return Ball{vertex.point(), radius};
  }

  std::optional<Region> LabelOf(const MhwTriangleP& triangle) const {
    const std::optional<Region> label = m_labels.Find(triangle);
    kLog.Assert(label.has_value());
    return label;
  }

  Region Resolve(Region region) const {
    for (auto merged = m_merged.find(region); merged != m_merged.end(); merged = m_merged.find(region)) {
      region = merged->second;
    }
    return region;
  }

  /// Numbers the parts that have free edges, sums their areas, and queues their free edges.
  bool LabelRegions() {
    Region next = 0;
    std::vector<MhwTriangleP> flood, adjacent;
    for (const MhwEdgeP edge : m_mesh.edges()) {
      if (!edge.IsFree()) continue;
      m_queue.push_back(edge);
      const MhwTriangleP seed = edge.triangles().front();
      if (m_labels.Has(seed)) continue;
      const Region region = next++;
      double area = seed.area();
      if (!kLog.Assert(m_labels.Set(seed, region))) return false;
      flood = {seed};
      while (!flood.empty()) {
        const MhwTriangleP triangle = flood.back();
        flood.pop_back();
        if (!kLog.Assert(m_mesh.GetAdjacentTriangle(triangle, adjacent))) return false;
        for (const MhwTriangleP& neighbour : adjacent) {
          if (m_labels.Has(neighbour)) continue;
          if (!kLog.Assert(m_labels.Set(neighbour, region))) return false;
          area += neighbour.area();
          flood.push_back(neighbour);
        }
      }
      m_areas[region] = area;
    }
    return true;
  }

  /// Weighs the free edges of a vertex that the mesh already uses as partners of the second triangle.
  std::optional<bool> ChoosePartner(const MhwEdgeP& grown, const MhwTriangleP& own, const Corners& first,
                                    const MhwVertexP& target, const Vec3& firstNormal, Region ownRegion,
                                    Choice& choice) {
    const auto [a, b] = grown.vertices();
    for (const MhwEdgeP edge : target.edges()) {
      if (edge.Contains(a) || edge.Contains(b)) return false;
    }
    const std::optional<Ball> ballA = BallOf(a), ballB = BallOf(b);
    if (!ballA || !ballB) return std::nullopt;
    for (const MhwEdgeP partner : target.edges().ToVector()) {
      if (!partner.IsFree()) continue;
      const MhwVertexP far = partner.GetAnotherVertex(target);
      const std::optional<Ball> ballFar = BallOf(far);
      if (!ballFar) return std::nullopt;
      const bool byA = !a.EdgeTo(far) && st_BallsMeet(*ballA, *ballFar);
      const bool byB = !b.EdgeTo(far) && st_BallsMeet(*ballB, *ballFar);
      if (!byA && !byB) continue;
      const bool takeB = byB && (!byA || SquaredDistance(ballB->centre, ballFar->centre) <=
                                             SquaredDistance(ballA->centre, ballFar->centre));
      const MhwVertexP side = takeB ? b : a, other = takeB ? a : b;

      const Corners second = st_Replaced(first, other, far);
      const Vec3 secondNormal = st_Normal(second);
      if (Dot(firstNormal, secondNormal) >= 0) continue;
      if (!kLog.Assert(partner.IsFree())) return std::nullopt;
      const MhwTriangleP beyond = partner.triangles().front();
      // The second triangle and the partner's share the partner edge, and must lie on either side of it.
      const MhwVertexP apex = beyond.GetOppositeVertex(partner);
      if (Dot(secondNormal, st_Normal(st_Replaced(second, side, apex))) >= 0) continue;

      const int turn = (own.CornerOf(side) - own.CornerOf(other)) - beyond.CornerOf(target) + beyond.CornerOf(far);
      const bool consistent = turn == -3 || turn == 0 || turn == 3;
      const std::optional<Region> partnerRegion = LabelOf(beyond);
      if (!partnerRegion) return std::nullopt;
      if (!consistent && Resolve(ownRegion) == Resolve(*partnerRegion)) continue;
      choice.partner = partner;
      choice.consistent = consistent;
      choice.side = side;
      choice.ownRegion = ownRegion;
      choice.partnerRegion = *partnerRegion;
      return true;
    }
    return false;
  }

  bool Grow(const MhwEdgeP& edge) {
    if (!edge.IsFree()) return true;
    const auto [a, b] = edge.vertices();
    if (!kLog.Assert(a.IsValid() && b.IsValid())) return false;
    const MhwTriangleP own = edge.triangles().front();
    const Corners corners = own.vertices();
    const MhwVertexP apex = own.GetOppositeVertex(edge);
    const std::optional<Ball> ballA = BallOf(a), ballB = BallOf(b);
    const std::optional<Region> ownRegion = LabelOf(own);
    if (!ballA || !ballB || !ownRegion) return false;
    const Vec3 ownNormal = st_Normal(corners);

    const float reach = static_cast<float>(2 * std::max(ballA->radius, ballB->radius));
    std::set<MhwVertexP> candidates;
    std::vector<MhwVertexP> near;
    for (const MhwVertexP& end : {a, b}) {
      const mhns::Float3 centre = mhns::Float3::From(end.point());
      if (!kLog.Assert(m_mesh.GetNeighborVertex(centre.data(), reach, near))) return false;
      candidates.insert(near.begin(), near.end());
    }
    for (const MhwVertexP& corner : corners) candidates.erase(corner);

    Choice best;
    for (const MhwVertexP& target : candidates) {
      const std::optional<Ball> ball = BallOf(target);
      if (!ball) return false;
      if (!st_BallsMeet(*ball, *ballA) || !st_BallsMeet(*ball, *ballB)) continue;
      const Corners first = st_Replaced(corners, apex, target);
      const Vec3 firstNormal = st_Normal(first);
      const double dot = Dot(ownNormal, firstNormal), squaredNormal = Dot(firstNormal, firstNormal);
      if (dot >= 0 || !best.IsBeatenBy(dot, squaredNormal)) continue;
      Choice choice;
      choice.target = target;
      choice.ownRegion = *ownRegion;
      if (target.valence() > 0) {
        const std::optional<bool> accepted = ChoosePartner(edge, own, first, target, firstNormal, *ownRegion, choice);
        if (!accepted) return false;
        if (!*accepted) continue;
      }
      choice.numerator = dot * dot;
      choice.denominator = squaredNormal;
      best = choice;
    }
    if (!best.target) return true;
    return best.partner ? Join(edge, corners, apex, best) : AddFan(corners, apex, best.target, *ownRegion);
  }

  bool Add(const Corners& corners, Region region, std::vector<MhwTriangleP>& added) {
    const MhwTriangleP triangle = m_mesh.AddTriangle(corners);
    if (!kLog.Assert(triangle.IsValid()) || !kLog.Assert(m_labels.Set(triangle, region))) return false;
    added.push_back(triangle);
    return true;
  }

  void QueueFreeSides(const std::vector<MhwTriangleP>& added) {
    for (int side = 0; side < 3; ++side) {
      for (const MhwTriangleP& triangle : added) {
        const MhwEdgeP edge = triangle.GetEdgeP(side);
        if (edge.IsFree()) m_queue.push_back(edge);
      }
    }
  }

  bool AddFan(const Corners& corners, const MhwVertexP& apex, const MhwVertexP& target, Region region) {
    std::vector<MhwTriangleP> added;
    if (!Add(st_Swapped(st_Replaced(corners, apex, target)), region, added)) return false;
    QueueFreeSides(added);
    return true;
  }

  /// Turns over the whole part that holds the triangle, giving it the label of the part that stays.
  bool TurnOver(const MhwTriangleP& start, Region staying) {
    std::vector<MhwTriangleP> flood, adjacent;
    const auto replace = [&](const MhwTriangleP& triangle) {
      const MhwTriangleP copy = m_mesh.AddTriangle(st_Swapped(triangle.vertices()));
      if (!kLog.Assert(copy.IsValid()) || !kLog.Assert(m_labels.Set(copy, staying)) ||
          !kLog.Assert(m_mesh.DeleteTriangle(triangle))) {
        return false;
      }
      flood.push_back(copy);
      return true;
    };
    if (!replace(start)) return false;
    while (!flood.empty()) {
      const MhwTriangleP triangle = flood.back();
      flood.pop_back();
      if (!kLog.Assert(m_mesh.GetAdjacentTriangle(triangle, adjacent))) return false;
      for (const MhwTriangleP& neighbour : adjacent) {
        if (m_labels.Find(neighbour) != staying && !replace(neighbour)) return false;
      }
    }
    return true;
  }

  bool Join(const MhwEdgeP& edge, const Corners& corners, const MhwVertexP& apex, const Choice& choice) {
    const Region own = Resolve(choice.ownRegion), partner = Resolve(choice.partnerRegion);
    bool ownTurned = false;
    if (own != partner) {
      if (!choice.consistent) {
        ownTurned = m_areas[own] < m_areas[partner];
        const MhwEdgeP turned = ownTurned ? edge : choice.partner;
        if (!kLog.Assert(turned.IsFree()) || !TurnOver(turned.triangles().front(), ownTurned ? partner : own)) {
          return false;
        }
      }
      const Region kept = std::min(own, partner), absorbed = std::max(own, partner);
      m_areas[kept] += m_areas[absorbed];
      m_areas.erase(absorbed);
      m_merged[absorbed] = kept;
    }
    const MhwVertexP other = edge.GetAnotherVertex(choice.side);
    const Corners first = st_Replaced(corners, apex, choice.target);
    const Corners second = st_Replaced(first, other, choice.partner.GetAnotherVertex(choice.target));
    std::vector<MhwTriangleP> added;
    if (!Add(ownTurned ? first : st_Swapped(first), own, added) ||
        !Add(ownTurned ? st_Swapped(second) : second, own, added)) {
      return false;
    }
    QueueFreeSides(added);
    return true;
  }

  MhwMultiTriangle& m_mesh;
  unsigned long m_radiusSlot;
  mhns::TriangleWorkDataManager<Region> m_labels;
  std::map<Region, double> m_areas;
  std::map<Region, Region> m_merged;
  /// Taken from the back, so that the growth goes on from what it has just added.
  std::deque<MhwEdgeP> m_queue;
};

}  // namespace

bool MhPDQ::ExpandBeyondBoundary(unsigned long radiusSlot) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  return BoundaryGrowth(m_mesh, radiusSlot).Run();
}
