/*
 * Opens links through the host's URL handler on the main thread, first forcing every page link
 * into a web address.
 */
#include "app/windows/external_links.h"
#include "base/cause.h"

#include "app/app_refusals.h"
#include "app/shell/main_thread.h"

namespace mirevak::app {

asio::awaitable<Status> open_url_on_main(platform::Host& host, std::string url) {
  auto open = [&host, url = std::move(url)] { return host.open_url(url); };
  co_return co_await run_on_main(host, std::move(open));
}

std::string external_link_url(std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  return "https://" + std::string(url);
}

asio::awaitable<Result<bool>> open_external(platform::Host& host, std::string url) {
  Status opened = co_await open_url_on_main(host, external_link_url(url));
  if (!opened) co_return fail(AppError::message(base::with_cause(kOpenLinkFailedText, opened.error().display())));
  co_return true;
}

}  // namespace mirevak::app
