// The loopback route media elements play from: only admitted files, each
// under its own token, in byte ranges; nothing else is reachable through it.

#include "platform/gtk/media_route.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;
using asio::ip::tcp;

// A default Answer, with status 0, means no complete response head came back, so it matches none
// of the statuses the tests expect.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// One request as written, on a connection of its own; the whole answer.
Answer exchange(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), port});
  asio::write(socket, asio::buffer(request));
  std::string out;
  asio::error_code ec;
  // Reads until the server closes the connection, so the last request sent must carry "Connection:
  // close". That end arrives as an error code, which is dropped on purpose; the overload without
  // one would throw.
  asio::read(socket, asio::dynamic_buffer(out), ec);
  const auto end = out.find("\r\n\r\n");
  // "HTTP/1.1 200" is 12 characters, with the status at offsets 9 to 11. The head stops before the
  // blank line and so lacks its last header's CRLF: a search that includes "\r\n" matches only a
  // header that another one follows.
  if (out.size() < 12 || end == std::string::npos) return {};
  return {std::stoi(out.substr(9, 3)), out.substr(0, end), out.substr(end + 4)};
}

// The extra text must be whole header lines, each ending in CRLF, because "Connection: close"
// follows it directly.
std::string request(const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class MediaRouteTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mv-media-route-XXXXXX";
    // mkdtemp fills in the pattern in place, hence the writable array. The canonical path keeps
    // links in the folder's own path out of the prefix comparison below.
    dir_ = fs::canonical(::mkdtemp(pattern));
    fs::create_directories(dir_ / "allowed");
    write_file(dir_ / "allowed" / "clip.webm", clip_);
    write_file(dir_ / "allowed" / "other.webm", "other");
    write_file(dir_ / "secret.txt", "secret");
    // A prefix test: rfind from position 0 matches only at the start. The trailing slash rules out
    // the folder itself and siblings whose names merely begin with "allowed". The flag is read on
    // each call, so a test can withdraw the scope after a token is issued.
    auto started = MediaRoute::start([this](const std::string& path) {
      return admitting_ && path.rfind((dir_ / "allowed").string() + "/", 0) == 0;
    });
    ASSERT_TRUE(started.has_value());
    route_ = std::move(*started);
  }
  void TearDown() override {
    // The route goes first, since its callback reads this fixture's members.
    route_.reset();
    fs::remove_all(dir_);
  }
  // Gives the path part of the file's address, ready for a request line. Without an address it
  // records a failure and returns "/", so the test runs on.
  std::string target_of(const fs::path& path) {
    auto url = route_->url_for(path.string());
    EXPECT_TRUE(url.has_value()) << path;
    const std::string prefix = "http://127.0.0.1:" + std::to_string(route_->port());
    return url ? url->substr(prefix.size()) : "/";
  }

  fs::path dir_;
  const std::string clip_ = "0123456789abcdef";
  // Atomic because the test thread blocks in exchange() while the route answers elsewhere and may
  // ask the predicate.
  std::atomic<bool> admitting_{true};
  std::unique_ptr<MediaRoute> route_;
};

TEST_F(MediaRouteTest, AddressesAreRandomTokensOnTheLoopbackOneForEachFile) {
  auto url = route_->url_for((dir_ / "allowed" / "clip.webm").string());
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(std::regex_match(*url, std::regex(R"(http://127\.0\.0\.1:\d+/[0-9a-f]{32})"))) << *url;
  // Another spelling of the same file yields the same address.
  EXPECT_EQ(route_->url_for((dir_ / "allowed" / ".." / "allowed" / "clip.webm").string()), url);
  EXPECT_NE(route_->url_for((dir_ / "allowed" / "other.webm").string()), url);
  // Files outside the scope and missing files get no address at all.
  EXPECT_EQ(route_->url_for((dir_ / "secret.txt").string()), std::nullopt);
  // The predicate looks only at the prefix and would admit this name; it is refused because no
  // file is there.
  EXPECT_EQ(route_->url_for((dir_ / "allowed" / "gone.webm").string()), std::nullopt);
  EXPECT_EQ(route_->url_for((dir_ / "allowed").string()), std::nullopt);
}

