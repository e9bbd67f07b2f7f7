#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"

// Connecting the faces that the sub-regions of a base region made, a mosaic, to the kernel edges of the network
// around the region. Where an inner edge of the mosaic reaches its outside, two free edges of different faces meet at
// a junction; each junction is moved onto the region's boundary and merged into a vertex there, and each run of free
// edges between two junctions is replaced by the network's edges between the same two vertices.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using EdgeLoops = std::vector<std::vector<ZarEdgeSequence>>;

/// Where the outside of the mosaic is stitched: the vertex, the two free edges that meet there, their faces, and the
/// network vertex it is merged into (null until it is placed, and for good when it cannot be).
struct st_StitchVertexInfo {
  _YX_VERTEX* pzVtx = nullptr;
  _YX_EDGE* apzEdge[2] = {nullptr, nullptr};
  _YX_FACE* apzFace[2] = {nullptr, nullptr};
  _YX_VERTEX* pzStitchedVtx = nullptr;
};
/// By creation, so that nothing depends on addresses; the first record of a vertex stays.
using StitchVertexMap = std::map<_YX_VERTEX*, st_StitchVertexInfo, HandleLess>;

/// A run of free edges of one face loop, in the loop's sense, from one junction to the next.
struct st_ReplaceEdgeSequence {
  _YX_FACE* pzFace = nullptr;
  _YX_LOOP* pzLoop = nullptr;
  ZarEdgeSequence zEdgeSeq;
  _YX_VERTEX* apzTerminalVtx[2] = {nullptr, nullptr};
};
using Runs = std::vector<st_ReplaceEdgeSequence>;
/// From a vertex to the indices of the runs, or of the new sequences, that start or end there.
using VertexIndexMap = std::map<_YX_VERTEX*, std::set<long>, HandleLess>;

constexpr double kLargestGapInEdgeLengths = 2.0;
/// The snap of the nearest-point query onto the ends of a network edge, in model units.
constexpr double kNearestPointSnap = 0.01;

/// The number of faces of an edge. @return 0; the kernel's code otherwise.
long st_FaceCount(const _YX_EDGE* edge, long& count) {
  KernelArray<_YX_FACE*> faces;
  const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out());
  count = static_cast<long>(faces.size());
  return code;
}

bool st_IsFree(const _YX_EDGE* edge) {
  long count = 0;
  return st_FaceCount(edge, count) == 0 && count == 1;
}

bool st_IsVertexOf(const _YX_VERTEX* vertex, const _YX_VERTEX* start, const _YX_VERTEX* end) {
  return vertex == start || vertex == end;
}

ZarEdgeSequence st_Concatenated(const std::vector<ZarEdgeSequence>& sequences) {
  ZarEdgeSequence joined;
  for (const ZarEdgeSequence& sequence : sequences) joined.PushBack(sequence);
  return joined;
}

long st_KernelId(const void* element) {
  long id = -1;
  yx_getidx(element, &id);
  return id;
}

Vec3 st_PointOf(const _YX_VERTEX* vertex) {
  Vec3 point;
  yx_GetVertexGeometry(vertex, point);
  return point;
}

// ---- Junctions ----

