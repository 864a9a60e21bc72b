// Whole turns against the scripted fake app-server: what the child is given,
// what it is sent, how its answers become the outcome.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "agent/launch_args.h"
#include "agent/message_exchange.h"
#include "agent_test_support.h"
#include "base/async/timer.h"

namespace mirevak::agent::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each line is one instruction to the fake app-server, so the newline ending it is part of the
// script. The two deltas join to "Hello", and the three messages sent here are the three events
// the first test counts.
constexpr const char* kSimpleTurn =
    "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"Hel\"}}\n"
    "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"lo\"}}\n"
    "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{\"id\":\"turn-1\"}}}\n";

// Follows one whole turn from both ends. The outcome and the event log show what the caller gets,
// and the recorded standard input shows what the child was sent.
TEST(TurnRunner, NewThreadTurnSendsTheFourMessagesAndReturnsTheText) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kSimpleTurn));
  EventLog log;
  // The spaces around the prompt are there to be trimmed: the turn/start message checked below
  // carries "hello" without them.
  auto outcome = bench.run(bench.request("  hello  "), &log);
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->assistantText, "Hello");
  EXPECT_EQ(outcome->threadId, "thread-1");
  EXPECT_EQ(outcome->turnId, "turn-1");
  EXPECT_FALSE(outcome->error);
  EXPECT_TRUE(outcome->childPid);
  EXPECT_EQ(outcome->peerEventCount, 3u);
  EXPECT_EQ(log.methods(),
            (std::vector<std::string>{"item/agentMessage/delta", "item/agentMessage/delta", "turn/completed"}));

  const auto sent = bench.stdin_messages();
  // Has to stop the test on a mismatch, because the checks below index into the list up to
  // sent[3].
  ASSERT_EQ(sent.size(), 4u);
  // The messages are compared as whole text, so an added, missing or reordered field fails the
  // test too. Ids run 0, 1, 2 over the three requests; "initialized" is a notification and takes
  // none.
  EXPECT_EQ(
      json::dump_compact(sent[0]),
      R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"mirevak-agent-client","title":"Mirevak","version":"1.3.4"}}})");
  EXPECT_EQ(json::dump_compact(sent[1]), R"({"method":"initialized","params":{}})");
  EXPECT_EQ(json::dump_compact(sent[2]),
            R"({"id":1,"method":"thread/start","params":{"cwd":")" + bench.project().string() +
                R"(","ephemeral":true,"approvalPolicy":"never","sandbox":"danger-full-access"}})");
  // The thread id comes from the answer to thread/start, so this message can only follow it. The
  // sandbox is spelled differently in the two messages: "danger-full-access" as a plain string in
  // thread/start, "dangerFullAccess" as the type of an object here.
  EXPECT_EQ(
      json::dump_compact(sent[3]),
      R"({"id":2,"method":"turn/start","params":{"threadId":"thread-1","approvalPolicy":"never","sandboxPolicy":{"type":"dangerFullAccess"},"input":[{"type":"text","text":"hello"}]}})");
}

