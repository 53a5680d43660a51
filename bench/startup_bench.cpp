// What loading the library costs a host that links it: an empty C program linked to libquarn
// against the same program not linked to it, started and waited for in each iteration. Where
// valgrind is installed, each also reports its instruction count (callgrind's total), which, unlike
// the time, does not move with the machine's load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

bool run(const char* path, bool quiet_output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet_output) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// callgrind's instruction total for one run of `program`, or 0 when valgrind is not at hand.
double instructions_of(const char* program) {
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) return 0;
  const std::string command = std::string("valgrind --tool=callgrind --callgrind-out-file=/dev/null ") +
                              program + " 2>&1 | sed -n 's/.*I *refs: *\\([0-9,]*\\).*/\\1/p' | tr -d ,";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  unsigned long long count = 0;
  if (std::fscanf(pipe, "%llu", &count) != 1) count = 0;
  pclose(pipe);
  return static_cast<double>(count);
}

void start(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    if (!run(program, true)) {
      state.SkipWithError("the start-up probe did not run");
      return;
    }
  }
  state.counters["instructions"] = instructions_of(program);
}

void BM_StartEmptyProgram(benchmark::State& state) { start(state, QUARN_STARTUP_UNLINKED); }
void BM_StartEmptyProgramLinkedToLibrary(benchmark::State& state) { start(state, QUARN_STARTUP_LINKED); }

}  // namespace

BENCHMARK(BM_StartEmptyProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartEmptyProgramLinkedToLibrary)->Unit(benchmark::kMicrosecond);
