// The program's own page in its real window, driven as a user would: the
// program runs under `--automation` against the stand-in member service, the
// test signs in and navigates by scripts run in the window's page, and the
// pointer is the X server's own (XTest). A project's video plays in the
// workbench through GStreamer, an agent's HTML runs its scripts inside the
// preview's sandbox and the style gallery copies onto the system clipboard, a
// video attached to a message shows as a still, and the window moves when
// dragged by a canvas's title bar. Window captures are saved in the tests'
// artifacts folder as "real_page_<name>.png".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "gtk/real_page_support.h"
#include "support/artifacts_dir.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include "gtk/xtest_hand.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirevak::testing::capture_when_drawn;
using mirevak::testing::capture_window;
using mirevak::testing::main_window;
using mirevak::testing::MemberStandIn;
using mirevak::testing::program_windows;
using mirevak::testing::ShownWindow;

// The share of the pixels in a box of the window that `test` holds for, as the
// screen shows them. The X server may still show an older picture of the
// window for a while, so it is captured again (saved as `png`) until the
// share passes `wanted` or half a minute has gone.
template <typename Test>
double shown_share(const ShownWindow& window, const Json& box, Test test, double wanted, const fs::path& png) {
  const int left = std::max(0, box["x"].get<int>()), right = std::min(window.width, left + box["width"].get<int>());
  const int top = std::max(0, box["y"].get<int>()), bottom = std::min(window.height, top + box["height"].get<int>());
  double share = 0;
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       share <= wanted && std::chrono::steady_clock::now() < end;) {
    const std::vector<guchar> rgb = capture_window(window, png);
    if (rgb.empty()) continue;
    long held = 0, all = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x, ++all)
        held += test(&rgb[(static_cast<std::size_t>(y) * window.width + x) * 3]) ? 1 : 0;
    }
    share = static_cast<double>(held) / static_cast<double>(std::max(all, 1L));
  }
  return share;
}

// The program's window other than `main` (a question), once it shows.
std::optional<ShownWindow> window_beside(const ShownWindow& main) {
  for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(100ms)) {
    for (const ShownWindow& w : program_windows())
      if (w.id != main.id) return w;
  }
  return std::nullopt;
}

