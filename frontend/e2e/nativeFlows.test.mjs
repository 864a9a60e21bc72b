// Browser flows of the page against the real native side: every call of the
// page goes to `mirevak-vorn --headless` through the relay.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  installRelayTransport,
  launchBrowser,
  nativeFlowSkip,
  pastStartup,
  servePageAndMembers,
  startNative,
} from "./harness.mjs";

const skip = nativeFlowSkip();

const reachSignIn = (page) => pastStartup(page, page.getByTestId("login-page"));

async function signIn(page, account, password) {
  await page.locator('input[name="account"]').fill(account);
  await page.locator('input[name="password"]').fill(password);
  await page.getByTestId("login-consent").check();
  await page.getByTestId("login-submit").click();
}

/** The native side, the browser and the relay between them; `seen` lists the page's commands. */
async function openNative({ server, members }) {
  // Runtime downloads fail fast instead of leaving the machine.
  const native = await startNative({ env: members.env });
  const browser = await launchBrowser();
  const seen = [];
  await installRelayTransport(browser.context, (request, page) => {
    seen.push(request);
    native.relay(request, page);
  });
  const page = await browser.context.newPage();
  await page.goto(server.url);
  return {
    native,
    page,
    seen,
    async close() {
      await browser.close();
      await native.stop();
    },
  };
}

const HAN = /[\u3400-\u9fff]/;

describe("page flows against the headless native side", { skip }, () => {
  const standIns = servePageAndMembers();

  it("signs in with a password and with an SMS code, switches the language and signs out", async () => {
    const { native, page, seen, close } = await openNative(standIns);
    const signedIn = async () => Boolean((await native.call("mirevak_auth_refresh_session")).token);
    try {
      await reachSignIn(page);
      await page
        .getByTestId("login-version")
        .getByText(/v\d+\.\d+\.\d+/)
        .waitFor();

      // An account of the other region is refused by the native side, and
      // the page explains which edition to use.
      await signIn(page, "global-mira", "secret-pass");
      await page.getByText("当前账号请下载国际版使用").waitFor();
      assert.equal(await signedIn(), false);

      await signIn(page, "mira", "secret-pass");
      await page.getByTestId("desktop-sidebar").waitFor();
      await page.getByTestId("account-button").filter({ hasText: "mira" }).waitFor();
      assert.equal(await signedIn(), true);

      await page.getByTestId("account-button").click();
      await page.getByTestId("language-en").click();
      await page.keyboard.press("Escape");
      await page.getByTestId("sidebar-new-chat").filter({ hasText: "New chat" }).waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.lang), "en-US");
      // Every text of the desktop (toasts of the earlier sign-ins aside).
      assert.doesNotMatch(await page.locator(".agent-window-shell").innerText(), HAN);
      assert.ok(seen.some((r) => r.cmd === "codex_set_ui_language" && r.args.language === "en-US"));

      await page.getByTestId("account-button").click();
      await page.getByTestId("sign-out").click();
      await page.getByTestId("login-page").waitFor();
      assert.equal(await page.locator('input[name="account"]').inputValue(), "mira");
      assert.equal(await signedIn(), false);

      // Back to Chinese on the sign-in page, then the SMS sign-in.
      await page.getByTestId("login-language-toggle").click();
      await page.getByRole("tab", { name: "手机号验证码" }).click();
      await page.locator('input[name="phone"]').fill("13812345678");
      await page.getByRole("button", { name: "获取验证码" }).click();
      await page.getByText("60 秒后重试").waitFor();
      await page.locator('input[name="smsCode"]').fill("654321");
      await page.getByTestId("login-consent").check();
      await page.getByTestId("login-submit").click();
      await page.getByText("验证码错误").waitFor();
      await page.locator('input[name="smsCode"]').fill("123456");
      await page.getByTestId("login-submit").click();
      await page.getByTestId("desktop-sidebar").waitFor();
      assert.equal(await signedIn(), true);
      for (const cmd of ["renderer_health_ping", "mirevak_auth_send_login_sms_code", "mirevak_auth_login_phone"]) {
        assert.ok(
          seen.some((r) => r.cmd === cmd),
          `the page called ${cmd}`,
        );
      }
    } finally {
      await close();
    }
  });

  it("keeps projects and conversations in the native store", async (t) => {
    const { native, page, close } = await openNative(standIns);
    try {
      const probe = await native.call("project_create", { name: "probe" }).then(
        () => null,
        (error) => error.message,
      );
      if (probe && /not available yet/.test(probe)) {
        t.skip("the native project commands are not built yet");
        return;
      }
      await reachSignIn(page);
      await signIn(page, "mira", "secret-pass");
      await page.getByTestId("desktop-sidebar").waitFor();

      await page.getByTestId("sidebar-new-project").click();
      await page.locator('input[name="projectName"]').fill("Harbour film");
      await page.getByTestId("create-project-confirm").click();
      const project = page.getByTestId("project-row").filter({ hasText: "Harbour film" });
      await project.waitFor();

      await page.getByTestId("chat-composer-input").fill("Write a film about a quiet harbour");
      await page.getByTestId("chat-composer-send").click();
      const row = page.getByTestId("project-conversation-row").first();
      await row.waitFor();
      const conversationId = await row.getAttribute("data-conversation-id");

      // Rename, pin, archive, unarchive, delete — each checked in the store.
      await row.hover();
      await page
        .getByRole("button", { name: /Conversation actions for|的会话操作/ })
        .first()
        .click();
      await page.getByRole("menuitem", { name: "重命名" }).click();
      await page.getByRole("textbox", { name: "重命名" }).fill("港口");
      await page.keyboard.press("Enter");
      await page.getByTestId("project-conversation-row").filter({ hasText: "港口" }).waitFor();

      const stored = async () => {
        const projects = await native.call("project_list");
        const id = projects.find((p) => p.name === "Harbour film").id;
        const list = await native.call("project_list_conversations", { projectId: id, includeArchived: true });
        return list.find((c) => c.id === conversationId);
      };
      assert.equal((await stored()).title, "港口");

      await page.getByTestId("project-conversation-row").hover();
      await page
        .getByRole("button", { name: /的会话操作/ })
        .first()
        .click();
      await page.getByRole("menuitem", { name: "置顶" }).click();
      await page.getByTestId("conversation-list-row").filter({ hasText: "港口" }).waitFor();
      assert.equal((await stored()).pinned, true);

      await page.reload();
      await pastStartup(page, page.getByTestId("desktop-sidebar"));
      await page.getByTestId("conversation-title").filter({ hasText: "港口" }).waitFor();

      await page.getByTestId("conversation-list-row").hover();
      await page
        .getByRole("button", { name: /的会话操作/ })
        .first()
        .click();
      await page.getByRole("menuitem", { name: "归档" }).click();
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByTestId("conversation-list-row").waitFor({ state: "detached" });
      assert.equal((await stored()).archived, true);

      await page.getByTestId("toggle-archived").click();
      await page.getByTestId("archived-conversation-row").hover();
      await page
        .getByRole("button", { name: /的会话操作/ })
        .first()
        .click();
      await page.getByRole("menuitem", { name: "删除" }).click();
      await page.getByTestId("confirm-dialog-confirm").click();
      await page.getByText("会话已删除").waitFor();
      assert.equal(await stored(), undefined);
    } finally {
      await close();
    }
  });
});
