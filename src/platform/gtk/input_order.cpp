#include "platform/gtk/input_order.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirevak::platform {

namespace {

constexpr const char* kWorld = "mirevak-input";
constexpr const char* kStateKey = "mirevak-input-order";
constexpr const char* kCounted = "mirevakInputSeen";

// Counts only what the user did: a page's own synthetic events would
// otherwise stand for input still on its way. A button event reaches the
// document as a pointer event, a mouse event or both (pointerdown with a
// button already held, as after a context menu took the release, comes as
// pointermove; a cancelled pointerdown has no mousedown): each is counted
// once, by the change it makes to the buttons held.
//
// Every frame of the page counts, in this script world, which the frame's
// own scripts cannot reach: an agent's HTML in a preview can keep an event
// from being counted (which only makes the host wait longer) but cannot
// count one that did not happen. The top document keeps its counts for the
// host's questions; a frame posts each event it counted to the host, from
// the event's own dispatch, so before anything the page does after it. A
// frame that runs no script counts nothing: the host's own acknowledgement
// (below) covers what goes there, as it covers input no document sees.
constexpr const char* kCountingScript = R"js((() => {
  // One counter for each window of this world, however often it is injected.
  if (globalThis.__mirevakInputSeen) return;
  const seen = [0, 0];
  let buttons = 0;
  const framed = window !== window.top;
  const post = (kind) => window.webkit?.messageHandlers?.mirevakInputSeen?.postMessage(kind);
  const count = (kind) => (event) => {
    // A frame written anew may run this script a second time, in a window
    // of this world of its own, while the first one still listens: each
    // event is counted once (the mark lives in this world only).
    if (!event.isTrusted || event.__mirevakCounted) return;
    event.__mirevakCounted = true;
    if (kind === 1) {
      if (event.buttons === buttons) return;
      buttons = event.buttons;
    }
    seen[kind] += 1;
    if (framed) post(kind);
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
  // A document written anew (document.open, as the preview's frame does with
  // the markup it is sent) loses every listener of its window: listen again
  // whenever its root is replaced.
  new MutationObserver(listen).observe(document, { childList: true });
  globalThis.__mirevakInputSeen = () => [...seen];
})();)js";

// The host's question, run in the top document of the view in the script
// world above, with `frame` and `question` (its number) set. It reaches the
// web process behind every event WebKit had sent it when the question left,
// and is answered once the page has run it: the page has handled each of
// them by then. Asked with `frame`, it waits for the end of the page's next
// frame first (WebKit holds back the acknowledgement of a hover's motion,
// and the pointer events behind it, until then), or a second without one (a
// page that draws nothing); a hidden page, which draws none, answers a
// moment later. It answers the top document's counts (-1 where it has no
// counting script) and whether a frame was drawn.
//
// As it reads the counts it posts its number to the host the way the frames
// post theirs: the host receives the posts in the order they were made, so
// what the frames had counted at that moment is what it has received when
// the number comes. (The answer itself travels another way, and may pass a
// frame's post that was made before it.)
constexpr const char* kQuestion = R"js(
const counts = () => {
  window.webkit?.messageHandlers?.mirevakInputSeen?.postMessage({ question });
  return globalThis.__mirevakInputSeen?.() ?? [-1, -1];
};
if (!frame) return [...counts(), false];
return await new Promise((answer) => {
  if (document.hidden) return setTimeout(() => answer([...counts(), false]), 250);
  const late = setTimeout(() => answer([...counts(), false]), 1000);
  requestAnimationFrame(() => setTimeout(() => {
    clearTimeout(late);
    answer([...counts(), true]);
  }, 0));
});
)js";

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

// What an event is to WebKit. Keys go on its queue of key events; button
// events, motions and crossings (which WebKit turns into motions) on its
// queue of pointer events; scrolls on a queue of their own.
enum Kind { kKeys = 0, kButtons = 1, kMotion = 2, kOther = 3 };

Kind kind_of(const GdkEvent* event) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: return kKeys;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: return kButtons;
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY: return kMotion;
    default: return kOther;
  }
}

// GDK follows the second press of a double click with a "double press"
// event (and the third of a triple one with a "triple press"); WebKit
// passes over a press that such an event follows, and gives the page the
// latter, so that the page sees one press for each.
bool doubled(const GdkEvent* event, const GdkEvent* next) {
  return event->type == GDK_BUTTON_PRESS && next &&
         (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS);
}