long st_CollectStitchVertexInfo(const std::vector<_YX_FACE*>& faces, StitchVertexMap& stitches) {
  return kLog.Guarded("st_CollectStitchVertexInfo", mhns::kUnexpectedException, [&]() -> long {
    std::map<_YX_EDGE*, _YX_FACE*, HandleLess> freeEdges;
    for (_YX_FACE* face : faces) {
      KernelArray<_YX_EDGE*> edges;
      if (yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out()) != 0) {
        return kLog.Error("yx_CollectAllEdgeInFace");
      }
      for (_YX_EDGE* edge : edges) {
        long count = 0;
        if (st_FaceCount(edge, count) != 0) return kLog.Error("yx_GetEdgeAllFace");
        if (count == 1) freeEdges.emplace(edge, face);
      }
    }

    // A junction is a vertex of three or more edges where two free edges meet.
    std::set<_YX_EDGE*, HandleLess> paired;
    for (const auto& [edge, face] : freeEdges) {
      _YX_VERTEX* ends[2] = {nullptr, nullptr};
      if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) return kLog.Error("yx_GetEdgeVertices");
      for (_YX_VERTEX* vertex : ends) {
        KernelArray<_YX_EDGE*> around;
        if (yx_GetVertexAllEdge(vertex, around.countOut(), around.out()) != 0) {
          return kLog.Error("yx_GetVertexAllEdge");
        }
        if (around.size() < 3) continue;
        for (_YX_EDGE* other : around) {
          if (other == edge) continue;
          const auto otherFree = freeEdges.find(other);
          if (otherFree == freeEdges.end()) continue;
          stitches.emplace(vertex, st_StitchVertexInfo{vertex, {edge, other}, {face, otherFree->second}, nullptr});
          paired.insert(edge);
          paired.insert(other);
        }
      }
    }

    // A loop of free edges that no junction touches gets one at the vertex between its first two edges.
    for (_YX_FACE* face : faces) {
      KernelArray<_YX_LOOP*> loops;
      if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return kLog.Error("yx_GetFaceAllLoop");
      for (_YX_LOOP* loop : loops) {
        KernelArray<_YX_EDGE*> edges;
        if (yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0) return kLog.Error("yx_GetLoopAllEdge");
        if (std::any_of(edges.begin(), edges.end(), [&](_YX_EDGE* edge) { return paired.count(edge) != 0; })) {
          continue;
        }
        if (edges.size() < 2) continue;
        bool bothFree = true;
        for (std::size_t k = 0; k < 2 && bothFree; ++k) {
          long count = 0;
          if (st_FaceCount(edges[k], count) != 0) return kLog.Error("yx_GetEdgeAllFace");
          if (count != 1) {
            kLog.FailedWith(count, "not free edge!");
            kLog.Failed("not free edge!");
            bothFree = false;
          }
        }
        if (!bothFree) continue;
        _YX_VERTEX* first[2] = {nullptr, nullptr};
        _YX_VERTEX* second[2] = {nullptr, nullptr};
        if (yx_GetEdgeVertices(edges[0], &first[0], &first[1]) != 0 ||
            yx_GetEdgeVertices(edges[1], &second[0], &second[1]) != 0) {
          return kLog.Error("yx_GetEdgeVertices");
        }
        _YX_VERTEX* common = st_IsVertexOf(first[0], second[0], second[1])   ? first[0]
                             : st_IsVertexOf(first[1], second[0], second[1]) ? first[1]
                                                                             : nullptr;
        if (!common) return kLog.Error("invalid edges");
        stitches.emplace(common, st_StitchVertexInfo{common, {edges[0], edges[1]}, {face, face}, nullptr});
      }
    }
    return 0L;
  });
}

/// Marks the network's edges and the free edges of the mosaic for the final stitch of the body.
void st_MarkStitchEdges(MhwReverseData& model, const std::vector<_YX_FACE*>& faces, const EdgeLoops& loops) {
  for (const std::vector<ZarEdgeSequence>& loop : loops) {
    for (const ZarEdgeSequence& sequence : loop) {
      for (_YX_EDGE* edge : sequence.EdgeHandles()) model.MarkStitchEdge(edge);
    }
  }
  for (_YX_FACE* face : faces) {
    KernelArray<_YX_EDGE*> edges;
    yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out());
    for (_YX_EDGE* edge : edges) {
      if (st_IsFree(edge)) model.MarkStitchEdge(edge);
    }
  }
}

/// Gives a single face the region's loops in place of its own.
long st_ReplaceLoops(_YX_FACE* face, const EdgeLoops& loops) {
  return kLog.Guarded("st_ReplaceLoops", mhns::kUnexpectedException, [&]() -> long {
    KernelArray<_YX_LOOP*> own;
    if (yx_GetFaceAllLoop(face, own.countOut(), own.out()) != 0) return kLog.Error("yx_GetFaceAllLoop");
    for (_YX_LOOP* loop : own) {
      KernelArray<_YX_EDGE*> edges;
      if (yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0) return kLog.Error("yx_GetLoopAllEdge");
      if (yx_dellop(1, loop) != 0) return kLog.Error("yx_dellop");
      const std::set<_YX_EDGE*, HandleLess> distinct(edges.begin(), edges.end());
      for (_YX_EDGE* edge : distinct) {
        if (yx_deledg(&edge) != 0) return kLog.Error("yx_deledg");
      }
    }
    std::vector<ZarEdgeSequence> joined;
    for (const std::vector<ZarEdgeSequence>& loop : loops) joined.push_back(st_Concatenated(loop));
    _nf_surf* const noSurface = nullptr;
    if (MhwReverseUtil::AttachLoops2Surface(noSurface, joined, face) != 0) {
      return kLog.Error("MhwReverseUtil::AttachLoops2Surface");
    }
    return 0L;
  });
}

// ---- Runs of free edges ----

