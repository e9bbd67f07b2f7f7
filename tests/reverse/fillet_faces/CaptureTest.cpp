#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "FilletFixtures.h"
#include "kernel/Attributes.h"
#include "kernel/ModelFile.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhDebugFile.h"
#include "nurbs/Holders.h"
#include "reverse/RvCreateFillet.h"
#include "reverse/fillet_faces/FilletCapture.h"
#include "reverse/fillet_surface/ReplaySurfaceCreator.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "support/Environment.h"

namespace mhtest {
namespace {

using mhns::fillet::SectionInfo;

constexpr long kFilletId = 3;
constexpr double kWidth = 7.5;

std::vector<_YX_ATTR*> GroupsOf(const _YX_BODY* body) {
  KernelArray<_YX_ATTR*> groups;
  EXPECT_EQ(yx_GetAllAttributeTypeOwner(body, 3, groups.countOut(), groups.out()), 0);
  return {groups.begin(), groups.end()};
}

/// Whether the element carries a property of that name, of either kind.
bool HasProperty(void* element, const char* name) {
  _W3_ELEMENT* properties = nullptr;
  EXPECT_EQ(w3_GetElementFromBrepElement(element, 1, &properties), 0);
  bool flag = false;
  long number = -7;
  w3_GetElementBoolProperty(properties, name, &flag);
  w3_GetElementIntegerProperty(properties, name, &number);
  return flag || number != -7;
}

/// The largest distance between the surfaces at the same parameters.
double LargestGap(const _nf_surf& first, const _nf_surf& second) {
  double largest = 0;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const Vec2 uv = {i / 20.0, j / 20.0};
      largest = std::max(largest, Distance(first.PointAt(uv), second.PointAt(uv)));
    }
  }
  return largest;
}

/// Whether the surfaces have the same knots and control points, to the last bit.
bool SameBits(const _nf_surf& first, const _nf_surf& second) {
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
    const std::vector<double>&a = first.basis(direction).knots(), &b = second.basis(direction).knots();
    if (first.order(direction) != second.order(direction) || a.size() != b.size() ||
        std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0) {
      return false;
    }
  }
  const std::vector<nurbs::Weighted>&a = first.controlPoints(), &b = second.controlPoints();
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(nurbs::Weighted)) == 0;
}

/// The fillet of the gap with its debug folder set, and its trace sections placed on its sides.
class FilletCapture : public FilletGap {
 protected:
  FilletCapture() {
    mhns::DebugFileOpen::SetDebugLogDir(m_folder.path());
    yx_GetTolByIndex(YX_MODEL_TOL_GAP, &m_gap);
    const mhns::fillet::ScopedSideCache cache;
    for (int i = 0; i <= 100; ++i) {
      SectionInfo& info = m_placed.emplace_back();
      EXPECT_EQ(mhns::fillet::st_GetSectionInfo(kTolerances, m_gap, ArcSection(i * kStep), Side(0), Side(1), &info), 0);
      info.m_bUse = false;
    }
  }
  ~FilletCapture() override { mhns::DebugFileOpen::SetDebugLogDir(""); }

  const ZarEdgeSequence& Side(int side) const { return m_rim[side].zZarEdgeSequence; }

  long Capture(long version, const std::vector<SectionInfo>& sections, const tbx::TbmTriangleSet* mesh = nullptr) {
    return mhns::fillet::st_WriteDebugInput(version, kFilletId, kStep, kWidth, Side(0), Side(1), m_flags[0], m_flags[1],
                                            sections, mesh);
  }

  std::string SectionFile() const { return m_folder / "FilletSection_3.txt"; }

  _YX_BODY* Load(const std::string& name) const {
    _YX_BODY* body = nullptr;
    EXPECT_EQ(yx_ReadEntitiesFromWNF((m_folder / name).c_str(), &body), 0);
    return body;
  }

