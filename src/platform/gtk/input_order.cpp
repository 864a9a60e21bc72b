#include "platform/gtk/input_order.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace mirevak::platform {

namespace {

constexpr const char* kWorld = "mirevak-input";
constexpr const char* kFrameHandler = "mirevakInputSeen";
constexpr const char* kStateKey = "mirevak-input-order";

// Counts only what the user did: a page's own synthetic events would
// otherwise stand for input still on its way. A button event reaches the
// document as a pointer event, a mouse event or both (pointerdown with a
// button already held, as after a context menu took the release, comes as
// pointermove; a cancelled pointerdown has no mousedown): each is counted
// once, by the change it makes to the buttons held.
//
// WebKit hands the page a hover's motion and holds back the pointer events
// behind it until the page has drawn its next frame. So when the page has
// not yet counted `expected` events of the kind asked about, the answer
// waits for the end of the next frame: any event held back then is on its
// way before the answer, and an answer that still shows none new is about
// what was in flight. However late the frame comes (a loaded machine), the
// answer waits for it; only a hidden page, which draws none, answers
// without one, and says so.
//
// Events inside a frame of the page (a preview of an agent's HTML) reach
// that frame's document only: each frame counts its own and posts each one
// it counted to the host, which adds them to the top document's answers.
// A post leaves before the event's own acknowledgement, and so before the
// answer to any question asked after the event, on the same connection.
constexpr const char* kCountingScript = R"js((() => {
  const seen = [0, 0];
  let buttons = 0;
  const framed = window !== window.top;
  const count = (kind) => (event) => {
    // A frame written anew may run this script a second time beside the
    // first: each event is counted once (the mark lives in this world only).
    if (!event.isTrusted || event.__mirevakCounted) return;
    event.__mirevakCounted = true;
    if (kind === 1) {
      if (event.buttons === buttons) return;
      buttons = event.buttons;
    }
    seen[kind] += 1;
    if (framed) window.webkit?.messageHandlers?.mirevakInputSeen?.postMessage(kind);
  };
  const listeners = [];
  for (const [kind, names] of [[0, ["keydown", "keyup"]], [1, ["pointerdown", "pointerup", "mousedown", "mouseup"]]])
    for (const name of names) listeners.push([name, count(kind)]);
  const listen = () => {
    for (const [name, listener] of listeners) {
      removeEventListener(name, listener, true);
      addEventListener(name, listener, true);
    }
  };
  listen();
  if (framed) {
    // A frame that writes itself anew (document.open, as the page's preview
    // document does with the markup it is sent) loses every listener of its
    // window: listen again whenever its document's root is replaced.
    new MutationObserver(listen).observe(document, { childList: true });
    return;
  }
  globalThis.__mirevakInputSeen = (kind, expected) => new Promise((answer) => {
    if (seen[kind] >= expected) return answer([...seen, true]);
    const hidden = () => answer([...seen, false]);
    if (document.hidden) return setTimeout(hidden, 250);
    document.addEventListener("visibilitychange", hidden, { once: true });
    requestAnimationFrame(() => setTimeout(() => {
      document.removeEventListener("visibilitychange", hidden);
      answer([...seen, true]);
    }, 0));
  });
})();)js";

// The event the display is having handled now, if any. WebKit gives a key
// the page left unhandled back to GTK as a copy, from its own message
// handling: a key that is not the display's is such a copy, not a new key.
// Stamps alone cannot tell them apart: keys the server handles in one burst
// (a loaded machine, a tool typing) share their time, so a second "e" looks
// like the first one coming back.
const GdkEvent* display_event = nullptr;

void dispatch_from_display(GdkEvent* event, gpointer) {
  const GdkEvent* outer = display_event;
  display_event = event;
  gtk_main_do_event(event);
  display_event = outer;
}

