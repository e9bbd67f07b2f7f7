// The correction of a run: one small rigid motion per section, by linearised least squares.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/mobile/MobileUtil.h"
#include "vector/hx.h"

using namespace mhns;
using namespace mhns::mobile;

namespace {

constexpr double kSingularTolerance = 1e-12;

/// Far samples are few but fix the rotation best. Their weight rises with each such step of the sensor distance.
constexpr double kWeightDistanceStep = 10000;
constexpr double kMaxWeightLevel = 5;

constexpr std::array<Vec3, 3> kAxes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

double st_SampleWeight(float sensorDistance) {
  const double level = std::min(1 + std::trunc(sensorDistance / kWeightDistanceStep), kMaxWeightLevel);
  return level * level;
}

/// Fits a small rotation about the origin (the first three unknowns) and, if there are six, a translation.
template <int kUnknowns>
class MotionFit {
 public:
  using Vector = std::array<double, kUnknowns>;

  /// Asks that the point at `arm` move as far along `direction` as `displacement` does, `weight` times over.
  void AddAlong(const Vec3& direction, const Vec3& arm, const Vec3& displacement, double weight) {
    const Vec3 moment = Cross(arm, direction);
    const std::array<double, 6> row = {moment.x, moment.y, moment.z, direction.x, direction.y, direction.z};
    const double wanted = Dot(displacement, direction);
    for (int i = 0; i < kUnknowns; ++i) {
      for (int j = 0; j < kUnknowns; ++j) m_normalMatrix[i * kUnknowns + j] += weight * (row[i] * row[j]);
      m_rightSide[i] += weight * wanted * row[i];
    }
    m_rowCount += weight;
  }

  /// Asks that the point at `arm` move by `displacement`.
  void AddPoint(const Vec3& arm, const Vec3& displacement) {
    for (const Vec3& axis : kAxes) AddAlong(axis, arm, displacement, 1);
  }

  std::optional<Vector> Solve() const {
    std::array<double, kUnknowns * kUnknowns> inverse{};
    if (m_rowCount < kUnknowns || hxMtxInv(kSingularTolerance, kUnknowns, m_normalMatrix.data(), inverse.data()) != 0) {
      return std::nullopt;
    }
    Vector solution{};
    for (int i = 0; i < kUnknowns; ++i) {
      for (int j = 0; j < kUnknowns; ++j) solution[i] += inverse[i * kUnknowns + j] * m_rightSide[j];
    }
    return solution;
  }

 private:
  std::array<double, kUnknowns * kUnknowns> m_normalMatrix{};
  Vector m_rightSide{};
  double m_rowCount = 0;
};

struct Motion {
  Vec3 angles, shift;
};

std::optional<Motion> st_SolveMotion(const MotionFit<6>& fit) {
  const auto solution = fit.Solve();
  if (!solution) return std::nullopt;
  const auto [rx, ry, rz, x, y, z] = *solution;
  return Motion{{rx, ry, rz}, {x, y, z}};
}

/// How many reference points are out of tolerance. Any number without priority is better than one more with it.
struct Misses {
  std::size_t withPriority = 0, withoutPriority = 0;

  void Add(bool priority) { ++(priority ? withPriority : withoutPriority); }
  std::size_t Total() const { return withPriority + withoutPriority; }
  auto operator<=>(const Misses&) const = default;
};

bool st_IsWithin(const Vec3& residual, double tolerance) { return SquaredLength(residual) <= tolerance * tolerance; }

}  // namespace

class MhMMSOperation::DriftSolver {
 public:
  DriftSolver(MhMMSOperation& run, double maxAngle, double maxShift, bool moveTargets)
      : m_run(run), m_maxAngle(maxAngle), m_maxShift(maxShift), m_moveTargets(moveTargets) {}

  void CorrectAllSections() {
    PrepareRefPoints();

    WMatrix4 previous;
    for (m_section = 0; m_section < m_run.m_sections.size(); ++m_section) {
      const WMatrix4 correction = ChooseCorrection();
      m_run.m_sections[m_section].matrix *= correction;

      // The elements of a section are blended towards the next one, so they can move only once that is solved.
      MoveSamples(previous, correction);
      MoveRefPoints(previous, correction);
      previous = correction;
    }
  }

 private:
  using RefPointList = std::vector<std::size_t>;

