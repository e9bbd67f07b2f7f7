#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BodyElements.h"
#include "Files.h"
#include "IgaDeviation.h"
#include "IgaLayout.h"
#include "Job.h"
#include "Requirements.h"
#include "Reverse.h"
#include "Terminal.h"
#include "TouchingEdges.h"
#include "kernel/Bodies.h"
#include "kernel/EdgeUses.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhProgress.h"
#include "nurbs/CurveCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarPdqChecker.h"

namespace host {
namespace {

/// The patch width, when none is given, as a share of the body's diagonal.
constexpr double kDefaultWidthShare = 0.0125;
/// Points along each edge when the size of the body is taken.
constexpr int kBoxSamples = 16;
/// The points of the faces, old and new, that are measured from come from a tessellation of this share of the
/// body's diagonal as its chord height.
constexpr double kDeviationChordShare = 0.002;
/// The host's own steps report as a pass does, as the steps of the library's preparation do: the operations of the
/// library that they call report on the meter too, and the bar draws only the pass's reports over the stage.
constexpr mhns::Progress kWholeStage = mhns::Progress::OfPass();
/// The share of the layout's stage that the layout takes before the cuts that spread are judged.
constexpr double kShareBeforeJoins = 0.55;

bool st_IsModelFile(const std::string& path) {
  std::string extension = path.substr(std::min(path.size(), path.rfind('.')));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".step" || extension == ".stp" || extension == ".wnf";
}

/// The diagonal of the box of points along the body's edges, which holds a body of one vertex too.
double st_Diagonal(_YX_BODY* body) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  Vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (_YX_EDGE* edge : EdgesOf(body)) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) continue;
    for (int k = 0; k <= kBoxSamples; ++k) {
      Vec3 point{};
      if (yx_gtptvc(tolerances, 0, static_cast<double>(k) / kBoxSamples, curve, point) != 0) continue;
      low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
      high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
    }
  }
  return high.x >= low.x ? Distance(low, high) : 0.0;
}

/// The largest distance between an edge and its curve in the parameters of a face that it bounds, laid onto that
/// face's surface. A reader takes the edge to lie within that distance of itself: where it takes in the vertices of a
/// short edge close by, it merges them, and the loop no longer closes.
double st_LoopGapMax(_YX_BODY* body) {
  double largest = 0;
  for (_YX_FACE* face : FacesOf(body)) largest = std::max(largest, IgaGeomUtil::LoopGapMax(face));
  return largest;
}

/// Why the joining of edges failed where a loop of a face does not close, with the words in which the joining refuses
/// the first place where it breaks off: two edges that meet at a vertex of theirs alone but bound a different number
/// of faces, since a loop takes in the one and leaves out the other. Empty where all loops close, and the cause lies
/// elsewhere.
std::string st_CauseOfOpenLoops(_YX_BODY* body) {
  const long open = mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_OPEN_LOOP);
  if (open <= 0) return {};
  std::string cause =
      std::to_string(open) + (open == 1 ? " loop of its faces does not close" : " loops of its faces do not close");
  const auto usesOf = [](_YX_EDGE* edge) {
    KernelArray<_YX_UVC*> uses;
    KernelArray<_YX_FACE*> faces;
    return yx_gtfueg(edge, uses.countOut(), uses.out(), faces.out()) == 0 ? static_cast<long>(uses.size()) : -1L;
  };
  for (_YX_VERTEX* vertex : VerticesOf(body)) {
    KernelArray<_YX_EDGE*> edges;
    if (yx_gtegvx(vertex, edges.countOut(), edges.out()) != 0 || edges.size() != 2) continue;
    if (usesOf(edges[0]) == usesOf(edges[1])) continue;
    return cause + " (Illegal topology !! edge(" + std::to_string(ElementIndex(edges[0])) + "," +
           std::to_string(ElementIndex(edges[1])) + "))";
  }
  return cause;
}

/// The stages of the job, with weights that give each about its share of the time on large bodies.
std::vector<Stages::Stage> st_StagesOf(bool fromMesh, bool toStep) {
  std::vector<Stages::Stage> stages = {{"read", 5}};
  if (fromMesh) stages.insert(stages.end(), MeshReverser::kStages.begin(), MeshReverser::kStages.end());
  stages.insert(stages.end(), {{"old_faces", 5},
                               {"join_edges", 1},
                               {"layout", 25},
                               {"check", 1},
                               {"modify", 15},
                               {"t_joints", 1},
                               {"deviation", 25},
                               {"write", 7}});
  if (toStep) stages.push_back({"read_back", 15});
  return stages;
}

