#pragma once

// The stages of `MhwMergePrimitives::DoMergePrimitives`, in the order in which they run.

#include <map>
#include <optional>
#include <vector>

#include "mh_points/MhwMergePrimitives.h"
#include "mh_points/primitives/PlanarGeometry.h"

namespace mhns::primitives {

using ConnectPart = MhwMergePrimitives::ConnectPartInfo;
using ConnectParts = std::map<int, ConnectPart>;
using Pipe = MhwMergePrimitives::PipeInfo;
using Pipes = std::map<int, Pipe>;
using PipeJoint = MhwMergePrimitives::PipeJoint;
using PipeSegment = MhwMergePrimitives::PipeInfo2;
using Visibility = MhwMergePrimitives::Visibility;

inline constexpr LogSource kMergeLog("mh_points/MhwMergePrimitives");

/// The soft assertion for inconsistent pipes and joints, which the log knows by one line number.
inline bool AssertConsistent(bool holds) {
  constexpr int kInconsistencyLine = 30;
  return kMergeLog.Assert(holds, kInconsistencyLine);
}

/// The shortest connection between two axes that are not parallel.
struct AxisCrossing {
  double parameter;  ///< Where it leaves the first axis.
  Double3 normal;    ///< Its unit direction.
  double distance;   ///< Its signed length.
};

/// Both directions are unit vectors; `offset` leads from the first axis's origin to the second's.
inline std::optional<AxisCrossing> CalcAxisCrossing(const Float3& first, const Float3& second, const Double3& offset) {
  Float3 normal = Cross(first, second);
  if (!g_MhVecUnt(normal, kZeroLength)) return std::nullopt;
  const float cosine = Dot(first, second);
  return AxisCrossing{g_MhVecSum(first - second * cosine, offset) / (1.0f - cosine * cosine), Double3::From(normal),
                      g_MhVecSum(offset, normal)};
}

inline double ParameterOnAxis(const PipeAxisRecord& pipe, const Double3& point) {
  return g_MhVecSum(point - pipe.origin, pipe.direction);
}

/// One pass over a scan, with its points in the common frame.
class ScanReader {
 public:
  ScanReader(MhwMergePrimitives::PointCloud& cloud, const unsigned char* layerVisible)
      : m_cloud(cloud), m_use(&cloud), m_layerVisible(layerVisible) {}

  bool HasLayerFilter() const { return m_layerVisible != nullptr; }

  Vec3 ToCommonPoint(const Vec3& point) const { return m_cloud.GetMatrix().TransformPoint(point); }
  Vec3 ToCommonVector(const Vec3& vector) const { return m_cloud.GetMatrix().TransformVector(vector); }

  /// Counts a point, if its layer is known. @return false when it is hidden.
  bool CountPoint(std::size_t index, Visibility& visibility) const {
    unsigned char layer = 0;
    if (!m_cloud.GetLayer(index, &layer)) return true;
    const bool isVisible = m_layerVisible == nullptr || m_layerVisible[layer] != 0;
    ++(isVisible ? visibility.visibleCount : visibility.hiddenCount);
    return isVisible;
  }

  /// Counts the points that were measured, and calls `take(point, isVisible)` for each.
  /// @return false when one cannot be read.
  template <class Take>
  bool ReadPoints(const std::vector<std::size_t>& indices, Visibility& visibility, Take take) const {
    for (const std::size_t index : indices) {
      GridFloat3 point;
      if (!m_cloud.GetPoint(index, point.data())) return false;
      if (!IsMissing(point)) take(ToCommonPoint(point.ToVec3()), CountPoint(index, visibility));
    }
    return true;
  }

 private:
  MhwMergePrimitives::PointCloud& m_cloud;
  MhwMergePrimitives::PointCloud::Use m_use;
  const unsigned char* m_layerVisible;
};

/// Merges one plane of a scan into `planes`, unless it is hidden or has no outline.
/// @return false when one of its points cannot be read.
bool AddPlane(const ScanReader& scan, const MhMultiPointCEx::PrimitivePlane& plane, float tolerance, bool rectangles,
              std::vector<PlaneRecord>& planes);

/// Merges the cylinders of all scans into pipes, and then places the scans' connecting parts on these.
class PipeNetwork {
 public:
  const Pipes& pipes() const { return m_pipes; }

  /// The pipe that absorbs the cylinder, and every pipe that this shows to be the same, gets the id `pipeId`.
  void AddCylinder(const ScanReader& scan, const MhMultiPointCEx::PrimitiveCylinder& cylinder, int pipeId);

  /// Stores a part as `parts[id]`, merged with those at the same place. One that no cylinder names is left out.
  /// @return false when one of its points cannot be read.
  bool AddConnectPart(const ScanReader& scan, const MhMultiPointCEx::PrimitiveConnectPart& source, int id,
                      ConnectParts& parts) const;

 private:
  using Uuid = MhMultiPointCEx::PrimitiveUuid;

  /// A cylinder as one scan saw it, and the pipe that it has become part of.
  struct Cylinder {
    PipeAxisRecord shape;
    int pipeId = 0;
  };

  /// An end of a cylinder that names a connecting part.
  struct Link {
    Uuid cylinder;
    bool atStart = false;
  };

  /// Where the first two cylinders of a joint meet.
  struct Meeting {
    Double3 centre;
    float cosine = 0;
    float radii[2] = {};
  };

  std::optional<Meeting> FindMeeting(const std::vector<Link>& links) const;
  std::vector<PipeJoint> PlaceOnPipes(const std::vector<Link>& links, const std::vector<Double3>& points) const;

  Pipes m_pipes;
  std::map<Uuid, Cylinder> m_cylinders;
  std::map<Uuid, std::vector<Link>> m_linksOfPart;
};

/// Appends the segments of every pipe that is neither hidden nor a mere spur.
void CutPipesAtJoints(const Pipes& pipes, const ConnectParts& parts, std::vector<PipeSegment>& segments);

/// Joins free ends that belong together by new parts, numbered from `firstId`, and then drops the segments that begin
/// and end at one part.
void LinkFreeEnds(bool angledLinking, int firstId, std::vector<PipeSegment>& segments, ConnectParts& parts);

}  // namespace mhns::primitives
