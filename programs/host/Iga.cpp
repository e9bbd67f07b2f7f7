#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "IgaLayout.h"
#include "Job.h"
#include "Reverse.h"
#include "Terminal.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tessellation.h"
#include "kernel/Tolerance.h"
#include "nurbs/Basis.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarGeomUtil.h"

namespace host {
namespace {

/// The patch width, when none is given, as a share of the body's diagonal.
constexpr double kDefaultWidthShare = 0.0125;
/// Points along each edge when the size of the body is taken.
constexpr int kBoxSamples = 16;
/// Samples along each parameter of a surface when its deviation is measured.
constexpr int kDeviationSamples = 12;
/// The points of the old faces that the new surfaces are measured from come from a tessellation of this turn in
/// degrees, and of this share of the body's diagonal as its chord height.
constexpr double kDeviationDegrees = 20.0, kDeviationChordShare = 0.002;

bool st_IsModelFile(const std::string& path) {
  std::string extension = path.substr(std::min(path.size(), path.rfind('.')));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".step" || extension == ".stp" || extension == ".wnf";
}

template <class T>
std::vector<T*> st_All(_YX_BODY* body, long kind) {
  KernelArray<void*> elements;
  yx_GetAllElement(body, kind, elements.countOut(), elements.out());
  std::vector<T*> all;
  for (void* element : elements) all.push_back(static_cast<T*>(element));
  return all;
}

/// The diagonal of the box of points along the body's edges, which holds a body of one vertex too.
double st_Diagonal(_YX_BODY* body) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  Vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (_YX_EDGE* edge : st_All<_YX_EDGE>(body, YX_ALL_EDGE)) {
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

bool st_IsFourSided(_YX_FACE* face) {
  _YX_LOOP* loop = nullptr;
  std::vector<ZarEdgeSequence> sides;
  return yx_GetFaceFirstLoop(face, &loop) == 0 && loop && ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides) == 0 &&
         sides.size() == 4;
}

/// A face as it was: a copy of its surface and points of the face itself, to measure the new surface against.
struct OldFace {
  tbx::TbmAutoNfSurfPtr surface;
  std::vector<Vec3> points;
};

/// The faces as they are, by face index; their points those of a tessellation with the given chord height.
std::map<long, OldFace> st_OldFacesOf(_YX_BODY* body, double chord) {
  const std::vector<_YX_FACE*> faces = st_All<_YX_FACE>(body, YX_ALL_FACE);
  std::vector<long> pointCounts, triangleCounts;
  std::vector<std::vector<ov_TzTessPoint>> points;
  std::vector<std::vector<ov_TzTessVec>> normals;
  std::vector<std::vector<ov_TzTessUVPnt>> parameters;
  std::vector<std::vector<ov_TzTessPolygon>> triangles;
  const bool tessellated = ZarGeomUtil::TessellateFaces(chord, kDeviationDegrees, faces, pointCounts, points, normals,
                                                        parameters, triangleCounts, triangles) &&
                           points.size() == faces.size();
  std::map<long, OldFace> old;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    long index = -1;
    _nf_surf* surface = nullptr;
    if (yx_getidx(faces[k], &index) != 0 || yx_GetFaceSurfGeometryPtr(faces[k], &surface) != 0 || !surface) continue;
    nfCpyNbf(surface, old[index].surface.Out());
    if (!tessellated) continue;
    for (const ov_TzTessPoint& point : points[k]) old[index].points.push_back({point.x, point.y, point.z});
  }
  return old;
}

/// How far the new surface of any face and the old face come from each other, both ways: from a grid of the new
/// surface to the old one, and from points of the old face to the new surface, which would miss a new surface that
/// covers only part of the face.
/// @param origins the face that each piece cut before the layout came from. Pieces cut at a T-joint are in neither
///        map: where such a cut fell on a knot that splits the surface, each piece has its part of the surface, so a
///        point of an old face that none of its own pieces comes near is measured to these pieces as well.
/// @param file what a signal that stops the measurement names.
double st_LargestDeviation(_YX_BODY* body, const std::map<long, OldFace>& old, const std::map<long, long>& origins,
                           const std::string& file) {
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  const auto distanceTo = [](const _nf_surf* onto, const Vec3& point) {
    Vec3 foot{};
    double u = 0.5, v = 0.5, distance = 0;
    return nfSfPrp0(onto, point, foot, &u, &v, &distance) <= 0 ? distance : HUGE_VAL;
  };
  double largest = 0;
  std::map<long, std::vector<const _nf_surf*>> piecesOf;
  // Each with the box of its control points, which holds it: a point is measured only to those whose box comes nearer
  // than the nearest surface so far, since there are as many of them as the T-joints cut.
  std::vector<std::pair<const _nf_surf*, Box3>> unplaced;
  for (_YX_FACE* face : st_All<_YX_FACE>(body, YX_ALL_FACE)) {
    StopIfInterrupted(file);
    long index = -1;
    _nf_surf* surface = nullptr;
    if (yx_getidx(face, &index) != 0 || yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) continue;
    const auto origin = origins.find(index);
    const long oldIndex = origin == origins.end() ? index : origin->second;
    const auto before = old.find(oldIndex);
    if (before == old.end()) unplaced.emplace_back(surface, nurbs::BoxOf(surface->controlPoints()));
    if (before == old.end() || !before->second.surface) continue;
    piecesOf[oldIndex].push_back(surface);
    for (int i = 0; i <= kDeviationSamples; ++i) {
      for (int j = 0; j <= kDeviationSamples; ++j) {
        Vec3 point{};
        const double s = static_cast<double>(i) / kDeviationSamples, t = static_cast<double>(j) / kDeviationSamples;
        if (yx_sfvect(tolerances, 0, s, t, surface, point) == 0)
          largest = std::max(largest, distanceTo(before->second.surface.Get(), point));
      }
    }
  }
  // Each point of an old face to the nearest of the surfaces of its pieces.
  for (const auto& [oldIndex, surfaces] : piecesOf) {
    StopIfInterrupted(file);
    for (const Vec3& point : old.at(oldIndex).points) {
      double nearest = HUGE_VAL;
      for (const _nf_surf* surface : surfaces) nearest = std::min(nearest, distanceTo(surface, point));
      if (nearest > tolerances[0]) {
        for (const auto& [surface, box] : unplaced) {
          if (box.SquaredDistanceTo(point) < nearest * nearest) nearest = std::min(nearest, distanceTo(surface, point));
        }
      }
      if (nearest < HUGE_VAL) largest = std::max(largest, nearest);
    }
  }
  return largest;
}

void st_Iga(const Arguments& arguments) {
  CheckBodyOutput(arguments.output, true);
  yx_clrall();
  std::optional<tbx::TbmTriangleSet> container;
  std::unique_ptr<MeshReverser> reverser;
  _YX_BODY* body = nullptr;
  if (st_IsModelFile(arguments.input)) {
    if (const long code = yx_ReadEntitiesFromWNF(arguments.input.c_str(), &body); code != 0 || !body)
      throw Failure(arguments.input, "cannot be read as a model file (" + std::to_string(code) + ")");
  } else {
    container = LoadMesh(arguments.input);
    reverser = std::make_unique<MeshReverser>(*container, arguments);
  }

  long facesBefore = 0;
  IgaReplace4SidedFaceSurface::EDGE_NUM_SEG record;
  // What the faces were, to measure the result against: taken before the job where the body is read, since the
  // preparation keeps every face and its geometry, and within it where the body is made first.
  std::map<long, OldFace> oldFaces;
  const auto takeOldFaces = [&] { oldFaces = st_OldFacesOf(body, kDeviationChordShare * st_Diagonal(body)); };
  if (body) takeOldFaces();
  FourSidedLayout layout;
  // The seconds of each step of the preparation, in its order.
  std::vector<std::pair<std::string, double>> steps;
  const auto timed = [&steps](const char* name, const auto& step) {
    const auto start = std::chrono::steady_clock::now();
    const long code = step();
    steps.emplace_back(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return code == 0;
  };
  RunTimed(arguments.input, "cannot be divided into four-sided faces", [&] {
    if (reverser && !reverser->Run(body)) return false;
    if (!body || yx_SetCurrentBody(body) != 0) return false;
    facesBefore = static_cast<long>(st_All<_YX_FACE>(body, YX_ALL_FACE).size());
    if (reverser) takeOldFaces();
    if (!timed("join_edges", [] { return IgaReplace4SidedFaceSurface::DoPreProcess(); })) return false;
    record.dPatchWidth = arguments.option("--width").value_or(kDefaultWidthShare * st_Diagonal(body));
    // The cuts leave smooth vertices inside them, which the pre-processing joins again.
    const auto layOut = [&]() -> long {
      layout = LayOutFourSidedFaces(body, record.dPatchWidth);
      return layout.dividedFaces + layout.rejoinedFaces + layout.undoneCuts > 0
                 ? IgaReplace4SidedFaceSurface::DoPreProcess()
                 : 0;
    };
    if (!timed("layout", layOut)) return false;
    record.bIncrease = true;
    // Last, the faces are cut where a neighbour's side ends inside one of their sides, so that every piece meets
    // its neighbours corner to corner.
    return record.dPatchWidth > 0 &&
           timed("check", [&] { return IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(body, &record); }) &&
           timed("modify", [&] { return IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(body, &record); }) &&
           timed("t_joints", [&] { return IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(body, &record); });
  });
  if (reverser) reverser->PrintStageTimes();
  for (const auto& [name, seconds] : steps) Print("seconds_" + name, seconds);

  const std::vector<_YX_FACE*> faces = st_All<_YX_FACE>(body, YX_ALL_FACE);
  long body_index = -1;
  yx_getidx(body, &body_index);
  Print("faces_before", static_cast<double>(facesBefore));
  Print("faces", static_cast<double>(faces.size()));
  Print("faces_four_sided", static_cast<double>(std::ranges::count_if(faces, st_IsFourSided)));
  Print("corners_marked", static_cast<double>(layout.markedCorners));
  Print("faces_divided", static_cast<double>(layout.dividedFaces));
  Print("faces_unbalanced", static_cast<double>(record.mapErrorFaces[body_index].size()));
  Print("width", record.dPatchWidth);
  Print("deviation_max", st_LargestDeviation(body, oldFaces, layout.origins, arguments.output));
  if (IsKeywordFileName(arguments.output)) {
    SaveKeywordFile(body, arguments.output);
  } else {
    SaveBody(body, arguments.output);
  }
}

const JobEntry kIga({
    .name = "iga",
    .summary = "Prepares a body for isogeometric analysis: its four-sided faces get bicubic surfaces whose knot spans "
               "are segments of about the patch width, with the same segment count on opposite sides and shared "
               "edges, and every other face a surface of even spans of that width; then a four-sided face is cut "
               "where the side of a neighbour ends inside one of its sides. First, edges that run on smoothly "
               "through a vertex of only those two are joined, and faces of other than four sides are made four-sided "
               "where that can be done: smooth vertices of their loops marked as corners, or the faces divided along "
               "curves through picked points (discs, rings and discs with holes, three-sided faces, faces of many "
               "sides). IN is a model file (STEP) or a mesh, which is first "
               "turned into a body as the job reverse does (with its options). Prints the faces before and after, "
               "how many are four-sided, the corners marked and the faces divided, those whose opposite sides could "
               "not be balanced, the width, and how far the new surfaces stray from the old ones at most. Before them "
               "come the seconds of each stage: those of the reverse pass for a mesh, then seconds_join_edges, "
               "seconds_layout (faces of other than four sides divided into four-sided ones), seconds_check (which "
               "faces are four-sided and how many segments each side gets), seconds_modify (the new surfaces) and "
               "seconds_t_joints. An OUT ending in .k gets an LS-DYNA keyword file "
               "instead, with a NURBS shell patch for each face, trimmed where the face is not its whole surface, "
               "and a tied contact along each edge of two patches.",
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
