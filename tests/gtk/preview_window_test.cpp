// The previews in a real WebKitGTK window (test.sh provides the display): an
// agent page in the preview's opaque sandbox, under the application's
// security policy, copies through the clipboard bridge script the page
// ships, while it cannot reach the page itself; a video of the workspace
// plays and seeks.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "gtk/main_loop_support.h"
#include "platform/gtk/gtk_host.h"
#include "support/artifacts_dir.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;
using testing::every;
using testing::toplevel_titled;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The application's own security policy for the page, from the file the program embeds.
std::string page_policy() {
  std::string text = read_text(fs::path(MV_TEST_SOURCE_DIR) / "../src/app/assets/data/page_security_policy.txt");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The page's host side, as the preview panel does it: a sandboxed frame whose
// copy requests are checked by sender and answered through the native
// clipboard command.
constexpr const char* kAppJs = R"js(
const post = (m) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(m));
const waiting = new Map();
let next = 100;
const call = (cmd, args) => new Promise((ok) => { const id = next++; waiting.set(id, ok); post({ id, cmd, args }); });
window.__mirevakDispatch = (raw) => {
  const m = typeof raw === "string" ? JSON.parse(raw) : raw;
  waiting.get(m.id)?.(m.ok);
  waiting.delete(m.id);
};
(async () => {
  const frame = document.createElement("iframe");
  frame.sandbox = "allow-forms allow-modals allow-popups allow-scripts";
  window.addEventListener("message", async (event) => {
    if (event.source !== frame.contentWindow) return;
    const data = event.data || {};
    if (data.probe) return call("probe", data);
    if (data.type !== "mirevak:iframe-clipboard-write-request" || typeof data.text !== "string") return;
    const ok = await call("copy_text_to_clipboard", { text: data.text });
    frame.contentWindow.postMessage({ type: "mirevak:iframe-clipboard-write-result", requestId: data.requestId, ok: ok === true }, "*");
  });
  frame.srcdoc = `<!doctype html><html><head>
<script data-mirevak-iframe-clipboard-bridge="true" src="${new URL("/bridge-runtime.js", location.href).href}"></script>
<style>body{margin:0;font:16px sans-serif} button{position:absolute;left:10px;top:10px;width:200px;height:40px}
#copyStatus{position:absolute;left:10px;top:60px}</style></head><body>
<button data-copy-style="水墨 ink">Copy style</button><div id="copyStatus" data-visible="false"></div>
<script>
let reached = "blocked";
try { reached = String(window.parent.document.title); } catch (e) {}
parent.postMessage({ probe: true, reached }, "*");
</script></body></html>`;
  frame.onload = () => call("frame-loaded", {});
  document.body.append(frame);
})();
)js";

constexpr const char* kIndexHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>mv-preview-page</title>
<style>html,body{margin:0;background:#fff}
iframe{position:absolute;left:0;top:20px;width:400px;height:110px;border:0}</style>
</head><body><script src="/app.js"></script></body></html>)html";

// A click of the first button at a point of the window, as a user's hand makes it.
void click_at(GtkWindow* window, int x, int y) {
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &left, &top);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Saves the window as it looks after a while, then ends the run.
void capture_then_exit(GtkHost& host, std::string title, fs::path png, guint after_ms) {
  every(after_ms, [&host, title, png] {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(toplevel_titled(title)));
    g_autoptr(GdkPixbuf) shot =
        gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface));
    if (shot) gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
    host.request_exit(0);
    return false;
  });
}

// Runs the host until it exits; false when it had to be stopped after a minute.
bool run_in_time(GtkHost& host, int* code = nullptr) {
  bool timed_out = false;
  const guint guard = every(60'000, [&] {
    timed_out = true;
    host.request_exit(1);
    return false;
  });
  const int exit_code = host.run();
  if (code) *code = exit_code;
  if (!timed_out) g_source_remove(guard);
  return !timed_out;
}

// A folder of the test's own, holding the web view's data too.
fs::path private_folder() {
  char pattern[] = "/tmp/mv-preview-XXXXXX";
  const fs::path dir = fs::canonical(::mkdtemp(pattern));
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(dir / name);
    ::setenv(name, (dir / name).c_str(), 1);
  }
  return dir;
}

WindowConfig window_titled(const char* title) {
  WindowConfig config;
  config.label = "main";
  config.url = "index.html";
  config.title = title;
  config.width = 480;
  config.height = 320;
  return config;
}

