#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhUnionFind.h"

namespace host {
namespace {

/// Shrinking a body by more than its thickness leaves a shell that has passed through itself, and is nowhere near that
/// far from the surface.
bool st_KeepsItsDistance(tbx::TbmTriangleSet& offset, const tbx::TbmTriangleSet& surface, double distance) {
  constexpr double kLeastShare = 0.9;
  constexpr int kSamples = 1000;
  MhwNearestPointFinder finder;
  finder.SetTarget(&surface);
  const int stride = offset.VertexIndexLimit() / kSamples + 1;
  int majority = 0;
  for (int index = 0; index < offset.VertexIndexLimit(); index += stride) {
    MhwPolygonPoint foot;
    double reached = 0;
    finder.FindNearestPoint(0, MhwVertexP(&offset, index).point(), foot, &reached);
    majority += reached > kLeastShare * std::abs(distance) ? 1 : -1;
  }
  return majority > 0;
}

/// The layer copies each triangle along its own normal. Where a triangle is turned over, facing against its
/// neighbours, the rounded parts at its corners double back over themselves, and the thin gaps that their chords leave
/// between the two folds reach from the outer side of the layer back towards the input. So such folds are taken out
/// first. Nothing else is touched: slivers that lie in the surface are left as they are, since mending them moves the
/// surface and can fold it in just this way.
void st_RemoveTurnedOverTriangles(MhwMultiTriangle& mesh) {
  // Just under a right angle between the two triangles: their normals point apart.
  constexpr double kEnclosedDegrees = 89;
  MhPDQ quality(mesh);
  const MhThresholdDouble enclosed(kEnclosedDegrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHARP_EDGE, &enclosed);
  mesh.AttachTriangleNormalData();
  // Only a triangle with a neighbour that faces against it can be turned over.
  std::set<MhwTriangleP> candidates;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (!edge.IsInnerNormal()) continue;
    const MhwTriangleP first = edge.triangles()[0], second = edge.triangles()[1];
    if (Dot(first.normal(), second.normal()) < 0) candidates.insert({first, second});
  }
  quality.RepairAllTurnedOverTriangles(candidates);
}

/// How far cutting out a fold and filling the hole would move the surface: the farthest that a point of the triangles
/// the fill makes lies from the surface as it is, or a point of the triangles the cut takes from the surface after.
/// The repair is tried on a copy.
double st_FoldRepairMoves(const MhwMultiTriangle& mesh, const std::vector<int>& fold, double enclosedDegrees) {
  tbx::TbmTriangleSet copy = *mesh.container();
  MhwMultiTriangle trial(copy);
  MhPDQ quality(trial);
  const MhThresholdDouble enclosed(enclosedDegrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_FOLDED_AREA, &enclosed);
  quality.PushError(new MhErrorFoldedArea(&copy, fold));
  quality.RepairAllFoldedArea(false, nullptr, nullptr);

  const auto isKept = [](const MhwMultiTriangle& other, const MhwTriangleP& triangle) {
    if (triangle.index() >= other.TriangleIndexLimit()) return false;
    const MhwTriangleP same = other.triangle(triangle.index());
    if (!same) return false;
    const auto corners = triangle.vertices(), sameCorners = same.vertices();
    for (int corner = 0; corner < 3; ++corner) {
      if (corners[corner].index() != sameCorners[corner].index()) return false;
    }
    return true;
  };
  // Farthest that the triangles of one mesh which the other lacks lie from the other: their corners lie on both
  // where they border the hole, so their centres and the middles of their sides are taken as well.
  const auto farthest = [&](const MhwMultiTriangle& from, const MhwMultiTriangle& to) {
    MhwNearestPointFinder finder;
    finder.SetTarget(to.container());
    double most = 0;
    for (const MhwTriangleP triangle : from.triangles()) {
      if (isKept(to, triangle)) continue;
      const auto [a, b, c] = triangle.points();
      for (const Vec3& point : {a, b, c, (a + b + c) / 3, (a + b) / 2, (b + c) / 2, (c + a) / 2}) {
        MhwPolygonPoint foot;
        double reached = 0;
        finder.FindNearestPoint(0, point, foot, &reached);
        most = std::max(most, reached);
      }
    }
    return most;
  };
  return std::max(farthest(trial, mesh), farthest(mesh, trial));
}

/// A few triangles can be turned over together, each facing with the others but against all that lies round them: a
/// pair folded into a flat base, say. The layer takes such a patch as it takes a single turned-over triangle, so the
/// patch is cut out with the triangles round it and the hole filled. A patch qualifies only where all round it is one
/// piece, larger than the patch, and the patch as a whole faces against it; the faces of a small prism, which meet one
/// another at sharp edges, do not qualify. The layer keeps its distance from the mended surface, not from the input:
/// where the fill sinks under a curved surface, the layer comes that much nearer the input. So a patch is left where
/// its cut and fill would move the surface by more than half the distance; a patch on a coarse mesh, whose hole spans
/// triangles far larger than the distance, is what that refuses.
void st_RemoveTurnedOverPatches(MhwMultiTriangle& mesh, double distance) {
  // The layer then stays at least half its distance from the input.
  constexpr double kLeastShareKept = 0.5;
  // As for single triangles: normals within just under a right angle face with each other, and beyond just over one
  // they face apart.
  constexpr double kEnclosedDegrees = 89;
  const double withCosine = std::cos(kEnclosedDegrees * std::numbers::pi / 180);
  mesh.AttachTriangleNormalData();
  const int limit = mesh.TriangleIndexLimit();
  MhArrayUnionFind sides(static_cast<std::size_t>(limit));
  std::vector<int> seeds;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (!edge.IsInnerNormal()) continue;
    const MhwTriangleP first = edge.triangles()[0], second = edge.triangles()[1];
    const double cosine = Dot(first.normal(), second.normal());
    if (cosine > withCosine) sides.Unite(static_cast<int>(first.index()), static_cast<int>(second.index()));
    if (cosine < -withCosine) {
      seeds.push_back(static_cast<int>(first.index()));
      seeds.push_back(static_cast<int>(second.index()));
    }
  }
  if (seeds.empty()) return;
  std::vector<int> sizes(static_cast<std::size_t>(limit), 0);
  std::map<int, std::vector<int>> sidesByRoot;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const int root = sides.Find(static_cast<int>(triangle.index()));
    ++sizes[static_cast<std::size_t>(root)];
  }
  for (const int seed : seeds) sidesByRoot.try_emplace(sides.Find(seed));
  for (const MhwTriangleP triangle : mesh.triangles()) {
    const auto side = sidesByRoot.find(sides.Find(static_cast<int>(triangle.index())));
    if (side != sidesByRoot.end()) side->second.push_back(static_cast<int>(triangle.index()));
  }

  const auto isTurnedOver = [&](int root, const std::vector<int>& patch) {
    std::set<int> around;
    Vec3 facing{}, facingAround{};
    for (const int index : patch) {
      const MhwTriangleP triangle = mesh.triangle(index);
      facing += triangle.GetArea() * triangle.normal();
      for (const MhwEdgeP edge : triangle.edges()) {
        if (!edge.IsInnerNormal()) return false;
        for (const MhwTriangleP neighbour : edge.triangles()) {
          const int neighbourRoot = sides.Find(static_cast<int>(neighbour.index()));
          if (neighbourRoot == root) continue;
          if (Dot(neighbour.normal(), triangle.normal()) >= -withCosine) return false;
          around.insert(neighbourRoot);
          facingAround += neighbour.GetArea() * neighbour.normal();
        }
      }
    }
    return around.size() == 1 && sizes[static_cast<std::size_t>(*around.begin())] > std::ssize(patch) &&
           Dot(facing, facingAround) < 0;
  };
  std::vector<int> turned;
  for (const auto& [root, patch] : sidesByRoot) {
    if (isTurnedOver(root, patch)) turned.insert(turned.end(), patch.begin(), patch.end());
  }
  if (turned.empty()) return;
  MhPDQ quality(mesh);
  const MhThresholdDouble enclosed(kEnclosedDegrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_FOLDED_AREA, &enclosed);
  std::list<MhErrorFoldedArea*> folds;
  quality.CheckFoldedArea(true, turned, 1, folds);
  for (MhErrorFoldedArea* fold : folds) {
    if (st_FoldRepairMoves(mesh, fold->triangles, kEnclosedDegrees) <= kLeastShareKept * distance) {
      quality.PushError(fold);
    } else {
      delete fold;
    }
  }
  quality.RepairAllFoldedArea(false, nullptr, nullptr);
}

