#include "Files.h"
#include "Job.h"
#include "mh_polygon/MhPDQ.h"

namespace host {
namespace {

/// What keeps the mesh from having an inside and an outside; empty when nothing does.
std::string st_WhyNotClosed(MhPDQ& quality) {
  for (const auto category : {MhPDQ::MH_CAT_FREE_EDGE, MhPDQ::MH_CAT_COMPLEX_EDGE, MhPDQ::MH_CAT_INCONSISTENT_NORMAL}) {
    quality.AddCheckCategory(category, nullptr);
  }
  if (quality.DoCheck(false) != MhPDQ::kCheckDone) return "cannot be checked";
  if (!quality.errors<MhErrorFreeEdge>().empty()) return "is open";
  if (!quality.errors<MhErrorComplexEdge>().empty()) return "has edges of more than two triangles";
  if (!quality.errors<MhErrorInconsistentNormal>().empty()) return "has triangles that are wound against each other";
  return {};
}

void st_RemoveIntersections(const Arguments& arguments) {
  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  {
    MhwMultiTriangle mesh(container);
    MhPDQ quality(mesh);
    if (const std::string defect = st_WhyNotClosed(quality); !defect.empty()) {
      throw Failure(arguments.input, "the mesh " + defect + "; repair it first");
    }
    if (mesh.bounds().diagonal() == 0) throw Failure(arguments.input, "the mesh has no extent");

    RunTimed(arguments.input, "cannot cut the mesh along its intersections", [&] {
      const double volume = mesh.CalcPseudoVolume();
      return quality.RemoveSelfIntersection(false, false, volume, 0, nullptr, nullptr, nullptr, {}, 0, 100);
    });
    if (const std::string defect = st_WhyNotClosed(quality); !defect.empty()) {
      throw Failure(arguments.input, "the result " + defect);
    }
  }
  SaveMesh(container, arguments.output);
}

const JobEntry kRemoveIntersections({
    .name = "remove-intersections",
    .summary = "Keeps the outer skin of a closed mesh that passes through itself; voids and loose shells go.",
    .run = st_RemoveIntersections,
});

}  // namespace
}  // namespace host
