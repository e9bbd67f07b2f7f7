#pragma once

enum e_ply_storage_mode : int { PLY_BIG_ENDIAN, PLY_LITTLE_ENDIAN, PLY_ASCII };

/// The eight number types of PLY, first under their sized names and then under their C names.
enum e_ply_type : int {
  PLY_INT8,
  PLY_UINT8,
  PLY_INT16,
  PLY_UINT16,
  PLY_INT32,
  PLY_UINT32,
  PLY_FLOAT32,
  PLY_FLOAT64,
  PLY_CHAR,
  PLY_UCHAR,
  PLY_SHORT,
  PLY_USHORT,
  PLY_INT,
  PLY_UINT,
  PLY_FLOAT,
  PLY_DOUBLE,
};

/// The settings that all PLY writers share; at first little-endian with float coordinates.
///
/// A writer answers true when the whole file is written and closed. It also fails for a coordinate that the output type
/// cannot hold, which leaves part of a file, and for a comment that holds a line break or has 1,024 characters or more,
/// which leaves none. The comment may be null.
class MhPlyFormat {
 public:
  void SetAsciiMode() { m_mode = PLY_ASCII; }
  void SetLittleEndianMode() { m_mode = PLY_LITTLE_ENDIAN; }
  void SetBigEndianMode() { m_mode = PLY_BIG_ENDIAN; }
  bool IsAsciiMode() const { return m_mode == PLY_ASCII; }
  bool IsLittleEndianMode() const { return m_mode == PLY_LITTLE_ENDIAN; }
  bool IsBigEndianMode() const { return m_mode == PLY_BIG_ENDIAN; }

  /// The type of coordinates and normals.
  void SetOutputType(e_ply_type type) { m_outputType = type; }

  e_ply_storage_mode storageMode() const { return m_mode; }
  e_ply_type outputType() const { return m_outputType; }

 private:
  e_ply_storage_mode m_mode = PLY_LITTLE_ENDIAN;
  e_ply_type m_outputType = PLY_FLOAT;
};
