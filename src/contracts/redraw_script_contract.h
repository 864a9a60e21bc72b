#pragma once
// The redraw workflow's script contract ("redraw-script-contract/v29"): the
// document stored as a redraw project manifest's "scriptContract" and carried
// in the agent's project context. It takes no input and never changes.

#include <string_view>

#include "base/json.h"

namespace mirevak::contracts {

inline constexpr std::string_view kRedrawScriptContractId = "redraw-script-contract/v29";

// A fresh copy of the document; every call gives an identical value whose
// objects keep the document's member order.
Json redraw_script_contract();

// The document's exact text (contracts/data/redraw_script_contract.json,
// compiled in as text). It is standing instruction to the agent (policies and
// the registry of wrapper scripts); nothing in the program interprets it.
std::string_view redraw_script_contract_text();

}  // namespace mirevak::contracts
