#include "RunHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "mh_io/MhPly2Mt.h"
#include "mh_io/MhwMt2Ply.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "support/Meshes.h"
#include "system/System.h"

namespace mhtest {

namespace {

/// Whether the process has a handler for the signal.
bool st_Catches(pid_t process, int signal) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(process) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  }
  return false;
}

/// Runs the command, its first word the program's path, as the overloads below describe.
HostResult st_Run(std::vector<std::string> arguments, const Interruption& interruption, double& secondsAfterSignal) {
  using Clock = std::chrono::steady_clock;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const ScratchFolder folder;
  const std::string output = folder.Write("output", "");
  const std::string errors = folder.Write("errors", "");
  posix_spawn_file_actions_t redirections;
  posix_spawn_file_actions_init(&redirections);
  posix_spawn_file_actions_addopen(&redirections, STDOUT_FILENO, output.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&redirections, STDERR_FILENO, errors.c_str(), O_WRONLY, 0);
  pid_t child;
  int status = 0;
  secondsAfterSignal = 0;
  bool ended = false;
  if (posix_spawn(&child, argv[0], &redirections, nullptr, argv.data(), environ) == 0) {
    // The time runs from when the program has taken the signal over, which a loaded machine may delay.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    pid_t answer = 0;
    while (interruption.signal != 0 && !st_Catches(child, interruption.signal) && Clock::now() < giveUp &&
           (answer = waitpid(child, &status, WNOHANG)) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto printed = [&] {
      const std::string lines = ReadFile(output);
      return lines.starts_with(interruption.afterLine + ' ') ||
             lines.find('\n' + interruption.afterLine + ' ') != std::string::npos;
    };
    const Clock::time_point stopWaiting = Clock::now() + std::chrono::minutes(5);
    while (!interruption.afterLine.empty() && answer == 0 && Clock::now() < stopWaiting &&
           (answer = waitpid(child, &status, WNOHANG)) == 0 && !printed()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point signalAt = Clock::now() + interruption.after;
    while (interruption.signal != 0 && answer == 0 && (answer = waitpid(child, &status, WNOHANG)) == 0 &&
           Clock::now() < signalAt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (answer == 0 && interruption.signal == 0) {
      answer = waitpid(child, &status, 0);
    } else if (answer == 0) {
      kill(child, interruption.signal);
      const Clock::time_point signalled = Clock::now();
      answer = waitpid(child, &status, 0);
      secondsAfterSignal = std::chrono::duration<double>(Clock::now() - signalled).count();
    }
    ended = answer == child && WIFEXITED(status);
  }
  posix_spawn_file_actions_destroy(&redirections);

  HostResult result{ended ? WEXITSTATUS(status) : -1, ReadFile(output), ReadFile(errors)};
  std::istringstream lines(result.output);
  std::string name;
  for (double value; lines >> name >> value;) result.values[name] = value;
  return result;
}

std::string st_HostPath() { return sys::GetExecutableDirectory().value() + "mh-host"; }

}  // namespace

HostResult RunHost(std::vector<std::string> arguments, const Interruption& interruption, double& secondsAfterSignal) {
  arguments.insert(arguments.begin(), st_HostPath());
  return st_Run(std::move(arguments), interruption, secondsAfterSignal);
}

HostResult RunHost(std::vector<std::string> arguments) {
  double ignored = 0;
  return RunHost(std::move(arguments), {0, {}}, ignored);
}

HostResult RunHostWithin(Limited limited, std::size_t bytes, std::vector<std::string> arguments) {
  // The shell lowers its own limit and then becomes the program, so that the limit holds for the program alone. Set in
  // this process, a limit of the address space would refuse the room that starting the program takes here once this
  // process holds more, and one of the size of files would hold for every file that this process writes meanwhile.
  // The shell counts the address space in KiB and the size of files in blocks of 512 bytes.
  const std::string option =
      limited == Limited::kAddressSpace ? "-v " + std::to_string(bytes >> 10) : "-f " + std::to_string(bytes >> 9);
  arguments.insert(arguments.begin(), {"/bin/sh", "-c", "ulimit " + option + " && exec \"$0\" \"$@\"", st_HostPath()});
  double ignored = 0;
  return st_Run(std::move(arguments), {0, {}}, ignored);
}

std::string WritePly(const ScratchFolder& folder, const std::string& name, const Shape& shape) {
  tbx::TbmTriangleSet mesh = MeshOf(shape);
  const MhwMultiTriangle wrapper(&mesh);
  MhwMt2Ply(&wrapper).ConvMt2Ply((folder / name).c_str(), nullptr);
  return folder / name;
}

Shape ReadPly(const std::string& path) {
  tbx::TbmTriangleSet mesh;
  MhPly2Mt(path).ConvPly2WpDefMt(&mesh);
  return ShapeOf(mesh);
}

}  // namespace mhtest
