// Smoothing the field of principal directions. They are lines rather than arrows, so they are averaged as outer
// products, in which a direction and its opposite agree.

#include <algorithm>
#include <optional>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/partition/PartitionLog.h"
#include "mh_util/MhProgress.h"

namespace {

constexpr mhns::LogSource kLog = mhns::kPartitionLog;

using CurvatureInfo = MhwPartition::CurvatureInfo;

constexpr double kMinDirectionLength = 1e-8;
constexpr double kMinStrength = 1e-12;
/// Sums over the neighbours are scaled to this many, so that the valence does not matter.
constexpr double kTypicalValence = 6;

double st_Strength(const CurvatureInfo& record) {
  return std::abs(record.GetMaxCurvature()) + std::abs(record.GetMinCurvature());
}

std::optional<Vec2> st_Unit(const Vec2& vector) {
  const double length = Length(vector);
  return length >= kMinDirectionLength ? std::optional(vector / length) : std::nullopt;
}

/// The unit coordinates of a direction in a frame whose x is the direction of least curvature.
std::optional<Vec2> st_InFrame(const CurvatureInfo& frame, const Vec3& direction) {
  return st_Unit({Dot(direction, frame.minDirection()), Dot(direction, frame.maxDirection())});
}

/// What the axes of the outer product of a line depend on: twice its mixed term, and the difference of the other two.
Vec2 st_Moments(const Vec2& line) { return {2 * line.x * line.y, line.y * line.y - line.x * line.x}; }

double st_Agreement(const Vec2& a, const Vec2& b) { return Dot(a, b) * Dot(a, b); }

/// The directions of least curvature round one vertex, in its frame.
struct Samples {
  std::vector<Vec2> lines;
  Vec2 weightedMoments{};
  double strength = 0;

  void Clear() {
    lines.clear();
    weightedMoments = {};
    strength = 0;
  }

  void Add(const CurvatureInfo& frame, const CurvatureInfo& neighbour) {
    const std::optional<Vec2> line = st_InFrame(frame, neighbour.minDirection());
    if (!line) return;
    lines.push_back(*line);
    weightedMoments += st_Strength(neighbour) * st_Moments(*line);
    strength += st_Strength(neighbour);
  }