// Sets up a login, a concurrency lease and a selected model, runs one turn, then compares the
// arguments, environment and working folder that the fake recorded at its start with what those
// inputs should give.
TEST(TurnRunner, LaunchArgumentsAndEnvironment) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kSimpleTurn));
  auto& env = bench.environment();
  env.login.stored_api_key = [] { return Result<std::optional<std::string>>(std::string("member-key")); };
  env.login.valid_member_token = [] { return Result<std::optional<std::string>>(std::string("member-token")); };
  // The folder and the owner of this lease come back twice: in the child's concurrency variables
  // and, for the owner, in the release recorded below.
  env.concurrency.acquire = [&] {
    return Result<ConcurrencyLease>(ConcurrencyLease{bench.config() / "lease", "owner-7"});
  };
  // The release can come while the test thread is already polling the list, so both lambdas take
  // this mutex before touching it.
  std::mutex released_mutex;
  std::vector<std::string> released;
  env.concurrency.release = [&](const ConcurrencyLease& lease) {
    std::lock_guard lock(released_mutex);
    released.push_back(lease.owner);
  };
  auto request = bench.request();
  // The values are untidy on purpose. " gpt-x " has to reach thread/start as "gpt-x", the "/v1//"
  // at the end of the base address has to be gone from the launch argument, and "own-key" has to
  // give way to the member's key.
  request.modelConfig = records::CodexSelectedModelConfig{"mirevak-gateway", std::nullopt, " gpt-x ",
                                                          "https://gw.example/api/v1//", "own-key"};
  ASSERT_TRUE(bench.run(request));
  // Given back once the agent has ended, a moment after the outcome.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(released_mutex);
    // Comparing with the whole one-element list, rather than looking for the owner in it, means
    // that a second release seen by then does not pass.
    return released == std::vector<std::string>{"owner-7"};
  }));

  const Json start = bench.start_record();
  std::vector<std::string> args = start["args"].get<std::vector<std::string>>();
  // The expected list is built by the same helpers the program offers, so this comparison proves
  // the order, base arguments first and model overrides after. The two literal checks that follow
  // pin the text itself, which a mistake inside the helpers would otherwise change on both sides.
  auto expected = build_codex_app_server_args(false);
  auto overrides = prepare_codex_launch(*normalize_model_config(request.modelConfig));
  expected.insert(expected.end(), overrides.begin(), overrides.end());
  EXPECT_EQ(args, expected);
  EXPECT_THAT(args, ::testing::Contains("model_providers.mirevak_selected_model.base_url=\"https://gw.example/api\""));
  // The argument names the variable that holds the key; the value of that variable is checked
  // further down.
  EXPECT_THAT(args,
              ::testing::Contains("model_providers.mirevak_selected_model.env_key=\"MIREVAK_CODEX_MODEL_API_KEY\""));

  // The child's own record of its environment, so these checks cover what really reached the
  // process and not what the client meant to pass.
  const Json& child_env = start["env"];
  EXPECT_EQ(child_env["CODEX_HOME"], (bench.profile() / "mirevakvorn" / "codex").string());
  EXPECT_EQ(child_env["HOME"], (bench.profile() / "mirevakvorn" / "codex-home").string());
  EXPECT_EQ(child_env["MIREVAK_UI_LANGUAGE"], "zh-CN");
  EXPECT_EQ(child_env["MIREVAK_APP_CONFIG_DIR"], bench.config().string());
  EXPECT_EQ(child_env["MIREVAK_EXPECTED_REGION"], "CN");
  EXPECT_EQ(child_env["PYTHONUTF8"], "1");
  // The gateway takes the member's key in place of the configured one.
  EXPECT_EQ(child_env["MIREVAK_CODEX_MODEL_API_KEY"], "member-key");
  EXPECT_EQ(child_env["MIREVAK_API_KEY"], "member-key");
  EXPECT_EQ(child_env["MIREVAK_MEMBER_TOKEN"], "member-token");
  EXPECT_EQ(child_env["MIREVAK_AUTH_TOKEN"], "member-token");
  EXPECT_EQ(child_env["MIREVAK_FFMPEG_DIR"], (bench.runtimes() / "ffmpeg").string());
  EXPECT_EQ(child_env["MIREVAK_GLOBAL_CONCURRENCY_DIR"], (bench.config() / "lease").string());
  EXPECT_EQ(child_env["MIREVAK_GLOBAL_CONCURRENCY_LIMIT"], "50");
  EXPECT_EQ(child_env["MIREVAK_GLOBAL_CONCURRENCY_OWNER"], "owner-7");
  // The variable has to be absent altogether; an empty value would fail here.
  EXPECT_FALSE(child_env.contains("MIREVAK_AGENT_SKILLS_DIR"));
  const std::string path = child_env["PATH"];
  const std::string codex_dir = fs::path(MV_FAKE_CODEX_PATH).parent_path().string();
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test:
  // the folder of the codex executable has to be searched before the rest of PATH.
  EXPECT_EQ(path.rfind(codex_dir + ":", 0), 0u) << path;
  EXPECT_EQ(start["cwd"], bench.project().string());
  // thread/start carries the effective model.
  EXPECT_EQ(bench.stdin_messages()[2]["params"]["model"], "gpt-x");
}

