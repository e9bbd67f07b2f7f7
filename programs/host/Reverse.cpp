#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Reverse.h"

#include "BodyElements.h"
#include "Files.h"
#include "Job.h"
#include "Requirements.h"
#include "Terminal.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhException.h"
#include "mh_util/MhText.h"
#include "nurbs/Analytic.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/ZarPdqChecker.h"

namespace host {

namespace {

constexpr std::string_view kStageFile = "stages.txt";

/// The stages that a job reports, in their order, and the timing lines of the driver that make up each.
struct TimedStage {
  std::string_view name;
  std::vector<std::string_view> labels;
};
const TimedStage kTimedStages[] = {
    {"curvature",
     {"Calculate principal curvature 1 :  Calculation", "Calculate principal curvature 3 :  Calculation of parameter"}},
    {"feature_lines", {"Extract fillet"}},
    {"network_and_regions", {"Make B-rep boundary edge network"}},
    {"faces", {"Make base region surface"}},
    {"fillets", {"Make fillet surface"}},
    {"blends_and_stitching", {"Make vertex blend surface"}},
    {"uv_curves", {"Modify fillet and vertex blend 2 : st_CreateAllUVCurve"}},
};

/// The seconds since the line before and the label of each timing line: "   total[s],      step[s],   label".
std::map<std::string, double, std::less<>> st_ReadTimingLines(const std::string& path) {
  constexpr std::string_view kUnit = "[s],";
  std::map<std::string, double, std::less<>> seconds;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t first = line.find(kUnit);
    const std::size_t second = first == std::string::npos ? first : line.find(kUnit, first + kUnit.size());
    if (second == std::string::npos) continue;
    std::size_t from = first + kUnit.size();
    while (from < second && line[from] == ' ') ++from;
    double value = 0;
    if (std::from_chars(line.data() + from, line.data() + second, value).ec != std::errc()) continue;
    std::size_t label = second + kUnit.size();
    while (label < line.size() && line[label] == ' ') ++label;
    std::string_view text(line.data() + label, line.size() - label);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    seconds[std::string(text)] += value;
  }
  return seconds;
}

/// How far to move a mesh towards the origin, along each axis where the far side of its box lies at least eight times
/// as far from the origin as the box is wide: to its centre, rounded to the spacing of single-precision numbers at
/// that far side. The box then lies wholly to one side of the origin, and every point moves exactly. The points are
/// held in single precision, and so are those that the pass adds, so what it makes of a mesh far from the origin would
/// otherwise depend on where the part lies: there they round eight and more times as coarsely as the part's own size
/// asks. A mesh nearer the origin stays where it is.
Vec3 st_ShiftTowardsOrigin(const Box3& box) {
  constexpr double kFarInWidths = 8;
  if (box.empty()) return {};
  Vec3 shift{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double low = box.min[axis], high = box.max[axis];
    const float farthest = static_cast<float>(std::max(std::abs(low), std::abs(high)));
    if (!(std::isfinite(farthest) && farthest > 0 && farthest >= kFarInWidths * (high - low))) continue;
    const double spacing = std::ldexp(1.0, std::ilogb(farthest) - std::numeric_limits<float>::digits + 1);
    shift[axis] = spacing * std::round(0.5 * (low + high) / spacing);
  }
  return shift;
}

}  // namespace

MeshReverser::Placement::Placement(MhwMultiTriangle& mesh)
    : m_mesh(mesh), m_shift(st_ShiftTowardsOrigin(mesh.bounds())) {
  if (m_shift == Vec3{}) return;
  // Their normals stay as they are: a move turns none.
  for (const MhwVertexP vertex : m_mesh.vertices()) vertex.SetPoint(vertex.point() - m_shift, true, true);
}

void MeshReverser::Placement::Restore() {
  if (m_shift == Vec3{}) return;
  for (const MhwVertexP vertex : m_mesh.vertices()) vertex.SetPoint(vertex.point() + m_shift, true, true);
  m_shift = {};
}

