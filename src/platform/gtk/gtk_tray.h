#pragma once
// The tray icon: an Ayatana AppIndicator (StatusNotifierItem) with a menu of
// the configured items. Without a StatusNotifier host on the session bus there
// is nowhere to show it, and creating it is an error the caller reports.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

typedef struct _AppIndicator AppIndicator;

namespace mirevak::platform {

class GtkTray {
 public:
  GtkTray() = default;
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;
  ~GtkTray();

  // icon: an icon-theme name or an absolute path to an image.
  Status create(const TrayConfig& config, const std::string& icon,
                std::function<void(std::string_view item_id)> activated);
  bool exists() const { return indicator_ != nullptr; }
  void remove();

 private:
  struct Item {
    GtkTray* tray;
    std::string id;
  };

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
  std::function<void(std::string_view)> activated_;
};

}  // namespace mirevak::platform