// Sends three requests from the server's side. The first is declined with a result, the second
// gets an error, and the unknown third is passed on as an event without any answer.
TEST(TurnRunner, ServerRequestsAreAnsweredAndFollowedByTheSyntheticEvent) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(
      "send {\"id\":7,\"method\":\"item/fileChange/requestApproval\",\"params\":{}}\n"
      "send {\"id\":\"q\",\"method\":\"account/chatgptAuthTokens/refresh\",\"params\":{}}\n"
      "send {\"id\":9,\"method\":\"some/unknown\",\"params\":{}}\n"
      "drain 2\n"
      "send {\"method\":\"item/completed\",\"params\":{\"item\":{\"type\":\"agentMessage\",\"text\":\"done\"}}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n"));
  EventLog log;
  auto outcome = bench.run(bench.request(), &log);
  ASSERT_TRUE(outcome) << outcome.error().display();
  // No delta was sent in this turn, so the text can only come from the completed agentMessage
  // item.
  EXPECT_EQ(outcome->assistantText, "done");
  // A synthetic event stands directly after each answered request and none after "some/unknown".
  // That gives seven entries, with the first synthetic one at index 1 and item/completed at index
  // 5, the positions used below.
  EXPECT_EQ(log.methods(), (std::vector<std::string>{
                               "item/fileChange/requestApproval", std::string(kServerRequestAutoResolvedMethod),
                               "account/chatgptAuthTokens/refresh", std::string(kServerRequestAutoResolvedMethod),
                               "some/unknown", "item/completed", "turn/completed"}));
  EXPECT_EQ(json::dump_compact(log.events[1].params),
            R"({"requestMethod":"item/fileChange/requestApproval","requestId":7,"responseKind":"result"})");
  EXPECT_EQ(log.events[0].requestId, Json(7));
  // item/completed is a notification without an id, and the event shows that as null.
  EXPECT_TRUE(log.events[5].requestId.is_null());

  std::vector<std::string> answers;
  // A message without "method" is an answer; the client's own requests and notifications all carry
  // one. The answers keep the type of the id they reply to, the number 7 and the string "q".
  for (const auto& m : bench.stdin_messages()) {
    if (!m.contains("method")) answers.push_back(json::dump_compact(m));
  }
  EXPECT_THAT(
      answers,
      ElementsAre(
          R"({"id":7,"result":{"decision":"decline"}})",
          R"({"id":"q","error":{"code":-32603,"message":"Mirevak Vorn cannot satisfy Codex server request `account/chatgptAuthTokens/refresh` in this non-interactive turn."}})"));
}

// The child dies twice in mid-turn. In the first run its half-written line is not reported as a
// JSON error, and the plain stderr text is quoted as the tail beside exit code 3. In the second
// run stderr holds an ERROR log line, whose message alone becomes the error: time, level and
// module are cut off and no exit status is given.
TEST(TurnRunner, OutputClosedMidTurnNamesTheExitAndStandardError) {
  AgentBench bench;
  bench.scenario(new_thread_scenario("stderr plain noise\npartial {\"method\":\"item/agent\nexit 3\n"));
  auto outcome = bench.run(bench.request());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(),
            "Codex app-server stdout 已关闭，exit_status=exit code: 3，stderr_tail=plain noise");

  bench.scenario(new_thread_scenario(
      "stderr 2025-01-01T00:00:00Z ERROR codex_core::client: stream error: quota exceeded\nexit 1\n"));
  outcome = bench.run(bench.request());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "大模型报错：stream error: quota exceeded");
}

