// One chat as a user meets it, with the real pinned Codex CLI as the agent:
// signed in against the stand-in member service, the default gateway model
// answered by its stand-in model API, the message typed and sent with Enter,
// and the model's streamed reply rendered in the transcript. Screenshots of
// the finished chat in both themes are kept beside the build. A stopped
// conversation, reopened after a reload, goes on on the agent thread it had.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  artifactsDir,
  installRelayTransport,
  launchBrowser,
  realCodexSkip,
  screenshotBothThemes,
  servePageAndMembers,
  signInToDesktop,
  startNative,
} from "./harness.mjs";

const skip = realCodexSkip();

// A real agent on a busy two-core machine: minutes, not seconds, before giving up.
const TURN_LIMIT_MS = 180_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe("a chat with the real Codex CLI", { skip }, () => {
  const standIns = servePageAndMembers();

  /** A new page, signed in, with the project "Harbour" made for the next new chat. */
  async function openHarbour(browser) {
    const page = await browser.context.newPage();
    await page.goto(standIns.server.url);
    await signInToDesktop(page);
    await page.getByTestId("sidebar-new-project").click();
    await page.locator('input[name="projectName"]').fill("Harbour");
    await page.getByTestId("create-project-confirm").click();
    await page.getByTestId("project-row").filter({ hasText: "Harbour" }).waitFor();
    return page;
  }

  it("streams the gateway model's reply into the transcript", async () => {
    const native = await startNative({ env: standIns.members.env });
    const browser = await launchBrowser();
    const submits = [];
    let deltas = 0;
    native.onEvent((message) => {
      if (message.event === "codex-turn-event" && message.payload?.method === "item/agentMessage/delta") deltas += 1;
    });
    await installRelayTransport(browser.context, (request, page) => {
      if (request.cmd === "codex_turn_submit") submits.push(request.args.input);
      native.relay(request, page);
    });
    try {
      const page = await openHarbour(browser);

      const input = page.getByTestId("chat-composer-input");
      await input.click();
      await input.pressSequentially("Plan a short film about a quiet harbour");
      await input.press("Enter");
      await page.getByTestId("user-message").filter({ hasText: "Plan a short film about a quiet harbour" }).waitFor();

      const reply = page.getByTestId("assistant-message").filter({ hasText: "Tell me which scene to write first." });
      await reply.waitFor({ timeout: TURN_LIMIT_MS });
      await page.locator('[data-streaming="true"]').waitFor({ state: "detached", timeout: TURN_LIMIT_MS });
      await page.getByTestId("chat-composer-send").waitFor({ timeout: TURN_LIMIT_MS });

      // The reply reached the page in several pieces and renders as Markdown.
      assert.ok(deltas >= 2, `the reply streamed in pieces (${deltas} deltas)`);
      assert.equal(await reply.locator("strong").first().textContent(), "plan");
      assert.deepEqual(await reply.locator("ol > li").allTextContents(), [
        "Open on the quiet harbour at dawn.",
        "Follow the ferry across the water.",
      ]);
      assert.deepEqual(await reply.locator("tbody td").allTextContents(), [
        "Harbour at dawn",
        "8 s",
        "Ferry crossing",
        "12 s",
      ]);
      // The default model of the gateway ran the turn.
      assert.equal(submits.length, 1);
      assert.equal(submits[0].modelConfig?.modelName, "dev-model");

      await screenshotBothThemes(page, join(artifactsDir(), "real-codex-chat"));
    } finally {
      await browser.close();
      await native.stop();
    }
  });

  it("stops a turn, and after a reload continues the conversation on the same agent thread", async () => {
    const native = await startNative({ env: standIns.members.env });
    const browser = await launchBrowser();
    const requested = [];
    await installRelayTransport(browser.context, (request, page) => {
      requested.push(request.cmd);
      native.relay(request, page);
    });
    const conversation = async () => {
      const [project] = await native.call("project_list");
      const [record] = await native.call("project_list_conversations", {
        projectId: project.id,
        includeArchived: false,
      });
      return record;
    };
    try {
      const page = await openHarbour(browser);

      // The gateway's model answers slowly here; the turn is stopped while it streams.
      const input = page.getByTestId("chat-composer-input");
      let mark = native.mark();
      await input.fill("Plan a short film about a quiet harbour, take your time");
      await input.press("Enter");
      await native.waitForEvent(
        (m) => m.event === "codex-turn-event" && m.payload?.method === "item/agentMessage/delta",
        mark,
      );
      // The conversation's title is generated by a one-shot agent run of its own; the stop waits for it.
      await page.getByTestId("conversation-title").filter({ hasText: "港口短片计划" }).waitFor();
      mark = native.mark();
      await page.getByTestId("chat-composer-stop").click();
      const stopped = await native.waitForEvent(
        (m) => m.event === "codex-turn-event" && m.payload?.method === "mirevak/codex/turnFinalized",
        mark,
      );
      assert.notEqual(stopped.payload.params.status, "succeeded");
      await page.getByTestId("chat-composer-send").or(page.getByTestId("chat-composer-stop")).waitFor();
      const before = await conversation();
      assert.ok(before.codexThreadId, "the stopped turn started a thread");

      // Reopened after a reload: the thread is recovered, and the next turn resumes it.
      await page.reload();
      await page.getByTestId("user-message").filter({ hasText: "take your time" }).waitFor();
      for (let i = 0; i < 100 && !requested.includes("codex_conversation_recover"); i++) await sleep(100);
      assert.ok(requested.includes("codex_conversation_recover"), "opening the conversation recovers its thread");
      mark = native.mark();
      await input.fill("Now the first scene");
      await input.press("Enter");
      const finished = await native.waitForEvent(
        (m) => m.event === "codex-turn-event" && m.payload?.method === "mirevak/codex/turnFinalized",
        mark,
      );
      assert.equal(finished.payload.params.status, "succeeded");
      await page
        .getByTestId("assistant-message")
        .filter({ hasText: "Tell me which scene to write first." })
        .last()
        .waitFor({ timeout: TURN_LIMIT_MS });
      const after = await conversation();
      assert.equal(after.codexThreadId, before.codexThreadId);
      assert.notEqual(after.codexStatus, "error", after.codexRecoveryError ?? "");
      assert.deepEqual(await page.getByTestId("user-message").allTextContents(), [
        "Plan a short film about a quiet harbour, take your time",
        "Now the first scene",
      ]);
    } finally {
      await browser.close();
      await native.stop();
    }
  });
});
