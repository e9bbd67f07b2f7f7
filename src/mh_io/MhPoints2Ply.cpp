#include "mh_io/MhPoints2Ply.h"

#include "PlyWriter.h"
#include "mh_util/MhReport.h"

namespace {
constexpr mhns::LogSource kLog("mh_io/MhPoints2Ply");
}

bool MhPoints2Ply::ConvPoints2Ply(const char* file, const char* comment) const {
  mhns::PlyWriter writer(*this);
  const mhns::PlyContent content{
      .vertexCount = m_pointCount, .withNormals = m_withNormals, .withMarks = false, .comment = comment};
  if (!writer.Open(file, content)) return false;

  for (std::size_t index = 0; index < m_pointCount; ++index) {
    // Copied, because a subclass may hand out the point and the normal in the same place.
    const float* source = GetPoint(index);
    if (!kLog.Assert(source != nullptr)) return false;
    const float point[3] = {source[0], source[1], source[2]};
    if (!kLog.Assert(writer.WriteVertex(point, m_withNormals ? GetNormal(index) : nullptr))) return false;
  }
  return writer.Close();
}
