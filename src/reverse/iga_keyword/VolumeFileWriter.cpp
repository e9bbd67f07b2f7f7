// Volume cells written as NURBS solid patches.

#include <algorithm>
#include <vector>

#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileData.h"
#include "reverse/IgaLSFileWriter.h"
#include "reverse/iga_keyword/KeywordCards.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaLSFileWriter");
constexpr const char* kFunction = "IgaLSFileWriter::WriteVolumeNurbs";
/// What the writer gives when it is cancelled, as the shell writer does.
constexpr long kCancelled = -2;

struct st_VolumeControlPoint {
  std::int32_t volume;
  std::int32_t local;
  Vec3 point;
  std::int32_t node = -1;
};

struct st_Counts {
  int orders[3] = {};
  int counts[3] = {};
  std::size_t points() const { return static_cast<std::size_t>(counts[0]) * counts[1] * counts[2]; }
};

long st_Fail(long result, long code, const char* what, int line = __builtin_LINE()) {
  kLog.Clear(mhns::MH_LOG_ERROR, kFunction, code, what, line);
  return result;
}

}  // namespace

long IgaLSFileWriter::WriteVolumeNurbs(const std::string& path, long count, _nv_volume* const* volumes,
                                       const Option& option) {
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    // Every control point in the order r, s, t, and the nodes they share.
    std::vector<st_VolumeControlPoint> collected;
    std::vector<std::vector<std::int32_t>> nodeOf(static_cast<std::size_t>(std::max(count, 0L)));
    for (long v = 0; v < count; ++v) {
      st_Counts shape;
      if (const long code =
              nvGetInt(volumes[v], nullptr, nullptr, nullptr, &shape.counts[0], &shape.counts[1], &shape.counts[2]))
        return st_Fail(1, code, "nvGetInt");
      std::vector<double> points(4 * shape.points());
      if (const long code = nvGetDbl(volumes[v], points.data(), nullptr, nullptr, nullptr))
        return st_Fail(2, code, "nvGetDbl");
      nodeOf[v].assign(shape.points(), -1);
      const auto [nr, ns, nt] = shape.counts;
      for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < ns; ++j) {
          for (int k = 0; k < nt; ++k) {
            const int local = (k * ns + j) * nr + i;
            collected.push_back({static_cast<std::int32_t>(v), local, Vec3::From(&points[4 * local])});
          }
        }
      }
    }
    IgaLSFileData::NodeContainer nodes;
    for (const st_VolumeControlPoint& point : collected) nodes.AddNode(point.point.data());
    // The merging is the long part of the writing on many cells.
    const mhns::Progress polling;
    if (!nodes.CheckDuplicate(option.mergeTolerance, nullptr, &polling)) return kCancelled;
    for (std::size_t p = 0; p < collected.size(); ++p) {
      collected[p].node = static_cast<std::int32_t>(nodes.GetUniqueId(static_cast<long>(p + 1)));
      nodeOf[collected[p].volume][collected[p].local] = collected[p].node;
    }
    // Stable, so that each node is written with its first control point.
    std::ranges::stable_sort(collected, {}, &st_VolumeControlPoint::node);

    mhns::KeywordText text;
    mhns::g_WriteKeywordHeader(text, false);
    mhns::g_WritePartCard(text, option.partTitle, option.partId,
                          mhns::g_SectionIdOf(option.solidSectionId, option.partId), option.materialId, true);
    text.Line("*SECTION_SOLID");
    text.Titles({"secid", "elform"});
    text.Integer(mhns::g_SectionIdOf(option.solidSectionId, option.partId)).Integer(mhns::kNurbsElementForm).EndLine();
    text.Line("*ELEMENT_SOLID_NURBS_PATCH");

    for (long v = 0; v < count; ++v) {
      st_Counts shape;
      if (const long code = nvGetInt(volumes[v], &shape.orders[0], &shape.orders[1], &shape.orders[2], &shape.counts[0],
                                     &shape.counts[1], &shape.counts[2]))
        return st_Fail(10, code, "nvGetInt");
      const bool first = v == 0;
      if (first) text.Titles({"npid", "pid", "npr", "pr", "nps", "ps", "npt", "pt"});
      text.Integer(v + 1).Integer(option.partId);
      for (int d = 0; d < 3; ++d) text.Integer(shape.counts[d]).Integer(shape.orders[d] - 1);
      text.EndLine();
      if (first) text.Titles({"wfl", "nisr", "niss", "nist", "imass"});
      text.Integer(0);
      for (int d = 0; d < 3; ++d) text.Integer(option.solidInterpolation);
      text.Integer(0).EndLine();

      std::vector<double> knots[3];
      for (int d = 0; d < 3; ++d) knots[d].resize(static_cast<std::size_t>(shape.orders[d] + shape.counts[d]));
      if (const long code = nvGetDbl(volumes[v], nullptr, knots[0].data(), knots[1].data(), knots[2].data()))
        return st_Fail(11, code, "nvGetDbl");
      const char* const knotTitles[] = {"rk", "sk", "tk"};
      for (int d = 0; d < 3; ++d) {
        if (first) text.ListTitles(knotTitles[d]);
        text.RealList(knots[d]);
      }

      if (first) text.ListTitles("n");
      const auto [nr, ns, nt] = shape.counts;
      for (int t = 0; t < nt; ++t) {
        for (int s = 0; s < ns; ++s) {
          std::vector<long> row;
          for (int r = 0; r < nr; ++r) {
            const std::int32_t node = nodeOf[v].at(static_cast<std::size_t>((t * ns + s) * nr + r));
            if (node <= 0) return st_Fail(11, 0, "iPnt <= 0");
            row.push_back(node);
          }
          text.IntegerList(row);
        }
      }
    }

    text.Line("*NODE");
    text.Line("$#   nid               x               y               z      tc      rc ");
    std::int32_t lastNode = 0;
    for (const st_VolumeControlPoint& point : collected) {
      if (point.node <= lastNode) continue;
      text.Node(point.node, point.point, option.coordinatePrecision);
      lastNode = point.node;
    }
    text.Line("*END");

    if (text.failed()) return st_Fail(12, 0, text.failure().c_str());
    if (!text.Save(path)) return st_Fail(9, 0, "fopen");
    return 0L;
  });
}
