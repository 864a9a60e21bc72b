#pragma once
// The conversation the turn runner holds with one fresh Codex child:
// initialize (id 0), initialized, thread/resume or thread/start (id 1), the
// thread binding, turn/start (id 2), then every message until the turn has
// completed. The session sends no interrupt: ending early is the runner's
// work (cancellation, then the teardown).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/agent_types.h"
#include "agent/message_exchange.h"
#include "agent/skills.h"
#include "base/error.h"

namespace mirevak::agent {

// The turn's request as the caller sent it (its folder, attachments and
// access are used as they are) and what the runner resolved from it.
struct SessionInput {
  AgentTurnRequest request;
  std::optional<std::string> resume_thread_id;
  std::optional<std::string> project_context;
  std::optional<std::string> recovery_context;
  std::optional<ChildCleanupIssue> binding_issue;
  std::optional<std::string> conversation_id;  // trimmed; none when blank
  std::optional<std::string> model_metadata;
  std::optional<std::string> model;  // the chosen model's name, else the request's
  std::string prompt;                // the content with its media references
  std::optional<std::vector<AgentSkillEntry>> turn_skills;
  std::vector<records::CodexSkillReference> selected_skills;  // with the project's workflow skills
  std::string app_version;
  std::filesystem::path config_dir;  // for the thread binding
};

// Fills `thread_id` as soon as it is known (also when the session fails later).
asio::awaitable<Status> run_codex_session(CodexReaderContext& reader, const SessionInput& input,
                                          std::optional<std::string>& thread_id);

// The messages of the protocol, as written.
Json initialize_request(std::string_view app_version);
Json thread_start_params(const SessionInput& input);
Json turn_start_params(const std::string& thread_id, Json items, records::AgentAccess access);
// The "turn/start" input items: project context, recovery context, prompt,
// local images, selected skills.
Result<Json> turn_input_items(const SessionInput& input);

}  // namespace mirevak::agent
