#include <span>

#include "mh_points/primitives/MergeStages.h"

namespace mhns::primitives {
namespace {

/// Pipes whose directions have a larger cosine than this meet at a shallow angle, below 60 degrees.
constexpr float kShallowCosine = 0.5f;
constexpr float kParallelCosine = 0.99f;

/// What sticks out past a shallow joint is part of that joint when it diverges by less than this many radii.
constexpr float kMaxOverhangInRadii = 3.0f;
constexpr float kMinOverhangSine = 0.2f;

constexpr float kMaxSpurLengthInRadii = 10.0f;
constexpr std::size_t kMinPipesAtSpur = 3;
constexpr float kMinSpurSine = 0.1f;

/// A joint as one pipe sees it.
struct st_JointEntry {
  int partId;
  PipeJoint::Kind kind;
  float low;
  float high;
};

using st_Joints = std::vector<st_JointEntry>;

/// Another pipe at the same joint.
struct st_Neighbour {
  const Pipe& pipe;
  const PipeJoint& joint;
};

/// Start joints first, end joints last, the others by position. The rule is no strict order when an end has several
/// joints, so it must not be handed to a library sort.
void st_SortAlongPipe(st_Joints& joints) {
  for (std::size_t pass = 1; pass < joints.size(); ++pass) {
    for (std::size_t i = 0; i + 1 < joints.size(); ++i) {
      st_JointEntry& a = joints[i];
      st_JointEntry& b = joints[i + 1];
      const bool bothAlong = a.kind == PipeJoint::kAlong && b.kind == PipeJoint::kAlong;
      if (a.kind == PipeJoint::kAtEnd || b.kind == PipeJoint::kAtStart || (bothAlong && a.low > b.low)) std::swap(a, b);
    }
  }
}

bool st_IsOneEndJoint(const st_Joints& joints) { return joints.size() == 1 && joints[0].kind != PipeJoint::kAlong; }

/// Whether a joint along a pipe, shared with `other`, leaves nothing of the pipe worth keeping towards one end.
bool st_ReachesEnd(const Pipe& pipe, const st_JointEntry& joint, const Pipe& other, bool atStart) {
  const float cosine = Dot(pipe.direction, other.direction);
  if (std::abs(cosine) > kShallowCosine) {
    const float overhang = atStart ? joint.low - pipe.start : pipe.end - joint.high;
    return std::max(SineFromCosine(cosine), kMinOverhangSine) * overhang < kMaxOverhangInRadii * pipe.radius;
  }
  const auto crossing = CalcAxisCrossing(pipe.direction, other.direction, other.origin - pipe.origin);
  return crossing && (atStart ? crossing->parameter < pipe.start : crossing->parameter > pipe.end);
}

/// What the other pipes at its only joint say about a short pipe. It may be a piece of the fitting, or of one of them,
/// that a scan took for a pipe of its own.
class st_SpurEvidence {
 public:
  st_SpurEvidence(const Pipe& spur, bool isJoinedAtStart)
      : m_spur(spur),
        m_start(spur.PointAt(spur.start)),
        m_end(spur.PointAt(spur.end)),
        m_freeEnd(isJoinedAtStart ? m_end : m_start) {}

  void Add(const st_Neighbour& other) {
    const Double3 jointPoint = other.pipe.PointAt(0.5f * (other.joint.low + other.joint.high));
    m_jointRange.Add(static_cast<float>(ParameterOnAxis(m_spur, jointPoint)));
    const bool isNearStart = g_MhVecDstSq(jointPoint, m_end) > g_MhVecDstSq(jointPoint, m_start);
    (isNearStart ? m_hasJointNearStart : m_hasJointNearEnd) = true;

    const float cosine = Dot(m_spur.direction, other.pipe.direction);
    const auto crossing = CalcAxisCrossing(m_spur.direction, other.pipe.direction, jointPoint - m_start);
    m_meetsAnother |=
        std::abs(cosine) > kParallelCosine || (crossing && std::abs(crossing->distance) < 0.5f * m_spur.radius);

    const double freeEndParameter = ParameterOnAxis(other.pipe, m_freeEnd);
    if (std::abs(cosine) > kShallowCosine && other.pipe.start < freeEndParameter && freeEndParameter < other.pipe.end) {
      m_endsBesideAnother = true;
      m_neverGetsClear |= 2.0f * m_spur.radius / std::max(SineFromCosine(cosine), kMinSpurSine) > m_spur.length();
    }
  }

  bool SaysSpurious() const {
    const bool liesWithinJoint =
        m_jointRange.min < m_spur.start + m_spur.radius && m_jointRange.max > m_spur.end - m_spur.radius;
    const bool doublesAnother = m_endsBesideAnother && ((m_hasJointNearStart && m_hasJointNearEnd) || m_neverGetsClear);
    return !m_meetsAnother || liesWithinJoint || doublesAnother;
  }

