// Labelling triangles: the pieces between the paths of a Morse complex, and the places where a value is high.

#include <algorithm>
#include <numeric>

#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

namespace {

/// Where the band of a region ends, by the magnitude of the mode.
enum BandLimit : long { kByMean = 1, kByMedian = 2, kByFactor = 3 };

constexpr int kNoSeparatorSet = -1;

/// Spreads depth first from a seed, across the edges that `isOpen` accepts. `enter` is offered each triangle that is
/// reached, perhaps more than once, and says whether to spread on from it.
template <class IsOpen, class Enter>
void st_Flood(const MhwTriangleP& seed, const IsOpen& isOpen, const Enter& enter) {
  std::vector<MhwTriangleP> pending{seed};
  while (!pending.empty()) {
    const MhwTriangleP triangle = pending.back();
    pending.pop_back();
    if (!enter(triangle)) continue;
    for (const MhwEdgeP& side : triangle.edges()) {
      if (!isOpen(side)) continue;
      for (const MhwTriangleP neighbour : side.triangles()) {
        if (neighbour != triangle) pending.push_back(neighbour);
      }
    }
  }
}

bool st_AnyEdge(const MhwEdgeP&) { return true; }

bool st_WriteLabels(const MhwMultiTriangle& mesh, unsigned long slot, const std::vector<int>& labels) {
  return std::ranges::all_of(mesh.triangles(), [&](const MhwTriangleP& triangle) {
    return mhns::WriteValue(triangle, slot, labels[triangle.index()]);
  });
}

/// Over the corners that have a value and are not on the border of the mesh, where values are unreliable.
template <class Real>
std::optional<double> st_CalcTriangleMeanValue(const MhwTriangleP& triangle, unsigned long slot) {
  Real sum = 0;
  int count = 0;
  for (const MhwVertexP& corner : triangle.vertices()) {
    const std::optional<float> value = corner.OnBoundary() ? std::nullopt : mhns::IndicatorAt(corner, slot);
    if (!value) continue;
    sum += *value;
    ++count;
  }
  if (count == 0 || std::isnan(sum)) return std::nullopt;
  return sum / static_cast<Real>(count);
}

bool st_IsTriangleOnBoundary(const MhwTriangleP& triangle) {
  return std::ranges::any_of(triangle.vertices(), &MhwVertexP::OnBoundary);
}

std::vector<bool> st_MarkCutEdges(const Complex& complex, bool ascendingOnly) {
  std::vector<bool> isCut(complex.GetMultiTriangle()->EdgeIndexLimit());
  for (const Saddle* saddle : complex.CollectNodes<Saddle>()) {
    for (const Path* path : saddle->GetPathList()) {
      if (ascendingOnly && !path->IsAscend()) continue;
      for (const int edge : path->GetEdgeArray()) isCut.at(edge) = path->GetRegionNumber() >= 0;
    }
  }
  return isCut;
}

/// The triangles of a region that meet another one, with their mean values.
struct RegionBorder {
  std::vector<MhwTriangleP> triangles;
  std::vector<double> values;
};

RegionBorder st_FindBorder(const MhwMultiTriangle& mesh, const std::deque<int>& region, const std::vector<int>& labels,
                           unsigned long valueSlot) {
  RegionBorder border;
  for (const int index : region) {
    const MhwTriangleP triangle = mesh.triangle(index);
    const auto isForeign = [&](const MhwTriangleP& other) { return labels[other.index()] != labels[index]; };
    const auto isFrontier = [&](const MhwEdgeP& side) { return std::ranges::any_of(side.triangles(), isForeign); };
    if (std::ranges::none_of(triangle.edges(), isFrontier) || st_IsTriangleOnBoundary(triangle)) continue;
    if (const std::optional<double> mean = st_CalcTriangleMeanValue<double>(triangle, valueSlot)) {
      border.triangles.push_back(triangle);
      border.values.push_back(*mean);
    }
  }
  return border;
}

double st_CalcBandLimit(long rule, std::vector<double> values, const std::vector<double>& factors) {
  const std::size_t count = values.size();
  switch (rule) {
    case kByMean:
      return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(count) * factors.front();
    case kByMedian:
      std::ranges::sort(values);
      return (values[(count - 1) / 2] + values[count / 2]) / 2 * factors.front();
    case kByFactor: return factors.front();
    default: return 0;
  }
}

}  // namespace

