#include "mh_polygon/offset/Layer.h"

#include <algorithm>
#include <cmath>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

/// The corners of the copies round one input vertex, as they merge. Merging before anything is added spares the mesh
/// three vertices and several short-lived triangles for each input triangle.
class CornerMerger {
 public:
  explicit CornerMerger(Layer& layer) : m_layer(layer) {}

  /// Adds the vertices that are left, and enters them at 3 * triangle + corner.
  bool Merge(const MhwVertexP& vertex, std::vector<int>& offsetCorners) {
    PlaceCorners(vertex);
    if (m_corners.empty()) return true;
    if (!vertex.GetEdgesInOrder(m_spokes)) return false;
    const bool mergesAll = m_layer.reversed && vertex.OnBoundary();
    for (const MhwEdgeP& spoke : m_spokes) {
      if (!spoke.IsInnerNormal()) continue;
      Corner* a = SurvivorOf(spoke.triangles()[0]);
      Corner* b = SurvivorOf(spoke.triangles()[1]);
      if (!a || !b || a == b) continue;
      if (mergesAll || SquaredDistance(a->point, b->point) <= m_layer.step * m_layer.step) Join(*a, *b, vertex.point());
    }

    for (const Corner& corner : m_corners) {
      Corner& survivor = *SurvivorOf(corner.triangle);
      if (!survivor.added && !(survivor.added = m_layer.AddVertex(survivor.point, vertex))) return false;
      offsetCorners[3 * std::size_t(corner.triangle.index()) + corner.triangle.CornerOf(vertex)] =
          survivor.added.index();
    }
    return true;
  }

 private:
  struct Corner {
    MhwTriangleP triangle;
    Vec3 point;
    double weight;
    Corner* mergedInto = nullptr;
    MhwVertexP added;
  };

  /// By ascending triangle. A triangle without a normal has no corner of its own.
  void PlaceCorners(const MhwVertexP& vertex) {
    m_corners.clear();
    for (const MhwTriangleP triangle : vertex.triangles()) {
      const Vec3 normal = triangle.normal();
      if (normal == Vec3{}) continue;
      const Vec3 shift = RoundedToFloat(normal * static_cast<float>(m_layer.distance));
      m_corners.push_back({triangle, RoundedToFloat(vertex.point() + shift), triangle.area()});
    }
  }

  Corner* SurvivorOf(const MhwTriangleP& triangle) {
    const auto own = std::ranges::lower_bound(m_corners, triangle, {}, &Corner::triangle);
    if (own == m_corners.end() || own->triangle != triangle) return nullptr;
    Corner* corner = &*own;
    while (corner->mergedInto) corner = corner->mergedInto;
    return corner;
  }

  void Join(Corner& a, Corner& b, const Vec3& centre) const {
    const double weight = a.weight + b.weight;
    const Vec3 toA = a.point - centre, toB = b.point - centre;
    const Vec3 mean = weight >= kNegligible ? (toA * a.weight + toB * b.weight) / weight : Midpoint(toA, toB);
    Corner& survivor = b.weight > a.weight ? b : a;
    (&survivor == &a ? b : a).mergedInto = &survivor;
    survivor.point = RoundedToFloat(m_layer.OnSphere(centre, mean));
    survivor.weight = weight;
  }

  Layer& m_layer;
  std::vector<Corner> m_corners;
  std::vector<MhwEdgeP> m_spokes;
};

bool st_MergeOffsetVertices(Layer& layer, std::vector<int>& offsetCorners) {
  CornerMerger merger(layer);
  return std::ranges::all_of(layer.inputVertices,
                             [&](const MhwVertexP& vertex) { return merger.Merge(vertex, offsetCorners); });
}

bool st_AddCopy(Layer& layer, const MhwTriangleP& triangle, const std::array<MhwVertexP, 3>& corners) {
  const MhwTriangleP copy = AddWound(layer.mesh, !layer.reversed, corners[0], corners[1], corners[2]);
  return copy && layer.triToOffset.Set(triangle, copy.index());
}

/// The offset vertex of the next triangle round the vertex that has a copy.
MhwVertexP st_BorrowCorner(const Layer& layer, const MhwTriangleP& triangle, const MhwVertexP& vertex) {
  std::vector<MhwTriangleP> fan;
  if (!vertex.GetTrianglesInOrder(fan)) return {};
  const auto own = std::ranges::find(fan, triangle);
  if (own == fan.end()) return {};
  std::ranges::rotate(fan, own);
  const auto lender = std::ranges::find_if(fan, [&](const MhwTriangleP& next) { return layer.triToOffset.Has(next); });
  return lender == fan.end() ? MhwVertexP() : layer.OffsetVertex(*lender, vertex);
}

