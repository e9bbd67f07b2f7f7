// Which vertices lie to the left and to the right where a path passes a point of the mesh. The simplices round the
// point form a counter-clockwise ring; from where the path arrives to where it leaves, that ring is on its right.

#include <algorithm>
#include <optional>

#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolygonPoint");
constexpr const char* kOddEdge = "exceptional case at MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnEdge";
constexpr const char* kOddVertex = "exceptional case at MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnVtx";

using Ring = std::vector<MhSimplex>;

size_t st_PositionIn(const Ring& ring, const MhSimplex& simplex) {
  return static_cast<size_t>(std::ranges::find(ring, simplex) - ring.begin()) % ring.size();
}

/// Calls `visit(position, isRight)` for each vertex of the ring, starting after the arrival and passing over the exit.
template <class Visit>
void st_VisitSides(const Ring& ring, size_t arrival, size_t exit, Visit visit) {
  bool isRight = true;
  for (size_t step = 1; step < ring.size(); ++step) {
    const size_t position = (arrival + step) % ring.size();
    if (position == exit) {
      isRight = false;
    } else if (ring[position].IsVertex()) {
      visit(position, isRight);
    }
  }
}

bool st_RunsFromTo(const MhwTriangleP& triangle, const MhwVertexP& from, const MhwVertexP& to) {
  return (triangle.CornerOf(from) + 1) % 3 == triangle.CornerOf(to);
}

// ---- Round a point on an edge ----

/// The first end, the triangle on the right, the second end, the triangle on the left.
Ring st_RingOfEdge(const MhwEdgeP& edge) {
  const auto [first, second] = edge.vertices();
  MhwTriangleP left = edge.triangles().front();
  MhwTriangleP right = edge.triangles().back();
  if (!st_RunsFromTo(left, first, second)) std::swap(left, right);
  return {first, right, second, left};
}

/// The entry of the edge's ring in whose direction the neighbour lies.
std::optional<MhSimplex> st_TowardsFromEdge(const MhwPolygonPoint& point, const Ring& ring,
                                            const MhwPolygonPoint& neighbour) {
  const MhSimplex& simplex = neighbour.simplex();
  if (simplex.IsTriangle() || simplex == ring[0] || simplex == ring[2]) return simplex;
  if (simplex == point.simplex()) return neighbour.parameters()[0] > point.parameters()[0] ? ring[2] : ring[0];
  if (!simplex.IsVertex() && !simplex.IsEdge()) {
    kLog.Failed("invalid simplex!");
    return std::nullopt;
  }
  const std::vector<int> related = neighbour.RelatedTriangles();
  for (const MhSimplex& triangle : {ring[3], ring[1]}) {
    if (std::ranges::binary_search(related, triangle.index())) return triangle;
  }
  kLog.Info(kOddEdge);
  return std::nullopt;
}

// ---- Round a vertex ----

/// The edge from which a counter-clockwise walk meets the whole fan; empty when there is none.
MhwEdgeP st_FirstSpoke(const MhwVertexP& centre) {
  std::vector<MhwEdgeP> free;
  std::ranges::copy_if(centre.edges(), std::back_inserter(free), [](const MhwEdgeP& edge) { return edge.IsFree(); });
  if (free.empty()) return centre.edges().front();
  if (free.size() != 2) return {};
  return st_RunsFromTo(free[0].triangles().front(), centre, free[0].GetAnotherVertex(centre)) ? free[0] : free[1];
}

/// Edge, far end, triangle, edge, ...; an open fan stops at a far end. Empty when it meets a non-manifold edge.
Ring st_RingOfVertex(const MhwVertexP& centre, const MhwEdgeP& firstSpoke) {
  Ring ring;
  std::set<int> fan;
  MhwEdgeP spoke = firstSpoke;
  do {
    if (spoke.IsComplex()) return {};
    const MhwVertexP farEnd = spoke.GetAnotherVertex(centre);
    ring.insert(ring.end(), {spoke, farEnd});
    if (spoke.IsFree() && spoke != firstSpoke) break;

    MhwTriangleP triangle = spoke.triangles().front();
    if (!st_RunsFromTo(triangle, centre, farEnd)) triangle = spoke.OtherTriangle(triangle);
    if (!triangle) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !vpTri.size() == 2");
    if (!fan.insert(triangle.index()).second) {
      kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                 "Verification failed: !siAllRelatedTriId.insert( zCurrentSimp.GetIndex() ).second");
    }
    ring.push_back(triangle);
    spoke = centre.EdgeTo(triangle.GetOppositeVertex(spoke));
  } while (spoke != firstSpoke);
  return ring;
}

