#include <numeric>

#include "mh_points/primitives/MergeStages.h"

namespace mhns::primitives {
namespace {

/// Two sightings of one pipe differ by at most 15 degrees, and by a factor of 2 in their radius.
constexpr float kMaxSamePipeAngle = 0.2617994f;
constexpr float kMaxSamePipeRadiusRatio = 2.0f;

/// The sharper the angle of a branch, the farther it runs inside the pipe; up to this cotangent.
constexpr float kMaxBranchCotangent = 2.0f;

PipeAxisRecord st_ReadCylinder(const ScanReader& scan, const MhMultiPointCEx::PrimitiveCylinder& cylinder) {
  const Float3 base = Float3::From(scan.ToCommonPoint(Vec3::From(cylinder.GetOrigin())));
  const Float3 axis = Float3::From(scan.ToCommonVector(Vec3::From(cylinder.GetAxis())));
  const float length = g_MhVecAbs(axis);
  const Float3 direction = AssertConsistent(length >= kZeroLength) ? axis * (1.0f / length) : Float3{0, 0, 1};
  return {direction, Double3::From(base), static_cast<float>(cylinder.GetRadius()[0]), 0.0f, length};
}

Double3 st_EndPoint(const PipeAxisRecord& pipe, bool atStart) { return pipe.PointAt(atStart ? pipe.start : pipe.end); }

bool st_IsNearerToEnd(const Double3& point, const PipeAxisRecord& pipe, bool atStart) {
  return g_MhVecDstSq(point, st_EndPoint(pipe, atStart)) <= g_MhVecDstSq(point, st_EndPoint(pipe, !atStart));
}

/// How much more than a radius a joint takes up of a pipe when its two axes meet obliquely.
float st_CalcObliqueAllowance(float cosine, float radius) {
  const float alignment = std::abs(cosine);
  if (alignment <= MhwMergePrimitives::dThSin || alignment >= MhwMergePrimitives::dThCos) return 0.0f;
  return 2.0f * radius * std::min(alignment / SineFromCosine(cosine), kMaxBranchCotangent);
}

/// A joint within `margin` of an end sits at that end; any other covers a stretch of that length.
PipeJoint st_PlaceOnPipe(int pipeId, const Pipe& pipe, const Double3& centre, float margin) {
  const auto parameter = static_cast<float>(ParameterOnAxis(pipe, centre));
  margin = std::min(margin, 0.5f * pipe.length());
  if (parameter < pipe.start + margin) return {pipeId, PipeJoint::kAtStart, pipe.start, pipe.start};
  if (parameter > pipe.end - margin) return {pipeId, PipeJoint::kAtEnd, pipe.end, pipe.end};
  return {pipeId, PipeJoint::kAlong, parameter - 0.5f * margin, parameter + 0.5f * margin};
}

bool st_IsAlike(const PipeJoint& a, const PipeJoint& b) { return a.pipeId == b.pipeId && a.kind == b.kind; }

/// Keeps one entry for each pipe and kind.
void st_AddJoint(std::vector<PipeJoint>& joints, const PipeJoint& joint) {
  const auto known = std::ranges::find_if(joints, [&](const PipeJoint& other) { return st_IsAlike(joint, other); });
  if (known == joints.end()) {
    joints.push_back(joint);
  } else if (joint.kind == PipeJoint::kAlong) {
    known->low = std::min(known->low, joint.low);
    known->high = std::max(known->high, joint.high);
  }
}

bool st_ShareAPlace(const std::vector<PipeJoint>& first, const std::vector<PipeJoint>& second) {
  const auto coincide = [](const PipeJoint& a, const PipeJoint& b) {
    return st_IsAlike(a, b) && (a.kind != PipeJoint::kAlong || (a.low <= b.high && b.low <= a.high));
  };
  return std::ranges::find_first_of(first, second, coincide) != first.end();
}

/// Moves every part that shares a place on a pipe with `part`, as it was seen, into it.
void st_AbsorbOverlapping(ConnectPart& part, ConnectParts& parts) {
  const std::vector<PipeJoint> ownJoints = part.pipeEnds;
  for (auto entry = parts.begin(); entry != parts.end();) {
    const ConnectPart& other = entry->second;
    if (!st_ShareAPlace(ownJoints, other.pipeEnds)) {
      ++entry;
      continue;
    }
    part.points.insert(part.points.end(), other.points.begin(), other.points.end());
    for (const PipeJoint& joint : other.pipeEnds) st_AddJoint(part.pipeEnds, joint);
    part.AddCounts(other);
    entry = parts.erase(entry);
  }
}

/// A part that sits at an end of a pipe does not also split it.
void st_PreferEnds(std::vector<PipeJoint>& joints) {
  const std::vector<PipeJoint> all = joints;
  std::erase_if(joints, [&](const PipeJoint& joint) {
    return joint.kind == PipeJoint::kAlong && std::ranges::any_of(all, [&](const PipeJoint& other) {
             return other.pipeId == joint.pipeId && other.kind != PipeJoint::kAlong;
           });
  });
}

}  // namespace

void PipeNetwork::AddCylinder(const ScanReader& scan, const MhMultiPointCEx::PrimitiveCylinder& cylinder, int pipeId) {
  const PipeAxisRecord shape = st_ReadCylinder(scan, cylinder);
  Pipe pipe{{shape, shape.length()}, {}};
  for (const std::size_t index : cylinder.GetRelatedPoint()) scan.CountPoint(index, pipe);

  const Uuid uuid = cylinder.GetUuid();
  m_cylinders[uuid] = {shape, pipeId};
  if (cylinder.GetPrevUuid() != Uuid{}) m_linksOfPart[cylinder.GetPrevUuid()].push_back({uuid, true});
  if (cylinder.GetNextUuid() != Uuid{}) m_linksOfPart[cylinder.GetNextUuid()].push_back({uuid, false});

  std::vector<WeightedPipeRecord> same;
  for (auto entry = m_pipes.begin(); entry != m_pipes.end();) {
    if (!g_IsSamePipe(shape, entry->second, std::cos(kMaxSamePipeAngle), kMaxSamePipeRadiusRatio)) {
      ++entry;
      continue;
    }
    same.push_back(entry->second);
    pipe.AddCounts(entry->second);
    for (auto& [otherUuid, other] : m_cylinders) {
      if (other.pipeId == entry->first) other.pipeId = pipeId;
    }
    entry = m_pipes.erase(entry);
  }
  if (!same.empty()) g_MergePipe(pipe, same);
  m_pipes[pipeId] = pipe;
}

bool PipeNetwork::AddConnectPart(const ScanReader& scan, const MhMultiPointCEx::PrimitiveConnectPart& source, int id,
                                 ConnectParts& parts) const {
  ConnectPart part;
  const auto keep = [&](const Vec3& point, bool /*isVisible*/) { part.points.push_back(Double3::From(point)); };
  if (!scan.ReadPoints(source.GetRelatedPoint(), part, keep)) return false;
  if (part.points.empty()) return true;

  const auto links = m_linksOfPart.find(source.GetUuid());
  if (!AssertConsistent(links != m_linksOfPart.end())) return true;

  part.pipeEnds = PlaceOnPipes(links->second, part.points);
  st_AbsorbOverlapping(part, parts);
  st_PreferEnds(part.pipeEnds);
  parts[id] = std::move(part);
  return true;
}

std::optional<PipeNetwork::Meeting> PipeNetwork::FindMeeting(const std::vector<Link>& links) const {
  if (links.size() < 2) return std::nullopt;
  const PipeAxisRecord& first = m_cylinders.at(links[0].cylinder).shape;
  const PipeAxisRecord& second = m_cylinders.at(links[1].cylinder).shape;
  Meeting meeting{{}, Dot(first.direction, second.direction), {first.radius, second.radius}};

  if (std::abs(meeting.cosine) > MhwMergePrimitives::dThCos) {
    meeting.centre = (st_EndPoint(first, links[0].atStart) + st_EndPoint(second, links[1].atStart)) * 0.5;
    return meeting;
  }

  const auto crossing = CalcAxisCrossing(first.direction, second.direction, second.origin - first.origin);
  if (!crossing) return std::nullopt;
  meeting.centre = first.origin + Double3::From(first.direction) * crossing->parameter +
                   crossing->normal * (0.5 * crossing->distance);

  // Axes that cross nearer to the wrong ends say nothing about where the joint is.
  if (!st_IsNearerToEnd(meeting.centre, first, links[0].atStart) ||
      !st_IsNearerToEnd(meeting.centre, second, links[1].atStart)) {
    return std::nullopt;
  }
  return meeting;
}

std::vector<PipeJoint> PipeNetwork::PlaceOnPipes(const std::vector<Link>& links,
                                                 const std::vector<Double3>& points) const {
  // The axes are the better guide: a scan sees one side of a fitting, which pulls the points' mean off centre.
  const std::optional<Meeting> meeting = FindMeeting(links);
  const Double3 centre =
      meeting ? meeting->centre
              : std::accumulate(points.begin(), points.end(), Double3{}) / static_cast<double>(points.size());

  std::vector<PipeJoint> joints;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const int pipeId = m_cylinders.at(links[i].cylinder).pipeId;
    const Pipe& pipe = m_pipes.at(pipeId);

    // On each of the two pipes that meet, the joint is as wide as the other is thick.
    float margin = meeting && i < 2 ? meeting->radii[1 - i] : pipe.radius;
    if (meeting) margin += st_CalcObliqueAllowance(meeting->cosine, pipe.radius);
    st_AddJoint(joints, st_PlaceOnPipe(pipeId, pipe, centre, margin));
  }
  return joints;
}

}  // namespace mhns::primitives
