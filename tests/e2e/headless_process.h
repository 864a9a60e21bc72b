#pragma once
// The application as a child process: `mirevak-vorn --headless` (or
// `--automation`, on a display) in a home
// folder of its own, spoken to in JSON lines over pipes. Requests carry fresh
// ids; answers are matched by id, and events seen while waiting are kept in
// order. Every wait has a deadline, so a process that hangs fails the test
// instead of blocking it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace mirevak::e2e {

// An answer: the value under "ok", or the text under "error".
struct Reply {
  bool ok = false;
  Json value;
  std::string error;
};

// Every outside address of the program pointed at a closed loopback port
// (tests/fixtures/offline-addresses.env), as variable → address: where the
// programs that tests start begin, so that no test reaches the network.
std::map<std::string, std::string> offline_addresses();

class HeadlessProcess {
 public:
  static constexpr std::chrono::seconds kTimeout{60};

  // Starts the program with `home` as APP_TEST_HOME and HOME, and the XDG
  // data and configuration folders under it, plus the variables of `env`.
  // Its standard error goes to "<home>/stderr.log". `program` replaces the
  // built program (a copy of it elsewhere, say). `mode` is the host's flag:
  // "--automation" drives the real windows over the same lines.
  explicit HeadlessProcess(const std::filesystem::path& home, const std::map<std::string, std::string>& env = {},
                           const std::filesystem::path& program = MV_BINARY_PATH, std::string mode = "--headless");
  ~HeadlessProcess();
  HeadlessProcess(const HeadlessProcess&) = delete;
  HeadlessProcess& operator=(const HeadlessProcess&) = delete;

  // Sends a request with a fresh numeric id and waits for its answer.
  Reply request(const std::string& cmd, const Json& args = Json::object());

  // Sends a request under the caller's id without waiting; answer(id) waits.
  void send(const Json& id, const std::string& cmd, const Json& args = Json::object());
  Reply answer(const Json& id);

  // Writes one raw line (a newline is added) and waits for the next answer
  // line, whatever its id: the way to see a malformed request refused. No
  // other request may be waiting for its answer.
  Json send_raw(const std::string& line);

  // Closes standard input, reads the output to its end and answers the exit
  // code (-1 for a death by signal). A process that does not end within
  // `limit` is killed and the test fails.
  int close_input_and_wait(std::chrono::seconds limit = kTimeout);

  // Sends a signal to the process.
  void signal(int number);

  // Reads output until an event satisfies `match` (events already read
  // count too) and answers it; fails the test at the end of the output or
  // the deadline.
  Json wait_for_event(const std::function<bool(const Json&)>& match, std::chrono::seconds timeout = kTimeout);

  // Kills the process at once, as a crash would, and reaps it.
  void kill_now();

  // Every line written to standard output so far, and the events among them.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<Json>& events() const { return events_; }
  // Lines that were not a JSON answer or event object.
  const std::vector<std::string>& foreign_lines() const { return foreign_lines_; }

  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }
  // "<home>/mirevakvorn": the configuration directory under APP_TEST_HOME.
  std::filesystem::path config_dir() const { return home_ / "mirevakvorn"; }

 private:
  void write_line(const std::string& line);
  // Reads what output there is (waiting until the deadline for some) into
  // lines; false once the output has ended.
  bool read_chunk(std::chrono::steady_clock::time_point deadline);
  // Reads until one more answer line is stored; fails the test at the end of
  // the output or the deadline.
  void read_answer_line(std::chrono::steady_clock::time_point deadline);
  void take_line(std::string line);
  static Reply reply_of(const Json& message);

  std::filesystem::path home_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  bool output_ended_ = false;
  std::optional<int> exit_code_;
  long long next_id_ = 1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::vector<Json> events_;
  std::vector<std::string> foreign_lines_;
  // Answers read but not yet asked for, in the order they came.
  std::vector<Json> answers_;
};

}  // namespace mirevak::e2e
