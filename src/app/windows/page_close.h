#pragma once
// Quitting asks the page first: the main window's page holds an edit the
// user has not saved until the user saves or discards it, and a "keep
// editing" leaves the program running with the window shown. A page that
// does not answer (its script runs on) has the user asked natively instead,
// in the language of the tray's menu.

#include <functional>
#include <string_view>

#include "app/windows/tray.h"
#include "platform/host.h"

namespace mirevak::app {

// The native question about a page that does not answer, in `language`.
platform::HungPageQuestion hung_page_question(TrayLanguage language);

// Runs `quit` once the page of window `label` lets it go (at once when it has
// nothing unsaved). Answers whether a close of that window must wait: false
// only when the page let it go at once, so the close goes on as it would have.
bool quit_when_page_lets_go(platform::Host& host, std::string_view label, std::function<void()> quit);

}  // namespace mirevak::app