MeshReverser::MeshReverser(tbx::TbmTriangleSet& container, const Arguments& arguments)
    : m_container(container), m_mesh(container), m_partition(m_mesh), m_placement(m_mesh) {
  if (!(m_mesh.CalcAverageEdgeLength() > 0)) throw Failure(arguments.input, "the mesh has no extent");
  MhwReverseSettings settings;
  settings.m_bExtractSharpEdge = arguments.option("--sharp-edges").value_or(1) != 0;
  const std::string timingFile = m_scratch.Open() ? (m_scratch.GetDirectoryPath() / kStageFile).str() : std::string();
  m_reverse = std::make_unique<MhwReverse>(timingFile, std::string(), std::string(), settings, m_partition);
  MhwReverseInternalSettings options = m_reverse->GetInternalSettings();
  options.SetBoolOption(MhwReverseInternalSettings::STITCH_EDGE_AT_LAST, arguments.option("--stitch").value_or(1) != 0);
  m_reverse->SetInternalSettings(options);
}

MeshReverser::~MeshReverser() = default;

void MeshReverser::PrintStageTimes() const {
  if (m_scratch.GetDirectoryPath().str().empty()) return;
  const auto seconds = st_ReadTimingLines((m_scratch.GetDirectoryPath() / kStageFile).str());
  for (const TimedStage& stage : kTimedStages) {
    double sum = 0;
    for (const std::string_view label : stage.labels) {
      if (const auto found = seconds.find(label); found != seconds.end()) sum += found->second;
    }
    Print("seconds_" + std::string(stage.name), sum);
  }
}

bool MeshReverser::Run(_YX_BODY*& body, Stages& stages) {
  double threshold = 0, shift = 0, step = 0, minRadius = 0, maxRadius = 0;
  unsigned long valueSlot = mhns::kNoSlot;
  std::set<long> starts;
  const bool curved = stages.RunUntimed(kStages[0].name, [&] {
    return m_reverse->CalcCurvature(m_curvature, m_areaType, threshold, valueSlot, starts, shift, step, minRadius,
                                    maxRadius, false);
  });
  // The curvature values come in a slot of their own, which this job does not read.
  mhns::VertexWorkDataManager<float>(m_container, valueSlot).Detach();
  const bool made = curved && stages.RunUntimed(kStages[1].name, [&] {
    return m_reverse->Execute(threshold, m_curvature, m_areaType, 0.0, 0, starts, shift, step, body, false, false);
  });
  const Vec3 moved = m_placement.shift();
  if (moved == Vec3{}) return made;
  m_placement.Restore();
  return made && (!body || yx_MoveBody(body, moved) == 0);
}

std::string MeshReverser::CauseOfFailure() const {
  std::string cause = "cannot be turned into a body";
  long complex = 0;
  for (const auto edge : m_container.Edges()) complex += m_container.TrianglesOfEdge(edge).size() > 2 ? 1 : 0;
  if (complex > 0)
    cause += "; " + std::to_string(complex) + " of its edges have more than two triangles, which the job repair mends";
  return cause;
}

namespace {

/// The loops of faces in their parameters, prepared once for each face as it is asked for, and freed with the holder.
class st_Outlines {
 public:
  explicit st_Outlines(const double* tolerances) : m_tolerances(tolerances) {}
  st_Outlines(const st_Outlines&) = delete;
  st_Outlines& operator=(const st_Outlines&) = delete;
  ~st_Outlines() {
    for (auto& [face, outline] : m_outlines) outline.first.Free();
  }

  /// Null where the loops cannot be laid out.
  const ZarGeomUtil::FacePolyData* Of(_YX_FACE* face) {
    auto [found, made] = m_outlines.try_emplace(face);
    if (made) found->second.second = found->second.first.Prepare(m_tolerances, face) == 0;
    return found->second.second ? &found->second.first : nullptr;
  }

 private:
  const double* m_tolerances;
  std::map<_YX_FACE*, std::pair<ZarGeomUtil::FacePolyData, bool>, HandleLess> m_outlines;
};

}  // namespace

