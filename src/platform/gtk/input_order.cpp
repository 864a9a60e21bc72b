#include "platform/gtk/input_order.h"

#include <cstdint>
#include <deque>

namespace mirevak::platform {

namespace {

constexpr const char* kWorld = "mirevak-input";
constexpr const char* kStateKey = "mirevak-input-order";

// Counts only what the user typed: a page's own synthetic events would
// otherwise stand for keys still on their way.
constexpr const char* kCountingScript = R"js((() => {
  let seen = 0;
  const count = (event) => { if (event.isTrusted) seen += 1; };
  addEventListener("keydown", count, true);
  addEventListener("keyup", count, true);
  globalThis.__mirevakKeysSeen = () => seen;
})();)js";

// What tells a key event apart from another: WebKit gives a key the page
// left unhandled back to GTK as a copy, and that copy is not a new key.
struct KeyStamp {
  GdkEventType type;
  guint32 time;
  guint16 keycode;
  guint state;
  bool operator==(const KeyStamp&) const = default;
};

struct InputOrder {
  WebKitWebView* view = nullptr;
  // Counts for the current document: key events given to WebKit, the page's
  // count at its last answer, keys known handled that the page never counted,
  // and how many of those given are known handled.
  std::uint64_t forwarded = 0, counted = 0, uncounted = 0, settled = 0;
  std::uint64_t document = 0;  // an answer about an earlier document is void
  std::deque<KeyStamp> recent;
  std::deque<GdkEvent*> held;
  bool asking = false;
  bool replaying = false;

  ~InputOrder() {
    for (GdkEvent* event : held) gdk_event_free(event);
  }
};

constexpr std::size_t kRecentKeys = 64;

bool is_press(const GdkEvent* event) {
  return event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
}

KeyStamp stamp_of(const GdkEventKey* key) { return {key->type, key->time, key->hardware_keycode, key->state}; }

// True (and forgotten) when the key is WebKit's copy of one it was given.
bool take_returned_key(InputOrder& order, const GdkEventKey* key) {
  const KeyStamp stamp = stamp_of(key);
  for (auto it = order.recent.begin(); it != order.recent.end(); ++it) {
    if (*it == stamp) {
      order.recent.erase(it);
      return true;
    }
  }
  return false;
}

void note_forwarded(InputOrder& order, const GdkEventKey* key) {
  ++order.forwarded;
  order.recent.push_back(stamp_of(key));
  if (order.recent.size() > kRecentKeys) order.recent.pop_front();
}

void ask(InputOrder& order);

// Gives the held events to the view in their order, until a press that has
// keys before it again to wait for.
void replay(InputOrder& order) {
  g_object_ref(order.view);  // a replayed click may close the window
  while (!order.held.empty()) {
    GdkEvent* event = order.held.front();
    if (is_press(event) && order.forwarded > order.settled) {
      ask(order);
      break;
    }
    order.held.pop_front();
    order.replaying = true;
    gtk_main_do_event(event);
    order.replaying = false;
    gdk_event_free(event);
  }
  g_object_unref(order.view);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(source);
  const auto document = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  std::uint64_t count = 0;
  bool answered = false;
  if (value && jsc_value_is_number(value)) {
    const double seen = jsc_value_to_double(value);
    answered = seen >= 0;
    count = answered ? static_cast<std::uint64_t>(seen) : 0;
  }
  g_clear_object(&value);
  g_clear_error(&error);
  auto* order = static_cast<InputOrder*>(g_object_get_data(G_OBJECT(view), kStateKey));
  // An answer about an earlier document is void: the new one let everything go.
  if (!order || order->document != document) return;
  order->asking = false;
  // The answer comes after the key that was in flight when asked. No new key
  // counted since the last answer: that key, if there was one, is one the
  // page never counts; if there was none, every key given is handled.
  if (answered && count > order->counted)
    order->counted = count;
  else
    ++order->uncounted;
  if (order->counted + order->uncounted < order->forwarded) return ask(*order);
  order->settled = order->forwarded;
  order->uncounted = order->forwarded > order->counted ? order->forwarded - order->counted : 0;
  replay(*order);
}

void ask(InputOrder& order) {
  if (order.asking) return;
  order.asking = true;
  webkit_web_view_evaluate_javascript(order.view, "__mirevakKeysSeen()", -1, kWorld, nullptr, nullptr, on_answer,
                                      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(order.document)));
}

gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  if (take_returned_key(order, key)) return FALSE;
  if (!order.replaying && !order.held.empty()) {
    order.held.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
    return TRUE;
  }
  note_forwarded(order, key);
  return FALSE;
}

gboolean on_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  if (order.replaying) return FALSE;
  if (order.held.empty() && !(is_press(event) && order.forwarded > order.settled)) return FALSE;
  order.held.push_back(gdk_event_copy(event));
  if (order.held.size() == 1) ask(order);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& order = *static_cast<InputOrder*>(data);
  // A new document has seen none of the keys: nothing is left to wait for.
  ++order.document;
  order.forwarded = order.counted = order.uncounted = order.settled = 0;
  order.recent.clear();
  order.asking = false;
  replay(order);
}

}  // namespace

void install_input_order(WebKitWebView* view, WebKitUserContentManager* content) {
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new_for_world(kCountingScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);

  auto* order = new InputOrder();
  order->view = view;
  g_object_set_data_full(G_OBJECT(view), kStateKey, order,
                         [](gpointer data) { delete static_cast<InputOrder*>(data); });
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), order);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), order);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(on_pointer), order);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), order);
}

}  // namespace mirevak::platform