// Each start-up request has its own deadline, measured on the injected
// sleeper: a child that stays silent fails the turn with the request's name,
// and an answer in time cancels the wait.
TEST(TurnRunner, StartUpRequestsLeftUnansweredFailTheTurnAtTheDeadline) {
  struct Case {
    std::string scenario;
    std::size_t answered_before;  // deadlines cancelled by an answer first
    std::string method;
  };
  // "never/sent" is a message the client does not send, so a child waiting for it stays alive and
  // silent. The second script answers initialize first, which moves the silence on to
  // thread/start.
  const Case cases[] = {
      {"expect initialize\nexpect never/sent\n", 0, "initialize"},
      {"expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect thread/start\nexpect never/sent\n", 1,
       "thread/start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    AgentBench bench;
    base::ManualSleeper sleeper;
    bench.environment().sleeper = &sleeper;
    bench.scenario(c.scenario);
    // The turn blocks its caller until it ends, so it runs on a thread of its own while this one
    // moves the clock.
    auto outcome = std::async(std::launch::async, [&] { return bench.run(bench.request()); });
    // The deadline of the request left unanswered is the one still running.
    while (sleeper.requested().size() < c.answered_before + 1 || sleeper.sleeping() < 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sleeper.advance(kStartupReplyDeadline);
    auto result = outcome.get();
    // A missed deadline is a turn that ended with an error, so the result itself holds a value and
    // the text is in its error field. Closed or unreadable output fails the result instead.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, std::string(kNoStartupReplyText) + " " + c.method);
    // The constructor takes a count and a value: with one request answered before, the list is two
    // copies of the same deadline, one for each request sent.
    EXPECT_EQ(sleeper.requested(),
              std::vector<std::chrono::milliseconds>(c.answered_before + 1, kStartupReplyDeadline));
  }
}

// What the app-server writes that cannot be read ends the turn with a text
// saying why, and nothing after it is taken for the turn.
TEST(TurnRunner, UnreadableOutputEndsTheTurnWithAReason) {
  // The handshake up to the thread/start request, without its answer, so that the last two cases
  // can each supply a faulty one.
  const std::string start_without_thread =
      "expect initialize\n"
      "send {\"id\":$ID,\"result\":{\"userAgent\":\"fake\"}}\n"
      "expect initialized\n"
      "expect thread/start\n";
  struct Case {
    const char* name;
    std::string scenario;
    std::string error_start;
  };
  // "raw" is used where the line must go out exactly as written. The bytes 0xff and 0xfe cannot
  // occur in UTF-8. A thread id of the wrong type, the number 7, is reported in the same way as a
  // missing one.
  const Case cases[] = {
      {"a line that is not JSON", new_thread_scenario("raw {\"method\": oops\n"), "Codex 输出 JSON 解析失败: "},
      {"a line that is not UTF-8", new_thread_scenario("raw {\"method\":\"item/started\",\"x\":\"\xff\xfe\"}\n"),
       "Codex app-server stdout 不是 UTF-8: invalid utf-8 sequence"},
      {"a start answer without thread id", start_without_thread + "send {\"id\":$ID,\"result\":{\"thread\":{}}}\n",
       "Codex thread/start 响应缺少 threadId: "},
      {"a thread id that is not text", start_without_thread + "send {\"id\":$ID,\"result\":{\"threadId\":7}}\n",
       "Codex thread/start 响应缺少 threadId: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentBench bench;
    bench.scenario(c.scenario);
    auto outcome = bench.run(bench.request());
    ASSERT_FALSE(outcome);
    // Only the start is fixed text; what follows it depends on the line or answer that could not
    // be read.
    EXPECT_THAT(outcome.error().display(), ::testing::StartsWith(c.error_start));
  }
}

TEST(TurnRunner, TurnErrorComesBackWithThePartialText) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(
      "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"partial\"}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{\"error\":{\"message\":\"boom\",\"additionalDetails\":\"later\"}}}}\n"));
  auto outcome = bench.run(bench.request());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->assistantText, "partial");
  // The message and its additional details are joined by a colon, "boom" and "later" giving "boom:
  // later", behind the prefix for model errors. The text received before the error is kept.
  EXPECT_EQ(outcome->error, "大模型报错：boom: later");

  // A turn that completes without an error and without any text still has to carry an error, so
  // that an empty reply is not taken for a good one.
  bench.scenario(new_thread_scenario("send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n"));
  outcome = bench.run(bench.request());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->assistantText, "");
  EXPECT_EQ(outcome->error, "大模型未返回回复");
}

