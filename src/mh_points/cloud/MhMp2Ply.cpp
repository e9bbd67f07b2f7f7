#include "mh_io/MhMp2Ply.h"

#include <algorithm>
#include <ranges>

#include "mh_io/PlyWriter.h"
#include "mh_points/MhMultiPoint.h"
#include "mh_points/cloud/CloudUtil.h"

using namespace mhns::points;

namespace {

constexpr mhns::LogSource kLog("mh_io/MhMp2Ply");

template <class Indices>
bool st_Write(const MhPlyFormat& format, const MhMultiPoint& points, const Indices& indices, const char* file,
              const char* comment) {
  mhns::PlyWriter writer(format);
  if (!writer.Open(
          file, {.vertexCount = static_cast<std::size_t>(indices.size()), .withNormals = true, .comment = comment})) {
    return false;
  }

  // Asking a cloud without any normals for each of them would write a log line per point.
  const tbx::TbmPointCloud& cloud = points.GetPointCloud();
  unsigned long normalSlot = 0;
  const bool hasNormals = cloud.IsUseNormal() || cloud.GetWorkDataKey(kNormalSlotName, normalSlot);
  for (const std::size_t index : indices) {
    Triple normal;
    if (hasNormals) points.GetNormal(index, normal.data(), &normalSlot);
    if (!kLog.Assert(writer.WriteVertex(PointAt(cloud, index).data(), normal.data()))) return false;
  }
  return writer.Close();
}

}  // namespace

bool MhMp2Ply::ConvMp2Ply(const char* file, const char* comment) const {
  return kLog.Assert(m_points != nullptr) &&
         st_Write(*this, *m_points, std::views::iota(std::size_t{0}, m_points->GetPointNum()), file, comment);
}

bool MhMp2Ply::ConvMp2Ply(const std::vector<std::size_t>& indices, const char* file, const char* comment) const {
  return kLog.Assert(m_points != nullptr) &&
         std::ranges::all_of(indices, [&](std::size_t index) { return index < m_points->GetPointNum(); }) &&
         st_Write(*this, *m_points, indices, file, comment);
}
