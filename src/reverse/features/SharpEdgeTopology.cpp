// The end stage of the sharp-edge search: records that continue each other are joined, open ones that are not sharp
// enough and networks that are too small are dropped, and the survivors are flagged in the judge and numbered.
//
// Joining and dropping repeat until nothing changes, each change made by the lowest record that can make one. Rather
// than scanning all records again after each change, the ends are kept in a map that follows the changes, and only
// the records whose ends meet a changed vertex are looked at again, lowest first: the same changes in the same order.

#include <algorithm>
#include <map>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/features/BorderSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::border {
namespace {

constexpr mhns::LogSource kLog("reverse/RvExtractBorder");

/// A network of sharp edges needs more mesh edges than this.
constexpr long kMinNetworkEdges = 3;

/// One end of a record: the record's place in the array as it was on entry, and its side.
struct End {
  int record = 0;
  int side = 0;
  auto operator<=>(const End&) const = default;
};

/// The ends at each vertex, in array order and side 0 before side 1. Ends on the free boundary are left out.
class EndMap {
 public:
  void Add(long long vertex, End end) {
    std::vector<End>& ends = m_ends[vertex];
    ends.insert(std::upper_bound(ends.begin(), ends.end(), end), end);
  }
  void Remove(long long vertex, End end) {
    const auto found = m_ends.find(vertex);
    if (found == m_ends.end()) return;
    std::erase(found->second, end);
    if (found->second.empty()) m_ends.erase(found);
  }
  const std::vector<End>& At(long long vertex) const {
    static const std::vector<End> kNone;
    const auto found = m_ends.find(vertex);
    return found == m_ends.end() ? kNone : found->second;
  }

 private:
  std::map<long long, std::vector<End>> m_ends;
};

enum class Action { kNone, kRemove, kJoin, kFailed };

struct Decision {
  Action action = Action::kNone;
  End first;   ///< Of a join: the end that stays, of the lower record.
  End second;  ///< The end of the record that goes into the first.
};

class Topology {
 public:
  Topology(double zeroTolerance, double sharpDegrees, double joinDegrees, tbx::TbmTriangleSet* mesh, Judge& judge,
           std::vector<BorderEdge>& records)
      : m_zeroTolerance(zeroTolerance),
        m_sharpDegrees(sharpDegrees),
        m_joinDegrees(joinDegrees),
        m_mesh(mesh),
        m_judge(judge),
        m_records(records),
        m_alive(records.size(), true) {
    for (int r = 0; r < static_cast<int>(records.size()); ++r) {
      for (int side = 0; side < 2; ++side) {
        if (!records[r].IsOnFreeEdge(side)) m_ends.Add(records[r].GetConnectedVertexID(side), {r, side});
      }
    }
  }

  /// Joins and drops until no record can act; then the open ends that stay get their type.
  bool JoinAndDrop() {
    std::set<int> pending;
    for (int r = 0; r < static_cast<int>(m_records.size()); ++r) pending.insert(r);
    while (!pending.empty()) {
      const int r = *pending.begin();
      pending.erase(pending.begin());
      if (!m_alive[r]) continue;
      const Decision decision = Decide(r);
      if (decision.action == Action::kFailed) return false;
      if (decision.action == Action::kRemove) Remove(r, pending);
      if (decision.action == Action::kJoin && !Join(decision.first, decision.second, pending)) return false;
    }
    // Every open end left belongs to a record sharp enough to keep it.
    for (int r = 0; r < static_cast<int>(m_records.size()); ++r) {
      if (!m_alive[r]) continue;
      for (int side = 0; side < 2; ++side) {
        if (m_records[r].IsOnFreeEdge(side)) continue;
        if (m_ends.At(m_records[r].GetConnectedVertexID(side)).size() == 1) {
          m_records[r].SetConnectType(side, BorderEdge::ConnectType_Inside);
        }
      }
    }
    return true;
  }

  /// The records that are left, in array order.
  std::vector<BorderEdge> Survivors() {
    std::vector<BorderEdge> kept;
    for (std::size_t r = 0; r < m_records.size(); ++r) {
      if (m_alive[r]) kept.push_back(std::move(m_records[r]));
    }
    return kept;
  }

 private:
  long long NeighbourVertex(const End& end) const {
    const std::deque<long>& vertices = m_records[end.record].GetPassedVertexID();
    return end.side == 0 ? vertices[1] : vertices[vertices.size() - 2];
  }

