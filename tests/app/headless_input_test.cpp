// The headless host's reading of request lines: lines split across reads,
// a line beyond the limit refused under its id without stopping the host,
// no more read while a line's worth waits for the main thread,
// a host that goes away while its input is still open, and answers that
// come after it is gone.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/headless/headless_host.h"

namespace mirevak::platform {
namespace {

using Handler = std::function<void(const Request&, const Reply&)>;

// Answers with the length of the request's "text" argument.
void answer_length(const Request& request, const Reply& reply) {
  const auto text = request.args.value("text", std::string());
  reply(Json(text.size()));
}

// A host on pipes, its main loop on a thread; every request goes to
// `handler`.
class PipedHost {
 public:
  explicit PipedHost(std::size_t limit, Handler handler = answer_length,
                     std::chrono::milliseconds grace = kEndOfInputGrace) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    to_host_ = in[1];
    input_ = in[0];
    from_host_ = out[0];
    output_ = out[1];
    host_ = std::make_unique<HeadlessHost>(input_, output_, limit, grace);
    HostHooks hooks;
    hooks.request = std::move(handler);
    host_->set_hooks(std::move(hooks));
    loop_ = std::thread([this] { exit_code_ = host_->run(); });
  }
  ~PipedHost() {
    close_input();
    if (loop_.joinable()) loop_.join();
    host_.reset();
    for (int fd : {input_, from_host_, output_})
      if (fd >= 0) ::close(fd);
  }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(to_host_, bytes.data(), bytes.size());
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void close_input() {
    if (to_host_ >= 0) ::close(to_host_);
    to_host_ = -1;
  }

  // The next line the host writes, waiting at most ten seconds.
  Json next_line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return *json::parse(line);
      }
      pollfd p{from_host_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) {
        ADD_FAILURE() << "no line from the host";
        return nullptr;
      }
      if (!(p.revents & POLLIN)) continue;
      char chunk[4096];
      const ssize_t n = ::read(from_host_, chunk, sizeof chunk);
      if (n > 0) pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The bytes written to the host that it has not read yet.
  int unread() const {
    int bytes = 0;
    return ::ioctl(to_host_, FIONREAD, &bytes) == 0 ? bytes : -1;
  }

  HeadlessHost& host() { return *host_; }
  void join() { loop_.join(); }
  int exit_code() const { return exit_code_; }

 private:
  int to_host_ = -1, input_ = -1, from_host_ = -1, output_ = -1;
  std::unique_ptr<HeadlessHost> host_;
  std::thread loop_;
  int exit_code_ = -1;
  std::string pending_;
};

std::string request(int id, const std::string& text) {
  return json::dump_compact(Json{{"id", id}, {"cmd", "len"}, {"args", {{"text", text}}}}) + "\n";
}

