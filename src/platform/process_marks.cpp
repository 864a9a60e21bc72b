#include "platform/process_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/child_process.h"
#include "platform/proc_stat.h"

namespace mirevak::platform {

namespace fs = std::filesystem;

namespace {

std::string run_id_of(pid_t pid, unsigned long long start_time) {
  return std::to_string(pid) + "-" + std::to_string(start_time);
}

// "<pid>-<start time>" as a file name gives.
struct RunId {
  pid_t pid = 0;
  unsigned long long start_time = 0;
};

std::optional<RunId> parse_run_id(std::string_view text) {
  RunId id;
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const char* end = text.data() + text.size();
  auto [after_pid, pid_error] = std::from_chars(text.data(), text.data() + dash, id.pid);
  auto [after_start, start_error] = std::from_chars(text.data() + dash + 1, end, id.start_time);
  if (pid_error != std::errc() || start_error != std::errc() || after_pid != text.data() + dash || after_start != end ||
      id.pid <= 0) {
    return std::nullopt;
  }
  return id;
}

bool still_runs(const RunId& id) {
  const auto stat = read_proc_stat(id.pid);
  return stat && stat->state != 'Z' && stat->start_time == id.start_time;
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return pids;
  while (dirent* entry = ::readdir(dir)) {
    pid_t pid = 0;
    const std::string_view name(entry->d_name);
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  ::closedir(dir);
  return pids;
}

}  // namespace

void forget_inherited_process_mark() { ::unsetenv(std::string(kProcessMarkVariable).c_str()); }

const std::string& own_run_id() {
  static const std::string id = [] {
    const auto stat = read_proc_stat(::getpid());
    return run_id_of(::getpid(), stat ? stat->start_time : 0);
  }();
  return id;
}

std::string process_mark(std::uint64_t child) { return own_run_id() + "/" + std::to_string(child); }

std::optional<std::string> read_process_mark(pid_t pid, EmptyEnvironment empty) {
  return read_proc_environment_variable(pid, kProcessMarkVariable, empty);
}

bool is_own_mark(std::string_view mark) {
  const std::string& run = own_run_id();
  return mark.size() > run.size() && mark.starts_with(run) && mark[run.size()] == '/';
}

void record_own_run(const fs::path& runs_dir) {
  std::error_code ignored;
  fs::create_directories(runs_dir, ignored);
  fs::permissions(runs_dir, fs::perms::owner_all, ignored);
  const int fd = ::open((runs_dir / own_run_id()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

void forget_own_run(const fs::path& runs_dir) { ::unlink((runs_dir / own_run_id()).c_str()); }

void end_processes_of_ended_runs(const fs::path& runs_dir) {
  std::set<std::string> ended;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runs_dir, ec)) {
    const std::string name = entry.path().filename().string();
    const auto id = parse_run_id(name);
    if (!id) continue;
    if (name != own_run_id() && !still_runs(*id)) ended.insert(name);
  }
  if (ended.empty()) return;
  const pid_t self = ::getpid();
  for (pid_t pid : all_pids()) {
    if (pid == self) continue;
    const auto mark = read_process_mark(pid);
    if (!mark) continue;
    if (ended.count(mark->substr(0, mark->find('/'))) != 0) kill_process_tree(pid);
  }
  for (const auto& name : ended) ::unlink((runs_dir / name).c_str());
}

}  // namespace mirevak::platform
