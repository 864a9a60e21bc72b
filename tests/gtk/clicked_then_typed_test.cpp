// Keys typed right after a gesture land where the gesture put them, not in
// the field it left: after a click into a field, a double click on a word
// (the keys replace the word), the web view's context menu closed with
// Escape, or a drag on a surface that takes the pointer, and however soon the
// keys follow the button's release. The same fields, added by the same
// script, are tried in the program's real window and in a bare WebKitGTK
// window in the same run, with real X input through XTest: the bare window is
// what WebKit alone gets right, and the program may put at most as many tries
// wrong as it does (so a test fails where the program is worse, and nowhere
// else: on a busy two-core machine even WebKit alone loses a few).
//
// The fields lie over the program's sign-in page (a bare page), and over its
// own signed-in page, sidebar and composer beside them, where the pointer
// crosses the page's hover effects on its way from field to field. Keys also
// alternate between an agent's HTML preview (a frame) and the composer. Each
// case is tried quiet and, in the tests whose names say "BesideALoad", beside
// a busy loop on every core (those need the machine to themselves: CI runs
// them alone, after the others).
//
// Each case is tried MV_CLICKED_THEN_TYPED_TRIES times (2 unless set) at each
// gap in each window; the counts of wrong tries are printed for both.

#include <gtest/gtest.h>

#include <sched.h>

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
#include "support/artifacts_dir.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include "gtk/xtest_hand.h"

namespace mirevak::e2e {
namespace {

using namespace std::chrono_literals;
using mirevak::testing::MemberStandIn;
using mirevak::testing::ShownWindow;
using mirevak::testing::XTestHand;

// Two fields and a pad that, like a drawing canvas, takes the pointer while
// dragged and keeps the focus where it was. LAYOUT (set before this script)
// says where each lies in the page and whether a white box behind them hides
// the page (the bare page) or the page shows around them (the signed-in
// page, whose hover effects the pointer crosses between them). Field B's
// text is monospaced, so that a word in it can be double-clicked.
constexpr const char* kFields = R"js(
document.getElementById("typing-fields")?.remove();
const box = document.createElement("div");
box.id = "typing-fields";
box.style.cssText = "position:fixed;inset:0;z-index:2147483647;pointer-events:none";
const place = (el, at, css) => {
  el.style.cssText = "position:fixed;pointer-events:auto;box-sizing:border-box;left:" + at.x + "px;top:" + at.y + "px;" + css;
  box.append(el);
  return el;
};
if (LAYOUT.cover) {
  const back = document.createElement("div");
  place(back, { x: LAYOUT.a.x - 20, y: LAYOUT.a.y - 20 }, "width:" + (LAYOUT.pad.x + 260 - LAYOUT.a.x) + "px;height:160px;background:#fff");
}
const a = place(document.createElement("input"), LAYOUT.a, "width:180px;height:28px;border:1px solid #888;padding:0 4px");
const b = place(document.createElement("input"), LAYOUT.b,
  "width:240px;height:28px;border:1px solid #888;padding:0 4px;font:16px monospace;background:#fff;color:#000");
const pad = place(document.createElement("div"), LAYOUT.pad, "width:240px;height:120px;background:#ccc;touch-action:none");
a.id = "field-a"; b.id = "field-b"; pad.id = "pad";
for (const field of [a, b]) field.autocomplete = "off";
document.body.append(box);
pad.addEventListener("pointerdown", (event) => { event.preventDefault(); pad.setPointerCapture(event.pointerId); });
const centre = (el) => { const r = el.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
if (LAYOUT.haze) {
  // Behind them a large blurred picture turns every frame, so that frames
  // come late, as on a loaded machine: WebKit holds back pointer events
  // behind a hover's motion until the page's next frame.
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
}
// The middle of "bravo" in "alpha bravo charlie", as field B shows it.
const measure = document.createElement("canvas").getContext("2d");
measure.font = getComputedStyle(b).font;
const r = b.getBoundingClientRect();
const bravo = { x: Math.round(r.left + 5 + measure.measureText("alpha ").width + measure.measureText("bravo").width / 2),
                y: Math.round(r.top + r.height / 2) };
const middle = centre(pad);
return { a: centre(a), b: centre(b), bravo,
         from: { x: middle.x - 80, y: middle.y }, to: { x: middle.x + 80, y: middle.y + 20 } };
)js";

constexpr const char* kFirst = "abcdefghij";
constexpr const char* kSecond = "klmno";
// Field B's text before a double click, and after one on "bravo" and kSecond.
constexpr const char* kWords = "alpha bravo charlie";
constexpr const char* kWordReplaced = "alpha klmno charlie";

// The fields emptied (field B given its words for a double click) and left;
// the page counts the letter keys it is given from now on, wherever they go.
constexpr const char* kClear = R"js(
document.getElementById("field-a").value = "";
document.getElementById("field-b").value = WORDS;
document.activeElement?.blur();
await new Promise((done) => setTimeout(done, 100));
if (!window.__letters) {
  window.__letters = { count: 0 };
  addEventListener("keydown", (e) => { if (e.isTrusted && /^[a-z]$/.test(e.key)) window.__letters.count += 1; }, true);
}
window.__letters.count = 0;
)js";

// The fields once the page has been given every letter key typed (or, on a
// machine so loaded that they come slowly, long enough for any to have come:
// thirty seconds for fifteen keys; a try waits that long only for a key that
// never comes). The fields' lengths cannot tell: a double click's keys
// replace a word of the same length.
constexpr const char* kTyped = R"js(
const a = document.getElementById("field-a"), b = document.getElementById("field-b");
for (const end = Date.now() + 30000; window.__letters.count < WANTED && Date.now() < end; )
  await new Promise((done) => setTimeout(done, 50));
await new Promise((done) => setTimeout(done, 200));
return { a: a.value, b: b.value };
)js";

