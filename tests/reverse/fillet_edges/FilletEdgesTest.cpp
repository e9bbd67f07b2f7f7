#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Project.h"
#include "nurbs/Surface.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/RvResultLog.h"
#include "reverse/features/TraceFixtures.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeList = std::vector<MhwFillet::EdgeIDPair>;

constexpr double kSize = 40.0;
constexpr double kRadius = 5.0;

/// The fillets and blends of a mesh, as the feature lines leave them, in a model with a current body.
class FilletNetwork : public BrepTest {
 protected:
  explicit FilletNetwork(const ProfileStrip& strip, double startX) : m_stage(strip, startX) {
    m_stage.data.CalcAverageEdgeLength();
  }

  void TraceFillets() {
    ASSERT_TRUE(m_stage.RunWhole());
    RvMakeFeature::MakeFillet(m_stage.data, m_stage.mesh);
    RvMakeFeature::SetFilletVertexBlendFlagToSection(m_stage.data);
    RvMakeFeature::MakeSharedRCurveFilletPairInfo(m_stage.data);
    m_stage.GiveSectionsControlPoints();
  }

  /// Rim edges of every fillet, the border edges, then front edges of every fillet, in the order of the driver.
  void BuildNetwork() {
    MhwReverseData& data = m_stage.data;
    for (auto& [id, blend] : data.ModifyVertexBlendMap()) EXPECT_TRUE(blend.SetConnectedFilletInOrder(data)) << id;
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), data)) << fillet.GetID();
    }
    EXPECT_TRUE(
        MhwReverseData::BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), data.ModifyBorderEdgeArray(), data));
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), data)) << fillet.GetID();
    }
  }

  /// The blends' edges and pieces of mesh, then the model's fillet faces and blend fillings.
  void MakeFaces(RvResultLog& log) {
    MhwReverseData& data = m_stage.data;
    for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
      EXPECT_TRUE(blend.CreateBoundaryEdgeInfo(m_tolerances.data(), data));
    }
    MhwNearestPointFinder finder;
    finder.SetTarget(&m_stage.container);
    std::vector<long> errors;
    ASSERT_EQ(MhwReverseUtil::CollectVertexBlendTriangle(m_tolerances.data(), &m_stage.container, data, finder, errors),
              0);
    const MhwReverseInternalSettings settings = MhwReverseInternalSettings::GetInitialValue();
    EXPECT_TRUE(data.CreateZarFilletFaceAll(m_tolerances.data(), m_body, settings, 0, 50, &log));
    EXPECT_TRUE(data.ModifyZarVertexBlendFaceAll(m_tolerances.data(), settings, 50, 100, &log));
  }

  long StartOf(const EdgeList& list) const { return MhwReverseUtil::GetBVInBESeq(m_stage.data, 0, list); }
  long EndOf(const EdgeList& list) const { return MhwReverseUtil::GetBVInBESeq(m_stage.data, list.size(), list); }

  /// Every list runs corner to corner: rims from terminal 0 to terminal 1, fronts from side 0 to side 1, each edge
  /// starting where the one before it ends.
  void ExpectChainedCornerToCorner(const MhwFillet& fillet) const {
    const MhwReverseData& data = m_stage.data;
    for (long index = 0; index < 2; ++index) {
      for (const EdgeList* list :
           {&fillet.GetRTerminalEdgeIDPairArray(index), &fillet.GetFTerminalEdgeIDPairArray(index)}) {
        ASSERT_FALSE(list->empty()) << fillet.GetID();
        for (std::size_t k = 0; k < list->size(); ++k) {
          EXPECT_GE(MhwReverseUtil::GetBVInBESeq(data, k, *list), 0);
          if (k > 0) {
            const auto [previous, forward] = (*list)[k - 1];
            EXPECT_EQ(data.GetBoundaryEdge(static_cast<int>(previous)).GetConnectedBoundaryVertexID(forward ? 1 : 0),
                      MhwReverseUtil::GetBVInBESeq(data, k, *list));
          }
        }
      }
    }
    const EdgeList &rim0 = fillet.GetRTerminalEdgeIDPairArray(0), &rim1 = fillet.GetRTerminalEdgeIDPairArray(1);
    const EdgeList &front0 = fillet.GetFTerminalEdgeIDPairArray(0), &front1 = fillet.GetFTerminalEdgeIDPairArray(1);
    EXPECT_EQ(StartOf(front0), StartOf(rim0)) << fillet.GetID();
    EXPECT_EQ(EndOf(front0), StartOf(rim1)) << fillet.GetID();
    EXPECT_EQ(StartOf(front1), EndOf(rim0)) << fillet.GetID();
    EXPECT_EQ(EndOf(front1), EndOf(rim1)) << fillet.GetID();
    for (int terminal = 0; terminal < 2; ++terminal) {
      for (int side = 0; side < 2; ++side) {
        const long corner = terminal == 0 ? StartOf(side == 0 ? rim0 : rim1) : EndOf(side == 0 ? rim0 : rim1);
        EXPECT_EQ(fillet.GetConnectPoint(terminal, side).GetBoundaryVertexID(), corner);
        EXPECT_NE(data.GetBoundaryVertex(static_cast<int>(corner)).GetZarVertex(), nullptr);
      }
    }
  }

  /// Each edge of the list has one kernel edge whose ends are the kernel vertices of its boundary vertices.
  void ExpectKernelEdgesOnVertices(const EdgeList& list) const {
    const MhwReverseData& data = m_stage.data;
    for (const auto& [id, forward] : list) {
      const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
      ASSERT_EQ(edge.GetZarEdgeArray().size(), 1u) << id;
      EXPECT_EQ(edge.GetZarStartVertex(),
                data.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(0))).GetZarVertex());
      EXPECT_EQ(edge.GetZarEndVertex(),
                data.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(1))).GetZarVertex());
    }
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  TraceStage m_stage;
};

class RoundedBox : public FilletNetwork {
 protected:
  RoundedBox() : FilletNetwork(MakeRoundedBox(kSize, kRadius, 80), -1.0) {}
};

