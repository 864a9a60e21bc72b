/*
 * Gives the member code its logger, looked up under kLogTarget.
 */
#include "member/log.h"

#include "base/log.h"

namespace mirevak::member {

std::shared_ptr<spdlog::logger> member_log() { return base::named_logger(kLogTarget); }

}  // namespace mirevak::member
