
#include "mh_points/MhwMergePrimitives.h"
#include "support/Environment.h"
#include "support/Near.h"

namespace {

using mhtest::IsNear;
using Merger = MhwMergePrimitives;
using Records = MhMultiPointCEx;
using Uuid = Records::PrimitiveUuid;

/// A scan that is described in the common frame, and stores what it sees in a frame of its own. Lengths are in mm.
class Scan : public Merger::PointCloud {
 public:
  explicit Scan(double turn = 0) : PointCloud(WMatrix4().RotateZ(turn).RotateX(turn).Translate({300 * turn, -200, 0})) {
    GetMatrix().Inverse(m_toOwn);
  }

  /// A wall in the plane y = `y` that faces -y.
  void AddWall(double x0, double x1, double z0, double z1, double y = 0) {
    const std::vector<Vec3> corners = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    std::vector<double> hull;
    for (const Vec3& corner : corners) {
      const Vec3 own = m_toOwn.TransformPoint(corner);
      hull.insert(hull.end(), {own.x, own.y, own.z});
    }
    m_planes.emplace_back(hull.data(), m_toOwn.TransformVector({0, -1, 0}).data(), AddPoints(corners), hull,
                          std::vector<double>());
  }

  Uuid AddFitting(const Vec3& point) { return m_fittings.emplace_back(AddPoints({point})).GetUuid(); }

  void AddPipe(const Vec3& start, const Vec3& end, const Uuid& atStart = {}, const Uuid& atEnd = {},
               double radius = 50) {
    const double radii[2] = {radius, radius};
    auto& cylinder = m_cylinders.emplace_back(m_toOwn.TransformPoint(start).data(),
                                              m_toOwn.TransformVector(end - start).data(), radii, AddPoints({start}));
    cylinder.SetPrevUuid(atStart, false);
    cylinder.SetNextUuid(atEnd, false);
  }

  unsigned char layer = 0;  ///< Of what is added next.
  bool isReadable = true;
  int passesBegun = 0;
  int passesEnded = 0;

 private:
  std::vector<std::size_t> AddPoints(const std::vector<Vec3>& points) {
    std::vector<std::size_t> indices;
    for (const Vec3& point : points) {
      indices.push_back(m_points.size());
      m_points.emplace_back(m_toOwn.TransformPoint(point), layer);
    }
    return indices;
  }

  int GetPlaneNum() override { return static_cast<int>(m_planes.size()); }
  Records::PrimitivePlane GetPlane(int index) override { return m_planes[index]; }
  int GetCylinderNum() override { return static_cast<int>(m_cylinders.size()); }
  Records::PrimitiveCylinder GetCylinder(int index) override { return m_cylinders[index]; }
  int GetConnectPartNum() override { return static_cast<int>(m_fittings.size()); }
  Records::PrimitiveConnectPart GetConnectPart(int index) override { return m_fittings[index]; }
  bool GetPoint(std::size_t index, float point[3]) override {
    m_points[index].first.CopyTo(point);
    return isReadable;
  }
  bool GetLayer(std::size_t index, unsigned char* pointLayer) override {
    *pointLayer = m_points[index].second;
    return true;
  }
  void BeginUse() override { ++passesBegun; }
  void EndUse() override { ++passesEnded; }

  WMatrix4 m_toOwn;
  std::vector<std::pair<Vec3, unsigned char>> m_points;
  std::vector<Records::PrimitivePlane> m_planes;
  std::vector<Records::PrimitiveCylinder> m_cylinders;
  std::vector<Records::PrimitiveConnectPart> m_fittings;
};

struct Merge : testing::Test {
  Merger Prepare(bool rectanglePlanes = false, bool angledLinking = false) {
    Merger merger(5, rectanglePlanes, angledLinking);
    merger.AddPointCloud(&first);
    merger.AddPointCloud(&second);
    return merger;
  }
  Merger Run(bool rectanglePlanes = false, bool angledLinking = false) {
    Merger merger = Prepare(rectanglePlanes, angledLinking);
    EXPECT_EQ(merger.DoMergePrimitives(), Merger::kMerged);
    return merger;
  }

