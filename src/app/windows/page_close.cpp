/*
 * Asks the page before quitting and works out whether its consent came during the call or later.
 */
#include "app/windows/page_close.h"

#include <memory>
#include <utility>

namespace mirevak::app {

platform::HungPageQuestion hung_page_question(TrayLanguage language) {
  if (language == TrayLanguage::Chinese) {
    return {"页面没有响应", "窗口中的页面一直没有应答。仍要关闭窗口吗？页面上未保存的内容将会丢失。", "仍然关闭(_C)",
            "等待(_W)"};
  }
  return {"The page is not responding",
          "The window's page has not answered for a while. Close the window anyway? Anything unsaved on the page "
          "will be lost.",
          "_Close Anyway", "_Wait"};
}

bool quit_when_page_lets_go(platform::Host& host, std::string_view label, std::function<void()> quit) {
  // Set by the answer when it comes before the ask returns.
  auto went_at_once = std::make_shared<bool>(false);
  // Both flags are shared with the callback, which may run after this function has returned.
  // Consent during the ask finds this true, so the function answers false; later consent finds it
  // false and only runs the quit action.
  auto asking = std::make_shared<bool>(true);
  host.ask_page_before_close(label, hung_page_question(tray_language_from_environment()),
                             [went_at_once, asking, quit = std::move(quit)](bool may_close) {
                               // A refusal leaves both flags alone, so the close waits.
                               if (!may_close) return;
                               *went_at_once = *asking;
                               quit();
                             });
  *asking = false;
  return !*went_at_once;
}

}  // namespace mirevak::app