bool MhwPartition::ExtractLoopRegion(MorseComplex& complex, unsigned long labelSlot, long cutMode,
                                     std::deque<std::deque<int>>& regions) {
  const MhwMultiTriangle& mesh = *complex.GetMultiTriangle();
  if (!kLog.Assert(mesh.container() != nullptr)) return false;
  const std::vector<bool> isCut = st_MarkCutEdges(complex, cutMode > 0);
  const auto isUncut = [&](const MhwEdgeP& edge) { return !isCut[edge.index()]; };

  std::vector<int> labels(mesh.TriangleIndexLimit());
  int label = 0;
  for (const MhwTriangleP seed : mesh.triangles()) {
    if (labels[seed.index()] != 0) continue;
    if (++label >= std::ssize(regions)) regions.resize(label + 1);
    st_Flood(seed, isUncut, [&](const MhwTriangleP& triangle) {
      if (labels[triangle.index()] != 0) return false;
      labels[triangle.index()] = label;
      regions[label].push_back(triangle.index());
      return true;
    });
  }
  return st_WriteLabels(mesh, labelSlot, labels);
}

bool MhwPartition::ExtractBaseRegion(MorseComplex& complex, unsigned long labelSlot, unsigned long valueSlot, long mode,
                                     const std::vector<double>& factors) {
  const long rule = mode >= -kByFactor && mode <= kByFactor ? std::abs(mode) : 0;
  if (!kLog.Assert(rule == 0 || !factors.empty())) return false;
  std::deque<std::deque<int>> regions;
  if (!kLog.Assert(ExtractLoopRegion(complex, labelSlot, mode, regions))) return false;

  const MhwMultiTriangle& mesh = *complex.GetMultiTriangle();
  std::vector<int> labels(mesh.TriangleIndexLimit());
  for (const MhwTriangleP triangle : mesh.triangles())
    mhns::ReadWorkData(triangle, labelSlot, &labels[triangle.index()]);

  for (int label = 1; label < std::ssize(regions); ++label) {
    const RegionBorder border = st_FindBorder(mesh, regions[label], labels, valueSlot);
    if (border.triangles.empty()) continue;
    const double limit = st_CalcBandLimit(rule, border.values, factors);
    const auto peel = [&](const MhwTriangleP& triangle) {
      int& present = labels[triangle.index()];
      if (present != label || !(st_CalcTriangleMeanValue<double>(triangle, valueSlot) > limit)) return false;
      present = -label;
      return true;
    };
    for (const MhwTriangleP& seed : border.triangles) st_Flood(seed, st_AnyEdge, peel);
  }
  return st_WriteLabels(mesh, labelSlot, labels);
}

bool MhwPartition::GenSeparatorSets(unsigned long valueSlot, unsigned long setSlot, double threshold,
                                    unsigned long& setCount) {
  setCount = 0;
  if (!kLog.Assert(m_mesh.container() != nullptr)) return false;
  std::vector<bool> awaitsNumber(m_mesh.TriangleIndexLimit());
  for (const MhwTriangleP triangle : m_mesh.triangles()) {
    awaitsNumber[triangle.index()] = st_CalcTriangleMeanValue<float>(triangle, valueSlot) > threshold;
  }

  std::vector<int> sets(awaitsNumber.size(), kNoSeparatorSet);
  for (const MhwTriangleP seed : m_mesh.triangles()) {
    if (!awaitsNumber[seed.index()]) continue;
    st_Flood(seed, st_AnyEdge, [&](const MhwTriangleP& triangle) {
      if (!awaitsNumber[triangle.index()]) return false;
      awaitsNumber[triangle.index()] = false;
      sets[triangle.index()] = static_cast<int>(setCount);
      return true;
    });
    ++setCount;
  }
  return st_WriteLabels(m_mesh, setSlot, sets);
}

bool MhwPartition::Partition(double /*unused*/) {
  const mhns::EdgeWorkDataManager<int> marks(m_mesh);
  return kLog.Assert(marks.IsAttached()) && mhns::FillSlot(m_mesh.edges(), marks.slot(), 0);
}
