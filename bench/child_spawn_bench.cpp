// What starting an agent costs the program: spawn_child with the agent's
// options (it ends with the program; its own cgroup leaf where the machine
// gives one) of /bin/true, from its call until the child's exec, by a
// process holding the given resident memory in MiB (the program with a page
// loaded holds hundreds). The leaf's end and the reap are not counted.
//
//   SpawnAgentChild/0     a small process
//   SpawnAgentChild/512   512 MiB resident: what the start costs in the
//                         program; about what the small one costs
//   ForkExecReference/N   the same program by fork and exec, for comparison
//   counter median_us     the median start (the time shown is the mean)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/child_process.h"

namespace {

using namespace mirevak::platform;
using Clock = std::chrono::steady_clock;

// Memory of the given size in MiB, every page touched.
struct Resident {
  explicit Resident(std::size_t mib) : bytes(mib << 20) {
    if (bytes == 0) return;
    memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no memory");
    std::memset(memory, 1, bytes);
  }
  ~Resident() {
    if (memory) ::munmap(memory, bytes);
  }
  std::size_t bytes = 0;
  void* memory = nullptr;
};

// The median: a loaded machine's slow starts do not move it.
void report_median(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_us"] = times[times.size() / 2];
}

void SpawnAgentChild(benchmark::State& state) {
  const Resident resident(static_cast<std::size_t>(state.range(0)));
  ChildSpec agent;
  agent.program = "/bin/true";
  agent.in = agent.out = agent.err = ChildStdio::Null;
  agent.end_with_spawning_thread = true;
  agent.own_cgroup = true;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto child = spawn_child(agent);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    times.push_back(took * 1e6);
    if (!child) return state.SkipWithError(child.error().text.c_str());
    wait_child(child->pid, child->pidfd, std::chrono::seconds(10));
    ::close(child->pidfd);
    if (child->cgroup) child->cgroup->end();
  }
  report_median(state, std::move(times));
}
BENCHMARK(SpawnAgentChild)->Arg(0)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// For comparison: a fork and exec of the same program from the same
// process, timed until the exec as above (how the agent was started
// before): the fork copies the page tables of all the memory.
void ForkExecReference(benchmark::State& state) {
  const Resident resident(static_cast<std::size_t>(state.range(0)));
  std::vector<double> times;
  for (auto _ : state) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return state.SkipWithError("no pipe");
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
      ::execve(argv[0], argv, environ);
      ::_exit(127);
    }
    ::close(report[1]);
    char byte = 0;
    (void)!::read(report[0], &byte, 1);  // the end of the pipe: the exec ran
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    times.push_back(took * 1e6);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
  }
  report_median(state, std::move(times));
}
BENCHMARK(ForkExecReference)->Arg(0)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
BENCHMARK_MAIN();
