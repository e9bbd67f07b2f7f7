// Machined parts through the driver's curvature stage and the whole feature stage: every fillet is traced, at its
// radius, and convex ones are told from concave ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverse.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/MachinedParts.h"
#include "support/Measures.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

/// The driver's stages up to the fillets, on a mesh of its own.
struct FeatureRun {
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh;
  MhwPartition partition;
  MhwReverse reverse;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
  mhns::VertexWorkDataManager<int> areaType;
  std::size_t startCount = 0;
  double threshold = 0;

  explicit FeatureRun(const Shape& shape)
      : container(MeshOf(shape)), mesh(container), partition(mesh), reverse({}, {}, {}, {}, partition) {}

  bool Run() {
    double shift = 0, step = 0, minRadius = -1, maxRadius = -1;
    unsigned long valueSlot = mhns::kNoSlot;
    std::set<long> starts;
    if (!reverse.CalcCurvature(curvature, areaType, threshold, valueSlot, starts, shift, step, minRadius, maxRadius,
                               false))
      return false;
    container.DetachWorkData(0, valueSlot);
    startCount = starts.size();

    // What the driver hands the trace stage: the model's step and shift, and the tolerances in its order.
    MhwReverseData& model = reverse.ModifyReverseData();
    model.SetTraceStep(step);
    model.SetShiftDist(shift);
    model.SetZeroTol(1e-12);
    const MhwReverseSettings& settings = reverse.GetSettings();
    const auto& trace = settings.m_adTraceParam;
    const auto& region = settings.m_adFilletRegionParam;
    const std::vector<double> tolerances{shift,    trace[0], region[0], region[1], step,      trace[1], trace[2],
                                         trace[3], trace[4], trace[5],  trace[6],  threshold, region[2]};
    RvMakeTrace::SectionLabels labels(mesh);
    RvMakeTrace::TriangleFlags traced(mesh), cylinderFlags(mesh);
    RvMakeTrace::AreaIndex areaIndex(mesh);
    RvMakeTrace::AreaTable areaTable;
    if (!RvMakeTrace::MakeTrace(model, mesh, nullptr, curvature, labels, traced, cylinderFlags, areaIndex, areaType,
                                areaTable, starts, tolerances))
      return false;
    RvMakeFeature::MakeFillet(model, mesh);
    RvMakeFeature::SetFilletVertexBlendFlagToSection(model);
    RvMakeFeature::MakeSharedRCurveFilletPairInfo(model);
    return true;
  }
};

/// A fillet of the part: an element of its profile over some regions of the sweep.
struct TrueFillet {
  const char* name;
  int element;
  std::set<int> regions;  ///< Empty: all.
  double run;             ///< How long it runs along the part.
};

bool Contains(const TrueFillet& fillet, const ProfilePart::Piece& piece) {
  return piece.element == fillet.element && (fillet.regions.empty() || fillet.regions.contains(piece.region));
}

struct TraceFigures {
  ProfilePart::Piece piece;  ///< The curved piece most of its centres lie on; element -1 for none.
  double share = 0;          ///< Of its centres on that piece's element.
  int extended = 0;          ///< Sections added beyond the traced ends, which have no fitted radius.
  double medianRadius = 0, trueRadius = 0;
  bool convex = false, trueConvex = false;
  int sections = 0;
};

