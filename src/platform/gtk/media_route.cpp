/*
 * Hands out files over a small HTTP server whose coroutines all run on one thread. url_for, on its
 * caller's thread, admits a file and records a token for it. accept_all starts a serve for each
 * connection, which reads one request head after another, has parse_head take it apart and has
 * answer look the token up, open the file and send it in chunks. The two sides share the token
 * maps, under the mutex in State. The accept loop must be queued before the thread starts, and the
 * thread joined before State goes.
 */
#include "platform/gtk/media_route.h"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "base/ascii.h"
#include "base/ids.h"
#include "base/thread_start.h"
#include "base/unique_fd.h"
#include "platform/gtk/asset_file.h"
#include "platform/gtk/asset_request.h"

namespace mirevak::platform {

namespace {

using asio::ip::tcp;

// Bounds the buffer serve reads into: a head that has not ended by 16 KiB makes the read fail, and
// the connection closes without a reply.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTokenBytes = 16;

struct RequestHead {
  std::string method;
  std::string target;
  std::optional<std::string> range;
  bool keep_alive = true;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// For "GET /ab12?x HTTP/1.1" the first space is at 3 and the last at 11, so the target is the 7
// characters from 4, "/ab12?x". A line with fewer than two spaces gives none. The strings are
// copies, because serve erases the text they came from while the head is still in use.
std::optional<RequestHead> parse_head(std::string_view text) {
  RequestHead head;
  auto line_end = text.find("\r\n");
  const std::string_view line = text.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = line.rfind(' ');
  if (first == std::string_view::npos || second == first) return std::nullopt;
  head.method = std::string(line.substr(0, first));
  head.target = std::string(line.substr(first + 1, second - first - 1));
  // Only the default for the old version: a Connection field read below replaces it, so HTTP/1.0
  // with "keep-alive" stays open.
  if (line.substr(second + 1) == "HTTP/1.0") head.keep_alive = false;
  while (line_end != std::string_view::npos) {
    const auto start = line_end + 2;
    line_end = text.find("\r\n", start);
    const std::string_view field = text.substr(start, line_end - start);
    const auto colon = field.find(':');
    // Also passes over the empty lines that end the head; the loop stops once no further line
    // break is found.
    if (colon == std::string_view::npos) continue;
    const std::string name = base::ascii_lowercase(trimmed(field.substr(0, colon)));
    const std::string_view value = trimmed(field.substr(colon + 1));
    if (name == "range") head.range = std::string(value);
    if (name == "connection") head.keep_alive = base::ascii_lowercase(value) != "close";
  }
  return head;
}

std::string status_line(int status) {
  switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 206: return "HTTP/1.1 206 Partial Content\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 405: return "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n";
    case 416: return "HTTP/1.1 416 Range Not Satisfiable\r\n";
    default: return "HTTP/1.1 404 Not Found\r\n";
  }
}

}  // namespace

struct MediaRoute::State {
  AssetScope scope;
  // Declared before the acceptor, which is built on it and so must be destroyed first. The 1 tells
  // asio that a single thread runs it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::mutex mutex;
  // The two maps mirror each other. url_for fills both under one lock, and entries are not
  // removed, so an address once given keeps its meaning as long as the route lives.
  std::map<std::string, std::string> path_by_token;
  std::map<std::string, std::string> token_by_path;

  // Returns a copy, so that the server thread holds nothing inside the map once the lock is
  // released.
  std::optional<std::string> path_of(const std::string& token) {
    std::lock_guard lock(mutex);
    auto found = path_by_token.find(token);
    if (found == path_by_token.end()) return std::nullopt;
    return found->second;
  }

