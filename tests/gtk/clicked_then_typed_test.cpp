// Keys typed right after a click into a field land in that field, not in the
// one the click left, whatever came before the click (a plain click, the web
// view's context menu closed with Escape, a drag on a surface that takes the
// pointer) and however soon the keys follow the button's release. The same
// two fields, added by the same script, are tried in the program's real
// window and in a bare WebKitGTK window in the same run, with real X input
// through XTest: the bare window is what WebKit alone gets right. Each case
// is tried MV_CLICKED_THEN_TYPED_TRIES times (2 unless set) in each window;
// the counts of wrong tries are printed for both.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "gtk/real_page_support.h"
#include "gtk/xtest_hand.h"

namespace mirevak::e2e {
namespace {

using namespace std::chrono_literals;
using mirevak::testing::MemberStandIn;
using mirevak::testing::ShownWindow;
using mirevak::testing::XTestHand;

// Two fields and a pad that, like a drawing canvas, takes the pointer while
// dragged and keeps the focus where it was; over whatever the page shows.
constexpr const char* kFields = R"js(
document.getElementById("typing-fields")?.remove();
const box = document.createElement("div");
box.id = "typing-fields";
box.style.cssText = "position:fixed;left:40px;top:140px;z-index:2147483647;display:flex;gap:40px;padding:20px;background:#fff";
box.innerHTML = '<input id="field-a" autocomplete="off" style="width:180px;height:28px">' +
  '<input id="field-b" autocomplete="off" style="width:180px;height:28px">' +
  '<div id="pad" style="width:240px;height:120px;background:#ccc;touch-action:none"></div>';
document.body.append(box);
const pad = box.querySelector("#pad");
pad.addEventListener("pointerdown", (event) => { event.preventDefault(); pad.setPointerCapture(event.pointerId); });
const centre = (el) => { const r = el.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
// Behind them a large blurred picture turns every frame, so that frames come
// late, as on a loaded machine: WebKit holds back pointer events behind a
// hover's motion until the page's next frame.
const haze = document.createElement("div");
haze.style.cssText = "position:fixed;inset:0;z-index:-1;pointer-events:none;filter:blur(60px);" +
  "background:repeating-linear-gradient(45deg,#f00 0 40px,#00f 40px 80px)";
document.body.append(haze);
let turn = 0;
const draw = () => {
  if (!box.isConnected) return haze.remove();
  haze.style.transform = "rotate(" + (turn++ % 360) + "deg) scale(1.5)";
  requestAnimationFrame(draw);
};
requestAnimationFrame(draw);
const middle = centre(pad);
return { a: centre(box.querySelector("#field-a")), b: centre(box.querySelector("#field-b")),
         from: { x: middle.x - 80, y: middle.y }, to: { x: middle.x + 80, y: middle.y + 20 } };
)js";

constexpr const char* kClear = R"js(
for (const id of ["field-a", "field-b"]) document.getElementById(id).value = "";
document.activeElement?.blur();
await new Promise((done) => setTimeout(done, 100));
)js";

// The fields once all fifteen keys are in (or a few seconds have gone).
constexpr const char* kTyped = R"js(
const a = document.getElementById("field-a"), b = document.getElementById("field-b");
for (const end = Date.now() + 5000; a.value.length + b.value.length < 15 && Date.now() < end; )
  await new Promise((done) => setTimeout(done, 50));
await new Promise((done) => setTimeout(done, 200));
return { a: a.value, b: b.value };
)js";

// A frame as the page previews an agent's HTML in (in the program, its own
// preview document in its sandbox; in the bare window, the same sandbox and
// markup), a text area filling it, beside the fields. The page counts its
// own frames from the moment the frame's document last saw a key to when a
// click reaches field B.
constexpr const char* kFramed = R"js(
document.getElementById("typing-frame")?.remove();
const markup = '<textarea id="t" style="position:fixed;inset:0;width:100%;height:100%"></textarea><script>' +
  'const t = document.getElementById("t");' +
  'addEventListener("keydown", () => parent.postMessage({ mvFrameKey: true }, "*"));' +
  'addEventListener("message", (e) => { if (e.data === "mv-frame-text") parent.postMessage({ mvFrameText: t.value }, "*"); });' +
  'parent.postMessage({ mvFrameReady: true }, "*");' +
  '</script>';
const frame = document.createElement("iframe");
frame.id = "typing-frame";
frame.setAttribute("sandbox", SANDBOX);
const state = window.__framed = { frames: 0, lastKey: -1, clickAt: -1, text: "" };
const ready = new Promise((done) => addEventListener("message", (e) => {
  if (e.source !== frame.contentWindow) return;
  if (e.data?.type === "mirevak:html-preview-ready")
    frame.contentWindow.postMessage({ type: "mirevak:html-preview-document", html: markup }, "*");
  if (e.data?.mvFrameReady) done();
  if (e.data?.mvFrameKey) state.lastKey = state.frames;
  if (typeof e.data?.mvFrameText === "string") state.text = e.data.mvFrameText;
}));
if (location.protocol === "about:") frame.srcdoc = markup;
else frame.src = new URL("preview.html", location.href).href;
frame.style.cssText = "position:fixed;left:40px;top:320px;width:420px;height:200px;z-index:2147483647;border:1px solid #888";
document.body.append(frame);
// A frame that runs no script tells nothing: it is there once loaded.
if (SANDBOX.includes("allow-scripts")) await ready;
else await new Promise((done) => frame.addEventListener("load", done, { once: true }));
const tick = () => { state.frames += 1; if (frame.isConnected) requestAnimationFrame(tick); };
requestAnimationFrame(tick);
document.getElementById("field-b").addEventListener("pointerdown", () => { state.clickAt = state.frames; });
const r = frame.getBoundingClientRect();
return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
)js";

