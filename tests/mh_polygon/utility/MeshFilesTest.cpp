#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwPolyline.h"
#include "support/Environment.h"
#include "support/Mesh.h"

using namespace mhtest;
using namespace mhns;

namespace {

using CurvatureInfo = MhwPartition::CurvatureInfo;

class CurvatureFile : public testing::Test {
 protected:
  CurvatureFile() {
    for (const MhwVertexP vertex : m_mesh.vertices()) {
      const double index = vertex.index();
      const double maxDirection[3] = {1, index, -0.1};
      const double minDirection[3] = {0, 1 / (index + 1), 3};
      m_curvatures.Set(vertex, CurvatureInfo(index / 7, -index / 3, maxDirection, minDirection));
      m_integers.Set(vertex, 5 - 3 * vertex.index());
    }
  }

  static bool Equal(const CurvatureInfo& a, const CurvatureInfo& b) {
    return a.GetMaxCurvature() == b.GetMaxCurvature() && a.GetMinCurvature() == b.GetMinCurvature() &&
           a.maxDirection() == b.maxDirection() && a.minDirection() == b.minDirection();
  }

  ScratchFolder m_folder;
  std::string m_path = m_folder / "curvature.bin";
  Mesh m_mesh{Sphere(1, 1)};
  VertexWorkDataManager<CurvatureInfo> m_curvatures{m_mesh};
  VertexWorkDataManager<int> m_integers{m_mesh};
};

TEST_F(CurvatureFile, ComesBackExactly) {
  const double first = 0.1, second = -1e300;
  ASSERT_EQ(g_WriteCurvature(&m_mesh.set, m_curvatures, m_integers, m_path, first, second), 0);
  EXPECT_EQ(std::filesystem::file_size(m_path), 16u + 68u * m_mesh.set.GetValidVertexCount());

  VertexWorkDataManager<CurvatureInfo> curvatures(m_mesh);
  VertexWorkDataManager<int> integers(m_mesh);
  double readFirst = 0, readSecond = 0;
  ASSERT_EQ(g_ReadCurvature(&m_mesh.set, m_path, curvatures, integers, readFirst, readSecond), 0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(readFirst), std::bit_cast<std::uint64_t>(first));
  EXPECT_EQ(readSecond, second);
  for (const MhwVertexP vertex : m_mesh.vertices()) {
    EXPECT_EQ(integers.Find(vertex), m_integers.Find(vertex));
    EXPECT_TRUE(Equal(*curvatures.Find(vertex), *m_curvatures.Find(vertex)));
  }
}

TEST_F(CurvatureFile, FailsCleanlyWhenShortOrIncomplete) {
  // The writer stops before a vertex without a value.
  m_integers.Erase(5);
  EXPECT_EQ(g_WriteCurvature(&m_mesh.set, m_curvatures, m_integers, m_path, 1, 2), 1);
  EXPECT_EQ(std::filesystem::file_size(m_path), 16u + 68u * 5);

  // A file cut off leaves everything as it was.
  VertexWorkDataManager<CurvatureInfo> curvatures(m_mesh);
  VertexWorkDataManager<int> integers(m_mesh);
  double first = 3, second = 4;
  EXPECT_EQ(g_ReadCurvature(&m_mesh.set, m_path, curvatures, integers, first, second), 1);
  EXPECT_FALSE(integers.Has(0));
  EXPECT_FALSE(curvatures.Has(0));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(g_ReadCurvature(&m_mesh.set, m_folder / "missing", curvatures, integers, first, second), 1);
  EXPECT_EQ(g_WriteCurvature(&m_mesh.set, m_curvatures, m_integers, m_folder / "no/such/folder", 1, 2), 1);
}

TEST(PointFiles, PolListsComeBackAndSkipWhatIsNoPoint) {
  const ScratchFolder folder;
  const std::vector<_fw_vec> points{{1, -2.5, 3e-7}, {0, 0, 0}, {123456.789, 1e20, -4}};
  g_WritePol(points, false, (folder / "open.pol").c_str());
  EXPECT_EQ(ReadFile(folder / "open.pol"),
            "0\n3\n1.000000e+00 -2.500000e+00 3.000000e-07\n0.000000e+00 0.000000e+00 0.000000e+00\n"
            "1.234568e+05 1.000000e+20 -4.000000e+00\n");

  std::vector<_fw_vec> read{{9, 9, 9}};
  bool closed = true;
  g_ReadPol((folder / "open.pol").c_str(), read, closed);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_FALSE(closed);
  EXPECT_EQ(read[1], points[0]);
  EXPECT_NEAR(read[3].x, points[2].x, 1);

  const std::string written = folder.Write("closed.pol", "1\r\n2\r\n1 2 3\r\nnot a point\r\n4 5\r\n6 7 8\r\n");
  read.clear();
  g_ReadPol(written.c_str(), read, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(read, (std::vector<_fw_vec>{{1, 2, 3}, {6, 7, 8}}));

  g_ReadPol((folder / "missing").c_str(), read, closed);
  EXPECT_FALSE(closed);
  EXPECT_EQ(read.size(), 2u);
}

TEST(PointFiles, PolylinesComeBackToSixteenDigits) {
  const ScratchFolder folder;
  Mesh mesh(Grid(3, 3));
  MhwPolyline polyline;
  const Vec3 inside{0.3, 1.0 / 3, 0};
  polyline.PushBack(mesh.vertex(0));
  polyline.PushBack(MhSimplex(&mesh.set, 0, 2), 0.3, 0.1, inside.data());
  g_WritePolyline((folder / "line.txt").c_str(), polyline);
  EXPECT_EQ(ReadFile(folder / "line.txt"),
            "0.000000000000000e+00, 0.000000000000000e+00, 0.000000000000000e+00\n"
            "3.000000000000000e-01, 3.333333333333333e-01, 0.000000000000000e+00\n");

  std::ofstream(folder / "line.txt", std::ios::app) << "1, 2\n7,8 , 9\n";
  std::vector<_fw_vec> read;
  g_ReadPolyline((folder / "line.txt").c_str(), read);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_NEAR(Distance(read[1], inside), 0, 1e-15);
  EXPECT_EQ(read[2], _fw_vec(7, 8, 9));
}

TEST(MeshListings, NameEveryElementAndWriteChosenTriangles) {
  const ScratchFolder folder;
  Mesh mesh(Shape{{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}});
  g_WriteMultiTriangleIdMap(&mesh.set, (folder / "ids.txt").c_str(), true);
  const std::string ids = ReadFile(folder / "ids.txt");
  EXPECT_NE(ids.find("v 2 : 0, 2, 0\n"), std::string::npos);
  EXPECT_NE(ids.find("t 0 : 0, 0, 0, 1, 0, 0, 0, 2, 0, center = 0.333333, 0.666667, 0\n"), std::string::npos);
  std::istringstream lines(ids);
  std::string kinds;
  for (std::string line; std::getline(lines, line);) kinds += line.front();
  EXPECT_EQ(kinds, "vvveeet");

  std::ostringstream path;
  path << folder.path() << "/chosen.stl";
  EXPECT_EQ(g_WriteStl(&mesh.set, {0, 7, 1ul << 40}, path), 0);
  EXPECT_EQ(ReadFile(path.str()),
            "solid Part1\nfacet normal 0 0 2\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 2 0\nendloop\n"
            "endfacet\nendsolid Part1\n");
  EXPECT_EQ(g_WriteStl(&mesh.set, {}, path), 0);
  EXPECT_EQ(ReadFile(path.str()), "solid Part1\nendsolid Part1\n");
}

/// A host that has set a global locale which groups thousands.
class GroupingLocale {
 public:
  GroupingLocale() : m_saved(std::locale::global(std::locale(std::locale::classic(), new Grouping))) {}
  GroupingLocale(const GroupingLocale&) = delete;
  GroupingLocale& operator=(const GroupingLocale&) = delete;
  ~GroupingLocale() { std::locale::global(m_saved); }

 private:
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale m_saved;
};

TEST(PointFiles, CountsAndIndicesIgnoreTheHostsLocale) {
  const ScratchFolder folder;
  const GroupingLocale locale;
  g_WritePol(std::vector<_fw_vec>(1234), true, (folder / "many.pol").c_str());
  EXPECT_EQ(ReadFile(folder / "many.pol").substr(0, 7), "1\n1234\n");

  Mesh mesh(Grid(40, 40));
  g_WriteMultiTriangleIdMap(&mesh.set, (folder / "ids.txt").c_str(), false);
  EXPECT_NE(ReadFile(folder / "ids.txt").find("\nv 1000 : "), std::string::npos);
}

TEST(MeshArchive, RefusesANullMesh) {
  const ScratchFolder folder;
  Mesh mesh(Sphere(1, 1));
  EXPECT_FALSE(g_SaveMultiTriangle((folder / "none").c_str(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder / "none"));
  ASSERT_TRUE(g_SaveMultiTriangle((folder / "sphere").c_str(), &mesh.set));
  EXPECT_FALSE(g_LoadMultiTriangle((folder / "sphere").c_str(), nullptr));
  Mesh loaded;
  ASSERT_TRUE(g_LoadMultiTriangle((folder / "sphere").c_str(), &loaded.set));
  EXPECT_EQ(TopologyOf(loaded.shape()), TopologyOf(mesh.shape()));
}

}  // namespace
