#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mh_io/MhArchive.h"
#include "mh_io/MhObj2Mt.h"
#include "mh_io/MhPly2Mt.h"
#include "mh_io/MhStl2Mt.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_io/MhwMt2Ply.h"
#include "mh_io/MhwMt2Stl.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace mhtest {
namespace {

using namespace std::string_literals;
using tbx::TbmTriangleSet;
using Triangles = std::vector<std::array<int, 3>>;
using Reader = bool (*)(const std::string& path, TbmTriangleSet* mesh);

bool ReadStl(const std::string& path, TbmTriangleSet* mesh) { return MhStl2Mt(path).ConvStl2WpDefMt(mesh); }
bool ReadPly(const std::string& path, TbmTriangleSet* mesh) { return MhPly2Mt(path).ConvPly2WpDefMt(mesh); }
bool ReadObj(const std::string& path, TbmTriangleSet* mesh) { return MhObj2Mt().Read(path.c_str(), mesh); }
bool ReadArchive(const std::string& path, TbmTriangleSet* mesh) { return mhns::g_MhLoadMultiTriangle(path, *mesh); }

struct Format {
  const char* name;
  std::function<bool(const MhwMultiTriangle&, const char* path)> write;
  Reader read;
  double tolerance = 0;
};

template <class Writer>
Writer Configured(const MhwMultiTriangle& mesh, const std::function<void(Writer&)>& configure) {
  Writer writer(&mesh);
  configure(writer);
  return writer;
}

Format Stl(const char* name, const std::function<void(MhwMt2Stl&)>& configure, double tolerance) {
  return {name, [=](auto& mesh, auto path) { return Configured(mesh, configure).ConvMt2Stl(path); }, ReadStl,
          tolerance};
}

Format Ply(const char* name, const std::function<void(MhwMt2Ply&)>& configure) {
  return {name, [=](auto& mesh, auto path) { return Configured(mesh, configure).ConvMt2Ply(path, ""); }, ReadPly};
}

const Format kFormats[] = {
    Stl(
        "binary STL", [](MhwMt2Stl& writer) { writer.SetHeader("solid, but binary"); }, 0),
    Stl("ASCII STL", &MhwMt2Stl::SetAsciiMode, 2e-6),
    Ply("little-endian PLY", &MhwMt2Ply::SetLittleEndianMode),
    Ply("big-endian PLY", &MhwMt2Ply::SetBigEndianMode),
    Ply("ASCII PLY", &MhwMt2Ply::SetAsciiMode),
    Ply("PLY of doubles", [](MhwMt2Ply& writer) { writer.SetOutputType(PLY_DOUBLE); }),
    {"OBJ", [](auto& mesh, auto path) { return MhwMt2Obj(&mesh).Write(path, true); }, ReadObj},
    {"archive", [](auto& mesh, auto path) { return mhns::g_MhSaveMultiTriangle(path, *mesh.GetWpDefMultiTriangle()); },
     ReadArchive},
};

class MeshFiles : public testing::Test {
 protected:
  Shape Read(Reader reader, const std::string& content) {
    TbmTriangleSet mesh;
    EXPECT_TRUE(reader(folder.Write("file", content), &mesh));
    return ShapeOf(mesh);
  }

  void ExpectRefused(Reader reader, const std::string& content) {
    TbmTriangleSet mesh = MeshOf(Grid(1, 2));
    EXPECT_FALSE(reader(folder.Write("file", content), &mesh)) << content;
    EXPECT_EQ(ShapeOf(mesh).triangles, Grid(1, 2).triangles);
  }

  ScratchFolder folder;
  std::string path = folder / "file";
};

TEST_F(MeshFiles, EveryFormatBringsBackAMeshWithGapsInItsIndices) {
  // Large enough to cross the readers' buffers and to make the STL reader's table grow.
  TbmTriangleSet mesh = MeshOf(Joined(Grid(2, 2), Torus(3, 1, 80, 40)));
  for (int triangle = 0; triangle < 8; ++triangle) mesh.RemoveTriangle(triangle);
  const Shape written = ShapeOf(mesh);
  const MhwMultiTriangle wrapper(&mesh);

  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    TbmTriangleSet copy = MeshOf(Box());
    ASSERT_TRUE(format.write(wrapper, path.c_str()));
    ASSERT_TRUE(format.read(path, &copy));
    const Shape read = ShapeOf(copy);
    ASSERT_EQ(TopologyOf(read), TopologyOf(written));
    EXPECT_EQ(read.points.size(), written.points.size());
    for (std::size_t triangle = 0; triangle < read.triangles.size(); ++triangle) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_LE(Distance(read.corners(triangle)[k], written.corners(triangle)[k]), format.tolerance);
      }
    }
  }
}

