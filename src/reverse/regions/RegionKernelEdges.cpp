// Kernel edges and vertices for the edges and vertices of a polygon B-rep: border edges receive the pieces of the
// kernel edges that they were cut from, and the other edges new kernel edges fitted to their polylines.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/RvRegions.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"
#include "reverse/regions/FaceUses.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvRegions");

using Api = mhns::RvPbrepApi;
using Edge = mhns::RvPbrepEdge;
using Vertex = mhns::RvPbrepVertex;
using Face = mhns::RvPbrepFace;

/// The share of the mean mesh edge length within which a new curve follows its polyline.
constexpr double kApproximationShare = 0.1;
/// How many points of a border edge are projected onto the kernel edge to judge its direction.
constexpr long kDirectionSamples = 4;

struct st_ById {
  bool operator()(const Edge* a, const Edge* b) const { return mhns::IdOf(a) < mhns::IdOf(b); }
  bool operator()(const Vertex* a, const Vertex* b) const { return mhns::IdOf(a) < mhns::IdOf(b); }
};
using BorderEdges = std::set<Edge*, st_ById>;

/// Projects `count` points spread evenly along a polyline onto a curve.
long st_ProjectPolylineSamplePointToCurve(const MhwPolyline& polyline, const double* tolerances, const _nw_curv* curve,
                                          long count, std::vector<double>* parameters, std::vector<double>* distances) {
  static constexpr const char* kName = "st_ProjectPolylineSamplePointToCurve";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    std::vector<_fw_vec> points;
    polyline.CollectPoints(points);
    std::vector<_fw_vec> samples;
    if (const long result = mhns::g_GetSamplePointsOnPolyline(points, count, samples); result != 0) {
      kLog.Push(kName, result, "g_GetSamplePointsOnPolyline");
      return 1L;
    }
    if (static_cast<long>(samples.size()) != count) {
      kLog.Push(kName, 0, "g_GetSamplePointsOnPolyline");
      return 2L;
    }
    std::vector<double> atParameter(count);
    std::vector<double> atDistance(count);
    for (long i = 0; i < count; ++i) {
      double t = 0.5;
      Vec3 foot;
      if (const long result = yx_cvprp0(tolerances, tolerances[0], curve, samples[i], &t, foot, &atDistance[i]);
          result != 0) {
        kLog.Push(kName, result, "yx_cvprp0");
        return 3L;
      }
      atParameter[i] = t;
    }
    if (parameters != nullptr) *parameters = std::move(atParameter);
    if (distances != nullptr) *distances = std::move(atDistance);
    return 0L;
  });
}

/// A border edge in a chain, passed along its polyline or against it.
struct ST_SUB_EDGE {
  Edge* edge = nullptr;
  bool forward = true;

  Vertex* first() const { return end(forward ? 0 : 1); }
  Vertex* last() const { return end(forward ? 1 : 0); }

  /// +1 when the chain passes the edge towards increasing parameter of the curve, -1 when the other way, 0 when the
  /// edge is too short along the curve to tell. @param travel how far its samples went along the curve, in parameter.
  long JudgeDirectionAlongNbc(const double* tolerances, const _nw_curv* curve, long& direction,
                              double* travel = nullptr) const {
    return kLog.Guarded("ST_SUB_EDGE::JudgeDirectionAlongNbc", mhns::kUnexpectedException, [&] {
      std::vector<double> parameters;
      if (const long result = st_ProjectPolylineSamplePointToCurve(Api::GetEdgeGeometryRef(edge), tolerances, curve,
                                                                   kDirectionSamples, &parameters, nullptr);
          result != 0) {
        kLog.Push("ST_SUB_EDGE::JudgeDirectionAlongNbc", result, "st_ProjectPolylineSamplePointToCurve");
        return 1L;
      }
      const double first = parameters.front();
      const double last = parameters.back();
      if (travel != nullptr) *travel = std::abs(first - last);
      if (tolerances[1] > std::abs(first - last))
        direction = 0;
      else
        direction = (last > first) == forward ? 1 : -1;
      return 0L;
    });
  }

