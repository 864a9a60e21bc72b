// A bare WebKitGTK window with an empty page and nothing of the program's
// own: what WebKit alone does with the same input, for the window tests to
// compare the program with. It speaks the part of the program's automation
// lines those tests use: requests {"id", "cmd", "args": {"script"}} on
// standard input run the script as the body of an async function in the
// page, and the answer {"id", "ok"} or {"id", "error"} goes to standard
// output. Its X class name is "mv-plain-web-window". Its source is a .cc
// file so that the test glob leaves it out of test_gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

WebKitWebView* view = nullptr;

void answer(const Json& message) { std::cout << message.dump() << std::endl; }

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
  Json* id = static_cast<Json*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    answer({{"id", *id}, {"error", error ? error->message : "the script failed"}});
  } else {
    g_autofree char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    answer({{"id", *id}, {"ok", text ? Json::parse(text, nullptr, false) : Json()}});
  }
  delete id;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  g_autofree char* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  const Json request = Json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("id")) return G_SOURCE_CONTINUE;
  const std::string script = request.value("args", Json::object()).value("script", "");
  webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_finished, new Json(request["id"]));
  return G_SOURCE_CONTINUE;
}

// Requests are read once the page is there, so that none runs in the
// document the load replaces.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool reading = false;
  if (event != WEBKIT_LOAD_FINISHED || reading) return;
  reading = true;
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("mv-plain-web-window");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(view, "<!doctype html><html><body></body></html>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
