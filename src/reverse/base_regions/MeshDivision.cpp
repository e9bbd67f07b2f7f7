#include "reverse/base_regions/MeshDivision.h"

#include <algorithm>
#include <set>
#include <string>

#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"

namespace mhns::base_regions {
namespace {

constexpr LogSource kLog("reverse/RvExtractBaseRegion");
constexpr int kNoVertex = -1;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// What the division is given: the new vertices, the triangles that hold them and the point at which each lies.
struct NewVertices {
  std::vector<int> ofBoundaryVertex;
  std::vector<std::vector<int>> chains;
  std::map<int, std::set<int>> ofTriangle;
  std::map<int, MhwPolygonPoint> pointOfVertex;
};

/// The vertex of the copy that stands for a point of the copy: its own vertex, or one added at it.
/// @param original the same point on the original mesh.
long st_CreateNewVertex4OnePolygonPoint(tbx::TbmTriangleSet* work, const MhwPolygonPoint& point,
                                        const MhwPolygonPoint& original, NewVertices& created, DividedMesh& divided,
                                        int& vertex) {
  return kLog.Guarded("st_CreateNewVertex4OnePolygonPoint", 99L, [&]() -> long {
    const MhSimplex& simplex = point.simplex();
    if (simplex.IsVertex()) {
      vertex = simplex.index();
    } else if (simplex.IsEdge() || simplex.IsTriangle()) {
      float coordinates[3];
      point.point().CopyTo(coordinates);
      work->InvalidateSequentialIndex();
      tbx::TbmIndex added = kNoVertex;
      if (!work->AddVertex(coordinates, &added)) return kLog.Error("AddVertex");
      vertex = static_cast<int>(added);
      divided.originalPoint.emplace(vertex, original);
    } else {
      return kLog.Error("invalid input");
    }
    created.pointOfVertex.try_emplace(vertex, point);
    const std::vector<int> triangles = point.RelatedTriangles();
    if (triangles.empty()) return kLog.Error("MhwPolygonPoint::CollectRelatedTriangle");
    for (const int triangle : triangles) created.ofTriangle[triangle].insert(vertex);
    return 0L;
  });
}

struct Copy {
  tbx::TbmTriangleSet* input;
  tbx::TbmTriangleSet* work;
  const std::map<int, int>& triangleMap;
  const std::map<int, int>& vertexMap;
};

/// The vertex of the copy for a point of the original. @return 0; 1 when it cannot be converted or made.
long st_VertexForOriginal(const double* tolerances, const Copy& copy, const MhwPolygonPoint& original, long code,
                          NewVertices& created, DividedMesh& divided, int& vertex) {
  MhwPolygonPoint converted;
  if (original.ConvertIndex(tolerances, copy.input, copy.work, copy.triangleMap, copy.vertexMap, converted) != 0) {
    kLog.FailedWith(code, "ConvertIndex");
    return 1;
  }
  if (st_CreateNewVertex4OnePolygonPoint(copy.work, converted, original, created, divided, vertex) != 0) {
    kLog.FailedWith(code, "st_CreateNewVertex4OnePolygonPoint");
    return 1;
  }
  return 0;
}

long st_CreateNewVertex4BoundaryVertex(const double* tolerances, const Copy& copy, const MhwReverseData& model,
                                       NewVertices& created, DividedMesh& divided) {
  return kLog.Guarded("st_CreateNewVertex4BoundaryVertex", 99L, [&]() -> long {
    for (const RvBoundaryVertex& boundaryVertex : model.GetBoundaryVertexArray()) {
      created.ofBoundaryVertex.push_back(kNoVertex);
      if (boundaryVertex.IsInvalid()) continue;
      int made = kNoVertex;
      if (st_VertexForOriginal(tolerances, copy, boundaryVertex.GetPolyPnt(), boundaryVertex.GetID(), created, divided,
                               made) != 0) {
        return 1L;
      }
      created.ofBoundaryVertex.back() = made;
    }
    return 0L;
  });
}

long st_CreateNewVertex4BoundaryEdge(const double* tolerances, const Copy& copy, const MhwReverseData& model,
                                     NewVertices& created, DividedMesh& divided) {
  return kLog.Guarded("st_CreateNewVertex4BoundaryEdge", 99L, [&]() -> long {
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      created.chains.emplace_back();
      if (edge.IsInvalid()) continue;
      int ends[2] = {kNoVertex, kNoVertex};
      for (long end = 0; end < 2; ++end) {
        const long boundaryVertex = edge.GetConnectedBoundaryVertexID(end);
        if (boundaryVertex >= 0 && boundaryVertex < std::ssize(created.ofBoundaryVertex)) {
          ends[end] = created.ofBoundaryVertex[boundaryVertex];
        }
        if (ends[end] < 0)
          kLog.FailedWith(boundaryVertex, "viNewVtx4BoundaryVertex[iBVID] is not set.(Invalid BoundaryVertex)");
      }
      const MhwPolyline& polyline = edge.GetPolyline();
      if (polyline.size() < 2) {
        kLog.FailedWith(edge.GetID(), "size < 2");
        continue;
      }
      std::vector<int> chain{ends[0]};
      for (std::size_t i = 1; i + 1 < polyline.size(); ++i) {
        int vertex = kNoVertex;
        if (st_VertexForOriginal(tolerances, copy, polyline[i], edge.GetID(), created, divided, vertex) != 0) return 1L;
        if (vertex < 0) kLog.FailedWith(static_cast<long>(i), "iNewVtxId is not set.");
        chain.push_back(vertex);
      }
      chain.push_back(ends[1]);
      if (std::ranges::any_of(chain, [](int vertex) { return vertex < 0; })) {
        kLog.FailedWith(edge.GetID(), "invalid input");
      }
      created.chains.back() = std::move(chain);
    }
    return 0L;
  });
}

void st_DumpDivision(tbx::TbmTriangleSet* work) {
  const std::string& directory = DebugFileOpen::GetDebugLogDir();
  if (directory.empty()) return;
  const std::string path = directory + "/st_DividePolygonByBoundaryEdges_result.obj";
  MhwMt2Obj(work).Write(path.c_str(), false);
  kLog.Info((path + " has been written.").c_str());
}

/// @param isValid false when a polyline has one point, or consecutive points that are no vertices or not joined.
long st_ValidateDivision(const MhwReverseData& model, const std::vector<MhwPolyline>& polylines, bool& isValid) {
  return kLog.Guarded("st_ValidateDivision", 99L, [&]() -> long {
    isValid = true;
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid() || edge.GetID() >= std::ssize(polylines)) continue;
      const MhwPolyline& polyline = polylines[edge.GetID()];
      if (polyline.empty()) continue;
      if (polyline.size() == 1) {
        isValid = false;
        kLog.FailedWith(edge.GetID(), "size < 2");
        continue;
      }
      for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        const MhSimplex& from = polyline[i].simplex();
        const MhSimplex& to = polyline[i + 1].simplex();
        if (!from.IsVertex() || !to.IsVertex()) {
          isValid = false;
          kLog.FailedWith(edge.GetID(), "not vertex!");
        } else if (!MhwVertexP(from.container(), from.index()).EdgeTo(MhwVertexP(to.container(), to.index()))) {
          isValid = false;
          kLog.FailedWith(edge.GetID(), "connection error!");
        }
      }
    }
    return 0L;
  });
}

}  // namespace

