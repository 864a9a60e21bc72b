/*
 * Writes the text through the host on the main thread and turns a thrown exception or a failed
 * status into an error.
 */
#include "app/windows/clipboard.h"
#include "base/cause.h"

#include <exception>

#include "app/app_refusals.h"
#include "app/shell/main_thread.h"

namespace mirevak::app {

asio::awaitable<Result<bool>> copy_text_to_clipboard(platform::Host& host, std::string text) {
  Status written;
  try {
    // The closure owns the text, so nothing refers back to the caller's string.
    auto write = [&host, text = std::move(text)] { return host.set_clipboard_text(text); };
    written = co_await run_on_main(host, std::move(write));
  } catch (const std::exception& e) {
    co_return fail(AppError::message(base::with_cause(kClipboardTaskFailedText, e.what())));
  }
  if (!written)
    co_return fail(AppError::message(base::with_cause(kClipboardWriteFailedText, written.error().display())));
  co_return true;
}

}  // namespace mirevak::app
