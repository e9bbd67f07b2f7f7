#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

namespace mhns::mobile {

static_assert(std::endian::native == std::endian::little, "records are stored as they lie in memory");

/// Writes plain records one after the other.
class RecordWriter {
 public:
  explicit RecordWriter(const std::string& path) : m_file(path, std::ios::binary | std::ios::trunc) {}

  template <class Record>
  void Write(const Record& record) {
    WriteRecords(&record, 1);
  }

  template <class Record>
  void WriteArray(const std::vector<Record>& records) {
    WriteRecords(records.data(), records.size());
  }

  /// @return whether the file was opened and everything has been written.
  [[nodiscard]] bool Close() {
    m_file.close();
    return !m_file.fail();
  }

 private:
  template <class Record>
  void WriteRecords(const Record* records, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<Record>);
    m_file.write(reinterpret_cast<const char*>(records), static_cast<std::streamsize>(count * sizeof(Record)));
  }

  std::ofstream m_file;
};

/// Reads plain records, and never allocates for more than the file holds. Every read of a missing file fails.
class RecordReader {
 public:
  explicit RecordReader(const std::string& path) : m_file(path, std::ios::binary) {
    std::error_code error;
    m_remainingBytes = std::filesystem::file_size(path, error);
    if (error) m_file.setstate(std::ios::failbit);
  }

  bool IsGood() const { return m_file.good(); }

  /// Whether `count` more records of `recordSize` bytes can be read.
  bool Holds(std::uint64_t count, std::size_t recordSize) const {
    return IsGood() && count <= m_remainingBytes / recordSize;
  }

  template <class Record>
  [[nodiscard]] bool Read(Record& record) {
    return Holds(1, sizeof(Record)) && ReadRecords(&record, 1);
  }

  template <class Record>
  [[nodiscard]] bool ReadArray(std::vector<Record>& records, std::uint64_t count) {
    if (!Holds(count, sizeof(Record))) return false;
    records.resize(count);
    return ReadRecords(records.data(), count);
  }

  /// Reads to the end of the file, dropping a last record that is cut short.
  template <class Record>
  [[nodiscard]] bool ReadRest(std::vector<Record>& records) {
    return ReadArray(records, m_remainingBytes / sizeof(Record));
  }

 private:
  template <class Record>
  bool ReadRecords(Record* records, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<Record>);
    m_remainingBytes -= count * sizeof(Record);
    return m_file.read(reinterpret_cast<char*>(records), static_cast<std::streamsize>(count * sizeof(Record))).good();
  }

  std::ifstream m_file;
  std::uint64_t m_remainingBytes = 0;
};

}  // namespace mhns::mobile