TEST_F(MeshFiles, PlyKeepsPointsWithoutTrianglesAndAnEmptyMesh) {
  const Shape shapes[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}},
      {{{5, 5, 5}}, {}},
      {},
  };
  for (const Shape& shape : shapes) {
    TbmTriangleSet mesh = MeshOf(shape);
    const MhwMultiTriangle wrapper(&mesh);
    for (const Format& format : kFormats) {
      if (format.read != ReadPly) continue;
      SCOPED_TRACE(format.name);
      ASSERT_TRUE(format.write(wrapper, path.c_str()));
      const Shape read = Read(ReadPly, ReadFile(path));
      EXPECT_EQ(read.points, shape.points);
      EXPECT_EQ(read.triangles, shape.triangles);
    }
  }
}

TEST_F(MeshFiles, EveryWriterNoticesAMissingFolderAndAFullDisk) {
  TbmTriangleSet mesh = MeshOf(Box());
  const MhwMultiTriangle wrapper(&mesh);
  for (const Format& format : kFormats) {
    EXPECT_FALSE(format.write(wrapper, (folder / "nowhere/file").c_str())) << format.name;
    EXPECT_FALSE(format.write(wrapper, "/dev/full")) << format.name;
    EXPECT_FALSE(format.read(folder / "missing", &mesh) || format.read(folder.path(), &mesh)) << format.name;
  }
}

TEST_F(MeshFiles, AFileThatIsCutOffOrOfAnotherFormatIsRefused) {
  TbmTriangleSet mesh = MeshOf(Grid(1, 1));
  const MhwMultiTriangle wrapper(&mesh);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    ASSERT_TRUE(format.write(wrapper, path.c_str()));
    const std::string whole = ReadFile(path);
    for (const Reader other : {ReadStl, ReadPly, ReadArchive}) {
      if (other != format.read) ExpectRefused(other, whole);
    }
    if (format.read == ReadObj) continue;  // It has no counts and no end mark.
    const std::size_t needed = whole.find_last_not_of(" \n") + 1;
    for (std::size_t size = 0; size < needed; ++size) ExpectRefused(format.read, whole.substr(0, size));
  }
}

TEST_F(MeshFiles, BadContentIsRefused) {
  const auto ply = [](const char* vertexCount, const char* z, const char* body) {
    return "ply\nformat ascii 1.0\nelement vertex "s + vertexCount + "\nproperty float x\nproperty float y\nproperty " +
           z + "\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n" + body;
  };
  const auto stl = [](const char* x) {
    return "solid\nfacet normal 0 0 0\nouter loop\nvertex "s + x +
           " 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\nendsolid\n";
  };
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string binaryHeader(80, ' ');
  EXPECT_EQ(Read(ReadPly, ply("3", "float z", "0 1 0\n3 0 1 2\n")).triangles.size(), 1u);
  EXPECT_EQ(Read(ReadStl, stl("+1")).triangles.size(), 1u);

  const std::pair<Reader, std::string> cases[] = {
      {ReadPly, ply("3", "float z", "0 1 0\n3 0 1 3\n")},
      {ReadPly, ply("3", "float z", "0 1 0\n3 -1 -1 2\n")},
      {ReadPly, ply("3", "float z", "0 1 0\n4 0 1 2 0\n")},
      {ReadPly, ply("3", "float z", "0 nan 0\n3 0 1 2\n")},
      {ReadPly, ply("3", "double z", "0 1 1e99\n3 0 1 2\n")},
      {ReadPly, ply("3", "uchar z", "0 1 256\n3 0 1 2\n")},
      {ReadPly, ply("3", "float w", "0 1 0\n3 0 1 2\n")},
      {ReadPly, ply("2000000000", "float z", "0 1 0\n3 0 1 2\n")},
      {ReadPly, ply("-3", "float z", "0 1 0\n3 0 1 2\n")},
      {ReadStl, stl("inf")},
      {ReadStl, stl("1e39")},
      {ReadStl, stl("1,5")},
      {ReadStl, binaryHeader + "\xFF\xFF\xFF\xFF" + std::string(50, '\0')},
      {ReadStl, binaryHeader + "\1\0\0\0"s + std::string(50, '\xFF')},
      {ReadObj, obj + "f 1 2 4\n"},
      {ReadObj, obj + "f 0 1 2\n"},
      {ReadObj, obj + "f 1 2 -4\n"},
      {ReadObj, obj + "f 1 2\n"},
      {ReadObj, obj + "f 1 2 3 1 2\n"},
      {ReadObj, obj + "v 1 2\n"},
      {ReadObj, obj + "v 1 2 nan\n"},
      {ReadObj, obj + "vn 1 2\n"},
  };
  for (const auto& [reader, content] : cases) ExpectRefused(reader, content);
  for (const Reader reader : {ReadStl, ReadPly, ReadObj}) EXPECT_FALSE(reader(path, nullptr));
}

