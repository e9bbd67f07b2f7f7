#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "FilletFixtures.h"
#include "kernel/Attributes.h"
#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/FilletCapture.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "support/Environment.h"

using namespace mhtest;

namespace {

/// The gap's fillet as the reverse model holds it: a trace of sections every half unit, rim edges along the two
/// planes' edges between boundary vertices at the corners, front edges across the ends, and its strip of triangles.
class ModelFillet : public FilletGap {
 protected:
  explicit ModelFillet(const Shape& strip = FilletStrip())
      : m_strip(MeshOf(strip)), m_mesh(m_strip), m_model(m_mesh, true) {
    m_model.SetTraceStep(kStep);
    m_model.SetSectionControlPoint(kControlPoints);
    MhwReverseData::Trace& trace = m_model.ModifyTraceArray().emplace_back();
    for (int i = 0; i <= static_cast<int>(kLength / kStep); ++i) {
      trace.AddSectionForward(ArcSection(i * kStep));
      m_fillet.AddSectionIDInTrace(i);
    }
    m_fillet.SetTraceID(0);
    // The front edges come from sections of the mesh: arcs, not chords.
    for (int end = 0; end < 2; ++end) {
      std::vector<Vec3> arc;
      for (int k = 0; k <= 20; ++k) arc.push_back(ArcPoint(k * std::numbers::pi / 40, end * kLength));
      tbx::TbmAutoNwCurvPtr curve;
      EXPECT_EQ(
          gm_ApproximatePointsByCubicSplineCurve(kTolerances, static_cast<long>(arc.size()), arc.data(), curve.Out()),
          0);
      EXPECT_EQ(yx_ReplaceEdgeGeometry(m_end[end], curve.Get()), 0);
    }
    m_fillet.SetID(3);
    for (int i = 0; i < 2; ++i) {
      m_fillet.SetRTerminalEdgeIDPairArray(
          i, {{AddBoundaryEdge(m_side[i], MhwReverseData::BoundaryEdge::Rterminal), true}});
      m_fillet.SetFTerminalEdgeIDPairArray(
          i, {{AddBoundaryEdge(m_end[i], MhwReverseData::BoundaryEdge::Fterminal), true}});
    }
    const std::vector<MhwFillet::EdgeIDPair> rims[2] = {m_fillet.GetRTerminalEdgeIDPairArray(0),
                                                        m_fillet.GetRTerminalEdgeIDPairArray(1)};
    const std::vector<MhwFillet::EdgeIDPair> fronts[2] = {m_fillet.GetFTerminalEdgeIDPairArray(0),
                                                          m_fillet.GetFTerminalEdgeIDPairArray(1)};
    RvCreateFillet::MakeRTermBoundaryInfo(m_model, rims, m_rim);
    RvCreateFillet::MakeFTermBoundaryInfo(m_model, fronts, m_front);
  }

  long AddBoundaryEdge(_YX_EDGE* kernelEdge, MhwReverseData::BoundaryEdge::Type type) {
    const long id = m_model.CreateBoundaryEdge(type);
    MhwReverseData::BoundaryEdge& edge = m_model.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetZarOneEdge(ZarEdgeDir(kernelEdge, YX_DIR_FORWARD));
    _YX_VERTEX* ends[2] = {};
    yx_GetEdgeVertices(kernelEdge, &ends[0], &ends[1]);
    for (long end = 0; end < 2; ++end) {
      const long vertex = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_FilletRCurve);
      m_model.ModifyBoundaryVertex(static_cast<int>(vertex)).SetZarVertex(ends[end]);
      edge.SetConnectedBoundaryVertexID(end, vertex, m_model);
    }
    return id;
  }

  RvCreateFillet::DefaultFilletSurfaceCreator Creator(int method, tbx::TbmTriangleSet* strip) {
    return RvCreateFillet::DefaultFilletSurfaceCreator(kTolerances, m_model, method, false, m_fillet, m_rim, m_front,
                                                       MhwReverseData::ZarEdgeSet(), strip);
  }

