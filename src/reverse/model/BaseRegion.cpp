// The base-region record: its loops of boundary edges, the removal of edges it uses twice, and its trimmed mesh.

#include <cstdio>
#include <map>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarEdgeSequence.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseRegion");
/// The boundary network's conversion of the loops of a region into kernel edges is defined here, since the region
/// needs it too.
constexpr mhns::LogSource kUtilLog("reverse/MhwReverseUtil");

using EdgeUse = MhwBaseRegion::BoundaryEdgeIDDir;
using Loop = MhwBaseRegion::Loop;

// ---- Removal of doubly used boundary edges ----

/// A stretch of a loop between two uses of doubly used edges, and the use at which it stops.
struct Piece {
  Loop entries;
  EdgeUse end;
};

struct Pieces {
  std::vector<Loop> untouched;
  std::vector<Piece> pieces;
  /// The piece that begins after each use of a doubly used edge.
  std::map<EdgeUse, std::size_t> startAfter;
};

/// @return false when a walk does not end.
bool st_CutIntoPieces(const std::vector<Loop>& loops, const std::set<long>& doubled, Pieces& result) {
  const auto isDoubled = [&](const EdgeUse& use) { return doubled.count(use.GetBoundaryEdgeID()) != 0; };
  for (const Loop& loop : loops) {
    if (std::none_of(loop.begin(), loop.end(), isDoubled)) {
      result.untouched.push_back(loop);
      continue;
    }
    const std::size_t size = loop.size();
    for (std::size_t p = 0; p < size; ++p) {
      if (!isDoubled(loop[p])) continue;
      Piece piece;
      std::size_t q = (p + 1) % size;
      std::size_t steps = 1;
      while (!isDoubled(loop[q])) {
        piece.entries.push_back(loop[q]);
        q = (q + 1) % size;
        if (++steps > size + 1) return false;
      }
      piece.end = loop[q];
      result.startAfter[loop[p]] = result.pieces.size();
      result.pieces.push_back(std::move(piece));
    }
  }
  return true;
}

/// Joins the pieces across the two uses of each doubly used edge. @return false when they do not join up.
bool st_RelinkPieces(const Pieces& pieces, std::vector<Loop>& loops) {
  loops = pieces.untouched;
  std::vector<bool> used(pieces.pieces.size(), false);
  for (std::size_t start = 0; start < pieces.pieces.size(); ++start) {
    Loop loop;
    std::size_t current = start;
    std::size_t steps = 0;
    while (!used[current]) {
      used[current] = true;
      const Piece& piece = pieces.pieces[current];
      loop.insert(loop.end(), piece.entries.begin(), piece.entries.end());
      const EdgeUse otherUse(piece.end.GetBoundaryEdgeID(), !piece.end.IsForward());
      const auto next = pieces.startAfter.find(otherUse);
      if (next == pieces.startAfter.end()) return false;
      current = next->second;
      if (++steps > pieces.pieces.size() + 1) return false;
    }
    if (!loop.empty()) loops.push_back(std::move(loop));
  }
  return std::all_of(used.begin(), used.end(), [](bool isUsed) { return isUsed; });
}

// ---- The trimmed mesh ----

/// The triangles on the right of each segment that runs along a mesh edge between two mesh vertices.
void st_CollectRightSideTriangles(tbx::TbmTriangleSet* mesh, const std::vector<MhwPolyline>& polylines,
                                  std::set<int>& removed) {
  for (const MhwPolyline& polyline : polylines) {
    for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
      const MhwPolygonPoint& from = polyline[k];
      const MhwPolygonPoint& to = polyline[k + 1];
      if (!from.GetSimplex().IsVertex() || !to.GetSimplex().IsVertex()) continue;
      std::vector<int> common;
      mhns::g_CollectCommonEdge({from, to}, common);
      if (common.size() != 1) continue;
      const MhwEdgeP edge(mesh, common.front());
      const auto [first, second] = edge.GetVertices();
      const bool alongEdge = from.GetSimplex().GetIndex() != second.index();
      std::vector<MhwTriangleP> triangles;
      edge.GetAllTriangle(triangles);
      for (const MhwTriangleP& triangle : triangles) {
        bool isPositive = false;
        if (edge.IsPositiveRelTriangle(triangle, &isPositive) != 0) continue;
        if (isPositive != alongEdge) removed.insert(triangle.index());
      }
    }
  }
}

}  // namespace

// ==== Loops ====

long MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(const MhwBaseRegion& region,
                                                                 const std::vector<MhwReverseData::BoundaryEdge>& edges,
                                                                 std::vector<std::vector<ZarEdgeSequence>>& loops) {
  return kUtilLog.Guarded("TransformBoundaryEdgeLoop2EdgeSequenceArray", mhns::kUnexpectedException, [&] {
    for (const Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) {
      std::vector<ZarEdgeSequence> sequences;
      sequences.reserve(loop.size());
      for (const EdgeUse& use : loop) {
        ZarEdgeSequence sequence(edges.at(use.GetBoundaryEdgeID()).GetZarEdgeArray());
        if (!use.IsForward()) sequence.Reverse();
        sequences.push_back(std::move(sequence));
      }
      loops.push_back(std::move(sequences));
    }
    return 0L;
  });
}

void MhwBaseRegion::AddBoundaryEdgeIDDirArray(const Loop& loop) {
  if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
    const mhns::DebugFileOpen file("BaseRegionAroundBEID.txt");
    file.Print("id = %ld: ", static_cast<long>(m_iId));
    for (const BoundaryEdgeIDDir& use : loop) {
      file.Print("( %ld, %ld ), ", use.GetBoundaryEdgeID(), use.IsForward() ? 1L : 0L);
    }
    file.Print("\n");
  }
  m_vvBoundaryEdgeIDDir.Modify([&](std::vector<Loop>& loops) { loops.push_back(loop); });
}

long MhwBaseRegion::AttachBaseRegionID2BoundaryLoop(MhwReverseData& model) const {
  return kLog.Guarded("AttachBaseRegionID2BoundaryLoop", 99L, [&] {
    for (const Loop& loop : m_vvBoundaryEdgeIDDir.Get()) {
      for (const BoundaryEdgeIDDir& use : loop) {
        model.ModifyBoundaryEdge(static_cast<int>(use.GetBoundaryEdgeID()))
            .SetRegion(use.IsForward() ? 0 : 1, MhwReverseDataDef::RegionType_BaseRegion, m_iId);
      }
    }
    return 0L;
  });
}

long MhwBaseRegion::CreateBoundaryEdgeLoop(const double* tolerances, tbx::TbmTriangleSet* /*mesh*/,
                                           const std::vector<Loop>& candidates,
                                           const std::vector<MhwPolyline>& polylines,
                                           const std::set<std::size_t>& selected, std::vector<Loop>& loops) const {
  for (const std::size_t index : selected) {
    loops.push_back(candidates[index]);
    bool isClosed = false;
    if (polylines[index].IsClosed(tolerances[0], isClosed) != 0) return kLog.Error("MhwPolyline::IsClosed", 1);
    if (!isClosed) kLog.Failed("OpenLoopError");
  }
  return 0;
}

void MhwBaseRegion::DebugBELoop(const MhwReverseData& model, long index, const std::string& directory,
                                const char* prefix) {
  if (directory.empty()) return;
  const MhwBaseRegion& region = model.GetBaseRegion(static_cast<int>(index));
  std::vector<std::vector<ZarEdgeSequence>> sequences;
  MhwReverseUtil::TransformBoundaryEdgeLoop2EdgeSequenceArray(region, model.GetBoundaryEdgeArray(), sequences);
  std::vector<_YX_EDGE*> edges;
  for (const std::vector<ZarEdgeSequence>& loop : sequences) {
    for (const ZarEdgeSequence& sequence : loop) {
      for (_YX_EDGE* edge : sequence.EdgeHandles()) edges.push_back(edge);
    }
  }
  const long id = region.GetID();
  mhns::g_WriteEntitiesToWnfForDebug(static_cast<long>(edges.size()), edges.data(),
                                     mhns::Format("%s/%s_%ld.wnf", directory.c_str(), prefix, id).c_str());

  std::FILE* file = std::fopen(mhns::Format("%s/%s_%ld.txt", directory.c_str(), prefix, id).c_str(), "w");
  if (file == nullptr) return;
  for (std::size_t i = 0; i < region.m_vvBoundaryEdgeIDDir.Get().size(); ++i) {
    std::fprintf(file, "Loop[%lu]\n", static_cast<unsigned long>(i));
    for (const BoundaryEdgeIDDir& use : region.m_vvBoundaryEdgeIDDir.Get()[i]) {
      const long edgeId = use.GetBoundaryEdgeID();
      std::fprintf(file, "  BE[%ld] = (", use.IsForward() ? edgeId : -edgeId);
      const std::vector<ZarEdgeDir>& kernelEdges = model.GetBoundaryEdge(static_cast<int>(edgeId)).GetZarEdgeArray();
      for (std::size_t e = 0; e < kernelEdges.size(); ++e) {
        const long kernelIndex = ElementIndex(kernelEdges[e].GetEdge());
        std::fprintf(file, "%s %ld", e == 0 ? "" : ",", kernelEdges[e].m_dir == -1 ? -kernelIndex : kernelIndex);
      }
      std::fprintf(file, ")\n");
    }
  }
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    ZarEdgeSequence joined;
    for (const ZarEdgeSequence& sequence : sequences[k]) joined.PushBack(sequence);
    std::fprintf(file, "Loop[%lu]   %s  %s\n", static_cast<unsigned long>(k), joined.Validate() ? "Valid" : "Invalid!",
                 joined.IsClosed() ? "Closed" : "Open!");
    for (const ZarEdgeSequence& sequence : sequences[k]) {
      for (const ZarEdgeDir& directed : sequence) {
        _YX_EDGE* edge = directed.GetEdge();
        _YX_VERTEX* ends[2] = {nullptr, nullptr};
        if (edge != nullptr) yx_GetEdgeVertices(edge, &ends[0], &ends[1]);
        double points[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        for (int v = 0; v < 2; ++v) {
          if (ends[v] != nullptr) yx_GetVertexGeometry(ends[v], points[v]);
        }
        std::fprintf(file, "  e[%ld] dir(%ld) : v[%ld] (%lf, %lf, %lf)-> v[%ld] (%lf, %lf, %lf)\n", ElementIndex(edge),
                     static_cast<long>(directed.m_dir), ElementIndex(ends[0]), points[0][0], points[0][1], points[0][2],
                     ElementIndex(ends[1]), points[1][0], points[1][1], points[1][2]);
      }
    }
  }
  std::fclose(file);
}

