/*
 * Makes sure the log folder exists and then has the host open it, stopping at the first failure;
 * only the opening goes through run_on_main.
 */
#include "app/diagnostics/log_folder.h"
#include "base/cause.h"

#include <filesystem>

#include "app/app_refusals.h"
#include "app/diagnostics/logging.h"
#include "app/shell/main_thread.h"

namespace mirevak::app {

asio::awaitable<Status> open_app_log_dir(platform::Host& host) {
  const std::filesystem::path folder = log_dir();
  if (auto created = create_log_dir(folder); !created) co_return created;
  // The path is held by value but host by reference, so host must outlive this task.
  auto open = [&host, path = folder.string()] { return host.open_path(path); };
  Status opened = co_await run_on_main(host, std::move(open));
  if (!opened) co_return fail(AppError::message(base::with_cause(kOpenLogFolderFailedText, opened.error().display())));
  co_return Status{};
}

}  // namespace mirevak::app
