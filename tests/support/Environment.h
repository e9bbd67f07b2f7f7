#pragma once

// What a test needs round the code under test: files, the log, and a host that cancels.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ProcessMeter.h"

namespace mhtest {

/// A fresh folder, removed with its content at the end of the scope.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + '/' + name; }
  /// @return the file's path.
  std::string Write(const std::string& name, std::string_view content) const;

 private:
  std::string m_path;
};

/// Sets an environment variable for the scope, or unsets it for a null value, and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

/// All bytes of the file; none when it is missing.
std::string ReadFile(const std::string& path);

/// Copies a STEP file with a comment of at least `commentSize` bytes at the start of its data, as another writer may
/// leave, which a parser reads through. @return false where the file has no data section.
bool CopyWithComment(const std::string& from, const std::string& to, std::size_t commentSize);

/// Collects the library's log while it lives.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();

  std::vector<std::string> lines() const;
  bool Contains(std::string_view text) const;

 private:
  ScratchFolder m_folder;
};

/// Stands in for the host while it lives: watches the meter and, if asked to, cancels at one poll.
class Host : public ProcessObserver {
 public:
  static constexpr long kNever = -1;

  /// Polls count from 0.
  explicit Host(long cancelAtPoll = kNever);
  ~Host() override;

  long polls() const { return m_polls; }
  const std::vector<int>& percentages() const { return m_percentages; }
  /// Those that a pass reported, with the meter marked in use.
  const std::vector<int>& passPercentages() const { return m_passPercentages; }

 private:
  void OnProgress(int mainPercent, int subPercent) override;
  void OnPoll() override;

  long m_cancelAtPoll;
  long m_polls = 0;
  std::vector<int> m_percentages, m_passPercentages;
};

/// The first, a middle and the last poll of `run` left alone: where a test of cancelling stops it. None if it never
/// polls.
std::vector<long> PollsToCancelAt(const std::function<void()>& run);

}  // namespace mhtest
