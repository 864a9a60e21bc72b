#include "app/shell/heartbeat.h"

#include <memory>
#include <string>

#include "app/diagnostics/logging.h"

namespace mirevak::app {

namespace {

std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

platform::WindowConfig fallback_recovery_window_config(std::string label) {
  platform::WindowConfig config;
  config.label = std::move(label);
  config.url = "index.html";
  config.title = "MirevakVorn";
  config.width = 1280;
  config.height = 720;
  config.min_width = 400;
  config.min_height = 600;
  // Shown by its own first heartbeat, so a page that never comes up does not
  // put an empty window next to the old one.
  config.visible = false;
  return config;
}

RendererHeartbeat::RendererHeartbeat(MainWindowTracker& tracker, const base::Clock& clock)
    : tracker_(tracker), clock_(clock) {}

std::uint64_t RendererHeartbeat::now_millis() const {
  const std::int64_t ms = base::unix_millis(clock_.now());
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void RendererHeartbeat::set_last_heartbeat_now() { last_heartbeat_ms_.store(now_millis()); }

void RendererHeartbeat::accept_heartbeat() {
  last_heartbeat_ms_.store(now_millis());
  last_reload_ms_.store(0);
  rebuild_count_.store(0);
  watchdog_paused_.store(false);
}

void RendererHeartbeat::renderer_health_ping(platform::Host& host, std::string_view label) {
  if (!is_main_window_label(label)) return;
  if (label == kMainWindowLabel || tracker_.is_current_main_window(label)) {
    tracker_.set_main_window_label(std::string(label));
    accept_heartbeat();
    return;
  }
  // A recovery window's first heartbeat: it takes over once it can be shown.
  if (!host.window_exists(label) || !reveal_main_window(host, label, kRecoveryHeartbeatReason)) return;
  tracker_.set_main_window_label(std::string(label));
  for (const auto& other : host.window_labels()) {
    if (!is_main_window_label(other) || other == label) continue;
    if (auto destroyed = host.destroy_window(other); !destroyed) {
      logger(kAppLogTarget)->warn("Failed to destroy inactive main window {}: {}", other, destroyed.error().display());
      (void)host.hide_window(other);
      (void)host.set_skip_taskbar(other, true);
    }
  }
  accept_heartbeat();
}

void RendererHeartbeat::watchdog_tick(platform::Host& host,
                                      const std::optional<platform::WindowConfig>& main_window_config) {
  // Without a page of the host's own (the headless host) there is nothing
  // that could ping, nor anything to reload.
  if (!host.windows_hold_pages()) return;
  const std::uint64_t now = now_millis();
  const std::uint64_t heartbeat = last_heartbeat_ms_.load();
  // While a close of the main window waits on its page, the close's own
  // question lets the user wait or close anyway; a reload would be held by
  // the page's leave-page question, and a recovery window would take the
  // page and its unsaved edit away. The silence counts from when the close
  // is settled.
  if (auto main = find_main_window(host, tracker_); main && host.page_close_asked(*main)) {
    if (heartbeat != 0) last_heartbeat_ms_.store(now);
    return;
  }
  if (heartbeat == 0 || age(now, heartbeat) < kHeartbeatStaleMs) return;

  enum class Level { Reload, Rebuild, GiveUp } level;
  const std::uint64_t reload = last_reload_ms_.load();
  if (reload == 0) {
    level = Level::Reload;
  } else {
    const std::uint64_t rebuild = last_rebuild_ms_.load();
    const bool rebuild_due = rebuild == 0 || age(now, rebuild) >= kRebuildIntervalMs;
    if (age(now, reload) < kRebuildAfterReloadMs || !rebuild_due) return;
    level = rebuild_count_.load() >= kMaxRebuilds ? Level::GiveUp : Level::Rebuild;
  }

  // A window hidden in the tray or minimised is left alone.
  if (auto main = find_main_window(host, tracker_)) {
    if (!host.is_visible(*main) || host.is_minimized(*main)) return;
  }

  switch (level) {
    case Level::Reload: reload_main_window(host, now); break;
    case Level::Rebuild: create_recovery_window(host, now, main_window_config); break;
    case Level::GiveUp: pause(); break;
  }
}

void RendererHeartbeat::reload_main_window(platform::Host& host, std::uint64_t now) {
  auto log = logger(kAppLogTarget);
  auto main = find_main_window(host, tracker_);
  if (!main) {
    log->warn("Renderer heartbeat is stale, but no main window is available to reload");
    return;
  }
  last_reload_ms_.store(now);
  log->warn("Renderer heartbeat is stale; reloading main window {}", *main);
  if (auto reloaded = host.reload(*main); !reloaded) {
    log->warn("Failed to reload stale main window {}: {}", *main, reloaded.error().display());
    // Lets the next tick escalate at once.
    last_reload_ms_.store(age(now, kRebuildAfterReloadMs));
  }
}

void RendererHeartbeat::create_recovery_window(platform::Host& host, std::uint64_t now,
                                               const std::optional<platform::WindowConfig>& main_window_config) {
  last_rebuild_ms_.store(now);
  rebuild_count_.fetch_add(1);
  const std::uint64_t n = recovery_window_counter_.fetch_add(1) + 1;
  const std::string label = std::string(kRecoveryWindowPrefix) + std::to_string(n);

  platform::WindowConfig config;
  if (main_window_config) {
    config = *main_window_config;
    config.label = label;
  } else {
    config = fallback_recovery_window_config(label);
  }
  // The new window takes the place and the state of the current main
  // window, which keeps its role until the new page sends a heartbeat.
  if (auto old = find_main_window(host, tracker_)) {
    if (auto geometry = host.geometry(*old)) {
      config.x = geometry->x;
      config.y = geometry->y;
      config.center = false;
      config.width = geometry->width;
      config.height = geometry->height;
      config.maximized = geometry->maximized;
      config.fullscreen = geometry->fullscreen;
    }
  }

  auto log = logger(kAppLogTarget);
  if (auto created = host.create_window(config); !created) {
    log->warn("Failed to create renderer recovery window {}: {}", label, created.error().display());
    return;
  }
  log->warn("Created renderer recovery window {}", label);
  prepare_main_window_chrome(host, label);
}

void RendererHeartbeat::pause() {
  if (!watchdog_paused_.exchange(true)) {
    logger(kAppLogTarget)
        ->warn("Renderer failed to recover after {} rebuilds; watchdog paused until next heartbeat", kMaxRebuilds);
  }
}

asio::awaitable<void> RendererHeartbeat::watchdog(platform::Host& host, base::Sleeper& sleeper, PostToMain post_to_main,
                                                  std::optional<platform::WindowConfig> main_window_config,
                                                  std::stop_token stop) {
  if (!host.windows_hold_pages()) co_return;
  // Shared with the posted checks, which may run after the task has ended.
  auto config = std::make_shared<const std::optional<platform::WindowConfig>>(std::move(main_window_config));
  while (co_await sleeper.sleep(kWatchdogTick, stop) == base::SleepResult::Elapsed) {
    post_to_main([this, &host, config] { watchdog_tick(host, *config); });
  }
}

}  // namespace mirevak::app
