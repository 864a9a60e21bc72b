/*
 * Puts up a tray icon whose menu reports the id of the chosen entry through a callback. Creation
 * drops any earlier icon, checks that a tray host answers on the session bus, then builds the
 * indicator and its menu. Each menu entry reaches the callback through a raw pointer to an Item,
 * which points back to the tray, so both must outlive the menu widgets.
 */
#include "platform/gtk/gtk_tray.h"

#include <libayatana-appindicator/app-indicator.h>

namespace mirevak::platform {

namespace {

// Asking the bus without a session bus address would make GIO start one.
bool session_bus_configured() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  g_autofree char* socket = g_build_filename(runtime, "bus", nullptr);
  return g_file_test(socket, G_FILE_TEST_EXISTS);
}

Status tray_host_available() {
  if (!session_bus_configured()) return fail(AppError::message("no tray host: there is no session bus"));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    const std::string why = error ? error->message : "unknown error";
    return fail(AppError::message("no tray host: cannot reach the session bus: " + why));
  }
  // Blocks the caller for up to 2000 ms. A failed call leaves reply null and owned FALSE, so it is
  // reported like a missing watcher.
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply, "(b)", &owned);
  if (!owned) return fail(AppError::message("no tray host: no StatusNotifierWatcher on the session bus"));
  return {};
}

}  // namespace

GtkTray::~GtkTray() { remove(); }

Status GtkTray::create(const TrayConfig& config, const std::string& icon,
                       std::function<void(std::string_view)> activated) {
  // Runs before the host check, so a failed create also leaves the previous icon gone.
  remove();
  MV_TRY(tray_host_available());
  indicator_ = app_indicator_new(config.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) return fail(AppError::message("the tray icon could not be created"));
  activated_ = std::move(activated);

  menu_ = gtk_menu_new();
  // Turns the new menu's floating reference into one owned here, which remove() releases.
  g_object_ref_sink(menu_);
  for (const auto& entry : config.items) {
    // Allocated separately so that its address, given to the signal handler, stays valid when
    // items_ grows.
    auto item = std::make_unique<Item>(Item{this, entry.id});
    GtkWidget* widget = gtk_menu_item_new_with_label(entry.label.c_str());
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* chosen = static_cast<Item*>(data);
                       if (chosen->tray->activated_) chosen->tray->activated_(chosen->id);
                     }),
                     item.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    items_.push_back(std::move(item));
  }
  gtk_widget_show_all(menu_);
  app_indicator_set_title(indicator_, config.tooltip.c_str());
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

void GtkTray::remove() {
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_clear_object(&indicator_);
  }
  if (menu_) {
    // Destroyed before items_ is cleared, since the entries' handlers point into it.
    gtk_widget_destroy(menu_);
    g_clear_object(&menu_);
  }
  items_.clear();
  activated_ = nullptr;
}

}  // namespace mirevak::platform