// The frame's text, field B's, and the frames between the frame's last key
// and the click into B, once all is in (or a few seconds have gone).
constexpr const char* kFramedTyped = R"js(
const state = window.__framed, b = document.getElementById("field-b");
const frame = document.getElementById("typing-frame");
const scripted = frame.sandbox.contains("allow-scripts");
for (const end = Date.now() + 20000; (b.value.length < 5 || (scripted && state.text.length < 200)) && Date.now() < end; ) {
  frame.contentWindow.postMessage("mv-frame-text", "*");
  await new Promise((done) => setTimeout(done, 100));
}
return { frame: state.text, b: b.value, held: state.clickAt - state.lastKey };
)js";

constexpr const char* kFirst = "abcdefghij";
constexpr const char* kSecond = "klmno";

enum class Before { Click, ContextMenu, Drag };

// A busy loop on every core for as long as it lives.
class BusyLoops {
 public:
  BusyLoops() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      loops_.emplace_back([this] {
        for (volatile unsigned long spin = 0; busy_.load(std::memory_order_relaxed);) spin = spin + 1;
      });
  }
  ~BusyLoops() {
    busy_ = false;
    for (std::thread& loop : loops_) loop.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::atomic<bool> busy_ = true;
  std::vector<std::thread> loops_;
};

int tries() {
  const char* set = std::getenv("MV_CLICKED_THEN_TYPED_TRIES");
  return set ? std::max(1, std::atoi(set)) : 2;
}

// A window under test: its process, where the X server shows it, and its fields.
struct Subject {
  std::unique_ptr<HeadlessProcess> process;
  ShownWindow window;
  Json fields;

  Json run(const std::string& script) {
    const Reply reply = process->request("automation_run_page_script", Json{{"label", "main"}, {"script", script}});
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.value;
  }
};

class GtkClickedThenTypedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
    ASSERT_TRUE(hand.ready());
    ours.process = std::make_unique<HeadlessProcess>(our_home.path(), mirevak::testing::program_env(members),
                                                     MV_BINARY_PATH, "--automation");
    ASSERT_TRUE(ours.process->request("plugin:window|show", Json{{"label", "main"}}).ok);
    ours.process->wait_for_event([](const Json& e) {
      return e.value("event", "") == "startup-resource-status" && e["payload"].value("status", "") != "running";
    });
    plain.process = std::make_unique<HeadlessProcess>(plain_home.path(), std::map<std::string, std::string>{},
                                                      MV_PLAIN_WEB_WINDOW_PATH, "--automation");
    ASSERT_NO_FATAL_FAILURE(find_window(ours, "mirevak-vorn"));
    ASSERT_NO_FATAL_FAILURE(find_window(plain, "mv-plain-web-window"));
  }

  void TearDown() override {
    for (Subject* subject : {&ours, &plain}) {
      if (!subject->process) continue;
      EXPECT_EQ(subject->process->close_input_and_wait(), 0);
    }
  }

  static void find_window(Subject& subject, const std::string& name) {
    for (int i = 0; i < 300; ++i) {
      for (const ShownWindow& w : mirevak::testing::program_windows(name))
        if (w.width >= 1000) subject.window = w;
      if (subject.window.id) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(subject.window.id) << name << ": the window never appeared";
  }

  // Ten keys into one field, `before`, a click into the other, and `gap`
  // after its release five keys at once: whether each field got its own.
  bool right_once(Subject& subject, Before before, std::chrono::milliseconds gap) {
    subject.run(kClear);
    const Json& f = subject.fields;
    hand.click(subject.window, f["a"]);
    hand.type(kFirst);
    if (before == Before::ContextMenu) {
      // A click while the menu still shows would go to the menu.
      hand.click(subject.window, f["a"], 3);
      EXPECT_TRUE(hand.wait_for_popup(true)) << "no menu showed";
      hand.key(XK_Escape);
      EXPECT_TRUE(hand.wait_for_popup(false)) << "the menu stayed";
    } else if (before == Before::Drag) {
      hand.drag(subject.window, f["from"], f["to"]);
    }
    hand.click(subject.window, f["b"]);
    XTestHand::pause(gap);
    hand.type(kSecond, 0ms);
    const Json typed = subject.run(kTyped);
    const bool right = typed.is_object() && typed.value("a", "") == kFirst && typed.value("b", "") == kSecond;
    if (!right) std::printf("    wrong: %s\n", typed.dump().c_str());
    return right;
  }

  // The wrong tries of each gap in the subject's window.
  int wrong_tries(Subject& subject, Before before, std::chrono::milliseconds gap) {
    mirevak::testing::bring_forward(subject.window);
    subject.fields = subject.run(kFields);
    int wrong = 0;
    for (int attempt = 0; attempt < tries(); ++attempt) wrong += right_once(subject, before, gap) ? 0 : 1;
    return wrong;
  }

  // Every gap in both windows; the program may get none wrong.
  void compare(Before before) {
    for (const auto gap : {0ms, 20ms, 50ms, 100ms, 200ms}) {
      const int plain_wrong = wrong_tries(plain, before, gap);
      const int our_wrong = wrong_tries(ours, before, gap);
      std::printf("  gap %3lld ms: program %d of %d wrong, bare WebKitGTK %d of %d\n",
                  static_cast<long long>(gap.count()), our_wrong, tries(), plain_wrong, tries());
      EXPECT_EQ(our_wrong, 0) << "gap " << gap.count() << " ms (bare WebKitGTK: " << plain_wrong << " wrong)";
    }
  }

  MemberStandIn members;
  app::testing::TempDir our_home, plain_home;
  Subject ours, plain;
  XTestHand hand;
};

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickGoToTheFieldClicked) { compare(Before::Click); }

