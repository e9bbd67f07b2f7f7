// The outline of a quad layout as a text file, with a curve file for each curve.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

// The values of the first line of a boundary file; nothing follows the polygon's.
[[maybe_unused]] constexpr std::int32_t kFromPolygon = 0;
constexpr std::int32_t kFromCurves = 1;
constexpr std::int32_t kFromPolylines = 2;

std::string st_CurvePath(const char* path, std::size_t loop, std::size_t curve) {
  return mhns::Format("%s_%ld_%ld.nbc", path, static_cast<long>(loop), static_cast<long>(curve));
}

/// "LABEL: value" on a line of its own.
bool st_ReadHeader(std::istream& in, std::string_view label, std::int32_t& value) {
  std::string line;
  if (!mhns::ReadLine(in, line)) return false;
  std::string_view rest = line;
  return mhns::NextWord(rest) == label && mhns::ParseNumber(mhns::NextWord(rest), value);
}

/// The words after the header lines, whatever lines they are on.
class st_Words {
 public:
  explicit st_Words(std::istream& in) {
    std::string line;
    while (mhns::ReadLine(in, line)) m_text += line + '\n';
    m_rest = m_text;
  }

  bool Label(std::string_view label) { return mhns::NextWord(m_rest) == label; }

  template <class Value>
  bool Number(Value& value) {
    return mhns::ParseNumber(mhns::NextWord(m_rest), value);
  }

  /// A count of elements that each take at least one more word, so that a count that the file cannot hold fails
  /// before anything is reserved for it.
  bool Count(std::int32_t& count) {
    return Number(count) && count >= 0 && static_cast<std::size_t>(count) <= m_rest.size();
  }

 private:
  std::string m_text;
  std::string_view m_rest;
};

}  // namespace

long MhQuadFaceGenerator::InputBoundary::Save(const char* path) const {
  return kLog.Guarded("MhQuadFaceGenerator::InputBoundary::Save", 99L, [&]() -> long {
    MH_VERIFY(path != nullptr);
    std::ofstream out(path, std::ios::binary);
    if (!out) return 1L;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "CreateMethod: " << lCreateMethod << '\n';
    if (lCreateMethod == kFromCurves) {
      text << "nLoop: " << vvBndCurve.size() << '\n';
      text << "nCrv: ";
      for (const auto& loop : vvBndCurve) text << ' ' << loop.size();
      text << "\nDir: ";
      for (const auto& loop : vvBndCurveDir) {
        for (const GR_DIR direction : loop) text << ' ' << static_cast<std::int32_t>(direction);
      }
      text << '\n';
      for (const auto& loop : vvBndID) {
        for (const std::int32_t id : loop) text << id << '\n';
      }
    } else if (lCreateMethod == kFromPolylines) {
      text << "nLoop: " << vvzBndPoly.size() << '\n';
      text << "nPoly: ";
      for (const auto& loop : vvzBndPoly) text << ' ' << loop.size();
      text << "\nnPnt: ";
      for (const auto& loop : vvzBndPoly) {
        for (const auto& polyline : loop) text << ' ' << polyline.size();
      }
      text << '\n';
      for (const auto& loop : vvzBndPoly) {
        for (const auto& polyline : loop) {
          for (const _fw_vec& point : polyline) text << point.x << ' ' << point.y << ' ' << point.z << '\n';
        }
      }
      for (std::size_t loop = 0; loop < vvzBndPoly.size(); ++loop) {
        for (std::size_t polyline = 0; polyline < vvzBndPoly[loop].size(); ++polyline) {
          text << (loop < vvBndID.size() && polyline < vvBndID[loop].size() ? vvBndID[loop][polyline] : -1) << '\n';
        }
      }
    }
    out << text.str();
    out.close();
    if (!out) return 1L;

    if (lCreateMethod == kFromCurves) {
      for (std::size_t loop = 0; loop < vvBndCurve.size(); ++loop) {
        for (std::size_t curve = 0; curve < vvBndCurve[loop].size(); ++curve) {
          if (nwDbgNbs(st_CurvePath(path, loop, curve).c_str(), vvBndCurve[loop][curve]) != 0) return 2L;
        }
      }
    }
    return 0L;
  });
}

