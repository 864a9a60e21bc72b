#include "platform/cgroup_leaf.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ids.h"
#include "platform/process_marks.h"

namespace mirevak::platform {

namespace fs = std::filesystem;

namespace {

// How long a folder's end waits for its processes to leave.
constexpr std::chrono::milliseconds kLeaveLimit = CgroupLeaf::kLeaveLimit;

// The path of this process's cgroup in the v2 hierarchy ("0::<path>").
std::optional<std::string> own_cgroup_path() {
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("0::")) return line.substr(3);
  }
  return std::nullopt;
}

// mountinfo writes blanks and backslashes in paths as octal escapes.
std::string unescape_mount_path(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 4, value, 8);
      if (ec == std::errc() && end == text.data() + i + 4) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The folder of `cgroup` in a mounted cgroup v2 hierarchy that shows it.
std::optional<fs::path> folder_of(const std::string& cgroup) {
  std::ifstream file("/proc/self/mountinfo");
  std::string line;
  while (std::getline(file, line)) {
    const auto separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream after(line.substr(separator + 3));
    std::string type;
    after >> type;
    if (type != "cgroup2") continue;
    std::istringstream before(line.substr(0, separator));
    std::string id, parent, device, root, mount_point;
    before >> id >> parent >> device >> root >> mount_point;
    const fs::path root_path(unescape_mount_path(root));
    const fs::path own(cgroup);
    // The part of the hierarchy this mount shows must hold our cgroup.
    auto relative = own.lexically_relative(root_path);
    if (relative.empty() || *relative.begin() == "..") continue;
    if (relative == ".") relative.clear();
    return fs::path(unescape_mount_path(mount_point)) / relative;
  }
  return std::nullopt;
}

