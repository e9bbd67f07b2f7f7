#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvExtractBaseRegion.h"
#include "reverse/base_regions/MeshDivision.h"

namespace {

using namespace mhns;
using base_regions::DividedMesh;

constexpr LogSource kLog("reverse/RvExtractBaseRegion");
constexpr const char* kOperation = "ExtractBaseRegion";
constexpr long kCancelled = -1;

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using Entry = MhwBaseRegion::BoundaryEdgeIDDir;
using Loop = MhwBaseRegion::Loop;
constexpr RegionType kNotDefined = MhwReverseDataDef::RegionType_NotDefined;
constexpr RegionType kFillet = MhwReverseDataDef::RegionType_Fillet;
constexpr RegionType kVertexBlend = MhwReverseDataDef::RegionType_VertexBlend;
constexpr RegionType kBaseRegion = MhwReverseDataDef::RegionType_BaseRegion;
/// The colour that the kernel edges of Spring edges made by the repair get.
constexpr long kRepairColour = 11;

/// The boundary edge that runs along a mesh edge, and whether it runs from the edge's first vertex.
struct EdgeRecord {
  std::int32_t boundaryEdge = -1;
  std::uint8_t forward = 0;
  std::uint8_t unused[3] = {0, 0, 0};
};
static_assert(sizeof(EdgeRecord) == 8);

using EdgeRecords = EdgeWorkDataManager<EdgeRecord>;
/// The boundary vertex that lies on a mesh vertex.
using VertexRecords = VertexWorkDataManager<std::int32_t>;

/// A region's mesh that has not found its owner yet.
struct MeshDeleter {
  void operator()(tbx::TbmTriangleSet* mesh) const { delete mesh; }
};
using OwnedMesh = std::unique_ptr<tbx::TbmTriangleSet, MeshDeleter>;

/// Where the triangles of one region lie on the way to the original mesh.
struct RegionContext {
  tbx::TbmTriangleSet* original;
  const DividedMesh& divided;
  /// The vertex of the copy that each vertex of the region mesh came from.
  std::map<int, int> workVertex;
};

bool st_IsOwnerType(RegionType type) { return type == kBaseRegion || type == kFillet || type == kVertexBlend; }

long st_SideOf(const Entry& entry) { return entry.IsForward() ? 0 : 1; }

/// The boundary vertex where the loop leaves, or enters, the edge of the entry.
long st_LoopEnd(const MhwReverseData& model, const Entry& entry, bool leaving) {
  const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(entry.GetBoundaryEdgeID()));
  return edge.GetConnectedBoundaryVertexID(entry.IsForward() == leaving ? 1 : 0);
}

// ---- Regions ----

void st_DumpRegions(tbx::TbmTriangleSet* work, const std::vector<std::vector<int>>& regions) {
  static constexpr int kPalette[20][3] = {{256, 256, 0}, {256, 0, 256},   {0, 256, 256}, {256, 0, 0},   {0, 256, 0},
                                          {0, 0, 256},   {128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128},
                                          {128, 0, 0},   {0, 128, 0},     {0, 0, 128},   {0, 0, 0},     {256, 128, 0},
                                          {128, 0, 256}, {0, 256, 128},   {128, 256, 0}, {256, 0, 128}, {0, 128, 256}};
  const DebugFileOpen file("ExtractedRegion.txt");
  if (file.GetFileP() == nullptr) return;
  for (std::size_t r = 0; r < regions.size(); ++r) {
    file.Print("RegionId = %lu\n", static_cast<unsigned long>(r));
    const int* colour = kPalette[r % 20];
    for (const int triangle : regions[r]) {
      const Vec3 centre = MhwTriangleP(work, triangle).centre();
      file.Print("%lf, %lf, %lf, %d, %d, %d\n", centre.x, centre.y, centre.z, colour[0], colour[1], colour[2]);
    }
  }
}