void run_ffmpeg(const std::vector<std::string>& args) {
  std::string line = "ffmpeg -hide_banner -loglevel error -y";
  for (const std::string& arg : args) line += " '" + arg + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

class GtkRealPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
  }

  // Starts the program with its main window shown.
  void start(std::map<std::string, std::string> extra_env = {}) {
    auto env = mirevak::testing::program_env(members);
    env.merge(extra_env);
    process = std::make_unique<HeadlessProcess>(home.path(), env, MV_BINARY_PATH, "--automation");
    ASSERT_TRUE(process->request("plugin:window|show", Json{{"label", "main"}}).ok);
    for (int i = 0; i < 300 && !main_window(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(main_window()) << "the main window never appeared";
  }

  // Starts the program with the drama canvas's skills and a drama project
  // "Canvas" holding the skills' sample files, whose folder goes to `dir`.
  void start_with_drama_canvas(fs::path& dir) {
    const fs::path fixture = fs::path(MV_TEST_SOURCE_DIR) / "fixtures/skills/drama-canvas";
    ASSERT_NO_FATAL_FAILURE(start({{"MIREVAK_RESOURCE_DIR", fixture.string()}}));
    const Json project = command("project_create", Json{{"name", "Canvas"},
                                                        {"projectType", "drama-gen"},
                                                        {"workflowSkillPath", "drama-gen/SKILL.md"},
                                                        {"workflowSkillPaths", Json::array({"drama-gen/SKILL.md"})}});
    dir = project["path"].get<std::string>();
    fs::copy(fixture / "project", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // Signs in on the page, as a user does; the desktop lists the projects
  // there are by then.
  void sign_in() {
    // Until the start-up checks settle, each new status shows their screen again.
    const Json settled = process->wait_for_event([](const Json& e) {
      return e.value("event", "") == "startup-resource-status" && e["payload"].value("status", "") != "running";
    });
    page("await submitSignIn(" + settled["payload"]["status"].dump() + ");");
    page(R"js(await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));)js");
  }

  // A project "Previews" holding a test-pattern clip of `seconds`, signed in,
  // with the clip playing (muted: the page may start it without a gesture)
  // in the workbench's inspector. Scripts after it find it as `video`.
  static constexpr std::string_view kPlayingClip = R"js(
const video = [...document.querySelectorAll('[data-testid="workspace-video"]')]
  .find((el) => el.closest('[data-testid="workspace-inspector"]'));
)js";
  void play_clip_in_workbench(int seconds) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Json project = command("project_create", Json{{"name", "Previews"}});
    const fs::path dir = project["path"].get<std::string>();
    ASSERT_NO_FATAL_FAILURE(
        run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", std::to_string(seconds), "-c:v",
                    "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", (dir / "clip.mp4").string()}));
    command("conversation_create", Json{{"projectId", project["id"]}, {"title", "Files"}});
    ASSERT_NO_FATAL_FAILURE(sign_in());
    const Json played = page(R"js(
await openProject("Previews");
await press("the conversation", () => withText('[data-testid="project-conversation-row"] button', "Files"));
await press("the workbench button", () => q('[data-testid="panel-action-workbench"]'));
await press("the clip in the workbench", () => withText('[data-testid="workspace-entry"]', "clip.mp4"));
const video = await until("the video in the panel",
  () => withText('[data-testid="workspace-inspector"]', "clip.mp4")?.querySelector('[data-testid="workspace-video"]'));
video.muted = true;
await until("a playable video", () => video.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA || video.error);
if (video.error) throw new Error("video error " + video.error.code);
await video.play();
const from = video.currentTime;
await until("the video playing on", () => video.currentTime >= from + 0.5);
return { from };
)js");
    ASSERT_TRUE(played.is_object()) << played.dump();
    played_from = played["from"].get<double>();
  }
  double played_from = 0;

  // Runs a script (the body of an async function) in the main window's page
  // and answers its result; a script that throws fails the test. A script
  // whose document goes away (the page reloads) runs again in the new one.
  Json page(const std::string& script) {
    const Reply reply = mirevak::testing::run_in_page(*process, script);
    if (!reply.ok) {
      if (auto window = main_window()) capture_window(*window, shot("failed_script"));
      ADD_FAILURE() << reply.error << "; the window is saved as " << shot("failed_script");
    }
    return reply.value;
  }

  // Signed in, with "plan.md" of a project in its folder `dir` open in the
  // workbench and edited, not saved.
  void start_with_an_unsaved_edit(fs::path& dir) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Json project = command("project_create", Json{{"name", "Drafts"}});
    dir = project["path"].get<std::string>();
    std::ofstream(dir / "plan.md") << "the plan\n";
    command("conversation_create", Json{{"projectId", project["id"]}, {"title", "Files"}});
    ASSERT_NO_FATAL_FAILURE(sign_in());
    page(R"js(
await openProject("Drafts");
await press("the conversation", () => withText('[data-testid="project-conversation-row"] button', "Files"));
await press("the workbench button", () => q('[data-testid="panel-action-workbench"]'));
await press("the plan", () => withText('[data-testid="workspace-entry"]', "plan.md"));
fill(await until("the editor", () => q('[data-testid="workspace-inspector-text"]')), "the plan\nstep one\n");
await until("the edit taken in", () => window.__MIREVAK_PAGE_CLOSE__?.hasUnsavedWork());
)js");
  }

  // Sticks the page in a script running `ms` before anything the program
  // asks of the page from now on. A loop begun by a timer of a script that
  // returns at once may run before that script's answer leaves the page, so
  // the loop runs as the script itself, whose answer comes under the id
  // kStuckScript when it ends. The program hands its requests to the page in
  // the order they come, and the page runs them in turn: once a request
  // after it is answered, the loop is ahead of any later script.
  static constexpr const char* kStuckScript = "stuck-page";
  void stick_page(std::chrono::milliseconds ms) {
    process->send(Json(kStuckScript), "automation_run_page_script",
                  Json{{"label", "main"},
                       {"script", "for (const end = Date.now() + " + std::to_string(ms.count()) +
                                      "; Date.now() < end; ); return true;"}});
    command("plugin:window|is_visible", Json{{"label", "main"}});
  }

  Json command(const std::string& cmd, const Json& args) {
    Reply reply = process->request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.error;
    return reply.value;
  }

  static fs::path shot(const std::string& name) {
    return mirevak::testing::artifacts_dir() / ("real_page_" + name + ".png");
  }

  MemberStandIn members;
  app::testing::TempDir home;
  std::unique_ptr<HeadlessProcess> process;
};

TEST_F(GtkRealPageTest, ThePageCannotRunScriptsThroughItsBridge) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The page asks for the automation command as it asks for any other; the
  // answer is a refusal, and the script never runs.
  const Json asked = page(R"js(
await until("the page's bridge", () => window.webkit && window.__mirevakDispatch);
const answer = new Promise((done) => {
  const dispatch = window.__mirevakDispatch;
  window.__mirevakDispatch = (raw) => {
    const message = typeof raw === "string" ? JSON.parse(raw) : raw;
    if (message?.id === "from-the-page") done(message);
    else dispatch(raw);
  };
});
window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ id: "from-the-page",
  cmd: "automation_run_page_script", args: { label: "main", script: "window.__ran = true;" } }));
const message = await answer;
await sleep(500);
return { message, ran: window.__ran === true };
)js");
  ASSERT_TRUE(asked.is_object()) << asked.dump();
  EXPECT_TRUE(asked["message"].contains("error")) << asked.dump();
  EXPECT_FALSE(asked["message"].contains("ok")) << asked.dump();
  EXPECT_EQ(asked["ran"], false);
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

