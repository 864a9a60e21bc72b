// What starting an agent costs the program: spawn_child with the agent's
// options (it ends with the program; its own cgroup leaf where the machine
// gives one) of /bin/true, from its call until the child's exec, by a
// process holding the given resident memory in MiB (the program with a page
// loaded holds hundreds). The leaf's end and the reap are not counted.
//
//   SpawnAgentChild/0     a small process
//   SpawnAgentChild/512   512 MiB resident: what the start costs in the
//                         program (target: far below a millisecond)

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>

#include "platform/child_process.h"

namespace {

using namespace mirevak::platform;
using Clock = std::chrono::steady_clock;

void SpawnAgentChild(benchmark::State& state) {
  const std::size_t resident = static_cast<std::size_t>(state.range(0)) << 20;
  void* memory = nullptr;
  if (resident > 0) {
    memory = ::mmap(nullptr, resident, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return state.SkipWithError("no memory");
    std::memset(memory, 1, resident);
  }
  ChildSpec agent;
  agent.program = "/bin/true";
  agent.in = agent.out = agent.err = ChildStdio::Null;
  agent.end_with_parent = true;
  agent.own_cgroup = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto child = spawn_child(agent);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!child) return state.SkipWithError(child.error().text.c_str());
    wait_child(child->pid);
    if (child->cgroup) child->cgroup->end();
  }
  if (memory) ::munmap(memory, resident);
}
BENCHMARK(SpawnAgentChild)->Arg(0)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
BENCHMARK_MAIN();