  long GetMinDistToEdge(const double* tolerances, const _nw_curv* curve, double& distance) const {
    return kLog.Guarded("ST_SUB_EDGE::GetMinDistToEdge", mhns::kUnexpectedException, [&] {
      std::vector<double> distances;
      if (const long result = st_ProjectPolylineSamplePointToCurve(Api::GetEdgeGeometryRef(edge), tolerances, curve,
                                                                   kDirectionSamples, nullptr, &distances);
          result != 0) {
        kLog.Push("ST_SUB_EDGE::GetMinDistToEdge", result, "st_ProjectPolylineSamplePointToCurve");
        return 1L;
      }
      distance = DBL_MAX;
      for (const double here : distances) distance = std::min(distance, here);
      return 0L;
    });
  }

 private:
  Vertex* end(int index) const {
    Vertex* ends[2] = {nullptr, nullptr};
    Api::GetEdgeVertices(edge, &ends[0], &ends[1]);
    return ends[index];
  }
};
using Chain = std::vector<ST_SUB_EDGE>;

/// Turns a chain round, so that it runs the other way along its kernel edge.
void st_Reverse(Chain& chain) {
  std::reverse(chain.begin(), chain.end());
  for (ST_SUB_EDGE& subEdge : chain) subEdge.forward = !subEdge.forward;
}

void st_WriteSubEdge(const ST_SUB_EDGE& subEdge, std::ostream& out) {
  Vertex* ends[2] = {nullptr, nullptr};
  Api::GetEdgeVertices(subEdge.edge, &ends[0], &ends[1]);
  out << "#BE[" << Api::GetEdgeID(subEdge.edge) << "]"
      << " BV[" << mhns::IdOf(ends[0]) << "]"
      << "-BV[" << mhns::IdOf(ends[1]) << "]"
      << " Dir(" << (subEdge.forward ? 1 : -1) << ")" << std::endl;
  std::vector<_fw_vec> points;
  Api::GetEdgeGeometryRef(subEdge.edge).CollectPoints(points);
  std::vector<_fw_vec> samples;
  if (mhns::g_GetSamplePointsOnPolyline(points, 3, samples) != 0) return;
  for (const _fw_vec& sample : samples) out << sample[0] << " " << sample[1] << " " << sample[2] << std::endl;
}

void st_WriteSubEdges(const std::string& path, const Chain& chain) {
  std::ofstream out(path);
  if (!out) return;
  for (const ST_SUB_EDGE& subEdge : chain) st_WriteSubEdge(subEdge, out);
}

/// The border edges that only one of the faces uses.
void st_CollectRegionBorderBE(const std::vector<Face*>& faces, BorderEdges& border) {
  border.clear();
  std::map<Edge*, long, st_ById> useCount;
  for (const Face* face : faces) {
    for (mhns::RvPbrepTEdge* use : mhns::UsesOfFace(face)) ++useCount[Api::GetTEdgeEdge(use)];
  }
  for (const auto& [edge, count] : useCount) {
    if (count == 1 && Api::GetEdgeType(edge) == mhns::RV_PBREP_EDGE_BORDER) border.insert(edge);
  }
}

/// The first candidate at `vertex` in ring order, or null.
Edge* st_CandidateAt(Vertex* vertex, const BorderEdges& candidates) {
  if (vertex == nullptr) return nullptr;
  std::vector<mhns::RvPbrepTVertex*> ring;
  Api::GetVertexAllTVertex(vertex, &ring);
  for (mhns::RvPbrepTVertex* end : ring) {
    Edge* edge = Api::GetTVertexEdge(end);
    if (candidates.contains(edge)) return edge;
  }
  return nullptr;
}

