#include <gtest/gtest.h>

#include <numeric>

#include "mh_io/MhPly2Mp.h"
#include "mh_io/MhPoints2Ply.h"
#include "support/Environment.h"

namespace mhtest {
namespace {

/// Ten points; the coordinates count up from 0 and the normals' components from 30.
struct CountingPoints : MhPoints2Ply {
  explicit CountingPoints(bool withNormals) : MhPoints2Ply(10, withNormals) { std::iota(values, values + 60, 0.0f); }
  const float* GetPoint(std::size_t index) const override { return values + 3 * index; }
  const float* GetNormal(std::size_t index) const override { return values + 30 + 3 * index; }
  float values[60];
};

TEST(PlyPoints, ComeBackInChunksAndAgainAfterRewind) {
  const ScratchFolder folder;
  const std::string path = folder / "points.ply";
  for (const bool ascii : {false, true}) {
    CountingPoints source(true);
    if (ascii) source.SetAsciiMode();
    ASSERT_TRUE(source.ConvPoints2Ply(path.c_str(), nullptr));

    MhPly2Mp reader(path, false);
    ASSERT_EQ(reader.GetPointNum(), 10);
    ASSERT_TRUE(reader.IsUseNormal());
    float values[60] = {};
    std::vector<std::uint32_t> chunks;
    bool end = false;
    for (float* next = values; !end; next += 3 * chunks.back()) {
      ASSERT_TRUE(reader.Read(&chunks.emplace_back(4), next, next + 30, nullptr, nullptr, &end));
    }
    EXPECT_EQ(chunks, (std::vector<std::uint32_t>{4, 4, 2}));
    EXPECT_TRUE(std::equal(values, values + 60, source.values));

    std::uint32_t count = 2;
    float again[6];
    ASSERT_TRUE(reader.Rewind() && reader.Read(&count, again, nullptr, nullptr, nullptr, &end));
    EXPECT_FALSE(end);
    EXPECT_TRUE(std::equal(again, again + 6, source.values));
  }
}

TEST(PlyPoints, AreTakenByNameOrRefused) {
  const ScratchFolder folder;
  float point[6] = {};
  const auto read = [&](const std::string& elements, const std::string& body) {
    MhPly2Mp reader(folder.Write("points.ply", "ply\nformat ascii 1.0\n" + elements + "end_header\n" + body), false);
    std::uint32_t count = 2;
    bool end;
    return reader.Read(&count, point, nullptr, nullptr, nullptr, &end);
  };
  const std::string zy = "element vertex 2\nproperty float z\nproperty uchar y\n";
  const std::string zyx = zy + "property double x\n";
  ASSERT_TRUE(read(zyx, "1 2 3\n4 5 6"));
  EXPECT_EQ(std::vector(point, point + 6), (std::vector<float>{3, 2, 1, 6, 5, 4}));

  EXPECT_FALSE(read(zyx, "1 2 3\n4 5"));
  EXPECT_FALSE(read(zyx, "1 2 3\n4 5 inf"));
  EXPECT_FALSE(read(zy, "1 2\n4 5"));
  EXPECT_FALSE(read(zyx + "property float nx\n", "1 2 3 0\n4 5 6 0"));
  EXPECT_FALSE(read(zyx + "property list uchar int seen\n", "1 2 3 0\n4 5 6 0"));
  EXPECT_FALSE(read("element camera 1\nproperty float x\n" + zyx, "7\n1 2 3\n4 5 6"));

  // A count that the file cannot hold is not handed on.
  const std::string huge =
      "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
      "property float y\nproperty float z\nend_header\n";
  EXPECT_EQ(MhPly2Mp(folder.Write("points.ply", huge + std::string(24, '\0')), false).GetPointNum(), 0);
  EXPECT_FALSE(read("element vertex 2000000000\nproperty float x\nproperty float y\nproperty float z\n", "1 2 3"));
}

}  // namespace
}  // namespace mhtest
