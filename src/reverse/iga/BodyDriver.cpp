// The four-sided faces of a body given matching segment counts, edge curves and surfaces.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Fit.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga/FourSidedSteps.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");
constexpr const char* kModify = "IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody";
constexpr const char* kReplace = "IgaReplace4SidedFaceSurface::ReplaceFaceSurface";
constexpr long kCancelled = -1;
/// The fits and the divisions move the meter from 0 to 100 % as they go through the faces, as a pass: the meshing and
/// fitting of a face report on their own. The check reports nothing: it takes a fraction of a second, and a host may
/// call it to measure a layout within a step of its own.
constexpr mhns::Progress kProgress = mhns::Progress::OfPass();
/// The shares of the meter that the steps of `Modify4SidedFaceInBody` take, about those of their time on a scanned
/// part: the edge curves, then the fits of the four-sided faces, then the other faces.
constexpr double kEdgeCurvesEnd = 0.05, kFitsEnd = 0.98;

/// The model's tolerances over the defaults.
bool st_Tolerances(double* tolerances) {
  tolerances[0] = 1e-5;
  tolerances[1] = 1e-12;
  tolerances[2] = 0.005;
  return yx_GetTol(tolerances) == 0;
}

/// The folder of one face's output under the debug directory, made if need be; empty when there is to be none.
std::string st_FaceDumpFolder(const IgaReplace4SidedFaceSurface::EDGE_NUM_SEG& record, long faceIndex) {
  if (record.lDebugLevel <= 1 || record.strDebugDir.empty()) return {};
  std::string folder = record.strDebugDir + "/face_" + std::to_string(faceIndex);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return error ? std::string() : folder;
}

/// How far the face's edges stray at most from their curves on its surface; infinite where they cannot be laid onto it.
double st_CurveGap(_YX_FACE* face) {
  return yx_stfcpu(face) == 0 ? IgaGeomUtil::CurveGapMax(face) : std::numeric_limits<double>::infinity();
}

/// The widest gap between elements that meet, of the model.
double st_ModelGap() {
  double gap = 0;
  MH_CHECKED(yx_GetTolByIndex, YX_MODEL_TOL_GAP, &gap);
  return gap;
}

/// Gives the face its old surface back.
void st_Restore(_YX_FACE* face, const _nf_surf* old) {
  _YX_TSUR* tsur = nullptr;
  MH_CHECKED(yx_GetFaceTSur, face, &tsur);
  MH_CHECKED(yx_UpdateTSurGeometry, tsur, old);
}

/// A copy of the face's surface.
tbx::TbmAutoNfSurfPtr st_SurfaceOf(_YX_FACE* face) {
  _nf_surf* existing = nullptr;
  tbx::TbmAutoNfSurfPtr copy;
  MH_CHECKED(yx_GetFaceSurfGeometryPtr, face, &existing);
  MH_CHECKED(nfCpyNbf, existing, copy.Out());
  return copy;
}

/// Whether the face keeps the new surface that `IgaReplace4SidedFaceSurface::ReplaceFaceSurface` answered `code` for,
/// with its old one, `old`, given back where its loops do not lie on the new one; false, with a warning, when it keeps
/// its old surface.
bool st_KeepingLoops(long code, _YX_FACE* face, const _nf_surf* old) {
  if (code) {
    kLog.Clear(mhns::MH_LOG_WARNING, kModify, code, "IgaReplace4SidedFaceSurface::ReplaceFaceSurface");
    return false;
  }
  if (st_CurveGap(face) <= st_ModelGap()) return true;
  st_Restore(face, old);
  kLog.Warning("The loops of a face do not lie on its new surface; it keeps its old one");
  return false;
}

