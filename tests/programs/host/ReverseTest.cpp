#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "RunHost.h"
#include "kernel/Checker.h"
#include "kernel/ModelFile.h"
#include "reverse/features/MachinedParts.h"
#include "support/Breps.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

/// What `reverse` prints for the box, whichever way it lies.
void ExpectSixPlanesThatCloseUp(const HostResult& result) {
  const std::pair<const char*, double> expected[] = {{"faces", 6},         {"faces_plane", 6},    {"faces_fillet", 0},
                                                     {"regions_lost", 0},  {"regions_failed", 0}, {"free_edges", 0},
                                                     {"loops_crossed", 0}, {"faces_invalid", 0},  {"loops_open", 0}};
  for (const auto& [name, value] : expected) EXPECT_EQ(result.values.at(name), value) << name;
  EXPECT_LT(result.values.at("gap_max"), 1e-3);
}

TEST(HostReverse, TurnsASharpBoxIntoSixPlanesThatCloseUpAndTheSameFileOnOneThreadOrMany) {
  const ScratchFolder folder;
  const Shape box = Box({40, 24, 16}, 16);
  const std::string input = WritePly(folder, "box.ply", box);
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    const ScopedVariable threads("OMP_NUM_THREADS", run == 0 ? "1" : "4");
    const std::string output = folder / (run == 0 ? "one.step" : "four.step");
    const HostResult result = RunHost({"reverse", input, output});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ExpectSixPlanesThatCloseUp(result);
    files[run] = ReadFile(output);
    // Each stage is timed, and the stages fit into the whole.
    double stages = 0;
    for (const char* stage : {"curvature", "feature_lines", "network_and_regions", "faces", "fillets",
                              "blends_and_stitching", "uv_curves"}) {
      const double seconds = result.values.at(std::string("seconds_") + stage);
      EXPECT_GE(seconds, 0) << stage;
      stages += seconds;
    }
    EXPECT_LE(stages, result.values.at("seconds") + 0.05);
  }
  EXPECT_NE(files[0].find("ISO-10303-21"), std::string::npos);
  EXPECT_EQ(files[0], files[1]);

  // A copy turned and moved off the axes makes the same body.
  const std::string turned =
      WritePly(folder, "turned.ply", Moved(Turned(box, Normalized(Vec3{1, 2, 3}), 0.7), {9, -4, 30}));
  const HostResult again = RunHost({"reverse", turned, folder / "turned.step"});
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  ExpectSixPlanesThatCloseUp(again);
}

TEST(HostReverse, SaysWhenTheCrossFieldProgramCannotBeRun) {
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "box.ply", Box({40, 24, 16}, 8));
  // The program is built with the host and found beside it; one that is named but missing is told of. A box has no
  // free-form region, so its body is the same either way.
  const struct {
    const char* program;
    bool warned;
  } cases[] = {{"", false}, {"/nonexistent/field-program", true}};
  std::string bodies[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].program);
    const ScopedVariable program("CRV_REVERSE_QUAD_OPT_EXE", cases[i].program);
    const std::string output = folder / ("box" + std::to_string(i) + ".step");
    const HostResult result = RunHost({"reverse", input, output});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors.find("cross-field program") != std::string::npos, cases[i].warned) << result.errors;
    if (cases[i].warned) {
      EXPECT_NE(result.errors.find(cases[i].program), std::string::npos) << result.errors;
    }
    ExpectSixPlanesThatCloseUp(result);
    bodies[i] = ReadFile(output);
  }
  EXPECT_EQ(bodies[0], bodies[1]);
}

TEST(HostReverse, SaysWhyAMeshGivesNoBodyAndWritesNothing) {
  const ScratchFolder folder;
  // Every corner in one place.
  const std::string input = WritePly(folder, "point.ply", Mapped(Box(), [](const Vec3&) { return Vec3{1, 2, 3}; }));
  const std::string output = folder / "out.step";
  // Nor is anything left behind in the place for temporary files.
  const std::filesystem::path temporary = folder / "temporary";
  std::filesystem::create_directory(temporary);
  const std::string temporaryPath = temporary.string();
  const ScopedVariable place("TMPDIR", temporaryPath.c_str());
  const HostResult result = RunHost({"reverse", input, output});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("no extent"), std::string::npos) << result.errors;
  EXPECT_EQ(ReadFile(output), "");
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

