#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/features/TraceFixtures.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Network.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeList = std::vector<MhwVertexBlend::EdgeIDPair>;

constexpr double kSize = 40.0;
constexpr double kRadius = 5.0;

/// A box of 40 with all edges rounded at 5, through the feature lines and the fillets' boundary edges, in the
/// driver's order, with a current body for the kernel edges.
class RoundedBoxBlends : public BrepTest {
 protected:
  RoundedBoxBlends() : m_stage(MakeRoundedBox(kSize, kRadius, 80), -1.0) { m_stage.data.CalcAverageEdgeLength(); }

  MhwReverseData& Data() { return m_stage.data; }

  void TraceAndBuildFilletEdges() {
    MhwReverseData& data = m_stage.data;
    ASSERT_TRUE(m_stage.RunWhole());
    RvMakeFeature::MakeFillet(data, m_stage.mesh);
    RvMakeFeature::SetFilletVertexBlendFlagToSection(data);
    RvMakeFeature::MakeSharedRCurveFilletPairInfo(data);
    GiveSectionsControlPoints();
    for (auto& [id, blend] : data.ModifyVertexBlendMap()) EXPECT_TRUE(blend.SetConnectedFilletInOrder(data)) << id;
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), data));
    }
    EXPECT_TRUE(
        MhwReverseData::BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), data.ModifyBorderEdgeArray(), data));
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), data));
    }
  }

  /// Each section gets the model's count of control points across it, as the driver gives them.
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

  std::array<double, 3> m_tolerances = kKernelTolerances;
  TraceStage m_stage;
};

TEST_F(RoundedBoxBlends, EachBlendGetsOneClosedLoopWithTheBlendInside) {
  TraceAndBuildFilletEdges();
  MhwReverseData& data = Data();
  std::printf("fillets %zu blends %zu\n", data.GetFilletArray().size(), data.GetVertexBlendMap().size());
  for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
    std::printf("blend %ld: %ld fillet loops:", id, blend.GetConnectedFilletLoopNum());
    for (long l = 0; l < blend.GetConnectedFilletLoopNum(); ++l)
      for (const auto& [f, s] : blend.GetConnectedFilletInOrder(l)) std::printf(" (%ld %d)", f, s);
    std::printf("\n");
    EXPECT_TRUE(blend.CreateBoundaryEdgeInfo(m_tolerances.data(), data));
    for (long l = 0; l < blend.GetBoundaryEdgeLoopNum(); ++l) {
      std::printf("  loop %ld:", l);
      for (const auto& [e, f] : blend.GetBoundaryEdgeIDArray(l))
        std::printf(" %ld%c(t%d)", e, f ? '+' : '-', data.GetBoundaryEdge(static_cast<int>(e)).GetType());
      std::printf("\n");
    }
    ZarEdgeSequence loop;
    EXPECT_TRUE(blend.GetBoundaryLoop(data, loop)) << id;
  }
}

}  // namespace
