// The GTK host on a real display (test.sh provides one with Xvfb; without
// DISPLAY these tests are skipped): a page is served from the page source,
// posts a command, gets its answer and an event, reads local files through
// the asset scheme, and renders; a frame inside it cannot reach the bridge.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_home.h"
#include "gtk/main_loop_support.h"
#include "platform/gtk/gtk_host.h"
#include "support/artifacts_dir.h"

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;
using testing::every;
using testing::toplevel_titled;

// One folder for the whole run: GLib reads the XDG folders once per process.
// It goes when the process ends.
struct ScratchDir {
  fs::path path;
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& scratch_dir() {
  static const ScratchDir dir{[] {
    std::string pattern = (fs::temp_directory_path() / "mv-gtk-XXXXXX").string();
    fs::path made = ::mkdtemp(pattern.data());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      fs::create_directories(made / name);
      ::setenv(name, (made / name).c_str(), 1);
    }
    return made;
  }()};
  return dir.path;
}

constexpr const char* kIndexHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>smoke</title>
<script src="/app.js"></script>
<style>html, body { margin: 0; height: 100%; background: #22aa66; } h1 { margin: 0; font: 32px sans-serif; }</style>
</head><body><h1>Mirevak smoke</h1>
</body></html>)html";

// The page's side, written like the real bridge: JSON text out through the
// message handler, answers and events in through window.__mirevakDispatch.
constexpr const char* kAppJs = R"js(
const post = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
const describe = async (url, init) => {
  try {
    const response = await fetch(url, init);
    return { status: response.status, body: await response.text(), range: response.headers.get("Content-Range") };
  } catch (error) {
    return { error: String(error) };
  }
};
window.addEventListener("message", (event) => {
  if (event.data !== "frame-done") return;
  post({ id: 5, cmd: "frame-done", args: {} });
  // Script the host runs counts as a user's gesture, a frame's message does
  // not: leaving the page without the user asking is refused, and the page
  // stays.
  location.href = "https://example.invalid/";
});
window.__mirevakDispatch = async (raw) => {
  const message = typeof raw === "string" ? JSON.parse(raw) : raw;
  if (message.event === "ping") return post({ id: 4, cmd: "event", args: message.payload });
  if (message.id !== 1) return;
  post({ id: 2, cmd: "got", args: { answer: message.ok, origin: location.origin } });
  const part = await describe(message.ok.allowed, { headers: { Range: "bytes=2-5" } });
  const whole = await describe(message.ok.allowed);
  const link = await describe(message.ok.link);
  const missing = await describe(message.ok.missing);
  post({ id: 3, cmd: "assets", args: { part, whole, link: link.status ?? link.error, missing: missing.status ?? missing.error } });
  const frame = document.createElement("iframe");
  frame.sandbox = "allow-scripts";
  frame.src = "/frame.html";
  frame.style = "width: 1px; height: 1px; border: 0";
  document.body.append(frame);
};
post({ id: 1, cmd: "hello", args: { n: 41 }, window: "forged" });
)js";

// A frame of foreign content (an opaque origin, like agent pages): it tries
// both ways into the bridge, then tells its parent it is done.
constexpr const char* kFrameHtml = R"html(<!doctype html><script>
const forged = JSON.stringify({ id: 9, cmd: "from-frame", args: {} });
try { window.webkit.messageHandlers.ipc.postMessage(forged); } catch (e) {}
try { top.document.dispatchEvent(new CustomEvent("mirevak-ipc", { detail: forged })); } catch (e) {}
parent.postMessage("frame-done", "*");
</script>)html";

// A page holding an unsaved edit whose own question, once asked, stays up.
constexpr const char* kUnsavedHtml =
    R"html(<!doctype html><meta charset="utf-8"><script src="/unsaved.js"></script>)html";
constexpr const char* kUnsavedJs = R"js(
window.__MIREVAK_PAGE_CLOSE__ = {
  hasUnsavedWork: () => true,
  confirmClose: () => {
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ id: 1, cmd: "asked", args: {} }));
    return new Promise(() => {});
  },
};
)js";

