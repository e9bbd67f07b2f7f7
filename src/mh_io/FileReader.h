#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/TbuStdioFile.h"

namespace mhns {

/// Reads a file as bytes, lines or words through one buffer. What a call returns lies in that buffer, and is good until
/// the next call. Lines and words may have any length.
class FileReader {
 public:
  explicit FileReader(const char* path) : m_file(path, "rb"), m_length(m_file.GetRemainingLength()) {}

  /// Whether the file did not open or could not be read; its end is no failure.
  bool failed() const { return m_file.HasFailed(); }
  std::uint64_t position() const { return m_bufferOffset + m_next; }
  /// An upper bound for every count that the file claims.
  std::uint64_t remaining() const { return m_length > position() ? m_length - position() : 0; }

  bool Seek(std::uint64_t position);

  /// The next `size` bytes; null when there are fewer.
  const char* Take(std::size_t size) {
    while (m_end - m_next < size) {
      if (!ReadMore()) return nullptr;
    }
    m_next += size;
    return m_buffer.data() + m_next - size;
  }

  /// The next line, without its LF or CR LF. False at the end of the file.
  bool TakeLine(std::string_view& line);

  /// The next word, on whichever line; empty at the end of the file.
  std::string_view TakeWord();

 private:
  std::string_view unread() const { return {m_buffer.data() + m_next, m_end - m_next}; }
  /// Appends to the unread bytes, which may move. False when the file has no more.
  bool ReadMore();

  tbx::TbuStdioFile m_file;
  std::uint64_t m_length;
  std::uint64_t m_bufferOffset = 0;
  std::vector<char> m_buffer;
  std::size_t m_next = 0;
  std::size_t m_end = 0;
};

}  // namespace mhns
