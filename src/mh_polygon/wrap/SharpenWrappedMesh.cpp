// A wrap chamfers the creases of its input with strips of triangles that belong to neither side. The smooth region is
// grown over those strips corner by corner, and each triangle that it encloses in the end gets a tip.
#include <algorithm>
#include <deque>
#include <optional>

#include "mh_polygon/mesh/PlaneQuadric.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "vector/Angle.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

using Triangles = std::vector<MhwTriangleP>;

struct Limits {
  double smoothCos;  ///< From this cosine on, normals are alike.
  double foldCos;    ///< Below this one, the surface folds back.
  double distance;   ///< From the reference.
};

/// None when either triangle has no area.
std::optional<double> st_CosineBetween(const MhwTriangleP& a, const MhwTriangleP& b) {
  const Vec3 normalA = a.normal(), normalB = b.normal();
  if (normalA == Vec3{} || normalB == Vec3{}) return std::nullopt;
  return Dot(normalA, normalB);
}

bool st_IsFlatterThan(const MhwEdgeP& edge, double cosine) {
  if (!edge.IsInnerNormal()) return false;
  const std::optional<double> own = st_CosineBetween(edge.triangles()[0], edge.triangles()[1]);
  return own && *own >= cosine;
}

bool st_FindNear(const MhwMultiTriangle& reference, const Vec3& point, double radius, Triangles& found) {
  float centre[3];
  point.CopyTo(centre);
  return kLog.Assert(reference.GetNeighborTriangle(centre, static_cast<float>(radius), found));
}

/// The triangles that are reached across flat edges from one whose corners are flat all round.
class SmoothRegion {
 public:
  explicit SmoothRegion(MhwMultiTriangle& mesh) : m_contains(mesh), m_touches(mesh) {}

  bool IsAttached() const { return m_contains.IsAttached() && m_touches.IsAttached(); }
  bool Contains(const MhwTriangleP& triangle) const { return m_contains.Get(triangle); }
  bool Touches(const MhwEdgeP& edge) const { return m_touches.Get(edge); }
  /// False for a new triangle until it is put in or out.
  bool HasJudged(const MhwTriangleP& triangle) const { return m_contains.Has(triangle); }
  void Judge(const MhwTriangleP& triangle, bool isIn) { m_contains.Set(triangle, isIn); }

  void Add(const MhwTriangleP& triangle) {
    Judge(triangle, true);
    for (const MhwEdgeP& side : triangle.edges()) m_touches.Set(side, true);
  }

  void Find(const MhwMultiTriangle& mesh, double smoothCos) {
    std::vector<bool> isFlat(mesh.EdgeIndexLimit()), isBent(mesh.VertexIndexLimit());
    for (const MhwEdgeP edge : mesh.edges()) {
      isFlat[edge.index()] = st_IsFlatterThan(edge, smoothCos);
      if (isFlat[edge.index()]) continue;
      for (const MhwVertexP& end : edge.vertices()) isBent[end.index()] = true;
    }
    Triangles seeds;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const auto [a, b, c] = triangle.vertices();
      const bool isSeed = !isBent[a.index()] && !isBent[b.index()] && !isBent[c.index()];
      Judge(triangle, isSeed);
      if (isSeed) seeds.push_back(triangle);
    }
    Grow(std::move(seeds), [&](const MhwEdgeP& edge) { return isFlat[edge.index()]; });
  }

  /// Adds the triangles, and all that can be reached from them.
  void Grow(Triangles open, const auto& mayCross) {
    while (!open.empty()) {
      const MhwTriangleP triangle = open.back();
      open.pop_back();
      Add(triangle);
      for (const MhwEdgeP& side : triangle.edges()) {
        if (!mayCross(side)) continue;
        const MhwTriangleP neighbour = side.OtherTriangle(triangle);
        if (Contains(neighbour)) continue;
        Judge(neighbour, true);
        open.push_back(neighbour);
      }
    }
  }

 private:
  mhns::TriangleWorkDataManager<bool> m_contains;
  mhns::EdgeWorkDataManager<bool> m_touches;
};

// ---- Corners of the region ----

/// A vertex through which the border of the region passes once.
struct Corner {
  MhwVertexP tip;
  std::array<MhwVertexP, 2> ends;  ///< Its neighbours along the border.
  Triangles fan;                   ///< Its triangles outside the region, of which there are at least two.
};