TEST(GtkPreviewTest, ASandboxedPageCopiesThroughTheBridgeAndReachesNothingElse) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  const fs::path dir = private_folder();
  const std::string runtime = read_text(fs::path(MV_TEST_SOURCE_DIR) /
                                        "../frontend/src/shared/ui/sandboxedHtml/iframeClipboardBridgeRuntime.js");
  ASSERT_FALSE(runtime.empty());

  PageSource pages = [&](std::string_view path) -> std::optional<PageAsset> {
    if (path == "/index.html") return PageAsset{kIndexHtml, "text/html", page_policy()};
    if (path == "/app.js") return PageAsset{kAppJs, "text/javascript", std::nullopt};
    if (path == "/bridge-runtime.js") return PageAsset{runtime, "text/javascript", std::nullopt};
    return std::nullopt;
  };
  auto created = GtkHost::create(pages, [](const std::string&) { return false; });
  ASSERT_TRUE(created.has_value()) << created.error().display();
  auto host = std::move(*created);

  std::map<std::string, Json> seen;
  const fs::path png = mirevak::testing::artifacts_dir() / "gtk_preview.png";
  HostHooks hooks;
  hooks.request = [&](const Request& request, const Reply& reply) {
    seen[request.cmd] = request.args;
    reply(request.cmd == "copy_text_to_clipboard" ? Json(true) : Json(nullptr));
    if (request.cmd == "copy_text_to_clipboard") {
      // The frame shows its status; the window is captured once it had time to paint.
      capture_then_exit(*host, "mv-preview", png, 1500);
    }
  };
  host->set_hooks(hooks);
  // Clicks until the copy arrives: the window maps and paints some time after the frame loads.
  every(1000, [&] {
    if (seen.count("copy_text_to_clipboard")) return false;
    if (seen.count("frame-loaded")) click_at(toplevel_titled("mv-preview"), 110, 50);
    return true;
  });

  ASSERT_TRUE(host->create_window(window_titled("mv-preview")).has_value());
  int code = -1;
  ASSERT_TRUE(run_in_time(*host, &code)) << "the preview did not finish; seen " << Json(seen).dump();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen["copy_text_to_clipboard"], Json({{"text", "水墨 ink"}}));
  // The agent page's own script either never ran under the policy or found the page out of reach.
  if (seen.count("probe")) {
    EXPECT_EQ(seen["probe"]["reached"], "blocked");
  }
  std::cout << "window captured at " << png << (seen.count("probe") ? "" : " (the frame's inline script was blocked)")
            << "\n";
  fs::remove_all(dir);
}

// The page's video preview as the desktop page does it: it asks the asset
// scheme for the address media elements play the file from, then plays the
// file, seeks into it and reports what the element did.
constexpr const char* kVideoJs = R"js(
const post = (cmd, args) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ id: 1, cmd, args }));
(async () => {
  const path = new URLSearchParams(location.search).get("file");
  const answer = await fetch("asset://media/" + path.split("/").filter(Boolean).map(encodeURIComponent).join("/"));
  const src = (await answer.text()).trim();
  post("media-address", { status: answer.status, src });
  const video = document.createElement("video");
  video.muted = true;
  video.addEventListener("error", () => post("media-error", { code: video.error?.code ?? 0, src }));
  video.addEventListener("timeupdate", () => {
    if (video.currentTime > 0 && !video.dataset.sought) {
      video.dataset.sought = "1";
      post("played", { at: video.currentTime, duration: video.duration, width: video.videoWidth });
      video.currentTime = 2.2;
    }
  });
  video.addEventListener("seeked", () => post("seeked", { at: video.currentTime }));
  video.src = src + "?v=1";
  document.body.append(video);
  video.play().catch((e) => post("media-error", { code: -1, text: String(e) }));
})();
)js";

TEST(GtkPreviewTest, AWorkspaceVideoPlaysAndSeeksFromTheLoopbackRoute) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  const fs::path dir = private_folder();
  fs::create_directories(dir / "project");
  const fs::path clip = dir / "project" / "镜头 1.webm";
  fs::copy_file(fs::path(MV_TEST_SOURCE_DIR) / "fixtures/media/clip-seek.webm", clip);

  PageSource pages = [&](std::string_view path) -> std::optional<PageAsset> {
    if (path == "/index.html") {
      std::string html = kIndexHtml;
      html.replace(html.find("/app.js"), 7, "/video.js");
      return PageAsset{html, "text/html", page_policy()};
    }
    if (path == "/video.js") return PageAsset{kVideoJs, "text/javascript", std::nullopt};
    return std::nullopt;
  };
  auto created = GtkHost::create(pages, [&](const std::string& path) { return path == clip.string(); });
  ASSERT_TRUE(created.has_value()) << created.error().display();
  auto host = std::move(*created);

  std::map<std::string, Json> seen;
  const fs::path png = mirevak::testing::artifacts_dir() / "gtk_video.png";
  HostHooks hooks;
  hooks.request = [&](const Request& request, const Reply& reply) {
    seen[request.cmd] = request.args;
    reply(Json(nullptr));
    if (request.cmd == "media-error") host->request_exit(0);
    if (request.cmd == "seeked") {
      // The frame at the new place shows once it had time to paint.
      capture_then_exit(*host, "mv-video", png, 1000);
    }
  };
  host->set_hooks(hooks);
  WindowConfig config = window_titled("mv-video");
  g_autofree char* escaped = g_uri_escape_string(clip.c_str(), nullptr, FALSE);
  config.url = std::string("index.html?file=") + escaped;
  ASSERT_TRUE(host->create_window(config).has_value());
  ASSERT_TRUE(run_in_time(*host)) << "the video did not finish; seen " << Json(seen).dump();
  EXPECT_EQ(seen.count("media-error"), 0u) << seen["media-error"].dump();
  EXPECT_EQ(seen["media-address"]["status"], 200);
  EXPECT_TRUE(seen["media-address"]["src"].get<std::string>().starts_with("http://127.0.0.1:"));
  EXPECT_EQ(seen["media-address"]["src"].get<std::string>().find("webm"), std::string::npos);
  EXPECT_EQ(seen["played"]["width"], 64);
  EXPECT_NEAR(seen["played"]["duration"].get<double>(), 3.0, 0.3);
  EXPECT_NEAR(seen["seeked"]["at"].get<double>(), 2.2, 0.3);
  std::cout << "window captured at " << png << "\n";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirevak::platform
