#pragma once
// What puts an app-server child on a model choice: the provider overrides
// after the app-server arguments, and the credentials set before the
// environment list. A turn and the recovery of its thread use the same, so
// that the agent finds the thread's provider again when it resumes it.

#include <optional>
#include <string>
#include <vector>

#include "agent/child_env.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

struct ModelLaunch {
  std::vector<std::string> args;
  EnvPairs credentials;
};

// The saved member API key; the error's display text when the login state
// cannot be read.
Result<std::optional<std::string>> read_member_api_key(const AgentEnvironment& env);

// The choice as stored with a thread binding (its metadata, without a key),
// normalised; none for a blank or unreadable text.
std::optional<records::CodexSelectedModelConfig> model_config_of_binding(const std::optional<std::string>& model_json);

}  // namespace mirevak::agent