std::optional<MhwPolygonPoint> DividedMesh::OriginalPointOf(tbx::TbmTriangleSet* original, int vertex) const {
  if (const auto made = originalPoint.find(vertex); made != originalPoint.end()) return made->second;
  if (const auto copied = originalVertex.find(vertex); copied != originalVertex.end()) {
    return MhwPolygonPoint(MhwVertexP(original, copied->second));
  }
  return std::nullopt;
}

long st_DividePolygonByBoundaryEdges(const double* tolerances, tbx::TbmTriangleSet* input, tbx::TbmTriangleSet* work,
                                     const MhwReverseData& model, const std::map<int, int>& triangleMap,
                                     const std::map<int, int>& vertexMap, DividedMesh& divided) {
  return kLog.Guarded("st_DividePolygonByBoundaryEdges", 99L, [&]() -> long {
    const BulkEdit bulkEdit(work);
    for (const auto& [original, copied] : vertexMap) divided.originalVertex.emplace(copied, original);
    const Copy copy{input, work, triangleMap, vertexMap};
    NewVertices created;
    if (const long code = st_CreateNewVertex4BoundaryVertex(tolerances, copy, model, created, divided)) {
      kLog.FailedWith(code, "st_CreateNewVertex4BoundaryVertex");
      return 1L;
    }
    if (const long code = st_CreateNewVertex4BoundaryEdge(tolerances, copy, model, created, divided)) {
      kLog.FailedWith(code, "st_CreateNewVertex4BoundaryEdge");
      return 2L;
    }
    if (const long code = g_DivideTriangleAtNewVertices(tolerances, work, created.chains, created.ofTriangle,
                                                        created.pointOfVertex, divided.polylines)) {
      kLog.FailedWith(code, "g_DivideTriangleAtNewVertices");
      return 3L;
    }
    st_DumpDivision(work);
    bool isValid = true;
    if (const long code = st_ValidateDivision(model, divided.polylines, isValid)) {
      kLog.FailedWith(code, "st_ValidateDivision");
    }
    if (!isValid) kLog.Failed("invalid division!");
    return 0L;
  });
}

}  // namespace mhns::base_regions
