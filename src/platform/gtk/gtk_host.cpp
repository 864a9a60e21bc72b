/*
 * Runs the desktop host on GTK's main loop. GtkHost is a front over a shared GtkHostCore, which
 * holds the windows, tray, hooks and web context. A page's message passes from on_script_message()
 * through on_page_message() to the request hook, and the Reply made by reply_for() carries the
 * answer back to that same page; events go out through emit() and emit_to(). A close may be held
 * back by a hook, otherwise it leads to destroy(), and the last window gone asks for an exit,
 * which ends the loop in run(). Hooks must be set before run(), since automation copies the
 * request hook when it starts.
 */
#include "platform/gtk/gtk_host.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
// Xlib names its result type with a macro that would hide ours.
#undef Status
#include <signal.h>

#include <atomic>
#include <map>
#include <thread>

#include "platform/gtk/file_drops.h"
#include "platform/gtk/file_pickers.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/page_close.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_script.h"
#include "platform/gtk/system_opener.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/window_theme.h"
#include "platform/page_messages.h"
#include "platform/wire_session.h"

namespace mirevak::platform {

namespace {

// Queues fn for the main loop from whichever thread calls. The function is boxed on the heap and
// deleted by the source's destroy notify, so it is freed even if the source is removed before it
// ran. Default priority, not idle priority, keeps posted work from waiting behind redraws.
void post_to_main_loop(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        // One run per post: the source removes itself.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// Everything the host keeps; main thread only. Work posted from other threads
// holds it weakly, so that nothing runs against a host that is gone.
struct GtkHostCore : std::enable_shared_from_this<GtkHostCore> {
  GtkHostOptions options;
  // A hook may be unset, so each is tested before it is called.
  HostHooks hooks;
  // The thread that initialised GTK, where the host is made: fixed before
  // any other thread can see the core, and never changed.
  const std::thread::id main_thread = std::this_thread::get_id();
  // An owned reference, dropped in the destructor after the windows that were built with it.
  WebKitWebContext* context = nullptr;
  // Signal handlers keep raw WebWindow pointers, so each window sits behind a unique_ptr whose
  // target does not move. std::less<> lets find() search by string_view without building a string.
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
  GtkTray tray;
  // Set once by an exit request that was not refused and never cleared; run() reads it to skip the
  // loop when the exit came first.
  bool exiting = false;
  std::optional<int> exit_code;
  std::unique_ptr<WireSession> wire;  // automation only

  // Windows are destroyed directly here, not through destroy(), which would turn the last one into
  // an exit request and call hooks during teardown.
  ~GtkHostCore() {
    tray.remove();
    for (auto& [label, window] : windows) destroy_web_window_now(std::move(window));
    windows.clear();
    g_clear_object(&context);
  }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

  // Runs fn on the main thread with this core, now when already there.
  void on_main(std::function<void(GtkHostCore&)> fn) {
    // On the main thread fn has finished when on_main() returns; from another thread it is merely
    // queued, and is dropped if the core is gone by then.
    if (on_main_thread()) return fn(*this);
    post_to_main_loop([weak = weak_from_this(), fn = std::move(fn)] {
      if (auto core = weak.lock()) fn(*core);
    });
  }

  // Null when the label is unknown. The pointer is good only until the window is destroyed, so
  // look it up again after running a hook.
  WebWindow* find(std::string_view label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  static Status missing(std::string_view label) {
    return fail(AppError::message("window not found: " + std::string(label)));
  }

  // ---- the bridge -----------------------------------------------------------

  // The core is only ever locked on the main thread, so that its last owner
  // (and its destruction) stays there.
  Reply reply_for(const WebWindow& w, Json id) {
    // Copies of the Reply share this flag, so whichever copy answers first wins, even when two
    // threads race. The closure keeps the label and page generation instead of the window, which
    // may be gone by then. If a request came from generation 3 and a reload has since committed
    // generation 4, the answer is dropped, as the new page never asked.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [weak = weak_from_this(), main = main_thread, label = w.label, generation = w.page_generation,
            id = std::move(id), answered](Result<Json> result) {
      if (answered->exchange(true)) return;  // a second answer is a bug; never deliver it
      auto deliver = [weak, label, generation, message = answer_message(id, std::move(result))] {
        auto core = weak.lock();
        WebWindow* window = core ? core->find(label) : nullptr;
        if (window && window->page_generation == generation) deliver_to_page(window->view, message);
      };
      // The thread id was copied into the closure, so this test needs no core. The message text is
      // already built here on the answering thread; only the delivery moves to the main one.
      if (std::this_thread::get_id() == main)
        deliver();
      else
        post_to_main_loop(std::move(deliver));
    };
  }

  // Messages from a foreign page are dropped in silence, while our own page gets a refusal both
  // for a request that cannot be read and for one that no handler takes.
  void on_page_message(WebWindow& w, const std::string& text) {
    // A message is only ours when the window still shows our page.
    const char* shown = webkit_web_view_get_uri(w.view);
    if (!shown || !is_page_url(shown)) return;
    auto request = read_page_request(text, w.label);
    if (!request) return deliver_to_page(w.view, refusal_message(request.error()));
    if (!hooks.request) {
      return deliver_to_page(w.view, refusal_message({request->id, "no handler"}));
    }
    // Made before the hook runs, while w is still valid to read its label and generation from.
    // Only the id is moved out; the request itself goes to the hook.
    Reply reply = reply_for(w, std::move(request->id));
    // The hook may destroy this very window; w is not used after it.
    hooks.request(std::move(request->request), std::move(reply));
  }

  // The wire gets the event once, however many windows there are; a window showing a foreign page
  // is passed over.
  void emit(const std::string& message) {
    if (wire) wire->write_line(message);
    for (auto& [label, w] : windows) deliver_to_our_page(*w, message);
  }

  // An event of one window's own (a drop on it), for its page alone.
  void emit_to(std::string_view label, const std::string& message) {
    // Written even when the label no longer names a window.
    if (wire) wire->write_line(message);
    if (WebWindow* w = find(label)) deliver_to_our_page(*w, message);
  }

  // Arguments that are not an object, a missing key and a value that is not a string all read as
  // empty text. So {"script": "1+1"} runs in the window "main", and {"label": "main"} alone is
  // answered with an error.
  void run_page_script(const Json& args, Reply reply) {
    auto text = [&](const char* key) {
      return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                                             : std::string();
    };
    const std::string label = text("label").empty() ? "main" : text("label");
    const WebWindow* w = find(label);
    if (!w) return reply(fail(std::move(missing(label).error())));
    if (text("script").empty()) return reply(fail(AppError::message("`script` must be a non-empty string")));
    // Qualified because this member hides the free function of the same name.
    platform::run_page_script(w->view, text("script"), std::move(reply));
  }

  static void deliver_to_our_page(WebWindow& w, const std::string& message) {
    const char* shown = webkit_web_view_get_uri(w.view);
    if (shown && is_page_url(shown)) deliver_to_page(w.view, message);
  }

  // ---- lifecycle ------------------------------------------------------------

  void request_exit(std::optional<int> code) {
    // The hook refuses an exit by returning true; exiting then stays false and a later request
    // asks again. Once an exit is accepted, further requests change nothing, so the first code
    // stands, with 0 for none given. Before run() there is no loop to quit, and the flag alone
    // does the work.
    if (exiting) return;
    if (hooks.exit_requested && hooks.exit_requested(code)) return;
    exiting = true;
    exit_code = code.value_or(0);
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // A close_requested hook that returns true takes the close over: the window stays and the call
  // still counts as a success. destroy() is the way past the hook.
  Status close(std::string_view label) {
    if (!find(label)) return missing(label);
    if (hooks.close_requested && hooks.close_requested(label)) return {};
    return destroy(label);
  }

  Status destroy(std::string_view label) {
    auto it = windows.find(label);
    if (it == windows.end()) return missing(label);
    // The entry leaves the map before the window is released, so a lookup made during the release
    // no longer finds it.
    auto w = std::move(it->second);
    windows.erase(it);
    release_web_window(std::move(w));
    // The last window gone is an implicit exit request.
    if (windows.empty()) request_exit(std::nullopt);
    return {};
  }

  // Prefers the active window, then the first visible one in label order. With "main" hidden and
  // "settings" visible but inactive, the answer is "settings"; with nothing visible it is null,
  // and the dialog opens without a parent.
  GtkWindow* dialog_parent() const {
    GtkWindow* visible = nullptr;
    for (const auto& [label, w] : windows) {
      if (gtk_window_is_active(w->window)) return w->window;
      if (!visible && gtk_widget_get_visible(GTK_WIDGET(w->window))) visible = w->window;
    }
    return visible;
  }

  // ---- signals of a window --------------------------------------------------

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (auto text = posted_text(message)) w->host->on_page_message(*w, *text);
  }

  // The label is copied because close() may release w, along with the string a view would point
  // into. Returning TRUE keeps GTK's default handler from destroying the widget while the map
  // still holds its window.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    (void)w->host->close(std::string(w->label));
    return TRUE;  // the window goes, if at all, through destroy
  }

  // The generation is counted at commit, not at start: a navigation that is refused leaves the old
  // page in place, and answers still pending for that page must reach it.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) w->load_committed = false;
    if (event == WEBKIT_LOAD_COMMITTED) {
      w->load_committed = true;
      ++w->page_generation;
    }
    // A navigation that never committed (refused, failed) loaded nothing.
    if (event != WEBKIT_LOAD_FINISHED || !w->load_committed) return;
    // The page_loaded hook hears of our own pages only. It gets a copy of the label, as it may
    // destroy this window.
    const char* shown = webkit_web_view_get_uri(view);
    if (shown && is_page_url(shown) && w->host->hooks.page_loaded) w->host->hooks.page_loaded(std::string(w->label));
  }
};

// ---- creation ---------------------------------------------------------------

namespace {

// Makes the PNG every window's icon, and answers a file holding it for the
// tray (which takes icons by name or path only); empty when it is unusable.
std::string install_app_icon(const std::string& png) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return {};
  // Closing tells the loader that the data is complete; the pixbuf is used only if both steps
  // succeed.
  const bool loaded =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  // Borrowed from the loader, which frees its own reference on return; GTK keeps one for the
  // default icon.
  GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!icon) return {};
  gtk_window_set_default_icon(icon);
  // By now the windows have their icon, so a failure to write the cache file costs only the tray
  // its copy.
  g_autofree gchar* dir = g_build_filename(g_get_user_cache_dir(), "MirevakVorn", nullptr);
  g_autofree gchar* file = g_build_filename(dir, "app-icon.png", nullptr);
  if (g_mkdir_with_parents(dir, 0700) != 0 ||
      !g_file_set_contents(file, png.data(), static_cast<gssize>(png.size()), nullptr))
    return {};
  // Converted to std::string before the automatic free of file.
  return file;
}

}  // namespace

