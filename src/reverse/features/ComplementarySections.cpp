// Sections of a fillet built beyond a trace end, one at each point of the path that continues its centre, with the
// arms of the end section and the strip of mesh between each section and the one before it.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/ConnectionSteps.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace mhns::connect {
namespace {

using Section = MhwReverseData::Section;
using PassedPoints = MhwReverseData::PassedPointsOnSection;

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");

constexpr double kUnitTolerance = 1e-12;
constexpr long long kNoTriangle = -30001;
/// An arm that stops on an edge short of this share of its length lacks a part of the fillet.
constexpr double kLackShare = 0.9;
/// One that stops closer to its length lacks only when it meets the edge at less than 45 degrees.
constexpr double kGlancingCosine = 0.7071;

void st_PrintPoint(const mhns::DebugFileOpen& file, const Vec3& point) {
  file.Print("%lf, %lf, %lf\n", point.x, point.y, point.z);
}

enum class LackTest { kDone, kFailed };

/// Marks the arm lacking when it stops on a border or free edge clearly short of `wanted`, or a little short but
/// running along the edge. Fails only when the edge's vertices have no points.
LackTest st_TestLack(tbx::TbmTriangleSet* mesh, const std::set<long long>& borderEdges, const Vec3& centre,
                     double wanted, PassedPoints& arm) {
  const long terminal = arm.GetTerminalIndex();
  if (!(arm.IsOnBoundary() || arm.IsOnSharpEdge()) || terminal < 0) return LackTest::kDone;
  int edge = -1;
  arm.GetPassedEdge(terminal, edge);
  if (edge < 0 || (borderEdges.count(edge) == 0 && !(mesh->IsValidEdge(edge) && mesh->IsEdgeFree(edge)))) {
    return LackTest::kDone;
  }
  const double length = arm.CalcTotalLength(centre.data());
  if (length < kLackShare * wanted) {
    arm.SetLack(true);
    return LackTest::kDone;
  }
  if (!(length < wanted)) return LackTest::kDone;
  tbx::TbmIndex ends[2];
  if (!mesh->GetVertexFromEdge(edge, ends, true)) {
    kLog.Failed(nullptr);
    return LackTest::kDone;
  }
  float first[3];
  float second[3];
  if (!mesh->GetVertexPoint(ends[0], first) || !mesh->GetVertexPoint(ends[1], second)) {
    kLog.Failed(nullptr);
    return LackTest::kFailed;
  }
  Vec3 along = Vec3::From(first) - Vec3::From(second);
  if (hxVecUnt(kUnitTolerance, along, along) != 0) return LackTest::kDone;
  Vec3 last;
  arm.GetPassedPoint(terminal, last.data());
  Vec3 before = centre;
  if (terminal > 0) arm.GetPassedPoint(terminal - 1, before.data());
  Vec3 run = last - before;
  if (hxVecUnt(kUnitTolerance, run, run) != 0) return LackTest::kDone;
  if (std::abs(Dot(run, along)) > kGlancingCosine) arm.SetLack(true);
  return LackTest::kDone;
}

/// The triangles between a section and its predecessor, covered by two triangles of their terminal points.
void st_SetStripTriangles(const MhwMultiTriangle& mesh, const MhwReverseData& data, const Section& previous,
                          Section& section) {
  const PassedPoints& a0Arm = section.GetPassedPoints(0);
  const PassedPoints& a1Arm = section.GetPassedPoints(1);
  const PassedPoints& b0Arm = previous.GetPassedPoints(0);
  const PassedPoints& b1Arm = previous.GetPassedPoints(1);
  const Vec3 a0 = a0Arm.terminalPoint(), a1 = a1Arm.terminalPoint(), b0 = b0Arm.terminalPoint(),
             b1 = b1Arm.terminalPoint();
  const Vec3 ck = section.centre(), cp = previous.centre();
  Vec3 normal;
  section.GetPlaneNormal(normal.data());
  Vec3 view;
  if (hxVecUnt(kUnitTolerance, Cross(normal, a1 - a0), view) != 0) return;
  const Vec3 m0 = Midpoint(a0, b0), m1 = Midpoint(a1, b1), mc = Midpoint(ck, cp);
  std::vector<long long> first;
  std::vector<long long> second;
  if (!RvMakeTrace::PickTriangleIn3Points(mesh, data, a0.data(), a1.data(), b0.data(), ck.data(), mc.data(), m0.data(),
                                          a0Arm.GetTerminalTriangle(), a1Arm.GetTerminalTriangle(),
                                          b0Arm.GetTerminalTriangle(), view.data(), first, ck.data()) ||
      !RvMakeTrace::PickTriangleIn3Points(mesh, data, a1.data(), b0.data(), b1.data(), mc.data(), cp.data(), m1.data(),
                                          a1Arm.GetTerminalTriangle(), b0Arm.GetTerminalTriangle(),
                                          b1Arm.GetTerminalTriangle(), view.data(), second, ck.data())) {
    return;
  }
  // Both lists are in order, and so is their merge with the centre triangle.
  std::vector<long long> both;
  both.reserve(first.size() + second.size() + 1);
  std::ranges::merge(first, second, std::back_inserter(both));
  both.insert(std::ranges::upper_bound(both, section.GetCenterTri()), section.GetCenterTri());
  section.ResetPassedTriangle(std::move(both));
}

}  // namespace

