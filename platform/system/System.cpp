#include "system/System.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sys {

namespace fs = std::filesystem;

std::optional<std::string> MakeUniqueDirectory(const std::string& parent) {
  std::error_code error;
  const fs::path place = parent.empty() ? fs::temp_directory_path(error) : fs::absolute(parent, error);
  if (error) return std::nullopt;

  std::string path = (place / "mh-XXXXXX").string();
  if (mkdtemp(path.data()) == nullptr) return std::nullopt;
  return path;
}

bool RemoveDirectoryTree(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  return !error;
}

std::optional<std::string> GetExecutablePath() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

std::optional<std::string> GetExecutableDirectory() {
  std::optional<std::string> path = GetExecutablePath();
  if (path) path->erase(path->rfind('/') + 1);
  return path;
}

void RestartWithEnvironment(const char* name, const char* value, char** arguments) {
  if (std::getenv(name) != nullptr) return;
  const std::optional<std::string> program = GetExecutablePath();
  if (!program || setenv(name, value, 0) != 0) return;
  execv(program->c_str(), arguments);
  unsetenv(name);
}

unsigned long GetCurrentProcessId() { return static_cast<unsigned long>(getpid()); }

std::uint64_t GetTickCount64() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

std::uint64_t GetMemoryLimit() {
  std::uint64_t limit = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (rlimit addressSpace{}; getrlimit(RLIMIT_AS, &addressSpace) == 0) {
    limit = std::min<std::uint64_t>(limit, addressSpace.rlim_cur);
  }
  std::uint64_t ofControlGroup = 0;
  if (std::ifstream("/sys/fs/cgroup/memory.max") >> ofControlGroup) limit = std::min(limit, ofControlGroup);
  return limit;
}

void ReleaseFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

bool IsErrorOutputTerminal() { return isatty(STDERR_FILENO) != 0; }

std::optional<Guid> CreateGuid() {
  Guid guid{};
  if (getentropy(guid.data(), guid.size()) != 0) return std::nullopt;
  guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x40);  // version 4
  guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);  // variant of RFC 4122
  return guid;
}

}  // namespace sys