// ==== Doubly used boundary edges ====

long MhwBaseRegion::RemoveDuplicateBoundaryEdge(MhwReverseData& model) {
  return kLog.Guarded("RemoveDuplicateBoundaryEdge", 99L, [&] {
    std::set<long> seen;
    std::set<long> doubled;
    for (const Loop& loop : m_vvBoundaryEdgeIDDir.Get()) {
      for (const BoundaryEdgeIDDir& use : loop) {
        if (!seen.insert(use.GetBoundaryEdgeID()).second) doubled.insert(use.GetBoundaryEdgeID());
      }
    }
    if (doubled.empty()) return 0L;

    Pieces pieces;
    std::vector<Loop> relinked;
    if (!st_CutIntoPieces(m_vvBoundaryEdgeIDDir.Get(), doubled, pieces) || !st_RelinkPieces(pieces, relinked)) {
      return kLog.Error("invalid loop topology", 1);
    }
    m_vvBoundaryEdgeIDDir.Set(std::move(relinked));
    for (const long id : doubled) {
      model.RemoveBoundaryEdge(static_cast<int>(id), false);
      MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {}, {});
    }
    return 0L;
  });
}

// ==== Trimmed mesh ====

long MhwBaseRegion::TrimBaseRegionPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                          const std::vector<std::uint32_t>& triangles,
                                          std::vector<MhwPolyline>& polylines,
                                          const std::vector<std::int32_t>& vertices) {
  const std::vector<unsigned long> regionTriangles(triangles.begin(), triangles.end());
  std::vector<unsigned long> regionVertices;
  std::vector<unsigned long> regionEdges;
  if (mhns::g_CollectVertexAndEdge(mesh, regionTriangles, regionVertices, regionEdges) != 0) {
    return kLog.Error("g_CollectVertexAndEdge", 1);
  }
  tbx::TbmTriangleSet* partial = nullptr;
  std::map<int, int> triangleMap;
  std::map<int, int> vertexMap;
  if (mhns::g_CreatePartialMultiTriangle2(mesh, regionTriangles, regionVertices, &partial, triangleMap, vertexMap) !=
      0) {
    delete partial;
    return kLog.Error("g_CreatePartialMultiTriangle2", 1);
  }
  std::unique_ptr<tbx::TbmTriangleSet> owned(partial);

  std::vector<MhwPolyline> converted(polylines.size());
  for (std::size_t i = 0; i < polylines.size(); ++i) {
    polylines[i].ConvertIndex(tolerances, mesh, partial, triangleMap, vertexMap, converted[i]);
  }
  std::vector<MhwPolyline> divided;
  if (!converted.empty() && mhns::g_DividePolygonAlongMultiPolyline2(tolerances, partial, converted, divided) != 0) {
    return kLog.Error("g_DividePolygonAlongMultiPolyline", 1);
  }

  // A vertex outside the region has no place in the copy, and so clears nothing.
  std::vector<int> mappedVertices;
  for (const std::int32_t vertex : vertices) {
    if (const auto found = vertexMap.find(vertex); found != vertexMap.end()) mappedVertices.push_back(found->second);
  }
  std::set<int> removed;
  if (!mappedVertices.empty()) mhns::g_CollectTrianglesFromVertex(partial, mappedVertices, removed);
  st_CollectRightSideTriangles(partial, divided, removed);
  for (const int triangle : removed) partial->RemoveTriangle(triangle);

  if (partial->GetValidTriangleCount() == 0) return kLog.Error("No Triangle", 1);
  m_pWDMTNew.SetData(owned.release());
  return 0;
}
