#include "platform/gtk/page_close.h"

#include <utility>
#include <vector>

#include "platform/gtk/page_script.h"

namespace mirevak::platform {

namespace {

constexpr const char* kAskKey = "mirevak-page-close-ask";
constexpr const char* kHasUnsavedWork = "return window.__MIREVAK_PAGE_CLOSE__?.hasUnsavedWork?.() === true;";
constexpr const char* kConfirmClose = "return (await window.__MIREVAK_PAGE_CLOSE__.confirmClose()) !== false;";

// The ask under way for one view, kept on the view itself.
struct CloseAsk {
  std::vector<std::function<void(bool)>> waiters;
  gulong responsive_handler = 0;
};

CloseAsk* ask_of(WebKitWebView* view) { return static_cast<CloseAsk*>(g_object_get_data(G_OBJECT(view), kAskKey)); }

void settle(WebKitWebView* view, bool may_close) {
  CloseAsk* ask = ask_of(view);
  if (!ask) return;
  std::vector<std::function<void(bool)>> waiters = std::move(ask->waiters);
  if (ask->responsive_handler != 0) g_signal_handler_disconnect(view, ask->responsive_handler);
  g_object_set_data(G_OBJECT(view), kAskKey, nullptr);  // frees the ask
  for (auto& done : waiters) done(may_close);
}

bool answered_yes(const Result<Json>& answer) { return answer && answer->is_boolean() && answer->get<bool>(); }

void bring_forward(GtkWindow* window) {
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  gtk_window_set_skip_taskbar_hint(window, FALSE);
  gtk_window_present(window);
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (!webkit_web_view_get_is_web_process_responsive(view)) settle(view, true);
}

}  // namespace

void ask_page_before_close(GtkWindow* window, WebKitWebView* view, std::function<void(bool)> done) {
  if (CloseAsk* asking = ask_of(view)) {
    asking->waiters.push_back(std::move(done));
    bring_forward(window);
    return;
  }
  if (!webkit_web_view_get_is_web_process_responsive(view)) return done(true);
  auto* ask = new CloseAsk{};
  ask->waiters.push_back(std::move(done));
  g_object_set_data_full(G_OBJECT(view), kAskKey, ask, [](gpointer data) { delete static_cast<CloseAsk*>(data); });
  ask->responsive_handler =
      g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), nullptr);
  // The script calls hold the view until they finish; the window is held
  // here for the question, which may need it forward.
  g_object_ref(window);
  run_page_script(view, kHasUnsavedWork, [window, view](Result<Json> unsaved) {
    if (!answered_yes(unsaved) || !ask_of(view)) {
      settle(view, true);
      return g_object_unref(window);
    }
    bring_forward(window);
    g_object_unref(window);
    run_page_script(view, kConfirmClose, [view](const Result<Json>& answer) {
      // A page that failed to answer (gone, reloaded) holds nothing to save.
      settle(view, !answer || answered_yes(answer));
    });
  });
}

}  // namespace mirevak::platform
