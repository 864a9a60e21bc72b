#pragma once
// The application's generated context: identity, windows, security policy
// and plugin settings, fixed when the program is built.

#include <string>
#include <vector>

#include "base/json.h"
#include "platform/host.h"

namespace mirevak::app {

// The application's identity, as the context and the shell's app calls give it.
inline constexpr const char* kProductName = "MirevakVorn";
inline constexpr const char* kIdentifier = "cn.mirevak.vorn";

struct GeneratedContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<platform::WindowConfig> windows;  // created at start-up
  platform::WindowConfig main_window;
  std::string content_security_policy;
  std::vector<std::string> asset_scope;  // glob patterns
  Json plugins;                          // "deep-link", "distribution", "updater"
};

GeneratedContext build_generated_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits.
GeneratedContext build_generated_context_on_big_stack();

}  // namespace mirevak::app
