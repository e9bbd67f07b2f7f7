#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "Clouds.h"
#include "mh_io/MhMp2Ply.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;
using mhns::Float3;

std::string Body(const std::string& path) {
  const std::string_view end = "end_header\n";
  const std::string content = ReadFile(path);
  return content.substr(content.find(end) + end.size());
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream stream(text);
  return {std::istream_iterator<double>(stream), {}};
}

TEST(CloudToPly, WritesAllOrTheListedPointsWithTheirNormals) {
  tbx::TbmPointCloud cloud(true);
  MhMultiPoint points(cloud);
  points.AddPoint(Float3{1, 2, 3}.data(), Float3{0, 0, 1}.data());
  points.AddPoint(Float3{4, 5, 6}.data(), Float3{-1, 0, 0}.data());
  const ScratchFolder folder;
  const std::string path = folder / "points.ply";
  MhMp2Ply writer(&points);

  EXPECT_FALSE(writer.ConvMp2Ply({0, 2}, path.c_str(), nullptr));
  ASSERT_TRUE(writer.ConvMp2Ply(path.c_str(), "scan"));
  EXPECT_EQ(Body(path).size(), 2 * 6 * sizeof(float));

  writer.SetAsciiMode();
  ASSERT_TRUE(writer.ConvMp2Ply({1, 0, 1}, path.c_str(), nullptr));
  EXPECT_EQ(Numbers(Body(path)), Numbers("4 5 6 -1 0 0  1 2 3 0 0 1  4 5 6 -1 0 0"));
}

TEST(CloudToPly, WritesEstimatedNormalsAndZeroWithoutThem) {
  auto cloud = CloudOf(LatticePoints({}, 5, 5));
  OpenMultiPoint points(cloud);
  const ScratchFolder folder;
  const std::string path = folder / "points.ply";
  MhMp2Ply writer(&points);
  writer.SetAsciiMode();

  ASSERT_TRUE(writer.ConvMp2Ply({7}, path.c_str(), nullptr));
  EXPECT_EQ(Numbers(Body(path)), Numbers("2 1 0  0 0 0"));
  ASSERT_TRUE(points.EstimateNormal(0, 100, false, 9));
  ASSERT_TRUE(writer.ConvMp2Ply({7}, path.c_str(), nullptr));
  EXPECT_EQ(std::abs(Numbers(Body(path)).back()), 1);
}

}  // namespace
