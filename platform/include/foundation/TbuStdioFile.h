#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "mh_export.h"

namespace tbx {

/// An open file of bytes. Nothing here throws: on a file that did not open, every call fails.
class MH_API TbuStdioFile {
 public:
  enum Origin { kBegin = SEEK_SET, kCurrent = SEEK_CUR, kEnd = SEEK_END };

  /// `mode` is as for `fopen`. A null path does not open.
  TbuStdioFile(const char* path, const char* mode) : m_file(path ? std::fopen(path, mode) : nullptr) {}
  TbuStdioFile(const TbuStdioFile&) = delete;
  TbuStdioFile& operator=(const TbuStdioFile&) = delete;
  ~TbuStdioFile() { Close(); }

  bool IsOpen() const { return m_file != nullptr; }
  /// Whether the file is not open, or a read or write has gone wrong. Reaching the end is no failure.
  bool HasFailed() const { return !m_file || std::ferror(m_file) != 0; }

  /// @return the number of bytes read, which is less than `size` at the end and after a failure.
  std::size_t Read(void* bytes, std::size_t size) { return m_file ? std::fread(bytes, 1, size, m_file) : 0; }
  bool Write(const void* bytes, std::size_t size) { return m_file && std::fwrite(bytes, 1, size, m_file) == size; }
  bool Flush() { return m_file && std::fflush(m_file) == 0 && !HasFailed(); }
  bool Seek(std::int64_t offset, Origin origin) { return m_file && std::fseek(m_file, offset, origin) == 0; }

  /// The number of bytes after the current position; 0 when the file cannot tell.
  std::uint64_t GetRemainingLength();

  /// @return whether the file was open and everything written has reached it.
  bool Close();

 private:
  std::FILE* m_file;
};

using TbuFile = TbuStdioFile;

}  // namespace tbx