  /// The largest distance of the surface from the true cylinder.
  static double LargestSurfaceError(const _nf_surf& surface) {
    double largest = 0;
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) {
        largest = std::max(largest, std::abs(DistanceFromAxis(surface.PointAt({i / 20.0, j / 20.0})) - kRadius));
      }
    }
    return largest;
  }

  tbx::TbmTriangleSet m_strip;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  MhwFillet m_fillet;
};

struct MethodCase {
  const char* name;
  int method;
  double largestError;  ///< Of the surface from the true cylinder, as a share of the radius.
};

class Methods : public ModelFillet, public testing::WithParamInterface<MethodCase> {};

TEST_P(Methods, EachMethodGivesAFaceOnTheCylinderWithItsLoopClosed) {
  RvCreateFillet::DefaultFilletSurfaceCreator creator = Creator(GetParam().method, &m_strip);
  CapturedLog log;
  ASSERT_TRUE(Build(creator));
  // The section surface meets both planes tangentially, and says so.
  if (GetParam().method == RvCreateFillet::DefaultFilletSurfaceCreator::kBySections) {
    EXPECT_TRUE(log.Contains(" *** G1 OK! *** "));
    EXPECT_FALSE(creator.IsRequireHealNbf());
    for (int corner = 0; corner < 4; ++corner) EXPECT_FALSE(creator.IsConnectPointSet(corner / 2, corner % 2));
  }
  const _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(m_faces[0], const_cast<_nf_surf**>(&surface)), 0);
  EXPECT_LT(LargestSurfaceError(*surface), GetParam().largestError * kRadius);

  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, m_faces[0]);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_TRUE(IsClosedChain(loops[0]));
  double area = 0;
  ASSERT_EQ(yx_cllpar(1, loops[0], &area), 0);
  EXPECT_GT(area, 0);
  for (_YX_EDGE* side : m_side) {
    EXPECT_EQ(List(yx_GetEdgeAllFace, side).size(), 2U);
    std::vector<long> directions;
    for (_YX_UVC* use : List(yx_GetEdgeAllUvc, side)) directions.push_back(Get(yx_GetUvcDirectionFlag, use));
    ASSERT_EQ(directions.size(), 2U);
    EXPECT_EQ(directions[0], -directions[1]);
  }
  _YX_BODY* current = nullptr;
  yx_GetCurrentBody(&current);
  EXPECT_EQ(current, m_body);
}

INSTANTIATE_TEST_SUITE_P(
    ModelFillet, Methods,
    testing::Values(MethodCase{"Sections", RvCreateFillet::DefaultFilletSurfaceCreator::kBySections, 0.002},
                    MethodCase{"SideEdges", RvCreateFillet::DefaultFilletSurfaceCreator::kBySideEdges, 0.02},
                    MethodCase{"FourSidedFilling", RvCreateFillet::DefaultFilletSurfaceCreator::kByFourSidedFilling,
                               0.02}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelFillet, WithoutAStripTheMeshMethodsFailWithACode) {
  const std::pair<int, const char*> cases[] = {
      {RvCreateFillet::DefaultFilletSurfaceCreator::kBySideEdges, "2:reverse/RvCreateFillet"},
      {RvCreateFillet::DefaultFilletSurfaceCreator::kByFourSidedFilling, "1:reverse/RvCreateFillet"}};
  for (const auto& [method, codeAndSource] : cases) {
    CapturedLog log;
    RvCreateFillet::DefaultFilletSurfaceCreator creator = Creator(method, nullptr);
    EXPECT_EQ(creator.CreateNbf(), nullptr);
    const char* callee =
        method == RvCreateFillet::DefaultFilletSurfaceCreator::kBySideEdges ? ": CreateSurface" : ": MhFillingSurface";
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
      return line.find(codeAndSource) != line.npos && line.find(callee) != line.npos;
    })) << method;
  }
}

TEST_F(ModelFillet, AFourSidedFillingNeedsAllFourSides) {
  m_front[1] = RvCreateFillet::FTermBoundaryInfo();
  RvCreateFillet::DefaultFilletSurfaceCreator creator =
      Creator(RvCreateFillet::DefaultFilletSurfaceCreator::kByFourSidedFilling, &m_strip);
  CapturedLog log;
  EXPECT_EQ(creator.CreateNbf(), nullptr);
  EXPECT_TRUE(log.Contains("ZarGeomUtil::ExtractCurveForEdgeSequence"));
}

