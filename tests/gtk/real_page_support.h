#pragma once
// What the tests that drive the program's own page in its real window
// share: the main window as the X server shows it, and running a script in
// its page after the helpers of page_helpers.js.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "e2e/headless_process.h"
#include "gtk/program_windows_support.h"

namespace mirevak::testing {

// The main window as the X server shows it (the widest of the program's).
inline std::optional<ShownWindow> main_window() {
  std::optional<ShownWindow> widest;
  for (const ShownWindow& w : program_windows())
    if (w.width >= 1000 && (!widest || w.width > widest->width)) widest = w;
  return widest;
}

inline const std::string& page_helpers() {
  static const std::string text = [] {
    std::ifstream in(std::filesystem::path(MV_TEST_SOURCE_DIR) / "gtk/page_helpers.js");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

// Runs a script (the body of an async function) in the page of the window
// `label` (the main one unless said) and answers its result. A script whose
// document goes away (the page reloads) runs again in the new one.
inline e2e::Reply run_in_page(e2e::HeadlessProcess& process, const std::string& script,
                              const std::string& label = "main") {
  const Json args{{"label", label}, {"script", page_helpers() + script}};
  e2e::Reply reply = process.request("automation_run_page_script", args);
  for (int i = 0; i < 5 && !reply.ok && reply.error.find("no longer reachable") != std::string::npos; ++i)
    reply = process.request("automation_run_page_script", args);
  return reply;
}

}  // namespace mirevak::testing
