#pragma once
// Which shell and plugin commands ("plugin:<namespace>|<command>") each
// window may call. The program's own commands are not in this table: every
// window may call all of them.

#include <string_view>
#include <vector>

namespace mirevak::app {

// Whether the window `label` may call the shell command `key`.
bool shell_call_allowed(std::string_view key, std::string_view label);

// Every command key a window label is granted, sorted (for tests and audits).
std::vector<std::string_view> granted_shell_calls(std::string_view label);

// Whether an address may be opened: the opener's scope.
bool opener_url_allowed(std::string_view url);

}  // namespace mirevak::app