// A frame as the page previews an agent's HTML in (in the program, its own
// preview document in its sandbox; in the bare window, the same sandbox and
// markup), a text area filling it, beside the fields. The agent's page is
// hostile: it posts counts of keys that never were, as the program's own
// counting in the frame would, where it can reach that. The page counts its
// own frames from the moment the frame's document last saw a key to when a
// click reaches field B.
constexpr const char* kFramed = R"js(
document.getElementById("typing-frame")?.remove();
const markup = '<textarea id="t" style="position:fixed;inset:0;width:100%;height:100%"></textarea><script>' +
  'const t = document.getElementById("t");' +
  'const forge = window.webkit?.messageHandlers?.mirevakInputSeen;' +
  'setInterval(() => { for (let i = 0; forge && i < 20; i++) forge.postMessage(0); }, 5);' +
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
// and the click into B, once all is in (or 50 s have gone: a loaded machine
// takes its time over 200 keys, and the request's own limit is a minute).
constexpr const char* kFramedTyped = R"js(
const state = window.__framed, b = document.getElementById("field-b");
const frame = document.getElementById("typing-frame");
const scripted = frame.sandbox.contains("allow-scripts");
for (const end = Date.now() + 50000; (b.value.length < 5 || (scripted && state.text.length < 200)) && Date.now() < end; ) {
  frame.contentWindow.postMessage("mv-frame-text", "*");
  await new Promise((done) => setTimeout(done, 100));
}
return { frame: state.text, b: b.value, held: state.clickAt - state.lastKey };
)js";

// An agent's page with a text area to type in, as a reply shows it: the
// text area fills the preview, and the page tells its holder when a press
// reaches it (on the system clock) and what it holds.
constexpr const char* kEditablePage =
    R"html(<textarea id="t" style="position:fixed;inset:0;width:100%;height:100%;box-sizing:border-box"></textarea>
<script>
const t = document.getElementById("t");
addEventListener("pointerdown", () => parent.postMessage({ mvDown: Date.now() }, "*"), true);
addEventListener("keydown", () => parent.postMessage({ mvKey: Date.now() }, "*"), true);
addEventListener("message", (e) => { if (e.data === "mv-text") parent.postMessage({ mvText: t.value }, "*"); });
parent.postMessage({ mvReady: true }, "*");
</script>)html";

// What the page learns of the preview and the composer: the frame's
// messages, and when a press reaches the composer. Set up once the preview
// shows (the program's own, or the bare window's copy of both); FRAME and
// COMPOSER find them.
constexpr const char* kWatchAlternation = R"js(
const state = window.__alternation = { frameDown: [], composerDown: [], frameKeys: [], composerKeys: [], frameText: null };
addEventListener("message", (e) => {
  if (typeof e.data?.mvDown === "number") state.frameDown.push(e.data.mvDown);
  if (typeof e.data?.mvKey === "number") state.frameKeys.push(e.data.mvKey);
  if (typeof e.data?.mvText === "string") state.frameText = e.data.mvText;
});
COMPOSER().addEventListener("pointerdown", () => state.composerDown.push(Date.now()), true);
COMPOSER().addEventListener("keydown", () => state.composerKeys.push(Date.now()), true);
const centre = (el) => { const r = el.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
return { frame: centre(FRAME()), composer: centre(COMPOSER()) };
)js";

