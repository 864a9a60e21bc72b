#pragma once
// The updater's shell calls: "plugin:updater|check" {timeout} and
// "plugin:updater|download_and_install" {rid, onEvent}. They run on the
// blocking pool and answer when done; the download's progress goes to the
// page's channel (onEvent, a number) as "channel:<number>" events.

#include <string_view>

#include "app/shell/services.h"
#include "platform/host.h"

namespace mirevak::app {

inline constexpr std::chrono::milliseconds kDefaultUpdateTimeout{30'000};

bool is_updater_call(std::string_view key);

// Answers through `reply` once the work is done (from a pool thread).
void handle_updater_call(AppServices& services, std::string_view key, const Json& args, platform::Reply reply);

}  // namespace mirevak::app