/// Chains the border edges cut from one kernel edge end to end, running the way its curve runs.
/// @param rough set when no border edge of the chain could tell the way along the curve, and only the rough
///   direction from its ends decided it. @param travel how far along the curve, in parameter, the samples of the
///   border edges that decided the direction went: the weight of the judgement; 0 when it was rough.
long st_BuildCorrespondingBEArrayFromOrgEdgeID(const double* tolerances, long originalId, const BorderEdges& border,
                                               Chain& result, bool& rough, double& travel, long debugLevel,
                                               const std::string& debugDirectory) {
  static constexpr const char* kName = "st_BuildCorrespondingBEArrayFromOrgEdgeID";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    result.clear();
    rough = false;
    travel = 0;
    _YX_EDGE* original = nullptr;
    if (const long code = yx_ckegid(originalId, &original); code != 0 || original == nullptr) {
      kLog.Push(kName, code, "yx_ckegid");
      return 1L;
    }
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(original, &curve); code != 0 || curve == nullptr) {
      kLog.Push(kName, code, "yx_GetEdgeGeometryPtr");
      return 2L;
    }

    // The user id holds the original id in its low 32 bits; what lies above them is not part of it.
    BorderEdges candidates;
    for (Edge* edge : border) {
      if (static_cast<std::int32_t>(Api::GetEdgeUserID(edge)) == originalId) candidates.insert(edge);
    }
    if (candidates.empty()) {
      kLog.Clear(mhns::MH_LOG_WARNING, kName, originalId, "missing boundary edge of ID.");
      return -1L;
    }

    Chain chain = {{*candidates.begin(), true}};
    candidates.erase(candidates.begin());
    while (!candidates.empty()) {
      Vertex* front = chain.front().first();
      Edge* edge = st_CandidateAt(front, candidates);
      if (edge == nullptr) break;
      Vertex* edgeEnd = nullptr;
      Api::GetEdgeVertices(edge, nullptr, &edgeEnd);
      chain.insert(chain.begin(), {edge, edgeEnd == front});
      candidates.erase(edge);
    }
    while (!candidates.empty()) {
      Vertex* back = chain.back().last();
      Edge* edge = st_CandidateAt(back, candidates);
      if (edge == nullptr) {
        kLog.Push(kName, 0, "++ Unused Bouundary Edge Exists ++");
        if (debugLevel > 1 && !debugDirectory.empty()) {
          st_WriteSubEdges(mhns::Format("%s/Used_Merge_Edge_%ld.txt", debugDirectory.c_str(), originalId), chain);
          Chain unused;
          for (Edge* left : candidates) unused.push_back({left, false});
          st_WriteSubEdges(mhns::Format("%s/Unused_Merge_Edge_%ld.txt", debugDirectory.c_str(), originalId), unused);
        }
        return 10L;
      }
      Vertex* edgeStart = nullptr;
      Api::GetEdgeVertices(edge, &edgeStart, nullptr);
      chain.push_back({edge, edgeStart == back});
      candidates.erase(edge);
    }

    // The direction: as all sub-edges that can tell say, else as the nearest forward one says, else roughly.
    std::vector<long> judgements;
    std::vector<double> travels;
    for (const ST_SUB_EDGE& subEdge : chain) {
      long judgement = 0;
      double subTravel = 0;
      if (subEdge.JudgeDirectionAlongNbc(tolerances, curve, judgement, &subTravel) != 0) {
        kLog.Push(kName, 0, "JudgeDirectionAlongNbc");
        return 2L;
      }
      judgements.push_back(judgement);
      travels.push_back(subTravel);
    }
    long direction = 0;
    bool isConsistent = true;
    for (const long judgement : judgements) {
      if (judgement == 0) continue;
      if (direction == 0)
        direction = judgement;
      else if (judgement != direction)
        isConsistent = false;
    }
    if (!isConsistent) {
      kLog.Warning("++ Inconsistent Direction(s) in mapping SubBE ++");
      direction = 0;
      double nearest = 0;
      const ST_SUB_EDGE* nearestSubEdge = nullptr;
      std::size_t nearestIndex = 0;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        if (!chain[k].forward) continue;
        double distance = 0;
        if (chain[k].GetMinDistToEdge(tolerances, curve, distance) != 0) {
          kLog.Push(kName, 0, "GetMinDistToEdge");
          return 10L;
        }
        if (nearestSubEdge == nullptr || distance < nearest) {
          nearest = distance;
          nearestSubEdge = &chain[k];
          nearestIndex = k;
        }
      }
      if (nearestSubEdge != nullptr) direction = judgements[nearestIndex];
    }
    if (direction == 0) {
      kLog.Warning("++ Unknown Direction(s) of SubBE still remains, judging from rough direction ++");
      Vec3 curveEnds[2];
      if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, curveEnds[0], curveEnds[1]); code != 0) {
        kLog.Push(kName, code, "gm_GetNbcTerminals");
        return 3L;
      }
      MhwPolygonPoint firstEnds[2];
      MhwPolygonPoint lastEnds[2];
      Api::GetEdgeGeometryRef(chain.front().edge).GetTerminals(firstEnds);
      Api::GetEdgeGeometryRef(chain.back().edge).GetTerminals(lastEnds);
      if (debugLevel > 1 && !debugDirectory.empty())
        st_WriteSubEdges(mhns::Format("%s/Unknown_Direction_Merge_Edge_%ld.txt", debugDirectory.c_str(), originalId),
                         chain);
      const bool along = Dot(curveEnds[1] - curveEnds[0], lastEnds[1].point() - firstEnds[0].point()) >= 0;
      direction = along == chain.front().forward ? 1 : -1;
      rough = true;
    } else {
      for (std::size_t k = 0; k < chain.size(); ++k) {
        if (judgements[k] == direction) travel += travels[k];
      }
    }
    if (direction == -1) st_Reverse(chain);
    result = std::move(chain);
    return 0L;
  });
}

