#pragma once
// The shell's own facilities that pages call as "plugin:<namespace>|<command>"
// (windows, events, app identity, process restart), checked against the
// window's grants before anything runs. Runs on the main thread.

#include <string_view>

#include "app/shell/services.h"
#include "platform/host.h"

namespace mirevak::app {

bool is_shell_call(std::string_view cmd);

// The text a refused call answers.
std::string shell_call_refused_text(std::string_view key, std::string_view label);

void handle_shell_call(AppServices& services, const platform::Request& request, platform::Reply reply);

}  // namespace mirevak::app