TEST_F(MeshFiles, PlyPropertiesAreTakenByNameAndTheRestIsSkipped) {
  const Shape shape = Read(ReadPly,
                           "ply\r\nformat binary_big_endian 1.0\r\nobj_info by hand\r\n"
                           "element nothing 9000000000000\r\n"
                           "element face 2\r\nproperty list uchar uchar tags\r\n"
                           "property list uchar short vertex_index\r\nproperty uchar red\r\n"
                           "element vertex 3\r\nproperty short z\r\nproperty uchar red\r\nproperty float x\r\n"
                           "property char y\r\nend_header\r\n"
                           "\2\7\7\3\0\2\0\0\0\1\7"
                           "\0\3\0\1\0\1\0\2\7"
                           "\1\0\7\x3F\x80\0\0\xFF"
                           "\0\0\7\0\0\0\0\0"
                           "\0\1\7\0\0\0\0\2"s);
  EXPECT_EQ(shape.points, (std::vector<Vec3>{{1, -1, 256}, {0, 0, 0}, {0, 2, 1}}));
  EXPECT_EQ(shape.triangles, (Triangles{{2, 0, 1}}));
}

TEST_F(MeshFiles, StlWeldsSortsAndKeepsItsTextsAndEverySolid) {
  const auto facet = [](const char* a, const char* b, const char* c) {
    return " facet normal -1.#IND 0 0\r\n outer loop\r\n vertex "s + a + "\r\n vertex " + b + "\r\n vertex " + c +
           "\r\n endloop\r\n endfacet\r\n";
  };
  const Shape shape = Read(ReadStl, "solid my part\r\n" + facet("1 0 0", "0 1 0", "0 0 0") +
                                        facet("5 5 5", "5 5 5", "1 0 0") + " \tendsolid\r\n\r\nsolid second\r\n" +
                                        facet("-0 1 0", "1 -0 0", "0 0 -1") + "endsolid the end\r\n");
  EXPECT_EQ(shape.points, (std::vector<Vec3>{{0, 0, -1}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 5, 5}}));
  EXPECT_EQ(shape.triangles, (Triangles{{3, 2, 1}, {2, 3, 0}}));

  MhStl2Mt reader(path);
  TbmTriangleSet mesh;
  ASSERT_TRUE(reader.ConvStl2WpDefMt(&mesh));
  char header[81];
  std::string footer;
  ASSERT_EQ(reader.GetHeader(header) + reader.GetFooter(footer), 0);
  EXPECT_STREQ(header, "my part");
  EXPECT_EQ(footer, "the end");
  EXPECT_EQ(MhStl2Mt(folder / "missing").GetFooter(footer), 256);
}