/// Gives the face a new surface, unless its loops cannot then be laid onto it with every edge within the model's gap
/// of its curve: a hole that lies outside the outer loop, as a division of a scanned wall can leave one, is beyond a
/// surface made over the outer loop alone, and its feet run to a corner. The face then gets its old surface back.
/// False, with a warning, when the face keeps its old surface.
bool st_ReplaceKeepingLoops(const double* tolerances, const IgaReplace4SidedFaceSurface::EDGE_NUM_SEG& record,
                            _YX_FACE* face, std::map<long, long>& numSeg,
                            std::map<long, std::vector<long>>& insertPoints, const std::string& directory) {
  const tbx::TbmAutoNfSurfPtr old = st_SurfaceOf(face);
  const long code = IgaReplace4SidedFaceSurface::ReplaceFaceSurface(
      tolerances, record.dFairingWeight, face, numSeg, insertPoints, record.lDebugLevel, directory.c_str());
  return st_KeepingLoops(code, face, old.Get());
}

/// How near its edges the surface of a face laid out in patches is bent, as a share of the point tolerance: a reader of
/// the keyword file takes the border of the face's trimmed patch where its curves in the parameters lie on the
/// surface, and the patches beside it end on the edges themselves. On the knots of the width the bending keeps a few
/// thousandths of the gap, which its smoothness holds back.
constexpr double kLoopFitShareOfPoint = 0.01;

/// Bends the surface of a face laid out in patches onto its edges, where they stray from it farther than it is bent
/// to: on a scanned body the old surface was fitted to the scan and the edges to the faces on either side, which the
/// four-sided faces beside it are then laid through, so that the border of its patch would part from theirs by as much
/// as the model's gap. The bending keeps the knots of the width and stays near the surface away from the edges. The
/// face keeps the surface that it had where its loops do not come nearer, or the surface cannot be bent, and where
/// they lie farther from it than the model's gap: a surface bent so far moves off the face that it is laid on, by
/// more than twice as far on a noisy scan, and still misses them.
void st_BendOntoLoops(const double* tolerances, _YX_FACE* face, double gap) {
  const double tolerance = kLoopFitShareOfPoint * tolerances[YX_TOL_POINT];
  if (!(gap > tolerance) || !(gap <= st_ModelGap())) return;
  KernelArray<_YX_EDGE*> edges;
  if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) return;
  std::vector<nurbs::Curve> curves;
  for (_YX_EDGE* edge : edges) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) return;
    curves.push_back(*curve);
  }
  const tbx::TbmAutoNfSurfPtr laidOut = st_SurfaceOf(face);
  // Each round of the bending solves for the whole net, which on a large face takes a while: a cancel stops it, and
  // the face keeps the surface that it was laid out on.
  const nurbs::FitLimits limits{.controlPoints = static_cast<int>(laidOut->controlPoints().size()),
                                .stopWanted = [] { return mhns::Cancelled(); }};
  try {
    const nurbs::SurfaceFit bent = nurbs::Deform(*laidOut, {.curves = curves, .curveTolerance = tolerance}, limits);
    if (!(bent.gapAfter < bent.gapBefore)) return;
    st_Restore(face, &bent.surface);
  } catch (const nurbs::Error&) {
    return;
  } catch (const nurbs::Stopped&) {
    return;
  }
  if (st_CurveGap(face) <= gap) return;
  st_Restore(face, laidOut.Get());
  // Its curves in the parameters were laid onto the bent surface.
  yx_stfcpu(face);
}

/// Lays out a face of other than four sides in patches of the width, unless its loops then lie farther from the
/// surface than the model's gap and than from the old one: the surface in even spans passes through the old one at
/// their ends only, and where the old one bends within a span, as the cap of a scanned capsule does, it cuts across
/// there and misses the loop. The face then gets its old surface back, with a warning. A surface in patches is bent
/// onto the face's edges.
long st_LayOutInPatches(const double* tolerances, _YX_FACE* face, double width) {
  const tbx::TbmAutoNfSurfPtr old = st_SurfaceOf(face);
  const double oldGap = st_CurveGap(face);
  if (const long code = IgaGeomUtil::ModifyFaceSurfacePatchWidth(tolerances, face, width)) return code;
  const double gap = st_CurveGap(face);
  if (gap <= st_ModelGap() || gap <= oldGap) {
    st_BendOntoLoops(tolerances, face, gap);
    return 0;
  }
  st_Restore(face, old.Get());
  kLog.Warning("The loops of a face do not lie on its surface in patches; it keeps its old one");
  return 0;
}

