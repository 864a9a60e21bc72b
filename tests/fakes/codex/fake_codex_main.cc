// A scripted stand-in for "codex app-server --listen stdio://". It records
// its argument vector, its environment and every line it reads, and plays a
// scenario of directives, one per line:
//
//   expect <method>     read input lines until a message with this method
//   send <json>         write one line; "$ID" stands for the id of the last
//                       expected message, "$TURN" for a turn id unique to
//                       this process
//   drain <n>           read and record n input lines
//   raw <text>          write the text as it is (no JSON check), then a line feed
//   partial <text>      write the text without a line feed
//   stderr <text>       write one line to standard error
//   sleep <ms>          pause
//   wait-file <path>    pause until the file exists (a test's cue)
//   flood <n>           write n "item/agentMessage/delta" notifications
//   big-line <n>        write one line of n bytes that is not JSON
//   spawn-descendant    start a grandchild in a new session that sleeps, and
//                       record its pid ("descendant" line)
//   hold-stderr         start a grandchild that keeps standard error open
//   spawn-orphan        start a great-grandchild through a double fork: its
//                       parent exits at once, so it leaves this process's
//                       tree; it sleeps in a session of its own, and its pid
//                       is recorded ("descendant" line)
//   spawn-bare-orphan   as spawn-orphan, but the great-grandchild then
//                       execs a sleeper with an empty environment (no mark
//                       left); its pid is recorded ("descendant" line)
//   spawn-cgroup-escapee <folder> [bare]  as spawn-orphan, but the
//                       great-grandchild first moves itself into the cgroup
//                       <folder> (made with its parents when missing) by writing its pid to
//                       its cgroup.procs, then sleeps (with an empty
//                       environment when "bare"); records its pid and whether
//                       the kernel let it move ("descendant" line, "moved")
//   cgroup-squat <folder> <n>  make the folders agent-1 .. agent-<n> in the
//                       cgroup <folder>: names a sibling agent's leaf might
//                       be given ("hostile" line with how many were made)
//   cgroup-limit <folder>  set the cgroup <folder>'s cgroup.max.descendants
//                       to the number of folders below it now, so that no
//                       more can be made ("hostile" line, "limited")
//   spawn-short-orphans <n>  start n orphans (double fork, sessions of their
//                       own) that end at once; once all have ended, record
//                       their pids ("short-orphans" line)
//   resume-thread <ms>  read input lines until a "thread/resume" and record
//                       the attempt ("resume" line); take the thread's
//                       writer lock as the pinned CLI does (an exclusive
//                       flock on $CODEX_HOME/thread-writer-locks/<id>.lock,
//                       kept until the process ends), or, when another
//                       process holds it, answer with the CLI's error. The
//                       holder answers once another process's resume is
//                       recorded, or after <ms>: two agents that overlap
//                       always meet at the lock.
//   exit <code>         end at once
//
// After the last directive it reads its input to the end and exits 0.
// FAKE_CODEX_RECORD names the record file (JSON lines); FAKE_CODEX_SCENARIO
// the scenario file. With "--version" it prints "codex-cli 0.0.0-fake".
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

extern char** environ;

namespace {

// Several fakes may append to one record file (a turn's agent still
// exiting while the next starts), so each entry goes out in one append-mode
// write: a buffered stream splits long lines and lets entries interleave.
int record_fd = -1;

void record(const Json& entry) {
  if (record_fd < 0) return;
  const std::string line = entry.dump() + '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(record_fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string replace_all(std::string text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// "$ID" is the id of the last expected message; "$TURN" a turn id of this
// process's own, so turns played from one scenario stay apart.
std::string replace_names(std::string text, const Json& id) {
  text = replace_all(std::move(text), "$ID", id.dump());
  return replace_all(std::move(text), "$TURN", "turn-" + std::to_string(::getpid()));
}

pid_t start_sleeper(bool keep_stderr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (!keep_stderr) {
      ::close(2);
    }
    ::close(0);
    ::close(1);
    for (;;) ::pause();
  }
  return pid;
}

// Forks a child that runs `start` (which answers the pid of a process it
// started) and exits, so that process leaves this one's tree; answers that
// pid (read from a pipe), once the child in between is reaped.
template <typename Start>
pid_t through_a_child_that_exits(Start start) {
  int link[2];
  if (::pipe(link) != 0) return -1;
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::close(link[0]);
    const pid_t started = start();
    (void)!::write(link[1], &started, sizeof started);
    ::_exit(0);
  }
  ::close(link[1]);
  pid_t started = -1;
  if (::read(link[0], &started, sizeof started) != sizeof started) started = -1;
  ::close(link[0]);
  ::waitpid(middle, nullptr, 0);
  return started;
}

pid_t start_orphan() {
  return through_a_child_that_exits([] { return start_sleeper(false); });
}