PageSource test_pages() {
  return [](std::string_view path) -> std::optional<PageAsset> {
    const std::string csp =
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "connect-src 'self' asset:; frame-src 'self'";
    if (path == "/index.html") return PageAsset{kIndexHtml, "text/html", csp};
    if (path == "/app.js") return PageAsset{kAppJs, "text/javascript", std::nullopt};
    if (path == "/frame.html") return PageAsset{kFrameHtml, "text/html", std::nullopt};
    if (path == "/unsaved.html") return PageAsset{kUnsavedHtml, "text/html", csp};
    if (path == "/unsaved.js") return PageAsset{kUnsavedJs, "text/javascript", std::nullopt};
    return std::nullopt;
  };
}

std::string asset_url(const fs::path& path) {
  g_autofree char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
  return std::string("asset://localhost/") + escaped;
}

struct Capture {
  int width = 0, height = 0;
  double page_colour_share = 0;  // pixels in the page's background colour
  bool uniform = true;
};

// Captures the window as the display shows it and saves it as PNG.
Capture capture_window(GtkWindow* window, const fs::path& png) {
  Capture capture;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return capture;
  g_autoptr(GdkPixbuf) shot =
      gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface));
  if (!shot) return capture;
  capture.width = gdk_pixbuf_get_width(shot);
  capture.height = gdk_pixbuf_get_height(shot);
  // Offsets into the pixels are computed in the pointer's own width.
  const std::ptrdiff_t stride = gdk_pixbuf_get_rowstride(shot);
  const std::ptrdiff_t channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  long page_colour = 0;
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] != pixels[0] || p[1] != pixels[1] || p[2] != pixels[2]) capture.uniform = false;
      if (std::abs(p[0] - 0x22) < 8 && std::abs(p[1] - 0xaa) < 8 && std::abs(p[2] - 0x66) < 8) ++page_colour;
    }
  }
  capture.page_colour_share = static_cast<double>(page_colour) / (capture.width * capture.height);
  gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
  return capture;
}

class GtkHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs these under Xvfb";
    scratch_dir();
    auto created = GtkHost::create(test_pages(), [this](const std::string& path) { return allowed(path); });
    ASSERT_TRUE(created.has_value()) << created.error().display();
    host = std::move(*created);
  }

  bool allowed(const std::string& path) const {
    return !allowed_dir.empty() && path.starts_with(allowed_dir.string() + "/");
  }

  // Spins the main loop until done() holds; false when it never did.
  static bool spin_until(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    return done();
  }

  fs::path allowed_dir;
  std::unique_ptr<GtkHost> host;
};