std::optional<Corner> st_CornerAt(const MhwVertexP& vertex, const SmoothRegion& region) {
  const auto touches = [&](const MhwEdgeP& edge) { return region.Touches(edge); };
  if (std::ranges::all_of(vertex.edges(), touches)) return std::nullopt;

  Corner corner{.tip = vertex, .ends = {}, .fan = {}};
  std::size_t endCount = 0;
  for (const MhwEdgeP edge : vertex.edges()) {
    if (!edge.IsInnerNormal()) return std::nullopt;
    if (region.Contains(edge.triangles()[0]) == region.Contains(edge.triangles()[1])) continue;
    if (endCount == corner.ends.size()) return std::nullopt;
    corner.ends[endCount++] = edge.GetAnotherVertex(vertex);
  }
  if (endCount != corner.ends.size()) return std::nullopt;
  std::ranges::copy_if(vertex.triangles(), std::back_inserter(corner.fan),
                       [&](const MhwTriangleP& triangle) { return !region.Contains(triangle); });
  return corner;
}

bool st_IsOnRegionBorder(const MhwVertexP& vertex, const SmoothRegion& region) {
  return st_CornerAt(vertex, region).has_value();
}

enum class Verdict {
  kAccepted,
  kRefused,         ///< The other way of rebuilding the fan may do.
  kRefusedForGood,  ///< The corner triangle itself is at fault.
};

struct Surroundings {
  bool continuesRegion = false;
  bool folds = false;
};

Surroundings st_SurroundingsOf(const MhwTriangleP& triangle, const SmoothRegion& region, const Limits& limits) {
  Surroundings found;
  for (const MhwEdgeP& side : triangle.edges()) {
    const MhwTriangleP neighbour = side.OtherTriangle(triangle);
    const std::optional<double> cosine = st_CosineBetween(triangle, neighbour);
    if (!cosine || !region.HasJudged(neighbour)) continue;
    found.continuesRegion |= *cosine >= limits.smoothCos && region.Contains(neighbour);
    found.folds |= *cosine < limits.smoothCos && *cosine < limits.foldCos;
  }
  return found;
}

std::optional<Vec3> st_Crossing(const MhwTriangleP& triangle, const Vec3& point, const Vec3& direction) {
  const Vec3 moment = Cross(point, direction);
  const double line[6] = {direction.x, direction.y, direction.z, moment.x, moment.y, moment.z};
  Vec3 crossing;
  if (triangle.IsPenetrated(line, crossing.data()) != MhwTriangleP::PENETRATE_THROUGH) return std::nullopt;
  return crossing;
}

/// The corner triangle has to lie on the reference, with none of that above it or across it.
Verdict st_TestAgainstReference(const Corner& corner, const Vec3& normal, const Triangles& reference,
                                const Limits& limits) {
  std::optional<Vec3> up;
  double bestCos = limits.smoothCos;
  for (const MhwTriangleP& triangle : reference) {
    const Vec3 own = triangle.normal();
    const double cosine = Dot(own, normal);
    if (own == Vec3{} || std::abs(cosine) < bestCos) continue;
    up = cosine >= bestCos ? own : -own;
    bestCos = Dot(*up, normal);
  }
  if (!up) return Verdict::kRefused;

  const Vec3 probe = (corner.tip.point() + 4 * corner.ends[0].point() + 4 * corner.ends[1].point()) / 9;
  const Vec3 onwards = probe - corner.tip.point();
  bool isSupported = false;
  for (const MhwTriangleP& triangle : reference) {
    const Vec3 own = triangle.normal();
    if (own == Vec3{}) continue;
    const bool isParallel = std::abs(Dot(own, normal)) >= limits.smoothCos;
    const std::optional<Vec3> crossing = st_Crossing(triangle, probe, isParallel ? *up : onwards);
    if (!crossing) continue;
    if (isParallel && Distance(*crossing, probe) <= limits.distance) {
      isSupported = true;
    } else if (Dot(*crossing - probe, isParallel ? *up : -onwards) > 0) {
      return Verdict::kRefusedForGood;
    }
  }
  return isSupported ? Verdict::kAccepted : Verdict::kRefusedForGood;
}

