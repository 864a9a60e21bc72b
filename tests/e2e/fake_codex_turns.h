#pragma once
// Agent turns played by the scripted fake Codex app-server: the fake as the
// system's "codex" in a test's home folder, the scenarios it plays (read
// afresh at every start), what it recorded, and the turn events the program
// sends about them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "headless_process.h"

namespace mirevak::e2e {

// The handshake for a new or a resumed thread (both ask with id 1), then the
// turn's own lines. The program keeps one conversation per thread, so turns
// of different conversations need threads of their own.
inline std::string scenario(const std::string& turn, const std::string& thread_id = "thread-1") {
  std::string text =
      "expect initialize\n"
      "send {\"id\":$ID,\"result\":{\"userAgent\":\"fake\"}}\n"
      "expect initialized\n"
      "drain 1\n"
      "send {\"id\":1,\"result\":{\"thread\":{\"id\":\"thread-1\"}}}\n"
      "expect turn/start\n"
      "send {\"id\":$ID,\"result\":{\"turn\":{\"id\":\"turn-1\"}}}\n"
      "send {\"method\":\"turn/started\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\"}}}\n" +
      turn;
  const std::string from = "\"thread-1\"";
  const std::string to = "\"" + thread_id + "\"";
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

inline std::string delta(const std::string& text) {
  return "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"turn-1\","
         "\"itemId\":\"m1\",\"delta\":\"" +
         text + "\"}}\n";
}

// Long enough that a message sent right after the first is accepted finds the
// turn still running.
inline const std::string kSucceeds =
    delta("Hel") + delta("lo") +
    "send {\"id\":7,\"method\":\"item/commandExecution/requestApproval\",\"params\":{\"threadId\":\"thread-1\","
    "\"turnId\":\"turn-1\",\"itemId\":\"c1\",\"command\":\"ls\"}}\n"
    "sleep 400\n"
    "send {\"method\":\"item/completed\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"turn-1\",\"item\":"
    "{\"type\":\"agentMessage\",\"id\":\"m1\",\"text\":\"Hello\"}}}\n"
    "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
    "\"status\":\"completed\"}}}\n";

inline const std::string kFails =
    delta("partial") + "sleep 400\n" +
    "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
    "\"status\":\"failed\",\"error\":{\"message\":\"boom\"}}}}\n";

// Waits for input that never comes: the turn runs until it is stopped.
inline const std::string kHangs = delta("partial") + "expect never/sent\n";
// The same with a grandchild in a session of its own.
inline const std::string kHangsWithDescendant = delta("partial") + "spawn-descendant\nexpect never/sent\n";

// The fake put first on PATH under `home`, playing the scenario last given
// to play() and recording what it is sent.
class FakeCodex {
 public:
  explicit FakeCodex(std::filesystem::path home) : home_(std::move(home)) {
    std::filesystem::create_directories(bin());
    std::filesystem::create_symlink(MV_FAKE_CODEX_PATH, bin() / "codex");
  }

  std::filesystem::path bin() const { return home_ / "system-bin"; }
  std::filesystem::path record_path() const { return home_ / "codex-record.jsonl"; }

  void play(const std::string& text) const { std::ofstream(home_ / "scenario.txt") << text; }

  // The variables that make the program start the fake.
  std::map<std::string, std::string> environment() const {
    return {{"PATH", bin().string() + ":" + std::getenv("PATH")},
            {"FAKE_CODEX_SCENARIO", (home_ / "scenario.txt").string()},
            {"FAKE_CODEX_RECORD", record_path().string()}};
  }

  // Every start, descendant and line read, in order. The fake may still be
  // writing its last line while a test polls: only whole lines count.
  std::vector<Json> records() const {
    std::vector<Json> out;
    std::ifstream in(record_path());
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;
      out.push_back(Json::parse(line));
    }
    return out;
  }

  // The params of every request the program sent with this method.
  std::vector<Json> sent(const std::string& method) const {
    std::vector<Json> out;
    for (const auto& r : records()) {
      if (r["kind"] != "stdin") continue;
      auto message = Json::parse(r["line"].get<std::string>());
      if (message.value("method", "") == method) out.push_back(message["params"]);
    }
    return out;
  }

 private:
  std::filesystem::path home_;
};

inline bool is_turn_event(const Json& e) { return e.at("event") == "codex-turn-event"; }

// The "turnFinalized" event of a task, once it has come.
inline Json finalized(HeadlessProcess& process, const std::string& task_id) {
  return process
      .wait_for_event([&](const Json& e) {
        return is_turn_event(e) && e["payload"]["taskId"] == task_id &&
               e["payload"]["method"] == "mirevak/codex/turnFinalized";
      })
      .at("payload");
}

}  // namespace mirevak::e2e
