// Building the Morse complex. Steepest paths along mesh edges merge, meet head on and run into other saddles, as the
// flow lines of a smooth field never do. So they are traced only until they meet something, and then carried on along
// copies of what they met, chosen so that no two cross.

#include <algorithm>
#include <span>

#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

namespace {

/// A path that ends at a node, and one at that node whose course it is to follow from there.
struct Continuation {
  Path* path;
  Path* guide;
};

/// The paths that reach a saddle between two neighbouring paths that leave it.
struct Sector {
  Path* leavingBefore = nullptr;
  Path* leavingAfter = nullptr;
  /// Through the wedge of `leavingBefore` and through that of `leavingAfter`, each in fan order.
  std::list<Path*> arrivingBefore, arrivingAfter;
};

class ComplexBuilder {
 public:
  ComplexBuilder(Complex& complex, unsigned long indicatorSlot)
      : m_complex(complex), m_mesh(*complex.GetMultiTriangle()), m_indicatorSlot(indicatorSlot) {}

  bool Build() {
    if (!ClassifyVertices()) return false;
    const std::vector<Saddle*> saddles = m_complex.CollectNodes<Saddle>();
    return std::ranges::all_of(saddles, [&](Saddle* saddle) { return TraceFrom(saddle); }) && ResolveJoints() &&
           ContinueThroughSaddles(saddles) && SplitMultipleSaddles(saddles);
  }

 private:
  /// Enters a new node in the record of its vertex.
  template <class Kind>
  Kind* Placed(Kind* node) {
    m_complex.GetVertexInfo(node->GetVertexIndex())->nodes.push_back(node);
    return node;
  }

  std::vector<Wedge> WedgesAt(const Node& node) const {
    std::list<Wedge> wedges;
    m_complex.GetWedgeListAroundVertex(VertexOf(m_complex, node), m_indicatorSlot, wedges);
    return {std::make_move_iterator(wedges.begin()), std::make_move_iterator(wedges.end())};
  }

  bool ClassifyVertices() {
    std::list<Wedge> wedges;
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      VertexInfo* record = m_complex.AttachVertexInfo(vertex.index());
      if (!record) return false;
      const MhwPartition::VTX_TYPE type = m_complex.GetWedgeListAroundVertex(vertex, m_indicatorSlot, wedges);
      if (!kLog.Assert(type != MhwPartition::VTX_INVALID)) return false;
      if (type == MhwPartition::VTX_MINIMUM) Placed(m_complex.CreateNodeMin(vertex.index()));
      if (type == MhwPartition::VTX_MAXIMUM) Placed(m_complex.CreateNodeMax(vertex.index()));
      if (type == MhwPartition::VTX_SADDLE) Placed(m_complex.CreateNodeSaddle(vertex.index()));
      if (type != MhwPartition::VTX_REGULAR) continue;
      for (const Wedge& wedge : wedges)
        (wedge.isUpper ? record->ascendEdge : record->descendEdge) = wedge.extremeEdge();
    }
    return true;
  }

  // ---- Tracing ----

  bool TraceFrom(Saddle* saddle) {
    for (const Wedge& wedge : WedgesAt(*saddle)) {
      Path* path = m_complex.CreatePath(wedge.isUpper);
      StartAt(path, saddle);
      if (!Trace(path, VertexOf(m_complex, *saddle), wedge.extremeEdge())) return false;
    }
    return true;
  }

  /// Follows the steepest edges as far as a node or another path.
  bool Trace(Path* path, MhwVertexP at, int edge) {
    for (;;) {
      path->AddEdge(edge);
      at = m_mesh.edge(edge).GetAnotherVertex(at);
      VertexInfo* record = m_complex.GetVertexInfo(at.index());
      if (!record) return false;
      if (!record->IsRegular() || record->path) return EndTrace(path, at.index(), *record);
      record->path = path;
      edge = path->IsAscend() ? record->ascendEdge : record->descendEdge;
    }
  }

  bool EndTrace(Path* path, int vertex, VertexInfo& record) {
    if (record.IsRegular() && record.nodes.empty()) {
      Joint* joint = nullptr;
      Path* secondHalf = nullptr;
      if (!m_complex.SplitPath(vertex, record.path, joint, secondHalf)) return false;
      Placed(joint);
    }
    if (!kLog.Assert(!record.nodes.empty())) return false;
    EndAt(path, record.nodes.front());
    return true;
  }

