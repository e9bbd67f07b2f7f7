// The border-edge extraction: planar areas, user boundaries and free-edge chains, and the driver that runs them with
// the sharp-edge search in between.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhUnionFind.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/features/BorderSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvExtractBorder");

using mhns::border::BorderEdge;
using mhns::border::Judge;
using mhns::border::kUnsetVertex;
using Type = MhwReverseDataDef::BorderEdgeType;

/// Fewer triangles never make a planar area.
constexpr std::size_t kMinAreaTriangles = 3;
/// A ratio of inner vertices per outline edge from which an area counts as compact whatever its outline.
constexpr double kCompactRatio = 1.0;
/// How much sharper than the joining angle an outline must be to keep a narrow area.
constexpr double kCreaseFactor = 2.0;

/// The triangles of each union-find set, the sets in the order of their roots, each ascending.
std::vector<std::vector<int>> st_GroupsByRoot(tbx::TbmTriangleSet& mesh, MhArrayUnionFind& sets) {
  const int limit = mesh.TriangleIndexLimit();
  std::vector<int> rootOf(static_cast<std::size_t>(limit), -1);
  std::vector<int> groupOfRoot(static_cast<std::size_t>(limit), -1);
  for (const int triangle : mesh.Triangles()) rootOf[triangle] = sets.Find(triangle);
  // Roots in ascending order give the groups their order.
  int groupCount = 0;
  std::vector<int> sizes;
  for (int root = 0; root < limit; ++root) {
    if (rootOf[root] == root) {
      groupOfRoot[root] = groupCount++;
      sizes.push_back(0);
    }
  }
  for (const int triangle : mesh.Triangles()) ++sizes[groupOfRoot[rootOf[triangle]]];
  std::vector<std::vector<int>> groups(static_cast<std::size_t>(groupCount));
  for (int group = 0; group < groupCount; ++group) groups[group].reserve(sizes[group]);
  for (const int triangle : mesh.Triangles()) groups[groupOfRoot[rootOf[triangle]]].push_back(triangle);
  return groups;
}

/// Marks by edge and by vertex for one group at a time, each cleared again before the next: a group may be most of
/// the mesh, and sorting its sides and corners took most of the time.
struct GroupMarks {
  explicit GroupMarks(const tbx::TbmTriangleSet& mesh)
      : sidesAtEdge(static_cast<std::size_t>(std::max(mesh.EdgeIndexLimit(), 0)), 0),
        isCorner(static_cast<std::size_t>(std::max(mesh.VertexIndexLimit(), 0)), 0) {}

  /// How many triangles of the group have the edge as a side, up to 2.
  std::vector<std::uint8_t> sidesAtEdge;
  std::vector<char> isCorner;
};

/// The outline edges, the inner vertices and the measures of one group; false when the group is not an area.
bool st_MeasureArea(tbx::TbmTriangleSet& mesh, const mhns::MhEdgeAngleContainer& angles, double angleThreshold,
                    double ratioThreshold, std::vector<int>& triangles, GroupMarks& marks, PlanarArea& area) {
  // An outline edge is a side of exactly one triangle of the group.
  std::vector<int> outline;
  std::vector<int> vertices;
  for (const int triangle : triangles) {
    for (const int edge : mesh.SideEdges(triangle)) marks.sidesAtEdge[edge] = std::min(marks.sidesAtEdge[edge] + 1, 2);
    for (const int corner : mesh.Corners(triangle)) {
      if (!marks.isCorner[corner]) vertices.push_back(corner);
      marks.isCorner[corner] = 1;
    }
  }
  for (const int triangle : triangles) {
    for (const int edge : mesh.SideEdges(triangle)) {
      if (marks.sidesAtEdge[edge] == 1) outline.push_back(edge);
      marks.sidesAtEdge[edge] = 0;
    }
  }
  for (const int vertex : vertices) marks.isCorner[vertex] = 0;
  std::sort(outline.begin(), outline.end());
  std::sort(vertices.begin(), vertices.end());

  std::vector<int> outlineVertices;
  outlineVertices.reserve(2 * outline.size());
  for (const int edge : outline) {
    for (const int end : mesh.Ends(edge)) outlineVertices.push_back(end);
  }
  std::sort(outlineVertices.begin(), outlineVertices.end());
  outlineVertices.erase(std::unique(outlineVertices.begin(), outlineVertices.end()), outlineVertices.end());
  std::vector<int> inner;
  std::set_difference(vertices.begin(), vertices.end(), outlineVertices.begin(), outlineVertices.end(),
                      std::back_inserter(inner));

  // A closed shell has no outline: its ratio is infinite.
  const double ratio = static_cast<double>(inner.size()) / static_cast<double>(outline.size());
  if (ratio < ratioThreshold) return false;
  double minAngle = HUGE_VAL;
  for (const int edge : outline) {
    double angle = 0.0;
    if (angles.GetAngle(edge, &angle, nullptr)) minAngle = std::min(minAngle, angle);
  }
  if (!(ratioThreshold <= 0.0 || ratio >= kCompactRatio || minAngle >= kCreaseFactor * angleThreshold)) return false;

  area.TriangleIDArray = std::move(triangles);
  area.OutlineEdgeIDArray = std::move(outline);
  area.InnerVertexIDArray = std::move(inner);
  area.InnerVertexRatio = ratio;
  area.MinOutlineEdgeAngle = minAngle;
  return true;
}

