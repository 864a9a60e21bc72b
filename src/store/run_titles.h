#pragma once
// The title the program gives the conversation of a scheduled run: the
// task's name after this word, stored and shown as the user named it.

#include <string_view>

namespace mirevak::store {

inline constexpr std::string_view kScheduledRunTitlePrefix = "定时任务：";

}  // namespace mirevak::store
