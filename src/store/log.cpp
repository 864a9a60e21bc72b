/*
 * Looks up the store's logger by name on each call.
 */
#include "store/log.h"

#include "base/log.h"

namespace mirevak::store {

std::shared_ptr<spdlog::logger> database_log() { return base::named_logger(kLogTarget); }

}  // namespace mirevak::store
