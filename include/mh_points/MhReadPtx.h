#pragma once

// Reading laser scans from PTX files. A file holds one scan after the other: two counts, four lines about the scanner,
// the placement matrix, and a line for each cell of the grid, column by column.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/TbmWpPointReader.h"
#include "mh_export.h"
#include "mh_util/MhRealDef.h"

class MhMultiPointEx;

namespace MhPointCloudShotData::OneShot {

struct IntensityAndColor {
  float intensity = 0;
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
};

}  // namespace MhPointCloudShotData::OneShot

class MH_API MhReadPtx {
 public:
  /// Receives a scan. Answering false stops the reading.
  class MH_API ReadHook {
   public:
    virtual ~ReadHook() = default;

    virtual bool OnPreReadHeader() { return true; }
    virtual bool OnPostReadHeader(int width, int height, double matrix[4][4]) = 0;
    /// This and OnPostReadPoints are for the users of a hook; Read calls neither.
    virtual bool OnPreReadPoints() { return true; }
    /// A point at the origin is `invalid`: the scanner saw nothing there.
    virtual bool OnReadPointsOneLine(int column, int row, double xyz[3], double intensity, unsigned char rgb[3],
                                     bool invalid) = 0;
    virtual bool OnPostReadPoints() { return true; }
    /// True leaves the stream before the first point, and rules out the automatic direction.
    virtual bool IsReadHeaderOnly() const { return false; }
  };

  virtual ~MhReadPtx() = default;

  /// Reads the scan at which `stream` stands.
  /// @param direction a MhPointReaderForWp::MH_IMPORT_PTX_DIR: which of the two counts is the width of the grid.
  /// @param logFile gets a note on that choice; may be empty.
  /// @param endOfFile is set, and true returned, when the stream holds no further scan; otherwise it is left alone.
  /// @return false for a scan that is malformed or cut off, or has a position that is not finite. The hook keeps what
  /// it has received.
  static bool Read(const std::string& file, ReadHook& hook, int direction, std::ifstream& stream,
                   const std::string& logFile, bool& endOfFile);
};

/// The hook that keeps a whole scan in memory.
class MH_API MhPtxReader : public MhReadPtx::ReadHook {
 public:
  /// The x of a cell without a point.
  static constexpr double kNoPoint = std::numeric_limits<double>::max();

  /// Row by row.
  template <class T>
  struct GridData2D {
    std::vector<T> cells;
    int width = 0;
    int height = 0;

    T& at(int column, int row) { return cells[static_cast<std::size_t>(width) * row + column]; }
    const T& at(int column, int row) const { return cells[static_cast<std::size_t>(width) * row + column]; }
  };
  using PointGrid = GridData2D<MhRealDef<double, 3, 1>>;
  using ColorGrid = GridData2D<MhPointCloudShotData::OneShot::IntensityAndColor>;

  bool OnPostReadHeader(int width, int height, double matrix[4][4]) override;
  bool OnReadPointsOneLine(int column, int row, double xyz[3], double intensity, unsigned char rgb[3],
                           bool invalid) override;
  void ResetMhPtxReader();

  /// True until the first point arrives.
  bool empty() const { return m_empty; }
  int GetWidth() const { return m_points.width; }
  int GetHeight() const { return m_points.height; }
  /// For row vectors: the translation is in the last row. The points are as the file has them, not moved by it.
  void GetTransMatrix(double matrix[4][4]) const;
  const PointGrid& GetPoints() const { return m_points; }
  const ColorGrid& GetIntensityAndColor() const { return m_colors; }

 private:
  double m_matrix[4][4] = {};
  PointGrid m_points;
  ColorGrid m_colors;
  bool m_empty = true;
};

