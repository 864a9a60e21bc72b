// A bare text area in the program's own kind of window, for the typing bench
// (window_typing.mjs) to hold the composer against: the GTK host, web
// context, view, content scripts, main-window configuration and security
// policy the program uses, with a page that holds nothing but a text area
// (the bench gives it the composer's size and place).
// It runs under automation, so the bench drives it over standard input as
// it drives the program; the end of input closes it.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets/content_security_policy.h"
#include "app/assets/page_assets.h"
#include "app/shell/generated_context.h"
#include "app/windows/main_window.h"
#include "platform/gtk/gtk_host.h"

namespace {

constexpr std::string_view kBarePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><textarea></textarea></body></html>";

std::optional<mirevak::platform::PageAsset> bare_page(std::string_view path) {
  if (path != "/" && path != "/index.html") return std::nullopt;
  return mirevak::platform::PageAsset{std::string(kBarePage), "text/html",
                                      std::string(mirevak::app::page_security_policy())};
}

}  // namespace

int main() {
  namespace platform = mirevak::platform;
  platform::GtkHostOptions options;
  options.automation = true;
  options.icon_png = mirevak::app::embedded_app_icon();
  auto host = platform::GtkHost::create(
      bare_page, [](const std::string&) { return false; }, std::move(options));
  if (!host) {
    std::cerr << "no window: " << host.error().display() << "\n";
    return 1;
  }
  const platform::WindowConfig config = mirevak::app::build_generated_context().main_window;
  if (auto made = (*host)->create_window(config); !made) {
    std::cerr << "no window: " << made.error().display() << "\n";
    return 1;
  }
  mirevak::app::prepare_main_window_chrome(**host, config.label);
  (void)(*host)->show_window(config.label);
  return (*host)->run();
}