/// A sliver's normal is at the mercy of noise. Where it lies in the surface, one of its neighbours shares its plane
/// (a strip of slivers along a faceted cylinder, say), and its copy is as good as any other: it is left alone. Where
/// its normal is far from every neighbour's, it stands out of the surface as a thin fin or notch that the layer cannot
/// follow, and its copies fold. Only those are mended, within the triangles round them and moving the surface no
/// farther than the layer's step, which it cannot resolve.
void st_MendStandingSlivers(MhwMultiTriangle& mesh, double step) {
  // A corner this sharp leaves a triangle some four times longer than it is wide, or more: its normal rests on a
  // height that is small against its length.
  constexpr double kSliverDegrees = 15;
  // Half a right angle from every neighbour: no neighbour shares its plane, even across a fair crease.
  constexpr double kStandsOutDegrees = 45;
  mesh.AttachTriangleNormalData();
  const double sliverCosine = std::cos(kSliverDegrees * std::numbers::pi / 180);
  const double standsOutCosine = std::cos(kStandsOutDegrees * std::numbers::pi / 180);
  const auto standsOut = [&](const MhwTriangleP& triangle) {
    for (const MhwEdgeP edge : triangle.edges()) {
      for (const MhwTriangleP neighbour : edge.triangles()) {
        if (neighbour != triangle && Dot(neighbour.normal(), triangle.normal()) >= standsOutCosine) return false;
      }
    }
    return true;
  };
  std::set<MhwTriangleP> region;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (!triangle.IsSliver(sliverCosine) || !standsOut(triangle)) continue;
    for (const MhwVertexP corner : triangle.vertices()) {
      for (const MhwTriangleP around : corner.triangles()) region.insert(around);
    }
  }
  if (region.empty()) return;
  using Type = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;
  MhPDQ quality(mesh);
  const MhThresholdDouble angle(kSliverDegrees);
  const MhThreshold2Double deviation(step, step);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &angle);
  quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &deviation);
  quality.SetSliverTriangleRepairType(Type::kSwap | Type::kMove | Type::kCollapse | Type::kInRegion);
  quality.DoCheck(MhPDQ::MH_CAT_SLIVER_TRIANGLE, false);
  quality.RepairAllSliverTriangle(false, nullptr, &region);
}

