/** The interface languages release notes come in. */
export type NotesLanguage = "en" | "zh";

const SECTION = {
  zh: /\[zh\]([\s\S]*?)\[\/zh\]/,
  en: /\[en\]([\s\S]*?)\[\/en\]/,
} as const;

/**
 * The part of release notes to show in a language. Notes may hold a
 * "[zh]…[/zh]" and an "[en]…[/en]" section; without either they are shown
 * whole. A missing or empty section falls back to the other language.
 */
export function localizeReleaseNotes(notes: string | null | undefined, language: NotesLanguage): string {
  if (!notes) return "";
  const zh = SECTION.zh.exec(notes);
  const en = SECTION.en.exec(notes);
  if (!zh && !en) return notes;
  const zhText = zh?.[1]?.trim() ?? "";
  const enText = en?.[1]?.trim() ?? "";
  if (language === "en") return enText || zhText;
  return zhText || enText;
}
