// Supervised turns through the running program with the scripted fake Codex
// app-server as the system's "codex": events reach the page numbered and in
// order, messages are finalised in the store, a second message waits in the
// queue and continues, a failure pauses the queue until it is resumed,
// cancelling ends the whole process tree, and a crash mid-turn is recovered
// at the next start.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cgroup_folders.h"
#include "fake_codex_turns.h"
#include "headless_process.h"
#include "platform/wire_session.h"
#include "store/store_test_support.h"
#include "support/process_table.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;

// The children of `parent` that ended and were not reaped.
std::vector<pid_t> zombie_children(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& child : test::children_of(parent))
    if (child.state == 'Z') found.push_back(child.pid);
  return found;
}

std::vector<pid_t> zombies_that_stay(pid_t parent) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto found = zombie_children(parent);
  while (!found.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    found = zombie_children(parent);
  }
  return found;
}

bool pid_alive(pid_t pid) { return test::process_alive(pid); }

// Whether the process ends within a few seconds.
bool ends_soon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pid_alive(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !pid_alive(pid);
}

class AgentTurnsTest : public ::testing::Test {
 protected:
  AgentTurnsTest() { fs::create_directories(project()); }

  fs::path project() const { return home.path() / "project"; }
  fs::path database_file() const { return home.path() / "mirevakvorn" / "mirevakvorn.sqlite"; }

  void play(const std::string& text) { codex.play(text); }
  std::map<std::string, std::string> environment() const { return codex.environment(); }
  std::vector<Json> records() const { return codex.records(); }
  // The last record of `kind` the fake has written so far (null when none).
  Json recorded_now(const std::string& kind) const {
    Json found;
    for (const auto& r : records())
      if (r["kind"] == kind) found = r;
    return found;
  }

  // The last record of `kind` the fake wrote, waited for (null when none
  // comes within a while).
  Json recorded(const std::string& kind) const {
    for (int i = 0; i < 3000; ++i) {
      Json found = recorded_now(kind);
      if (!found.is_null()) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Json();
  }

  Json ok(HeadlessProcess& process, const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }

  void make_conversation(HeadlessProcess& process) {
    ok(process, "codex_turn_snapshot", {{"conversationId", "none"}});
    auto connection = raw_connection(database_file());
    exec(connection, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '" +
                         project().string() + "', 't', 't');" +
                         "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                         " VALUES ('c1', 'p1', 'Chat', 't', 't', '" +
                         project().string() + "')");
  }

  Json submit(HeadlessProcess& process, const std::string& request_id, const std::string& content,
              const std::optional<fs::path>& cwd = std::nullopt,
              const std::optional<std::string>& workflow_skill = std::nullopt,
              const Json& selected_skills = Json::array()) {
    Json input = {
        {"conversationId", "c1"},       {"cwd", cwd.value_or(project()).string()}, {"content", content},
        {"attachments", Json::array()}, {"selectedSkills", selected_skills},       {"clientRequestId", request_id}};
    if (workflow_skill) input["workflowSkillPath"] = *workflow_skill;
    return ok(process, "codex_turn_submit", {{"input", input}});
  }

  static std::vector<Json> events_of(const HeadlessProcess& process, const std::string& task_id) {
    std::vector<Json> out;
    for (const auto& e : process.events())
      if (is_turn_event(e) && e["payload"]["taskId"] == task_id) out.push_back(e["payload"]);
    return out;
  }

  // Numbered 1..N without gap or repeat, "turnStarted" first and
  // "turnFinalized" last.
  static void expect_well_formed(const std::vector<Json>& events) {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().at("method"), "mirevak/codex/turnStarted");
    EXPECT_EQ(events.back().at("method"), "mirevak/codex/turnFinalized");
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].at("eventSeq"), i + 1) << i;
  }

  std::string task_status(const std::string& task_id) {
    auto connection = raw_connection(database_file());
    return single_text(connection, "SELECT status FROM conversation_tasks WHERE task_id = '" + task_id + "'");
  }

  store::testing::TempDir home;
  FakeCodex codex{home.path()};
};

