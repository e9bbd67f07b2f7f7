#pragma once

#include <algorithm>

#include "mh_polygon/MhPDQ.h"
#include "support/Mesh.h"

namespace mhtest {

/// A mesh with its quality object, checked for one category.
struct Workpiece {
  Workpiece(const Shape& shape, MhPDQ::CATEGORY_ID category, double threshold = 0) : mesh(shape) {
    Enable(category, threshold);
    quality.DoCheck(false);
  }

  void Enable(MhPDQ::CATEGORY_ID category, double threshold) {
    const MhThresholdDouble value(threshold);
    quality.AddCheckCategory(category, &value);
  }

  void LimitDeviation(double limit) {
    const MhThreshold2Double limits(limit, limit);
    quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &limits);
  }

  template <class Record>
  std::size_t recorded() const {
    return quality.errors<Record>().size();
  }

  /// What a new check finds.
  template <class Record>
  std::size_t Recheck() {
    quality.DoCheck(false);
    return recorded<Record>();
  }

  Topology topology() const { return TopologyOf(mesh.shape()); }

  std::set<MhwTriangleP> Select(const Selection& selection) const {
    std::set<MhwTriangleP> chosen;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      if (selection(triangle.centre())) chosen.insert(triangle);
    }
    return chosen;
  }

  float LargestDeviation() const {
    float largest = 0;
    for (const MhwTriangleP t : mesh.triangles()) largest = std::max(largest, quality.GetTriangleDeviation(t));
    return largest;
  }

  /// The triangles that are marked as spanning a hole.
  int CountPatchTriangles() const {
    const auto isPatch = [&](const MhwTriangleP& t) { return quality.GetTriangleDeviation(t) == -FLT_MAX; };
    return static_cast<int>(std::ranges::count_if(mesh.triangles(), isPatch));
  }

  Mesh mesh;
  MhPDQ quality{mesh};
};

inline Shape WithPointMoved(Shape shape, int point, const Vec3& place) {
  shape.points[point] = place;
  return shape;
}

/// A flat sheet of 6 x 6 cells, whose middle point is drawn across its neighbours so that triangles fold back.
inline Shape CrumpledSheet() { return WithPointMoved(Grid(6, 6), 24, {4.1, 3.5, 0.01}); }

/// A sheet of 8 x 8 cells with a fin on the edge from (3, 3) to (4, 4), whose two apexes are 0.01 apart.
inline Shape SheetWithLamina() {
  return WithPointMoved(WithPointMoved(Grid(8, 8), 31, {3.505, 3.495, 0.5}), 39, {3.495, 3.505, 0.5});
}

/// A flat sheet of 12 x 12 cells whose inner points are strewn nearly into one another.
inline Shape RaggedSheet() {
  Random random(5);
  return Mapped(Grid(12, 12), [&](const Vec3& p) {
    const bool isInner = p.x > 0 && p.x < 12 && p.y > 0 && p.y < 12;
    return isInner ? Vec3{p.x + random.Uniform(-0.49, 0.49), p.y, 0} : p;
  });
}

}  // namespace mhtest