/// Shows the border types of the edges: user boundaries and sharp edges blue, dropped ones green, free edges red.
void st_WriteBorderEdgeWorkData(tbx::TbmTriangleSet* mesh, const Judge& judge) {
  const mhns::DebugFileOpen file("BorderEdge_WorkData.txt");
  if (file.GetFileP() == nullptr) return;
  for (const int edge : mesh->Edges()) {
    Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
    if (!judge.GetBorderEdgeType(edge, type) || type == MhwReverseDataDef::BorderEdgeType_NotBorder) continue;
    int colour[3] = {0, 0, 0};
    if (type == MhwReverseDataDef::BorderEdgeType_Border) colour[2] = 255;
    if (type == MhwReverseDataDef::BorderEdgeType_DroppedSharpEdge) colour[1] = 255;
    if (type == MhwReverseDataDef::BorderEdgeType_FreeEdge) colour[0] = 255;
    if (colour[0] + colour[1] + colour[2] == 0) continue;
    tbx::TbmIndex ends[2];
    if (!mesh->GetVertexFromEdge(edge, ends, true)) {
      kLog.Failed("GetVertexFromEdge");
      continue;
    }
    float first[3];
    float second[3];
    if (!mesh->GetVertexPoint(ends[0], first) || !mesh->GetVertexPoint(ends[1], second)) {
      kLog.Failed("GetVertexPoint");
      continue;
    }
    for (const double share : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      file.Print("%lf, %lf, %lf, %d, %d, %d\n", (1.0 - share) * first[0] + share * second[0],
                 (1.0 - share) * first[1] + share * second[1], (1.0 - share) * first[2] + share * second[2], colour[0],
                 colour[1], colour[2]);
    }
  }
}

/// One user boundary as a record, or nothing when its points are not consecutive mesh vertices.
bool st_UserBoundaryRecord(tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline, long id, BorderEdge& record) {
  double length = 0.0;
  polyline.CalcLength(length);
  const long pointCount = static_cast<long>(polyline.size());
  std::deque<long> vertices;
  std::deque<long> edges;
  bool frontOnBoundary = false;
  bool backOnBoundary = false;
  // A polyline without points fails at its first point, which lies on no vertex.
  for (long i = 0; i == 0 || i <= pointCount - 2; ++i) {
    MhwPolygonPoint from;
    MhwPolygonPoint to;
    polyline.GetDataAt(static_cast<std::size_t>(i), from);
    if (!from.GetSimplex().IsVertex()) return kLog.Failed("point not on a vertex");
    if (pointCount < 2) return false;
    polyline.GetDataAt(static_cast<std::size_t>(i + 1), to);
    if (!to.GetSimplex().IsVertex()) return kLog.Failed("point not on a vertex");
    std::vector<int> common;
    if (mhns::g_CollectCommonEdge({from, to}, common) != 0) return kLog.Failed("g_CollectCommonEdge");
    if (common.size() != 1) return kLog.Failed("no single common edge");
    const MhwVertexP fromVertex(mesh, from.GetSimplex().index());
    const MhwVertexP toVertex(mesh, to.GetSimplex().index());
    if (i == 0) {
      vertices.push_back(fromVertex.index());
      frontOnBoundary = fromVertex.OnBoundary();
    }
    vertices.push_back(toVertex.index());
    if (i == pointCount - 2) backOnBoundary = toVertex.OnBoundary();
    edges.push_back(common.front());
  }
  record = BorderEdge();
  record.SetID(id);
  record.SetSharpEdge(true);
  record.SetPassedVertexID(vertices);
  record.SetPassedEdgeID(edges);
  record.SetConnectedVertexID(0, vertices.front());
  record.SetConnectedVertexID(1, vertices.back());
  if (frontOnBoundary) record.SetConnectType(0, BorderEdge::ConnectType_FreeEdge);
  if (backOnBoundary) record.SetConnectType(1, BorderEdge::ConnectType_FreeEdge);
  record.SetLength(length);
  return true;
}