bool from_display(const GdkEventKey* key) {
  if (!display_event || display_event->type != key->type) return false;
  // GTK may hand on a copy of the display's event (a grab elsewhere).
  const GdkEventKey& given = display_event->key;
  return &given == key ||
         (given.time == key->time && given.hardware_keycode == key->hardware_keycode && given.state == key->state);
}

// Pointer motions travel on the same queue as button events, one at a
// time, and the page does not count them: an answer may come after a
// motion or two (WebKit merges the ones waiting) rather than a button event.
constexpr int kQuietAnswers = 3;

enum Kind { kKeys = 0, kButtons = 1, kOther = 2 };

// WebKit hands the page each button press and release; it leaves out the
// double and triple presses GTK adds, and works out click counts itself.
Kind kind_of(const GdkEvent* event) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: return kKeys;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: return kButtons;
    default: return kOther;
  }
}

// Events of one kind given to WebKit, and what the page is known to have
// seen of them: its count at its last answer, events known handled that it
// never counted, and how many of those given are known handled.
struct Stream {
  std::uint64_t forwarded = 0, counted = 0, uncounted = 0, settled = 0;
  std::uint64_t framed = 0;  // counted inside frames of the page, as posted
  int quiet = 0;             // answers in a row that showed no new event
  bool pending() const { return forwarded > settled; }
};

struct InputOrder {
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // held: frames post their counts to it
  Stream streams[2];
  std::uint64_t document = 0;  // an answer about an earlier document is void
  std::deque<GdkEvent*> held;
  std::vector<std::function<void()>> after_held;  // waiting for `held` to empty
  bool asking = false;
  bool replaying = false;

  ~InputOrder() {
    for (GdkEvent* event : held) gdk_event_free(event);
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
  }

  // The stream an event of `kind` has to wait for, if any: the other kind's
  // events given before it and maybe not yet seen.
  Stream* blocking(Kind kind) {
    if (kind == kOther) return nullptr;
    Stream& other = streams[kind == kKeys ? kButtons : kKeys];
    return other.pending() ? &other : nullptr;
  }
};

InputOrder* order_of(WebKitWebView* view) {
  return static_cast<InputOrder*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

void ask(InputOrder& order);

// Gives the held events to the view in their order, until one that has
// events of the other kind before it again to wait for.
void replay(InputOrder& order) {
  g_object_ref(order.view);  // a replayed click may close the window
  while (!order.held.empty()) {
    GdkEvent* event = order.held.front();
    if (order.blocking(kind_of(event))) {
      ask(order);
      break;
    }
    order.held.pop_front();
    order.replaying = true;
    gtk_main_do_event(event);
    order.replaying = false;
    gdk_event_free(event);
  }
  if (order.held.empty()) {
    for (auto& then : std::exchange(order.after_held, {})) then();
  }
  g_object_unref(order.view);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(source);
  const auto document = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  double seen[2] = {-1, -1};
  bool drawn = false;
  if (value && jsc_value_is_array(value)) {
    for (int kind : {kKeys, kButtons}) {
      g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(value, kind);
      if (jsc_value_is_number(item)) seen[kind] = jsc_value_to_double(item);
    }
    g_autoptr(JSCValue) frame = jsc_value_object_get_property_at_index(value, 2);
    drawn = jsc_value_to_boolean(frame);
  }
  g_clear_object(&value);
  g_clear_error(&error);
  InputOrder* order = order_of(view);
  // An answer about an earlier document is void: the new one let everything go.
  if (!order || order->document != document) return;
  order->asking = false;
  if (order->held.empty()) return;
  Stream* stream = order->blocking(kind_of(order->held.front()));
  if (!stream) return replay(*order);
  // Only the stream waited for has events on their way, one at a time: the
  // answer comes after the one in flight when asked (and after a frame, if
  // it showed none new). No new event counted in kQuietAnswers answers
  // after a frame: that one, if there was one, is one the page never
  // counts; if there was none, every event given is handled.
  const double top = seen[stream == &order->streams[kKeys] ? kKeys : kButtons];
  const std::uint64_t count = top >= 0 ? static_cast<std::uint64_t>(top) + stream->framed : 0;
  if (top >= 0 && count > stream->counted) {
    stream->counted = count;
    stream->quiet = 0;
  } else if (drawn && ++stream->quiet == kQuietAnswers) {
    // However many were given since the page last counted one, they all
    // went where it cannot count: one wait covers them all, so that a run
    // of them never costs more than these few frames.
    stream->uncounted = stream->forwarded > stream->counted ? stream->forwarded - stream->counted : 0;
    stream->quiet = 0;
  }
  if (stream->counted + stream->uncounted < stream->forwarded) return ask(*order);
  stream->settled = stream->forwarded;
  stream->uncounted = stream->forwarded > stream->counted ? stream->forwarded - stream->counted : 0;
  replay(*order);
}

void ask(InputOrder& order) {
  if (order.asking) return;
  order.asking = true;
  // The count the page shows once it has seen every event of the kind
  // waited for, less those known never to be counted.
  const Stream* stream = order.held.empty() ? nullptr : order.blocking(kind_of(order.held.front()));
  const long kind = stream ? stream - order.streams : long{kKeys};
  const std::uint64_t known = stream ? stream->uncounted + stream->framed : 0;
  const std::uint64_t expected = stream && stream->forwarded > known ? stream->forwarded - known : 0;
  const std::string call =
      "return await __mirevakInputSeen(" + std::to_string(kind) + ", " + std::to_string(expected) + ");";
  webkit_web_view_call_async_javascript_function(
      order.view, call.c_str(), static_cast<gssize>(call.size()), nullptr, kWorld, nullptr, nullptr, on_answer,
      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(order.document)));
}

