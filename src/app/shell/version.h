#pragma once
// The application's own version, as the crash reports and the release name
// carry it.

namespace mirevak::app {

inline constexpr const char* kAppVersion = "1.3.4";

}  // namespace mirevak::app
