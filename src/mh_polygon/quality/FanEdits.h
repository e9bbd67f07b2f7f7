#pragma once

// The edits that the topological repairs share: parting the fans of a vertex, and deleting them.

#include <array>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"

namespace mhns::quality {

using Fans = std::vector<std::set<MhwTriangleP>>;
/// For a triangle that replaces another, the index of that one.
using Origins = TriangleWorkDataManager<int>;

/// The number of fans that hang together across any edge; -1 for a null vertex. `fans` may be null.
long long st_CountVertexComponents(const MhwVertexP& vertex, Fans* fans);

/// Whether the triangle passes straight from one of its corners to the other.
inline bool RunsFromTo(const MhwTriangleP& triangle, const MhwVertexP& from, const MhwVertexP& to) {
  return triangle.CornerOf(to) == (triangle.CornerOf(from) + 1) % 3;
}

/// Builds triangles anew on other vertices, and hands the caller's values on to them. Either manager may be null.
class Rebuilder {
 public:
  Rebuilder(MhwMultiTriangle& mesh, TriangleLabels* labels, Origins* origins = nullptr)
      : m_mesh(mesh), m_labels(labels), m_origins(origins) {}

  MhwMultiTriangle& mesh() const { return m_mesh; }

  /// Adds a triangle with the label of `model`, and that as its origin. A value that cannot be stored is logged.
  /// @return an empty handle when the mesh refuses the corners.
  MhwTriangleP AddLike(const MhwTriangleP& model, const std::array<MhwVertexP, 3>& corners) const;
  /// AddLike, then deletes the old triangle.
  MhwTriangleP Replace(const MhwTriangleP& old, const std::array<MhwVertexP, 3>& corners) const;

  /// Moves each fan but the first onto a new vertex at the same place.
  /// @param copies gains these vertices, unless null.
  bool PartFans(const MhwVertexP& vertex, const Fans& fans, std::vector<MhwVertexP>* copies = nullptr) const;
  /// PartFans, for the fans that hang together across edges of two consistently wound triangles.
  bool CutAt(const MhwVertexP& vertex, std::vector<MhwVertexP>* copies = nullptr) const;
  /// CutAt both ends of every edge, by ascending index. False, with nothing changed, when an edge is null.
  bool CutAlong(const std::vector<MhwEdgeP>& edges) const;

 private:
  MhwMultiTriangle& m_mesh;
  TriangleLabels* m_labels;
  Origins* m_origins;
};

/// Deletes triangles, and notes what lay round them.
class Eraser {
 public:
  /// @param restoreSlot null, or the address of the id of a vertex slot. A vertex that goes with its last triangle is
  ///        then added again as a lone point, with its value in that slot if it had one.
  explicit Eraser(MhwMultiTriangle& mesh, const void* restoreSlot = nullptr);

  /// These stop, with false, at a null triangle.
  bool Delete(const MhwTriangleP& triangle);
  bool Delete(const std::vector<MhwTriangleP>& triangles);
  /// Keeps the first fan, and with it the vertex.
  bool DeleteFurtherFans(const MhwVertexP& vertex, const Fans& fans);
  /// Deletes all triangles at either end of the edge.
  bool DeleteAtEnds(const MhwEdgeP& edge);

  /// The sides of all deleted triangles, with repeats; many have gone.
  const std::vector<MhwEdgeP>& sides() const { return m_sides; }
  /// Likewise their corners, since the last call. The vertex that DeleteFurtherFans was given is not noted.
  std::vector<MhwVertexP> TakeCorners();
  /// Those of TakeCorners that now have several fans, each once and by ascending index.
  std::vector<MhwVertexP> TakePinchedCorners();

 private:
  /// What it takes to bring a vertex back.
  struct SavedVertex {
    Vec3 point{};
    std::vector<char> value;  ///< Empty when it has none.
  };

  SavedVertex Save(const MhwVertexP& vertex) const;
  bool Restore(const SavedVertex& saved);

  MhwMultiTriangle& m_mesh;
  unsigned long m_restoreSlot;
  std::vector<MhwEdgeP> m_sides;
  std::vector<MhwVertexP> m_corners;
};

}  // namespace mhns::quality
