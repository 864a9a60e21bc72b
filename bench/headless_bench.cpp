// The headless host as a process, driven through its standard streams.
//
//   TrivialCommands       renderer_health_ping answered per second, with a
//                         window of requests in flight (target >= 20,000/s)
//   Pipelined/headless    200,000 renderer_health_ping requests written at
//                         once and every answer read, the process already
//                         started (target <= 1.5x Pipelined/echo)
//   Pipelined/echo        the same through a bare JSON-lines echo: this
//                         program run with --echo reads each request and
//                         answers {"id":...,"ok":null}, one write per read
//   StartToFirstAnswer    from starting the process to reading the answer to
//                         its first request; events sent before it (the
//                         start-up resource status) are skipped, and the exit
//                         that follows is not counted. Against a reference
//                         run alternately: `sqlite3 :memory: 'select 1'` from
//                         its start to its exit (target: at most 10 times it,
//                         the "ratio" counter, medians of both)
//   IdleMemory            the proportional set size of a process that has
//                         answered its first request and then sat idle for a
//                         second (target <= 15 MB)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "headless_process.h"

namespace {

using mirevak::Json;
using mirevak::bench::HeadlessProcess;
using mirevak::bench::make_home;
using mirevak::bench::proportional_bytes;
using mirevak::bench::resident_bytes;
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

// The reference: reads JSON lines, answers each with its id, and writes what
// one read's lines answered in one write.
int echo_lines() {
  std::string pending, out;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) return 0;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      const Json request = Json::parse(std::string_view(pending).substr(start, nl - start));
      out += mirevak::json::dump_compact(Json{{"id", request.at("id")}, {"ok", nullptr}});
      out.push_back('\n');
    }
    pending.erase(0, start);
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t written = ::write(1, out.data() + done, out.size() - done);
      if (written <= 0) return 1;
      done += static_cast<std::size_t>(written);
    }
    out.clear();
  }
}

void Pipelined(benchmark::State& state, std::vector<std::string> argv) {
  constexpr int kCommands = 200'000;
  const fs::path home = make_home();
  {
    HeadlessProcess process(home, std::move(argv));
    process.write(ping(0));
    process.read_answer();
    long id = 0;
    for (auto _ : state) {
      std::string requests;
      for (int i = 0; i < kCommands; ++i) requests += ping(++id);
      const auto start = std::chrono::steady_clock::now();
      std::thread writer([&] { process.write(requests); });
      for (int i = 0; i < kCommands; ++i) process.read_answer();
      const auto end = std::chrono::steady_clock::now();
      writer.join();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
  }
  fs::remove_all(home);
}
BENCHMARK_CAPTURE(Pipelined, headless, {MV_BINARY_PATH, "--headless"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Pipelined, echo, {"/proc/self/exe", "--echo"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Seconds from starting `sqlite3 :memory: 'select 1'` to its exit, its
// answer read.
double sqlite_select_one() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = "sqlite3", db = ":memory:", sql = "select 1";
  char* argv[] = {program.data(), db.data(), sql.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start sqlite3");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char chunk[256];
  while (::read(out[0], chunk, sizeof chunk) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void StartToFirstAnswer(benchmark::State& state) {
  const fs::path home = make_home();
  std::vector<double> ours, reference;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      HeadlessProcess process(home);
      process.write(ping(1));
      process.read_answer();
      const auto answered = std::chrono::steady_clock::now();
      ours.push_back(std::chrono::duration<double>(answered - start).count());
      state.SetIterationTime(ours.back());
    }
    reference.push_back(sqlite_select_one());
  }
  fs::remove_all(home);
  state.counters["median_ms"] = median(ours) * 1e3;
  state.counters["sqlite3_ms"] = median(reference) * 1e3;
  state.counters["ratio"] = median(ours) / median(reference);
}
BENCHMARK(StartToFirstAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void IdleMemory(benchmark::State& state) {
  const fs::path home = make_home();
  for (auto _ : state) {
    HeadlessProcess process(home);
    process.write(ping(1));
    process.read_answer();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["pss_MB"] = static_cast<double>(proportional_bytes(process.pid())) / (1024 * 1024);
    state.counters["rss_MB"] = static_cast<double>(resident_bytes(process.pid())) / (1024 * 1024);
  }
  fs::remove_all(home);
}
BENCHMARK(IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return echo_lines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