void st_Offset(const Arguments& arguments) {
  constexpr double kStepsPerDistance = 5;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const double distance = *arguments.option("--distance");
  if (distance == 0) throw Failure(arguments.input, "cannot offset by a distance of zero");
  RequireSolid(mesh, arguments.input);

  tbx::TbmTriangleSet offset;
  const double step = std::abs(distance) / kStepsPerDistance;
  RunTimed(arguments.input, "cannot offset by that distance", [&] {
    st_RemoveTurnedOverTriangles(mesh);
    st_RemoveTurnedOverPatches(mesh, std::abs(distance));
    st_MendStandingSlivers(mesh, step);
    RequireSolid(mesh, arguments.input);
    return MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(offset, MhPDQ::MH_OFFSET_TRIANGLE_NORMAL, distance,
                                                                step, false, nullptr, nullptr);
  });
  RequireSolidResult(MhwMultiTriangle(offset), arguments.input);
  if (!st_KeepsItsDistance(offset, container, distance)) {
    throw Failure(arguments.input, "nothing is left of the body at that distance");
  }
  SaveMesh(offset, arguments.output);
}

const JobEntry kOffset({
    .name = "offset",
    .summary = "Grows or shrinks each shell of a closed mesh, rounding the edges and corners that open up.",
    .options = {{"--distance", "D", "how far; negative is inwards", Option::kAny, Option::kRequired}},
    .run = st_Offset,
});

}  // namespace
}  // namespace host