/// Puts the mesh edges of one segment of a boundary edge's polyline into the cut set, with their records.
void st_CutAlongSegment(tbx::TbmTriangleSet* work, long edgeId, const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                        std::set<int>& cutSet, EdgeRecords& edgeRecords) {
  std::vector<int> common;
  if (g_CollectCommonEdge({from, to}, common) != 0) {
    kLog.FailedWith(edgeId, "g_CollectCommonEdge");
    return;
  }
  if (!common.empty()) {
    for (const int index : common) {
      cutSet.insert(index);
      const MhwEdgeP edge(work, index);
      EdgeRecord record;
      record.boundaryEdge = static_cast<std::int32_t>(edgeId);
      record.forward = edge.vertices()[0].index() == to.simplex().index() ? 0 : 1;
      edgeRecords.Set(edge, record);
    }
    return;
  }
  MhwPolyline path;
  if (g_GetShortestPathThroughVertex(work, from, to, {}, path) != 0) {
    kLog.Failed("g_GetShortestPathThroughVertex");
    for (const MhwPolygonPoint* end : {&from, &to}) {
      for (const MhwEdgeP& edge : MhwVertexP(work, end->simplex().index()).edges()) cutSet.insert(edge.index());
    }
    return;
  }
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    std::vector<int> pathEdges;
    if (g_CollectCommonEdge({path[i], path[i + 1]}, pathEdges) != 0) {
      kLog.FailedWith(edgeId, "g_CollectCommonEdge");
      continue;
    }
    cutSet.insert(pathEdges.begin(), pathEdges.end());
  }
}

long st_ClassifyPolygonByBoundaryEdges(tbx::TbmTriangleSet* work, const MhwReverseData& model,
                                       const std::vector<MhwPolyline>& polylines, EdgeRecords& edgeRecords,
                                       VertexRecords& vertexRecords, std::vector<std::vector<int>>& regions) {
  return kLog.Guarded("st_ClassifyPolygonByBoundaryEdges", 99L, [&]() -> long {
    std::set<int> cutSet;
    for (long i = 0; i < std::ssize(polylines); ++i) {
      const MhwPolyline& polyline = polylines[i];
      if (polyline.empty()) continue;
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(i));
      if (polyline.size() >= 2) {
        if (polyline.front().simplex().index() >= 0) {
          vertexRecords.Set(polyline.front().simplex().index(), edge.GetConnectedBoundaryVertexID(0));
        }
        if (polyline.back().simplex().index() >= 0) {
          vertexRecords.Set(polyline.back().simplex().index(), edge.GetConnectedBoundaryVertexID(1));
        }
      }
      for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
        st_CutAlongSegment(work, i, polyline[k], polyline[k + 1], cutSet, edgeRecords);
      }
    }
    if (const long code = g_GroupingTriangles2(work, cutSet, regions)) {
      kLog.FailedWith(code, "g_GroupingTriangles2");
      return 1L;
    }
    st_DumpRegions(work, regions);
    return 0L;
  });
}

// ---- Repair of a broken loop ----

/// The points of the loop from index `first` to `last` on the original mesh.
long st_OriginalPolyline(const MhwPolyline& loop, std::size_t first, std::size_t last, const RegionContext& context,
                         MhwPolyline& polyline) {
  for (std::size_t i = first; i <= last; ++i) {
    const auto work = context.workVertex.find(loop[i].simplex().index());
    if (work == context.workVertex.end()) return 1;
    const std::optional<MhwPolygonPoint> original = context.divided.OriginalPointOf(context.original, work->second);
    if (!original) return 1;
    polyline.PushBack(*original);
  }
  return 0;
}

