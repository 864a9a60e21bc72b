/*
 * Holds one process-wide atomic flag that is set and never cleared.
 */
#include "app/shell/quitting.h"

#include <atomic>

namespace mirevak::app {

namespace {
std::atomic<bool> quitting{false};
}

bool app_quitting() { return quitting.load(); }
void set_app_quitting() { quitting.exchange(true); }

}  // namespace mirevak::app