double EdgeGapMax(_YX_BODY* body) {
  // Where two faces share an edge, the edge lies on both faces; its distance from either is half a gap at most. It is
  // measured against each face where the face lies, since a surface may pass nearer the edge elsewhere, as where it
  // folds, and against the whole surface only where the face's border has no curve in its parameters.
  double tol[kKernelTolerances.size()];
  yx_GetTol(tol);
  st_Outlines outlines(tol);
  double largest = 0;
  for (_YX_EDGE* edge : EdgesOf(body)) {
    KernelArray<_YX_FACE*> users;
    if (yx_GetEdgeAllFace(edge, users.countOut(), users.out()) != 0) continue;
    if (users.size() < 2) continue;
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) continue;
    double gap = 0;
    for (_YX_FACE* face : users) {
      double distance = 0;
      if (const ZarGeomUtil::FacePolyData* outline = outlines.Of(face);
          outline && ZarGeomUtil::CalcEdgeGapToFace(tol, edge, face, *outline, &distance) == 0) {
        gap += distance;
        continue;
      }
      _nf_surf* surface = nullptr;
      int exceeds = 0;
      double t = 0;
      if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) continue;
      if (gm_CheckCurveSurfMaxGap2(tol, 0.0, curve, surface, &exceeds, &distance, &t) == 0) gap += distance;
    }
    largest = std::max(largest, gap);
  }
  return largest;
}

bool IsGapTooWide(double gapMax, double diagonal) {
  // Sound bodies of the corpus parts come within a few thousandths of the diagonal, the open holed part within 0.065;
  // a face whose surface was laid elsewhere, as a fillet through a section placed across the part, missed its edges by
  // a quarter of the part and more.
  constexpr double kWidestGapShare = 0.1;
  return gapMax > kWidestGapShare * diagonal;
}

void RefuseWideGap(double gapMax, double diagonal, const std::string& output) {
  if (!IsGapTooWide(gapMax, diagonal)) return;
  throw Failure(output, mhns::Format("not written, because an edge of the result lies %.6g from the faces that it "
                                     "bounds, %.0f %% of the mesh's diagonal",
                                     gapMax, 100 * gapMax / diagonal));
}

long InvalidFacesOf(_YX_BODY* body, const PendingFile& file) {
  try {
    return mhns::ZarPdqChecker::CheckInvalidFacesOfSavedBody(body, file.path());
  } catch (const MhException&) {
    StopIfInterrupted(file.output());
    throw;
  }
}

namespace {

/// The faces of the body by what they stand for, and how well neighbours meet.
struct BodyFigures {
  long plane = 0, cylinder = 0, cone = 0, sphere = 0, freeform = 0, fillet = 0, blend = 0;
  long faces = 0;
  double gapMax = 0;
};

BodyFigures st_FiguresOf(_YX_BODY* body, const MhwReverseData& model) {
  BodyFigures figures;
  std::set<_YX_FACE*> fillets, blends;
  for (const MhwFillet& fillet : model.GetFilletArray())
    if (!fillet.IsDeleted()) fillets.insert(fillet.GetZarFaceArray().begin(), fillet.GetZarFaceArray().end());
  for (const auto& [id, blend] : model.GetVertexBlendMap())
    if (!blend.IsDeleted()) blends.insert(blend.GetZarFaceArray().begin(), blend.GetZarFaceArray().end());

  for (_YX_FACE* face : FacesOf(body)) {
    ++figures.faces;
    if (fillets.contains(face)) {
      ++figures.fillet;
      continue;
    }
    if (blends.contains(face)) {
      ++figures.blend;
      continue;
    }
    _nf_surf* surface = nullptr;
    int type = nurbs::kFreeForm;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) yc_GetNbfType(surface, &type);
    switch (type) {
      case nurbs::kPlane: ++figures.plane; break;
      case nurbs::kCylinder: ++figures.cylinder; break;
      case nurbs::kCone: ++figures.cone; break;
      case nurbs::kSphere: ++figures.sphere; break;
      default: ++figures.freeform; break;
    }
  }
  figures.gapMax = EdgeGapMax(body);
  return figures;
}

