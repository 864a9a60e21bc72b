// Keys typed on the X server's keyboard and a click that follows them reach
// the real window's page in the order they were made, also while the page is
// busy: the program runs under `--automation` against the stand-in member
// service, a script keeps the page's thread busy for a while, and the test
// types and clicks through XTest meanwhile. Each case is tried
// MV_TYPED_THEN_CLICKED_TRIES times (3 unless set).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
using mirevak::testing::main_window;
using mirevak::testing::MemberStandIn;
using mirevak::testing::ShownWindow;

// Busy from the moment the script has answered, for longer than the typing takes.
constexpr const char* kBusyPage = R"js(
setTimeout(() => { for (const end = performance.now() + 1500; performance.now() < end; ); }, 0);
return true;
)js";

int tries() {
  const char* set = std::getenv("MV_TYPED_THEN_CLICKED_TRIES");
  return set ? std::max(1, std::atoi(set)) : 3;
}

class GtkTypedThenClickedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
    process = std::make_unique<HeadlessProcess>(home.path(), mirevak::testing::program_env(members), MV_BINARY_PATH,
                                                "--automation");
    ASSERT_TRUE(process->request("plugin:window|show", Json{{"label", "main"}}).ok);
    for (int i = 0; i < 300 && !main_window(); ++i) std::this_thread::sleep_for(100ms);
    window = main_window();
    ASSERT_TRUE(window) << "the main window never appeared";
    ASSERT_TRUE(hand.ready());
    settled = process->wait_for_event([](const Json& e) {
      return e.value("event", "") == "startup-resource-status" && e["payload"].value("status", "") != "running";
    })["payload"]["status"];
  }

  // Signs in on the page and waits for the desktop.
  void sign_in() {
    page("await submitSignIn(" + settled.dump() + R"js();
await until("the desktop", () => q('[data-testid="desktop-sidebar"]'));
)js");
  }

  Json page(const std::string& script) {
    const Reply reply = mirevak::testing::run_in_page(*process, script);
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.value;
  }

  // While the page is busy: clicks into the field at `field`, types `text`
  // and clicks `then` at once.
  void type_then_click(const Json& field, const std::string& text, const Json& then,
                       std::chrono::milliseconds gap = 30ms) {
    ASSERT_TRUE(field.is_object()) << field.dump();
    ASSERT_TRUE(then.is_object()) << then.dump();
    page(kBusyPage);
    hand.click(*window, field);
    hand.type(text, gap);
    hand.click(*window, then);
  }

  MemberStandIn members;
  app::testing::TempDir home;
  std::unique_ptr<HeadlessProcess> process;
  std::optional<ShownWindow> window;
  Json settled;  // the start-up checks' last status
  mirevak::testing::XTestHand hand;
};

