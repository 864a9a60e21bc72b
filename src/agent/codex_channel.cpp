/*
 * Frames JSON messages as lines over the child's two pipes. write_line sends one message, while
 * read_line hands out a buffered line or reads chunks until a line feed turns up. Unread bytes and
 * scan positions live in Impl between calls, so reading can go on after a cancelled read. The
 * single write buffer and the single read state allow one write and one read at a time.
 */
#include "agent/codex_channel.h"
#include "base/cause.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "base/text.h"

namespace mirevak::agent {

using namespace asio::experimental::awaitable_operators;

namespace {

// Large enough for one read to take many small notifications at once.
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

}  // namespace

struct CodexChannel::Impl {
  Impl(const asio::any_io_executor& executor, int stdin_fd, int stdout_fd) : in(executor), out(executor) {
    if (stdin_fd >= 0) in.assign(stdin_fd);
    if (stdout_fd >= 0) out.assign(stdout_fd);
  }

  asio::posix::stream_descriptor in;
  asio::posix::stream_descriptor out;
  // Bytes read; those from `start` on are not handed out yet, and those up
  // to `scanned` hold no line feed.
  std::string buffer;
  std::size_t start = 0;
  // Can lie behind `start` once lines were handed out, so the search begins at the larger of the
  // two. Handing out two lines of "ab\ncd\nef" leaves `start` at 6 and this at 0; the next call
  // shortens the buffer to "ef" and sets them to 0 and 2.
  std::size_t scanned = 0;
  std::array<char, kReadChunk> chunk{};
  std::string write_buffer;
  bool watch_cancel = true;
};

CodexChannel::CodexChannel(asio::any_io_executor executor, int stdin_fd, int stdout_fd)
    : impl_(std::make_unique<Impl>(std::move(executor), stdin_fd, stdout_fd)) {}

CodexChannel::~CodexChannel() = default;

bool CodexChannel::has_stdin() const { return impl_->in.is_open(); }
bool CodexChannel::has_stdout() const { return impl_->out.is_open(); }

asio::awaitable<Status> CodexChannel::write_line(const Json& message) {
  std::string& bytes = impl_->write_buffer;
  bytes = json::dump_compact(message);
  bytes.push_back('\n');
  if (!impl_->in.is_open()) co_return fail(AppError::message(std::string(kStdinClosedText)));
  std::error_code ec;
  co_await asio::async_write(impl_->in, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(AppError::message(base::with_cause(kStdinWriteFailedText, ec.message())));
  co_return Status{};
}

asio::awaitable<Result<std::string>> CodexChannel::read_line(CancelReceiver& cancel) {
  auto& self = *impl_;
  // Comes before the buffer lookup, so a cancelled read returns no line even when whole ones are
  // waiting.
  if (self.watch_cancel && cancel.current()) co_return fail(AppError::refused(kCancelledText));
  for (;;) {
    // A whole line may already be buffered from an earlier read.
    if (auto lf = self.buffer.find('\n', std::max(self.start, self.scanned)); lf != std::string::npos) {
      std::string line = self.buffer.substr(self.start, lf - self.start);
      self.start = lf + 1;
      co_return line;
    }
    // Handed-out lines leave the buffer once per read, not once per line.
    self.buffer.erase(0, self.start);
    self.start = 0;
    self.scanned = self.buffer.size();
    if (self.buffer.size() > kMaxLineBytes) {
      std::string text = base::with_cause(kLineTooLongText, base::peer_excerpt(self.buffer));
      // Swapping with an empty string releases the memory, which clear() need not do.
      std::string().swap(self.buffer);
      self.scanned = 0;
      co_return fail(AppError::message(std::move(text)));
    }
    std::error_code ec;
    std::size_t n = 0;
    // Appends inside the awaited part, so bytes that arrive just as the cancel signal changes
    // still reach the buffer.
    auto read_more = [&self, &ec, &n]() -> asio::awaitable<void> {
      n = co_await self.out.async_read_some(asio::buffer(self.chunk), asio::redirect_error(asio::use_awaitable, ec));
      self.buffer.append(self.chunk.data(), n);
    };
    if (!self.watch_cancel) {
      co_await read_more();
    } else {
      auto outcome = co_await (read_more() || cancel.changed());
      if (outcome.index() == 1) {
        auto value = std::get<1>(outcome);
        if (!value) {
          self.watch_cancel = false;  // the sender is gone: nobody can cancel any more
        } else if (*value) {
          co_return fail(AppError::refused(kCancelledText));
        }
        // Here `ec` and `n` may come from the aborted read, so the checks below are skipped and
        // the loop starts over.
        continue;
      }
    }
    // An unfinished last line stays in the buffer and is not returned.
    if (ec == asio::error::eof || (!ec && n == 0)) {
      co_return fail(AppError::refused(kStdoutClosedText));
    }
    if (ec) co_return fail(AppError::message(base::with_cause(kStdoutReadFailedText, ec.message())));
  }
}

// Later calls of write_line fail with kStdinClosedText; reading goes on unaffected.
void CodexChannel::close_stdin() {
  std::error_code ignored;
  impl_->in.close(ignored);
}

}  // namespace mirevak::agent