TEST_F(GtkHostTest, PageRoundTripsCommandsAndRenders) {
  const fs::path root = scratch_dir() / "files";
  fs::create_directories(root / "allowed");
  allowed_dir = fs::canonical(root / "allowed");
  std::ofstream(root / "allowed" / "clip.txt") << "0123456789";
  std::ofstream(root / "secret.txt") << "secret";
  fs::remove(root / "allowed" / "link.txt");
  fs::create_symlink(root / "secret.txt", root / "allowed" / "link.txt");

  std::map<std::string, Json> seen;  // command -> arguments
  std::vector<std::string> windows, loaded;
  std::optional<Capture> capture;
  std::thread worker;
  bool timed_out = false;
  // Kept for a look after the run, beside the browser flows' screenshots.
  const fs::path png = mirevak::testing::artifacts_dir() / "gtk_smoke.png";

  // The page's loads: its own, then the attempt to leave it.
  int loads_finished = 0;
  auto all_seen = [&] {
    return seen.count("got") && seen.count("event") && seen.count("assets") && seen.count("frame-done");
  };
  std::string shown_url;
  auto start_capture = [&] {
    // Rendering follows the page's scripts; capture until the page shows.
    every(100, [&, attempts = 0]() mutable {
      GtkWindow* window = toplevel_titled("mv-smoke");
      auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
      if ((loads_finished < 2 || webkit_web_view_is_loading(view)) && ++attempts < 100) return true;
      shown_url = webkit_web_view_get_uri(view);
      capture = capture_window(window, png);
      if (capture->page_colour_share < 0.5 && ++attempts < 100) return true;
      host->request_exit(0);
      return false;
    });
  };

  HostHooks hooks;
  hooks.page_loaded = [&](std::string_view label) { loaded.emplace_back(label); };
  hooks.request = [&](const Request& request, const Reply& reply) {
    windows.push_back(request.window);
    seen[request.cmd] = request.args;
    if (request.cmd == "hello") {
      // Commands answer from worker threads; the answer finds its way back.
      Json answer{{"sum", request.args.value("n", 0) + 1},
                  {"allowed", asset_url(root / "allowed" / "clip.txt")},
                  {"link", asset_url(root / "allowed" / "link.txt")},
                  {"missing", asset_url(root / "nowhere.txt")}};
      worker = std::thread([reply, answer] { reply(answer); });
      return;
    }
    reply(Json(nullptr));
    if (request.cmd == "got") host->emit("ping", Json{{"k", 1}});
    if (all_seen() && !capture) start_capture();
  };
  host->set_hooks(hooks);

  WindowConfig config;
  config.label = "main";
  config.url = "index.html?view=smoke";
  config.title = "mv-smoke";
  config.width = 480;
  config.height = 320;
  ASSERT_TRUE(host->create_window(config).has_value());
  g_signal_connect(gtk_bin_get_child(GTK_BIN(toplevel_titled("mv-smoke"))), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                   }),
                   &loads_finished);
  const guint guard = every(120'000, [&] {
    timed_out = true;
    host->request_exit(1);
    return false;
  });

  const int code = host->run();
  if (worker.joinable()) worker.join();
  if (!timed_out) g_source_remove(guard);

  ASSERT_FALSE(timed_out) << "the page did not finish; seen " << seen.size() << " commands";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(loaded, std::vector<std::string>{"main"});
  // The label is where the message arrived, never what it claimed.
  for (const auto& w : windows) EXPECT_EQ(w, "main");
  EXPECT_EQ(seen["hello"], Json({{"n", 41}}));
  EXPECT_EQ(seen["got"]["answer"]["sum"], 42);
  EXPECT_EQ(seen["got"]["origin"], "mirevak://app");
  EXPECT_EQ(seen["event"], Json({{"k", 1}}));
  EXPECT_EQ(loads_finished, 2);
  EXPECT_EQ(shown_url, "mirevak://app/index.html?view=smoke");
  // A frame inside the page reaches nothing.
  EXPECT_EQ(seen.count("from-frame"), 0u);

  const Json& assets = seen["assets"];
  EXPECT_EQ(assets["part"], Json({{"status", 206}, {"body", "2345"}, {"range", "bytes 2-5/10"}})) << assets.dump();
  EXPECT_EQ(assets["whole"]["status"], 200) << assets.dump();
  EXPECT_EQ(assets["whole"]["body"], "0123456789") << assets.dump();
  EXPECT_EQ(assets["link"], 403) << "a link out of the scope is judged by where it points";
  EXPECT_EQ(assets["missing"], 403) << "outside the scope, a missing file looks like a forbidden one";

  ASSERT_TRUE(capture.has_value());
  EXPECT_EQ(capture->width, 480);
  EXPECT_FALSE(capture->uniform) << "blank screenshot: " << png;
  EXPECT_GT(capture->page_colour_share, 0.5) << "the page did not render: " << png;
}