// GTK must be initialised before the icon is installed or the web context made. Without a display
// nothing else is attempted.
Result<std::unique_ptr<GtkHost>> GtkHost::create(PageSource pages, AssetScope asset_scope, GtkHostOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return fail(AppError::message("cannot open the display"));
  auto core = std::make_shared<GtkHostCore>();
  if (!options.icon_png.empty()) {
    std::string icon_file = install_app_icon(options.icon_png);
    // A tray_icon still equal to the default counts as not chosen and gives way to the written
    // file; a name such as "my-app" stays.
    if (!icon_file.empty() && options.tray_icon == GtkHostOptions{}.tray_icon) options.tray_icon = icon_file;
  }
  core->options = std::move(options);
  core->context = new_web_context();
  // Registered before any window can exist, so the first page load already finds the schemes.
  register_uri_schemes(core->context, std::move(pages), std::move(asset_scope));
  return std::unique_ptr<GtkHost>(new GtkHost(std::move(core)));
}

GtkHost::GtkHost(std::shared_ptr<GtkHostCore> core) : core_(std::move(core)) {}
GtkHost::~GtkHost() = default;

// Replaces the whole set at once.
void GtkHost::set_hooks(HostHooks hooks) { core_->hooks = std::move(hooks); }
// Unlike the core's on_main(), this queues even when called on the main thread, and nothing ties
// fn to the core's life: fn must keep alive whatever it uses.
void GtkHost::post_to_main(std::function<void()> fn) { post_to_main_loop(std::move(fn)); }
bool GtkHost::on_main_thread() const { return core_->on_main_thread(); }