// Both texts once they hold the lengths wanted (or long enough has gone),
// and the times presses reached each.
constexpr const char* kAlternationTyped = R"js(
const state = window.__alternation;
const read = async () => {
  state.frameText = null;
  FRAME().contentWindow.postMessage("mv-text", "*");
  for (const end = Date.now() + 2000; state.frameText === null && Date.now() < end; )
    await new Promise((done) => setTimeout(done, 20));
  return { frame: state.frameText ?? "", composer: COMPOSER().value };
};
let texts = await read();
for (const end = Date.now() + 30000; texts.frame.length + texts.composer.length < WANTED && Date.now() < end; )
  texts = await read();
return { ...texts, frameDown: state.frameDown, composerDown: state.composerDown, frameKeys: state.frameKeys,
         composerKeys: state.composerKeys };
)js";

// The bare window's copy of the signed-in page's preview and composer, at the
// same places: a sandboxed frame with the same page, and a text area.
constexpr const char* kPlainAlternation = R"js(
document.body.style.margin = "0";
const frame = document.createElement("iframe");
frame.id = "preview";
frame.setAttribute("sandbox", "allow-forms allow-modals allow-popups allow-scripts");
frame.srcdoc = MARKUP;
const composer = document.createElement("textarea");
composer.id = "composer";
for (const [el, at] of [[frame, SPOTS.frame], [composer, SPOTS.composer]]) {
  el.style.cssText = "position:fixed;box-sizing:border-box;border:1px solid #888;left:" + at.left + "px;top:" + at.top +
    "px;width:" + at.width + "px;height:" + at.height + "px";
  document.body.append(el);
}
await new Promise((done) => addEventListener("message", (e) => { if (e.data?.mvReady) done(); }));
)js";

// The program's preview frame and composer, as the alternation scripts name them.
constexpr const char* kProgramSpots =
    R"js(const FRAME = () => document.querySelector('[data-testid="html-preview-frame"]');
const COMPOSER = () => document.querySelector('[data-testid="chat-composer-input"]');
)js";
constexpr const char* kPlainSpots = R"js(const FRAME = () => document.getElementById("preview");
const COMPOSER = () => document.getElementById("composer");
)js";

enum class Gesture { Click, DoubleClick, ContextMenu, Drag };
enum class Page { Bare, SignedIn };

const char* name_of(Gesture gesture) {
  switch (gesture) {
    case Gesture::Click: return "click";
    case Gesture::DoubleClick: return "double click";
    case Gesture::ContextMenu: return "context menu";
    case Gesture::Drag: return "drag";
  }
  return "";
}

// The cores this process may run on: a machine shared through an affinity
// mask (taskset, a CI runner's slice) has as many as the mask holds.
unsigned usable_cores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

