#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/Curve.h"
#include "nurbs/Project.h"
#include "nurbs/Surface.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/RvMakeFeature.h"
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
    GiveSectionsControlPoints();
  }

  /// Every section gets the model's number of control points along its profile, from one terminal to the other, as
  /// the driver gives them before the network is made.
  void GiveSectionsControlPoints() {
    MhwReverseData& data = m_stage.data;
    const int count = data.GetSectionControlPoint();
    for (MhwReverseData::Trace& trace : data.ModifyTraceArray()) {
      for (int k = 0; k < trace.GetSectionNum(); ++k) {
        MhwReverseData::Section& section = trace.ModifySection(k);
        Vec3 ends[2];
        for (int side = 0; side < 2; ++side) section.GetPassedPoints(side).GetTerminalPoint(ends[side].data());
        section.ClearControlPoint();
        for (int i = 0; i < count; ++i) {
          const double t = static_cast<double>(i) / (count - 1);
          Vec3 point = Lerp(ends[0], ends[1], t);
          if (i > 0 && i + 1 < count)
            section.GetPointByParameter(data, t, point.data(), m_stage.areaIndex, m_stage.areaTable);
          section.AddControlPoint(point);
        }
      }
    }
  }

  /// Rim edges of every fillet, the border edges, then front edges of every fillet, in the order of the driver.
  void BuildNetwork() {
    MhwReverseData& data = m_stage.data;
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

/// How far a point, relative to the box centre, lies off the round of radius kRadius about the nearest edge's axis.
double DistanceOffRound(const Vec3& point) {
  const double inner = kSize / 2 - kRadius;
  double nearest = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (const double a : {-1.0, 1.0}) {
      for (const double b : {-1.0, 1.0}) {
        nearest = std::min(nearest, std::abs(std::hypot(point[u] - a * inner, point[v] - b * inner) - kRadius));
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
  EXPECT_LT(curveWorst, 0.1);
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
  EXPECT_LT(worst, 0.015 * kRadius);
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

}  // namespace