  /// The capture left nothing on the body that it was made from.
  void ExpectNothingLeftBehind() {
    EXPECT_TRUE(GroupsOf(m_body).empty());
    for (_YX_EDGE* edge : {m_side[0], m_side[1], m_end[0], m_end[1]}) {
      for (const char* name :
           {"Reverse:Fillet:Direction", "Reverse:Fillet:IsBorder", "Reverse:Fillet:EdgeID",
            "Reverse:Fillet:BoundaryEdgeType", "Reverse:Fillet:IsFreeEdge", "Reverse:Fillet:NeighborRegionType"}) {
        EXPECT_FALSE(HasProperty(edge, name)) << name;
      }
    }
  }

  ScratchFolder m_folder;
  double m_gap = 0.01;
  std::vector<SectionInfo> m_placed;
  std::vector<bool> m_flags[2] = {{false}, {false}};
};

TEST_F(FilletCapture, AReplayOfTheSectionsGivesTheSameSurfaceAndTheCaptureLeavesNothingBehind) {
  const tbx::TbmTriangleSet strip = MeshOf(FilletStrip());
  ASSERT_EQ(Capture(1, m_placed, &strip), 0);
  ExpectNothingLeftBehind();
  EXPECT_FALSE(ReadFile(m_folder / "Fillet_3.obj").empty());

  tbx::TbmAutoNfSurfPtr direct;
  const ZarEdgeSequence original[2] = {Side(0), Side(1)};
  ASSERT_EQ(mhns::fillet::st_CreateFilletSurfaceBySectionInfo(kTolerances, m_gap, kStep, kWidth, m_placed, original,
                                                              m_flags, nullptr, direct.Out(), nullptr),
            0);

  _YX_BODY* loaded = Load("Fillet_3.wnf");
  ASSERT_TRUE(loaded);
  _nf_surf* replayed = nullptr;
  ZarEdgeSequence sides[2];
  ASSERT_EQ(
      RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &replayed, sides),
      0);
  const tbx::TbmAutoNfSurfPtr owned(replayed);
  EXPECT_LT(LargestGap(*direct, *replayed), 1e-5);
  for (int side = 0; side < 2; ++side) {
    ASSERT_EQ(sides[side].size(), 1U);
    EXPECT_EQ(sides[side][0].m_dir, YX_DIR_FORWARD);
    _YX_BODY* owner = nullptr;
    EXPECT_EQ(yx_GetElementBody(sides[side][0].GetEdge(), &owner), 0);
    EXPECT_EQ(owner, loaded);
  }
  // The surface is the quarter cylinder of the gap, within what two cubics across each section can give.
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) {
      EXPECT_NEAR(DistanceFromAxis(replayed->PointAt({i / 10.0, j / 10.0})), kRadius, 0.002 * kRadius);
    }
  }
}

TEST_F(FilletCapture, TheSurfaceFromTheStripIsReplayedFromTheSideEdgesAlone) {
  const tbx::TbmTriangleSet strip = MeshOf(FilletStrip());
  ASSERT_EQ(Capture(1, {}, &strip), 0);
  _YX_BODY* loaded = Load("Fillet_3.wnf");
  ASSERT_TRUE(loaded);

  _nf_surf* surface = nullptr;
  ASSERT_EQ(RvCreateFillet::TestCreateFilletSurface(loaded, const_cast<tbx::TbmTriangleSet*>(&strip), &surface), 0);
  const tbx::TbmAutoNfSurfPtr owned(surface);
  // Two of its borders run along the sides.
  for (_YX_EDGE* side : {m_side[0], m_side[1]}) {
    const _nw_curv* curve = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(side, const_cast<_nw_curv**>(&curve)), 0);
    double nearest = HUGE_VAL;
    for (const nurbs::Side border : {nurbs::kUMin, nurbs::kUMax, nurbs::kVMin, nurbs::kVMax}) {
      const _nw_curv along = nurbs::Boundary(*surface, border);
      double largest = 0;
      for (int i = 0; i <= 10; ++i) {
        double closest = HUGE_VAL;
        for (int k = 0; k <= 400; ++k)
          closest = std::min(closest, Distance(curve->PointAt(i / 10.0), along.PointAt(k / 400.0)));
        largest = std::max(largest, closest);
      }
      nearest = std::min(nearest, largest);
    }
    EXPECT_LT(nearest, 0.01);
  }

  // A strip with a hole has no single border; a third group makes the capture ambiguous.
  const Vec3 middle = ArcPoint(std::numbers::pi / 4, kLength / 2);
  tbx::TbmTriangleSet holed = MeshOf(Without(FilletStrip(), Near(middle, 1.5)));
  surface = nullptr;
  EXPECT_EQ(RvCreateFillet::TestCreateFilletSurface(loaded, &holed, &surface), 20);
  EXPECT_EQ(surface, nullptr);
  _YX_ATTR* third = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup2(-1, loaded, nullptr, 0, "Other", &third), 0);
  EXPECT_EQ(RvCreateFillet::TestCreateFilletSurface(loaded, &holed, &surface), 2);
}