  const Vec3& Centre() const { return m_run.m_sections[m_section].centre; }
  float SectionStart() const { return static_cast<float>(static_cast<double>(m_section) * m_run.m_sectionLength); }
  bool IsLastSection() const { return m_section + 1 == m_run.m_sections.size(); }
  Vec3 RefPosition(std::size_t j) const { return m_run.m_refPoints[j].point.ToVec3(); }
  Vec3 RefDisplacement(std::size_t j) const { return m_run.m_refPointTargets[j].displacement.ToVec3(); }

  void PrepareRefPoints() {
    const std::size_t sectionCount = m_run.m_sections.size();
    m_refPointsOfSection.resize(sectionCount);
    for (std::size_t j = 0; j < m_run.m_refPoints.size(); ++j) {
      RefPointTarget& target = m_run.m_refPointTargets[j];
      if (target.count > 1) target.displacement /= static_cast<float>(target.count);
      m_wasInTolerance.push_back(st_IsWithin(RefDisplacement(j), target.tolerance));

      const std::size_t section = m_run.GetSectionIndexOfRefPoint(j);
      if (section >= sectionCount) continue;
      m_refPointsOfSection[section].push_back(j);
      if (section + 1 < sectionCount) m_refPointsOfSection[section + 1].push_back(j);
    }
  }

  /// Tries the samples, then the reference points that are off, then all of them, and keeps the best for the latter.
  WMatrix4 ChooseCorrection() {
    AverageSampleTargets();
    const RefPointList& all = m_refPointsOfSection[m_section];
    RefPointList off;
    Misses misses;
    for (const std::size_t j : all) {
      if (m_wasInTolerance[j]) continue;
      off.push_back(j);
      misses.Add(m_run.m_refPointTargets[j].priority);
    }

    WMatrix4 best;
    const auto settles = [&](const std::optional<Motion>& motion) {
      if (!motion || !(SquaredLength(motion->shift) < m_maxShift * m_maxShift)) return false;
      WMatrix4 candidate = RotationXYZ(motion->angles);
      candidate.Translate(motion->shift);
      const Misses left = CountMisses(all, candidate);
      if (left > misses) return false;
      best = candidate;
      misses = left;
      return misses.Total() == 0;
    };
    if (settles(FitSamples()) || settles(FitRefPoints(off))) return best;
    if (misses.Total() != all.size()) settles(FitRefPoints(all));
    return best;
  }

  Misses CountMisses(const RefPointList& refPoints, const WMatrix4& correction) const {
    Misses misses;
    for (const std::size_t j : refPoints) {
      const Vec3 residual = MoveAbout(RefPosition(j), Centre(), correction) - (RefPosition(j) + RefDisplacement(j));
      const RefPointTarget& target = m_run.m_refPointTargets[j];
      if (!st_IsWithin(residual, target.tolerance)) misses.Add(target.priority);
    }
    return misses;
  }

  /// Visits the samples with evidence that this section's correction will move: its own and the previous section's.
  template <class Visit>
  void ForEachSampleInReach(const Visit& visit) {
    const double end = SectionStart() + m_run.m_sectionLength;
    for (std::size_t i = m_firstUnmoved; i < m_run.m_samples.size() && m_run.m_samples[i].time < end; ++i) {
      if (m_run.m_targets[i].count != kCountWithoutEvidence) visit(m_run.m_samples[i], m_run.m_targets[i]);
    }
  }

  void AverageSampleTargets() {
    ForEachSampleInReach([](const Sample& sample, Target& target) {
      if (target.count == kCountOfMean) return;
      target.displacement /= target.count;
      if (!IsMissing(sample.normal)) g_MhVecUnt(target.normal, 0.0F);
      target.count = kCountOfMean;
    });
  }

  /// The equations of the samples for a motion about `pivot`, on top of a given shift.
  template <int kUnknowns>
  MotionFit<kUnknowns> SampleEquations(const Vec3& pivot, const Vec3& shift) {
    MotionFit<kUnknowns> fit;
    ForEachSampleInReach([&](const Sample& sample, const Target& target) {
      const Vec3 arm = sample.point.ToVec3() - pivot;
      const Vec3 displacement = target.displacement.ToVec3() - shift;
      if (!IsMissing(sample.normal)) {
        fit.AddAlong(target.normal.ToVec3(), arm, displacement, st_SampleWeight(sample.distance));
      } else {
        fit.AddPoint(arm, displacement);
      }
    });
    return fit;
  }