/// Divides one kernel edge at the junctions of its chain, and says which kernel vertex each junction and which pieces
/// each border edge receive.
long st_CollectUpdateZarGeometry(const double* tolerances, _YX_EDGE* original, const Chain& chain,
                                 std::map<Vertex*, _YX_VERTEX*, st_ById>& vertexMap,
                                 std::map<Edge*, std::vector<ZarEdgeDir>, st_ById>& edgeMap) {
  return kLog.Guarded("st_CollectUpdateZarGeometry", mhns::kUnexpectedException, [&] {
    _YX_VERTEX* originalEnds[2] = {nullptr, nullptr};
    if (const long code = yx_GetEdgeVertices(original, &originalEnds[0], &originalEnds[1]); code != 0) {
      kLog.FailedWith(code, "yx_GetEdgeVertices");
      return 3L;
    }
    const std::size_t count = chain.size();
    if (count == 0) return kLog.Error("vzChildBE.size() == 0", 1L);

    // The junctions, their points, and the length of the chain up to each.
    std::vector<Vertex*> junctions(count + 1);
    std::vector<Vec3> points(count + 1);
    std::vector<double> lengthTo(count);
    double total = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k == 0) junctions[0] = chain[0].first();
      junctions[k + 1] = chain[k].last();
      double length = 0;
      if (Api::GetEdgeGeometryRef(chain[k].edge).CalcLength(length) != 0)
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0");
      total += length;
      lengthTo[k] = total;
    }
    for (std::size_t k = 0; k <= count; ++k) {
      if (junctions[k] != nullptr) points[k] = Api::GetVertexGeometry(junctions[k]).point();
    }
    vertexMap[junctions[0]] = originalEnds[0];
    vertexMap[junctions[count]] = originalEnds[1];
    const auto directed = [&](std::size_t k, _YX_EDGE* piece) {
      return ZarEdgeDir(piece, chain[k].forward ? YX_DIR_FORWARD : YX_DIR_AGAINST);
    };
    if (count == 1) {
      edgeMap[chain[0].edge] = {directed(0, original)};
      return 0L;
    }

    // Where the junctions lie along the curve; by length along the chain where that goes wrong.
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(original, &curve); code != 0) {
      kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
      return 1L;
    }
    std::vector<double> t(count + 1, 0.0);
    t[count] = 1.0;
    for (std::size_t k = 1; k < count; ++k) {
      double parameter = 0;
      if (const long code = yx_cvprp0(tolerances, tolerances[2], curve, points[k], &parameter); code != 0) {
        kLog.FailedWith(code, "yx_cvprp0");
        return 3L;
      }
      t[k] = parameter;
    }
    bool isValid = true;
    for (std::size_t k = 1; k < count && isValid; ++k) {
      if (!(t[k - 1] < t[k] && t[k] < t[k + 1])) {
        isValid = false;
        break;
      }
      double length = 0;
      if (const long code = nwLenNbs(tolerances, t[k - 1], t[k], curve, &length); code != 0) {
        kLog.FailedWith(code, "nwLenNbs");
        return 3L;
      }
      if (length < tolerances[2]) isValid = false;
      if (isValid && k == count - 1) {
        if (const long code = nwLenNbs(tolerances, t[k], t[count], curve, &length); code != 0) {
          kLog.FailedWith(code, "nwLenNbs");
          return 3L;
        }
        if (length < tolerances[2]) isValid = false;
      }
    }
    if (!isValid) {
      kLog.Warning("++ Recovering invalid parameters to divide EDGE ++");
      for (std::size_t k = 1; k < count; ++k) {
        t[k] = lengthTo[k - 1] / lengthTo[count - 1];
        if (const long code = yx_gtptvc(tolerances, 0, t[k], curve, points[k]); code != 0) {
          kLog.FailedWith(code, "yx_gtptvc");
          return 3L;
        }
      }
    }

    ZarEdgeSequence rest(std::vector<ZarEdgeDir>{ZarEdgeDir(original, YX_DIR_FORWARD)});
    for (std::size_t k = 0; k + 1 < count; ++k) {
      long index = 0;
      double parameter = 0;
      if (const long code = rest.CalcNearestPoint(points[k + 1].data(), tolerances[0], false, &index, &parameter,
                                                  nullptr, nullptr, nullptr);
          code != 0) {
        kLog.FailedWith(code, "ZarEdgeSequence::CalcNearestPoint");
        return 20L;
      }
      _YX_VERTEX* junction = nullptr;
      bool isSplit = false;
      if (const long code = rest.BreakEdge(index, parameter, tolerances[0], &junction, &isSplit); code != 0) {
        kLog.FailedWith(code, "ZarEdgeSequence::BreakEdge");
        return 21L;
      }
      if (!isSplit) {
        kLog.FailedWith(0, "Failed to divide Zar EDGE");
        return 22L;
      }
      vertexMap[junctions[k + 1]] = junction;
      ZarEdgeSequence head;
      ZarEdgeSequence tail;
      rest.Separate(rest.GetVertexId(junction), &head, &tail);
      std::vector<ZarEdgeDir>& pieces = edgeMap[chain[k].edge];
      for (const ZarEdgeDir& piece : head) pieces.push_back(directed(k, piece.GetEdge()));
      rest = tail;
    }
    std::vector<ZarEdgeDir>& pieces = edgeMap[chain[count - 1].edge];
    for (const ZarEdgeDir& piece : rest) pieces.push_back(directed(count - 1, piece.GetEdge()));
    return 0L;
  });
}