/// The distance of a point, relative to the box centre, from the nearest of the segments along which the rounds of
/// the box's edges meet its flat faces.
double DistanceToRim(const Vec3& point) {
  const double inner = kSize / 2 - kRadius;
  double nearest = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const double beyond = std::max(0.0, std::abs(point[axis]) - inner);
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (const double a : {-1.0, 1.0}) {
      for (const double b : {-1.0, 1.0}) {
        nearest = std::min(nearest, std::hypot(point[u] - a * (inner + kRadius), point[v] - b * inner, beyond));
        nearest = std::min(nearest, std::hypot(point[u] - a * inner, point[v] - b * (inner + kRadius), beyond));
      }
    }
  }
  return nearest;
}

/// How far a point, relative to the box centre, lies off the rounds: the cylinders of radius kRadius about the
/// edges of the inner box and the spheres about its corners.
double DistanceOffRound(const Vec3& point, double radius = kRadius) {
  const double inner = kSize / 2 - radius;
  double nearest = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const double beyond = std::max(0.0, std::abs(point[axis]) - inner);
    for (const double a : {-1.0, 1.0}) {
      for (const double b : {-1.0, 1.0}) {
        nearest = std::min(nearest, std::abs(std::hypot(point[u] - a * inner, point[v] - b * inner, beyond) - radius));
      }
    }
  }
  return nearest;
}

TEST_F(RoundedBox, EachFilletGetsTwoRimAndTwoFrontListsChainedCornerToCorner) {
  TraceFillets();
  const MhwReverseData& data = m_stage.data;
  ASSERT_EQ(data.GetFilletArray().size(), 12u);
  BuildNetwork();
  EXPECT_NETWORK_SOUND(data);

  const Vec3 centre{0, 0, 0};
  double rimWorst = 0.0, frontWorst = 0.0, rimSum = 0.0, curveWorst = 0.0;
  int rimCount = 0;
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    ExpectChainedCornerToCorner(fillet);
    for (long index = 0; index < 2; ++index) {
      ExpectKernelEdgesOnVertices(fillet.GetRTerminalEdgeIDPairArray(index));
      ExpectKernelEdgesOnVertices(fillet.GetFTerminalEdgeIDPairArray(index));
      for (const auto& [id, forward] : fillet.GetRTerminalEdgeIDPairArray(index)) {
        const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
        for (const MhwPolygonPoint& point : edge.GetPolyline()) {
          rimWorst = std::max(rimWorst, DistanceToRim(point.point() - centre));
          rimSum += DistanceToRim(point.point() - centre);
          ++rimCount;
        }
        _nw_curv* curve = nullptr;
        ASSERT_EQ(yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve), 0);
        for (const MhwPolygonPoint& point : edge.GetPolyline()) {
          curveWorst = std::max(curveWorst, nurbs::Project(*curve, point.point()).distance);
        }
      }
      for (const auto& [id, forward] : fillet.GetFTerminalEdgeIDPairArray(index)) {
        for (const MhwPolygonPoint& point : data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline()) {
          frontWorst = std::max(frontWorst, DistanceOffRound(point.point() - centre));
        }
      }
    }
  }
  // The rims run along the tangent lines, drifting onto the round only where the trace does near the corners; their
  // curves follow their polylines, and the fronts stay on the round.
  std::printf("rim: worst %.3f mean %.3f off its curve %.3f; front off the round %.4f\n", rimWorst, rimSum / rimCount,
              curveWorst, frontWorst);
  EXPECT_LT(rimSum / rimCount, 0.3);
  EXPECT_LT(rimWorst, 1.5);
  EXPECT_LT(curveWorst, 0.15);
  EXPECT_LT(frontWorst, 0.05);
}

TEST_F(RoundedBox, EachFilletGetsOneFaceOnItsRoundWithinItsBoundaryEdges) {
  TraceFillets();
  BuildNetwork();
  MhwReverseData& data = m_stage.data;
  const MhwReverseInternalSettings settings = MhwReverseInternalSettings::GetInitialValue();
  double worst = 0.0;
  for (MhwFillet& fillet : data.ModifyFilletArray()) {
    ASSERT_TRUE(fillet.CreateZarFilletFace(m_tolerances.data(), settings, data, m_body, {})) << fillet.GetID();
    ASSERT_EQ(fillet.GetZarFaceArray().size(), 1u) << fillet.GetID();
    EXPECT_EQ(fillet.GetFailedFaceCount(), 0u);
    _YX_FACE* face = fillet.GetZarFaceArray().front();
    _YX_LOOP* loop = nullptr;
    ASSERT_EQ(yx_GetFaceFirstLoop(face, &loop), 0);
    EXPECT_TRUE(IsClosedChain(loop)) << fillet.GetID();
    _nf_surf* surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
    for (int i = 1; i < 10; ++i) {
      for (int j = 1; j < 10; ++j) worst = std::max(worst, DistanceOffRound(surface->PointAt({i / 10.0, j / 10.0})));
    }
    // A face is made once.
    EXPECT_FALSE(fillet.CreateZarFilletFace(m_tolerances.data(), settings, data, m_body, {}));
  }
  std::printf("fillet surfaces off the round: %.4f\n", worst);
  EXPECT_LT(worst, 0.02 * kRadius);
}