/// The entry of the vertex's ring in whose direction the neighbour lies.
std::optional<MhSimplex> st_TowardsFromVertex(const Ring& ring, const MhwPolygonPoint& neighbour) {
  const MhSimplex& simplex = neighbour.simplex();
  const auto inRing = [&](const MhSimplex& entry) { return std::ranges::find(ring, entry) != ring.end(); };
  if (!simplex.IsEdge() || inRing(simplex)) return simplex;
  for (const MhwTriangleP triangle : simplex.GetEdge().triangles()) {
    if (inRing(triangle)) return triangle;
  }
  return std::nullopt;
}

/// Whether the path leaves the way it came. A spoke and its far end lie in one direction.
bool st_IsSpike(const Ring& ring, size_t arrival, size_t exit) {
  const auto [low, high] = std::minmax(arrival, exit);
  return low == high || (low + 1 == high && ring[low].IsEdge());
}

}  // namespace

long MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnEdge(tbx::TbmTriangleSet*, const MhwPolygonPoint* neighbours,
                                                      int* sides) const {
  return kLog.Guarded("MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnEdge", mhns::kUnexpectedException, [&]() -> long {
    if (!m_simplex.IsEdge() || !neighbours || !sides) return kLog.Error("invalid call!");
    const MhwEdgeP edge = m_simplex.GetEdge();
    if (edge.IsFree()) return 0;
    if (!edge.IsInnerNormal()) {
      kLog.Info(kOddEdge);
      return 1;
    }

    const Ring ring = st_RingOfEdge(edge);
    size_t positions[2];
    for (const int i : {0, 1}) {
      if (neighbours[i].m_simplex == m_simplex && neighbours[i].m_parameters[0] == m_parameters[0]) {
        kLog.Info("duplicate polypnt at MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnEdge");
        return 0;
      }
      const std::optional<MhSimplex> towards = st_TowardsFromEdge(*this, ring, neighbours[i]);
      if (!towards) return 1;
      positions[i] = st_PositionIn(ring, *towards);
    }

    const auto [arrival, exit] = positions;
    if (arrival == exit) {
      kLog.Failed("spike connection!");
      return 0;
    }
    st_VisitSides(ring, arrival, exit, [&](size_t position, bool isRight) { sides[position / 2] = isRight; });
    return 0;
  });
}

long MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnVtx(tbx::TbmTriangleSet*, const MhwPolygonPoint* neighbours,
                                                     std::vector<int>& left, std::vector<int>& right) const {
  return kLog.Guarded("MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnVtx", mhns::kUnexpectedException, [&]() -> long {
    if (!m_simplex.IsVertex() || !neighbours) return kLog.Error("invalid call!");
    const MhwVertexP centre = m_simplex.GetVertex();
    if (!centre) return kLog.Error("pVtx.IsNull()");
    if (centre.edges().empty()) return kLog.Error("isolated vertex!");
    const MhwEdgeP firstSpoke = st_FirstSpoke(centre);
    if (!firstSpoke) return kLog.Error("exists more than two free edges!");

    const Ring ring = st_RingOfVertex(centre, firstSpoke);
    const std::optional<MhSimplex> from = st_TowardsFromVertex(ring, neighbours[0]);
    const std::optional<MhSimplex> to = st_TowardsFromVertex(ring, neighbours[1]);
    if (ring.empty() || !from || !to) return kLog.Error(kOddVertex);

    const size_t arrival = st_PositionIn(ring, *from);
    const size_t exit = st_PositionIn(ring, *to);
    if (st_IsSpike(ring, arrival, exit)) {
      kLog.Failed("spike connection!");
      return 0;
    }
    st_VisitSides(ring, arrival, exit, [&](size_t position, bool isRight) {
      const bool endsExitSpoke = position == (exit + 1) % ring.size();
      if (!endsExitSpoke) (isRight ? right : left).push_back(ring[position].index());
    });
    return 0;
  });
}
