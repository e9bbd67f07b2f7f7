#include <algorithm>

#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");

/// What the points of a polyline say about a vertex next to it. The point nearest to the vertex decides.
struct Verdict {
  bool isInner;
  double distance;  ///< In units of the edge between the two.
  int edge = -1;    ///< The crossed edge; none for a point at a vertex.
};

using Verdicts = std::map<int, Verdict>;

void st_JudgeFromEdge(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& point, const MhwPolygonPoint* neighbours,
                      Verdicts& verdicts) {
  constexpr int kUnclassified = -1;
  constexpr int kLeft = 0;
  int sides[2] = {kUnclassified, kUnclassified};
  if (point.ClassifyInOutOfRelatedVtxOnEdge(mesh, neighbours, sides) != 0) {
    kLog.Failed("MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnEdge");
  }
  const std::array ends = point.simplex().GetEdge().vertices();
  const double distances[2] = {point.parameters()[0], 1.0 - point.parameters()[0]};
  for (const int k : {0, 1}) {
    if (sides[k] == kUnclassified) continue;
    const Verdict verdict{sides[k] == kLeft, distances[k], point.simplex().index()};
    const auto [entry, isFirst] = verdicts.emplace(ends[k].index(), verdict);
    Verdict& earlier = entry->second;
    if (isFirst || earlier.distance < verdict.distance) continue;
    if (verdict.distance < earlier.distance) {
      earlier = verdict;
    } else {
      // Twice at one place, the polyline may be doubling back. Ties on different edges are the rule on regular meshes.
      earlier.isInner &= verdict.isInner && earlier.edge != verdict.edge;
    }
  }
}

void st_JudgeFromVertex(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& point, const MhwPolygonPoint* neighbours,
                        Verdicts& verdicts) {
  std::vector<int> left, right;
  if (point.ClassifyInOutOfRelatedVtxOnVtx(mesh, neighbours, left, right) != 0) {
    kLog.Failed("MhwPolygonPoint::ClassifyInOutOfRelatedVtxOnVtx");
  }
  for (const int vertex : left) verdicts.emplace(vertex, Verdict{true, 1.0});
  for (const int vertex : right) verdicts.emplace(vertex, Verdict{false, 1.0});
}

/// Pairs of vertex indices, from and to.
using DirectedEdges = std::set<std::pair<int, int>>;

/// One side of a polyline, as it spreads over the triangles along it.
struct Side {
  /// How many sides of the triangle lie against this side's rim.
  int Contacts(const std::array<int, 3>& corners) const {
    int count = 0;
    for (int k = 0; k < 3; ++k) count += rim.contains({corners[(k + 1) % 3], corners[k]});
    return count;
  }

  void Take(int triangle, const std::array<int, 3>& corners) {
    triangles.insert(triangle);
    for (int k = 0; k < 3; ++k) nextRim.emplace(corners[k], corners[(k + 1) % 3]);
  }

  /// Moves the rim out to the triangles just taken.
  void Advance(bool keepRim) {
    if (!keepRim) rim.clear();
    rim.merge(nextRim);
    nextRim.clear();
  }

  std::set<int> triangles;
  DirectedEdges rim;
  DirectedEdges nextRim;
};

tbx::TbmTriangleSet* st_MeshOf(const MhwPolyline& polyline) {
  tbx::TbmTriangleSet* mesh = polyline.empty() ? nullptr : polyline.front().GetDefMultiTriangle();
  if (std::ranges::any_of(polyline,
                          [&](const MhwPolygonPoint& point) { return point.GetDefMultiTriangle() != mesh; })) {
    kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzTriSet == zPolyPnt.GetDefMultiTriangle()");
  }
  if (!mesh) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pzTriSet != NULL");
  return mesh;
}

/// The triangles of the points that are not at vertices.
std::set<int> st_CutTriangles(const MhwPolyline& polyline) {
  std::set<int> triangles;
  for (const MhwPolygonPoint& point : polyline) {
    const MhSimplex& simplex = point.simplex();
    if (simplex.IsVertex()) continue;
    if (!simplex.IsEdge() && !simplex.IsTriangle()) kLog.Throw("not supported");
    if (simplex.IsEdge() && !simplex.GetEdge()) kLog.Throw("GetAllTriangle");
    point.CollectRelatedTriangle(triangles);
  }
  return triangles;
}

