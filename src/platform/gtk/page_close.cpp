#include "platform/gtk/page_close.h"

#include <utility>
#include <vector>

#include "platform/gtk/input_order.h"
#include "platform/gtk/page_script.h"

namespace mirevak::platform {

namespace {

constexpr const char* kAskKey = "mirevak-page-close-ask";
constexpr const char* kHasUnsavedWork = "return window.__MIREVAK_PAGE_CLOSE__?.hasUnsavedWork?.() === true;";
constexpr const char* kConfirmClose = "return (await window.__MIREVAK_PAGE_CLOSE__.confirmClose()) !== false;";
// The page answers hasUnsavedWork at once unless its script is stuck.
constexpr guint kPageAnswerMs = 2000;

// The ask under way for one view, kept on the view itself.
struct CloseAsk {
  GtkWindow* window = nullptr;
  HungPageQuestion hung;
  std::vector<std::function<void(bool)>> waiters;
  gulong responsive_handler = 0;
  gulong window_gone_handler = 0;
  guint answer_timer = 0;  // until the page is taken as hung
  bool hung_page = false;  // the page missed its time
  GtkWidget* question = nullptr;

  ~CloseAsk() {
    if (answer_timer != 0) g_source_remove(answer_timer);
    if (question) gtk_widget_destroy(question);
  }
};

CloseAsk* ask_of(WebKitWebView* view) { return static_cast<CloseAsk*>(g_object_get_data(G_OBJECT(view), kAskKey)); }

void settle(WebKitWebView* view, bool may_close) {
  CloseAsk* ask = ask_of(view);
  if (!ask) return;
  std::vector<std::function<void(bool)>> waiters = std::move(ask->waiters);
  if (ask->responsive_handler != 0) g_signal_handler_disconnect(view, ask->responsive_handler);
  if (ask->window_gone_handler != 0) g_signal_handler_disconnect(ask->window, ask->window_gone_handler);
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

void ask_natively(WebKitWebView* view);

// A web process that stops answering input (a script running on, a click
// into a page that is stuck) may still come back with the edit unsaved: it
// is a page that does not answer, asked about natively like one. Once the
// user chose to wait, that stands until the user closes again.
void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  CloseAsk* ask = ask_of(view);
  if (!ask || webkit_web_view_get_is_web_process_responsive(view) || ask->hung_page) return;
  if (ask->answer_timer != 0) g_source_remove(std::exchange(ask->answer_timer, 0));
  ask->hung_page = true;
  ask_natively(view);
}

void on_question_answered(GtkDialog* dialog, gint response, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  CloseAsk* ask = ask_of(view);
  if (!ask || ask->question != GTK_WIDGET(dialog)) return;
  ask->question = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Waiting leaves the page its time; its answer, when it comes, decides.
  if (response == GTK_RESPONSE_ACCEPT) settle(view, true);
}

// Asks the user whether to close the window of a page that does not answer.
void ask_natively(WebKitWebView* view) {
  CloseAsk* ask = ask_of(view);
  if (!ask) return;
  if (ask->question) return gtk_window_present(GTK_WINDOW(ask->question));
  GtkWidget* dialog = gtk_message_dialog_new(ask->window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             ask->hung.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", ask->hung.message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), ask->hung.wait.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ask->hung.close_anyway.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_answered), view);
  ask->question = dialog;
  gtk_widget_show(dialog);
}

// The window destroyed while its page is asked (replaced by a recovery
// window, say) is no close the user made: the page's script calls fail with
// it, and that must not be taken for a page letting the program go.
void on_window_gone(GtkWidget*, gpointer data) { settle(WEBKIT_WEB_VIEW(data), false); }

gboolean on_page_silent(gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  if (CloseAsk* ask = ask_of(view)) {
    ask->answer_timer = 0;
    ask->hung_page = true;
    ask_natively(view);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void ask_page_before_close(GtkWindow* window, WebKitWebView* view, const HungPageQuestion& hung,
                           std::function<void(bool)> done) {
  if (CloseAsk* asking = ask_of(view)) {
    asking->waiters.push_back(std::move(done));
    bring_forward(window);
    if (asking->hung_page) ask_natively(view);
    return;
  }
  auto* ask = new CloseAsk{};
  ask->window = window;
  ask->hung = hung;
  ask->waiters.push_back(std::move(done));
  g_object_set_data_full(G_OBJECT(view), kAskKey, ask, [](gpointer data) { delete static_cast<CloseAsk*>(data); });
  ask->responsive_handler =
      g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), nullptr);
  // Connected to the window, whose destroy comes before its view's.
  ask->window_gone_handler = g_signal_connect(window, "destroy", G_CALLBACK(on_window_gone), view);
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    ask->answer_timer = g_timeout_add(kPageAnswerMs, on_page_silent, view);
  } else {
    ask->hung_page = true;
    ask_natively(view);
  }
  // The script calls hold the view until they finish; the window is held
  // here for the question, which may need it forward.
  g_object_ref(window);
  run_page_script(view, kHasUnsavedWork, [window, view](Result<Json> unsaved) {
    CloseAsk* asking = ask_of(view);
    if (asking) {
      // Answered: the page is alive, and any question about it is moot.
      if (asking->answer_timer != 0) g_source_remove(asking->answer_timer);
      asking->answer_timer = 0;
      asking->hung_page = false;
      if (asking->question) gtk_widget_destroy(std::exchange(asking->question, nullptr));
    }
    if (!answered_yes(unsaved) || !asking) {
      settle(view, true);
      return g_object_unref(window);
    }
    bring_forward(window);
    g_object_unref(window);
    // A click or key the user gave the page while it was stuck, still held
    // to keep its order, goes in before the question shows: made before
    // there was a question, it must not answer it.
    after_held_input(view, [view] {
      run_page_script(view, kConfirmClose, [view](const Result<Json>& answer) {
        // A page that failed to answer (gone, reloaded) holds nothing to save.
        settle(view, !answer || answered_yes(answer));
      });
    });
  });
}

bool page_close_asked(WebKitWebView* view) { return ask_of(view) != nullptr; }

}  // namespace mirevak::platform
