#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kernel/Bodies.h"
#include "kernel/ProcessMeter.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileReader.h"
#include "reverse/IgaLSFileWriter.h"
#include "reverse/iga_keyword/KeywordFiles.h"
#include "support/Environment.h"
#include "support/VolumeCells.h"

namespace {

IgaLSFileWriter::Option Options() {
  IgaLSFileWriter::Option option{};
  option.solidInterpolation = 2;
  option.coordinatePrecision = 6;
  option.mergeTolerance = 1e-6;
  option.partId = 3;
  option.partTitle = "cells";
  option.materialId = 5;
  option.solidSectionId = 0;
  return option;
}

struct PatchRecord {
  std::vector<double> header;
  std::vector<long> nodes;
};

/// The patches and the node count of a volume file.
std::vector<PatchRecord> PatchesOf(const std::vector<std::string>& lines, long* nodeCount) {
  std::vector<PatchRecord> patches;
  std::size_t at = mhtest::FindLine(lines, "*ELEMENT_SOLID_NURBS_PATCH") + 1;
  const auto data = [&] {
    while (lines.at(at).starts_with("$")) ++at;
    return lines.at(at++);
  };
  while (!lines.at(at).starts_with("*")) {
    PatchRecord& patch = patches.emplace_back();
    patch.header = mhtest::Columns(data());
    data();
    const auto rowCount = [](double n) { return (static_cast<std::size_t>(n) + 7) / 8; };
    for (int d = 0; d < 3; ++d) {
      for (std::size_t k = 0; k < rowCount(patch.header[2 + 2 * d] + patch.header[3 + 2 * d] + 1); ++k) data();
    }
    const auto nr = static_cast<std::size_t>(patch.header[2]);
    for (std::size_t row = 0; row < static_cast<std::size_t>(patch.header[4] * patch.header[6]); ++row) {
      std::vector<long> ids;
      for (std::size_t k = 0; k < rowCount(patch.header[2]); ++k) {
        for (const double id : mhtest::Columns(data())) ids.push_back(static_cast<long>(id));
      }
      patch.nodes.insert(patch.nodes.end(), ids.begin(), ids.begin() + static_cast<long>(nr));
    }
    while (at < lines.size() && lines.at(at).starts_with("$")) ++at;
  }
  const std::size_t node = mhtest::FindLine(lines, "*NODE");
  *nodeCount = static_cast<long>(mhtest::FindLine(lines, "*END") - node - 2);
  return patches;
}

TEST(VolumeFileWriter, TwoCellsSharingAFaceShareItsNodes) {
  const mhtest::ScratchFolder folder;
  _nv_volume first = mhtest::BoxCell({0, 0, 0}, {10, 10, 10});
  _nv_volume second = mhtest::BoxCell({10, 0, 0}, {20, 10, 10});
  _nv_volume* volumes[] = {&first, &second};
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "cells.k", 2, volumes, Options()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "cells.k");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "$# LS-DYNA Keyword file created by Velmora");
  EXPECT_EQ(lines[1], "*KEYWORD");
  EXPECT_EQ(lines.back(), "*END");
  EXPECT_EQ(lines[mhtest::FindLine(lines, "*PART") + 2], "cells");
  EXPECT_EQ(lines[mhtest::FindLine(lines, "*PART") + 4],
            "         3         3         5         0         0         0         0         0");
  EXPECT_EQ(lines[mhtest::FindLine(lines, "*SECTION_SOLID") + 2], "         3       201");

  long nodeCount = 0;
  const std::vector<PatchRecord> patches = PatchesOf(lines, &nodeCount);
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(nodeCount, 2 * 64 - 16);
  EXPECT_EQ(patches[1].header, (std::vector<double>{2, 3, 4, 3, 4, 3, 4, 3}));
  // Row (s, t) of the second cell starts with the node that ends the same row of the first.
  for (std::size_t row = 0; row < 16; ++row) EXPECT_EQ(patches[1].nodes[4 * row], patches[0].nodes[4 * row + 3]);
  std::set<long> all(patches[0].nodes.begin(), patches[0].nodes.end());
  all.insert(patches[1].nodes.begin(), patches[1].nodes.end());
  EXPECT_EQ(all.size(), 112u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 112);
}

TEST(VolumeFileWriter, NodesFollowRThenSThenT) {
  const mhtest::ScratchFolder folder;
  _nv_volume cell = mhtest::BoxCell({0, 0, 0}, {1, 2, 3}, {2, 2, 2}, {2, 2, 2});
  _nv_volume* volumes[] = {&cell};
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "cell.k", 1, volumes, Options()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "cell.k");
  long nodeCount = 0;
  const std::vector<PatchRecord> patches = PatchesOf(lines, &nodeCount);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].nodes, (std::vector<long>{1, 5, 3, 7, 2, 6, 4, 8}));
  const std::size_t node = mhtest::FindLine(lines, "*NODE");
  EXPECT_EQ(lines[node + 1], "$#   nid               x               y               z      tc      rc ");
  EXPECT_EQ(lines[node + 3], "       2        0.000000        0.000000        3.000000       0       0");
  EXPECT_EQ(lines[node + 6], "       5        1.000000        0.000000        0.000000       0       0");
}