  // Sends one reply and tells serve whether the connection may carry another request. False also
  // follows a failed write or a body cut short: the client can then no longer tell where the next
  // reply would begin.
  asio::awaitable<bool> answer(tcp::socket& socket, const RequestHead& head) {
    const bool head_only = head.method == "HEAD";
    std::string reply;
    std::optional<OpenedAsset> file;
    ByteSpan span;
    int status = 404;
    // In "/ab12?x" the '?' is at 5, so 4 characters from 1 give "ab12"; with no query the count is
    // huge and substr stops at the end. serve has already made sure that the target starts with
    // '/'.
    if (head.method != "GET" && !head_only) {
      status = 405;
    } else if (auto path = path_of(head.target.substr(1, head.target.find('?') - 1))) {
      auto opened = open_asset(*path, scope);
      // A token names one file: whatever its name now points at must be that file.
      if (auto* asset = std::get_if<OpenedAsset>(&opened)) {
        // On a mismatch nothing later would close the descriptor, as file stays empty, and the
        // status remains 404.
        if (asset->canonical_path == *path)
          file = std::move(*asset);
        else
          ::close(asset->fd);
      }
    }
    // Owns the descriptor from here on, through every co_await and early return below.
    base::UniqueFd fd(file ? file->fd : -1);
    // Kept for 404 and 405: the explicit zero length lets the client reuse the connection at once.
    std::string headers = "Content-Length: 0\r\n";
    if (file) {
      span = byte_span_for(head.range ? std::optional<std::string_view>(*head.range) : std::nullopt, file->size,
                           file->size);
      status = span.kind == ByteSpan::Kind::Whole ? 200 : span.kind == ByteSpan::Kind::Part ? 206 : 416;
      // The page draws frames of these videos (poster stills): a reader of
      // another origin must be let in, as the asset scheme does. The token
      // alone grants the file.
      headers = "Accept-Ranges: bytes\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: " +
                mime_type_for(file->canonical_path) + "\r\n";
      if (span.kind == ByteSpan::Kind::Unsatisfiable) {
        headers += "Content-Range: " + content_range(span, file->size) + "\r\nContent-Length: 0\r\n";
      } else {
        if (span.kind == ByteSpan::Kind::Part) headers += "Content-Range: " + content_range(span, file->size) + "\r\n";
        // HEAD gets this same length, though the body is left out further down.
        headers += "Content-Length: " + std::to_string(span.length) + "\r\n";
      }
    }
    reply = status_line(status) + headers + "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n" +
            (head.keep_alive ? "" : "Connection: close\r\n") + "\r\n";
    asio::error_code error;
    co_await asio::async_write(socket, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return false;
    if (!file || head_only || span.kind == ByteSpan::Kind::Unsatisfiable) co_return head.keep_alive;

    std::string chunk(kChunk, '\0');
    std::uint64_t offset = span.start;
    const std::uint64_t end = span.start + span.length;
    while (offset < end) {
      // A span of 150000 bytes goes out as 65536, 65536 and 18928. A short read is fine, since
      // offset moves by what was read, and pread takes its position from offset alone.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - offset));
      const ssize_t n = ::pread(fd.get(), chunk.data(), want, static_cast<off_t>(offset));
      if (n <= 0) co_return false;  // the file shrank: the promised length cannot be kept
      co_await asio::async_write(socket, asio::buffer(chunk.data(), std::size_t(n)),
                                 asio::redirect_error(asio::use_awaitable, error));
      if (error) co_return false;
      offset += static_cast<std::uint64_t>(n);
    }
    co_return head.keep_alive;
  }

  // Owns the socket, so each co_return closes the connection.
  asio::awaitable<void> serve(tcp::socket socket) {
    std::string buffer;
    for (;;) {
      asio::error_code error;
      const std::size_t length =
          co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxRequestHead), "\r\n\r\n",
                                          asio::redirect_error(asio::use_awaitable, error));
      if (error) co_return;
      auto head = parse_head(std::string_view(buffer).substr(0, length));
      // The read may have taken in bytes past the blank line. Only the parsed head is removed, and
      // the rest starts the next request.
      buffer.erase(0, length);
      if (!head || head->target.empty() || head->target.front() != '/') {
        const std::string_view bad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(bad), asio::redirect_error(asio::use_awaitable, error));
        co_return;
      }
      if (!co_await answer(socket, *head)) co_return;
    }
  }

  // An aborted accept ends the loop; after another error it goes on accepting, so one failed
  // connection does not stop the server.
  asio::awaitable<void> accept_all() {
    for (;;) {
      asio::error_code error;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
      if (error == asio::error::operation_aborted) co_return;
      if (!error) asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

Result<std::unique_ptr<MediaRoute>> MediaRoute::start(AssetScope scope) {
  auto state = std::make_unique<State>();
  state->scope = std::move(scope);
  asio::error_code ec;
  // Port 0 lets the system pick a free one, which port() reads back from the bound socket.
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  state->acceptor.open(loopback.protocol(), ec);
  if (!ec) state->acceptor.bind(loopback, ec);
  if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(AppError::message("cannot listen for media on the loopback: " + ec.message()));
  // Queued before the thread starts, because io.run() returns at once when it has no work.
  asio::co_spawn(state->io, state->accept_all(), asio::detached);
  // The State stays at this address while its unique_ptr moves into the MediaRoute, so the thread
  // can keep a plain pointer.
  State* running = state.get();
  state->thread = std::thread([running] {
    base::run_thread_start_steps();
    running->io.run();
  });
  return std::unique_ptr<MediaRoute>(new MediaRoute(std::move(state)));
}

MediaRoute::MediaRoute(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The join has to come before the members go: the thread uses State until run() returns, and
// destroying a joinable std::thread ends the program.
MediaRoute::~MediaRoute() {
  state_->io.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t MediaRoute::port() const { return state_->acceptor.local_endpoint().port(); }

// Opens the file only to have the scope judge it and to learn its canonical path, which is the
// key: two names of one file get the same address.
std::optional<std::string> MediaRoute::url_for(const std::string& path) {
  auto opened = open_asset(path, state_->scope);
  auto* asset = std::get_if<OpenedAsset>(&opened);
  if (!asset) return std::nullopt;
  ::close(asset->fd);
  std::lock_guard lock(state_->mutex);
  // A path not seen before gets an empty entry here, which is filled under the same lock.
  auto& token = state_->token_by_path[asset->canonical_path];
  if (token.empty()) {
    token = base::random_hex(kTokenBytes);
    state_->path_by_token[token] = asset->canonical_path;
  }
  return "http://127.0.0.1:" + std::to_string(port()) + "/" + token;
}

}  // namespace mirevak::platform