  // ---- Carrying paths on ----

  /// Extends each path by a copy of its guide, run backwards if the guide also ends at the node. All copies are made
  /// first, since a guide may itself be extended.
  bool Continue(const Node* node, std::vector<Continuation> continuations, const Continuation* rejoined = nullptr) {
    for (auto& [path, guide] : continuations) {
      if (!m_complex.DuplicatePath(guide, guide->GetLastNode() == node, guide)) return false;
    }
    if (rejoined) continuations.insert(continuations.begin(), *rejoined);
    return std::ranges::all_of(continuations,
                               [&](const Continuation& next) { return m_complex.ConnectPath(next.path, next.guide); });
  }

  /// One round is enough: a resolved joint has no path left, and so no copy can lead to it.
  bool ResolveJoints() {
    for (Joint* joint : m_complex.CollectNodes<Joint>()) {
      if (!ResolveJoint(joint)) return false;
    }
    return m_complex.DeleteAllNodeJoint() && m_complex.DeleteAllInvalidPath();
  }

  /// The first two paths of a joint are the halves of the line that was split there; all others ran into it.
  bool ResolveJoint(Joint* joint) {
    const std::vector<Path*> paths(joint->GetPathList().begin(), joint->GetPathList().end());
    const std::vector<Wedge> wedges = WedgesAt(*joint);
    if (!kLog.Assert(paths.size() > 2 && wedges.size() == 2)) return false;
    const Wedge& upper = wedges[wedges[0].isUpper ? 0 : 1];
    const Wedge& lower = wedges[wedges[0].isUpper ? 1 : 0];
    const Continuation line{paths[0], paths[1]};
    Path* upperHalf = line.path->IsAscend() ? line.guide : line.path;

    const auto uses = [&](const Path* path, int edge) {
      return ArrivesBy(path, joint, edge) || LeavesBy(path, joint, edge);
    };
    std::vector<Path*> waysDown;
    for (const mhns::Slope& slope : lower.elements) {
      const auto found = std::ranges::find_if(paths, [&](const Path* path) { return uses(path, slope.second); });
      if (found != paths.end()) waysDown.push_back(*found);
    }
    if (!kLog.Assert(!waysDown.empty())) return false;

    const std::span<Path* const> others = std::span(paths).subspan(2);
    std::vector<Continuation> continuations;
    for (Path* path : others) {
      if (path->IsAscend()) continuations.push_back({path, upperHalf});
    }
    for (Path* path : others) {
      if (path->IsAscend()) continue;
      // It keeps to its own side of the line, along the outermost way down.
      const auto firstInFan = std::ranges::find_if(upper.elements, [&](const mhns::Slope& slope) {
        return uses(path, slope.second) || uses(upperHalf, slope.second);
      });
      if (!kLog.Assert(firstInFan != upper.elements.end())) return false;
      continuations.push_back({path, uses(path, firstInFan->second) ? waysDown.back() : waysDown.front()});
    }
    return Continue(joint, std::move(continuations), &line);
  }

  /// A path that is carried on may reach a further saddle. It only ever rises, or only falls, so the rounds end.
  bool ContinueThroughSaddles(const std::vector<Saddle*>& saddles) {
    for (bool changed = true; changed;) {
      changed = false;
      for (Saddle* saddle : saddles) {
        const auto arrives = [&](const Path* path) { return path->GetLastNode() == saddle; };
        if (std::ranges::any_of(saddle->GetPathList(), arrives) && !ContinueThrough(saddle, changed)) return false;
      }
    }
    return true;
  }

  bool CollectSector(Saddle* saddle, const Wedge& before, const Wedge& after, Sector& sector) const {
    return m_complex.GetPathListAroundNodeInOrderInOneWedge(saddle, before, before.extremeIndex, before.elements.size(),
                                                            sector.arrivingBefore, sector.leavingBefore) &&
           m_complex.GetPathListAroundNodeInOrderInOneWedge(saddle, after, 0, after.extremeIndex, sector.arrivingAfter,
                                                            sector.leavingAfter) &&
           kLog.Assert(sector.leavingBefore && sector.leavingAfter);
  }

