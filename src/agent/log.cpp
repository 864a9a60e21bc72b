/*
 * Gets the logger from base by the name kLogTarget.
 */
#include "agent/log.h"

#include "base/log.h"

namespace mirevak::agent {

std::shared_ptr<spdlog::logger> agent_log() { return base::named_logger(kLogTarget); }

}  // namespace mirevak::agent