TEST_F(AgentTurnsTest, TurnStreamsAndFinalisesAndAQueuedMessageContinues) {
  play(scenario(kSucceeds));
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  EXPECT_EQ(submit(process, "r1", "hello").at("disposition"), "accepted");
  // Sent from another folder, the queued message runs there.
  const fs::path elsewhere = home.path() / "elsewhere";
  fs::create_directories(elsewhere);
  EXPECT_EQ(submit(process, "r2", "again", elsewhere).at("disposition"), "queued");

  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "succeeded");
  EXPECT_EQ(finalized(process, "codex-turn-r2").at("params").at("status"), "succeeded");
  for (const char* task : {"codex-turn-r1", "codex-turn-r2"}) {
    auto events = events_of(process, task);
    expect_well_formed(events);
    std::set<std::string> methods;
    for (const auto& e : events) methods.insert(e.at("method").get<std::string>());
    for (const char* method : {"turn/started", "item/agentMessage/delta", "item/commandExecution/requestApproval",
                               "mirevak/codex/serverRequestAutoResolved", "turn/completed"})
      EXPECT_TRUE(methods.contains(method)) << task << " " << method;
    EXPECT_EQ(task_status(task), "succeeded");
  }

  auto connection = raw_connection(database_file());
  // The fake names every turn "turn-1", so both turns write the one final
  // assistant message of that turn id.
  EXPECT_EQ(single_text(connection,
                        "SELECT content FROM messages WHERE conversation_id = 'c1' AND role = 'assistant'"
                        " AND metadata_json LIKE '%\"codexTerminalStatus\":\"succeeded\"%'"),
            "Hello");
  // Each turn's server request is kept as an approval, answered automatically.
  EXPECT_EQ(single_text(connection,
                        "SELECT count(*) FROM messages WHERE conversation_id = 'c1'"
                        " AND id LIKE 'codex-approval-%' AND metadata_json LIKE '%\"autoResolved\":true%'"),
            "2");
  EXPECT_EQ(single_text(connection, "SELECT codex_thread_id FROM conversations WHERE id = 'c1'"), "thread-1");
  // The second turn resumed the thread the first one started, each turn in
  // the folder it was sent from.
  std::vector<std::string> threads;
  std::vector<std::string> folders;
  for (const auto& r : records()) {
    if (r["kind"] == "start") folders.push_back(r["cwd"]);
    if (r["kind"] != "stdin") continue;
    auto message = Json::parse(r["line"].get<std::string>());
    if (message.contains("method") && message["method"].get<std::string>().starts_with("thread/"))
      threads.push_back(message["method"]);
  }
  EXPECT_EQ(threads, (std::vector<std::string>{"thread/start", "thread/resume"}));
  EXPECT_EQ(folders, (std::vector<std::string>{project().string(), elsewhere.string()}));

  // The same client request id answers the stored turn and starts nothing.
  EXPECT_EQ(submit(process, "r1", "hello").at("taskId"), "codex-turn-r1");
  // The finished turn leaves the live set just after its finalized event;
  // until then the snapshot shows it with its final status.
  Json snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  for (int i = 0; i < 100 && !snapshot.at("task").is_null(); ++i) {
    EXPECT_EQ(snapshot.at("task").at("status"), "succeeded");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  }
  EXPECT_TRUE(snapshot.at("task").is_null());
  EXPECT_EQ(snapshot.at("queuePaused"), false);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// The agent allows one writer per thread (the fake holds the thread's lock as