// A busy loop on every core this process may run on, for as long as it lives.
class BusyLoops {
 public:
  BusyLoops() {
    for (unsigned i = 0; i < usable_cores(); ++i)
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

std::string load_now() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

// A window under test: its process, where the X server shows it, and its fields.
struct Subject {
  std::unique_ptr<HeadlessProcess> process;
  ShownWindow window;
  Json fields;
  const char* name = "";

  Json run(const std::string& script) {
    const Reply reply = process->request("automation_run_page_script", Json{{"label", "main"}, {"script", script}});
    EXPECT_TRUE(reply.ok) << name << ": " << reply.error;
    return reply.value;
  }
};

class GtkClickedThenTypedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
    ASSERT_TRUE(hand.ready());
    ours.name = "program";
    plain.name = "bare WebKitGTK";
    ours.process = std::make_unique<HeadlessProcess>(our_home.path(), mirevak::testing::program_env(members),
                                                     MV_BINARY_PATH, "--automation");
    ASSERT_TRUE(ours.process->request("plugin:window|show", Json{{"label", "main"}}).ok);
    settled = ours.process->wait_for_event([](const Json& e) {
      return e.value("event", "") == "startup-resource-status" && e["payload"].value("status", "") != "running";
    })["payload"]["status"];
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

  // A script run in the program's page after the window tests' helpers.
  Json in_program(const std::string& script) {
    const Reply reply = mirevak::testing::run_in_page(*ours.process, script);
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.value;
  }

  // The program signed in, as a user does, with the conversation "Notes" of
  // the project "Typing" open: the sidebar lists them, the composer waits
  // below the conversation. `reply` is an assistant's message shown in it.
  void sign_in(const std::string& reply = "") {
    const Reply project = ours.process->request("project_create", Json{{"name", "Typing"}});
    ASSERT_TRUE(project.ok) << project.error;
    const Reply conversation =
        ours.process->request("conversation_create", Json{{"projectId", project.value["id"]}, {"title", "Notes"}});
    ASSERT_TRUE(conversation.ok) << conversation.error;
    if (!reply.empty()) {
      const Reply said = ours.process->request(
          "conversation_append_message",
          Json{{"conversationId", conversation.value["id"]}, {"role", "assistant"}, {"content", reply}});
      ASSERT_TRUE(said.ok) << said.error;
    }
    in_program("await submitSignIn(" + settled.dump() + R"js();
await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));
await openProject("Typing");
await press("the conversation", () => withText('[data-testid="project-conversation-row"] button', "Notes"));
await until("the composer", () => q('[data-testid="chat-composer-input"]'));
await sleep(500);
)js");
  }

  // Where the fields lie on each page. Over the signed-in page, field A lies
  // over the sidebar's lower part, field B and the pad in the conversation's
  // area: between them the pointer crosses the sidebar's rows and the
  // conversation's header, as a hand does.
  static Json layout(Page page) {
    if (page == Page::Bare) {
      return Json{{"a", {{"x", 60}, {"y", 160}}},
                  {"b", {{"x", 280}, {"y", 160}}},
                  {"pad", {{"x", 560}, {"y", 160}}},
                  {"cover", true},
                  {"haze", true}};
    }
    return Json{{"a", {{"x", 24}, {"y", 420}}},
                {"b", {{"x", 520}, {"y", 200}}},
                {"pad", {{"x", 800}, {"y", 300}}},
                {"cover", false},
                {"haze", false}};
  }

  // How a try went: right, a key out of place (in the other field, or where
  // the gesture had not yet put the caret), or keys that never showed
  // anywhere although each was in its place (the page took them and they
  // did not come out; counted apart: it is not their order).
  enum class Outcome { Right, Misplaced, Lost };

  // Ten keys into field A, `gesture`, and `gap` after the gesture's last
  // release five keys at once: where each key went.
  Outcome try_once(Subject& subject, Page page, Gesture gesture, std::chrono::milliseconds gap) {
    const bool words = gesture == Gesture::DoubleClick;
    subject.run("const WORDS = " + Json(words ? kWords : "").dump() + ";" + kClear);
    const Json& f = subject.fields;
    // On the signed-in page the pointer travels over the page between spots.
    const auto go = [&](const Json& to) {
      if (page == Page::SignedIn) hand.glide(subject.window, to);
    };
    go(f["a"]);
    hand.click(subject.window, f["a"]);
    hand.type(kFirst);
    if (gesture == Gesture::ContextMenu) {
      // A click while the menu still shows would go to the menu.
      hand.click(subject.window, f["a"], 3);
      EXPECT_TRUE(hand.wait_for_popup(true)) << "no menu showed";
      hand.key(XK_Escape);
      EXPECT_TRUE(hand.wait_for_popup(false)) << "the menu stayed";
    } else if (gesture == Gesture::Drag) {
      go(f["from"]);
      hand.drag(subject.window, f["from"], f["to"]);
    }
    if (gesture == Gesture::DoubleClick) {
      go(f["bravo"]);
      hand.double_click(subject.window, f["bravo"]);
    } else {
      go(f["b"]);
      hand.click(subject.window, f["b"]);
    }
    XTestHand::pause(gap);
    hand.type(kSecond, 0ms);
    const std::string before = words ? "alpha " : "", after = words ? " charlie" : "";
    const std::size_t wanted = std::string(kFirst).size() + std::string(kSecond).size();
    const Json typed = subject.run("const WANTED = " + std::to_string(wanted) + ";" + kTyped);
    const std::string a = typed.is_object() ? typed.value("a", "") : "",
                      b = typed.is_object() ? typed.value("b", "") : "";
    Outcome outcome = Outcome::Misplaced;
    if (a == kFirst && b == before + kSecond + after) {
      outcome = Outcome::Right;
    } else if (a == kFirst && b.starts_with(before) && b.ends_with(after) && b.size() >= before.size() + after.size()) {
      // Field B holds the gesture's place with some of the keys in order and
      // none elsewhere: the rest never came out.
      // (With field A whole, none went in before the gesture: they would be there.)
      const std::string got = b.substr(before.size(), b.size() - before.size() - after.size());
      if (std::string(kSecond).starts_with(got) || (words && got == "bravo")) outcome = Outcome::Lost;
    }
    if (outcome != Outcome::Right) {
      const Json where = subject.run(R"js(const el = document.activeElement;
return { active: el ? el.tagName + "#" + el.id : null, start: el?.selectionStart ?? null };)js");
      std::printf("    %s, %s: %s: %s (focus %s)\n", subject.name, name_of(gesture),
                  outcome == Outcome::Lost ? "keys lost" : "wrong", typed.dump().c_str(), where.dump().c_str());
    }
    return outcome;
  }

  struct Tally {
    int wrong = 0, lost = 0;
  };

  // The tries at a gap in the subject's window.
  Tally tally(Subject& subject, Page page, Gesture gesture, std::chrono::milliseconds gap) {
    mirevak::testing::bring_forward(subject.window);
    Json spots = layout(page);
    // The bare window has nothing of the program's page to hide, or to slow it.
    if (&subject == &plain && page == Page::SignedIn) spots["haze"] = false;
    subject.fields = subject.run("const LAYOUT = " + spots.dump() + ";" + kFields);
    mirevak::testing::capture_window(
        subject.window, mirevak::testing::artifacts_dir() /
                            (std::string("clicked_then_typed_") + (&subject == &ours ? "program_" : "plain_") +
                             (page == Page::Bare ? "bare" : "signed_in") + ".png"));
    Tally result;
    for (int attempt = 0; attempt < tries(); ++attempt) {
      const Outcome outcome = try_once(subject, page, gesture, gap);
      result.wrong += outcome == Outcome::Misplaced ? 1 : 0;
      result.lost += outcome == Outcome::Lost ? 1 : 0;
    }
    return result;
  }

  // Every gap in both windows: the program may put at most as many tries'
  // keys out of place as the bare window. The gaps span where WebKit alone
  // misplaces keys (the first tens of milliseconds) and where it has settled.
  void compare(Page page, Gesture gesture, const std::vector<std::chrono::milliseconds>& gaps = {0ms, 50ms, 200ms}) {
    Tally ours_all, plain_all;
    for (const auto gap : gaps) {
      const Tally plain_at = tally(plain, page, gesture, gap);
      const Tally ours_at = tally(ours, page, gesture, gap);
      std::printf("  %s, gap %3lld ms: program %d of %d wrong (%d lost keys), bare WebKitGTK %d of %d (%d) (load %s)\n",
                  name_of(gesture), static_cast<long long>(gap.count()), ours_at.wrong, tries(), ours_at.lost,
                  plain_at.wrong, tries(), plain_at.lost, load_now().c_str());
      ours_all.wrong += ours_at.wrong, ours_all.lost += ours_at.lost;
      plain_all.wrong += plain_at.wrong, plain_all.lost += plain_at.lost;
    }
    const int all = tries() * static_cast<int>(gaps.size());
    std::printf("  %s on the %s page: program %d of %d wrong (%d lost keys), bare WebKitGTK %d of %d (%d)\n",
                name_of(gesture), page == Page::Bare ? "bare" : "signed-in", ours_all.wrong, all, ours_all.lost,
                plain_all.wrong, all, plain_all.lost);
    EXPECT_LE(ours_all.wrong, plain_all.wrong)
        << name_of(gesture) << ": the program put more tries' keys out of place than WebKit alone";
    EXPECT_LE(ours_all.lost, plain_all.lost)
        << name_of(gesture) << ": the program lost keys in more tries than WebKit alone";
  }

  // Keys alternating between an agent's page in the preview (a text area in
  // a frame) and the composer, ten rounds: a click into one, fifteen keys, a
  // click into the other right after, fifteen keys. Rounds alternate which
  // comes first, so that clicks right after keys go both ways. Answers the
  // keys put wrong, and prints them with the time each click right after
  // keys took to reach its field.
  struct Alternation {
    int wrong_keys = 0, wrong_rounds = 0, rounds = 0;
    std::vector<long long> click_ms;       // from the click's press
    std::vector<long long> after_keys_ms;  // from the last key before it reaching its field
  };
  Alternation alternate(Subject& subject, const std::string& spots) {
    mirevak::testing::bring_forward(subject.window);
    const Json at = subject.run(spots + kWatchAlternation);
    EXPECT_TRUE(at.is_object()) << at.dump();
    Alternation result;
    if (!at.is_object()) return result;
    std::string frame_text, composer_text;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
      const bool frame_first = round % 2 == 0;
      // Letters of each round: the first field's, then the other's.
      std::string first, second;
      for (int i = 0; i < 15; ++i) {
        first.push_back(static_cast<char>('a' + (round + i) % 13));
        second.push_back(static_cast<char>('n' + (round + i) % 13));
      }
      const Json& one = at[frame_first ? "frame" : "composer"];
      const Json& other = at[frame_first ? "composer" : "frame"];
      hand.glide(subject.window, one);
      hand.click(subject.window, one);
      hand.type(first, 25ms);
      XTestHand::pause(30ms);
      hand.glide(subject.window, other, 6);
      hand.click(subject.window, other);
      const auto pressed = hand.last_press();
      hand.type(second, 25ms);
      (frame_first ? frame_text : composer_text) += first;
      (frame_first ? composer_text : frame_text) += second;
      const Json typed =
          subject.run(spots + "const WANTED = " + std::to_string(frame_text.size() + composer_text.size()) + ";" +
                      kAlternationTyped);
      const std::string got_frame = typed.value("frame", ""), got_composer = typed.value("composer", "");
      // Keys out of place: letters a field gained this round beyond those
      // typed into it (a field that shuffles its own text keeps its keys).
      const auto gained_beyond = [](const std::string& was, const std::string& now, const std::string& typed_in) {
        int counts[256] = {};
        for (const unsigned char c : now) ++counts[c];
        for (const unsigned char c : was) --counts[c];
        for (const unsigned char c : typed_in) --counts[c];
        int beyond = 0;
        for (const int n : counts) beyond += std::max(n, 0);
        return beyond;
      };
      const std::string typed_frame = frame_first ? first : second, typed_composer = frame_first ? second : first;
      const int wrong = gained_beyond(frame_text, got_frame, typed_frame) +
                        gained_beyond(composer_text, got_composer, typed_composer);
      frame_text = got_frame;
      composer_text = got_composer;
      result.wrong_keys += wrong;
      result.wrong_rounds += wrong > 0 ? 1 : 0;
      ++result.rounds;
      if (wrong > 0)
        std::printf("    %s, round %d: %d keys out of place: %s / %s\n", subject.name, round, wrong, got_frame.c_str(),
                    got_composer.c_str());
      // When the click right after keys reached its field: from its press,
      // and from the last of the keys before it reaching theirs.
      const Json downs = typed.value(frame_first ? "composerDown" : "frameDown", Json::array());
      const Json keys = typed.value(frame_first ? "frameKeys" : "composerKeys", Json::array());
      const long long pressed_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(pressed.time_since_epoch()).count();
      long long landed = -1, last_key = -1;
      for (const Json& down : downs)
        if (down.get<long long>() >= pressed_ms - 5 && landed < 0) landed = down.get<long long>();
      for (const Json& key : keys)
        if (key.get<long long>() <= (landed < 0 ? pressed_ms : landed))
          last_key = std::max(last_key, key.get<long long>());
      result.click_ms.push_back(landed < 0 ? -1 : landed - pressed_ms);
      result.after_keys_ms.push_back(landed < 0 || last_key < 0 ? -1 : landed - last_key);
    }
    std::string times, after_keys;
    for (const long long ms : result.click_ms) times += " " + std::to_string(ms);
    for (const long long ms : result.after_keys_ms) after_keys += " " + std::to_string(ms);
    std::printf(
        "  %s: %d of %d keys out of place in %d of %d rounds; clicks right after keys took (ms):%s; "
        "after the last key before them (ms):%s (load %s)\n",
        subject.name, result.wrong_keys, result.rounds * 30, result.wrong_rounds, result.rounds, times.c_str(),
        after_keys.c_str(), load_now().c_str());
    return result;
  }

  // The program signed in with an agent's page open in the preview, and the
  // bare window with the same page in a frame and a text area where the
  // program shows the preview and the composer; keys alternating in both.
  void compare_alternation() {
    ASSERT_NO_FATAL_FAILURE(sign_in(std::string("Here:\n\n```html\n") + kEditablePage + "\n```\n"));
    const Json spots = in_program(R"js(
await press("the preview button", () => q('[data-testid="html-preview-button"]'));
const frame = await until("the preview", () => q('[data-testid="html-preview-frame"]'));
await until("the page in the preview", () => new Promise((done) => {
  const heard = (e) => { if (e.data?.mvReady) done(true); };
  addEventListener("message", heard);
  frame.contentWindow.postMessage("mv-text", "*");
  addEventListener("message", (e) => { if (typeof e.data?.mvText === "string") done(true); });
  setTimeout(() => done(false), 500);
}));
const box = (el) => { const r = el.getBoundingClientRect();
  return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) }; };
