#pragma once

// A mesh under a model with a current body, with boundary edges laid along straight runs of its vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/RvExtractBaseRegion.h"
#include "support/Breps.h"
#include "support/Meshes.h"

namespace mhtest {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
constexpr RegionType kBase = MhwReverseDataDef::RegionType_BaseRegion;
constexpr RegionType kFillet = MhwReverseDataDef::RegionType_Fillet;
constexpr RegionType kNotDefined = MhwReverseDataDef::RegionType_NotDefined;
constexpr RvBoundaryVertex::Type kDivided[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
constexpr double kArea = 1e-9;

inline double AreaOf(const tbx::TbmTriangleSet* mesh) {
  double area = 0.0;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(const_cast<tbx::TbmTriangleSet*>(mesh))) area += triangle.area();
  return area;
}

/// A mesh under a model with a current body, and boundary edges laid along straight runs of its vertices and edges.
class Extraction : public BrepTest {
 protected:
  explicit Extraction(const Shape& shape) : m_container(MeshOf(shape)), m_mesh(m_container), m_model(m_mesh, true) {
    m_model.CalcAverageEdgeLength();
  }

  /// The points of the mesh on the segment from `a` to `b`: its vertices, and the middle of each edge along it when
  /// `withEdgePoints`, so that the division has vertices to add.
  MhwPolyline Along(const Vec3& a, const Vec3& b, bool withEdgePoints) const {
    std::vector<std::pair<double, MhwPolygonPoint>> found;
    const Vec3 direction = b - a;
    const double length = Length(direction);
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      const Vec3 offset = vertex.point() - a;
      const double along = Dot(offset, direction) / length;
      if (along < -1e-9 || along > length + 1e-9 || Length(offset - along / length * direction) > 1e-9) continue;
      found.emplace_back(along, MhwPolygonPoint(vertex));
    }
    std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });
    MhwPolyline polyline;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (i > 0 && withEdgePoints) {
        const MhwEdgeP edge =
            MhwVertexP(found[i - 1].second.simplex().GetVertex()).EdgeTo(found[i].second.simplex().GetVertex());
        const Vec3 middle = edge.centre();
        double parameter = 0.0;
        edge.CalcParam(middle.data(), parameter);
        polyline.PushBack(MhwPolygonPoint(MhSimplex(edge), parameter, 0.0, middle));
      }
      polyline.PushBack(found[i].second);
    }
    return polyline;
  }

  /// A boundary vertex at each distinct corner, made on first use.
  long CornerVertex(const Vec3& corner) {
    for (const auto& [point, id] : m_corners) {
      if (Distance(point, corner) < 1e-9) return id;
    }
    return -1;
  }

  /// A boundary edge along the polyline; a Border edge gets a border edge of its own.
  long Create(const MhwPolyline& polyline, const RegionType (&regions)[2] = {kBase, kBase},
              BoundaryEdge::Type type = BoundaryEdge::Spring) {
    long edgeId = -1;
    long newVertices[2] = {-1, -1};
    // A closed edge starts and ends at one vertex.
    if (Distance(polyline.front().point(), polyline.back().point()) < 1e-9 &&
        CornerVertex(polyline.front().point()) < 0) {
      m_corners.emplace_back(polyline.front().point(), m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided));
    }
    const long vertices[2] = {CornerVertex(polyline.front().point()), CornerVertex(polyline.back().point())};
    const long ids[2] = {regions[0] == kFillet ? 0 : -1, regions[1] == kFillet ? 0 : -1};
    long borderEdgeId = -1;
    if (type == BoundaryEdge::Border) {
      borderEdgeId = static_cast<long>(m_model.GetBorderEdgeArray().size());
      m_model.ModifyBorderEdgeArray().emplace_back().SetID(borderEdgeId);
    }
    const long result =
        m_model.CreateBoundaryEdgeFromPolyline(m_tolerances.data(), polyline, 0, type, borderEdgeId, vertices, kDivided,
                                               regions, ids, edgeId, newVertices, true, false, false, false);
    if (result != 0) return -1;
    for (int end = 0; end < 2; ++end) {
      const Vec3 point = (end == 0 ? polyline.front() : polyline.back()).point();
      if (CornerVertex(point) < 0) m_corners.emplace_back(point, newVertices[end]);
    }
    return edgeId;
  }

  long Extract(long* lost) { return RvExtractBaseRegion::DoExecute(m_tolerances.data(), &m_container, m_model, lost); }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  std::vector<std::pair<Vec3, long>> m_corners;
};

}  // namespace mhtest