TEST_F(MeshFiles, StlIsToldBinaryByItsLengthAndReadAsFarAsThatGoes) {
  const auto binary = [](const std::string& header, std::uint32_t count, int records, std::size_t padding) {
    std::string bytes = header + std::string(80 - header.size(), ' ');
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (int k = 0; k < records; ++k) {
      const float record[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.0f + static_cast<float>(k), 0};
      bytes.append(reinterpret_cast<const char*>(record), sizeof record).append(2, '\0');
    }
    return bytes + std::string(padding, '\0');
  };
  const std::string textual = "solid x\nfacet normal 0 0 1\n";
  EXPECT_EQ(Read(ReadStl, binary(textual, 2, 2, 0)).triangles.size(), 2u);
  EXPECT_EQ(Read(ReadStl, binary("solid", 1, 2, 0)).triangles.size(), 2u);  // Counted short: the length tells.
  EXPECT_EQ(Read(ReadStl, binary("solid", 0, 3, 0)).triangles.size(), 3u);
  EXPECT_EQ(Read(ReadStl, binary("", 2, 2, 49)).triangles.size(), 2u);
  ExpectRefused(ReadStl, binary("", 1, 2, 1));
  ExpectRefused(ReadStl, binary("", 3, 2, 0));

  // A name of any length on the first line of a text file.
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  EXPECT_EQ(Read(ReadStl, "solid " + std::string(500, 'n') + "\n" + facet + "endsolid\n").triangles.size(), 1u);
}

TEST_F(MeshFiles, ObjTakesQuadsAllReferenceFormsAndLinesOfAnyLength) {
  folder.Write("file", "# " + std::string(200000, 'x') +
                           "\nmtllib a\nv 0 0 0\nv\t1 0 0\r\nv 1 1 0 1\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng side\n"
                           "f  1/1 2//1\t3/1/1 4 \r\nf 1 1 2\nf -1 -2 -3");
  MhObj2Mt reader;
  reader.SetFactor(1000);
  TbmTriangleSet mesh;
  ASSERT_TRUE(reader.Read(path.c_str(), &mesh));
  EXPECT_EQ(ShapeOf(mesh).triangles, (Triangles{{0, 1, 2}, {0, 2, 3}, {3, 2, 1}}));
  EXPECT_EQ(ShapeOf(mesh).points[2], (Vec3{1000, 1000, 0}));
}

TEST_F(MeshFiles, ListedTrianglesAreWrittenExactlySo) {
  TbmTriangleSet mesh = MeshOf({{{9, 9, 0}, {0, 0, 0}, {0, -1.5, 0}, {2, 0, 0}}, {{0, 1, 3}, {3, 1, 2}}});
  MhwMultiTriangle wrapper(&mesh);
  const std::vector<MhwTriangleP> listed{MhwTriangleP(&mesh, 1)};

  MhwMt2Ply ply(&wrapper);
  ply.SetAsciiMode();
  ASSERT_TRUE(ply.ConvMt2Ply(listed, path.c_str(), "mine"));
  EXPECT_FALSE(ply.ConvMt2Ply(listed, path.c_str(), "two\nlines") || ply.ConvMt2Ply({{}}, path.c_str(), nullptr));
  EXPECT_EQ(ReadFile(path),
            "ply\nformat ascii 1.0\ncomment <\x81\x64\x81\x64\ncomment \x81\x64\x81\x64>\ncomment Corvane Co. Ltd.\n"
            "comment mine\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
            "property list uchar uint32 vertex_indices\nend_header\n0 0 0\n0 -1.5 0\n2 0 0\n3 2 0 1\n");
  ply.SetOutputType(PLY_UCHAR);
  EXPECT_FALSE(ply.ConvMt2Ply(listed, path.c_str(), nullptr));

  wrapper.AttachTriangleNormalData();
  MhwMt2Stl stl(&wrapper);
  stl.SetAsciiMode();
  stl.SetFooter("end");
  ASSERT_TRUE(stl.ConvMt2Stl(listed, path.c_str()));
  EXPECT_EQ(ReadFile(path),
            "solid \n  facet normal  0.000000e+00  0.000000e+00  1.000000e+00\n    outer loop\n"
            "      vertex 2.000000e+00 0.000000e+00 0.000000e+00\n"
            "      vertex 0.000000e+00 0.000000e+00 0.000000e+00\n"
            "      vertex 0.000000e+00 -1.500000e+00 0.000000e+00\n    endloop\n  endfacet\nendsolid end\n");

  ASSERT_TRUE(MhwMt2Obj(&mesh).Write(path.c_str(), {1, 7, 1}, true));
  const std::string obj = ReadFile(path);
  EXPECT_TRUE(obj.ends_with("e+00 1.000000000000000e+00\nf 3//3 1//1 2//2\nf 3//3 1//1 2//2\n")) << obj;
  EXPECT_EQ(std::ranges::count(obj, '\n'), 8);
}

}  // namespace
}  // namespace mhtest
