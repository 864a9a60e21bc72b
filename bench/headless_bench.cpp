// The headless host as a process, driven through its standard streams.
//
//   TrivialCommands       renderer_health_ping answered per second, with a
//                         window of requests in flight (target >= 20,000/s)
//   StartToFirstAnswer    from starting the process to reading the answer to
//                         its first request (target < 100 ms); events sent
//                         before it (the start-up resource status) are
//                         skipped, and the exit that follows is not counted

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "headless_process.h"

namespace {

using mirevak::bench::HeadlessProcess;
using mirevak::bench::make_home;
namespace fs = std::filesystem;

std::string ping(long id) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"cmd":"renderer_health_ping"})"
         "\n";
}

void TrivialCommands(benchmark::State& state) {
  const fs::path home = make_home();
  {
    HeadlessProcess process(home);
    const int window = static_cast<int>(state.range(0));
    long id = 0;
    std::string batch;
    for (auto _ : state) {
      batch.clear();
      for (int i = 0; i < window; ++i) batch += ping(++id);
      process.write(batch);
      process.read_lines(window);
    }
    state.SetItemsProcessed(state.iterations() * window);
  }
  fs::remove_all(home);
}
BENCHMARK(TrivialCommands)->Arg(1)->Arg(64)->Arg(512)->UseRealTime()->Unit(benchmark::kMicrosecond);

void StartToFirstAnswer(benchmark::State& state) {
  const fs::path home = make_home();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    HeadlessProcess process(home);
    process.write(ping(1));
    process.read_answer();
    const auto answered = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
  }
  fs::remove_all(home);
}
BENCHMARK(StartToFirstAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
