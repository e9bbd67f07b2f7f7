// Filling a hole whose rim curls, by cutting the rim back until a patch fits.

#include <algorithm>

#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

/// A hole as it would be without some of the triangles round it. The mesh stays as it is until Close.
class WidenedHole {
 public:
  explicit WidenedHole(const std::vector<MhwEdgeP>& loop) : m_border(loop.begin(), loop.end()) {}

  const std::vector<MhwEdgeP>& edges() const { return m_loop.edges; }

  /// Takes the triangles on those of the edges that are on the border. False when there are none, when the hole runs
  /// into another, and when its border is no longer one simple loop.
  bool WidenAt(const std::vector<MhwEdgeP>& sharpEdges) {
    bool widened = false;
    for (const MhwEdgeP& edge : sharpEdges) {
      if (m_border.erase(edge) == 0) continue;
      widened = true;
      for (const MhwTriangleP triangle : edge.triangles()) {
        if (!m_removed.insert(triangle).second) continue;
        for (const MhwEdgeP& side : triangle.edges()) {
          if (side != edge && Toggle(m_border, side) && side.IsFree()) return false;
        }
      }
    }
    std::optional<EdgeLoop> loop = widened ? OrderAsLoop(m_border) : std::nullopt;
    if (loop) m_loop = std::move(*loop);
    return loop.has_value();
  }

  /// Copies the ring of triangles round the hole. @return the copies of the hole's edges; none on failure.
  std::vector<MhwEdgeP> CopyRim(ScratchHole& scratch) const {
    for (const MhwVertexP& vertex : m_loop.vertices) scratch.CopyOf(vertex);
    std::vector<MhwEdgeP> copies;
    for (const MhwEdgeP& edge : m_loop.edges) {
      const MhwTriangleP outer = OuterTriangle(edge);
      if (!kLog.Assert(outer.IsValid())) return {};
      std::array<MhwVertexP, 3> corners = outer.vertices();
      for (MhwVertexP& corner : corners) corner = scratch.CopyOf(corner);
      if (!scratch.mesh().GetTriangleP(corners.data())) scratch.mesh().AddTriangle(corners);
      if (!kLog.Assert(copies.emplace_back(scratch.CopyOf(edge)).IsValid())) return {};
    }
    return copies;
  }

  /// Whether the patch would run through an edge that the mesh keeps elsewhere.
  bool CollidesWith(const std::set<MhwTriangleP>& patch, const ScratchHole& scratch) const {
    for (const MhwTriangleP& triangle : patch) {
      for (const MhwEdgeP& side : triangle.edges()) {
        const auto [from, to] = side.vertices();
        const MhwEdgeP existing = scratch.OriginalOf(from).EdgeTo(scratch.OriginalOf(to));
        if (OuterTriangle(existing) && !m_border.contains(existing)) return true;
      }
    }
    return false;
  }

  /// Whether the patch faces as the mesh does along more than half of the rim.
  bool IsContinuedBy(const std::set<MhwTriangleP>& patch, const std::vector<MhwEdgeP>& rimCopies) const {
    std::size_t agreeing = 0;
    for (std::size_t i = 0; i < rimCopies.size(); ++i) {
      const TriangleRange triangles = rimCopies[i].triangles();
      const auto inner = std::ranges::find_if(triangles, [&](const MhwTriangleP& t) { return patch.contains(t); });
      agreeing += inner != triangles.end() && Dot((*inner).normal(), OuterTriangle(m_loop.edges[i]).normal()) > 0;
    }
    return 2 * agreeing > rimCopies.size();
  }

  void Close(MhwMultiTriangle& mesh, const std::set<MhwTriangleP>& patch, ScratchHole& scratch) const {
    for (const MhwTriangleP& triangle : patch) scratch.CopyBack(triangle);
    for (const MhwTriangleP& triangle : m_removed) mesh.DeleteTriangle(triangle);
  }

 private:
  /// The first triangle of the edge that stays; empty when there is none.
  MhwTriangleP OuterTriangle(const MhwEdgeP& edge) const {
    for (const MhwTriangleP triangle : edge.triangles()) {
      if (!m_removed.contains(triangle)) return triangle;
    }
    return {};
  }

  std::set<MhwEdgeP> m_border;
  EdgeLoop m_loop;
  std::set<MhwTriangleP> m_removed;
};

}  // namespace

bool st_RefillHoleAvoidingSharpEdges(MhPDQ& quality, const std::vector<MhwEdgeP>& loop,
                                     std::vector<MhwEdgeP> sharpEdges, const FillLimits& limits) {
  const MhPDQ::Settings& settings = quality.settings();
  WidenedHole hole(loop);
  while (hole.WidenAt(sharpEdges)) {
    ScratchHole scratch(quality.mesh());
    std::vector<MhwEdgeP> rim = hole.CopyRim(scratch);
    if (rim.empty()) return false;

    std::set<MhwTriangleP> patch;
    sharpEdges.clear();
    if (scratch.mesh().FillHole(rim, true, settings.freeEdgeRepairMode, true, &patch, false, 0, 0, &sharpEdges,
                                limits.angleLimit, settings.freeEdgeRepairHasValue3, settings.freeEdgeRepairValue3,
                                limits.pointCloud)) {
      if (scratch.HasWelds() || hole.CollidesWith(patch, scratch) || !hole.IsContinuedBy(patch, rim)) return false;
      hole.Close(quality.mesh(), patch, scratch);
      return true;
    }

    if (hole.edges().size() > limits.maxEdgeCount) return false;
    for (MhwEdgeP& edge : sharpEdges) {
      const auto [from, to] = edge.vertices();
      edge = scratch.OriginalOf(from).EdgeTo(scratch.OriginalOf(to));
    }
  }
  return false;
}

}  // namespace mhns::quality
