#include <algorithm>
#include <limits>

#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "mh_polygon/MhPDQ.h"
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

void st_Remesh(const Arguments& arguments) {
  // All in units of the edge length aimed at.
  constexpr double kLongest = 1.4;
  constexpr double kShortest = 0.69;
  constexpr double kDeviation = 0.2;
  constexpr double kFlatCosine = 0.95;
  constexpr int kRounds = 3;

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const double length = arguments.option("--length").value_or(mesh.CalcAverageEdgeLength());
  if (!(length > 0)) throw Failure(arguments.input, "the mesh has no extent");
  RequireMemoryFor(st_TrianglesAtLength(mesh, length), arguments.input, "raise --length");

  RunTimed(arguments.input, "cannot remesh", [&] {
    return MhPDQ(mesh).Remesh(kLongest * length, kShortest * length, kDeviation * length, kDeviation * length,
                              kFlatCosine, kRounds, nullptr, nullptr);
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

void st_Decimate(const Arguments& arguments) {
  // The user asks for a count, so no deviation stops the work; the order of the collapses keeps it small.
  constexpr double kAnyDeviation = std::numeric_limits<double>::max();

  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  const auto targetCount = static_cast<int>(mesh.GetTriangleNum() * *arguments.option("--ratio"));

  RunTimed(arguments.input, "cannot decimate",
           [&] { return MhPDQ(mesh).Decimate(targetCount, kAnyDeviation, kAnyDeviation, nullptr, true); });
  st_RequireReached(container, targetCount, arguments.input);
  SaveMesh(container, arguments.output);
}

const JobEntry kRemesh({
    .name = "remesh",
    .summary = "Rebuilds the surface from well-shaped triangles of about one size, keeping borders and creases.",
    .options = {{"--length", "L", "the edge length aimed at; by default the mean of the input"}},
    .run = st_Remesh,
});

const JobEntry kDecimate({
    .name = "decimate",
    .summary = "Reduces the number of triangles, changing the shape as little as it can.",
    .options = {{"--ratio", "R", "the share of the triangles to keep", Option::kFraction, Option::kRequired}},
    .run = st_Decimate,
});

}  // namespace
}  // namespace host