/// Walks the loop of the face that holds the free edge, from the junction along it, up to the next junction or an
/// inner edge. @return 0; 1 when the kernel fails or the walk goes round; 2 when no loop holds the edge.
long st_TraceFreeEdgeAlongLoop(const StitchVertexMap& stitches, _YX_FACE* face, _YX_EDGE* edge, _YX_VERTEX* vertex,
                               _YX_LOOP*& loopFound, ZarEdgeSequence& run) {
  KernelArray<_YX_LOOP*> loops;
  if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) return kLog.Error("yx_GetFaceAllLoop");
  for (_YX_LOOP* loop : loops) {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) return kLog.Error("yx_GetLoopAllUVc");
    const long n = static_cast<long>(uses.size());
    long position = -1;
    for (long j = 0; j < n && position < 0; ++j) {
      _YX_EDGE* used = nullptr;
      if (yx_GetUvcEdge(uses[j], &used) != 0) return kLog.Error("yx_GetUvcEdge");
      if (used == edge) position = j;
    }
    if (position < 0) continue;
    long flag = 0;
    if (yx_GetUvcDirectionFlag(uses[position], &flag) != 0) return kLog.Error("yx_GetUvcDirectionFlag");
    if (flag == 0) {
      kLog.Failed("non oriented edge");
      continue;
    }
    _YX_VERTEX* start = nullptr;
    if (yx_GetEdgeStartVertex(edge, &start) != 0) return kLog.Error("yx_GetEdgeStartVertex");
    // Forward through the loop when the loop leaves the junction along the edge.
    const long step = vertex == start ? (flag == 1 ? 1 : -1) : (flag == -1 ? 1 : -1);

    std::vector<ZarEdgeDir> collected;
    for (long count = 0, j = position;; ++count) {
      _YX_EDGE* used = nullptr;
      long useFlag = 0;
      if (yx_GetUvcEdge(uses[j], &used) != 0) return kLog.Error("yx_GetUvcEdge");
      if (yx_GetUvcDirectionFlag(uses[j], &useFlag) != 0) return kLog.Error("yx_GetUvcDirectionFlag");
      long faces = 0;
      if (st_FaceCount(used, faces) != 0) return kLog.Error("yx_GetEdgeAllFace");
      if (faces != 1) break;
      const long direction = step * useFlag;
      collected.emplace_back(used, direction);
      _YX_VERTEX* far = nullptr;
      if ((direction == 1 ? yx_GetEdgeEndVertex(used, &far) : yx_GetEdgeStartVertex(used, &far)) != 0) {
        return kLog.Error("yx_GetEdgeVertices");
      }
      if (stitches.count(far) != 0) break;
      if (count > n) return kLog.FailedWith(1, "Trace Error");
      j = step == 1 ? (j + 1) % n : (j - 1 + n) % n;
    }
    run = ZarEdgeSequence(collected);
    if (step == -1) run.Reverse();
    loopFound = loop;
    return 0L;
  }
  return kLog.FailedWith(2, "invalid input");
}

long st_CollectReplaceEdgeSequence(const StitchVertexMap& stitches, Runs& runs, VertexIndexMap& runsAt) {
  return kLog.Guarded("st_CollectReplaceEdgeSequence", mhns::kUnexpectedException, [&] {
    std::map<_YX_VERTEX*, std::set<_YX_FACE*, HandleLess>, HandleLess> traced;
    for (const auto& [vertex, info] : stitches) {
      for (int k = 0; k < 2; ++k) {
        _YX_FACE* const face = info.apzFace[k];
        if (traced[vertex].count(face) != 0) continue;
        st_ReplaceEdgeSequence run;
        run.pzFace = face;
        if (st_TraceFreeEdgeAlongLoop(stitches, face, info.apzEdge[k], vertex, run.pzLoop, run.zEdgeSeq) != 0) {
          kLog.Failed("st_TraceFreeEdgeAlongLoop");
          continue;
        }
        run.apzTerminalVtx[0] = run.zEdgeSeq.GetStartVertex();
        run.apzTerminalVtx[1] = run.zEdgeSeq.GetEndVertex();
        const long index = static_cast<long>(runs.size());
        runsAt[run.apzTerminalVtx[0]].insert(index);
        runsAt[run.apzTerminalVtx[1]].insert(index);
        traced[run.apzTerminalVtx[0]].insert(face);
        traced[run.apzTerminalVtx[1]].insert(face);
        runs.push_back(std::move(run));
      }
    }
    return 0L;
  });
}

// ---- Placing and merging the junctions ----

void st_PrintPoint(const mhns::DebugFileOpen& file, const double* point) {
  file.Print("%lf, %lf, %lf\n", point[0], point[1], point[2]);
}

/// Finds where a junction lies on the boundary loops and gives it a network vertex there, dividing a network edge
/// when it falls inside one. @return 0 with `stitched` set, or null when the gap is too large or the query fails;
/// 1 or 2 when the kernel fails.
/// The points of the junctions, of their nearest points on the network, and of those too far off.
struct st_StitchDebugFiles {
  mhns::DebugFileOpen stitchFile{"MosaicStitchVertex.txt"};
  mhns::DebugFileOpen nearestFile{"MosaicStitchVertexNearestPnt.txt"};
  mhns::DebugFileOpen largeFile{"LargeMosaicStitchVertexNearestPnt.txt"};
};

