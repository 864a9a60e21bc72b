#include "platform/adopted_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/proc_children.h"
#include "platform/proc_stat.h"
#include "platform/process_marks.h"

namespace mirevak::platform {

namespace {

// Between two rounds of ending adopted processes: a killed process is
// reaped, and its children found, in the next.
constexpr std::chrono::milliseconds kRoundPause{2};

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
  // Started children that did not end when they were to: reaped by the
  // sweep once they end.
  std::set<pid_t> given_up;

  bool runs(pid_t pid) const { return running.count(pid) != 0; }
  // A reaped child: its number is kept a while, for the search that
  // follows its end.
  void forget(pid_t pid) {
    if (auto it = running.find(pid); it != running.end()) {
      ended.emplace_back(pid, it->second);
      if (ended.size() > kEndedKept) ended.pop_front();
      running.erase(it);
    }
  }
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

// Held by whatever reaps adopted processes, so that one reaper never waits
// for an id another has reaped (and the system may have given out again).
std::mutex& reaping_mutex() {
  static std::mutex mutex;
  return mutex;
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

// Marks of adopted processes by pid; none for one without a mark.
using Marks = std::map<pid_t, std::optional<std::string>>;

// Adopted processes that showed an empty environment for longer than an
// exec takes: started with none, or cleared it. Their id and start time,
// so that no later search waits for them again.
std::mutex& unmarked_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::pair<pid_t, unsigned long long>>& known_unmarked() {
  static std::set<std::pair<pid_t, unsigned long long>> known;
  return known;
}

// The marks of the adopted processes that still run, read together. One
// caught in the middle of an exec shows an empty environment for a moment:
// those are read again, all at once, for a short while in all (not each).
Marks read_marks(const std::vector<Adopted>& adopted) {
  constexpr int kExecRereads = 50;  // about 50 ms
  std::lock_guard lock(unmarked_mutex());
  auto& known = known_unmarked();
  // Forget the ones that are no longer here.
  std::set<std::pair<pid_t, unsigned long long>> still;
  for (const Adopted& each : adopted)
    if (known.count({each.pid, each.stat.start_time}) != 0) still.insert({each.pid, each.stat.start_time});
  known.swap(still);

  Marks marks;
  std::vector<const Adopted*> empty;
  for (const Adopted& each : adopted) {
    if (each.stat.state == 'Z') continue;
    if (known.count({each.pid, each.stat.start_time}) != 0) {
      marks[each.pid] = std::nullopt;
      continue;
    }
    const ProcVariable mark = read_process_mark(each.pid);
    if (mark.seen == ProcVariable::Seen::EmptyEnvironment) {
      empty.push_back(&each);
    } else {
      marks[each.pid] = mark.set();
    }
  }
  for (int reread = 0; reread < kExecRereads && !empty.empty(); ++reread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::erase_if(empty, [&](const Adopted* each) {
      const ProcVariable mark = read_process_mark(each->pid);
      if (mark.seen == ProcVariable::Seen::EmptyEnvironment) return false;
      marks[each->pid] = mark.set();
      return true;
    });
  }
  for (const Adopted* each : empty) {
    marks[each->pid] = std::nullopt;
    known.insert({each->pid, each->stat.start_time});
  }
  return marks;
}

// Reaps adopted processes as they end: a sweep of this process's children
// every kSweepPeriod. The kernel says nothing else of their ends that this
// program could wait for without taking SIGCHLD from the toolkit, which
// waits for its own children.
//
// A sweep reads every thread's child list and each child's state: with the
// web view's many threads and processes that is most of what the program
// does while idle or typing. Only an ended child can be reaped, so a sweep
// first asks the kernel, without reaping, whether any child has ended.
class Reaper {
 public:
  static constexpr std::chrono::milliseconds kSweepPeriod{100};

  void start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
  }

  void wait_for_sweep() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    // A sweep under way may have passed the process already.
    const std::uint64_t wanted = sweeps_ + 2;
    swept_.wait(lock, [&] { return sweeps_ >= wanted || stopping_; });
  }