TEST_F(MediaRouteTest, ServesTheFileWholeAndInByteRanges) {
  const std::string target = target_of(dir_ / "allowed" / "clip.webm");
  struct Case {
    std::string extra;
    std::string method;
    int status;
    std::string content_range;  // empty: no such header
    std::string body;
  };
  // The clip has 16 bytes, offsets 0 to 15. "-3" means the last three, from 16 - 3 = 13; an end of
  // 99 is cut to 15; a start of 16 is already past the end, hence 416.
  const Case cases[] = {
      {"", "GET", 200, "", clip_},
      {"Range: bytes=2-5\r\n", "GET", 206, "bytes 2-5/16", "2345"},
      {"Range: bytes=10-\r\n", "GET", 206, "bytes 10-15/16", "abcdef"},
      {"Range: bytes=-3\r\n", "GET", 206, "bytes 13-15/16", "def"},
      {"Range: bytes=14-99\r\n", "GET", 206, "bytes 14-15/16", "ef"},
      {"Range: bytes=16-\r\n", "GET", 416, "bytes */16", ""},
      {"", "HEAD", 200, "", ""},
      {"", "POST", 405, "", ""},
  };
  for (const auto& c : cases) {
    const Answer answer = exchange(route_->port(), request(target, c.extra, c.method));
    SCOPED_TRACE(c.method + " " + c.extra);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    if (c.content_range.empty()) {
      EXPECT_EQ(answer.head.find("Content-Range"), std::string::npos);
    } else {
      EXPECT_NE(answer.head.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << answer.head;
    }
    if (c.status < 300) {
      EXPECT_NE(answer.head.find("Content-Type: video/webm\r\n"), std::string::npos) << answer.head;
      EXPECT_NE(answer.head.find("Accept-Ranges: bytes\r\n"), std::string::npos);
      // Frames drawn from the video (poster stills) need the page let in.
      EXPECT_NE(answer.head.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos) << answer.head;
    }
  }
  // HEAD sends no body but still reports the full size.
  EXPECT_NE(exchange(route_->port(), request(target, "", "HEAD")).head.find("Content-Length: 16\r\n"),
            std::string::npos);
}

TEST_F(MediaRouteTest, NothingButATokenReachesAFile) {
  const std::string target = target_of(dir_ / "allowed" / "clip.webm");
  const std::string secret = (dir_ / "secret.txt").string();
  // Covers a well-formed token that was never issued, the real one lengthened or cut by a
  // character, and plain or climbing paths.
  for (const std::string& other : {
           std::string("/"),
           std::string("/0123456789abcdef0123456789abcdef"),
           target + "/../../secret.txt",
           target + "x",
           "/.." + secret,
           "/%2e%2e" + secret,
           secret,
           "/" + (dir_ / "allowed" / "clip.webm").string(),
           target.substr(0, target.size() - 1),
       }) {
    const Answer answer = exchange(route_->port(), request(other));
    EXPECT_EQ(answer.status, 404) << other;
    EXPECT_EQ(answer.body, "") << other;
  }
  EXPECT_EQ(exchange(route_->port(), "BROKEN\r\n\r\n").status, 400);
}

TEST_F(MediaRouteTest, ATokenNeverFollowsItsNameElsewhereNorOutlivesTheScope) {
  const fs::path clip = dir_ / "allowed" / "clip.webm";
  const std::string target = target_of(clip);
  // The name now leads to another admitted file, then to a file outside.
  fs::remove(clip);
  fs::create_symlink(dir_ / "allowed" / "other.webm", clip);
  // The link's target is itself admitted, so the scope alone would not refuse this.
  EXPECT_EQ(exchange(route_->port(), request(target)).status, 404);
  fs::remove(clip);
  fs::create_symlink(dir_ / "secret.txt", clip);
  EXPECT_EQ(exchange(route_->port(), request(target)).status, 404);
  fs::remove(clip);
  write_file(clip, clip_);
  // The clip is a newly written file here, so the token holds to the path and not to the one file
  // first seen there.
  EXPECT_EQ(exchange(route_->port(), request(target)).status, 200);
  admitting_ = false;
  // The file is unchanged; only the predicate's answer differs, so admission is asked again when
  // serving.
  EXPECT_EQ(exchange(route_->port(), request(target)).status, 404);
}

TEST_F(MediaRouteTest, OneConnectionCarriesSeveralRequests) {
  const std::string target = target_of(dir_ / "allowed" / "clip.webm");
  // Without "Connection: close", HTTP/1.1 keeps the connection open for the next request.
  const std::string keep = "GET " + target + " HTTP/1.1\r\nRange: bytes=0-1\r\n\r\n";
  // Both requests go out in one write. exchange() splits at the first blank line, so the status is
  // the first answer's, while the body holds "01" followed by the whole second response, ending in
  // "23".
  const Answer answer = exchange(route_->port(), keep + request(target, "Range: bytes=2-3\r\n"));
  EXPECT_EQ(answer.status, 206);
  EXPECT_NE(answer.body.find("01"), std::string::npos);
  EXPECT_EQ(answer.body.substr(answer.body.size() - 2), "23");
}

}  // namespace
}  // namespace mirevak::platform
