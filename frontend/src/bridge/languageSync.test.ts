import { describe, expect, it } from "vitest";
import { createBridge } from "./bridge";
import { createLanguageSync } from "./languageSync";
import { createMockTransport } from "./mockTransport";

function setup() {
  const host = createMockTransport();
  const bridge = createBridge(host);
  const sync = createLanguageSync(bridge.invoke);
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { host, sync, flush };
}

describe("language sync chain", () => {
  it("sends syncs one at a time and holds a turn until every earlier sync is answered", async () => {
    const { host, sync, flush } = setup();
    sync.syncNativeUiLanguage("en-US");
    const turn = sync.invokeAfterLanguageSync("codex_turn_submit", { input: "hi" });
    sync.syncNativeUiLanguage("zh-CN");
    await flush();
    expect(host.requests.map((r) => r.cmd)).toEqual(["codex_set_ui_language"]);

    host.answer(host.requests[0].id, "en-US");
    await flush();
    // The turn was asked for before the second sync, but waits only for the first.
    expect(host.requests.map((r) => [r.cmd, r.args])).toEqual([
      ["codex_set_ui_language", { language: "en-US" }],
      ["codex_turn_submit", { input: "hi" }],
      ["codex_set_ui_language", { language: "zh-CN" }],
    ]);
    host.answer(host.requests[1].id, { ok: true });
    await expect(turn).resolves.toEqual({ ok: true });
  });

  it("fails gated commands with the sync text in the target language until a sync succeeds", async () => {
    const { host, sync, flush } = setup();
    const failed = sync.syncNativeUiLanguage("en-US");
    await flush();
    host.fail(host.requests[0].id, "codex_ui_language_unsupported");
    await expect(failed).rejects.toMatchObject({
      message: "Failed to apply the current interface language. Please try again.",
      cause: "codex_ui_language_unsupported",
    });

    await expect(sync.invokeAfterLanguageSync("codex_chat_once", {})).rejects.toThrow(
      "Failed to apply the current interface language.",
    );
    expect(host.requests.map((r) => r.cmd)).toEqual(["codex_set_ui_language"]);

    const zh = sync.syncNativeUiLanguage("zh-CN");
    await flush();
    host.fail(host.requests[1].id, "x");
    await expect(zh).rejects.toThrow("应用当前界面语言失败，请重试。");

    sync.syncNativeUiLanguage("zh-CN");
    await flush();
    host.answer(host.requests[2].id, "zh-CN");
    const resumed = sync.invokeAfterLanguageSync("codex_pending_queue_resume", { conversationId: "c" });
    await flush();
    host.answer(host.requests[3].id, null);
    await expect(resumed).resolves.toBeNull();
  });
});