  double MeanAgreement(const Vec2& axis) const {
    double sum = 0;
    for (const Vec2& line : lines) sum += st_Agreement(line, axis);
    return sum / static_cast<double>(lines.size());
  }
};

/// The new direction of least curvature; nothing when the old one is to stay.
std::optional<Vec3> st_Blend(const CurvatureInfo& frame, const Samples& samples, double blendWeight) {
  if (samples.lines.empty()) return std::nullopt;
  const std::optional<Vec2> own = st_InFrame(frame, frame.minDirection());
  if (!own) {
    kLog.Warning(nullptr);
    return std::nullopt;
  }

  // The limit holds for this vertex alone: carried on, it would let one flat vertex end all smoothing.
  const double scale = kTypicalValence / static_cast<double>(samples.lines.size());
  const double totalStrength = st_Strength(frame) + scale * samples.strength;
  if (totalStrength > kMinStrength) blendWeight = std::min(blendWeight, st_Strength(frame) / totalStrength);

  const Vec2 moments = blendWeight * scale * samples.weightedMoments + (1 - blendWeight) * st_Moments(*own);
  const std::optional<Vec2> dominant = st_Unit({moments.x, moments.y + Length(moments)});
  if (!dominant) return std::nullopt;
  const std::optional<Vec2> perpendicular = st_Unit({moments.x, moments.y - Length(moments)});
  if (!perpendicular) {
    kLog.Warning(nullptr);
    return std::nullopt;
  }

  const auto score = [&](const Vec2& axis) {
    return blendWeight * samples.MeanAgreement(axis) + (1 - blendWeight) * st_Agreement(*own, axis);
  };
  Vec2 axis = score(*dominant) > score(*perpendicular) ? *dominant : *perpendicular;
  if (axis.x < 0) axis = -axis;  // Otherwise rounding alone could reverse a direction.
  return axis.x * frame.minDirection() + axis.y * frame.maxDirection();
}

void st_TurnFrame(CurvatureInfo& frame, Vec3 minDirection) {
  if (!Normalize(minDirection, kMinDirectionLength)) return;
  const Vec3 normal = Cross(frame.minDirection(), frame.maxDirection());
  frame.SetMinCurvatureDir(minDirection.data());
  frame.SetMaxCurvatureDir(Cross(normal, minDirection).data());
}

/// The neighbours that each vertex looks at as it is smoothed, in the order in which the mesh lists them: a vertex off
/// the borders leaves out those on them. The mesh stays as it is over the passes, so they are read once, on all cores.
struct SmoothingNeighbours {
  /// By place in the list of vertices: its neighbours run from its offset to the next one.
  std::vector<std::size_t> offsets;
  std::vector<int> indices;
};

SmoothingNeighbours st_SmoothingNeighbours(const std::vector<MhwVertexP>& vertices, const std::vector<bool>& isBorder) {
  // The count and the list must take the same neighbours, or a vertex would write into the next one's place.
  const auto listensTo = [&](const MhwVertexP& vertex, const MhwVertexP& neighbour) {
    return isBorder[vertex.index()] || !isBorder[neighbour.index()];
  };
  SmoothingNeighbours found;
  found.offsets.assign(vertices.size() + 1, 0);
  tbx::ParallelFor(vertices.size(), [&](std::size_t k) {
    const MhwVertexP vertex = vertices[k];
    std::size_t count = 0;
    for (const MhwVertexP neighbour : vertex.neighbours()) count += listensTo(vertex, neighbour);
    found.offsets[k + 1] = count;
  });
  for (std::size_t k = 0; k < vertices.size(); ++k) found.offsets[k + 1] += found.offsets[k];
  found.indices.resize(found.offsets.back());
  tbx::ParallelFor(vertices.size(), [&](std::size_t k) {
    const MhwVertexP vertex = vertices[k];
    std::size_t next = found.offsets[k];
    for (const MhwVertexP neighbour : vertex.neighbours()) {
      if (listensTo(vertex, neighbour)) found.indices[next++] = neighbour.index();
    }
  });
  return found;
}

/// Every vertex sees its neighbours as they were before the pass and writes only its own record, so the vertices go
/// on all cores.
void st_SmoothOnce(const std::vector<MhwVertexP>& vertices, const SmoothingNeighbours& neighbours, double blendWeight,
                   const std::vector<CurvatureInfo>& before, std::vector<CurvatureInfo>& after) {
  tbx::ParallelFor(vertices.size(), [&](std::size_t k) {
    const int index = vertices[k].index();
    const CurvatureInfo& frame = before[index];
    thread_local Samples samples;  // Kept from vertex to vertex for its capacity.
    samples.Clear();
    for (std::size_t n = neighbours.offsets[k]; n < neighbours.offsets[k + 1]; ++n)
      samples.Add(frame, before[neighbours.indices[n]]);
    const Vec3 direction = st_Blend(frame, samples, blendWeight).value_or(frame.minDirection());
    after[index] = frame;
    st_TurnFrame(after[index], RoundedToFloat(direction));
  });
}

void st_OrientFrame(CurvatureInfo& frame, const Vec3& normal) {
  const bool isReversed = Dot(Cross(frame.minDirection(), frame.maxDirection()), normal) < 0;
  if (isReversed) frame.SetMaxCurvatureDir((-frame.maxDirection()).data());
}

}  // namespace

bool MhwPartition::RectifyPrincipalCurvatureDirection(mhns::VertexWorkDataManager<CurvatureInfo>& curvatures,
                                                      double blendWeight, long passes,
                                                      const mhns::JudgeEdgeBorder& borders) {
  if (!m_mesh.container()) return kLog.Failed(nullptr);
  std::vector<CurvatureInfo> records(m_mesh.VertexIndexLimit());
  std::vector<bool> isBorder(records.size());
  for (const MhwVertexP vertex : m_mesh.vertices()) {
    if (!curvatures.GetData(vertex, &records[vertex.index()])) return kLog.Failed(nullptr);
    isBorder[vertex.index()] = passes > 0 && borders.IsVertexOnBorderEdge(vertex.index());
  }

  const std::vector<MhwVertexP> vertices = m_mesh.vertices().ToVector();
  if (passes > 0) {
    const SmoothingNeighbours neighbours = st_SmoothingNeighbours(vertices, isBorder);
    // Each pass reads one copy and writes the other; the records of dead indices are alike in both.
    std::vector<CurvatureInfo> written = records;
    for (long pass = 0; pass < passes; ++pass) {
      if (mhns::Cancelled()) return false;
      st_SmoothOnce(vertices, neighbours, blendWeight, records, written);
      records.swap(written);
    }
  }

  // A vertex asks only for its own normal, which it may store, and that is built from triangle normals that come
  // rounded to floats whether they were stored or are worked out afresh: what a vertex reads does not depend on which
  // thread asked first, so the vertices go on all cores also where the mesh keeps normals.
  tbx::ParallelFor(vertices.size(),
                   [&](std::size_t k) { st_OrientFrame(records[vertices[k].index()], vertices[k].normal()); });
  for (const MhwVertexP vertex : vertices) {
    if (!curvatures.Set(vertex, records[vertex.index()])) return kLog.Failed(nullptr);
  }
  return true;
}