return { frame: box(frame), composer: box(q('[data-testid="chat-composer-input"]')) };
)js");
    ASSERT_TRUE(spots.is_object()) << spots.dump();
    plain.run("const MARKUP = " + Json(kEditablePage).dump() + "; const SPOTS = " + spots.dump() + ";" +
              kPlainAlternation);
    const Alternation plain_result = alternate(plain, kPlainSpots);
    const Alternation our_result = alternate(ours, kProgramSpots);
    EXPECT_LE(our_result.wrong_keys, plain_result.wrong_keys) << "the program put keys where they were not typed";
    // How long a click waits behind the keys before it is a speed figure:
    // printed for comparison with the bare window, never asserted here (a
    // busy machine would decide it). The test asserts where keys and clicks
    // land.
    const auto middle = [](std::vector<long long> times) {
      std::sort(times.begin(), times.end());
      return times.empty() ? -1 : times[times.size() / 2];
    };
    const long long our_after_keys = middle(our_result.after_keys_ms);
    std::printf(
        "  clicks right after keys, in the middle: program %lld ms (%lld ms after the keys before it), "
        "bare WebKitGTK %lld ms; a frame %lld ms\n",
        middle(our_result.click_ms), our_after_keys, middle(plain_result.click_ms), frame_ms());
    EXPECT_GE(our_after_keys, 0) << "a click never reached its field";
  }

  // A frame of the program's page, measured over a second (at least 1/60 s).
  long long frame_ms() {
    const Json measured = in_program(R"js(
let frames = 0;
const start = performance.now();
await new Promise((done) => { const tick = () => (++frames, performance.now() - start < 1000 ? requestAnimationFrame(tick) : done());
  requestAnimationFrame(tick); });
return (performance.now() - start) / Math.max(frames, 1);
)js");
    return std::max(17LL, static_cast<long long>(measured.is_number() ? measured.get<double>() : 17.0));
  }

  MemberStandIn members;
  app::testing::TempDir our_home, plain_home;
  Subject ours, plain;
  Json settled;  // the start-up checks' last status
  XTestHand hand;
};

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickGoToTheFieldClicked) { compare(Page::Bare, Gesture::Click); }