// WebKit's queue of pointer events, as the host knows it: what it was
// given and is not known to have been handled, in order. WebKit sends the
// page one at a time, the next once the page has acknowledged the one
// before; it acknowledges a motion only at the end of the frame after it,
// and merges motions waiting behind the one on its way. So a run of
// motions between two button events stands for at most two on the queue:
// one on its way and one merged behind it.
struct Pointed {
  std::uint64_t serial = 0;
  std::uint64_t button = 0;  // the button event's number in its stream; 0 for motions
  int motions = 0;           // motions still standing for the run
};

// Events of one kind given to WebKit since the document began, how many of
// them (the first ones) are known handled, and how the page's count of
// them (its top document's and its frames') stands against that: `drift`
// is what the page counted beyond the events given, as of the last moment
// all given were known handled (less than none where some went where the
// page cannot count them).
struct Stream {
  std::uint64_t given = 0, handled = 0;
  std::uint64_t framed = 0;  // counted in frames of the page, as posted so far
  std::int64_t drift = 0;
  bool drift_known = false;  // set from a moment when all given were known handled
  bool pending() const { return given > handled; }
};

// Once the page has acknowledged nothing more of what is before a waiting
// event for this long, while it answers and draws, the host stops waiting: the
// last resort where something went where the host cannot follow it. Both
// must have passed: a loaded machine may draw a frame a second. A page that
// answers but draws nothing is waited for three times as long. A page that
// does not answer (stuck in a script) is waited for however long it takes:
// nothing given to it goes in before it answers.
constexpr gint64 kDeadlineUs = 5 * G_USEC_PER_SEC;
constexpr int kDeadlineFrames = 10;

struct InputOrder {
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // held: the frames and the questions post to it
  Stream streams[2];
  std::deque<Pointed> pointer;
  std::uint64_t serials = 0;
  std::uint64_t document = 0;  // an answer about an earlier document is void
  std::deque<GdkEvent*> held;
  std::vector<std::function<void()>> after_held;  // waiting for `held` to empty
  gint64 answering_since = 0;  // the page's first answer since the event first in `held` began to wait
  int frames_held = 0;         // frames the page drew since
  bool asking = false;
  bool replaying = false;
  bool dialog = false;          // a script's dialog shows: the page is stopped in it
  std::uint64_t questions = 0;  // questions asked, numbering them
  // The frames' counts when the question numbered `posted_question` read
  // the top document's.
  std::uint64_t posted_question = 0;
  std::uint64_t posted_framed[2] = {0, 0};

  ~InputOrder() {
    for (GdkEvent* event : held) gdk_event_free(event);
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
  }

  // Whether an event of `kind` has to wait: events of the other kind given
  // before it may still wait on WebKit's queue, behind one on its way. The
  // first event of a queue not known handled is on its way already (WebKit
  // sent it when the one before was acknowledged, and that acknowledgement
  // came before the answer that told of it): the page gets whatever is given
  // now after it, on the same connection.
  bool blocked(Kind kind) const {
    if (kind == kKeys) {
      for (std::size_t i = 1; i < pointer.size(); ++i)
        if (pointer[i].button != 0) return true;
      return false;
    }
    if (kind == kButtons) return streams[kKeys].given > streams[kKeys].handled + 1;
    return false;
  }

  // Everything given taken as handled (what the page acknowledges from now
  // on starts afresh).
  void forget() {
    for (Stream& stream : streams) {
      stream.handled = stream.given;
      stream.drift_known = false;
    }
    pointer.clear();
  }

  void gave(const GdkEvent* event) {
    switch (kind_of(event)) {
      case kKeys: ++streams[kKeys].given; break;
      case kButtons: pointer.push_back({++serials, ++streams[kButtons].given, 0}); break;
      case kMotion:
        if (!pointer.empty() && pointer.back().button == 0) {
          pointer.back().motions = std::min(2, pointer.back().motions + 1);
        } else {
          pointer.push_back({++serials, 0, 1});
        }
        break;
      case kOther: break;
    }
  }

  // The button event numbered `button` known handled, with every pointer
  // event given before it: WebKit sends them in order.
  void handled_buttons(std::uint64_t button) {
    Stream& buttons = streams[kButtons];
    buttons.handled = std::max(buttons.handled, std::min(button, buttons.given));
    auto last = pointer.end();
    for (auto it = pointer.begin(); it != pointer.end(); ++it)
      if (it->button != 0 && it->button <= buttons.handled) last = it;
    if (last != pointer.end()) pointer.erase(pointer.begin(), last + 1);
  }
};