TraceFigures FiguresOf(const ProfilePart& part, const MhwReverseData::Trace& trace, double near) {
  TraceFigures figures;
  std::map<int, int> byElement;
  std::map<int, ProfilePart::Piece> sample;
  std::vector<double> radii;
  for (const auto& section : trace.GetSectionArray()) {
    Vec3 centre;
    section.GetCenter(centre.data());
    const ProfilePart::Piece piece = part.PieceOf(centre);
    if (piece.distance < near && part.RadiusOf(piece) > 0) {
      ++byElement[piece.element];
      sample.try_emplace(piece.element, piece);
    }
    if (section.IsExtended()) {
      ++figures.extended;
    } else {
      radii.push_back(section.GetRadius());
    }
  }
  figures.sections = trace.GetSectionNum();
  std::sort(radii.begin(), radii.end());
  figures.medianRadius = radii.empty() ? 0 : radii[radii.size() / 2];
  figures.convex = trace.IsConvex();
  if (byElement.empty()) return figures;
  const auto most = std::max_element(byElement.begin(), byElement.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  figures.piece = sample.at(most->first);
  figures.share = static_cast<double>(most->second) / figures.sections;
  figures.trueRadius = part.RadiusOf(figures.piece);
  figures.trueConvex = part.IsConvex(figures.piece);
  return figures;
}

/// Runs the stages on the part and checks every trace and every fillet; prints the figures seen.
void ExpectFilletsTraced(const char* label, const ProfilePart& part, const std::vector<TrueFillet>& fillets) {
  const double edge = part.diagonal() / 200;
  const Shape shape = part.Mesh(edge);
  ASSERT_TRUE(TopologyOf(shape).solid());
  // The mesh is what a scanner would give: even edges, on the surface.
  const Spread lengths = EdgeLengths(shape);
  EXPECT_NEAR(lengths.mean, edge, 0.2 * edge);
  FeatureRun run(shape);
  ASSERT_TRUE(run.Run());
  MhwReverseData& model = run.reverse.ModifyReverseData();
  const auto& traces = model.GetTraceArray();
  std::printf(
      "%s: %zu triangles, edge %.3f, threshold %.2f, %zu starts, %zu traces, %zu cylinders, %zu fillets, "
      "%zu blends\n",
      label, shape.triangles.size(), lengths.mean, run.threshold, run.startCount, traces.size(),
      model.ModifyCylinderArray().size(), model.GetFilletArray().size(), model.GetVertexBlendMap().size());

  std::vector<int> tracedSections(fillets.size(), 0);
  for (const MhwReverseData::Trace& trace : traces) {
    if (trace.GetID() < 0) continue;
    const TraceFigures figures = FiguresOf(part, trace, 0.5 * edge);
    const std::string seen = mhns::Format(
        "%s trace %ld: %d sections (%d added), %.0f %% on element %d, median radius %.3f", label, trace.GetID(),
        figures.sections, figures.extended, 100 * figures.share, figures.piece.element, figures.medianRadius);
    ASSERT_GE(figures.piece.element, 0) << seen << ": on no curved piece";
    EXPECT_GT(figures.share, 0.5) << seen;
    EXPECT_NEAR(figures.medianRadius, figures.trueRadius, 0.05 * figures.trueRadius) << seen;
    EXPECT_EQ(figures.convex, figures.trueConvex) << seen;
    for (const auto& section : trace.GetSectionArray()) {
      Vec3 centre;
      section.GetCenter(centre.data());
      const ProfilePart::Piece piece = part.PieceOf(centre);
      if (piece.distance > 0.5 * edge) continue;
      for (std::size_t f = 0; f < fillets.size(); ++f) tracedSections[f] += Contains(fillets[f], piece);
    }
  }
  // Each fillet has sections along it, a trace step apart, over at least half its run.
  const double step = model.GetTraceStep();
  for (std::size_t f = 0; f < fillets.size(); ++f) {
    std::printf("  fillet %s: %d sections over %.1f of %.1f\n", fillets[f].name, tracedSections[f],
                tracedSections[f] * step, fillets[f].run);
    EXPECT_GT(tracedSections[f] * step, 0.5 * fillets[f].run) << label << " " << fillets[f].name;
  }
}

TEST(MachinedParts, EveryEdgeOfARoundedBoxIsTracedAtItsRadius) {
  const ProfilePart part = RoundedBoxPart({50, 30, 20}, 5);
  // The profile: the bottom round, the wall, the top round. The sides along x are 40 long, those along y 20, the
  // upright edges 10.
  const std::vector<TrueFillet> fillets{
      {"bottom +x", 0, {0}, 20},  {"bottom +y", 0, {1}, 40},  {"bottom -x", 0, {2}, 20},  {"bottom -y", 0, {3}, 40},
      {"top +x", 2, {0}, 20},     {"top +y", 2, {1}, 40},     {"top -x", 2, {2}, 20},     {"top -y", 2, {3}, 40},
      {"upright ++", 1, {4}, 10}, {"upright -+", 1, {5}, 10}, {"upright --", 1, {6}, 10}, {"upright +-", 1, {7}, 10},
  };
  ExpectFilletsTraced("rounded box", part, fillets);
}

}  // namespace