// The same beside a load (a busy loop on every core, running through both
// windows' tries), in sessions that have been typed and clicked in for a
// while first.
TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickGoToTheFieldClickedBesideALoadInAWornSession) {
  for (Subject* subject : {&plain, &ours}) {
    mirevak::testing::bring_forward(subject->window);
    subject->fields = subject->run(kFields);
    constexpr const char* kSentence = "thequickbrownfoxjumpsoverthelazydog";
    for (int round = 0; round < 10; ++round) {
      for (const char* field : {"a", "b"}) {
        hand.click(subject->window, subject->fields[field]);
        hand.type(kSentence, 5ms);
      }
    }
    // All of it in before the tries start.
    subject->run(R"js(
const a = document.getElementById("field-a"), b = document.getElementById("field-b");
for (const end = Date.now() + 50000; a.value.length + b.value.length < 700 && Date.now() < end; )
  await new Promise((done) => setTimeout(done, 100));
)js");
  }
  const BusyLoops load;
  compare(Before::Click);
}

// Typing into a frame of the page holds nothing after it for long: 200 keys
// into a frame's text area, then a click into field B and five keys. The
// click reaches the page within a few of its frames of the last key (it used
// to wait out every key typed there, several frames each), and every key
// lands where it was typed. The frame is the page's HTML preview, whose keys
// the page counts, and a frame that runs no script, whose keys it cannot
// count: there the page marks when the keys were all typed.
TEST_F(GtkClickedThenTypedTest, AClickAfterTypingInAFrameIsNotHeldForTheKeysTypedThere) {
  std::string many;
  for (int i = 0; i < 200; ++i) many.push_back(static_cast<char>('a' + i % 26));
  for (const std::string sandbox : {"allow-forms allow-modals allow-popups allow-scripts", ""}) {
    const bool scripted = !sandbox.empty();
    for (Subject* subject : {&plain, &ours}) {
      const char* name = subject == &ours ? "program" : "bare WebKitGTK";
      mirevak::testing::bring_forward(subject->window);
      subject->fields = subject->run(kFields);
      const Json frame = subject->run("const SANDBOX = " + Json(sandbox).dump() + ";" + kFramed);
      ASSERT_TRUE(frame.is_object()) << frame.dump();
      for (int attempt = 0; attempt < tries(); ++attempt) {
        subject->run(std::string(kClear) +
                     R"js(Object.assign(window.__framed, { lastKey: -1, clickAt: -1, text: "" });)js");
        hand.click(subject->window, frame);
        hand.chord(XK_Control_L, XK_a);
        hand.key(XK_BackSpace);
        hand.type(many, 10ms);
        if (!scripted) subject->run("window.__framed.lastKey = window.__framed.frames;");
        hand.click(subject->window, subject->fields["b"]);
        hand.type(kSecond, 0ms);
        const Json typed = subject->run(kFramedTyped);
        const int held = typed.value("held", -1);
        std::printf("  %s, %s frame: the click reached the page %d frames after the last key\n", name,
                    scripted ? "preview" : "scriptless", held);
        // WebKit alone may put the keys right after the click in the frame.
        if (subject != &ours) continue;
        if (scripted) {
          EXPECT_EQ(typed.value("frame", ""), many) << name;
        }
        EXPECT_EQ(typed.value("b", ""), kSecond) << name;
        EXPECT_GE(held, 0) << name;
        EXPECT_LT(held, 30) << name << ": the click waited out the keys typed into the frame";
      }
    }
  }
}

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickFollowingAContextMenuGoToTheFieldClicked) {
  compare(Before::ContextMenu);
}

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickFollowingADragGoToTheFieldClicked) { compare(Before::Drag); }

}  // namespace
}  // namespace mirevak::e2e
