// Outside tools beside our benchmarks: the CPU time and peak memory of one run of a program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// What one run of a program used: processor seconds (-1 when it could not be started) and its
// peak resident set in MiB.
struct TToolUsage {
  double Cpu = -1;
  double PeakMib = 0;
};

// Runs the program (looked up on the PATH) with standard output and error discarded; CPU time
// counts process start too (wall time on a shared machine says little).
inline TToolUsage ToolUsage(const std::vector<std::string>& AArgs) {
  std::vector<std::string> args = AArgs;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  TToolUsage u;
  if (rc != 0) return u;
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  u.Cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  u.PeakMib = static_cast<double>(ru.ru_maxrss) / 1024.0;
  return u;
}

// The child's CPU time in seconds of one run; -1 when it cannot be started.
inline double ToolCpuSeconds(const std::vector<std::string>& AArgs) { return ToolUsage(AArgs).Cpu; }