// ---- windows ----------------------------------------------------------------

Status GtkHost::create_window(const WindowConfig& config) {
  // Checked before anything is built, because the emplace at the end would not replace an existing
  // entry.
  if (core_->find(config.label)) {
    return fail(AppError::message("a window with label `" + config.label + "` already exists"));
  }
  auto url = MV_TRY(page_url_for(config.url));
  auto w = build_web_window(config, core_->context, core_.get());
  if (config.drag_drop_enabled) {
    // The window's signals end with it, and the core outlives its windows.
    install_file_drops(*w,
                       [core = core_.get(), label = config.label](const std::vector<std::string>& paths, int x, int y) {
                         Json payload = Json::object();
                         payload["paths"] = paths;
                         payload["position"] = Json{{"x", x}, {"y", y}};
                         core->emit_to(label, event_message(kFileDropEvent, payload));
                       });
  }
  // Signals and navigation policy are in place before the load below, so the first page is counted
  // and checked like any later one. The raw pointer stays good when w moves into the map, since
  // only the unique_ptr moves.
  g_signal_connect(w->content, kBridgeMessageSignal, G_CALLBACK(GtkHostCore::on_script_message), w.get());
  g_signal_connect(w->window, "delete-event", G_CALLBACK(GtkHostCore::on_delete_event), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(GtkHostCore::on_load_changed), w.get());
  install_navigation_policy(w->view);
  webkit_web_view_load_uri(w->view, url.c_str());
  if (config.visible) gtk_widget_show(GTK_WIDGET(w->window));
  core_->windows.emplace(config.label, std::move(w));
  return {};
}