TEST_F(GtkClickedThenTypedTest, KeysRightAfterADoubleClickReplaceTheWordItSelected) {
  compare(Page::Bare, Gesture::DoubleClick);
}

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickFollowingAContextMenuGoToTheFieldClicked) {
  compare(Page::Bare, Gesture::ContextMenu);
}

TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickFollowingADragGoToTheFieldClicked) {
  compare(Page::Bare, Gesture::Drag);
}

// The same beside a load (a busy loop on every core, running through both
// windows' tries; at fewer gaps, each try takes seconds there), in sessions
// that have been typed and clicked in for a while first.
TEST_F(GtkClickedThenTypedTest, KeysRightAfterAClickGoToTheFieldClickedBesideALoadInAWornSession) {
  for (Subject* subject : {&plain, &ours}) {
    mirevak::testing::bring_forward(subject->window);
    subject->fields = subject->run("const LAYOUT = " + layout(Page::Bare).dump() + ";" + kFields);
    constexpr const char* kSentence = "thequickbrownfoxjumpsoverthelazydog";
    for (int round = 0; round < 10; ++round) {
      for (const char* field : {"a", "b"}) {
        hand.click(subject->window, subject->fields[field]);
        hand.type(kSentence, 5ms);
      }
    }
    // All of it in before the tries start (on a loaded two-core machine that
    // may take minutes, longer than one request may wait). A window may lose
    // a key of it (the bare one has lost the first, typed as it came
    // forward), so the wait also ends once nothing more has come for 10 s.
    for (int wait = 0; wait < 6; ++wait) {
      const Json in = subject->run(R"js(
const a = document.getElementById("field-a"), b = document.getElementById("field-b");
const length = () => a.value.length + b.value.length;
let last = length(), since = Date.now();
for (const end = Date.now() + 30000; length() < 700 && Date.now() < end && Date.now() - since < 10000; ) {
  await new Promise((done) => setTimeout(done, 100));
  if (length() !== last) [last, since] = [length(), Date.now()];
}
return { in: length(), settled: length() >= 700 || Date.now() - since >= 10000 };
)js");
      if (in.value("settled", false)) {
        std::printf("  %s: %d of 700 keys in before the tries\n", subject->name, in.value("in", 0));
        break;
      }
    }
  }
  const BusyLoops load;
  compare(Page::Bare, Gesture::Click, {0ms, 50ms});
}

