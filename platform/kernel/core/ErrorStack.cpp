#include "kernel/ErrorStack.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::atomic<int> st_debugLevel = 0;
std::mutex st_lock;

std::string& st_Records() {
  static std::string records;
  return records;
}

}  // namespace

int yx_GetDebugLevel() { return st_debugLevel; }
void yx_SetDebugLevel(int level) { st_debugLevel = level; }

void erPush(const char* function, long code, const char* text) {
  const std::string record =
      std::string(function ? function : "") + " (" + std::to_string(code) + "): " + (text ? text : "") + '\n';
  const std::lock_guard lock(st_lock);
  st_Records() += record;
}

void erPrint(const char* path) {
  const std::lock_guard lock(st_lock);
  if (std::FILE* file = path ? std::fopen(path, "w") : nullptr) {
    std::fputs(st_Records().c_str(), file);
    std::fclose(file);
  }
}

void erClear() {
  const std::lock_guard lock(st_lock);
  st_Records().clear();
}

void yx_ErrorPush2(const char* function, long code, const char* message, const char* file, int line) noexcept {
  if (yx_GetDebugLevel() <= 0) return;
  try {
    const std::string text = std::string(message ? message : "(no message)") + ",[" + (file ? file : "unknown file") +
                             "],[" + std::to_string(line) + "]";
    erPush(function ? function : "unknown function", code, text.c_str());
  } catch (...) {
    // Out of memory while reporting: the record is lost, but the failure it describes still reaches the caller.
  }
}

void yx_ErrorClear2(const char* function, long code, const char* message, const char* file, int line) noexcept {
  yx_ErrorPush2(function, code, message, file, line);
  if (yx_GetDebugLevel() > 0) erPrint("./erutil.stat");
  erClear();
}
