#include "mh_points/MhwMergePrimitives.h"

#include "mh_points/primitives/MergeStages.h"

using namespace mhns::primitives;

namespace {

constexpr float kTenDegrees = 0.17453294f;
constexpr float kThirtyDegrees = 0.5235988f;

}  // namespace

const float MhwMergePrimitives::dThCos = std::cos(kTenDegrees);
const float MhwMergePrimitives::dThSin = std::sin(kTenDegrees);
const float MhwMergePrimitives::dThCos2 = std::cos(kThirtyDegrees);

MhwMergePrimitives::Progress::~Progress() = default;

MhwMergePrimitives::PointCloud::~PointCloud() = default;

MhwMergePrimitives::PointCloud::Use::Use(PointCloud* cloud) : m_cloud(cloud) {
  if (m_cloud != nullptr) m_cloud->BeginUse();
}

MhwMergePrimitives::PointCloud::Use::~Use() {
  if (m_cloud != nullptr) m_cloud->EndUse();
}

MhwMergePrimitives::MhwMergePrimitives(float tolerance, bool rectanglePlanes, bool angledLinking)
    : m_tolerance(tolerance), m_rectanglePlanes(rectanglePlanes), m_angledLinking(angledLinking) {}

MhwMergePrimitives::~MhwMergePrimitives() = default;

void MhwMergePrimitives::AddPointCloud(PointCloud* cloud) {
  if (kMergeLog.Assert(cloud != nullptr)) m_clouds.push_back(cloud);
}

/// @return whether the host wants to cancel.
bool MhwMergePrimitives::ReportProgressAndPoll(std::size_t scansDone) const {
  if (m_progress == nullptr) return false;

  // Each scan is compared with all before it, so the work done grows with the square.
  const long done = static_cast<long>(scansDone);
  const long total = std::ssize(m_clouds);
  const long start = m_progress->GetProgressStart();
  m_progress->OnProgress(start + (m_progress->GetProgressEnd() - start) * done * done / (total * total));
  return m_progress->IsCancelled();
}

long MhwMergePrimitives::DoMergePrimitives() {
  PipeNetwork network;
  int nextPipeId = 0;
  for (std::size_t done = 0; done < m_clouds.size(); ++done) {
    if (ReportProgressAndPoll(done)) return kCancelled;

    PointCloud& cloud = *m_clouds[done];
    const ScanReader scan(cloud, m_layerVisible);
    for (int i = 0, count = cloud.GetPlaneNum(); i < count; ++i) {
      if (!AddPlane(scan, cloud.GetPlane(i), m_tolerance, m_rectanglePlanes, m_planes)) return kUnreadablePlanePoint;
    }
    for (int i = 0, count = cloud.GetCylinderNum(); i < count; ++i) {
      network.AddCylinder(scan, cloud.GetCylinder(i), nextPipeId++);
    }
  }

  // A second pass, since a joint's place on its pipes is known only when these have their full length.
  int nextPartId = 0;
  for (PointCloud* cloud : m_clouds) {
    const ScanReader scan(*cloud, m_layerVisible);
    for (int i = 0, count = cloud->GetConnectPartNum(); i < count; ++i) {
      if (!network.AddConnectPart(scan, cloud->GetConnectPart(i), nextPartId++, m_connectParts)) {
        return kUnreadableJointPoint;
      }
    }
  }

  CutPipesAtJoints(network.pipes(), m_connectParts, m_segments);
  LinkFreeEnds(m_angledLinking, nextPartId, m_segments, m_connectParts);
  mhns::g_MergePlaneAll(m_planes, m_tolerance, m_rectanglePlanes);
  return kMerged;
}