  Scan first{0.4};
  Scan second{-2.0};
};

void ExpectSegment(const Merger::PipeInfo2& segment, const Vec3& start, const Vec3& end, int previous, int next) {
  EXPECT_TRUE(IsNear(segment.PointAt(segment.start), start, 0.01));
  EXPECT_TRUE(IsNear(segment.PointAt(segment.end), end, 0.01));
  EXPECT_EQ(segment.prevConnectPart, previous);
  EXPECT_EQ(segment.nextConnectPart, next);
}

double AreaOf(const mhns::PlaneRecord& plane) {
  const auto& corners = plane.outline;
  double sum = 0;
  for (std::size_t i = 2; i < corners.size(); ++i) {
    sum += Dot(Cross(corners[i - 1] - corners[0], corners[i] - corners[0]), plane.normal);
  }
  return sum / 2;
}

TEST_F(Merge, TwoScansOfOneWallAndOnePipeGiveOnePlaneAndOnePipe) {
  first.AddWall(0, 2000, 0, 1000, -2);
  first.AddPipe({0, -300, 0}, {600, -300, 0});
  second.AddWall(1000, 3000, 100, 1100, 2);
  second.AddPipe({1000, -300, 0}, {400, -300, 0});

  for (const bool rectanglePlanes : {false, true}) {
    Merger merger = Run(rectanglePlanes);
    ASSERT_EQ(merger.GetResultPlane().size(), 1u);
    const mhns::PlaneRecord& wall = merger.GetResultPlane().front();
    EXPECT_TRUE(IsNear(wall.normal, {0, -1, 0}, 1e-6));
    EXPECT_NEAR(AreaOf(wall), rectanglePlanes ? 3.3e6 : 3.2e6, 10);
    for (const mhns::Float3& corner : wall.outline) EXPECT_NEAR(corner[1], 0, 0.01);

    ASSERT_EQ(merger.GetResultPipeInfo2().size(), 1u);
    ExpectSegment(merger.GetResultPipeInfo2()[0], {1000, -300, 0}, {0, -300, 0}, -1, -1);
    EXPECT_FLOAT_EQ(merger.GetResultPipeInfo2()[0].radius, 50);
  }

  second.AddWall(0, 2000, 0, 1000, 100);
  EXPECT_EQ(Run().GetResultPlane().size(), 2u) << "a parallel wall stays apart";
}

TEST_F(Merge, AnElbowSeenTwiceIsOneJoint) {
  for (Scan* scan : {&first, &second}) {
    const Uuid elbow = scan->AddFitting({-20, 20, 40});
    scan->AddPipe({-1000, 0, 0}, {-80, 0, 0}, {}, elbow);
    scan->AddPipe({0, 80, 0}, {0, 1000, 0}, elbow);
  }
  Merger merger = Run();
  ASSERT_EQ(merger.GetResultConnectPartMap().size(), 1u);
  const auto& [id, joint] = *merger.GetResultConnectPartMap().begin();
  EXPECT_EQ(joint.points.size(), 2u);
  EXPECT_EQ(joint.pipeEnds.size(), 2u);
  ASSERT_EQ(merger.GetResultPipeInfo2().size(), 2u);
  ExpectSegment(merger.GetResultPipeInfo2()[0], {-1000, 0, 0}, {-80, 0, 0}, -1, id);
  ExpectSegment(merger.GetResultPipeInfo2()[1], {0, 80, 0}, {0, 1000, 0}, id, -1);
}

TEST_F(Merge, TeesCutThePipeThatAnotherScanSawWhole) {
  second.AddPipe({0, 0, 0}, {3000, 0, 0});
  for (const double x : {2000.0, 1000.0}) {
    const Uuid tee = first.AddFitting({x, 10, 30});
    first.AddPipe({x - 500, 0, 0}, {x - 60, 0, 0}, {}, tee);
    first.AddPipe({x, 60, 0}, {x, 900, 0}, tee, {}, 30);
  }
  Merger merger = Run();
  const auto& segments = merger.GetResultPipeInfo2();
  ASSERT_EQ(segments.size(), 5u);
  ExpectSegment(segments[0], {2000, 60, 0}, {2000, 900, 0}, 0, -1);
  ExpectSegment(segments[2], {0, 0, 0}, {985, 0, 0}, -1, 1);
  ExpectSegment(segments[3], {1015, 0, 0}, {1985, 0, 0}, 1, 0);
  ExpectSegment(segments[4], {2015, 0, 0}, {3000, 0, 0}, 0, -1);
}

TEST_F(Merge, AShortOverhangPastAShallowBendBelongsToTheBend) {
  const Uuid bend = first.AddFitting({0, 0, 50});
  first.AddPipe({-1000, 0, 0}, {-100, 0, 0}, {}, bend);
  first.AddPipe({80, 60, 0}, {800, 600, 0}, bend);
  second.AddPipe({-900, 0, 0}, {280, 0, 0});

  Merger merger = Run();
  ASSERT_EQ(merger.GetResultPipeInfo2().size(), 2u);
  ExpectSegment(merger.GetResultPipeInfo2()[1], {-1000, 0, 0}, {280, 0, 0}, -1, 0);
}

TEST_F(Merge, ASpurThatMeetsNoPipeOfItsJointIsDropped) {
  const Uuid joint = first.AddFitting({0, 0, 0});
  first.AddPipe({-1000, 0, 0}, {-80, 0, 0}, {}, joint);
  first.AddPipe({0, 80, 0}, {0, 1000, 0}, joint);
  first.AddPipe({60, 0, 60}, {200, 0, 200}, joint);
  EXPECT_EQ(Run().GetResultPipeInfo2().size(), 3u) << "a true branch";
  first.AddPipe({60, -60, -80}, {60, -60, -300}, joint);
  EXPECT_EQ(Run().GetResultPipeInfo2().size(), 3u);
}

TEST(MergeLinking, JoinsFreeEndsThatBelongTogether) {
  using Flag = bool Merger::ConnectPartInfo::*;
  constexpr Flag kGap = &Merger::ConnectPartInfo::gapJoint;
  constexpr Flag kAngled = &Merger::ConnectPartInfo::angledJoint;
  const struct {
    const char* name;
    Vec3 start, end;
    double radius;
    Flag plain, angled;
  } cases[] = {{"gap of 3 radii", {150, 0, 0}, {1000, 0, 0}, 50, kGap, kGap},
               {"gap of 12 radii, reversed", {2000, 0, 0}, {600, 0, 0}, 50, nullptr, kGap},
               {"right angle", {100, 100, 20}, {100, 1000, 20}, 50, nullptr, kAngled},
               {"passing above", {100, 100, 45}, {100, 1000, 45}, 50, nullptr, nullptr},
               {"crossing its middle", {100, -900, 0}, {100, 900, 0}, 50, nullptr, nullptr},
               {"20 degrees", {194, 34, 0}, {1040, 342, 0}, 50, nullptr, nullptr},
               {"offset", {150, 30, 0}, {1000, 30, 0}, 50, nullptr, nullptr},
               {"thicker", {150, 0, 0}, {1000, 0, 0}, 61, nullptr, nullptr}};
  for (const auto& expected : cases) {
    for (const bool angledLinking : {false, true}) {
      SCOPED_TRACE(expected.name);
      Scan scan(1.0);
      scan.AddPipe({-1000, 0, 0}, {0, 0, 0});
      scan.AddPipe(expected.start, expected.end, {}, {}, expected.radius);
      Merger merger(5, false, angledLinking);
      merger.AddPointCloud(&scan);
      ASSERT_EQ(merger.DoMergePrimitives(), Merger::kMerged);

      const Flag flag = angledLinking ? expected.angled : expected.plain;
      ASSERT_EQ(merger.GetResultConnectPartMap().size(), flag ? 1u : 0u);
      if (!flag) continue;
      const auto& segments = merger.GetResultPipeInfo2();
      EXPECT_TRUE(merger.GetResultConnectPartMap().at(0).*flag);
      EXPECT_EQ(segments[0].nextConnectPart, 0);
      EXPECT_EQ(expected.start.x < 1000 ? segments[1].prevConnectPart : segments[1].nextConnectPart, 0);
    }
  }
}

TEST_F(Merge, HiddenLayersDropPlanesAndPipes) {
  for (const unsigned char layer : {0, 1}) {
    first.layer = layer;
    first.AddWall(0, 1000, 0, 1000, 500 * layer);
    first.AddPipe({0, 500.0 * layer, 0}, {1000, 500.0 * layer, 0});
  }
  const unsigned char visible[2] = {0, 1};
  Merger merger = Prepare();
  merger.SetLayerVisibleArray(visible);
  ASSERT_EQ(merger.DoMergePrimitives(), Merger::kMerged);
  ASSERT_EQ(merger.GetResultPlane().size(), 1u);
  EXPECT_NEAR(merger.GetResultPlane()[0].outline[0][1], 500, 0.01);
  ASSERT_EQ(merger.GetResultPipeInfo2().size(), 1u);
  EXPECT_NEAR(merger.GetResultPipeInfo2()[0].origin[1], 500, 0.01);
}

TEST_F(Merge, StopsBetweenScansWhenCancelled) {
  struct CancelSecond : Merger::Progress {
    using Progress::Progress;
    void OnProgress(long position) override { positions.push_back(position); }
    bool IsCancelled() override { return positions.size() == 2; }
    std::vector<long> positions;
  } progress(100, 500);

  Merger merger = Prepare();
  merger.SetProgress(&progress);
  EXPECT_EQ(merger.DoMergePrimitives(), Merger::kCancelled);
  EXPECT_EQ(progress.positions, (std::vector<long>{100, 200}));
  EXPECT_EQ(first.passesEnded, 1);
  EXPECT_EQ(second.passesBegun, 0);
}

TEST_F(Merge, AnUnreadablePointEndsTheMergeAndThePass) {
  first.AddWall(0, 1000, 0, 1000);
  second.AddWall(0, 1000, 0, 1000, 900);
  second.AddFitting({0, 0, 0});
  second.isReadable = false;

  Merger fromPoints = Prepare(true);
  EXPECT_EQ(fromPoints.DoMergePrimitives(), Merger::kUnreadablePlanePoint);
  EXPECT_EQ(fromPoints.GetResultPlane().size(), 1u);
  EXPECT_EQ(Prepare(false).DoMergePrimitives(), Merger::kUnreadableJointPoint);
  EXPECT_EQ(second.passesEnded, 3);

  const mhtest::CapturedLog log;
  second.isReadable = true;
  EXPECT_TRUE(Run().GetResultConnectPartMap().empty()) << "no cylinder names the fitting";
  EXPECT_TRUE(log.Contains("mh_points/MhwMergePrimitives(30): MH_ASSERT"));
}

}  // namespace