// On the program's own signed-in page: the sidebar and the conversation
// around the fields, the pointer crossing them between spots.
TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterAClickGoToTheFieldClicked) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  compare(Page::SignedIn, Gesture::Click);
}

TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterADoubleClickReplaceTheWordItSelected) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  compare(Page::SignedIn, Gesture::DoubleClick);
}

TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterAClickFollowingAContextMenuGoToTheFieldClicked) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  compare(Page::SignedIn, Gesture::ContextMenu);
}

TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterAClickFollowingADragGoToTheFieldClicked) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  compare(Page::SignedIn, Gesture::Drag);
}

// Each gesture on the signed-in page beside a busy loop on every core (at
// fewer gaps: each try takes seconds there).
TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterAClickGoToTheFieldClickedBesideALoad) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const BusyLoops load;
  compare(Page::SignedIn, Gesture::Click, {0ms, 50ms});
}

TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterADoubleClickReplaceTheWordItSelectedBesideALoad) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const BusyLoops load;
  compare(Page::SignedIn, Gesture::DoubleClick, {0ms, 50ms});
}

TEST_F(GtkClickedThenTypedTest,
       OnTheSignedInPageKeysRightAfterAClickFollowingAContextMenuGoToTheFieldClickedBesideALoad) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const BusyLoops load;
  compare(Page::SignedIn, Gesture::ContextMenu, {0ms, 50ms});
}

