// Four sides on the implicit mesh of a face group, along iso-lines of a cross field on the group's own mesh, and the
// part of the implicit mesh that they enclose.

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/analytic/DirectedVertices.h"
#include "reverse/iga_nside/NSideSteps.h"

namespace mhns::nside {
namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");
constexpr const char* kFunction = "st_CalculatePolygonAnd4Curves";

using section::Crosses;
using section::CrossMap;

/// A point of the outline with its (u, v).
struct Extreme {
  MhwPolygonPoint point;
  _fw_vec2 uv{0, 0};
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// The outline point of smallest (`largest` false) or largest u (axis 0) or v (axis 1); the first of equals wins.
Extreme st_FindUvExtremePoint(const MhwPolyline& loop, const std::vector<_fw_vec2>& uv, int axis, bool largest) {
  std::size_t found = 0;
  double best = largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < uv.size(); ++k) {
    const double value = uv[k][static_cast<std::size_t>(axis)];
    if (largest ? value > best : value < best) {
      best = value;
      found = k;
    }
  }
  Extreme extreme;
  if (found < uv.size()) extreme.uv = uv[found];
  if (found < loop.size()) extreme.point = loop[found];
  return extreme;
}

/// The cross of a mesh vertex; a vertex that the field program did not return reads as the first cross. The map is
/// left as it is, so that writing the directions cannot change the (u, v) that are integrated after it.
const MhDirectedVertex& st_CrossOf(const CrossMap& map, const Crosses& crosses, int vertex) {
  const auto found = map.find(vertex);
  const long position = found == map.end() ? 0 : found->second;
  MH_VERIFY(position >= 0 && position < std::ssize(crosses));
  return crosses[static_cast<std::size_t>(position)];
}

/// Writes each cross's point and the tip of its direction 0, half a mean edge length away.
void st_WriteDirections(const std::string& path, tbx::TbmTriangleSet* fieldMesh, const CrossMap& map,
                        const Crosses& crosses, double meanEdgeLength) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file || crosses.empty()) return;
  for (const MhwVertexP vertex : VerticesOf(fieldMesh)) {
    const MhDirectedVertex& cross = st_CrossOf(map, crosses, vertex.index());
    const Vec3 p = cross.point(), tip = p + 0.5 * meanEdgeLength * cross.m_directions[0];
    std::fprintf(file.get(), "# direction [%ld]\n", static_cast<long>(vertex.index()));
    std::fprintf(file.get(), "%f, %f, %f\n", p.x, p.y, p.z);
    std::fprintf(file.get(), "%f, %f, %f\n", tip.x, tip.y, tip.z);
  }
}

/// Keeps the piece of a range polyline, cut where it crosses a neighbour, that holds its own extreme point.
void st_KeepPieceWithExtreme(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& crossing,
                             const Extreme& extreme, MhwPolyline& range) {
  bool broken = false;
  MhwPolyline head, tail;
  MH_VERIFY(range.Break(tolerances, mesh, crossing, &broken, head, tail) == 0);
  MH_VERIFY(broken);
  double toHead = 0.0, toTail = 0.0;
  const Vec3 p = extreme.point.point();
  MH_VERIFY(head.FindNearestPoint(tolerances[1], p.data(), nullptr, nullptr, nullptr, &toHead, nullptr) == 0);
  MH_VERIFY(tail.FindNearestPoint(tolerances[1], p.data(), nullptr, nullptr, nullptr, &toTail, nullptr) == 0);
  range = toTail > toHead ? head : tail;
}

/// The cubic through `segments` + 1 samples spread evenly along a side, at parameters spread evenly over [0, 1].
long st_SideCurve(const MhwPolyline& side, long segments, _nw_curv** curve) {
  std::vector<_fw_vec> points, samples;
  side.CollectPoints(points);
  MH_VERIFY(g_GetSamplePointsOnPolyline(points, segments + 1, samples) == 0);
  std::vector<double> homogeneous, parameters;
  for (std::size_t j = 0; j < samples.size(); ++j) {
    homogeneous.insert(homogeneous.end(), {samples[j].x, samples[j].y, samples[j].z, 1.0});
    parameters.push_back(static_cast<double>(j) / static_cast<double>(segments));
  }
  parameters.back() = 1.0;
  if (const long code =
          gm_InterpolatePointByCubicSpline(std::ssize(samples), homogeneous.data(), parameters.data(), curve)) {
    return kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline"), 2;
  }
  return 0;
}

