#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/TbmPointCloud.h"
#include "kernel/ProcessMeter.h"
#include "mh_io/MhPly2Mt.h"
#include "mh_io/MhPoints2Ply.h"
#include "mh_polygon/MhExternalProgram.h"
#include "mh_polygon/MhPoissonSurface.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/PoissonSurface");

constexpr int kDefaultFullDepth = 5;

using FloatPoint = std::array<float, 3>;
static_assert(sizeof(FloatPoint) == 3 * sizeof(float), "the points are passed on as one array of floats");

/// Hands the writer the worker's points and normals.
class st_MhPoints2Ply : public MhPoints2Ply {
 public:
  st_MhPoints2Ply(const std::vector<FloatPoint>& points, const std::vector<float>& normals)
      : MhPoints2Ply(points.size(), true), m_points(points), m_normals(normals) {}

  const float* GetPoint(std::size_t index) const override { return m_points[index].data(); }
  const float* GetNormal(std::size_t index) const override { return m_normals.data() + 3 * index; }

 private:
  const std::vector<FloatPoint>& m_points;
  const std::vector<float>& m_normals;
};

/// Where the exchange takes place. Both folders are made absolute, since the programs run in the work directory.
struct st_ExchangePaths {
  st_ExchangePaths(const std::string& programDirectory, const std::string& workDirectory) {
    const std::filesystem::path programs = std::filesystem::absolute(programDirectory.empty() ? "." : programDirectory);
    const std::filesystem::path work = std::filesystem::absolute(workDirectory.empty() ? "." : workDirectory);
    reconstructor = (programs / "Reverse" / "PoissonRecon.exe").string();
    trimmer = (programs / "Reverse" / "SurfaceTrimmer.exe").string();
    directory = work.string();
    input = (work / "input.ply").string();
    surface = (work / "poisson.ply").string();
    trimmed = (work / "trimmed.ply").string();
  }

  std::string reconstructor;
  std::string trimmer;
  std::string directory;
  std::string input;
  std::string surface;
  std::string trimmed;
};

/// Reports the share `fraction` of the caller's range, and tells whether a cancel has been requested.
bool st_ReportAndCheckCancel(const double* progressRange, double fraction) {
  if (progressRange) {
    const auto [start, end] = std::pair(progressRange[0], progressRange[1]);
    yx_SetProcessMeterSub(static_cast<int>(fraction < 1 ? start + (end - start) * fraction : end));
  }
  return CancelRequested();
}

/// Runs one of the programs: kPoissonDone, `failure`, kPoissonOutOfMemory when the program says so by its exit code,
/// or kPoissonCancelled when the launcher failed for a cancel: one that the host asked for while it ran, or one that
/// was acknowledged before, for which the launcher starts nothing.
long st_RunProgram(const std::vector<std::string>& arguments, const std::string& directory, long failure) {
  constexpr int kOutOfMemoryExit = 3;
  int exitCode = -1;
  if (g_ExecProcess(arguments, directory, false, &exitCode)) return kPoissonDone;
  if (yx_GetCancelStatus() == YX_CANCEL_ACKNOWLEDGED) return kPoissonCancelled;
  return exitCode == kOutOfMemoryExit ? long{kPoissonOutOfMemory} : failure;
}

/// A program that ends well without writing its output must not leave an older one to be taken for it.
bool st_RemoveEarlierOutputs(const st_ExchangePaths& paths) {
  for (const std::string* file : {&paths.surface, &paths.trimmed}) {
    std::error_code error;
    std::filesystem::remove(*file, error);
    if (std::filesystem::exists(*file, error) || error) return false;
  }
  return true;
}

