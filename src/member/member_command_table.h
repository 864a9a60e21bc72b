#pragma once
// The member service's page commands: login and session, registration,
// payments, announcements and notifications (pages and the live stream),
// balance and transactions, client configuration and the gateway's models.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/error.h"
#include "base/json.h"
#include "commands/call.h"

namespace mirevak::member {

struct MemberCommandPorts {
  base::Runtime& runtime;
  base::Sleeper& sleeper;  // the notification stream's reconnect delays
  // The configuration directory, asked at call time (the table is built
  // before the setup step resolves it).
  std::function<Result<std::filesystem::path>()> config_dir;
  // Sends an event to every page.
  std::function<void(std::string_view event, const Json& payload)> emit;
  // Names the crash reporter's user; none clears it.
  std::function<void(std::optional<std::string>)> set_crash_user;
};

// The entries share one notification stream, which stops when the last
// entry is gone.
commands::CommandTable member_command_table(MemberCommandPorts ports);

}  // namespace mirevak::member