// The sign-in form end to end: the name typed, the password clicked and
// typed at once; each field keeps its own keys.
TEST_F(GtkTypedThenClickedTest, TheSignInNameAndPasswordEachKeepTheirKeysAcrossTheClick) {
  const std::string secret = "secret-pass";
  for (int attempt = 0; attempt < tries(); ++attempt) {
    const std::string name = "mira" + std::string(1, static_cast<char>('a' + attempt % 26));
    // The checks' failure is passed by before the first try only.
    const Json fields = page("const account = await pastStartupChecks(" + (attempt == 0 ? settled : Json()).dump() +
                             R"js();
const password = q('input[name="password"]');
fill(account, ""); fill(password, "");
// Focus on the password field then tells that the click on it was handled.
document.activeElement?.blur();
await sleep(100);
return { account: centre(account), password: centre(password) };
)js");
    ASSERT_NO_FATAL_FAILURE(type_then_click(fields["account"], name, fields["password"]));
    hand.type(secret, 0ms);
    const Json typed = page(R"js(
const password = q('input[name="password"]');
const end = Date.now() + 40000;
while (q('input[name="account"]').value.length + password.value.length < 16 && Date.now() < end) await sleep(50);
await sleep(300);
return { account: q('input[name="account"]').value, password: password.value };
)js");
    EXPECT_EQ(typed.value("account", ""), name) << "try " << attempt << ": " << typed.dump();
    EXPECT_EQ(typed.value("password", "?"), secret) << "try " << attempt << ": " << typed.dump();
  }
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

// Every other try types in one burst, as a tool or a stalled display server
// gives keys: the server then stamps them with one time, so a letter typed
// again carries the same stamp as its first press.
TEST_F(GtkTypedThenClickedTest, AFirstMessageGoesOutWholeWhenSendIsClickedRightAfterTyping) {
  ASSERT_TRUE(process->request("project_create", Json{{"name", "Typing"}}).ok);
  sign_in();
  for (int attempt = 0; attempt < tries(); ++attempt) {
    const std::string text = "hello, please say hi " + std::to_string(attempt);
    const Json composer = page(R"js(
await press("a new chat in Typing", () => q('[aria-label="在 Typing 中新建会话"]'));
await until("an empty new chat", () => q('[data-testid="chat-composer-input"]') && !q('[data-testid="user-message"]'));
return centre(q('[data-testid="chat-composer-input"]'));
)js");
    // The send button shows once there is text: its place is read with a
    // character in, which goes before the typing.
    const Json send = page(R"js(
const input = q('[data-testid="chat-composer-input"]');
fill(input, "x");
const send = await until("the send button", () => q('[data-testid="chat-composer-send"]'));
await sleep(100);
const at = centre(send);
fill(input, "");
await sleep(100);
return at;
)js");
    ASSERT_NO_FATAL_FAILURE(type_then_click(composer, text, send, attempt % 2 ? 0ms : 30ms));
    const Json sent = page(R"js(
// On a loaded machine the click may wait a while behind the keys.
const end = Date.now() + 40000;
while (!q('[data-testid="user-message"]') && Date.now() < end) await sleep(50);
await sleep(300);
return { sent: [...document.querySelectorAll('[data-testid="user-message"]')].map((m) => m.textContent.trim()),
         left: q('[data-testid="chat-composer-input"]')?.value ?? null };
)js");
    EXPECT_EQ(sent.value("sent", Json()), Json::array({text})) << "try " << attempt << ": " << sent.dump();
    EXPECT_EQ(sent.value("left", "?"), "") << "try " << attempt << ": " << sent.dump();
  }
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

TEST_F(GtkTypedThenClickedTest, ANewProjectTakesTheWholeNameTypedBeforeCreateIsClicked) {
  sign_in();
  for (int attempt = 0; attempt < tries(); ++attempt) {
    const std::string name = "first" + std::string(1, static_cast<char>('a' + attempt % 26));
    const Json dialog = page(R"js(
await press("the new project button", () => q('[data-testid="sidebar-new-project"]'));
const input = await until("the project's name", () => q('[data-testid="create-project-dialog"] input[name="projectName"]'));
// Create is offered once there is a name: its place is read with one in.
fill(input, "x");
const create = await until("the create button", () => { const b = q('[data-testid="create-project-confirm"]'); return b && !b.disabled && b; });
await sleep(100);
const at = { name: centre(input), create: centre(create) };
fill(input, "");
await sleep(100);
return at;
)js");
    ASSERT_NO_FATAL_FAILURE(type_then_click(dialog["name"], name, dialog["create"]));
    page(R"js(
const end = Date.now() + 40000;
while (q('[data-testid="create-project-dialog"]') && Date.now() < end) await sleep(50);
await sleep(300);
)js");
    const Reply projects = process->request("project_list", Json::object());
    ASSERT_TRUE(projects.ok) << projects.error;
    std::vector<std::string> names;
    for (const Json& project : projects.value) names.push_back(project.value("name", ""));
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << "try " << attempt << ": projects " << projects.value.dump();
    // A dialog left open (its name short of a letter or two) goes before the next try.
    page(R"js(
const left = q('[data-testid="create-project-dialog"]');
if (left) {
  [...left.querySelectorAll('button[type="button"]')].pop().click();
  await until("the dialog closed", () => !q('[data-testid="create-project-dialog"]'), 5000);
}
)js");
  }
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
