#include "app/windows/page_close.h"

#include <memory>
#include <utility>

namespace mirevak::app {

bool quit_when_page_lets_go(platform::Host& host, std::string_view label, std::function<void()> quit) {
  // Set by the answer when it comes before the ask returns.
  auto went_at_once = std::make_shared<bool>(false);
  auto asking = std::make_shared<bool>(true);
  host.ask_page_before_close(label, [went_at_once, asking, quit = std::move(quit)](bool may_close) {
    if (!may_close) return;
    *went_at_once = *asking;
    quit();
  });
  *asking = false;
  return !*went_at_once;
}

}  // namespace mirevak::app
