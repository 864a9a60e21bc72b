// One supervised turn of the pinned Codex CLI (installed in .tools/codex by
// scripts/install-deps.sh) through the running program: signed in against a
// fake member service, with the gateway model served by the fake model API.

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(RealCodexTurn, GatewayTurnSucceedsWithTheModelsText) {
  const fs::path codex_bin = fs::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools" / "codex" / "node_modules" / ".bin";
  if (!fs::exists(codex_bin / "codex"))
    GTEST_SKIP() << "the pinned Codex CLI is not installed (scripts/install-deps.sh)";
  store::testing::TempDir home;
  const fs::path project = home.path() / "project";
  fs::create_directories(project);
  FakeService member;
  FakeService model_api;
  // The gateway's base address loses its "/v1"; either form is answered.
  for (int i = 0; i < 4; ++i) {
    model_api.reply("POST", "/responses", testing::responses_stream_reply("Hello from the fake model"));
    model_api.reply("POST", "/v1/responses", testing::responses_stream_reply("Hello from the fake model"));
  }

  HeadlessProcess process(home.path(), {{"PATH", codex_bin.string() + ":" + std::getenv("PATH")},
                                        {"MIREVAK_API_BASE_URL", member.base_url()},
                                        {"MIREVAK_GATEWAY_MODELS_URL", member.base_url() + "/api/models"},
                                        {"MIREVAK_GATEWAY_API_BASE_URL", model_api.base_url() + "/v1"},
                                        {"MIREVAK_LOCAL_DEV", ""}});
  member.set_reply("POST", "/member/auth/login",
                   envelope(200, "ok", Json{{"token", "tok.en.x"}, {"region", "CN"}, {"apiKey", "member-key"}}));
  Reply login = process.request("mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}});
  ASSERT_TRUE(login.ok) << login.error;

  ASSERT_TRUE(process.request("codex_turn_snapshot", {{"conversationId", "none"}}).ok);
  {
    auto connection = raw_connection(home.path() / "mirevakvorn" / "mirevakvorn.sqlite");
    exec(connection, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '" +
                         project.string() + "', 't', 't');" +
                         "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                         " VALUES ('c1', 'p1', 'Chat', 't', 't', '" +
                         project.string() + "')");
  }
  const Json model = {{"provider", "mirevak-gateway"},
                      {"modelName", "fake-model"},
                      {"baseUrl", model_api.base_url() + "/v1"},
                      {"apiKey", ""}};
  Json input = {{"conversationId", "c1"},       {"cwd", project.string()},         {"content", "Say hello"},
                {"attachments", Json::array()}, {"selectedSkills", Json::array()}, {"clientRequestId", "r1"},
                {"modelConfig", model}};
  Reply submitted = process.request("codex_turn_submit", {{"input", input}});
  ASSERT_TRUE(submitted.ok) << submitted.error;

  const Json finalized = process.wait_for_event([](const Json& e) {
    return e["event"] == "codex-turn-event" && e["payload"]["method"] == "mirevak/codex/turnFinalized";
  });
  EXPECT_EQ(finalized["payload"]["params"]["status"], "succeeded") << finalized;
  auto connection = raw_connection(home.path() / "mirevakvorn" / "mirevakvorn.sqlite");
  EXPECT_EQ(single_text(connection, "SELECT content FROM messages WHERE conversation_id = 'c1' AND role = 'assistant'"),
            "Hello from the fake model");
  ASSERT_FALSE(model_api.requests().empty());
  // The member's key from the saved login pays for the gateway model.
  EXPECT_EQ(model_api.requests()[0].header("authorization"), "Bearer member-key");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
