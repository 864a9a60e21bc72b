#include "platform/wire_session.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "base/page_json.h"
#include "base/thread_start.h"
#include "platform/page_messages.h"

namespace mirevak::platform {

namespace {
// Answers and batches of request lines above this size leave their memory
// to the allocator, which keeps it; it is handed back to the system after
// them.
constexpr std::size_t kTrimAfterAnswerBytes = std::size_t{4} << 20;

// Past this much, the text being read takes its room for the whole limit at
// once.
constexpr std::size_t kRoomForTheLimitFrom = std::size_t{1} << 20;

// Makes room for `wanted` bytes in the text being read, never for more than
// `most` (the batch with its line at the limit). A small batch doubles its
// room, so it grows a few times, not line by line. A large one takes `most`
// at once: every growth holds the old room and the new one while the bytes
// move, and a room just short of the limit growing to it would hold nearly
// twice the limit, however the line's bytes arrive. Room that is not
// written to is only reserved: the system gives it pages as the line fills
// it. A fresh string takes the exact capacity it is asked for.
void grow(std::string& text, std::size_t wanted, std::size_t most) {
  if (wanted <= text.capacity()) return;
  const std::size_t room = wanted > kRoomForTheLimitFrom ? most : std::max(wanted, 2 * text.capacity());
  std::string grown;
  grown.reserve(std::min(room, std::max(wanted, most)));
  grown.append(text);
  text.swap(grown);
}

std::int64_t steady_nanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

WireSession::WireSession(int input_fd, int output_fd, std::size_t max_request_bytes,
                         std::chrono::milliseconds end_of_input_grace)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      max_request_bytes_(max_request_bytes),
      end_of_input_grace_(end_of_input_grace),
      unanswered_(std::make_shared<std::atomic<int>>(0)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  writer_ = std::thread([this] {
    base::run_thread_start_steps();
    write_queued();
  });
}

WireSession::~WireSession() {
  close();
  stop_writer();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void WireSession::start(Hooks hooks) {
  hooks_ = std::move(hooks);
  reader_ = std::thread([this] {
    base::run_thread_start_steps();
    read_input();
  });
}

void WireSession::stop_reading() {
  if (!reader_.joinable()) return;
  const char byte = 'q';
  if (::write(wake_[1], &byte, 1) < 0) {
    // The pipe is non-blocking and never full of 'q': nothing to add.
  }
  reader_.join();
}

void WireSession::close() {
  stop_reading();
  std::unique_lock lock(reply_gate_->mutex);
  reply_gate_->closed = true;
}

// Waits for input (when `watch_input`) or the wake pipe, at most `limit`
// (none: no limit). A 'q' on the pipe stops the reader; an 's' (an exit
// signal) asks for the exit and waiting goes on.
WireSession::Wake WireSession::wait_for(bool watch_input, std::optional<std::chrono::milliseconds> limit) {
  if (watch_input && input_fd_ < 0) return Wake::Input;  // read() reports it
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
  for (;;) {
    int timeout_ms = -1;
    if (limit) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Wake::TimeLimit;
      timeout_ms = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {input_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, watch_input ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return watch_input ? Wake::Input : Wake::Stop;  // let read() report the trouble
    if (fds[0].revents & POLLIN) {
      char bytes[16];
      const ssize_t n = ::read(wake_[0], bytes, sizeof bytes);
      bool stop = false;
      bool released = false;
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 'q') stop = true;
        if (bytes[i] == 'r') released = true;
        if (bytes[i] == 's' && hooks_.exit_asked) hooks_.exit_asked();
      }
      if (stop) return Wake::Stop;
      if (released && !watch_input) return Wake::Released;
    }
    if (watch_input && fds[1].revents) return Wake::Input;
  }
}

void WireSession::read_input() {
  // Each byte read is looked at once, so reading stays linear however long
  // a line grows. The whole lines of one read go to the main thread as one
  // batch (one hand-over and one allocation for many small requests); the
  // batch text also holds the line still being read, after the whole ones.
  // A line beyond the limit is not kept: its first bytes (for the id) are,
  // the rest is dropped up to its end, and it is refused.
  std::string text;
  std::vector<std::size_t> ends;  // where each whole line in `text` ends
  std::size_t line_start = 0;     // where the line being read begins in `text`
  std::string oversized_prefix;
  bool oversized = false;
  std::vector<char> chunk(1 << 16);
  auto deliver = [&] {
    if (ends.empty()) return;
    // The unfinished line moves to the next batch; it is at most one read.
    std::string rest = text.substr(line_start);
    text.resize(line_start);
    const std::size_t waiting = text.size();
    batches_waiting_bytes_.fetch_add(waiting);
    hooks_.post_to_main([this, waiting, lines = std::move(text), line_ends = std::move(ends)]() mutable {
      std::size_t begin = 0;
      for (const std::size_t line_end : line_ends) {
        handle_line(std::string_view(lines).substr(begin, line_end - begin));
        begin = line_end;
      }
      // What reading a large batch took is handed back to the system, not
      // kept by the allocator for good.
      if (lines.capacity() > kTrimAfterAnswerBytes) {
        lines = {};
        ::malloc_trim(0);
      }
      // The reader waits only while a line's worth is waiting: it is woken
      // when that ends.
      const std::size_t before = batches_waiting_bytes_.fetch_sub(waiting);
      if (before >= max_request_bytes_ && before - waiting < max_request_bytes_) {
        const char byte = 'r';
        if (::write(wake_[1], &byte, 1) < 0) {
          // A full pipe wakes the reader all the same.
        }
      }
    });
    text = std::move(rest);
    ends = {};
    line_start = 0;
  };
  auto refuse_oversized = [&] {
    deliver();  // the lines before it are handed over first
    Json id = json::leading_scalar_member(oversized_prefix, "id");
    oversized_prefix = {};
    write_line(refusal_message({std::move(id), kRequestTooLargeText}));
  };
  for (;;) {
    // No more is read while the batches waiting hold a line's worth.
    while (batches_waiting_bytes_.load() >= max_request_bytes_)
      if (wait_for(false, std::nullopt) == Wake::Stop) return;
    const Wake woken = wait_for(true, std::nullopt);
    if (woken == Wake::Stop) return;  // the host is going away
    if (woken != Wake::Input) continue;
    const ssize_t n = ::read(input_fd_, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(n));
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      const std::string_view piece = data.substr(0, nl);
      if (!oversized) {
        if (text.size() - line_start + piece.size() <= max_request_bytes_) {
          grow(text, text.size() + piece.size(), line_start + max_request_bytes_);
          text.append(piece);
        } else {
          oversized_prefix.assign(text, line_start, kOversizedPrefixBytes);
          oversized_prefix.append(piece.substr(0, kOversizedPrefixBytes - oversized_prefix.size()));
          text.resize(line_start);
          text.shrink_to_fit();
          oversized = true;
        }
      }
      if (nl == std::string_view::npos) break;
      data.remove_prefix(nl + 1);
      if (oversized) {
        refuse_oversized();
        oversized = false;
      } else {
        ends.push_back(text.size());
        line_start = text.size();
      }
    }
    deliver();
  }
  if (oversized) {
    refuse_oversized();
  } else if (text.size() > line_start) {
    ends.push_back(text.size());  // a last line without its newline
    line_start = text.size();
  }
  deliver();
  last_answer_at_.store(steady_nanos());
  hooks_.post_to_main([this] {
    input_ended_ = true;
    finish_if_drained();
  });
  await_answers_after_input();
}

// Every request read is answered, however long its queue; a request that
// never ends (an agent child that hangs) does not keep the process alive for
// good: once nothing at all has been answered for the grace period, what is
// left is hung and answered as abandoned.
void WireSession::await_answers_after_input() {
  // Drained, the host exits and stops the reader; until then (the last
  // lines may still be on their way to the main thread) it keeps looking.
  std::chrono::milliseconds limit = end_of_input_grace_;
  for (;;) {
    if (wait_for(false, limit) == Wake::Stop) return;  // the host is going away
    limit = end_of_input_grace_;
    const auto quiet = std::chrono::nanoseconds(steady_nanos() - last_answer_at_.load());
    if (quiet < end_of_input_grace_) {
      limit = std::chrono::ceil<std::chrono::milliseconds>(end_of_input_grace_ - quiet);
      continue;
    }
    std::vector<std::shared_ptr<Awaited>> hung;
    {
      std::lock_guard lock(awaited_mutex_);
      for (const auto& [_, awaited] : awaited_) hung.push_back(awaited);
    }
    if (hung.empty()) continue;
    // The failure is asked for first: the last abandoned answer drains the
    // session, and its normal exit must not come first.
    if (hooks_.gave_up) hooks_.gave_up(hung.size());
    for (const auto& awaited : hung) answer(*awaited, fail(AppError::message(kAbandonedRequestText)));
  }
}

void WireSession::write_line(std::string line) {
  line.push_back('\n');
  bool wake = false;
  {
    std::lock_guard lock(output_mutex_);
    if (output_broken_) return;  // the reader went away; nothing more can be said
    wake = queued_.empty();
    // A large answer is not copied again; otherwise the buffer the writer
    // handed back keeps its room, so a stream of answers does not grow a
    // new one after every write.
    if (wake && line.size() > queued_.capacity())
      queued_ = std::move(line);
    else
      queued_.append(line);
  }
  if (wake) output_queued_.notify_one();
}

void WireSession::flush_output() {
  std::unique_lock lock(output_mutex_);
  output_written_.wait(lock, [this] { return output_broken_ || (queued_.empty() && !writing_); });
}

void WireSession::write_queued() {
  std::string batch;
  std::unique_lock lock(output_mutex_);
  for (;;) {
    output_queued_.wait(lock, [this] { return !queued_.empty() || writer_stopping_; });
    if (queued_.empty()) return;  // stopping, and everything is written
    batch.swap(queued_);
    writing_ = true;
    lock.unlock();
    const char* p = batch.data();
    std::size_t left = batch.size();
    bool broken = false;
    while (left > 0) {
      ssize_t n = ::write(output_fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        broken = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // A large batch leaves its memory to the allocator, which keeps it; it
    // is handed back to the system after it.
    const bool large = batch.capacity() > kTrimAfterAnswerBytes;
    if (large) {
      batch = {};
      ::malloc_trim(0);
    } else {
      batch.clear();
    }
    lock.lock();
    writing_ = false;
    if (broken) {
      output_broken_ = true;
      queued_ = {};
    }
    output_written_.notify_all();
  }
}

void WireSession::stop_writer() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(output_mutex_);
    writer_stopping_ = true;
  }
  output_queued_.notify_one();
  writer_.join();
}

void WireSession::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto read = read_wire_request(line);
  if (!read) return write_line(refusal_message(read.error()));
  if (!hooks_.request) return write_line(refusal_message({std::move(read->id), "no handler"}));

  unanswered_->fetch_add(1);
  auto awaited = std::make_shared<Awaited>();
  awaited->id = std::move(read->id);
  {
    std::lock_guard lock(awaited_mutex_);
    awaited->number = ++next_request_;
    awaited_.emplace(awaited->number, awaited);
  }
  Reply reply = [this, gate = reply_gate_, awaited](Result<Json> result) {
    std::shared_lock open(gate->mutex);
    if (!gate->closed) answer(*awaited, std::move(result));
  };
  hooks_.request(std::move(read->request), std::move(reply));
}

void WireSession::answer(Awaited& awaited, Result<Json> result) {
  // A second answer (a late one after the request was abandoned) is never
  // written.
  if (awaited.answered.exchange(true)) return;
  write_line(answer_message(awaited.id, std::move(result)));
  {
    std::lock_guard lock(awaited_mutex_);
    awaited_.erase(awaited.number);
  }
  last_answer_at_.store(steady_nanos());
  if (unanswered_->fetch_sub(1) == 1) hooks_.post_to_main([this] { finish_if_drained(); });
}

void WireSession::finish_if_drained() {
  if (input_ended_ && unanswered_->load() == 0 && hooks_.drained) hooks_.drained();
}

}  // namespace mirevak::platform
