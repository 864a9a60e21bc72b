/*
 * Turns a theme word into the platform's value and applies it to one window through the main
 * thread, putting a fixed message in front of the cause when that fails.
 */
#include "app/windows/window_theme.h"
#include "base/cause.h"

#include "app/app_refusals.h"
#include "app/shell/main_thread.h"

namespace mirevak::app {

platform::Theme window_theme(std::string_view theme) {
  if (theme == "light") return platform::Theme::Light;
  if (theme == "dark") return platform::Theme::Dark;
  return platform::Theme::System;
}

asio::awaitable<Status> set_window_theme(platform::Host& host, std::string window, std::string theme) {
  // The job owns the window string and the already parsed theme; the host is only referenced, so
  // it must outlive the wait.
  auto apply = [&host, window = std::move(window), chosen = window_theme(theme)] {
    return host.set_theme(window, chosen);
  };
  Status applied = co_await run_on_main(host, std::move(apply));
  if (!applied) co_return fail(AppError::message(base::with_cause(kSetThemeFailedText, applied.error().display())));
  co_return Status{};
}

}  // namespace mirevak::app