  bool ContinueThrough(Saddle* saddle, bool& changed) {
    const std::vector<Wedge> wedges = WedgesAt(*saddle);
    std::vector<Continuation> continuations;
    std::list<Path*> stranded;
    for (std::size_t k = 0; k < wedges.size(); ++k) {
      const Wedge& next = wedges[(k + 1) % wedges.size()];
      Sector sector;
      if (!CollectSector(saddle, wedges[k], next, sector)) return false;

      // Two wedges of one sign have the outside of the mesh between them, and no path there to go on along.
      if (wedges[k].isUpper == next.isUpper) {
        stranded.splice(stranded.end(), sector.arrivingBefore);
        stranded.splice(stranded.end(), sector.arrivingAfter);
        continue;
      }
      Path* outermost = sector.arrivingBefore.empty() ? sector.leavingBefore : sector.arrivingBefore.back();
      for (Path* path : sector.arrivingAfter) continuations.push_back({path, outermost});
      for (Path* path : sector.arrivingBefore) continuations.push_back({path, sector.leavingAfter});
    }
    changed = changed || !continuations.empty();
    return Continue(saddle, std::move(continuations)) && (stranded.empty() || EndBesideSaddle(saddle, stranded));
  }

  /// Gives paths an extremum to end at on the vertex of a saddle, and links the saddle to the first such.
  bool EndBesideSaddle(Saddle* saddle, const std::list<Path*>& paths) {
    const bool ascends = paths.front()->IsAscend();
    const int vertex = saddle->GetVertexIndex();
    Node* extremum = ascends ? Placed<Node>(m_complex.CreateNodeMax(vertex)) : Placed(m_complex.CreateNodeMin(vertex));
    for (Path* path : paths) {
      if (!kLog.Assert(path->IsAscend() == ascends)) return false;
      saddle->RemovePath(path);
      EndAt(path, extremum);
    }
    if (std::ranges::none_of(saddle->GetPathList(), IsLink)) {
      Path* link = m_complex.CreatePath(ascends);
      StartAt(link, saddle);
      EndAt(link, extremum);
    }
    return true;
  }

  // ---- Unfolding saddles of more than four paths ----

  bool SplitMultipleSaddles(std::vector<Saddle*> saddles) {
    for (std::size_t next = 0; next < saddles.size(); ++next) {
      Saddle* saddle = saddles[next];
      if (!m_complex.ReorderPathListAroundSaddle(saddle)) return false;
      const std::size_t count = saddle->GetPathList().size();
      const bool isBalanced = count >= kPathsOfSimpleSaddle && count % 2 == 0;
      if (!kLog.Assert(isBalanced || VertexOf(m_complex, *saddle).OnBoundary())) return false;
      if (count <= kPathsOfSimpleSaddle) continue;
      if (!saddles.emplace_back(SplitOffRest(saddle))) return false;
    }
    return true;
  }

  /// Leaves a saddle four paths, from its first ascending one on. The rest go to a new saddle, between copies of the
  /// two that flank them. @return the new saddle; null on failure.
  Saddle* SplitOffRest(Saddle* saddle) {
    const std::list<Path*>& paths = saddle->GetPathList();
    const auto begin = std::ranges::find_if(paths, &Path::IsAscend);
    auto end = begin;
    std::list<Path*> kept;
    while (end != paths.end() && (kept.size() < kPathsOfSimpleSaddle || kept.back()->IsAscend()))
      kept.push_back(*end++);
    // With only two kept, the new saddle would have as many paths as this one, and the splitting no end.
    if (!kLog.Assert(kept.size() > 2)) return nullptr;
    std::list<Path*> rest(end, paths.end());
    rest.insert(rest.end(), paths.begin(), begin);

    if (!m_complex.DuplicatePath(kept.front(), false, rest.emplace_back())) return nullptr;
    if (!m_complex.DuplicatePath(kept.back(), false, rest.emplace_front())) return nullptr;
    Saddle* twin = Placed(m_complex.CreateNodeSaddle(saddle->GetVertexIndex()));
    for (Path* path : rest) StartAt(path, twin);
    saddle->SetPathList(kept);
    return twin;
  }

  Complex& m_complex;
  const MhwMultiTriangle& m_mesh;
  unsigned long m_indicatorSlot;
};

}  // namespace

bool MhwPartition::CreateMorseComplex(unsigned long indicatorSlot, MorseComplex& complex) {
  return kLog.Assert(complex.GetMultiTriangle()->container() != nullptr) &&
         ComplexBuilder(complex, indicatorSlot).Build();
}
