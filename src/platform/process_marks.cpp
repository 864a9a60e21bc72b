/*
 * Ties processes to the run that started them, through a run id that serves both as the name of
 * the run's file and as the first part of its children's marks. record_own_run leaves the file and
 * forget_own_run removes it. end_processes_of_ended_runs reads the files others left, keeps those
 * whose run is over, ends their cgroup folders, then matches the mark of each process on the
 * machine against those ids. Files are reached through the descriptor open_runs_folder has
 * checked, not through the path again.
 */
#include "platform/process_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cgroup_leaf.h"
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

// Each number must fill its side of the dash: "412-98765" gives pid 412 and start time 98765,
// while "412-", "-5" and "412-98765.tmp" give nothing. Other names in the folder, "." and ".."
// included, drop out here.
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

// A zombie counts as ended, since it runs no code any more; a different start time means the pid
// now belongs to another process.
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

// What a run file holds: a first line that says it is one, then the run's
// cgroup folder when it had one.
constexpr std::string_view kRunFileHeader = "mirevak-vorn run\n";
constexpr std::string_view kCgroupField = "cgroup ";
constexpr std::size_t kRunFileLimit = 8192;

struct RunFile {
  std::optional<fs::path> cgroup;
};

// The folder of run files, open; `fd` is -1 when it is missing (and not
// created) or refused, with the reason in `refused`.
struct RunsFolder {
  int fd = -1;
  std::optional<std::string> refused;
};

// Owner and mode are judged on the open descriptor, so they are those of the very folder used
// afterwards. After mkdir it calls itself with `create` false, hence once at most, and a folder
// that another process made in between (EEXIST) passes the same checks.
RunsFolder open_runs_folder(const fs::path& runs_dir, bool create) {
  const int fd = ::open(runs_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && create) {
      if (::mkdir(runs_dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {-1, "cannot create " + runs_dir.string() + ": " + std::strerror(errno)};
      return open_runs_folder(runs_dir, false);
    }
    if (error == ENOENT) return {};
    if (error == ELOOP || error == ENOTDIR) return {-1, runs_dir.string() + " is a link or not a folder: left alone"};
    return {-1, "cannot open " + runs_dir.string() + ": " + std::strerror(error)};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return {-1, runs_dir.string() + " belongs to another user: left alone"};
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0700);
  return {fd, std::nullopt};
}

// The run file `name` in the folder, when it is one: a regular file of the
// user's, small, that begins as every run file does.
std::optional<RunFile> read_run_file(int folder, const std::string& name) {
  // O_NONBLOCK keeps a named pipe of that name from holding up the open until a writer comes; the
  // S_ISREG test then turns it away.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size <= static_cast<off_t>(kRunFileLimit)) {
    text.resize(kRunFileLimit);
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  if (!text.starts_with(kRunFileHeader)) return std::nullopt;
  RunFile file;
  std::string_view rest = std::string_view(text).substr(kRunFileHeader.size());
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // A last line without its newline is ignored, so a path cut off in the middle of a write is
    // never taken for a cgroup folder.
    if (end == std::string_view::npos) break;
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with(kCgroupField)) file.cgroup = fs::path(std::string(line.substr(kCgroupField.size())));
    rest.remove_prefix(end + 1);
  }
  return file;
}

}  // namespace

void forget_inherited_process_mark() { ::unsetenv(std::string(kProcessMarkVariable).c_str()); }

// Worked out on the first call and kept, so the file's name, the marks given out and the test in
// is_own_mark agree for the whole run.
const std::string& own_run_id() {
  static const std::string id = [] {
    const auto stat = read_proc_stat(::getpid());
    return run_id_of(::getpid(), stat ? stat->start_time : 0);
  }();
  return id;
}

std::string process_mark(std::uint64_t child) { return own_run_id() + "/" + std::to_string(child); }

ProcVariable read_process_mark(pid_t pid) { return read_proc_variable(pid, kProcessMarkVariable); }

bool is_own_mark(std::string_view mark) {
  const std::string& run = own_run_id();
  // The slash must follow directly: run "41-900" would otherwise claim "41-9001/3", a mark of run
  // "41-9001".
  return mark.size() > run.size() && mark.starts_with(run) && mark[run.size()] == '/';
}

std::optional<std::string> record_own_run(const fs::path& runs_dir) {
  std::error_code ignored;
  fs::create_directories(runs_dir.parent_path(), ignored);
  const RunsFolder folder = open_runs_folder(runs_dir, true);
  if (folder.fd < 0) return folder.refused;
  std::string text(kRunFileHeader);
  if (const auto& cgroup = run_cgroup_folder()) text += std::string(kCgroupField) + cgroup->string() + "\n";
  const int fd = ::openat(folder.fd, own_run_id().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
  }
  ::close(folder.fd);
  return std::nullopt;
}

void forget_own_run(const fs::path& runs_dir) {
  const RunsFolder folder = open_runs_folder(runs_dir, false);
  if (folder.fd < 0) return;
  ::unlinkat(folder.fd, own_run_id().c_str(), 0);
  ::close(folder.fd);
}

std::optional<std::string> end_processes_of_ended_runs(const fs::path& runs_dir, const std::stop_token& stop) {
  const RunsFolder folder = open_runs_folder(runs_dir, false);
  if (folder.fd < 0) return folder.refused;
  std::map<std::string, RunFile> ended;
  // closedir also closes the descriptor that fdopendir was given, so the listing gets a duplicate
  // and `folder.fd` stays open for reading and removing files.
  if (DIR* listing = ::fdopendir(::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0))) {
    while (dirent* entry = ::readdir(listing)) {
      if (stop.stop_requested()) break;
      const std::string name = entry->d_name;
      const auto id = parse_run_id(name);
      if (!id || name == own_run_id() || still_runs(*id)) continue;
      if (auto file = read_run_file(folder.fd, name)) ended.emplace(name, std::move(*file));
    }
    ::closedir(listing);
  }
  // A stop seen by now leaves every file in place. Past this point it is not looked at again, so
  // the kills and the removals are carried through together.
  if (!ended.empty() && !stop.stop_requested()) {
    for (const auto& [name, file] : ended) {
      // Only the folder that run would have made for itself.
      if (file.cgroup && file.cgroup->is_absolute() &&
          file.cgroup->filename() == std::string(kRunCgroupPrefix) + name) {
        end_cgroup_folder(*file.cgroup);
      }
    }
    const pid_t self = ::getpid();
    for (pid_t pid : all_pids()) {
      if (pid == self) continue;
      const auto mark = read_process_mark(pid).set();
      if (!mark) continue;
      // The mark "41-900/3" is looked up as "41-900", whatever the child's number.
      if (ended.count(mark->substr(0, mark->find('/'))) != 0) kill_process_tree(pid);
    }
    // The files go last: if this program is itself killed during the pass, they still name the
    // ended runs for the next start.
    for (const auto& [name, file] : ended) ::unlinkat(folder.fd, name.c_str(), 0);
  }
  ::close(folder.fd);
  return std::nullopt;
}

}  // namespace mirevak::platform