/// What `st_DivideFaceAtMultipleKnots` returns, with the face as it was, where the lines would cut it into more
/// pieces than `IgaReplace4SidedFaceSurface::kMaxTJointPieces`. It is a code of its own: the 2 of a failed read of
/// the knots in u, which the division of a body passes over, must not stop the job for too many pieces.
constexpr long kTooManyPieces = 5;

/// Divides a face along the parameter lines of its surface's inner knots of multiplicity above 1.
long st_DivideFaceAtMultipleKnots(const double* tolerances, _YX_FACE* face) {
  _nf_surf* surface = nullptr;
  if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0 || !surface) return 1;
  std::vector<double> lines[2];
  for (int direction = 0; direction < 2; ++direction) {
    long count = 0;
    KernelArray<double> knots;
    KernelArray<int> multiplicities;
    if (gm_GetNbfKnots2(tolerances[1], surface, direction, &count, knots.out(), multiplicities.out()) != 0)
      return 2 + direction;
    // The first and the last distinct knot bound the surface.
    for (long k = 1; k + 1 < count; ++k)
      if (multiplicities[k] > 1) lines[direction].push_back(knots[k]);
  }
  if (lines[0].empty() && lines[1].empty()) return 0;
  if ((lines[0].size() + 1) * (lines[1].size() + 1) > IgaReplace4SidedFaceSurface::kMaxTJointPieces)
    return kTooManyPieces;
  KernelArray<_YX_FACE*> pieces;
  if (yx_BreakFace2(face, static_cast<long>(lines[0].size()), lines[0].empty() ? nullptr : lines[0].data(),
                    static_cast<long>(lines[1].size()), lines[1].empty() ? nullptr : lines[1].data(), pieces.countOut(),
                    pieces.out()) != 0)
    return 4;
  return 0;
}

/// The segments of all edges of the map.
long st_Total(const std::map<long, long>& numSeg) {
  long total = 0;
  for (const auto& [edge, count] : numSeg) total += count;
  return total;
}

/// Whether the division at T-joints would refuse one of the faces for its pieces, as the breaks of their sides spread
/// with these counts. Most counts leave each face too few segments for that, and the breaks are not spread then.
bool st_DivisionRefused(const std::vector<_YX_FACE*>& faces, const std::map<long, long>& numSeg,
                        IgaReplace4SidedFaceSurface::FaceSides& sides) {
  std::map<long, long> counts = numSeg;
  const auto bound = [&](_YX_FACE* face) {
    const std::vector<ZarEdgeSequence>* const split = sides.Of(face);
    if (!split || split->size() != 4) return 0.0;
    double product = 1;
    for (const ZarEdgeSequence* side : {&(*split)[0], &(*split)[1]}) {
      long total = 0;
      for (const ZarEdgeDir& directed : *side) total += counts[ElementIndex(directed.GetEdge())];
      product *= static_cast<double>(total);
    }
    return product;
  };
  const auto refused = [](double pieces) {
    return pieces > static_cast<double>(IgaReplace4SidedFaceSurface::kMaxTJointPieces);
  };
  // The breaks of a face's sides are sorted to count them only where their count with repeats would refuse it.
  const auto refusedAtBreaks = [&](_YX_FACE* face, const std::map<long, std::vector<long>>& insertPoints) {
    return refused(IgaReplace4SidedFaceSurface::PiecesAtMost(face, counts, insertPoints, sides)) &&
           refused(IgaReplace4SidedFaceSurface::PiecesAtBreaks(face, counts, insertPoints, sides));
  };
  if (std::ranges::none_of(faces, [&](_YX_FACE* face) { return refused(bound(face)); })) return false;
  std::set<long> indices;
  for (_YX_FACE* face : faces) indices.insert(ElementIndex(face));
  std::map<long, std::vector<long>> insertPoints;
  // Breaks are only added as they spread, so the first face refused on the way is refused at the end too: where the
  // counts run away round a closed chain of faces, the spread would go on for seconds after that.
  bool refusedOnTheWay = false;
  const auto refusedFace = [&](long index) {
    _YX_FACE* face = nullptr;
    return yx_ckfcid(index, &face) == 0 && face && refusedAtBreaks(face, insertPoints);
  };
  mhns::iga::SpreadInsertPoints(indices, counts, insertPoints, &sides, [&](const std::set<long>& touched) {
    refusedOnTheWay =
        std::ranges::any_of(touched, [&](long index) { return indices.contains(index) && refusedFace(index); });
    return refusedOnTheWay;
  });
  return refusedOnTheWay ||
         std::ranges::any_of(faces, [&](_YX_FACE* face) { return refusedAtBreaks(face, insertPoints); });
}