/// Delivers the valid points of a PTX file, scan by scan.
///
/// After OpenFile, GetPointNum reads a scan, Read hands it out and Reset moves on to the next, until IsFileEOF. A scan
/// that cannot be read has no points, and GetTransMatrix fails for it.
class MH_API MhPointReaderForWp : public tbx::TbmWpPointReader {
 public:
  /// The width of the grid: found from the points, the first count of the header, or the second.
  enum MH_IMPORT_PTX_DIR : int { MH_IMPORT_PTX_DIR_AUTO, MH_IMPORT_PTX_DIR_COLUMN, MH_IMPORT_PTX_DIR_ROW };

  /// The range of the intensities in the file.
  enum MH_IMPORT_POINT_CLOUD_INTENSITY_UNIT : int {
    MH_INTENSITY_UNIT_0_255,
    MH_INTENSITY_UNIT_0_1,
    MH_INTENSITY_UNIT_0_65535,
    MH_INTENSITY_UNIT_SIGNED_16,
  };

  /// The name serves the log; nothing is opened yet.
  explicit MhPointReaderForWp(const char* file) : m_file(file ? file : "") {}

  bool OpenFile(const char* file);
  void CloseFile() { m_stream.close(); }
  bool IsFileEOF() const { return m_endOfFile; }
  /// Forgets the scan and the out-of-core file name. The other settings stay, and the stream stays where it is.
  void Reset();

  /// Scales the points and the translation.
  void SetMul(float factor) { m_factor = factor; }
  float GetMul() const { return m_factor; }
  void SetIntensityUnit(MH_IMPORT_POINT_CLOUD_INTENSITY_UNIT unit) { m_intensityUnit = unit; }
  void SetImportDir(MH_IMPORT_PTX_DIR direction) { m_direction = direction; }
  void SetLogFile(const std::string& file) { m_logFile = file; }
  void SetOutOfCoreFileName(const std::string& file) { m_outOfCoreFile = file; }
  void SetOutOfCorePrimitiveFileName(const std::string& file) { m_outOfCorePrimitiveFile = file; }

  /// The placement of the scan; false until one has been read.
  bool GetTransMatrix(double matrix[4][4]) const;
  const MhPtxReader& GetPtxReader() const { return m_scan; }
  /// A PTX scan has no such data: always false.
  bool AttachScanIndexData(MhMultiPointEx& /*cloud*/) const { return false; }

  bool IsUseNormal() const override { return false; }
  bool IsUseColor() const override { return true; }
  bool IsUseOrgIndex() const override { return true; }
  bool IsUseLayer() const override { return true; }
  long long GetPointNum() override;
  const char* GetOutOfCoreFileName() const override;
  const char* GetOutOfCorePrimitiveFileName() const override;

  /// Intensities are delivered only to a subclass that answers IsUseIntensity with true.
  bool Read(std::uint32_t* count, float* points, float* normals, unsigned char* colors, unsigned char* layers,
            std::uint16_t* intensities, std::uint64_t* orgIndices, bool* end) override;
  bool Read(std::uint32_t* count, float* points, float* normals, unsigned char* colors, std::uint64_t* orgIndices,
            bool* end) override {
    return Read(count, points, normals, colors, nullptr, nullptr, orgIndices, end);
  }
  bool Rewind() override;

 protected:
  /// Reads the next scan, unless one is at hand.
  bool ReadPtx(const char* file, bool& endOfFile);

 private:
  std::string m_file;
  MhPtxReader m_scan;
  bool m_scanRead = false;
  long long m_validCount = 0;
  long long m_position = 0;
  long long m_nextCell = 0;  ///< In the order of the file.
  float m_factor = 1;
  std::string m_outOfCoreFile;
  std::string m_outOfCorePrimitiveFile;
  std::string m_logFile;
  bool m_endOfFile = false;
  std::ifstream m_stream;
  MH_IMPORT_POINT_CLOUD_INTENSITY_UNIT m_intensityUnit = MH_INTENSITY_UNIT_0_255;
  MH_IMPORT_PTX_DIR m_direction = MH_IMPORT_PTX_DIR_AUTO;
};