  /// The length-weighted mean dihedral angle of the record's edges; 0 for a record without measured length.
  double MeanAngle(const BorderEdge& record) const {
    double weighted = 0.0;
    double total = 0.0;
    for (const long edge : record.GetPassedEdgeID()) {
      const MhwEdgeP handle(m_mesh, edge);
      double angle = 0.0;
      if (!handle.CalcAngle(&angle, false)) continue;
      const double length = handle.CalcLength();
      weighted += length * angle;
      total += length;
    }
    return total == 0.0 ? 0.0 : weighted / total;
  }

  /// What the record does when it is visited: the first joinable end wins over side 1, an open end over joining.
  Decision Decide(int r) {
    const BorderEdge& record = m_records[r];
    bool open = false;
    Decision join;
    for (int side = 0; side < 2; ++side) {
      if (record.IsOnFreeEdge(side)) continue;
      const long long vertex = record.GetConnectedVertexID(side);
      const std::vector<End>& ends = m_ends.At(vertex);
      if (ends.empty()) {
        kLog.Failed("end not in the end map");
        return {Action::kFailed};
      }
      if (ends.size() == 1) open = true;
      if (ends.size() != 2 || ends[0].record == ends[1].record) continue;
      Vec3 before;
      Vec3 here;
      Vec3 after;
      if (!Point(NeighbourVertex(ends[0]), before) || !Point(vertex, here) || !Point(NeighbourVertex(ends[1]), after)) {
        kLog.Failed("GetVertexPoint");
        return {Action::kFailed};
      }
      double turn = 0.0;
      if (hxVecRad(m_zeroTolerance, here - before, after - here, &turn) != 0) {
        kLog.Failed("hxVecRad");
        return {Action::kFailed};
      }
      if (turn * kDegreesPerRadian < m_joinDegrees) {
        join = {Action::kJoin, ends[0], ends[1]};
        break;
      }
    }
    if (open) return {MeanAngle(record) >= m_sharpDegrees ? Action::kNone : Action::kRemove};
    return join;
  }

  bool Point(long long vertex, Vec3& point) const {
    float coordinates[3];
    if (!m_mesh->GetVertexPoint(vertex, coordinates)) return false;
    point = Vec3::From(coordinates);
    return true;
  }

  /// The records with an end at the vertex are to be visited again.
  void Touch(long long vertex, std::set<int>& pending) const {
    for (const End& end : m_ends.At(vertex)) pending.insert(end.record);
  }

  void Remove(int r, std::set<int>& pending) {
    BorderEdge& record = m_records[r];
    for (const long edge : record.GetPassedEdgeID()) {
      m_judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_DroppedSharpEdge);
    }
    m_alive[r] = false;
    for (int side = 0; side < 2; ++side) {
      if (record.IsOnFreeEdge(side)) continue;
      const long long vertex = record.GetConnectedVertexID(side);
      m_ends.Remove(vertex, {r, side});
      Touch(vertex, pending);
    }
  }

  /// Puts the second record into the first, through the ends that meet.
  bool Join(const End& first, const End& second, std::set<int>& pending) {
    if (second.record <= first.record) return kLog.Failed("joined record before the joining one");
    BorderEdge& keeper = m_records[first.record];
    BorderEdge& joined = m_records[second.record];
    const long long meeting = keeper.GetConnectedVertexID(first.side);
    const int farSide = 1 - second.side;
    const long long farVertex = joined.GetConnectedVertexID(farSide);
    const bool farOnFreeEdge = joined.IsOnFreeEdge(farSide);

    // The joined record runs away from the meeting point in the order that the keeper's end needs.
    std::deque<long> joinedEdges = joined.GetPassedEdgeID();
    std::deque<long> joinedVertices = joined.GetPassedVertexID();
    if (first.side == second.side) {
      std::reverse(joinedEdges.begin(), joinedEdges.end());
      std::reverse(joinedVertices.begin(), joinedVertices.end());
    }
    std::deque<long> edges = keeper.GetPassedEdgeID();
    std::deque<long> vertices = keeper.GetPassedVertexID();
    if (first.side == 0) {
      edges.insert(edges.begin(), joinedEdges.begin(), joinedEdges.end());
      vertices.pop_front();
      vertices.insert(vertices.begin(), joinedVertices.begin(), joinedVertices.end());
    } else {
      edges.insert(edges.end(), joinedEdges.begin(), joinedEdges.end());
      vertices.pop_back();
      vertices.insert(vertices.end(), joinedVertices.begin(), joinedVertices.end());
    }
    keeper.SetPassedEdgeID(edges);
    keeper.SetPassedVertexID(vertices);
    keeper.SetConnectedVertexID(first.side, farVertex);
    keeper.SetConnectType(first.side, joined.GetConnectType(farSide));
    keeper.SetLength(keeper.GetLength() + joined.GetLength());
    m_alive[second.record] = false;

    m_ends.Remove(meeting, first);
    m_ends.Remove(meeting, second);
    if (!farOnFreeEdge) {
      m_ends.Remove(farVertex, {second.record, farSide});
      m_ends.Add(farVertex, first);
      Touch(farVertex, pending);
    }
    pending.insert(first.record);
    return true;
  }