/// Rebuilds a loop's list between the boundary vertices that it passes, reusing the edges that join two of them in
/// the loop's direction and making Spring edges along the rest.
long st_RecreateBoundaryEdge4BaseRegion(const double* tolerances, MhwReverseData& model, const MhwPolyline& loop,
                                        const VertexRecords& vertexRecords, const RegionContext& context,
                                        RegionType& type, long& id, Loop& list) {
  return kLog.Guarded("st_RecreateBoundaryEdge4BaseRegion", 99L, [&]() -> long {
    struct Met {
      long boundaryVertex;
      std::size_t position;
    };
    std::vector<Met> met;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      const int vertex = loop[i].simplex().index();
      if (vertex < 0) continue;
      if (const std::optional<std::int32_t> record = vertexRecords.Find(vertex)) met.push_back({*record, i});
    }
    if (met.empty()) return kLog.Error("no boundary vertex");

    const std::size_t count = met.size();
    std::vector<Entry> stretches(count, Entry(-1, true));
    std::vector<bool> taken(count, false);
    for (const Entry& entry : list) {
      const long start = st_LoopEnd(model, entry, false);
      const long end = st_LoopEnd(model, entry, true);
      for (std::size_t k = 0; k < count; ++k) {
        if (!taken[k] && met[k].boundaryVertex == start && met[(k + 1) % count].boundaryVertex == end) {
          stretches[k] = entry;
          taken[k] = true;
          break;
        }
      }
    }

    type = kNotDefined;
    id = -1;
    for (const Entry& entry : stretches) {
      if (entry.GetBoundaryEdgeID() < 0) continue;
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(entry.GetBoundaryEdgeID()));
      type = edge.GetRegionType(st_SideOf(entry));
      id = edge.GetRegionID(st_SideOf(entry));
      if (st_IsOwnerType(type)) break;
    }

    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < count; ++k) {
      if (taken[k]) continue;
      const std::size_t a = met[k].position;
      const std::size_t b = met[(k + 1) % count].position;
      MhwPolyline cut;
      long failed = 0;
      if (a < b) {
        failed = st_OriginalPolyline(loop, a, b, context, cut);
      } else if (a == b) {
        return kLog.Error("invalid lack pos");
      } else {
        failed = st_OriginalPolyline(loop, a, n - 1, context, cut);
        if (b > 0 && failed == 0) {
          MhwPolyline rest;
          failed = st_OriginalPolyline(loop, 0, b, context, rest);
          cut.Concatenate(rest);
        }
      }
      if (failed != 0) return kLog.Error("invalid input");

      const long boundaryVertices[2] = {met[k].boundaryVertex, met[(k + 1) % count].boundaryVertex};
      const RvBoundaryVertex::Type vertexTypes[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
      const RegionType regionTypes[2] = {kBaseRegion, kBaseRegion};
      const long regionIds[2] = {-1, -1};
      long newEdge = -1;
      long newVertices[2] = {-1, -1};
      if (const long code = model.CreateBoundaryEdgeFromPolyline(
              tolerances, cut, kRepairColour, BoundaryEdge::Spring, -1, boundaryVertices, vertexTypes, regionTypes,
              regionIds, newEdge, newVertices, false, false, false, false)) {
        kLog.FailedWith(code, "MhwReverseData::CreateBoundaryEdgeFromPolyline");
        return 1L;
      }
      stretches[k] = Entry(newEdge, true);
    }
    list = std::move(stretches);
    return 0L;
  });
}

// ---- Loops of one region ----

/// The list of boundary edges along one loop of a region, with the region's type and id on their side.
long st_ConstructBEIDDir4OneLoop(const double* tolerances, MhwReverseData& model, const MhwPolyline& loop,
                                 const EdgeRecords& edgeRecords, const VertexRecords& vertexRecords,
                                 const RegionContext& context, RegionType& type, long& id, Loop& list) {
  return kLog.Guarded("st_ConstructBEIDDir4OneLoop", 99L, [&]() -> long {
    type = kNotDefined;
    id = -1;
    Loop entries;
    for (std::size_t j = 0; j + 1 < loop.size(); ++j) {
      Entry entry(-1, true);
      std::vector<int> common;
      if (g_CollectCommonEdge({loop[j], loop[j + 1]}, common) != 0) {
        kLog.FailedWith(static_cast<long>(j), "g_CollectCommonEdge");
      } else if (common.size() != 1) {
        kLog.FailedWith(static_cast<long>(j), "invalid common edge");
      } else {
        const MhwEdgeP edge(loop[j].simplex().container(), common.front());
        if (const std::optional<EdgeRecord> record = edgeRecords.Find(edge)) {
          const bool againstEdge = edge.vertices()[0].index() == loop[j + 1].simplex().index();
          entry = Entry(record->boundaryEdge, (record->forward != 0) != againstEdge);
        }
      }
      if (entry.GetBoundaryEdgeID() < 0) continue;
      if (entries.empty() || !(entries.back() == entry)) entries.push_back(entry);
    }
    if (entries.empty()) return kLog.Error("empty");
    if (entries.size() >= 2 && entries.front() == entries.back()) entries.pop_back();

    bool isBroken = false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const Entry& next = entries[(k + 1) % entries.size()];
      if (st_LoopEnd(model, entries[k], true) != st_LoopEnd(model, next, false)) {
        kLog.FailedWith(entries[k].GetBoundaryEdgeID(), "invalid connection");
        kLog.FailedWith(next.GetBoundaryEdgeID(), "invalid connection");
        isBroken = true;
      }
    }
    if (!isBroken) {
      for (const Entry& entry : entries) {
        const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(entry.GetBoundaryEdgeID()));
        type = edge.GetRegionType(st_SideOf(entry));
        id = edge.GetRegionID(st_SideOf(entry));
        if (st_IsOwnerType(type)) break;
      }
    } else if (const long code = st_RecreateBoundaryEdge4BaseRegion(tolerances, model, loop, vertexRecords, context,
                                                                    type, id, entries)) {
      kLog.FailedWith(code, "st_RecreateBoundaryEdge4BaseRegion");
    }
    list = std::move(entries);
    return 0L;
  });
}