/// How many segments a pair of opposite sides gets: the longer one over the step, at least one.
long st_SegmentCount(double longerLength, double samplingStep) {
  const double segments = std::trunc(longerLength / samplingStep);
  // A step that is not positive, or so short that the count would not be a number, samples nothing.
  MH_VERIFY(samplingStep > 0 && segments >= 1 && segments < std::numeric_limits<int>::max());
  return static_cast<long>(segments);
}

}  // namespace

long CalculatePolygonAnd4Curves(const double* tolerances, double meanEdgeLength, tbx::TbmTriangleSet* faceMesh,
                                tbx::TbmTriangleSet* implicitMesh, const Vec3& seed, tbx::TbmTriangleSet** polygon,
                                double samplingStep, _nw_curv** curves, long debugLevel, const char* debugDir) {
  return kLog.Guarded(kFunction, 99L, [&]() -> long {
    // The cross field of the faces' mesh, made to agree from vertex to vertex.
    std::string executable, workDirectory;
    MhQuadFaceGenerator::GetParameters(&executable, &workDirectory);
    tbx::TbmTriangleSet fieldMesh;
    Crosses crosses;
    CrossMap map;
    std::vector<std::pair<int, int>> singular;
    std::vector<int> concave;
    if (const long code = MhQuadFaceGenerator::OptimizeCrossField(faceMesh, executable, workDirectory, &fieldMesh,
                                                                  false, crosses, map, singular, concave)) {
      if (code == MhQuadFaceGenerator::kCrossFieldCancelled) return 1L;
      return kLog.Error("OptimizeCrossField", 1L);
    }
    std::vector<int> everyCross(crosses.size());
    for (std::size_t k = 0; k < crosses.size(); ++k) everyCross[k] = static_cast<int>(k);
    section::AdjustDirInRegion(map, crosses, everyCross, 0);
    if (const std::string path = DirectoryPath(debugDir, "direction.txt"); !path.empty()) {
      st_WriteDirections(path, &fieldMesh, map, crosses, meanEdgeLength);
    }

    // (u, v) along the longest outline, the first of equally long ones.
    std::set<int> allTriangles;
    CollectAllTriangleIndices(&fieldMesh, allTriangles);
    std::vector<MhwPolyline> loops;
    if (const long code = g_CollectFreeEdgeLoopInOneRegion(tolerances, &fieldMesh, allTriangles, loops)) {
      return kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion"), 21L;
    }
    if (loops.empty()) return kLog.Error("nLoop < 1", 22L);
    std::size_t longest = 0;
    double longestLength = 0.0;
    for (std::size_t k = 0; k < loops.size(); ++k) {
      if (const double length = loops[k].length(); length > longestLength) {
        longestLength = length;
        longest = k;
      }
    }
    const MhwPolyline& outline = loops[longest];
    std::vector<_fw_vec2> uv;
    _fw_vec2 meanDifference{0, 0};
    if (const long code = section::CalcUvDifferenceAlongPolyline(tolerances, crosses, map, outline, 2, {0, 0}, {0, 0},
                                                                 uv, &meanDifference)) {
      return kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline"), 23L;
    }

    // Through each extreme, the section of the implicit mesh along which that parameter stays about constant.
    Extreme extremes[2][2];
    MhwPolyline ranges[4];
    for (int axis = 0; axis < 2; ++axis) {
      for (int k = 0; k < 2; ++k) {
        Extreme& extreme = extremes[axis][k];
        extreme = st_FindUvExtremePoint(outline, uv, axis, k == 0);
        const MhDirectedVertex& cross = st_CrossOf(map, crosses, extreme.point.simplex().index());
        const Vec3 along = cross.m_directions[static_cast<std::size_t>(1 - axis)];
        const Vec3 planeNormal = Cross(cross.normal(), along);
        const Vec3 origin = extreme.point.point();
        std::vector<MhwPolyline> sections;
        if (const long code = g_CalcIntersectPolygonPlaneAll(tolerances, implicitMesh, origin.data(),
                                                             planeNormal.data(), false, sections)) {
          return kLog.Push(kFunction, code, "g_CalcIntersectPolygonPlane"), 4L;
        }
        if (sections.size() != 1) return kLog.Push(kFunction, 0, " vzSectionPoly.size() != 1"), 9L;
        if (const std::string path = DumpPath(debugLevel, debugDir, "Range_polyline"); !path.empty()) {
          g_WritePolyline(
              mhns::Format("%s_%ld_%ld.txt", path.c_str(), static_cast<long>(axis), static_cast<long>(k)).c_str(),
              sections.front());
        }
        ranges[2 * axis + k] = sections.front();
      }
    }

    // Each range is cut at both its neighbours and keeps the piece with its own extreme.
    constexpr int kPairs[4][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}};
    const auto extremeOf = [&](int range) -> const Extreme& { return extremes[range / 2][range % 2]; };
    MhwPolygonPoint corners[4];
    for (int j = 0; j < 4; ++j) {
      const int a = kPairs[j][0], b = kPairs[j][1];
      std::vector<MhwPolygonPoint> crossings;
      std::vector<unsigned long long> indices[2];
      std::vector<bool> onSegment[2];
      MH_VERIFY(g_CheckPolylinesInterference(tolerances, implicitMesh, ranges[a], ranges[b], crossings, indices,
                                             onSegment) == 0);
      MH_VERIFY(crossings.size() == 1);
      corners[j] = crossings.front();
      st_KeepPieceWithExtreme(tolerances, implicitMesh, corners[j], extremeOf(a), ranges[a]);
      st_KeepPieceWithExtreme(tolerances, implicitMesh, corners[j], extremeOf(b), ranges[b]);
    }

    // Side i from corner i to corner i - 1.
    constexpr int kSideRange[4] = {0, 2, 1, 3};
    std::vector<MhwPolyline> sides(4);
    double lengths[4] = {};
    for (int i = 0; i < 4; ++i) {
      MhwPolyline& side = sides[static_cast<std::size_t>(i)];
      side = ranges[kSideRange[i]];
      if (const std::string path = DumpPath(debugLevel, debugDir, "Range_polyline_trim"); !path.empty()) {
        g_WritePolyline(mhns::Format("%s_%ld_(%ld_%ld).txt", path.c_str(), static_cast<long>(i),
                                     static_cast<long>(kSideRange[i] / 2), static_cast<long>(kSideRange[i] % 2))
                            .c_str(),
                        side);
      }
      MhwPolygonPoint ends[2];
      MH_VERIFY(side.GetTerminals(ends) == 0);
      if (ends[1].IsEqualTo(tolerances[2], corners[i])) side.Reverse();
      lengths[i] = side.length();
    }
    for (int i = 0; i < 4; ++i) {
      const long segments = st_SegmentCount(std::max(lengths[i], lengths[(i + 2) % 4]), samplingStep);
      if (const long code = st_SideCurve(sides[static_cast<std::size_t>(i)], segments, &curves[i])) return code;
    }

    // The implicit mesh divided along the sides, and the part round the seed.
    std::vector<MhwPolyline> divided;
    if (const long code = g_DividePolygonAlongMultiPolyline2(tolerances, implicitMesh, sides, divided)) {
      return kLog.FailedWith(code, "g_DividePolygonAlongMultiPolyline2"), 8L;
    }
    MhwNearestPointFinder finder;
    finder.SetTarget(implicitMesh);
    MhwPolygonPoint nearest;
    if (!finder.FindNearestPoint(tolerances[2], seed, nearest, nullptr)) {
      return kLog.Clear(MH_LOG_ERROR, kFunction, 1, "FindNearestPoint"), 9L;
    }
    std::set<int> seedTriangles;
    nearest.CollectRelatedTriangle(seedTriangles);
    MH_VERIFY(!seedTriangles.empty());
    const int seedTriangle = *seedTriangles.begin();
    std::vector<std::vector<int>> groups;
    if (const long code = g_GroupingTrianglesByPolylines(implicitMesh, divided, &groups)) {
      return kLog.Clear(MH_LOG_ERROR, kFunction, code, "g_GroupingTrianglesByPolylines"), 9L;
    }
    MH_VERIFY(groups.size() == 2);
    int target = -1;
    for (int g = 1; g >= 0; --g) {
      if (std::ranges::find(groups[static_cast<std::size_t>(g)], seedTriangle) !=
          groups[static_cast<std::size_t>(g)].end()) {
        target = g;
      }
    }
    MH_VERIFY(target >= 0);

    const std::vector<unsigned long> kept(groups[static_cast<std::size_t>(target)].begin(),
                                          groups[static_cast<std::size_t>(target)].end());
    std::vector<unsigned long> vertices, edges;
    if (const long code = g_CollectVertexAndEdge(implicitMesh, kept, vertices, edges)) {
      return kLog.FailedWith(code, "g_CollectVertexAndEdge"), 10L;
    }
    std::map<int, int> triangleMap, vertexMap;
    if (const long code =
            g_CreatePartialMultiTriangle2(implicitMesh, kept, vertices, polygon, triangleMap, vertexMap)) {
      return kLog.FailedWith(code, "g_CreatePartialMultiTriangle2"), 11L;
    }
    if (const std::string path = DirectoryPath(debugDir, "im_trm.obj"); !path.empty()) {
      MhwMt2Obj(*polygon).Write(path.c_str(), false);
    }
    return 0L;
  });
}

}  // namespace mhns::nside