TEST_F(GtkClickedThenTypedTest, OnTheSignedInPageKeysRightAfterAClickFollowingADragGoToTheFieldClickedBesideALoad) {
  ASSERT_NO_FATAL_FAILURE(sign_in());
  const BusyLoops load;
  compare(Page::SignedIn, Gesture::Drag, {0ms, 50ms});
}

TEST_F(GtkClickedThenTypedTest, KeysAlternatingBetweenThePreviewAndTheComposerStayWhereTheyWereTyped) {
  compare_alternation();
}

TEST_F(GtkClickedThenTypedTest, KeysAlternatingBetweenThePreviewAndTheComposerStayWhereTheyWereTypedBesideALoad) {
  const BusyLoops load;
  compare_alternation();
}

// Typing into a frame of the page holds nothing after it for long: 200 keys
// into a frame's text area, then a click into field B and five keys. Every
// key lands where it was typed. The frame is the page's HTML preview, whose
// keys the page counts: the click reaches the page within a few of its frames
// of the last key (it used to wait out every key typed there, several frames
// each). And a frame that runs no script, whose keys no document counts:
// there the host follows WebKit's key queue one question at a time, so how
// far the click trails the keys is the machine's round trip times the keys
// it had not yet followed (2 to 56 frames seen, quiet to a busy CI machine).
// It must still trail them by less than a frame per key event typed, which
// waiting for a drawn frame after each would take. The page marks when the
// keys were all typed there.
TEST_F(GtkClickedThenTypedTest, AClickAfterTypingInAFrameIsNotHeldForTheKeysTypedThere) {
  std::string many;
  for (int i = 0; i < 200; ++i) many.push_back(static_cast<char>('a' + i % 26));
  for (const std::string sandbox : {"allow-forms allow-modals allow-popups allow-scripts", ""}) {
    const bool scripted = !sandbox.empty();
    for (Subject* subject : {&plain, &ours}) {
      mirevak::testing::bring_forward(subject->window);
      subject->fields = subject->run("const LAYOUT = " + layout(Page::Bare).dump() + ";" + kFields);
      const Json frame = subject->run("const SANDBOX = " + Json(sandbox).dump() + ";" + kFramed);
      ASSERT_TRUE(frame.is_object()) << frame.dump();
      for (int attempt = 0; attempt < tries(); ++attempt) {
        subject->run("const WORDS = \"\";" + std::string(kClear) +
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
        std::printf("  %s, %s frame: the click reached the page %d frames after the last key\n", subject->name,
                    scripted ? "preview" : "scriptless", held);
        // WebKit alone may put the keys right after the click in the frame.
        if (subject != &ours) continue;
        if (scripted) {
          EXPECT_EQ(typed.value("frame", ""), many) << subject->name;
        }
        EXPECT_EQ(typed.value("b", ""), kSecond) << subject->name;
        EXPECT_GE(held, 0) << subject->name;
        const int bound = scripted ? 30 : 2 * static_cast<int>(many.size());
        EXPECT_LT(held, bound) << subject->name << ": the click waited out the keys typed into the frame";
      }
    }
  }
}

}  // namespace
}  // namespace mirevak::e2e
