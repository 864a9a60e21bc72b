// The agent client's hot path: notifications from a flooding fake Codex
// child through the reader to the event sink, and the time from the child's
// start to its first notification.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "agent/agent_client.h"
#include "base/async/runtime.h"

// The fake app-server is built with the tests.
#ifndef MV_FAKE_CODEX_PATH
#define MV_FAKE_CODEX_PATH "mv_fake_codex"
#endif

namespace {

namespace fs = std::filesystem;
using namespace mirevak;
using namespace mirevak::agent;

// Holds a client, the runtime that drives it and their scratch folder. The client's callbacks
// capture `this`, so a Bench must stay where it was built.
struct Bench {
  fs::path dir;
  base::Runtime runtime;
  std::unique_ptr<AgentClient> client;

  explicit Bench(const std::string& scenario) {
    // mkdtemp replaces the X's inside `pattern` itself, so it needs a writable string, not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "mv-agent-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    for (const char* sub : {"profile", "config", "project", "ffmpeg", "node"}) fs::create_directories(dir / sub);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before a child can be started to read it.
    std::ofstream(dir / "scenario.txt") << scenario;
    ::setenv("FAKE_CODEX_SCENARIO", (dir / "scenario.txt").c_str(), 1);
    ::unsetenv("FAKE_CODEX_RECORD");
    AgentEnvironment env;
    env.config_dir = dir / "config";
    env.profile_dir = dir / "profile";
    env.app_version = "1.3.4";
    env.runtimes.codex_executable = [] { return std::optional<fs::path>(MV_FAKE_CODEX_PATH); };
    env.runtimes.ffmpeg_bin_dir = [this] { return std::optional<fs::path>(dir / "ffmpeg"); };
    env.runtimes.node_bin_dir = [this] { return std::optional<fs::path>(dir / "node"); };
    client = std::make_unique<AgentClient>(std::move(env));
  }
  ~Bench() {
    // The order matters: the runtime stops while the client still exists, and the folder goes last
    // because the client's environment points into it.
    runtime.stop();
    client.reset();
    fs::remove_all(dir);
  }

  // Blocks the calling thread until the turn has its outcome, so callbacks may capture the
  // caller's locals by reference.
  Result<AgentTurnOutcome> run(EventSink sink, ChildStartedCallback started = {}) {
    AgentTurnRequest request;
    request.cwd = (dir / "project").string();
    request.content = "bench";
    // Never set, so no turn is cancelled; it lives on this frame, which block_on keeps alive for
    // the whole turn.
    CancelSignal never(false);
    return runtime.block_on(client->submit(request, std::move(sink), std::move(started), never.subscribe()));
  }
};

// Wraps `turn` in the handshake and the closing turn/completed. `turn` must end in a newline, as
// "flood 100000\n" does, or the closing send would join its last line.
std::string scenario(const std::string& turn) {
  return "expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect thread/start\n"
         "send {\"id\":$ID,\"result\":{\"threadId\":\"t\"}}\nexpect turn/start\n" +
         turn + "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n";
}

void BM_NotificationsToSink(benchmark::State& state) {
  const long count = state.range(0);
  Bench bench(scenario("flood " + std::to_string(count) + "\n"));
  std::int64_t received = 0;
  for (auto _ : state) {
    std::atomic<long> seen{0};
    // Relaxed order is enough: the sink only counts, and the total is read after run returns.
    auto outcome = bench.run([&seen](const CodexAppServerEvent&) { seen.fetch_add(1, std::memory_order_relaxed); });
    if (!outcome) state.SkipWithError(outcome.error().display().c_str());
    received += seen.load();
  }
  // kIsRate divides the sum over all iterations by the elapsed time: 300000 events in 1.5 s show
  // as 200000 per second.
  state.counters["notifications_per_s"] =
      benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NotificationsToSink)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LaunchToFirstNotification(benchmark::State& state) {
  Bench bench(scenario("send {\"method\":\"item/started\",\"params\":{}}\n"));
  for (auto _ : state) {
    std::chrono::steady_clock::time_point started, first;
    bool have_first = false;
    auto outcome = bench.run(
        [&](const CodexAppServerEvent&) {
          // Later events, such as the turn's completion, must not move the time.
          if (!have_first) first = std::chrono::steady_clock::now();
          have_first = true;
        },
        [&](std::uint32_t) { started = std::chrono::steady_clock::now(); });
    if (!outcome || !have_first) state.SkipWithError("no notification");
    // Only this span is reported, so the rest of the turn after the first event is left out.
    state.SetIterationTime(std::chrono::duration<double>(first - started).count());
  }
}
BENCHMARK(BM_LaunchToFirstNotification)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
