// Plain-text pictures of a polygon B-rep and its regions, for inspection.

#include <algorithm>
#include <fstream>

#include "kernel/Editing.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhText.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/regions/FaceUses.h"

namespace {

using Api = mhns::RvPbrepApi;

/// The tolerance within which an edge's polyline has to meet its vertices.
constexpr double kTerminalTolerance = 0.01;

/// A colour component of the kernel, spread over 0..255.
constexpr double kColourScale = 2.56;

void st_WritePoint(std::ostream& out, const Vec3& point, const char* separator) {
  out << point[0] << separator << point[1] << separator << point[2];
}

}  // namespace

void RvRegions::DebugBV(const char* path, const Pbrep* pbrep) {
  std::ofstream out(path);
  if (!out) return;
  std::vector<mhns::RvPbrepVertex*> vertices;
  Api::GetPbrepAllVertex(pbrep, &vertices);
  for (const mhns::RvPbrepVertex* vertex : vertices) {
    st_WritePoint(out, Api::GetVertexGeometry(vertex).point(), " ");
    out << std::endl;
  }
}

void RvRegions::DebugBVBE(const char* path, const Pbrep* pbrep) {
  std::ofstream out(path);
  if (!out) return;
  std::vector<mhns::RvPbrepVertex*> vertices;
  Api::GetPbrepAllVertex(pbrep, &vertices);
  for (const mhns::RvPbrepVertex* vertex : vertices) {
    out << "BV[" << Api::GetVertexID(vertex) << "] ";
    std::vector<mhns::RvPbrepTVertex*> ring;
    Api::GetVertexAllTVertex(vertex, &ring);
    for (const mhns::RvPbrepTVertex* end : ring) out << "(" << Api::GetEdgeID(Api::GetTVertexEdge(end)) << "), ";
    out << std::endl;
  }
}

void RvRegions::DebugLoop(const char* path, const Pbrep* pbrep) {
  std::ofstream out(path);
  if (!out) return;
  std::vector<mhns::RvPbrepLoop*> loops;
  Api::GetPbrepAllLoop(pbrep, &loops);
  for (const mhns::RvPbrepLoop* loop : loops) {
    const Face* face = Api::GetLoopFace(loop);
    out << "#Loop("
        << "ID=" << Api::GetLoopID(loop) << ","
        << "UserID=" << Api::GetLoopUserID(loop) << ","
        << "Face=" << (face != nullptr ? Api::GetFaceIDInProcess(face) : 0) << ","
        << (Api::IsLoopOpen(loop) ? "open" : "closed") << ")" << std::endl;
    std::vector<mhns::RvPbrepTEdge*> uses;
    Api::GetLoopAllTEdge(loop, &uses);
    for (const mhns::RvPbrepTEdge* use : uses) {
      const Edge* edge = Api::GetTEdgeEdge(use);
      out << "BE[" << Api::GetEdgeID(edge) << "](" << static_cast<int>(Api::GetTEdgeDirection(use)) << "){"
          << "Type=" << static_cast<int>(Api::GetEdgeType(edge)) << ","
          << "UserID=" << Api::GetEdgeUserID(edge) << "}" << std::endl;
    }
  }
}

void RvRegions::DebugBE(const char* path, const Pbrep* pbrep) {
  std::ofstream out(path);
  if (!out) return;
  std::vector<Edge*> edges;
  Api::GetPbrepAllEdge(pbrep, &edges);
  for (const Edge* edge : edges) {
    mhns::RvPbrepVertex* ends[2] = {nullptr, nullptr};
    Api::GetEdgeVertices(edge, &ends[0], &ends[1]);
    const MhwPolyline& polyline = Api::GetEdgeGeometryRef(edge);
    out << "# BE[" << Api::GetEdgeID(edge) << "]";
    MhwPolygonPoint vertexPoints[2];
    for (int end = 0; end < 2; ++end) {
      if (ends[end] != nullptr) vertexPoints[end] = Api::GetVertexGeometry(ends[end]);
      out << " BV[" << mhns::IdOf(ends[end]) << "]"
          << "(";
      st_WritePoint(out, vertexPoints[end].point(), "/");
      out << ")";
    }
    out << "--- (" << polyline.size() << "pnts){"
        << "Type=" << static_cast<int>(Api::GetEdgeType(edge)) << ","
        << "UserID=" << Api::GetEdgeUserID(edge) << "}";
    MhwPolygonPoint terminals[2];
    if (polyline.GetTerminals(terminals) == 0 && (!vertexPoints[0].IsEqualTo(kTerminalTolerance, terminals[0]) ||
                                                  !vertexPoints[1].IsEqualTo(kTerminalTolerance, terminals[1])))
      out << " BAD!!";
    out << std::endl;
    std::vector<_fw_vec> points;
    polyline.CollectPoints(points);
    for (const _fw_vec& point : points) {
      st_WritePoint(out, point, " ");
      out << std::endl;
    }
  }
}

void RvRegions::DebugRegionLoop(const std::vector<Face*>& faces, const char* directory) {
  for (const Face* face : faces) {
    std::ofstream out(
        mhns::Format("%s/region_%ld_loop.txt", directory != nullptr ? directory : "", Api::GetFaceIDInProcess(face)));
    if (!out) return;
    std::vector<mhns::RvPbrepLoop*> loops;
    Api::GetFaceAllLoop(face, &loops);
    for (const mhns::RvPbrepLoop* loop : loops) {
      std::vector<mhns::RvPbrepTEdge*> uses;
      Api::GetLoopAllTEdge(loop, &uses);
      for (const mhns::RvPbrepTEdge* use : uses) {
        MhwPolyline polyline = Api::GetEdgeGeometry(Api::GetTEdgeEdge(use));
        if (Api::GetTEdgeDirection(use) == YX_DIR_AGAINST) polyline.Reverse();
        for (const MhwPolygonPoint& point : polyline.points()) {
          st_WritePoint(out, point.point(), " ");
          out << std::endl;
        }
        out << "#" << std::endl;
      }
    }
  }
}

void RvRegions::DebugRegionArea(const std::vector<Face*>& faces, const std::vector<std::vector<int>>& groups,
                                tbx::TbmTriangleSet* mesh, bool writeObj, const char* directory) {
  if (faces.empty() || groups.size() != faces.size()) return;
  const std::string folder = directory != nullptr ? directory : "";
  std::ofstream out(mhns::Format("%s/region_%ld-%ld.txt", folder.c_str(), Api::GetFaceIDInProcess(faces.front()),
                                 Api::GetFaceIDInProcess(faces.back())));
  if (!out) return;
  for (const std::vector<int>& group : groups) {
    std::int32_t rgb[3] = {0, 0, 0};
    ConvertIdToRgb(ZarGeomUtil::GetRandomColor(), rgb);
    int colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = std::min(255, static_cast<int>(rgb[c] * kColourScale));
    for (const int index : group) {
      double centre[3] = {0, 0, 0};
      MhwTriangleP(mesh, index).GetCenter(centre);
      out << centre[0] << ", " << centre[1] << ", " << centre[2] << ", " << colour[0] << ", " << colour[1] << ", "
          << colour[2] << std::endl;
    }
  }
  if (!writeObj) return;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::vector<long long> triangles(groups[i].begin(), groups[i].end());
    MhwMt2Obj(mesh).Write(mhns::Format("%s/region_%ld.obj", folder.c_str(), Api::GetFaceIDInProcess(faces[i])).c_str(),
                          triangles, false);
  }
}