/// Leaves the tip one triangle outside the region, which spans both ends, and moves the rest of its fan to the first
/// end. On acceptance the region grows from there; otherwise the caller has to put the fan back.
/// @param reference the triangles of the reference near the corner; null to do without that test.
Verdict st_CloseRegionCorner(MhwMultiTriangle& mesh, const Corner& corner, SmoothRegion& region,
                             const Triangles* reference, const Limits& limits, Triangles& created) {
  const auto [near, far] = corner.ends;
  MhwTriangleP closing;
  for (const MhwTriangleP& triangle : corner.fan) {
    const MhwEdgeP border = corner.tip.EdgeTo(near);
    const bool isFirst = triangle.SideOf(border) >= 0;
    created.push_back(mesh.AddTriangle(isFirst ? triangle.VerticesWith(triangle.GetOppositeVertex(border), far)
                                               : triangle.VerticesWith(corner.tip, near)));
    mesh.DeleteTriangle(triangle);
    if (isFirst) closing = created.back();
  }
  const auto isPinched = [](const MhwTriangleP& triangle) {
    return !triangle || std::ranges::any_of(triangle.edges(), &MhwEdgeP::IsComplex);
  };
  if (std::ranges::any_of(created, isPinched) || closing.normal() == Vec3{}) return Verdict::kRefused;

  const Surroundings ofClosing = st_SurroundingsOf(closing, region, limits);
  if (ofClosing.folds || !ofClosing.continuesRegion) return Verdict::kRefusedForGood;
  if (reference) {
    const Verdict verdict = st_TestAgainstReference(corner, closing.normal(), *reference, limits);
    if (verdict != Verdict::kAccepted) return verdict;
  }

  region.Judge(closing, true);
  Triangles smooth;
  for (const MhwTriangleP& triangle : created) {
    const Surroundings surroundings = st_SurroundingsOf(triangle, region, limits);
    if (triangle.normal() == Vec3{} || surroundings.folds) return Verdict::kRefused;
    region.Judge(triangle, surroundings.continuesRegion);
    if (surroundings.continuesRegion) smooth.push_back(triangle);
  }
  region.Grow(std::move(smooth), [&](const MhwEdgeP& edge) { return st_IsFlatterThan(edge, limits.smoothCos); });
  return Verdict::kAccepted;
}

/// Tries both ways of rebuilding the fan. @return the new triangles; none when the fan is as it was.
Triangles st_TryCorner(MhwMultiTriangle& mesh, Corner corner, SmoothRegion& region, const Triangles& reference,
                       const Limits& limits) {
  std::vector<std::array<MhwVertexP, 3>> original;
  for (const MhwTriangleP& triangle : corner.fan) original.push_back(triangle.vertices());
  const Vec3 tip = corner.tip.point();
  if (SquaredDistance(corner.ends[0].point(), tip) > SquaredDistance(corner.ends[1].point(), tip)) {
    std::swap(corner.ends[0], corner.ends[1]);
  }

  for (const Triangles* toTest : {&reference, static_cast<const Triangles*>(nullptr)}) {
    Triangles created;
    const Verdict verdict = st_CloseRegionCorner(mesh, corner, region, toTest, limits, created);
    if (verdict == Verdict::kAccepted) return created;

    for (std::size_t i = 0; i < original.size(); ++i) {
      corner.fan[i] = mesh.AddTriangle(original[i]);
      region.Judge(corner.fan[i], false);
    }
    std::erase_if(created, [](const MhwTriangleP& triangle) { return triangle.IsNull(); });
    mesh.DeleteTriangles(created);
    if (verdict == Verdict::kRefusedForGood) break;
    std::swap(corner.ends[0], corner.ends[1]);
  }
  return {};
}

/// The triangles of the reference in the spheres whose diameters are the two border edges.
bool st_FindNear(const MhwMultiTriangle& reference, const Corner& corner, Triangles& found) {
  std::array<Triangles, 2> alongEdge;
  for (std::size_t i = 0; i < 2; ++i) {
    const Vec3 middle = Midpoint(corner.tip.point(), corner.ends[i].point());
    if (!st_FindNear(reference, middle, Distance(middle, corner.tip.point()), alongEdge[i])) return false;
  }
  found.clear();
  std::ranges::set_union(alongEdge[0], alongEdge[1], std::back_inserter(found));
  return true;
}

bool st_CloseCorners(MhwMultiTriangle& mesh, SmoothRegion& region, const MhwMultiTriangle& reference,
                     const Limits& limits) {
  std::deque<MhwVertexP> queue;
  const auto enqueue = [&](const MhwVertexP& vertex) {
    if (st_IsOnRegionBorder(vertex, region)) queue.push_back(vertex);
  };
  std::ranges::for_each(mesh.vertices(), enqueue);

  Triangles near;
  for (; !queue.empty(); queue.pop_front()) {
    const std::optional<Corner> corner = st_CornerAt(queue.front(), region);
    if (!corner || corner->ends[0].EdgeTo(corner->ends[1])) continue;
    if (!st_FindNear(reference, *corner, near)) return false;
    if (near.empty()) continue;

    std::set<MhwVertexP> affected;
    for (const MhwTriangleP& triangle : st_TryCorner(mesh, *corner, region, near, limits)) {
      for (const MhwVertexP& vertex : triangle.vertices()) affected.insert(vertex);
    }
    affected.erase(corner->tip);
    std::ranges::for_each(affected, enqueue);
  }
  return true;
}

