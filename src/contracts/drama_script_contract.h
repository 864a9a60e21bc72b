#pragma once
// The drama workflow's script contract ("drama-gen-script-contract/v2"): the
// registry of wrapper scripts the agent must use for production writes. Two
// forms share id and shape: the one stored in drama project manifests and a
// shorter one carried in the agent's context.

#include <string_view>

#include "base/json.h"

namespace mirevak::contracts {

inline constexpr std::string_view kDramaScriptContractId = "drama-gen-script-contract/v2";

// The manifest form (26 scripts), usage lines already rewritten.
Json project_drama_script_contract();

// The agent-context form (22 scripts), usage lines already rewritten.
Json drama_script_contract();

// Points the usage lines of a script contract at the skill folders through
// the agent's environment ("node agent-skills/drama-gen/" becomes
// "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/", "node agent-skills/mirevak-core/"
// becomes "node $MIREVAK_CORE_DIR/"). `value` is the contract itself (it has
// a "scripts" member of any kind) or a manifest holding it as
// "scriptContract"; anything of another shape is left alone. Idempotent.
void rewrite_script_usage_paths(Json& value);

// The embedded data both forms are built from (contracts/data/drama_script_contract.json,
// compiled in as text): the manifest form in full and, for the form carried in
// the agent's context, which rows it leaves out and which values it words
// differently.
std::string_view drama_script_contract_data_text();

}  // namespace mirevak::contracts