TEST(HeadlessInput, LinesSplitAcrossReadsAndJoinedInOneRead) {
  PipedHost piped(1 << 20);
  const std::string first = request(1, std::string(200'000, 'a'));
  // One line in pieces of seven bytes, then two lines in one write.
  for (std::size_t at = 0; at < first.size(); at += 7) piped.write(first.substr(at, 7));
  piped.write(request(2, "bc") + request(3, ""));
  std::vector<Json> lines = {piped.next_line(), piped.next_line(), piped.next_line()};
  std::map<int, Json> by_id;
  for (const auto& line : lines) by_id[line["id"].get<int>()] = line["ok"];
  EXPECT_EQ(by_id[1], 200'000);
  EXPECT_EQ(by_id[2], 2);
  EXPECT_EQ(by_id[3], 0);
}

TEST(HeadlessInput, ALineBeyondTheLimitIsRefusedUnderItsIdAndReadingGoesOn) {
  const std::size_t limit = std::size_t{64} * 1024;
  PipedHost piped(limit);
  struct Case {
    std::string line;
    Json id;
  };
  const std::string junk(3 * limit, 'x');
  const std::vector<Case> cases = {
      {request(7, junk), 7},
      {R"({"id": "text-id", "cmd": "len", "args": {"text": ")" + junk + "\"}}\n", "text-id"},
      // No id before the long part, or no JSON at all: refused without one.
      {R"({"cmd": "len", "args": {"text": ")" + junk + "\"}, \"id\": 9}\n", nullptr},
      {junk + "\n", nullptr},
  };
  for (const auto& c : cases) {
    piped.write(c.line);
    Json answer = piped.next_line();
    EXPECT_EQ(answer["id"], c.id);
    EXPECT_EQ(answer["error"], std::string("invalid request: ") + kRequestTooLargeText);
    // The host still reads the next request.
    piped.write(request(100, "four"));
    EXPECT_EQ(piped.next_line(), (Json{{"id", 100}, {"ok", 4}}));
  }
  // A line just within the limit is read.
  const std::string fitting = request(5, std::string(limit - 64, 'y'));
  ASSERT_LE(fitting.size() - 1, limit);
  piped.write(fitting);
  EXPECT_EQ(piped.next_line()["ok"], limit - 64);
}

// A line well within the limit that holds more values than a request may
// (an array of numbers, an object of many keys) is refused under its id as
// soon as the reading passes the budget, and the request behind it in the
// same write is answered.
TEST(HeadlessInput, ALineOfTooManyValuesIsRefusedUnderItsIdAndTheNextAnswered) {
  PipedHost piped(std::size_t{64} << 20);
  std::string numbers, members;
  for (std::size_t i = 0; i < json::kMaxValues; ++i) numbers += "0,";
  for (std::size_t i = 0; i < json::kMaxValues / 2; ++i) members += "\"k" + std::to_string(i) + "\":0,";
  const std::string prefix = R"({"id": 7, "cmd": "len", "args": {"text": "abc", )";
  for (const std::string& many : {R"("list": [)" + numbers + "0]", R"("map": {)" + members + R"("last": 0})"}) {
    piped.write(prefix + many + "}}\n" + request(8, "four"));
    const Json refused = piped.next_line();
    EXPECT_EQ(refused["id"], 7);
    EXPECT_TRUE(refused["error"].get<std::string>().starts_with("invalid request: value limit exceeded: more than " +
                                                                std::to_string(json::kMaxValues) + " values"))
        << refused.dump().substr(0, 200);
    EXPECT_EQ(piped.next_line(), (Json{{"id", 8}, {"ok", 4}}));
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' allocators keep freed memory a while
#else
constexpr bool kSanitized = false;
#endif

// The process's private writable memory (VmData), which RLIMIT_DATA bounds.
std::size_t data_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmData:")) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// Sends a line a quarter longer than `limit` to a host whose memory may grow
// by an eighth more than the limit from now on, no more; exits 0 when the
// line is refused under its id (a failed allocation ends the process
// instead). The first 64 KiB go in one write, which the host reads whole
// from the empty pipe, the rest in pieces of 1 MiB.
[[noreturn]] void refuse_a_long_line_within_the_limit(std::size_t limit) {
  PipedHost piped(limit);
  // Once a request is answered, every thread of the host runs: their stacks
  // are counted before the bound is set.
  piped.write(request(1, "up"));
  if (piped.next_line()["ok"] != 2) std::_Exit(3);
  const rlimit most{data_bytes() + limit + limit / 8, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_DATA, &most) != 0) std::_Exit(2);
  std::string first = R"({"id": 9, "cmd": "len", "args": {"text": ")";
  first.resize(std::size_t{1} << 16, 'x');
  piped.write(first);
  const std::string piece(std::size_t{1} << 20, 'x');
  for (std::size_t written = first.size(); written < limit + limit / 4; written += piece.size()) piped.write(piece);
  piped.write("\"}}\n");
  const Json answer = piped.next_line();
  const bool refused = answer["id"] == 9 && answer["error"] == std::string("invalid request: ") + kRequestTooLargeText;
  std::_Exit(refused ? 0 : 1);
}

// A line past the limit is no longer kept once it passes it, and the room
// kept for one never grows past the limit, nor holds two rooms at once near
// it: within the limit and an eighth of memory, a line larger than the
// limit is still refused under its id. The limit, 80 MiB, lies between two
// powers of two: a room that doubled up to 64 MiB and then grew to the limit
// would hold 144 MiB while the bytes move, one that doubled past the limit
// 192 MiB, both over the 90 MiB allowed.
TEST(HeadlessInput, ALineBeyondTheLimitTakesNoMoreRoomThanTheLimit) {
  if (kSanitized) GTEST_SKIP() << "The sanitizers' allocators hold freed memory back: no bound to check.";
  EXPECT_EXIT(refuse_a_long_line_within_the_limit(std::size_t{80} << 20), ::testing::ExitedWithCode(0), "");
}

// While the main thread is busy, the reader takes in no more than a line's
// worth of requests: however many lines are queued behind, the rest waits
// in the pipe (its writer blocks) until the main thread is free again, and
// then every line is answered in order.
TEST(HeadlessInput, NoMoreIsReadWhileALinesWorthWaitsForTheMainThread) {
  const std::size_t limit = std::size_t{64} * 1024;
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  PipedHost piped(limit, [&](const Request& request, const Reply& reply) {
    gate.wait();
    answer_length(request, reply);
  });
  constexpr int kLines = 16;
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < kLines; ++i) piped.write(request(i, std::string(40 * 1024, 'x')));
  });
  // The lines fill far more than the reader's share and the pipe's: their
  // writer cannot finish while the first request holds the main thread.
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_GT(piped.unread(), 0);
  open.set_value();
  writer.get();
  for (int i = 0; i < kLines; ++i) {
    const Json line = piped.next_line();
    EXPECT_EQ(line["id"], i);
    EXPECT_EQ(line["ok"], 40 * 1024);
  }
}