TEST_F(RoundedBox, TheModelMakesAFaceForEveryFilletAndFillsEveryBlend) {
  TraceFillets();
  BuildNetwork();
  MhwReverseData& data = m_stage.data;
  RvResultLog log;
  MakeFaces(log);

  std::int32_t completed = 0, incompleted = 0, failed = 0, okFaces = 0, ngFaces = 0;
  log.GetResult(RvResultLog::Fillet, &completed, &incompleted, &failed, &okFaces, &ngFaces);
  EXPECT_EQ((std::array<std::int32_t, 4>{completed, failed, okFaces, ngFaces}),
            (std::array<std::int32_t, 4>{12, 0, 12, 0}));
  for (const MhwFillet& fillet : data.GetFilletArray()) EXPECT_EQ(fillet.GetZarFaceArray().size(), 1u);
  log.GetResult(RvResultLog::VertexBlend, &completed, &incompleted, &failed, &okFaces, &ngFaces);
  EXPECT_EQ(completed, 8);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ngFaces, 0);
  for (const auto& [id, blend] : data.GetVertexBlendMap()) {
    EXPECT_FALSE(blend.GetZarFaceArray().empty()) << id;
    EXPECT_EQ(blend.GetFailedFaceCount(), 0u) << id;
  }
  // At each end, the fillet's face meets a face of the blend there along a common edge.
  int joined = 0, ends = 0;
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    const std::vector<_YX_EDGE*> own = List(yx_CollectAllEdgeInFace, fillet.GetZarFaceArray().front());
    for (int terminal = 0; terminal < 2; ++terminal) {
      ++ends;
      const MhwVertexBlend& blend = data.GetVertexBlendMap().at(fillet.GetConnectedVertexBlendID(terminal));
      bool meets = false;
      for (_YX_FACE* face : blend.GetZarFaceArray()) {
        for (_YX_EDGE* edge : List(yx_CollectAllEdgeInFace, face)) meets |= std::ranges::find(own, edge) != own.end();
      }
      joined += meets ? 1 : 0;
    }
  }
  std::printf("blend faces: %d; fillet ends that meet their blend's faces: %d of %d\n", okFaces, joined, ends);
  EXPECT_EQ(joined, ends);
}

/// Rounded at R 8, with mesh edges of about 0.5.
class RoundedBoxR8 : public FilletNetwork {
 protected:
  RoundedBoxR8() : FilletNetwork(MakeRoundedBox(kSize, kLargeRadius, 80), -1.0) {}

  static constexpr double kLargeRadius = 8.0;
};

TEST_F(RoundedBoxR8, EveryFilletGetsAFaceOnItsRoundAndEveryBlendIsFilled) {
  TraceFillets();
  BuildNetwork();
  RvResultLog log;
  MakeFaces(log);
  const MhwReverseData& data = m_stage.data;
  EXPECT_EQ(data.GetFilletArray().size(), 12u);
  double worst = 0.0;
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    ASSERT_EQ(fillet.GetZarFaceArray().size(), 1u) << fillet.GetID();
    _nf_surf* surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(fillet.GetZarFaceArray().front(), &surface), 0);
    for (int i = 1; i < 10; ++i) {
      for (int j = 1; j < 10; ++j) {
        worst = std::max(worst, DistanceOffRound(surface->PointAt({i / 10.0, j / 10.0}), kLargeRadius));
      }
    }
  }
  for (const auto& [id, blend] : data.GetVertexBlendMap()) EXPECT_FALSE(blend.GetZarFaceArray().empty()) << id;
  std::printf("R 8: %zu blends; fillet surfaces off the round by %.4f, %.2f %% of the radius\n",
              data.GetVertexBlendMap().size(), worst, 100 * worst / kLargeRadius);
  // The sections' cubics lie inside the true arcs; the surfaces keep within 2.5 % of the radius inside their borders.
  EXPECT_LT(worst, 0.025 * kLargeRadius);
}

class RoundedStrip : public FilletNetwork {
 protected:
  RoundedStrip() : FilletNetwork(MakeRoundedEdge(kRadius, kStripLength, 10.0, 0.5, false), kStripLength / 2) {}

  static constexpr double kStripLength = 60.0;
};

TEST_F(RoundedStrip, EndsOnTheOpenBorderTakeTheBorderEdgesCornerToCornerAndTheFilletGetsAFace) {
  MhwReverseData& data = m_stage.data;
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(data, m_stage.mesh, false, {40.0, 0.5}));
  TraceFillets();
  ASSERT_EQ(data.GetFilletArray().size(), 1u);
  BuildNetwork();
  EXPECT_NETWORK_SOUND(data);

  MhwFillet& fillet = data.ModifyFilletArray().front();
  ExpectChainedCornerToCorner(fillet);
  // Both ends are the strip's open ends, x = 0 and x = 60, along border edges.
  for (long terminal = 0; terminal < 2; ++terminal) {
    double across = std::numeric_limits<double>::infinity();
    for (const auto& [id, forward] : fillet.GetFTerminalEdgeIDPairArray(terminal)) {
      const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(id));
      EXPECT_EQ(edge.GetType(), BoundaryEdge::Border) << terminal;
      EXPECT_TRUE(edge.GetRegionType(0) == MhwReverseDataDef::RegionType_Fillet ||
                  edge.GetRegionType(1) == MhwReverseDataDef::RegionType_Fillet);
      for (const MhwPolygonPoint& point : edge.GetPolyline()) {
        across = std::min(across, std::abs(point.point().x - (terminal == 0 ? 0.0 : kStripLength)));
        EXPECT_LT(std::min(std::abs(point.point().x), std::abs(point.point().x - kStripLength)), 1e-6);
      }
    }
    EXPECT_LT(across, 1e-6);
  }
  // The rims run the whole length of the strip.
  for (long side = 0; side < 2; ++side) {
    double length = 0.0;
    for (const auto& [id, forward] : fillet.GetRTerminalEdgeIDPairArray(side)) {
      length += data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline().length();
    }
    EXPECT_NEAR(length, kStripLength, 1.0) << side;
  }

  const MhwReverseInternalSettings settings = MhwReverseInternalSettings::GetInitialValue();
  ASSERT_TRUE(fillet.CreateZarFilletFace(m_tolerances.data(), settings, data, m_body, {}));
  ASSERT_EQ(fillet.GetZarFaceArray().size(), 1u);
  _YX_LOOP* loop = nullptr;
  ASSERT_EQ(yx_GetFaceFirstLoop(fillet.GetZarFaceArray().front(), &loop), 0);
  EXPECT_TRUE(IsClosedChain(loop));
}

using FakeFillet = BrepTest;

