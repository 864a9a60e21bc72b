// What a supervised turn costs beyond its agent: from writing
// `codex_turn_submit` to reading the turn's "turnFinalized" event, with the
// scripted fake Codex as the system's codex, against the fake playing the
// same turn on its own (started, fed the same requests from a file, ended).
//
//   TurnSubmitToFinal   one program, one conversation; the first turn is not
//                       counted (second and later turns). Each iteration
//                       times the fake alone and then the turn; counters:
//                         agent_ms     the fake's own run
//                         overhead_ms  turn minus the fake's run, per pair
//                       (target: overhead_ms <= 5 on a quiet machine)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "headless_process.h"

#ifndef MV_FAKE_CODEX_PATH
#define MV_FAKE_CODEX_PATH "mv_fake_codex"
#endif

namespace {

using mirevak::Json;
using mirevak::bench::HeadlessProcess;
using mirevak::bench::make_home;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A new or resumed thread (both asked with id 1), then a short answer.
const char* const kScenario =
    "expect initialize\n"
    "send {\"id\":$ID,\"result\":{\"userAgent\":\"fake\"}}\n"
    "expect initialized\n"
    "drain 1\n"
    "send {\"id\":1,\"result\":{\"thread\":{\"id\":\"thread-1\"}}}\n"
    "expect turn/start\n"
    "send {\"id\":$ID,\"result\":{\"turn\":{\"id\":\"$TURN\"}}}\n"
    "send {\"method\":\"turn/started\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"$TURN\"}}}\n"
    "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"$TURN\","
    "\"itemId\":\"m1\",\"delta\":\"Hello\"}}\n"
    "send {\"method\":\"item/completed\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"$TURN\",\"item\":"
    "{\"type\":\"agentMessage\",\"id\":\"m1\",\"text\":\"Hello\"}}}\n"
    "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"$TURN\","
    "\"status\":\"completed\"}}}\n";

// What the program sends the agent in such a turn, as the fake reads it.
const char* const kRequests =
    "{\"id\":0,\"method\":\"initialize\",\"params\":{}}\n"
    "{\"method\":\"initialized\",\"params\":{}}\n"
    "{\"id\":1,\"method\":\"thread/resume\",\"params\":{\"threadId\":\"thread-1\"}}\n"
    "{\"id\":2,\"method\":\"turn/start\",\"params\":{\"threadId\":\"thread-1\"}}\n";

// The fake alone, from its start to its exit.
double fake_agent_alone(const fs::path& requests) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, requests.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = MV_FAKE_CODEX_PATH, mode = "app-server";
  char* argv[] = {program.data(), mode.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(end - start).count();
}

// The answer of one request, as JSON.
Json request(HeadlessProcess& process, const std::string& cmd, const Json& args) {
  static long next_id = 0;
  process.write(Json{{"id", ++next_id}, {"cmd", cmd}, {"args", args}}.dump() + "\n");
  process.read_answer();
  Json answer = Json::parse(process.last_line());
  if (!answer.contains("ok")) throw std::runtime_error(cmd + ": " + process.last_line());
  return answer["ok"];
}

// From the request to the turn's final event.
double turn(HeadlessProcess& process, const Json& input) {
  const std::string task = "\"codex-turn-" + input["clientRequestId"].get<std::string>() + "\"";
  const auto start = Clock::now();
  process.write(Json{{"id", "submit"}, {"cmd", "codex_turn_submit"}, {"args", {{"input", input}}}}.dump() + "\n");
  for (;;) {
    process.read_lines(1);
    const std::string& line = process.last_line();
    if (line.find("mirevak/codex/turnFinalized") != std::string::npos && line.find(task) != std::string::npos) break;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void TurnSubmitToFinal(benchmark::State& state) {
  const fs::path home = make_home();
  fs::create_directories(home / "system-bin");
  fs::create_symlink(MV_FAKE_CODEX_PATH, home / "system-bin" / "codex");
  std::ofstream(home / "scenario.txt") << kScenario;
  std::ofstream(home / "requests.jsonl") << kRequests;
  ::setenv("FAKE_CODEX_SCENARIO", (home / "scenario.txt").c_str(), 1);
  {
    HeadlessProcess process(home, {mirevak::bench::program_under_test(), "--headless"},
                            {{"PATH", (home / "system-bin").string() + ":" + std::getenv("PATH")},
                             {"FAKE_CODEX_SCENARIO", (home / "scenario.txt").string()}});
    const Json project = request(process, "project_create", Json::object());
    const Json conversation = request(process, "conversation_create", {{"projectId", project["id"]}});
    Json input = {
        {"conversationId", conversation["id"]}, {"cwd", project["path"]},          {"content", "hello"},
        {"attachments", Json::array()},         {"selectedSkills", Json::array()}, {"clientRequestId", "warm-up"}};
    turn(process, input);  // the first turn is not counted

    std::vector<double> agent, overhead;
    long n = 0;
    for (auto _ : state) {
      const double alone = fake_agent_alone(home / "requests.jsonl");
      input["clientRequestId"] = "r" + std::to_string(++n);
      const double whole = turn(process, input);
      state.SetIterationTime(whole);
      agent.push_back(alone * 1e3);
      overhead.push_back((whole - alone) * 1e3);
    }
    auto median = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["agent_ms"] = median(agent);
    state.counters["overhead_ms"] = median(overhead);
    process.close_input();
  }
  fs::remove_all(home);
}
BENCHMARK(TurnSubmitToFinal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
BENCHMARK_MAIN();