// A sleeper outside this process's tree, session and environment: setsid,
// a double fork, and an exec with no environment at all.
pid_t start_bare_orphan() {
  return through_a_child_that_exits([] {
    ::setsid();
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
      for (int fd = 0; fd < 3; ++fd) ::close(fd);
      char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
      char* const no_environment[] = {nullptr};
      ::execve("/bin/sleep", argv, no_environment);
      ::_exit(127);
    }
    return sleeper;
  });
}

// An orphan that moves itself out of its cgroup into `folder` (made when
// missing), as an agent's helper could to outlive its turn. Its pid and
// whether the kernel let it move.
std::pair<pid_t, bool> start_cgroup_escapee(const std::string& folder, bool bare) {
  int moved[2];
  if (::pipe(moved) != 0) return {-1, false};
  const pid_t escapee = through_a_child_that_exits([&] {
    ::setsid();
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
      ::close(moved[0]);
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      const int procs = ::open((folder + "/cgroup.procs").c_str(), O_WRONLY);
      const char result = procs >= 0 && ::write(procs, "0", 1) == 1 ? '1' : '0';
      (void)!::write(moved[1], &result, 1);
      for (int fd = 0; fd < 3; ++fd) ::close(fd);
      char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
      char* const no_environment[] = {nullptr};
      ::execve("/bin/sleep", argv, bare ? no_environment : environ);
      ::_exit(127);
    }
    return sleeper;
  });
  ::close(moved[1]);
  char result = '0';
  if (::read(moved[0], &result, 1) != 1) result = '0';
  ::close(moved[0]);
  return {escapee, result == '1'};
}

// Makes the folders "agent-1" .. "agent-<count>" in `folder`; answers how
// many it made.
int squat_cgroup_names(const std::string& folder, int count) {
  int made = 0;
  for (int n = 1; n <= count; ++n)
    if (::mkdir((folder + "/agent-" + std::to_string(n)).c_str(), 0700) == 0) ++made;
  return made;
}

// Limits `folder` to the folders below it now; answers whether it could.
bool limit_cgroup_descendants(const std::string& folder) {
  std::ifstream stat(folder + "/cgroup.stat");
  std::string name;
  long value = -1;
  while (stat >> name >> value && name != "nr_descendants") value = -1;
  if (value < 0) return false;
  const int limit = ::open((folder + "/cgroup.max.descendants").c_str(), O_WRONLY);
  const std::string text = std::to_string(value);
  const bool written = limit >= 0 && ::write(limit, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (limit >= 0) ::close(limit);
  return written;
}

// Starts `count` orphans in sessions of their own that end at once, and
// waits until all have ended: each holds the write end of a pipe, which
// reads to its end once the last has closed it by ending.
Json start_short_orphans(int count) {
  int ended[2];
  if (::pipe(ended) != 0) return Json::array();
  Json pids = Json::array();
  for (int i = 0; i < count; ++i) {
    pids.push_back(through_a_child_that_exits([&] {
      ::close(ended[0]);
      ::setsid();
      const pid_t orphan = ::fork();
      if (orphan == 0) ::_exit(0);
      return orphan;
    }));
  }
  ::close(ended[1]);
  char byte = 0;
  while (::read(ended[0], &byte, 1) > 0) continue;
  ::close(ended[0]);
  return pids;
}

// Whether the record file holds a "resume" line of another process.
bool other_resume_recorded() {
  const char* path = std::getenv("FAKE_CODEX_RECORD");
  if (!path) return false;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Json entry = Json::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("kind", "") == "resume" && entry.value("pid", 0) != ::getpid()) return true;
  }
  return false;
}