TEST_F(GtkRealPageTest, AProjectVideoPlaysAndSeeksInTheWorkbench) {
  // The workbench of the project lists the clip; opened, it is previewed in
  // the inspector, and plays.
  ASSERT_NO_FATAL_FAILURE(play_clip_in_workbench(4));
  const Json played = page(std::string(kPlayingClip) + R"js(
const reached = video.currentTime;
video.pause();
const seeked = new Promise((done) => video.addEventListener("seeked", done, { once: true }));
video.currentTime = 2.5;
await seeked;
await until("the frame at the new time", () => video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA);
const box = video.getBoundingClientRect();
return { reached, at: video.currentTime, duration: video.duration, width: video.videoWidth,
         box: { x: box.left, y: box.top, width: box.width, height: box.height } };
)js");
  ASSERT_TRUE(played.is_object()) << played.dump();
  EXPECT_GE(played["reached"].get<double>(), played_from + 0.5);
  EXPECT_NEAR(played["at"].get<double>(), 2.5, 0.1);
  EXPECT_NEAR(played["duration"].get<double>(), 4.0, 0.1);
  EXPECT_EQ(played["width"], 320);

  // The frame is on the screen: the test pattern's colours fill the video's box.
  const auto window = main_window();
  ASSERT_TRUE(window);
  const auto coloured = [](const guchar* p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
  };
  EXPECT_GT(shown_share(*window, played["box"], coloured, 0.25, shot("workbench_video")), 0.25)
      << "no video frame shown; see " << shot("workbench_video");
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// A modal dialog covers everything below it, a playing video too: the web
// view may draw a playing video on a layer of its own, which must not come
// through the dialog's dimmed backdrop.
TEST_F(GtkRealPageTest, APlayingVideoStaysUnderTheSettingsDialog) {
  ASSERT_NO_FATAL_FAILURE(play_clip_in_workbench(20));
  const Json shown = page(std::string(kPlayingClip) + R"js(
video.loop = true;
(await until("the account button", () => q('[data-testid="account-button"]')))
  .dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
await press("the settings item", () => q('[data-testid="open-settings"]'));
const dialog = await until("the settings dialog", () => q('[data-testid="settings-dialog"]'));
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// The part of the video below the dialog's box, left of any notice in the corner: only the backdrop is over it.
const box = video.getBoundingClientRect();
const over = dialog.getBoundingClientRect();
const notice = q("[data-sonner-toast]")?.getBoundingClientRect();
const right = Math.min(box.right, notice ? notice.left : box.right) - 2;
const top = Math.max(box.top, over.bottom) + 2;
return { playing: !video.paused,
         strip: { x: Math.round(box.left + 2), y: Math.round(top), width: Math.round(right - box.left - 2),
                  height: Math.round(box.bottom - 2 - top) } };
)js");
  ASSERT_TRUE(shown.is_object()) << shown.dump();
  EXPECT_TRUE(shown["playing"].get<bool>());
  ASSERT_GT(shown["strip"]["width"].get<int>(), 20) << shown.dump();
  ASSERT_GT(shown["strip"]["height"].get<int>(), 10) << shown.dump();
  const auto window = main_window();
  ASSERT_TRUE(window);
  // Under the dimmed backdrop nothing is brighter than the backdrop lets white be.
  const auto dimmed = [](const guchar* p) { return std::max({p[0], p[1], p[2]}) <= 170; };
  EXPECT_GT(shown_share(*window, shown["strip"], dimmed, 0.97, shot("video_under_settings")), 0.97)
      << "the video shows through the dialog's backdrop; see " << shot("video_under_settings");
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// The system clipboard's text as another program reads it, once it is `expected` or after a while.
std::string clipboard_text_when(const std::string& expected) {
  if (!gtk_init_check(nullptr, nullptr)) return "(no display)";
  std::string text;
  for (int i = 0; i < 50 && text != expected; ++i) {
    g_autofree char* read = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    text = read ? read : "";
    if (text != expected) std::this_thread::sleep_for(100ms);
  }
  return text;
}

// Agent HTML in the real window: its script runs inside the preview's
// opaque sandbox (the page's own policy stays strict), the style gallery's
// copy button puts its text on the system clipboard through the bridge, and
// a workspace video attached to a message shows as a still.
TEST_F(GtkRealPageTest, AgentHtmlRunsInThePreviewTheGalleryCopiesAndAVideoShowsAStill) {
  ASSERT_NO_FATAL_FAILURE(start());
  const Json project = command("project_create", Json{{"name", "Previews"}});
  const fs::path dir = project["path"].get<std::string>();
  const fs::path gallery_dir = dir / "mirevak-output/drama-gen/visual-style-gallery";
  fs::create_directories(gallery_dir);
  std::ofstream(gallery_dir / "visual-style-gallery.html") << R"html(<!doctype html><html><head><style>
body{margin:0;font:16px sans-serif} #copy{position:absolute;left:10px;top:10px;width:200px;height:40px}
#copyStatus{position:absolute;left:10px;top:60px}</style></head><body>
<button id="copy" data-copy-style="水墨 ink wash">Copy style</button><div id="copyStatus" data-visible="false"></div>
</body></html>)html";
  ASSERT_NO_FATAL_FAILURE(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "3", "-c:v", "libx264",
                                      "-pix_fmt", "yuv420p", "-movflags", "+faststart", (dir / "clip.mp4").string()}));
  const Json conversation = command("conversation_create", Json{{"projectId", project["id"]}, {"title", "Pages"}});
  const auto say = [&](const std::string& role, const std::string& content, const Json& metadata = nullptr) {
    Json args{{"conversationId", conversation["id"]}, {"role", role}, {"content", content}};
    if (!metadata.is_null()) args["metadataJson"] = metadata.dump();
    command("conversation_append_message", args);
  };
  say("assistant",
      "A page:\n\n```html\n<div id=\"painted\" style=\"position:fixed;inset:0\">waiting</div>\n"
      "<script>const painted = document.getElementById('painted');\n"
      "painted.textContent = 'script ran'; painted.style.background = '#ff00ff';</script>\n```\n");
  say("assistant", "The styles: [visual-style-gallery.html](visual-style-gallery.html)");
  std::string asset = "asset://localhost";
  for (const auto& part : dir / "clip.mp4") {
    if (part == "/") continue;
    g_autofree char* escaped = g_uri_escape_string(part.c_str(), nullptr, FALSE);
    asset += "/" + std::string(escaped);
  }
  say("user", "Cut this clip",
      Json{{"attachments",
            Json::array({Json{{"path", (dir / "clip.mp4").string()}, {"name", "clip.mp4"}, {"previewUrl", asset}}})}});
  ASSERT_NO_FATAL_FAILURE(sign_in());

  constexpr const char* kOpenPreview = R"js(
