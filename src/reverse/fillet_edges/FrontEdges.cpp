// The front edges of a fillet: the entry that settles each end in one of three ways, the border chain between two
// corners on a border, and the release of border edges that were marked for the fillet and are not used.

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <set>
#include <vector>

#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/fillet_edges/FrontEdgeSteps.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

using namespace mhns::fillet_edges;

/// A border chain between two corners is refused when it bulges farther than this many corner distances from their
/// middle.
constexpr double kMaxBulgeInCornerDistances = 3.0;

const char* st_Flag(bool value) { return value ? "T" : "F"; }

bool st_OnBorder(const RvConnectPoint& point) { return point.IsOnBoundary() || point.IsOnSharpEdge(); }

/// Whether the chain stays near the two corners; a chain that strays loses the marks of its first and last edges.
long st_ValidateBorderEdgeArray(const RvBoundaryVertex& first, const RvBoundaryVertex& second,
                                const std::vector<EdgeIDPair>& path, std::vector<BoundaryEdge>& edges, long filletId,
                                bool& valid) {
  valid = true;
  Vec3 a, b;
  first.GetCod(a.data());
  second.GetCod(b.data());
  const double span = Distance(a, b);
  const Vec3 middle = Midpoint(a, b);
  double reach = -std::numeric_limits<double>::infinity();
  for (const auto& [id, forward] : path) {
    for (const MhwPolygonPoint& point : edges[static_cast<std::size_t>(id)].GetPolyline()) {
      reach = std::max(reach, Distance(middle, point.point()));
    }
  }
  if (kMaxBulgeInCornerDistances * span > reach) return 0;
  valid = false;
  if (!path.empty()) {
    UnmarkFirstSide(edges[static_cast<std::size_t>(path.front().first)], filletId);
    UnmarkFirstSide(edges[static_cast<std::size_t>(path.back().first)], filletId);
  }
  return 0;
}

}  // namespace

bool MhwFillet::CreateBoundaryEdgeInfoF(const double* tolerances, MhwReverseData& data) {
  const mhns::DebugFileOpen file("FilletInfoF.txt");
  file.Print("FilletID: %ld\n", GetID());

  long corners[2][2] = {{-1, -1}, {-1, -1}};
  _YX_VERTEX* kernelVertices[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  long triangles[2][2] = {{-30001, -30001}, {-30001, -30001}};
  for (int side = 0; side < 2; ++side) {
    const std::vector<EdgeIDPair>& rim = GetRTerminalEdgeIDPairArray(side);
    if (rim.empty()) return kLog.Failed("");
    const auto [firstId, firstForward] = rim.front();
    const auto [lastId, lastForward] = rim.back();
    if (!IsEdgeIndex(data, firstId) || !IsEdgeIndex(data, lastId)) return kLog.Failed("");
    const BoundaryEdge& first = data.GetBoundaryEdge(static_cast<int>(firstId));
    const BoundaryEdge& last = data.GetBoundaryEdge(static_cast<int>(lastId));
    corners[0][side] = first.GetConnectedBoundaryVertexID(firstForward ? 0 : 1);
    corners[1][side] = last.GetConnectedBoundaryVertexID(lastForward ? 1 : 0);
    if (!IsVertexIndex(data, corners[0][side]) || !IsVertexIndex(data, corners[1][side])) return kLog.Failed("");
    for (int terminal = 0; terminal < 2; ++terminal) {
      kernelVertices[terminal][side] = data.GetBoundaryVertex(static_cast<int>(corners[terminal][side])).GetZarVertex();
    }
    if (first.GetTerminalTriId(firstForward ? 0 : 1, triangles[0][side]) != 0) triangles[0][side] = -30001;
    if (last.GetTerminalTriId(lastForward ? 1 : 0, triangles[1][side]) != 0) triangles[1][side] = -30001;
  }

  for (long terminal = 0; terminal < 2; ++terminal) {
    bool done = false;
    const long ends[2] = {corners[terminal][0], corners[terminal][1]};
    if (const long code = ConnectBorderBoundaryEdgeAtCenter(tolerances, data, terminal, ends, &done)) {
      kLog.FailedWith(code, "ConnectBorderBoundaryEdgeAtCenter");
    } else if (done) {
      continue;
    }
    done = false;
    if (const long code = ConnectBorderBoundaryEdgeBetweenConnectPoints(tolerances, data, terminal, &done)) {
      kLog.FailedWith(code, "ConnectBorderBoundaryEdgeBetweenConnectPoints");
    } else if (done) {
      continue;
    }
    if (const long code = CreateFTerminalBoundaryEdge(tolerances, data, terminal, kernelVertices, corners, triangles)) {
      kLog.FailedWith(code, "CreateFTerminalBoundaryEdge");
    }
  }

  CancelFTerminalRegionTypeForUnusedBorderEdge(data);

  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      const long corner = corners[terminal][side];
      if (corner < 0 || kernelVertices[terminal][side] == nullptr) return kLog.Failed("");
      RvBoundaryVertex& vertex = data.ModifyBoundaryVertex(static_cast<int>(corner));
      if (vertex.GetZarVertex() == nullptr) {
        vertex.SetZarVertex(kernelVertices[terminal][side]);
      } else if (vertex.GetZarVertex() != kernelVertices[terminal][side]) {
        return kLog.Failed("");
      }
      ModifyConnectPoint(terminal, side).SetBoundaryVertexID(corner);
    }
  }

  if (file.GetFileP() == nullptr) return true;
  file.Print("    TraceID                   : %ld\n", GetTraceID());
  file.Print("    ConnectedVertexBlendID[0] : %ld\n", GetConnectedVertexBlendID(0));
  file.Print("    ConnectedVertexBlendID[1] : %ld\n", GetConnectedVertexBlendID(1));
  for (long terminal = 0; terminal < 2; ++terminal) {
    const std::vector<EdgeIDPair>& front = GetFTerminalEdgeIDPairArray(terminal);
    for (std::size_t j = 0; j < front.size(); ++j) {
      file.Print("    FTerminalEdgeID[%ld][%ld]   : %ld, Dir=%s\n", terminal, static_cast<long>(j), front[j].first,
                 front[j].second ? "true" : "false");
    }
  }
  file.Print("    BackwardTerminal          : %s\n", st_Flag(IsBackwardTerminal()));
  file.Print("    ForwardTerminal           : %s\n", st_Flag(IsForwardTerminal()));
  file.Print("    SharpEdge                 : %s\n", st_Flag(IsSharpEdge()));
  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      const RvConnectPoint& point = GetConnectPoint(terminal, side);
      Vec3 xyz;
      point.GetPoint(xyz.data());
      file.Print("    ConnectPointPair[%d][%d]:\n", terminal, side);
      file.Print("        OnBoundary      : %s\n", st_Flag(point.IsOnBoundary()));
      file.Print("        OnSharpEdge     : %s\n", st_Flag(point.IsOnSharpEdge()));
      file.Print("        Point           : %lf, %lf, %lf\n", xyz.x, xyz.y, xyz.z);
      file.Print("        BoundaryVertexID: %ld\n", point.GetBoundaryVertexID());
      file.Print("        From Trace?     : %s\n", st_Flag(IsConnectPointFromTrace(terminal, side)));
    }
  }
  return true;
}