long st_PlaceStitchVertex(const double* tolerances, double averageEdgeLength, _YX_VERTEX* vertex, EdgeLoops& loops,
                          std::vector<ZarEdgeSequence>& flatLoops, const st_StitchDebugFiles& debug,
                          _YX_VERTEX*& stitched) {
  const mhns::DebugFileOpen& stitchFile = debug.stitchFile;
  const mhns::DebugFileOpen& nearestFile = debug.nearestFile;
  const mhns::DebugFileOpen& largeFile = debug.largeFile;
  stitched = nullptr;
  double point[3] = {0.0, 0.0, 0.0};
  if (yx_GetVertexGeometry(vertex, point) != 0) return kLog.Error("yx_GetVertexGeometry");
  st_PrintPoint(stitchFile, point);

  // Rebuilt for every junction, since earlier divisions changed the loops.
  const ZarEdgeSequence all = st_Concatenated(flatLoops);
  long index = -1;
  double parameter = 0.0;
  double nearest[3] = {0.0, 0.0, 0.0};
  double distance = 0.0;
  if (const long code =
          all.CalcNearestPoint(point, kNearestPointSnap, false, &index, &parameter, nearest, &distance, nullptr)) {
    std::ostringstream text;
    text << point[0] << " " << point[1] << " " << point[2];
    kLog.FailedWith(all.CountEdge(), text.str().c_str());
    kLog.FailedWith(code, "CalcNearestPoint");
    return 0;
  }
  if (distance > kLargestGapInEdgeLengths * averageEdgeLength) {
    std::ostringstream text;
    text << "MosaicLargeGap " << distance << " " << averageEdgeLength;
    kLog.FailedWith(0, text.str().c_str());
    st_PrintPoint(largeFile, point);
    st_PrintPoint(largeFile, nearest);
    return 0;
  }

  _YX_EDGE* const edge = all[static_cast<std::size_t>(index)].GetEdge();
  if (parameter < tolerances[0] || parameter > 1.0 - tolerances[0]) {
    if (parameter > 0.5) {
      if (yx_GetEdgeEndVertex(edge, &stitched) != 0) return kLog.Error("yx_GetEdgeEndVertex");
    } else {
      if (yx_GetEdgeStartVertex(edge, &stitched) != 0) return kLog.Error("yx_GetEdgeStartVertex");
    }
    kLog.InfoWith(0, "DivideAtVertex");
    return 0;
  }

  st_PrintPoint(nearestFile, nearest);
  _YX_VERTEX* ends[2] = {nullptr, nullptr};
  if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) return kLog.Error("yx_GetEdgeVertices");
  _YX_VERTEX* const closing = ends[0] == ends[1] ? ends[0] : nullptr;
  _YX_EDGE* halves[2] = {nullptr, nullptr};
  if (MhwReverseUtil::DivideEdgeWithMaintainance(tolerances, loops, flatLoops, edge, parameter, halves) != 0) {
    return kLog.Error("st_DivideEdgeWithMaintainance");
  }
  _YX_VERTEX* common[2] = {nullptr, nullptr};
  if (ZarGeomUtil::GetCommonVertex(halves[0], halves[1], common) != 0 || !common[0]) {
    return kLog.Error("st_GetCommonVertex", 2);
  }
  if (common[1]) {
    // The halves of a closed edge meet at both ends; the new vertex is the one that did not close it.
    if (common[0] != closing) return kLog.Error("st_GetCommonVertex", 2);
    stitched = common[1];
  } else {
    stitched = common[0];
  }
  return 0;
}

long st_StitchMosaicVertex(const double* tolerances, double averageEdgeLength, const VertexIndexMap& runsAt,
                           EdgeLoops& loops, StitchVertexMap& stitches, Runs& runs, VertexIndexMap& newPositions,
                           MhwReverseData::ZarBrepChangeNotifier& notifier) {
  return kLog.Guarded("st_StitchMosaicVertex", mhns::kUnexpectedException, [&]() -> long {
    std::vector<ZarEdgeSequence> flatLoops;
    for (const std::vector<ZarEdgeSequence>& loop : loops) flatLoops.push_back(st_Concatenated(loop));
    const st_StitchDebugFiles debug;
    for (auto& [vertex, info] : stitches) {
      if (const long code = st_PlaceStitchVertex(tolerances, averageEdgeLength, vertex, loops, flatLoops, debug,
                                                 info.pzStitchedVtx)) {
        return code;
      }
    }

    // Merged only once all are placed: the nearest points of later junctions are looked for on the network alone.
    for (auto& [vertex, info] : stitches) {
      const auto at = runsAt.find(vertex);
      if (at == runsAt.end()) {
        kLog.Failed("invalid input");
        continue;
      }
      _YX_VERTEX* const stitched = info.pzStitchedVtx;
      for (const long index : at->second) {
        for (_YX_VERTEX*& terminal : runs[index].apzTerminalVtx) {
          if (terminal == vertex) terminal = stitched;
        }
      }
      if (!stitched) continue;
      newPositions[stitched] = at->second;
      notifier.OnVertexMerged(vertex, stitched);
      _YX_VERTEX* merged = vertex;
      if (yx_mrgvtx(stitched, &merged) != 0) kLog.Failed("yx_mrgvtx");
    }
    return 0L;
  });
}

