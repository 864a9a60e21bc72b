/*
 * Runs the program as a child process and talks to it in lines of JSON over its stdin and stdout.
 * Output is read only while a caller waits: read_chunk cuts it into lines, and take_line sorts
 * these into answers, events and foreign lines. The waiting methods look through what is already
 * queued before they read more, so nothing that comes early is lost. No lock guards these queues,
 * so one object serves one thread at a time. Once exit_code_ is set the child has been reaped, and
 * its pid is not signalled again.
 */
#include "headless_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cgroup_folders.h"

extern char** environ;

namespace mirevak::e2e {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail_now(const std::string& what) { throw std::runtime_error("headless process: " + what); }

// The test's environment with the home folders pointed into `home` and every
// outside address on a closed loopback port, unless the test names a stand-in
// of its own (in `extra` or in its own environment): the start-up installs and
// the update check then fail at once, offline.
std::vector<std::string> child_environment(const std::filesystem::path& home,
                                           const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> overrides;
  for (const auto& [name, address] : offline_addresses())
    if (std::getenv(name.c_str()) == nullptr) overrides[name] = address;
  overrides["APP_TEST_HOME"] = home.string();
  overrides["HOME"] = home.string();
  overrides["XDG_DATA_HOME"] = (home / ".local" / "share").string();
  overrides["XDG_CONFIG_HOME"] = (home / ".config").string();
  // Applied last, so a test's own value wins even over the home folders set above.
  for (const auto& [name, value] : extra) overrides[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // An inherited entry that is overridden is dropped rather than followed by a second one, since
    // a lookup could find the old value first.
    std::string name = entry.substr(0, entry.find('='));
    // No crash reports leave a test run.
    if (overrides.count(name) || name == "SENTRY_DSN") continue;
    env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overrides) env.push_back(std::string(name).append("=").append(value));
  return env;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive the spawn call and stay
// unchanged until then. The closing null ends the list for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Exactly two members: {"id":3,"ok":null} is an answer, while the same with a third member ends up
// among the foreign lines.
bool is_answer(const Json& message) {
  return message.is_object() && message.contains("id") && message.size() == 2 &&
         (message.contains("ok") || (message.contains("error") && message["error"].is_string()));
}

bool is_event(const Json& message) {
  return message.is_object() && message.size() == 2 && message.contains("event") && message["event"].is_string() &&
         message.contains("payload");
}

// Programs this test killed: a killed program leaves its agents' cgroup
// folder for its next start to end, which a test that never starts it again
// leaves to nobody. At the test process's exit (after every test's own next
// start) whatever of theirs is left is ended and the folders removed.
class KilledPrograms {
 public:
  void add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }
  ~KilledPrograms() {
    const auto hierarchy = unified_hierarchy();
    if (!hierarchy || pids_.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(hierarchy->own_folder, ec)) {
      const std::string name = entry.path().filename().string();
      for (pid_t pid : pids_) {
        // The dash after the number keeps pid 12 from matching the folder of pid 123.
        if (!name.starts_with("mirevak-vorn-" + std::to_string(pid) + "-")) continue;
        std::ofstream(entry.path() / "cgroup.kill") << "1" << std::flush;
        // The kill takes effect asynchronously and a cgroup that still has processes cannot be
        // removed, so this waits up to 250 × 20 ms = 5 s for it to empty.
        for (int i = 0; i < 250; ++i) {
          std::ifstream events(entry.path() / "cgroup.events");
          const std::string text((std::istreambuf_iterator<char>(events)), {});
          if (text.find("populated 0") != std::string::npos) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        remove_cgroup_folder(entry.path());
      }
    }
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

// Built at the first kill and destroyed at process exit, which is when the clean-up runs.
KilledPrograms& killed_programs() {
  static KilledPrograms programs;
  return programs;
}

}  // namespace

std::map<std::string, std::string> offline_addresses() {
  const std::filesystem::path list = std::filesystem::path(MV_TEST_SOURCE_DIR) / "fixtures/offline-addresses.env";
  std::ifstream in(list);
  if (!in) fail_now("cannot read " + list.string());
  std::map<std::string, std::string> addresses;
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
    // Split at the first '=' only: "NAME=a=b" gives NAME the value "a=b". A repeated name keeps
    // its last value.
    addresses[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return addresses;
}

HeadlessProcess::HeadlessProcess(const std::filesystem::path& home, const std::map<std::string, std::string>& env,
                                 const std::filesystem::path& program_path, std::string mode)
    : home_(home) {
  // A child that dies early must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  int in[2];
  int out[2];
  // With close-on-exec the child keeps just the copies made by dup2 below. If it inherited in[1]
  // too, it would hold its own input open and never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) fail_now(std::strerror(errno));
  const std::string stderr_path = (home / "stderr.log").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Stderr goes to a file because nobody drains it here, and a full pipe would block the child.
  // Each start in the same home empties the log.
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());

  std::string program = program_path.string();
  std::vector<char*> argv = {program.data(), mode.data(), nullptr};
  auto env_texts = child_environment(home, env);
  auto envp = pointers_to(env_texts);

  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The child's ends are closed next. With out[1] still open here, read_chunk would never see the
  // output end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    fail_now("cannot start " + program + ": " + std::strerror(rc));
  }
}

HeadlessProcess::~HeadlessProcess() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    killed_programs().add(pid_);
  }
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

void HeadlessProcess::write_line(const std::string& line) {
  if (stdin_fd_ < 0) fail_now("input already closed");
  std::string data = line + "\n";
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(stdin_fd_, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // With SIGPIPE ignored, writing to a child that has died arrives here as EPIPE and becomes an
    // exception.
    if (n < 0) fail_now(std::string("write: ") + std::strerror(errno));
    written += static_cast<std::size_t>(n);
  }
}

void HeadlessProcess::take_line(std::string line) {
  lines_.push_back(line);
  auto parsed = json::parse(line);
  if (parsed && is_event(*parsed)) {
    events_.push_back(std::move(*parsed));
  } else if (parsed && is_answer(*parsed)) {
    answers_.push_back(std::move(*parsed));
  } else {
    foreign_lines_.push_back(std::move(line));
  }
}

// Takes in one piece of output, which may hold no whole line or several, so callers loop. Returns
// false once the output has ended and throws when the deadline passes.
bool HeadlessProcess::read_chunk(Clock::time_point deadline) {
  if (output_ended_) return false;
  char chunk[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) fail_now("no output within the time limit");
    pollfd p{stdout_fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready <= 0) continue;  // interrupted, or the deadline is checked again
    ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_ended_ = true;
      // A last line without a newline is still delivered.
      if (!buffer_.empty()) take_line(std::exchange(buffer_, {}));
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    // With "ab\ncd\nef" buffered, "ab" and "cd" are taken, start ends at 6, and "ef" stays for the
    // next chunk to complete.
    std::size_t start = 0;
    for (std::size_t nl; (nl = buffer_.find('\n', start)) != std::string::npos; start = nl + 1)
      take_line(buffer_.substr(start, nl - start));
    buffer_.erase(0, start);
    return true;
  }
}