/// The first and the last vertex of a chain as a loop passes it, running along its kernel edge or against it.
std::pair<Vertex*, Vertex*> st_EndsInLoop(const Chain& chain, GR_DIR direction) {
  Vertex* const first = chain.front().first();
  Vertex* const last = chain.back().last();
  return direction == YX_DIR_AGAINST ? std::pair{last, first} : std::pair{first, last};
}

/// How often the chains beside a chain in the loops meet it at the ends that its direction gives it, and how often at
/// the other ends.
struct st_Meetings {
  long agree = 0;
  long disagree = 0;
};

/// The meetings of the chain of `id` with those of its neighbours in the loops, leaving out the neighbours in
/// `unheard`.
st_Meetings st_MeetingsInLoops(long id, const std::vector<std::vector<long>>& edgeIdLoops,
                               const std::vector<std::vector<GR_DIR>>& edgeDirLoops,
                               const std::map<long, Chain>& chains, const std::set<long>& unheard) {
  st_Meetings meetings;
  for (std::size_t l = 0; l < edgeIdLoops.size() && l < edgeDirLoops.size(); ++l) {
    const std::vector<long>& ids = edgeIdLoops[l];
    const std::vector<GR_DIR>& directions = edgeDirLoops[l];
    if (ids.size() != directions.size() || ids.size() < 2) continue;
    const std::size_t n = ids.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (ids[k] != id) continue;
      const auto [start, end] = st_EndsInLoop(chains.at(id), directions[k]);
      const long before = ids[(k + n - 1) % n], after = ids[(k + 1) % n];
      if (before != id && chains.contains(before) && !unheard.contains(before)) {
        const Vertex* const met = st_EndsInLoop(chains.at(before), directions[(k + n - 1) % n]).second;
        meetings.agree += met == start;
        meetings.disagree += met == end;
      }
      if (after != id && chains.contains(after) && !unheard.contains(after)) {
        const Vertex* const met = st_EndsInLoop(chains.at(after), directions[(k + 1) % n]).first;
        meetings.agree += met == end;
        meetings.disagree += met == start;
      }
    }
  }
  return meetings;
}

