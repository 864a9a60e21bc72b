// A chat whose turn fails, as a user meets it with the real pinned Codex CLI:
// the gateway refuses the request as too many and then fails every retry, or
// Codex is not installed at all. The transcript must say why, live and after
// a reload, never stay silent. Screenshots of the failure in both themes and
// both languages are kept in the build's test-artifacts folder.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  createProject,
  installRelayTransport,
  launchBrowser,
  realCodexSkip,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
  switchLanguage,
} from "./harness.mjs";

const artifacts = artifactsDir();
const skip = realCodexSkip();

// The agent's retries with their back-off, on a busy machine.
const TURN_LIMIT_MS = 240_000;

async function withNativeAndPage(standIns, env, flow) {
  const native = await startNative({ env: { ...standIns.members.env, ...env } });
  const browser = await launchBrowser();
  await installRelayTransport(browser.context, (request, page) => native.relay(request, page));
  try {
    const page = await browser.context.newPage();
    await page.goto(standIns.server.url);
    await signInToDesktop(page);
    await flow(page, native);
  } finally {
    await browser.close();
    await native.stop();
  }
}

describe("a chat turn that fails", { skip }, () => {
  const standIns = servePageAndMembers();

  it("keeps the typed text across a project pick, shows the retries and then the gateway's error, also after a reload", async () => {
    await withNativeAndPage(standIns, {}, async (page, native) => {
      let retries = 0;
      native.onEvent((m) => {
        if (m.event === "codex-turn-event" && m.payload?.method === "error" && m.payload.params?.willRetry)
          retries += 1;
      });
      await createProject(page, "Harbour");
      await createProject(page, "Lighthouse");

      const text = "Plan a film through the overloaded gateway";
      const input = page.getByTestId("chat-composer-input");
      await input.click();
      await input.pressSequentially(text);
      await page.getByTestId("composer-project-select").click();
      await page.getByRole("menuitem", { name: /Harbour/ }).click();
      await page.getByTestId("composer-project-select").filter({ hasText: "Harbour" }).waitFor();
      assert.equal(await input.inputValue(), text, "picking a project keeps what was typed");

      await input.press("Enter");
      await page.getByTestId("user-message").filter({ hasText: text }).waitFor();
      // While the agent retries, the transcript says so.
      const retrying = page
        .locator('[data-streaming="true"]')
        .filter({ hasText: /正在重试 \d\/5/ })
        .waitFor({ timeout: TURN_LIMIT_MS })
        .then(
          () => true,
          () => false,
        );

      const failure = page.getByTestId("assistant-error");
      await failure.waitFor({ timeout: TURN_LIMIT_MS });
      assert.ok(retries > 0, "the agent announced retries");
      const settled = new Promise((resolve) => setTimeout(() => resolve(false), 1000));
      assert.equal(await Promise.race([retrying, settled]), true, "the transcript showed the retries");
      assert.match(await failure.textContent(), /retry|stream|disconnected|500|429/i);
      await page.locator('[data-streaming="true"]').waitFor({ state: "detached" });

      await screenshotBothThemes(page, join(artifacts, "failed-turn-zh"));
      await switchLanguage(page, "English");
      await page.getByRole("button", { name: "New chat", exact: true }).waitFor();
      await screenshotBothThemes(page, join(artifacts, "failed-turn-en"), { light: "Light", dark: "Dark" });

      await page.reload();
      await page.getByTestId("user-message").filter({ hasText: text }).waitFor();
      await failure.waitFor();
      assert.match(await failure.textContent(), /retry|stream|disconnected|500|429/i);
    });
  });

  it("says why a send failed when Codex is not installed", async () => {
    // The system's own folders only: no Codex CLI anywhere on the path.
    await withNativeAndPage(standIns, { PATH: "/usr/bin:/bin" }, async (page) => {
      await createProject(page, "Harbour");
      const input = page.getByTestId("chat-composer-input");
      await input.click();
      await input.pressSequentially("Plan a short film");
      await input.press("Enter");
      const failure = page.getByTestId("assistant-error");
      await failure.waitFor({ timeout: TURN_LIMIT_MS });
      const why = await failure.textContent();
      assert.ok(why && why.trim().length > 0, "the failure has a reason");
      await page.reload();
      await page.getByTestId("assistant-error").waitFor();
    });
  });
});
