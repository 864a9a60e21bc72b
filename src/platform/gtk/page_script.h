#pragma once
// Runs a script in a window's page and answers what it returned, for the
// automation wire only: tests drive the real page in a real window with it.
// The page itself can never ask for this; its requests go to the
// application's command handler, which does not know the command.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::platform {

// The automation request that runs a script:
//   {"cmd": "automation_run_page_script", "args": {"label": "<window>", "script": "<body>"}}
// The script is the body of an async function in the page's own world; the
// answer is its (awaited) result as JSON, or the text of what it threw.
inline constexpr const char* kRunPageScriptCommand = "automation_run_page_script";

void run_page_script(WebKitWebView* view, const std::string& body, std::function<void(Result<Json>)> done);

}  // namespace mirevak::platform