/// The first free edge at the vertex other than the one came from, in the mesh's order.
bool st_NextFreeEdge(tbx::TbmTriangleSet* mesh, tbx::TbmIndex vertex, tbx::TbmIndex previous, tbx::TbmIndex& next) {
  for (const int edge : mesh->EdgesOfVertex(vertex)) {
    if (edge != previous && mesh->IsValidEdge(edge) && mesh->IsEdgeFree(edge)) {
      next = edge;
      return true;
    }
  }
  return false;
}

enum class WalkEnd { kStopped, kClosed, kFailed };

/// Walks one side of a free-edge chain until a terminal of the border network, a typed edge or the start again.
WalkEnd st_WalkFreeEdges(tbx::TbmTriangleSet* mesh, Judge& judge, int side, tbx::TbmIndex start,
                         tbx::TbmIndex closingVertex, tbx::TbmIndex firstEdge, BorderEdge& record, double& length) {
  tbx::TbmIndex current = start;
  tbx::TbmIndex previous = firstEdge;
  while (true) {
    if (judge.IsVertexOnBorderEdgeTerminal(current)) {
      record.SetConnectedVertexID(side, current);
      return WalkEnd::kStopped;
    }
    tbx::TbmIndex next = -1;
    if (!st_NextFreeEdge(mesh, current, previous, next)) {
      kLog.Failed("no further free edge");
      return WalkEnd::kFailed;
    }
    length += MhwEdgeP(mesh, next).CalcLength();
    Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
    if (judge.GetBorderEdgeType(next, type) && type == MhwReverseDataDef::BorderEdgeType_FreeEdge) {
      kLog.Failed("free edge taken already");
      return WalkEnd::kStopped;
    }
    judge.SetBorderEdgeType(next, MhwReverseDataDef::BorderEdgeType_FreeEdge);
    tbx::TbmIndex ends[2];
    if (!mesh->GetVertexFromEdge(next, ends, true)) {
      kLog.Failed("GetVertexFromEdge");
      return WalkEnd::kFailed;
    }
    const tbx::TbmIndex reached = ends[0] == current ? ends[1] : ends[0];
    if (side == 0) {
      record.AddEdgeFront(static_cast<long>(next));
      record.AddVertexFront(static_cast<long>(reached));
      if (reached == closingVertex) {
        record.SetConnectedVertexID(0, closingVertex);
        record.SetConnectedVertexID(1, closingVertex);
        return WalkEnd::kClosed;
      }
    } else {
      record.AddEdgeBack(static_cast<long>(next));
      record.AddVertexBack(static_cast<long>(reached));
    }
    if (judge.IsVertexOnBorderEdgeTerminal(reached)) {
      record.SetConnectedVertexID(side, reached);
      return WalkEnd::kStopped;
    }
    current = reached;
    previous = next;
  }
}

}  // namespace

long RvExtractBorder::ExtractPlanarArea(tbx::TbmTriangleSet* mesh, const mhns::MhEdgeAngleContainer& angles,
                                        double angleThreshold, double ratioThreshold, std::vector<PlanarArea>& areas) {
  return kLog.Guarded("RvExtractBorder::ExtractPlanarArea", 99L, [&] {
    MH_VERIFY(mesh != nullptr);
    // An array forest with the same root rule as the ordered one: the groups come out in the same order.
    MhArrayUnionFind sets(static_cast<std::size_t>(mesh->TriangleIndexLimit()));
    for (const int edge : mesh->Edges()) {
      const auto triangles = mesh->TrianglesOfEdge(edge);
      if (triangles.size() != 2) continue;
      double angle = 0.0;
      if (!angles.GetAngle(edge, &angle, nullptr) || !(angle < angleThreshold)) continue;
      auto triangle = triangles.begin();
      const int first = *triangle;
      const int second = *++triangle;
      sets.Unite(first, second);
    }
    GroupMarks marks(*mesh);
    for (std::vector<int>& group : st_GroupsByRoot(*mesh, sets)) {
      if (group.size() < kMinAreaTriangles) continue;
      PlanarArea area;
      if (st_MeasureArea(*mesh, angles, angleThreshold, ratioThreshold, group, marks, area))
        areas.push_back(std::move(area));
    }
    return 0L;
  });
}

