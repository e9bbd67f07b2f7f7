#pragma once

// Strips of mesh over a profile of flat and round pieces, with the curvature that a curvature stage would give them.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"
#include "vector/Vec3.h"

namespace mhtest {

inline const std::vector<double> kTraceTolerances = {2e-5, 0, 0.866, 0, 0.2, 0.1, 0.1, 0.001, 3000, 0, 100, 20, 10};

/// A strip along x over a profile in (y, z): pieces of (length, signed bend), negative bending away from the outer
/// normal, sampled every `edge`. `concave` turns the triangles over, so the same rounds bend the other way. Each
/// vertex has the curvature of its piece, positive where the surface is convex, as the curvature stage gives it; one
/// between a flat and a round piece has the round's.
struct ProfileStrip {
  Shape shape;
  std::vector<double> curvature;
  std::vector<Vec3> across;
  bool concave = false;
  /// When given, the minimum-curvature direction, the minimum curvature and the area type of each vertex.
  std::vector<Vec3> along;
  std::vector<double> minCurvature;
  std::vector<int> areaTypes;
};

inline ProfileStrip MakeProfileStrip(const std::vector<std::pair<double, double>>& pieces, double length, double edge,
                                     bool concave) {
  ProfileStrip strip;
  strip.concave = concave;
  std::vector<Vec3> profile{{0, 0, 0}};
  std::vector<double> bends{pieces.front().second};
  std::vector<Vec3> tangents{{0, 1, 0}};
  double heading = 0.0, y = 0.0, z = 0.0;
  for (const auto& [pieceLength, bend] : pieces) {
    const int steps = std::max(1, static_cast<int>(std::round(pieceLength / edge)));
    const double ds = pieceLength / steps;
    if (bend != 0.0) bends.back() = bend;
    for (int k = 0; k < steps; ++k) {
      if (bend == 0.0) {
        y += ds * std::cos(heading);
        z += ds * std::sin(heading);
      } else {
        const double next = heading + bend * ds;
        y += (std::sin(next) - std::sin(heading)) / bend;
        z -= (std::cos(next) - std::cos(heading)) / bend;
        heading = next;
      }
      profile.push_back({0, y, z});
      bends.push_back(bend);
      tangents.push_back({0, std::cos(heading), std::sin(heading)});
    }
  }
  const int rows = static_cast<int>(profile.size());
  const int columns = static_cast<int>(std::round(length / edge)) + 1;
  for (int i = 0; i < columns; ++i) {
    const double x = length * i / (columns - 1);
    for (int j = 0; j < rows; ++j) {
      strip.shape.points.push_back({x, profile[j].y, profile[j].z});
      strip.curvature.push_back(concave ? bends[j] : -bends[j]);
      strip.across.push_back(tangents[j]);
    }
  }
  for (int i = 0; i + 1 < columns; ++i) {
    for (int j = 0; j + 1 < rows; ++j) {
      const int a = i * rows + j, b = (i + 1) * rows + j, c = b + 1, d = a + 1;
      if (concave) {
        strip.shape.triangles.push_back({a, c, b});
        strip.shape.triangles.push_back({a, d, c});
      } else {
        strip.shape.triangles.push_back({a, b, c});
        strip.shape.triangles.push_back({a, c, d});
      }
    }
  }
  return strip;
}

/// The quarter round of `radius` between two flats `flat` wide: from the top, z = 0 and y < 0, down to y = radius.
inline ProfileStrip MakeRoundedEdge(double radius, double length, double flat, double edge, bool concave) {
  return MakeProfileStrip({{flat, 0.0}, {radius * 3.14159265358979323846 / 2, -1.0 / radius}, {flat, 0.0}}, length,
                          edge, concave);
}

/// A box of `size` with all edges and corners rounded to `radius`, its faces cut into `divisions` squares before
/// the rounding: flat faces of area type 0, edges of 1, corners of 2.
inline ProfileStrip MakeRoundedBox(double size, double radius, int divisions) {
  ProfileStrip box;
  box.shape = Box({size, size, size}, divisions);
  const double inner = size / 2 - radius;
  for (Vec3& point : box.shape.points) {
    const Vec3 centred = point - Vec3{size / 2, size / 2, size / 2};
    const Vec3 core{std::clamp(centred.x, -inner, inner), std::clamp(centred.y, -inner, inner),
                    std::clamp(centred.z, -inner, inner)};
    const Vec3 normal = Normalized(centred - core);
    int outside = 0;
    int axis = 0;
    for (int k = 0; k < 3; ++k) {
      if (std::abs(centred[k]) > inner + 1e-9) {
        ++outside;
      } else {
        axis = k;
      }
    }
    point = core + radius * normal;
    Vec3 around;
    if (outside == 2) {
      Vec3 along{};
      along[axis] = 1.0;
      around = Normalized(Cross(along, normal));
    } else {
      around = Normalized(Cross(Vec3{0.3, 0.5, 0.8}, normal));
    }
    box.across.push_back(around);
    box.along.push_back(Cross(normal, around));
    const double bend = outside >= 2 ? 1.0 / radius : 0.0;
    box.curvature.push_back(bend);
    box.minCurvature.push_back(outside == 3 ? bend : 0.0);
    box.areaTypes.push_back(outside == 2 ? 1 : outside == 3 ? 2 : 0);
  }
  return box;
}

/// What the trace stage needs on a mesh: curvature and area types as the strip says, empty bookkeeping.
struct TraceStage {
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh;
  MhwReverseData data;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
  mhns::VertexWorkDataManager<int> areaType;
  RvMakeTrace::SectionLabels labels;
  RvMakeTrace::TriangleFlags traced, cylinderFlags;
  RvMakeTrace::AreaIndex areaIndex;
  RvMakeTrace::AreaTable areaTable;
  std::set<long> starts;
  /// What became of the traces that the last run made ahead of their turns.
  mhns::trace::AheadCounts ahead;

