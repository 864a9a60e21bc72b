#pragma once
// What the tests that drive the program's own page in its real window
// share: the main window as the X server shows it, running a script in its
// page after the helpers of page_helpers.js, and a capture of what the page
// has drawn by now.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// A capture of the window (saved as `png`) that shows the page as it stands
// now: its finite animations ended, the page puts a mark in its top left
// corner, and the window is captured until the mark shows, since a busy
// machine may show an older picture for a long while. The mark then goes.
// Compare only what lies outside the corner's 8 × 8 pixels. Empty when the
// mark never showed.
inline std::vector<guchar> capture_when_drawn(e2e::HeadlessProcess& process, const ShownWindow& window,
                                              const std::filesystem::path& png,
                                              std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const e2e::Reply marked = run_in_page(process, R"js(
const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
await Promise.all(finite.map((a) => a.finished.catch(() => {})));
const mark = document.createElement("div");
mark.id = "mv-drawn-mark";
Object.assign(mark.style, { position: "fixed", left: "0", top: "0", width: "8px", height: "8px",
  background: "#ff00ff", zIndex: "2147483647", pointerEvents: "none" });
document.body.append(mark);
return true;
)js");
  if (!marked.ok) return {};
  const auto magenta = [](const guchar* p) { return p[0] > 215 && p[1] < 40 && p[2] > 215; };
  std::vector<guchar> rgb;
  bool shown = false;
  for (const auto end = std::chrono::steady_clock::now() + deadline;
       !shown && std::chrono::steady_clock::now() < end;) {
    rgb = capture_window(window, png);
    shown = !rgb.empty() && magenta(&rgb[(2 * static_cast<std::size_t>(window.width) + 2) * 3]) &&
            magenta(&rgb[(5 * static_cast<std::size_t>(window.width) + 5) * 3]);
  }
  run_in_page(process, R"js(document.getElementById("mv-drawn-mark")?.remove();)js");
  return shown ? rgb : std::vector<guchar>{};
}

}  // namespace mirevak::testing