TEST_F(FakeFillet, SewsTheFacesBesideItTogether) {
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData data(mesh, false);
  // The faces on either side of a fillet too narrow for a face: 0.05 apart, the right one's rim cut in two.
  const Sides left = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const Sides right = NewPolygon({{10.05, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10.05, 10, 0}, {10.05, 4, 0}});
  _YX_FACE* leftFace = NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {left});
  NewFace(PlaneThrough({15, 5, 0}, {1, 0, 0}, {0, 1, 0}), {right});
  const auto rimOf = [&](std::vector<_YX_EDGE*> edges) {
    EdgeList rim;
    for (_YX_EDGE* edge : edges) {
      const long id = data.CreateBoundaryEdge(BoundaryEdge::Rterminal);
      data.ModifyBoundaryEdge(static_cast<int>(id)).SetZarOneEdge(ZarEdgeDir(edge, YX_DIR_FORWARD));
      rim.emplace_back(id, true);
    }
    return rim;
  };
  MhwFillet fillet;
  fillet.AddSectionIDInTrace(0);
  fillet.SetRTerminalEdgeIDPairArray(0, rimOf({left[1].edge}));
  fillet.SetRTerminalEdgeIDPairArray(1, rimOf({right[4].edge, right[3].edge}));

  // A fillet of two sections gets a face instead, and is refused.
  MhwFillet wide = fillet;
  wide.AddSectionIDInTrace(1);
  EXPECT_FALSE(wide.StitchFakeFillet(data));
  EXPECT_EQ(List(yx_GetEdgeAllFace, left[1].edge).size(), 1u);

  ASSERT_TRUE(fillet.StitchFakeFillet(data));
  const std::vector<_YX_EDGE*> rim = List(yx_GetLoopAllEdge, Get(yx_GetFaceFirstLoop, leftFace));
  std::size_t between = 0;
  for (_YX_EDGE* edge : rim) between += List(yx_GetEdgeAllFace, edge).size() == 2 ? 1 : 0;
  // The left face's side was split at the cut and both halves now bound both faces; its loop stays closed.
  EXPECT_EQ(rim.size(), 5u);
  EXPECT_EQ(between, 2u);
  EXPECT_TRUE(IsClosedChain(Get(yx_GetFaceFirstLoop, leftFace)));
}

TEST_F(RoundedStrip, ADebugRunWritesTheEdgesOfEachFilletAndDumpsTheModelAroundItsFaces) {
  MhwReverseData& data = m_stage.data;
  ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(data, m_stage.mesh, false, {40.0, 0.5}));
  TraceFillets();
  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  const mhns::ScopeExit noMoreDebug([] { mhns::DebugFileOpen::SetDebugLogDir(""); });
  BuildNetwork();
  RvResultLog log;
  EXPECT_TRUE(data.CreateZarFilletFaceAll(m_tolerances.data(), m_body, MhwReverseInternalSettings::GetInitialValue(), 0,
                                          100, &log));

  const std::string rims = ReadFile(folder / "FilletInfoR.txt");
  EXPECT_EQ(rims.find("FilletID: 0\n"), 0u);
  EXPECT_NE(rims.find("    For TryInSection : 1\n        bIsStartOnBoundary      : T\n"), std::string::npos);
  const std::string fronts = ReadFile(folder / "FilletInfoF.txt");
  EXPECT_NE(fronts.find("    FTerminalEdgeID[1][0]   : "), std::string::npos);
  EXPECT_NE(fronts.find("        From Trace?     : T\n"), std::string::npos);
  std::int32_t completed = 0;
  log.GetResult(RvResultLog::Fillet, &completed, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(completed, 1);
  // The model before and after the fillet faces, under the number of the call.
  std::size_t dumps = 0;
  for (const char* stage : {"before", "after"}) {
    for (long call = 1; call < 100; ++call) {
      dumps += ReadFile(folder / mhns::Format("CreateZarFilletFaceAll_%s%ld.wnf", stage, call)).empty() ? 0 : 1;
    }
  }
  EXPECT_EQ(dumps, 2u);
}

/// Straight fillets on a flat grid 20 by 10, their sections a unit apart across x, in a model with a current body.
class FlatFillets : public BrepTest {
 protected:
  FlatFillets() : m_container(MeshOf(Grid(20, 10))), m_mesh(m_container), m_data(m_mesh, false) {
    m_data.CalcAverageEdgeLength();
    m_data.SetTraceStep(1.0);
  }

  /// A fillet of `count` sections at x = xAt(i), its sides' rims at the given y, with the model's number of control
  /// points across each section.
  void AddFillet(long id, double (*xAt)(int), std::array<double, 2> rims, int count = 21) {
    MhwReverseData::Trace trace;
    trace.SetID(id);
    const Vec3 normal{1, 0, 0};
    for (int i = 0; i < count; ++i) {
      MhwReverseData::Section section;
      const Vec3 centre{xAt(i), (rims[0] + rims[1]) / 2, 0};
      section.SetCenter(centre.data());
      section.SetPlaneNormal(normal.data());
      section.SetRadius(1.0);
      section.SetCenterTri(TriangleAt(centre));
      for (int side = 0; side < 2; ++side) {
        const Vec3 rim{centre.x, rims[side], 0};
        auto& passed = section.ModifyPassedPoints(side);
        passed.SetTerminalPoint(rim.data());
        passed.SetTerminalTriangle(TriangleAt(rim));
      }
      const int points = m_data.GetSectionControlPoint();
      for (int k = 0; k < points; ++k) {
        section.AddControlPoint({centre.x, rims[0] + (rims[1] - rims[0]) * k / (points - 1), 0});
      }
      trace.AddSectionForward(section);
    }
    m_data.ModifyTraceArray().push_back(trace);
    MhwFillet fillet;
    fillet.SetID(id);
    fillet.SetTraceID(id);
    const long noBlends[2] = {-1, -1};
    fillet.SetConnectedVertexBlendID(noBlends);
    for (long i = 0; i < count; ++i) fillet.AddSectionIDInTrace(i);
    m_data.ModifyFilletArray().push_back(fillet);
  }

  long TriangleAt(const Vec3& point) const {
    MhwPolygonPoint nearest;
    EXPECT_TRUE(m_data.GetNearestPointFinder().FindNearestPoint(1e-6, point, nearest, nullptr));
    int triangle = -1;
    EXPECT_EQ(nearest.GetRelatedTriangle(&triangle), 0);
    return triangle;
  }

