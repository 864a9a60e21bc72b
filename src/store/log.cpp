#include "store/log.h"

#include <mutex>

#include <spdlog/spdlog.h>

namespace mirevak::store {

std::shared_ptr<spdlog::logger> database_log() {
  if (auto existing = spdlog::get(kLogTarget)) return existing;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(kLogTarget)) return existing;
  auto logger = spdlog::default_logger()->clone(kLogTarget);
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Registered elsewhere in the meantime: use that one.
    if (auto existing = spdlog::get(kLogTarget)) return existing;
  }
  return logger;
}

}  // namespace mirevak::store