const buttons = await until("the preview buttons", () => {
  const all = document.querySelectorAll('[data-testid="html-preview-button"]');
  return all.length >= 2 && all;
});
buttons[WHICH].click();
const frame = await until("the preview frame", () => q('[data-testid="html-preview-frame"]'));
await sleep(1500);
const box = frame.getBoundingClientRect();
return { x: Math.round(box.left), y: Math.round(box.top), width: Math.round(box.width), height: Math.round(box.height) };
)js";
  const auto open_preview = [&](int which) {
    std::string script = kOpenPreview;
    script.replace(script.find("WHICH"), 5, std::to_string(which));
    return page(script);
  };

  // The reply's own page paints itself from its script.
  page(R"js(
await openProject("Previews");
await press("the conversation", () => withText('[data-testid="project-conversation-row"] button', "Pages"));
)js");
  const Json painted = open_preview(0);
  ASSERT_TRUE(painted.is_object()) << painted.dump();
  auto window = main_window();
  ASSERT_TRUE(window);
  const auto magenta = [](const guchar* p) { return p[0] > 215 && p[1] < 40 && p[2] > 215; };
  EXPECT_GT(shown_share(*window, painted, magenta, 0.5, shot("html_preview_script")), 0.5)
      << "the page's script did not run; see " << shot("html_preview_script");

  // The gallery's copy button, pressed by the pointer, copies onto the system clipboard.
  page(R"js(await press("the close button", () => q('[data-testid="html-preview-close"]'));)js");
  const Json gallery = open_preview(1);
  ASSERT_TRUE(gallery.is_object()) << gallery.dump();
  window = main_window();
  ASSERT_TRUE(window);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeMotionEvent(display, -1, window->x + gallery["x"].get<int>() + 110, window->y + gallery["y"].get<int>() + 30,
                       CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(100ms);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
  EXPECT_EQ(clipboard_text_when("水墨 ink wash"), "水墨 ink wash");
  std::this_thread::sleep_for(300ms);
  capture_window(*window, shot("gallery_copied"));

  // The attached clip shows as a still, captured from the media route. The
  // page gives a capture up after 7 s and shows the clip itself instead; on a
  // machine busy with other tests the first load of a clip can take longer,
  // so a view that gave up is left and opened again (which captures anew), a
  // few times at most.
  const Json still = page(R"js(
await press("the close button", () => q('[data-testid="html-preview-close"]'));
const gaveUp = () => q('video[aria-label="clip.mp4"]');
for (let views = 1; ; views++) {
  const shown = await until("the still", () => q('[data-testid="video-poster-still"]') || gaveUp());
  if (!gaveUp()) return { src: shown.getAttribute("src").slice(0, 23), views };
  if (views === 3) throw new Error("no still in three views of the conversation");
  await press("a new chat", () => q('[data-testid="sidebar-new-chat"]'));
  await until("the conversation left", () => !gaveUp());
  await press("the conversation", () => withText('[data-testid="project-conversation-row"] button', "Pages"));
}
)js");
  ASSERT_TRUE(still.is_object()) << still.dump();
  EXPECT_EQ(still["src"], "data:image/jpeg;base64,");
  std::printf("the still showed in view %d of the conversation\n", still["views"].get<int>());
  capture_window(*window, shot("poster_still"));
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

TEST_F(GtkRealPageTest, TheWindowMovesWhenDraggedByTheCanvasTitleBar) {
  fs::path dir;
  ASSERT_NO_FATAL_FAILURE(start_with_drama_canvas(dir));
  for (const char* picture : {"资产/角色/李雷.png", "资产/场景/街道.png"})
    ASSERT_NO_FATAL_FAILURE(
        run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36", "-frames:v", "1", (dir / picture).string()}));

  ASSERT_NO_FATAL_FAILURE(sign_in());

  // The canvas opens; the page's calls are watched for the drag request and
  // its answer, which comes once the window follows the pointer.
  const Json bar = page(R"js(
// A new chat in the project makes it the desktop's project.
const row = await until("the project Canvas", () => withText('[data-testid="project-row"]', "Canvas"));
[...row.querySelectorAll("button")].filter((b) => (b.getAttribute("aria-label") ?? "").includes("Canvas")).pop().click();
await press("the canvas button", () => q('[data-testid="panel-action-canvas"]'));
await until("the character on the canvas", () => withText('[data-testid="character-asset-node"]', "李雷"));
window.__drag = { id: null, answered: false };
document.addEventListener("mirevak-ipc", (event) => {
  const request = JSON.parse(event.detail);
  if (request.cmd === "plugin:window|start_dragging") window.__drag = { id: request.id, answered: false };
});
const dispatch = window.__mirevakDispatch;
window.__mirevakDispatch = (raw) => {
  const message = typeof raw === "string" ? JSON.parse(raw) : raw;
  if (message && message.id === window.__drag.id) window.__drag.answered = true;
  dispatch(raw);
};
// The shot shows the canvas once it has been drawn.
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// A point of the bar itself: not a button in it, not a toast over it.
const bar = q('[data-testid="skill-canvas-title-bar"]');
const box = bar.getBoundingClientRect();
const y = Math.round(box.top + box.height / 2);
for (let x = Math.round(box.left) + 20; x < box.right - 20; x += 10) {
  const hit = document.elementFromPoint(x, y);
  if (hit && bar.contains(hit) && !hit.closest("button, .no-drag, [data-no-drag]")) return { x, y };
}
throw new Error("no free point on the canvas title bar");
)js");
  ASSERT_TRUE(bar.is_object()) << bar.dump();
  const auto before = main_window();
  ASSERT_TRUE(before);
  capture_window(*before, shot("drama_canvas"));

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto pointer_to = [&](int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
  };
  const int from_x = before->x + bar["x"].get<int>(), from_y = before->y + bar["y"].get<int>();
  const int dx = 120, dy = 90;
  pointer_to(from_x, from_y);
  std::this_thread::sleep_for(100ms);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  const Json began = page(R"js(return await until("the drag answered", () => window.__drag.answered);)js");
  EXPECT_EQ(began, true);
  // The hand moves in steps; the window follows each, and rests where the
  // pointer rests before the button goes up.
  std::optional<ShownWindow> moved = before;
  for (int step = 1; step <= 10; ++step) {
    pointer_to(from_x + dx * step / 10, from_y + dy * step / 10);
    std::this_thread::sleep_for(30ms);
  }
  for (int i = 0; i < 200 && moved && (moved->x != before->x + dx || moved->y != before->y + dy); ++i) {
    std::this_thread::sleep_for(50ms);
    moved = main_window();
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->x - before->x, dx, 2);
  EXPECT_NEAR(moved->y - before->y, dy, 2);
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// The X server's pointer over a point of the window, pressed once when `click`.
void pointer_at(Display* display, const ShownWindow& window, const Json& point, bool click) {
  XTestFakeMotionEvent(display, -1, window.x + point["x"].get<int>(), window.y + point["y"].get<int>(), CurrentTime);
  XFlush(display);
  if (!click) return;
  std::this_thread::sleep_for(100ms);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// At the window's edges and beside its panels: the account's tooltip opens
// inside the window, the panel buttons stay where they were when a panel
// opens (a second press in the same place closes what the first opened), and
// beside a canvas the composer's selects keep their whole names.
TEST_F(GtkRealPageTest, TheAccountTooltipPanelButtonsAndSelectsKeepToTheWindow) {
  fs::path dir;
  ASSERT_NO_FATAL_FAILURE(start_with_drama_canvas(dir));
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const auto window = main_window();
  ASSERT_TRUE(window);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  const Json account = page(R"js(
const box = (await until("the account button", () => q('[data-testid="account-button"]'))).getBoundingClientRect();
return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
)js");
  pointer_at(display, *window, account, false);
  const Json tip = page(R"js(
const tip = await until("the account's tooltip", () => {
  const shown = q('[data-testid="tooltip"]');
  return shown && getComputedStyle(shown).display !== "none" && shown;
});
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const box = tip.getBoundingClientRect();
return { top: box.top, bottom: box.bottom, left: box.left, right: box.right, width: innerWidth, height: innerHeight };
)js");
  ASSERT_TRUE(tip.is_object()) << tip.dump();
  capture_window(*window, shot("account_tooltip"));
  EXPECT_GE(tip["top"].get<double>(), 0) << tip.dump();
  EXPECT_LE(tip["bottom"].get<double>(), tip["height"].get<double>()) << tip.dump();
  EXPECT_GE(tip["left"].get<double>(), 0) << tip.dump();

  // A new chat in the project, with no panel open.
  const Json files = page(R"js(
const row = await until("the project Canvas", () => withText('[data-testid="project-row"]', "Canvas"));
[...row.querySelectorAll("button")].filter((b) => (b.getAttribute("aria-label") ?? "").includes("Canvas")).pop().click();
const shown = () => [...document.querySelectorAll('[data-testid="panel-action-files"]')].find((b) => b.offsetParent);
for (const end = Date.now() + 20000; shown()?.getAttribute("aria-pressed") !== "false" || document.querySelectorAll('[data-testid="panel-actions"]').length !== 1; await sleep(100)) {
  if (Date.now() > end) throw new Error("a panel stays open");
  const open = [...document.querySelectorAll('[data-testid^="panel-action-"][aria-pressed="true"]')].find((b) => b.offsetParent);
  if (open) open.click();
}
const box = shown().getBoundingClientRect();
return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
)js");
  ASSERT_TRUE(files.is_object()) << files.dump();
  const char* files_pressed = R"js(
return await until("the files button pressed", () =>
  [...document.querySelectorAll('[data-testid="panel-action-files"][aria-pressed="true"]')].some((b) => b.offsetParent));
)js";
  const char* none_pressed = R"js(
return await until("every panel closed", () =>
  ![...document.querySelectorAll('[data-testid^="panel-action-"][aria-pressed="true"]')].some((b) => b.offsetParent));
)js";
  pointer_at(display, *window, files, true);
  EXPECT_EQ(page(files_pressed), true);
  capture_window(*window, shot("files_panel"));
  pointer_at(display, *window, files, true);
  EXPECT_EQ(page(none_pressed), true) << "a second press in the same place missed the files button";

  // Beside the canvas the composer's toolbar keeps one line: its controls
  // stand side by side, and the model's name, which shows nowhere else, is
  // whole (the other names give way; one cut short is whole in its tooltip,
  // which the browser flows check).
  const Json toolbar = page(R"js(
await press("the canvas button", () => q('[data-testid="panel-action-canvas"]'));
await until("the canvas", () => q('[data-testid="skill-canvas-page"]'));
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const toolbar = q(".agent-composer-toolbar");
const middles = [...toolbar.children]
  .filter((child) => child.offsetParent)
  .map((child) => { const box = child.getBoundingClientRect(); return Math.round(box.top + box.height / 2); });
// The name's own width, from a copy laid out beside it at its natural width (the
// web view measures a cut text as cut): wider by any fraction of a pixel is cut.
const model = q('[data-testid="composer-model-select"] .agent-composer-select-value');
const whole = model.cloneNode(true);
Object.assign(whole.style, { position: "absolute", width: "max-content", visibility: "hidden" });
model.after(whole);
const wholeWidth = whole.getBoundingClientRect().width;
whole.remove();
return { oneLine: Math.max(...middles) - Math.min(...middles) <= 4, model: model.textContent,
         shown: model.getBoundingClientRect().width, wholeWidth };
)js");
  capture_window(*window, shot("composer_beside_canvas"));
  ASSERT_TRUE(toolbar.is_object()) << toolbar.dump();
  EXPECT_EQ(toolbar["oneLine"], true) << "the composer's toolbar wraps beside the canvas";
  EXPECT_LE(toolbar["wholeWidth"].get<double>(), toolbar["shown"].get<double>())
      << "the model's name is cut beside the canvas: " << toolbar.dump();
  XCloseDisplay(display);
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// A control's tooltip is the page's own, never the web view's native one
// (which is a window of its own and left an unpainted box after a click): no
// element of the page carries a `title` but frames; the pointer rests on the
// first settings tab until the page draws its tooltip and no other window
// shows, presses it and moves off; the next tab's label then shows as it did
// before, whole.
TEST_F(GtkRealPageTest, ATooltipLeavesNoBoxBehind) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const Json tabs = page(R"js(
// The account menu opens on a pointer press, as a user's click begins.
(await until("the account button", () => q('[data-testid="account-button"]')))
  .dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
await press("the settings item", () => q('[data-testid="open-settings"]'));
const pressed = await until("the account tab", () => q('[data-testid="settings-nav-account"]'));
const next = await until("the system tab", () => q('[data-testid="settings-nav-system"]'));
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const titled = [...document.querySelectorAll("[title]")].filter((el) => el.tagName !== "IFRAME").map((el) => el.outerHTML.slice(0, 80));
const box = pressed.getBoundingClientRect();
const label = next.getBoundingClientRect();
const away = q('[data-testid="settings-panel-title"]').getBoundingClientRect();
return { titled, x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2),
         label: { x: Math.round(label.left), y: Math.round(label.top), width: Math.round(label.width), height: Math.round(label.height) },
         awayX: Math.round(away.left + 10), awayY: Math.round(away.top + 5) };
)js");
  ASSERT_TRUE(tabs.is_object()) << tabs.dump();
  EXPECT_EQ(tabs["titled"], Json::array()) << "elements with a native tooltip";
  const auto window = main_window();
  ASSERT_TRUE(window);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto pointer_to = [&](int x, int y) {
    XTestFakeMotionEvent(display, -1, window->x + x, window->y + y, CurrentTime);
    XFlush(display);
  };
  const int away_x = tabs["awayX"].get<int>(), away_y = tabs["awayY"].get<int>();
  pointer_to(away_x, away_y);
  const std::vector<guchar> before = capture_when_drawn(*process, *window, shot("tooltip_before"));
  ASSERT_FALSE(before.empty()) << "the settings dialog never showed on the screen; see " << shot("tooltip_before");
  const std::size_t windows = program_windows().size();

  // The page draws the tooltip while the pointer rests on the tab; no window of the web view's shows.
  pointer_to(tabs["x"].get<int>(), tabs["y"].get<int>());
  const Json tip = page(R"js(
const tip = await until("the page's tooltip", () => q('[data-testid="tooltip"]'));
return tip.textContent;
)js");
  EXPECT_TRUE(tip.is_string()) << tip.dump();
  capture_window(*window, shot("tooltip_shown"));
  EXPECT_EQ(program_windows().size(), windows) << "a native tooltip window showed";
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(300ms);
  pointer_to(away_x, away_y);
  const Json gone = page(R"js(
return await until("the tooltip gone", () => !q('[data-testid="tooltip"]'));
)js");
  EXPECT_EQ(gone, true);
  XCloseDisplay(display);

  // The next tab's label as before; the screen may show an older picture for
  // a moment, so it is captured again while it differs.
  const Json& label = tabs["label"];
  const int left = label["x"].get<int>(), top = label["y"].get<int>();
  const int right = std::min(window->width, left + label["width"].get<int>());
  const int bottom = std::min(window->height, top + label["height"].get<int>());
  double differing = 1;
  for (const auto end = std::chrono::steady_clock::now() + 15s;
       differing > 0.005 && std::chrono::steady_clock::now() < end;) {
    const std::vector<guchar> after = capture_window(*window, shot("tooltip_after"));
    if (after.size() != before.size()) continue;
    long changed = 0, all = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x, ++all) {
        const std::size_t at = (static_cast<std::size_t>(y) * window->width + x) * 3;
        for (int c = 0; c < 3; ++c) {
          if (std::abs(before[at + c] - after[at + c]) > 24) {
            ++changed;
            break;
          }
        }
      }
    }
    differing = static_cast<double>(changed) / static_cast<double>(std::max(all, 1L));
  }
  EXPECT_LE(differing, 0.005) << "the next tab's label differs from before; see " << shot("tooltip_after");
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// Closing the window over an unsaved edit asks the page first: "keep editing"
// leaves the window, the program and the edit; "save and close window" saves
// the edit and the program quits.
// The page's own question on closing with an unsaved edit.
constexpr const char* kAskedBeforeClose =
    R"js(await until("the question", () => withText('[data-testid="confirm-dialog"]', "关闭窗口前要先保存吗"));)js";