InputOrder* order_of(WebKitWebView* view) {
  return static_cast<InputOrder*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

void ask(InputOrder& order);

// What a question asked about: the first key not known handled, and the
// first entry of the pointer queue not known handled, when it left.
struct Asked {
  std::uint64_t document = 0;
  std::uint64_t question = 0;
  std::uint64_t key = 0;             // 0: none was waiting
  std::uint64_t pointer_serial = 0;  // 0: none was waiting
  bool frame = false;
};

// Gives the held events to the view in their order, until one that has
// events of the other kind before it again to wait for.
void replay(InputOrder& order) {
  g_object_ref(order.view);  // a replayed click may close the window
  while (!order.held.empty()) {
    GdkEvent* event = order.held.front();
    if (!order.dialog && order.blocked(kind_of(event))) {
      ask(order);
      break;
    }
    order.held.pop_front();
    order.answering_since = 0;
    order.frames_held = 0;
    // WebKit looks for a double press behind a press among the display's
    // events, where a held one is not: a press that one follows here is
    // passed over, as WebKit would (one still among the display's events
    // WebKit sees itself).
    GdkEvent* queued = order.held.empty() && event->type == GDK_BUTTON_PRESS ? gdk_event_peek() : nullptr;
    if (!doubled(event, order.held.empty() ? queued : order.held.front())) {
      order.replaying = true;
      gtk_main_do_event(event);
      order.replaying = false;
    }
    if (queued) gdk_event_free(queued);
    gdk_event_free(event);
  }
  if (order.held.empty()) {
    for (auto& then : std::exchange(order.after_held, {})) then();
  }
  g_object_unref(order.view);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(source);
  std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  const bool answered = value && jsc_value_is_array(value);
  double seen[2] = {-1, -1};
  bool drawn = false;
  if (answered) {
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
  if (!order || order->document != asked->document) return;
  // The page's count: the top document's with its frames' at the same
  // moment. Where that moment's frame counts have not come, none is used.
  for (int kind : {kKeys, kButtons}) {
    if (order->posted_question != asked->question) {
      seen[kind] = -1;
    } else if (seen[kind] >= 0) {
      seen[kind] += static_cast<double>(order->posted_framed[kind]);
    }
  }
  order->asking = false;
  order->dialog = false;  // the page runs again
  if (!answered) {
    // The page is gone (its process ended) or cannot answer: nothing it
    // was given will be acknowledged.
    order->forget();
    return replay(*order);
  }
  if (order->answering_since == 0) order->answering_since = g_get_monotonic_time();
  if (drawn) ++order->frames_held;
  bool progress = false;
  // What the page counted: every event it counted was handled, and events
  // are handled in the order given, so at least that many of the first.
  for (int kind : {kKeys, kButtons}) {
    Stream& stream = order->streams[kind];
    if (seen[kind] < 0 || !stream.drift_known) continue;
    const std::int64_t counted = static_cast<std::int64_t>(seen[kind]) - stream.drift;
    if (counted <= static_cast<std::int64_t>(stream.handled)) continue;
    progress = true;
    const auto upto = std::min(static_cast<std::uint64_t>(counted), stream.given);
    if (kind == kKeys) {
      stream.handled = std::max(stream.handled, upto);
    } else {
      order->handled_buttons(upto);
    }
  }
  // What the question went behind: the first key waiting, and the first of
  // the pointer queue (a run of motions only after a frame).
  Stream& keys = order->streams[kKeys];
  if (asked->key > keys.handled) {
    keys.handled = asked->key;
    progress = true;
  }
  if (asked->pointer_serial != 0 && !order->pointer.empty() && order->pointer.front().serial == asked->pointer_serial) {
    Pointed& first = order->pointer.front();
    if (first.button != 0) {
      order->handled_buttons(first.button);
      progress = true;
    } else if (asked->frame && drawn) {
      if (--first.motions == 0) order->pointer.pop_front();
      progress = true;
    }
  }
  // Where all that was given is known handled, the page's counts are set
  // against it afresh.
  for (int kind : {kKeys, kButtons}) {
    Stream& stream = order->streams[kind];
    if (seen[kind] < 0 || stream.pending()) continue;
    stream.drift = static_cast<std::int64_t>(seen[kind]) - static_cast<std::int64_t>(stream.given);
    stream.drift_known = true;
  }
  // The deadline counts from the page's last acknowledgement: a long run
  // of input it is still working through (hundreds of keys typed into a
  // frame on a loaded machine) is followed to its end, not cut short.
  if (progress) {
    order->answering_since = g_get_monotonic_time();
    order->frames_held = 0;
  }
  const gint64 waited = g_get_monotonic_time() - order->answering_since;
  if (!order->held.empty() &&
      ((order->frames_held >= kDeadlineFrames && waited >= kDeadlineUs) || waited >= 3 * kDeadlineUs)) {
    g_warning("input order: the page acknowledged no more of the input before it in %d s; going on",
              static_cast<int>(kDeadlineUs / G_USEC_PER_SEC));
    order->forget();
  }
  if (!order->held.empty()) return replay(*order);
  // Nothing waits: what is left unacknowledged (gone where the page cannot
  // count it) is followed up while the questions still learn something, so
  // that an event that has to wait later waits on little.
  if (progress && (keys.pending() || order->streams[kButtons].pending())) ask(*order);
}

void ask(InputOrder& order) {
  if (order.asking) return;
  Asked* asked = new Asked{};
  asked->document = order.document;
  asked->question = ++order.questions;
  const Stream& keys = order.streams[kKeys];
  if (keys.pending()) asked->key = keys.handled + 1;
  if (order.streams[kButtons].pending() && !order.pointer.empty()) {
    asked->pointer_serial = order.pointer.front().serial;
    asked->frame = order.pointer.front().button == 0;
  }
  // Frames drawn count towards the deadline only when looked for.
  if (!order.held.empty() && order.answering_since != 0 &&
      g_get_monotonic_time() - order.answering_since >= kDeadlineUs)
    asked->frame = true;
  order.asking = true;
  static const std::string now = std::string("const frame = false;") + kQuestion;
  static const std::string after_frame = std::string("const frame = true;") + kQuestion;
  const std::string& question = asked->frame ? after_frame : now;
  GVariantBuilder number;
  g_variant_builder_init(&number, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&number, "{sv}", "question", g_variant_new_double(static_cast<double>(asked->question)));
  webkit_web_view_call_async_javascript_function(order.view, question.c_str(), static_cast<gssize>(question.size()),
                                                 g_variant_builder_end(&number), kWorld, nullptr, nullptr, on_answer,
                                                 asked);
}

// Holds an event that has to wait (with every one after it) or lets it
// through to the view's other handlers and WebKit.
gboolean order_event(InputOrder& order, GdkEvent* event) {
  if (order.dialog) return FALSE;
  const Kind kind = kind_of(event);
  if (!order.replaying && (!order.held.empty() || order.blocked(kind))) {
    if (order.held.empty()) {
      order.answering_since = 0;
      order.frames_held = 0;
    }
    order.held.push_back(gdk_event_copy(event));
    if (order.held.size() == 1) ask(order);
    return TRUE;
  }
  // A press that a double press follows among the display's events never
  // reaches the page (WebKit passes over it).
  if (event->type == GDK_BUTTON_PRESS) {
    GdkEvent* next = gdk_event_peek();
    const bool passed_over = doubled(event, next);
    if (next) gdk_event_free(next);
    if (passed_over) return FALSE;
  }
  order.gave(event);
  if (kind == kKeys || kind == kButtons) ask(order);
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

// What the page's documents post: a frame's count of one event of a kind,
// or the number of a question reading the top document's counts.
void on_counted(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value) return;
  if (jsc_value_is_number(value)) {
    const int kind = jsc_value_to_int32(value);
    if (kind == kKeys || kind == kButtons) ++order.streams[kind].framed;
    return;
  }
  if (!jsc_value_is_object(value)) return;
  g_autoptr(JSCValue) question = jsc_value_object_get_property(value, "question");
  if (!jsc_value_is_number(question)) return;
  order.posted_question = static_cast<std::uint64_t>(jsc_value_to_double(question));
  for (int kind : {kKeys, kButtons}) order.posted_framed[kind] = order.streams[kind].framed;
}

// A script's dialog (alert, confirm, prompt) stops the page until it is
// answered, and WebKit gives it the input meanwhile: nothing is held for the
// page then, and what it was given is not waited for. The next answer from
// the page comes once it runs again.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  auto& order = *static_cast<InputOrder*>(data);
  order.dialog = true;
  order.forget();
  replay(order);
  ask(order);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& order = *static_cast<InputOrder*>(data);
  // A new document has seen none of the input: nothing is left to wait for.
  ++order.document;
  // Counts the frames of the document before posted late, if any, go into
  // the new document's first moment with all it was given handled.
  for (Stream& stream : order.streams) stream = {};
  order.pointer.clear();
  order.asking = false;
  order.dialog = false;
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
  webkit_user_content_manager_register_script_message_handler_in_world(content, kCounted, kWorld);

  auto* order = new InputOrder();
  order->view = view;
  order->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  g_object_set_data_full(G_OBJECT(view), kStateKey, order,
                         [](gpointer data) { delete static_cast<InputOrder*>(data); });
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), order);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), order);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event", "enter-notify-event",
                             "leave-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(on_pointer), order);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), order);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), order);
  g_signal_connect(content, (std::string("script-message-received::") + kCounted).c_str(), G_CALLBACK(on_counted),
                   order);
}

}  // namespace mirevak::platform