  std::optional<Motion> FitSamples() {
    const std::optional<Motion> motion = st_SolveMotion(SampleEquations<6>(Centre(), Vec3{}));
    if (!motion) return std::nullopt;
    const auto [rx, ry, rz] = motion->angles;
    const bool isSmall = std::abs(rx) < m_maxAngle && std::abs(ry) < m_maxAngle && std::abs(rz) < m_maxAngle;
    return isSmall ? motion : std::nullopt;
  }

  std::optional<Motion> FitRefPoints(const RefPointList& refPoints) {
    if (refPoints.size() == 1) return FitAboutRefPoint(refPoints.front());
    MotionFit<6> fit;
    for (const std::size_t j : refPoints) fit.AddPoint(RefPosition(j) - Centre(), RefDisplacement(j));
    return st_SolveMotion(fit);
  }

  /// A single reference point goes exactly to its goal, and the samples decide the rotation about it.
  std::optional<Motion> FitAboutRefPoint(std::size_t j) {
    const auto solution = SampleEquations<3>(RefPosition(j), RefDisplacement(j)).Solve();
    if (!solution) return std::nullopt;
    const Vec3 angles{(*solution)[0], (*solution)[1], (*solution)[2]};
    return Motion{angles, Cross(RefPosition(j) - Centre(), angles) + RefDisplacement(j)};
  }

  /// How an element moves: by the correction of `section`, blended with that of the next section if there is one.
  struct Move {
    std::size_t section;
    const WMatrix4& matrix;
    const WMatrix4* next;
  };

  void MovePoint(const Move& move, float time, Triple& point, Triple& wantedDisplacement) const {
    const Triple moved = Triple::From(m_run.GetTransformedPoint(time, move.section, point, move.matrix, move.next));
    if (m_moveTargets) wantedDisplacement += point - moved;
    point = moved;
  }

  void MoveSamples(const WMatrix4& previous, const WMatrix4& current) {
    if (m_section == 0 && !IsLastSection()) return;
    for (; m_firstUnmoved < m_run.m_samples.size(); ++m_firstUnmoved) {
      Sample& sample = m_run.m_samples[m_firstUnmoved];
      if (!IsLastSection() && sample.time >= SectionStart()) break;

      const bool isInThisSection = sample.time > SectionStart() || m_section == 0;
      const Move move = isInThisSection ? Move{m_section, current, nullptr} : Move{m_section - 1, previous, &current};
      MovePoint(move, sample.time, sample.point, m_run.m_targets[m_firstUnmoved].displacement);
      if (!IsMissing(sample.normal)) {
        sample.normal = m_run.GetTransformedVector(sample.time, move.section, sample.normal, move.matrix, move.next);
      }
    }
  }

  void MoveRefPoints(const WMatrix4& previous, const WMatrix4& current) {
    for (const std::size_t j : m_refPointsOfSection[m_section]) {
      const bool isInThisSection = m_run.GetSectionIndexOfRefPoint(j) == m_section;
      if (isInThisSection && !IsLastSection()) continue;

      const Move move = isInThisSection ? Move{m_section, current, nullptr} : Move{m_section - 1, previous, &current};
      RefPoint& refPoint = m_run.m_refPoints[j];
      MovePoint(move, refPoint.time, refPoint.point, m_run.m_refPointTargets[j].displacement);
    }
  }

  MhMMSOperation& m_run;
  double m_maxAngle, m_maxShift;
  bool m_moveTargets;

  std::vector<bool> m_wasInTolerance;              ///< Per reference point, before any correction.
  std::vector<RefPointList> m_refPointsOfSection;  ///< Those that a section moves: its own and the previous one's.
  std::size_t m_section = 0;
  std::size_t m_firstUnmoved = 0;  ///< A sample index.
};

void MhMMSOperation::CalcTransform(double maxAngle, double maxShift, bool moveTargets) {
  if (!kRunLog.Assert(m_targets.size() == m_samples.size() && m_refPointTargets.size() == m_refPoints.size())) return;
  DriftSolver(*this, maxAngle, maxShift, moveTargets).CorrectAllSections();
}