bool is_cgroup2_folder(const fs::path& folder) {
  struct statfs info {};
  struct stat own {};
  return ::statfs(folder.c_str(), &info) == 0 && info.f_type == CGROUP2_SUPER_MAGIC &&
         ::lstat(folder.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
}

bool write_text(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Nothing when the file cannot be read: for a cgroup file, ENODEV once its
// folder was removed.
std::optional<std::string> read_text(int fd) {
  std::string text;
  char chunk[1024];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

bool has_line(const std::string& text, std::string_view line) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    const std::string_view each(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    if (each == line) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

// The kernel wakes a poll on cgroup.events when it changes, but tells at
// most one change in 10 ms of each file: a change soon after the last one
// told (an agent's end soon after its start) is told up to 10 ms late. The
// file says it at once, so for that long it is read again every
// millisecond too. A folder removed meanwhile makes every read fail (the
// wait ends there); some kernels then wake every poll at once, others
// never, so a poll lasts at most kRemovalNotice.
CgroupEventWait wait_for_cgroup_event(const fs::path& folder, std::string_view line, std::chrono::milliseconds limit) {
  using namespace std::chrono;
  constexpr milliseconds kLateNotice{20};
  constexpr milliseconds kRereadEvery{1};
  constexpr milliseconds kRemovalNotice{50};
  const int fd = ::open((folder / "cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENODEV ? CgroupEventWait::Gone : CgroupEventWait::TimedOut;
  const auto start = steady_clock::now();
  const auto deadline = start + limit;
  CgroupEventWait outcome = CgroupEventWait::TimedOut;
  for (;;) {
    const auto text = read_text(fd);
    if (!text) {
      outcome = CgroupEventWait::Gone;
      break;
    }
    if (has_line(*text, line)) {
      outcome = CgroupEventWait::Seen;
      break;
    }
    const auto now = steady_clock::now();
    const auto left = duration_cast<milliseconds>(deadline - now);
    if (left.count() <= 0) break;
    const auto wait = std::min(left, now - start < kLateNotice ? kRereadEvery : kRemovalNotice);
    pollfd waiting{fd, POLLPRI, 0};
    if (::poll(&waiting, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR) break;
  }
  ::close(fd);
  return outcome;
}

bool cgroup_folder_empty(const fs::path& folder) {
  const int fd = ::open((folder / "cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENODEV;
  const auto text = read_text(fd);
  ::close(fd);
  return !text || has_line(*text, "populated 0");
}

namespace {

std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) found.push_back(entry.path());
  }
  return found;
}

// Without cgroup.kill (kernels before 5.14): each process listed, in the
// folder and below it. Frozen first where the kernel can, so that none
// starts another meanwhile; a frozen process still dies of SIGKILL.
void kill_each(const fs::path& folder) {
  const bool frozen = write_text(folder / "cgroup.freeze", "1") &&
                      wait_for_cgroup_event(folder, "frozen 1", kLeaveLimit) == CgroupEventWait::Seen;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path each = pending.back();
    pending.pop_back();
    std::ifstream procs(each / "cgroup.procs");
    pid_t pid = 0;
    while (procs >> pid) ::kill(pid, SIGKILL);
    for (auto& below : subfolders(each)) pending.push_back(std::move(below));
  }
  if (frozen) write_text(folder / "cgroup.freeze", "0");
}

// Removes the folders below `folder` and then itself; the kernel refuses
// while a process is left in one.
void remove_folders(const fs::path& folder) {
  for (const auto& below : subfolders(folder)) remove_folders(below);
  ::rmdir(folder.c_str());
}

// What kills a folder where the kernel has no cgroup.kill: each process,
// after a wait for the folder to freeze, or nothing yet (the caller may
// not wait; the end of the leaf kills them).
enum class WithoutCgroupKill { KillEach, Later };

// Kills everything in the folder and below it; the processes end without
// being waited for.
void kill_folder(const fs::path& folder, WithoutCgroupKill fallback = WithoutCgroupKill::KillEach) {
  if (!write_text(folder / "cgroup.kill", "1") && fallback == WithoutCgroupKill::KillEach) kill_each(folder);
}

// Waits for a killed folder to empty.
// A folder that is gone is empty.
bool emptied(CgroupEventWait wait) { return wait != CgroupEventWait::TimedOut; }

void wait_until_empty(const fs::path& folder) {
  if (!emptied(wait_for_cgroup_event(folder, "populated 0", kLeaveLimit))) {
    // Without cgroup.kill a process may have started another between the
    // listing and its death: one more pass.
    kill_each(folder);
    wait_for_cgroup_event(folder, "populated 0", kLeaveLimit);
  }
}

void finish_folder(const fs::path& folder) {
  wait_until_empty(folder);
  remove_folders(folder);
}

void end_folder(const fs::path& folder) {
  kill_folder(folder);
  finish_folder(folder);
}

}  // namespace

const std::optional<fs::path>& run_cgroup_folder() {
  static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
    const auto own = own_cgroup_path();
    if (!own || !own->starts_with('/')) return std::nullopt;
    const auto place = folder_of(*own);
    if (!place || !is_cgroup2_folder(*place)) return std::nullopt;
    if (::access((*place / "cgroup.subtree_control").c_str(), F_OK) != 0) return std::nullopt;
    if (::access(place->c_str(), W_OK) != 0) return std::nullopt;
    return *place / (std::string(kRunCgroupPrefix) + own_run_id());
  }();
  return folder;
}

namespace {

// The run's folder is there only while it holds a leaf: made with the
// first, removed after the last (the kernel refuses while one is left), so
// that a run that never ends its folder at the exit (a test, a crash
// between turns) leaves none behind. Held while a leaf is made and while the
// folder is swept or removed, so that neither undoes the other.
std::mutex& run_folder_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The leaves of agents that have not ended; under run_folder_mutex().
std::set<fs::path>& live_leaves() {
  static std::set<fs::path> leaves;
  return leaves;
}

// How many times a new leaf is tried before it gives up: a name is taken
// only by chance or by someone who saw it, and a lifted limit may be set
// again at once.
constexpr int kLeafAttempts = 16;

// A name no one can guess: 64 random bits.
std::string random_leaf_name() { return "agent-" + base::random_hex(8); }

// Lifts the limits on the run's folder that stop a leaf being made. The
// program never sets them; an agent (the same user) may have.
void lift_run_folder_limits(const fs::path& run) {
  write_text(run / "cgroup.max.descendants", "max");
  write_text(run / "cgroup.max.depth", "max");
}

// Kills the processes listed in the folder itself (not below it); false
// when none was listed.
bool kill_listed_processes(const fs::path& folder) {
  std::ifstream procs(folder / "cgroup.procs");
  bool found = false;
  for (pid_t pid = 0; procs >> pid;) {
    found = true;
    ::kill(pid, SIGKILL);
  }
  return found;
}

// Nothing of the program's own is in the run's folder but its agents'
// leaves: whatever else is there (a process that moved itself into the run
// folder, or into a folder it made beside the leaves) is a stray. Kills the
// strays without waiting for them, and answers their folders, leaving the
// leaves of agents that still run.
std::vector<fs::path> kill_strays(const fs::path& run, WithoutCgroupKill fallback) {
  std::vector<fs::path> strays;
  {
    // Listed under the lock: a leaf made meanwhile is never taken for a
    // stray. Names of ended leaves are not given again (they are random),
    // so the strays can be killed after it.
    std::lock_guard lock(run_folder_mutex());
    for (auto& folder : subfolders(run))
      if (!live_leaves().contains(folder)) strays.push_back(std::move(folder));
  }
  kill_listed_processes(run);
  for (const auto& folder : strays) kill_folder(folder, fallback);
  return strays;
}

}  // namespace

std::unique_ptr<CgroupLeaf> CgroupLeaf::make() {
  const auto& run = run_cgroup_folder();
  if (!run) return nullptr;
  std::lock_guard lock(run_folder_mutex());
  if (::mkdir(run->c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
  for (int attempt = 0; attempt < kLeafAttempts; ++attempt) {
    const fs::path leaf = *run / random_leaf_name();
    if (::mkdir(leaf.c_str(), 0700) != 0) {
      const int refused = errno;
      if (refused == EAGAIN) lift_run_folder_limits(*run);
      if (refused == EEXIST || refused == EAGAIN) continue;
      break;
    }
    const int procs = ::open((leaf / "cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    const int folder = ::open(leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procs >= 0 && folder >= 0) {
      live_leaves().insert(leaf);
      return std::unique_ptr<CgroupLeaf>(new CgroupLeaf(leaf, procs, folder));
    }
    if (procs >= 0) ::close(procs);
    if (folder >= 0) ::close(folder);
    ::rmdir(leaf.c_str());
  }
  if (live_leaves().empty()) ::rmdir(run->c_str());
  return nullptr;
}

CgroupLeaf::~CgroupLeaf() {
  kill_leaf_and_strays();
  remove_folders_left();
}

void CgroupLeaf::kill_leaf_and_strays() {
  if (removed_) return;
  write_text(path_ / "cgroup.kill", "1");
  kill_strays(path_.parent_path(), WithoutCgroupKill::Later);
}

bool CgroupLeaf::all_ended() {
  if (removed_) return true;
  if (!cgroup_folder_empty(path_)) return false;
  // A process of the leaf may have moved out while it was being killed;
  // none can once the leaf is empty, so the strays are listed again.
  const fs::path run = path_.parent_path();
  const auto strays = kill_strays(run, WithoutCgroupKill::KillEach);
  if (kill_listed_processes(run)) return false;
  return std::all_of(strays.begin(), strays.end(), [](const fs::path& f) { return cgroup_folder_empty(f); });
}

void CgroupLeaf::remove_folders_left() {
  if (removed_) return;
  if (procs_fd_ >= 0) ::close(procs_fd_);
  procs_fd_ = -1;
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  const fs::path run = path_.parent_path();
  {
    std::lock_guard lock(run_folder_mutex());
    for (const auto& folder : subfolders(run))
      if (!live_leaves().contains(folder)) remove_folders(folder);
  }
  // The leaf's folder goes last. One the kernel still holds a process in
  // stays, and stays a leaf (never taken for a stray), until the program's
  // exit or next start.
  remove_folders(path_);
  if (::access(path_.c_str(), F_OK) != 0) {
    removed_ = true;
    std::lock_guard lock(run_folder_mutex());
    live_leaves().erase(path_);
    ::rmdir(run.c_str());
  }
}

bool CgroupLeaf::end(std::chrono::milliseconds limit) {
  kill_leaf_and_strays();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = all_ended();
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!emptied(wait_for_cgroup_event(path_, "populated 0", std::max(left, std::chrono::milliseconds(1))))) continue;
    ended = all_ended();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  remove_folders_left();
  return ended;
}

void end_cgroup_folder(const fs::path& folder) {
  if (!folder.is_absolute() || !folder.filename().native().starts_with(kRunCgroupPrefix)) return;
  if (!is_cgroup2_folder(folder)) return;
  end_folder(folder);
}

}  // namespace mirevak::platform
