#include "platform/adopted_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/proc_children.h"
#include "platform/proc_stat.h"
#include "platform/process_marks.h"

namespace mirevak::platform {

namespace {

// A killed process's own children are re-parented here in turn; each round
// ends one generation. Past this many the rest waits for the next call.
constexpr int kMaxRounds = 16;

// Reaped children's numbers kept for the search after their end; children
// run to their end (probes) are never searched after, so only the last few.
constexpr std::size_t kEndedKept = 64;

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct Registry {
  std::map<pid_t, std::uint64_t> running;  // pid -> number
  std::deque<std::pair<pid_t, std::uint64_t>> ended;
  std::uint64_t next_number = 1;

  bool runs(pid_t pid) const { return running.count(pid) != 0; }
  std::optional<std::uint64_t> number_of(pid_t pid) const {
    if (auto it = running.find(pid); it != running.end()) return it->second;
    for (auto it = ended.rbegin(); it != ended.rend(); ++it)
      if (it->first == pid) return it->second;
    return std::nullopt;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

struct Adopted {
  pid_t pid = 0;
  ProcStat stat;
};

bool is_adopted(pid_t pid, const ProcStat& stat, pid_t self, pid_t own_session) {
  return stat.parent == self && stat.session != own_session && !registry().runs(pid);
}

// This process's children that it did not start and that are outside its
// session. Called with the registry locked.
std::vector<Adopted> find_adopted() {
  const pid_t self = ::getpid();
  const pid_t own_session = ::getsid(0);
  std::vector<Adopted> found;
  if (auto children = listed_children(self)) {
    for (pid_t pid : *children) {
      if (registry().runs(pid)) continue;
      const auto stat = read_proc_stat(pid);
      if (stat && is_adopted(pid, *stat, self, own_session)) found.push_back({pid, *stat});
    }
    return found;
  }
  // Without the kernel's child lists: every process, from /proc.
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (!end || *end != '\0' || pid <= 0) continue;
    const auto stat = read_proc_stat(static_cast<pid_t>(pid));
    if (stat && is_adopted(static_cast<pid_t>(pid), *stat, self, own_session)) {
      found.push_back({static_cast<pid_t>(pid), *stat});
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool become_child_subreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

std::uint64_t SpawnedChildren::next_number() { return registry().next_number++; }
void SpawnedChildren::add(pid_t pid, std::uint64_t number) { registry().running[pid] = number; }
void SpawnedChildren::remove(pid_t pid) {
  auto& r = registry();
  if (auto it = r.running.find(pid); it != r.running.end()) {
    r.ended.emplace_back(pid, it->second);
    if (r.ended.size() > kEndedKept) r.ended.pop_front();
    r.running.erase(it);
  }
}

SpawnedChildren lock_spawned_children() { return SpawnedChildren(std::unique_lock(registry_mutex())); }

void end_adopted_processes(std::optional<pid_t> ended_child, const std::vector<pid_t>& its_descendants) {
  std::optional<std::string> ended_mark;
  if (ended_child) {
    std::lock_guard lock(registry_mutex());
    if (auto number = registry().number_of(*ended_child)) ended_mark = process_mark(*number);
  }
  // Whether an adopted process is the ended child's (every child's, at the
  // exit) to end with it.
  auto ours = [&](const Adopted& each) {
    if (ended_child) {
      if (each.stat.session == *ended_child) return true;
      if (std::find(its_descendants.begin(), its_descendants.end(), each.pid) != its_descendants.end()) return true;
    }
    // Adopted processes are user processes: one caught mid-exec is asked again.
    const auto mark = read_process_mark(each.pid, EmptyEnvironment::WaitOutExec);
    if (!mark) return false;
    return ended_child ? ended_mark && *mark == *ended_mark : is_own_mark(*mark);
  };
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<Adopted> adopted;
    {
      std::lock_guard lock(registry_mutex());
      adopted = find_adopted();
    }
    bool ended_any = false;
    for (const Adopted& each : adopted) {
      // An adopted process stays ours until it is reaped, so its id names it.
      if (each.stat.state != 'Z') {
        if (!ours(each)) continue;
        kill_process_tree(each.pid);
      }
      int status = 0;
      while (::waitpid(each.pid, &status, 0) < 0 && errno == EINTR) continue;
      ended_any = true;
    }
    if (!ended_any) break;
  }
  if (ended_child) {
    std::lock_guard lock(registry_mutex());
    std::erase_if(registry().ended, [&](const auto& entry) { return entry.first == *ended_child; });
  }
}

}  // namespace mirevak::platform