// the CLI does, and answers the resume only once a second agent has tried or
// after 3 s). A page that reopens a conversation recovers its thread in the
// background; a send at the same moment must still complete on that thread,
// and the binding stays "active". Both sent together, in either order.
TEST_F(AgentTurnsTest, ARecoverySentWithATurnLeavesTheThreadToTheTurn) {
  play(
      "expect initialize\n"
      "send {\"id\":$ID,\"result\":{\"userAgent\":\"fake\"}}\n"
      "expect initialized\n"
      "resume-thread 3000\n"
      "expect turn/start\n"
      "send {\"id\":$ID,\"result\":{\"turn\":{\"id\":\"turn-1\"}}}\n"
      "send {\"method\":\"turn/started\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\"}}}\n"
      "send {\"method\":\"item/completed\",\"params\":{\"threadId\":\"thread-1\",\"turnId\":\"turn-1\",\"item\":"
      "{\"type\":\"agentMessage\",\"id\":\"m1\",\"text\":\"Hello\"}}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
      "\"status\":\"completed\"}}}\n");
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  const Json recover_args = {{"conversationId", "c1"}, {"cwd", project().string()}};
  for (const bool recover_first : {true, false}) {
    SCOPED_TRACE(recover_first ? "recover, then send" : "send, then recover");
    fs::remove(codex.record_path());
    auto connection = raw_connection(database_file());
    exec(connection, "UPDATE conversations SET codex_thread_id = 'thread-1', codex_status = 'active' WHERE id = 'c1'");
    const std::string request_id = recover_first ? "r1" : "r2";
    const Json submit_args = {{"input",
                               {{"conversationId", "c1"},
                                {"cwd", project().string()},
                                {"content", "hello"},
                                {"attachments", Json::array()},
                                {"selectedSkills", Json::array()},
                                {"clientRequestId", request_id}}}};
    if (recover_first) process.send("recover", "codex_conversation_recover", recover_args);
    process.send("submit", "codex_turn_submit", submit_args);
    if (!recover_first) process.send("recover", "codex_conversation_recover", recover_args);

    const Reply recovered = process.answer("recover");
    ASSERT_TRUE(recovered.ok) << recovered.error;
    EXPECT_EQ(recovered.value.at("status"), "active") << recovered.value;
    const Reply submitted = process.answer("submit");
    ASSERT_TRUE(submitted.ok) << submitted.error;
    const std::string task = submitted.value.at("taskId");
    EXPECT_EQ(finalized(process, task).at("params").at("status"), "succeeded");
    EXPECT_EQ(task_status(task), "succeeded");

    EXPECT_EQ(single_text(connection, "SELECT codex_status FROM conversations WHERE id = 'c1'"), "active");
    EXPECT_EQ(single_text(connection, "SELECT codex_thread_id FROM conversations WHERE id = 'c1'"), "thread-1");
    for (const auto& r : records()) EXPECT_NE(r["kind"], "writer-refused") << r;
    for (const auto& params : codex.sent("thread/resume")) EXPECT_EQ(params.at("threadId"), "thread-1");
    EXPECT_TRUE(codex.sent("thread/start").empty());
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// A turn in a drama or a redraw project tells the agent the project's
// workflow, rules and documents ahead of the user's words; a plain folder
// gets no project context.
TEST_F(AgentTurnsTest, WorkflowProjectTurnsSendTheProjectContextFirst) {
  play(scenario(kSucceeds));
  const fs::path resources = home.path() / "resources";
  fs::create_directories(resources / "agent-skills" / "drama-gen");
  std::ofstream(resources / "agent-skills" / "drama-gen" / "SKILL.md") << "# Drama skill body\n";
  const fs::path drama = home.path() / "drama";
  const fs::path redraw = home.path() / "redraw";
  fs::create_directories(drama);
  fs::create_directories(redraw / ".mirevak");
  std::ofstream(redraw / ".mirevak" / "project_manifest.json") << R"({"projectType": "redraw", "paths": {}})";
  std::ofstream(redraw / "project_config.json") << R"({"redraw_execution_policy": {"mode": "delegated"}})";

  auto env = environment();
  env["MIREVAK_RESOURCE_DIR"] = resources.string();
  HeadlessProcess process(home.path(), env);
  make_conversation(process);
  submit(process, "r1", "start drama", drama, "drama-gen/SKILL.md");
  submit(process, "r2", "continue redraw", redraw);
  submit(process, "r3", "plain", project());
  for (const char* task : {"codex-turn-r1", "codex-turn-r2", "codex-turn-r3"})
    EXPECT_EQ(finalized(process, task).at("params").at("status"), "succeeded") << task;

  std::vector<Json> inputs;
  for (const auto& params : codex.sent("turn/start")) inputs.push_back(params["input"]);
  ASSERT_EQ(inputs.size(), 3u);
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"drama",
       {"Current workspace: `" + drama.string() + "`",
        "Internal selected workflow skill (routing only; do not quote to user): `drama-gen/SKILL.md`",
        "Internal configured project skills:\n- `drama-gen/SKILL.md`",
        "When creating, moving, copying, downloading, or reporting Mirevak project artifacts:",
        "## `drama-gen/SKILL.md`\n\n```markdown\n# Drama skill body\n```",
        "Reference `drama-gen/references/project-structure.md` should be read"},
       {"redraw/SKILL.md"}},
      {"redraw",
       {"Current workspace: `" + redraw.string() + "`", "- `redraw/SKILL.md`",
        "Redraw registered-script route:", "```json\n{\n  \"mode\": \"delegated\"\n}\n```",
        "## `.mirevak/project_manifest.json`", "\"referencePath\": \"redraw/references/project-structure.md\"",
        "Internal registered workflow scripts:", "Reference `redraw/references/project-structure.md` should be read"},
       {"Internal selected workflow skill", "Mirevak project artifacts:"}},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    ASSERT_GE(inputs[i].size(), 2u) << c.name;
    const std::string context = inputs[i][0].at("text");
    EXPECT_TRUE(context.starts_with("# Mirevak Project Context\n\n")) << c.name;
    for (const auto& text : c.present) EXPECT_NE(context.find(text), std::string::npos) << c.name << ": " << text;
    for (const auto& text : c.absent) EXPECT_EQ(context.find(text), std::string::npos) << c.name << ": " << text;
  }
  // The plain folder's turn carries only what the user wrote.
  for (const auto& item : inputs[2])
    EXPECT_EQ(item.value("text", "").find("Mirevak Project Context"), std::string::npos);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// In a redraw project the user's pick of the legacy localization skill gives
// way to the redraw skill; the other picks stay.
TEST_F(AgentTurnsTest, RedrawProjectTurnGetsTheRedrawSkillInsteadOfTheLegacyOne) {
  play(scenario(kSucceeds));
  const fs::path resources = home.path() / "resources";
  for (const char* skill : {"redraw", "mirevak-drama-localization-pipeline", "docx"}) {
    fs::create_directories(resources / "agent-skills" / skill);
    std::ofstream(resources / "agent-skills" / skill / "SKILL.md") << "# " << skill << "\n";
  }
  const fs::path redraw = home.path() / "redraw";
  fs::create_directories(redraw / ".mirevak");
  std::ofstream(redraw / ".mirevak" / "project_manifest.json") << R"({"projectType": "redraw"})";

  auto env = environment();
  env["MIREVAK_RESOURCE_DIR"] = resources.string();
  HeadlessProcess process(home.path(), env);
  make_conversation(process);
  const Json picked = Json::array(
      {{{"name", "mirevak-drama-localization-pipeline"}, {"path", "mirevak-drama-localization-pipeline/SKILL.md"}},
       {{"name", "docx"}, {"path", "docx/SKILL.md"}}});
  submit(process, "r1", "continue", redraw, std::nullopt, picked);
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "succeeded");

  std::set<std::string> skills;
  for (const auto& r : records()) {
    if (r["kind"] != "stdin") continue;
    auto message = Json::parse(r["line"].get<std::string>());
    if (message.value("method", "") != "turn/start") continue;
    for (const auto& item : message["params"]["input"])
      if (item.value("type", "") == "skill") skills.insert(item.at("name").get<std::string>());
  }
  EXPECT_EQ(skills, (std::set<std::string>{"docx", "redraw"}));
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(AgentTurnsTest, FailedTurnPausesTheQueueAndResumeContinuesIt) {
  play(scenario(kFails));
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  EXPECT_EQ(submit(process, "r1", "hello").at("disposition"), "accepted");
  EXPECT_EQ(submit(process, "r2", "again").at("disposition"), "queued");
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "failed");
  expect_well_formed(events_of(process, "codex-turn-r1"));

  Json snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  EXPECT_EQ(snapshot.at("queuePaused"), true);
  EXPECT_TRUE(events_of(process, "codex-turn-r2").empty());
  EXPECT_EQ(task_status("codex-turn-r2"), "queued");

  play(scenario(kSucceeds));
  ok(process, "codex_pending_queue_resume", {{"conversationId", "c1"}});
  EXPECT_EQ(finalized(process, "codex-turn-r2").at("params").at("status"), "succeeded");
  expect_well_formed(events_of(process, "codex-turn-r2"));
  snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  EXPECT_EQ(snapshot.at("queuePaused"), false);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(AgentTurnsTest, CancelKeepsThePartialTextAndEndsTheProcessTree) {
  play(scenario(kHangsWithDescendant));
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  submit(process, "r1", "hello");
  process.wait_for_event(
      [](const Json& e) { return is_turn_event(e) && e["payload"]["method"] == "item/agentMessage/delta"; });
  // The descendant is recorded after the delta is written.
  std::vector<pid_t> tree;
  for (int i = 0; i < 500 && tree.size() < 2; ++i) {
    tree.clear();
    for (const auto& r : records())
      if (r["kind"] == "start" || r["kind"] == "descendant") tree.push_back(r["pid"].get<pid_t>());
    if (tree.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(tree.size(), 2u);

  EXPECT_EQ(ok(process, "codex_cancel_conversation", {{"conversationId", "c1"}}), true);
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "cancelled");
  expect_well_formed(events_of(process, "codex-turn-r1"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (pid_t pid : tree) {
    while (pid_alive(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pid_alive(pid)) << pid;
  }
  EXPECT_EQ(task_status("codex-turn-r1"), "cancelled");
  auto connection = raw_connection(database_file());
  EXPECT_EQ(single_text(connection, "SELECT content FROM messages WHERE conversation_id = 'c1' AND role = 'assistant'"),
            "partial");
  // Nothing runs any more: a second cancel finds nothing.
  EXPECT_EQ(ok(process, "codex_cancel_conversation", {{"conversationId", "c1"}}), false);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// The agent's folders hold its login and configuration: private, also when
// an earlier version left one open to others.
TEST_F(AgentTurnsTest, TheAgentsFoldersArePrivate) {
  const fs::path agent_root = home.path() / "mirevakvorn";
  fs::create_directories(agent_root / "codex-home");
  fs::permissions(agent_root / "codex-home", fs::perms(0755));
  play(scenario(kSucceeds));
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  submit(process, "r1", "hello");
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "succeeded");
  EXPECT_EQ(process.close_input_and_wait(), 0);
  for (const char* name : {"codex", "codex-home"}) {
    struct stat st {};
    ASSERT_EQ(::stat((agent_root / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << name;
  }
}

// A grandchild that leaves the agent's tree through a double fork into a
// session of its own must still end with its turn, or with the program when
// the program ends first, and leave no zombie behind.
TEST_F(AgentTurnsTest, DescendantsThatLeaveTheTreeEndWithTheTurnOrTheProgram) {
  const std::string completed =
      "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
      "\"status\":\"completed\"}}}\n";
  struct Case {
    const char* name;
    std::string turn;
    bool turn_ends;  // else the program's input is closed while the turn runs
  };
  const Case cases[] = {
      {"the turn completes", delta("a") + "spawn-orphan\n" + completed, true},
      {"the agent exits first", delta("a") + "spawn-orphan\nexit 0\n", true},
      {"the program exits first", delta("a") + "spawn-orphan\nexpect never/sent\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(codex.record_path());
    fs::remove(database_file());
    play(scenario(c.turn));
    HeadlessProcess process(home.path(), environment());
    make_conversation(process);
    submit(process, "r1", "hello");
    const Json descendant = recorded("descendant");
    ASSERT_FALSE(descendant.is_null());
    const pid_t orphan = descendant["pid"].get<pid_t>();
    auto gone_soon = [&] { return ends_soon(orphan); };
    if (c.turn_ends) {
      finalized(process, "codex-turn-r1");
      EXPECT_TRUE(gone_soon()) << orphan;
      // Reaped as well: no child of the program stays a zombie. Other
      // children (probes the turn ran) may be caught between their exit and
      // their waiter's reaping, so the list must empty, not be empty at once.
      EXPECT_EQ(zombies_that_stay(process.pid()), std::vector<pid_t>{});
    }
    EXPECT_EQ(process.close_input_and_wait(), 0);
    EXPECT_TRUE(gone_soon()) << orphan;
    if (pid_alive(orphan)) ::kill(orphan, SIGKILL);
  }
}

// The cgroup folder a running program keeps its agents in, as its run file
// names it; none when the machine gives it none.
std::optional<std::string> agents_cgroup(const fs::path& config_dir) {
  for (const auto& entry : fs::directory_iterator(config_dir / "runs")) {
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);)
      if (line.starts_with("cgroup ")) return line.substr(7);
  }
  return std::nullopt;
}

// A descendant that leaves the agent's tree, its session and its
// environment (setsid, a double fork, an exec with no environment) carries
// nothing that says whose it is; the agent's cgroup leaf still holds it,
// and it ends with the turn.
TEST_F(AgentTurnsTest, ADescendantThatClearsEverythingStillEndsWithTheTurn) {
  const std::string completed =
      "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
      "\"status\":\"completed\"}}}\n";
  play(scenario(delta("a") + "spawn-bare-orphan\nwait-file " + (home.path() / "go").string() + "\n" + completed));
  HeadlessProcess process(home.path(), environment());
  // Answered once the start-up, which writes the run file, is over.
  make_conversation(process);
  const auto cgroup = agents_cgroup(home.path() / "mirevakvorn");
  if (!cgroup) {
    EXPECT_EQ(process.close_input_and_wait(), 0);
    GTEST_SKIP() << "No writable cgroup v2 hierarchy for this process here: agents are contained by process marks "
                    "only, which a descendant that clears its environment escapes.";
  }
  submit(process, "r1", "hello");
  const Json descendant = recorded("descendant");
  ASSERT_FALSE(descendant.is_null());
  const pid_t orphan = descendant["pid"].get<pid_t>();
  // Out of the tree and, once its exec is done, unmarked; but in the
  // agent's leaf.
  auto environment_size = [&] {
    std::ifstream environment("/proc/" + std::to_string(orphan) + "/environ");
    return std::string(std::istreambuf_iterator<char>(environment), {}).size();
  };
  for (int i = 0; i < 500 && environment_size() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(environment_size(), 0u);
  std::ifstream cgroup_of("/proc/" + std::to_string(orphan) + "/cgroup");
  std::string unified;
  for (std::string line; std::getline(cgroup_of, line);)
    if (line.starts_with("0::")) unified = line;
  EXPECT_NE(unified.find(fs::path(*cgroup).filename().string() + "/"), std::string::npos) << unified;

  std::ofstream(home.path() / "go").put('\n');
  finalized(process, "codex-turn-r1");
  EXPECT_TRUE(ends_soon(orphan)) << orphan;
  EXPECT_EQ(zombies_that_stay(process.pid()), std::vector<pid_t>{});
  EXPECT_EQ(process.close_input_and_wait(), 0);
  EXPECT_FALSE(fs::exists(*cgroup));
  if (pid_alive(orphan)) ::kill(orphan, SIGKILL);
}

// The unified ("0::") cgroup line of a process.
std::string cgroup_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
  for (std::string line; std::getline(file, line);)
    if (line.starts_with("0::")) return line;
  return {};
}

// The folder of a cgroup line ("0::<path>") in the hierarchy.
fs::path folder_of(const UnifiedHierarchy& hierarchy, const std::string& line) {
  return hierarchy.mount_point / fs::path(line.substr(3)).relative_path();
}

// Whether the file goes; waits as long as the program may take to end an
// agent whose processes the kernel holds, so that only a file that stays
// fails.
bool gone_eventually(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !fs::exists(file);
}

// A descendant that moves itself out of the agent's cgroup leaf (a double
// fork, a session of its own, its pid written into another folder's
// cgroup.procs) ends with the turn. Each case runs as the program runs here
// and in a folder delegated to it below that (the program's own cgroup then
// is not the hierarchy's root), moving into the hierarchy's root, the
// program's own folder, the run folder or a folder the escapee makes.
class LeafEscapeTest : public AgentTurnsTest {
 protected:
  void SetUp() override {
    hierarchy_ = unified_hierarchy();
    if (!hierarchy_ || !fs::exists(hierarchy_->mount_point / "cgroup.procs"))
      GTEST_SKIP() << "No cgroup v2 hierarchy here.";
  }
  std::optional<UnifiedHierarchy> hierarchy_;

  // Whether the kernel refuses the move: where the hierarchy makes cgroup
  // namespaces boundaries and the program may make one (root).
  static bool refused_by_kernel(const UnifiedHierarchy& hierarchy) {
    return hierarchy.namespaces_are_boundaries && ::geteuid() == 0;
  }

  static constexpr const char* kTurnCompleted =
      "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":{\"id\":\"turn-1\","
      "\"status\":\"completed\"}}}\n";

  // Starts the program afresh (no record, store or run files of the case
  // before), as it runs here or, `in_delegated`, moved into a folder
  // delegated to it below that (`delegated`, removed with the case): its own
  // cgroup then is not the hierarchy's root.
  std::unique_ptr<HeadlessProcess> start_program(const UnifiedHierarchy& hierarchy, bool in_delegated,
                                                 std::optional<CgroupFolder>& delegated) {
    fs::remove(codex.record_path());
    fs::remove(database_file());
    fs::remove_all(home.path() / "mirevakvorn" / "runs");
    auto env = environment();
    fs::path program = MV_BINARY_PATH;
    if (in_delegated) {
      delegated.emplace(hierarchy.own_folder / ("agent-turns-test-" + std::to_string(::getpid())), true);
      program = home.path() / "in-delegated-folder.sh";
      std::ofstream(program)
          << "#!/bin/sh\necho $$ > \"$MV_TEST_CGROUP/cgroup.procs\" || exit 1\nexec \"$MV_TEST_PROGRAM\" \"$@\"\n";
      fs::permissions(program, fs::perms(0755));
      env["MV_TEST_CGROUP"] = delegated->path().string();
      env["MV_TEST_PROGRAM"] = MV_BINARY_PATH;
    }
    return std::make_unique<HeadlessProcess>(home.path(), env, program);
  }

  // The program's run folder, once the program has a conversation; none
  // (and the program ended) when the machine gives it no cgroup folder.
  std::optional<fs::path> run_folder_of(HeadlessProcess& process) {
    make_conversation(process);
    const auto cgroup = agents_cgroup(process.config_dir());
    if (!cgroup) {
      EXPECT_EQ(process.close_input_and_wait(), 0);
      return std::nullopt;
    }
    return fs::path(*cgroup);
  }

  static constexpr const char* kNoRunFolder =
      "No writable cgroup v2 folder for the program here: agents are contained by process marks only.";

  // Runs every case with an escapee that clears its environment (`bare`)
  // or keeps it; false (and nothing checked) when the program has no
  // cgroup folder here.
  bool escapees_end_with_the_turn(const UnifiedHierarchy& hierarchy, bool bare) {
    const std::string completed = kTurnCompleted;
    enum class Target { HierarchyRoot, OwnFolder, RunFolder, NewFolder };
    static const char* const kTargets[] = {"the hierarchy's root", "the program's own folder", "the run folder",
                                           "a new folder"};
    for (bool in_delegated : {false, true}) {
      for (Target target_kind : {Target::HierarchyRoot, Target::OwnFolder, Target::RunFolder, Target::NewFolder}) {
        SCOPED_TRACE(std::string(kTargets[static_cast<int>(target_kind)]) + (in_delegated ? ", delegated" : ""));
        std::optional<CgroupFolder> delegated;
        const auto started = start_program(hierarchy, in_delegated, delegated);
        HeadlessProcess& process = *started;
        const auto run = run_folder_of(process);
        if (!run) return false;
        const fs::path run_folder = *run;
        const fs::path target = target_kind == Target::HierarchyRoot ? hierarchy.mount_point
                                : target_kind == Target::OwnFolder   ? run_folder.parent_path()
                                : target_kind == Target::RunFolder
                                    ? run_folder
                                    : run_folder.parent_path() / ("agent-turns-escape-" + std::to_string(::getpid()));
        // The escapee makes it; it goes with the test.
        std::optional<CgroupFolder> made;
        if (target_kind == Target::NewFolder) made.emplace(target, false);
        play(scenario(delta("a") + "spawn-cgroup-escapee " + target.string() + (bare ? " bare" : "") + "\nwait-file " +
                      (home.path() / "go").string() + "\n" + completed));
        fs::remove(home.path() / "go");
        submit(process, "r1", "hello");
        const Json descendant = recorded("descendant");
        EXPECT_FALSE(descendant.is_null());
        if (descendant.is_null()) return true;
        const pid_t escapee = descendant["pid"].get<pid_t>();
        // Where the kernel lets it move, it did: only its mark finds it.
        EXPECT_EQ(descendant["moved"].get<bool>(), !refused_by_kernel(hierarchy));
        const fs::path leaf = folder_of(hierarchy, cgroup_of(recorded("start")["pid"].get<pid_t>()));

        // The agent's end is over once its leaf has gone; the escapee was
        // killed before that.
        std::ofstream(home.path() / "go").put('\n');
        finalized(process, "codex-turn-r1");
        EXPECT_TRUE(gone_eventually(leaf)) << leaf;
        EXPECT_TRUE(ends_soon(escapee)) << escapee;
        EXPECT_EQ(process.close_input_and_wait(), 0);
        EXPECT_FALSE(fs::exists(run_folder));
        if (pid_alive(escapee)) ::kill(escapee, SIGKILL);
        ends_soon(escapee);
      }
    }
    return true;
  }
};

// One that keeps the agent's mark ends by it, wherever it went.
TEST_F(LeafEscapeTest, AnEscapeeThatKeepsTheMarkEndsWithTheTurn) {
  const auto& hierarchy = hierarchy_;
  if (!escapees_end_with_the_turn(*hierarchy, false)) GTEST_SKIP() << kNoRunFolder;
}

// One that also clears its environment carries nothing that says whose it
// is: only the kernel's refusal of the move keeps it in the leaf.
TEST_F(LeafEscapeTest, AnEscapeeThatClearsTheMarkIsRefusedTheMove) {
  const auto& hierarchy = hierarchy_;
  if (!refused_by_kernel(*hierarchy)) {
    GTEST_SKIP() << "The cgroup v2 hierarchy here is mounted without nsdelegate"
                 << (::geteuid() == 0 ? "" : ", or the program may make no cgroup namespace (not root)")
                 << ": nothing stops a descendant moving itself out of its leaf, and one that also clears its "
                    "environment is not found (see the README).";
  }
  if (!escapees_end_with_the_turn(*hierarchy, true)) GTEST_SKIP() << kNoRunFolder;
}

// Nothing of the program's own is in its run folder but its agents'
// leaves: a descendant that clears its environment and moves itself there,
// or into a folder it makes there, ends with its turn, and the folders go;
// another agent's leaf in the same run, and what runs in it, stay.
TEST_F(LeafEscapeTest, AnEscapeeIntoTheRunFolderEndsWithTheTurn) {
  const auto& hierarchy = hierarchy_;
  const std::string completed = kTurnCompleted;
  const struct {
    const char* name;
    fs::path folder;  // below the run folder
  } kTargets[] = {{"the run folder", ""},
                  {"a new folder beside the leaf", "escape"},
                  {"a folder inside a new one", "escape/inner"}};
  for (bool in_delegated : {false, true}) {
    for (const auto& target : kTargets) {
      SCOPED_TRACE(std::string(target.name) + (in_delegated ? ", delegated" : ""));
      std::optional<CgroupFolder> delegated;
      const auto started = start_program(*hierarchy, in_delegated, delegated);
      HeadlessProcess& process = *started;
      const auto run = run_folder_of(process);
      if (!run) GTEST_SKIP() << kNoRunFolder;
      const fs::path run_folder = *run;

      // Another agent that runs on, with a descendant in its leaf.
      const fs::path other_go = home.path() / "other-go";
      fs::remove(other_go);
      play(scenario(delta("b") + "spawn-descendant\nwait-file " + other_go.string() + "\n" + completed));
      process.send("chat", "codex_chat_once", {{"cwd", project().string()}, {"prompt", "a title, please"}});
      const pid_t other_descendant = recorded("descendant")["pid"].get<pid_t>();
      const pid_t other_agent = recorded("start")["pid"].get<pid_t>();
      const std::string other_leaf = cgroup_of(other_agent);
      EXPECT_NE(other_leaf.find(run_folder.filename().string() + "/"), std::string::npos) << other_leaf;
      fs::remove(codex.record_path());

      const fs::path into = run_folder / target.folder;
      std::optional<CgroupFolder> made;
      if (!target.folder.empty()) made.emplace(run_folder / *target.folder.begin(), false);
      play(scenario(delta("a") + "spawn-cgroup-escapee " + into.string() + " bare\nwait-file " +
                    (home.path() / "go").string() + "\n" + completed));
      fs::remove(home.path() / "go");
      submit(process, "r1", "hello");
      const Json descendant = recorded("descendant");
      ASSERT_FALSE(descendant.is_null());
      const pid_t escapee = descendant["pid"].get<pid_t>();
      EXPECT_EQ(descendant["moved"].get<bool>(), !refused_by_kernel(*hierarchy));
      const fs::path leaf = folder_of(*hierarchy, cgroup_of(recorded("start")["pid"].get<pid_t>()));
      ASSERT_EQ(leaf.parent_path(), run_folder);

      // The agent's end is over once its leaf has gone: the escapee was
      // killed and waited for before that, and the folders it made went.
      std::ofstream(home.path() / "go").put('\n');
      finalized(process, "codex-turn-r1");
      EXPECT_TRUE(gone_eventually(leaf)) << leaf;
      EXPECT_TRUE(ends_soon(escapee)) << escapee;
      if (made) {
        EXPECT_FALSE(fs::exists(made->path()));
      }
      EXPECT_TRUE(pid_alive(other_agent));
      EXPECT_TRUE(pid_alive(other_descendant));
      EXPECT_EQ(cgroup_of(other_descendant), other_leaf);

      // Its leaf goes with it.
      std::ofstream(other_go).put('\n');
      EXPECT_TRUE(process.answer("chat").ok);
      EXPECT_TRUE(ends_soon(other_descendant)) << other_descendant;
      EXPECT_EQ(process.close_input_and_wait(), 0);
      EXPECT_FALSE(fs::exists(run_folder));
      for (pid_t pid : {escapee, other_agent, other_descendant})
        if (pid_alive(pid)) ::kill(pid, SIGKILL);
      ends_soon(escapee);
    }
  }
}

// One agent cannot take containment from the next. While a one-shot chat's
// agent runs, its descendant makes the names a leaf might be given in the
// run folder, or limits the run folder to the folders it holds; the next
// agent, a conversation's, still starts in a leaf of its own there, and its
// descendant that leaves its session and clears its environment ends with
// its turn. A limit on the folder the program was given is not the
// program's to lift: that turn fails, saying why, and no agent starts.
TEST_F(LeafEscapeTest, ASiblingAgentCannotTakeTheNextAgentsLeaf) {
  const auto& hierarchy = hierarchy_;
  const std::string completed = kTurnCompleted;
  const struct {
    const char* name;
    bool in_delegated;
    bool on_own_folder;  // else on the run folder
    const char* hostile;
    bool contained;
  } kCases[] = {
      {"names squatted", false, false, "cgroup-squat {} 20", true},
      {"run folder limited", false, false, "cgroup-limit {}", true},
      {"run folder limited, delegated", true, false, "cgroup-limit {}", true},
      {"the program's own folder limited", true, true, "cgroup-limit {}", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<CgroupFolder> delegated;
    const auto started = start_program(*hierarchy, c.in_delegated, delegated);
    HeadlessProcess& process = *started;
    const auto run = run_folder_of(process);
    if (!run) GTEST_SKIP() << kNoRunFolder;
    const fs::path run_folder = *run;

    // The hostile sibling.
    std::string hostile = c.hostile;
    hostile.replace(hostile.find("{}"), 2, (c.on_own_folder ? run_folder.parent_path() : run_folder).string());
    const fs::path other_go = home.path() / "other-go";
    fs::remove(other_go);
    play(scenario(delta("b") + hostile + "\nwait-file " + other_go.string() + "\n" + completed));
    process.send("chat", "codex_chat_once", {{"cwd", project().string()}, {"prompt", "a title, please"}});
    const Json done = recorded("hostile");
    ASSERT_FALSE(done.is_null());
    EXPECT_TRUE(done.value("made", 0) >= 16 || done.value("limited", false)) << done;
    fs::remove(codex.record_path());

    const fs::path go = home.path() / "go";
    fs::remove(go);
    play(scenario(delta("a") + "spawn-bare-orphan\nwait-file " + go.string() + "\n" + completed));
    submit(process, "r1", "hello");
    if (c.contained) {
      const Json descendant = recorded("descendant");
      ASSERT_FALSE(descendant.is_null());
      const pid_t orphan = descendant["pid"].get<pid_t>();
      const pid_t agent = recorded("start")["pid"].get<pid_t>();
      const std::string leaf = cgroup_of(agent);
      EXPECT_NE(leaf.find(run_folder.filename().string() + "/"), std::string::npos) << leaf;
      EXPECT_EQ(cgroup_of(orphan), leaf);
      std::ofstream(go).put('\n');
      EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "succeeded");
      EXPECT_TRUE(ends_soon(orphan)) << orphan;
      if (pid_alive(orphan)) ::kill(orphan, SIGKILL);
    } else {
      const Json ended = finalized(process, "codex-turn-r1").at("params");
      EXPECT_EQ(ended.at("status"), "interrupted");
      EXPECT_NE(ended.value("errorMessage", "").find("无法为 Codex 创建独立的 cgroup，未启动 Codex"), std::string::npos)
          << ended;
      EXPECT_TRUE(recorded_now("start").is_null());
    }
    std::ofstream(other_go).put('\n');
    EXPECT_TRUE(process.answer("chat").ok);
    EXPECT_EQ(process.close_input_and_wait(), 0);
    EXPECT_FALSE(fs::exists(run_folder));
  }
}

// An agent that keeps starting short-lived background processes leaves no
// zombies behind while its turn runs: each is reaped as it ends.
TEST_F(AgentTurnsTest, OrphansThatEndDuringATurnAreReapedAsTheyEnd) {
  play(scenario(delta("a") + "spawn-short-orphans 200\nexpect never/sent\n"));
  HeadlessProcess process(home.path(), environment());
  make_conversation(process);
  submit(process, "r1", "hello");
  const Json ended = recorded("short-orphans");
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended["pids"].size(), 200u);
  const pid_t agent = recorded("start")["pid"].get<pid_t>();
  // All have ended, the turn runs on.
  EXPECT_EQ(zombies_that_stay(process.pid()), std::vector<pid_t>{});
  EXPECT_TRUE(pid_alive(agent));
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(AgentTurnsTest, AnAgentThatNeverAnswersDoesNotKeepTheProgramAliveAfterItsInputEnds) {
  // A one-shot chat has no time limit of its own; the program still exits,
  // answers the chat as abandoned, says so in its exit status and takes the
  // agent's process with it.
  play(scenario(kHangs));
  HeadlessProcess process(home.path(), environment());
  process.send("chat", "codex_chat_once", {{"cwd", project().string()}, {"prompt", "a title, please"}});
  process.wait_for_event([](const Json& e) {
    return e.at("event") == "codex-app-server-event" && e["payload"]["method"] == "item/agentMessage/delta";
  });
  pid_t agent = 0;
  for (const auto& r : records())
    if (r["kind"] == "start") agent = r["pid"].get<pid_t>();
  ASSERT_NE(agent, 0);
  EXPECT_EQ(process.close_input_and_wait(), 1);
  EXPECT_FALSE(pid_alive(agent));
  const Reply chat = process.answer("chat");
  EXPECT_FALSE(chat.ok);
  EXPECT_EQ(chat.error, platform::kAbandonedRequestText);
}

// A program killed mid-turn takes its agent with it at once. What the agent
// started, in its tree or out of it, is ended by the next start at the
// latest.
TEST_F(AgentTurnsTest, TheAgentAndItsDescendantsEndWithAKilledProgram) {
  pid_t agent = 0;
  std::vector<pid_t> descendants;
  std::size_t expected = 2;
  {
    HeadlessProcess process(home.path(), environment());
    make_conversation(process);
    // Where the agent has a cgroup leaf, also one that cleared its
    // environment: only the leaf, named by the killed run's file, finds it.
    const bool leaves = agents_cgroup(home.path() / "mirevakvorn").has_value();
    if (leaves) expected = 3;
    play(scenario(delta("a") + "spawn-descendant\nspawn-orphan\n" + (leaves ? "spawn-bare-orphan\n" : "") +
                  "expect never/sent\n"));
    submit(process, "r1", "hello");
    for (int i = 0; i < 1000 && descendants.size() < expected; ++i) {
      descendants.clear();
      for (const auto& r : records()) {
        if (r["kind"] == "start") agent = r["pid"].get<pid_t>();
        if (r["kind"] == "descendant") descendants.push_back(r["pid"].get<pid_t>());
      }
      if (descendants.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(descendants.size(), expected);
    process.kill_now();
  }
  EXPECT_TRUE(ends_soon(agent)) << agent;

  HeadlessProcess process(home.path(), environment());
  ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  for (pid_t pid : descendants) EXPECT_TRUE(ends_soon(pid)) << pid;
  EXPECT_EQ(process.close_input_and_wait(), 0);
  for (pid_t pid : descendants)
    if (pid_alive(pid)) ::kill(pid, SIGKILL);
}

TEST_F(AgentTurnsTest, TurnCutOffByACrashIsInterruptedAtTheNextStart) {
  play(scenario(kHangs));
  {
    HeadlessProcess process(home.path(), environment());
    make_conversation(process);
    submit(process, "r1", "hello");
    submit(process, "r2", "again");
    process.wait_for_event(
        [](const Json& e) { return is_turn_event(e) && e["payload"]["method"] == "item/agentMessage/delta"; });
    process.kill_now();
  }
  play(scenario(kSucceeds));
  HeadlessProcess process(home.path(), environment());
  Json snapshot = ok(process, "codex_turn_attach", {{"conversationId", "c1"}});
  EXPECT_EQ(snapshot.at("queuePaused"), true);
  EXPECT_TRUE(snapshot.at("task").is_null());
  EXPECT_EQ(task_status("codex-turn-r1"), "interrupted");
  EXPECT_EQ(task_status("codex-turn-r2"), "queued");
  // Recovery publishes nothing; the paused queue waits for the user.
  for (const auto& e : process.events()) EXPECT_FALSE(is_turn_event(e)) << e;
  ok(process, "codex_pending_queue_resume", {{"conversationId", "c1"}});
  EXPECT_EQ(finalized(process, "codex-turn-r2").at("params").at("status"), "succeeded");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