/// The mesh of a region with its free-edge loops.
long st_PreparePartialPolygon4BaseRegion(const double* tolerances, tbx::TbmTriangleSet* work, OwnedMesh& regionMesh,
                                         const std::vector<int>& triangles, std::vector<int>& edges,
                                         std::vector<int>& vertices, std::map<int, int>& triangleMap,
                                         std::map<int, int>& vertexMap, std::vector<MhwPolyline>& loops) {
  return kLog.Guarded("st_PreparePartialPolygon4BaseRegion", 99L, [&]() -> long {
    g_CollectVertexAndEdge(work, triangles, vertices, edges);
    const std::vector<unsigned long> triangleList(triangles.begin(), triangles.end());
    const std::vector<unsigned long> vertexList(vertices.begin(), vertices.end());
    tbx::TbmTriangleSet* made = nullptr;
    if (g_CreatePartialMultiTriangle2(work, triangleList, vertexList, &made, triangleMap, vertexMap) != 0) {
      delete made;
      return kLog.Error("g_CreatePartialMultiTriangle2");
    }
    regionMesh.reset(made);
    std::set<int> region;
    for (const auto& [from, to] : triangleMap) region.insert(to);
    if (const long code = g_CollectFreeEdgeLoopInOneRegion(tolerances, made, region, loops)) {
      regionMesh.reset();
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 1L;
    }
    return 0L;
  });
}

/// Copies the records of the region's edges and vertices onto the region mesh.
long st_AttachBoundaryEdgeAndVertexWorkData(tbx::TbmTriangleSet* work, tbx::TbmTriangleSet* regionMesh,
                                            const std::map<int, int>& triangleMap, const std::map<int, int>& vertexMap,
                                            const std::vector<int>& edges, const std::vector<int>& vertices,
                                            const EdgeRecords& edgeRecords, const VertexRecords& vertexRecords,
                                            EdgeRecords& regionEdgeRecords, VertexRecords& regionVertexRecords) {
  for (const int index : edges) {
    const std::optional<EdgeRecord> record = edgeRecords.Find(index);
    if (!record) continue;
    const MhwEdgeP edge(work, index);
    MhSimplex converted;
    if (MhSimplex(edge).ConvertIndex(work, regionMesh, triangleMap, vertexMap, converted) != 0) {
      return kLog.Error("invalid input");
    }
    const auto firstImage = vertexMap.find(edge.vertices()[0].index());
    if (firstImage == vertexMap.end()) return kLog.Error("invalid input");
    const MhwEdgeP image(regionMesh, converted.index());
    EdgeRecord copied = *record;
    if (image.vertices()[0].index() != firstImage->second) copied.forward = record->forward != 0 ? 0 : 1;
    regionEdgeRecords.Set(image, copied);
  }
  for (const int vertex : vertices) {
    const std::optional<std::int32_t> record = vertexRecords.Find(vertex);
    if (!record) continue;
    const auto image = vertexMap.find(vertex);
    if (image == vertexMap.end()) return kLog.Error("invalid input");
    regionVertexRecords.Set(image->second, *record);
  }
  return 0;
}

/// What loop construction gives for one region.
struct RegionLoops {
  RegionType type = kNotDefined;
  long id = -1;
  OwnedMesh mesh;
  std::vector<Loop> loops;
};

/// Below this share of the square of its extent, the area of a closed part is taken for none: such a part is a mesh
/// squeezed onto a line or a point, not a surface that the face stage could divide.
constexpr double kLeastAreaPerSquaredExtent = 1e-9;

/// Whether the triangles of `mesh` cover some area for their extent.
bool st_HasArea(tbx::TbmTriangleSet* mesh) {
  double area = 0.0;
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    double corners[3][3];
    if (!triangle.GetCoord(corners)) continue;
    for (const auto& corner : corners) {
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], corner[axis]);
        high[axis] = std::max(high[axis], corner[axis]);
      }
    }
    area += triangle.GetArea();
  }
  double squaredExtent = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    if (high[axis] >= low[axis]) squaredExtent += (high[axis] - low[axis]) * (high[axis] - low[axis]);
  }
  return area > kLeastAreaPerSquaredExtent * squaredExtent && area > 0.0;
}