TEST_F(ModelFillet, SectionsThatCannotBePlacedFallBackOnTheirPassPoints) {
  // Sections traced beyond the ends of the sides cut neither of them, so none can be placed there; the end sections
  // still reach the corners through their pass points.
  for (int i = 0; i < m_model.GetTrace(0).GetSectionNum(); ++i) {
    m_model.ModifyTrace(0).ModifySection(i) = ArcSection(kLength + 10 + i * kStep);
  }
  RvCreateFillet::DefaultFilletSurfaceCreator creator =
      Creator(RvCreateFillet::DefaultFilletSurfaceCreator::kBySections, &m_strip);
  CapturedLog log;
  tbx::TbmAutoNfSurfPtr surface(creator.CreateNbf());
  ASSERT_TRUE(surface);
  EXPECT_TRUE(log.Contains("CreateSurfaceByArc"));
  EXPECT_TRUE(creator.IsRequireHealNbf());
  EXPECT_LT(LargestSurfaceError(*surface), 0.005 * kRadius);
  // The end sections were moved onto the corners, which the fillet takes as its connect points.
  for (int terminal = 0; terminal < 2; ++terminal) {
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(creator.IsConnectPointSet(terminal, side));
      const Vec3 corner = side == 0 ? Vec3{0, terminal * kLength, 0} : Vec3{kRadius, terminal * kLength, -kRadius};
      EXPECT_LT(Distance(Vec3::From(creator.GetConnectPoint(terminal, side)), corner), 1e-9);
    }
  }
}

/// Captures the fillet's face as the pipeline makes it, with a debug folder set, and replays the capture.
class CapturedFillet : public ModelFillet {
 protected:
  explicit CapturedFillet(const Shape& strip = FilletStrip()) : ModelFillet(strip) {
    mhns::DebugFileOpen::SetDebugLogDir(m_folder.path());
  }
  ~CapturedFillet() override { mhns::DebugFileOpen::SetDebugLogDir(""); }

  /// The largest distance between the surfaces of the face that the pipeline made and of its replay.
  double ReplayGap() {
    RvCreateFillet::DefaultFilletSurfaceCreator creator(kTolerances, m_model, 0, true, m_fillet, m_rim, m_front,
                                                        MhwReverseData::ZarEdgeSet(), &m_strip);
    std::vector<_YX_FACE*> made;
    EXPECT_TRUE(
        RvCreateFillet::CreateZarFilletFace(kTolerances, true, 3, creator, m_rim, m_front, nullptr, &made, nullptr));
    if (made.size() != 1U) return HUGE_VAL;
    for (const char* name : {"FilletSection_3.txt", "Fillet_3.obj", "Fillet_3_V2.wnf"}) {
      EXPECT_FALSE(ReadFile(m_folder / name).empty()) << name;
    }
    KernelArray<_YX_ATTR*> groups;
    EXPECT_EQ(yx_GetAllAttributeTypeOwner(m_body, 3, groups.countOut(), groups.out()), 0);
    EXPECT_TRUE(groups.empty());

    _YX_BODY* loaded = nullptr;
    EXPECT_EQ(yx_ReadEntitiesFromWNF((m_folder / "Fillet_3_V2.wnf").c_str(), &loaded), 0);
    std::vector<_YX_FACE*> replayed;
    EXPECT_EQ(RvCreateFillet::TestCreateFilletFaceBySection(
                  kTolerances, loaded, (m_folder / "FilletSection_3.txt").c_str(), &replayed, nullptr),
              0);
    if (replayed.size() != 1U) return HUGE_VAL;
    _nf_surf *original = nullptr, *again = nullptr;
    EXPECT_EQ(yx_GetFaceSurfGeometryPtr(made[0], &original), 0);
    EXPECT_EQ(yx_GetFaceSurfGeometryPtr(replayed[0], &again), 0);
    double largest = 0;
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) {
        largest =
            std::max(largest, Distance(original->PointAt({i / 20.0, j / 20.0}), again->PointAt({i / 20.0, j / 20.0})));
      }
    }
    return largest;
  }

  const ScratchFolder m_folder;
};

