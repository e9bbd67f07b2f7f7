#include <gtest/gtest.h>

#include <cmath>

#include "kernel/Memory.h"
#include "kernel/ReverseRecords.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

using Trace = MhwReverseData::Trace;
using Section = MhwReverseData::Section;

/// A plate 24 by 8 of unit cells, and a line 20.5 long across it at half its height.
class Traces : public BrepTest {
 protected:
  Traces() : m_container(MeshOf(Grid(24, 8))) {
    gm_CreateLineNbc(Vec3{1.75, 4.0, 0.0}, Vec3{22.25, 4.0, 0.0}, &m_line);
  }
  ~Traces() override { nwFreNbs(&m_line); }

  std::size_t Stored(long type) const {
    KernelArray<_YX_ATTR*> attributes;
    yx_GetAllAttributeTypeOwner(m_body, type, attributes.countOut(), attributes.out());
    return attributes.size();
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  _nw_curv* m_line = nullptr;
};

double Distance3(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

TEST_F(Traces, ACurveOnThePlateGivesASectionAStepWithArmsOfHalfTheWidth) {
  Trace trace;
  ASSERT_EQ(MhwReverseUtil::MakeOneTraceFromCurve(m_tolerances.data(), &m_container, m_line, 7, 1.0, 4.0, trace), 0);
  EXPECT_EQ(trace.GetID(), 7);
  ASSERT_EQ(trace.GetSectionNum(), 21);
  for (int k = 0; k < trace.GetSectionNum(); ++k) {
    const Section& section = trace.GetSection(k);
    double centre[3];
    section.GetCenter(centre);
    EXPECT_NEAR(centre[0], 1.75 + 20.5 * k / 20.0, 1e-9);
    EXPECT_NEAR(centre[1], 4.0, 1e-9);
    EXPECT_EQ(section.GetOldId(), k);
    double normal[3];
    section.GetPlaneNormal(normal);
    EXPECT_NEAR(normal[1], 0.0, 1e-12);
    EXPECT_GT(normal[0], 0.0);
    for (long side = 0; side < 2; ++side) {
      double terminal[3];
      section.GetPassedPoints(side).GetTerminalPoint(terminal);
      EXPECT_NEAR(Distance3(centre, terminal), 2.0, 1e-9);
      EXPECT_NEAR(terminal[0], centre[0], 1e-9);
      // Two cells crossed: a point on each crossed mesh edge, none of them on the plate's border.
      EXPECT_GE(section.GetPassedPoints(side).GetPassedPointNum(), 2);
      EXPECT_FALSE(section.GetPassedPoints(side).IsOnBoundary());
    }
    EXPECT_FALSE(section.GetPassedTriangle().empty());
  }
  double first[3];
  double second[3];
  trace.GetSection(0).GetPassedPoints(0).GetTerminalPoint(first);
  trace.GetSection(0).GetPassedPoints(1).GetTerminalPoint(second);
  EXPECT_NEAR(first[1] + second[1], 8.0, 1e-9);

  // Without a step of its own the curve is cut in ten; a short one in two.
  Trace coarse;
  ASSERT_EQ(MhwReverseUtil::MakeOneTraceFromCurve(m_tolerances.data(), &m_container, m_line, 0, 0.0, 4.0, coarse), 0);
  EXPECT_EQ(coarse.GetSectionNum(), 11);
  ASSERT_EQ(MhwReverseUtil::MakeOneTraceFromCurve(m_tolerances.data(), &m_container, m_line, 0, 15.0, 4.0, coarse), 0);
  EXPECT_EQ(coarse.GetSectionNum(), 3);
  // An arm that would leave the plate drops its sample.
  ASSERT_EQ(MhwReverseUtil::MakeOneTraceFromCurve(m_tolerances.data(), &m_container, m_line, 0, 1.0, 10.0, coarse), 0);
  EXPECT_EQ(coarse.GetSectionNum(), 0);
}

TEST_F(Traces, StoredTracesReadBackWithTheKeptFieldsAndWithoutTheOthers) {
  Trace trace;
  ASSERT_EQ(MhwReverseUtil::MakeOneTraceFromCurve(m_tolerances.data(), &m_container, m_line, 7, 1.0, 4.0, trace), 0);
  trace.SetConvex(false);
  trace.SetEnterPlaneRegionCenter(1, true);
  trace.SetEnterPlaneRegionTerminal(1, 0, true);
  trace.ModifySection(3).SetRadius(2.5);
  trace.ModifySection(3).ModifyPassedPoints(1).SetOnSharpEdge(true);
  trace.ModifySection(3).SetCenterTri(5000000000LL);
  // An empty trace at index 1 is not stored, and the next keeps its index.
  const std::vector<Trace> written = {trace, Trace(), trace};

  ASSERT_EQ(MhwReverseUtil::ConvertTrace2TraceAttr(m_body, written), 0);
  EXPECT_EQ(Stored(YX_ATTR_REVERSE_TRACE), 2U);
  EXPECT_EQ(Stored(YX_ATTR_REVERSE_SECTION), 42U);

  std::vector<Trace> read(1);
  ASSERT_EQ(MhwReverseUtil::ConvertTraceAttr2Trace(m_body, read), 0);
  ASSERT_EQ(read.size(), 3U);
  EXPECT_EQ(read[1].GetID(), 0);
  EXPECT_EQ(read[2].GetID(), 2);
  const Trace& back = read[1];
  EXPECT_FALSE(back.IsConvex());
  EXPECT_TRUE(back.EnterPlaneRegionCenter(1));
  EXPECT_FALSE(back.EnterPlaneRegionCenter(0));
  EXPECT_TRUE(back.EnterPlaneRegionTerminal(1, 0));
  EXPECT_FALSE(back.EnterPlaneRegionTerminal(1, 1));
  ASSERT_EQ(back.GetSectionNum(), trace.GetSectionNum());
  for (int k = 0; k < trace.GetSectionNum(); ++k) {
    const Section& before = trace.GetSection(k);
    const Section& after = back.GetSection(k);
    double a[3];
    double b[3];
    before.GetCenter(a);
    after.GetCenter(b);
    EXPECT_EQ(Distance3(a, b), 0.0);
    before.GetPlaneNormal(a);
    after.GetPlaneNormal(b);
    EXPECT_EQ(Distance3(a, b), 0.0);
    before.GetMinCurvatureDir(a);
    after.GetMinCurvatureDir(b);
    EXPECT_EQ(Distance3(a, b), 0.0);
    if (k != 3) {
      EXPECT_EQ(after.GetCenterTri(), before.GetCenterTri());
    }
    EXPECT_EQ(after.GetPassedTriangle(), before.GetPassedTriangle());
    // Restored sections have no old id and so count as extended.
    EXPECT_TRUE(after.IsExtended());
    for (long side = 0; side < 2; ++side) {
      const MhwReverseData::PassedPointsOnSection& was = before.GetPassedPoints(side);
      const MhwReverseData::PassedPointsOnSection& is = after.GetPassedPoints(side);
      ASSERT_EQ(is.GetPassedPointNum(), was.GetPassedPointNum());
      for (long p = 0; p < was.GetPassedPointNum(); ++p) {
        int edgeA = -1;
        int edgeB = -2;
        was.GetPassedEdge(p, edgeA);
        is.GetPassedEdge(p, edgeB);
        EXPECT_EQ(edgeA, edgeB);
        was.GetPassedPoint(p, a);
        is.GetPassedPoint(p, b);
        EXPECT_EQ(Distance3(a, b), 0.0);
      }
      EXPECT_EQ(is.GetPassedTriangleArray(), was.GetPassedTriangleArray());
      EXPECT_EQ(is.GetTerminalIndex(), was.GetTerminalIndex());
      EXPECT_EQ(is.GetTerminalTriangle(), was.GetTerminalTriangle());
      was.GetTerminalPoint(a);
      is.GetTerminalPoint(b);
      EXPECT_EQ(Distance3(a, b), 0.0);
      EXPECT_EQ(is.IsOnBoundary(), was.IsOnBoundary());
      EXPECT_EQ(is.IsOnSharpEdge(), was.IsOnSharpEdge());
      EXPECT_EQ(is.IsLack(), was.IsLack());
    }
  }
  // The radius is not kept, and an index past 32 bits does not survive.
  EXPECT_EQ(back.GetSection(3).GetRadius(), 0.0);
  EXPECT_NE(back.GetSection(3).GetCenterTri(), 5000000000LL);
  EXPECT_TRUE(back.GetSection(3).GetPassedPoints(1).IsOnSharpEdge());

  // A section deleted on its own drops out of its trace.
  KernelArray<_YX_ATTR*> sections;
  yx_GetAllReverseSectionInBody(m_body, sections.countOut(), sections.out());
  _YX_ATTR* firstSection = sections[0];
  ASSERT_EQ(w3_DeleteAttribute(&firstSection), 0);
  EXPECT_EQ(firstSection, nullptr);
  std::vector<Trace> again;
  ASSERT_EQ(MhwReverseUtil::ConvertTraceAttr2Trace(m_body, again), 0);
  ASSERT_EQ(again.size(), 2U);
  EXPECT_EQ(again[0].GetSectionNum(), 20);

  ASSERT_EQ(MhwReverseUtil::DeleteTraceAttrAll(m_body), 0);
  EXPECT_EQ(Stored(YX_ATTR_REVERSE_TRACE), 0U);
  EXPECT_EQ(Stored(YX_ATTR_REVERSE_SECTION), 0U);
  ASSERT_EQ(MhwReverseUtil::DeleteTraceAttrAll(m_body), 0);
  again.clear();
  ASSERT_EQ(MhwReverseUtil::ConvertTraceAttr2Trace(m_body, again), 0);
  EXPECT_TRUE(again.empty());

  // Without a body the traces cannot be listed.
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::ConvertTraceAttr2Trace(nullptr, again), 1);
  EXPECT_TRUE(log.Contains("yx_GetAllReverseTraceInBody"));
  EXPECT_EQ(MhwReverseUtil::ConvertTrace2TraceAttr(nullptr, written), 0);
  EXPECT_TRUE(log.Contains("yx_CreateReverseSection"));
}

}  // namespace