long MhQuadFaceGenerator::InputBoundary::Load(const char* path) {
  return kLog.Guarded("MhQuadFaceGenerator::InputBoundary::Load", 99L, [&]() -> long {
    MH_VERIFY(path != nullptr);
    std::ifstream in(path, std::ios::binary);
    std::int32_t method = 0;
    if (!in || !st_ReadHeader(in, "CreateMethod:", method)) return 1L;
    // What Save writes for the polygon is this line alone.
    if (method != kFromCurves && method != kFromPolylines) {
      lCreateMethod = method;
      return 0L;
    }
    std::int32_t loopCount = 0;
    if (!st_ReadHeader(in, "nLoop:", loopCount) || loopCount < 0) return 1L;
    st_Words words(in);

    if (method == kFromCurves) {
      std::vector<std::int32_t> curveCounts;
      if (!words.Label("nCrv:")) return 1L;
      for (std::int32_t loop = 0; loop < loopCount; ++loop) {
        std::int32_t count = 0;
        if (!words.Count(count)) return 1L;
        curveCounts.push_back(count);
      }
      if (!words.Label("Dir:")) return 1L;
      std::vector<std::vector<std::int32_t>> directions;
      for (const std::int32_t count : curveCounts) {
        std::vector<std::int32_t>& loop = directions.emplace_back();
        for (std::int32_t curve = 0; curve < count; ++curve) {
          std::int32_t direction = 0;
          if (!words.Number(direction) || (direction != YX_DIR_FORWARD && direction != YX_DIR_AGAINST)) return 1L;
          loop.push_back(direction);
        }
      }
      // All curves are read before the lists take any, so that a failure leaves the structure as it was.
      std::vector<std::vector<_nw_curv*>> curves;
      std::vector<std::vector<GR_DIR>> curveDirections;
      bool complete = false;
      const mhns::ScopeExit freeOnFailure([&] {
        if (complete) return;
        for (auto& loop : curves) {
          for (_nw_curv*& curve : loop) nwFreNbs(&curve);
        }
      });
      for (std::size_t loop = 0; loop < curveCounts.size(); ++loop) {
        std::vector<_nw_curv*>& loopCurves = curves.emplace_back();
        std::vector<GR_DIR>& loopDirections = curveDirections.emplace_back();
        for (std::size_t curve = 0; curve < directions[loop].size(); ++curve) {
          _nw_curv* read = nullptr;
          if (nwRedNbs(st_CurvePath(path, loop, curve).c_str(), &read) != 0 || read == nullptr) return 2L;
          loopCurves.push_back(read);
          loopDirections.push_back(static_cast<GR_DIR>(directions[loop][curve]));
        }
      }
      complete = true;
      lCreateMethod = method;
      vvBndCurve.insert(vvBndCurve.end(), curves.begin(), curves.end());
      vvBndCurveDir.insert(vvBndCurveDir.end(), curveDirections.begin(), curveDirections.end());
      return 0L;
    }

    std::vector<std::int32_t> polylineCounts;
    if (!words.Label("nPoly:")) return 1L;
    for (std::int32_t loop = 0; loop < loopCount; ++loop) {
      std::int32_t count = 0;
      if (!words.Count(count)) return 1L;
      polylineCounts.push_back(count);
    }
    if (!words.Label("nPnt:")) return 1L;
    std::vector<std::vector<std::int32_t>> pointCounts;
    for (const std::int32_t count : polylineCounts) {
      std::vector<std::int32_t>& loop = pointCounts.emplace_back();
      for (std::int32_t polyline = 0; polyline < count; ++polyline) {
        std::int32_t points = 0;
        if (!words.Count(points)) return 1L;
        loop.push_back(points);
      }
    }
    std::vector<std::vector<std::vector<_fw_vec>>> polylines;
    for (const auto& loopCounts : pointCounts) {
      auto& loop = polylines.emplace_back();
      for (const std::int32_t count : loopCounts) {
        auto& polyline = loop.emplace_back();
        for (std::int32_t k = 0; k < count; ++k) {
          _fw_vec point{};
          if (!words.Number(point.x) || !words.Number(point.y) || !words.Number(point.z)) return 1L;
          polyline.push_back(point);
        }
      }
    }
    std::vector<std::vector<std::int32_t>> ids;
    for (const std::int32_t count : polylineCounts) {
      auto& loop = ids.emplace_back();
      for (std::int32_t polyline = 0; polyline < count; ++polyline) {
        std::int32_t id = 0;
        if (!words.Number(id)) return 1L;
        loop.push_back(id);
      }
    }
    lCreateMethod = method;
    vvzBndPoly.insert(vvzBndPoly.end(), polylines.begin(), polylines.end());
    vvBndID.insert(vvBndID.end(), ids.begin(), ids.end());
    return 0L;
  });
}