  MhwPolygonPoint PointAt(const Vec3& point) const {
    MhwPolygonPoint nearest;
    EXPECT_TRUE(m_data.GetNearestPointFinder().FindNearestPoint(1e-6, point, nearest, nullptr));
    return nearest;
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_data;
};

/// Two fillets whose rims meet along y = 3 over sections 5 to 15: side 0 of the first, which runs along +x, and side
/// 0 of the second, which runs back along -x.
class SharedRim : public FlatFillets {
 protected:
  SharedRim() {
    AddFillet(0, [](int i) { return static_cast<double>(i); }, {3.0, 1.0});
    AddFillet(1, [](int i) { return 20.0 - i; }, {3.0, 5.0});
    const long ranges[2] = {5, 15};
    m_data.ModifySharedRCurveFilletPairArray().emplace_back(0, ranges, true, 1, ranges, true, -1);
  }
};

TEST_F(SharedRim, TheFirstFilletMakesTheSharedEdgeAndTheSecondRunsAlongItBackwards) {
  for (MhwFillet& fillet : m_data.ModifyFilletArray())
    ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
  EXPECT_NETWORK_SOUND(m_data);
  const MhwFillet& first = m_data.GetFillet(0);
  const MhwFillet& second = m_data.GetFillet(1);
  const EdgeList& along = first.GetRTerminalEdgeIDPairArray(0);
  const EdgeList& back = second.GetRTerminalEdgeIDPairArray(0);
  ASSERT_EQ(along.size(), 3u);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(first.GetRTerminalEdgeIDPairArray(1).size(), 1u);
  EXPECT_EQ(second.GetRTerminalEdgeIDPairArray(1).size(), 1u);

  // One edge for the shared stretch, recorded in the pair, forward for the first and backward for the second.
  const long shared = along[1].first;
  EXPECT_EQ(m_data.GetSharedRCurveFilletPairArray().front().GetBoundaryEdgeID(), shared);
  EXPECT_EQ(back[1], (MhwFillet::EdgeIDPair{shared, false}));
  EXPECT_TRUE(along[1].second);
  const BoundaryEdge& edge = m_data.GetBoundaryEdge(static_cast<int>(shared));
  EXPECT_EQ(edge.GetRegionType(1), MhwReverseDataDef::RegionType_Fillet);
  EXPECT_EQ(edge.GetRegionID(1), 0);
  EXPECT_EQ(edge.GetRegionType(0), MhwReverseDataDef::RegionType_Fillet);
  EXPECT_EQ(edge.GetRegionID(0), 1);
  for (int end = 0; end < 2; ++end) {
    EXPECT_EQ(m_data.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(end))).GetType(),
              RvBoundaryVertex::Type_Reserved4);
  }

  // The pieces lie on the common line and cut it at the stretch's ends, x = 5 and x = 15.
  const double lengths[3] = {5.0, 10.0, 5.0};
  for (int k = 0; k < 3; ++k) {
    const MhwPolyline& polyline = m_data.GetBoundaryEdge(static_cast<int>(along[k].first)).GetPolyline();
    EXPECT_NEAR(polyline.length(), lengths[k], 1e-9) << k;
    for (const MhwPolygonPoint& point : polyline) EXPECT_NEAR(point.point().y, 3.0, 1e-9);
  }
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_data, 1, back), MhwReverseUtil::GetBVInBESeq(m_data, 2, along));
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_data, 2, back), MhwReverseUtil::GetBVInBESeq(m_data, 1, along));
  // The corners of the sides are the ends of their chains.
  EXPECT_EQ(first.GetConnectPoint(0, 0).GetBoundaryVertexID(), MhwReverseUtil::GetBVInBESeq(m_data, 0, along));
  EXPECT_EQ(second.GetConnectPoint(1, 0).GetBoundaryVertexID(), MhwReverseUtil::GetBVInBESeq(m_data, 3, back));
}