TEST_F(FilletCapture, SectionFilesThatCannotBeReplayedAreRefused) {
  ASSERT_EQ(Capture(1, {}), 0);
  _YX_BODY* loaded = Load("Fillet_3.wnf");
  ASSERT_TRUE(loaded);
  _nf_surf* surface = nullptr;
  // No sections.
  EXPECT_EQ(
      RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &surface, nullptr),
      10);
  // A side point on an edge beyond the end of its side.
  std::vector<SectionInfo> stray = m_placed;
  stray[40].m_azSidePoint[1].m_iEdgeId = 3;
  ASSERT_EQ(Capture(2, stray), 0);
  const CapturedLog log;
  EXPECT_EQ(
      RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &surface, nullptr),
      10);
  EXPECT_TRUE(log.Contains("Side 1 has no edge 3"));
  // Without a debug folder nothing is read.
  ASSERT_EQ(Capture(2, m_placed), 0);
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(
      RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &surface, nullptr),
      10);
  EXPECT_EQ(surface, nullptr);
}

TEST_F(FilletCapture, SectionFilesComeBackToTwentyDecimalsAndCutOffRecordsAreDropped) {
  std::vector<SectionInfo> sections(m_placed.begin(), m_placed.begin() + 3);
  sections[1].m_azSidePoint[0].m_dLength = 1.0 / 3.0;
  sections[1].m_azSidePoint[1].m_bHasNormal = true;
  sections[2].m_bUse = true;
  ASSERT_EQ(Capture(2, sections), 0);
  const std::string text = ReadFile(SectionFile());
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "0.500000 7.500000\n3\n");

  double step = 0, width = 0;
  std::vector<SectionInfo> read;
  ASSERT_EQ(mhns::fillet::st_ReadDebugInput(SectionFile().c_str(), &step, &width, &read), 0);
  ASSERT_EQ(read.size(), 3U);
  EXPECT_EQ(std::pair(step, width), std::pair(kStep, kWidth));
  for (std::size_t i = 0; i < read.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const SectionInfo::SidePoint &a = read[i].m_azSidePoint[side], &b = sections[i].m_azSidePoint[side];
      EXPECT_NEAR(a.m_dLength, b.m_dLength, 1e-15);
      EXPECT_EQ(a.m_iEdgeId, b.m_iEdgeId);
      EXPECT_NEAR(a.m_dParam, b.m_dParam, 1e-15);
      EXPECT_LT(Distance(Vec3::From(a.m_adPoint), Vec3::From(b.m_adPoint)), 1e-13);
      EXPECT_EQ(a.m_bHasNormal, b.m_bHasNormal);
    }
    EXPECT_EQ(read[i].m_bUse, sections[i].m_bUse);
    EXPECT_LT(Distance(Vec3::From(read[i].m_adCenter), Vec3::From(sections[i].m_adCenter)), 1e-13);
  }

  struct Case {
    const char* name;
    std::string text;
    long code;
    std::size_t count;
  };
  // Each record has 30 lines after the two of the head; 14 lines into the third record is its second side point.
  std::string cut = text;
  std::size_t at = 0;
  for (int line = 0; line < 2 + 2 * 30 + 14; ++line) at = cut.find('\n', at) + 1;
  cut.resize(at);
  std::string crlf;
  for (const char character : text) crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
  const std::vector<Case> cases = {
      {"cut off in a second side point", cut, 0, 2},
      {"lines ended by CR LF", crlf, 0, 3},
      {"no count", "0.5 7.5\n", 2, 0},
      {"one number in the head", "0.5\n3\n", 1, 0},
      {"no records", "0.5 7.5\n0\n", 0, 0},
  };
  for (const Case& test : cases) {
    const std::string path = m_folder.Write("case.txt", test.text);
    read.clear();
    EXPECT_EQ(mhns::fillet::st_ReadDebugInput(path.c_str(), &step, &width, &read), test.code) << test.name;
    EXPECT_EQ(read.size(), test.count) << test.name;
  }
  // A flag other than 1 reads as false; a value that is no number is refused.
  std::string flagged = text;
  flagged.replace(flagged.rfind("\n1\n") + 1, 1, "7");
  read.clear();
  ASSERT_EQ(mhns::fillet::st_ReadDebugInput(m_folder.Write("flag.txt", flagged).c_str(), &step, &width, &read), 0);
  EXPECT_FALSE(read[2].m_bUse);
  std::string broken = text;
  broken.replace(broken.find("\n0\n") + 1, 1, "x");
  EXPECT_THROW(mhns::fillet::st_ReadDebugInput(m_folder.Write("broken.txt", broken).c_str(), &step, &width, &read),
               MhException);
  EXPECT_EQ(mhns::fillet::st_ReadDebugInput((m_folder / "missing.txt").c_str(), &step, &width, &read), 2);
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(mhns::fillet::st_ReadDebugInput(SectionFile().c_str(), &step, &width, &read), 1);
}

