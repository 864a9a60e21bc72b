#pragma once
// `app_quitting`: set for good once the application restarts itself (an
// update restart or restart_app); from then on the close and exit hooks no
// longer keep the application alive in the tray.

namespace mirevak::app {

bool app_quitting();
void set_app_quitting();

}  // namespace mirevak::app
