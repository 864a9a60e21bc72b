// The headless host as a process, driven through its standard streams.
//
//   TrivialCommands       renderer_health_ping answered per second, with a
//                         window of requests in flight (target >= 20,000/s)
//   StartToFirstAnswer    from starting the process to reading the answer to
//                         its first request (target < 100 ms); the exit that
//                         follows is not counted

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One running `mirevak-vorn --headless` in a home folder of its own.
class HeadlessProcess {
 public:
  explicit HeadlessProcess(const fs::path& home) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The first of two entries with one name wins: the inherited ones go.
    // No crash reports leave a benchmark run.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      if (name != "HOME" && name != "APP_TEST_HOME" && name != "SENTRY_DSN") env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("APP_TEST_HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = MV_BINARY_PATH, flag = "--headless";
    char* argv[] = {program.data(), flag.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
      throw std::runtime_error("spawn failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~HeadlessProcess() {
    close_input();
    if (from_child_ >= 0) ::close(from_child_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  void write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0) throw std::runtime_error("write failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads until `count` more lines have arrived.
  void read_lines(int count) {
    while (count > 0) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        buffer_.erase(0, nl + 1);
        --count;
        continue;
      }
      char chunk[65536];
      ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the process stopped answering");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

fs::path make_home() {
  std::string pattern = (fs::temp_directory_path() / "mv-bench-headless-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string ping(long id) { return R"({"id":)" + std::to_string(id) + R"(,"cmd":"renderer_health_ping"})" "\n"; }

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
    process.read_lines(1);
    const auto answered = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
  }
  fs::remove_all(home);
}
BENCHMARK(StartToFirstAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