/// A loop runs its kernel edges end to end, and the border edges cut from them must meet in the same way. The curve
/// can judge a chain wrongly, where its border edges lie short beside it, and bent or far from it: the samples then
/// barely move along it, or back. A judged chain that the judged chains beside it meet only at its wrong ends is turned
/// round. Where several are, the one that most neighbours contradict goes first, then the one whose samples went least
/// far along its curve, since turning it may bear out the others; each is turned once at most.
void st_OrientJudgedChainsByLoops(const std::vector<std::vector<long>>& edgeIdLoops,
                                  const std::vector<std::vector<GR_DIR>>& edgeDirLoops, const std::set<long>& rough,
                                  const std::map<long, double>& travel, std::map<long, Chain>& chains) {
  std::set<long> turned;
  for (;;) {
    long worst = 0;
    st_Meetings worstMeetings;
    for (const auto& [id, chain] : chains) {
      if (rough.contains(id) || turned.contains(id)) continue;
      const st_Meetings meetings = st_MeetingsInLoops(id, edgeIdLoops, edgeDirLoops, chains, rough);
      if (meetings.agree != 0 || meetings.disagree == 0) continue;
      const bool first = worstMeetings.disagree == 0;
      if (first || meetings.disagree > worstMeetings.disagree ||
          (meetings.disagree == worstMeetings.disagree && travel.at(id) < travel.at(worst))) {
        worst = id;
        worstMeetings = meetings;
      }
    }
    if (worstMeetings.disagree == 0) return;
    st_Reverse(chains.at(worst));
    turned.insert(worst);
  }
}

/// A chain whose direction only its rough ends decided, on border edges too short or too far from the curve to tell,
/// is turned round when the chains of its neighbours in a loop meet it at the wrong ends and none at the right ones; a
/// chain so settled can settle the next.
void st_OrientRoughChainsByLoops(const std::vector<std::vector<long>>& edgeIdLoops,
                                 const std::vector<std::vector<GR_DIR>>& edgeDirLoops, std::map<long, Chain>& chains,
                                 std::set<long>& rough) {
  for (bool settled = true; settled && !rough.empty();) {
    settled = false;
    for (const long id : std::vector<long>(rough.begin(), rough.end())) {
      const st_Meetings meetings = st_MeetingsInLoops(id, edgeIdLoops, edgeDirLoops, chains, rough);
      if (meetings.agree == 0 && meetings.disagree == 0) continue;
      if (meetings.agree == 0) st_Reverse(chains.at(id));
      if (meetings.agree == 0 || meetings.disagree == 0) {
        rough.erase(id);
        settled = true;
      }
    }
  }
}

}  // namespace