/// Whether balancing by adding segments may give the edge `count` segments: it adds one only while the edge's segments
/// are no shorter than the model's least segment length and it has fewer than the most.
bool st_MayRaiseTo(long edge, long count, double least, std::map<long, double>& lengths) {
  return count <= IgaReplace4SidedFaceSurface::kMaxNumSeg && count > 1 &&
         lengths[edge] / static_cast<double>(count - 1) >= least;
}

/// The least balance of the faces' counts, from their initial ones in `numSeg`, evened out where rounding left sides
/// apart. An edge that balancing could not raise keeps its count. Where no counts balance all the faces, those that
/// balancing one at a time left apart, `apart`, are left out and join `unbalanced`: a side of one edge too short for
/// a second segment, facing a side that starts with two, stays apart whatever is added, and holds every other face
/// back from a balance of all. @return false when there is none, or when it raises an edge further than balancing
/// would.
bool st_LeastBalance(const std::vector<_YX_FACE*>& faces, const std::set<long>& apart, std::map<long, double>& lengths,
                     std::map<long, long>& numSeg, std::set<long>& unbalanced,
                     IgaReplace4SidedFaceSurface::FaceSides& sides) {
  double least = 0;
  if (yx_GetTolByIndex(0, &least) != 0) return false;
  std::set<long> fixed;
  for (const auto& [edge, count] : numSeg)
    if (!st_MayRaiseTo(edge, count + 1, least, lengths)) fixed.insert(edge);
  const auto sidesOf = [&](const std::vector<_YX_FACE*>& set) {
    std::vector<const std::vector<ZarEdgeSequence>*> split;
    for (_YX_FACE* face : set) split.push_back(sides.Of(face));
    return split;
  };
  const std::map<long, long> initial = numSeg;
  std::vector<_YX_FACE*> balanced = faces;
  if (!mhns::iga::LeastBalance(sidesOf(balanced), numSeg, fixed)) {
    std::erase_if(balanced, [&](_YX_FACE* face) { return apart.contains(ElementIndex(face)); });
    if (balanced.size() == faces.size() || balanced.empty() ||
        !mhns::iga::LeastBalance(sidesOf(balanced), numSeg, fixed))
      return false;
    unbalanced.insert(apart.begin(), apart.end());
  }
  for (const auto& [edge, count] : numSeg) {
    const auto before = initial.find(edge);
    if ((before == initial.end() || count > before->second) && !st_MayRaiseTo(edge, count, least, lengths))
      return false;
  }
  return IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(static_cast<long>(balanced.size()), balanced.data(),
                                                            lengths, numSeg, true, unbalanced, &sides) == 0;
}

/// The faces that the fits take on all cores at a time: the copies of their outer boundaries stay in the model until
/// the whole batch is fitted, while each face's mesh goes as its fit ends.
constexpr std::size_t kFacesAtATime = 256;

/// One face's fit, from the copy of the face to its new surface.
struct st_FaceFit {
  long index = 0;
  _YX_FACE* face = nullptr;
  _YX_FACE* copy = nullptr;
  long code = 0;
  tbx::TbmAutoNfSurfPtr surface;
  bool kept = false;
  /// The counts and breaks of the edges of the face's loop, all that the fit reads of the maps.
  std::map<long, long> numSeg;
  std::map<long, std::vector<long>> insertPoints;
  mhns::HeldLogLines log;
};