  ~Reaper() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      reap_ended_adopted();
      lock.lock();
      ++sweeps_;
      swept_.notify_all();
      wake_.wait_for(lock, kSweepPeriod, [&] { return stopping_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, swept_;
  std::uint64_t sweeps_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

Reaper& reaper() {
  // Made after what it uses, so it ends first.
  registry();
  registry_mutex();
  reaping_mutex();
  static Reaper instance;
  return instance;
}

}  // namespace

bool become_child_subreaper() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return false;
  reaper().start();
  return true;
}

std::uint64_t SpawnedChildren::next_number() { return registry().next_number++; }
void SpawnedChildren::add(pid_t pid, std::uint64_t number) { registry().running[pid] = number; }
void SpawnedChildren::remove(pid_t pid) {
  registry().forget(pid);
  registry().given_up.erase(pid);
}

SpawnedChildren lock_spawned_children() { return SpawnedChildren(std::unique_lock(registry_mutex())); }

namespace {

// Whether an adopted process is the ended child's (every child's, at the
// exit) to end with it.
class EndedChild {
 public:
  EndedChild(std::optional<pid_t> pid, const std::vector<pid_t>& descendants) : pid_(pid), descendants_(descendants) {
    if (!pid_) return;
    std::lock_guard lock(registry_mutex());
    if (auto number = registry().number_of(*pid_)) mark_ = process_mark(*number);
  }

  bool owns(const Adopted& each, const Marks& marks) const {
    if (pid_) {
      if (each.stat.session == *pid_) return true;
      if (std::find(descendants_.begin(), descendants_.end(), each.pid) != descendants_.end()) return true;
    }
    const auto found = marks.find(each.pid);
    if (found == marks.end() || !found->second) return false;
    return pid_ ? mark_ && *found->second == *mark_ : is_own_mark(*found->second);
  }

 private:
  std::optional<pid_t> pid_;
  const std::vector<pid_t>& descendants_;
  std::optional<std::string> mark_;
};

std::vector<Adopted> find_adopted_locked() {
  std::lock_guard lock(registry_mutex());
  return find_adopted();
}

}  // namespace

bool AdoptedProcessesEnd::round() {
  // Held so that none of them is reaped, and its id given out again,
  // between the search and the kill; never across a wait.
  std::lock_guard reaping(reaping_mutex());
  const EndedChild ended(ended_child_, descendants_);
  const std::vector<Adopted> adopted = find_adopted_locked();
  const Marks marks = read_marks(adopted);
  bool left = false;
  for (const Adopted& each : adopted) {
    if (each.stat.state == 'Z') {
      // An adopted process stays ours until it is reaped, so its id names it.
      if (::waitpid(each.pid, nullptr, WNOHANG) == each.pid) {
        killed_.erase(each.pid);
        left = true;
      }
    } else if (killed_.contains(each.pid)) {
      // Still dying (its mark may be gone already), or held by the kernel.
      left = true;
    } else if (ended.owns(each, marks)) {
      kill_process_tree(each.pid);
      killed_.insert(each.pid);
      left = true;
    }
  }
  // Those no longer among the adopted ones were reaped elsewhere.
  std::erase_if(killed_, [&](pid_t pid) {
    return std::none_of(adopted.begin(), adopted.end(), [&](const Adopted& each) { return each.pid == pid; });
  });
  return left;
}

void forget_ended_child(pid_t ended_child) {
  std::lock_guard lock(registry_mutex());
  std::erase_if(registry().ended, [&](const auto& entry) { return entry.first == ended_child; });
}

void end_adopted_processes(std::optional<pid_t> ended_child, const std::vector<pid_t>& its_descendants,
                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  AdoptedProcessesEnd end(ended_child, its_descendants);
  while (end.round() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kRoundPause);
  if (ended_child) forget_ended_child(*ended_child);
}

void give_up_spawned_child(pid_t pid) {
  std::lock_guard lock(registry_mutex());
  registry().given_up.insert(pid);
}

namespace {

bool any_child_ended() {
  siginfo_t info{};
  if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0) return errno != ECHILD;
  return info.si_pid != 0;
}

}  // namespace

void reap_ended_adopted() {
  if (!any_child_ended()) return;
  std::lock_guard reaping(reaping_mutex());
  std::lock_guard lock(registry_mutex());
  for (const Adopted& each : find_adopted()) {
    if (each.stat.state == 'Z') ::waitpid(each.pid, nullptr, WNOHANG);
  }
  auto& r = registry();
  for (auto it = r.given_up.begin(); it != r.given_up.end();) {
    const pid_t pid = *it;
    if (::waitpid(pid, nullptr, WNOHANG) == pid || !r.runs(pid)) {
      r.forget(pid);
      it = r.given_up.erase(it);
    } else {
      ++it;
    }
  }
}

void wait_for_adopted_sweep() { reaper().wait_for_sweep(); }

}  // namespace mirevak::platform