long RvRegions::CreateEdgesFromBE(Pbrep* pbrep, long, const std::vector<Face*>& faces, _YX_BODY* body,
                                  bool fitEndsToVertices) {
  static constexpr const char* kName = "RvRegions::CreateEdgesFromBE";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    double tolerances[3];
    if (yx_GetTol(tolerances) != 0) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0");
    const auto largestIndex = [&](long type) {
      long index = 0;
      if (yx_GetBodyMaxElementIndex(body, type, &index) != 0)
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0");
      return index;
    };
    double meanLength = 0;
    if (mhns::g_CalcMeanEdgeLength(Api::GetPbrepTriangleSet(pbrep), &meanLength) != 0)
      kLog.Throw("g_CalcMeanEdgeLength");
    const double curveTolerances[3] = {tolerances[0], tolerances[1], kApproximationShare * meanLength};
    const long firstMark = largestIndex(YX_EDGE_TYPE);

    for (const Face* face : faces) {
      for (mhns::RvPbrepTEdge* use : mhns::UsesOfFace(face)) {
        Edge* edge = Api::GetTEdgeEdge(use);
        Vertex* ends[2] = {nullptr, nullptr};
        Api::GetEdgeVertices(edge, &ends[0], &ends[1]);
        for (Vertex* end : ends) {
          if (end == nullptr || Api::GetVertexZarVertex(end) != nullptr) continue;
          _YX_VERTEX* zarVertex = nullptr;
          if (const long code = yx_AddVertex(largestIndex(YX_VERTEX_TYPE) + 1, 0, 1, 1, 0, 5,
                                             Api::GetVertexGeometry(end).point(), &zarVertex);
              code != 0) {
            kLog.FailedWith(code, "yx_AddVertex");
            return 51L;
          }
          Api::SetVertexZarVertex(end, zarVertex);
        }
        if (!Api::GetEdgeZarEdges(edge).IsEmpty()) continue;

        tbx::TbmAutoNwCurvPtr curve;
        if (const long code =
                Api::GetEdgeGeometryRef(edge).CreateNbc(curveTolerances, curve.Out(), false, false, true, 1.0);
            code != 0) {
          kLog.FailedWith(code, "MhwPolyline::CreateNbc");
          continue;
        }
        _YX_EDGE* zarEdge = nullptr;
        if (const long code = ZarGeomUtil::AddEdgeFromNbc(0, 1, 1, 0, 0, 2, YX_CURVE_NOT_DEGEN, curve.Get(), &zarEdge);
            code != 0) {
          kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "ZarGeomUtil::AddEdgeFromNbc");
          return 53L;
        }
        if (const long code =
                yx_AttachVertexToEdge(zarEdge, Api::GetVertexZarVertex(ends[0]), Api::GetVertexZarVertex(ends[1]));
            code != 0) {
          kLog.FailedWith(code, "yx_AttachVertexToEdge");
          return 54L;
        }
        Api::SetEdgeZarEdges(edge, ZarEdgeSequence(std::vector<ZarEdgeDir>{ZarEdgeDir(zarEdge, YX_DIR_FORWARD)}));
      }
    }
    if (!fitEndsToVertices) return 0L;

    // Bend the new curves to end where their vertices are.
    const long secondMark = largestIndex(YX_EDGE_TYPE);
    for (long index = firstMark + 1; index <= secondMark; ++index) {
      _YX_EDGE* zarEdge = nullptr;
      if (yx_ckegid(index, &zarEdge) != 0 || zarEdge == nullptr) continue;
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(zarEdge, &curve); code != 0) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 60L;
      }
      Vec3 curveEnds[2];
      if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, curveEnds[0], curveEnds[1]); code != 0) {
        kLog.FailedWith(code, "gm_GetNbcTerminals");
        return 61L;
      }
      _YX_VERTEX* zarEnds[2] = {nullptr, nullptr};
      if (const long code = yx_GetEdgeVertices(zarEdge, &zarEnds[0], &zarEnds[1]); code != 0) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        return 61L;
      }
      Vec3 vertexPoints[2];
      for (int end = 0; end < 2; ++end) {
        if (const long code = yx_GetVertexGeometry(zarEnds[end], vertexPoints[end]); code != 0) {
          kLog.FailedWith(code, "yx_GetVertexGeometry");
          return 62L;
        }
      }
      if (Distance(curveEnds[0], vertexPoints[0]) < tolerances[0] &&
          Distance(curveEnds[1], vertexPoints[1]) < tolerances[0])
        continue;
      tbx::TbmAutoNwCurvPtr bent;
      if (const long code = yx_ftcvvx2(tolerances, curve, vertexPoints[0], vertexPoints[1], 1, bent.Out()); code != 0) {
        kLog.FailedWith(code, "yx_ftcvvx");
        continue;
      }
      if (const long code = yx_ReplaceEdgeGeometry(zarEdge, bent.Get()); code != 0)
        kLog.FailedWith(code, "yx_ReplaceEdgeGeometry");
    }
    return 0L;
  });
}