bool GtkHost::window_exists(std::string_view label) const { return core_->find(label) != nullptr; }

// A copy in label order, so the caller may destroy windows while walking it.
std::vector<std::string> GtkHost::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : core_->windows) labels.push_back(label);
  return labels;
}

namespace {
// Applies a change to the labelled window, or answers that there is none.
template <typename Change>
Status change_window(GtkHostCore& core, std::string_view label, Change&& change) {
  WebWindow* w = core.find(label);
  if (!w) return GtkHostCore::missing(label);
  change(w);
  return {};
}
}  // namespace

Status GtkHost::show_window(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) { gtk_widget_show(GTK_WIDGET(w->window)); });
}
Status GtkHost::hide_window(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) { gtk_widget_hide(GTK_WIDGET(w->window)); });
}
Status GtkHost::focus_window(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) { gtk_window_present(w->window); });
}
Status GtkHost::minimize_window(std::string_view label) {
  // GTK reports the new state later; until then the request is the state.
  return change_window(*core_, label, [&](WebWindow* w) {
    gtk_window_iconify(w->window);
    w->minimized = true;
  });
}
Status GtkHost::unminimize_window(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) {
    gtk_window_deiconify(w->window);
    w->minimized = false;
  });
}
Status GtkHost::toggle_maximize(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) {
    if (w->maximized)
      gtk_window_unmaximize(w->window);
    else
      gtk_window_maximize(w->window);
    // Flipped at once instead of waiting for GTK's report, so two quick toggles maximize and then
    // restore; otherwise both would see the old state and ask for the same thing.
    w->maximized = !w->maximized;
  });
}
Status GtkHost::start_dragging(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) { begin_window_drag(*w); });
}
Status GtkHost::set_decorations(std::string_view label, bool decorations) {
  return change_window(*core_, label, [&](WebWindow* w) { gtk_window_set_decorated(w->window, decorations); });
}
// Both are hints to the window manager, which may ignore them.
Status GtkHost::set_skip_taskbar(std::string_view label, bool skip) {
  return change_window(*core_, label, [&](WebWindow* w) {
    gtk_window_set_skip_taskbar_hint(w->window, skip);
    gtk_window_set_skip_pager_hint(w->window, skip);
  });
}
Status GtkHost::set_always_on_top(std::string_view label, bool on_top) {
  return change_window(*core_, label, [&](WebWindow* w) { gtk_window_set_keep_above(w->window, on_top); });
}
Status GtkHost::set_theme(std::string_view label, Theme theme) {
  return change_window(*core_, label, [&](WebWindow* w) { set_window_theme(*w, theme); });
}
Status GtkHost::reload(std::string_view label) {
  return change_window(*core_, label, [&](WebWindow* w) { webkit_web_view_reload(w->view); });
}

