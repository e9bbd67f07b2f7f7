#include <algorithm>
#include <list>
#include <set>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

// Chains of boundary edges through the network, over a permitted set of edges.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

/// Depth first from the current edge, through its start vertex and then its end vertex, to the goal. An end without
/// a vertex is passed over. On success the path holds the goal first and the edges back to the start's neighbour.
long st_TraceTargetBoundaryEdgeRecursive(const MhwReverseData& model, long current, long goal,
                                         const std::set<long>& permitted, std::set<long>& visited,
                                         std::vector<long>& path, bool& found) {
  const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(current));
  for (int end = 0; end < 2; ++end) {
    const long vertexId = edge.GetConnectedBoundaryVertexID(end);
    if (vertexId < 0) continue;
    // A copy: the model is not changed, but the list must not be walked while a deeper call holds it.
    const std::list<long> around = model.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList();
    for (const long next : around) {
      if (permitted.count(next) == 0 || visited.count(next) != 0) continue;
      if (next == goal) {
        found = true;
        path.push_back(goal);
        return 0;
      }
      visited.insert(next);
      if (st_TraceTargetBoundaryEdgeRecursive(model, next, goal, permitted, visited, path, found) != 0) {
        return kLog.Error("st_TraceTargetBoundaryEdgeRecursive");
      }
      if (found) {
        path.push_back(next);
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace

long MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge(const MhwReverseData& model, const long* ids,
                                                       const std::vector<long>& permitted, bool& found,
                                                       std::vector<long>& path) {
  return kLog.Guarded("CalcPathConnectingTwoBoundaryEdge", mhns::kUnexpectedException, [&]() -> long {
    found = false;
    if (ids[0] == -1 || ids[1] == -1) return kLog.Error("invalid BE at CalcPathConnectingTwoBoundaryEdge");
    if (ids[0] == ids[1]) {
      found = true;
      path.push_back(ids[0]);
      return 0L;
    }
    const std::set<long> allowed(permitted.begin(), permitted.end());
    std::set<long> visited = {ids[0]};
    std::vector<long> reached;
    if (st_TraceTargetBoundaryEdgeRecursive(model, ids[0], ids[1], allowed, visited, reached, found) != 0) {
      return kLog.Error("st_TraceTargetBoundaryEdgeRecursive");
    }
    if (!found) {
      kLog.Info("Not Found Connecting Boundary Edge Array");
      return 0L;
    }
    reached.push_back(ids[0]);
    std::ranges::reverse(reached);
    path.insert(path.end(), reached.begin(), reached.end());
    return 0L;
  });
}

long MhwReverseUtil::CalcPathConnectingTwoBoundaryVertex(const MhwReverseData& model, const long* ids,
                                                         const std::vector<long>& permitted, bool& found,
                                                         std::vector<long>& path, std::vector<bool>& forward) {
  return kLog.Guarded("CalcPathConnectingTwoBoundaryVertex", mhns::kUnexpectedException, [&]() -> long {
    found = false;
    const long vertexCount = static_cast<long>(model.GetBoundaryVertexArray().size());
    if (ids[0] < 0 || ids[1] < 0 || ids[0] >= vertexCount || ids[1] >= vertexCount) {
      return kLog.Error("invalid BV at CalcPathConnectingTwoBoundaryVertex");
    }
    const std::list<long> aroundFrom = model.GetBoundaryVertex(static_cast<int>(ids[0])).GetAroundBoundaryEdgeIDList();
    const std::list<long> aroundTo = model.GetBoundaryVertex(static_cast<int>(ids[1])).GetAroundBoundaryEdgeIDList();

    // The edge search lets its start, and a goal equal to it, through unchecked; here every edge must be permitted.
    const std::set<long> allowed(permitted.begin(), permitted.end());
    std::vector<long> bestPath;
    std::vector<bool> bestForward;
    for (const long a : aroundFrom) {
      if (allowed.count(a) == 0) continue;
      for (const long b : aroundTo) {
        if (allowed.count(b) == 0) continue;
        const long ends[2] = {a, b};
        bool chainFound = false;
        std::vector<long> chain;
        if (CalcPathConnectingTwoBoundaryEdge(model, ends, permitted, chainFound, chain) != 0) {
          return kLog.Error("MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge");
        }
        if (!chainFound) continue;
        // The chain counts when it can be walked edge by edge from the first vertex to the second.
        long current = ids[0];
        std::vector<bool> directions;
        bool walks = true;
        for (const long id : chain) {
          const MhwReverseData::BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
          if (edge.GetConnectedBoundaryVertexID(0) == current) {
            directions.push_back(true);
            current = edge.GetConnectedBoundaryVertexID(1);
          } else if (edge.GetConnectedBoundaryVertexID(1) == current) {
            directions.push_back(false);
            current = edge.GetConnectedBoundaryVertexID(0);
          } else {
            walks = false;
            break;
          }
        }
        if (!walks || current != ids[1]) continue;
        if (!found || chain.size() < bestPath.size()) {
          bestPath = chain;
          bestForward = directions;
        }
        found = true;
        break;
      }
    }
    if (found) {
      path = bestPath;
      forward = bestForward;
    }
    return 0L;
  });
}
