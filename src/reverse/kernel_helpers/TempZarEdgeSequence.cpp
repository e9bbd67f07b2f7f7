#include <deque>
#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/Attributes.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarTempElementGroup.h"

namespace {

constexpr mhns::LogSource kLog("reverse/ZarEdgeSequence");
constexpr const char* kDirectionProperty = "Reverse:EdgeDir";
constexpr long kPropertyFlags = 7;

using DirectedEdgeSet = std::set<ZarEdgeDir>;

enum class Side { kPredecessor = 1, kSuccessor = 2 };

/// Codes of the rebuilding of the recorded sequence when its markers no longer give one chain.
constexpr long kMarkerInPieces = -1;
constexpr long kMarkersApart = -2;

_YX_ATTR* st_CreateTempElementGroup(long count, _YX_EDGE* const* edges) {
  return kLog.Traced("st_CreateTempElementGroup", [&] {
    _YX_ATTR* marker = nullptr;
    if (ZarTempElementGroupBase::CreateTempElementGroup(count, edges, &marker) != 0) {
      kLog.Throw("ZarTempElementGroupBase::CreateTempElementGroup");
    }
    return marker;
  });
}

/// Adds the marker's edges, in the marker's direction.
void st_CollectDirectedEdges(_YX_ATTR* marker, DirectedEdgeSet& edges) {
  KernelArray<_YX_EDGE*> members;
  MH_CHECKED(yx_GetAttrAllElements, marker, members.countOut(), members.out());
  _W3_ELEMENT* annotation = nullptr;
  MH_CHECKED(w3_GetWnf3Attribute, marker, &annotation);
  bool isForward = true;
  MH_CHECKED(w3_GetElementBoolProperty, annotation, kDirectionProperty, &isForward);
  for (_YX_EDGE* edge : members) edges.emplace(edge, isForward ? YX_DIR_FORWARD : YX_DIR_AGAINST);
}

/// The directed edge of the set that ends where `current` starts, or starts where it ends; an empty record for none.
ZarEdgeDir st_GetNeighborDirectedEdge(const ZarEdgeDir& current, Side side, const DirectedEdgeSet& edges) {
  return kLog.Guarded("st_GetNeighborDirectedEdge", ZarEdgeDir{}, [&] {
    _YX_VERTEX* pivot = side == Side::kPredecessor ? current.GetStartVertex() : current.GetEndVertex();
    KernelArray<_YX_EDGE*> around;
    MH_CHECKED(yx_CollectAllEdgesAroundVertex, pivot, around.countOut(), around.out());
    const _YX_EDGE* own = current.GetEdge();
    for (_YX_EDGE* edge : around) {
      if (edge == own) continue;
      _YX_VERTEX *start = nullptr, *end = nullptr;
      MH_CHECKED(yx_GetEdgeVertices, edge, &start, &end);
      if (start != pivot && end != pivot) kLog.Throw("Invalid connection");
      // Leaving the pivot; a predecessor arrives at it instead.
      ZarEdgeDir candidate(edge, start == pivot ? YX_DIR_FORWARD : YX_DIR_AGAINST);
      if (side == Side::kPredecessor) candidate = candidate.Reversed();
      if (edges.contains(candidate)) return candidate;
    }
    return ZarEdgeDir{};
  });
}

/// Empties the set into chains, one sequence each. A closed chain is found by the backward walk alone, since its seed
/// has left the set before the walk comes round to it: it then starts after the seed and ends with it.
void st_ExtractSequencesFromSet(DirectedEdgeSet& edges, std::vector<ZarEdgeSequence>* sequences) {
  // An edge deleted since it was collected would end every walk at once and never leave the set.
  std::erase_if(edges, [](const ZarEdgeDir& edge) { return edge.GetEdge() == nullptr; });
  while (!edges.empty()) {
    const ZarEdgeDir seed = *edges.begin();
    std::deque<ZarEdgeDir> chain;
    for (ZarEdgeDir current = seed; current.GetEdge();
         current = st_GetNeighborDirectedEdge(current, Side::kPredecessor, edges)) {
      chain.push_front(current);
      edges.erase(current);
    }
    chain.pop_back();
    for (ZarEdgeDir current = seed; current.GetEdge();
         current = st_GetNeighborDirectedEdge(current, Side::kSuccessor, edges)) {
      chain.push_back(current);
      edges.erase(current);
    }
    ZarEdgeSequence sequence;
    for (const ZarEdgeDir& edge : chain) sequence.AddEdge(edge);
    sequences->push_back(std::move(sequence));
  }
}

/// The recorded sequence, marker by marker: each marker's edges have to form one chain that starts where the last one
/// ended.
long st_ExtractOneSequence(const std::vector<_YX_ATTR*>& markers, ZarEdgeSequence* sequence) {
  return kLog.Guarded("st_ExtractOneSequence", mhns::kUnexpectedException, [&] {
    *sequence = ZarEdgeSequence();
    _YX_VERTEX* previousEnd = nullptr;
    for (_YX_ATTR* marker : markers) {
      DirectedEdgeSet edges;
      st_CollectDirectedEdges(marker, edges);
      std::vector<ZarEdgeSequence> pieces;
      st_ExtractSequencesFromSet(edges, &pieces);
      if (pieces.size() > 1) return kMarkerInPieces;
      if (pieces.empty()) continue;
      if (!sequence->IsEmpty() && pieces.front().GetStartVertex() != previousEnd) return kMarkersApart;
      sequence->PushBack(pieces.front());
      previousEnd = pieces.front().GetEndVertex();
    }
    return 0L;
  });
}

long st_ExtractMultiSequences(const std::vector<_YX_ATTR*>& markers, std::vector<ZarEdgeSequence>* sequences) {
  return kLog.Guarded("st_ExtractMultiSequences", mhns::kUnexpectedException, [&] {
    DirectedEdgeSet edges;
    for (_YX_ATTR* marker : markers) st_CollectDirectedEdges(marker, edges);
    st_ExtractSequencesFromSet(edges, sequences);
    return 0L;
  });
}

void st_DeleteMarkers(std::vector<_YX_ATTR*>& markers) {
  for (_YX_ATTR*& marker : markers) {
    if (const long code = yx_delatr(&marker); code != 0) {
      kLog.Clear(mhns::MH_LOG_WARNING, "TempZarEdgeSequence::~TempZarEdgeSequence", code, "yx_delatr");
    }
  }
  markers.clear();
}

}  // namespace