TEST_F(FilletCapture, AFaceIsReplayedFromItsBoundaryCaptureThroughTheFaceBuilder) {
  // The face builder captures the boundary, the section method its sections.
  FixedSurfaceCreator creator(TrueFillet());
  m_faces.clear();
  ASSERT_TRUE(RvCreateFillet::CreateZarFilletFace(kTolerances, true, kFilletId, creator, m_rim, m_front, nullptr,
                                                  &m_faces, nullptr));
  ExpectNothingLeftBehind();
  ASSERT_EQ(Capture(2, m_placed), 0);

  _YX_BODY* loaded = Load("Fillet_3_V2.wnf");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(GroupsOf(loaded).size(), 4U);
  _YX_BODY* current = nullptr;
  ASSERT_EQ(yx_GetCurrentBody(&current), 0);

  std::vector<_YX_FACE*> faces;
  bool fit = true;
  ASSERT_EQ(RvCreateFillet::TestCreateFilletFaceBySection(kTolerances, loaded, SectionFile().c_str(), &faces, &fit), 0);
  ASSERT_EQ(faces.size(), 1U);
  _YX_BODY* owner = nullptr;
  EXPECT_EQ(yx_GetElementBody(faces[0], &owner), 0);
  EXPECT_EQ(owner, loaded);
  _YX_BODY* after = nullptr;
  ASSERT_EQ(yx_GetCurrentBody(&after), 0);
  EXPECT_EQ(after, current);
  EXPECT_TRUE(ReadFile(m_folder / "Fillet_0_V2.wnf").size() > 0);

  // The replayed face lies on the surface that the section method makes from the same input.
  RvCreateFillet::RTermBoundaryInfo rims[2] = {m_rim[0], m_rim[1]};
  mhns::fillet::FilletSurfaceCreatorBySection maker(kTolerances, kStep, kWidth, m_placed, rims, m_front);
  const tbx::TbmAutoNfSurfPtr direct(maker.CreateNbf());
  ASSERT_TRUE(direct);
  EXPECT_EQ(fit, maker.IsRequireHealNbf());
  _nf_surf* replayed = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[0], &replayed), 0);
  if (!fit) {
    EXPECT_LT(LargestGap(*direct, *replayed), 1e-5);
  }

  // The groups stay, the capture's properties are gone from the loaded edges.
  EXPECT_EQ(GroupsOf(loaded).size(), 4U);
  for (_YX_ATTR* group : GroupsOf(loaded)) {
    KernelArray<void*> members;
    KernelArray<long> types;
    long id = 0;
    ASSERT_EQ(yx_GetBodyGroupData(group, &id, members.countOut(), types.out(), members.out()), 0);
    EXPECT_EQ(members.size(), 1U);
    for (void* member : members) EXPECT_FALSE(HasProperty(member, "Reverse:Fillet:Direction"));
  }
}

