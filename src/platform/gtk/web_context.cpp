#include "platform/gtk/web_context.h"

namespace mirevak::platform {

namespace {

// The web process's own footprint, in MiB, past which it starts to give
// memory back (a third of it: about what the signed-in page takes); never a
// kill, and checked every few seconds instead of every half minute.
constexpr guint kMemoryLimitMiB = 600;
constexpr double kPollSeconds = 5;

}  // namespace

WebKitWebContext* new_web_context() {
  g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kMemoryLimitMiB);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kPollSeconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace mirevak::platform