void st_Iga(const Arguments& arguments) {
  CheckBodyOutput(arguments.output, true);
  yx_clrall();
  const bool fromMesh = !st_IsModelFile(arguments.input), toStep = !IsKeywordFileName(arguments.output);
  // The bar of the whole job, over the bars of its steps.
  const ProgressBar bar;
  Stages stages(st_StagesOf(fromMesh, toStep));
  std::optional<tbx::TbmTriangleSet> container;
  std::unique_ptr<MeshReverser> reverser;
  _YX_BODY* body = nullptr;
  stages.Run("read", [&] {
    if (fromMesh) {
      container = LoadMesh(arguments.input);
      reverser = std::make_unique<MeshReverser>(*container, arguments);
      return;
    }
    const long code = yx_ReadEntitiesFromWNF(arguments.input.c_str(), &body);
    // The read stops on a signal, which it answers as a failure.
    StopIfInterrupted(arguments.input);
    if (code != 0 || !body)
      throw Failure(arguments.input, "cannot be read as a model file (" + std::to_string(code) + ")");
  });

  long facesBefore = 0;
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  // What the faces were, to measure the result against: taken before the job where the body is read, since the
  // preparation keeps every face and its geometry, and within it where the body is made first.
  std::map<long, MeasuredFace> oldFaces;
  double chord = 0;
  // Free edges that the body had before, so that a body left open can be told from one that the job opened.
  long freeEdgesBefore = 0;
  // What the long steps of the job call between their parts, to stop at a signal.
  const auto poll = [&arguments] { StopIfInterrupted(arguments.input); };
  const auto takeOldFaces = [&] {
    stages.Run("old_faces", [&] {
      chord = kDeviationChordShare * st_Diagonal(body);
      oldFaces = OldFacesOf(body, chord, poll, kWholeStage);
      freeEdgesBefore = mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_FREE_EDGE);
    });
  };
  if (body) takeOldFaces();
  FourSidedLayout layout;
  const auto timed = [&stages](const char* name, const auto& step) { return stages.Run(name, step) == 0; };
  WarnWithoutFieldProgram(arguments.input);
  // A mesh that gives no body fails for the reason that the job reverse gives. The cause is read once the work is
  // done.
  std::string cause = "cannot be divided into four-sided faces";
  const std::string reverseCause = reverser ? reverser->CauseOfFailure() : std::string();
  // A body made from the mesh whose faces miss their edges is refused as the job reverse refuses it, once the pass is
  // timed: the preparation would lay new surfaces through the edges of a face that lies elsewhere, and the body would
  // pass for one of the mesh.
  std::optional<double> refusedGap;
  RunTimed(arguments.input, cause, [&] {
    if (reverser) {
      const bool made = reverser->Run(body, stages);
      reverser->PrintStageTimes();
      // A pass whose every region failed makes a body without a face, which leaves nothing to prepare.
      if (!made || !body || FacesOf(body).empty()) {
        cause = reverseCause;
        return false;
      }
      if (const double gapMax = EdgeGapMax(body); IsGapTooWide(gapMax, reverser->diagonal())) {
        refusedGap = gapMax;
        return true;
      }
    }
    if (!body || yx_SetCurrentBody(body) != 0) return false;
    // A body that no model file holds is refused before it is laid out where it is to be written as one, which would
    // fail once all the work is done; a keyword file holds it.
    if (toStep && yx_IsBodyBeyondModelFileReach(body)) {
      cause =
          "cannot be prepared as a STEP file, because its body reaches farther than ten kilometres from the origin, "
          "which no model file can hold";
      return false;
    }
    facesBefore = static_cast<long>(FacesOf(body).size());
    if (reverser) takeOldFaces();
    // Edges that wander where two faces touch are laid smooth first: their hooked ends would part the loops into sides
    // and keep the edges from being joined.
    const auto joinEdges = [body] {
      SmoothEdgesWhereFacesTouch(body);
      return IgaReplace4SidedFaceSurface::DoPreProcess();
    };
    if (!timed("join_edges", joinEdges)) {
      // A loop that does not close leaves an edge on fewer faces than the edge that it meets, and the joining stops
      // there: the body is broken, which is the cause to give.
      if (const std::string broken = st_CauseOfOpenLoops(body); !broken.empty()) cause += ": " + broken;
      return false;
    }
    record.dPatchWidth = arguments.option("--width").value_or(kDefaultWidthShare * st_Diagonal(body));
    // The cuts leave smooth vertices inside them, which the pre-processing joins again. Only then do the segment
    // counts and the lines along which faces are divided come out as the preparation will find them, by which the
    // cuts are judged.
    const auto divide = [&]() -> long {
      layout = LayOutFourSidedFaces(body, record.dPatchWidth, poll, kWholeStage.Stage(0, kShareBeforeJoins));
      if (!layout.origins.empty() || layout.rejoinedFaces + layout.undoneCuts > 0) {
        if (const long code = IgaReplace4SidedFaceSurface::DoPreProcess()) return code;
        const mhns::Progress joins = kWholeStage.Stage(kShareBeforeJoins, 1);
        if (JoinSpreadingCuts(body, record.dPatchWidth, layout, poll, joins) > 0) {
          if (const long code = IgaReplace4SidedFaceSurface::DoPreProcess()) return code;
        }
      }
      // Needles come last: the cut of one ends inside a side of the face across, whose line may run round the
      // chains of faces that the other divisions leave.
      return DivideNeedles(body, record.dPatchWidth, layout, poll) > 0 ? IgaReplace4SidedFaceSurface::DoPreProcess()
                                                                       : 0;
    };
    // A corner marked on a smooth point of a loop that runs on straight, or turns away from its face, would leave the
    // fill of its face folded there.
    const auto layOut = [&]() -> long {
      const long code = divide();
      if (code == 0) TurnMarkedCornersTowardFaces(body, poll);
      return code;
    };
    if (!timed("layout", layOut)) return false;
    record.bIncrease = true;
    record.bLeastBalanceWhereRefused = true;
    record.bProportionWhereLinesRunOn = true;
    // Last, the faces are cut where a neighbour's side ends inside one of their sides, so that every piece meets
    // its neighbours corner to corner.
    return record.dPatchWidth > 0 &&
           timed("check", [&] { return IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(body, &record); }) &&
           timed("modify", [&] { return IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(body, &record); }) &&
           timed("t_joints", [&] {
             const long code = IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(body, &record);
             if (code == IgaReplace4SidedFaceSurface::kTooManyTJointPieces) {
               cause += ": the T-joints of a face would cut it into more than " +
                        std::to_string(IgaReplace4SidedFaceSurface::kMaxTJointPieces) + " pieces";
             }
             return code;
           });
  });
  if (refusedGap) {
    Print("gap_max", *refusedGap);
    RefuseWideGap(*refusedGap, reverser->diagonal(), arguments.output);
  }

  const std::vector<_YX_FACE*> faces = FacesOf(body);
  const long bodyIndex = ElementIndex(body);
  Print("faces_before", static_cast<double>(facesBefore));
  Print("free_edges_before", static_cast<double>(freeEdgesBefore));
  Print("faces", static_cast<double>(faces.size()));
  Print("faces_four_sided", static_cast<double>(std::ranges::count_if(faces, IsFourSided)));
  Print("corners_marked", static_cast<double>(layout.markedCorners));
  Print("faces_divided", static_cast<double>(layout.dividedFaces));
  Print("faces_unbalanced", static_cast<double>(record.mapErrorFaces[bodyIndex].size()));
  Print("faces_left", static_cast<double>(record.mapFacesLeft[bodyIndex].size()));
  Print("width", record.dPatchWidth);
  Print("deviation_max", stages.Run("deviation", [&] {
    const auto pollOutput = [&arguments] { StopIfInterrupted(arguments.output); };
    return LargestDeviation(body, oldFaces, layout.origins, chord, pollOutput, kWholeStage);
  }));
  // A STEP file takes the output's place once it has been read back.
  std::optional<PendingFile> step;
  if (toStep) {
    stages.Run("write", [&] { SaveBody(body, step.emplace(arguments.output)); });
  } else {
    Print("faces_not_written",
          static_cast<double>(stages.Run("write", [&] { return SaveKeywordFile(body, arguments.output); })));
  }
  // The job reports done on a body that its steps left open or whose loops cross, as they do to slivers whose sides
  // were fitted anew, so these say what it is. The loops are looked at after the write, which may lay their uv curves
  // afresh, as the file has them.
  Print("free_edges", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_FREE_EDGE)));
  Print("loops_crossed", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_CROSSED_LOOP)));
  // Read back as a STEP file, which a keyword file is not.
  if (toStep) {
    Print("faces_invalid", static_cast<double>(stages.Run("read_back", [&] { return InvalidFacesOf(body, *step); })));
    StopIfInterrupted(arguments.output);
    step->Commit();
  }
  Print("loops_open", static_cast<double>(mhns::ZarPdqChecker::CheckErrorInBody(body, YX_CHECK_OPEN_LOOP)));
  Print("loop_gap_max", st_LoopGapMax(body));
}

