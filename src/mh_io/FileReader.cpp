#include "FileReader.h"

#include <algorithm>

#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr std::size_t kChunkSize = 1 << 16;

}  // namespace

bool FileReader::Seek(std::uint64_t position) {
  m_bufferOffset = position;
  m_next = m_end = 0;
  return m_file.Seek(static_cast<std::int64_t>(position), tbx::TbuStdioFile::kBegin);
}

bool FileReader::ReadMore() {
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + m_next);
  m_bufferOffset += m_next;
  m_end -= m_next;
  m_next = 0;

  // Doubling keeps the rescanning of a very long line linear.
  m_buffer.resize(std::max(kChunkSize, 2 * m_end));
  const std::size_t added = m_file.Read(m_buffer.data() + m_end, m_buffer.size() - m_end);
  m_end += added;
  return added > 0;
}

bool FileReader::TakeLine(std::string_view& line) {
  std::size_t length;
  while ((length = unread().find('\n')) == std::string_view::npos && ReadMore()) {
  }
  if (unread().empty()) return false;
  line = unread().substr(0, length);
  m_next = std::min(m_next + line.size() + 1, m_end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return true;
}

std::string_view FileReader::TakeWord() {
  for (bool atEnd = false;; atEnd = !ReadMore()) {
    std::string_view rest = unread();
    const std::string_view word = NextWord(rest);
    // A word that reaches the end of the buffer may go on in the file.
    if (!rest.empty() || atEnd) {
      m_next = m_end - rest.size();
      return word;
    }
  }
}

}  // namespace mhns
