// The resource manifest's answers as a repair through the running program
// reports them: each kind of answer a storage can give, a storage that
// never answers, and a fetch whose helper process is killed. One fetch
// serves the whole repair.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_process.h"
#include "store/store_test_support.h"
#include "support/process_table.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

// A peer on 127.0.0.1 that reads each request's head and answers it with
// the raw bytes it is given, then closes the connection; with no bytes
// given it never answers.
class RawPeer {
 public:
  RawPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    for (int fd : held_) ::close(fd);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mirevak/version-vorn.json"; }
  void answer_with(std::string bytes) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(bytes);
  }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char chunk[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        head.append(chunk, static_cast<std::size_t>(n));
      }
      ++connections_;
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      if (answer.empty()) {
        held_.push_back(fd);
        continue;
      }
      for (std::string_view rest = answer; !rest.empty();) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string answer_;
  std::vector<int> held_;
};

std::string http_answer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A Codex in one of the fixed search folders counts as installed whatever
// the manifest says: the repair then reports no manifest failure.
bool codex_on_this_system() {
  for (const char* dir : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/opt/local/bin"})
    if (::access((fs::path(dir) / "codex").c_str(), X_OK) == 0) return true;
  return false;
}

// The program's children running the request helper.
std::vector<pid_t> request_helpers(pid_t program) {
  std::vector<pid_t> found;
  for (const auto& child : test::children_of(program)) {
    std::ifstream cmdline("/proc/" + std::to_string(child.pid) + "/cmdline");
    const std::string args{std::istreambuf_iterator<char>(cmdline), {}};
    if (args.find("--http-child") != std::string::npos) found.push_back(child.pid);
  }
  return found;
}

class ManifestAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (codex_on_this_system()) GTEST_SKIP() << "a system Codex is installed whatever the manifest says";
    // The start-up check fetches once before the repairs are looked at.
    peer.answer_with(http_answer("503 Service Unavailable", ""));
  }

  std::string repair_error(HeadlessProcess& process) {
    Reply repaired = process.request("repair_runtime_resources");
    EXPECT_TRUE(repaired.ok) << repaired.error;
    return repaired.value.at("error").is_string() ? repaired.value["error"].get<std::string>() : "(none)";
  }

  void wait_for_startup(HeadlessProcess& process) {
    process.wait_for_event([](const Json& e) {
      return e.at("event") == "startup-resource-status" && e.at("payload").at("completed") == 3;
    });
  }

  store::testing::TempDir home;
  RawPeer peer;
};

TEST_F(ManifestAnswersTest, EachAnswerGivesItsTextAndOneFetchServesTheRepair) {
  struct Case {
    const char* name;
    std::string answer;
    std::string text;  // the repair's error begins with it
  };
  const std::string large(std::size_t{2} << 20, ' ');
  const Case cases[] = {
      {"an error status with a page past the body limit", http_answer("404 Not Found", large),
       "拉取资源清单失败: HTTP 404 Not Found"},
      {"an error status", http_answer("500 Internal Server Error", "{}"),
       "拉取资源清单失败: HTTP 500 Internal Server Error"},
      {"a body cut off after the status",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"tools\":",
       "解析资源清单失败: "},
      {"a body past the limit", http_answer("200 OK", "{\"tools\":{}" + large + "}"), "解析资源清单失败: "},
      {"a field of the wrong type", http_answer("200 OK", R"({"tools":{"codex":{"version_linux_x64":22}}})"),
       "解析资源清单失败: invalid type: integer `22`, expected a string"},
      {"no answer at all, the connection closed", "\r\n", "拉取资源清单失败: "},
  };
  HeadlessProcess process(home.path(), {{"MIREVAK_RESOURCE_MANIFEST_URL", peer.url()}});
  wait_for_startup(process);
  EXPECT_EQ(peer.connections(), 1) << "the start-up's three installs share one fetch";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.answer_with(c.answer);
    const int before = peer.connections();
    const std::string error = repair_error(process);
    EXPECT_TRUE(error.starts_with(c.text)) << error.substr(0, 300);
    EXPECT_LT(error.size(), 2000u);
    EXPECT_EQ(peer.connections() - before, 1);
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// A storage that takes the connection and never answers holds the repair
// up for one fetch, not one per runtime; a helper killed meanwhile is
// reported in the manifest's own words.
TEST_F(ManifestAnswersTest, AKilledFetchOfAHungStorageEndsTheRepairOnceWithItsCause) {
  HeadlessProcess process(home.path(), {{"MIREVAK_RESOURCE_MANIFEST_URL", peer.url()}});
  wait_for_startup(process);
  peer.answer_with("");
  const int before = peer.connections();
  process.send("repair", "repair_runtime_resources", Json::object());
  std::vector<pid_t> helpers;
  for (int i = 0; i < 500 && (helpers.empty() || peer.connections() == before); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    helpers = request_helpers(process.pid());
  }
  ASSERT_EQ(helpers.size(), 1u);
  ::kill(helpers[0], SIGKILL);
  Reply repaired = process.answer("repair");
  ASSERT_TRUE(repaired.ok) << repaired.error;
  EXPECT_EQ(repaired.value["error"], "拉取资源清单失败: 请求子进程被信号 9 (SIGKILL) 结束");
  EXPECT_EQ(peer.connections() - before, 1);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