TEST_F(CapturedFillet, AFaceCapturedByThePipelineIsReplayedOnTheSameSurface) {
  EXPECT_LT(ReplayGap(), 1e-5);
  // A clean scan's capture is the files that it always was.
  EXPECT_FALSE(std::filesystem::exists(m_folder / "FilletSection_3_Noisy.txt"));
}

/// The fillet of a noisy scan: its strip reaches three cells onto each face, each coordinate of its vertices moved by
/// up to 0.1, and it is a piece of a round that the seam of its trace cuts in two. Its own sections read the radius
/// from 3 % low at one end to 3 % high at the other and so hold none, where the round, whose other piece's sections
/// read it back down, holds one.
class NoisyCapturedFillet : public CapturedFillet {
 protected:
  static constexpr double kRadiusTrend = 0.03;

  NoisyCapturedFillet() : CapturedFillet(NoisyStripOntoFaces()) {
    m_model.CalcScanNoise();
    m_model.CalcAverageEdgeLength();
    MhwReverseData::Trace& trace = m_model.ModifyTrace(0);
    const int own = trace.GetSectionNum();
    for (int i = 1; i < own; ++i) trace.AddSectionForward(ArcSection(kLength + i * kStep));
    const int last = trace.GetSectionNum() - 1;
    for (int i = 0; i <= last; ++i) {
      // Up along this fillet, down again along the other piece, with a wobble of the scan's.
      const double along = i < own ? static_cast<double>(i) / (own - 1) : static_cast<double>(last - i) / (own - 1);
      const double wobble = 0.005 * std::sin(2.3 * i) * std::cos(0.7 * i);
      trace.ModifySection(i).SetRadius(kRadius * (1.0 + kRadiusTrend * (2.0 * along - 1.0) + wobble));
    }
    MhwFillet other;
    other.SetID(0);
    other.SetTraceID(0);
    for (int i = own; i <= last; ++i) other.AddSectionIDInTrace(i);
    const long blendId = 7, otherBlends[2] = {blendId, -1}, ownBlends[2] = {-1, blendId};
    other.SetConnectedVertexBlendID(otherBlends);
    m_fillet.SetConnectedVertexBlendID(ownBlends);
    m_model.ModifyFilletArray().push_back(other);
    MhwVertexBlend seam;
    for (const RvTraceSectionRangeInfo& run :
         {RvTraceSectionRangeInfo(0, 0, 0), RvTraceSectionRangeInfo(0, last, last)})
      seam.ModifyVertexBlendAreaInfo().ModifyRangeInfo().emplace_back(run, MhwVertexBlend::ConnectInfo());
    seam.AddConnectedFilletID({0, true});
    seam.AddConnectedFilletID({3, false});
    m_model.ModifyVertexBlendMap()[blendId] = seam;
  }
};

TEST_F(NoisyCapturedFillet, IsReplayedAsTheNoisyScanMadeItOnTheSameSurface) {
  ASSERT_TRUE(m_model.IsNoisyScan());
  EXPECT_NEAR(
      mhns::fillet::st_GetRoundTracedRadius(kTolerances, RvCreateFillet::MakeSectionArrayAcrossSeam(m_model, m_fillet)),
      kRadius, 0.005 * kRadius);
  // Replayed as a clean scan's, the surface lies 0.034 off the one made; without the vertices of its strip 0.007, and
  // without the round's radius 0.065.
  EXPECT_LT(ReplayGap(), 1e-5);
  // Its face is refitted only where an end grows along several front edges, which neither of this one's does; the
  // capture still keeps the gap that such a refit aims at.
  mhns::fillet::NoisyScanInput kept;
  ASSERT_EQ(mhns::fillet::st_ReadNoisyScanCapture((m_folder / "FilletSection_3_Noisy.txt").c_str(), &kept), 0);
  const RvCreateFillet::DefaultFilletSurfaceCreator creator(kTolerances, m_model, 0, true, m_fillet, m_rim, m_front,
                                                            MhwReverseData::ZarEdgeSet(), &m_strip);
  EXPECT_GT(creator.GetRefitTolerance(), 0.0);
  EXPECT_DOUBLE_EQ(kept.refitTolerance, creator.GetRefitTolerance());
}

}  // namespace