// ---- The network's edges between stitched vertices ----

long st_CollectNewEdgeSequence(const EdgeLoops& loops, const VertexIndexMap& newPositions,
                               std::vector<ZarEdgeSequence>& sequences, VertexIndexMap& sequencesAt) {
  return kLog.Guarded("st_CollectNewEdgeSequence", mhns::kUnexpectedException, [&] {
    for (std::size_t l = 0; l < loops.size(); ++l) {
      const ZarEdgeSequence loop = st_Concatenated(loops[l]);
      if (!loop.Validate()) {
        kLog.FailedWith(static_cast<long>(l), "(st_CollectNewEdgeSequence) invalid EdgeSequence");
        continue;
      }
      if (!loop.IsClosed()) {
        kLog.FailedWith(static_cast<long>(l), "(st_CollectNewEdgeSequence) non-closed EdgeSequence");
        continue;
      }
      const long n = loop.CountEdge();
      std::map<long, _YX_VERTEX*> positions;
      for (const auto& entry : newPositions) {
        long position = loop.GetVertexId(entry.first);
        if (position == n) position = 0;
        if (position >= 0) positions.emplace(position, entry.first);
      }
      for (auto at = positions.begin(); at != positions.end(); ++at) {
        const auto next = std::next(at) == positions.end() ? positions.begin() : std::next(at);
        long count = (next->first - at->first + n) % n;
        if (count == 0) count = n;
        ZarEdgeSequence stretch;
        for (long k = 0; k < count; ++k) stretch.AddEdge(loop[static_cast<std::size_t>((at->first + k) % n)]);
        const long index = static_cast<long>(sequences.size());
        sequencesAt[at->second].insert(index);
        sequencesAt[next->second].insert(index);
        sequences.push_back(std::move(stretch));
      }
    }
    return 0L;
  });
}

/// The largest distance from points sampled on the candidate's curves to the run. @return 0; 1 when the kernel
/// fails.
long st_DeviationFromRun(const double* tolerances, const ZarEdgeSequence& candidate, const ZarEdgeSequence& run,
                         double& deviation) {
  deviation = 0.0;
  for (const ZarEdgeDir& directed : candidate) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve) != 0) return kLog.Error("yx_GetEdgeGeometryPtr");
    KernelArray<double> parameters;
    if (gm_SamplePointsOnCurve(tolerances[1], curve, 2, parameters.countOut(), parameters.out()) != 0) {
      return kLog.Error("gm_SamplePointsOnCurve");
    }
    for (const double t : parameters) {
      double point[3] = {0.0, 0.0, 0.0};
      if (yx_gtptvc(tolerances, 0, t, curve, point) != 0) return kLog.Error("yx_gtptvc");
      double distance = 0.0;
      if (const long code =
              run.CalcNearestPoint(point, tolerances[0], false, nullptr, nullptr, nullptr, &distance, nullptr)) {
        kLog.FailedWith(code, "CalcNearestPoint");
        continue;
      }
      deviation = std::max(deviation, distance);
    }
  }
  return 0;
}

