#include <gtest/gtest.h>

#include <cmath>

#include "mh_points/MhReadPtx.h"
#include "mh_util/MhText.h"
#include "support/Environment.h"

namespace mhtest {
namespace {

using Reader = MhPointReaderForWp;

const std::string kScanner = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
const std::string kMatrix = "0 1 0 0\n-1,0,0,0\r\n0 0 1 0\n1 2 3 1\n";

std::string Header(const std::string& first, const std::string& second) {
  return first + "\r\n" + second + "\n" + kScanner + kMatrix;
}

/// Columns of rays that sweep round the scanner; each column climbs, and begins `turn` radians after the last.
std::string Sweep(int columns, int rows, double turn) {
  std::string lines;
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      lines += mhns::Format("%f %f %f 0.5\n", std::cos(turn * column), std::sin(turn * column), 0.1 * row);
    }
  }
  return lines;
}

class Ptx : public testing::Test {
 protected:
  bool Read(const std::string& content, MhReadPtx::ReadHook& hook, int direction) {
    stream = std::ifstream(folder.Write("scan.ptx", content));
    bool endOfFile = false;
    return MhReadPtx::Read("", hook, direction, stream, folder.Write("note", ""), endOfFile);
  }

  ScratchFolder folder;
  std::ifstream stream;
};

TEST_F(Ptx, DeliversTheValidPointsOfEachScanScaled) {
  struct WithIntensities : Reader {
    using Reader::Reader;
    bool IsUseIntensity() const override { return true; }
  };
  const std::string path =
      folder.Write("scans.ptx", Header("2", "3") + "0 0 0 0\n1 2 3 127.5 10 20 286\n0 0 0\n" + std::string(2000, ' ') +
                                    "4,5,,6,300,\r\n0 0 0\n7 8 9\n" + Header("1", "1") + "1 1 1\n\n");
  WithIntensities reader(path.c_str());
  reader.SetMul(1000);
  reader.SetImportDir(Reader::MH_IMPORT_PTX_DIR_COLUMN);
  ASSERT_TRUE(reader.OpenFile(path.c_str()));
  ASSERT_EQ(reader.GetPointNum(), 3);
  EXPECT_EQ(reader.GetPtxReader().GetPoints().cells[1][0], 4);  // Column 1 of row 0.

  std::uint32_t count = 2;
  std::vector<float> points(6);
  std::vector<unsigned char> colors(8);
  std::vector<std::uint16_t> intensities(2);
  std::vector<std::uint64_t> cells(2);
  bool end;
  ASSERT_TRUE(
      reader.Read(&count, points.data(), nullptr, colors.data(), nullptr, intensities.data(), cells.data(), &end));
  EXPECT_FALSE(end);
  EXPECT_EQ(points, (std::vector<float>{1000, 2000, 3000, 4000, 5000, 6000}));
  EXPECT_EQ(colors, (std::vector<unsigned char>{10, 20, 30, 255, 0, 0, 0, 255}));
  EXPECT_EQ(intensities, (std::vector<std::uint16_t>{32767, 65535}));
  EXPECT_EQ(cells, (std::vector<std::uint64_t>{1, 3}));
  ASSERT_TRUE(reader.Read(&count, points.data(), nullptr, nullptr, nullptr, &end));
  EXPECT_TRUE(end && count == 1 && points[0] == 7000);
  ASSERT_TRUE(reader.Rewind() && reader.Read(&count, points.data(), nullptr, nullptr, nullptr, &end));
  EXPECT_EQ(points[0], 1000);

  double matrix[4][4];
  ASSERT_TRUE(reader.GetTransMatrix(matrix));
  EXPECT_TRUE(matrix[1][0] == -1 && matrix[3][2] == 3000 && matrix[3][3] == 1);

  reader.Reset();
  EXPECT_EQ(reader.GetPointNum(), 1);
  EXPECT_FALSE(reader.IsFileEOF());
  reader.Reset();
  EXPECT_EQ(reader.GetPointNum(), 0);
  EXPECT_TRUE(reader.IsFileEOF());
}

TEST_F(Ptx, FindsTheDirectionFromTheRays) {
  const struct {
    std::string content;
    int width;
    const char* note;
  } cases[] = {
      {Header("7", "4") + Sweep(7, 4, 0.02), 7, "Scan data : Auto : Column (dDistAve1 = 0.1"},
      {Header("4", "7") + Sweep(7, 4, 0.02), 7, "Scan data : Auto : Row (dDistAve1 = 0.01"},
      // Both strides reach about equally far round, so only the jumps between the columns tell.
      {Header("11", "12") + Sweep(12, 11, 1), 12, "Scan data : Auto :"},
      {Header("3", "3") + Sweep(3, 3, 1), 3, "Scan data : Auto :"},
  };
  for (const auto& [content, width, note] : cases) {
    MhPtxReader scan;
    ASSERT_TRUE(Read(content, scan, Reader::MH_IMPORT_PTX_DIR_AUTO));
    EXPECT_EQ(scan.GetWidth(), width);
    const std::string written = ReadFile(folder / "note");
    EXPECT_TRUE(std::string_view(note).ends_with(':') ? written == note : written.starts_with(note)) << written;
  }
}

TEST_F(Ptx, AHeaderOnlyHookStopsBeforeThePoints) {
  struct HeaderOnly : MhPtxReader {
    bool IsReadHeaderOnly() const override { return true; }
  } hook;
  EXPECT_FALSE(Read(Header("2", "3") + "42", hook, Reader::MH_IMPORT_PTX_DIR_AUTO));
  ASSERT_TRUE(Read(Header("2", "3") + "42", hook, Reader::MH_IMPORT_PTX_DIR_ROW));
  EXPECT_EQ(hook.GetWidth(), 3);
  EXPECT_EQ(stream.peek(), '4');
}

TEST_F(Ptx, RefusesAMalformedScan) {
  const std::string cases[] = {
      "2\n",
      Header("0", "1"),
      Header("-1", "-1") + "1 1 1\n",
      Header("99999999999", "1") + "1 1 1\n",
      Header("65536", "65536") + "1 1 1\n",
      Header("40000", "40000") + "1 1 1\n",
      "1\n1\n" + kScanner + "1 0 0\n" + kMatrix,
      Header("1", "2") + "1 1 1\n",
      Header("1", "1") + "1 nan 1\n",
      Header("1", "1") + "1 x 1\n",
  };
  for (const std::string& content : cases) {
    for (const int direction : {Reader::MH_IMPORT_PTX_DIR_AUTO, Reader::MH_IMPORT_PTX_DIR_COLUMN}) {
      const CapturedLog log;
      MhPtxReader scan;
      EXPECT_FALSE(Read(content, scan, direction)) << content;
      EXPECT_TRUE(log.Contains("illegal ptx file"));
    }
  }
}

}  // namespace
}  // namespace mhtest