void HeadlessProcess::read_answer_line(Clock::time_point deadline) {
  const std::size_t before = answers_.size();
  while (answers_.size() == before) {
    if (!read_chunk(deadline)) fail_now("the output ended while an answer was awaited");
  }
}

Reply HeadlessProcess::reply_of(const Json& message) {
  if (message.contains("ok")) return Reply{true, message["ok"], {}};
  return Reply{false, nullptr, message["error"].get<std::string>()};
}

void HeadlessProcess::signal(int number) {
  if (pid_ > 0 && !exit_code_) ::kill(pid_, number);
}

void HeadlessProcess::send(const Json& id, const std::string& cmd, const Json& args) {
  write_line(json::dump_compact(Json{{"id", id}, {"cmd", cmd}, {"args", args}}));
}

// Answers may come in any order. If 1 and 2 are sent and 2 is asked for first, the answer to 1
// stays queued for its own call. The one deadline covers the whole wait, however many other
// answers arrive.
Reply HeadlessProcess::answer(const Json& id) {
  const auto deadline = Clock::now() + kTimeout;
  for (;;) {
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      if ((*it)["id"] != id) continue;
      Reply reply = reply_of(*it);
      answers_.erase(it);
      return reply;
    }
    read_answer_line(deadline);
  }
}

Reply HeadlessProcess::request(const std::string& cmd, const Json& args) {
  // Ids a test passes to send itself must differ from those still in flight, as answer takes the
  // first match.
  Json id = next_id_++;
  send(id, cmd, args);
  return answer(id);
}

// A raw line may carry no usable id, so the next answer is taken whatever its id. No earlier
// request may still be unanswered.
Json HeadlessProcess::send_raw(const std::string& line) {
  if (!answers_.empty()) fail_now("send_raw with unclaimed answers");
  write_line(line);
  read_answer_line(Clock::now() + kTimeout);
  Json message = std::move(answers_.front());
  answers_.erase(answers_.begin());
  return message;
}

Json HeadlessProcess::wait_for_event(const std::function<bool(const Json&)>& match, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Events are never removed: the search starts at the oldest, so one that came before the call
  // counts, and the same match asked for twice returns the same event.
  for (std::size_t seen = 0;;) {
    for (; seen < events_.size(); ++seen)
      if (match(events_[seen])) return events_[seen];
    if (!read_chunk(deadline)) fail_now("the output ended while an event was awaited");
  }
}

void HeadlessProcess::kill_now() {
  if (pid_ <= 0 || exit_code_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  killed_programs().add(pid_);
  exit_code_ = -1;
}

int HeadlessProcess::close_input_and_wait(std::chrono::seconds limit) {
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  // Output is drained before waiting for the exit, because a child blocked on a full pipe would
  // never exit. Both steps share this deadline.
  const auto deadline = Clock::now() + limit;
  // Whatever is still written (answers of requests in flight) is kept.
  while (read_chunk(deadline)) {
  }
  int status = 0;
  for (;;) {
    // Polled, since waitpid has no time limit of its own. After kill_now or an earlier call the
    // child is already reaped, and this fails.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) fail_now(std::string("waitpid: ") + std::strerror(errno));
    if (Clock::now() > deadline) fail_now("the process did not exit within the time limit");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Death by a signal is reported as -1, the value kill_now also sets.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *exit_code_;
}

}  // namespace mirevak::e2e
