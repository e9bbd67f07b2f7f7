#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/ModelFile.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "system/System.h"

namespace mhtest {
namespace {

using FacesProgram = BrepTest;

struct st_Obj {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<long, 3>> triangles;  // numbered from 0
  std::map<std::string, int> groupsOfKind;
};

st_Obj st_Read(const std::string& path) {
  st_Obj obj;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      obj.points.push_back(p);
    } else if (kind == "f") {
      std::array<long, 3> t{};
      words >> t[0] >> t[1] >> t[2];
      for (long& c : t) --c;
      obj.triangles.push_back(t);
    } else if (kind == "usemtl") {
      words >> kind;
      ++obj.groupsOfKind[kind];
    }
  }
  return obj;
}

// A cube of 40 with one edge rounded at 6: a group for each face, and once the points that faces share are welded,
// a closed mesh with the volume of the body.
TEST_F(FacesProgram, TriangulatesEachFaceIntoAClosedWhole) {
  const ScratchFolder folder;
  RoundedCubeBody(40, 6);
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "cube.step").c_str()), 0);
  const std::string command = "'" + sys::GetExecutableDirectory().value() + "mh-faces' '" + (folder / "cube.step") +
                              "' '" + (folder / "cube.obj") + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const st_Obj obj = st_Read(folder / "cube.obj");
  EXPECT_EQ(obj.groupsOfKind, (std::map<std::string, int>{{"cylinder", 1}, {"plane", 6}}));

  std::map<std::array<double, 3>, long> welded;
  std::vector<long> number;
  for (const auto& p : obj.points) number.push_back(welded.emplace(p, static_cast<long>(welded.size())).first->second);
  std::map<std::pair<long, long>, int> sides;
  double volume = 0;
  for (const auto& t : obj.triangles) {
    const auto &a = obj.points[t[0]], &b = obj.points[t[1]], &c = obj.points[t[2]];
    volume +=
        (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) /
        6;
    for (int k = 0; k < 3; ++k) ++sides[{number[t[k]], number[t[(k + 1) % 3]]}];
  }
  long unmatched = 0;
  for (const auto& [side, count] : sides)
    if (count != 1 || !sides.contains({side.second, side.first})) ++unmatched;
  EXPECT_EQ(unmatched, 0);
  const double expected = 40.0 * 40.0 * 40.0 - 6.0 * 6.0 * (1 - M_PI / 4) * 40.0;
  EXPECT_NEAR(volume, expected, 1e-3 * expected);
}

TEST_F(FacesProgram, FailsWithoutWritingOnAFileThatIsNoModel) {
  const ScratchFolder folder;
  const std::string input = folder.Write("not.step", "no model here\n");
  const std::string command = "'" + sys::GetExecutableDirectory().value() + "mh-faces' '" + input + "' '" +
                              (folder / "out.obj") + "' 2> /dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::ifstream(folder / "out.obj").good());
}

}  // namespace
}  // namespace mhtest
