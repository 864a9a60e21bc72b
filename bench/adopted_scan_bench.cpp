// What the search for an ended agent's adopted processes costs when the
// program has adopted many processes that carry no mark (helpers that
// cleared their environment): each turn's end and the program's exit make
// that search where no cgroup leaf holds the agent.
//
//   EndAdoptedProcesses/200  200 adopted sleepers with an empty
//                            environment, none of them the ended child's;
//                            one search per iteration (target: far below
//                            one 50 ms wait per process)

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/adopted_processes.h"
#include "platform/child_process.h"

namespace {

using namespace mirevak::platform;

std::string read_line(int fd) {
  std::string text;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
  return text;
}

// Starts `count` sleepers that leave their starter's tree and session and
// clear their environment; they are adopted by this process.
std::vector<pid_t> start_unmarked_orphans(int count) {
  ChildSpec request;
  request.program = "/bin/sh";
  request.args = {"-c", "for i in $(seq " + std::to_string(count) +
                            "); do ( setsid env -i /bin/sleep 600 & echo $! ); done; echo done"};
  request.in = request.err = ChildStdio::Null;
  auto starter = spawn_child(request);
  std::vector<pid_t> pids;
  if (!starter) return pids;
  for (std::string line = read_line(starter->stdout_fd); !line.empty() && line != "done";
       line = read_line(starter->stdout_fd))
    pids.push_back(std::stoi(line));
  ::close(starter->stdout_fd);
  wait_child(starter->pid, starter->pidfd, std::chrono::seconds(10));
  ::close(starter->pidfd);
  return pids;
}

void EndAdoptedProcesses(benchmark::State& state) {
  become_child_subreaper();
  const auto orphans = start_unmarked_orphans(static_cast<int>(state.range(0)));
  // An ended child the orphans are not: the search must judge each.
  ChildSpec ended;
  ended.program = "/bin/true";
  ended.in = ended.out = ended.err = ChildStdio::Null;
  auto child = spawn_child(ended);
  if (!child) {
    state.SkipWithError("cannot start a child");
    return;
  }
  wait_child(child->pid, child->pidfd, std::chrono::seconds(10));
  ::close(child->pidfd);
  for (auto _ : state) end_adopted_processes(child->pid, {}, std::chrono::seconds(10));
  state.counters["orphans"] = static_cast<double>(orphans.size());
  for (pid_t pid : orphans) ::kill(pid, SIGKILL);
  reap_ended_adopted();
}
BENCHMARK(EndAdoptedProcesses)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
