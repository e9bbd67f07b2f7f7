#include "mh_io/MhObj2Mt.h"

#include "FileReader.h"
#include "MeshCollector.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace {

constexpr mhns::LogSource kLog("mh_io/MhObj2Mt");

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool st_ReadFace(std::string_view references, mhns::MeshCollector& collector) {
  long long corners[4];
  int count = 0;
  for (std::string_view word; !(word = mhns::NextWord(references)).empty();) {
    long long number;
    if (count == 4 || !mhns::ParseNumber(word.substr(0, word.find('/')), number)) return false;
    corners[count++] = number < 0 ? collector.pointCount() + number : number - 1;
  }
  for (int k = 2; k < count; ++k) collector.AddFace(corners[0], corners[k - 1], corners[k]);
  return count >= 3;
}

bool st_ReadLine(std::string_view line, double factor, mhns::MeshCollector& collector) {
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  line = line.substr(0, line.find('#'));
  const std::string_view keyword = mhns::NextWord(line);
  if (keyword == "f") return st_ReadFace(line, collector);
  if (keyword != "v" && keyword != "vn") return true;
  Vec3 values;
  return mhns::NextNumbers(line, values.x, values.y, values.z) &&
         (keyword == "vn" || collector.AddPoint(values * factor));
}

}  // namespace

bool MhObj2Mt::Read(const char* file, tbx::TbmTriangleSet* mesh) {
  if (!kLog.Assert(mesh != nullptr)) return false;
  return kLog.Guarded("MhObj2Mt::Read", false, [&] {
    mhns::FileReader in(file);
    mhns::MeshCollector collector;
    for (std::string_view line; in.TakeLine(line);) {
      if (!st_ReadLine(line, m_factor, collector)) return false;
    }
    return !in.failed() && collector.Create(mesh);
  });
}