/// Replaces one run of a face loop by a sequence of network edges: a new loop takes the edges of the sequence in
/// the run's place and the other uses of the old loop, and the old loop goes. @return 0; 11 when the loop ids or the
/// face's surface cannot be read; 1 otherwise.
long st_ReplaceMosaicFaceBoundaryOnce(_YX_FACE* face, _YX_LOOP* loop, const ZarEdgeSequence& old,
                                      const ZarEdgeSequence& replacement, Runs& runs) {
  return kLog.Guarded("st_ReplaceMosaicFaceBoundaryOnce", mhns::kUnexpectedException, [&]() -> long {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) return 1L;
    if (old.IsEmpty() || replacement.IsEmpty()) return kLog.Error("invalid input");
    const long n = static_cast<long>(uses.size());
    long first = -1;
    long last = -1;
    for (long j = 0; j < n; ++j) {
      _YX_EDGE* edge = nullptr;
      if (yx_GetUvcEdge(uses[j], &edge) != 0) return kLog.Error("yx_GetUvcEdge");
      if (edge == old[0].GetEdge()) first = j;
      if (edge == old[old.size() - 1].GetEdge()) last = j;
    }
    if (first < 0 || last < 0) return kLog.Error("invalid input");

    long largestLoopId = 0;
    if (yx_mxlpid2(&largestLoopId) != 0) return kLog.Error("yx_mxlpid2", 11);
    long faceId = 0;
    if (yx_getidx(face, &faceId) != 0) return kLog.Error("yx_getidx");
    _YX_TSUR* tsur = nullptr;
    if (yx_GetFaceTSur(face, &tsur) != 0) return kLog.Error("yx_GetFaceTSur", 11);
    // The new loop keeps the kind and, for the face's first loop, the place of the one that it replaces.
    long kind = 0;
    if (yx_GetLoopType(loop, &kind) != 0) return kLog.Error("yx_GetLoopType");
    KernelArray<_YX_LOOP*> faceLoops;
    if (yx_GetFaceAllLoop(face, faceLoops.countOut(), faceLoops.out()) != 0) return kLog.Error("yx_GetFaceAllLoop");
    const bool wasFirst = !faceLoops.empty() && faceLoops[0] == loop;
    _YX_LOOP* renewed = nullptr;
    if (yx_addlop(faceId, largestLoopId + 1, &renewed) != 0 || !renewed) return kLog.Error("yx_addlop");

    const long stretchEnd = (last - first + n) % n;
    for (long k = 0; k < n; ++k) {
      const long j = (first + k) % n;
      if (k == 0) {
        for (const ZarEdgeDir& directed : replacement) {
          _YX_EDGE* const edge = directed.GetEdge();
          if (!edge) return kLog.Error("null edge");
          _YX_UVC* use = nullptr;
          if (yx_adduv2(tsur, edge, 0, directed.m_dir, -1, -1, -1, -1, nullptr, nullptr, &use) != 0) {
            return kLog.Error("yx_adduv2");
          }
          if (yx_atlpuv2(renewed, use) != 0) return kLog.Error("yx_atlpuv2");
        }
      }
      if (k > stretchEnd && yx_atlpuv2(renewed, uses[j]) != 0) return kLog.Error("yx_atlpuv2");
    }
    if (yx_SetLoopType(renewed, kind) != 0) return kLog.Error("yx_SetLoopType");
    if (wasFirst && yx_SetFaceFirstLoop(face, renewed) != 0) return kLog.Error("yx_SetFaceFirstLoop");

    for (st_ReplaceEdgeSequence& run : runs) {
      if (run.pzLoop == loop) run.pzLoop = renewed;
    }
    if (yx_dellop(1, loop) != 0) return kLog.Error("yx_dellop");
    return 0L;
  });
}

long st_ReplaceMosaicFaceBoundary(const double* tolerances, const VertexIndexMap& sequencesAt,
                                  const std::vector<ZarEdgeSequence>& sequences, Runs& runs) {
  return kLog.Guarded("st_ReplaceMosaicFaceBoundary", mhns::kUnexpectedException, [&]() -> long {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      _YX_VERTEX* const a = runs[r].apzTerminalVtx[0];
      _YX_VERTEX* const b = runs[r].apzTerminalVtx[1];
      if (!a || !b) {
        kLog.Failed("!apzTerminalVtx[k]");
        continue;
      }
      const auto atA = sequencesAt.find(a);
      if (atA == sequencesAt.end()) {
        kLog.Failed("no vtx[0] in mapStitchedVtx2NewEdgeSeqPos");
        continue;
      }
      const auto atB = sequencesAt.find(b);
      if (atB == sequencesAt.end()) {
        kLog.Failed("no vtx[1] in mapStitchedVtx2NewEdgeSeqPos");
        continue;
      }
      std::vector<long> common;
      std::ranges::set_intersection(atA->second, atB->second, std::back_inserter(common));
      if (common.empty()) {
        const Vec3 pa = st_PointOf(a);
        const Vec3 pb = st_PointOf(b);
        const std::string text = mhns::Format("No common pos : vtx[%ld] (%lf, %lf, %lf) - vtx[%ld] (%lf, %lf, %lf)",
                                              st_KernelId(a), pa.x, pa.y, pa.z, st_KernelId(b), pb.x, pb.y, pb.z);
        kLog.Failed(text.c_str());
        continue;
      }

      long chosen = common.front();
      if (common.size() > 1) {
        double smallest = 0.0;
        for (std::size_t k = 0; k < common.size(); ++k) {
          double deviation = 0.0;
          if (st_DeviationFromRun(tolerances, sequences[common[k]], runs[r].zEdgeSeq, deviation) != 0) return 1L;
          if (k == 0 || deviation < smallest) {
            smallest = deviation;
            chosen = common[k];
          }
        }
      }

      ZarEdgeSequence replacement = sequences[chosen];
      if (replacement.GetStartVertex() != runs[r].zEdgeSeq.GetStartVertex()) replacement.Reverse();
      const st_ReplaceEdgeSequence run = runs[r];
      if (st_ReplaceMosaicFaceBoundaryOnce(run.pzFace, run.pzLoop, run.zEdgeSeq, replacement, runs) != 0) {
        kLog.Failed("st_ReplaceMosaicFaceBoundaryOnce");
      }
    }
    return 0L;
  });
}

