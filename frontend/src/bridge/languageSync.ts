import { invokeUntyped } from "./commands";
import type { CommandArgList, CommandResult } from "./commandTypes";

export type NativeLanguageTag = "zh-CN" | "en-US";

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

const SYNC_FAILED_TEXT = {
  en: "Failed to apply the current interface language. Please try again.",
  zh: "应用当前界面语言失败，请重试。",
} as const;

export interface LanguageSync {
  /** Queues one language hand-over after every earlier one; returns the new chain. */
  syncNativeUiLanguage(language: NativeLanguageTag): Promise<void>;
  /** Waits for the chain as it stands; fails while its last link has failed. */
  waitForLanguageSync(): Promise<void>;
  /** For the agent commands that must see the current language first. */
  invokeAfterLanguageSync<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

export function createLanguageSync(invoke: Invoke): LanguageSync {
  let chain: Promise<void> = Promise.resolve();

  function syncNativeUiLanguage(language: NativeLanguageTag): Promise<void> {
    const previous = chain.catch(() => undefined);
    chain = previous.then(async () => {
      try {
        await invoke("codex_set_ui_language", { language });
      } catch (cause) {
        const text = language === "en-US" ? SYNC_FAILED_TEXT.en : SYNC_FAILED_TEXT.zh;
        throw new Error(text, { cause });
      }
    });
    // The failure belongs to whoever waits next; the chain itself is not an
    // unhandled rejection.
    chain.catch(() => undefined);
    return chain;
  }

  function waitForLanguageSync(): Promise<void> {
    return chain;
  }

  async function invokeAfterLanguageSync<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    await waitForLanguageSync();
    return (await invoke(cmd, args ?? {})) as T;
  }

  return { syncNativeUiLanguage, waitForLanguageSync, invokeAfterLanguageSync };
}

const pageLanguageSync = createLanguageSync(invokeUntyped);

export const { syncNativeUiLanguage, waitForLanguageSync } = pageLanguageSync;

/** The four agent commands that must see the current interface language first. */
export type LanguageGatedCommand =
  "codex_turn_submit" | "codex_pending_queue_resume" | "codex_chat_once" | "codex_conversation_recover";

export function invokeAfterLanguageSync<K extends LanguageGatedCommand>(
  cmd: K,
  ...args: CommandArgList<K>
): Promise<CommandResult<K>> {
  return pageLanguageSync.invokeAfterLanguageSync<CommandResult<K>>(cmd, args[0] as Record<string, unknown>);
}
