#pragma once

// What the repairs that fill holes share, and the larger stages of the free-edge repair.

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "mh_polygon/MhPDQ.h"

namespace mhns::quality {

/// The deviation of a triangle that spans a hole. No surface was there to stray from, so no limit is ever reached.
inline constexpr float kPatchDeviation = std::numeric_limits<float>::lowest();

/// For MhwMultiTriangle::FillHole.
inline constexpr double kNoFoldLimit = std::numeric_limits<double>::lowest();
inline constexpr int kDefaultFillThreads = 4;

/// Inserts an edge, or takes it out if it is there. The sides of a set of triangles so leave its border.
/// @return whether it was inserted.
inline bool Toggle(std::set<MhwEdgeP>& border, const MhwEdgeP& edge) {
  return border.erase(edge) == 0 && border.insert(edge).second;
}

struct EdgeLoop {
  std::vector<MhwEdgeP> edges;
  std::vector<MhwVertexP> vertices;  ///< Where each edge meets the next.
};

/// Walks from the lowest edge by way of its end number `firstEnd`. Nothing unless the edges are one simple loop.
std::optional<EdgeLoop> OrderAsLoop(const std::set<MhwEdgeP>& edges, int firstEnd = 0);

/// A small mesh in which a hole is rebuilt and filled, so that a poor patch never touches the real one.
class ScratchHole {
 public:
  explicit ScratchHole(MhwMultiTriangle& original) : m_original(original) {}

  MhwMultiTriangle& mesh() { return m_mesh; }

  /// The counterpart of an original vertex, which is made when first asked for.
  MhwVertexP CopyOf(const MhwVertexP& vertex);
  MhwEdgeP CopyOf(const MhwEdgeP& edge);
  /// Empty for a vertex that is no copy.
  MhwVertexP OriginalOf(const MhwVertexP& copy) const;

  /// Whether a fill has welded copies. Its patch then does not fit the original hole.
  bool HasWelds() const;
  /// Adds a triangle of the scratch mesh to the original, with those corners that are new there.
  MhwTriangleP CopyBack(const MhwTriangleP& triangle);

 private:
  MhwMultiTriangle& m_original;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh{&m_container};
  std::unordered_map<MhwVertexP, MhwVertexP> m_copies;
  std::unordered_map<MhwVertexP, MhwVertexP> m_originals;
};

/// Finds the width of a hole: how far the two halves of its loop, parted at the ends of its longer axis, get from each
/// other. Writes two points that far apart to `span`, which is left alone for fewer than three edges.
void st_MeasureHoleSpan(const std::vector<MhwEdgeP>& loop, float span[6]);

/// What a caller may ask of a fill beyond the settings.
struct FillLimits {
  std::uint64_t maxEdgeCount = 0;
  double angleLimit = kNoFoldLimit;
  tbx::TbmPointCloud* pointCloud = nullptr;
};

/// Widens a hole by the triangles on the edges against which its patch has folded, and fills it. Repeats that while the
/// patch folds and the loop keeps within the limit. @return false with the mesh unchanged.
bool st_RefillHoleAvoidingSharpEdges(MhPDQ& quality, const std::vector<MhwEdgeP>& loop,
                                     std::vector<MhwEdgeP> sharpEdges, const FillLimits& limits);

/// Rids a patch of inner edges and of heights below the limit, as far as collapses and swaps can. The set follows.
void st_CleanUpHolePatch(MhwMultiTriangle& mesh, std::set<MhwTriangleP>& patch, double limit);

}  // namespace mhns::quality