void st_ReportInconsistentLoop(long code, std::size_t k, Loop list) {
  static int s_iCount = 0;
  kLog.FailedWith(code, "inconsistent region type");
  list.erase(std::unique(list.begin(), list.end()), list.end());
  std::string message = Format("s_iCount = %d, BEID = ", s_iCount);
  for (const Entry& entry : list) message += Format("%ld, ", entry.GetBoundaryEdgeID());
  kLog.FailedWith(static_cast<long>(k), message.c_str());
  ++s_iCount;
}

long st_ConstructLoops4OneRegion(const double* tolerances, tbx::TbmTriangleSet* work, MhwReverseData& model,
                                 const EdgeRecords& edgeRecords, const VertexRecords& vertexRecords,
                                 const std::vector<int>& triangles, RegionContext& context, RegionLoops& result) {
  return kLog.Guarded("st_ConstructLoops4OneRegion", 99L, [&]() -> long {
    OwnedMesh regionMesh;
    std::vector<int> edges;
    std::vector<int> vertices;
    std::map<int, int> triangleMap;
    std::map<int, int> vertexMap;
    std::vector<MhwPolyline> loops;
    if (const long code = st_PreparePartialPolygon4BaseRegion(tolerances, work, regionMesh, triangles, edges, vertices,
                                                              triangleMap, vertexMap, loops)) {
      kLog.Push("st_ConstructLoops4OneRegion", code, "st_PreparePartialPolygon4BaseRegion");
      return 1L;
    }
    for (const auto& [from, to] : vertexMap) context.workVertex.emplace(to, from);

    // The records on the region mesh live only while its loops are built.
    EdgeRecords regionEdgeRecords(regionMesh.get());
    VertexRecords regionVertexRecords(regionMesh.get());
    if (st_AttachBoundaryEdgeAndVertexWorkData(work, regionMesh.get(), triangleMap, vertexMap, edges, vertices,
                                               edgeRecords, vertexRecords, regionEdgeRecords,
                                               regionVertexRecords) != 0) {
      return kLog.Error("st_AttachBoundaryEdgeAndVertexWorkData");
    }

    RegionType type = kNotDefined;
    long id = -1;
    std::size_t accepted = 0;
    for (; accepted < loops.size(); ++accepted) {
      const MhwPolyline& loop = loops[accepted];
      if (loop.size() < 2) {
        kLog.FailedWith(static_cast<long>(accepted), "invald region");
        break;
      }
      RegionType loopType = kNotDefined;
      long loopId = -1;
      Loop list;
      const long code = st_ConstructBEIDDir4OneLoop(tolerances, model, loop, regionEdgeRecords, regionVertexRecords,
                                                    context, loopType, loopId, list);
      if (accepted == 0) {
        type = loopType;
        id = loopId;
      }
      if (code != 0 || loopType != type) {
        st_ReportInconsistentLoop(code, accepted, list);
        break;
      }
      result.loops.push_back(std::move(list));
    }
    result.type = type;
    result.id = id;
    if (accepted != loops.size()) {
      kLog.Push("st_ConstructLoops4OneRegion", static_cast<long>(loops.size() - accepted),
                "More than 1 loop was lacked.");
      return 1L;
    }
    regionEdgeRecords.Detach();
    regionVertexRecords.Detach();
    result.mesh = std::move(regionMesh);
    return 0L;
  });
}

// ---- New base region ----

long st_CreateBaseRegionFromRegionAndLoops(OwnedMesh regionMesh, MhwReverseData& model, const std::vector<Loop>& loops,
                                           std::vector<long>& errorRegionIds) {
  return kLog.Guarded("st_CreateBaseRegionFromRegionAndLoops", 99L, [&]() -> long {
    const long regionId = model.CreateBaseRegion().GetID();
    MhwBaseRegion& region = model.ModifyBaseRegion(static_cast<int>(regionId));
    for (const Loop& loop : loops) region.AddBoundaryEdgeIDDirArray(loop);
    const bool bordersErrorRegion = std::ranges::any_of(loops, [&](const Loop& loop) {
      return std::ranges::any_of(loop, [&](const Entry& entry) {
        return model.IsErrorRegionBESide(entry.GetBoundaryEdgeID(), st_SideOf(entry));
      });
    });
    if (bordersErrorRegion) errorRegionIds.push_back(regionId);
    if (region.RemoveDuplicateBoundaryEdge(model) != 0) return kLog.Error("RemoveDuplicateBoundaryEdge");
    region.m_pWDMTNew.SetData(regionMesh.release());
    if (region.AttachBaseRegionID2BoundaryLoop(model) != 0) {
      return kLog.Error("BaseRegion::AttachBaseRegionID2BoundaryLoop");
    }
    return 0L;
  });
}

