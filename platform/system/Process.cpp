#include "system/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

namespace sys {
namespace {

constexpr std::chrono::milliseconds kPollInterval{2};

/// What the child does between its creation and the start of the program.
class st_SpawnActions {
 public:
  st_SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
  st_SpawnActions(const st_SpawnActions&) = delete;
  st_SpawnActions& operator=(const st_SpawnActions&) = delete;
  ~st_SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }

  bool Silence(int stream, int mode) {
    return posix_spawn_file_actions_addopen(&m_actions, stream, "/dev/null", mode, 0) == 0;
  }
  bool Redirect(int from, int stream) { return posix_spawn_file_actions_adddup2(&m_actions, from, stream) == 0; }
  bool Enter(const std::string& directory) {
    return directory.empty() || posix_spawn_file_actions_addchdir_np(&m_actions, directory.c_str()) == 0;
  }
  const posix_spawn_file_actions_t* Get() const { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

/// The child changes directory before the program is looked up, so a relative path has to be fixed beforehand.
std::string st_AnchorProgram(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  std::error_code error;
  return std::filesystem::absolute(program, error).string();
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  bool inQuotes = false;
  bool inArgument = false;
  for (const char character : commandLine) {
    if (!inQuotes && (character == ' ' || character == '\t')) {
      inArgument = false;
      continue;
    }
    if (!inArgument) arguments.emplace_back();
    inArgument = true;
    if (character == '"') {
      inQuotes = !inQuotes;
    } else {
      arguments.back() += character;
    }
  }
  return arguments;
}

Process::~Process() { Reap(true); }

bool Process::Start(const std::vector<std::string>& arguments, const std::string& workDirectory, int errorOutput) {
  if (m_state == State::kRunning || arguments.empty()) return false;

  st_SpawnActions actions;
  if (!actions.Silence(STDIN_FILENO, O_RDONLY) || !actions.Silence(STDOUT_FILENO, O_WRONLY) ||
      (errorOutput >= 0 && !actions.Redirect(errorOutput, STDERR_FILENO)) || !actions.Enter(workDirectory)) {
    return false;
  }

  std::vector<std::string> texts = arguments;
  texts.front() = st_AnchorProgram(texts.front());
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);

  pid_t id = -1;
  if (posix_spawnp(&id, pointers.front(), actions.Get(), nullptr, pointers.data(), environ) != 0) return false;
  m_id = id;
  m_state = State::kRunning;
  m_exitCode.reset();
  return true;
}

Process::State Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Reap(false);
  while (m_state == State::kRunning && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::min(kPollInterval, timeout));
    Reap(false);
  }
  return m_state;
}

void Process::Terminate(std::chrono::milliseconds grace) {
  if (m_state != State::kRunning) return;
  kill(m_id, SIGTERM);
  if (Wait(grace) != State::kRunning) return;
  kill(m_id, SIGKILL);
  Reap(true);
}

void Process::Reap(bool block) {
  if (m_state != State::kRunning) return;

  int status = 0;
  pid_t answer = 0;
  do {
    answer = waitpid(m_id, &status, block ? 0 : WNOHANG);
  } while (answer < 0 && errno == EINTR);

  if (answer == 0) return;
  m_state = answer < 0 ? State::kLost : State::kEnded;
  if (m_state == State::kEnded && WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
}

}  // namespace sys