void st_Reverse(const Arguments& arguments) {
  tbx::TbmTriangleSet container = LoadMesh(arguments.input);
  MeshReverser reverser(container, arguments);
  WarnWithoutFieldProgram(arguments.input);
  _YX_BODY* body = nullptr;
  Stages stages({MeshReverser::kStages.begin(), MeshReverser::kStages.end()});
  RunTimed(arguments.input, reverser.CauseOfFailure(), [&] { return reverser.Run(body, stages); });
  reverser.PrintStageTimes();

  const MhwReverse& reverse = reverser.reverse();
  const MhwReverseData& model = reverse.GetReverseData();
  long failed = 0;
  for (const MhwBaseRegion& region : model.GetBaseRegionArray())
    if (region.GetZarFaceArray().empty()) ++failed;
  const BodyFigures figures = st_FiguresOf(body, model);
  Print("faces", static_cast<double>(figures.faces));
  Print("faces_plane", static_cast<double>(figures.plane));
  Print("faces_cylinder", static_cast<double>(figures.cylinder));
  Print("faces_cone", static_cast<double>(figures.cone));
  Print("faces_sphere", static_cast<double>(figures.sphere));
  Print("faces_freeform", static_cast<double>(figures.freeform));
  Print("faces_fillet", static_cast<double>(figures.fillet));
  Print("faces_blend", static_cast<double>(figures.blend));
  Print("regions_lost", reverse.GetInternalLog().GetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM));
  Print("regions_failed", static_cast<double>(failed));
  // Counted as the preparation for analysis counts them, by the checker: an edge that no face uses, which the file
  // leaves out, bounds nothing, and a pole's degenerate edge is no border.
  Print("free_edges", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_FREE_EDGE)));
  Print("gap_max", figures.gapMax);
  RefuseWideGap(figures.gapMax, reverser.diagonal(), arguments.output);
  PendingFile step(arguments.output);
  SaveBody(body, step);
  // A loop that crosses itself in its surface's parameters is one that other programs may not be able to mesh. The
  // writer may lay the uv curves afresh to a finer tolerance, so they are looked at after it, as the file has them.
  Print("loops_crossed", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_CROSSED_LOOP)));
  // A reader mends some crossed loops as it reads, and may find other faces invalid, pieces of faces that it split
  // among them: what it takes for invalid is counted on the body read back, and only then does the file take the
  // output's place.
  Print("faces_invalid", static_cast<double>(InvalidFacesOf(body, step)));
  StopIfInterrupted(arguments.output);
  step.Commit();
  // A reader may put such a loop in order, but its face and the face across an edge that it runs the wrong way then
  // disagree on which side is outside, and the shell is not sound.
  Print("loops_open", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_OPEN_LOOP)));
}

const JobEntry kReverse({
    .name = "reverse",
    .summary =
        "Turns a closed mesh of a part, as a scanner gives it, into a body of planes, cylinders, cones, "
        "spheres, free-form faces, fillets and corner blends, written as STEP. Sharp edges are followed, and "
        "at the end the free edges of neighbouring faces are stitched within half a mean edge length; the "
        "body is not healed further (the kernel has no healing). Prints the seconds of each stage (seconds_curvature, "
        "seconds_feature_lines, seconds_network_and_regions, seconds_faces, seconds_fillets, "
        "seconds_blends_and_stitching, seconds_uv_curves), the faces by kind, the regions lost and those that "
        "got no face, the free edges left, the largest gap along a shared edge, and the loops of faces that cross "
        "themselves in their surface's parameters away from their corners, or beside one at which they double back "
        "(loops_crossed), which other programs may "
        "be unable to mesh, and the faces that a program reading the file takes for invalid once it has mended "
        "what readers mend, or beside which it reads the body open where the body is closed (faces_invalid), and the "
        "loops whose edges do not follow each other end to start "
        "(loops_open). Such a body is written all the same. A body with an edge farther from its "
        "faces than a tenth of the "
        "mesh's diagonal is not "
        "written, and the job fails, as it does for a body that reaches farther than ten kilometres from the origin, "
        "which no model file holds.",
    .input = "MESH",
    .writesBody = true,
    .options = {{"--sharp-edges", "0|1", "follow sharp edges as borders of regions; 1 by default",
                 Option::kNotNegative},
                {"--stitch", "0|1", "stitch free edges at the end; 1 by default", Option::kNotNegative}},
    .run = st_Reverse,
});

}  // namespace
}  // namespace host