TEST_F(GtkHostTest, ClosingAsksTheHookAndTheLastWindowExits) {
  bool prevent = true;
  std::vector<std::string> close_asks;
  std::vector<std::optional<int>> exit_asks;
  HostHooks hooks;
  hooks.close_requested = [&](std::string_view label) {
    close_asks.emplace_back(label);
    return prevent;
  };
  hooks.exit_requested = [&](std::optional<int> code) {
    exit_asks.push_back(code);
    return false;
  };
  host->set_hooks(hooks);

  WindowConfig main_config;
  main_config.label = "main";
  main_config.title = "mv-close-main";
  WindowConfig hidden = main_config;
  hidden.label = "recharge";
  hidden.title = "mv-close-recharge";
  hidden.url = "index.html?view=recharge";
  hidden.visible = false;
  ASSERT_TRUE(host->create_window(main_config).has_value());
  ASSERT_TRUE(host->create_window(hidden).has_value());
  EXPECT_FALSE(host->create_window(main_config).has_value()) << "labels are unique";
  WindowConfig foreign = main_config;
  foreign.label = "web";
  foreign.url = "https://example.com/";
  EXPECT_FALSE(host->create_window(foreign).has_value()) << "windows show only our page";
  EXPECT_TRUE(host->is_visible("main"));
  EXPECT_FALSE(host->is_visible("recharge"));

  // Both the call and the window's own close button ask first.
  ASSERT_TRUE(host->close_window("main").has_value());
  gtk_window_close(toplevel_titled("mv-close-main"));
  ASSERT_TRUE(spin_until([&] { return close_asks.size() == 2; }));
  EXPECT_EQ(close_asks, (std::vector<std::string>{"main", "main"}));
  EXPECT_TRUE(host->window_exists("main"));

  prevent = false;
  ASSERT_TRUE(host->destroy_window("recharge").has_value());
  EXPECT_TRUE(exit_asks.empty());
  ASSERT_TRUE(host->close_window("main").has_value());
  EXPECT_FALSE(host->window_exists("main"));
  EXPECT_EQ(exit_asks, (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_EQ(host->run(), 0);
  EXPECT_FALSE(host->close_window("main").has_value());
}

// A window destroyed while its page is asked before a close (as a recovery
// window replaces it) is no close the user made: the ask ends without letting
// the program go.
TEST_F(GtkHostTest, AWindowDestroyedWhileItsPageIsAskedDoesNotLetItGo) {
  bool loaded = false, asked = false;
  HostHooks hooks;
  hooks.page_loaded = [&](std::string_view label) { loaded = loaded || label == "main"; };
  hooks.request = [&](const Request& request, const Reply& reply) {
    asked = asked || request.cmd == "asked";
    reply(Json(nullptr));
  };
  host->set_hooks(hooks);
  WindowConfig main_config;
  main_config.label = "main";
  main_config.title = "mv-unsaved-main";
  main_config.url = "unsaved.html";
  WindowConfig other = main_config;
  other.label = "main-recovery-1";
  other.title = "mv-unsaved-recovery";
  other.visible = false;
  ASSERT_TRUE(host->create_window(main_config).has_value());
  ASSERT_TRUE(host->create_window(other).has_value());
  ASSERT_TRUE(spin_until([&] { return loaded; }));
  EXPECT_FALSE(host->page_close_asked("main"));

  std::vector<bool> answers;
  host->ask_page_before_close("main", HungPageQuestion{"t", "m", "c", "w"},
                              [&](bool may_close) { answers.push_back(may_close); });
  ASSERT_TRUE(spin_until([&] { return asked; })) << "the page's question never came; answers: " << answers.size();
  EXPECT_TRUE(host->page_close_asked("main"));
  EXPECT_TRUE(answers.empty());

  ASSERT_TRUE(host->destroy_window("main").has_value());
  ASSERT_TRUE(spin_until([&] { return !answers.empty(); })) << "the ask never ended";
  // Long enough for the page's script calls to fail with the window gone.
  for (int i = 0; i < 2000; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(host->page_close_asked("main"));
}

TEST_F(GtkHostTest, TrayWithoutATrayHostIsAnError) {
  Status created;
  {
    app::testing::ScopedEnv no_bus;  // the session's values come back before the checks
    no_bus.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    no_bus.set("XDG_RUNTIME_DIR", std::nullopt);
    created = host->create_tray({"MirevakVorn", "MirevakVorn", {{"quit", "Quit"}}});
  }
  EXPECT_FALSE(created.has_value());
  EXPECT_FALSE(host->has_tray());
}

TEST_F(GtkHostTest, ClipboardHoldsText) {
  ASSERT_TRUE(host->set_clipboard_text("复制 me").has_value());
  EXPECT_EQ(host->clipboard_text(), "复制 me");
}

}  // namespace
}  // namespace mirevak::platform
