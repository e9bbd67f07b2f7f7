#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "reverse/MhwReverseData.h"

/// For each boundary edge, the lists of the model's records that may name it: every list that does is there, and a
/// list that no longer does may stay until the next rebuild. The index rebuilds itself when it sees that the records
/// changed behind its back: the stamp of boundary-edge lists moved, or an array of records was resized, reallocated or
/// swapped. Whoever changes lists through it reports those changes and then confirms it.
class MhwReverseData::BoundaryEdgeReferenceIndex {
 public:
  /// The kinds of records, in the order in which the id maintenance visits them.
  enum class Kind : std::int32_t { BorderEdge, Fillet, VertexBlend, BaseRegion };
  /// The lists of a fillet, numbered as they are visited.
  static constexpr long kRTerminalList = 0;
  static constexpr long kFTerminalList = 2;

  /// One list of one record: the index of a border edge, fillet or base region, or a vertex blend's key; the loop
  /// of a blend or region, the list of a fillet (R-terminal sides 0 and 1, then F-terminal ends 0 and 1), 0 for a
  /// border edge.
  struct Place {
    Kind kind;
    long record;
    long list;
    auto operator<=>(const Place&) const = default;
  };

  /// The places that may name the edge, ascending; the index is rebuilt first unless it is current. The reference
  /// lasts until the index is changed.
  const std::vector<Place>& PlacesOf(const MhwReverseData& model, long edgeId);

  /// Marks the index as not current, before changes that it will be told of.
  void Suspend() { m_current = false; }
  /// No list names the edge any more.
  void Forget(long edgeId) { m_places.erase(edgeId); }
  /// The list at the place now names the edge.
  void Add(long edgeId, const Place& place);
  /// Declares the index current for the records as they are now: every change since `PlacesOf` was reported.
  void Confirm(const MhwReverseData& model);

 private:
  /// What tells an array of records that was resized, reallocated or swapped.
  struct Shape {
    const void* first = nullptr;
    std::size_t size = 0;
    bool operator==(const Shape&) const = default;
  };
  struct Shapes {
    Shape borderEdges;
    Shape fillets;
    Shape vertexBlends;
    Shape baseRegions;
    bool operator==(const Shapes&) const = default;
  };

  static Shapes ShapesOf(const MhwReverseData& model);
  void Rebuild(const MhwReverseData& model);

  std::unordered_map<long, std::vector<Place>> m_places;
  bool m_current = false;
  std::uint64_t m_stamp = 0;
  Shapes m_shapes;
};