/// Hands a region with its loops to its owner, or drops it.
void st_DeliverRegion(long index, RegionLoops& region, MhwReverseData& model, std::vector<long>& errorRegionIds) {
  if (region.type == kBaseRegion) {
    if (st_CreateBaseRegionFromRegionAndLoops(std::move(region.mesh), model, region.loops, errorRegionIds) != 0) {
      kLog.FailedWith(index, "st_CreateBaseRegionFromRegionAndLoops");
    }
  } else if (region.type == kFillet && region.id >= 0 && region.id < std::ssize(model.GetFilletArray())) {
    RvSharedTriangleSet shared;
    shared.SetData(region.mesh.release());
    model.ModifyFilletArray()[region.id].SetSharedMesh(shared);
  } else if (region.type == kVertexBlend && region.id >= 0) {
    RvSharedTriangleSet shared;
    shared.SetData(region.mesh.release());
    model.ModifyVertexBlendMap()[region.id].SetWDMTNew(shared);
  }
}

long st_ExtractBaseRegion(const double* tolerances, tbx::TbmTriangleSet* input, MhwReverseData& model,
                          long* lostCount) {
  if (lostCount) *lostCount = 0;
  MH_VERIFY(tolerances && input);
  std::map<int, int> triangleMap;
  std::map<int, int> vertexMap;
  tbx::TbmTriangleSet* copied = nullptr;
  if (g_CopyMultiTriangle(input, &copied, triangleMap, vertexMap) != 0) {
    delete copied;
    return kLog.Error("g_CopyMultiTriangle");
  }
  const OwnedMesh work(copied);

  DividedMesh divided;
  if (const long code = base_regions::st_DividePolygonByBoundaryEdges(tolerances, input, work.get(), model, triangleMap,
                                                                      vertexMap, divided)) {
    kLog.FailedWith(code, "st_DividePolygonByBoundaryEdges");
    return 1L;
  }
  // On a scan of a few hundred thousand triangles the extraction takes over a second, so its steps poll.
  if (Cancelled()) return kCancelled;

  EdgeRecords edgeRecords(work.get());
  VertexRecords vertexRecords(work.get());
  std::vector<std::vector<int>> regions;
  if (const long code = st_ClassifyPolygonByBoundaryEdges(work.get(), model, divided.polylines, edgeRecords,
                                                          vertexRecords, regions)) {
    kLog.FailedWith(code, "st_ClassifyPolygonByBoundaryEdges");
    return 1L;
  }
  if (Cancelled()) return kCancelled;

  long lost = 0;
  std::vector<long> errorRegionIds;
  for (long i = 0; i < std::ssize(regions); ++i) {
    if (Cancelled()) return kCancelled;
    RegionContext context{input, divided, {}};
    RegionLoops region;
    const long code = st_ConstructLoops4OneRegion(tolerances, work.get(), model, edgeRecords, vertexRecords, regions[i],
                                                  context, region);
    // A closed part of the mesh that no boundary edge reaches, such as a ring or a tube bent round, has no loop. It
    // is a smooth surface all the same, and a base region without loops, which the face stage divides into pieces
    // that have loops; were it dropped, the part would get no face at all. One without area is no surface, and the
    // face stage would spend long on it for nothing.
    if (code == 0 && region.loops.empty() && region.mesh && st_HasArea(region.mesh.get())) {
      region.type = kBaseRegion;
      st_DeliverRegion(i, region, model, errorRegionIds);
      continue;
    }
    if (code != 0 || region.loops.empty()) {
      kLog.Clear(MH_LOG_WARNING, kOperation, code, "st_ConstructLoops4OneRegion");
      kLog.FailedWith(i, "not filled RegionId");
      if (code != 0) ++lost;
      continue;
    }
    st_DeliverRegion(i, region, model, errorRegionIds);
  }
  for (const long id : errorRegionIds) kLog.WarningWith(id, "RecoverBaseRegion Id");
  model.SetErrorRegionId(errorRegionIds);
  if (lostCount) *lostCount = lost;
  return 0L;
}

}  // namespace

long RvExtractBaseRegion::DoExecute(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                    long* lostCount) {
  if (lostCount) *lostCount = 0;
  return kLog.Guarded(kOperation, 99L, [&] { return st_ExtractBaseRegion(tolerances, mesh, model, lostCount); });
}
