// Supervised turns of the pinned Codex CLI (installed in .tools/codex by
// scripts/install-deps.sh) through the running program: signed in against a
// fake member service, with the chosen models served by the fake model API.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/fake_model_api.h"
#include "fakes/fake_service.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;
using testing::envelope;
using testing::FakeService;

// Runs whole turns from submit to the finalized event and checks each outcome in the event, in the
// SQLite file and in the requests the fake model API received. SetUp logs in and inserts the
// single conversation, c1, that the tests share; a test then scripts the model with model_answers,
// calls submit and waits in finalized. The request id ties submit to finalized. The bearer key
// seen by the model API shows whose account a turn was charged to.
const fs::path kCodexBin = fs::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools" / "codex" / "node_modules" / ".bin";

class RealCodexTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, which matters because process_ is still
    // null at this point.
    if (!fs::exists(kCodexBin / "codex"))
      GTEST_SKIP() << "the pinned Codex CLI is not installed (scripts/install-deps.sh)";
    fs::create_directories(project_);
    // The program starts here because its environment needs the addresses of the fakes. The pinned
    // folder goes first on PATH, so its codex is found ahead of one installed on the system.
    process_ = std::make_unique<HeadlessProcess>(
        home_.path(),
        std::map<std::string, std::string>{{"PATH", kCodexBin.string() + ":" + std::getenv("PATH")},
                                           {"MIREVAK_API_BASE_URL", member_.base_url()},
                                           {"MIREVAK_GATEWAY_MODELS_URL", member_.base_url() + "/api/models"},
                                           {"MIREVAK_GATEWAY_API_BASE_URL", model_api_.base_url() + "/v1"},
                                           {"MIREVAK_LOCAL_DEV", ""}});
    // Has to be in place before the login request below. The apiKey in it is the key the gateway
    // test later expects at the model API.
    member_.set_reply("POST", "/member/auth/login",
                      envelope(200, "ok", Json{{"token", "tok.en.x"}, {"region", "CN"}, {"apiKey", "member-key"}}));
    Reply login = process_->request("mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}});
    ASSERT_TRUE(login.ok) << login.error;
    ASSERT_TRUE(process_->request("codex_turn_snapshot", {{"conversationId", "none"}}).ok);
    auto db = connection();
    // These rows go straight into the database file of the running program, so its tables must
    // exist by now. The folder stored as path and codex_cwd is the one submit sends as cwd.
    exec(db, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '" +
                 project_.string() + "', 't', 't');" +
                 "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                 " VALUES ('c1', 'p1', 'Chat', 't', 't', '" +
                 project_.string() + "')");
  }

  // The model's next answers; the gateway's base address loses its "/v1",
  // so either form is answered.
  void model_answers(int count, const std::string& text, std::chrono::milliseconds delay = {}) {
    auto reply = testing::responses_stream_reply(text);
    reply.delay = delay;
    // Each round registers the reply once per path, so a count of 4 makes eight registrations,
    // four for either address.
    for (int i = 0; i < count; ++i) {
      model_api_.reply("POST", "/responses", reply);
      model_api_.reply("POST", "/v1/responses", reply);
    }
  }

  // The gateway and the user's own model both point at the same fake API, so only the provider and
  // the key differ between them.
  Json model(const std::string& provider, const std::string& key) const {
    return {{"provider", provider},
            {"modelName", "fake-model"},
            {"baseUrl", model_api_.base_url() + "/v1"},
            {"apiKey", key}};
  }

  // Returns once the request is answered, not when the turn ends: an ok reply may also mean that
  // the message was queued. Use a new request_id for each turn of a test, since finalized finds
  // the turn by it.
  Reply submit(const std::string& request_id, const Json& model_config) {
    Json input = {{"conversationId", "c1"},       {"cwd", project_.string()},        {"content", "Say hello"},
                  {"attachments", Json::array()}, {"selectedSkills", Json::array()}, {"clientRequestId", request_id},
                  {"modelConfig", model_config}};
    return process_->request("codex_turn_submit", {{"input", input}});
  }

  // Waits for the end of the turn submitted under request_id; "r1" is matched as task
  // "codex-turn-r1". The status is not part of the match, so a failed turn ends the wait too and
  // the caller must check it.
  Json finalized(const std::string& request_id) {
    return process_
        ->wait_for_event([&](const Json& e) {
          // The event name is tested first, so taskId and method are read from turn events only.
          return e["event"] == "codex-turn-event" && e["payload"]["taskId"] == "codex-turn-" + request_id &&
                 e["payload"]["method"] == "mirevak/codex/turnFinalized";
        })
        .at("payload")
        .at("params");
  }

  store::Connection connection() const { return raw_connection(home_.path() / "mirevakvorn" / "mirevakvorn.sqlite"); }
  // The column is pasted into the SQL as it stands, so pass a column name and not a value.
  std::string conversation_text(const std::string& column) const {
    auto db = connection();
    return single_text(db, "SELECT " + column + " FROM conversations WHERE id = 'c1'");
  }

  // Must stay ahead of project_, whose initializer reads its path.
  store::testing::TempDir home_;
  const fs::path project_ = home_.path() / "project";
  FakeService member_;
  FakeService model_api_;
  // Declared last so that it is destroyed first, while the fakes and the home folder it uses still
  // exist.
  std::unique_ptr<HeadlessProcess> process_;
};

