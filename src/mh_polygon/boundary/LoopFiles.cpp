// Writing the loops and pieces of a run, so that it can be repeated on the saved mesh.
#include "mh_polygon/boundary/LoopFiles.h"

#include <cstdio>
#include <memory>

#include "mh_polygon/boundary/Stages.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool st_Write(std::FILE* file, const std::string& text) { return std::fputs(text.c_str(), file) >= 0; }

}  // namespace

long MhSimplifyPolygonBoundary::WriteLoops(const char* path, double eps, double meanEdgeLength,
                                           const std::vector<LOOP>& loops) {
  using namespace mhns;
  using namespace mhns::boundary;
  using mhns::Format;
  if (!path) return 1;
  {
    const File file(std::fopen(path, "w"));
    if (!file) return 1;
    std::string text = Format("%s %g\n%s %g\n%s %zu\n%s ", kEpsLabel, eps, kMeanEdgeLengthLabel, meanEdgeLength,
                              kLoopCountLabel, loops.size(), kPieceCountLabel);
    for (const LOOP& loop : loops) text += Format(" %zu", loop.vzSegment.size());
    text += "\n";
    for (const LOOP& loop : loops) {
      for (const SEGMENT& piece : loop.vzSegment) text += Format("%d %d\n", piece.nStart, piece.nEnd);
    }
    if (!st_Write(file.get(), text)) return 1;
  }
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const File file(std::fopen(LoopPointsPath(path, i).c_str(), "w"));
    if (!file) return 2;
    std::string text;
    for (const MhwPolygonPoint& point : loops[i].zPolyline) {
      const Vec3& p = point.point();
      text += Format("%lf %lf %lf\n", p.x, p.y, p.z);
    }
    if (!st_Write(file.get(), text)) return 2;
  }
  return 0;
}
