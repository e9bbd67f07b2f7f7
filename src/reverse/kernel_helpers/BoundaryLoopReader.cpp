// Reading the saved loops of a boundary simplification back onto a mesh. The loops are found again among the mesh's
// own, so this lives where the cutting of loops into sides does.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "mh_polygon/MhBoundarySimplification.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/boundary/LoopFiles.h"
#include "reverse/ZarGeomUtil.h"

namespace {

using Loop = MhSimplifyPolygonBoundary::LOOP;

/// The tolerances with which saved loops are matched to the mesh.
constexpr double kReadTolerances[3] = {1e-5, 1e-12, 1e-3};
constexpr double kMergeDistance = 1e-3;
constexpr double kNearestTolerance = 1e-12;

enum : long {
  kBadHeader = 1,
  kBadPointLine = 2,
  kNoMeshLoops = 3,
  kNoNearestPoint = 4,
  kNoExtraction = 5,
  kNotOneExtraction = 6,
  kNothingToMatch = 7,
};

/// A header line: its label, then one number.
template <class Number>
bool st_ReadLabelled(std::istream& in, const char* label, Number& value) {
  std::string line;
  if (!mhns::ReadLine(in, line)) return false;
  std::string_view text = line;
  return mhns::NextWord(text) == label && mhns::ParseNumber(mhns::NextWord(text), value);
}

/// The label of the piece counts, the counts and the pieces, as words that need not keep to lines. Memory grows with
/// what the file holds, not with the loop count that it claims.
bool st_ReadPieces(std::istream& in, long loopCount, std::vector<Loop>& loops) {
  const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string_view text = rest;
  if (mhns::NextWord(text).empty()) return false;
  std::vector<long> counts;
  for (long i = 0; i < loopCount; ++i) {
    long count = 0;
    if (!mhns::NextNumbers(text, count) || count < 0) return false;
    counts.push_back(count);
  }
  loops.resize(counts.size());
  for (std::size_t i = 0; i < loops.size(); ++i) {
    for (long k = 0; k < counts[i]; ++k) {
      MhSimplifyPolygonBoundary::SEGMENT piece;
      if (!mhns::NextNumbers(text, piece.nStart, piece.nEnd)) return false;
      loops[i].vzSegment.push_back(piece);
    }
  }
  return mhns::NextWord(text).empty();
}

/// The points of one loop; none when its file is missing. False for a line that is not three numbers.
bool st_ReadPoints(const std::string& path, std::vector<_fw_vec>& points) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (mhns::ReadLine(in, line)) {
    std::string_view text = line;
    Vec3 point{};
    if (!mhns::NextNumbers(text, point.x, point.y, point.z)) return false;
    points.push_back(point);
  }
  return true;
}

/// The mesh loop on which the first point lies nearest; the earlier one of equally near ones.
long st_NearestLoop(const std::vector<MhwPolyline>& meshLoops, const Vec3& point, std::size_t& nearest) {
  double best = 0;
  for (std::size_t i = 0; i < meshLoops.size(); ++i) {
    double distance = 0;
    if (meshLoops[i].FindNearestPoint(kNearestTolerance, point.data(), nullptr, nullptr, nullptr, &distance, nullptr) !=
        0) {
      return kNoNearestPoint;
    }
    if (i == 0 || distance < best) {
      best = distance;
      nearest = i;
    }
  }
  return 0;
}

}  // namespace

long MhSimplifyPolygonBoundary::ReadLoops(const char* path, tbx::TbmTriangleSet* mesh, double* eps,
                                          double* meanEdgeLength, std::vector<LOOP>* loops) {
  using namespace mhns::boundary;
  if (!path || !mesh || !eps || !meanEdgeLength || !loops) return kBadHeader;
  std::ifstream in(path, std::ios::binary);
  long loopCount = 0;
  if (!st_ReadLabelled(in, kEpsLabel, *eps) || !st_ReadLabelled(in, kMeanEdgeLengthLabel, *meanEdgeLength) ||
      !st_ReadLabelled(in, kLoopCountLabel, loopCount) || loopCount < 0) {
    return kBadHeader;
  }
  std::vector<LOOP> read;
  if (!st_ReadPieces(in, loopCount, read)) return kBadHeader;

  std::vector<std::vector<_fw_vec>> points(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!st_ReadPoints(LoopPointsPath(path, i), points[i])) return kBadPointLine;
    if (points[i].empty()) return kNothingToMatch;
  }

  std::set<int> triangles;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
  std::vector<MhwPolyline> meshLoops;
  if (mhns::g_CollectFreeEdgeLoopInOneRegion(kReadTolerances, mesh, triangles, meshLoops) != 0) return kNoMeshLoops;
  if (meshLoops.empty() && !read.empty()) return kNothingToMatch;

  for (std::size_t i = 0; i < read.size(); ++i) {
    std::size_t nearest = 0;
    if (const long code = st_NearestLoop(meshLoops, points[i].front(), nearest)) return code;
    std::vector<MhwPolyline> found;
    if (ZarGeomUtil::ExtractPolylineForPolylineLoop(kReadTolerances, kMergeDistance, meshLoops[nearest], {points[i]},
                                                    found) != 0) {
      return kNoExtraction;
    }
    if (found.size() != 1) return kNotOneExtraction;
    read[i].zPolyline = std::move(found.front());
    for (const SEGMENT& piece : read[i].vzSegment) {
      if (piece.nStart < 0 || piece.nStart > piece.nEnd || piece.nEnd >= static_cast<int>(read[i].zPolyline.size())) {
        return kBadHeader;
      }
    }
  }
  *loops = std::move(read);
  return 0;
}
