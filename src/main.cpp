// The executable: picks the host (the desktop, or --headless for JSON lines
// on the standard streams) and runs the application on it.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/crash_log.h"
#include "platform/headless/headless_host.h"

int main(int argc, char** argv) {
  mirevak::app::install_crash_handler();

  mirevak::app::StartOptions options;
  bool headless = false;
  for (int i = 0; i < argc; ++i) {
    options.argv.emplace_back(argv[i]);
    if (i == 0) continue;
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    if (std::strcmp(argv[i], "--start-on-boot") == 0) options.start_on_boot = true;
  }
  (void)headless;
  auto host = std::make_unique<mirevak::platform::HeadlessHost>();
  return mirevak::app::run_app(*host, std::move(options));
}
