#include "mh_polygon/utility/SectionOrientation.h"

#include <array>
#include <map>
#include <optional>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

/// The first (0) or last (1) point of a section.
struct End {
  size_t section;
  int number;
};

/// The ends of the bridges, found by their place on the boundary.
class BoundaryEnds {
 public:
  BoundaryEnds(const double* tolerances, tbx::TbmTriangleSet* mesh, const std::vector<MhwPolyline>& sections)
      : m_tolerances(tolerances), m_mesh(mesh), m_sections(sections) {}

  void Add(const End& end) { m_ends.emplace(PointOf(end).simplex(), end); }

  /// The end that follows in the positive direction; the end itself when it is alone on its loop.
  long FindNext(const End& end, End& next) const {
    const MhwPolygonPoint& point = PointOf(end);
    MhwVertexP from, to;
    if (const long code = PositiveStepAt(point.simplex(), from, to)) return code;
    MhwEdgeP edge = from.EdgeTo(to);
    double covered = point.simplex().IsEdge() ? Progress(point, from) : kBeforeEdge;

    for (tbx::TbmIndex steps = 0; steps <= m_mesh->GetValidEdgeCount(); ++steps) {
      std::optional<End> found = FirstOnEdge(edge, from, covered);
      if (!found) found = FirstAtVertex(to);
      if (found) {
        next = *found;
        return 0;
      }
      const MhwVertexP previous = std::exchange(from, to);
      if (g_GetNextVtxOnBoundary(m_tolerances, m_mesh, from, previous, edge, to) != 0) break;
      covered = kBeforeEdge;
    }
    return kLog.Error("st_TraceAlongFreeEdge", 2);
  }

 private:
  static constexpr double kBeforeEdge = -1.0;

  const MhwPolygonPoint& PointOf(const End& end) const {
    return end.number == 0 ? m_sections[end.section].front() : m_sections[end.section].back();
  }

  /// How far a point on an edge is from the given end of that edge, from 0 to 1.
  static double Progress(const MhwPolygonPoint& point, const MhwVertexP& from) {
    const double ratio = point.parameters()[0];
    return point.simplex().GetEdge().vertices()[0] == from ? ratio : 1.0 - ratio;
  }

  /// The free edge along which a walk leaves the simplex.
  long PositiveStepAt(const MhSimplex& simplex, MhwVertexP& from, MhwVertexP& to) const {
    if (simplex.IsVertex()) {
      from = simplex.GetVertex();
      std::vector<int> ahead;
      if (from.CollectBoundaryVtxOnlyPositive(ahead) != 0) return kLog.Error("st_CollectVtxOnBoundary");
      if (ahead.empty()) return 1;
      to = MhwVertexP(m_mesh, ahead.front());
      return 0;
    }
    const auto [first, second] = simplex.GetEdge().vertices();
    bool isPositive = false;
    if (simplex.GetEdge().IsBoundaryVtxPairPositiveDir(first.index(), second.index(), isPositive) != 0) {
      return kLog.Error("MhwEdgeP::IsBoundaryVtxPairPositiveDir");
    }
    from = isPositive ? first : second;
    to = isPositive ? second : first;
    return 0;
  }

  std::optional<End> FirstOnEdge(const MhwEdgeP& edge, const MhwVertexP& from, double covered) const {
    std::optional<End> first;
    for (auto [entry, last] = m_ends.equal_range(edge); entry != last; ++entry) {
      const double progress = Progress(PointOf(entry->second), from);
      if (progress > covered && (!first || progress < Progress(PointOf(*first), from))) first = entry->second;
    }
    return first;
  }

  std::optional<End> FirstAtVertex(const MhwVertexP& vertex) const {
    const auto [entry, last] = m_ends.equal_range(vertex);
    return entry != last ? std::optional(entry->second) : std::nullopt;
  }

  const double* m_tolerances;
  tbx::TbmTriangleSet* m_mesh;
  const std::vector<MhwPolyline>& m_sections;
  std::multimap<MhSimplex, End> m_ends;
};

/// For both ends of each bridge, the end that follows it.
using Links = std::vector<std::array<End, 2>>;

/// Hands the direction of each bridge on to those that it is linked to. Each is decided once, so this ends also where
/// the links do not pair the ends one to one.
std::vector<bool> st_ChooseReversals(const std::vector<size_t>& bridges, const Links& links) {
  std::vector<bool> isDecided(links.size()), isReversed(links.size());
  for (const size_t first : bridges) {
    if (isDecided[first]) continue;
    isDecided[first] = true;
    std::vector<size_t> reached{first};
    for (size_t i = 0; i < reached.size(); ++i) {
      const size_t bridge = reached[i];
      for (const int number : {0, 1}) {
        const End next = links[bridge][number];
        if (isDecided[next.section]) continue;
        isDecided[next.section] = true;
        isReversed[next.section] = isReversed[bridge] != (next.number == number);
        reached.push_back(next.section);
      }
    }
  }
  return isReversed;
}

}  // namespace

long st_AdjustPolylineOrientation(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                  std::vector<MhwPolyline>& sections) {
  std::vector<size_t> bridges;
  BoundaryEnds ends(tolerances, mesh, sections);
  for (size_t i = 0; i < sections.size(); ++i) {
    bool isClosed = false, isBridge = false;
    if (sections[i].IsClosed(tolerances[0], isClosed) != 0) return kLog.Error("MhwPolyline::IsClosed", 2);
    if (sections[i].IsBridge(isBridge) != 0) return kLog.Error("MhwPolyline::IsBridge", 2);
    if (isClosed || !isBridge) continue;
    bridges.push_back(i);
    for (const int number : {0, 1}) ends.Add({i, number});
  }

  Links links(sections.size());
  for (const size_t bridge : bridges) {
    for (const int number : {0, 1}) {
      if (const long code = ends.FindNext({bridge, number}, links[bridge][number])) return code;
    }
  }

  const std::vector<bool> isReversed = st_ChooseReversals(bridges, links);
  for (const size_t bridge : bridges) {
    if (isReversed[bridge]) sections[bridge].Reverse();
  }
  return 0;
}

}  // namespace mhns
