/*
 * Holds one stop token per thread, so setting or reading it concerns the calling thread alone and
 * needs no lock.
 */
#include "base/thread_stop.h"

#include <utility>

namespace mirevak::base {

namespace {

thread_local std::stop_token current_stop;

}  // namespace

void set_thread_stop(std::stop_token stop) { current_stop = std::move(stop); }

const std::stop_token& thread_stop() { return current_stop; }

}  // namespace mirevak::base