TEST_F(FlatFillets, SharedStretchesCutASideWhereTheyAreTakenAndReachItsEndsWhenNear) {
  struct Case {
    std::vector<std::array<long, 2>> stretches;
    std::size_t edges;
  };
  // Side 0 of a fillet of sections 0 to 20 and the stretches it shares with side 1 of a second fillet.
  const Case cases[] = {
      {{{5, 15}}, 3},         {{{5, 8}, {10, 15}}, 5},
      {{{5, 9}, {9, 15}}, 3},  // touching the first: the second record is refused
      {{{15, 25}}, 1},         // beyond the side's sections: refused
      {{{2, 15}}, 2},          // two from the start, beside a neighbour: carried to it
      {{{3, 15}}, 3},          // three from the start: left where it is
      {{{5, 18}}, 2},          // two from the end: carried to it
  };
  for (const Case& test : cases) {
    m_data.ModifyFilletArray().clear();
    m_data.ModifyTraceArray().clear();
    m_data.ModifySharedRCurveFilletPairArray().clear();
    AddFillet(0, [](int i) { return static_cast<double>(i); }, {3.0, 1.0});
    AddFillet(1, [](int i) { return static_cast<double>(i); }, {5.0, 3.0});
    // A third fillet follows the first round a blend at each end, so that the first has neighbours there.
    AddFillet(2, [](int i) { return static_cast<double>(i); }, {9.0, 7.0});
    const long blends[2] = {0, 1};
    m_data.ModifyFilletArray()[0].SetConnectedVertexBlendID(blends);
    m_data.ModifyVertexBlendMap().clear();
    for (const long blend : blends) {
      MhwVertexBlend record;
      record.SetID(blend);
      record.SetConnectedFilletInOrder({{{0, blend == 0}, {2, blend == 0}}});
      m_data.InsertVertexBlend(blend, record);
    }
    for (const auto& stretch : test.stretches) {
      m_data.ModifySharedRCurveFilletPairArray().emplace_back(0, stretch.data(), true, 1, stretch.data(), false, -1);
    }
    ASSERT_TRUE(m_data.ModifyFilletArray()[0].CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
    const EdgeList& side = m_data.GetFillet(0).GetRTerminalEdgeIDPairArray(0);
    EXPECT_EQ(side.size(), test.edges) << test.stretches.front()[0] << "-" << test.stretches.front()[1];
    double length = 0.0;
    for (const auto& [id, forward] : side)
      length += m_data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline().length();
    EXPECT_NEAR(length, 20.0, 1e-9);
  }
}

TEST_F(FlatFillets, ASideReachingFarPastTheOtherIsCutBackAndKeepsWhatItLostAsExtraPoints) {
  // Sections at x = 6 to 16 with their rims at y = 1 and 3; side 0 runs on to the open border at x = 0 along the
  // trace's extra points, side 1 ends at the first section.
  AddFillet(
      0, [](int i) { return 6.0 + i; }, {1.0, 3.0}, 11);
  MhwFillet& fillet = m_data.ModifyFilletArray().front();
  fillet.SetBackwardTerminal(true);
  MhwReverseData::Trace& trace = m_data.ModifyTrace(0);
  RvConnectPoint border;
  const Vec3 onBorder{0, 1, 0};
  border.SetPoint(onBorder.data());
  border.SetOnBoundary(true);
  border.SetFreeEdgeID(m_container.FindEdge(21, 42));
  border.SetTriID(TriangleAt(onBorder));
  trace.SetConnectPoint(0, 0, border);
  std::vector<double> extra;
  std::vector<long> triangles;
  for (double x = 5; x >= 1; --x) {
    extra.insert(extra.end(), {x, 1.0, 0.0});
    triangles.push_back(TriangleAt({x, 1, 0}));
  }
  trace.SetExtraPoints(0, 0, extra);
  trace.SetExtraTriangle(0, 0, triangles);

  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
  // Side 0 reached 5 further than side 1, 2.5 times the width of 2 of the end: it is cut back by 5, to x = 6.
  const EdgeList& rim = fillet.GetRTerminalEdgeIDPairArray(0);
  ASSERT_EQ(rim.size(), 1u);
  const BoundaryEdge& edge = m_data.GetBoundaryEdge(static_cast<int>(rim.front().first));
  EXPECT_NEAR(edge.GetPolyline().front().point().x, 6.0, 1e-9);
  EXPECT_NEAR(edge.GetPolyline().length(), 10.0, 1e-9);
  Vec3 start;
  ASSERT_EQ(yx_GetVertexGeometry(edge.GetZarStartVertex(), start), 0);
  EXPECT_LT(Distance(start, {6, 1, 0}), 1e-9);
  _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve), 0);
  EXPECT_LT(Distance(curve->PointAt(0.0), {6, 1, 0}), 1e-6);
  Vec3 corner;
  m_data.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(0))).GetCod(corner.data());
  EXPECT_LT(Distance(corner, {6, 1, 0}), 1e-9);

  const RvConnectPoint& moved = fillet.GetConnectPoint(0, 0);
  EXPECT_EQ(moved.GetBoundaryVertexID(), -1);
  EXPECT_FALSE(fillet.IsConnectPointFromTrace(0, 0));
  EXPECT_NEAR(moved.GetPointValue(0), 6.0, 1e-9);
  // What was cut off, from the border inwards, each point on its triangle.
  const auto& kept = fillet.GetExtraPoints(MhwFillet::TERMINAL_BACKWARD, MhwFillet::SIDE_0);
  ASSERT_EQ(kept.size(), 6u);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    EXPECT_NEAR(kept[k].first.x, static_cast<double>(k), 1e-9);
    EXPECT_EQ(kept[k].second, TriangleAt(kept[k].first)) << k;
  }
  // The end of side 1 is left alone.
  EXPECT_TRUE(fillet.GetExtraPoints(MhwFillet::TERMINAL_BACKWARD, MhwFillet::SIDE_1).empty());
  EXPECT_NETWORK_SOUND(m_data);
}

TEST_F(FlatFillets, OfTwoTraceConnectPointsClaimingOneCornerTheOwnKeepsItUnlessTheOtherIsAHundredthNearer) {
  struct Case {
    double own, other;
    bool useTrace, ownKept;
  };
  // Distances from the end of side 0 of the first fillet; the own point wins ties closer than 0.01.
  for (const Case test : {Case{1.005, 1.0, true, true}, Case{1.02, 1.0, false, false}, Case{1.0, 1.5, true, true}}) {
    m_data.ModifyFilletArray().clear();
    m_data.ModifyTraceArray().clear();
    AddFillet(0, [](int i) { return static_cast<double>(i); }, {3.0, 1.0});
    AddFillet(1, [](int i) { return 20.0 - i; }, {5.0, 7.0});
    for (long id = 0; id < 2; ++id) {
      m_data.ModifyFilletArray()[static_cast<std::size_t>(id)].SetBackwardTerminal(true);
      RvConnectPoint claim;
      const Vec3 point{0, 3.0 + (id == 0 ? test.own : test.other), 0};
      claim.SetPoint(point.data());
      claim.SetConnectTraceID(1 - id);
      claim.SetUseForRTerminal(true);
      m_data.ModifyTrace(static_cast<int>(id)).SetConnectPoint(0, 0, claim);
    }
    bool useTrace = false;
    ASSERT_TRUE(m_data.GetFillet(0).JudgeToUseTraceConnectPoint(m_data, MhwFillet::TERMINAL_BACKWARD, MhwFillet::SIDE_0,
                                                                1, MhwFillet::TERMINAL_BACKWARD, MhwFillet::SIDE_0,
                                                                &useTrace));
    EXPECT_EQ(useTrace, test.useTrace) << test.own;
    EXPECT_EQ(m_data.GetTrace(0).GetConnectPoint(0, 0).IsUseForRTerminal(), test.ownKept) << test.own;
    EXPECT_EQ(m_data.GetTrace(1).GetConnectPoint(0, 0).IsUseForRTerminal(), !test.ownKept) << test.own;
  }
}