TEST(TurnRunner, PreparationFailures) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kSimpleTurn));
  // A prompt of nothing but white space is empty after trimming. The scenario itself would have
  // succeeded, so the refusal comes from the prompt alone.
  auto outcome = bench.run(bench.request(" \t "));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "Codex 请求内容不能为空");
  // The fake writes its record when it runs, so a missing file shows that no child was started.
  EXPECT_FALSE(fs::exists(bench.record_path()));
}

TEST(TurnRunner, MissingFfmpegFailsEvenWithCodexAndNode) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(kSimpleTurn));
  // An empty optional means that no FFmpeg folder was found. Nothing else of the bench is changed,
  // so the failure can only come from this lookup.
  bench.environment().runtimes.ffmpeg_bin_dir = [] { return std::optional<fs::path>(); };
  auto outcome = bench.run(bench.request());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "启动时未找到下载的 FFmpeg runtime");
}

// A launch calls the installer only where it has not confirmed the copy the
// lookup finds; a runtime installed by that call is looked up again.
TEST(TurnRunner, TheInstallRunsUnlessTheInstallerConfirmedTheCopyFound) {
  struct Case {
    const char* name;
    bool confirmed;
    bool found_before_install;
    int installs;
  };
  // The third case is the one that needs the second lookup: the installer has confirmed a copy,
  // but the first lookup finds nothing, and the turn can only start with the path found after the
  // install.
  const Case cases[] = {
      {"confirmed and found", true, true, 0},
      {"found, not confirmed", false, true, 1},
      {"confirmed, gone since", true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentBench bench;
    bench.scenario(new_thread_scenario(kSimpleTurn));
    auto& env = bench.environment();
    int installs = 0;
    // Shared by the two hooks below: the lookup reads it and the install sets it, so a path
    // appears only once there is a copy.
    bool installed = c.found_before_install;
    env.runtimes.codex_executable = [&] {
      return installed ? std::optional<fs::path>(MV_FAKE_CODEX_PATH) : std::nullopt;
    };
    env.runtimes.codex_confirmed = [&] { return c.confirmed; };
    // The coroutine reaches its captures through the lambda object, so the stored hook has to live
    // until the coroutine has finished. Returning nullopt reports an install without error.
    env.runtimes.install_codex = [&]() -> asio::awaitable<std::optional<std::string>> {
      ++installs;
      installed = true;
      co_return std::nullopt;
    };
    auto outcome = bench.run(bench.request());
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome->assistantText, "Hello");
    EXPECT_EQ(installs, c.installs);
  }
}

TEST(TurnRunner, MissingExecutableNamesThePathAndTheBootstrapError) {
  AgentBench bench;
  auto& env = bench.environment();
  // The lookup gives a path at which no file was put, and the install reports "offline". The error
  // has to name both, the path that was tried and the reason why preparing it failed.
  env.runtimes.codex_executable = [&] { return std::optional<fs::path>(bench.runtimes() / "codex" / "codex"); };
  env.runtimes.install_codex = []() -> asio::awaitable<std::optional<std::string>> { co_return "offline"; };
  auto outcome = bench.run(bench.request());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "启动 codex app-server --listen stdio:// 失败: 未找到 Codex 可执行文件 `" +
                                           (bench.runtimes() / "codex" / "codex").string() +
                                           "`；运行时准备失败：offline");
}

