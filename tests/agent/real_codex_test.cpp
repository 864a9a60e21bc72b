// One real turn of the pinned Codex CLI (scripts/codex-version, installed in .tools/codex) through the
// one-shot chat, against the fake model API on loopback.
#include <gmock/gmock.h>

#include "agent/chat_once.h"
#include "agent_test_support.h"
#include "fakes/fake_model_api.h"

namespace mirevak::agent::testing {
namespace {

TEST(RealCodex, OneShotChatReturnsTheModelsText) {
  const fs::path codex =
      fs::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools" / "codex" / "node_modules" / ".bin" / "codex";
  // Without the installed CLI the test is skipped, not failed.
  if (!fs::exists(codex)) GTEST_SKIP() << "the pinned Codex CLI is not installed (scripts/install-deps.sh)";
  mirevak::testing::FakeService model_api;
  for (int i = 0; i < 4; ++i)
    model_api.reply("POST", "/v1/responses", mirevak::testing::responses_stream_reply("Hello from the fake model"));

  AgentBench bench;
  // Puts the real CLI in place of the bench's own executable. The path is captured by value, so
  // the callback does not depend on this local.
  bench.environment().runtimes.codex_executable = [codex] { return std::optional<fs::path>(codex); };
  AgentTurnRequest input;
  input.cwd = bench.project().string();
  input.content = "Say hello";
  // The base URL ends in /v1, and the CLI's request below it must land on the /v1/responses route
  // prepared above.
  input.modelConfig =
      records::CodexSelectedModelConfig{"fake", std::nullopt, "fake-model", model_api.base_url() + "/v1", "test-key"};
  auto result = bench.runtime().block_on(codex_chat_once(bench.client(), input));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->assistantText, "Hello from the fake model");
  EXPECT_FALSE(result->threadId.empty());
  // Must stop the test when nothing arrived, as the next line reads the first request. The key
  // sent there shows that the model config reached the CLI.
  ASSERT_FALSE(model_api.requests().empty());
  EXPECT_EQ(model_api.requests()[0].header("authorization"), "Bearer test-key");
}

}  // namespace
}  // namespace mirevak::agent::testing
