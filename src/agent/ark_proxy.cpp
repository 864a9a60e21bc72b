/*
 * Writes the proxy script into a fresh temporary folder, runs it with Node and reads the child's
 * standard output until it reports its port. The new proxy is brought up completely before the
 * lock is taken and the old one is stopped, so a failed start leaves the running proxy in place.
 * Once the folder exists, each failure goes through stop, which also copes with a proxy that never
 * got a process because pid and pidfd begin at -1.
 */
#include "agent/ark_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "agent/launch_args.h"
#include "agent/log.h"
#include "base/fs.h"
#include "base/text.h"
#include "platform/child_process.h"

namespace mirevak::agent {

namespace {

// How long a killed proxy is waited for.
constexpr std::chrono::milliseconds kProxyEndLimit{2000};

namespace fs = std::filesystem;
// Has to match the line ark_proxy_script prints once it is listening.
constexpr std::string_view kReadyPrefix = "MIREVAK_VOLC_PROXY_READY:";
constexpr std::chrono::milliseconds kReadyDeadline{2000};

// The port of a ready line, nothing for any other line.
std::optional<int> ready_port(std::string_view line, bool& invalid) {
  line = base::trim_unicode(line);
  // The prefix is 25 characters long, so anything shorter is an ordinary line to be skipped. The
  // bare prefix passes this test and is then marked invalid for its missing port.
  if (line.size() <= 24 || line.substr(0, kReadyPrefix.size()) != kReadyPrefix) return std::nullopt;
  auto rest = line.substr(kReadyPrefix.size());
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  long value = 0;
  // At most five digits keeps the value to 99999, so the sum below cannot overflow; the range
  // check then turns away numbers such as 70000.
  if (rest.empty() || rest.size() > 5) {
    invalid = true;
    return std::nullopt;
  }
  for (char c : rest) {
    if (c < '0' || c > '9') {
      invalid = true;
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  if (value > 65535) {
    invalid = true;
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// Reads lines until a ready line or the deadline; the whole wait is bounded.
std::optional<int> await_ready(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kReadyDeadline;
  std::string buffer;
  for (;;) {
    // Recomputed on each round, so a child that keeps printing other lines cannot stretch the
    // wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0) return std::nullopt;
    char chunk[8192];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // Zero means the child closed its output, for example by exiting before it listened.
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read may bring several lines or part of one; an unfinished line stays in the buffer for
    // the next read.
    for (auto lf = buffer.find('\n'); lf != std::string::npos; lf = buffer.find('\n')) {
      const std::string line = buffer.substr(0, lf);
      buffer.erase(0, lf + 1);
      bool invalid = false;
      if (auto port = ready_port(line, invalid)) return port;
      if (invalid) return std::nullopt;
    }
  }
}

}  // namespace

std::string ark_proxy_target(std::string_view base_url) {
  std::string url = base::ascii_lowercase(base_url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return std::string(url.find(kArkShanghaiHost) != std::string::npos ? kArkShanghaiHost : kArkBeijingHost);
}

ArkProxySlot::~ArkProxySlot() {
  std::lock_guard lock(mutex_);
  if (running_) stop(*running_);
}

void ArkProxySlot::stop(Running& proxy) {
  if (proxy.pid > 0) {
    platform::kill_process_group(proxy.pid);
    // A killed proxy leaves at once unless the kernel holds it; then it is
    // given up on (reaped by the sweep once it ends).
    platform::wait_child(proxy.pid, proxy.pidfd, kProxyEndLimit);
  }
  if (proxy.pidfd >= 0) ::close(proxy.pidfd);
  proxy.pidfd = -1;
  (void)base::remove_tree(proxy.dir);
}

std::optional<std::string> ArkProxySlot::start(const records::CodexSelectedModelConfig& config,
                                               const std::optional<fs::path>& node_dir) {
  const std::string target = ark_proxy_target(base::trim_unicode(config.baseUrl));
  // The bare name is looked up on the search path, unless node_dir holds a node of its own.
  fs::path node = "node";
  std::error_code ec;
  if (node_dir && fs::exists(*node_dir / "node", ec)) node = *node_dir / "node";

  // A private folder (mode 0700): nobody else can plant or replace the script.
  std::string pattern = (fs::temp_directory_path(ec) / "mirevak-volc-proxy-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  Running proxy{-1, -1, fs::path(pattern)};
  const fs::path script = proxy.dir / "proxy.js";
  base::AtomicWriteOptions options;
  if (!base::atomic_write(script, ark_proxy_script(), options)) {
    stop(proxy);
    return std::nullopt;
  }

  platform::ChildSpec launch;
  launch.program = node;
  // Port 0 lets the new proxy listen while the old one still holds its own port.
  launch.args = {script.string(), target, "0"};
  launch.in = platform::ChildStdio::Null;
  launch.err = platform::ChildStdio::Null;
  launch.search_path = true;
  auto spawned = platform::spawn_child(launch);
  if (!spawned) {
    agent_log()->warn("[volc-proxy] failed to spawn node proxy: {}", spawned.error().text);
    stop(proxy);
    return std::nullopt;
  }
  proxy.pid = spawned->pid;
  proxy.pidfd = spawned->pidfd;
  const auto port = await_ready(spawned->stdout_fd);
  ::close(spawned->stdout_fd);
  if (!port) {
    stop(proxy);
    return std::nullopt;
  }
  agent_log()->warn("[volc-proxy] started on port {} for target {}", *port, target);
  std::lock_guard lock(mutex_);
  if (running_) stop(*running_);
  running_ = proxy;
  return "http://127.0.0.1:" + std::to_string(*port) + "/api/v3";
}

}  // namespace mirevak::agent