TEST_F(FilletCapture, ABoundaryCaptureWithTwoGroupsOfOneNameIsRefused) {
  RvCreateFillet::RTermBoundaryInfo rims[2];
  RvCreateFillet::FTermBoundaryInfo fronts[2];
  for (int copy = 0; copy < 2; ++copy) {
    _YX_ATTR* group = nullptr;
    ASSERT_EQ(yx_CreateBodyGroup2(-1, m_body, &m_side[0], 1, "Reverse:Fillet:SideEdges0", &group), 0);
  }
  const CapturedLog log;
  EXPECT_EQ(mhns::fillet::st_RecreateDebugInputVer2Brep(m_body, rims, fronts), 99);
  EXPECT_TRUE(log.Contains("IsEmpty"));
  // Without the front groups, the ends stay empty.
  RvCreateFillet::RTermBoundaryInfo rim[2];
  RvCreateFillet::FTermBoundaryInfo front[2];
  for (_YX_ATTR* group : GroupsOf(m_body)) yx_delatr(&group);
  _YX_ATTR* group = nullptr;
  ASSERT_EQ(yx_CreateBodyGroup2(-1, m_body, &m_side[1], 1, "Reverse:Fillet:SideEdges1", &group), 0);
  EXPECT_EQ(mhns::fillet::st_RecreateDebugInputVer2Brep(m_body, rim, front), 0);
  EXPECT_EQ(rim[1].zZarEdgeSequence.size(), 1U);
  EXPECT_TRUE(front[0].zZarEdgeSequence.IsEmpty() && front[1].zZarEdgeSequence.IsEmpty());
}

TEST_F(FilletCapture, ASurfaceMadeAgainAfterACaptureAndItsReplaysIsTheSameToTheLastBit) {
  const ZarEdgeSequence original[2] = {Side(0), Side(1)};
  const auto make = [&] {
    tbx::TbmAutoNfSurfPtr surface;
    EXPECT_EQ(mhns::fillet::st_CreateFilletSurfaceBySectionInfo(kTolerances, m_gap, kStep, kWidth, m_placed, original,
                                                                m_flags, nullptr, surface.Out(), nullptr),
              0);
    return surface;
  };
  // The face builder writes the boundary capture; its face beside the sides is part of the input from here on.
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(RvCreateFillet::CreateZarFilletFace(kTolerances, true, kFilletId, creator, m_rim, m_front, nullptr,
                                                  nullptr, nullptr));
  const tbx::TbmAutoNfSurfPtr before = make();
  ASSERT_TRUE(before);

  // Everything a replay touches: the capture files, loaded bodies, the current body, the side cache and the log.
  const tbx::TbmTriangleSet strip = MeshOf(FilletStrip());
  ASSERT_EQ(Capture(1, m_placed, &strip), 0);
  _YX_BODY* loaded = Load("Fillet_3.wnf");
  ASSERT_TRUE(loaded);
  _nf_surf* replayed = nullptr;
  ASSERT_EQ(
      RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &replayed, nullptr),
      0);
  const tbx::TbmAutoNfSurfPtr owned(replayed);
  ASSERT_EQ(Capture(2, m_placed), 0);
  std::vector<_YX_FACE*> faces;
  ASSERT_EQ(RvCreateFillet::TestCreateFilletFaceBySection(kTolerances, Load("Fillet_3_V2.wnf"), SectionFile().c_str(),
                                                          &faces, nullptr),
            0);

  const tbx::TbmAutoNfSurfPtr after = make();
  ASSERT_TRUE(after);
  EXPECT_TRUE(SameBits(*before, *after));
}