long RvRegions::ConnectRegionBEToZarEdgeLoops(long debugLevel, const std::string& debugDirectory, Pbrep* pbrep,
                                              const std::vector<Face*>& faces, bool skipFailedEdges, _YX_BODY* body,
                                              std::vector<std::vector<long>>& edgeIdLoops,
                                              std::vector<std::vector<GR_DIR>>& edgeDirLoops) {
  static constexpr const char* kName = "RvRegions::ConnectRegionBEToZarEdgeLoops";
  const mhns::CurrentBodyScope currentBody(body);
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&] {
    double tolerances[3];
    if (yx_GetTol(tolerances) != 0) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iRcF == 0");
    if (Api::GetPbrepTriangleSet(pbrep) == nullptr)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pWDMT != NULL");
    BorderEdges border;
    st_CollectRegionBorderBE(faces, border);

    std::map<long, Chain> chains;
    std::set<long> rough;
    std::map<long, double> travel;
    for (const std::vector<long>& ids : edgeIdLoops) {
      for (const long id : ids) {
        Chain chain;
        bool isRough = false;
        double judgedTravel = 0;
        const long result = st_BuildCorrespondingBEArrayFromOrgEdgeID(tolerances, id, border, chain, isRough,
                                                                      judgedTravel, debugLevel, debugDirectory);
        if (result < 0) {
          kLog.Clear(mhns::MH_LOG_WARNING, kName, id, "No mapping to original edge");
          continue;
        }
        if (result > 0) {
          kLog.Clear(mhns::MH_LOG_ERROR, kName, result, "st_BuildCorrespondingBEArrayFromOrgEdgeID");
          return 1L;
        }
        if (chain.empty()) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !!vzChildBE.empty()");
        if (debugLevel > 1 && !debugDirectory.empty())
          st_WriteSubEdges(mhns::Format("%s/Merge_Edge_%ld.txt", debugDirectory.c_str(), id), chain);
        chains[id] = std::move(chain);
        travel[id] = judgedTravel;
        if (isRough) rough.insert(id);
      }
    }
    // The judged chains first: a rough one takes its way from them.
    st_OrientJudgedChainsByLoops(edgeIdLoops, edgeDirLoops, rough, travel, chains);
    st_OrientRoughChainsByLoops(edgeIdLoops, edgeDirLoops, chains, rough);

    for (const auto& [id, chain] : chains) {
      _YX_EDGE* original = nullptr;
      if (const long code = yx_ckegid(id, &original); code != 0 || original == nullptr) {
        kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "yx_ckegid");
        return 1L;
      }
      std::map<Vertex*, _YX_VERTEX*, st_ById> vertexMap;
      std::map<Edge*, std::vector<ZarEdgeDir>, st_ById> edgeMap;
      if (const long result = st_CollectUpdateZarGeometry(tolerances, original, chain, vertexMap, edgeMap);
          result != 0) {
        kLog.Clear(skipFailedEdges ? mhns::MH_LOG_WARNING : mhns::MH_LOG_ERROR, kName, result,
                   "st_CollectUpdateZarGeometry");
        if (skipFailedEdges) continue;
        return 10L;
      }
      for (const auto& [vertex, zarVertex] : vertexMap) Api::SetVertexZarVertex(vertex, zarVertex);
      for (const auto& [edge, pieces] : edgeMap) Api::SetEdgeZarEdges(edge, ZarEdgeSequence(pieces));
    }
    return 0L;
  });
}
