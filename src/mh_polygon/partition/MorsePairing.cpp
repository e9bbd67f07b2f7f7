// Pairing saddles with the extrema that they would cancel.

#include <cmath>

#include "mh_polygon/partition/Morse.h"
#include "mh_util/MhUnionFind.h"

using namespace mhns::morse;

namespace {

/// The basins of the extrema that one sweep has passed. Each set of merged basins belongs to its deepest extremum.
class Basins {
 public:
  Basins(long firstRegion, std::size_t capacity) : m_firstRegion(firstRegion), m_sets(capacity) {}

  /// Takes the extrema in the order of their region numbers.
  void Add(Node* extremum) { m_owners.push_back(extremum); }

  /// Null for a path to an extremum that the sweep has not passed.
  Node* OwnerOf(const Path* path) {
    const int basin = BasinOf(path);
    return basin >= 0 && basin < std::ssize(m_owners) ? m_owners[m_sets.Find(basin)] : nullptr;
  }

  void Merge(const Path* first, const Path* second, Node* owner) {
    m_sets.Unite(BasinOf(first), BasinOf(second));
    m_owners[m_sets.Find(BasinOf(first))] = owner;
  }

 private:
  int BasinOf(const Path* path) const { return static_cast<int>(path->GetRegionNumber() - m_firstRegion); }

  long m_firstRegion;
  MhArrayUnionFind m_sets;
  std::vector<Node*> m_owners;
};

/// Pairs a saddle, unless its paths lead into one basin. On the border of the mesh it may have just one such path.
bool st_PairSaddle(Saddle* saddle, const MhwVertexP& vertex, float value, bool minima, unsigned long indicatorSlot,
                   Basins& basins, Complex::Pairs& pairs) {
  std::vector<Path*> ways;
  for (Path* path : saddle->GetPathList()) {
    if (path->IsAscend() != minima) ways.push_back(path);
  }
  const bool isSimple = saddle->GetPathList().size() == kPathsOfSimpleSaddle && ways.size() == 2;
  if (!kLog.Assert(isSimple || (vertex.OnBoundary() && (ways.size() == 1 || ways.size() == 2)))) return false;

  Node* owners[2] = {basins.OwnerOf(ways.front()), basins.OwnerOf(ways.back())};
  if (!kLog.Assert(owners[0] && owners[1])) return false;
  if (ways.size() == 2 && owners[0] == owners[1]) return true;

  float depths[2];
  for (int k = 0; k < 2; ++k) {
    const auto bottom = mhns::IndicatorAt(MhwVertexP(vertex.container(), owners[k]->GetVertexIndex()), indicatorSlot);
    if (!kLog.Assert(bottom.has_value())) return false;
    depths[k] = value == *bottom ? 0 : std::abs(value - *bottom);  // Two infinities would give a NaN.
  }
  const int shallower = depths[1] <= depths[0] ? 1 : 0;
  pairs.push_back({depths[shallower], {saddle, owners[shallower]}});
  basins.Merge(ways.front(), ways.back(), owners[1 - shallower]);
  return true;
}

}  // namespace

bool Complex::MakeSaddleMinMaxPair(tbx::TbmTriangleSet* mesh, const NodeValues& nodes, bool minima,
                                   unsigned long indicatorSlot, Pairs& pairs) {
  Basins basins(m_regionCount, nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const auto [value, node] = nodes[minima ? k : nodes.size() - 1 - k];
    if (!kLog.Assert(node != nullptr)) continue;

    if (minima ? Is<Minimum>(node) : Is<Maximum>(node)) {
      const long region = IssueNewRegionNumber();
      for (Path* path : node->GetPathList()) path->SetRegionNumber(region);
      basins.Add(node);
    } else if (Saddle* saddle = dynamic_cast<Saddle*>(node); saddle && !saddle->GetPathList().empty()) {
      const MhwVertexP vertex(mesh, saddle->GetVertexIndex());
      if (!st_PairSaddle(saddle, vertex, value, minima, indicatorSlot, basins, pairs)) return false;
    }
  }
  return true;
}
