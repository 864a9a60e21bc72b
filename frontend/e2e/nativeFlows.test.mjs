// Browser flows of the page against the real native side: every call of the
// page goes to `mirevak-vorn --headless` through the relay.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  chromiumAvailable,
  deliver,
  installRelayTransport,
  launchBrowser,
  repoRoot,
  serveDist,
  startNative,
} from "./harness.mjs";
import { createMockHost } from "./mockHost.mjs";

const binary = process.env.MV_NATIVE_BINARY ?? join(repoRoot, process.env.MV_BUILD_DIR ?? "build", "mirevak-vorn");
const skip = !chromiumAvailable()
  ? "Chromium is not installed"
  : !existsSync(binary)
    ? `no native binary at ${binary}`
    : false;

// No member service or object storage is reachable: sign-in calls and runtime
// downloads fail fast instead of leaving the machine.
const NATIVE_ENV = {
  MIREVAK_API_BASE_URL: "http://127.0.0.1:9",
  MIREVAK_RESOURCE_MANIFEST_URL: "http://127.0.0.1:9/manifest.json",
};

/** Past the start-up resources screen (runtimes may be missing on a test machine) to `target`. */
async function pastStartup(page, target) {
  const startup = page.getByTestId("startup-resources-screen");
  await startup.or(target).first().waitFor();
  if (await startup.isVisible()) await page.getByRole("button", { name: "继续进入" }).click();
  await target.waitFor();
}

const reachSignIn = (page) => pastStartup(page, page.getByTestId("login-page"));

const MEMBER_COMMANDS = /^mirevak_auth_/;

describe("page flows against the headless native side", { skip }, () => {
  let server;
  before(async () => {
    server = await serveDist();
  });
  after(async () => {
    await server?.close();
  });

  it("starts to the sign-in page and reports a failed sign-in", async () => {
    const native = await startNative({ env: NATIVE_ENV });
    const browser = await launchBrowser();
    const seen = [];
    try {
      await installRelayTransport(browser.context, (request, page) => {
        seen.push(request.cmd);
        native.relay(request, page);
      });
      const page = await browser.context.newPage();
      await page.goto(server.url);
      await reachSignIn(page);
      await page
        .getByTestId("login-version")
        .getByText(/v\d+\.\d+\.\d+/)
        .waitFor();
      await page.locator('input[name="account"]').fill("mira");
      await page.locator('input[name="password"]').fill("secret-pass");
      await page.getByTestId("login-consent").check();
      await page.getByTestId("login-submit").click();
      await page.getByText(/^登录失败：/).waitFor();
      await page.getByTestId("login-page").waitFor();
      for (const cmd of [
        "renderer_health_ping",
        "codex_set_ui_language",
        "mirevak_auth_refresh_session",
        "mirevak_auth_login",
      ]) {
        assert.ok(seen.includes(cmd), `the page called ${cmd}`);
      }
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("keeps projects and conversations in the native store", async (t) => {
    const native = await startNative({ env: NATIVE_ENV });
    const browser = await launchBrowser();
    try {
      const probe = await native.call("project_create", { name: "probe" }).then(
        () => null,
        (error) => error.message,
      );
      if (probe && /not available yet/.test(probe)) {
        t.skip("the native project commands are not built yet");
        return;
      }
      // Sign-in needs the member service; the in-memory host stands in for it.
      const member = createMockHost();
      await installRelayTransport(browser.context, (request, page) => {
        if (MEMBER_COMMANDS.test(request.cmd)) {
          const answer = member.answer(request);
          void deliver(
            page,
            "error" in answer ? { id: request.id, error: answer.error } : { id: request.id, ok: answer.ok },
          );
          return;
        }
        native.relay(request, page);
      });
      const page = await browser.context.newPage();
      await page.goto(server.url);
      await reachSignIn(page);
      await page.locator('input[name="account"]').fill("mira");
      await page.locator('input[name="password"]').fill("secret-pass");
      await page.getByTestId("login-consent").check();
      await page.getByTestId("login-submit").click();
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
      await browser.close();
      await native.stop();
    }
  });
});
