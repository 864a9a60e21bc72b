// The executable: picks the host (the desktop, or --headless for JSON lines
// on the standard streams, or --automation for the desktop driven by those
// same lines) and runs the application on it.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/asset_scope.h"
#include "app/assets/page_assets.h"
#include "app/diagnostics/crash_log.h"
#include "app/shell/application.h"
#include "platform/embedded_module.h"
#include "platform/gtk/gtk_host.h"
#include "platform/headless/headless_host.h"
#include "platform/http_child.h"
#include "platform/process_marks.h"

extern "C" const char mv_module_gtk_host_begin[];
extern "C" const char mv_module_gtk_host_end[];

namespace {

// A process started with one of its standard streams closed would hand that
// descriptor to the first file it opens: with standard output closed, the
// log file would become the answer stream and every answer would land in the
// log. The closed ones are pointed at /dev/null before anything is opened.
void fill_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// The window system comes with the desktop host's module, loaded here only.
std::unique_ptr<mirevak::platform::Host> desktop_host(bool automation) {
  const mirevak::platform::EmbeddedModule module{"gtk_host", {mv_module_gtk_host_begin, mv_module_gtk_host_end}};
  auto create = mirevak::platform::embedded_module_entry<mirevak::platform::CreateGtkHost>(
      module, mirevak::platform::kGtkHostEntry);
  if (!create) {
    std::fprintf(stderr, "MirevakVorn cannot open its window: %s\n", create.error().display().c_str());
    return nullptr;
  }
  mirevak::platform::GtkHostOptions options;
  options.automation = automation;
  options.icon_png = mirevak::app::embedded_app_icon();
  auto created = (*create)(
      mirevak::app::embedded_page_source(),
      [](const std::string& canonical_path) { return mirevak::app::asset_scope().allows(canonical_path); },
      std::move(options));
  if (!created) {
    std::fprintf(stderr, "MirevakVorn cannot open its window: %s\n(--headless runs it without a window system)\n",
                 created.error().display().c_str());
    return nullptr;
  }
  return std::move(*created);
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_streams();
  // A request the program sends from a process of its own: nothing of the
  // application starts.
  if (argc == 2 && argv[1] == mirevak::platform::kHttpChildFlag) return mirevak::platform::serve_http_child();
  mirevak::platform::forget_inherited_process_mark();
  // The allocator gives every thread that allocates an arena of its own and
  // keeps what was freed in it: a large answer built on each blocking thread
  // in turn (a listing of 100,000 messages) would be kept once per thread.
  // Two arenas bound that; the store's threads wait on I/O, not on them.
  mallopt(M_ARENA_MAX, 2);
  mirevak::app::install_crash_handler();

  mirevak::app::StartOptions options;
  bool headless = false;
  bool automation = false;
  for (int i = 0; i < argc; ++i) {
    options.argv.emplace_back(argv[i]);
    if (i == 0) continue;
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    if (std::strcmp(argv[i], "--start-on-boot") == 0) options.start_on_boot = true;
  }
  std::unique_ptr<mirevak::platform::Host> host;
  if (headless) {
    host = std::make_unique<mirevak::platform::HeadlessHost>();
  } else {
    host = desktop_host(automation);
    if (!host) return 1;
  }
  return mirevak::app::run_app(*host, std::move(options));
}