TEST_F(FilletCapture, TheBoundaryComesBackWithEachEdgesDirectionAndKinds) {
  RvCreateFillet::RTermBoundaryInfo rims[2] = {m_rim[0], m_rim[1]};
  RvCreateFillet::FTermBoundaryInfo fronts[2] = {m_front[0], m_front[1]};
  rims[1].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Border};
  fronts[1].zZarEdgeSequence = std::vector<ZarEdgeDir>{{m_end[1], YX_DIR_AGAINST}};
  fronts[1].vbIsFreeEdge = {true};
  fronts[1].veNeighborRegionType = {MhwReverseData::RegionType_VertexBlend};
  mhns::fillet::st_WriteDebugInputVer2Brep(kFilletId, rims, fronts);
  ExpectNothingLeftBehind();

  _YX_BODY* loaded = Load("Fillet_3_V2.wnf");
  ASSERT_TRUE(loaded);
  RvCreateFillet::RTermBoundaryInfo readRims[2];
  RvCreateFillet::FTermBoundaryInfo readFronts[2];
  ASSERT_EQ(mhns::fillet::st_RecreateDebugInputVer2Brep(loaded, readRims, readFronts), 0);
  // Each record holds the loaded copy of its edge, used the same way, with the same kinds.
  const auto startOf = [](_YX_EDGE* edge) {
    _nw_curv* curve = nullptr;
    EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, &curve), 0);
    return curve ? curve->start() : Vec3{1e9, 0, 0};
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(readRims[i].zZarEdgeSequence.size(), 1U);
    ASSERT_EQ(readFronts[i].zZarEdgeSequence.size(), 1U);
    EXPECT_LT(Distance(startOf(readRims[i].zZarEdgeSequence[0].GetEdge()), startOf(m_side[i])), 1e-9);
    EXPECT_LT(Distance(startOf(readFronts[i].zZarEdgeSequence[0].GetEdge()), startOf(m_end[i])), 1e-9);
    EXPECT_EQ(readRims[i].zZarEdgeSequence[0].m_dir, YX_DIR_FORWARD);
    EXPECT_EQ(readFronts[i].zZarEdgeSequence[0].m_dir, i == 1 ? YX_DIR_AGAINST : YX_DIR_FORWARD);
    EXPECT_EQ(readRims[i].veBoundaryEdgeType, rims[i].veBoundaryEdgeType);
    EXPECT_EQ(readFronts[i].veBoundaryEdgeType, fronts[i].veBoundaryEdgeType);
    EXPECT_EQ(readFronts[i].vbIsFreeEdge, fronts[i].vbIsFreeEdge);
    EXPECT_EQ(readFronts[i].veNeighborRegionType, fronts[i].veNeighborRegionType);
  }
}

/// What a noisy scan's fillet of the gap is made from beyond its sections: its strip reaching onto both faces, and the
/// radius of the round that it is a piece of.
mhns::fillet::NoisyScanInput NoisyInput() {
  mhns::fillet::NoisyScanInput input{kRadius, 0.2, {}};
  const tbx::TbmTriangleSet strip = MeshOf(NoisyStripOntoFaces());
  for (int vertex = 0; vertex < strip.VertexIndexLimit(); ++vertex) {
    double point[3];
    if (strip.GetVertexCoord(vertex, point)) input.vertices.push_back(Vec3::From(point));
  }
  return input;
}