// Running (a zombie waiting for its parent counts as ended).
bool process_alive(pid_t pid) {
  // The stat file disappears with the process, so a failed read means it is gone.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // The program name stands in parentheses and may itself contain spaces and parentheses, so the
  // last ")" is the one that closes it. In "42 (a) b) S 1" that is index 8, and the state letter S
  // follows two places on, at index 10.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// A project folder deleted under the conversation: the agent's start fails
// at its working folder, and says so rather than that the program is
// missing.
TEST(TurnRunner, ADeletedWorkingFolderIsNamedAsSuch) {
  AgentBench bench;
  auto request = bench.request();
  // Nothing creates this subfolder, so the client meets the same state as after a deletion.
  request.cwd = (fs::path(request.cwd) / "deleted").string();
  auto outcome = bench.run(request);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(),
            "启动 codex app-server --listen stdio:// 失败: Codex 工作目录不存在 `" + request.cwd + "`");
}

TEST(TurnRunner, CancellationWhileRunningEndsTheWholeProcessTree) {
  AgentBench bench;
  // The descendant is started before the event is sent, so once the event is in the log there is a
  // whole tree for the cancellation to end.
  bench.scenario(new_thread_scenario("spawn-descendant\nsend {\"method\":\"item/started\",\"params\":{}}\n"));
  CancelSignal cancel(false);
  EventLog log;
  auto running = std::async(std::launch::async, [&] { return bench.run(bench.request(), &log, cancel.subscribe()); });
  // Wait until the turn is streaming, then cancel.
  for (int i = 0; i < 500 && log.methods().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(log.methods().empty());
  const auto started = std::chrono::steady_clock::now();
  cancel.send(true);
  auto outcome = running.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "Codex 请求已取消");

  pid_t child = bench.start_record()["pid"].get<pid_t>();
  pid_t descendant = 0;
  for (const auto& r : bench.records()) {
    if (r["kind"] == "descendant") descendant = r["pid"].get<pid_t>();
  }
  // Without this check a missing record would leave the pid at 0, for which process_alive finds no
  // stat file, and the test would pass without having looked at a descendant.
  ASSERT_GT(descendant, 0);
  // The processes may outlive the outcome for a moment, so they are polled until five seconds
  // after the cancellation.
  while ((process_alive(child) || process_alive(descendant)) &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(process_alive(child));
  EXPECT_FALSE(process_alive(descendant)) << "descendant " << descendant << " survived";
}

// The turn's reads and the wait for an ended agent must not hold a task
// worker: the turn's end and other turns are served by the same few.
TEST(TurnRunner, ItsBlockingWorkAndTheAgentsEndRunOffTheTaskWorkers) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(std::string("spawn-descendant\n") + kSimpleTurn));
  // These are written on other threads, by the pid callback and the counted jobs, while the test
  // thread reads them.
  std::atomic<pid_t> agent{0};
  std::atomic<int> on_workers{0};
  std::atomic<int> off_workers{0};
  bench.environment().run_blocking = [&](std::function<void()> job) {
    // The count is taken inside the job, when it runs. Counting in the hook would tell where the
    // job was handed over, not which thread it then holds.
    std::function<void()> counted = [&, job = std::move(job)] {
      (bench.runtime().running_in_this_thread() ? on_workers : off_workers)++;
      job();
    };
    return bench.runtime().spawn_blocking(std::move(counted));
  };
  CancelSignal never(false);
  // Calls submit directly to receive the agent's pid through the callback. The cancel signal is
  // never sent, so the turn ends by itself.
  auto outcome = bench.runtime().block_on(bench.client().submit(
      bench.request(), {}, [&](std::uint32_t pid) { agent = static_cast<pid_t>(pid); }, never.subscribe()));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->assistantText, "Hello");
  // Guards the zero checked at the end, which would also hold if the hook had not been called at
  // all.
  EXPECT_GT(off_workers.load(), 0) << "the turn's reads ran in place";

  pid_t descendant = 0;
  for (const auto& r : bench.records()) {
    if (r["kind"] == "descendant") descendant = r["pid"].get<pid_t>();
  }
  ASSERT_GT(descendant, 0);
  // The wait for the ended agent can go on after the outcome, so both processes have to be gone
  // before the count of jobs on the workers is final.
  EXPECT_TRUE(eventually([&] { return !process_alive(agent.load()) && !process_alive(descendant); }));
  EXPECT_EQ(on_workers.load(), 0);
}

}  // namespace
}  // namespace mirevak::agent::testing