/// Removes the boundary edges of the sub-regions whose kernel edges no face uses any more, with those edges; the
/// records that named them forget them.
long st_CleanIsolatedBoundaryEdge(MhwReverseData& model, const std::vector<long>& subRegionIds) {
  return kLog.Guarded("st_CleanIsolatedBoundaryEdge", mhns::kUnexpectedException, [&] {
    std::vector<long> isolated;
    for (const long regionId : subRegionIds) {
      for (const MhwBaseRegion::Loop& loop :
           model.GetBaseRegion(static_cast<int>(regionId)).GetBoundaryEdgeIDDirArrayArray()) {
        for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) {
          bool used = false;
          for (const ZarEdgeDir& directed : model.GetBoundaryEdge(use.GetBoundaryEdgeID()).GetZarEdgeArray()) {
            long count = 0;
            if (const long code = st_FaceCount(directed.GetEdge(), count)) {
              kLog.FailedWith(code, "yx_GetEdgeAllFace");
              continue;
            }
            used = used || count > 0;
          }
          if (!used) isolated.push_back(use.GetBoundaryEdgeID());
        }
      }
    }
    for (const long id : isolated) {
      if (model.GetBoundaryEdge(static_cast<int>(id)).IsInvalid()) continue;
      model.RemoveBoundaryEdge(static_cast<int>(id), false);
      MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {}, {});
    }
    return 0L;
  });
}

// ---- Dumps ----