bool RvExtractBorder::ExtractBorderEdge(MhwReverseData& data, MhwMultiTriangle& mesh, bool extractSharpEdge,
                                        const std::vector<double>& tolerances) {
  tbx::TbmTriangleSet* container = mesh.container();
  if (container == nullptr) return kLog.Failed("no mesh");
  Judge& judge = data.ModifyJudgeEdgeBorder();
  // A judge that is attached already keeps its marks.
  if (!judge.IsAttached() && !judge.AttachWorkData()) return kLog.Failed("AttachWorkData");
  const bool hasUserBoundaries = !data.ModifyUserBoundaryArray().empty();
  if (hasUserBoundaries && !ConvertUserBoundaryEdge(data, container)) return kLog.Failed("ConvertUserBoundaryEdge");
  if ((extractSharpEdge || hasUserBoundaries) && !ExtractSharpEdge(data, container, tolerances)) {
    return kLog.Failed("ExtractSharpEdge");
  }
  if (!ExtractFreeEdge(data, container)) return kLog.Failed("ExtractFreeEdge");
  return true;
}

bool RvExtractBorder::ConvertUserBoundaryEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh) {
  return kLog.Guarded("RvExtractBorder::ConvertUserBoundaryEdge", false, [&] {
    Judge& judge = data.ModifyJudgeEdgeBorder();
    std::vector<MhwUserBoundary>& boundaries = data.ModifyUserBoundaryArray();
    MH_VERIFY(judge.IsAttached());
    MH_VERIFY(!boundaries.empty());
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    for (const MhwUserBoundary& boundary : boundaries) {
      BorderEdge record;
      // A dropped boundary leaves no record and marks no edge.
      if (!st_UserBoundaryRecord(mesh, boundary.GetPolyline(), static_cast<long>(records.size()), record)) continue;
      for (const long edge : record.GetPassedEdgeID())
        judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
      records.push_back(std::move(record));
    }
    return true;
  });
}

bool RvExtractBorder::ExtractFreeEdge(MhwReverseData& data, tbx::TbmTriangleSet* mesh) {
  return kLog.Guarded("RvExtractBorder::ExtractFreeEdge", false, [&] {
    Judge& judge = data.ModifyJudgeEdgeBorder();
    MH_VERIFY(judge.IsAttached());
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    for (const int edge : mesh->Edges()) {
      if (!mesh->IsValidEdge(edge) || !mesh->IsEdgeFree(edge)) continue;
      Type type = MhwReverseDataDef::BorderEdgeType_NotBorder;
      if (judge.GetBorderEdgeType(edge, type) && type == MhwReverseDataDef::BorderEdgeType_FreeEdge) continue;

      judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_FreeEdge);
      tbx::TbmIndex ends[2];
      if (!mesh->GetVertexFromEdge(edge, ends, true)) return kLog.Failed("GetVertexFromEdge");
      BorderEdge record;
      record.SetSharpEdge(false);
      record.AddEdgeBack(edge);
      record.AddVertexBack(static_cast<long>(ends[0]));
      record.AddVertexBack(static_cast<long>(ends[1]));
      double length = MhwEdgeP(mesh, edge).CalcLength();

      const WalkEnd front = st_WalkFreeEdges(mesh, judge, 0, ends[0], ends[1], edge, record, length);
      if (front == WalkEnd::kFailed) return false;
      if (front != WalkEnd::kClosed &&
          st_WalkFreeEdges(mesh, judge, 1, ends[1], -1, edge, record, length) == WalkEnd::kFailed) {
        return false;
      }
      record.SetID(static_cast<long>(records.size()));
      record.SetLength(length);
      records.push_back(std::move(record));
    }
    st_WriteBorderEdgeWorkData(mesh, judge);
    mhns::border::WriteBorderEdgeArray("BorderEdge_4_Sharp_Free", mesh, records);
    return true;
  });
}
