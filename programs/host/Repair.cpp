// The jobs check and repair.

#include <algorithm>
#include <cmath>
#include <functional>

#include "Files.h"
#include "Job.h"
#include "Repair.h"
#include "Terminal.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_util/MhProgress.h"

namespace host {
namespace {

// ---- Checking ----

constexpr double kSliverDegrees = 5;
constexpr double kFoldDegrees = 10;
constexpr double kOverhangDegrees = 45;
/// In mean edge lengths.
constexpr double kLongEdge = 10;
constexpr double kShortEdge = 0.01;
constexpr double kTinySize = 0.1;

struct Category {
  MhPDQ::CATEGORY_ID id;
  std::string_view name;
  std::size_t (*count)(const MhPDQ&);
};

template <class Record>
std::size_t st_Count(const MhPDQ& quality) {
  return quality.errors<Record>().size();
}

/// The first of them are those that keep a mesh from bounding a solid.
constexpr std::size_t kTopologicalCategories = 5;
constexpr Category kCategories[] = {
    {MhPDQ::MH_CAT_FREE_EDGE, "free_edge", st_Count<MhErrorFreeEdge>},
    {MhPDQ::MH_CAT_COMPLEX_EDGE, "complex_edge", st_Count<MhErrorComplexEdge>},
    {MhPDQ::MH_CAT_SINGULAR_VERTEX, "singular_vertex", st_Count<MhErrorSingularVertex>},
    {MhPDQ::MH_CAT_INCONSISTENT_NORMAL, "inconsistent_normal", st_Count<MhErrorInconsistentNormal>},
    {MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, "duplicated_triangle", st_Count<MhErrorDuplicatedTriangle>},
    {MhPDQ::MH_CAT_TINY_SHELL, "tiny_shell", st_Count<MhErrorTinyShell>},
    {MhPDQ::MH_CAT_TINY_VOLUME, "tiny_volume", st_Count<MhErrorTinyVolume>},
    {MhPDQ::MH_CAT_CAVITY, "cavity", st_Count<MhErrorCavity>},
    {MhPDQ::MH_CAT_SLIVER_TRIANGLE, "sliver_triangle", st_Count<MhErrorSliverTriangle>},
    {MhPDQ::MH_CAT_LONG_EDGE, "long_edge", st_Count<MhErrorLongEdge>},
    {MhPDQ::MH_CAT_SHORT_EDGE, "short_edge", st_Count<MhErrorShortEdge>},
    {MhPDQ::MH_CAT_SHARP_EDGE, "sharp_edge", st_Count<MhErrorSharpEdge>},
    {MhPDQ::MH_CAT_LAMINA, "lamina", st_Count<MhErrorLamina>},
    {MhPDQ::MH_CAT_FOLDED_AREA, "folded_area", st_Count<MhErrorFoldedArea>},
    {MhPDQ::MH_CAT_TUNNEL, "tunnel", st_Count<MhErrorTunnel>},
    {MhPDQ::MH_CAT_HANDLE, "handle", st_Count<MhErrorHandle>},
    {MhPDQ::MH_CAT_OVERHANG, "overhang", st_Count<MhErrorOverhang>},
};

void st_Enable(MhPDQ& quality, MhPDQ::CATEGORY_ID id, double value) {
  const MhThresholdDouble threshold(value);
  quality.AddCheckCategory(id, &threshold);
}

bool st_CheckEverything(MhPDQ& quality) {
  const double meanEdge = quality.mesh().CalcAverageEdgeLength();
  for (const Category& category : kCategories) quality.AddCheckCategory(category.id, nullptr);
  st_Enable(quality, MhPDQ::MH_CAT_TINY_SHELL, std::pow(kTinySize * meanEdge, 2));
  st_Enable(quality, MhPDQ::MH_CAT_TINY_VOLUME, std::pow(kTinySize * meanEdge, 3));
  st_Enable(quality, MhPDQ::MH_CAT_SLIVER_TRIANGLE, kSliverDegrees);
  st_Enable(quality, MhPDQ::MH_CAT_LONG_EDGE, kLongEdge * meanEdge);
  st_Enable(quality, MhPDQ::MH_CAT_SHORT_EDGE, kShortEdge * meanEdge);
  st_Enable(quality, MhPDQ::MH_CAT_LAMINA, kShortEdge * meanEdge);
  st_Enable(quality, MhPDQ::MH_CAT_SHARP_EDGE, kFoldDegrees);
  st_Enable(quality, MhPDQ::MH_CAT_FOLDED_AREA, kFoldDegrees);
  const double up[3] = {0, 0, 1};
  const MhThresholdDoubleWithVector overhang(kOverhangDegrees, up);
  quality.AddCheckCategory(MhPDQ::MH_CAT_OVERHANG, &overhang);
  return quality.DoCheck(true) == MhPDQ::kCheckDone;
}

void st_PrintCounts(const MhPDQ& quality) {
  for (const Category& category : kCategories) Print(category.name, static_cast<double>(category.count(quality)));
}

void st_Check(const Arguments& arguments) {
  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  MhPDQ quality(mesh);
  RunTimed(arguments.input, "cannot check", [&] { return st_CheckEverything(quality); });
  st_PrintCounts(quality);
}

// ---- Repairing ----

constexpr int kMaxRounds = 8;
constexpr int kRoundsBeforeWidening = 2;
/// In mean edge lengths; a wider one is filled like a hole. The first pass closes those up to a share of that.
constexpr double kWidestCrack = 0.005;
constexpr double kFirstStitchShare = 0.1;
/// A tetrahedron's. A shell of fewer triangles encloses nothing.
constexpr std::size_t kFewestTriangles = 4;

bool st_BoundsASolid(MhPDQ& quality) {
  const std::span topological(kCategories, kTopologicalCategories);
  for (const Category& category : topological) quality.AddCheckCategory(category.id, nullptr);
  quality.DoCheck(false);
  return std::ranges::all_of(topological, [&](const Category& category) { return category.count(quality) == 0; });
}

/// Deletes stray triangles, unless there is nothing else.
void st_DeleteScraps(MhwMultiTriangle& mesh) {
  MhDecomposition decomposition(mesh);
  decomposition.Decompose();
  const auto isScrap = [](const MhConnectedComponent* shell) { return shell->triangles().size() < kFewestTriangles; };
  if (std::ranges::all_of(decomposition.shells(), isScrap)) return;
  for (const MhConnectedComponent* shell : decomposition.shells()) {
    if (!isScrap(shell)) continue;
    for (const int triangle : *shell) mesh.DeleteTriangle(triangle);
  }
}

/// Takes a ring of triangles off the recorded holes, and with it what has kept them from being filled: mostly
/// coincident vertices and triangles without area.
void st_WidenHoles(MhPDQ& quality) {
  std::set<MhwTriangleP> rims;
  for (const MhErrorFreeEdge* hole : quality.errors<MhErrorFreeEdge>()) {
    for (const MhwEdgeP& edge : hole->edges) {
      for (const MhwVertexP& end : edge.vertices()) rims.insert(end.triangles().begin(), end.triangles().end());
    }
  }
  if (std::ssize(rims) < quality.mesh().GetTriangleNum()) quality.mesh().DeleteTriangles({rims.begin(), rims.end()});
}

/// All that can be done without adding surface. A crack or a fin must not be taken for a hole.
void st_Untangle(MhPDQ& quality) {
  quality.RemoveCheckCategory(MhPDQ::MH_CAT_FREE_EDGE);
  // The cut at complex edges also opens the surface along the wrongly wound edges that meet them. Where triangles face
  // every which way, that would shred it, so they are wound alike first.
  quality.DoCheck(MhPDQ::MH_CAT_INCONSISTENT_NORMAL, false);
  quality.RepairAllInconsistentNormal(false, nullptr, nullptr);
  // Stitching needs sides that are wound alike, and may in turn pinch the surface.
  quality.RepairAll(nullptr, true);
  const double gap = kWidestCrack * quality.mesh().CalcAverageEdgeLength();
  quality.Stitch(gap, gap, kFirstStitchShare * gap, nullptr);
  quality.RepairAll(nullptr, true);
  st_DeleteScraps(quality.mesh());
}

}  // namespace

void CloseShells(MhwMultiTriangle& mesh) {
  MhPDQ quality(mesh);
  quality.SetDuplicatedTriangleRepairType(MhPDQ::DUPLICATED_TRIANGLE_REPAIR_TYPE::MH_RT_DELETE);
  quality.SetComplexEdgeRepairType(MhPDQ::COMPLEX_EDGE_REPAIR_TYPE::MH_RT_CUT_AND_STITCH_AND_DEL_UNPAIRED);
  if (st_BoundsASolid(quality)) return;

  st_Untangle(quality);
  for (int round = 0; round < kMaxRounds && !st_BoundsASolid(quality) && !mhns::Cancelled(); ++round) {
    if (round >= kRoundsBeforeWidening) st_WidenHoles(quality);
    quality.RepairAll(nullptr, true);
    st_DeleteScraps(mesh);
  }
}

void PrintWhatKeepsFromASolid(MhwMultiTriangle& mesh) {
  MhPDQ quality(mesh);
  st_BoundsASolid(quality);
  for (const Category& category : std::span(kCategories, kTopologicalCategories)) {
    Print(category.name, static_cast<double>(category.count(quality)));
  }
}

namespace {

/// The closed shells that face the material. One that faces outwards within another may as well be a body that is sunk
/// into it, as in an assembly; so it counts only when the shell round it is inside out too.
std::vector<const MhConnectedComponent*> st_FindInsideOut(const MhDecomposition& decomposition) {
  std::vector<const MhConnectedComponent*> shells(decomposition.shells().begin(), decomposition.shells().end());
  std::ranges::stable_sort(shells, std::greater(), [](const auto* shell) { return std::abs(shell->GetVolume()); });

  std::vector<const MhConnectedComponent*> bodies, voids, insideOut;
  for (const MhConnectedComponent* shell : shells) {
    const auto countRound = [&](const std::vector<const MhConnectedComponent*>& larger) {
      return std::ranges::count_if(larger, [&](const auto* other) { return shell->IsInnerCavity(other); });
    };
    const bool facesInwards = shell->GetVolume() < 0;
    const bool isVoid = (facesInwards || countRound(insideOut) > 0) && countRound(bodies) > countRound(voids);
    (isVoid ? voids : bodies).push_back(shell);
    if (isVoid != facesInwards) insideOut.push_back(shell);
  }
  return insideOut;
}

void st_FaceAwayFromMaterial(MhwMultiTriangle& mesh) {
  MhDecomposition decomposition(mesh);
  decomposition.Decompose();
  for (const MhConnectedComponent* shell : st_FindInsideOut(decomposition)) {
    for (const int triangle : *shell) mesh.ReverseTriangle(mesh.triangle(triangle));
  }
}

void st_Repair(const Arguments& arguments) {
  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MhwMultiTriangle mesh(container);
  MhPDQ quality(mesh);
  RunTimed(arguments.input, "cannot repair", [&] {
    CloseShells(mesh);
    st_FaceAwayFromMaterial(mesh);
    return quality.RemoveUnusedVertices();
  });
  st_CheckEverything(quality);
  StopIfInterrupted(arguments.input);
  SaveMesh(container, arguments.output);
  st_PrintCounts(quality);
}

const JobEntry kCheck({
    .name = "check",
    .summary = "Counts the defects of each kind. Lengths are judged by the mean edge length, and \"up\" is +z.",
    .hasOutput = false,
    .run = st_Check,
});

const JobEntry kRepair({
    .name = "repair",
    .summary = "Makes closed, manifold shells that face away from the material, and counts the defects that are left.",
    .run = st_Repair,
});

}  // namespace
}  // namespace host
