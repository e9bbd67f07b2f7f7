// Dividing a mesh level by level. Each region is copied into a mesh of its own and divided as if nothing lay round it.

#include <algorithm>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

namespace {

using Region = std::deque<int>;
using Regions = std::deque<Region>;

/// The copy of a region. Indices are never reused, so whatever is added to it extends the two lists at their end.
struct SubMesh {
  tbx::TbmTriangleSet container;
  std::vector<int> sourceOfVertex;
  std::vector<int> sourceOfTriangle;
};

bool st_CreateSubMesh(const tbx::TbmTriangleSet& source, const Region& region, SubMesh& sub) {
  std::vector<int>& vertices = sub.sourceOfVertex;
  for (const int triangle : region) std::ranges::copy(source.Corners(triangle), std::back_inserter(vertices));
  std::ranges::sort(vertices);
  vertices.erase(std::ranges::unique(vertices).begin(), vertices.end());
  sub.sourceOfTriangle.assign(region.begin(), region.end());

  tbx::TbmWpMultiTriangleCreator creator(false, std::ssize(region), std::ssize(vertices));
  for (const int vertex : vertices) {
    const auto [x, y, z] = source.Point(vertex);
    if (!kLog.Assert(creator.AddPoint(x, y, z))) return false;
  }
  const auto numberOf = [&](int vertex) { return std::ranges::lower_bound(vertices, vertex) - vertices.begin(); };
  for (const int triangle : region) {
    const auto [a, b, c] = source.Corners(triangle);
    if (!kLog.Assert(creator.AddTriangle(numberOf(a), numberOf(b), numberOf(c)))) return false;
  }
  return kLog.Assert(creator.Create(&sub.container));
}

/// The open fans of a pinched vertex, in the order of their lowest free edge; none for any other vertex.
bool st_CollectOpenFans(const MhwVertexP& vertex, std::vector<std::set<MhwTriangleP>>& fans) {
  if (std::ranges::count_if(vertex.edges(), &MhwEdgeP::IsFree) <= 2) return true;
  std::set<MhwEdgeP> freeEdges;
  std::ranges::copy_if(vertex.edges(), std::inserter(freeEdges, freeEdges.end()), &MhwEdgeP::IsFree);

  while (!freeEdges.empty()) {
    std::set<MhwTriangleP>& fan = fans.emplace_back();
    MhwEdgeP edge = freeEdges.extract(freeEdges.begin()).value();
    for (MhwTriangleP triangle = edge.triangles().front(); triangle; triangle = edge.OtherTriangle(triangle)) {
      fan.insert(triangle);
      edge = triangle.GetOppositeEdge(edge.GetAnotherVertex(vertex));
      if (!kLog.Assert(!edge.IsComplex())) return false;
    }
    freeEdges.erase(edge);
  }
  return true;
}

/// Where a region touches itself in a vertex, gives each fan but the first a vertex of its own.
bool st_SplitPinchedVertices(MhwMultiTriangle& mesh, SubMesh& sub) {
  for (const MhwVertexP vertex : mesh.vertices()) {
    std::vector<std::set<MhwTriangleP>> fans;
    if (!st_CollectOpenFans(vertex, fans)) return false;
    for (std::size_t k = 1; k < fans.size(); ++k) {
      const MhwVertexP twin = mesh.AddPoint(vertex.point());
      sub.sourceOfVertex.push_back(sub.sourceOfVertex[vertex.index()]);
      for (const MhwTriangleP& triangle : fans[k]) {
        const MhwTriangleP moved = mesh.AddTriangle(triangle.VerticesWith(vertex, twin));
        if (!kLog.Assert(moved && mesh.DeleteTriangle(triangle))) return false;
        sub.sourceOfTriangle.push_back(sub.sourceOfTriangle[triangle.index()]);
      }
    }
  }
  return true;
}

/// What a level does to a mesh or a region.
struct Level {
  double threshold;
  long cutMode;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatures;

  bool Divide(MhwMultiTriangle& mesh, unsigned long indicatorSlot, unsigned long labelSlot, Regions& regions) const {
    MhwPartition partition(mesh);
    Complex complex(mesh);
    return kLog.Assert(partition.CreateMorseComplex(indicatorSlot, complex)) &&
           kLog.Assert(partition.SimplifyMorseComplex(indicatorSlot, complex, threshold, curvatures)) &&
           kLog.Assert(partition.ExtractLoopRegion(complex, labelSlot, cutMode, regions));
  }

  /// Appends the pieces of a region, as triangles of the whole mesh, after an empty one.
  bool Refine(const MhwMultiTriangle& whole, unsigned long indicatorSlot, const Region& region, Regions& pieces) const {
    SubMesh sub;
    if (!st_CreateSubMesh(*whole.container(), region, sub)) return false;
    MhwMultiTriangle mesh(sub.container);
    if (!st_SplitPinchedVertices(mesh, sub)) return false;

    mhns::VertexWorkDataManager<float> indicator(mesh);
    for (const MhwVertexP vertex : mesh.vertices()) {
      const std::optional<float> value =
          mhns::IndicatorAt(whole.vertex(sub.sourceOfVertex[vertex.index()]), indicatorSlot);
      if (!kLog.Assert(value && indicator.Set(vertex, *value))) return false;
    }

    const mhns::TriangleWorkDataManager<int> labels(mesh);
    Regions subRegions;
    if (!Divide(mesh, indicator.slot(), labels.slot(), subRegions)) return false;
    for (Region& piece : subRegions) {
      for (int& triangle : piece) triangle = sub.sourceOfTriangle[triangle];
      pieces.push_back(std::move(piece));
    }
    return true;
  }
};

/// Empty regions use up a label too.
bool st_LabelFromOne(const MhwMultiTriangle& mesh, unsigned long labelSlot, const Regions& regions) {
  int label = 1;
  for (const Region& region : regions) {
    for (const int triangle : region) {
      if (!mhns::WriteValue(mesh.triangle(triangle), labelSlot, label)) return false;
    }
    ++label;
  }
  return true;
}

}  // namespace

bool MhwPartition::CreateBaseRegionAdaptively(unsigned long labelSlot, unsigned long indicatorSlot, double scale,
                                              const std::vector<double>& thresholds, long cutMode,
                                              const std::vector<double>& /*unused*/,
                                              mhns::VertexWorkDataManager<CurvatureInfo>& curvatures) {
  if (!kLog.Assert(!thresholds.empty() && m_mesh.container())) return false;
  const auto level = [&](std::size_t k) { return Level{scale * thresholds[k], cutMode, curvatures}; };

  Regions regions;
  if (!level(0).Divide(m_mesh, indicatorSlot, labelSlot, regions)) return false;
  if (thresholds.size() == 1 || cutMode == 0) return true;

  for (std::size_t k = 1; k < thresholds.size(); ++k) {
    Regions pieces;
    for (const Region& region : regions) {
      if (!region.empty() && !level(k).Refine(m_mesh, indicatorSlot, region, pieces)) return false;
    }
    regions = std::move(pieces);
  }
  return st_LabelFromOne(m_mesh, labelSlot, regions);
}