namespace {

TEST(MachinedParts, TheFilletsOfABossOnAPlateAreTracedConvexAndConcave) {
  const ProfilePart part = BossPlatePart();
  // The profile: the plate's lower and upper rims, the boss's foot and its rim; each runs round the circle of its
  // centre.
  constexpr double kTurn = 2 * std::numbers::pi;
  ExpectFilletsTraced("boss plate", part,
                      {{"plate bottom rim", 1, {}, kTurn * 37},
                       {"plate top rim", 3, {}, kTurn * 37},
                       {"boss foot", 5, {}, kTurn * 17},
                       {"boss rim", 7, {}, kTurn * 9}});
}

TEST(MachinedParts, TheFloorFilletsOfAPocketAreTracedAlongEverySide) {
  const ProfilePart part = PocketPart();
  // The floor fillet along each straight side of the pocket, 24 or 40 long; the rims run round the pocket, their
  // centres 11 and 14 from its core of 40 by 24.
  constexpr double kTurn = 2 * std::numbers::pi, kCore = 2 * (40 + 24);
  const std::vector<TrueFillet> fillets{{"floor +x", 7, {0}, 24},
                                        {"floor +y", 7, {1}, 40},
                                        {"floor -x", 7, {2}, 24},
                                        {"floor -y", 7, {3}, 40},
                                        {"pocket rim", 5, {}, kCore + kTurn * 11},
                                        {"outer top", 3, {}, kCore + kTurn * 14},
                                        {"outer bottom", 1, {}, kCore + kTurn * 14}};
  ExpectFilletsTraced("pocket", part, fillets);
}

// A pocket whose upright corners are as round as its floor fillet meets each corner in a sphere, where the traces of
// the floor fillets run on and their arms shorten. The rims of every section along a straight side still lie on the
// fillet's tangent lines up to an edge from the corner: the smoothing of the arm lengths along a trace spread the
// short arms of the corner over the sections before it, and drew their rims in by 0.155 at 1.1 from the corner.
TEST(MachinedParts, TheRimsOfAPocketsFloorFilletStayOnItsTangentLinesUpToTheCorners) {
  PocketSizes sizes;
  sizes.pocketCorner = sizes.floorFillet = 5;
  const ProfilePart part = PocketPart(sizes);
  const double edge = part.diagonal() / 200;
  const Shape shape = part.Mesh(edge);
  ASSERT_TRUE(TopologyOf(shape).solid());
  FeatureRun run(shape);
  ASSERT_TRUE(run.Run());
  const double rimHeight = sizes.floor + sizes.floorFillet;
  int sides = 0;
  double worst = 0;
  Vec3 worstAt{0, 0, 0};
  for (const MhwReverseData::Trace& trace : run.reverse.GetReverseData().GetTraceArray()) {
    for (const MhwReverseData::Section& section : trace.GetSectionArray()) {
      const Vec3 centre = section.centre();
      const ProfilePart::Piece piece = part.PieceOf(centre);
      if (piece.element != 7 || piece.region > 3 || piece.distance > 0.1) continue;
      // Along the sides +x and -x the fillet runs in y, along the others in x.
      const bool alongY = piece.region % 2 == 0;
      const double toCorner = alongY ? sizes.coreY - std::abs(centre.y) : sizes.coreX - std::abs(centre.x);
      if (toCorner < edge) continue;
      for (int side = 0; side < 2; ++side) {
        const Vec3 rim = section.terminalPoint(side);
        const Vec2 wz = part.FrameOf(rim).wz;
        // How far inside the round from its tangent line on the floor, or on the wall.
        const double inside = wz.y < sizes.floor + sizes.floorFillet / 2 ? wz.x : rimHeight - wz.y;
        ++sides;
        if (std::abs(inside) > worst) {
          worst = std::abs(inside);
          worstAt = rim;
        }
      }
    }
  }
  EXPECT_GT(sides, 400);
  EXPECT_LT(worst, 0.06) << "at " << worstAt.x << ", " << worstAt.y << ", " << worstAt.z;
}

}  // namespace

namespace {

TEST(MachinedParts, NoTraceIsFiledAcrossTheEndsOfACapsule) {
  // A tube of R 12 closed by two half spheres. Every vertex of an end bends both ways alike, and its lines of largest
  // curvature are those of the mesh; a walk across an end still stops where they turn away, some ten edges wide, and
  // must not leave a fillet there.
  const ProfilePart part(0, 0, {{0, 0, 0}, {12, 0, 12}, {12, 84, 12}, {0, 84, 0}});
  const Shape shape = part.Mesh(part.diagonal() / 200);
  ASSERT_TRUE(TopologyOf(shape).solid());
  FeatureRun run(shape);
  ASSERT_TRUE(run.Run());
  MhwReverseData& model = run.reverse.ModifyReverseData();
  for (const MhwReverseData::Trace& trace : model.GetTraceArray()) {
    if (trace.GetID() < 0) continue;
    const TraceFigures figures = FiguresOf(part, trace, part.diagonal() / 400);
    ADD_FAILURE() << "trace " << trace.GetID() << " of " << figures.sections << " sections on element "
                  << figures.piece.element << ", median radius " << figures.medianRadius;
  }
  EXPECT_TRUE(model.GetFilletArray().empty());
}

}  // namespace
