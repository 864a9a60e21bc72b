import { syncNativeUiLanguage } from "../bridge";
import { webBuildConfig } from "../config/webBuildConfig";
import { readStored, writeStored } from "../shared/lib/storage";

export type UiLanguage = "zh" | "en";
export type UiLanguageTag = "zh-CN" | "en-US";

/** "zh"/"zh-…" and "en"/"en-…" in any case; anything else is no language. */
export function normalizeUiLanguage(value: unknown): UiLanguage | undefined {
  if (value === null || value === undefined) return undefined;
  const text = String(value).trim().toLowerCase();
  if (text === "zh" || text.startsWith("zh-")) return "zh";
  if (text === "en" || text.startsWith("en-")) return "en";
  return undefined;
}

/** The stored choice when it is exactly "zh" or "en", else the build language. */
export function resolveInitialUiLanguage(buildLanguage: string, storageKey: string): UiLanguage {
  const fallback = normalizeUiLanguage(buildLanguage) ?? "zh";
  const stored = readStored(storageKey);
  return stored === "zh" || stored === "en" ? stored : fallback;
}

export function storeUiLanguage(language: UiLanguage, storageKey: string): void {
  writeStored(storageKey, language);
}

export function toLanguageTag(language: string): UiLanguageTag {
  return language === "en" ? "en-US" : "zh-CN";
}

export const UI_LANGUAGE_STORAGE_KEY = webBuildConfig.uiLanguageStorageKey;

export const initialUiLanguage: UiLanguage = resolveInitialUiLanguage(
  webBuildConfig.uiLanguage,
  UI_LANGUAGE_STORAGE_KEY,
);

/** Marks the document with the language and queues the native side's copy of it. */
export function applyUiLanguage(language: unknown): void {
  const tag = toLanguageTag(normalizeUiLanguage(language) ?? initialUiLanguage);
  if (typeof document !== "undefined") document.documentElement.lang = tag;
  // A failure surfaces through waitForLanguageSync.
  syncNativeUiLanguage(tag).catch(() => undefined);
}