long MhwFillet::ConnectBorderBoundaryEdgeBetweenConnectPoints(const double* tolerances, MhwReverseData& data,
                                                              long terminal, bool* done) {
  *done = false;
  const RvConnectPoint& first = GetConnectPoint(static_cast<int>(terminal), 0);
  const RvConnectPoint& second = GetConnectPoint(static_cast<int>(terminal), 1);
  if (!st_OnBorder(first) || !st_OnBorder(second)) return 0;
  const long a = first.GetBoundaryVertexID();
  const long b = second.GetBoundaryVertexID();
  if (!IsVertexIndex(data, a) || !IsVertexIndex(data, b)) return kLog.Error("", 1);

  _fw_obb box;
  if (const long code = GetTerminalSafeBoundingBox(tolerances, data, terminal, &box)) {
    kLog.FailedWith(code, "CheckTerminalConnectingToBorderAtCenter");
    return 2;
  }
  const RvBoundaryVertex& from = data.GetBoundaryVertex(static_cast<int>(a));
  const RvBoundaryVertex& to = data.GetBoundaryVertex(static_cast<int>(b));
  bool reached = false;
  std::vector<EdgeIDPair> path;
  if (!ConnectBoundaryVertexAlongBorder(tolerances, data, terminal, box, from, to, reached, path)) {
    return kLog.Error("ConnectBoundaryVertexAlongBorder", 2);
  }
  if (!reached) {
    std::vector<EdgeIDPair> back;
    if (!ConnectBoundaryVertexAlongBorder(tolerances, data, 1 - terminal, box, to, from, reached, back)) {
      return kLog.Error("ConnectBoundaryVertexAlongBorder", 3);
    }
    if (reached) {
      // Only the walk from the side-1 corner arrived: its chain, turned round, runs from side 0 to side 1.
      path.assign(back.rbegin(), back.rend());
      for (auto& entry : path) entry.second = !entry.second;
    } else {
      bool joined = false;
      long newEdge = -1;
      std::vector<EdgeIDPair> joinedPath;
      const RvBoundaryVertex fromCopy = from;
      const RvBoundaryVertex toCopy = to;
      if (const long code = MhwReverseUtil::ConnectNearestBVBetweenBEArrays(
              tolerances, data, fromCopy, toCopy, path, back, BoundaryEdge::Fterminal, &joined, &newEdge, joinedPath)) {
        kLog.FailedWith(code, "ConnectNearestBVBetweenBorderEdgeArrays");
        return 3;
      }
      if (joined) {
        MarkFrontEdges(data, GetID(), terminal, joinedPath);
        SetFTerminalEdgeIDPairArray(terminal, joinedPath);
        *done = true;
      }
      return 0;
    }
  }

  bool valid = false;
  const RvBoundaryVertex fromCopy = data.GetBoundaryVertex(static_cast<int>(a));
  const RvBoundaryVertex toCopy = data.GetBoundaryVertex(static_cast<int>(b));
  if (const long code =
          st_ValidateBorderEdgeArray(fromCopy, toCopy, path, data.ModifyBoundaryEdgeArray(), GetID(), valid)) {
    kLog.FailedWith(code, "st_ValidateBorderEdgeArray");
  }
  if (valid) {
    MarkFrontEdges(data, GetID(), terminal, path);
    SetFTerminalEdgeIDPairArray(terminal, path);
    *done = true;
  }
  return 0;
}