TEST_F(FilletCapture, ANoisyScansSurfaceIsReplayedAsItWasMadeAndABadNoisyCaptureIsRefused) {
  // Sections whose radii read 3 % low at one end and 3 % high at the other, which hold no radius on their own.
  std::vector<SectionInfo> sections = m_placed;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    sections[i].m_dRadius = kRadius * (0.97 + 0.06 * static_cast<double>(i) / static_cast<double>(sections.size() - 1));
  }
  const mhns::fillet::NoisyScanInput input = NoisyInput();
  const ZarEdgeSequence original[2] = {Side(0), Side(1)};
  const auto make = [&](const mhns::fillet::NoisyScanInput* noisy) {
    const mhns::fillet::ScopedNoisyScan scan(noisy);
    tbx::TbmAutoNfSurfPtr surface;
    EXPECT_EQ(mhns::fillet::st_CreateFilletSurfaceBySectionInfo(kTolerances, m_gap, kStep, kWidth, sections, original,
                                                                m_flags, nullptr, surface.Out(), nullptr,
                                                                noisy ? noisy->roundRadius : 0.0),
              0);
    return surface;
  };
  const tbx::TbmAutoNfSurfPtr noisy = make(&input), clean = make(nullptr);
  ASSERT_TRUE(noisy && clean);

  ASSERT_EQ(Capture(1, sections), 0);
  ASSERT_EQ(mhns::fillet::st_WriteNoisyScanCapture(kFilletId, &input), 0);
  const std::string noisyFile = m_folder / "FilletSection_3_Noisy.txt";
  EXPECT_EQ(mhns::fillet::st_NoisyCapturePath(SectionFile()), noisyFile);
  _YX_BODY* loaded = Load("Fillet_3.wnf");
  ASSERT_TRUE(loaded);
  const auto replay = [&](long expected) {
    _nf_surf* replayed = nullptr;
    EXPECT_EQ(RvCreateFillet::TestCreateFilletSurfaceBySection(kTolerances, loaded, SectionFile().c_str(), &replayed,
                                                               nullptr),
              expected);
    return tbx::TbmAutoNfSurfPtr(replayed);
  };
  const tbx::TbmAutoNfSurfPtr replayed = replay(0);
  ASSERT_TRUE(replayed);
  EXPECT_LT(LargestGap(*noisy, *replayed), 1e-5);
  EXPECT_GT(LargestGap(*noisy, *clean), 0.01);

  // The face's maker of a replay aims a refit at the gap that the noisy scan's did.
  const RvCreateFillet::RTermBoundaryInfo rims[2] = {m_rim[0], m_rim[1]};
  const mhns::fillet::FilletSurfaceCreatorBySection maker(kTolerances, kStep, kWidth, sections, rims, m_front, input);
  EXPECT_EQ(maker.GetRefitTolerance(), input.refitTolerance);

  // A noisy capture that cannot be read refuses the replay, rather than building the fillet as a clean scan's.
  const std::string text = ReadFile(noisyFile);
  m_folder.Write("FilletSection_3_Noisy.txt", text.substr(0, text.size() / 2));
  {
    const CapturedLog log;
    EXPECT_FALSE(replay(10));
    EXPECT_TRUE(log.Contains("is refused: the file ends before coordinate"));
  }

  // A clean capture of the same fillet takes away the noisy file of an earlier one, and replays as clean.
  ASSERT_EQ(mhns::fillet::st_WriteNoisyScanCapture(kFilletId, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(noisyFile));
  const tbx::TbmAutoNfSurfPtr asClean = replay(0);
  ASSERT_TRUE(asClean);
  EXPECT_LT(LargestGap(*clean, *asClean), 1e-5);
}