// Answers the resume request `request` as the CLI does, holding the thread's
// writer lock on success.
void resume_thread(const Json& request, int hold_ms) {
  const std::string thread = request["params"].value("threadId", "");
  record(Json{{"kind", "resume"}, {"pid", ::getpid()}, {"thread", thread}});
  const char* home = std::getenv("CODEX_HOME");
  const std::string dir = std::string(home ? home : ".") + "/thread-writer-locks";
  ::mkdir(dir.c_str(), 0700);
  const int fd = ::open((dir + "/" + thread + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    record(Json{{"kind", "writer-refused"}, {"pid", ::getpid()}, {"thread", thread}});
    write_line(Json{{"error", {{"code", -32600}, {"message", "thread " + thread + " already has an active writer"}}},
                    {"id", request["id"]}}
                   .dump());
    return;
  }
  record(Json{{"kind", "writer"}, {"pid", ::getpid()}, {"thread", thread}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(hold_ms);
  while (!other_resume_recorded() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  write_line(Json{{"id", request["id"]}, {"result", {{"thread", {{"id", thread}}}}}}.dump());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--version") {
    std::puts("codex-cli 0.0.0-fake");
    return 0;
  }
  if (const char* path = std::getenv("FAKE_CODEX_RECORD"))
    record_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  Json args = Json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  Json env = Json::object();
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  char cwd[4096] = {0};
  record(Json{{"kind", "start"},
              {"pid", ::getpid()},
              {"args", args},
              {"env", env},
              {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : ""}});

  std::ifstream scenario;
  if (const char* path = std::getenv("FAKE_CODEX_SCENARIO")) scenario.open(path);
  Json last_id = nullptr;
  std::string directive;
  while (scenario.is_open() && std::getline(scenario, directive)) {
    if (directive.empty() || directive[0] == '#') continue;
    const auto space = directive.find(' ');
    const std::string verb = directive.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : directive.substr(space + 1);
    if (verb == "expect") {
      std::string line;
      bool found = false;
      while (std::getline(std::cin, line)) {
        record(Json{{"kind", "stdin"}, {"line", line}});
        Json message = Json::parse(line, nullptr, false);
        if (message.is_object() && message.value("method", "") == rest) {
          last_id = message.contains("id") ? message["id"] : Json(nullptr);
          found = true;
          break;
        }
      }
      if (!found) return 3;
    } else if (verb == "resume-thread") {
      std::string line;
      bool found = false;
      while (std::getline(std::cin, line)) {
        record(Json{{"kind", "stdin"}, {"line", line}});
        Json message = Json::parse(line, nullptr, false);
        if (message.is_object() && message.value("method", "") == "thread/resume") {
          last_id = message["id"];
          resume_thread(message, std::stoi(rest));
          found = true;
          break;
        }
      }
      if (!found) return 3;
    } else if (verb == "drain") {
      std::string line;
      for (int n = std::stoi(rest); n > 0 && std::getline(std::cin, line); --n) {
        record(Json{{"kind", "stdin"}, {"line", line}});
      }
    } else if (verb == "send") {
      write_line(replace_names(rest, last_id));
    } else if (verb == "raw") {
      write_line(rest);
    } else if (verb == "partial") {
      std::fwrite(rest.data(), 1, rest.size(), stdout);
      std::fflush(stdout);
    } else if (verb == "stderr") {
      std::fprintf(stderr, "%s\n", rest.c_str());
      std::fflush(stderr);
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    } else if (verb == "wait-file") {
      while (::access(rest.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (verb == "flood") {
      const long n = std::stol(rest);
      const std::string line = R"({"method":"item/agentMessage/delta","params":{"delta":"x"}})";
      for (long i = 0; i < n; ++i) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
      }
      std::fflush(stdout);
    } else if (verb == "big-line") {
      const std::string piece(std::size_t{1} << 20, 'x');
      for (long left = std::stol(rest); left > 0; left -= static_cast<long>(piece.size())) {
        const auto size = std::min<std::size_t>(piece.size(), static_cast<std::size_t>(left));
        if (std::fwrite(piece.data(), 1, size, stdout) != size) return 4;
      }
      std::fputc('\n', stdout);
      std::fflush(stdout);
    } else if (verb == "spawn-descendant") {
      record(Json{{"kind", "descendant"}, {"pid", start_sleeper(false)}});
    } else if (verb == "spawn-orphan") {
      record(Json{{"kind", "descendant"}, {"pid", start_orphan()}});
    } else if (verb == "spawn-bare-orphan") {
      record(Json{{"kind", "descendant"}, {"pid", start_bare_orphan()}});
    } else if (verb == "spawn-cgroup-escapee") {
      const auto blank = rest.find(' ');
      const auto [pid, moved] =
          start_cgroup_escapee(rest.substr(0, blank), blank != std::string::npos && rest.substr(blank + 1) == "bare");
      record(Json{{"kind", "descendant"}, {"pid", pid}, {"moved", moved}});
    } else if (verb == "cgroup-squat") {
      const auto blank = rest.find(' ');
      record(Json{{"kind", "hostile"},
                  {"made", squat_cgroup_names(rest.substr(0, blank), std::stoi(rest.substr(blank + 1)))}});
    } else if (verb == "cgroup-limit") {
      record(Json{{"kind", "hostile"}, {"limited", limit_cgroup_descendants(rest)}});
    } else if (verb == "spawn-short-orphans") {
      record(Json{{"kind", "short-orphans"}, {"pids", start_short_orphans(std::stoi(rest))}});
    } else if (verb == "hold-stderr") {
      record(Json{{"kind", "descendant"}, {"pid", start_sleeper(true)}});
    } else if (verb == "exit") {
      std::fflush(stdout);
      std::_Exit(std::stoi(rest));
    }
  }
  std::string line;
  while (std::getline(std::cin, line)) record(Json{{"kind", "stdin"}, {"line", line}});
  return 0;
}