/// The fits of the four-sided faces in their order, as `st_ReplaceKeepingLoops` makes them one after another, and
/// with the same results, on all cores. A batch of faces at a time is copied, each as it comes, then meshed, fitted and
/// given its surface on all cores, each with what it reads of the maps, and taken in order: the copies are made in the
/// order of the faces, so that the model's elements get the same numbers, and the maps, the faces left and the log get
/// what they got face after face. A face reads nothing of the others but their common edges, which stay as they are,
/// except a face whose surface other faces share, which is fitted alone where it comes, once the faces before it have
/// their surfaces. Each face polls before its copy, in order, and as its fit goes; a cancel takes no more faces after
/// the batch, each of whose faces ends on its new surface or, left, on its old one. The meter moves as the fits end,
/// reported by the calling thread alone.
void st_FitFacesOnAllCores(const double* tolerances, _YX_BODY* body,
                           const IgaReplace4SidedFaceSurface::EDGE_NUM_SEG& record, const std::set<long>& fourSided,
                           std::map<long, long>& numSeg, std::map<long, std::vector<long>>& insertPoints,
                           const mhns::Progress& fits, std::set<long>& left) {
  const char* const directory = record.strDebugDir.c_str();
  // Faces on one surface: the fit of a face writes the surface of the others, which read it as their old one.
  std::map<_YX_TSUR*, int> faceCounts;
  KernelArray<_YX_FACE*> all;
  if (yx_GetAllFaceInBody(body, all.countOut(), all.out()) == 0) {
    for (_YX_FACE* face : all)
      if (_YX_TSUR* tsur = nullptr; yx_GetFaceTSur(face, &tsur) == 0 && tsur) ++faceCounts[tsur];
  }
  const auto shared = [&](long index) {
    _YX_FACE* face = nullptr;
    _YX_TSUR* tsur = nullptr;
    return yx_ckfcid(index, &face) == 0 && face && yx_GetFaceTSur(face, &tsur) == 0 && faceCounts[tsur] != 1;
  };
  std::size_t fitted = 0;
  bool ended = false;
  for (auto next = fourSided.begin(); next != fourSided.end() && !ended;) {
    // Such a face is fitted on its own, once the faces before it are written, as one after another.
    if (shared(*next)) {
      if (!fits.Continue()) break;
      _YX_FACE* face = nullptr;
      if (yx_ckfcid(*next, &face) == 0 && face &&
          !st_ReplaceKeepingLoops(tolerances, record, face, numSeg, insertPoints, record.strDebugDir))
        left.insert(*next);
      ++next;
      fits.Report(++fitted, fourSided.size());
      continue;
    }
    std::vector<st_FaceFit> batch;
    const auto deleteCopies = mhns::ScopeExit([&] {
      for (st_FaceFit& fit : batch)
        if (fit.copy) yx_dlfcal(0, std::exchange(fit.copy, nullptr));
    });
    const std::size_t fittedBefore = fitted;
    for (; next != fourSided.end() && batch.size() < kFacesAtATime && !shared(*next); ++next) {
      if (!fits.Continue()) {
        ended = true;
        break;
      }
      ++fitted;
      _YX_FACE* face = nullptr;
      if (yx_ckfcid(*next, &face) != 0 || !face) continue;
      st_FaceFit& fit = batch.emplace_back();
      fit.index = *next;
      fit.face = face;
      const mhns::HoldingLogLines holding(fit.log);
      fit.code = kLog.Guarded(kReplace, mhns::kUnexpectedException,
                              [&] { return mhns::iga::CopyOuterBoundary(face, &fit.copy); });
      _YX_LOOP* loop = nullptr;
      KernelArray<_YX_EDGE*> edges;
      if (yx_GetFaceFirstLoop(face, &loop) != 0 || !loop || yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0)
        continue;
      for (_YX_EDGE* edge : edges) {
        const long edgeIndex = mhns::iga::EdgeIndex(edge);
        if (const auto count = numSeg.find(edgeIndex); count != numSeg.end()) fit.numSeg.insert(*count);
        if (const auto breaks = insertPoints.find(edgeIndex); breaks != insertPoints.end())
          fit.insertPoints.insert(*breaks);
      }
    }
    // The faces of most segments first, which take the longest, so that no thread is left with a long one at the end.
    std::vector<std::size_t> order(batch.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto segments = [&](std::size_t k) {
      long total = 0;
      for (const auto& [edge, count] : batch[k].numSeg) total += count;
      return total;
    };
    std::ranges::stable_sort(order, std::ranges::greater(), segments);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<std::size_t> fitsEnded = 0;
    tbx::ParallelFor(
        order.size(),
        [&](std::size_t k) {
          st_FaceFit& fit = batch[order[k]];
          const mhns::HoldingLogLines holding(fit.log);
          if (fit.code == 0)
            fit.code = kLog.Guarded(kReplace, mhns::kUnexpectedException, [&] {
              std::unique_ptr<tbx::TbmTriangleSet> mesh;
              if (const long code = mhns::iga::MeshCopy(fit.copy, record.lDebugLevel, directory, mesh)) return code;
              // The fit to the mesh takes as long again; the face keeps its surface.
              if (mhns::Cancelled()) return 7L;
              return mhns::iga::MakeFaceSurface(tolerances, record.dFairingWeight, fit.face, mesh.get(), fit.numSeg,
                                                fit.insertPoints, record.lDebugLevel, directory, fit.surface);
            });
          // The face's surface is its own, and the fits of the others read only their own faces and the edges.
          const tbx::TbmAutoNfSurfPtr old = st_SurfaceOf(fit.face);
          if (fit.code == 0)
            fit.code = kLog.Guarded(kReplace, mhns::kUnexpectedException,
                                    [&] { return mhns::iga::WriteFaceSurface(fit.face, fit.surface.Get()); });
          fit.kept = st_KeepingLoops(fit.code, fit.face, old.Get());
          const std::size_t done = fitsEnded.fetch_add(1, std::memory_order_relaxed) + 1;
          if (std::this_thread::get_id() == caller) fits.Report(fittedBefore + done, fourSided.size());
        },
        1);
    fits.Report(fitted, fourSided.size());
    for (st_FaceFit& fit : batch)
      if (fit.copy) yx_dlfcal(0, std::exchange(fit.copy, nullptr));
    for (st_FaceFit& fit : batch) {
      fit.log.Write();
      // The edges that the fit entered in its maps, with no segments and no breaks.
      numSeg.insert(fit.numSeg.begin(), fit.numSeg.end());
      insertPoints.insert(fit.insertPoints.begin(), fit.insertPoints.end());
      if (!fit.kept) left.insert(fit.index);
      // A fit that failed once a poll had taken the cancel is one that it stopped; the next poll would end the fits.
      if (fit.code != 0 && yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED) ended = true;
    }
  }
}

}  // namespace