TEST_F(GtkRealPageTest, ClosingTheWindowAsksAboutAnUnsavedEditFirst) {
  fs::path dir;
  ASSERT_NO_FATAL_FAILURE(start_with_an_unsaved_edit(dir));
  const char* kAsked = kAskedBeforeClose;

  // Closed: the page asks, and the window stays while it does.
  ASSERT_TRUE(process->request("plugin:window|close", Json{{"label", "main"}}).ok);
  page(kAsked);
  if (auto window = main_window()) capture_window(*window, shot("close_asks"));
  page(R"js(
await press("keep editing", () => withText('[data-testid="confirm-dialog"] button', "继续编辑"));
await until("the question gone", () => !q('[data-testid="confirm-dialog"]'));
)js");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(main_window()) << "keeping the edit closed the window";
  EXPECT_EQ(page(R"js(return q('[data-testid="workspace-inspector-text"]').value;)js"), "the plan\nstep one\n");

  // Closed again and saved: the edit is on disk and the program quits.
  ASSERT_TRUE(process->request("plugin:window|close", Json{{"label", "main"}}).ok);
  page(kAsked);
  // The window may go before this script answers.
  (void)process->request("automation_run_page_script",
                         Json{{"label", "main"}, {"script", mirevak::testing::page_helpers() + R"js(
await press("save and close", () => withText('[data-testid="confirm-dialog"] button', "保存并关闭窗口"));
)js"}});
  for (int i = 0; i < 200 && main_window(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(main_window()) << "the window stayed after the edit was saved";
  std::ifstream saved(dir / "plan.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "the plan\nstep one\n");
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// A page whose script runs on does not hold its window: closed as a window
// manager closes it, the window asks natively within moments whether to close
// anyway. "Wait" leaves the window; "close anyway" closes it and the program
// quits, long before the script would end.
TEST_F(GtkRealPageTest, ClosingAWindowWhosePageDoesNotAnswerAsksNatively) {
  ASSERT_NO_FATAL_FAILURE(start());
  mirevak::testing::XTestHand hand;
  ASSERT_TRUE(hand.ready());
  const ShownWindow window = *main_window();
  stick_page(120s);
  const auto question = [&] { return window_beside(window); };

  mirevak::testing::close_as_window_manager(window);
  std::optional<ShownWindow> asked = question();
  ASSERT_TRUE(asked) << "closing a window whose page does not answer asked nothing";
  capture_window(*asked, shot("hung_page_asks"));
  mirevak::testing::bring_forward(*asked);
  hand.key(XK_Escape);
  for (int i = 0; i < 50 && program_windows().size() > 1; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(program_windows().size(), 1u) << "waiting left the question up";
  ASSERT_TRUE(main_window()) << "waiting closed the window";

  mirevak::testing::close_as_window_manager(window);
  asked = question();
  ASSERT_TRUE(asked) << "closing the window again asked nothing";
  mirevak::testing::bring_forward(*asked);
  hand.chord(XK_Alt_L, XK_c);
  EXPECT_EQ(process->close_input_and_wait(std::chrono::seconds(30)), 0);
  EXPECT_FALSE(main_window()) << "closing anyway left the window";
}

// Waiting is the user's answer until the user closes again: a click and a
// key into the page while it is still stuck (so that WebKit reports its web
// process unresponsive) do not turn it into a close. When the page comes
// back, its own question about the unsaved edit is asked, and the click made
// before it (held behind the key) does not answer it.
TEST_F(GtkRealPageTest, WaitingForAStuckPageStandsThroughInputIntoIt) {
  fs::path dir;
  ASSERT_NO_FATAL_FAILURE(start_with_an_unsaved_edit(dir));
  mirevak::testing::XTestHand hand;
  ASSERT_TRUE(hand.ready());
  const ShownWindow window = *main_window();
  // Where the page's question, once asked, lays its backdrop.
  const Json editor = page(R"js(return centre(q('[data-testid="workspace-inspector-text"]'));)js");
  // Stuck long enough for all that follows, even on a loaded machine, and
  // well short of the 25 s after which the program takes a silent page as
  // dead and reloads it.
  stick_page(14s);
  const auto question = [&] { return window_beside(window); };
  mirevak::testing::close_as_window_manager(window);
  std::optional<ShownWindow> asked = question();
  ASSERT_TRUE(asked) << "closing a window whose page does not answer asked nothing";
  mirevak::testing::bring_forward(*asked);
  hand.key(XK_Escape);
  for (int i = 0; i < 50 && program_windows().size() > 1; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(program_windows().size(), 1u) << "waiting left the question up";

  // Input into the stuck page; WebKit takes its web process as unresponsive
  // a few seconds after an event it does not answer.
  mirevak::testing::bring_forward(window);
  hand.key(XK_x);
  hand.click(window, editor);
  hand.key(XK_x);

  // Back: the page asks about its edit, which is all there.
  page(kAskedBeforeClose);
  EXPECT_TRUE(process->answer(Json(kStuckScript)).ok);
  ASSERT_TRUE(main_window()) << "the window went without the page's question";
  (void)process->request("automation_run_page_script",
                         Json{{"label", "main"}, {"script", mirevak::testing::page_helpers() + R"js(
await press("save and close", () => withText('[data-testid="confirm-dialog"] button', "保存并关闭窗口"));
)js"}});
  for (int i = 0; i < 200 && main_window(); ++i) std::this_thread::sleep_for(100ms);
  std::ifstream saved(dir / "plan.md");
  std::string text(std::istreambuf_iterator<char>(saved), {});
  std::erase(text, 'x');  // the keys, wherever the click left the caret
  EXPECT_EQ(text, "the plan\nstep one\n");
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
