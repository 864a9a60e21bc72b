/*
 * Carries text between the page and the host through two script worlds. A page's postMessage
 * becomes a DOM event, which the relay script in the isolated world passes to the native handler;
 * posted_text then reads it on the host's side. The other way, deliver_to_page calls the page's
 * dispatch function directly. The event name has to match in both scripts, and the handler must be
 * registered in the world the relay runs in.
 */
#include "platform/gtk/page_bridge.h"

namespace mirevak::platform {

namespace {

constexpr const char* kBridgeWorld = "mirevak-bridge";

// Runs in the page's own world of the top frame before any page script.
constexpr const char* kPageSideScript = R"js((() => {
  const post = (text) => {
    document.dispatchEvent(new CustomEvent("mirevak-ipc", { detail: String(text) }));
  };
  const ipc = Object.freeze({ postMessage: post });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ ipc }) }),
  });
})();)js";

// Runs in the isolated world of the top frame: the only code that can reach
// the native handler.
constexpr const char* kRelayScript = R"js(document.addEventListener("mirevak-ipc", (event) => {
  if (typeof event.detail === "string") window.webkit.messageHandlers.ipc.postMessage(event.detail);
});)js";

// A null world means the page's own. Injection at document start puts both ends in place before a
// page script can post. The content manager keeps its own reference, so the local one may be
// dropped.
void add_top_frame_script(WebKitUserContentManager* content, const char* source, const char* world) {
  g_autoptr(WebKitUserScript) script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_in_world(content, "ipc", kBridgeWorld);
  add_top_frame_script(content, kPageSideScript, nullptr);
  add_top_frame_script(content, kRelayScript, kBridgeWorld);
}

// The value is borrowed from the message, while the converted text is a new allocation freed on
// return. Numbers, objects and the like are turned away, not converted.
std::optional<std::string> posted_text(WebKitJavascriptResult* message) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  return std::string(text ? text : "");
}

// Without a dispatch function in the page the message is dropped, and with no callback given the
// host learns nothing of it.
void deliver_to_page(WebKitWebView* view, const std::string& message) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "message", "s", message.c_str());
  // g_variant_dict_end returns a floating reference; sinking it makes it ours, for g_autoptr to
  // release.
  g_autoptr(GVariant) packed = g_variant_ref_sink(g_variant_dict_end(&arguments));
  // The text goes in as an argument, never spliced into script source.
  webkit_web_view_call_async_javascript_function(
      view, "const dispatch = window.__mirevakDispatch; if (typeof dispatch === 'function') dispatch(message);", -1,
      packed, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace mirevak::platform