long IgaReplace4SidedFaceSurface::FindFourSidedFaces(_YX_BODY* body, std::vector<_YX_FACE*>& fourSided,
                                                     FaceSides* known) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::FindFourSidedFaces", mhns::kUnexpectedException, [&]() -> long {
    KernelArray<_YX_FACE*> faces;
    if (yx_GetAllFaceInBody(body, faces.countOut(), faces.out()) != 0) return 10;
    FaceSides local;
    FaceSides* const sides = known ? known : &local;
    for (_YX_FACE* face : faces) {
      KernelArray<_YX_LOOP*> loops;
      if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return 11;
      if (loops.empty()) continue;
      const std::vector<ZarEdgeSequence>* const split = sides->Of(face);
      if (!split) return 12;
      if (split->size() == 4) fourSided.push_back(face);
    }
    return 0L;
  });
}

long IgaReplace4SidedFaceSurface::Check4SidedFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record, FaceSides* known) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::Check4SidedFaceInBody", mhns::kUnexpectedException, [&]() -> long {
    const mhns::CurrentBodyScope current(body);
    const long bodyIndex = ElementIndex(body);
    // Nothing here changes the body, so the sides of each face are split once.
    FaceSides local;
    FaceSides* const sides = known ? known : &local;
    std::set<long>& recorded = record->mapFaces[bodyIndex];
    std::vector<_YX_FACE*> fourSided;
    if (const long code = FindFourSidedFaces(body, fourSided, sides)) return code;
    for (_YX_FACE* face : fourSided) recorded.insert(ElementIndex(face));
    return BalanceNumSeg(fourSided, *record, record->mapNumSeg[bodyIndex], record->mapErrorFaces[bodyIndex], sides);
  });
}