 private:
  const Pipe& m_spur;
  Double3 m_start;
  Double3 m_end;
  Double3 m_freeEnd;

  Range m_jointRange;  ///< Of the other pipes' joint points, along the spur.
  bool m_hasJointNearStart = false;
  bool m_hasJointNearEnd = false;
  bool m_meetsAnother = false;
  bool m_endsBesideAnother = false;
  bool m_neverGetsClear = false;  ///< It is too short to leave the tube of a pipe that it ends beside.
};

void st_AppendSegments(const Pipe& pipe, std::span<const st_JointEntry> joints, std::vector<PipeSegment>& segments) {
  PipeSegment rest{pipe};
  if (!joints.empty() && joints.front().kind == PipeJoint::kAtStart) {
    rest.prevConnectPart = joints.front().partId;
    joints = joints.subspan(1);
  }

  for (const st_JointEntry& joint : joints) {
    if (!AssertConsistent(joint.kind != PipeJoint::kAtStart && joint.low > rest.start)) continue;

    PipeSegment& segment = segments.emplace_back(rest);
    segment.nextConnectPart = joint.partId;
    if (joint.kind == PipeJoint::kAtEnd) return;
    segment.end = joint.low;
    rest.start = joint.high;
    rest.prevConnectPart = joint.partId;
  }
  segments.push_back(rest);
}

class st_PipeCutter {
 public:
  st_PipeCutter(const Pipes& pipes, const ConnectParts& parts) : m_pipes(pipes), m_parts(parts) {
    for (const auto& [pipeId, pipe] : pipes) m_jointsOfPipe.try_emplace(pipeId);
    for (const auto& [partId, part] : parts) {
      for (const PipeJoint& joint : part.pipeEnds) {
        m_jointsOfPipe[joint.pipeId].push_back({partId, joint.kind, joint.low, joint.high});
      }
    }
  }

  void Cut(int pipeId, std::vector<PipeSegment>& segments) const {
    st_Joints joints = m_jointsOfPipe.at(pipeId);
    st_SortAlongPipe(joints);
    if (!joints.empty()) {
      SnapToEnd(pipeId, joints.front(), true);
      SnapToEnd(pipeId, joints.back(), false);
    }
    if (!IsSpuriousSpur(pipeId, joints)) st_AppendSegments(m_pipes.at(pipeId), joints, segments);
  }

 private:
  std::vector<st_Neighbour> NeighboursAt(int partId, int pipeId) const {
    std::vector<st_Neighbour> neighbours;
    for (const PipeJoint& joint : m_parts.at(partId).pipeEnds) {
      const auto other = m_pipes.find(joint.pipeId);
      if (joint.pipeId != pipeId && other != m_pipes.end()) neighbours.push_back({other->second, joint});
    }
    return neighbours;
  }

  void SnapToEnd(int pipeId, st_JointEntry& joint, bool atStart) const {
    const Pipe& pipe = m_pipes.at(pipeId);
    const auto reachesEnd = [&](const st_Neighbour& other) { return st_ReachesEnd(pipe, joint, other.pipe, atStart); };
    if (joint.kind != PipeJoint::kAlong || std::ranges::none_of(NeighboursAt(joint.partId, pipeId), reachesEnd)) return;

    joint.kind = atStart ? PipeJoint::kAtStart : PipeJoint::kAtEnd;
    joint.low = joint.high = atStart ? pipe.start : pipe.end;
  }

  bool IsSpuriousSpur(int pipeId, const st_Joints& joints) const {
    const Pipe& pipe = m_pipes.at(pipeId);
    if (!st_IsOneEndJoint(joints) || pipe.length() > kMaxSpurLengthInRadii * pipe.radius ||
        m_parts.at(joints[0].partId).pipeEnds.size() < kMinPipesAtSpur) {
      return false;
    }

    // The joint has to keep two pipes, not counting those that are likelier spurs than this one.
    int remainingPipes = 0;
    st_SpurEvidence evidence(pipe, joints[0].kind == PipeJoint::kAtStart);
    for (const st_Neighbour& other : NeighboursAt(joints[0].partId, pipeId)) {
      const bool isShorterSpur =
          other.pipe.length() < pipe.length() && st_IsOneEndJoint(m_jointsOfPipe.at(other.joint.pipeId));
      if (!isShorterSpur) ++remainingPipes;
      evidence.Add(other);
    }
    return remainingPipes >= 2 && evidence.SaysSpurious();
  }

  const Pipes& m_pipes;
  const ConnectParts& m_parts;
  std::map<int, st_Joints> m_jointsOfPipe;
};

}  // namespace

void CutPipesAtJoints(const Pipes& pipes, const ConnectParts& parts, std::vector<PipeSegment>& segments) {
  const st_PipeCutter cutter(pipes, parts);
  for (const auto& [pipeId, pipe] : pipes) {
    if (!pipe.IsMostlyHidden()) cutter.Cut(pipeId, segments);
  }
}

}  // namespace mhns::primitives