void st_SeedSides(const MhwPolyline& polyline, Side& left, Side& right) {
  for (size_t k = 0; k + 1 < polyline.size(); ++k) {
    const MhSimplex& from = polyline[k].simplex();
    const MhSimplex& to = polyline[k + 1].simplex();
    if (!from.IsVertex() || !to.IsVertex()) continue;
    left.rim.emplace(to.index(), from.index());
    right.rim.emplace(from.index(), to.index());
  }
}

/// Gives each triangle to the side that it touches more, pass by pass, and leaves the rest in `undecided`.
void st_SpreadSides(const tbx::TbmTriangleSet& mesh, std::set<int>& undecided, Side& left, Side& right) {
  const auto decide = [&](int triangle) {
    if (!mesh.IsValidTriangle(triangle)) kLog.Throw("GetVertices");
    const std::array<int, 3> corners = mesh.Corners(triangle);
    const int lead = left.Contacts(corners) - right.Contacts(corners);
    if (lead != 0) (lead > 0 ? left : right).Take(triangle, corners);
    return lead != 0;
  };
  for (bool isFirstPass = true; std::erase_if(undecided, decide) > 0; isFirstPass = false) {
    left.Advance(!isFirstPass);
    right.Advance(!isFirstPass);
  }
}

}  // namespace

long MhwPolyline::CollectInnerVtx(tbx::TbmTriangleSet* mesh, const std::vector<size_t>& leftOut,
                                  std::vector<int>& vertices) const {
  return kLog.Guarded("CollectInnerVtx", mhns::kUnexpectedException, [&]() -> long {
    if (size() < 2) return kLog.Error("GetSize() <= 1");

    const std::set<size_t> silent(leftOut.begin(), leftOut.end());
    std::set<int> passed;
    Verdicts verdicts;
    for (size_t i = 0; i + 1 < size(); ++i) {
      if (silent.contains(i)) continue;
      const MhwPolygonPoint& point = m_points[i];
      const MhwPolygonPoint neighbours[2] = {m_points[i == 0 ? size() - 2 : i - 1], m_points[i + 1]};
      if (point.simplex().IsEdge()) {
        st_JudgeFromEdge(mesh, point, neighbours, verdicts);
      } else if (point.simplex().IsVertex()) {
        passed.insert(point.simplex().index());
        st_JudgeFromVertex(mesh, point, neighbours, verdicts);
      }
    }
    for (const auto& [vertex, verdict] : verdicts) {
      if (verdict.isInner && !passed.contains(vertex)) vertices.push_back(vertex);
    }
    return 0;
  });
}

long MhwPolyline::ClassifyPassingTriangleInOut(std::set<int>* left, std::set<int>* right, std::set<int>* rest) const {
  return kLog.Guarded("MhwPolyline::ClassifyPassingTriangleInOut", mhns::kUnexpectedException, [&] {
    std::set<int> cut = st_CutTriangles(*this);
    const tbx::TbmTriangleSet* mesh = st_MeshOf(*this);
    std::set<int> undecided;
    CollectPassingTriangle(undecided);
    for (const int triangle : cut) undecided.erase(triangle);

    Side leftSide, rightSide;
    st_SeedSides(*this, leftSide, rightSide);
    st_SpreadSides(*mesh, undecided, leftSide, rightSide);

    undecided.merge(cut);
    if (left) *left = std::move(leftSide.triangles);
    if (right) *right = std::move(rightSide.triangles);
    if (rest) *rest = std::move(undecided);
    return 0L;
  });
}

long MhwPolyline::GetIntSegArrayWithBorder(const mhns::JudgeEdgeBorder& judge,
                                           std::vector<std::pair<size_t, size_t>>& runs,
                                           std::vector<MhwPolygonPoint>& runEnds) const {
  bool isInRun = false;
  for (size_t i = 0; i < size(); ++i) {
    const bool wasInRun = std::exchange(isInRun, m_points[i].OnBoundary() || m_points[i].OnSharpEdge(judge));
    if (!isInRun) continue;
    if (!wasInRun) runs.emplace_back(i, i);
    runs.back().second = i;

    const auto [x, y, z] = m_points[i].point();
    mhns::DebugFileOpen("BorderAndRTerminalInterfere.txt").Print("%f, %f, %f\n", x, y, z);
  }
  for (const auto& [first, last] : runs) {
    // Runs that the caller brought along may belong to a longer polyline.
    if (first < size()) runEnds.push_back(m_points[first]);
    if (last < size() && last != first) runEnds.push_back(m_points[last]);
  }
  return 0;
}
