#pragma once
// Small helpers of the window tests: finding a window by its title and
// running a step on the GTK main loop at an interval.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace mirevak::testing {

inline GtkWindow* toplevel_titled(const std::string& title) {
  GtkWindow* found = nullptr;
  g_autoptr(GList) all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
    if (t && title == t) found = GTK_WINDOW(it->data);
  }
  return found;
}

// Runs tick every interval on the main loop while it answers true.
inline guint every(guint interval_ms, std::function<bool()> tick) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval_ms,
      +[](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new std::function<bool()>(std::move(tick)),
      +[](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

}  // namespace mirevak::testing