TEST_F(FlatFillets, SectionsOffTheMeshGiveRimsWithoutPolylinesAndNothingToCut) {
  // Sections with neither triangles nor control points: the rims get no mesh polylines, and both ends of the fillet
  // are as wide as they reach out, nil.
  AddFillet(
      0, [](int i) { return static_cast<double>(i); }, {1.0, 3.0}, 11);
  MhwReverseData::Trace& trace = m_data.ModifyTrace(0);
  for (int k = 0; k < trace.GetSectionNum(); ++k) {
    MhwReverseData::Section& section = trace.ModifySection(k);
    section.ClearControlPoint();
    for (int side = 0; side < 2; ++side) section.ModifyPassedPoints(side).SetTerminalTriangle(-30001);
  }
  MhwFillet& fillet = m_data.ModifyFilletArray().front();
  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
  for (long side = 0; side < 2; ++side) {
    const EdgeList& rim = fillet.GetRTerminalEdgeIDPairArray(side);
    ASSERT_EQ(rim.size(), 1u);
    const BoundaryEdge& edge = m_data.GetBoundaryEdge(static_cast<int>(rim.front().first));
    EXPECT_TRUE(edge.GetPolyline().empty());
    EXPECT_EQ(edge.GetZarEdgeArray().size(), 1u);
    // Nothing was cut: the corners stay at the end sections.
    for (int terminal = 0; terminal < 2; ++terminal) {
      EXPECT_NEAR(fillet.GetConnectPoint(terminal, static_cast<int>(side)).GetPointValue(0), 10.0 * terminal, 1e-9);
      EXPECT_TRUE(fillet.GetExtraPoints(static_cast<MhwFillet::TERMINAL>(terminal), static_cast<MhwFillet::SIDE>(side))
                      .empty());
    }
  }
}

TEST_F(FlatFillets, ARimEndStrayingAcrossTheRimKeepsItsCornerAndLeavesItAlongTheRim) {
  // Side 0 runs along y = 3 from x = 0 to 20, a section a trace step apart. Near an end the feature lines leave the
  // rim's points as they did on a scan (along and across the rim, in trace steps): the end point twice, 0.67 across
  // the rim from the next, then points repeated and scattered by a third of a step. The curve must still end at the
  // end point, where the corner's vertex is, but leave it towards the rim's way, not along the fillet's end, which it
  // would cross.
  constexpr std::array<std::array<double, 2>, 13> kScattered = {{{0.07, 0.67},
                                                                 {0.07, 0.67},
                                                                 {0, 0},
                                                                 {1.31, 0.17},
                                                                 {4.52, 0.54},
                                                                 {5.21, 0.36},
                                                                 {5.21, 0.36},
                                                                 {5.21, 0.36},
                                                                 {5.21, 0.36},
                                                                 {6.56, -0.35},
                                                                 {7.32, -0.36},
                                                                 {8.13, -0.33},
                                                                 {9.46, 0}}};
  for (const int end : {0, 1}) {
    m_data.ModifyFilletArray().clear();
    m_data.ModifyTraceArray().clear();
    AddFillet(0, [](int i) { return static_cast<double>(i); }, {3.0, 1.0});
    for (std::size_t k = 0; k < kScattered.size(); ++k) {
      const auto [along, across] = kScattered[k];
      const Vec3 rim{end == 0 ? along : 20.0 - along, 3.0 + across, 0};
      auto& passed = m_data.ModifyTrace(0).ModifySection(static_cast<int>(end == 0 ? k : 20 - k)).ModifyPassedPoints(0);
      passed.SetTerminalPoint(rim.data());
      passed.SetTerminalTriangle(TriangleAt(rim));
    }
    MhwFillet& fillet = m_data.ModifyFilletArray().front();
    ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
    const EdgeList& rim = fillet.GetRTerminalEdgeIDPairArray(0);
    ASSERT_EQ(rim.size(), 1u);
    _nw_curv* curve = nullptr;
    const BoundaryEdge& edge = m_data.GetBoundaryEdge(static_cast<int>(rim.front().first));
    ASSERT_EQ(yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve), 0);
    double low = 0, high = 0;
    ASSERT_EQ(gm_GetCurveParamRange(curve, &low, &high), 0);
    const double t = end == 0 ? low : high;
    const Vec3 corner{end == 0 ? kScattered[0][0] : 20.0 - kScattered[0][0], 3.0 + kScattered[0][1], 0};
    EXPECT_LT(Distance(curve->PointAt(t), corner), 1e-6) << end;
    const Vec3 leaving = (end == 0 ? 1.0 : -1.0) * curve->Evaluate(t, 1).first;
    EXPECT_LT(Angle(leaving, {end == 0 ? 1.0 : -1.0, 0, 0}), std::numbers::pi / 3) << end;
  }
}

/// A fillet along x from 0 to 10 whose end at x = 10 lies on a border from one corner over a middle vertex to the
/// other; only the border edge at the side-1 corner is marked for the fillet.
class BorderEnd : public FlatFillets {
 protected:
  BorderEnd() {
    AddFillet(
        0, [](int i) { return static_cast<double>(i); }, {1.0, 3.0}, 11);
  }

  long AddBorderEdge(long from, long to, const Vec3& start, const Vec3& end) {
    const long id = m_data.CreateBoundaryEdge(BoundaryEdge::Border);
    BoundaryEdge& edge = m_data.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetPolyline(m_data, MhwPolyline({PointAt(start), PointAt(end)}));
    edge.SetConnectedBoundaryVertexID(0, from, m_data);
    edge.SetConnectedBoundaryVertexID(1, to, m_data);
    m_data.ModifyBoundaryVertex(static_cast<int>(from)).PushBackAroundBoundaryEdge(id);
    m_data.ModifyBoundaryVertex(static_cast<int>(to)).PushBackAroundBoundaryEdge(id);
    return id;
  }
};

