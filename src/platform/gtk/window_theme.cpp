/*
 * Writes a window's light or dark variant to its X11 window. The same marking runs when the window
 * is realized, when the process-wide dark preference changes and when the window's own theme is
 * set.
 */
#include "platform/gtk/window_theme.h"

#include <gdk/gdkx.h>

namespace mirevak::platform {

namespace {

void mark(WebWindow& w) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
  // Does nothing before the window is realized or off X11. A theme set that early is kept in the
  // struct and applied by the realize handler.
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  gboolean system_dark = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(w.window)), "gtk-application-prefer-dark-theme", &system_dark,
               nullptr);
  const bool dark = w.theme == Theme::Dark || (w.theme == Theme::System && system_dark);
  // Null removes the variant, so light is the absence of a mark.
  gdk_x11_window_set_theme_variant(surface, dark ? const_cast<char*>("dark") : nullptr);
}

void on_realized(GtkWidget*, gpointer data) { mark(*static_cast<WebWindow*>(data)); }

void on_system_choice(GObject*, GParamSpec*, gpointer data) { mark(*static_cast<WebWindow*>(data)); }

}  // namespace

void install_window_theme(WebWindow& w) {
  g_signal_connect_after(w.window, "realize", G_CALLBACK(on_realized), &w);
  // Connected after the window's own handler, which marks it by the setting.
  g_signal_connect_after(gtk_widget_get_settings(GTK_WIDGET(w.window)), "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(on_system_choice), &w);
}

void set_window_theme(WebWindow& w, Theme theme) {
  w.theme = theme;
  mark(w);
}

}  // namespace mirevak::platform
