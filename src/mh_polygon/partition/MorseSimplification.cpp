// Cancelling the pairs of a saddle and an extremum that differ least.

#include <algorithm>

#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

namespace {

/// An extremum on the border may share its vertex with a saddle. These factors set it a little apart.
constexpr float kAwayFromZero = 1.0001f;
constexpr float kTowardsZero = 0.9999f;

/// Among equal values each saddle must come after the minima and before the maxima.
int st_RankOfKind(const Node* node) { return Is<Minimum>(node) ? 0 : Is<Maximum>(node) ? 2 : 1; }

bool st_SortNodesByValue(const Complex& complex, unsigned long indicatorSlot, Complex::NodeValues& nodes) {
  for (Node* node : complex.GetNodeList()) {
    if (node->GetPathList().empty()) continue;
    const MhwVertexP vertex = VertexOf(complex, *node);
    std::optional<float> value = mhns::IndicatorAt(vertex, indicatorSlot);
    if (!kLog.Assert(value.has_value())) return false;
    if (vertex.OnBoundary() && (Is<Minimum>(node) || Is<Maximum>(node))) {
      *value *= Is<Maximum>(node) == (*value > 0) ? kAwayFromZero : kTowardsZero;
    }
    nodes.emplace_back(*value, node);
  }
  std::ranges::stable_sort(nodes, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : st_RankOfKind(a.second) < st_RankOfKind(b.second);
  });
  return true;
}

/// Removes a saddle and an extremum. The emptied paths stay in the lists of other extrema for st_DropEmptiedPaths:
/// those lists grow long, and a search through them for each pair would take quadratic time.
/// @return false, with nothing changed, unless the saddle leads both to that extremum and to another of its kind.
bool st_Cancel(Saddle* saddle, Node* extremum) {
  const bool ascends = Is<Maximum>(extremum);
  Path* toExtremum = nullptr;
  Path* toSurvivor = nullptr;
  for (Path* path : saddle->GetPathList()) {
    if (path->IsAscend() == ascends) (path->GetLastNode() == extremum ? toExtremum : toSurvivor) = path;
  }
  if (!toExtremum || !toSurvivor || !toSurvivor->GetLastNode()) return false;

  Node* survivor = toSurvivor->GetLastNode();
  std::vector<int> detour(toExtremum->GetEdgeArray().rbegin(), toExtremum->GetEdgeArray().rend());
  detour.insert(detour.end(), toSurvivor->GetEdgeArray().begin(), toSurvivor->GetEdgeArray().end());
  for (Path* path : saddle->GetPathList()) path->Empty();
  saddle->SetPathList({});

  for (Path* path : extremum->GetPathList()) {
    if (path->IsEmptied()) continue;
    path->AddEdges(detour);
    EndAt(path, survivor);
  }
  extremum->SetPathList({});
  return true;
}

bool st_CancelPairs(const Complex::Pairs& pairs, double threshold, bool isClosedMesh) {
  for (const auto& [persistence, nodes] : pairs) {
    if (persistence > threshold) break;
    const auto [saddle, extremum] = nodes;
    if (saddle->GetPathList().empty()) continue;
    // The border of a mesh leaves some saddles with nothing beyond them. Without one, that is a broken complex.
    const bool isSimple = saddle->GetPathList().size() == kPathsOfSimpleSaddle;
    const bool isCancelled = (isSimple || !isClosedMesh) && st_Cancel(saddle, extremum);
    if (!kLog.Assert(isCancelled || !isClosedMesh)) return false;
  }
  return true;
}

void st_DropEmptiedPaths(const Complex& complex) {
  for (Node* node : complex.GetNodeList()) {
    std::list<Path*> paths = node->GetPathList();
    if (paths.remove_if([](const Path* path) { return path->IsEmptied(); }) > 0) node->SetPathList(paths);
  }
}

}  // namespace

bool MhwPartition::SimplifyMorseComplex(unsigned long indicatorSlot, MorseComplex& complex, double threshold,
                                        mhns::VertexWorkDataManager<CurvatureInfo>& /*curvatures*/) {
  const MhwMultiTriangle& mesh = *complex.GetMultiTriangle();
  Complex::NodeValues nodes;
  if (!st_SortNodesByValue(complex, indicatorSlot, nodes)) return false;

  Complex::Pairs pairs;
  for (const bool minima : {true, false}) {
    if (!kLog.Assert(complex.MakeSaddleMinMaxPair(mesh.container(), nodes, minima, indicatorSlot, pairs))) return false;
  }
  // Of two nested pairs the inner was made first, and must stay first when both have the same persistence.
  std::ranges::stable_sort(pairs, {}, [](const auto& pair) { return pair.first; });

  const bool isDone = st_CancelPairs(pairs, threshold, std::ranges::none_of(mesh.edges(), &MhwEdgeP::IsFree));
  st_DropEmptiedPaths(complex);
  return isDone && complex.DeleteAllInvalidNode() && complex.DeleteAllInvalidPath();
}
