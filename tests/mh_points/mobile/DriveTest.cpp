// Normals, planes and the correction of drift, on a simulated drive.

#include <gtest/gtest.h>

#include <set>

#include "Drive.h"

namespace {

using namespace mhtest;
using Triple = MhMMSOperation::Triple;

constexpr double kAnyAngle = 0.1, kAnyShift = 1000;

double RmsError(const MhMMSOperation& run, const Drive& drive) {
  double sum = 0;
  for (std::size_t i = 0; i < drive.truth.size(); ++i)
    sum += SquaredDistance(run.GetPoint(i, true, true), drive.truth[i]);
  return std::sqrt(sum / static_cast<double>(drive.truth.size()));
}

/// Asks every sample to move onto the nearest side of the corridor, as a host would from another run.
void PullSamplesOntoTheSides(MhMMSOperation& run) {
  for (std::size_t i = 0; i < run.GetSampleNum(); ++i) {
    const Triple normal = run.GetNormalOfSample(i);
    const Vec3 point = run.GetPointOfSample(i);
    for (unsigned axis = 0; axis < 3 && !mhns::IsMissing(normal); ++axis) {
      if (std::abs(normal[axis]) < 0.99) continue;
      Vec3 displacement{};
      displacement[axis] = std::copysign(Drive::kHalfSize[axis], point[axis]) - point[axis];
      run.UpdateTarget(i, Triple::From(displacement), -normal, true);
    }
  }
}

void AskEverySampleFor(MhMMSOperation& run, const Triple& displacement) {
  run.InitializeTarget();
  for (std::size_t i = 0; i < run.GetSampleNum(); ++i)
    run.UpdateTarget(i, displacement, run.GetNormalOfSample(i), true);
}

// The sides are exactly planar, so rounding leaves many of the smallest variances negative.
TEST(MobileNormals, FaceTheSensorOrWithoutATrajectoryAllOneSide) {
  for (const double sense : {1, -1}) {
    const Drive drive({}, sense);
    for (const auto* trajectory : {&drive.trajectory, static_cast<const MhMMSOperation::Trajectory*>(nullptr)}) {
      MhMMSOperation run = drive.Load();
      run.CalcNormal(Drive::kNormalRadius, Drive::kPeriod, trajectory);
      double found = 0, inward = 0, outward = 0;
      for (std::size_t i = 0; i < drive.truth.size(); ++i) {
        const Triple normal = run.GetNormal(i, false);
        if (mhns::IsMissing(normal)) continue;
        ++found;
        inward += Dot(normal.ToVec3(), drive.inwardNormals[i]) > 0.99;
        outward += Dot(normal.ToVec3(), drive.inwardNormals[i]) < -0.99;
      }
      EXPECT_GT(found / static_cast<double>(drive.truth.size()), 0.8) << sense << ' ' << trajectory;
      EXPECT_GT((trajectory ? inward : std::max(inward, outward)) / found, 0.9) << sense << ' ' << trajectory;
    }
  }
}

TEST(MobileNormals, LieOnTheConvexSideWhicheverWayTheScannerTurns) {
  for (const double sense : {1, -1}) {
    Recording tunnel;
    for (int i = 0; i < 20 * 360; ++i) {
      const double angle = sense * i * std::numbers::pi / 180;
      tunnel.Add({i / 40.0, 500 * std::cos(angle), 500 * std::sin(angle)}, i / 360.0);
    }
    MhMMSOperation run = tunnel.Load();
    run.CalcNormal(100, 1, nullptr);
    EXPECT_NEAR(run.GetNormal(10 * 360, false)[1], 1, 1e-3) << sense;
  }
}

TEST(MobileNormals, AreMissingForALonePointAndWithoutTimes) {
  const Recording recording = RecordingAt({0});
  MhMMSOperation run = recording.Load(), timeless = run;
  timeless.ClearTime();
  for (MhMMSOperation* each : {&run, &timeless}) {
    std::vector<MhMultiPointCEx::PrimitivePlane> planes;
    EXPECT_EQ(each->ExtractPlaneFromPointCloud(0.01, 10, 1, 1e4F, 200, planes), 0);
    EXPECT_TRUE(planes.empty() && mhns::IsMissing(each->GetNormal(0, true)));
  }
}

TEST(MobilePlanes, AreTheSidesOfTheCorridor) {
  const Drive drive;
  MhMMSOperation run = drive.Load();
  std::vector<MhMultiPointCEx::PrimitivePlane> planes;
  ASSERT_EQ(run.ExtractPlaneFromPointCloud(Drive::kPeriod, 10, 200, 200 * 200, Drive::kNormalRadius, planes), 0);

  std::set<std::array<double, 3>> sides;
  std::size_t pointCount = 0, sampleCount = 0;
  for (const auto& plane : planes) {
    const Vec3 origin = Vec3::From(plane.GetOrigin()), normal = Vec3::From(plane.GetNormal());
    const Vec3 side = drive.inwardNormals[plane.GetRelatedPoint().front()];
    sides.insert({side.x, side.y, side.z});
    EXPECT_GT(std::abs(Dot(normal, side)), 0.9999);
    EXPECT_NEAR(-Dot(origin, side), std::abs(Dot(Drive::kHalfSize, side)), 1);
    EXPECT_GE(plane.GetConvexHullCoord().size(), 9U);
    for (const std::size_t index : plane.GetRelatedPoint())
      ASSERT_LT(std::abs(Dot(drive.truth[index] - origin, normal)), 11);
    pointCount += plane.GetRelatedPoint().size();
    sampleCount += plane.GetSamplePoint().size() / 3;
  }
  EXPECT_EQ(sides.size(), 6U);
  EXPECT_LE(planes.size(), 8U);
  EXPECT_GT(pointCount, drive.truth.size() * 9 / 10);
  EXPECT_NEAR(static_cast<double>(sampleCount), 5300, 500);
}

TEST(MobileSamples, ShowEachSurfaceOncePerCell) {
  const Drive drive;
  MhMMSOperation run = drive.Load();
  EXPECT_FALSE(run.GenerateSamplePoints(1, 1, 500, false)) << "there are no normals yet";
  run.CalcNormal(Drive::kNormalRadius, Drive::kPeriod, &drive.trajectory);
  EXPECT_FALSE(run.GenerateSamplePoints(1, 1, 0, false));
  ASSERT_TRUE(run.GenerateSamplePoints(1, 1, 512, false));

  run.AssignIndex(3, 4);
  MhMMSOperation::SampleGrid grids[2];
  run.PutSampleToGrid(1.0 / 512, grids);
  std::size_t count = grids[1].size();
  for (const auto& [cell, samples] : grids[0]) {
    count += samples.size();
    for (const auto& [operation, a] : samples) {
      EXPECT_EQ(operation, 3);
      EXPECT_EQ(cell.get<1>(), std::floor(run.GetPointOfSample(a).y / 512));
      for (const auto& [unused, b] : samples) {
        EXPECT_TRUE(a == b || Dot(run.GetNormalOfSample(a), run.GetNormalOfSample(b)) <= 0.8001);
      }
    }
  }
  EXPECT_EQ(count, run.GetSampleNum());
  EXPECT_GT(count, 100U);
}

TEST(MobileCorrection, ReducesAPlantedDrift) {
  const Drive drive({40, -25, 30});
  MhMMSOperation run = drive.LoadSampled();
  const double before = RmsError(run, drive);
  for (int round = 0; round < 3; ++round) {
    run.InitializeTarget();
    PullSamplesOntoTheSides(run);
    run.CalcTransform(kAnyAngle, kAnyShift, false);
  }
  EXPECT_LT(RmsError(run, drive), before / 4);
}

TEST(MobileCorrection, WeighsEvidenceAgainstThePriorAndKeepsToItsBounds) {
  const Drive drive;
  const Triple wanted = {10, -20, 5};
  for (const auto& [maxShift, share] : {std::pair{kAnyShift, 0.8}, {18.0, 0.0}}) {
    MhMMSOperation run = drive.LoadSampled();
    const std::size_t lastSample = run.GetSampleNum() - 1;
    const Vec3 sampleBefore = run.GetPointOfSample(lastSample);
    AskEverySampleFor(run, wanted);
    run.CalcTransform(kAnyAngle, maxShift, true);
    // The targets have moved along, so a second round has nothing left to do.
    run.CalcTransform(kAnyAngle, maxShift, true);

    const Vec3 expected = share * wanted.ToVec3();
    for (std::size_t i = 0; i < drive.truth.size(); i += 997) {
      ASSERT_LT(Distance(run.GetPoint(i, true, true), drive.truth[i] + expected), 0.01) << i;
    }
    EXPECT_LT(Distance(run.GetPointOfSample(lastSample), sampleBefore + expected), 0.01);
  }
}

TEST(MobileCorrection, IsRefusedWhenOnlyTheFloorIsMeasured) {
  const Drive drive;
  MhMMSOperation run = drive.LoadSampled();
  run.InitializeTarget();
  for (std::size_t i = 0; i < run.GetSampleNum(); ++i) {
    if (run.GetNormalOfSample(i) == Triple{0, 0, 1}) run.UpdateTarget(i, {0, 0, 10}, {0, 0, 1}, true);
  }
  run.CalcTransform(kAnyAngle, kAnyShift, false);
  EXPECT_LT(RmsError(run, drive), 1e-3);
}

TEST(MobileCorrection, BringsReferencePointsToTheirGoals) {
  const Drive drive;
  const Vec3 goal{6, -4, 12};
  // One point is a pivot for the samples; several are fitted by themselves. The last set lies in the last section.
  const std::vector<std::size_t> cases[] = {{20000}, {20000, 20200, 20400}, {70000, 70200, 70400}};
  for (const std::vector<std::size_t>& indices : cases) {
    MhMMSOperation run = drive.LoadSampled();
    for (const std::size_t index : indices) run.AddRefPoint(WCoord3(drive.truth[index]), drive.times, false);
    run.InitializeTarget();
    for (std::size_t j = 0; j < indices.size(); ++j) {
      run.AddRefPointTarget(j, 500, 0, 0, 1, false);
      run.AddRefPointTarget(j, 4, -4, 12, 1, true);
      run.AddRefPointTarget(j, 8, -4, 12, 50, true);
      run.AddRefPointTarget(j, 500, 0, 0, 1, false);
    }
    run.CalcTransform(kAnyAngle, kAnyShift, false);

    for (std::size_t j = 0; j < indices.size(); ++j) {
      EXPECT_LT(Distance(run.GetPoint(indices[j], true, true), drive.truth[indices[j]] + goal), 0.1);
      EXPECT_LT(Distance(run.GetRefPoint(j), drive.truth[indices[j]] + goal), 0.1);
    }
    EXPECT_LT(Distance(run.GetPoint(0, true, true), drive.truth[0]), 1e-3) << "other sections stay";
  }
}

TEST(MobileCorrection, DoesNotPullAReferencePointOutOfTolerance) {
  const Drive drive;
  MhMMSOperation run = drive.LoadSampled();
  run.AddRefPoint(WCoord3(drive.truth[20000]), drive.times, false);
  AskEverySampleFor(run, {0, 0, 50});
  run.AddRefPointTarget(0, 0, 0, 0, 2, true);
  run.CalcTransform(kAnyAngle, kAnyShift, false);
  EXPECT_LT(Distance(run.GetRefPoint(0), drive.truth[20000]), 2);
  EXPECT_NEAR(run.GetPoint(0, true, true).z - drive.truth[0].z, 40, 0.01);
}

}  // namespace
