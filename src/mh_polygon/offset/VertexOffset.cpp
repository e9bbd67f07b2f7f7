#include "mh_polygon/offset/VertexOffset.h"

#include <algorithm>
#include <optional>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::offset {
namespace {

constexpr LogSource kLog(quality::kModule);

std::optional<Vec3> st_Displaced(const MhwVertexP& vertex, float distance) {
  const Vec3 normal = vertex.normal();
  if (normal == Vec3{}) return std::nullopt;
  return vertex.point() + RoundedToFloat(normal * distance);
}

/// Runs a step that may fail on each element, with progress and polls.
template <class Handle, class Step>
bool st_ForEach(const std::vector<Handle>& elements, const Progress& progress, Step step) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!kLog.Assert(step(elements[i])) || !progress.Continue(i + 1, elements.size())) return false;
  }
  return true;
}

}  // namespace

MhwTriangleP AddInPlaceOf(MhwMultiTriangle& mesh, const MhwTriangleP& source, const std::array<MhwVertexP, 3>& corners,
                          TriangleLabels* labels) {
  if (labels && !labels->Has(source)) return {};
  const MhwTriangleP added = mesh.AddTriangle(corners);
  return added && CopyLabel(labels, source, added) ? added : MhwTriangleP();
}

bool Displace(MhwMultiTriangle& mesh, float distance, const Progress& progress) {
  return st_ForEach(mesh.vertices().ToVector(), progress, [&](const MhwVertexP& vertex) {
    const std::optional<Vec3> target = st_Displaced(vertex, distance);
    return target && vertex.SetPoint(*target, true, true);
  });
}

bool Thicken(MhwMultiTriangle& mesh, float distance, TriangleLabels* labels, const Progress& progress) {
  std::vector<MhwEdgeP> border;
  std::ranges::copy_if(mesh.edges(), std::back_inserter(border), &MhwEdgeP::IsFree);
  if (border.empty()) return false;

  std::vector<MhwVertexP> copies(mesh.VertexIndexLimit());
  const auto copyOf = [&](const MhwVertexP& vertex) -> MhwVertexP& { return copies[vertex.index()]; };
  const auto copyVertex = [&](const MhwVertexP& vertex) {
    const std::optional<Vec3> target = st_Displaced(vertex, distance);
    return target && (copyOf(vertex) = mesh.AddPoint(*target));
  };
  const auto copyTriangle = [&](const MhwTriangleP& triangle) {
    const auto [a, b, c] = triangle.vertices();
    return AddInPlaceOf(mesh, triangle, {copyOf(a), copyOf(c), copyOf(b)}, labels).IsValid();
  };
  const auto raiseWall = [&](const MhwEdgeP& edge) {
    const MhwTriangleP triangle = edge.triangles().front();
    const auto [a, b] = edge.vertices();
    std::array<MhwVertexP, 3> lower = triangle.VerticesWith(triangle.GetOppositeVertex(edge), copyOf(a));
    std::array<MhwVertexP, 3> upper = lower;
    std::ranges::replace(upper, a, copyOf(b));
    std::swap(lower[0], lower[1]);
    return AddInPlaceOf(mesh, triangle, lower, labels) && AddInPlaceOf(mesh, triangle, upper, labels);
  };
  return st_ForEach(mesh.vertices().ToVector(), progress.Stage(0, 0.5), copyVertex) &&
         st_ForEach(mesh.triangles().ToVector(), progress.Stage(0.5, 0.95), copyTriangle) &&
         st_ForEach(border, progress.Stage(0.95, 1), raiseWall);
}

}  // namespace mhns::offset
