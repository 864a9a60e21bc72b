#pragma once
// The web view's side of the bridge between a page and the host.
//
// The "ipc" message handler is registered in an isolated script world that
// only our own top-frame script runs in. The top frame's page gets
// `window.webkit.messageHandlers.ipc.postMessage(text)`, which hands the
// text to that script through a DOM event. Frames inside the page (agent
// content in sandboxed frames) have neither, and cannot reach the top
// document, so commands come from the top frame only. Answers and events go
// back by calling `window.__mirevakDispatch(text)` in the top frame.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace mirevak::platform {

// The detail of the content manager's "script-message-received" signal.
inline constexpr const char* kBridgeMessageSignal = "script-message-received::ipc";

// Adds the bridge's scripts and message handler to a view's content manager.
void install_page_bridge(WebKitUserContentManager* content);

// The text a page posted; none when it posted something else.
std::optional<std::string> posted_text(WebKitJavascriptResult* message);

// Hands one message (JSON text) to the page in the view's top frame.
void deliver_to_page(WebKitWebView* view, const std::string& message);

}  // namespace mirevak::platform