TEST_F(BorderEnd, AWalkThatOnlyArrivesFromTheSecondCornerGivesItsChainTurnedRound) {
  MhwFillet& fillet = m_data.ModifyFilletArray().front();
  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
  const long corners[2] = {fillet.GetConnectPoint(1, 0).GetBoundaryVertexID(),
                           fillet.GetConnectPoint(1, 1).GetBoundaryVertexID()};
  const long middle = m_data.CreateBoundaryVertex(RvBoundaryVertex::Type_BorderEdge);
  const long first = AddBorderEdge(corners[0], middle, {10, 1, 0}, {10, 2, 0});
  const long second = AddBorderEdge(middle, corners[1], {10, 2, 0}, {10, 3, 0});
  m_data.ModifyBoundaryEdge(static_cast<int>(second)).SetRegion(1, MhwReverseDataDef::RegionType_Fillet, 0);
  // A border edge on past the corner, marked for the fillet, that the fillet does not use.
  const long beyond = m_data.CreateBoundaryVertex(RvBoundaryVertex::Type_BorderEdge);
  const long stray = AddBorderEdge(corners[1], beyond, {10, 3, 0}, {10, 5, 0});
  m_data.ModifyBoundaryEdge(static_cast<int>(stray)).SetRegion(0, MhwReverseDataDef::RegionType_Fillet, 0);
  for (int side = 0; side < 2; ++side) fillet.ModifyConnectPoint(1, side).SetOnBoundary(true);

  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), m_data));
  EXPECT_EQ(fillet.GetFTerminalEdgeIDPairArray(1), (EdgeList{{first, true}, {second, true}}));
  // Both border edges are now marked for the fillet on the side that faces it.
  EXPECT_EQ(m_data.GetBoundaryEdge(static_cast<int>(first)).GetRegionType(1), MhwReverseDataDef::RegionType_Fillet);
  EXPECT_EQ(m_data.GetBoundaryEdge(static_cast<int>(first)).GetRegionID(1), 0);
  for (long side = 0; side < 2; ++side) {
    EXPECT_EQ(m_data.GetBoundaryEdge(static_cast<int>(stray)).GetRegionType(side),
              MhwReverseDataDef::RegionType_NotDefined);
  }
  // The other end gets a new front edge straight across.
  ASSERT_EQ(fillet.GetFTerminalEdgeIDPairArray(0).size(), 1u);
  const BoundaryEdge& across = m_data.GetBoundaryEdge(static_cast<int>(fillet.GetFTerminalEdgeIDPairArray(0)[0].first));
  EXPECT_EQ(across.GetType(), BoundaryEdge::Fterminal);
  for (const MhwPolygonPoint& point : across.GetPolyline()) EXPECT_NEAR(point.point().x, 0.0, 0.05);
  EXPECT_NEAR(across.GetPolyline().length(), 2.0, 0.05);
  EXPECT_NETWORK_SOUND(m_data);
}

/// A fillet along x from 0 to 10 whose end at x = 10 runs obliquely into a sharp line: side 0 ran out on it from
/// section 8 on, so its corner lies at (7.5, 1), behind the end section, and the line runs from there to the side-1
/// corner at (10, 3).
class ObliqueEnd : public BorderEnd {
 protected:
  void SetUp() override {
    MhwReverseData::Trace& trace = m_data.ModifyTrace(0);
    for (int k = 8; k <= 10; ++k) {
      auto& passed = trace.ModifySection(k).ModifyPassedPoints(0);
      passed.SetOnSharpEdge(true);
      passed.SetLack(true);
    }
    const Vec3 corner{7.5, 1, 0};
    const MhSimplex onEdge = PointAt(corner).GetSimplex();
    ASSERT_TRUE(onEdge.IsEdge());
    RvConnectPoint onLine;
    onLine.SetPoint(corner.data());
    onLine.SetOnSharpEdge(true);
    onLine.SetSharpEdgeID(onEdge.GetIndex());
    onLine.SetTriID(TriangleAt({7.5, 1.2, 0}));
    trace.SetConnectPoint(1, 0, onLine);
    MhwFillet& fillet = m_data.ModifyFilletArray().front();
    fillet.SetForwardTerminal(true);
    ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), m_data));
    Vec3 reached;
    fillet.GetConnectPoint(1, 0).GetPoint(reached.data());
    ASSERT_LT(Distance(reached, corner), 1e-9);
    m_corners[0] = fillet.GetConnectPoint(1, 0).GetBoundaryVertexID();
    m_corners[1] = fillet.GetConnectPoint(1, 1).GetBoundaryVertexID();
    m_line = AddBorderEdge(m_corners[0], m_corners[1], corner, {10, 3, 0});
    m_data.ModifyBoundaryEdge(static_cast<int>(m_line)).SetRegion(1, MhwReverseDataDef::RegionType_Fillet, 0);
    fillet.ModifyConnectPoint(1, 1).SetOnSharpEdge(true);
  }

  long m_corners[2] = {-1, -1};
  long m_line = -1;
};

TEST_F(ObliqueEnd, TheLineIsTheEndOnceACornerWasCarriedOntoItsProlongedLooseEnd) {
  // The side-1 corner names the line it was carried onto: the end's box then holds both corners and the line.
  MhwFillet& fillet = m_data.ModifyFilletArray().front();
  fillet.ModifyConnectPoint(1, 1).SetBorderID(0);
  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), m_data));
  EXPECT_EQ(fillet.GetFTerminalEdgeIDPairArray(1), (EdgeList{{m_line, true}}));
  EXPECT_NETWORK_SOUND(m_data);
}

TEST_F(ObliqueEnd, OtherwiseTheLineLeavesTheBoxOfTheEndSectionAndANewEdgeCrossesTheEnd) {
  MhwFillet& fillet = m_data.ModifyFilletArray().front();
  ASSERT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), m_data));
  ASSERT_EQ(fillet.GetFTerminalEdgeIDPairArray(1).size(), 1u);
  const BoundaryEdge& across = m_data.GetBoundaryEdge(static_cast<int>(fillet.GetFTerminalEdgeIDPairArray(1)[0].first));
  EXPECT_EQ(across.GetType(), BoundaryEdge::Fterminal);
  EXPECT_EQ(across.GetConnectedBoundaryVertexID(0), m_corners[0]);
  EXPECT_EQ(across.GetConnectedBoundaryVertexID(1), m_corners[1]);
}

}  // namespace