const JobEntry kIga({
    .name = "iga",
    .summary =
        "Prepares a body for isogeometric analysis: its four-sided faces get bicubic surfaces whose knot spans "
        "are segments of about the patch width, with the same segment count on opposite sides and shared "
        "edges, and every other face a surface of even spans of that width; then a four-sided face is cut "
        "where the side of a neighbour ends inside one of its sides. First, edges that run on smoothly "
        "through a vertex of only those two are joined, and faces of other than four sides are made four-sided "
        "where that can be done: smooth vertices of their loops marked as corners, or the faces divided along "
        "curves through picked points (discs, rings and discs with holes, two- and three-sided faces, faces of many "
        "sides). IN is a model file (STEP) or a mesh, which is first "
        "turned into a body as the job reverse does (with its options). Prints the faces before and after "
        "and the free edges before (free_edges_before), how many faces are four-sided, the corners marked and "
        "the faces divided, those whose opposite sides could not be balanced, the four-sided faces left on "
        "their own surfaces because no new one could be made for them (such as slivers that cannot be meshed) or "
        "their loops do not lie on it, "
        "the width, how far the new surfaces stray from the old ones at most, and last the free edges of the "
        "result and the loops of its faces that cross themselves in their surface's parameters away from "
        "their corners, or beside one at which they double back (loops_crossed), which other programs may be unable "
        "to mesh, for a STEP file the faces that a "
        "program reading it takes for invalid or beside which it reads the body open (faces_invalid), the loops whose "
        "edges do not follow each other end to "
        "start (loops_open), and how far an edge strays "
        "at most from its curve in the parameters of a face that it bounds, laid onto the face's surface, "
        "or the way between two such curves of a loop that end apart (loop_gap_max), which other programs take "
        "for the edge's tolerance: the job is done also where the body comes out open, with such loops or faces or "
        "with wide gaps. A mesh whose body has an edge farther from its "
        "faces than a tenth of the mesh's diagonal fails as in the job reverse, before the preparation, once it has "
        "printed the seconds of the pass and that gap (gap_max); for a STEP file, a body that reaches farther than ten "
        "kilometres from the origin, which no model file holds, fails before its layout. The seconds of each stage "
        "come as it ends: "
        "seconds_read, those of the reverse pass for a mesh, seconds_old_faces (the faces as they were, to measure "
        "against), seconds_join_edges, seconds_layout (faces of other than four sides divided into four-sided "
        "ones), seconds_check (which faces are four-sided and how many segments each side gets), seconds_modify "
        "(the new surfaces), seconds_t_joints, then seconds (the pass for a mesh and the preparation), "
        "seconds_deviation, seconds_write "
        "and, for a STEP file, seconds_read_back (the file read back to count the invalid faces). On a terminal "
        "a bar shows how far the whole job has come. An OUT ending in .k gets an LS-DYNA keyword file "
        "instead, with a NURBS shell patch for each face, trimmed where the face is not its whole surface, "
        "and a tied contact along each edge of two patches; a face that cannot be laid onto its surface, or one with a "
        "hole outside its outer loop, gets no patch, and faces_not_written counts those. A STEP file is written whole "
        "or not at all, and takes the place "
        "of OUT only once it has been read back.",
    .input = "MODEL|MESH",
    .writesBody = true,
    .writesKeywordFile = true,
    .options = {{"--width", "W", "the patch width; by default an eightieth of the diagonal of the body"},
                {"--sharp-edges", "0|1", "for a mesh: follow sharp edges as borders of regions; 1 by default",
                 Option::kNotNegative},
                {"--stitch", "0|1", "for a mesh: stitch free edges at the end; 1 by default", Option::kNotNegative}},
    .run = st_Iga,
});

}  // namespace
}  // namespace host