// Holds an event that has to wait (with every one after it) or lets it
// through to the view's other handlers and WebKit.
gboolean order_event(InputOrder& order, GdkEvent* event) {
  const Kind kind = kind_of(event);
  if (!order.replaying && (!order.held.empty() || order.blocking(kind))) {
    order.held.push_back(gdk_event_copy(event));
    if (order.held.size() == 1) ask(order);
    return TRUE;
  }
  if (kind != kOther) ++order.streams[kind].forwarded;
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  if (!order.replaying && !from_display(key)) return FALSE;
  return order_event(order, reinterpret_cast<GdkEvent*>(key));
}

gboolean on_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
  return order_event(*static_cast<InputOrder*>(data), event);
}

void on_frame_seen(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_number(value)) return;
  const int kind = jsc_value_to_int32(value);
  if (kind == kKeys || kind == kButtons) ++order.streams[kind].framed;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& order = *static_cast<InputOrder*>(data);
  // A new document has seen none of the input: nothing is left to wait for.
  ++order.document;
  for (Stream& stream : order.streams) stream = {};
  order.asking = false;
  replay(order);
}

}  // namespace

void after_held_input(WebKitWebView* view, std::function<void()> then) {
  InputOrder* order = order_of(view);
  if (!order || order->held.empty()) return then();
  order->after_held.push_back(std::move(then));
}

void install_input_order(WebKitWebView* view, WebKitUserContentManager* content) {
  // GTK's own handler, wrapped: all the display's events still go to it.
  static const bool wrapped = (gdk_event_handler_set(dispatch_from_display, nullptr, nullptr), true);
  (void)wrapped;
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new_for_world(kCountingScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kFrameHandler, kWorld);

  auto* order = new InputOrder();
  order->view = view;
  order->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  g_object_set_data_full(G_OBJECT(view), kStateKey, order,
                         [](gpointer data) { delete static_cast<InputOrder*>(data); });
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), order);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), order);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(on_pointer), order);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), order);
  g_signal_connect(content, (std::string("script-message-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(on_frame_seen), order);
}

}  // namespace mirevak::platform
