#pragma once
// One running `mirevak-vorn --headless` for the benchmarks, spoken to over
// its standard streams without parsing: requests are written as given and
// answer lines counted.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace mirevak::bench {

namespace fs = std::filesystem;

// The program the benchmarks run: MV_BENCH_BINARY when set (another build,
// to compare with this one in the same run), else this build's.
inline std::string program_under_test() {
  const char* other = std::getenv("MV_BENCH_BINARY");
  return other && *other ? other : MV_BINARY_PATH;
}

// One running `mirevak-vorn --headless` in a home folder of its own, with
// the variables of `extra` set over the inherited ones (or, with `argv`,
// another program spoken to the same way: a reference to compare with).
class HeadlessProcess {
 public:
  explicit HeadlessProcess(const fs::path& home, std::vector<std::string> argv = {program_under_test(), "--headless"},
                           const std::map<std::string, std::string>& extra = {}) {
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
      if (name != "HOME" && name != "APP_TEST_HOME" && name != "SENTRY_DSN" && !extra.contains(std::string(name)))
        env.emplace_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    env.push_back("HOME=" + home.string());
    env.push_back("APP_TEST_HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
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

  // Reads until `count` more lines have arrived. Each byte is looked at
  // once, however long a line is.
  void read_lines(int count) {
    while (count > 0) {
      std::size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        last_line_.assign(buffer_, 0, nl);
        buffer_.erase(0, nl + 1);
        scanned_ = 0;
        --count;
        continue;
      }
      scanned_ = buffer_.size();
      char chunk[65536];
      ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the process stopped answering");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads lines until one that is not an event: the answer to a request.
  void read_answer() {
    do read_lines(1);
    while (last_line_.starts_with(R"({"event")"));
  }

  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }

 private:
  pid_t pid_ = -1;

 public:
  pid_t pid() const { return pid_; }
  // The last answer line read by read_lines.
  const std::string& last_line() const { return last_line_; }

 private:
  std::string last_line_;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::size_t scanned_ = 0;
};

// The resident memory of a process in bytes, from /proc.
inline long long resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// The proportional set size of a process in bytes (its share of every page
// it maps), from /proc.
inline long long proportional_bytes(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value * 1024;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return -1;
}

inline fs::path make_home() {
  std::string pattern = (fs::temp_directory_path() / "mv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace mirevak::bench