bool MakeComplementarySection(MhwReverseData& data, const mhns::WalkMesh& walkMesh, std::vector<double> points,
                              std::vector<long> triangles, std::vector<double> armLengths0,
                              std::vector<double> armLengths1, double* armVector,
                              const MhwReverseData::Section& endSection,
                              const mhns::VertexWorkDataManager<int>& areaType, std::vector<double> tolerances,
                              std::vector<MhwReverseData::Section>& sections,
                              const mhns::TriangleWorkDataManager<long>& areaIndex,
                              const std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>& areaTable) {
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  const std::set<long long>& borderEdges = walkMesh.borderEdges();
  tbx::TbmTriangleSet* container = mesh.container();
  if (container == nullptr) return kLog.Failed(nullptr);
  // Entries 11 and 12 are read below: the whole tolerance array is needed.
  if (tolerances.size() < RvMakeTrace::kToleranceCount) return kLog.Failed(nullptr);
  const std::size_t count = triangles.size();
  if (points.size() != 3 * count || armLengths0.size() != count || armLengths1.size() != count) return false;

  const double thresholds[4] = {tolerances[1], tolerances[2], tolerances[12], tolerances[11]};
  Vec3 previousPoint = endSection.centre();
  Vec3 arm = Vec3::From(armVector);
  const std::size_t first = sections.size();

  for (std::size_t i = 0; i < count; ++i) {
    const Vec3 point = Vec3::From(&points[3 * i]);
    const Vec3 stepVector = point - previousPoint;
    previousPoint = point;
    // The part of the step across the arm: the section is cut perpendicular to the path, along the arm.
    Vec3 planeNormal = Cross(Cross(arm, stepVector), arm);
    st_PrintPoint(mhns::DebugFileOpen("Extend_Coord_Center.txt"), point);

    const long triangle = triangles[i];
    Vec3 surfaceNormal{};
    MhwTriangleP(container, static_cast<int>(triangle)).CalcNormal(surfaceNormal.data());
    Section section;
    section.SetCenter(point.data());
    section.SetCenterTri(triangle);
    Vec3 maxDirection;
    hxVecNrm(kUnitTolerance, Cross(planeNormal, surfaceNormal), maxDirection);

    Vec3 sectionPoint = point;
    int sectionTriangle = static_cast<int>(kNoTriangle);
    MhwPartition::CurvatureInfo sectionCurvature;
    PassedPoints armA;
    PassedPoints armB;
    double width = 0.0;
    double circleCurvature = 0.0;
    double circleRadius = 0.0;
    double directions[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    Vec3 reference = arm;
    double peak = 0.0;
    const double lengths[2] = {armLengths0[i], armLengths1[i]};
    bool closed = false;
    double closedLength = 0.0;
    int status = 0;
    if (!RvMakeTrace::CalcPointsOnSection(
            walkMesh, data, areaType, point.data(), surfaceNormal.data(), static_cast<int>(triangle), thresholds,
            maxDirection.data(), sectionPoint.data(), sectionTriangle, sectionCurvature, armA, armB, width,
            circleCurvature, circleRadius, areaIndex, areaTable, directions, false, reference.data(), peak, true,
            lengths, true, planeNormal.data(), false, closed, closedLength, status)) {
      return false;
    }
    for (int k = 0; k < 2; ++k) {
      PassedPoints& walked = k == 0 ? armA : armB;
      Vec3 moved;
      bool reached = false;
      walked.MoveTerminalPointByDistance(data, point.data(), triangle, lengths[k], moved.data(), reached, areaIndex,
                                         areaTable, true, &walkMesh);
    }

    const bool inOrder = Dot(armA.terminalPoint() - point, arm) > 0;
    if (!inOrder) st_PrintPoint(mhns::DebugFileOpen("ExtendSection_ArmReverse.txt"), point);
    PassedPoints sides[2] = {inOrder ? armA : armB, inOrder ? armB : armA};
    const double wanted[2] = {inOrder ? lengths[0] : lengths[1], inOrder ? lengths[1] : lengths[0]};
    for (int side = 0; side < 2; ++side) {
      if (st_TestLack(container, borderEdges, point, wanted[side], sides[side]) == LackTest::kFailed) return false;
    }

    section.SetMinCurvatureDir(directions[0]);
    section.SetRadius(circleRadius);
    if (closed) section.SetLengthRound(closedLength);
    if (hxVecUnt(kUnitTolerance, planeNormal, planeNormal) != 0) kLog.Failed(nullptr);
    section.SetPlaneNormal(planeNormal.data());

    {
      const mhns::DebugFileOpen all("Extend_Coord_Terminal.txt");
      const mhns::DebugFileOpen ascend("Extend_Coord_Terminal_Ascend.txt");
      const mhns::DebugFileOpen descend("Extend_Coord_Terminal_Descend.txt");
      if (all.GetFileP() != nullptr && ascend.GetFileP() != nullptr && descend.GetFileP() != nullptr) {
        st_PrintPoint(all, sides[0].terminalPoint());
        st_PrintPoint(ascend, sides[0].terminalPoint());
        st_PrintPoint(all, sides[1].terminalPoint());
        st_PrintPoint(descend, sides[1].terminalPoint());
      }
    }

    section.SetPassedPoints(0, sides[0]);
    section.SetPassedPoints(1, sides[1]);
    section.SetPassedTriangle();
    arm = sides[0].terminalPoint() - point;
    arm.CopyTo(armVector);
    sections.push_back(std::move(section));
  }

  for (std::size_t k = first; k < sections.size(); ++k) {
    st_SetStripTriangles(mesh, data, k == first ? endSection : sections[k - 1], sections[k]);
  }
  return true;
}

}  // namespace mhns::connect
