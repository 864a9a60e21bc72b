/*
 * Finds loggers in spdlog's global registry and, on a miss, registers a clone of the default
 * logger under the requested name.
 */
#include "base/log.h"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace mirevak::base {

std::shared_ptr<spdlog::logger> named_logger(std::string_view target) {
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Looked up again because another caller may have registered the name while this one waited for
  // the mutex.
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = spdlog::default_logger()->clone(name);
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Registered elsewhere in the meantime: use that one.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return logger;
}

}  // namespace mirevak::base