bool MhwFillet::ConnectBoundaryVertexAlongBorder(const double* tolerances, const MhwReverseData& data, long terminal,
                                                 const _fw_obb& box, const RvBoundaryVertex& from,
                                                 const RvBoundaryVertex& to, bool& reached,
                                                 std::vector<EdgeIDPair>& path) const {
  reached = false;
  const long start = from.GetID();
  long firstEdge = -1;
  for (const long id : from.GetAroundBoundaryEdgeIDList()) {
    if (!IsEdgeIndex(data, id)) return kLog.Failed("");
    const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
    if (edge.GetType() != BoundaryEdge::Border || !IsBoundaryEdgeInBox(tolerances[0], edge, box)) continue;
    if (IsMarkedFor(edge, 0, GetID()) || IsMarkedFor(edge, 1, GetID())) {
      firstEdge = id;
      break;
    }
  }
  if (firstEdge < 0) return true;
  const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(firstEdge));
  path.emplace_back(firstEdge, edge.GetConnectedBoundaryVertexID(0) == start);
  long current = -1;
  if (edge.GetConnectedBoundaryVertexID(0) == start) {
    current = edge.GetConnectedBoundaryVertexID(1);
  } else if (edge.GetConnectedBoundaryVertexID(1) == start) {
    current = edge.GetConnectedBoundaryVertexID(0);
  }
  if (!IsVertexIndex(data, current)) return kLog.Failed("");
  if (current == start) return true;

  for (int step = 0;; ++step) {
    if (step > mhns::fillet_edges::kMaxBorderSteps) {
      const mhns::DebugFileOpen file("ErrorInfo_CreateBoundaryEdgeInfoF.txt");
      file.Print("FilletID=%ld\n", GetID());
      for (const auto& [id, forward] : path) file.Print("    %ld, %s\n", id, forward ? "true" : "false");
      return kLog.Failed(
          mhns::Format("Could not reach the next VB : FilletID=%ld BV-ID=(%ld -> %ld)", GetID(), start, to.GetID())
              .c_str());
    }
    if (current == to.GetID()) {
      reached = true;
      return true;
    }
    long next = -1, nextVertex = -1;
    if (GetNextBorderEdgeAroundVertex(data, terminal == 1, current, path.back().first, &next, &nextVertex) != 0) {
      return kLog.Failed("");
    }
    if (!IsEdgeIndex(data, next) || !IsVertexIndex(data, nextVertex)) return kLog.Failed("");
    const BoundaryEdge& nextEdge = data.GetBoundaryEdge(static_cast<int>(next));
    if (!IsBoundaryEdgeInBox(tolerances[0], nextEdge, box)) return true;
    path.emplace_back(next, nextEdge.GetConnectedBoundaryVertexID(0) == current);
    if (nextEdge.GetConnectedBoundaryVertexID(0) != current && nextEdge.GetConnectedBoundaryVertexID(1) != current) {
      return kLog.Failed("");
    }
    current = nextVertex;
    if (current == start) return true;
  }
}

void MhwFillet::CancelFTerminalRegionTypeForUnusedBorderEdge(MhwReverseData& data) {
  std::set<long> used;
  std::set<long> ends;
  for (long index = 0; index < 2; ++index) {
    for (const auto& [id, forward] : GetFTerminalEdgeIDPairArray(index)) {
      used.insert(id);
      if (!IsEdgeIndex(data, id)) continue;
      for (long end = 0; end < 2; ++end)
        ends.insert(data.GetBoundaryEdge(static_cast<int>(id)).GetConnectedBoundaryVertexID(end));
    }
    for (const auto& [id, forward] : GetRTerminalEdgeIDPairArray(index)) used.insert(id);
  }
  for (const long vertexId : ends) {
    if (!IsVertexIndex(data, vertexId)) continue;
    const std::list<long> around = data.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList();
    for (const long id : around) {
      if (!IsEdgeIndex(data, id) || used.contains(id)) continue;
      BoundaryEdge& edge = data.ModifyBoundaryEdge(static_cast<int>(id));
      if (edge.GetType() != BoundaryEdge::Border) continue;
      for (long side = 0; side < 2; ++side) {
        if (IsMarkedFor(edge, side, GetID())) edge.SetRegion(side, MhwReverseDataDef::RegionType_NotDefined, -1);
      }
    }
  }
}