TEST_F(FilletCapture, ANoisyCaptureComesBackAsWrittenAndIsRefusedWithTheReasonWhereItCannotBeRead) {
  const mhns::fillet::NoisyScanInput input = NoisyInput();
  ASSERT_EQ(mhns::fillet::st_WriteNoisyScanCapture(kFilletId, &input), 0);
  const std::string path = mhns::fillet::st_NoisyCapturePath(SectionFile());
  mhns::fillet::NoisyScanInput read;
  ASSERT_EQ(mhns::fillet::st_ReadNoisyScanCapture(path.c_str(), &read), 0);
  EXPECT_EQ(read.roundRadius, input.roundRadius);
  EXPECT_EQ(read.refitTolerance, input.refitTolerance);
  ASSERT_EQ(read.vertices.size(), input.vertices.size());
  for (std::size_t i = 0; i < read.vertices.size(); ++i) {
    EXPECT_LT(Distance(read.vertices[i], input.vertices[i]), 1e-15) << i;
  }

  struct Case {
    const char* name;
    std::string text;
    const char* reason;  ///< null where the file is read
  };
  const std::vector<Case> cases = {
      {"no vertices", "5\n-1\n0\n", nullptr},
      {"lines ended by CR LF", "5\r\n0.2\r\n1\r\n1\r\n2\r\n3\r\n", nullptr},
      {"empty", "", "the file ends before the round's radius"},
      {"a radius that is no number", "five\n0.2\n0\n", "the round's radius is not a finite number"},
      {"a radius that is not finite", "nan\n0.2\n0\n", "the round's radius is not a finite number"},
      {"a negative radius", "-5\n0.2\n0\n", "the round's radius is negative"},
      {"an infinite gap", "5\ninf\n0\n", "the refit's gap is not a finite number"},
      {"no count", "5\n0.2\n", "the file ends before the vertex count"},
      {"a count that is not whole", "5\n0.2\n1.5\n1\n2\n3\n", "the vertex count is not a whole number"},
      {"a negative count", "5\n0.2\n-1\n", "the vertex count is negative"},
      {"a count beyond the vertices", "5\n0.2\n1000000000\n1\n2\n3\n",
       "the file ends before coordinate 0 of vertex 1 of 1000000000"},
      {"a coordinate that is no number", "5\n0.2\n1\n1\ny\n3\n", "coordinate 1 of vertex 0 of 1 is not a finite"},
      {"values beyond the count", "5\n0.2\n1\n1\n2\n3\n4\n", "values follow the last of its 1 vertices"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string file = m_folder.Write("case.txt", test.text);
    const CapturedLog log;
    mhns::fillet::NoisyScanInput got = input;
    EXPECT_EQ(mhns::fillet::st_ReadNoisyScanCapture(file.c_str(), &got), test.reason ? 2 : 0);
    if (test.reason) {
      EXPECT_TRUE(log.Contains(test.reason));
      EXPECT_EQ(got.vertices.size(), input.vertices.size());  // left as it was
    } else {
      EXPECT_NE(got.vertices.size(), input.vertices.size());
    }
  }
  EXPECT_EQ(mhns::fillet::st_ReadNoisyScanCapture((m_folder / "missing.txt").c_str(), &read), 1);
  // A folder opens as an empty file.
  EXPECT_EQ(mhns::fillet::st_ReadNoisyScanCapture(m_folder.path().c_str(), &read), 1);

  // A capture that cannot be written leaves no file, where the earlier capture's would be read with the new sections.
  std::filesystem::create_directory(path + ".part");
  EXPECT_EQ(mhns::fillet::st_WriteNoisyScanCapture(kFilletId, &input), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FilletCapture, AFlagListOfTheWrongLengthFailsTheCaptureBeforeAnyFile) {
  m_flags[1] = {false, true};
  EXPECT_EQ(Capture(1, m_placed), 10);
  EXPECT_TRUE(ReadFile(SectionFile()).empty());
  ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace mhtest