  double m_zeroTolerance;
  double m_sharpDegrees;
  double m_joinDegrees;
  tbx::TbmTriangleSet* m_mesh;
  Judge& m_judge;
  std::vector<BorderEdge>& m_records;
  std::vector<bool> m_alive;
  EndMap m_ends;
};

/// The networks of records that share end vertices, each in the order its records are found.
std::vector<std::vector<int>> st_Networks(const std::vector<BorderEdge>& records) {
  std::map<long long, std::vector<int>> recordsAt;
  for (int r = 0; r < static_cast<int>(records.size()); ++r) {
    for (int end = 0; end < 2; ++end) {
      const long long vertex = records[r].GetConnectedVertexID(end);
      if (vertex == kUnsetVertex) continue;
      std::vector<int>& list = recordsAt[vertex];
      if (list.empty() || list.back() != r) list.push_back(r);
    }
  }
  std::vector<bool> taken(records.size(), false);
  std::vector<std::vector<int>> networks;
  for (int r = 0; r < static_cast<int>(records.size()); ++r) {
    if (taken[r]) continue;
    taken[r] = true;
    std::vector<int> network{r};
    std::set<long long> pushed;
    std::vector<long long> stack;
    const auto push = [&](long long vertex) {
      if (vertex != kUnsetVertex && pushed.insert(vertex).second) stack.push_back(vertex);
    };
    push(records[r].GetConnectedVertexID(0));
    push(records[r].GetConnectedVertexID(1));
    while (!stack.empty()) {
      const long long vertex = stack.back();
      stack.pop_back();
      for (const int q : recordsAt[vertex]) {
        if (taken[q]) continue;
        const long long front = records[q].GetConnectedVertexID(0);
        const long long back = records[q].GetConnectedVertexID(1);
        taken[q] = true;
        network.push_back(q);
        if (front == vertex) {
          if (back != vertex) push(back);
        } else {
          push(front);
        }
      }
    }
    networks.push_back(std::move(network));
  }
  return networks;
}

}  // namespace

bool CompleteSharpEdgeTopology(double zeroTolerance, double sharpDegrees, double joinDegrees, double minLength,
                               MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge) {
  return kLog.Guarded("st_CompleteSharpEdgeTopology", false, [&] {
    std::vector<BorderEdge>& records = data.ModifyBorderEdgeArray();
    Topology topology(zeroTolerance, sharpDegrees, joinDegrees, mesh, judge, records);
    const bool joined = topology.JoinAndDrop();
    records = topology.Survivors();
    if (!joined) return false;

    // Small networks go.
    std::vector<BorderEdge> kept;
    for (const std::vector<int>& network : st_Networks(records)) {
      double length = 0.0;
      long edgeCount = 0;
      for (const int r : network) {
        length += records[r].GetLength();
        edgeCount += records[r].GetEdgeNum();
      }
      if (length > minLength && edgeCount > kMinNetworkEdges) {
        for (const int r : network) kept.push_back(records[r]);
      } else {
        for (const int r : network) {
          for (const long edge : records[r].GetPassedEdgeID()) {
            judge.SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_NotBorder);
          }
        }
      }
    }
    records = std::move(kept);

    for (const int edge : mesh->Edges()) {
      if (!judge.IsEdgeBorder(edge)) continue;
      tbx::TbmIndex ends[2];
      if (!mesh->GetVertexFromEdge(edge, ends, true)) return kLog.Failed("GetVertexFromEdge");
      judge.SetVertexOnBorderEdge(ends[0], true);
      judge.SetVertexOnBorderEdge(ends[1], true);
    }
    for (const BorderEdge& record : records) {
      if (record.GetConnectedVertexID(0) < 0 || record.GetConnectedVertexID(1) < 0) {
        return kLog.Failed("record with an unset end");
      }
      judge.SetVertexOnBorderEdgeTerminal(record.GetConnectedVertexID(0), true);
      judge.SetVertexOnBorderEdgeTerminal(record.GetConnectedVertexID(1), true);
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
      records[r].SetID(static_cast<long>(r));
      records[r].SetSharpEdge(true);
    }
    return true;
  });
}

}  // namespace mhns::border