void st_DumpPositions(long debugLevel, long regionId, const char* header, const VertexIndexMap& positions) {
  const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
  if (debugLevel < 1 || directory.empty()) return;
  std::FILE* file = std::fopen((directory + "/stitch_info.txt").c_str(), "a");
  if (!file) return;
  if (regionId >= 0) {
    std::fprintf(file, "==== BaseRegion ID [%ld] =================================================\n", regionId);
  }
  std::fprintf(file, "---- %s ------------------------------------------\n", header);
  for (const auto& [vertex, indices] : positions) {
    const Vec3 point = st_PointOf(vertex);
    std::fprintf(file, " Vertex[%ld] (%lf, %lf, %lf)\n   ", st_KernelId(vertex), point.x, point.y, point.z);
    for (const long index : indices) std::fprintf(file, " %lu, ", static_cast<unsigned long>(index));
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

void st_DumpRegion(const MhwReverseData& model, const MhwBaseRegion& region) {
  const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
  const long id = region.GetID();
  const std::vector<_YX_FACE*>& faces = region.GetZarFaceArray();
  mhns::g_WriteEntitiesToWnfForDebug(static_cast<long>(faces.size()), faces.data(),
                                     mhns::Format("%s/connectingregion_%ld.wnf", directory.c_str(), id).c_str());
  EdgeLoops loops;
  MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(region, model.GetBoundaryEdgeArray(), loops);
  std::vector<_YX_EDGE*> edges;
  for (const std::vector<ZarEdgeSequence>& loop : loops) {
    for (const ZarEdgeSequence& sequence : loop) {
      for (_YX_EDGE* edge : sequence.EdgeHandles()) edges.push_back(edge);
    }
  }
  mhns::g_WriteEntitiesToWnfForDebug(static_cast<long>(edges.size()), edges.data(),
                                     mhns::Format("%s/boundary_%ld.wnf", directory.c_str(), id).c_str());
  std::FILE* file = std::fopen(mhns::Format("%s/boundary_%ld.txt", directory.c_str(), id).c_str(), "w");
  if (!file) return;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    std::fprintf(file, "Loop[%lu]\n", static_cast<unsigned long>(l));
    for (const ZarEdgeSequence& sequence : loops[l]) {
      for (const ZarEdgeDir& directed : sequence) {
        _YX_VERTEX* ends[2] = {nullptr, nullptr};
        yx_GetEdgeVertices(directed.GetEdge(), &ends[0], &ends[1]);
        const Vec3 start = st_PointOf(ends[0]);
        const Vec3 end = st_PointOf(ends[1]);
        std::fprintf(file, "  e[%ld] dir(%ld) : v[%ld] (%lf, %lf, %lf)-> v[%ld] (%lf, %lf, %lf)\n",
                     st_KernelId(directed.GetEdge()), static_cast<long>(directed.m_dir), st_KernelId(ends[0]), start.x,
                     start.y, start.z, st_KernelId(ends[1]), end.x, end.y, end.z);
      }
    }
  }
  std::fclose(file);
}

long st_StitchMosaicFaceBoundary(const double* tolerances, MhwReverseData& model, long regionId,
                                 const std::vector<long>& subRegionIds, EdgeLoops& loops, StitchVertexMap& stitches,
                                 long debugLevel) {
  return kLog.Guarded("st_StitchMosaicFaceBoundary", mhns::kUnexpectedException, [&]() -> long {
    Runs runs;
    VertexIndexMap runsAt;
    if (st_CollectReplaceEdgeSequence(stitches, runs, runsAt) != 0) return kLog.Error("st_CollectReplaceEdgeSequence");
    st_DumpPositions(debugLevel, regionId, "collected position", runsAt);

    VertexIndexMap newPositions;
    MhwReverseData::ZarBrepChangeNotifier notifier(&model);
    if (st_StitchMosaicVertex(tolerances, model.GetAverageEdgeLength(), runsAt, loops, stitches, runs, newPositions,
                              notifier) != 0) {
      return kLog.Error("st_StitchMosaicVertex", 2);
    }
    st_DumpPositions(debugLevel, -1, "new position", newPositions);

    std::vector<ZarEdgeSequence> sequences;
    VertexIndexMap sequencesAt;
    if (st_CollectNewEdgeSequence(loops, newPositions, sequences, sequencesAt) != 0) {
      return kLog.Error("st_CollectNewEdgeSequence", 3);
    }
    st_DumpPositions(debugLevel, -1, "stitched position", sequencesAt);

    if (st_ReplaceMosaicFaceBoundary(tolerances, sequencesAt, sequences, runs) != 0) {
      return kLog.Error("st_ReplaceMosaicFaceBoundary", 4);
    }
    if (st_CleanIsolatedBoundaryEdge(model, subRegionIds) != 0) kLog.Failed("st_CleanIsolatedBoundaryEdge");
    for (const auto& entry : sequencesAt) {
      if (MhwReverseUtil::FitConnectedEdgeToVertex(entry.first) != 0) {
        kLog.Failed("MhwReverseUtil::FitConnectedEdgeToVertex");
      }
    }
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::ConnectMosaicFaceBoundary(const double* tolerances, MhwReverseData& model, MhwBaseRegion& region,
                                               const std::vector<long>& subRegionIds, long debugLevel) {
  return kLog.Guarded("ConnectMosaicFaceBoundary", mhns::kUnexpectedException, [&]() -> long {
    const long regionId = region.GetID();
    kLog.Info(mhns::Format("ConnectMosaicFaceBoundary Region [%ld]...", regionId).c_str());
    if (debugLevel >= 1 && !mhns::DebugFileOpen::GetDebugLogDir().empty()) st_DumpRegion(model, region);

    EdgeLoops loops;
    if (TransformBoundaryEdgeLoop2EdgeSequenceArray(region, model.GetBoundaryEdgeArray(), loops) != 0) {
      return kLog.Error("MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray");
    }
    if (loops.empty()) return kLog.Error("empty boundary loop");

    const std::vector<_YX_FACE*>& faces = region.GetZarFaceArray();
    StitchVertexMap stitches;
    if (st_CollectStitchVertexInfo(faces, stitches) != 0) {
      kLog.FailedWith(regionId, "st_CollectStitchVertexInfo");
      return 1L;
    }
    if (stitches.empty()) {
      if (faces.size() != 1) {
        kLog.FailedWith(regionId, "invalid mosaic output");
        return 2L;
      }
      // The face may have lost its loops by now, so a failure is no success.
      if (st_ReplaceLoops(faces.front(), loops) != 0) {
        kLog.FailedWith(regionId, "st_ReplaceLoops");
        return 3L;
      }
      return 0L;
    }

    st_MarkStitchEdges(model, faces, loops);
    if (st_StitchMosaicFaceBoundary(tolerances, model, regionId, subRegionIds, loops, stitches, debugLevel) != 0) {
      kLog.FailedWith(regionId, "st_StitchMosaicFaceBoundary");
      return 3L;
    }
    if (UpdateBoundaryEdgeLoopByEdgeSequenceArray(loops, region, model.ModifyBoundaryEdgeArray()) != 0) {
      return kLog.Error("MhwReverseUtil::UpdateBoundaryEdgeLoopByEdgeSequenceArray", 4);
    }
    return 0L;
  });
}