/// The corners of the body's edges.
std::vector<Vec3> CornersOf(const std::string& step) {
  yx_clrall();
  _YX_BODY* body = nullptr;
  EXPECT_EQ(yx_ReadEntitiesFromWNF(step.c_str(), &body), 0);
  std::vector<Vec3> corners;
  if (!body) return corners;
  for (void* vertex : AllBelow(body, YX_ALL_VERTEX)) corners.push_back(PointOf(static_cast<_YX_VERTEX*>(vertex)));
  return corners;
}

/// How far the farthest of the points lies from the nearest of the others.
double FarthestFromNearest(const std::vector<Vec3>& points, const std::vector<Vec3>& others) {
  double farthest = 0;
  for (const Vec3& point : points) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const Vec3& other : others) nearest = std::min(nearest, Distance(point, other));
    farthest = std::max(farthest, nearest);
  }
  return farthest;
}

// Twenty diagonals from the origin, single-precision points lie sixteen times as far apart as they do near it, and the
// points that the pass added there and the centres of triangles that it took rounded as coarsely: a
// filleted box twenty of its diagonals out came out with two fillet radii 13 % and 2.5 % off, and another number of
// corner faces, where the very same mesh at the origin gave every radius within 2 %. The mesh here lies on a grid
// that single precision holds at both places, so that the copy is the same mesh moved, and so is its body.
TEST(HostReverse, MakesTheSameBodyOfAFilletedBoxMovedFarFromTheOrigin) {
  constexpr double kGrid = 1.0 / 8192;
  const Vec3 offset{1024, 1536, 1280};
  const Shape box = Mapped(Moved(RoundedBoxPart({100, 60, 40}, 5).Mesh(2.0), {0, 0, -20}), [&](const Vec3& p) {
    return Vec3{std::round(p.x / kGrid), std::round(p.y / kGrid), std::round(p.z / kGrid)} * kGrid;
  });
  const ScratchFolder folder;
  std::vector<Vec3> corners[2];
  double faces[2] = {};
  for (int run = 0; run < 2; ++run) {
    const Shape placed = run == 0 ? box : Moved(box, offset);
    const std::string output = folder / (run == 0 ? "here.step" : "there.step");
    const HostResult result =
        RunHost({"reverse", WritePly(folder, run == 0 ? "here.ply" : "there.ply", placed), output});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    faces[run] = result.values.at("faces");
    corners[run] = CornersOf(output);
  }
  EXPECT_GT(faces[0], 6);
  EXPECT_EQ(faces[1], faces[0]);
  EXPECT_EQ(corners[1].size(), corners[0].size());
  for (Vec3& corner : corners[1]) corner = corner - offset;
  EXPECT_LT(FarthestFromNearest(corners[0], corners[1]), 1e-9);
  EXPECT_LT(FarthestFromNearest(corners[1], corners[0]), 1e-9);
}

// A ring has no edge at all, so that no boundary edge bounds a region on it: the whole ring was dropped, and the
// body had no face. Now it is divided into pieces whose faces close up around the tube and around the ring.
using HostReverseRing = BrepTest;

TEST_F(HostReverseRing, TurnsARingWithoutEdgesIntoAClosedBody) {
  constexpr double kRing = 40, kTube = 10;
  const ScratchFolder folder;
  const Shape ring = Torus(kRing, kTube, 120, 30);
  const HostResult result = RunHost({"reverse", WritePly(folder, "ring.ply", ring), folder / "ring.step"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_GT(result.values.at("faces"), 1);
  EXPECT_EQ(result.values.at("regions_failed"), 0);
  EXPECT_EQ(result.values.at("free_edges"), 0);

  yx_clrall();
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "ring.step").c_str(), &body), 0);
  EXPECT_EQ(CountErrors(body, YX_CHECK_OPEN_LOOP), 0);
  const Shape faces = Tessellated(List(yx_GetAllFaceInBody, body), 0.05, 10);
  EXPECT_NEAR(Volume(faces), Volume(ring), 0.02 * Volume(ring));
  // Near the ring's surface everywhere, and with no hole: every point of the mesh is near a face.
  double farthest = 0;
  for (const Vec3& point : faces.points) {
    const double fromAxis = std::hypot(point.x, point.y) - kRing;
    farthest = std::max(farthest, std::abs(std::hypot(fromAxis, point.z) - kTube));
  }
  EXPECT_LT(farthest, 0.1 * kTube);
  EXPECT_LT(Distances(ring, faces).max, 0.1 * kTube);
}