long IgaReplace4SidedFaceSurface::BalanceNumSeg(const std::vector<_YX_FACE*>& faces, const EDGE_NUM_SEG& record,
                                                std::map<long, long>& numSeg, std::set<long>& errorFaces,
                                                FaceSides* known) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::BalanceNumSeg", mhns::kUnexpectedException, [&]() -> long {
    FaceSides local;
    FaceSides* const sides = known ? known : &local;
    std::vector<_YX_FACE*> fourSided = faces;
    std::map<long, double> lengths;
    const long count = static_cast<long>(fourSided.size());
    if (Init4SideFacesNumSeg(count, fourSided.data(), record.dPatchWidth, lengths, numSeg, sides) != 0) return 20;
    const std::map<long, long> initial = numSeg;
    std::set<long> unbalanced;
    const long code =
        Adjust4SideFaceNumSeg(count, fourSided.data(), lengths, numSeg, record.bIncrease, unbalanced, sides);
    if (code == 0 && record.bIncrease && record.bLeastBalanceWhereRefused &&
        st_DivisionRefused(fourSided, numSeg, *sides)) {
      std::map<long, long> least = initial;
      std::set<long> leastUnbalanced;
      if (st_LeastBalance(fourSided, unbalanced, lengths, least, leastUnbalanced, *sides) &&
          leastUnbalanced.size() <= unbalanced.size() && st_Total(least) < st_Total(numSeg)) {
        numSeg = std::move(least);
        unbalanced = std::move(leastUnbalanced);
      }
    }
    // Counts in proportion give each face at least one piece, so they are sought only where the breaks of these cut
    // the faces into more than the bound times as many pieces as there are faces. Fewer pieces in all may still cut
    // one face into more than the division at T-joints takes, and such counts are not taken.
    if (code == 0 && record.bIncrease && record.bProportionWhereLinesRunOn) {
      std::set<long> indices;
      for (_YX_FACE* face : fourSided) indices.insert(ElementIndex(face));
      const double pieces = mhns::iga::PiecesAtSpreadBreaks(indices, numSeg, *sides);
      if (pieces > kMostSpread * static_cast<double>(count)) {
        std::map<long, long> proportion = initial;
        std::set<long> proportionUnbalanced;
        if (Adjust4SideFaceNumSeg(count, fourSided.data(), lengths, proportion, true, proportionUnbalanced, sides,
                                  true) == 0 &&
            proportionUnbalanced.size() <= unbalanced.size() &&
            kMostSpread * mhns::iga::PiecesAtSpreadBreaks(indices, proportion, *sides) < pieces &&
            !st_DivisionRefused(fourSided, proportion, *sides)) {
          numSeg = std::move(proportion);
          unbalanced = std::move(proportionUnbalanced);
        }
      }
    }
    errorFaces.insert(unbalanced.begin(), unbalanced.end());
    return code != 0 ? 21L : 0L;
  });
}

