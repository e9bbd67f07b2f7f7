#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "mh_points/MhMMSOperation.h"
#include "mh_points/cloud/Clouds.h"
#include "mh_util/MhVector.h"

namespace mhtest {

/// A cloud with a time for each point.
struct Recording {
  tbx::TbmPointCloud cloud;
  std::vector<double> times;

  void Add(const Vec3& point, double time) {
    AddPoints(cloud, {point});
    times.push_back(time);
  }

  /// All of it as a run.
  MhMMSOperation Load() const {
    double window = 1e9;
    return {&cloud, times, 1, &window, false, false, false, false, {}};
  }
};

/// Point i is (i, 0, 0).
inline Recording RecordingAt(const std::vector<double>& times) {
  Recording recording;
  for (const double time : times) recording.Add({static_cast<double>(recording.times.size()), 0, 0}, time);
  return recording;
}

inline bool GroupAlone(MhMMSOperation& run, double sectionLength) {
  std::vector<MhMMSOperation*> runs = {&run};
  return MhMMSOperation::Group(runs, 10, 1, sectionLength);
}

/// One second along a corridor with end walls, in millimetres. The scanner is tilted so that each of its lines crosses
/// all six sides.
struct Drive : Recording {
  static constexpr Vec3 kHalfSize = {4000, 1500, 1500};
  static constexpr double kPeriod = 0.01;
  static constexpr std::size_t kLines = 100, kPointsPerLine = 720;
  static constexpr float kNormalRadius = 200;

  std::vector<Vec3> truth, inwardNormals;
  MhMMSOperation::Trajectory trajectory;

  static Vec3 SensorAt(double time) { return {3000 * time - 1500, 0, 0}; }

  /// @param drift how far the recorded points are off after one second.
  /// @param sense 1 or -1, the way in which the scanner turns.
  explicit Drive(const Vec3& drift = {}, double sense = 1) {
    const Vec3 u = Normalized({0, 1, -1});
    const Vec3 v = sense * Cross(Normalized({0.4, 1, 1}), u);
    for (std::size_t i = 0; i < kLines * kPointsPerLine; ++i) {
      const double turns = static_cast<double>(i) / kPointsPerLine;
      const double time = turns * kPeriod;
      const Vec3 sensor = SensorAt(time);
      const Vec3 beam = std::cos(2 * std::numbers::pi * turns) * u + std::sin(2 * std::numbers::pi * turns) * v;

      const auto range = [&](unsigned axis) {
        return (std::copysign(kHalfSize[axis], beam[axis]) - sensor[axis]) / beam[axis];
      };
      const unsigned side = std::ranges::min({0U, 1U, 2U}, {}, range);
      truth.push_back(sensor + range(side) * beam);
      inwardNormals.emplace_back()[side] = -std::copysign(1.0, beam[side]);
      Add(truth.back() + time * drift, time);
      if (i % kPointsPerLine == 0) trajectory.emplace_back(time, sensor.x, 0, 0);
    }
  }

  /// A run with four sections, normals and samples.
  MhMMSOperation LoadSampled() const {
    MhMMSOperation run = Load();
    GroupAlone(run, 0.25);
    run.CalcNormal(kNormalRadius, kPeriod, &trajectory);
    run.GenerateSamplePoints(7, 1000, 100, false);
    return run;
  }
};

}  // namespace mhtest
