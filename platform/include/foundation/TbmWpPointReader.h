#pragma once

#include <cstdint>

#include "mh_export.h"

namespace tbx {

/// A source of points that delivers them in chunks, so that a cloud need not fit in memory twice, or at all.
///
/// Ask for GetPointNum first, then call Read until it reports the end.
class MH_API TbmWpPointReader {
 public:
  virtual ~TbmWpPointReader() = default;

  /// What the source has besides positions.
  virtual bool IsUseNormal() const = 0;
  virtual bool IsUseColor() const = 0;
  virtual bool IsUseOrgIndex() const { return false; }
  virtual bool IsUseLayer() const { return false; }
  virtual bool IsUseIntensity() const { return false; }

  virtual long long GetPointNum() = 0;
  /// The lowest and the highest corner of all points; false when they are not known before reading.
  virtual bool GetMMBox(float /*box*/[2][3]) const { return false; }

  /// Delivers the next points. A buffer that is null, or that the source has nothing for, is left alone.
  /// @param count how many points the buffers have room for; afterwards, how many they hold.
  /// @param points, normals three values a point.
  /// @param colors red, green, blue and alpha.
  /// @param orgIndices the number of each point in the source.
  /// @param end whether the last point has been delivered.
  virtual bool Read(std::uint32_t* count, float* points, float* normals, unsigned char* colors,
                    std::uint64_t* orgIndices, bool* end) = 0;
  virtual bool Read(std::uint32_t* count, float* points, float* normals, unsigned char* colors,
                    unsigned char* /*layers*/, std::uint16_t* /*intensities*/, std::uint64_t* orgIndices, bool* end) {
    return Read(count, points, normals, colors, orgIndices, end);
  }

  /// Makes Read start again with the first point; false when it cannot.
  virtual bool Rewind() { return false; }

  /// From how many points on the importer should keep the cloud on disk; -1 for never.
  virtual long long GetOutOfCorePointNum() const { return -1; }
  /// The files that the importer should then use; null leaves the choice to it.
  virtual const char* GetOutOfCoreFileName() const { return nullptr; }
  virtual const char* GetOutOfCorePrimitiveFileName() const { return nullptr; }

 protected:
  TbmWpPointReader() = default;
  TbmWpPointReader(const TbmWpPointReader&) = default;
  TbmWpPointReader& operator=(const TbmWpPointReader&) = default;
};

}  // namespace tbx