TempZarEdgeSequence::TempZarEdgeSequence(const ZarEdgeSequence& sequence) {
  kLog.Traced("TempZarEdgeSequence::TempZarEdgeSequence", [&] {
    // The destructor does not run for an object that was never made, so a failure takes its markers along here.
    mhns::ScopeExit dropMarkersOnFailure([this] { st_DeleteMarkers(m_markers); });
    for (const ZarEdgeDir& directedEdge : sequence) {
      _YX_EDGE* edge = directedEdge.GetEdge();
      _YX_ATTR* marker = st_CreateTempElementGroup(1, &edge);
      m_markers.push_back(marker);
      _W3_ELEMENT* annotation = nullptr;
      MH_CHECKED(w3_GetWnf3Attribute, marker, &annotation);
      MH_CHECKED(w3_SetElementBoolProperty, annotation, kPropertyFlags, kDirectionProperty,
                 directedEdge.m_dir == YX_DIR_FORWARD);
    }
    dropMarkersOnFailure.Dismiss();
  });
}

TempZarEdgeSequence::~TempZarEdgeSequence() { st_DeleteMarkers(m_markers); }

long TempZarEdgeSequence::Get(std::vector<ZarEdgeSequence>* loops) const {
  return kLog.Guarded("TempZarEdgeSequence::Get", mhns::kUnexpectedException, [&] {
    if (!loops) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzNewLoops != NULL");
    loops->clear();
    if (m_markers.empty()) return 0L;

    ZarEdgeSequence recorded;
    const long result = st_ExtractOneSequence(m_markers, &recorded);
    if (result == 0 && !recorded.IsEmpty()) {
      loops->push_back(std::move(recorded));
      return 0L;
    }
    if (result > 0) {
      kLog.Clear(mhns::MH_LOG_WARNING, "TempZarEdgeSequence::Get", result, "st_ExtractOneSequence");
    }
    return st_ExtractMultiSequences(m_markers, loops);
  });
}
