#pragma once
// A test bench for the agent client: temporary profile, configuration and
// project folders, an AgentClient whose Codex runtime is the scripted fake
// app-server, and readers of what the fake recorded.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent/agent_client.h"
#include "app/temp_home.h"
#include "base/async/runtime.h"
#include "base/json.h"

namespace mirevak::agent::testing {

namespace fs = std::filesystem;
using app::testing::ScopedEnv;
using app::testing::TempDir;

// Events collected from a sink, safe across threads.
struct EventLog {
  std::mutex mutex;
  std::vector<CodexAppServerEvent> events;

  EventSink sink() {
    return [this](const CodexAppServerEvent& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
    };
  }
  std::vector<std::string> methods() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.method);
    return out;
  }
};

class AgentBench {
 public:
  AgentBench() {
    ::signal(SIGPIPE, SIG_IGN);
    fs::create_directories(profile());
    fs::create_directories(config());
    fs::create_directories(project());
    fs::create_directories(runtimes() / "ffmpeg");
    fs::create_directories(runtimes() / "node");
    env_.set("FAKE_CODEX_RECORD", record_path().string());
    env_.set("FAKE_CODEX_SCENARIO", scenario_path().string());
  }

  fs::path profile() const { return dir_ / "profile"; }
  fs::path config() const { return dir_ / "config"; }
  fs::path project() const { return dir_ / "project"; }
  fs::path runtimes() const { return dir_ / "runtimes"; }
  fs::path resources() const { return dir_ / "resources"; }
  fs::path record_path() const { return dir_ / "record.jsonl"; }
  fs::path scenario_path() const { return dir_ / "scenario.txt"; }

  void scenario(const std::string& text) { std::ofstream(scenario_path()) << text; }

  // The standard environment; tests change members before client() is built.
  AgentEnvironment& environment() {
    if (!environment_) {
      environment_ = std::make_unique<AgentEnvironment>();
      auto& env = *environment_;
      env.config_dir = config();
      env.profile_dir = profile();
      env.app_version = "1.3.4";
      env.runtimes.codex_executable = [] { return std::optional<fs::path>(MV_FAKE_CODEX_PATH); };
      env.runtimes.ffmpeg_bin_dir = [this] { return std::optional<fs::path>(runtimes() / "ffmpeg"); };
      env.runtimes.node_bin_dir = [this] { return std::optional<fs::path>(runtimes() / "node"); };
      env.emit = [this](std::string_view name, const Json& payload) {
        std::lock_guard lock(emitted_mutex_);
        emitted_.push_back(Json{{"event", name}, {"payload", payload}});
      };
      // As the application wires it: the waits for an agent's end on the
      // blocking pool.
      env.run_blocking = [this](std::function<void()> job) { return runtime_.spawn_blocking(std::move(job)); };
    }
    return *environment_;
  }

  AgentClient& client() {
    if (!client_) client_ = std::make_unique<AgentClient>(environment());
    return *client_;
  }

  base::Runtime& runtime() { return runtime_; }

  Result<AgentTurnOutcome> run(AgentTurnRequest request, EventLog* log = nullptr,
                               std::optional<CancelReceiver> cancel = std::nullopt) {
    CancelSignal never(false);
    EventSink sink = log ? log->sink() : EventSink{};
    auto receiver = cancel ? *cancel : never.subscribe();
    return runtime_.block_on(client().submit(std::move(request), sink, {}, receiver));
  }

  AgentTurnRequest request(const std::string& content = "hello") const {
    AgentTurnRequest r;
    r.cwd = project().string();
    r.content = content;
    return r;
  }

  // Every entry the fake recorded, of every child, in order.
  std::vector<Json> records() const {
    std::vector<Json> out;
    std::ifstream in(record_path());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<Json> stdin_messages() const {
    std::vector<Json> out;
    for (const auto& r : records()) {
      if (r["kind"] == "stdin") out.push_back(Json::parse(r["line"].get<std::string>()));
    }
    return out;
  }
  Json start_record() const {
    for (const auto& r : records()) {
      if (r["kind"] == "start") return r;
    }
    return Json();
  }
  std::vector<Json> emitted() {
    std::lock_guard lock(emitted_mutex_);
    return emitted_;
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
  std::unique_ptr<AgentEnvironment> environment_;
  std::mutex emitted_mutex_;
  std::vector<Json> emitted_;
  base::Runtime runtime_;  // stopped before the client and folders go
  std::unique_ptr<AgentClient> client_;
};

// Whether `pred` holds within `limit`, asked every 10 ms.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A scenario that answers the handshake and a new thread, then plays `turn`.
inline std::string new_thread_scenario(const std::string& turn) {
  return "expect initialize\n"
         "send {\"id\":$ID,\"result\":{\"userAgent\":\"fake\"}}\n"
         "expect initialized\n"
         "expect thread/start\n"
         "send {\"id\":$ID,\"result\":{\"thread\":{\"id\":\"thread-1\"}}}\n"
         "expect turn/start\n"
         "send {\"id\":$ID,\"result\":{\"turn\":{\"id\":\"turn-1\"}}}\n" +
         turn;
}

}  // namespace mirevak::agent::testing