// With no such window there is no page to ask, so done(true) runs before this returns.
void GtkHost::ask_page_before_close(std::string_view label, const HungPageQuestion& hung,
                                    std::function<void(bool may_close)> done) {
  WebWindow* w = core_->find(label);
  if (!w) return done(true);
  platform::ask_page_before_close(w->window, w->view, hung, std::move(done));
}

bool GtkHost::page_close_asked(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  return w && platform::page_close_asked(w->view);
}

Status GtkHost::close_window(std::string_view label) { return core_->close(label); }
Status GtkHost::destroy_window(std::string_view label) { return core_->destroy(label); }

// Asks GTK whether the window is shown, which stays true while it is minimized; is_minimized() and
// is_maximized() read the flags kept in WebWindow instead.
bool GtkHost::is_visible(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w->window));
}
bool GtkHost::is_minimized(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  return w && w->minimized;
}
bool GtkHost::is_maximized(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  return w && w->maximized;
}
// GTK gives these in its logical pixels, unlike the device pixels of a file drop: a window 800
// wide on a screen of scale 2 reports 800. The size leaves out the window manager's frame.
std::optional<WindowGeometry> GtkHost::geometry(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  if (!w) return std::nullopt;
  WindowGeometry g;
  gtk_window_get_position(w->window, &g.x, &g.y);
  gtk_window_get_size(w->window, &g.width, &g.height);
  g.maximized = w->maximized;
  g.fullscreen = w->fullscreen;
  return g;
}

Result<NativeWindowHandle> GtkHost::native_window(std::string_view label) const {
  const WebWindow* w = core_->find(label);
  if (!w) return fail(std::move(GtkHostCore::missing(label).error()));
  // Null until the window is realised. One that was realised and then hidden still has its X11 id
  // and is answered.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (!surface || !gtk_widget_get_realized(GTK_WIDGET(w->window))) {
    return fail(AppError::message("the window " + std::string(label) + " is not on the screen"));
  }
  GdkDisplay* display = gdk_window_get_display(surface);
  // Tested before the X11 call below, which is valid only for a window of an X11 display; under
  // Wayland the caller gets this error.
  if (!GDK_IS_X11_DISPLAY(display)) return fail(AppError::message("the display is not an X11 display"));
  return NativeWindowHandle{gdk_display_get_name(display), gdk_x11_window_get_xid(surface)};
}

// ---- events -----------------------------------------------------------------

void GtkHost::emit(std::string_view event, const Json& payload) {
  // The message is built on the calling thread, so payload need not outlive the call even when
  // delivery is queued.
  core_->on_main([message = event_message(event, payload)](GtkHostCore& core) { core.emit(message); });
}

// ---- tray, pickers, clipboard, opener ---------------------------------------

Status GtkHost::create_tray(const TrayConfig& config) {
  // The hook is looked up at each activation, so one set after the tray was made still counts. The
  // raw core pointer holds because the core owns the tray and removes it first in its destructor.
  return core_->tray.create(config, core_->options.tray_icon, [core = core_.get()](std::string_view item_id) {
    if (core->hooks.tray_activated) core->hooks.tray_activated(item_id);
  });
}
bool GtkHost::has_tray() const { return core_->tray.exists(); }
void GtkHost::remove_tray() { core_->tray.remove(); }