  /// Start vertices are those of fillet areas with x = `startX`, or all of them when it is negative.
  TraceStage(const ProfileStrip& strip, double startX)
      : container(MeshOf(strip.shape)),
        mesh(container),
        data(mesh, false),
        curvature(mesh),
        areaType(mesh),
        labels(mesh),
        traced(mesh),
        cylinderFlags(mesh),
        areaIndex(mesh) {
    data.SetTraceStep(0.2);
    data.SetShiftDist(2e-5);
    // The minimum-curvature direction is chosen so that max x min is the outer normal.
    const double axis[3] = {strip.concave ? 1.0 : -1.0, 0, 0};
    for (const MhwVertexP vertex : mesh.vertices()) {
      const int i = vertex.index();
      const bool curved = strip.curvature[i] != 0.0;
      const double* minDirection = strip.along.empty() ? axis : strip.along[i].data();
      const double minCurvature = strip.minCurvature.empty() ? 0.0 : strip.minCurvature[i];
      curvature.Set(
          vertex, MhwPartition::CurvatureInfo(strip.curvature[i], minCurvature, strip.across[i].data(), minDirection));
      const int type = strip.areaTypes.empty() ? (curved ? 1 : 0) : strip.areaTypes[i];
      areaType.Set(vertex, type);
      if (type != 1) continue;
      if (curved && (startX < 0 || std::abs(vertex.point().x - startX) < 1e-9)) starts.insert(i);
    }
  }

  bool Run(const std::vector<double>& tolerances = kTraceTolerances) {
    return mhns::trace::RunTraceStage(
        data, mesh, curvature, labels, traced, cylinderFlags, areaIndex, areaType, areaTable, starts, tolerances,
        [](const auto&, const auto&, const auto&) { return true; }, &ahead);
  }

  /// The whole stage, with the connections of the trace ends.
  bool RunWhole(const std::vector<double>& tolerances = kTraceTolerances) {
    return RvMakeTrace::MakeTrace(data, mesh, nullptr, curvature, labels, traced, cylinderFlags, areaIndex, areaType,
                                  areaTable, starts, tolerances);
  }

  /// Every section gets the model's number of control points along its profile, from one terminal to the other, as
  /// the driver gives them before the fillet network is made.
  void GiveSectionsControlPoints() {
    const int count = data.GetSectionControlPoint();
    for (MhwReverseData::Trace& trace : data.ModifyTraceArray()) {
      for (int k = 0; k < trace.GetSectionNum(); ++k) {
        MhwReverseData::Section& section = trace.ModifySection(k);
        Vec3 ends[2];
        for (int side = 0; side < 2; ++side) section.GetPassedPoints(side).GetTerminalPoint(ends[side].data());
        section.ClearControlPoint();
        for (int i = 0; i < count; ++i) {
          const double t = static_cast<double>(i) / (count - 1);
          Vec3 point = Lerp(ends[0], ends[1], t);
          if (i > 0 && i + 1 < count) section.GetPointByParameter(data, t, point.data(), areaIndex, areaTable);
          section.AddControlPoint(point);
        }
      }
    }
  }
};

}  // namespace mhtest