/// Closes the notch at a border vertex whose walls end at different offset vertices.
bool st_CloseWallCorner(MhwMultiTriangle& mesh, const MhwVertexP& vertex) {
  std::vector<MhwEdgeP> freeEdges;
  std::ranges::copy_if(vertex.edges(), std::back_inserter(freeEdges), &MhwEdgeP::IsFree);
  if (freeEdges.size() != 2) return true;

  MhwVertexP from = freeEdges[0].GetAnotherVertex(vertex), to = freeEdges[1].GetAnotherVertex(vertex);
  if (!RunsFromTo(freeEdges[0].triangles().front(), from, vertex)) std::swap(from, to);
  const Chain rim = st_FindFreeEdgePath(from, to, {from, to, vertex});
  for (std::size_t i = 1; i < rim.size(); ++i) {
    if (!mesh.AddTriangle(vertex, rim[i - 1], rim[i])) return false;
  }
  return true;
}

}  // namespace

Layer::Layer(MhwMultiTriangle& mesh, double distance, double step, bool reversed)
    : mesh(mesh),
      distance(distance),
      step(step),
      reversed(reversed),
      inputVertices(mesh.vertices().ToVector()),
      inputEdges(mesh.edges().ToVector()),
      inputTriangles(mesh.triangles().ToVector()),
      triToOffset(mesh),
      vertexSource(mesh) {}

MhwVertexP Layer::OffsetVertex(const MhwTriangleP& triangle, const MhwVertexP& vertex) const {
  for (const MhwVertexP corner : CopyOf(triangle).vertices()) {
    if (vertexSource.Get(corner, -1) == vertex.index()) return corner;
  }
  return {};
}

MhwVertexP Layer::AddVertex(const Vec3& point, const MhwVertexP& source) {
  const MhwVertexP added = mesh.AddPoint(point);
  return added && vertexSource.Set(added, source.index()) ? added : MhwVertexP();
}

Vec3 Layer::OnSphere(const Vec3& centre, Vec3 direction) const {
  if (const double length = Length(direction); kLog.Assert(length >= kNegligible))
    direction *= std::abs(distance) / length;
  return centre + direction;
}

bool st_CreateOffsetTriangles(Layer& layer) {
  std::vector<int> offsetCorners(3 * std::size_t(layer.mesh.TriangleIndexLimit()), -1);
  if (!kLog.Assert(st_MergeOffsetVertices(layer, offsetCorners))) return false;

  // Copying a large mesh takes a while.
  constexpr std::size_t kTrianglesPerPoll = 1 << 16;
  std::size_t copied = 0;
  std::vector<MhwTriangleP> withoutNormal;
  for (const MhwTriangleP& triangle : layer.inputTriangles) {
    if (++copied % kTrianglesPerPoll == 0 && mhns::Cancelled()) return false;
    const auto corner = [&](int k) { return layer.mesh.vertex(offsetCorners[3 * std::size_t(triangle.index()) + k]); };
    if (!corner(0)) {
      withoutNormal.push_back(triangle);
    } else if (!kLog.Assert(st_AddCopy(layer, triangle, {corner(0), corner(1), corner(2)}))) {
      return false;
    }
  }
  for (const MhwTriangleP& triangle : withoutNormal) {
    const auto corner = [&](int k) { return st_BorrowCorner(layer, triangle, triangle.vertices()[k]); };
    if (!kLog.Assert(st_AddCopy(layer, triangle, {corner(0), corner(1), corner(2)}))) return false;
  }
  return true;
}

bool st_CreateSideWalls(Layer& layer, MhPDQ::WallPairs* walls) {
  std::set<MhwVertexP> border;
  for (const MhwEdgeP& edge : layer.inputEdges) {
    if (!edge.IsFree()) continue;
    const MhwTriangleP triangle = edge.triangles().front();
    const auto [first, second] = edge.vertices();
    border.insert({first, second});

    const MhwVertexP overFirst = layer.OffsetVertex(triangle, first), overSecond = layer.OffsetVertex(triangle, second);
    const bool forward = RunsFromTo(layer.CopyOf(triangle), overFirst, overSecond);
    const MhwTriangleP upper = AddWound(layer.mesh, forward, overSecond, overFirst, second);
    const MhwTriangleP lower = AddWound(layer.mesh, forward, overFirst, first, second);
    if (!kLog.Assert(upper && lower)) return false;
    if (walls) walls->push_back({{first.index(), second.index()}, {upper.index(), lower.index()}});
  }
  return kLog.Assert(
      std::ranges::all_of(border, [&](const MhwVertexP& vertex) { return st_CloseWallCorner(layer.mesh, vertex); }));
}

Chain st_FindFreeEdgePath(const MhwVertexP& start, const MhwVertexP& goal, const std::set<MhwVertexP>& stops) {
  if (start == goal) return {start};
  // Where three free edges meet, a walk can circle without ever meeting a stop.
  const auto maxLength = static_cast<std::size_t>(start.container()->GetValidEdgeCount());
  for (MhwEdgeP edge : start.edges()) {
    if (!edge.IsFree()) continue;
    Chain path{start};
    do {
      const EdgeRange onward = path.emplace_back(edge.GetAnotherVertex(path.back())).edges();
      const auto next =
          std::ranges::find_if(onward, [&](const MhwEdgeP& other) { return other != edge && other.IsFree(); });
      if (next != onward.end()) edge = *next;
    } while (!stops.contains(path.back()) && path.size() <= maxLength);
    if (path.back() == goal) return path;
  }
  return {};
}

}  // namespace mhns::offset
