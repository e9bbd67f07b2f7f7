#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/TbuStdioFile.h"

namespace mhns {

/// A number as text, the same in every locale. Takes what `std::to_chars` takes.
class NumberText {
 public:
  template <class... Arguments>
  explicit NumberText(Arguments... arguments) {
    m_length = std::to_chars(m_text.data(), m_text.data() + m_text.size(), arguments...).ptr - m_text.data();
  }

  operator std::string_view() const { return {m_text.data(), m_length}; }
  std::size_t size() const { return m_length; }

 private:
  std::array<char, 32> m_text;
  std::size_t m_length = 0;
};

/// Writes a file through a buffer. A failure is remembered, so it is enough to ask Close.
class FileWriter {
 public:
  /// Replaces any file of that name.
  explicit FileWriter(const char* path) : m_file(path, "wb"), m_failed(!m_file.IsOpen()) {}

  bool failed() const { return m_failed; }

  FileWriter& operator<<(std::string_view bytes) {
    m_buffer.append(bytes);
    if (m_buffer.size() >= kChunkSize) Flush();
    return *this;
  }

  /// Writes the value as it lies in memory.
  template <class T>
  void WriteRaw(const T& value) {
    *this << std::string_view(reinterpret_cast<const char*>(&value), sizeof value);
  }

  /// @return whether everything has reached the file.
  [[nodiscard]] bool Close() {
    Flush();
    return m_file.Close() && !m_failed;
  }

 private:
  static constexpr std::size_t kChunkSize = 1 << 16;

  void Flush() {
    m_failed = m_failed || !m_file.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }

  tbx::TbuStdioFile m_file;
  bool m_failed;
  std::string m_buffer;
};

/// Such a text cannot be part of one line of a file.
inline bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace mhns
