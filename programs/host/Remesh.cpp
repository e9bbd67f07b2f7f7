#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhText.h"

namespace host {
namespace {

/// Roughly how many triangles are made on the way to edges of that length. Needles have little area, but long sides.
double st_TrianglesAtLength(const MhwMultiTriangle& mesh, double length) {
  constexpr double kPerSquare = 12;
  double squares = 0;
  for (const MhwTriangleP triangle : mesh.triangles()) squares += triangle.area() / (length * length);
  return kPerSquare * squares + mesh.GetEdgeNum() * mesh.CalcAverageEdgeLength() / length;
}

/// The rounds even out the triangles, but leave a few with a corner under 10 degrees, most of them at a vertex on a
/// crease, where a swap would bend the crease and a collapse would move it; more rounds leave as many. A last pass
/// swaps or collapses those within `deviation`. @return false when cancelled.
bool st_RepairSlivers(MhwMultiTriangle& mesh, double deviation) {
  constexpr double kSliverDegrees = 10;
  MhPDQ quality(mesh);
  const MhThresholdDouble angle(kSliverDegrees);
  const MhThreshold2Double limits(deviation, deviation);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &angle);
  quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &limits);
  using Sliver = MhPDQ::SLIVER_TRIANGLE_REPAIR_TYPE;
  quality.SetSliverTriangleRepairType(Sliver::kSwap | Sliver::kCollapse);
  if (quality.DoCheck(true) == MhPDQ::kCheckCancelled) return false;
  quality.RepairAllSliverTriangle(true, nullptr, nullptr);
  return !mhns::CancelRequested();
}

void st_Remesh(const Arguments& arguments) {
  // All in units of the edge length aimed at.
  constexpr double kLongest = 1.4;
  constexpr double kShortest = 0.69;
  constexpr double kDeviation = 0.2;
  constexpr double kFlatCosine = 0.95;
  constexpr int kRounds = 3;
  constexpr double kSliverDeviation = 0.1;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const double length = arguments.option("--length").value_or(mesh.CalcAverageEdgeLength());
  if (!(length > 0)) throw Failure(arguments.input, "the mesh has no extent");
  RequireMemoryFor(st_TrianglesAtLength(mesh, length), arguments.input, "raise --length");

  RunTimed(arguments.input, "cannot remesh", [&] {
    return MhPDQ(mesh).Remesh(kLongest * length, kShortest * length, kDeviation * length, kDeviation * length,
                              kFlatCosine, kRounds, nullptr, nullptr) &&
           st_RepairSlivers(mesh, kSliverDeviation * length);
  });
  Print("length", length);
  SaveMesh(container, arguments.output);
}

/// A collapse takes two triangles at a time, and a border edge one; a few more than asked for are as good.
void st_RequireReached(const tbx::TbmTriangleSet& mesh, int targetCount, const std::string& file) {
  constexpr double kSlack = 0.01;
  const auto left = static_cast<double>(mesh.GetValidTriangleCount());
  if (left > targetCount + std::max(2.0, kSlack * targetCount)) {
    throw Failure(file, mhns::Format("cannot be decimated to %d triangles: no edge can be collapsed once %.0f are left",
                                     targetCount, left));
  }
}

/// Gives each piece of the surface between its creases a label of its own, so that the decimation keeps the creases as
/// lines and their corners in place. Empty when there is no crease that parts the surface. Two triangles wound against
/// each other say nothing of the shape, so their edge is no crease.
std::optional<mhns::TriangleLabels> st_LabelBetweenCreases(MhwMultiTriangle& mesh) {
  // A crease bends the surface by at least this many degrees: the interior angle is 150 or less.
  constexpr double kCreaseInteriorDegrees = 150;
  MhPDQ quality(mesh);
  const MhThresholdDouble interior(kCreaseInteriorDegrees);
  quality.AddCheckCategory(MhPDQ::MH_CAT_SHARP_EDGE, &interior);
  if (quality.DoCheck(false) != MhPDQ::kCheckDone) return std::nullopt;
  std::set<int> creases;
  for (const MhErrorSharpEdge* piece : quality.errors<MhErrorSharpEdge>()) {
    for (const MhwEdgeP& edge : piece->edges) {
      if (!edge.IsInconsistentNormalEdge()) creases.insert(edge.index());
    }
  }
  if (creases.empty()) return std::nullopt;
  std::vector<std::vector<int>> pieces;
  if (mhns::g_GroupingTriangles2(mesh.container(), creases, pieces) != 0 || pieces.size() < 2) return std::nullopt;
  std::optional<mhns::TriangleLabels> labels(std::in_place, mesh);
  for (std::size_t label = 0; label < pieces.size(); ++label) {
    for (const int triangle : pieces[label]) labels->Set(triangle, static_cast<long>(label));
  }
  return labels;
}

void st_Decimate(const Arguments& arguments) {
  // How far the first pass may move the surface, in units of the mean edge length of the input.
  constexpr double kFirstPassDeviation = 0.2;
  constexpr double kAnyDeviation = std::numeric_limits<double>::max();

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const auto targetCount = static_cast<int>(mesh.GetTriangleNum() * *arguments.option("--ratio"));
  const double bound = kFirstPassDeviation * mesh.CalcAverageEdgeLength();

  // The user asks for a count. A first pass keeps the creases and stays within the bound; what the count needs beyond
  // it is taken without either, since corners pinned on lines held in place would push all the error onto the rest.
  RunTimed(arguments.input, "cannot decimate", [&] {
    std::optional<mhns::TriangleLabels> labels = st_LabelBetweenCreases(mesh);
    MhPDQ quality(mesh);
    if (!quality.Decimate(targetCount, bound, bound, labels ? &*labels : nullptr, true)) return false;
    labels.reset();
    return mesh.GetTriangleNum() <= targetCount ||
           quality.Decimate(targetCount, kAnyDeviation, kAnyDeviation, nullptr, true);
  });
  st_RequireReached(container, targetCount, arguments.input);
  SaveMesh(container, arguments.output);
}

const JobEntry kRemesh({
    .name = "remesh",
    .summary = "Rebuilds the surface from well-shaped triangles of about one size, keeping borders and creases. A last "
               "pass swaps or collapses the triangles left with a corner under 10 degrees, within a tenth of the "
               "length.",
    .options = {{"--length", "L", "the edge length aimed at; by default the mean of the input"}},
    .run = st_Remesh,
});

const JobEntry kDecimate({
    .name = "decimate",
    .summary =
        "Reduces the number of triangles, changing the shape as little as it can. While no collapse moves the "
        "surface by more than a fifth of the mean edge length, creases of 30 degrees or more stay lines and their "
        "corners stay put, so that a machined part keeps its edges; the rest of the count is then taken without "
        "either.",
    .options = {{"--ratio", "R", "the share of the triangles to keep", Option::kFraction, Option::kRequired}},
    .run = st_Decimate,
});

}  // namespace
}  // namespace host
