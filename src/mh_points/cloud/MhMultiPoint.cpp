#include "mh_points/MhMultiPoint.h"

#include "mh_points/cloud/CloudUtil.h"

using namespace mhns::points;

MhMultiPointC::MhMultiPointC(const tbx::TbmPointCloud& cloud) : m_cloud(&cloud) {}

MhMultiPointC::~MhMultiPointC() {
  DetachSlotIfPresent(*m_cloud, kNormalSlotName);
  DetachSlotIfPresent(*m_cloud, kWeightSlotName);
}

bool MhMultiPointC::GetNormal(std::size_t index, float* normal, unsigned long* slot) const {
  if (m_cloud->IsUseNormal()) return m_cloud->GetNormal(index, normal);

  Vec3{}.CopyTo(normal);
  const auto normalSlot = slot ? std::optional(*slot) : FindSlot(*m_cloud, kNormalSlotName);
  if (!kCloudLog.Assert(normalSlot.has_value())) return false;

  unsigned char hasNormal = 0;
  if (!m_cloud->GetTinyWorkData(index, *normalSlot, hasNormal) || !hasNormal) return false;

  Triple stored{};
  if (!kCloudLog.Assert(m_cloud->GetWorkValue(index, *normalSlot, stored))) return false;
  stored.ToVec3().CopyTo(normal);
  return true;
}

MhMultiPoint::MhMultiPoint(tbx::TbmPointCloud& cloud) : MhMultiPointC(cloud), m_writableCloud(&cloud) {}

MhMultiPoint::~MhMultiPoint() = default;

bool MhMultiPoint::AddPoint(const float* point, const float* normal) {
  return m_writableCloud->AddPoint(point, normal);
}