TEST_F(RealCodexTurn, GatewayTurnSucceedsWithTheModelsText) {
  model_answers(4, "Hello from the fake model");
  Reply submitted = submit("r1", model("mirevak-gateway", ""));
  ASSERT_TRUE(submitted.ok) << submitted.error;

  // Waiting here comes before the database read, which looks for the text of the finished turn.
  EXPECT_EQ(finalized("r1")["status"], "succeeded");
  auto db = connection();
  EXPECT_EQ(single_text(db, "SELECT content FROM messages WHERE conversation_id = 'c1' AND role = 'assistant'"),
            "Hello from the fake model");
  // Guards the index into the first request below.
  ASSERT_FALSE(model_api_.requests().empty());
  // The member's key from the saved login pays for the gateway model.
  EXPECT_EQ(model_api_.requests()[0].header("authorization"), "Bearer member-key");
  // The agent opens its turn without warnings about features this platform
  // does not have.
  for (const auto& event : process_->events()) EXPECT_EQ(event.dump().find("powershell"), std::string::npos) << event;
  EXPECT_EQ(process_->close_input_and_wait(), 0);
}

// Reopening a conversation whose thread was started with a chosen model
// resumes that thread, and the next turn continues on it.
TEST_F(RealCodexTurn, RecoveryResumesAThreadStartedWithAChosenModel) {
  model_answers(8, "Hello again");
  ASSERT_TRUE(submit("r1", model("mirevak-gateway", "")).ok);
  ASSERT_EQ(finalized("r1")["status"], "succeeded");
  // Read before the recovery, to compare with the thread it reports and with the one stored after
  // the second turn.
  const std::string thread = conversation_text("codex_thread_id");
  ASSERT_FALSE(thread.empty());

  Reply recovered =
      process_->request("codex_conversation_recover", {{"conversationId", "c1"}, {"cwd", project_.string()}});
  ASSERT_TRUE(recovered.ok) << recovered.error;
  EXPECT_EQ(recovered.value["status"], "active") << recovered.value;
  EXPECT_EQ(recovered.value["threadId"], thread);
  EXPECT_EQ(conversation_text("codex_status"), "active");

  ASSERT_TRUE(submit("r2", model("mirevak-gateway", "")).ok);
  EXPECT_EQ(finalized("r2")["status"], "succeeded");
  EXPECT_EQ(conversation_text("codex_thread_id"), thread) << "the next turn resumed the thread";
  EXPECT_EQ(process_->close_input_and_wait(), 0);
}

// A message queued behind a running turn is stored without its model's key;
// when its turn starts, the key saved with the user's model pays for it.
TEST_F(RealCodexTurn, AQueuedMessageForAUserModelUsesItsSavedKey) {
  // The saved base URL ends in a slash while the submitted one does not; the queued turn is still
  // expected to find the saved key.
  Reply saved = process_->request("save_custom_model", {{"model",
                                                         {{"provider", "my-provider"},
                                                          {"apiKey", "own-key"},
                                                          {"baseUrl", model_api_.base_url() + "/v1/"},
                                                          {"modelName", "fake-model"}}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  // The first answer takes a while, so the second message has to wait.
  model_answers(1, "First", std::chrono::milliseconds(1500));
  // Scripted after the slow answer, so that the delay falls on the first turn.
  model_answers(4, "Second");

  ASSERT_TRUE(submit("r1", model("my-provider", "own-key")).ok);
  // Has to arrive while the first turn still waits for its delayed answer of 1500 ms, or it would
  // not be queued.
  Reply queued = submit("r2", model("my-provider", "own-key"));
  ASSERT_TRUE(queued.ok) << queued.error;
  ASSERT_EQ(queued.value["disposition"], "queued") << queued.value;
  EXPECT_EQ(queued.value.dump().find("own-key"), std::string::npos) << "no key in the queued record";

  EXPECT_EQ(finalized("r1")["status"], "succeeded");
  const Json second = finalized("r2");
  EXPECT_EQ(second["status"], "succeeded") << second;
  // With fewer than two requests the loop below could pass without having seen the queued turn's
  // key.
  ASSERT_GE(model_api_.requests().size(), 2u);
  for (const auto& request : model_api_.requests()) EXPECT_EQ(request.header("authorization"), "Bearer own-key");
  EXPECT_EQ(process_->close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
