/*
 * Builds, tears down and drags a top-level GTK window that holds one web view. The signal handlers
 * get a raw pointer to the WebWindow, so they must be disconnected before the struct is freed, and
 * both ways of teardown begin with that. While the window lives, the handlers copy its state and
 * the last button press into the struct, and a drag the page asks for later starts from that
 * press.
 */
#include "platform/gtk/web_window.h"

#include "platform/gtk/input_order.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/window_theme.h"

namespace mirevak::platform {

namespace {

// Takes all three flags from the new state on each event, so none depends on which bits changed.
// FALSE lets the event go on to other handlers.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  w->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  w->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  // GTK reports double and triple clicks as further events with types of their own; these do not
  // overwrite the stored press.
  if (event->type == GDK_BUTTON_PRESS) {
    w->press_button = event->button;
    w->press_time = event->time;
    w->press_root_x = event->x_root;
    w->press_root_y = event->y_root;
  }
  return FALSE;  // the page still gets the press
}

void apply_geometry(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_default_size(window, config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // A position counts only with both coordinates, and it then wins over centring: x alone with
  // center set still gives a centred window.
  if (config.x && config.y)
    gtk_window_move(window, *config.x, *config.y);
  else if (config.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

// Matches handlers by their data pointer, so it also removes those install_window_theme connected.
// The settings object is shared and outlives the window; a handler left on it would be called with
// a freed struct.
void disconnect(WebWindow& w) {
  g_signal_handlers_disconnect_by_data(w.window, &w);
  g_signal_handlers_disconnect_by_data(w.view, &w);
  g_signal_handlers_disconnect_by_data(w.content, &w);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_settings(GTK_WIDGET(w.window)), &w);
}

}  // namespace

std::unique_ptr<WebWindow> build_web_window(const WindowConfig& config, WebKitWebContext* context, GtkHostCore* host) {
  auto w = std::make_unique<WebWindow>();
  w->label = config.label;
  w->host = host;
  // Preset from the configuration, since GTK reports the real state only later, through
  // on_window_state.
  w->maximized = config.maximized;
  w->fullscreen = config.fullscreen;

  w->content = webkit_user_content_manager_new();
  install_page_bridge(w->content);
  w->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", w->content, nullptr));
  g_object_unref(w->content);  // the view holds it now

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, config.title.c_str());
  gtk_window_set_resizable(w->window, config.resizable);
  gtk_window_set_decorated(w->window, config.decorations);
  apply_geometry(w->window, config);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  // The raw pointer stays valid when the unique_ptr is moved to the caller, because the struct
  // keeps its address.
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), w.get());
  install_window_theme(*w);
  // First of the view's handlers: a press it holds reaches the others later.
  install_input_order(w->view, w->content);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w.get());
  return w;
}

// The struct is freed on return, while the widgets live on until the idle call. That call
// therefore gets the window alone, with a reference of its own that is dropped once the source is
// removed.
void release_web_window(std::unique_ptr<WebWindow> w) {
  disconnect(*w);
  gtk_widget_hide(GTK_WIDGET(w->window));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(w->window), g_object_unref);
}

void destroy_web_window_now(std::unique_ptr<WebWindow> w) {
  disconnect(*w);
  gtk_widget_destroy(GTK_WIDGET(w->window));
}

void begin_window_drag(WebWindow& w) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
  // A window that is not realized has no surface to drag.
  if (!surface || !gtk_widget_get_visible(GTK_WIDGET(w.window))) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, surface, nullptr, &mask);
  // A drag asked for after the button went up would leave the window stuck
  // to the pointer.
  if (!(mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))) return;
  // The drag starts where the button went down: the page asks a moment
  // later, and a pointer already on its way must not shift the window's
  // offset under it. Without a press seen here, where the pointer is.
  gint x = 0, y = 0;
  if (w.press_button) {
    x = static_cast<gint>(w.press_root_x);
    y = static_cast<gint>(w.press_root_y);
  } else {
    gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  // Without a stored press the drag is begun as button 1 with press_time still at
  // GDK_CURRENT_TIME.
  gtk_window_begin_move_drag(w.window, w.press_button ? static_cast<gint>(w.press_button) : 1, x, y, w.press_time);
}

}  // namespace mirevak::platform