// Meshed ten thousand times too large, the boss plate got fillets whose first sections were placed across the part,
// on the far side of the rim, so that their faces missed their edges by more than half the part and both jobs refused
// the body. A section is now placed only where its plane cuts the sides beside its ends, and the body keeps to its
// edges as at the usual size.
TEST(HostReverse, KeepsTheFacesOfAPartMeshedTenThousandTimesTooLargeOnTheirEdges) {
  const ScratchFolder folder;
  const Shape plate = BossPlatePart().Mesh(1.5);
  const HostResult usual = RunHost({"reverse", WritePly(folder, "plate.ply", plate), folder / "plate.step"});
  ASSERT_EQ(usual.exitCode, 0) << usual.errors;
  EXPECT_LT(usual.values.at("gap_max"), 0.01 * BossPlatePart().diagonal());

#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "under the sanitizers the scaled plate ran its shard past the 900 s a shard may take";
#endif
  constexpr double kScale = 1e4;
  const Shape huge = Mapped(plate, [](const Vec3& p) { return p * kScale; });
  const std::string output = folder / "huge.step";
  const HostResult result = RunHost({"reverse", WritePly(folder, "huge.ply", huge), output});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_LT(result.values.at("gap_max"), 0.01 * kScale * BossPlatePart().diagonal());
  EXPECT_EQ(result.values.at("free_edges"), 0);
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(HostReverse, SaysHowManyEdgesHaveMoreThanTwoTrianglesWhereAMeshGivesNoBody) {
  const ScratchFolder folder;
  Shape finned = Box({40, 24, 16}, 8);
  for (const int triangle : {0, 40, 80}) finned = WithFin(finned, triangle);
  const std::string input = WritePly(folder, "finned.ply", finned);
  // The preparation for analysis first turns the mesh into a body, and says so when that fails.
  for (const char* job : {"reverse", "iga"}) {
    SCOPED_TRACE(job);
    const HostResult result = RunHost({job, input, folder / "out.step"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("cannot be turned into a body; 3 of its edges have more than two triangles"),
              std::string::npos)
        << result.errors;
  }
}

TEST(HostReverse, SaysThatAMeshGivesNoBodyWhereItsPassMakesNoFaceForEitherJob) {
  const ScratchFolder folder;
  // A box a ten-thousandth of a millimetre across, in triangles so small that every region of the pass fails.
  const Vec3 size{40, 24, 16};
  const double scale = 1e-4 / std::hypot(size.x, size.y, size.z);
  const std::string input =
      WritePly(folder, "tiny.ply", Mapped(Box(size, 40), [&](const Vec3& p) { return p * scale; }));
  const HostResult reversed = RunHost({"reverse", input, folder / "out.step"});
  ASSERT_EQ(reversed.exitCode, 1) << "the pass made a body of this mesh; the test needs one that it fails on";
  EXPECT_EQ(reversed.values.at("faces"), 0);
  EXPECT_NE(reversed.errors.find("not written, because the result has no faces"), std::string::npos) << reversed.errors;
  // The preparation has nothing to divide: the mesh gave no body, as the pass says where it fails.
  for (const char* output : {"out.iga.step", "out.k"}) {
    SCOPED_TRACE(output);
    const HostResult prepared = RunHost({"iga", input, folder / output});
    EXPECT_EQ(prepared.exitCode, 1);
    EXPECT_NE(prepared.errors.find(input + ": cannot be turned into a body"), std::string::npos) << prepared.errors;
  }
  // Nothing but the input is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A box with one point dragged out to 1e15. The surfaces through that point round their points far coarser than the
// tolerance, and fits that chased that rounding grew to tens of thousands of spans each: the job ran for hours.
TEST(HostReverse, EndsInABodyOrAReasonOnABoxWithOnePointFarOut) {
  Shape box = Box({40, 24, 16}, 8);
  // A point on an edge of the box, between two of its corners.
  *std::ranges::find(box.points, Vec3{25, 0, 0}) = {1e15, 2, 3};
  const ScratchFolder folder;
  const std::string input = WritePly(folder, "in.ply", box);
  for (const char* job : {"reverse", "iga"}) {
    SCOPED_TRACE(job);
    const std::string output = folder / "out.step";
    const HostResult result = RunHost({job, input, output});
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode << " " << result.errors;
    if (result.exitCode == 1) {
      // The mesh may be refused, or the body that it gives.
      EXPECT_TRUE(result.errors.starts_with("mh-host: " + input + ": ") ||
                  result.errors.starts_with("mh-host: " + output + ": "))
          << result.errors;
    }
    EXPECT_EQ(ReadFile(output).find("END-ISO-10303-21;") != std::string::npos, result.exitCode == 0);
    std::filesystem::remove(output);
  }
}

/// Meshes that no scanner of a part should give, each of which has to end in a body or in a reason, never in a crash
/// or a file cut short.
struct HostileMesh {
  const char* name;
  Shape shape;
  /// The size of a box does not change what it becomes.
  bool sixPlanes = false;
  /// What both jobs fail with, where they have to.
  const char* refusal = nullptr;
};

std::vector<HostileMesh> HostileMeshes() {
  const Shape box = Box({40, 24, 16}, 8);
  Shape triangle;
  triangle.points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  triangle.triangles = {{0, 1, 2}};
  Shape withNaN = box;
  withNaN.points[5] = {std::nan(""), 2, 3};
  Shape farOut = box;
  farOut.points[5] = {1e15, 2, 3};
  // Its body reaches farther than a model file holds. The preparation laid it out all the same, and the mesh of a face
  // 100 km long and under a millimetre wide, to which its new surface was fitted, filled the memory.
  Shape out100km = box;
  out100km.points[5] = {1e8, 2, 3};
  const auto scaled = [&](double factor) { return Mapped(box, [=](const Vec3& p) { return p * factor; }); };
  return {{"holes", Without(box, Near({40, 12, 8}, 6))},
          {"complex_edge", WithFin(box, 0)},
          {"flipped_patch", Flipped(box, Near({20, 0, 8}, 8))},
          {"single_triangle", triangle},
          {"flat_sheet", Grid(12, 8, 2)},
          {"tiny", scaled(1e-4 / 40), true},
          {"huge", scaled(1e4 / 40), true},
          {"nan_point", withNaN},
          {"point_far_out", farOut},
          {"point_100_km_out", out100km, false, "farther than ten kilometres from the origin"},
          {"on_a_line", Mapped(box, [](const Vec3& p) {
             return Vec3{p.x, 0, 0};
           })}};
}

TEST(HostReverse, EndsInABodyOrAReasonOnMeshesThatAreNoPart) {
  for (const HostileMesh& mesh : HostileMeshes()) {
    for (const char* job : {"reverse", "iga"}) {
      SCOPED_TRACE(std::string(job) + " " + mesh.name);
      const ScratchFolder folder;
      const std::string input = WritePly(folder, "in.ply", mesh.shape);
      const std::string output = folder / "out.step";
      const HostResult result = RunHost({job, input, output});
      ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode << " " << result.errors;
      const std::string written = ReadFile(output);
      if (mesh.refusal) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find(mesh.refusal), std::string::npos) << result.errors;
        // iga refuses it before the layout, not when the write finds it out after all the work.
        if (job == std::string("iga")) {
          EXPECT_EQ(result.values.count("seconds_layout"), 0U);
        }
      }
      if (result.exitCode == 1) {
        EXPECT_NE(result.errors.find_first_not_of(" \n"), std::string::npos);
        EXPECT_EQ(written, "");
      } else {
        EXPECT_NE(written.find("END-ISO-10303-21;"), std::string::npos);
        // The free edges that the job counts are those of the body that it wrote.
        yx_clrall();
        _YX_BODY* body = nullptr;
        ASSERT_EQ(yx_ReadEntitiesFromWNF(output.c_str(), &body), 0);
        EXPECT_EQ(result.values.at("free_edges"), CountErrors(body, YX_CHECK_FREE_EDGE));
      }
      if (mesh.sixPlanes && job == std::string("reverse")) ExpectSixPlanesThatCloseUp(result);
      // Nothing but the input and a whole result is left in the folder.
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
      EXPECT_EQ(files, result.exitCode == 0 ? 2U : 1U);
    }
  }
}

}  // namespace