// Lines that arrive in one read are handled together: a refused line among
// them, blank lines and a last line without its newline change nothing for
// the others.
TEST(HeadlessInput, EveryLineOfOneReadIsAnsweredAroundARefusedOne) {
  const std::size_t limit = 1024;
  PipedHost piped(limit);
  piped.write(request(1, "a") + "\n  \n" + request(2, std::string(2 * limit, 'x')) + request(3, "ccc") +
              R"({"id": 4, "cmd": "len", "args": {"text": "dddd"}})");
  piped.close_input();
  std::map<int, Json> by_id;
  for (int i = 0; i < 4; ++i) {
    Json line = piped.next_line();
    by_id[line["id"].get<int>()] = line.contains("ok") ? line["ok"] : line["error"];
  }
  EXPECT_EQ(by_id[1], 1);
  EXPECT_EQ(by_id[2], std::string("invalid request: ") + kRequestTooLargeText);
  EXPECT_EQ(by_id[3], 3);
  EXPECT_EQ(by_id[4], 4);
  piped.join();
  EXPECT_EQ(piped.exit_code(), 0);
}

// The host's exit while its input stays open: the reader stops with it, and
// destroying the host neither hangs nor leaves the reader behind.
TEST(HeadlessInput, ExitWithInputStillOpenStopsTheReader) {
  PipedHost piped(1024);
  piped.write(request(1, "x"));
  EXPECT_EQ(piped.next_line()["ok"], 1);
  piped.host().request_exit(3);
  piped.join();
  EXPECT_EQ(piped.exit_code(), 3);
}

// A command still running when the host goes away (an exit asked for while
// it works) may answer later, from its own thread: the answer is dropped and
// touches nothing of the host or its session (AddressSanitizer reports a
// touch as a use after free).
TEST(HeadlessInput, AnAnswerThatComesAfterTheHostIsGoneIsDropped) {
  std::promise<Reply> running;
  Reply late;
  {
    PipedHost piped(1024, [&](const Request&, const Reply& reply) { running.set_value(reply); });
    piped.write(request(1, "x"));
    late = running.get_future().get();
    piped.host().request_exit(0);
    piped.join();
    EXPECT_EQ(piped.exit_code(), 0);
  }
  std::thread([&] { late(Json("done")); }).join();
}

// Answers the requests it is given one at a time, each after `pause`: a
// queue of slow requests.
class SlowWorker {
 public:
  explicit SlowWorker(std::chrono::milliseconds pause) : pause_(pause), thread_([this] { run(); }) {}
  ~SlowWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  void add(Reply reply) {
    {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
    }
    changed_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !replies_.empty(); });
      if (replies_.empty()) return;
      Reply reply = std::move(replies_.front());
      replies_.pop_front();
      lock.unlock();
      std::this_thread::sleep_for(pause_);  // the request's own work
      reply(Json("done"));
      lock.lock();
    }
  }

  std::chrono::milliseconds pause_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Reply> replies_;
  bool stopping_ = false;
  std::thread thread_;
};

// At the end of input every request read is answered, however long its queue
// takes (here three times the grace); only a request that is hung (nothing
// at all answered for the grace) is given up: answered with an error under
// its id, and the exit status says so.
TEST(HeadlessInput, AtTheEndOfInputQueuedRequestsAreAnsweredAndOnlyHungOnesGivenUp) {
  constexpr int kQueued = 30;
  constexpr auto kGrace = std::chrono::milliseconds(1000);
  for (const bool one_hangs : {false, true}) {
    SCOPED_TRACE(one_hangs ? "with a hung request" : "all slow");
    std::vector<Reply> hung;  // never called; kept until the host is gone
    {
      SlowWorker worker(kGrace * 3 / kQueued);
      PipedHost piped(
          1024,
          [&](const Request& request, const Reply& reply) {
            if (request.cmd == "hang") return hung.push_back(reply);
            worker.add(reply);
          },
          kGrace);
      std::string lines;
      if (one_hangs) lines += json::dump_compact(Json{{"id", "stuck"}, {"cmd", "hang"}}) + "\n";
      for (int id = 1; id <= kQueued; ++id) lines += request(id, "x");
      piped.write(lines);
      piped.close_input();

      std::map<Json, Json> answers;
      for (int i = 0; i < kQueued + (one_hangs ? 1 : 0); ++i) {
        Json line = piped.next_line();
        answers[line["id"]] = line.contains("ok") ? line["ok"] : line["error"];
      }
      for (int id = 1; id <= kQueued; ++id) EXPECT_EQ(answers[Json(id)], "done") << id;
      if (one_hangs) {
        EXPECT_EQ(answers[Json("stuck")], kAbandonedRequestText);
      }
      piped.join();
      EXPECT_EQ(piped.exit_code(), one_hangs ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace mirevak::platform
