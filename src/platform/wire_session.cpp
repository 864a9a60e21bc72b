#include "platform/wire_session.h"

#include <unistd.h>

#include <cerrno>

#include "platform/page_messages.h"

namespace mirevak::platform {

WireSession::WireSession(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), unanswered_(std::make_shared<std::atomic<int>>(0)) {}

WireSession::~WireSession() {
  if (reader_.joinable()) reader_.detach();
}

void WireSession::start(Hooks hooks) {
  hooks_ = std::move(hooks);
  reader_ = std::thread([this] { read_input(); });
}

void WireSession::stop_reading() {
  if (!reader_.joinable()) return;
  if (input_ended_)
    reader_.join();
  else
    reader_.detach();
}

void WireSession::read_input() {
  std::string buffer;
  char chunk[65536];
  while (true) {
    ssize_t n = ::read(input_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      hooks_.post_to_main([this, line = buffer.substr(start, nl - start)] { handle_line(line); });
    }
    buffer.erase(0, start);
  }
  if (!buffer.empty()) hooks_.post_to_main([this, line = std::move(buffer)] { handle_line(line); });
  hooks_.post_to_main([this] {
    input_ended_ = true;
    finish_if_drained();
  });
}

void WireSession::write_line(const std::string& line) {
  std::lock_guard lock(output_mutex_);
  std::string out = line + "\n";
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(output_fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away; nothing more can be said
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void WireSession::handle_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto request = read_wire_request(line);
  if (!request) return write_line(refusal_message(request.error()));
  if (!hooks_.request) return write_line(refusal_message({request->id, "no handler"}));

  unanswered_->fetch_add(1);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Reply reply = [this, id = request->id, answered, counter = unanswered_](Result<Json> result) {
    if (answered->exchange(true)) return;  // a second answer is a bug; never write it
    write_line(answer_message(id, std::move(result)));
    if (counter->fetch_sub(1) == 1) hooks_.post_to_main([this] { finish_if_drained(); });
  };
  hooks_.request(std::move(request->request), std::move(reply));
}

void WireSession::finish_if_drained() {
  if (input_ended_ && unanswered_->load() == 0 && hooks_.drained) hooks_.drained();
}

}  // namespace mirevak::platform