// The shared picker answers with a list; a folder pick allows one choice, so its first entry is
// the answer, and a cancel becomes nullopt.
void GtkHost::pick_folder(std::string title, std::function<void(std::optional<std::string>)> done) {
  show_folder_picker(core_->dialog_parent(), title, [done = std::move(done)](auto paths) {
    if (paths && !paths->empty())
      done(std::move(paths->front()));
    else
      done(std::nullopt);
  });
}

void GtkHost::pick_files(std::string title, std::vector<FileFilter> filters, bool multiple,
                         std::function<void(std::optional<std::vector<std::string>>)> done) {
  show_file_picker(core_->dialog_parent(), title, filters, multiple, std::move(done));
}

Status GtkHost::set_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  return {};
}

// Waiting for the clipboard's owner runs the main loop inside this call. Signals, posted work and
// even the destruction of a window can happen before it returns, so hold no WebWindow pointer
// across it. Without text on the clipboard the answer is nullopt.
std::optional<std::string> GtkHost::clipboard_text() const {
  g_autofree char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return std::nullopt;
  return std::string(text);
}

Status GtkHost::open_url(const std::string& url) { return open_uri_with_system(url); }
Status GtkHost::open_path(const std::string& path) { return open_path_with_system(path); }

// ---- lifecycle --------------------------------------------------------------

void GtkHost::request_exit(std::optional<int> code) {
  core_->on_main([code](GtkHostCore& core) { core.request_exit(code); });
}

// Called from run() before the loop starts. Requests from the wire go to the same application hook
// as those from pages, but it is copied here, so a later set_hooks() does not reach the wire.
void GtkHost::start_automation() {
  core_->wire = std::make_unique<WireSession>(0, 1);
  WireSession::Hooks hooks;
  hooks.post_to_main = [](std::function<void()> fn) { post_to_main_loop(std::move(fn)); };
  // Scripts for a page come only over this wire, never from a page.
  hooks.request = [core = core_.get(), app = core_->hooks.request](Request request, Reply reply) {
    // Taken out before the application's handler, which never sees this command and need not be
    // set for it.
    if (request.cmd == kRunPageScriptCommand) return core->run_page_script(request.args, std::move(reply));
    if (!app) return reply(fail(AppError::message("no handler")));
    app(std::move(request), std::move(reply));
  };
  hooks.drained = [core = core_.get()] { core->request_exit(0); };
  // Posted, so that the exit request runs from the main loop and not inside the wire's own call.
  // Giving up, below, asks for code 1 where the other two ask for 0; the exit_requested hook can
  // refuse any of them.
  hooks.exit_asked = [core = core_.get()] { post_to_main_loop([core] { core->request_exit(0); }); };
  hooks.gave_up = [core = core_.get()](std::size_t) { post_to_main_loop([core] { core->request_exit(1); }); };
  core_->wire->start(std::move(hooks));
}

int GtkHost::run() {
  // A session that ends, or a terminal that stops the program, asks for an
  // ordinary exit so that the exit steps still run.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib calls this from the main loop, not inside the signal handler itself, so hooks and GTK
    // calls are allowed in it. The source stays installed: if the exit_requested hook refuses the
    // first signal, a second one asks again.
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          static_cast<GtkHostCore*>(data)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        core_.get());
  }
  if (core_->options.automation) start_automation();
  // An exit accepted before this point found no loop to quit, so entering gtk_main() now would
  // leave nothing to end it.
  if (!core_->exiting) gtk_main();
  // Runs while the windows, the tray and the wire still exist, so the hook can still send events;
  // the wire stops reading only afterwards.
  if (core_->hooks.exiting) core_->hooks.exiting();
  if (core_->wire) core_->wire->stop_reading();
  return core_->exit_code.value_or(0);
}

}  // namespace mirevak::platform