// ---- Triangles that the region encloses ----

/// Where the faces of the reference meet that the three neighbours of a triangle lie on.
std::optional<Vec3> st_TipOver(const MhwTriangleP& gap, const MhwMultiTriangle& reference, double smoothCos) {
  const std::array<Vec3, 3> corners = gap.points();
  const std::array<MhwEdgeP, 3> sides = gap.edges();
  const Vec3 centre = (corners[0] + corners[1] + corners[2]) / 3;
  std::array<MhwTriangleP, 3> faces;
  mhns::PlaneQuadric quadric;
  Triangles near;
  for (int i = 0; i < 3; ++i) {
    const Vec3 normal = sides[i].OtherTriangle(gap).normal();
    const double radius = Distance(corners[i], sides[(i + 1) % 3].centre()) / 2;
    if (!st_FindNear(reference, sides[i].centre(), radius, near)) return std::nullopt;
    double bestCos = smoothCos;
    for (const MhwTriangleP& triangle : near) {
      const double cosine = std::abs(Dot(triangle.normal(), normal));
      if (cosine < bestCos || triangle.normal() == Vec3{}) continue;
      bestCos = cosine;
      faces[i] = triangle;
    }
    if (!faces[i] || std::ranges::count(faces, faces[i]) > 1) return std::nullopt;
    quadric.Add(faces[i].normal(), Dot(faces[i].normal(), sides[i].centre() - centre));
  }

  for (const MhwVertexP& vertex : faces[2].vertices()) {
    if (faces[0].Contains(vertex) && faces[1].Contains(vertex)) return vertex.point();
  }
  return centre + quadric.Minimum();
}

/// Keeps the tip only when it flattens all three sides and folds nothing.
bool st_RaiseTip(MhwMultiTriangle& mesh, const MhwTriangleP& gap, SmoothRegion& region,
                 const MhwMultiTriangle& reference, const Limits& limits) {
  const std::array<MhwVertexP, 3> corners = gap.vertices();
  const std::array<MhwEdgeP, 3> sides = gap.edges();
  std::array<double, 3> cosines{};
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> cosine = st_CosineBetween(gap, sides[i].OtherTriangle(gap));
    if (!cosine || !sides[i].IsInnerNormal()) return true;
    cosines[i] = *cosine;
  }
  const std::optional<Vec3> point = st_TipOver(gap, reference, limits.smoothCos);
  if (!point || !IsFinite(RoundedToFloat(*point))) return true;

  MhwVertexP tip;
  if (!kLog.Assert(mesh.Tripartition(gap, &tip) && tip.SetPoint(*point))) return false;
  const auto isUnfolded = [&](const MhwEdgeP& edge) { return st_IsFlatterThan(edge, limits.foldCos); };
  if (std::ranges::equal(sides, cosines, st_IsFlatterThan) && std::ranges::all_of(tip.edges(), isUnfolded)) {
    for (const MhwTriangleP triangle : tip.triangles()) region.Add(triangle);
    return true;
  }
  return kLog.Assert(mesh.AddTriangle(corners) && mesh.DeleteTriangles(tip.triangles().ToVector()));
}

}  // namespace

bool MhPDQ::SharpenEdge(double smoothCos, double distanceTolerance, const MhwMultiTriangle* reference) {
  if (!kLog.Assert(std::abs(smoothCos) <= 1 && reference)) return false;
  const Limits limits{smoothCos, -std::cos(ToRadians(m_settings.sharpEdgeAngle)), distanceTolerance};
  const mhns::BulkEdit bulkEdit(m_mesh);
  m_mesh.AttachTriangleNormalData();
  SmoothRegion region(m_mesh);
  if (!kLog.Assert(region.IsAttached())) return false;

  region.Find(m_mesh, smoothCos);
  if (!st_CloseCorners(m_mesh, region, *reference, limits)) return false;

  Triangles gaps;
  std::ranges::copy_if(m_mesh.triangles(), std::back_inserter(gaps), [&](const MhwTriangleP& triangle) {
    return !region.Contains(triangle) &&
           std::ranges::all_of(triangle.edges(), [&](const MhwEdgeP& side) { return region.Touches(side); });
  });
  return std::ranges::all_of(
      gaps, [&](const MhwTriangleP& gap) { return st_RaiseTip(m_mesh, gap, region, *reference, limits); });
}
