// The messages in tests/fixtures/codex-app-server-messages.jsonl are checked
// against the app-server's schema (check_protocol_messages.mjs); here they
// are checked against what the client really writes.
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "agent/server_requests.h"
#include "agent/session.h"

namespace mirevak::agent {
namespace {

// Maps the name on each non-empty line to its message; a repeated name keeps the last one. A file
// that cannot be opened yields an empty map, which the test asserts against first, and a malformed
// line throws from the parser.
std::map<std::string, Json> fixture_messages() {
  std::map<std::string, Json> messages;
  std::ifstream in(std::string(MV_TEST_SOURCE_DIR) + "/fixtures/codex-app-server-messages.jsonl");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    Json entry = Json::parse(line);
    messages[entry["name"].get<std::string>()] = entry["message"];
  }
  return messages;
}

// Wraps params in the envelope the fixture stores, so that whole messages can be compared. The id
// has to match the fixture's too: 1 for thread/start and 2 for turn/start.
Json request(int id, const char* method, Json params) {
  Json message = Json::object();
  message["id"] = id;
  message["method"] = method;
  message["params"] = std::move(params);
  return message;
}

TEST(ProtocolFixture, ClientMessagesAreTheOnesChecked) {
  auto fixture = fixture_messages();
  ASSERT_FALSE(fixture.empty());
  // Indexing the map with a name the fixture lacks inserts a null value, so a missing message
  // shows up as a failed comparison.
  EXPECT_EQ(fixture["initialize"], initialize_request("1.3.4"));

  SessionInput input;
  input.request.cwd = "/work/project";
  input.conversation_id = "c";
  input.model = " gpt-x ";
  input.prompt = "hello";
  // Access is still at its default here; the loop below repeats both comparisons under suffixed
  // names such as "thread/start read-only".
  EXPECT_EQ(fixture["thread/start"], request(1, "thread/start", thread_start_params(input)));
  EXPECT_EQ(fixture["turn/start"],
            request(2, "turn/start", turn_start_params("thread-1", *turn_input_items(input), input.request.access)));
  // A scheduled task's narrower permission mode reaches the thread and the turn.
  for (auto [access, suffix] : {std::pair{records::AgentAccess::ReadOnly, " read-only"},
                                std::pair{records::AgentAccess::WorkspaceWrite, " workspace-write"}}) {
    // The thread's params take the access from the input, the turn's get it as an argument, so
    // both routes must carry the same mode.
    input.request.access = access;
    EXPECT_EQ(fixture[std::string("thread/start") + suffix], request(1, "thread/start", thread_start_params(input)));
    EXPECT_EQ(fixture[std::string("turn/start") + suffix],
              request(2, "turn/start", turn_start_params("thread-1", *turn_input_items(input), access)));
  }

  for (const char* method :
       {"item/commandExecution/requestApproval", "item/fileChange/requestApproval", "item/permissions/requestApproval",
        "applyPatchApproval", "execCommandApproval", "mcpServer/elicitation/request", "item/tool/call"}) {
    // Asked with empty params, each method must still get an answer of the result kind: std::get
    // throws if the variant holds anything else. The fixture stores these answers under the
    // method's name.
    auto answer = resolve_codex_server_request(Json{{"id", 1}, {"method", method}, {"params", Json::object()}});
    ASSERT_TRUE(answer) << method;
    EXPECT_EQ(fixture[method], std::get<ServerRequestResult>(*answer).value) << method;
  }
}

}  // namespace
}  // namespace mirevak::agent
