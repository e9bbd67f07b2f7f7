#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhRandom.h"
#include "reverse/IgaMergeFacesNSide.h"
#include "reverse/iga_nside/GroupFixture.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace mhtest {
namespace {

using GroupMerge = FaceGroupTest;

std::set<_YX_EDGE*> EdgesOf(_YX_FACE* face) {
  std::set<_YX_EDGE*> edges;
  for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, face)) {
    for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, loop)) edges.insert(edge);
  }
  return edges;
}

struct Way {
  const char* name;
  bool throughLayout;
  double patchWidth;
  double largestDistance;  ///< From the new face to the old ones and back.
};

class MergeWays : public GroupMerge, public testing::WithParamInterface<Way> {};

// Either way gives one face on the group's own outline that lies on the old faces, and covers what they covered. A
// patch width within the tolerance leaves the fitted surface as it is, rather than failing. The fit follows the
// mesh to within two gap tolerances; the layout's surface, refitted onto the faces, comes nearer.
TEST_P(MergeWays, GiveOneFaceOnTheOutlineCloseToTheOldFaces) {
  const Way& way = GetParam();
  const unsigned long key = 5489;
  mhns::g_InitRandomizer(&key, 1);
  IgaMergeFacesNSide merger;
  IgaMergeFacesNSide::Option option;
  option.dTolGap = 0.1;
  option.dPatchWidth = way.patchWidth;
  _YX_FACE* merged = nullptr;
  const long result = way.throughLayout ? merger.Merge2(option, m_faces, &merged, 0, nullptr)
                                        : merger.Merge(option, m_faces, &merged, 0, nullptr);
  ASSERT_EQ(result, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(EdgesOf(merged), std::set<_YX_EDGE*>(m_rim.begin(), m_rim.end()));

  const Shape before = Tessellated(m_faces, 0.01, 10);
  const Shape after = Tessellated({merged}, 0.01, 10);
  const Spread there = Distances(after, before), back = Distances(before, after);
  RecordProperty("there", std::to_string(there.max));
  RecordProperty("back", std::to_string(back.max));
  EXPECT_LT(there.max, way.largestDistance);
  EXPECT_LT(back.max, way.largestDistance);
  EXPECT_NEAR(Area(after), Area(before), 1e-3 * Area(before));
  double offSaddle = 0;
  for (const Vec3& point : after.points) offSaddle = std::max(offSaddle, OffSaddle(point));
  RecordProperty("off_saddle", std::to_string(offSaddle));
  EXPECT_LT(offSaddle, way.largestDistance);
}

INSTANTIATE_TEST_SUITE_P(Group, MergeWays,
                         testing::Values(Way{"Fit", false, 10, 0.2}, Way{"FitWithoutWidth", false, 0, 0.2},
                                         Way{"Layout", true, 10, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupMerge, FacesThatOnlyTouchAtACornerAreRefused) {
  IgaMergeFacesNSide merger;
  _YX_FACE* untouched = reinterpret_cast<_YX_FACE*>(&merger);
  _YX_FACE* merged = untouched;
  const std::vector<_YX_FACE*> apart = {m_faces[0], m_faces[2]};
  EXPECT_EQ(merger.Merge({0.1, 10}, apart, &merged, 0, nullptr), 2);
  EXPECT_EQ(merger.Merge2({0.1, 10}, apart, &merged, 0, nullptr), 2);
  EXPECT_EQ(merged, untouched);
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 3u);
}

class HoledGroupMerge : public FaceGroupTest {
 protected:
  HoledGroupMerge() : FaceGroupTest(true) {}
};

// A hole stays a hole: the new face has it as a loop of its own, and the surface that either way makes over the
// group's mesh, with the hole filled or left open, does not fill it.
TEST_F(HoledGroupMerge, KeepsTheHoleOfAFace) {
  const unsigned long key = 5489;
  mhns::g_InitRandomizer(&key, 1);
  const Shape before = Tessellated(m_faces, 0.01, 10);
  for (const bool throughLayout : {false, true}) {
    IgaMergeFacesNSide merger;
    _YX_FACE* merged = nullptr;
    const IgaMergeFacesNSide::Option option{0.1, 10};
    ASSERT_EQ(throughLayout ? merger.Merge2(option, m_faces, &merged, 0, nullptr)
                            : merger.Merge(option, m_faces, &merged, 0, nullptr),
              0);
    EXPECT_EQ(List(yx_GetFaceAllLoop, merged).size(), 2u);
    std::set<_YX_EDGE*> expected(m_rim.begin(), m_rim.end());
    expected.insert(m_hole.begin(), m_hole.end());
    EXPECT_EQ(EdgesOf(merged), expected);
    const Shape after = Tessellated({merged}, 0.01, 10);
    EXPECT_NEAR(Area(after), Area(before), 1e-3 * Area(before)) << throughLayout;
    EXPECT_LT(Distances(after, before).max, 0.2) << throughLayout;
  }
}

// The layout's debug files all appear, and writing them changes nothing: the same seed gives the same surface with
// them as without. The constraints of the implicit surface carry two values, so their file shows two colours.
TEST_F(GroupMerge, LayoutWritesItsDebugFilesWithoutChangingTheFace) {
  const auto netOf = [](_YX_FACE* face) {
    _nf_surf* surface = nullptr;
    EXPECT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
    return surface ? surface->controlPoints() : std::vector<nurbs::Weighted>();
  };
  const unsigned long key = 5489;
  IgaMergeFacesNSide merger;
  const IgaMergeFacesNSide::Option option{0.1, 10};
  mhns::g_InitRandomizer(&key, 1);
  _YX_FACE* plain = nullptr;
  ASSERT_EQ(merger.Merge2(option, m_faces, &plain, 0, nullptr), 0);

  const ScratchFolder folder;
  mhns::g_InitRandomizer(&key, 1);
  _YX_FACE* dumped = nullptr;
  ASSERT_EQ(merger.Merge2(option, m_faces, &dumped, 2, folder.path().c_str()), 0);
  const std::vector<nurbs::Weighted> before = netOf(plain), after = netOf(dumped);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_LT(Distance(after[k].point(), before[k].point()), 1e-9) << k;

  for (const char* name :
       {"merge_faces.wnf", "box.txt", "rbf_constraint.txt", "im.obj", "im_trans.obj", "direction.txt",
        "Range_polyline_0_0.txt", "Range_polyline_trim_3_(1_1).txt", "im_trm.obj", "bnd_0.nbc", "bnd_3.nbc", "nbf1.nbf",
        "nbf3.nbf", "PntIni.txt", "Q.txt", "nbf4.nbf", "merged.wnf"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }
  std::set<std::string> colours;
  std::istringstream lines(ReadFile(folder / "rbf_constraint.txt"));
  for (std::string line; std::getline(lines, line);) {
    // "x, y, z, r, g, b": the colour follows the third comma.
    std::size_t at = 0;
    for (int comma = 0; comma < 3; ++comma) at = line.find(',', at) + 1;
    colours.insert(line.substr(at));
  }
  EXPECT_EQ(colours.size(), 2u);
}

TEST_F(GroupMerge, DebugFilesNeedBothALevelAboveOneAndADirectory) {
  IgaMergeFacesNSide merger;
  for (const long level : {1L, 2L}) {
    const ScratchFolder folder;
    _YX_FACE* merged = nullptr;
    ASSERT_EQ(merger.Merge({0.1, 10}, m_faces, &merged, level, folder.path().c_str()), 0);
    EXPECT_EQ(std::filesystem::exists(folder / "merge_faces.wnf"), level == 2);
    EXPECT_EQ(std::filesystem::exists(folder / "merged.wnf"), level == 2);
  }
  _YX_FACE* merged = nullptr;
  EXPECT_EQ(merger.Merge({0.1, 10}, m_faces, &merged, 2, ""), 0);
}

}  // namespace
}  // namespace mhtest