long st_GeneratePoissonSurface(const std::string& programDirectory, const std::string& workDirectory,
                               const std::vector<FloatPoint>& points, tbx::TbmTriangleSet* mesh, int neighbourCount,
                               int depth, int fullDepth, double trimming, const double* progressRange) {
  return kLog.Guarded("GeneratePoissonSurface", long{kPoissonException}, [&]() -> long {
    MH_VERIFY(mesh);
    if (!std::in_range<std::int32_t>(points.size())) return kPoissonBadInput;
    const st_ExchangePaths paths(programDirectory, workDirectory);
    if (st_ReportAndCheckCancel(progressRange, 0.05)) return kPoissonCancelled;

    std::vector<float> normals(3 * points.size());
    const float* xyz = points.empty() ? nullptr : points.front().data();
    const Progress polling;
    const long fitted =
        g_CalculateNormalForPoints(static_cast<long>(points.size()), xyz, neighbourCount, normals.data(), &polling);
    if (fitted == kPoissonCancelled) return kPoissonCancelled;
    if (fitted != 0) return kPoissonNoNormals;
    if (!st_MhPoints2Ply(points, normals).ConvPoints2Ply(paths.input.c_str(), nullptr)) return kPoissonNoInput;
    if (!st_RemoveEarlierOutputs(paths)) return kPoissonNoInput;
    if (st_ReportAndCheckCancel(progressRange, 0.3)) return kPoissonCancelled;

    const std::vector<std::string> reconstruction{paths.reconstructor,
                                                  "--in",
                                                  paths.input,
                                                  "--out",
                                                  paths.surface,
                                                  "--depth",
                                                  std::to_string(depth),
                                                  "--fullDepth",
                                                  std::to_string(fullDepth < 0 ? kDefaultFullDepth : fullDepth),
                                                  "--density"};
    if (const long code = st_RunProgram(reconstruction, paths.directory, kPoissonReconstruction)) return code;
    if (st_ReportAndCheckCancel(progressRange, 0.8)) return kPoissonCancelled;

    // The value travels in single precision, as the programs keep it.
    const std::vector<std::string> trim{paths.trimmer,
                                        "--in",
                                        paths.surface,
                                        "--out",
                                        paths.trimmed,
                                        "--range",
                                        Format("%f", static_cast<double>(static_cast<float>(trimming)))};
    if (const long code = st_RunProgram(trim, paths.directory, kPoissonTrimming)) return code;
    if (st_ReportAndCheckCancel(progressRange, 0.9)) return kPoissonCancelled;

    if (!MhPly2Mt(paths.trimmed).ConvPly2WpDefMt(mesh)) return kPoissonNoResult;
    if (st_ReportAndCheckCancel(progressRange, 1.0)) return kPoissonCancelled;
    return kPoissonDone;
  });
}

/// The finite points, each once, in ascending order.
std::vector<FloatPoint> st_UniquePoints(std::vector<FloatPoint> points) {
  std::erase_if(
      points, [](const FloatPoint& p) { return !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]); });
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace

long g_GeneratePoissonSurface(const std::string& programDirectory, const std::string& workDirectory,
                              const tbx::TbmPointCloud* cloud, tbx::TbmTriangleSet* mesh, int neighbourCount, int depth,
                              int fullDepth, double trimming, const double* progressRange) {
  return kLog.Guarded("GeneratePoissonSurface", long{kPoissonException}, [&] {
    MH_VERIFY(cloud);
    std::vector<FloatPoint> points(cloud->GetPointNum());
    for (std::size_t i = 0; i < points.size(); ++i) cloud->GetPoint(i, points[i].data());
    return st_GeneratePoissonSurface(programDirectory, workDirectory, st_UniquePoints(std::move(points)), mesh,
                                     neighbourCount, depth, fullDepth, trimming, progressRange);
  });
}

long g_GeneratePoissonSurfaceFromPoints(const std::string& programDirectory, const std::string& workDirectory,
                                        std::vector<_fw_vec> points, tbx::TbmTriangleSet* mesh, int neighbourCount,
                                        int depth, int fullDepth, double trimming, const double* progressRange) {
  return kLog.Guarded("g_GeneratePoissonSurfaceFromPoints", long{kPoissonException}, [&] {
    std::vector<FloatPoint> rounded(points.size());
    std::transform(points.begin(), points.end(), rounded.begin(), [](const _fw_vec& p) {
      return FloatPoint{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    });
    points = {};
    return st_GeneratePoissonSurface(programDirectory, workDirectory, st_UniquePoints(std::move(rounded)), mesh,
                                     neighbourCount, depth, fullDepth, trimming, progressRange);
  });
}

}  // namespace mhns
