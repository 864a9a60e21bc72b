#pragma once
// The Codex child's standard input and output as a line channel: one JSON
// message per line, written compactly and read one line at a time. A read
// can be cancelled mid-line; bytes already read stay for the next read.
//
// A line may be at most kMaxLineBytes long (32 MiB, far above the largest
// message the agent sends, images included). A longer one ends the read
// with kLineTooLongText and a short prefix of the line: the child is not
// speaking the protocol, and its output is not held in memory to find out.
// Each byte is looked at once, however the line arrives.

#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "agent/agent_refusals.h"
#include "agent/agent_types.h"
#include "base/error.h"

namespace mirevak::agent {

inline constexpr std::size_t kMaxLineBytes = std::size_t{32} * 1024 * 1024;

class CodexChannel {
 public:
  // Takes ownership of both descriptors (-1: that stream is missing).
  CodexChannel(asio::any_io_executor executor, int stdin_fd, int stdout_fd);
  CodexChannel(const CodexChannel&) = delete;
  CodexChannel& operator=(const CodexChannel&) = delete;
  ~CodexChannel();

  bool has_stdin() const;
  bool has_stdout() const;

  // Compact JSON and one line feed. Fails with "写入 Codex app-server stdin 失败: {}".
  asio::awaitable<Status> write_line(const Json& message);
  // The next line without its line feed. Fails with kCancelledText (the
  // signal is true before or during the read), kStdoutClosedText (end of
  // output), kLineTooLongText followed by the line's first characters, or
  // "读取 Codex app-server stdout 失败: {}".
  asio::awaitable<Result<std::string>> read_line(CancelReceiver& cancel);

  // The agent sees the end of its input.
  void close_stdin();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirevak::agent