TEST(VolumeFileWriter, WideValuesLoseDecimalsOrFail) {
  const mhtest::ScratchFolder folder;
  // Knots up to 2000 and coordinates of six digits before the point keep their columns with fewer decimals.
  std::array<nurbs::Basis, 3> bases = {nurbs::Basis(2, {0, 0, 2000, 2000}), nurbs::Basis(2, {0, 0, 1, 1}),
                                       nurbs::Basis(2, {0, 0, 1, 1})};
  std::vector<nurbs::Weighted> points;
  for (int k = 0; k < 8; ++k)
    points.push_back(nurbs::Weighted::From({123456.0 + (k & 1), 0.5 * (k >> 1 & 1), static_cast<double>(-(k >> 2))}));
  _nv_volume wide(bases, points);
  _nv_volume* volumes[] = {&wide};
  IgaLSFileWriter::Option option = Options();
  option.coordinatePrecision = 10;
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "wide.k", 1, volumes, option), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "wide.k");
  const std::size_t knots =
      mhtest::FindLine(lines, "$#     rk1       rk2       rk3       rk4       rk5       rk6       rk7       rk8");
  ASSERT_LT(knots, lines.size());
  EXPECT_EQ(lines[knots + 1], "  0.000000  0.0000002000.000002000.00000  0.000000  0.000000  0.000000  0.000000");
  const std::size_t node = mhtest::FindLine(lines, "*NODE");
  EXPECT_EQ(lines[node + 2], "       1123456.000000000    0.0000000000    0.0000000000       0       0");

  // A knot of 10^12 fits no ten columns: nothing is written.
  std::array<nurbs::Basis, 3> huge = {nurbs::Basis(2, {0, 0, 1e12, 1e12}), bases[1], bases[2]};
  _nv_volume tooWide(huge, points);
  _nv_volume* badVolumes[] = {&tooWide};
  EXPECT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "huge.k", 1, badVolumes, option), 12);
  EXPECT_FALSE(std::filesystem::exists(folder / "huge.k"));
}

// A title that would start a keyword or a comment, or break its line, keeps its card whole and reads back.
TEST(VolumeFileWriter, TitlesStayOneLineOfData) {
  const mhtest::ScratchFolder folder;
  _nv_volume cell = mhtest::BoxCell({0, 0, 0}, {1, 1, 1});
  _nv_volume* volumes[] = {&cell};
  struct Case {
    const char* title;
    const char* name;
  };
  for (const Case& test : {Case{"$ first\nsecond", "3_$ first second"}, Case{"*cells", "3_*cells"}}) {
    IgaLSFileWriter::Option option = Options();
    option.partTitle = test.title;
    ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "titled.k", 1, volumes, option), 0);
    yx_clrall();
    ASSERT_EQ(IgaLSFileReader::Read(folder / "titled.k", {}, nullptr), 0) << test.title;
    _YX_BODY* body = nullptr;
    ASSERT_EQ(yx_ckbdid(3, &body), 0);
    ASSERT_NE(body, nullptr);
    char name[256];
    ASSERT_EQ(yx_GetBodyName(body, name), 0);
    EXPECT_STREQ(name, test.name);
  }
  yx_clrall();
}

// The merging of the nodes polls at its first control point and every few thousand after: a cancel at either stops
// the writer with no file, and the write after gives the same bytes.
TEST(VolumeFileWriter, ACancelAsTheNodesMergeWritesNothing) {
  const mhtest::ScratchFolder folder;
  // A row of 70 cells of 64 control points each, more than one stretch between polls.
  std::vector<_nv_volume> cells;
  for (int k = 0; k < 70; ++k) cells.push_back(mhtest::BoxCell({10.0 * k, 0, 0}, {10.0 * (k + 1), 10, 10}));
  std::vector<_nv_volume*> volumes;
  for (_nv_volume& cell : cells) volumes.push_back(&cell);
  const auto count = static_cast<long>(volumes.size());
  {
    const mhtest::Host host;
    ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "quiet.k", count, volumes.data(), Options()), 0);
    ASSERT_EQ(host.polls(), 2);
  }
  for (const long poll : {0L, 1L}) {
    SCOPED_TRACE(poll);
    const mhtest::Host host(poll);
    EXPECT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "row.k", count, volumes.data(), Options()), -2);
    EXPECT_EQ(host.polls(), poll + 1);
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_FALSE(std::filesystem::exists(folder / "row.k"));
  }
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "row.k", count, volumes.data(), Options()), 0);
  EXPECT_EQ(mhtest::ReadFile(folder / "row.k"), mhtest::ReadFile(folder / "quiet.k"));
}

TEST(VolumeFileWriter, NoVolumesAndFailures) {
  const mhtest::ScratchFolder folder;
  ASSERT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "none.k", 0, nullptr, Options()), 0);
  const std::vector<std::string> lines = mhtest::LinesOf(folder / "none.k");
  const std::size_t patches = mhtest::FindLine(lines, "*ELEMENT_SOLID_NURBS_PATCH");
  ASSERT_LT(patches + 3, lines.size());
  EXPECT_EQ(lines[patches + 1], "*NODE");
  EXPECT_EQ(lines[patches + 3], "*END");

  _nv_volume cell = mhtest::BoxCell({0, 0, 0}, {1, 1, 1});
  _nv_volume* volumes[] = {&cell, nullptr};
  EXPECT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "bad.k", 2, volumes, Options()), 1);
  _nv_volume* one[] = {&cell};
  EXPECT_EQ(IgaLSFileWriter::WriteVolumeNurbs(folder / "missing/folder.k", 1, one, Options()), 9);
}

}  // namespace