long IgaReplace4SidedFaceSurface::Modify4SidedFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record) {
  return kLog.Guarded(kModify, mhns::kUnexpectedException, [&]() -> long {
    const mhns::CurrentBodyScope current(body);
    const long bodyIndex = ElementIndex(body);
    double tolerances[3];
    if (!st_Tolerances(tolerances)) return 1;
    std::set<long>& fourSided = record->mapFaces[bodyIndex];
    std::map<long, long>& numSeg = record->mapNumSeg[bodyIndex];

    // Break positions travel across faces until none changes any more. The body stays as it is meanwhile, so the
    // sides of each face are split once.
    std::map<long, std::vector<long>> insertPoints;
    FaceSides sides;
    mhns::iga::SpreadInsertPoints(fourSided, numSeg, insertPoints, &sides);

    KernelArray<_YX_EDGE*> edges;
    if (yx_GetAllEdgeInBody(body, edges.countOut(), edges.out()) != 0) return 1;
    const mhns::Progress edgeCurves = kProgress.Stage(0, kEdgeCurvesEnd);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      _YX_EDGE* const edge = edges[k];
      edgeCurves.Report(k, edges.size());
      const long index = ElementIndex(edge);
      const auto counted = numSeg.find(index);
      if (counted == numSeg.end()) continue;
      std::vector<long> points = insertPoints[index];
      if (const long code = ReplaceEdgeCurve(tolerances, edge, counted->second, points))
        return kLog.Push(kModify, code, "st_ReplaceEdgeCurve"), 11L;
    }

    // A face whose new surface cannot be made, such as a sliver that cannot be meshed, or whose loops do not lie on
    // the new one, keeps its own surface and is laid out in patches like a face of other than four sides. Its edges
    // have their segments already, so its neighbours stay balanced across them.
    std::set<long>& left = record->mapFacesLeft[bodyIndex];
    const mhns::Progress fits = kProgress.Stage(kEdgeCurvesEnd, kFitsEnd);
    if (record->lDebugLevel > 0 || yx_GetDebugLevel() > 0) {
      // What a fill writes for inspection is numbered across the faces, and the error stack is one: one at a time.
      std::size_t fitted = 0;
      for (const long index : fourSided) {
        // A single face of a large body can take seconds to mesh and fit.
        if (!fits.Continue(fitted++, fourSided.size())) break;
        _YX_FACE* face = nullptr;
        if (yx_ckfcid(index, &face) != 0 || !face) continue;
        const std::string folder = st_FaceDumpFolder(*record, index);
        if (!folder.empty()) mhns::g_WriteEntitiesToWnfForDebug(1, &face, (folder + "/input.wnf").c_str());
        const std::string& directory = folder.empty() ? record->strDebugDir : folder;
        if (!st_ReplaceKeepingLoops(tolerances, *record, face, numSeg, insertPoints, directory)) {
          left.insert(index);
          continue;
        }
        if (!folder.empty()) mhns::g_WriteEntitiesToWnfForDebug(1, &face, (folder + "/result.wnf").c_str());
      }
    } else {
      st_FitFacesOnAllCores(tolerances, body, *record, fourSided, numSeg, insertPoints, fits, left);
    }
    for (const long index : left) fourSided.erase(index);
    // A cancel returns only once the faces left so far are out of `mapFaces`, so that the record holds no face twice;
    // one whose fit the cancel stopped is among them.
    if (mhns::Cancelled()) return kCancelled;

    KernelArray<_YX_FACE*> faces;
    if (const long code = yx_GetAllFaceInBody(body, faces.countOut(), faces.out()))
      return kLog.Push(kModify, code, "yx_GetAllFaceInBody::Replace"), 1L;
    const mhns::Progress others = kProgress.Stage(kFitsEnd, 1);
    for (std::size_t k = 0; k < faces.size(); ++k) {
      _YX_FACE* const face = faces[k];
      if (!others.Continue(k, faces.size())) return kCancelled;
      if (fourSided.contains(ElementIndex(face))) continue;
      if (const long code = st_LayOutInPatches(tolerances, face, record->dPatchWidth))
        return kLog.Push(kModify, code, "IgaGeomUtil::ModifyFaceSurfacePatchWidth"), 13L;
    }
    // The bending of the last face polls too.
    if (mhns::Cancelled()) return kCancelled;
    kProgress.Report(1.0);
    return 0L;
  });
}

long IgaReplace4SidedFaceSurface::DivideTJointFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record) {
  return kLog.Guarded("IgaReplace4SidedFaceSurface::DivideTJointFaceInBody", mhns::kUnexpectedException, [&]() -> long {
    const mhns::CurrentBodyScope current(body);
    double tolerances[3];
    if (!st_Tolerances(tolerances)) return 1;
    // A copy, since the record is the caller's and division makes faces.
    const std::set<long> fourSided = record->mapFaces[ElementIndex(body)];
    std::size_t divided = 0;
    for (const long index : fourSided) {
      if (!kProgress.Continue(divided++, fourSided.size())) return kCancelled;
      _YX_FACE* face = nullptr;
      if (yx_ckfcid(index, &face) != 0 || !face) continue;
      if (st_DivideFaceAtMultipleKnots(tolerances, face) == kTooManyPieces) return kTooManyTJointPieces;
    }
    // The division of the last face polls too.
    if (mhns::Cancelled()) return kCancelled;
    kProgress.Report(1.0);
    return 0;
  });
}
